/*
 * Locates per-user folders from environment variables and the password database, and splits and
 * rewrites path strings. The fallbacks form a chain: the temporary folder lies in the runtime
 * folder, which falls back to the cache folder, which falls back to the home folder, so a failure
 * low in the chain surfaces as EInOutError from the call above. Folder strings end with a
 * separator, which lets callers append names directly. One process-wide record remembers the
 * temporary folder and the process that made it.
 */
#include "platform/core/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

std::string EnvFolder(const char* name) {
  const char* v = std::getenv(name);
  // The XDG rules ignore relative paths.
  if (v && v[0] == '/') return IncludeTrailingPathDelimiter(v);
  return std::string();
}

std::string OsErrorText(int err) { return std::strerror(err); }

// Makes a 0700 folder owned by the user, or accepts an existing one that
// is; tightens the mode of an own folder that is too open.
void EnsurePrivateFolder(const std::string& folder) {
  // With the separator left on, ExtractFileDir would return the folder itself instead of its
  // parent, and ForceDirectories would create it with the wider 0777 mode.
  const std::string dir = ExcludeTrailingPathDelimiter(folder);
  if (!ForceDirectories(ExtractFileDir(dir)))
    throw EInOutError("Cannot create folder \"%s\". %s", ExtractFileDir(dir), OsErrorText(errno));
  // EEXIST is let through, so an existing entry is judged by the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw EInOutError("Cannot create folder \"%s\". %s", dir, OsErrorText(errno));
  // lstat does not follow links, so a symbolic link under this name fails S_ISDIR even when it
  // points to a directory.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0)
    throw EInOutError("Cannot create folder \"%s\". %s", dir, OsErrorText(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    throw EInOutError("Folder \"%s\" does not belong to this user.", dir);
  // The mask 077 picks the group and other bits: 0755 leaves 055 and leads to chmod, 0700 leaves 0
  // and skips it.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    throw EInOutError("Cannot protect folder \"%s\". %s", dir, OsErrorText(errno));
}

// Removes the temporary folder when the process that made it exits; a
// forked child leaves it to its parent.
struct TTempFolder {
  std::mutex Lock;
  std::string Path;
  pid_t Creator = 0;
  ~TTempFolder() {
    if (!Path.empty() && Creator == ::getpid()) {
      // The error_code overload reports file system errors through ec, as throwing from a
      // destructor would end the program.
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
    }
  }
};

TTempFolder& TempFolderState() {
  // Built on first use and destroyed at normal exit, which is what triggers the removal.
  static TTempFolder state;
  return state;
}

}  // namespace

std::string GetHomeFolder() {
  std::string home = EnvFolder("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return IncludeTrailingPathDelimiter(pw->pw_dir);
  throw EInOutError("The home folder of this user is unknown.");
}

std::string GetConfigFolder() {
  std::string f = EnvFolder("XDG_CONFIG_HOME");
  return f.empty() ? GetHomeFolder() + ".config/" : f;
}

std::string GetCacheFolder() {
  std::string f = EnvFolder("XDG_CACHE_HOME");
  return f.empty() ? GetHomeFolder() + ".cache/" : f;
}

std::string GetDataFolder() {
  std::string f = EnvFolder("XDG_DATA_HOME");
  return f.empty() ? GetHomeFolder() + ".local/share/" : f;
}

std::string GetRuntimeFolder() {
  std::string f = EnvFolder("XDG_RUNTIME_DIR");
  if (!f.empty()) return f;
  // The user id keeps the names of different users apart when they share one cache folder.
  f = GetCacheFolder() + "runtime-" + std::to_string(::geteuid()) + "/";
  EnsurePrivateFolder(f);
  return f;
}

std::string GetProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EInOutError("The program's folder is unknown. %s", ec.message());
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string GetTempFolder() {
  TTempFolder& state = TempFolderState();
  // Held over both check and creation, so two threads cannot each make a folder and lose track of
  // one.
  std::lock_guard<std::mutex> guard(state.Lock);
  // After a fork the child inherits Path but has another pid, so it goes on to make its own
  // folder.
  if (!state.Path.empty() && state.Creator == ::getpid()) return state.Path;
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
  std::string pattern = GetRuntimeFolder() + "tmp-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw EInOutError("Cannot create a temporary folder in \"%s\". %s", ExtractFileDir(pattern), OsErrorText(errno));
  // Stored after mkdtemp succeeds; a throw above leaves the old state and the next call tries
  // again.
  state.Path = pattern + "/";
  state.Creator = ::getpid();
  return state.Path;
}

bool IsPathDelimiter(char c) noexcept { return c == '/' || c == '\\'; }

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  if (s.empty() || !IsPathDelimiter(s.back())) s += '/';
  return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  if (s.size() > 1 && IsPathDelimiter(s.back())) s.pop_back();
  return s;
}

namespace {
size_t LastDelimiter(std::string_view path) {
  // i runs one past the index, so the unsigned counter stops at 0 without wrapping.
  for (size_t i = path.size(); i > 0; --i)
    if (IsPathDelimiter(path[i - 1])) return i - 1;
  return std::string_view::npos;
}
}  // namespace

std::string ExtractFilePath(std::string_view path) {
  const size_t at = LastDelimiter(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileDir(std::string_view path) {
  std::string dir = ExtractFilePath(path);
  // A lone "/" stays, so "/file" gives "/" and not an empty string.
  if (dir.size() > 1) dir.pop_back();
  return dir;
}

std::string ExtractFileName(std::string_view path) {
  const size_t at = LastDelimiter(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

namespace {
// Index of the extension's '.', or npos.
size_t ExtensionStart(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t delim = LastDelimiter(path);
  // A dot before the last separator belongs to a folder: in "dir.v2\noext" the dot is at 3 and the
  // separator at 6, so there is no extension.
  if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim)) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string ExtractFileExt(std::string_view path) {
  const size_t dot = ExtensionStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t dot = ExtensionStart(path);
  std::string s(dot == std::string_view::npos ? path : path.substr(0, dot));
  s += ext;
  return s;
}

std::string ToNativePath(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool FileExists(std::string_view path) {
  struct stat st;
  const std::string p = ToNativePath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  const std::string p = ToNativePath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view path) {
  std::string p = ExcludeTrailingPathDelimiter(ToNativePath(path));
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  const std::string parent = ExtractFileDir(p);
  // Recursion climbs until a level exists, then creates folders on the way back down. An empty
  // parent means a relative name's first level; parent equal to p means the root, which would
  // otherwise recurse forever.
  if (!parent.empty() && parent != p && !ForceDirectories(parent)) return false;
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  // Another process may have made the folder since the check above; that counts as success, while
  // a file of that name does not.
  return errno == EEXIST && DirectoryExists(p);
}
