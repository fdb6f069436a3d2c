// The situation save window: the user names the situation, or picks a
// save from the list to replace it, and the window hands back the file to
// write and the name. A name that matches a listed save (outer blanks and
// letter case aside) asks before that file is replaced; any other name
// goes to a new file under the next free number, created here so that no
// file of the folder is overwritten. The Delete key asks, then deletes the
// selected save and lists again. A failure is shown in a message box and
// the window stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"
#include "simulator/d2d_situation_rows.h"

class TD2DEditBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DListView;
class TD2DPanel;

class TD2DFormSituationSave : public TD2DWindow {
  KV_CLASS(TD2DFormSituationSave, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing; it lists
  // the saves ("save????.ini") of SituationsFolder.
  TD2DFormSituationSave(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                        const std::string& SituationsFolder, const std::string& BoatsFolder,
                        const std::string& SceneriesFolder, const TD2DGUIStyle& Style);

  void FillList();
  void OkClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  // Sets FileName for the typed name: true for a listed save, which is
  // replaced; false for a new file, which this call creates (EInOutError
  // when it cannot).
  bool GetFileName();
  // The typed name without its outer blanks.
  std::string GetDescription() const;
  // Asks whether to delete the selected save; nothing when none is.
  void DeleteSelected();

  TD2DImageButton* CancelButton = nullptr;
  TD2DImageButton* OkButton = nullptr;
  TD2DEditBox* NameEdit = nullptr;
  TD2DLabel* NameLabel = nullptr;
  TD2DListView* ListView = nullptr;
  TD2DPanel* Separator = nullptr;
  TD2DGUIStyle Style;
  // The result after closing with 1: the file to write.
  std::string FileName;
  // True when FileName was made new by this window (the opener removes it
  // again when the situation cannot be written to it).
  bool NewFile = false;
  // One per list row.
  std::vector<TSituationRow> Rows;
  std::string SituationsFolder, BoatsFolder, SceneriesFolder;

 private:
  void ListKeyDown(TD2DControl* Sender, uint16_t& Key, uint8_t Shift);
  void RowChange(TD2DControl* Sender);
  void UpdateTexts();
};
