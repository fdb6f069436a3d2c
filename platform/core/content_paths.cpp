/*
 * Turns a Windows-style relative path into a real path below a base folder. Resolve does the work
 * for all four public functions: it refuses unsuitable paths, then walks the components from left
 * to right and matches each one against the disk while the part before it exists. It reports
 * problems as a code in TResolved and does not throw. The Try functions turn that code into an
 * empty result, the others into an exception with a message.
 */
#include "platform/core/content_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/core/folders.h"
#include "platform/core/text.h"

namespace {

enum class TResolveError { None, Absolute, DriveLetter, BadCharacter, LeavesBase, NoBase, NotFound, NotAFolder };

struct TResolved {
  TResolveError Error = TResolveError::None;
  std::string Path;
  // The component that was not found, for the message.
  std::string Missing;
};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target does
// not. IsDirectory uses stat and follows the link.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The on-disk name in folder that equals name (Windows-1252) ignoring
// case, or nothing.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same answer as one with no match.
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (AnsiSameText(Utf8ToCp1252(entry), name)) matches.emplace_back(entry);
  }
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  // readdir returns entries in no fixed order, so taking the smallest name makes the choice
  // repeatable: Data wins over data.
  return *std::min_element(matches.begin(), matches.end());
}

TResolved Resolve(std::string_view base, std::string_view relative, bool mustExist) {
  TResolved r;
  if (relative.find('\0') != std::string_view::npos) {
    r.Error = TResolveError::BadCharacter;
    return r;
  }
  // Testing the first character also covers network paths, which begin with two delimiters.
  if (!relative.empty() && IsPathDelimiter(relative[0])) {
    r.Error = TResolveError::Absolute;
    return r;
  }
  if (relative.size() >= 2 && IsAsciiLetter(relative[0]) && relative[1] == ':') {
    r.Error = TResolveError::DriveLetter;
    return r;
  }
  const std::string root = IncludeTrailingPathDelimiter(base);
  if (!IsDirectory(root)) {
    r.Error = TResolveError::NoBase;
    return r;
  }

  // Components as found on disk (UTF-8), with whether they exist.
  std::vector<std::string> parts;
  bool existing = true;
  size_t existingCount = 0;
  size_t i = 0;
  // The bound includes size() so that an empty path still gets one pass, which adds nothing and
  // yields the base itself. Doubled and trailing delimiters give empty names, which are skipped.
  while (i <= relative.size()) {
    size_t end = i;
    while (end < relative.size() && !IsPathDelimiter(relative[end])) ++end;
    const std::string name(relative.substr(i, end - i));
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // With no component left to drop, the step would leave base: "a/../b" passes, "a/../../b" is
      // refused.
      if (parts.empty()) {
        r.Error = TResolveError::LeavesBase;
        return r;
      }
      parts.pop_back();
      // Stepping back out of a missing folder brings the walk back to disk. In "new/../data" with
      // new absent, parts is empty again after "..", so existing becomes true and data is looked
      // up.
      if (existingCount > parts.size()) existingCount = parts.size();
      existing = existingCount == parts.size();
      continue;
    }
    std::string folder = root;
    for (const auto& p : parts) folder += p + '/';
    if (existing) {
      if (!IsDirectory(folder)) {
        r.Error = TResolveError::NotAFolder;
        r.Missing = ExcludeTrailingPathDelimiter(folder);
        return r;
      }
      const std::string exact = Cp1252ToUtf8(name);
      std::optional<std::string> found;
      // The exact name is tried first, which saves reading the folder and lets data win over DATA
      // when both exist.
      if (Exists(folder + exact))
        found = exact;
      else
        found = FindIgnoringCase(folder, name);
      if (found) {
        parts.push_back(*found);
        existingCount = parts.size();
        continue;
      }
      if (mustExist) {
        r.Error = TResolveError::NotFound;
        r.Missing = name;
        return r;
      }
      // Nothing can exist below a missing component, so the names after it are taken as given,
      // without disk lookups, unless ".." steps back.
      existing = false;
    }
    parts.push_back(Cp1252ToUtf8(name));
  }
  r.Path = root;
  for (size_t k = 0; k < parts.size(); ++k) r.Path += (k ? "/" : "") + parts[k];
  // A trailing delimiter asks for a folder, so "readme.txt/" fails when readme.txt is a file. A
  // non-empty parts means relative is not empty, which back() requires.
  if (mustExist && !parts.empty() && IsPathDelimiter(relative.back()) && !IsDirectory(r.Path)) {
    r.Error = TResolveError::NotAFolder;
    r.Missing = r.Path;
  }
  return r;
}

// Callers must pass a result whose Error is not None, since None would fall through to the "not
// found" message.
[[noreturn]] void RaiseResolveError(const TResolved& r, std::string_view base, std::string_view relative) {
  const std::string rel(relative), b(base);
  switch (r.Error) {
    case TResolveError::Absolute:
      throw EContentPathError("Path \"%s\" is absolute; only paths inside \"%s\" are allowed.", rel, b);
    case TResolveError::DriveLetter:
      throw EContentPathError("Path \"%s\" names a drive; only paths inside \"%s\" are allowed.", rel, b);
    case TResolveError::BadCharacter:
      throw EContentPathError("Path \"%s\" contains a NUL character.", rel);
    case TResolveError::LeavesBase:
      throw EContentPathError("Path \"%s\" leads outside \"%s\".", rel, b);
    case TResolveError::NoBase:
      throw EContentPathError("Folder \"%s\" does not exist.", b);
    case TResolveError::NotAFolder:
      throw EContentPathError("Path \"%s\": \"%s\" is not a folder.", rel, r.Missing);
    case TResolveError::NotFound:
    case TResolveError::None:
      break;
  }
  throw EContentPathError("Path \"%s\" not found in \"%s\" (no \"%s\").", rel, b, r.Missing);
}

}  // namespace

std::optional<std::string> TryResolveContentPath(std::string_view base, std::string_view relative) {
  TResolved r = Resolve(base, relative, true);
  if (r.Error != TResolveError::None) return std::nullopt;
  return r.Path;
}

std::string ResolveContentPath(std::string_view base, std::string_view relative) {
  TResolved r = Resolve(base, relative, true);
  if (r.Error != TResolveError::None) RaiseResolveError(r, base, relative);
  return r.Path;
}

std::optional<std::string> TryResolveNewContentPath(std::string_view base, std::string_view relative) {
  // Passing false accepts missing components, but base itself must still exist.
  TResolved r = Resolve(base, relative, false);
  if (r.Error != TResolveError::None) return std::nullopt;
  return r.Path;
}

std::string ResolveNewContentPath(std::string_view base, std::string_view relative) {
  TResolved r = Resolve(base, relative, false);
  if (r.Error != TResolveError::None) RaiseResolveError(r, base, relative);
  return r.Path;
}
