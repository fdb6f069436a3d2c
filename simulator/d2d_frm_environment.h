// The environment settings window: five pages behind a row of tabs that
// edit the running scene's time, wind, water, waves and atmosphere.
// Opening changes nothing: the clock runs on, and the time page follows
// it until the user changes the date, the time or the mode. Only then does
// the page change the scene while the window is open (the sun follows its
// sliders); the other pages edit the window's copies of the wave record
// and the cloud layers and their own fields. OK hands everything to the
// scene under the fade overlay's "Updating environment..." (the time only
// when the user changed it); every other close (Cancel, Escape, the
// caption's close button) puts back the wind, waves and clouds found at
// opening, and a time the user changed goes back to the clock's opening
// time run on since.
#pragma once

#include <cstdint>

#include "environment/environment_records.h"
#include "overlaygui/d2d_form.h"

class TD2DImageButton;
class TD2DPanelEnvSky;
class TD2DPanelEnvTime;
class TD2DPanelEnvWater;
class TD2DPanelEnvWaves;
class TD2DPanelEnvWind;
class TD2DStateButton;
class TExtScene;
struct TD2DGUIStyle;

// Page bits: which tabs the window offers.
enum TEnvironmentPage : uint8_t { epTime = 1, epWind = 2, epWaves = 4, epAtmosphere = 8, epWater = 16 };
inline constexpr uint8_t kAllEnvironmentPages = 0x1F;

class TD2DFormEnvironment : public TD2DWindow {
  KV_CLASS(TD2DFormEnvironment, TD2DWindow)
 public:
  // A modal 450 x 450 window that frees itself after closing. Scene is
  // not owned and outlives the window; FadeStage is the fade overlay's
  // stage shown while OK applies.
  TD2DFormEnvironment(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, TExtScene* Scene,
                      uint8_t Pages, uint32_t FadeStage, const TD2DGUIStyle& Style);

  void OKClick(TD2DControl* Sender, uint8_t Shift);
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  void TabClick(TD2DControl* Sender, uint8_t Shift);
  void UpdateTexts();
  void ArrangeTabs();

  TExtScene* Scene = nullptr;
  uint8_t Pages = kAllEnvironmentPages;
  uint32_t FadeStage = 4;
  TWaveRecord WaveRecord, SavedWaveRecord;
  TCloudLayerSlot CloudLayers[kCloudLayerSlots] = {};
  TCloudLayerSlot SavedCloudLayers[kCloudLayerSlots] = {};
  TTimeSettings SavedTimeSettings;
  // The scene clock's simulated time at opening, s.
  double SavedSimTime = 0;
  float WaterDepth = 25.0f;

  TD2DImageButton* OKButton = nullptr;
  TD2DImageButton* CancelButton = nullptr;
  TD2DStateButton* TimeTab = nullptr;
  TD2DStateButton* WindTab = nullptr;
  TD2DStateButton* WavesTab = nullptr;
  TD2DStateButton* AtmosphereTab = nullptr;
  TD2DStateButton* WaterTab = nullptr;
  TD2DPanelEnvTime* TimePage = nullptr;
  TD2DPanelEnvSky* SkyPage = nullptr;
  TD2DPanelEnvWaves* WavesPage = nullptr;
  TD2DPanelEnvWater* WaterPage = nullptr;
  TD2DPanelEnvWind* WindPage = nullptr;

 protected:
  // Any close but OK's puts the opening values back.
  void DoClose() override;

 private:
  void Restore();
  bool FApplied = false;
};
