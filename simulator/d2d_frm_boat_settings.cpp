/*
 * Runs the modal dialog for the own boat's load, crew, mooring speed limit and screw directions,
 * and carries the values between it and the boat simulation. CreateBoatSettingsWindow reads the
 * stored settings and the crew and builds the window; the pages hold the edits until OKClick turns
 * them into the result fields. StoreBoatSettingsResult then writes those fields and the crew back.
 * The crew has no result field: GetCrew takes it from the crew page, so the window must still
 * exist when the result is stored.
 */
#include "simulator/d2d_frm_boat_settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_track_bar.h"
#include "boat/boats.h"
#include "simulator/d2d_dialog_parts.h"

using kvlib::UnitConvert;

KV_IMPLEMENT_CLASS(TD2DFormBoatSettings, TD2DWindow)

namespace {
// Not below 0; a value that is not a number counts as 0.
float NotNegative(double V) { return std::isfinite(V) && V > 0 ? float(V) : 0.0f; }
}  // namespace

TD2DFormBoatSettings::TD2DFormBoatSettings(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                           float ALoadMass, const float (&ALoadPosition)[3], float AMaxMoorSpeed,
                                           int32_t AScrewDir1, int32_t AScrewDir2, const std::string& BoatImageFile,
                                           int32_t CrewCount, const TCrewArray& Crew, const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  // The call fills six preferences; only speed and mass are kept, and the other four are dropped.
  uint32_t distance = 0, depth = 0, temperature = 0, volume = 0;
  ReadUnitPreferences(distance, depth, VelocityUnit, temperature, MassUnit, volume);
  // OKClick converts the typed numbers from these two units to SI, so they must agree with the
  // units in which the pages show their values.
  VelocityUnit = UsableUnit(VelocityUnit, kvlib::ucMetrePerSecond);
  MassUnit = UsableUnit(MassUnit, kvlib::ucKilogram);
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 450, false, Style.Window);

  // 1. OK and Cancel.
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OKClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OKButton, CancelButton);
  // 2. The page selectors.
  const auto tab = [this](TD2DControl* s, uint8_t k) { TabClick(s, k); };
  // The left edges given here are provisional: UpdateTabs lays the row out from LoadTab's left
  // edge, 15, and moves the other two along.
  CreateD2DStateButton(LoadTab, this, 15, 24, 70, 17, tab, Style.StateButton);
  CreateD2DStateButton(CrewTab, this, 15, 25, 70, 17, tab, Style.StateButton);
  CreateD2DStateButton(OptionsTab, this, 15, 25, 70, 17, tab, Style.StateButton);
  // 3. The pages.
  LoadPage = new TD2DPanelBoatLoad(this, ALoadMass, ALoadPosition, Style);
  LoadPage->SetBoatImage(BoatImageFile);
  CrewPage = new TD2DPanelBoatCrew(this, CrewCount, Crew, Style);
  OptionsPage = new TD2DPanelBoatOptions(this, AMaxMoorSpeed, AScrewDir1, AScrewDir2, Style);
  for (TD2DPanel* page : {static_cast<TD2DPanel*>(LoadPage), static_cast<TD2DPanel*>(CrewPage),
                          static_cast<TD2DPanel*>(OptionsPage)}) {
    page->SetBounds(15, 40, 420, 375);
    page->ApplyStyle(Style.Panel);
  }
  // 4. The load page first.
  CrewPage->SetVisible(false);
  // UpdateTabs derives the pressed selector from the pages' visibility, so exactly one page has to
  // be visible before it runs below.
  OptionsPage->SetVisible(false);

  // The results start as the given values and keep them after Cancel. OKClick also relies on the
  // screw directions set here to know which screws exist.
  LoadMass = ALoadMass;
  for (int i = 0; i < 3; ++i) LoadPosition[i] = ALoadPosition[i];
  MaxMoorSpeed = AMaxMoorSpeed;
  ScrewDir1 = AScrewDir1;
  ScrewDir2 = AScrewDir2;
  UpdateTexts();
  UpdateTabs();
}

void TD2DFormBoatSettings::OKClick(TD2DControl*, uint8_t) {
  // The limit is applied after the conversion, so it also catches a result that is not finite;
  // with kilograms as the unit, -12 is stored as 0.
  LoadMass = NotNegative(UnitConvert(EditBoxNumber(LoadPage->MassEdit, 0), MassUnit, kvlib::ucKilogram));
  MaxMoorSpeed =
      NotNegative(UnitConvert(EditBoxNumber(OptionsPage->MoorSpeedEdit, 0.05f), VelocityUnit, kvlib::ucMetrePerSecond));
  // A direction of 0 means there is no screw and stays 0 whatever the radio buttons show;
  // otherwise left gives 1 and right gives -1.
  if (ScrewDir1 != 0) ScrewDir1 = OptionsPage->Screw1LeftRadio->Checked() ? 1 : -1;
  if (ScrewDir2 != 0) ScrewDir2 = OptionsPage->Screw2LeftRadio->Checked() ? 1 : -1;
  // Twenty steps span the full range: position 10 gives 0.5 and position 7 gives 0.35. The index
  // order is longitudinal, lateral, vertical, which StoreBoatSettingsResult passes on as x, y, z.
  LoadPosition[0] = float(LoadPage->LongitudinalBar->Position()) / 20;
  LoadPosition[1] = float(LoadPage->LateralBar->Position()) / 20;
  LoadPosition[2] = float(LoadPage->VerticalBar->Position()) / 20;
  // Closing comes last because the opener reads the result fields in the close event.
  Close(1);
}

// Leaves the result fields alone, but edits on the crew page remain there and GetCrew would still
// return them; only the result 2 tells the opener to drop them.
void TD2DFormBoatSettings::CancelClick(TD2DControl*, uint8_t) { Close(2); }

// Sender must be one of the three selectors; any other control would hide all the pages.
void TD2DFormBoatSettings::TabClick(TD2DControl* Sender, uint8_t) {
  LoadPage->SetVisible(Sender == LoadTab);
  CrewPage->SetVisible(Sender == CrewTab);
  OptionsPage->SetVisible(Sender == OptionsTab);
  UpdateTabs();
}

void TD2DFormBoatSettings::GetCrew(TCrewArray& Crew) const { Crew = CrewPage->Crew; }

// Brings the selector row in line with the visible page. It has to run after each change of page,
// since the pressed state, the stacking and the positions all depend on it.
void TD2DFormBoatSettings::UpdateTabs() {
  // The selectors' lower edges reach under the pages' top.
  LoadPage->BringToFront();
  CrewPage->BringToFront();
  OptionsPage->BringToFront();
  const std::pair<TD2DStateButton*, TD2DPanel*> tabs[3] = {
      {LoadTab, LoadPage}, {CrewTab, CrewPage}, {OptionsTab, OptionsPage}};
  for (const auto& [button, page] : tabs) button->SetDown(page->Visible());
  // Neighbours overlap by their images' right margins; the selected one
  // stands a pixel higher, in front.
  int32_t x = LoadTab->Left();
  for (const auto& [button, page] : tabs) {
    const bool down = button->Down();
    button->SetBounds(x, down ? 24 : 25, button->Width(), button->Height());
    if (down) button->BringToFront();
    const TD2DPanel* image = down ? button->DownNormalImage : button->NormalImage;
    // The image, and with it the overlap, can differ between the pressed and the normal state. A
    // button 70 wide at 15 with a right margin of 10 puts its neighbour at 75; without an image
    // the buttons stand side by side.
    x += button->Width() - (image ? image->Margins().Right : 0);
  }
}

void TD2DFormBoatSettings::UpdateTexts() {
  using namespace StrClient;
  Caption = LangText(BoatSettings);
  OKButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  LoadTab->Caption = LangText(Load);
  CrewTab->Caption = LangText(StrClient::Crew);
  OptionsTab->Caption = LangText(Options);
}

TD2DFormBoatSettings* CreateBoatSettingsWindow(TBoatSim& Sim, TDirect3D* Direct3D, TDirectInput* DirectInput,
                                               TDirectSound* DirectSound, const std::string& BoatImageFile,
                                               const TD2DGUIStyle& Style) {
  TBoat* boat = Sim.OwnBoat();
  if (!boat) return nullptr;
  TBoatSettings s;
  Sim.ReadBoatSettings(boat->GUID, s);
  const float position[3] = {float(s.LoadPos.x), float(s.LoadPos.y), float(s.LoadPos.z)};
  const std::vector<TCrewMemberSettings> members = Sim.GetCrewSettings();
  TCrewArray crew{};
  // Limits the copy both ways: 3 members fill 3 slots and leave the rest value-initialised, while
  // 15 members are cut to the array's 12.
  const size_t count = std::min(members.size(), crew.size());
  std::copy_n(members.begin(), count, crew.begin());
  return new TD2DFormBoatSettings(Direct3D, DirectInput, DirectSound, float(s.LoadMass), position,
                                  float(s.MooringSpeedLimit), s.ScrewDir1, s.ScrewDir2, BoatImageFile,
                                  int32_t(count), crew, Style);
}

// The settings are stored under GUID whichever boat that is, but the crew is written only while
// that boat is still the own boat, because the crew calls of Sim take no GUID.
void StoreBoatSettingsResult(TBoatSim& Sim, const TGUID& GUID, const TD2DFormBoatSettings& Form) {
  TBoatSettings s;
  s.LoadMass = Form.LoadMass;
  s.LoadPos = {Form.LoadPosition[0], Form.LoadPosition[1], Form.LoadPosition[2]};
  s.MooringSpeedLimit = Form.MaxMoorSpeed;
  s.ScrewDir1 = Form.ScrewDir1;
  s.ScrewDir2 = Form.ScrewDir2;
  Sim.WriteBoatSettings(GUID, s);
  TBoat* own = Sim.OwnBoat();
  if (!own || !(own->GUID == GUID)) return;
  TCrewArray crew{};
  Form.GetCrew(crew);
  // Read afresh so that whatever the form does not supply, such as the masses, comes from the
  // simulation.
  std::vector<TCrewMemberSettings> members = Sim.GetCrewSettings();
  const size_t count = std::min(members.size(), crew.size());
  // Members past the twelfth keep what they have.
  for (size_t i = 0; i < count; ++i) {
    // Mass is the one value not taken from the form: it is saved before the whole entry is
    // overwritten and put back afterwards.
    const float mass = members[i].Mass;
    members[i] = crew[i];
    members[i].Mass = mass;
  }
  Sim.WriteCrewSettings(members);
}
