// File-system helpers: folder paths, private temporary folders, file
// searches by masks, byte counts as text, file dates and forced deletion.
//
// Paths may use '\' or '/' (paths read from the system's files use
// backslashes); results use '/'. Names on disk are the file system's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/format_settings.h"
#include "platform/core/exceptions.h"

class TStrings;

// Days since 1899-12-30 00:00 local time, the fraction the time of day.
using TDateTime = double;

// Creates every missing folder of path (its trailing separator ignored);
// false as soon as one cannot be made or a file is in the way.
bool ForceDirectoryPath(const std::string& path);

// The process's private temporary folder (made once with mkdtemp, mode
// 0700, inside the user's runtime folder), ending with '/'.
std::string GetTempDirectory();

// Makes the folder GetTempDirectory() + prefix, or prefix + " (1)",
// " (2)", ... when that name is taken, with mode 0700, and answers it with
// a trailing '/'. Raises EInOutError "KvCreateTempDir: Cannot create
// directory (<name>)". The prefix must be a plain name (no separators, not
// "." or "..").
void KvCreateTempDir(const std::string& prefix, std::string& dir);

// Fills files (when not null; it is cleared first) with folder + '/' +
// name of every entry of folder that matches one of masks (separated by
// ';', matched in that order, '*' and '?' wildcards, letters ignoring case,
// "*.*" matching every name) and is not a folder. A file that matches two
// masks is listed twice. Entries are listed by name. With recursive, the
// subfolders follow depth first after the folder's own files; symbolic
// links to folders are not followed. With processMessages the handler set
// below runs before each folder is searched.
void FindFiles(const std::string& folder, const std::string& masks, bool recursive, bool processMessages,
               TStrings* files);
// Called by FindFiles with processMessages; the window layer installs the
// application's message pump here.
void SetProcessMessagesHandler(std::function<void()> handler);
// Whether a name matches one mask as FindFiles matches.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Units for FormatByteSize; an empty set means all five.
enum TByteSizeUnit : uint8_t { bsKB = 1, bsMB = 2, bsGB = 4, bsTB = 8, bsBytes = 16 };
using TByteSizeUnits = uint8_t;
// "1 bytes", "1.50 KB", "5.00 TB": the largest allowed unit that the size
// reaches (bytes when it reaches none and bytes are allowed, else the
// smallest allowed unit), with decimals decimals and fs's decimal
// separator. With keepNonZero a positive size never shows as zero. A
// negative size is shown in bytes.
void FormatByteSize(TByteSizeUnits units, int decimals, bool keepNonZero, int64_t size, std::string& s,
                    const TFormatSettings& fs = LocaleFormatSettings());

// The file's last modification as a local date-time. Raises the file
// stream's EFOpenError when it cannot be opened.
TDateTime GetFileDateTime(const std::string& fileName);
// Local date-time of a time in seconds since 1970-01-01 UTC.
TDateTime UnixTimeToDateTime(int64_t seconds, int32_t nanoseconds = 0);

// This platform has no drive letters: always false.
bool IsRemovableDrive(char drive);

// Deletes the file; raises EInOutError "Error deleting <name>" when that
// fails (also when it does not exist).
void DeleteFileOrFail(const std::string& fileName);
