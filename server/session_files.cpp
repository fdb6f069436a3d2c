/*
 * Lists a folder's saved sessions, picks an unused file name and finds a session by name.
 * ListSessionFiles reads the disk; the other two work only on the list it returned, so their
 * answers are as fresh as that list. A file that fails to load stays in the list, because its name
 * is still taken.
 */
#include "server/session_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "foundation/file_helpers.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "server/multiplayer_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "multi", kExtension = ".mps";

// Letter case counts here. The length check admits "multi.mps", whose number part is empty.
bool IsSessionFileName(const std::string& name) {
  return name.size() >= kPrefix.size() + kExtension.size() && name.starts_with(kPrefix) && name.ends_with(kExtension);
}

// The number between "multi" and ".mps" when that is all digits (and
// fits), else -1.
long long NumberOf(const std::string& name) {
  // Needs a name that passed IsSessionFileName; for a shorter one the length would wrap around.
  const std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
  // Fifteen digits always fit a long long, so stoll cannot throw.
  if (digits.empty() || digits.size() > 15) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  return std::stoll(digits);
}

}  // namespace

std::vector<TSessionFileEntry> ListSessionFiles(const std::string& Folder) {
  std::vector<TSessionFileEntry> files;
  std::error_code error;
  // The error code replaces exceptions: a folder that cannot be opened skips the loop, and a
  // failing step ends it with the files found so far.
  for (fs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsSessionFileName(name) || !it->is_regular_file(error)) continue;
    TSessionFileEntry entry;
    entry.FileName = name;
    const std::string path = (fs::path(Folder) / name).string();
    entry.Date = GetFileDateTime(path);
    try {
      TMultiplayerSession session(ServerApplicationGUID);
      session.LoadFromFile(path);
      // Copied only after the load succeeds, so a throw leaves both names empty and Readable
      // false.
      entry.SessionName = session.Name;
      entry.SceneryName = session.SceneryName;
      entry.Readable = true;
    } catch (const std::exception&) {
      // Listed all the same, so that its name is never reused and the
      // operator can delete it.
    }
    files.push_back(std::move(entry));
  }
  // Plain text order, not by number: multi10000.mps comes before multi1001.mps.
  std::sort(files.begin(), files.end(),
            [](const TSessionFileEntry& a, const TSessionFileEntry& b) { return a.FileName < b.FileName; });
  return files;
}

// Creates nothing, so a second call with the same list gives the same name.
std::string FreeSessionFileName(const std::vector<TSessionFileEntry>& Files) {
  std::set<long long> taken;
  std::set<std::string> names;
  for (const TSessionFileEntry& f : Files) {
    // Names without a usable number add -1, which never matches because n starts at 1.
    taken.insert(NumberOf(f.FileName));
    names.insert(f.FileName);
  }
  for (long long n = 1;; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "multi%04lld.mps", n);
    if (!taken.count(n) && !names.count(name)) return name;
  }
}

// The result points into Files and holds only while that vector is unchanged. Among equal names
// the first wins.
const TSessionFileEntry* FindSessionNamed(const std::vector<TSessionFileEntry>& Files, const std::string& Name) {
  for (const TSessionFileEntry& f : Files)
    if (f.Readable && SameText(f.SessionName, Name)) return &f;
  return nullptr;
}
