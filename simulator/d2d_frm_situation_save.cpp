/*
 * Collects a name and a target file for saving a situation and lets the user delete old saves on
 * the way. FillList reads the saves into Rows and shows them, so a row number of the list view is
 * also an index into Rows, which RowChange, GetFileName and DeleteSelected rely on. OK turns the
 * typed name into a file, then closes at once or after a question. The answers to the questions
 * arrive in callbacks, which look the window up again by its handle before they touch it.
 */
#include "simulator/d2d_frm_situation_save.h"

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_msg_box.h"
#include "overlaygui/d2d_panel.h"
#include "platform/core/text.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/installed_situations.h"

KV_IMPLEMENT_CLASS(TD2DFormSituationSave, TD2DWindow)

namespace {
// The virtual key code VK_DELETE (0x2E).
constexpr uint16_t kDeleteKey = 46;
// Message box types and results.
constexpr uint8_t kWarning = 0, kInformation = 2;
constexpr int32_t kYes = 6;

// The window of Handle on the desktop of a message box that answers it.
template <class T>
T* WindowOfBox(TD2DControl* Box, TD2DFormHandle Handle) {
  // Gives null when the box is on no desktop, when Handle finds nothing there or when it finds a
  // window of another class. The callbacks keep a handle and not a pointer because this window may
  // be gone by the time the box is answered.
  TD2DDesktop* desk = Box->Desktop();
  return desk ? dynamic_cast<T*>(desk->FindControl(Handle)) : nullptr;
}
}  // namespace

TD2DFormSituationSave::TD2DFormSituationSave(TDirect3D* Direct3D, TDirectInput* DirectInput,
                                             TDirectSound* DirectSound, const std::string& ASituationsFolder,
                                             const std::string& ABoatsFolder, const std::string& ASceneriesFolder,
                                             const TD2DGUIStyle& AStyle)
    : TD2DWindow(Direct3D, DirectInput, DirectSound),
      Style(AStyle),
      SituationsFolder(ASituationsFolder),
      BoatsFolder(ABoatsFolder),
      SceneriesFolder(ASceneriesFolder) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OkClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OkButton, CancelButton);
  CreateD2DEditBox(NameEdit, this, 100, 27, 325, 17, Style.EditBox);
  CreateD2DLabel(NameLabel, this, 15, 25, 80, 17, Style.Label);
  CreateD2DListView(ListView, this, 25, 65, 400, 250, Style.ListView);
  ListView->SetColumnCount(2);
  ListView->SetColumnWidth(0, 250);
  ListView->SetColumnWidth(1, 133);
  ListView->OnChange = [this](TD2DControl* s) { RowChange(s); };
  ListView->OnKeyDown = [this](TD2DControl* s, uint16_t& k, uint8_t sh) { ListKeyDown(s, k, sh); };
  const TPanelStyle line = MakePanelStyle(nullptr, 0, {}, 0, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u,
                                          {}, "", 0);
  CreateD2DPanel(Separator, this, 10, 50, 430, 1, line);
  // Both calls use the controls made above, so they have to stay last.
  UpdateTexts();
  FillList();
}

void TD2DFormSituationSave::UpdateTexts() {
  Caption = LangText(StrClient::SaveSituation);
  NameLabel->Caption = LangText(StrClient::Situation) + ":";
  OkButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  ListView->SetColumnTitle(0, LangText(StrClient::Situation));
  ListView->SetColumnTitle(1, LangText(StrClient::BoatDate));
}

void TD2DFormSituationSave::FillList() {
  Rows.clear();
  // Only the saved situations get a folder and a pattern here. The other two sources stay
  // default-made, as this window lists saves alone.
  const TInstalledSituations catalogue("", SceneriesFolder, BoatsFolder, TSituationSource{},
                                       TSituationSource{SituationsFolder, "save????.ini"}, TSituationSource{});
  for (int i = catalogue.GetCount(skSavedSituation) - 1; i >= 0; --i) {
    const TInstalledSituation* s = catalogue.GetItem(skSavedSituation, i);
    InsertSituationRow(Rows, 0, {" " + s->Description, s->Description, s->FileName, s->Date, true});
  }
  ShowSituationRows(*ListView, Rows);
  // With no row selected, DeleteSelected does nothing until the user picks again. Otherwise Delete
  // could hit whichever save has moved into the old position.
  ListView->SetSelection(-1);
}

// A selection of -1 leaves the edit box as it is, so clearing the selection does not wipe a name
// being typed.
void TD2DFormSituationSave::RowChange(TD2DControl*) {
  const int32_t row = ListView->SelectedRow();
  // The description itself: the list's leading blank is display only.
  if (row >= 0 && size_t(row) < Rows.size()) NameEdit->SetText(Rows[size_t(row)].Description);
}

std::string TD2DFormSituationSave::GetDescription() const { return Trim(NameEdit->Text()); }

bool TD2DFormSituationSave::GetFileName() {
  const std::string name = GetDescription();
  NewFile = false;
  // The first match wins: of two listed saves with the same description, the upper one is
  // replaced.
  for (const TSituationRow& row : Rows)
    if (SameSituationName(name, row.Description)) {
      FileName = row.FileName;
      return true;
    }
  // With three saves listed and a new name, the number passed is 4. If the call throws, FileName
  // keeps its former value and NewFile stays false, so the opener has no new file to remove.
  FileName = CreateNewSaveFile(SituationsFolder, int32_t(Rows.size()) + 1);
  NewFile = true;
  return false;
}

void TD2DFormSituationSave::OkClick(TD2DControl*, uint8_t) {
  // GetDescription trims, so a name of blanks alone is refused here too, before any file is
  // created.
  if (GetDescription().empty()) {
    D2DMessageDlg(this, "", LangText(StrClient::InvalidFilename), kInformation, mbtOK, nullptr, Style);
    return;
  }
  bool existing = false;
  try {
    existing = GetFileName();
  } catch (const std::exception& e) {
    ShowDialogError(this, e.what(), Style);
    return;
  }
  if (!existing) {
    Close(1);
    return;
  }
  NameEdit->SetFocused(true);
  // FileName already holds the listed save's file at this point, but it counts only once the
  // window closes with 1. Any answer but Yes leaves the window open for another name.
  D2DMessageDlg(this, "", LangText(StrClient::SituationExistsQuery), kWarning, mbtYes | mbtNo,
                [self = Handle()](TD2DControl* Sender) {
                  auto* w = WindowOfBox<TD2DFormSituationSave>(Sender, self);
                  if (w && static_cast<TD2DForm*>(Sender)->ModalResult() == kYes) w->Close(1);
                },
                Style);
}

void TD2DFormSituationSave::CancelClick(TD2DControl*, uint8_t) { Close(2); }

void TD2DFormSituationSave::ListKeyDown(TD2DControl*, uint16_t& Key, uint8_t) {
  if (Key == kDeleteKey) DeleteSelected();
}

void TD2DFormSituationSave::DeleteSelected() {
  const int32_t selected = ListView->SelectedRow();
  if (selected < 0 || size_t(selected) >= Rows.size()) return;
  // The callback gets its own copy of the file name. A row number would be wrong if Rows were
  // filled again while the question is open.
  const TSituationRow row = Rows[size_t(selected)];
  D2DMessageDlg(this, "", DeleteQuestionText(LangText(StrClient::DeleteQuery), row.Text), kWarning, mbtYes | mbtNo,
                [self = Handle(), file = row.FileName](TD2DControl* Sender) {
                  auto* w = WindowOfBox<TD2DFormSituationSave>(Sender, self);
                  if (!w || static_cast<TD2DForm*>(Sender)->ModalResult() != kYes) return;
                  try {
                    DeleteFileOrFail(file);
                  } catch (const std::exception& e) {
                    ShowDialogError(w, e.what(), w->Style);
                  }
                  // Runs after a failed deletion as well, so that the list shows what the folder
                  // really holds.
                  w->FillList();
                },
                Style);
}
