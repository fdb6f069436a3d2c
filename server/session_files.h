// The saved sessions of the server's user: the files "multi" + number +
// ".mps" of one folder, listed by the session and scenery names stored in
// them, and the name under which a new session is saved.
#pragma once

#include <string>
#include <vector>

struct TSessionFileEntry {
  std::string FileName;  // without the folder
  double Date = 0;       // TDateTime of the file's last change
  // As stored in the file; both empty when it does not read.
  std::string SessionName;
  std::string SceneryName;
  bool Readable = false;
};

// Every file of Folder (not of its subfolders) whose name starts with
// "multi" and ends in ".mps", readable or not, sorted by file name. A
// missing folder gives none.
std::vector<TSessionFileEntry> ListSessionFiles(const std::string& Folder);

// "multi" + at least four digits + ".mps": the smallest number from 1 up
// that no listed name carries between "multi" and ".mps" (any number of
// digits, so that multi10000.mps counts) and that names no listed file.
std::string FreeSessionFileName(const std::vector<TSessionFileEntry>& Files);

// The entry whose session name equals Name regardless of letter case
// (readable entries only), or null.
const TSessionFileEntry* FindSessionNamed(const std::vector<TSessionFileEntry>& Files, const std::string& Name);
