// Joining a path found in a content or settings file to a folder.
//
// Paths in the system's files are Windows paths: '\' or '/' separate, the
// letter case may differ from the names on disk, and they are
// Windows-1252 text. The resolver walks the components below `base`: a
// component that exists exactly is taken, otherwise the directory is
// searched for a name that matches ignoring case (ASCII and Windows-1252
// letters; names on disk are UTF-8 and compared after conversion; among
// several matches the first in byte order wins). "." is skipped and ".."
// steps back, but never above base. Refused outright: absolute paths
// ("/x", "\x", "\\server\x"), drive letters ("C:\x", "C:x") and NUL bytes.
//
// base is a file-system path (UTF-8 bytes) and must exist; the result is
// base (as given, with a trailing '/' added) followed by the components'
// real names joined with '/'. Symbolic links inside base are followed like
// any folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/exceptions.h"

KV_EXCEPTION(EContentPathError, Exception)

// The real path of an existing file or folder, or nothing.
std::optional<std::string> TryResolveContentPath(std::string_view base, std::string_view relative);
// The same; raises EContentPathError naming the path and the reason.
std::string ResolveContentPath(std::string_view base, std::string_view relative);

// For a file about to be written: the existing leading components are
// resolved as above, the rest is kept as given (converted to UTF-8, '/'
// separators). The same refusals apply.
std::optional<std::string> TryResolveNewContentPath(std::string_view base, std::string_view relative);
std::string ResolveNewContentPath(std::string_view base, std::string_view relative);
