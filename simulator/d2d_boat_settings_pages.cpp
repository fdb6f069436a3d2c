#include "simulator/d2d_boat_settings_pages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "foundation/format_settings.h"
#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/texts_client.h"
#include "foundation/units_glue.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_track_bar.h"

using kvlib::UnitConvert;

KV_IMPLEMENT_CLASS(TD2DPanelBoatLoad, TD2DPanel)
KV_IMPLEMENT_CLASS(TD2DPanelBoatOptions, TD2DPanel)
KV_IMPLEMENT_CLASS(TD2DPanelBoatCrew, TD2DPanel)

namespace {

struct TUserUnits {
  uint32_t Distance, Depth, Velocity, Temperature, Mass, Volume;
};
TUserUnits ReadUserUnits() {
  TUserUnits u{};
  ReadUnitPreferences(u.Distance, u.Depth, u.Velocity, u.Temperature, u.Mass, u.Volume);
  return u;
}

// The unit's text; a code the table does not know shows nothing.
std::string UnitText(uint32_t Code) {
  try {
    return UnitToStr(Code);
  } catch (const std::exception&) {
    return {};
  }
}

std::string Fixed2(double V) { return FloatToStrF(V, TFloatFormat::ffFixed, 15, 2, LocaleFormatSettings()); }

// The separator line of the pages.
void CreateSeparator(TD2DControl* Parent, const TD2DGUIStyle& Style) {
  TD2DPanel* line = nullptr;
  TPanelStyle s = Style.Panel;
  s.Border = nullptr;
  s.TextureFile.clear();
  s.Color1 = s.Color2 = s.Color3 = s.Color4 = 0xFF808080u;
  CreateD2DPanel(line, Parent, 10, 55, 400, 1, s);
}

}  // namespace

uint32_t UsableUnit(uint32_t Code, uint32_t SIUnit) {
  try {
    UnitConvert(1.0, SIUnit, Code);
    return Code;
  } catch (const std::exception&) {
    return SIUnit;
  }
}

float EditBoxNumber(TD2DEditBox* Edit, float Fallback) {
  Extended v = 0;
  if (TryStrToFloat(Edit->Text(), v, LocaleFormatSettings()) && std::isfinite(double(v)) &&
      std::fabs(double(v)) <= double(FLT_MAX))
    return float(v);
  Edit->SetValue(Fallback);
  return Fallback;
}

// ---------------------------------------------------------------- load page

TD2DPanelBoatLoad::TD2DPanelBoatLoad(TD2DControl* Parent, float ALoadMass, const float (&ALoadPosition)[3],
                                     const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  SetParent(Parent);
  CreateD2DLabel(MassLabel, this, 15, 20, 100, 17, Style.Label);
  CreateD2DEditBox(MassEdit, this, 120, 22, 50, 17, Style.EditBox);
  MassEdit->Decimals = 0;
  MassEdit->OnExit = [this](TD2DControl* s) { MassChange(s); };
  CreateD2DLabel(MassUnitLabel, this, 175, 20, 100, 17, Style.Label);
  CreateD2DLabel(PositionLabel, this, 15, 65, 100, 17, Style.Label);
  CreateSeparator(this, Style);
  CreateD2DTrackBar(LongitudinalBar, this, 50, 85, 350, 16, tbHorizontal, Style.TrackBar);
  CreateD2DPanel(TopViewPanel, this, 50, 105, 350, 110, Style.Panel);
  TopViewPanel->SetTextureRect({0, 0, 252, 110});
  TopViewPanel->SetStretchTexture(true);
  CreateD2DPanel(SideViewPanel, this, 50, 240, 350, 80, Style.Panel);
  SideViewPanel->SetTextureRect({0, 111, 253, 163});
  SideViewPanel->SetStretchTexture(true);
  CreateD2DTrackBar(LateralBar, this, 30, 105, 16, 110, tbVertical, Style.TrackBarVertical);
  CreateD2DTrackBar(VerticalBar, this, 30, 240, 16, 80, tbVertical, Style.TrackBarVertical);
  for (TD2DTrackBar* b : {LongitudinalBar, LateralBar, VerticalBar}) {
    b->ShowTicks = false;
    b->SetParams(0, 0, 20);
  }
  CreateD2DImageButton(DefaultsButton, this, 305, 345, 100, 17,
                       [this](TD2DControl* s, uint8_t k) { DefaultsClick(s, k); }, Style.Button);

  LoadMass = ALoadMass;
  for (int i = 0; i < 3; ++i) LoadPosition[i] = ALoadPosition[i];
  MassUnit = UsableUnit(ReadUserUnits().Mass, kvlib::ucKilogram);
  MassUnitLabel->Caption = UnitText(MassUnit);
  MassEdit->SetValue(float(UnitConvert(LoadMass, kvlib::ucKilogram, MassUnit)));
  TD2DTrackBar* bars[3] = {LongitudinalBar, LateralBar, VerticalBar};
  for (int i = 0; i < 3; ++i) {
    const float f = std::isfinite(LoadPosition[i]) ? LoadPosition[i] : 0.5f;
    bars[i]->SetPosition(int32_t(std::lround(double(std::clamp(f, 0.0f, 1.0f)) * 20)));
  }
  UpdateTexts();
}

void TD2DPanelBoatLoad::SetBoatImage(const std::string& FileName) {
  TopViewPanel->SetTextureFile(FileName);
  SideViewPanel->SetTextureFile(FileName);
}

void TD2DPanelBoatLoad::DefaultsClick(TD2DControl*, uint8_t) {
  for (TD2DTrackBar* b : {LongitudinalBar, LateralBar, VerticalBar}) b->SetPosition(b->Max() / 2);
  MassEdit->SetValue(0);
}

void TD2DPanelBoatLoad::MassChange(TD2DControl*) {
  const float v = EditBoxNumber(MassEdit, 0);
  MassEdit->SetValue(v < 0 ? 0.0f : v);
}

void TD2DPanelBoatLoad::UpdateTexts() {
  MassLabel->Caption = LangText(StrClient::Mass) + ":";
  PositionLabel->Caption = LangText(StrClient::Position);
  DefaultsButton->Caption = LangText(StrClient::BoatDefaults);
}

// ---------------------------------------------------------------- options page

TD2DPanelBoatOptions::TD2DPanelBoatOptions(TD2DControl* Parent, float AMaxMoorSpeed, int32_t ScrewDir1,
                                           int32_t ScrewDir2, const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  SetParent(Parent);
  CreateD2DLabel(MoorSpeedLabel, this, 15, 20, 125, 17, Style.Label);
  CreateD2DEditBox(MoorSpeedEdit, this, 145, 21, 50, 17, Style.EditBox);
  MoorSpeedEdit->Decimals = 2;
  MoorSpeedEdit->DefaultValue = 0.05f;
  CreateD2DLabel(MoorSpeedUnitLabel, this, 200, 20, 100, 17, Style.Label);
  CreateSeparator(this, Style);
  // A line frame in two independent groups, one per screw.
  TPanelStyle frame = MakePanelStyle(nullptr, 0, {}, 1, 0, 0, 0, 0, {}, "", 0);
  TD2DRadioButton** radios[2][2] = {{&Screw1LeftRadio, &Screw1RightRadio}, {&Screw2LeftRadio, &Screw2RightRadio}};
  for (size_t i = 0; i < 2; ++i) {
    CreateD2DPanel(ScrewFrames[i], this, i == 0 ? 10 : 170, 65, 150, 45, frame);
    CreateD2DLabel(ScrewTitles[i], ScrewFrames[i], 5, 5, 200, 17, Style.Label);
    CreateD2DRadioButton(*radios[i][0], ScrewFrames[i], 5, 20, 100, 17, Style.RadioButton);
    CreateD2DRadioButton(*radios[i][1], ScrewFrames[i], 5, 35, 100, 17, Style.RadioButton);
  }
  CreateD2DImageButton(DefaultsButton, this, 305, 345, 100, 17,
                       [this](TD2DControl* s, uint8_t k) { DefaultsClick(s, k); }, Style.Button);

  MaxMoorSpeed = AMaxMoorSpeed;
  VelocityUnit = UsableUnit(ReadUserUnits().Velocity, kvlib::ucMetrePerSecond);
  MoorSpeedUnitLabel->Caption = UnitText(VelocityUnit);
  MoorSpeedEdit->SetValue(float(UnitConvert(MaxMoorSpeed, kvlib::ucMetrePerSecond, VelocityUnit)));
  const int32_t dirs[2] = {ScrewDir1, ScrewDir2};
  for (size_t i = 0; i < 2; ++i) {
    if (dirs[i] == 1) {
      (*radios[i][0])->SetChecked(true);
    } else if (dirs[i] == -1) {
      (*radios[i][1])->SetChecked(true);
    } else {
      ScrewTitles[i]->SetVisible(false);
      (*radios[i][0])->SetVisible(false);
      (*radios[i][1])->SetVisible(false);
    }
  }
  UpdateTexts();
}

void TD2DPanelBoatOptions::DefaultsClick(TD2DControl*, uint8_t) {
  MoorSpeedEdit->SetValue(float(UnitConvert(0.5, kvlib::ucMetrePerSecond, VelocityUnit)));
  Screw1LeftRadio->SetChecked(true);
  Screw2RightRadio->SetChecked(true);
}

void TD2DPanelBoatOptions::UpdateTexts() {
  using namespace StrClient;
  DefaultsButton->Caption = LangText(BoatDefaults);
  MoorSpeedLabel->Caption = LangText(StrClient::MaxMoorSpeed);
  ScrewTitles[0]->Caption = LangText(ScrewDirection) + " 1";
  ScrewTitles[1]->Caption = LangText(ScrewDirection) + " 2";
  for (TD2DRadioButton* r : {Screw1LeftRadio, Screw2LeftRadio}) r->SetCaption(LangText(StrClient::Left));
  for (TD2DRadioButton* r : {Screw1RightRadio, Screw2RightRadio}) r->SetCaption(LangText(StrClient::Right));
}

// ---------------------------------------------------------------- crew page

TD2DPanelBoatCrew::TD2DPanelBoatCrew(TD2DControl* Parent, int32_t ACrewCount, const TCrewArray& ACrew,
                                     const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  SetParent(Parent);
  CreateD2DListView(CrewList, this, 15, 35, 385, 170, Style.ListView);
  CrewList->SetOptions(uint8_t(CrewList->ListViewOptions() | lvCheckBoxes | lvHeader));
  CrewList->SetColumnCount(4);
  const int32_t widths[4] = {150, 70, 70, 70};
  for (int32_t c = 0; c < 4; ++c) CrewList->SetColumnWidth(c, widths[c]);
  CreateD2DPanel(SliderFrame, this, 60, 225, 300, 85, Style.Panel);
  const int32_t tops[3] = {230, 255, 280};
  TD2DTrackBar** bars[3] = {&MassBar, &ActivityBar, &RangeBar};
  for (size_t i = 0; i < 3; ++i) {
    // The slider frame's children are placed in page pixels.
    const int32_t top = tops[i] - 225;
    CreateD2DLabel(NameLabels[i], SliderFrame, 70 - 60, top, 100, 17, Style.Label);
    CreateD2DTrackBar(*bars[i], SliderFrame, 130 - 60, top + 2, 180, 16, tbHorizontal, Style.TrackBar);
    (*bars[i])->ShowTicks = false;
    CreateD2DLabel(ValueLabels[i], SliderFrame, 320 - 60, top, 100, 17, Style.Label);
  }
  MassBar->SetParams(100, 75, 125);
  ActivityBar->SetParams(0, 0, 20);
  RangeBar->SetParams(0, 0, 20);
  for (TD2DTrackBar* b : {MassBar, ActivityBar, RangeBar}) b->OnChange = [this](TD2DControl* s) { SliderChange(s); };
  CrewList->OnRowCheck = [this](TD2DControl*, int32_t Row) {
    UpdateRow(Row);
    UpdateSliders();
  };
  CrewList->OnChange = [this](TD2DControl*) { UpdateSliders(); };

  MassUnit = UsableUnit(ReadUserUnits().Mass, kvlib::ucKilogram);
  MassUnitText = " " + UnitText(MassUnit);
  CrewCount = std::clamp(ACrewCount, 0, kMaxCrewMembers);
  Crew = ACrew;
  CrewList->SetRowCount(CrewCount);
  for (int32_t i = 0; i < CrewCount; ++i) {
    CrewList->SetRowChecked(i, Crew[size_t(i)].Active || i == 0);
    UpdateRow(i);
  }
  CrewList->SetSelectedRow(CrewCount > 0 ? 0 : -1);
  UpdateSliders();
  UpdateTexts();
}

std::string TD2DPanelBoatCrew::MassText(const TCrewMemberSettings& Member) const {
  const double kg = double(Member.Mass) * double(Member.MassFactor);
  const double shown = UnitConvert(std::isfinite(kg) ? kg : 0, kvlib::ucKilogram, MassUnit);
  return std::to_string(std::llround(std::isfinite(shown) ? shown : 0)) + MassUnitText;
}

void TD2DPanelBoatCrew::UpdateRow(int32_t Row) {
  if (Row < 0 || Row >= CrewCount) return;
  TCrewMemberSettings& m = Crew[size_t(Row)];
  m.Active = CrewList->GetRowChecked(Row) || Row == 0;
  CrewList->SetRowChecked(Row, m.Active);
  char name[64];
  std::snprintf(name, sizeof name, LangText(StrClient::CrewMember).c_str(), int(Row + 1));
  CrewList->SetCell(0, Row, name);
  CrewList->SetCell(1, Row, MassText(m));
  CrewList->SetCell(2, Row, Fixed2(m.Range));
  CrewList->SetCell(3, Row, Fixed2(m.Activity));
}

void TD2DPanelBoatCrew::UpdateSliders() {
  const int32_t row = CrewList->SelectedRow();
  if (row < 0 || row >= CrewCount) return;
  const TCrewMemberSettings& m = Crew[size_t(row)];
  FUpdating = true;
  MassBar->SetPosition(int32_t(std::lround(double(m.MassFactor) * 100)));
  ActivityBar->SetPosition(int32_t(std::lround(double(m.Activity) * 20)));
  RangeBar->SetPosition(int32_t(std::lround(double(m.Range) * 20)));
  FUpdating = false;
  ValueLabels[0]->Caption = MassText(m);
  ValueLabels[1]->Caption = Fixed2(m.Activity);
  ValueLabels[2]->Caption = Fixed2(m.Range);
}

void TD2DPanelBoatCrew::SliderChange(TD2DControl*) {
  const int32_t row = CrewList->SelectedRow();
  if (FUpdating || row < 0 || row >= CrewCount) return;
  TCrewMemberSettings& m = Crew[size_t(row)];
  m.MassFactor = float(MassBar->Position()) / 100;
  m.Activity = float(ActivityBar->Position()) / 20;
  m.Range = float(RangeBar->Position()) / 20;
  UpdateRow(row);
  UpdateSliders();
}

void TD2DPanelBoatCrew::UpdateTexts() {
  using namespace StrClient;
  CrewList->SetColumnTitle(1, LangText(Mass));
  CrewList->SetColumnTitle(2, LangText(Range));
  CrewList->SetColumnTitle(3, LangText(Activity));
  NameLabels[0]->Caption = LangText(Mass) + ":";
  NameLabels[1]->Caption = LangText(Activity) + ":";
  NameLabels[2]->Caption = LangText(Range) + ":";
  for (int32_t i = 0; i < CrewCount; ++i) UpdateRow(i);
}
