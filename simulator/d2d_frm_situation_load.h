// The situation load window: lists the predefined situations (sorted by
// description) and then the user's saves (sorted by description, boat and
// scenery), each with its file's date, and hands back the file chosen.
// Only situations whose boat and scenery are installed are listed. The
// Delete key asks, then deletes the selected save and lists again; a
// predefined situation is never deleted. A failure is shown in a message
// box and the window stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"
#include "simulator/d2d_situation_rows.h"

class TD2DImageButton;
class TD2DListView;

class TD2DFormSituationLoad : public TD2DWindow {
  KV_CLASS(TD2DFormSituationLoad, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing. Predefined:
  // every "*.ini"; Situations: the saves ("save????.ini").
  TD2DFormSituationLoad(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                        const std::string& PredefinedFolder, const std::string& SituationsFolder,
                        const std::string& BoatsFolder, const std::string& SceneriesFolder,
                        const TD2DGUIStyle& Style);

  void FillList();
  void OkClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  // Asks whether to delete the selected save; nothing for a predefined
  // row or none.
  void DeleteSelected();

  TD2DImageButton* CancelButton = nullptr;
  TD2DImageButton* OkButton = nullptr;
  TD2DListView* ListView = nullptr;
  TD2DGUIStyle Style;
  // The result after closing with 1: the chosen file's full name.
  std::string SelectedFile;
  // The chosen row, -1 for none.
  int32_t SelectedIndex = -1;
  // One per list row, in row order.
  std::vector<TSituationRow> Rows;
  std::string PredefinedFolder, SituationsFolder, BoatsFolder, SceneriesFolder;

 private:
  void ListKeyDown(TD2DControl* Sender, uint16_t& Key, uint8_t Shift);
  void UpdateTexts();
};
