// The rows that the situation load and save windows list, and the file
// names the save window writes.
//
// A row's text is what the list shows (with a leading blank); the
// description is the situation's own name, without it. Rows are kept in
// the order of an insertion sort that compares texts ignoring case
// (Windows-1252 letters), so that equal texts keep the catalogue's order.
//
// Saved situations are "Save" + at least four digits + ".ini" in the
// user's situations folder; only those are ever written or deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_helpers.h"

class TD2DListView;
class TInstalledSituation;

struct TSituationRow {
  std::string Text;
  std::string Description;
  std::string FileName;
  // The file's modification time (local).
  TDateTime Date = 0;
  // A save of the user's, which Delete may remove.
  bool Saved = false;
};

// Inserts Row among Rows[First ..]: after the last row from the end whose
// text does not compare greater.
void InsertSituationRow(std::vector<TSituationRow>& Rows, size_t First, TSituationRow Row);

// A saved situation's row in the load window: " " + description + " <" +
// first boat (or NoBoat) + ", " + scenery (or NoScenery) + ">".
std::string SavedSituationText(const TInstalledSituation& Situation, const std::string& NoBoat,
                               const std::string& NoScenery);

// Puts the rows into the two columns (text, date and time) of List.
void ShowSituationRows(TD2DListView& List, const std::vector<TSituationRow>& Rows);

// Whether a typed name names the row's situation: outer blanks and letter
// case do not count.
bool SameSituationName(const std::string& Typed, const std::string& Description);

// "Save" + N with at least four digits + ".ini".
std::string SaveFileName(int32_t N);

// Creates a new, empty save file in Folder (made when missing) under the
// first number from First on whose name no file of the folder carries in
// any letter case, and answers its full name. The file is created
// exclusively, so a save that appeared meanwhile is never overwritten.
// Raises EInOutError with the system's reason when the folder or file
// cannot be made.
std::string CreateNewSaveFile(const std::string& Folder, int32_t First);

// The delete question for a row's text: "%s" of Question replaced by it
// without its outer blanks, the text never read as a format.
std::string DeleteQuestionText(const std::string& Question, const std::string& RowText);
