// The boat select window: the user picks the boat to sail and its visual
// style. The boats are the controller's catalogue of installed boat files;
// for the selected boat the window shows its picture, version and date,
// the user's stored load and mooring speed limit for it and its screws'
// turning sense, and lists its styles: "default.vst" in the "3DObjects\"
// folder beside the boat file (shown as "<Default>", named "default") and
// every ".vst" file below "styles\", each named by its file name without
// extension (a name found twice is listed once). The opener reads the
// chosen GUID and style name after result 1 and has the controller load
// that boat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "overlaygui/d2d_form.h"

class TBoatSim;
class TD2DComboBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DPanel;
class TInstalledBoat;
struct TD2DGUIStyle;

// The picture of a boat file: the same name ending in ".bmp", else ".tga",
// else ".jpg"; "" when there is none.
std::string BoatPictureFile(const std::string& BoatFileName);

class TD2DFormBoatSelect : public TD2DWindow {
  KV_CLASS(TD2DFormBoatSelect, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing, on the boat
  // of BoatGUID (none selected when it is not installed) and StyleName.
  TD2DFormBoatSelect(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, TBoatSim& BoatSim,
                     const TGUID& BoatGUID, const std::string& StyleName, const TD2DGUIStyle& Style);

  void OKClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  void SelectBoat(const TGUID& GUID);
  // Ignores case; a name that is not listed selects "default" (or none).
  void SelectStyle(const std::string& Name);
  // The all-zero GUID when no boat is selected.
  TGUID GetSelectedBoatGUID() const;
  // "" when no style is selected.
  std::string GetSelectedStyle() const;
  void BoatChange(TD2DControl* Sender);
  void UpdateTexts();
  // The selected catalogue entry, or null.
  const TInstalledBoat* SelectedBoat() const;

  TD2DImageButton* OKButton = nullptr;
  TD2DImageButton* CancelButton = nullptr;
  TD2DComboBox* BoatCombo = nullptr;
  TD2DComboBox* StyleCombo = nullptr;
  TD2DLabel* BoatLabel = nullptr;
  TD2DLabel* StyleLabel = nullptr;
  // Version, Date, Load, Max. moor speed, Screw direction 1 and 2.
  TD2DLabel* NameLabels[6]{};
  TD2DLabel* ValueLabels[6]{};
  TD2DPanel* PicturePanel = nullptr;
  // The picture file shown; "" for none.
  std::string PictureFile;
  // One entry per item of BoatCombo (not owned) and one name per item of
  // StyleCombo.
  std::vector<const TInstalledBoat*> Boats;
  std::vector<std::string> StyleNames;
  uint32_t MassUnit = 0, VelocityUnit = 0;

 private:
  void FillStyles();
  void ShowDetails();
  void ShowPicture();
  TBoatSim& FBoatSim;
};
