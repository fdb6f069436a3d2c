// The boat settings window: the active boat's extra load, crew, mooring
// speed limit and screw directions on three pages behind a row of page
// selectors. OK converts the pages' values back to SI units into the
// result fields, which the opener hands to the boat simulation controller
// (TBoatSim::WriteBoatSettings and WriteCrewSettings) in the close event.
#pragma once

#include <cstdint>
#include <string>

#include "overlaygui/d2d_form.h"
#include "simulator/d2d_boat_settings_pages.h"

class TD2DImageButton;
class TD2DStateButton;
struct TD2DGUIStyle;

class TD2DFormBoatSettings : public TD2DWindow {
  KV_CLASS(TD2DFormBoatSettings, TD2DWindow)
 public:
  // A modal 450 x 450 window that frees itself after closing. LoadMass kg,
  // LoadPosition fractions 0..1, MaxMoorSpeed m/s; ScrewDir 1 left, -1
  // right, 0 no screw; BoatImageFile the two views of the load page.
  TD2DFormBoatSettings(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, float LoadMass,
                       const float (&LoadPosition)[3], float MaxMoorSpeed, int32_t ScrewDir1, int32_t ScrewDir2,
                       const std::string& BoatImageFile, int32_t CrewCount, const TCrewArray& Crew,
                       const TD2DGUIStyle& Style);

  // Reads the pages back (a negative or untypable mass or mooring speed
  // becomes 0), then closes with result 1.
  void OKClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  // Shows the page of the selector.
  void TabClick(TD2DControl* Sender, uint8_t Shift);
  void GetCrew(TCrewArray& Crew) const;
  void UpdateTexts();
  void UpdateTabs();

  TD2DImageButton* OKButton = nullptr;
  TD2DImageButton* CancelButton = nullptr;
  TD2DStateButton* LoadTab = nullptr;
  TD2DStateButton* CrewTab = nullptr;
  TD2DStateButton* OptionsTab = nullptr;
  TD2DPanelBoatLoad* LoadPage = nullptr;
  TD2DPanelBoatCrew* CrewPage = nullptr;
  TD2DPanelBoatOptions* OptionsPage = nullptr;

  // The results, SI.
  float LoadMass = 0;
  float LoadPosition[3] = {0.5f, 0.5f, 0.5f};
  float MaxMoorSpeed = 0.5f;
  int32_t ScrewDir1 = 0, ScrewDir2 = 0;
  uint32_t MassUnit = kvlib::ucKilogram;
  uint32_t VelocityUnit = kvlib::ucMetrePerSecond;
};

// The opener's two halves. The window for the own boat of Sim with its
// stored settings, its crew (at most 12 members) and the picture; null
// without an own boat.
TD2DFormBoatSettings* CreateBoatSettingsWindow(TBoatSim& Sim, TDirect3D* Direct3D, TDirectInput* DirectInput,
                                               TDirectSound* DirectSound, const std::string& BoatImageFile,
                                               const TD2DGUIStyle& Style);
// After result 1: the controller stores the values for the boat of GUID
// and applies them when it is the own boat, then the crew's.
void StoreBoatSettingsResult(TBoatSim& Sim, const TGUID& GUID, const TD2DFormBoatSettings& Form);
