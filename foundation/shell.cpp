/*
 * Provides shell-style services on a POSIX file system: special folders, display paths, copy,
 * move, rename and delete with wildcards, a trash folder, and memory figures from /proc. A file
 * operation first expands its sources, then works out one target for each item, and only then
 * touches the items one by one. Deletion with undo goes through the trash, which reuses the same
 * move helper as ordinary moves. Failures are reported as false rather than thrown by the file
 * system calls, which take error codes. No state is kept between calls.
 */
#include "foundation/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "platform/core/hex_digits.h"
#include "platform/core/numbers.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace {

// The size test keeps the root "/" from becoming an empty path.
std::string WithoutTrailing(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs), or
// the home folder plus the usual name when it holds none.
std::string UserDir(std::string_view key, std::string_view defaultName) {
  const std::string home = WithoutTrailing(GetHomeFolder());
  // A missing file needs no check: the loop then reads nothing and the default name is used.
  std::ifstream file(GetConfigFolder() + "user-dirs.dirs");
  std::string line;
  std::string wanted = "XDG_" + std::string(key) + "_DIR=";
  std::string result;
  while (std::getline(file, line)) {
    std::string t = Trim(line);
    if (t.compare(0, wanted.size(), wanted) != 0) continue;
    std::string value = t.substr(wanted.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME/Docs" becomes the home folder plus "/Docs". Other values must be absolute, and
    // relative ones are skipped.
    if (value.compare(0, 5, "$HOME") == 0)
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    // Reading goes on after a match, so the last usable entry for the key wins.
    result = WithoutTrailing(value);
  }
  return result.empty() ? home + "/" + std::string(defaultName) : result;
}

std::string FirstDataDir() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  if (dirs && *dirs) {
    std::string all = dirs;
    size_t start = 0;
    // The end position is still visited, as an empty entry; end + 1 then exceeds the size and
    // stops the loop. For ":rel:/usr/share/" the empty and the relative entry are passed over and
    // "/usr/share" is returned.
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string d = all.substr(start, end - start);
      if (!d.empty() && d[0] == '/') return WithoutTrailing(d);
      start = end + 1;
    }
  }
  return "/usr/local/share";
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The sources with wildcards in their last component expanded (sorted by
// name); false when a plain source does not exist.
bool ExpandSources(const TStrings& sources, bool includeFolders, std::vector<std::string>& out, bool& wildcards) {
  wildcards = false;
  for (int i = 0; i < sources.Count(); ++i) {
    std::string src = WithoutTrailing(ToNativePath(sources[i]));
    if (src.empty()) return false;
    // Only the last component is searched for wildcards; in a parent folder * and ? are taken
    // literally.
    std::string name = ExtractFileName(src);
    if (!HasWildcard(name)) {
      std::error_code ec;
      // The link itself is examined, so a symbolic link with a missing target still counts as an
      // existing source.
      if (!fs::exists(fs::symlink_status(src, ec))) return false;
      out.push_back(src);
      continue;
    }
    // Set even if the mask matches one item or none, because the caller then treats the
    // destination as a folder.
    wildcards = true;
    std::string folder = ExtractFileDir(src);
    std::error_code ec;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      bool isFolder = it->is_directory(ec);
      if (isFolder && !includeFolders) continue;
      // Name and mask are converted alike, so they are compared in the same single-byte encoding.
      if (MatchesFileMask(Utf8ToCp1252(entry), Utf8ToCp1252(name))) matches.push_back(folder + "/" + entry);
    }
    // Directory order is unspecified. Sorting gives a repeatable order, which matters when the
    // items are paired with destinations by index.
    std::sort(matches.begin(), matches.end());
    // A mask without matches adds nothing and is no error here; the caller rejects an altogether
    // empty list.
    out.insert(out.end(), matches.begin(), matches.end());
  }
  return true;
}

// "name (2).ext", "name (3).ext", ... for a target that exists.
std::string FreeName(const std::string& target) {
  std::string folder = ExtractFilePath(target);
  std::string name = ExtractFileName(target);
  std::string ext = ExtractFileExt(name);
  std::string stem = name.substr(0, name.size() - ext.size());
  // For "report.txt" the first name tried is "report (2).txt". The name is only found free, not
  // reserved.
  for (int n = 2;; ++n) {
    std::string candidate = folder + stem + " (" + IntToStr(n) + ")" + ext;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

bool IsInside(const std::string& inner, const std::string& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  // The added slashes make whole components compare: "/a/bc" is not inside "/a/b", but a path is
  // inside itself.
  std::string as = a.string() + "/", bs = b.string() + "/";
  return as.compare(0, bs.size(), bs) == 0;
}

bool CopyItem(const std::string& src, const std::string& dst) {
  // Without this test a folder copied into its own subtree would keep meeting its own copy.
  if (IsInside(dst, src)) return false;
  std::error_code ec;
  fs::create_directories(fs::path(dst).parent_path(), ec);
  // A failure to create the parent is dropped here, since the copy then fails and reports it.
  ec.clear();
  fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
           ec);
  return !ec;
}

bool RemoveItem(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

bool MoveItem(const std::string& src, const std::string& dst) {
  if (IsInside(dst, src)) return false;
  std::error_code ec;
  fs::create_directories(fs::path(dst).parent_path(), ec);
  // Within one file system the rename does the whole move without copying data.
  if (::rename(src.c_str(), dst.c_str()) == 0) return true;
  // EXDEV means that source and target lie on different file systems. Only then is the item
  // copied, and the source is removed only after the copy has succeeded.
  if (errno != EXDEV) return false;
  return CopyItem(src, dst) && RemoveItem(src);
}

std::string TrashPathEncode(const std::string& path) {
  std::string out;
  // The bytes must be unsigned, or those above 127 would give negative indexes into the digit
  // table. A space, byte 32, becomes "%20", and a UTF-8 character outside ASCII yields one escape
  // per byte.
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  return out;
}

std::string LocalTimeStamp() {
  time_t now = ::time(nullptr);
  struct tm t {};
  ::localtime_r(&now, &t);
  // The stamp takes 19 characters plus the terminating zero.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t);
  return buf;
}

}  // namespace

bool GetSpecialFolder(int folderID, std::string& path) {
  // Cleared first, so an unknown ID leaves an empty path together with the false result.
  path.clear();
  switch (folderID) {
    case sfPersonalDocuments: path = UserDir("DOCUMENTS", "Documents"); break;
    case sfDesktopDirectory: path = UserDir("DESKTOP", "Desktop"); break;
    case sfCommonDocuments: path = UserDir("PUBLICSHARE", "Public"); break;
    case sfAppData: path = WithoutTrailing(GetDataFolder()); break;
    case sfCommonAppData: path = FirstDataDir(); break;
    // The trailing slash must go first so that the parent is taken: "/opt/app/" gives "/opt".
    case sfProgramFiles: path = WithoutTrailing(ExtractFileDir(WithoutTrailing(GetProgramFolder()))); break;
    default: return false;
  }
  if (path.empty()) return false;
  return true;
}

std::string GetShellDisplayName(const std::string& path) {
  std::string p = ToNativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // The root has no name of its own; GetDisplayPath falls back to the component when it gets an
  // empty name.
  if (p == "/") return std::string();
  return ExtractFileName(p);
}

std::string GetDisplayPath(const std::string& folderPath) {
  std::string native = ToNativePath(folderPath);
  std::string result;
  std::string built;
  size_t pos = 0;
  // A drive prefix is kept as "C:/" whether or not a slash follows the colon.
  if (native.size() >= 2 && native[1] == ':' &&
      ((native[0] >= 'A' && native[0] <= 'Z') || (native[0] >= 'a' && native[0] <= 'z'))) {
    result = native.substr(0, 2) + "/";
    built = result;
    pos = native.size() > 2 && native[2] == '/' ? 3 : 2;
  } else if (!native.empty() && native[0] == '/') {
    result = "/";
    built = "/";
    pos = 1;
  }
  // Each component is looked up by the whole path built so far, while the shown names collect
  // separately in result. Repeated slashes give empty components and are skipped, and the result
  // ends with a slash: "/usr//lib" becomes "/usr/lib/".
  while (pos < native.size()) {
    size_t end = native.find('/', pos);
    if (end == std::string::npos) end = native.size();
    std::string component = native.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    built += component;
    std::string shown = GetShellDisplayName(built);
    result += (shown.empty() ? component : shown) + "/";
    built += "/";
  }
  return result;
}

// "a" and "bc" give a, zero, b, c, zero, zero. The explicit length of the string carries the
// embedded zeros, so the result must not be handled as a plain C string.
std::string StringsToDoubleZeroList(const TStrings& strings) {
  std::string list;
  for (int i = 0; i < strings.Count(); ++i) {
    list += strings[i];
    list += '\0';
  }
  list += '\0';
  return list;
}

// Three of the options are stored inverted, as a flag that forbids something. Multiple
// destinations are inferred from the count alone, so a list with one entry means a common target.
uint32_t ShellOperationFlags(const TStrings* destinations, bool allowUndo, bool confirm, bool showProgress,
                             bool renameOnCollision, bool includeFolders) {
  uint32_t flags = ofNoConfirmFolderCreation;
  if (allowUndo) flags |= ofAllowUndo;
  if (!confirm) flags |= ofNoConfirmation;
  if (!showProgress) flags |= ofNoProgress;
  if (renameOnCollision) flags |= ofRenameOnCollision;
  if (!includeFolders) flags |= ofFilesOnly;
  if (destinations && destinations->Count() > 1) flags |= ofMultipleDestinations;
  return flags;
}

bool ShellFileOperation(int operation, const TStrings& sources, const TStrings* destinations, bool allowUndo,
                        bool confirm, bool showProgress, bool renameOnCollision, bool includeFolders) {
  const uint32_t flags =
      ShellOperationFlags(destinations, allowUndo, confirm, showProgress, renameOnCollision, includeFolders);
  std::vector<std::string> items;
  // The range test relies on the operation codes being consecutive from foCopy to foRename.
  if (operation < foCopy || operation > foRename || sources.Count() == 0) return false;
  bool wildcards = false;
  // Everything is expanded before the first change, so one missing plain source stops the
  // operation with nothing touched.
  if (!ExpandSources(sources, includeFolders, items, wildcards) || items.empty()) return false;

  if (operation == foDelete) {
    bool ok = true;
    // The item is handled before ok is consulted, so a failure does not keep the remaining items
    // from being deleted.
    for (const std::string& item : items) ok = ((flags & ofAllowUndo) ? MoveToTrash(item) : RemoveItem(item)) && ok;
    return ok;
  }

  if (!destinations || destinations->Count() == 0) return false;
  std::vector<std::string> targets;
  if (flags & ofMultipleDestinations || operation == foRename) {
    // Targets are paired by index with the expanded items, so a wildcard must match exactly as
    // many items as there are destinations.
    if (destinations->Count() != static_cast<int>(items.size())) return false;
    for (int i = 0; i < destinations->Count(); ++i) targets.push_back(WithoutTrailing(ToNativePath((*destinations)[i])));
  } else {
    std::string dest = WithoutTrailing(ToNativePath((*destinations)[0]));
    // One plain source names its target; several, or a wildcard, go into
    // the destination folder.
    if (items.size() == 1 && !wildcards && !DirectoryExists(dest)) {
      targets.push_back(dest);
    } else {
      // The destination folder is created when missing, and each item keeps its own name inside
      // it.
      if (!ForceDirectoryPath(dest)) return false;
      for (const std::string& item : items) targets.push_back(dest + "/" + ExtractFileName(item));
    }
  }

  bool ok = true;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string target = targets[i];
    if (target.empty()) {
      ok = false;
      continue;
    }
    std::error_code ec;
    // Source and target may be the same file under different spellings or through links. That
    // fails for this item, unless renaming on collision can give the target a new name.
    if (fs::equivalent(items[i], target, ec)) {
      if (!(flags & ofRenameOnCollision)) {
        ok = false;
        continue;
      }
    }
    // A target that does not exist yet is normal, so an error left by the comparison must not
    // count.
    ec.clear();
    if ((flags & ofRenameOnCollision) && fs::exists(fs::symlink_status(target, ec))) target = FreeName(target);
    bool done = operation == foCopy ? CopyItem(items[i], target) : MoveItem(items[i], target);
    // A failed item makes the whole result false, but the loop goes on with the others.
    ok = done && ok;
  }
  return ok;
}

std::string TrashFolder() { return GetDataFolder() + "Trash/"; }

// Creates the trash folders, reserves a name by its info record, fills in the record and moves the
// item last. If writing or moving fails, the record is removed again, so the name becomes free.
bool MoveToTrash(const std::string& path) {
  std::string source = WithoutTrailing(ToNativePath(path));
  std::error_code ec;
  fs::path absolute = fs::absolute(source, ec);
  // A symbolic link is accepted by its own existence, even when its target is gone.
  if (ec || source.empty() || !fs::exists(fs::symlink_status(absolute, ec))) return false;
  const std::string trash = TrashFolder();
  const std::string files = trash + "files/", info = trash + "info/";
  for (const std::string& folder : {trash, files, info}) {
    // The folders are made accessible to the owner only. The parent comes first in the list, and
    // ForceDirectoryPath is tried when mkdir fails for a reason other than an existing entry.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      if (!ForceDirectoryPath(folder)) return false;
    }
  }
  const std::string base = absolute.filename().string();
  // The info record is made first and exclusively: it reserves the name
  // against another program trashing an item of the same name meanwhile.
  std::string name = base;
  int fd = -1;
  // The first pass tries the plain name; later ones try "a.txt.2", "a.txt.3" and so on.
  for (int n = 2; n < 100000; ++n) {
    fd = ::open((info + name + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A name is usable only if it is free in both folders. When an item without a record already
    // holds it, the new record is withdrawn and the next name tried.
    if (fd >= 0 && !fs::exists(fs::symlink_status(files + name, ec))) break;
    if (fd >= 0) {
      ::close(fd);
      ::unlink((info + name + ".trashinfo").c_str());
      // Reset so that running out of names is recognised after the loop.
      fd = -1;
    } else if (errno != EEXIST) {
      // Errors other than an existing record, such as a missing permission, would recur with each
      // name.
      return false;
    }
    name = base + "." + IntToStr(n);
  }
  if (fd < 0) return false;
  // The path is made absolute and normalised before encoding, so the record does not depend on the
  // current folder.
  std::string record = "[Trash Info]\nPath=" + TrashPathEncode(absolute.lexically_normal().string()) +
                       "\nDeletionDate=" + LocalTimeStamp() + "\n";
  // A short write counts as a failure, so the item is not moved under an incomplete record.
  bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  ::close(fd);
  if (written && MoveItem(absolute.string(), files + name)) return true;
  ::unlink((info + name + ".trashinfo").c_str());
  return false;
}

bool GetMemoryStatusEx(TMemoryStatusEx& status) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  uint64_t total = 0, available = 0, freeMem = 0, buffers = 0, cached = 0, swapTotal = 0, swapFree = 0;
  bool haveAvailable = false;
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream ls(line);
    // Lines without a number after the key are skipped; the values are in units of 1024 bytes.
    if (!(ls >> key >> value)) continue;
    value *= 1024;
    if (key == "MemTotal:") total = value;
    else if (key == "MemAvailable:") available = value, haveAvailable = true;
    else if (key == "MemFree:") freeMem = value;
    else if (key == "Buffers:") buffers = value;
    else if (key == "Cached:") cached = value;
    else if (key == "SwapTotal:") swapTotal = value;
    else if (key == "SwapFree:") swapFree = value;
  }
  // Kernels that do not report MemAvailable get an estimate from free memory, buffers and page
  // cache.
  if (!haveAvailable) available = freeMem + buffers + cached;
  // Keeps the unsigned subtraction in the load formula from wrapping around.
  if (available > total) available = total;
  uint64_t vmSize = 0;
  std::ifstream self("/proc/self/status");
  while (std::getline(self, line)) {
    std::istringstream ls(line);
    if (ls >> key >> value && key == "VmSize:") vmSize = value * 1024;
  }
  // The user half of the 48-bit address space.
  const uint64_t totalVirtual = uint64_t{1} << 47;
  // Half the total is added to round to the nearest percent: with 8 in total and 3 available, (500
  // + 4) / 8 gives 63.
  status.MemoryLoad = total ? static_cast<uint32_t>((100 * (total - available) + total / 2) / total) : 0;
  status.TotalPhys = total;
  status.AvailPhys = available;
  status.TotalPageFile = total + swapTotal;
  status.AvailPageFile = available + swapFree;
  status.TotalVirtual = totalVirtual;
  // The comparison prevents an unsigned wrap when the process has mapped more than the assumed
  // range.
  status.AvailVirtual = vmSize < totalVirtual ? totalVirtual - vmSize : 0;
  status.AvailExtendedVirtual = 0;
  // A total of zero means that no memory figures could be read; the fields are filled in
  // nevertheless.
  return total != 0;
}
