// The scenery selection window: the user picks another installed scenery
// (or "No scenery") in a drop-down list and sees its preview picture; the
// opener loads the chosen scenery after result 1.
//
// The preview is a picture beside the scenery file with the file's name
// and the extension ".dds", ".tga" or ".bmp" (letter case aside), else the
// scenery's thumbnail, taken from the scenery file once and kept as a
// bitmap in the user's cache folder under the scenery's GUID and the
// file's modification time (so a changed scenery gets a new picture). A
// scenery without a thumbnail shows no picture and leaves nothing in the
// cache. A scenery or cache that cannot be read or written is reported in
// a message box and the window stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"

class TD2DComboBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DPanel;
class TInstalledSceneries;
class TInstalledScenery;

// The cached thumbnail's file for a scenery file: the cache folder + the
// braced GUID + "-" + the file's modification time (UTC, to the second,
// ISO 8601 basic form) + Extension. Raises EInOutError when the scenery
// file's time cannot be read.
std::string SceneryPreviewCacheFile(const TGUID& GUID, const std::string& SceneryFile,
                                    const std::string& Extension);

class TD2DFormScenerySelect : public TD2DWindow {
  KV_CLASS(TD2DFormScenerySelect, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing, on the
  // scenery of CurrentGUID (the null GUID: "No scenery"). Sceneries must
  // outlive the window.
  TD2DFormScenerySelect(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                        const TGUID& CurrentGUID, const TInstalledSceneries& Sceneries, const TD2DGUIStyle& Style);
  ~TD2DFormScenerySelect() override;

  void OkClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  void SelectGUID(const TGUID& GUID);
  // The null GUID when nothing or "No scenery" is selected.
  TGUID GetSelectedGUID() const;
  void ShowPreview();
  // Shows the failure of the last preview in a message box once the
  // window is on a desktop (the opener calls it after placing the
  // window; later previews report at once).
  void ReportPreviewError();

  TD2DImageButton* CancelButton = nullptr;
  TD2DImageButton* OkButton = nullptr;
  TD2DComboBox* SceneryCombo = nullptr;
  TD2DLabel* SceneryLabel = nullptr;
  TD2DPanel* Preview = nullptr;
  TD2DPanel* Separator = nullptr;
  // The entry of "No scenery": the null GUID and no file.
  std::unique_ptr<TInstalledScenery> NoScenery;
  // One entry per item of SceneryCombo (NoScenery first).
  std::vector<const TInstalledScenery*> Entries;
  // The picture shown; "" for none.
  std::string PictureFile;
  // The reason the last preview failed, until it is shown.
  std::string PreviewError;
  TD2DGUIStyle Style;

 private:
  // The picture of Entry, written to the cache when needed; "" for none.
  std::string PreviewFile(const TInstalledScenery& Entry);
  void UpdateTexts();
};
