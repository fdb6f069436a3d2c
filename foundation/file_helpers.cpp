/*
 * Searches folder trees by wildcard masks, creates shared and private folders, shows byte counts
 * as text, and dates and deletes files. A search starts in FindFiles, which splits the masks and
 * reduces the root to a form without a trailing '/'. SearchFolder then calls itself for each
 * subfolder, taking sorted entries from ListFolder and testing names with MatchesFileMask. The
 * only state kept between calls is the message handler, which must be installed before a search
 * that is meant to run it.
 */
#include "foundation/file_helpers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

namespace {

// The static inside the function is built at first use, so a handler can be installed at any point
// of program start. The reference lets SetProcessMessagesHandler assign to it.
std::function<void()>& MessagesHandler() {
  static std::function<void()> handler;
  return handler;
}

// Case-insensitive glob over Windows-1252 letters; '*' any run, '?' one
// character.
bool Glob(std::string_view name, std::string_view mask) {
  // starM and starN remember the last '*' and where its run ends in the name. Only the last one
  // needs retrying, since earlier stars took the shortest run that fitted.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // A '*' in the mask is a wildcard even where the name holds a '*'.
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
      ++n;
      ++m;
    } else if (starM != std::string_view::npos) {
      // On a mismatch the last '*' swallows one more character and matching resumes behind it. For
      // "abcbd" and "*bd" the run grows over "a", "ab" and "abc" until "bd" fits.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up, so whatever is left of the mask must have been stars: "ab" fails "a*b*c"
  // because "c" remains.
  return m == mask.size();
}

struct TEntry {
  std::string Name;
  bool IsFolder;
  // A symbolic link to a folder: not a file, and not entered, so that a
  // link back up the tree cannot make the search endless.
  bool IsFolderLink;
};

// The folder's entries sorted by name (Windows-1252 order ignoring case,
// then bytes), without "." and "..".
std::vector<TEntry> ListFolder(const std::string& folder) {
  std::vector<TEntry> entries;
  // An empty folder stands for the root, so that joining with "/" gives "/etc" and not "//etc".
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  // A folder that cannot be opened counts as empty, and the search goes on with the others.
  if (!dir) return entries;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = folder + "/" + name;
    struct stat st {};
    TEntry entry{name, false, false};
    // lstat describes a link itself, so IsFolder stays false for links; the stat below follows the
    // link to see whether it leads to a folder. Links to files count as files.
    if (::lstat(full.c_str(), &st) == 0) {
      entry.IsFolder = S_ISDIR(st.st_mode);
      struct stat target {};
      if (S_ISLNK(st.st_mode) && ::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        entry.IsFolderLink = true;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    // Names that differ only in case compare equal here; the byte comparison then puts "A" before
    // "a", so the order never depends on readdir.
    int c = AnsiCompareText(Utf8ToCp1252(a.Name), Utf8ToCp1252(b.Name));
    return c != 0 ? c < 0 : a.Name < b.Name;
  });
  return entries;
}

void SearchFolder(const std::string& folder, const std::vector<std::string>& masks, bool recursive,
                  bool processMessages, TStrings& files) {
  if (processMessages && MessagesHandler()) MessagesHandler()();
  std::vector<TEntry> entries = ListFolder(folder);
  // The masks form the outer loop, so results are grouped by mask first and by name within each
  // mask.
  for (const std::string& mask : masks)
    for (const TEntry& e : entries)
      if (!e.IsFolder && !e.IsFolderLink && MatchesFileMask(Utf8ToCp1252(e.Name), mask))
        files.Add(folder + "/" + e.Name);
  if (!recursive) return;
  for (const TEntry& e : entries)
    if (e.IsFolder) SearchFolder(folder + "/" + e.Name, masks, recursive, processMessages, files);
}

}  // namespace

bool ForceDirectoryPath(const std::string& path) {
  std::string native = ExcludeTrailingPathDelimiter(ToNativePath(path));
  if (native.empty()) return false;
  // Starting behind a leading '/' keeps the first prefix from being empty. "/a/b" is then tried as
  // "/a" and "/a/b"; doubled separators give next == pos and are skipped.
  size_t pos = native[0] == '/' ? 1 : 0;
  while (pos <= native.size()) {
    size_t next = native.find('/', pos);
    if (next == std::string::npos) next = native.size();
    std::string prefix = native.substr(0, next);
    if (next > pos && !DirectoryExists(prefix)) {
      // EEXIST is accepted when a folder is there now, because another process may have made it
      // since the test above. A file of that name still fails.
      if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && DirectoryExists(prefix))) return false;
    }
    pos = next + 1;
  }
  return true;
}

std::string GetTempDirectory() { return IncludeTrailingPathDelimiter(GetTempFolder()); }

void KvCreateTempDir(const std::string& prefix, std::string& dir) {
  const std::string temp = GetTempDirectory();
  std::string name = temp + prefix;
  // A separator or dot name would lead out of the temporary folder, and mkdir would stop at a NUL
  // while dir carried the whole name.
  if (prefix.empty() || prefix == "." || prefix == ".." || prefix.find_first_of("/\\") != std::string::npos ||
      prefix.find('\0') != std::string::npos)
    throw EInOutError("KvCreateTempDir: Cannot create directory (" + name + ")");
  // mkdir itself decides whether a name is free, so no other process can
  // slip a folder or link in between a test and the creation.
  for (int n = 1; ::mkdir(name.c_str(), 0700) != 0; ++n) {
    // Only a taken name is worth another number; any other error ends the search at once. The last
    // suffix tried is " (100000)".
    if (errno != EEXIST || n > 100000) throw EInOutError("KvCreateTempDir: Cannot create directory (" + name + ")");
    name = temp + prefix + " (" + IntToStr(n) + ")";
  }
  dir = name + "/";
}

void FindFiles(const std::string& folder, const std::string& masks, bool recursive, bool processMessages,
               TStrings* files) {
  if (!files) return;
  files->Clear();
  std::vector<std::string> maskList;
  size_t start = 0;
  while (start <= masks.size()) {
    size_t end = masks.find(';', start);
    if (end == std::string::npos) end = masks.size();
    // Empty parts are dropped, so "a;;b" gives two masks.
    if (end > start) maskList.push_back(masks.substr(start, end - start));
    start = end + 1;
  }
  std::string root = ToNativePath(folder);
  if (root.size() > 1) root = ExcludeTrailingPathDelimiter(root);
  if (root == "/") root.clear();
  SearchFolder(root, maskList, recursive, processMessages, *files);
}

void SetProcessMessagesHandler(std::function<void()> handler) { MessagesHandler() = std::move(handler); }

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  // As a plain glob "*.*" would demand a dot and miss "noext".
  if (mask == "*.*" || mask == "*") return true;
  return Glob(name, mask);
}

void FormatByteSize(TByteSizeUnits units, int decimals, bool keepNonZero, int64_t size, std::string& s,
                    const TFormatSettings& fs) {
  // Only the low five bits name units.
  if ((units & 31) == 0) units = 31;
  static constexpr struct {
    uint8_t Flag;
    int64_t Divisor;
    const char* Name;
  } kUnits[] = {{bsKB, int64_t{1} << 10, "KB"}, {bsMB, int64_t{1} << 20, "MB"}, {bsGB, int64_t{1} << 30, "GB"},
                {bsTB, int64_t{1} << 40, "TB"}};
  int chosen = -1;
  if (size >= 0) {
    // Tries TB first: 1536 reaches neither TB, GB nor MB but does reach KB, and 1536 / 1024 shows
    // as "1.50 KB".
    for (int i = 3; i >= 0 && chosen < 0; --i)
      if ((units & kUnits[i].Flag) && size >= kUnits[i].Divisor) chosen = i;
    if (chosen < 0 && !(units & bsBytes))
      for (int i = 0; i < 4 && chosen < 0; ++i)
        if (units & kUnits[i].Flag) chosen = i;
  }
  if (chosen < 0) {
    s = IntToStr(size) + " bytes";
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  Extended v = static_cast<Extended>(size) / static_cast<Extended>(kUnits[chosen].Divisor);
  Extended smallest = std::pow(10.0L, static_cast<Extended>(-decimals));
  // Anything below the last shown decimal is raised to it: 1024 bytes in MB are about 0.00098,
  // which becomes 0.01 with two decimals.
  if (keepNonZero && size > 0 && v < smallest) v = smallest;
  s = FloatToStrF(v, ffFixed, 15, decimals, fs) + " " + kUnits[chosen].Name;
}

TDateTime UnixTimeToDateTime(int64_t seconds, int32_t nanoseconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // When the system cannot convert the time, the date is given in UTC without the nanoseconds.
  if (!::localtime_r(&t, &local)) return 25569.0 + static_cast<double>(seconds) / 86400.0;
  // The local wall-clock time counted as if it were UTC gives the local
  // serial date.
  int64_t localSeconds = seconds + local.tm_gmtoff;
  // 25569 is 1970-01-01 as a serial date. 946684800 seconds are 10957 days, giving 36526 at a zero
  // offset.
  return 25569.0 + (static_cast<double>(localSeconds) + nanoseconds / 1e9) / 86400.0;
}

TDateTime GetFileDateTime(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  struct stat st {};
  // Asking the open handle dates the very file that was opened, even if the name is replaced
  // meanwhile.
  if (::fstat(file.Handle(), &st) != 0) throw EFOpenError(RtlConsts::SFOpenError, fileName, std::string("fstat failed"));
  return UnixTimeToDateTime(st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec));
}

bool IsRemovableDrive(char) { return false; }

void DeleteFileOrFail(const std::string& fileName) {
  std::string native = ToNativePath(fileName);
  struct stat st {};
  // The checks run in order and stop at the first failure. lstat lets a link to a folder be
  // deleted as a link, while a real folder is refused before unlink.
  if (native.empty() || ::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || ::unlink(native.c_str()) != 0)
    throw EInOutError("Error deleting %s", fileName);
}
