// The user's folders, the program's folder and file name helpers.
//
// Folder results end with '/'. File-system paths are the bytes the system
// calls take (UTF-8 names on disk); content names from files go through
// content_paths.h first.
//
// The name helpers accept '\' and '/' as separators, because paths read
// from the system's files use backslashes. FileExists, DirectoryExists and
// ForceDirectories turn '\' into '/' before they ask the file system.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/exceptions.h"

// The per-user folders of the XDG base directory rules: the variable when
// it holds an absolute path, else the default below the home folder
// (~/.config, ~/.cache, ~/.local/share). They need not exist yet.
std::string GetHomeFolder();
std::string GetConfigFolder();
std::string GetCacheFolder();
std::string GetDataFolder();
// $XDG_RUNTIME_DIR, or when it is unset a folder "runtime-<uid>" in the
// cache folder, made with mode 0700 and checked to belong to the user
// (EInOutError otherwise).
std::string GetRuntimeFolder();
// The folder of the running program (from /proc/self/exe).
std::string GetProgramFolder();
// A private temporary folder of this process: made once with mkdtemp and
// mode 0700 inside the runtime folder, removed with its contents when the
// process that made it exits normally. The shared /tmp is never used
// directly, so other users can neither read nor plant files there.
std::string GetTempFolder();

bool IsPathDelimiter(char c) noexcept;
// Appends '/' unless the path already ends with '/' or '\'.
std::string IncludeTrailingPathDelimiter(std::string_view path);
// Removes one trailing '/' or '\' ("/" itself stays).
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Up to and including the last separator; "" when there is none.
std::string ExtractFilePath(std::string_view path);
// ExtractFilePath without its trailing separator.
std::string ExtractFileDir(std::string_view path);
// After the last separator.
std::string ExtractFileName(std::string_view path);
// From the last '.' of the file name on, with the '.'; "" when none.
std::string ExtractFileExt(std::string_view path);
// Replaces the file name's extension (or appends ext when it has none);
// ext includes its '.', an empty ext removes the extension.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// '\' to '/'.
std::string ToNativePath(std::string_view path);

// A regular file or anything else that is not a directory; links followed.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Makes the folder and every missing parent (mode 0777 less the umask).
// False when a level cannot be made or a file is in the way.
bool ForceDirectories(std::string_view path);
