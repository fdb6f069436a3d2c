/*
 * Turns installed situations into sorted list rows and makes the files that new saves go to. A
 * caller builds a save's text with SavedSituationText, places the row with InsertSituationRow and
 * hands the finished vector to ShowSituationRows, which refills the list view from scratch. For a
 * new save, CreateNewSaveFile tries the names SaveFileName gives until one can be created. Nothing
 * here keeps state between calls.
 */
#include "simulator/d2d_situation_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "overlaygui/d2d_list_view.h"
#include "platform/core/exceptions.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/installed_situations.h"

namespace fs = std::filesystem;

void InsertSituationRow(std::vector<TSituationRow>& Rows, size_t First, TSituationRow Row) {
  // The scan starts at the end and stops at First, so the rows before First keep their places.
  // With First 2, a row " Anchor" gets no further up than index 2, even when row 0 reads " Calm".
  size_t at = Rows.size();
  while (at > First && AnsiCompareText(Rows[at - 1].Text, Row.Text) > 0) --at;
  Rows.insert(Rows.begin() + std::ptrdiff_t(at), std::move(Row));
}

std::string SavedSituationText(const TInstalledSituation& Situation, const std::string& NoBoat,
                               const std::string& NoScenery) {
  const std::string boat = Situation.FirstBoatName();
  std::string text = " " + Situation.Description;
  if (!Situation.Description.empty()) text += " ";
  return text + "<" + (boat.empty() ? NoBoat : boat) + ", " +
         (Situation.SceneryName.empty() ? NoScenery : Situation.SceneryName) + ">";
}

void ShowSituationRows(TD2DListView& List, const std::vector<TSituationRow>& Rows) {
  List.Clear();
  List.SetRowCount(int32_t(Rows.size()));
  for (size_t i = 0; i < Rows.size(); ++i) {
    List.SetCell(0, int32_t(i), Rows[i].Text);
    List.SetCell(1, int32_t(i), ShortDateLongTimeText(Rows[i].Date));
  }
}

bool SameSituationName(const std::string& Typed, const std::string& Description) {
  return AnsiSameText(Trim(Typed), Trim(Description));
}

std::string SaveFileName(int32_t N) {
  // Four digits are a minimum: 7 gives Save0007.ini and 12345 gives Save12345.ini.
  char name[32];
  std::snprintf(name, sizeof name, "Save%04d.ini", N);
  return name;
}

std::string CreateNewSaveFile(const std::string& Folder, int32_t First) {
  const std::string folder = IncludeTrailingPathDelimiter(ToNativePath(Folder));
  if (!ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder + ".");
  // The names the folder holds, whatever their letter case.
  std::vector<std::string> taken;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) taken.push_back(e.path().filename());
  if (ec) throw EInOutError("Cannot read the folder " + folder + ": " + ec.message());
  for (int32_t n = First < 1 ? 1 : First; n < 1000000; ++n) {
    const std::string name = SaveFileName(n);
    bool used = false;
    // O_EXCL alone would let Save0003.ini stand beside SAVE0003.INI where the file system tells
    // letter case apart, so the names are compared here first.
    for (const std::string& t : taken) used = used || AnsiSameText(t, name);
    if (used) continue;
    const std::string file = folder + name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    // EEXIST means that the name appeared after the folder was read, so the loop goes on to the
    // next number; another error ends the search.
    if (errno != EEXIST) throw EInOutError("Cannot create the file " + file + ": " + std::strerror(errno));
  }
  throw EInOutError("No save number is free in " + folder + ".");
}

std::string DeleteQuestionText(const std::string& Question, const std::string& RowText) {
  const std::string Name = Trim(RowText);
  // Just the first placeholder is replaced, so a %s inside the row's own text stays as it is.
  const size_t at = Question.find("%s");
  if (at == std::string::npos) return Question + " " + Name;
  return Question.substr(0, at) + Name + Question.substr(at + 2);
}
