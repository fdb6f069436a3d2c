/*
 * Loads the scene's waves, clouds, air values and time into a tabbed modal window, and either
 * writes the edited values back or undoes what was changed. The constructor fills the working
 * copies and their saved twins before it builds the pages, because the pages are given those
 * copies. Page visibility is the one record of which page is selected: the constructor and
 * TabClick set it, then ArrangeTabs derives the tabs' look from it. FApplied lets DoClose tell
 * OK's close from the others, which go through Restore. Without a scene the window opens on
 * default values and writes nothing back.
 */
#include "simulator/d2d_frm_environment.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "engine3d/device/direct3d.h"
#include "environment/cloud_layers.h"
#include "environment/ext_scene.h"
#include "environment/scenery_link.h"
#include "environment/sim_clock.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_gui.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_gui_style.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/d2d_env_pages.h"
#include "simulator/d2d_env_waves.h"

KV_IMPLEMENT_CLASS(TD2DFormEnvironment, TD2DWindow)

TD2DFormEnvironment::TD2DFormEnvironment(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                         TExtScene* AScene, uint8_t APages, uint32_t AFadeStage,
                                         const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound), Scene(AScene), Pages(APages), FadeStage(AFadeStage) {
  // 3. to 5. The copies and the water depth of the automatic waves.
  std::string cloudFolder;
  // Used as they stand when there is no scene: 101325 Pa is the standard pressure at sea level,
  // and 288.16 K is about 15 °C.
  float basePressure = 101325.0f, pressureDelta = 0, airTemperature = 288.16f, visibility = 3000.0f;
  float waterTemperature = WaveRecord.WaterTemperature;
  if (Scene) {
    WaveRecord = Scene->WaveEngine().WaveParams();
    waterTemperature = Scene->WaveEngine().WaterTemperature();
    std::copy(std::begin(Scene->CloudLayers()), std::end(Scene->CloudLayers()), std::begin(CloudLayers));
    // For clouds of another class the cast gives null and the folder name stays empty.
    if (auto* clouds = dynamic_cast<TClouds*>(&Scene->Clouds())) cloudFolder = clouds->TextureFolder();
    // Without scenery the depth keeps its default of 25.
    if (ISceneryLink* scenery = Scene->Scenery()) WaterDepth = scenery->GetMeanDepth();
    basePressure = Scene->AirPressure();
    pressureDelta = Scene->AirPressureDelta();
    airTemperature = Scene->AirTemperature();
    visibility = Scene->AirVisibility();
  }
  // Saved before a page exists, so no adjustment a page makes to the working copies can get into
  // the values Restore hands back.
  std::copy(std::begin(CloudLayers), std::end(CloudLayers), std::begin(SavedCloudLayers));
  SavedWaveRecord = WaveRecord;
  // 6. and 7.
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  SetControlOptions(uint8_t(ControlOptions() | coChildrenFirst));
  ApplyStyle(450, 450, false, Style.Window);

  // 8. The buttons, the tabs and the pages.
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OKClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OKButton, CancelButton);
  const auto tab = [this](TD2DControl* s, uint8_t k) { TabClick(s, k); };
  // The positions given to the tabs here are provisional: all five start at 15, and ArrangeTabs
  // lays them out at the end of the constructor.
  CreateD2DStateButton(TimeTab, this, 15, 24, 70, 17, tab, Style.StateButton);
  for (TD2DStateButton** b : {&WindTab, &WavesTab, &AtmosphereTab, &WaterTab})
    CreateD2DStateButton(*b, this, 15, 25, 70, 17, tab, Style.StateButton);
  TimePage = new TD2DPanelEnvTime(this, Scene, Style);
  SkyPage = new TD2DPanelEnvSky(this, CloudLayers, cloudFolder, basePressure, pressureDelta, airTemperature,
                                visibility, Style);
  WavesPage = new TD2DPanelEnvWaves(this, WaveRecord, WaterDepth, Style);
  WaterPage = new TD2DPanelEnvWater(this, WaveRecord.CurrentSpeed, WaveRecord.CurrentRz, waterTemperature, Style);
  WindPage = new TD2DPanelEnvWind(this, Scene, Style);
  for (TD2DPanel* page : {static_cast<TD2DPanel*>(TimePage), static_cast<TD2DPanel*>(SkyPage),
                          static_cast<TD2DPanel*>(WavesPage), static_cast<TD2DPanel*>(WaterPage),
                          static_cast<TD2DPanel*>(WindPage)}) {
    // 15 + 420 leaves 15 pixels at the right of the 450 wide window, and 40 + 375 leaves 35 below
    // the page.
    page->SetBounds(15, 40, 420, 375);
    page->ApplyStyle(Style.Panel);
  }
  TimeTab->SetVisible(Pages & epTime);
  WindTab->SetVisible(Pages & epWind);
  WavesTab->SetVisible(Pages & epWaves);
  AtmosphereTab->SetVisible(Pages & epAtmosphere);
  WaterTab->SetVisible(Pages & epWater);

  // 9. The time at opening, also what every close but OK puts back.
  if (Scene) SavedTimeSettings = Scene->GetTimeSettings();
  // Belongs to the settings read just before: Restore adds the simulated time that has passed
  // since this value to that opening time.
  if (TSimClock* clock = Scene ? Scene->Clock() : nullptr) SavedSimTime = clock->GetSimTime();
  TimePage->SetTimeSettings(SavedTimeSettings);
  // 10. The first offered page.
  const std::pair<uint8_t, TD2DPanel*> order[5] = {
      {epTime, TimePage}, {epWind, WindPage}, {epWaves, WavesPage}, {epWater, WaterPage}, {epAtmosphere, SkyPage}};
  for (const auto& [bit, page] : order) page->SetVisible(false);
  // The order is that of the tabs, not of the bits: water (16) comes before atmosphere (8), so
  // Pages = 24 opens on the water page. Pages = 0 leaves every page hidden.
  for (const auto& [bit, page] : order)
    if (Pages & bit) {
      page->SetVisible(true);
      break;
    }
  // 11.
  UpdateTexts();
  ArrangeTabs();
}

// One handler serves the five tabs and tells them apart by Sender; the pages must be switched
// before ArrangeTabs reads them.
void TD2DFormEnvironment::TabClick(TD2DControl* Sender, uint8_t) {
  TimePage->SetVisible(Sender == TimeTab);
  WindPage->SetVisible(Sender == WindTab);
  WavesPage->SetVisible(Sender == WavesTab);
  SkyPage->SetVisible(Sender == AtmosphereTab);
  WaterPage->SetVisible(Sender == WaterTab);
  // The automatic waves follow the wind page before OK.
  if (Sender == WavesTab) WavesPage->SetWindSpeed(WindPage->Current.WindSpeed);
  ArrangeTabs();
}

void TD2DFormEnvironment::ArrangeTabs() {
  // 1. The tabs' lower edges reach under the pages' top.
  for (TD2DPanel* page : {static_cast<TD2DPanel*>(TimePage), static_cast<TD2DPanel*>(WindPage),
                          static_cast<TD2DPanel*>(WavesPage), static_cast<TD2DPanel*>(SkyPage),
                          static_cast<TD2DPanel*>(WaterPage)})
    page->BringToFront();
  const std::tuple<uint8_t, TD2DStateButton*, TD2DPanel*> tabs[5] = {{epTime, TimeTab, TimePage},
                                                                     {epWind, WindTab, WindPage},
                                                                     {epWaves, WavesTab, WavesPage},
                                                                     {epWater, WaterTab, WaterPage},
                                                                     {epAtmosphere, AtmosphereTab, SkyPage}};
  // 2.
  for (const auto& [bit, button, page] : tabs) button->SetDown(page->Visible());
  // 3. Offered tabs left to right, overlapping by their images' right
  // margins; the selected one a pixel higher, in front.
  int32_t x = TimeTab->Left();
  for (const auto& [bit, button, page] : tabs) {
    // A tab that is not offered does not advance x, so the others close up.
    if (!(Pages & bit)) continue;
    const bool down = button->Down();
    button->SetBounds(x, down ? 24 : 25, button->Width(), button->Height());
    // The unselected tabs stay behind the pages raised above, and only this one comes out in front
    // of them.
    if (down) button->BringToFront();
    const TD2DPanel* image = down ? button->DownNormalImage : button->NormalImage;
    // With a width of 70 and a right margin of 10, for example, the next tab starts 60 pixels on.
    x += button->Width() - (image ? image->Margins().Right : 0);
  }
}

void TD2DFormEnvironment::OKClick(TD2DControl*, uint8_t) {
  // 1. The user sees "Updating environment..." while the scene is rebuilt.
  if (TDirect3D* d3d = Direct3D()) {
    try {
      d3d->RenderOverlayOnly(FadeStage);
      d3d->FadeIn(FadeStage, 0);
    } catch (const std::exception&) {
      // A frame that could not be drawn changes nothing of the settings.
    }
  }
  // 2. to 8.
  WavesPage->ReadUserWaves();
  if (Scene) {
    // A time the user did not touch has run on meanwhile: it stays.
    if (TimePage->TimeChanged) Scene->SetTimeSettings(TimePage->GetTimeSettings());
    Scene->SetAirPressureDelta(SkyPage->PressureDelta);
    Scene->SetAirTemperature(SkyPage->AirTemperature);
    Scene->SetAirVisibility(SkyPage->AirVisibility);
    WindPage->Apply();
    // The water page keeps its results in its own fields, so they are merged into the record
    // before it goes out.
    WaveRecord.WaterTemperature = WaterPage->Temperature;
    WaveRecord.CurrentRz = WaterPage->Direction;
    WaveRecord.CurrentSpeed = WaterPage->Speed;
    Scene->WaveEngine().SetWaveParams(WaveRecord);
    Scene->SetCloudLayers(CloudLayers);
  }
  // 9.
  FApplied = true;
  Close(1);
  FApplied = false;
}

void TD2DFormEnvironment::CancelClick(TD2DControl*, uint8_t) { Close(2); }

void TD2DFormEnvironment::DoClose() {
  if (!FApplied) Restore();
}

void TD2DFormEnvironment::Restore() {
  if (!Scene) return;
  // The clock as it would stand had the user not touched it: the opening
  // time, run on by the simulated time since in the simulated mode.
  if (TimePage->TimeChanged) {
    TTimeSettings t = SavedTimeSettings;
    if (TSimClock* clock = Scene->Clock(); clock && t.TimeMode == tmSimulated)
      t.DateTimeUTC += (clock->GetSimTime() - SavedSimTime) / 86400.0;
    Scene->SetTimeSettings(t);
  }
  // Put back whether or not they were changed. The air values are absent because this window hands
  // them over in OKClick alone.
  WindPage->Restore();
  Scene->WaveEngine().SetWaveParams(SavedWaveRecord);
  Scene->SetCloudLayers(SavedCloudLayers);
}

// Uses the buttons and tabs without a check, so it may run only after the constructor has created
// them.
void TD2DFormEnvironment::UpdateTexts() {
  using namespace StrClient;
  Caption = LangText(EnvironmentSettings);
  OKButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  AtmosphereTab->Caption = LangText(Atmosphere);
  WaterTab->Caption = LangText(Water);
  TimeTab->Caption = LangText(StrGUI::Time);
  WavesTab->Caption = LangText(Waves);
  WindTab->Caption = LangText(StrClient::Wind);
}
