/*
 * Implements two modal windows over the session files of one folder, one to pick or delete a file
 * and one to name a session and settle which file it goes to. Both keep the listed entries in
 * FFiles and show them in the same order, so a row index is also an index into FFiles, and
 * handlers check it against the vector's size before using it. The result is gathered in members
 * while the window is open, and the Execute functions at the end copy it out after ShowModal.
 * Apart from deleting, no file is changed here.
 */
#include "server/app/frm_session_files.h"

#include <QDateTime>
#include <QLocale>
#include <cstdio>

#include "foundation/lang.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/report_list_view.h"
#include "kvlib/core/dates.h"
#include "platform/core/format.h"
#include "platform/core/text.h"
#include "platform/vcl/custom_control.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/std_controls.h"
#include "server/app/server_dialogs.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFormSessionLoad, TForm)
KV_IMPLEMENT_CLASS(TFormSessionSave, TForm)

namespace {

constexpr TColor kOddRowColor = 0xF0F0F0;
// Serves two cases: the single row of an empty list, and a readable session whose stored name is
// empty. Only the row index tells them apart.
constexpr const char* kNoSessions = "<no sessions available>";
constexpr const char* kUnreadable = "<unreadable>";

// A file's date in the user's date-and-time format.
std::string DateText(double DateTime) {
  // The decoder also yields milliseconds, which the time built below leaves out.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  kvlib::DecodeDateTime(DateTime, y, mo, d, h, mi, s, ms);
  const QDateTime local(QDate(y, mo, d), QTime(h, mi, s));
  return Utf8ToCp1252(QLocale().toString(local, QLocale::ShortFormat).toStdString());
}

void SetSessionColumns(TReportListView* List) {
  List->SetColumns({LangText(StrServer::SessionName), LangText(StrServer::Scenery), LangText(StrServer::Date)},
                   {170, 170, 130});
}

// One row per file, odd rows shaded; a file that does not read is named
// so, and can still be chosen and deleted.
void ShowFiles(TReportListView* List, const std::vector<TSessionFileEntry>& Files) {
  List->Clear();
  for (const TSessionFileEntry& f : Files) {
    List->AddRow({f.Readable ? (f.SessionName.empty() ? kNoSessions : f.SessionName) : kUnreadable, f.SceneryName,
                  DateText(f.Date)});
    // The row just added is the last one. Counting from 0, the first row is white and the second
    // shaded.
    const int row = List->RowCount() - 1;
    List->SetRowColor(row, row % 2 ? kOddRowColor : clWhite);
  }
}

TButton* MakeButton(TForm* Form, const char* Name, int X, int Y, int W) {
  // The form is both owner and parent, so it frees the button. The caption is left to the form's
  // UpdateTexts.
  auto* b = new TButton(Form);
  b->SetName(Name);
  b->SetParent(Form);
  b->SetBounds(X, Y, W, 25);
  return b;
}

}  // namespace

// ---- TFormSessionLoad

TFormSessionLoad::TFormSessionLoad(TComponent* AOwner, const std::string& Folder) : TForm(AOwner), FFolder(Folder) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 500, 330);
  LabelSessions = new TLabel(this);
  LabelSessions->SetParent(this);
  LabelSessions->SetBounds(8, 8, 480, 17);
  ListSessions = new TReportListView(this);
  ListSessions->SetName("ListSessions");
  ListSessions->SetParent(this);
  ListSessions->SetBounds(8, 28, 484, 250);
  ListSessions->OnChange = MakeDelegate<&TFormSessionLoad::ListSessionsChange>(this);
  ListSessions->OnDblClick = MakeDelegate<&TFormSessionLoad::ListSessionsDblClick>(this);
  ListSessions->OnKeyDown = MakeDelegate<&TFormSessionLoad::ListSessionsKeyDown>(this);
  ButtonDelete = MakeButton(this, "ButtonDelete", 8, 292, 120);
  ButtonDelete->OnClick = MakeDelegate<&TFormSessionLoad::ButtonDeleteClick>(this);
  ButtonLoad = MakeButton(this, "ButtonLoad", 268, 292, 120);
  // Closes the window without a click handler; the answer is whatever FFileName the last selection
  // change left.
  ButtonLoad->SetModalResult(mrOk);
  ButtonLoad->SetDefault(true);
  ButtonCancel = MakeButton(this, "ButtonCancel", 396, 292, 96);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonCancel->SetCancel(true);
  UpdateTexts();
  // Comes last because it fills the list and disables two buttons, which must exist by then.
  FillList();
}

void TFormSessionLoad::UpdateTexts() {
  SetCaption(LangText(StrServer::LoadSession));
  LabelSessions->SetCaption(LangText(StrServer::AvailableSessions) + ":");
  ButtonDelete->SetCaption(LangText(StrServer::DeleteSelected));
  ButtonLoad->SetCaption(LangText(StrServer::LoadSelected));
  ButtonCancel->SetCaption(LangText(KvStrings::ButtonCancel));
}

void TFormSessionLoad::FillList() {
  // Reads the folder again on each call, so the rows and FFiles change together after a delete.
  FFiles = ListSessionFiles(FFolder);
  SetSessionColumns(ListSessions);
  ShowFiles(ListSessions, FFiles);
  // With nothing saved, one row that says so and holds no file.
  if (FFiles.empty()) ListSessions->AddRow({kNoSessions, "", ""});
  // Reset after the rows are rebuilt, so no choice from the old list survives; the buttons stay
  // disabled until a row is selected.
  FFileName.clear();
  ButtonLoad->SetEnabled(false);
  ButtonDelete->SetEnabled(false);
}

void TFormSessionLoad::ListSessionsChange(TObject*) {
  const int row = ListSessions->ItemIndex();
  // The buttons go by the row alone, the file name by FFiles as well. With nothing saved,
  // selecting row 0 enables both buttons, but 0 < 0 fails and FFileName stays empty.
  ButtonLoad->SetEnabled(row >= 0);
  ButtonDelete->SetEnabled(row >= 0);
  FFileName = row >= 0 && row < static_cast<int>(FFiles.size()) ? FFiles[static_cast<size_t>(row)].FileName : "";
}

void TFormSessionLoad::ListSessionsDblClick(TObject*) {
  // On the row that holds no file the name is empty, and the window stays open.
  if (!FFileName.empty()) SetModalResult(mrOk);
}

void TFormSessionLoad::ListSessionsKeyDown(TObject*, uint16_t& Key) {
  if (Key != VK_DELETE) return;
  Key = 0;
  // Goes through the button, so the key asks the same question as a click.
  ButtonDelete->Click();
}

void TFormSessionLoad::ButtonDeleteClick(TObject*) {
  const int row = ListSessions->ItemIndex();
  // Also stops the empty list's row: index 0 is not below a size of 0, so no question is asked.
  if (row < 0 || row >= static_cast<int>(FFiles.size())) return;
  // A reference into FFiles, valid only until FillList replaces the vector. The path below is
  // FFolder directly followed by the file name, so the folder must end in a separator.
  const TSessionFileEntry& f = FFiles[static_cast<size_t>(row)];
  const std::string shown = f.Readable ? f.SessionName : kUnreadable;
  if (ServerMessage(::Format(LangText(StrServer::DeleteSessionQuestion).c_str(), shown.c_str()), mtConfirmation,
                    TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  // A file that cannot be deleted stays in the refreshed list.
  std::remove((FFolder + f.FileName).c_str());
  FillList();
}

// ---- TFormSessionSave

TFormSessionSave::TFormSessionSave(TComponent* AOwner, const std::string& Folder, const std::string& SessionName)
    : TForm(AOwner), FFiles(ListSessionFiles(Folder)), FSessionName(SessionName), FFileName(FreeSessionFileName(FFiles)) {
  // FFileName is computed from FFiles in the initializer list. Members are initialized in
  // declaration order, so FFiles must stay declared before FFileName.
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 500, 360);
  LabelSessionName = new TLabel(this);
  LabelSessionName->SetParent(this);
  LabelSessionName->SetBounds(8, 12, 140, 17);
  EditSessionName = new TEdit(this);
  EditSessionName->SetName("EditSessionName");
  EditSessionName->SetParent(this);
  EditSessionName->SetBounds(150, 8, 342, 25);
  EditSessionName->SetMaxLength(31);
  EditSessionName->SetText(FSessionName);
  EditSessionName->OnExit = MakeDelegate<&TFormSessionSave::EditSessionNameExit>(this);
  LabelSessions = new TLabel(this);
  LabelSessions->SetParent(this);
  LabelSessions->SetBounds(8, 44, 480, 17);
  ListSessions = new TReportListView(this);
  ListSessions->SetName("ListSessions");
  ListSessions->SetParent(this);
  ListSessions->SetBounds(8, 64, 484, 250);
  ListSessions->OnChange = MakeDelegate<&TFormSessionSave::ListSessionsChange>(this);
  ButtonSave = MakeButton(this, "ButtonSave", 292, 324, 96);
  ButtonSave->SetDefault(true);
  // Unlike the cancel button, this one has no modal result: its handler may have to keep the
  // window open.
  ButtonSave->OnClick = MakeDelegate<&TFormSessionSave::ButtonSaveClick>(this);
  ButtonCancel = MakeButton(this, "ButtonCancel", 396, 324, 96);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonCancel->SetCancel(true);
  SetActiveControl(EditSessionName);
  UpdateTexts();
  SetSessionColumns(ListSessions);
  ShowFiles(ListSessions, FFiles);
}

void TFormSessionSave::UpdateTexts() {
  SetCaption(LangText(StrServer::SaveSession));
  LabelSessionName->SetCaption(LangText(StrServer::SessionName) + ":");
  LabelSessions->SetCaption(LangText(StrServer::SaveSessions) + ":");
  ButtonSave->SetCaption(LangText(KvStrings::LabelSave));
  ButtonCancel->SetCaption(LangText(KvStrings::ButtonCancel));
}

void TFormSessionSave::ListSessionsChange(TObject*) {
  const int row = ListSessions->ItemIndex();
  // An unreadable row leaves the typed name as it is. Picking a row copies only the name; the file
  // is settled in ButtonSaveClick.
  if (row < 0 || row >= static_cast<int>(FFiles.size()) || !FFiles[static_cast<size_t>(row)].Readable) return;
  FSessionName = FFiles[static_cast<size_t>(row)].SessionName;
  EditSessionName->SetText(FSessionName);
}

void TFormSessionSave::EditSessionNameExit(TObject*) { FSessionName = EditSessionName->Text(); }

void TFormSessionSave::ButtonSaveClick(TObject*) {
  // The typed name counts even when the edit was never left (Enter).
  FSessionName = EditSessionName->Text();
  // The match ignores case. With "Evening race" in multi0002.mps and multi0001.mps free, typing
  // "EVENING RACE" asks first; Yes switches FFileName to multi0002.mps, while a name without a
  // match keeps multi0001.mps.
  if (const TSessionFileEntry* same = FindSessionNamed(FFiles, FSessionName)) {
    if (ServerMessage(LangText(StrServer::OverwriteSessionQuestion), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) !=
        mrYes) {
      // Refusing sets no modal result, so the window stays open for another name and FFileName is
      // unchanged.
      EditSessionName->SetFocus();
      return;
    }
    FFileName = same->FileName;
  }
  SetModalResult(mrOk);
}

bool ExecuteSessionLoad(TComponent* Owner, const std::string& Folder, std::string& FileName) {
  TFormSessionLoad form(Owner, Folder);
  const bool ok = form.ShowModal() == mrOk;
  // OK can still come with an empty name, when the row of an empty list was selected, so callers
  // must test the name as well as the result.
  FileName = ok ? form.FileName() : "";
  return ok;
}

bool ExecuteSessionSave(TComponent* Owner, const std::string& Folder, std::string& SessionName, std::string& FileName) {
  TFormSessionSave form(Owner, Folder, SessionName);
  // On cancel both output strings keep the caller's values, whereas ExecuteSessionLoad clears its
  // file name.
  if (form.ShowModal() != mrOk) return false;
  // SessionName is input and output: it first filled the edit and now receives the name as saved.
  // The strings are copied before the form is destroyed on return.
  SessionName = form.SessionName();
  FileName = form.FileName();
  return true;
}
