/*
 * Turns a program-relative file name into a full path, choosing between the user's data folder and
 * the program folder. Names under "data/" go to the user's folder, except the predefined
 * situations, which stay with the program.
 */
#include "foundation/program_files.h"

#include "foundation/prog_info.h"
#include "platform/core/folders.h"

namespace {

std::string WithSlashes(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Only path is lowered, and only for ASCII letters, so folder must be passed in lower case.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    char a = path[i], b = folder[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::string UserDataFolder() { return GetDataFolder() + "Ondrevik Helm/"; }

std::string ProgramFile(std::string_view programFolder, std::string_view relative) {
  // Slashes are unified first, since the prefix tests know only '/'. "\Data\Logs\a.txt" becomes
  // "Data/Logs/a.txt", and cutting the five characters of "data/" leaves "Logs/a.txt" for the
  // user's folder.
  std::string rel = WithSlashes(relative);
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  if (StartsWithFolder(rel, "data/") && !StartsWithFolder(rel, "data/situations/predefined"))
    return UserDataFolder() + rel.substr(5);
  return IncludeTrailingPathDelimiter(WithSlashes(programFolder)) + rel;
}

std::string ProgramFile(std::string_view relative) {
  TProgInfo* info = ProgInfo();
  // Before the program object exists, the program folder is passed as empty.
  return ProgramFile(info ? std::string_view(info->ProgramFolder) : std::string_view(), relative);
}
