/*
 * Shows predefined and saved situations in one list and hands the chosen file to the opener in
 * SelectedFile with result 1. FillList rebuilds Rows from the folders and shows them, and
 * SelectedIndex, an index into Rows, follows the list view through OnChange. Deleting takes two
 * steps: DeleteSelected asks the question and returns, and the callback for the answer deletes the
 * file and calls FillList again.
 */
#include "simulator/d2d_frm_situation_load.h"

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_msg_box.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/installed_situations.h"

KV_IMPLEMENT_CLASS(TD2DFormSituationLoad, TD2DWindow)

namespace {
constexpr uint16_t kDeleteKey = 46;
}  // namespace

TD2DFormSituationLoad::TD2DFormSituationLoad(TDirect3D* Direct3D, TDirectInput* DirectInput,
                                             TDirectSound* DirectSound, const std::string& APredefinedFolder,
                                             const std::string& ASituationsFolder, const std::string& ABoatsFolder,
                                             const std::string& ASceneriesFolder, const TD2DGUIStyle& AStyle)
    : TD2DWindow(Direct3D, DirectInput, DirectSound),
      Style(AStyle),
      PredefinedFolder(APredefinedFolder),
      SituationsFolder(ASituationsFolder),
      BoatsFolder(ABoatsFolder),
      SceneriesFolder(ASceneriesFolder) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OkClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OkButton, CancelButton);
  CreateD2DListView(ListView, this, 25, 35, 400, 275, Style.ListView);
  ListView->SetColumnCount(2);
  ListView->SetColumnWidth(0, 250);
  ListView->SetColumnWidth(1, 133);
  ListView->OnChange = [this](TD2DControl*) { SelectedIndex = ListView->SelectedRow(); };
  ListView->OnKeyDown = [this](TD2DControl* s, uint16_t& k, uint8_t sh) { ListKeyDown(s, k, sh); };
  UpdateTexts();
  FillList();
}

void TD2DFormSituationLoad::UpdateTexts() {
  Caption = LangText(StrClient::LoadSituation);
  OkButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  ListView->SetColumnTitle(0, LangText(StrClient::Situation));
  ListView->SetColumnTitle(1, LangText(StrClient::BoatDate));
}

// Also run after a deletion, which moves the selection back to the first row.
void TD2DFormSituationLoad::FillList() {
  Rows.clear();
  // The catalogue lives only for this call, so the rows have to carry its texts and not pointers
  // to its entries. In the pattern for saves each question mark stands for one character:
  // save0001.ini fits, save1.ini does not.
  const TInstalledSituations catalogue("", SceneriesFolder, BoatsFolder, TSituationSource{},
                                       TSituationSource{SituationsFolder, "save????.ini"},
                                       TSituationSource{PredefinedFolder, "*.ini"});
  for (int i = catalogue.GetCount(skPredefinedSituation) - 1; i >= 0; --i) {
    const TInstalledSituation* s = catalogue.GetItem(skPredefinedSituation, i);
    // The false at the end marks the row as not saved, which makes DeleteSelected ignore it.
    InsertSituationRow(Rows, 0, {" " + s->Description, s->Description, s->FileName, s->Date, false});
  }
  // The number of predefined rows, passed on as the start for the saved ones, where the predefined
  // ones had 0. With three predefined rows it is 3.
  const size_t saves = Rows.size();
  const std::string noBoat = LangText(StrClient::StartNoBoat), noScenery = LangText(StrClient::StartNoScenery);
  for (int i = catalogue.GetCount(skSavedSituation) - 1; i >= 0; --i) {
    const TInstalledSituation* s = catalogue.GetItem(skSavedSituation, i);
    InsertSituationRow(Rows, saves,
                       {SavedSituationText(*s, noBoat, noScenery), s->Description, s->FileName, s->Date, true});
  }
  ShowSituationRows(*ListView, Rows);
  // Set directly and not left to OnChange, so that it is right even if the list view sees no
  // change of selection. An empty list gets -1.
  SelectedIndex = Rows.empty() ? -1 : 0;
  ListView->SetSelection(SelectedIndex);
}

// Without a valid row OK ends like Cancel, with result 2, so the opener gets result 1 from it only
// with a file. SelectedFile is set before Close, so it is ready for whoever handles the closing.
void TD2DFormSituationLoad::OkClick(TD2DControl*, uint8_t) {
  if (SelectedIndex >= 0 && size_t(SelectedIndex) < Rows.size()) {
    SelectedFile = Rows[size_t(SelectedIndex)].FileName;
    Close(1);
  } else {
    Close(2);
  }
}

void TD2DFormSituationLoad::CancelClick(TD2DControl*, uint8_t) { Close(2); }

void TD2DFormSituationLoad::ListKeyDown(TD2DControl*, uint16_t& Key, uint8_t) {
  if (Key == kDeleteKey) DeleteSelected();
}

void TD2DFormSituationLoad::DeleteSelected() {
  // The index is checked first because the last test reads Rows. Nothing is asked when no row or a
  // predefined one is selected.
  if (SelectedIndex < 0 || size_t(SelectedIndex) >= Rows.size() || !Rows[size_t(SelectedIndex)].Saved) return;
  // A copy, whose file name the callback copies in turn: Rows may have been rebuilt by the time of
  // the answer, and the file deleted must be the one named in the question.
  const TSituationRow row = Rows[size_t(SelectedIndex)];
  const TD2DFormHandle self = Handle();
  // The answer comes after this call; the window is found again by its
  // handle, in case it went meanwhile.
  D2DMessageDlg(this, "", DeleteQuestionText(LangText(StrClient::DeleteQuery), row.Text), 0, mbtYes | mbtNo,
                [self, file = row.FileName](TD2DControl* Sender) {
                  auto* box = static_cast<TD2DForm*>(Sender);
                  TD2DDesktop* desk = box->Desktop();
                  // Gives null when the handle finds nothing or a control of another type; the
                  // answer is then ignored.
                  auto* w = desk ? dynamic_cast<TD2DFormSituationLoad*>(desk->FindControl(self)) : nullptr;
                  // Any result other than 6 leaves the file alone.
                  if (!w || box->ModalResult() != 6) return;
                  try {
                    DeleteFileOrFail(file);
                  } catch (const std::exception& e) {
                    ShowDialogError(w, e.what(), w->Style);
                  }
                  // Runs after a failed deletion too, so the list shows what the folders hold now.
                  w->FillList();
                },
                Style);
}
