// Whole-file reading and atomic replacement: the one implementation behind
// the settings store, the INI files and the error log. Names are native
// paths. Both answer the errno of a failure, so that each caller raises
// its own error in its own words.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// The whole file into data: 0, or the errno of the failure (ENOENT when
// there is no such file; EISDIR for a folder).
int ReadFileContents(const std::string& fileName, std::string& data);

// Writes data to a temporary file beside fileName, flushes it to the disk
// and renames it over fileName: a reader sees the old file or the new one,
// never a part of either, and a failure leaves the old file as it was. The
// new file keeps the mode of the one it replaces; a first file gets
// newFileMode. 0, or the errno of the failure (the temporary file is then
// removed). written, when given, receives the new file's status.
int ReplaceFileContents(const std::string& fileName, std::string_view data, mode_t newFileMode,
                        struct stat* written = nullptr);

// 0666 less the process's umask: the mode that open(2) would give a new
// file.
mode_t DefaultNewFileMode();
