#include "simulator/d2d_env_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "environment/environment_ranges.h"
#include "environment/environment_settings.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "environment/wind_layer.h"
#include "foundation/angle_texts.h"
#include "foundation/format_settings.h"
#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/rounding.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "foundation/texts_gui.h"
#include "foundation/units_glue.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/d2d_boat_settings_pages.h"

using kvlib::TDateTime;
using kvlib::UnitConvert;

KV_IMPLEMENT_CLASS(TD2DPanelEnvTime, TD2DPanel)
KV_IMPLEMENT_CLASS(TD2DPanelEnvWind, TD2DPanel)
KV_IMPLEMENT_CLASS(TD2DPanelEnvWater, TD2DPanel)
KV_IMPLEMENT_CLASS(TD2DPanelEnvSky, TD2DPanel)

namespace {

constexpr double kPi = std::numbers::pi;
const char* const kDegreeSign = "\xBA";
// The current's slider in steps of 0.1 m/s up to the environment's range.
constexpr int32_t kCurrentSteps = static_cast<int32_t>(environment_range::CurrentSpeed.Hi * 10 + 0.5f);

std::string Fixed(double V, int Precision, int Digits) {
  return FloatToStrF(V, TFloatFormat::ffFixed, Precision, Digits, LocaleFormatSettings());
}

// The unit's text; a code the table does not know shows nothing.
std::string UnitText(uint32_t Code) {
  try {
    return UnitToStr(Code);
  } catch (const std::exception&) {
    return {};
  }
}

struct TUserUnits {
  uint32_t Distance, Depth, Velocity, Temperature, Mass, Volume;
};
TUserUnits ReadUserUnits() {
  TUserUnits u{};
  ReadUnitPreferences(u.Distance, u.Depth, u.Velocity, u.Temperature, u.Mass, u.Volume);
  u.Distance = UsableUnit(u.Distance, kvlib::ucKilometre);
  u.Depth = UsableUnit(u.Depth, kvlib::ucMetre);
  u.Velocity = UsableUnit(u.Velocity, kvlib::ucMetrePerSecond);
  u.Temperature = UsableUnit(u.Temperature, kvlib::ucCelsius);
  return u;
}

// "12ºC", "54ºF"; another unit shows its own text after the sign.
std::string TemperatureCaption(float Kelvin, uint32_t Unit) {
  const char* letter = Unit == kvlib::ucFahrenheit ? "F" : Unit == kvlib::ucCelsius ? "C" : "";
  return Fixed(UnitConvert(Kelvin, kvlib::ucKelvin, Unit), 7, 0) + kDegreeSign + letter;
}

// A slider of the pages: the first track-bar style without tick marks;
// the range is set without an event, the handler hooked afterwards.
TD2DTrackBar* PageSlider(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Min,
                         int32_t Max, int32_t Position, const TD2DGUIStyle& Style) {
  TD2DTrackBar* b = nullptr;
  CreateD2DTrackBar(b, Parent, X, Y, W, H, tbHorizontal, Style.TrackBar);
  b->ShowTicks = false;
  b->SetParams(Position, Min, Max);
  return b;
}

TD2DLabel* ValueLabel(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, const TD2DGUIStyle& Style) {
  TD2DLabel* l = nullptr;
  CreateD2DLabel(l, Parent, X, Y, W, 17, Style.Label);
  l->Alignment = taRightJustify;
  return l;
}

TD2DPanel* FlatPanel(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Colour) {
  TD2DPanel* p = nullptr;
  TPanelStyle s;
  s.FrameStyle = 2;  // none
  s.Color1 = s.Color2 = s.Color3 = s.Color4 = Colour;
  CreateD2DPanel(p, Parent, X, Y, W, H, s);
  return p;
}

// Days in the year: 365 or 366.
int32_t DaysInYear(int32_t Year) { return kvlib::IsLeapYear(Year) ? 366 : 365; }

// 1 January of Year plus Days, or the serial of 1 January of year 1 when
// the year is out of range.
TDateTime NewYearPlus(int32_t Year, int32_t Days) {
  TDateTime d = 0;
  if (!kvlib::TryEncodeDate(std::clamp(Year, 1, 9999), 1, 1, d)) return 0;
  return d + Days;
}

}  // namespace

TDateTime ComputerLocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm l{};
  localtime_r(&t, &l);
  TDateTime d = 0;
  kvlib::TryEncodeDateTime(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, std::min(l.tm_sec, 59),
                           0, d);
  return d;
}

int32_t RoundInto(double Value, int32_t Lo, int32_t Hi) {
  if (std::isnan(Value)) return Lo;
  return int32_t(std::nearbyint(std::clamp(Value, double(Lo), double(Hi))));
}

float AngleInto2Pi(double Radians) {
  if (!std::isfinite(Radians)) return 0;
  double a = std::fmod(Radians, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  // A value just below 2π may round up to it as a float.
  const auto f = float(a);
  return f >= float(2 * kPi) ? 0.0f : f;
}

void CreatePageGroup(TD2DControl* Page, const TD2DGUIStyle& Style, int32_t Left, int32_t Top, int32_t Width,
                     int32_t Height, TD2DLabel*& Title, TD2DPanel*& Frame) {
  TD2DPanel* titlePanel = nullptr;
  CreateD2DPanel(titlePanel, Page, Left, Top, 100, 14, Style.Group.TitlePanel);
  CreateD2DLabel(Title, titlePanel, 2, -3, 100, 17, Style.Group.Title);
  CreateD2DPanel(Frame, Page, Left, Top + 14, Width, Height, Style.Group.Frame);
}

// ---------------------------------------------------------------- time

TD2DPanelEnvTime::TD2DPanelEnvTime(TD2DControl* Parent, TExtScene* AScene, const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()), Scene(AScene) {
  SetParent(Parent);
  const auto mode = [this](TD2DControl* s, uint8_t k) { ModeClick(s, k); };
  CreateD2DRadioButton(SystemTimeRadio, this, 25, 10, 150, 17, Style.RadioButton);
  CreateD2DRadioButton(UserDefinedRadio, this, 175, 10, 150, 17, Style.RadioButton);
  CreateD2DRadioButton(FixedRadio, this, 325, 10, 150, 17, Style.RadioButton);
  for (TD2DRadioButton* r : {SystemTimeRadio, UserDefinedRadio, FixedRadio}) r->OnClick = mode;

  TD2DPanel* frame = nullptr;
  // Year.
  CreatePageGroup(this, Style, 15, 57, 390, 50, GroupTitles[0], frame);
  GroupTitles[0]->SetWidth(160);
  YearSlider = PageSlider(frame, 20, 15, 350, 17, 0, 30, 0, Style);
  for (int32_t i = 0; i < 4; ++i) {
    CreateD2DLabel(YearLabels[size_t(i)], frame, 8 + 115 * i, 28, 53, 15, Style.Label);
    YearLabels[size_t(i)]->Alignment = taCenter;
  }
  // Date.
  CreatePageGroup(this, Style, 15, 156, 390, 50, GroupTitles[1], frame);
  DateSlider = PageSlider(frame, 20, 15, 350, 17, 0, 365, 0, Style);
  TD2DLabel* l = nullptr;
  CreateD2DCaptionLabel(l, frame, 5, 28, 50, 15, "01-01", taCenter, Style.Label);
  CreateD2DCaptionLabel(l, frame, 178, 28, 50, 15, "01-07", taCenter, Style.Label);
  CreateD2DCaptionLabel(l, frame, 351, 28, 53, 15, "31-12", taCenter, Style.Label);
  // Time, with the two one-minute steps beside its slider.
  CreatePageGroup(this, Style, 15, 262, 390, 50, GroupTitles[2], frame);
  TimeSlider = PageSlider(frame, 20, 15, 350, 17, 0, 288, 0, Style);
  const char* const times[5] = {"00:00", "06:00", "12:00", "18:00", "23:59"};
  for (int32_t i = 0; i < 5; ++i) CreateD2DCaptionLabel(l, frame, 4 + 87 * i, 28, 50, 15, times[i], taCenter, Style.Label);
  const auto glyphButton = [&](TD2DImageButton*& B, int32_t X, const TD2DRect& Glyph, TD2DClickEvent Click) {
    TButtonStyle s = Style.Button;
    s.Options = uint8_t(s.Options | boGlyph);
    MakeButtonGlyphLayout(Glyph, Glyph, {4, 3}, {5, 4}, s.GlyphLayout);
    CreateD2DImageButton(B, frame, X, 18, 12, 11, std::move(Click), s);
  };
  glyphButton(StepBackButton, 10, {191, 112, 195, 117}, [this](TD2DControl* s, uint8_t k) { StepBackClick(s, k); });
  glyphButton(StepForwardButton, 367, {195, 112, 199, 117},
              [this](TD2DControl* s, uint8_t k) { StepForwardClick(s, k); });
  YearSlider->OnChange = [this](TD2DControl* s) { YearSliderChange(s); };
  DateSlider->OnChange = [this](TD2DControl* s) { DateSliderChange(s); };
  TimeSlider->OnChange = [this](TD2DControl* s) { TimeSliderChange(s); };

  // The date and time bar at the bottom.
  FlatPanel(this, 1, 354, 416, 1, 0x80000000u);
  FlatPanel(this, 1, 355, 416, 17, 0x80FFFFFFu);
  FlatPanel(this, 1, 355, 208, 17, 0x20000000u);
  FlatPanel(this, 210, 355, 207, 17, 0x20000000u);
  CreateD2DLabel(DateText, this, 0, 354, 208, 17, Style.Label);
  CreateD2DLabel(TimeText, this, 209, 354, 208, 17, Style.Label);
  DateText->Alignment = TimeText->Alignment = taCenter;
  UpdateTexts();
}

TD2DPanelEnvTime::~TD2DPanelEnvTime() { DestroyTree(); }

double TD2DPanelEnvTime::OffsetHours() const {
  const float h = Scene ? TimeZoneOffset(Scene->TimeZone()) : 0.0f;
  return std::isfinite(h) ? h : 0.0;
}

void TD2DPanelEnvTime::SetFromDateTime(TDateTime Local) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // Milliseconds are dropped, not rounded into the seconds; a tenth of a
  // millisecond is left for the serial's rounding.
  const TDateTime whole = std::isfinite(Local) ? std::floor(Local * 86400.0 + 1e-4) / 86400.0 : 0;
  kvlib::DecodeDateTime(whole, y, mo, d, h, mi, s, ms);
  if (y == 0) kvlib::DecodeDateTime(ComputerLocalNow(), y, mo, d, h, mi, s, ms);
  Year = uint16_t(y), Month = uint16_t(mo), Day = uint16_t(d);
  Hour = uint16_t(h), Minute = uint16_t(mi), Second = uint16_t(s);
}

void TD2DPanelEnvTime::SetTimeSettings(const TTimeSettings& Settings) {
  FLoading = true;
  // 1. The mode and its radio button.
  TimeMode = Settings.TimeMode;
  if (TD2DRadioButton* r = TimeMode == 0 ? UserDefinedRadio : TimeMode == 1 ? SystemTimeRadio
                                            : TimeMode == 2 ? FixedRadio : nullptr)
    r->SetChecked(true);
  // 2. The year slider's left end.
  int y = 0, mo = 0, d = 0;
  kvlib::DecodeDate(ComputerLocalNow(), y, mo, d);
  FirstYear = uint16_t(std::max(y - 10, 1));
  // 3. to 6. The local date and time, and the sliders under it.
  ShowLocalTime(Settings.DateTimeUTC + OffsetHours() / 24);
  // 7. The year labels.
  for (int32_t i = 0; i < 4; ++i) YearLabels[size_t(i)]->Caption = std::to_string(FirstYear + 10 * i);
  FLoading = false;
  TimeChanged = false;
  // 8.
  UpdateDisplay();
}

void TD2DPanelEnvTime::ShowLocalTime(TDateTime Local) {
  // The sliders fire their handlers as they move; those put the sliders'
  // grid into the fields, so the exact time is taken again after them.
  const bool loading = FLoading;
  FLoading = true;
  SetFromDateTime(Local);
  TimeSlider->SetPosition((Hour * 60 + Minute) / 5);
  // The date slider's range is that of the loaded year.
  DateSlider->SetMax(DaysInYear(Year) - 1);
  TDateTime newYear = 0;
  kvlib::TryEncodeDate(Year, 1, 1, newYear);
  TDateTime date = 0;
  kvlib::TryEncodeDate(Year, Month, Day, date);
  DateSlider->SetPosition(int32_t(date - newYear));
  YearSlider->SetPosition(int32_t(Year) - int32_t(FirstYear));
  SetFromDateTime(Local);
  // The one-minute steps already taken past the slider's mark.
  MinuteCount = Minute % 5;
  FLoading = loading;
}

void TD2DPanelEnvTime::UserChange() {
  if (!FLoading) TimeChanged = true;
}

TTimeSettings TD2DPanelEnvTime::GetTimeSettings() const {
  TTimeSettings t;
  t.TimeMode = TimeMode;
  TDateTime local = 0;
  if (!kvlib::TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0, local)) local = ComputerLocalNow();
  t.DateTimeUTC = local - OffsetHours() / 24;
  return t;
}

void TD2DPanelEnvTime::TimeSliderChange(TD2DControl*) {
  UserChange();
  MinuteCount = 0;
  int32_t t = TimeSlider->Position() * 5;
  if (TimeSlider->Position() == TimeSlider->Max()) t -= 1;
  Hour = uint16_t(t / 60);
  Minute = uint16_t(t % 60);
  Second = 0;
  UpdateDisplay();
}

void TD2DPanelEnvTime::DateSliderChange(TD2DControl*) {
  UserChange();
  int y = 0, m = 0, d = 0;
  kvlib::DecodeDate(NewYearPlus(Year, DateSlider->Position()), y, m, d);
  if (y > 0) Year = uint16_t(y), Month = uint16_t(m), Day = uint16_t(d);
  UpdateDisplay();
}

void TD2DPanelEnvTime::YearSliderChange(TD2DControl*) {
  UserChange();
  Year = uint16_t(FirstYear + YearSlider->Position());
  // Lowering the maximum clamps the position, which fires the date handler.
  DateSlider->SetMax(DaysInYear(Year) - 1);
  DateSliderChange(DateSlider);
  UpdateDisplay();
}

void TD2DPanelEnvTime::StepForwardClick(TD2DControl*, uint8_t) {
  if (TimeSlider->Position() == TimeSlider->Max()) return;
  UserChange();
  ++MinuteCount;
  // Minute 60 is the next hour: a step back and forth over a full hour
  // comes back to it.
  if (++Minute >= 60) {
    Minute = uint16_t(Minute - 60);
    Hour = uint16_t(std::min(Hour + 1, 23));
  }
  if (MinuteCount >= 5) {
    MinuteCount = 0;
    TimeSlider->SetPosition(TimeSlider->Position() + 1);
  } else {
    UpdateDisplay();
  }
}

void TD2DPanelEnvTime::StepBackClick(TD2DControl*, uint8_t) {
  if (TimeSlider->Position() <= TimeSlider->Min()) return;
  UserChange();
  if (TimeSlider->Position() < TimeSlider->Max()) {
    --MinuteCount;
    if (Minute == 0) {
      Minute = 59;
      Hour = uint16_t(std::max(Hour - 1, 0));
    } else {
      --Minute;
    }
  } else {
    // From 23:59 the slider steps down to 23:55 and the time to 23:58.
    TimeSlider->SetPosition(TimeSlider->Position() - 1);
    MinuteCount = 3;
    Minute = 58;
  }
  if (MinuteCount < -4) {
    MinuteCount = 0;
    TimeSlider->SetPosition(TimeSlider->Position() - 1);
  } else {
    UpdateDisplay();
  }
}

void TD2DPanelEnvTime::ModeClick(TD2DControl*, uint8_t) {
  UserChange();
  if (SystemTimeRadio->Checked()) {
    MinuteCount = 0;
    TimeMode = 1;
    SetFromDateTime(ComputerLocalNow());
  } else {
    TimeMode = UserDefinedRadio->Checked() ? 0 : 2;
    TimeSliderChange(TimeSlider);
    DateSliderChange(DateSlider);
    YearSliderChange(YearSlider);
  }
  UpdateDisplay();
}

void TD2DPanelEnvTime::ClockTimer() {
  if (TimeChanged)
    SetFromDateTime(ComputerLocalNow());
  else if (Scene)
    ShowLocalTime(Scene->GetTimeSettings().DateTimeUTC + OffsetHours() / 24);
  UpdateDisplay();
}

void TD2DPanelEnvTime::Simulate(const TSimInfo& SimInfo) {
  TD2DPanel::Simulate(SimInfo);
  if (!TimerEnabled) {
    FTimerElapsed = 0;
    return;
  }
  if (std::isfinite(SimInfo.RealDT) && SimInfo.RealDT > 0) FTimerElapsed += SimInfo.RealDT;
  if (FTimerElapsed >= TimerInterval) {
    FTimerElapsed = 0;
    ClockTimer();
  }
}

void TD2DPanelEnvTime::UpdateDisplay() {
  // Untouched, the page follows the scene's clock; the user's system time
  // follows the computer's.
  TimerEnabled = TimeMode == 1 || (!TimeChanged && Scene != nullptr);
  for (TD2DControl* c : std::initializer_list<TD2DControl*>{YearSlider, DateSlider, TimeSlider, StepBackButton,
                                                            StepForwardButton})
    c->SetEnabled(TimeMode != 1);
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %.2d:%.2d:%.2d", int(Hour), int(Minute), int(Second));
  TimeText->Caption = LangText(StrClient::SimulationTime) + buf;
  std::snprintf(buf, sizeof buf, ": %.2d-%.2d-%.4d", int(Day), int(Month), int(Year));
  DateText->Caption = LangText(StrClient::SimulationDate) + buf;
  // Only a time the user set reaches the scene, at once so that the sun
  // follows the sliders; the one found at opening runs on untouched.
  if (Scene && TimeChanged) Scene->SetTimeSettings(GetTimeSettings());
}

void TD2DPanelEnvTime::UpdateTexts() {
  SystemTimeRadio->SetCaption(LangText(StrClient::SystemTime));
  UserDefinedRadio->SetCaption(LangText(StrClient::UserDefined));
  FixedRadio->SetCaption(LangText(StrClient::Fixed));
  GroupTitles[0]->Caption = LangText(StrClient::Year);
  GroupTitles[1]->Caption = LangText(StrGUI::Date);
  GroupTitles[2]->Caption = LangText(StrGUI::Time);
  DateText->Caption = LangText(StrClient::SimulationDate);
}

// ---------------------------------------------------------------- wind

const std::array<float, 31> kWindPeriods = {10,  12,  14,  16,  18,  20,  25,  30,  35,  40,  45,
                                            50,  55,  60,  70,  80,  90,  100, 120, 140, 160, 180,
                                            200, 250, 300, 350, 400, 450, 500, 550, 600};
const std::array<float, 23> kWindLayerHeightsMetres = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.5f, 3.0f,
                                                       3.5f, 4.0f, 4.5f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
                                                       10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f, 25.0f};
const std::array<float, 23> kWindLayerHeightsFeet = {3,  4,  5,  6,  7,  8,  9,  10, 12, 14, 16, 18,
                                                     20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80};

namespace {
enum : int32_t { wsDirection, wsDirectionVar, wsDirectionPeriod, wsSpeed, wsSpeedVar, wsSpeedPeriod, wsHeight };

template <size_t N>
int32_t FirstNotLess(const std::array<float, N>& Table, float X) {
  // A value that is not a number counts as the table's first entry.
  return std::isnan(X) ? 0 : FindFirstNotLess(Table.data(), int(N), X);
}
}  // namespace

TD2DPanelEnvWind::TD2DPanelEnvWind(TD2DControl* Parent, TExtScene* AScene, const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()), Scene(AScene) {
  SetParent(Parent);
  // 1. The three groups.
  struct TRow {
    int32_t Frame, Top, Max, Start;
  };
  const TRow rows[7] = {{0, 8, 179, 0}, {0, 58, 90, 0}, {0, 108, 30, 0}, {1, 8, 36, 0},
                        {1, 58, 20, 0}, {1, 108, 30, 0}, {2, 5, 22, 5}};
  std::array<TD2DPanel*, 3> frames{};
  CreatePageGroup(this, Style, 15, 15, 185, 165, GroupTitles[0], frames[0]);
  CreatePageGroup(this, Style, 215, 15, 185, 165, GroupTitles[1], frames[1]);
  CreatePageGroup(this, Style, 15, 205, 390, 55, GroupTitles[2], frames[2]);
  for (int32_t i = 0; i < 7; ++i) {
    const TRow& r = rows[i];
    TD2DPanel* f = frames[size_t(r.Frame)];
    const bool layer = i == wsHeight;
    CreateD2DLabel(RowLabels[size_t(i)], f, 10, r.Top, 70, 17, Style.Label);
    ValueTexts[size_t(i)] = ValueLabel(f, layer ? 140 : 72, r.Top, layer ? 70 : 100, Style);
    Sliders[size_t(i)] = PageSlider(f, 10, r.Top + 20, layer ? 200 : 165, layer ? 17 : 15, 0, r.Max, r.Start, Style);
  }
  // 2. The units.
  const TUserUnits u = ReadUserUnits();
  VelocityUnit = u.Velocity;
  DepthUnit = u.Depth;
  // 3. The scene's values, the current ones limited.
  if (Scene) {
    if (auto* layer = dynamic_cast<TWindLayer*>(&Scene->WindLayer())) {
      Opening.LayerColor = layer->Color();
      Opening.LayerHeight = layer->LayerHeight();
    } else {
      const TEnvironmentSettings e = ReadEnvironmentSettings();
      Opening.LayerColor = 0xFF000000u | (e.WindLayerColor & 0xFFFFFFu);
      Opening.LayerHeight = e.WindLayerHeight;
    }
    Opening.WindSpeed = Scene->WindSpeed();
    Opening.WindSpeedTimeScale = Scene->WindSpeedTimeScale();
    Opening.WindSpeedVar = Scene->WindSpeedVar();
    Opening.WindRz = Scene->WindRz();
    Opening.WindRzTimeScale = Scene->WindRzTimeScale();
    Opening.WindRzVar = Scene->WindRzVar();
  }
  Current = Opening;
  Current.WindSpeed = std::isnan(Current.WindSpeed) ? 0.0f : std::clamp(Current.WindSpeed, environment_range::WindSpeed.Lo, environment_range::WindSpeed.Hi);
  Current.WindSpeedVar = std::isnan(Current.WindSpeedVar) ? 0.0f : std::clamp(Current.WindSpeedVar, environment_range::WindSpeedVar.Lo,
                                                                                 environment_range::WindSpeedVar.Hi);
  Current.WindRz = AngleInto2Pi(Current.WindRz);
  // 4. The period sliders stand where the periods are; they fire nothing.
  Sliders[wsDirectionPeriod]->SetParams(FirstNotLess(kWindPeriods, Current.WindRzTimeScale), 0, 30);
  Sliders[wsSpeedPeriod]->SetParams(FirstNotLess(kWindPeriods, Current.WindSpeedTimeScale), 0, 30);
  for (int32_t i = 0; i < 7; ++i)
    Sliders[size_t(i)]->OnChange = [this, i](TD2DControl*) { SliderChange(i); };
  // 5.
  UpdateTexts();
  UpdateDisplay();
}

void TD2DPanelEnvWind::SliderChange(int32_t Index) {
  const int32_t p = Sliders[size_t(Index)]->Position();
  switch (Index) {
    case wsDirection: Current.WindRz = AngleInto2Pi(p * kPi / 90 + kPi); break;
    case wsDirectionVar: Current.WindRzVar = float(p * kPi / 180); break;
    case wsDirectionPeriod: Current.WindRzTimeScale = kWindPeriods[size_t(std::clamp(p, 0, 30))]; break;
    case wsSpeed: Current.WindSpeed = float(std::exp(p / 10.0) - 1); break;
    case wsSpeedVar: Current.WindSpeedVar = float(p * 0.5); break;
    case wsSpeedPeriod: Current.WindSpeedTimeScale = kWindPeriods[size_t(std::clamp(p, 0, 30))]; break;
    case wsHeight: Current.LayerHeight = kWindLayerHeightsMetres[size_t(std::clamp(p, 0, 22))]; break;
    default: break;
  }
  UpdateDisplay();
}

void TD2DPanelEnvWind::UpdateDisplay() {
  // The sliders first: each one that moves snaps its value and runs this
  // again, so the texts below are made from the final values.
  // 1. and 2. Direction (where the wind comes from) and its variation.
  Sliders[wsDirection]->SetPosition(RoundInto(AngleInto2Pi(double(Current.WindRz) - kPi) * 90 / kPi, 0, 180));
  Sliders[wsDirectionVar]->SetPosition(RoundInto(Current.WindRzVar * 180 / kPi, -1, 1000));
  // 6. Speed and its variation.
  Sliders[wsSpeed]->SetPosition(RoundInto(std::log(std::max(0.0f, Current.WindSpeed) + 1.0) * 10, 0, 1000));
  Sliders[wsSpeedVar]->SetPosition(RoundInto(2.0 * Current.WindSpeedVar, 0, 1000));
  // 10. The wind layer's height.
  Sliders[wsHeight]->SetPosition(FirstNotLess(kWindLayerHeightsMetres, Current.LayerHeight));

  // 3. to 5. The direction's texts.
  const float a = AngleInto2Pi(double(Current.WindRz) - kPi);
  const int32_t point = (RoundInto(a * 8 / kPi, 0, 16) % 16);
  ValueTexts[wsDirection]->Caption =
      std::to_string(RoundInto(a * 180 / kPi, 0, 360)) + kDegreeSign + " (" + CompassNames[size_t(point)] + ")";
  ValueTexts[wsDirectionVar]->Caption =
      std::to_string(RoundInto(Current.WindRzVar * 180 / kPi, -100000, 100000)) + kDegreeSign;
  ValueTexts[wsDirectionPeriod]->Caption =
      Fixed(kWindPeriods[size_t(Sliders[wsDirectionPeriod]->Position())], 5, 0) + " s";
  // 7. to 9. The speed's texts.
  const std::string unit = UnitText(VelocityUnit);
  ValueTexts[wsSpeed]->Caption = Fixed(UnitConvert(Current.WindSpeed, kvlib::ucMetrePerSecond, VelocityUnit), 7, 1) +
                                 " " + unit + " (" +
                                 Fixed(UnitConvert(Current.WindSpeed, kvlib::ucMetrePerSecond, kvlib::ucBeaufort), 7, 0) +
                                 " bft)";
  ValueTexts[wsSpeedVar]->Caption =
      Fixed(UnitConvert(Current.WindSpeedVar, kvlib::ucMetrePerSecond, VelocityUnit), 7, 1) + " " + unit;
  ValueTexts[wsSpeedPeriod]->Caption = Fixed(kWindPeriods[size_t(Sliders[wsSpeedPeriod]->Position())], 5, 0) + " s";
  // 11. The layer height's text, in feet from the feet table.
  float shown = kWindLayerHeightsMetres[size_t(Sliders[wsHeight]->Position())];
  if (DepthUnit == kvlib::ucFoot) {
    const double feet = UnitConvert(Current.LayerHeight, kvlib::ucMetre, kvlib::ucFoot);
    shown = kWindLayerHeightsFeet[size_t(FirstNotLess(kWindLayerHeightsFeet,
                                                      float(RoundInto(feet, -1000000, 1000000))))];
  }
  ValueTexts[wsHeight]->Caption = Fixed(shown, 6, 1) + " " + UnitText(DepthUnit);
}

void TD2DPanelEnvWind::ApplyValues(const TValues& V) {
  if (!Scene) return;
  if (auto* layer = dynamic_cast<TWindLayer*>(&Scene->WindLayer())) {
    layer->SetColor(V.LayerColor);
    layer->SetHeight(V.LayerHeight);
  }
  Scene->SetWindSpeed(V.WindSpeed);
  Scene->SetWindSpeedTimeScale(V.WindSpeedTimeScale);
  Scene->SetWindSpeedVar(V.WindSpeedVar);
  Scene->SetWindRz(V.WindRz);
  Scene->SetWindRzTimeScale(V.WindRzTimeScale);
  Scene->SetWindRzVar(V.WindRzVar);
}

void TD2DPanelEnvWind::Apply() {
  ApplyValues(Current);
  TEnvironmentSettings e = ReadEnvironmentSettings();
  e.WindLayerColor = Current.LayerColor & 0xFFFFFFu;
  e.WindLayerHeight = Current.LayerHeight;
  if (Scene)
    if (auto* layer = dynamic_cast<TWindLayer*>(&Scene->WindLayer())) e.WindLayerVisible = layer->GetVisible();
  WriteEnvironmentSettings(e);
}

void TD2DPanelEnvWind::Restore() { ApplyValues(Opening); }

void TD2DPanelEnvWind::UpdateTexts() {
  for (int32_t i = 0; i < 16; ++i) CompassPointText(i, CompassNames[size_t(i)]);
  GroupTitles[0]->Caption = LangText(StrClient::Direction);
  GroupTitles[1]->Caption = LangText(StrClient::Speed);
  GroupTitles[2]->Caption = LangText(StrClient::VisualWind);
  std::string variation = LangText(StrClient::Variation);
  if (!variation.empty()) variation.pop_back();
  RowLabels[wsDirection]->Caption = LangText(StrClient::Direction);
  RowLabels[wsDirectionVar]->Caption = variation;
  RowLabels[wsDirectionPeriod]->Caption = LangText(StrClient::Period);
  RowLabels[wsSpeed]->Caption = LangText(StrClient::Speed);
  RowLabels[wsSpeedVar]->Caption = variation;
  RowLabels[wsSpeedPeriod]->Caption = LangText(StrClient::Period);
  RowLabels[wsHeight]->Caption = LangText(StrClient::Height);
}

// ---------------------------------------------------------------- water

TD2DPanelEnvWater::TD2DPanelEnvWater(TD2DControl* Parent, float ASpeed, float ADirection, float ATemperature,
                                     const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  SetParent(Parent);
  const TUserUnits u = ReadUserUnits();
  VelocityUnit = u.Velocity;
  TemperatureUnit = u.Temperature;
  Temperature = std::isfinite(ATemperature) ? ATemperature : 285.16f;
  Speed = std::isnan(ASpeed) ? 0.0f : std::clamp(ASpeed, environment_range::CurrentSpeed.Lo, environment_range::CurrentSpeed.Hi);
  Direction = AngleInto2Pi(ADirection);

  TD2DPanel* frame = nullptr;
  CreatePageGroup(this, Style, 215, 15, 185, 110, GroupTitles[0], frame);
  CreateD2DLabel(DirectionLabel, frame, 10, 8, 150, 17, Style.Label);
  DirectionText = ValueLabel(frame, 72, 8, 100, Style);
  DirectionSlider = PageSlider(frame, 10, 28, 165, 17, 0, 359, 0, Style);
  CreateD2DLabel(SpeedLabel, frame, 10, 58, 150, 17, Style.Label);
  SpeedText = ValueLabel(frame, 72, 58, 100, Style);
  SpeedSlider = PageSlider(frame, 10, 78, 165, 17, 0, kCurrentSteps, 0, Style);
  CreatePageGroup(this, Style, 15, 15, 185, 60, GroupTitles[1], frame);
  TemperatureText = ValueLabel(frame, 72, 8, 100, Style);
  TemperatureSlider = PageSlider(frame, 10, 28, 165, 17, 273, 298, RoundInto(Temperature, 273, 298), Style);
  TemperatureSlider->OnChange = [this](TD2DControl*) {
    Temperature = float(TemperatureSlider->Position());
    UpdateDisplay();
  };
  DirectionSlider->OnChange = [this](TD2DControl*) {
    Direction = float(DirectionSlider->Position() * kPi / 180);
    UpdateDisplay();
  };
  SpeedSlider->OnChange = [this](TD2DControl*) {
    Speed = float(SpeedSlider->Position() / 10.0);
    UpdateDisplay();
  };
  UpdateTexts();
  UpdateDisplay();
}

void TD2DPanelEnvWater::UpdateDisplay() {
  TemperatureText->Caption = TemperatureCaption(Temperature, TemperatureUnit);
  DirectionSlider->SetPosition(RoundInto(Direction * 180 / kPi, 0, 360));
  SpeedSlider->SetPosition(RoundInto(Speed * 10.0, 0, kCurrentSteps));
  DirectionText->Caption = std::to_string(RoundInto(Direction * 180 / kPi, 0, 360)) + " " + kDegreeSign;
  SpeedText->Caption =
      Fixed(UnitConvert(Speed, kvlib::ucMetrePerSecond, VelocityUnit), 7, 1) + " " + UnitText(VelocityUnit);
}

void TD2DPanelEnvWater::UpdateTexts() {
  GroupTitles[0]->Caption = LangText(StrClient::Current);
  GroupTitles[1]->Caption = LangText(StrClient::Temperature);
  DirectionLabel->Caption = LangText(StrClient::Direction);
  SpeedLabel->Caption = LangText(StrClient::Speed);
}

// ---------------------------------------------------------------- atmosphere

namespace {
const std::array<float, 40> kVisibilityKm = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.6f,
                                             0.7f, 0.8f,  0.9f, 1.0f,  1.5f, 2.0f,  2.5f, 3.0f,  3.5f, 4.0f,
                                             4.5f, 5.0f,  6,    7,     8,    9,     10,   15,    20,   25,
                                             30,   35,    40,   45,    50,   60,    70,   80,    90,   100};
const std::array<float, 40> kVisibilityMiles = {0.05f, 0.1f,  0.15f, 0.2f,  0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f,
                                                0.6f,  0.7f,  0.8f,  1.0f,  1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f,
                                                3.0f,  3.5f,  4.0f,  4.5f,  5.0f,  5.5f, 10,    12.5f, 15,   17.5f,
                                                20,    22.5f, 25,    27.5f, 30,    35,   40,    45,   50,    60};
const std::array<float, 40> kVisibilityNm = {0.05f, 0.075f, 0.1f, 0.125f, 0.15f, 0.175f, 0.2f,  0.225f, 0.25f, 0.3f,
                                             0.35f, 0.4f,   0.5f, 0.75f,  1.0f,  1.25f,  1.5f,  1.75f,  2.0f,  2.25f,
                                             2.5f,  2.75f,  3.0f, 3.5f,   4.0f,  5.0f,   7.5f,  10,     12.5f, 15,
                                             17.5f, 20,     22.25f, 25,   27.5f, 30,     35,    40,     50,    55};
constexpr int32_t kCloudTypes = 6;
}  // namespace

const std::array<float, 40>* VisibilityTable(uint32_t DistanceUnit) {
  switch (DistanceUnit) {
    case kvlib::ucKilometre: return &kVisibilityKm;
    case kUnitStatuteMiles: return &kVisibilityMiles;
    case kvlib::ucNauticalMile: return &kVisibilityNm;
    default: return nullptr;
  }
}

TD2DPanelEnvSky::TD2DPanelEnvSky(TD2DControl* Parent, TCloudLayerSlot (&ACloudLayers)[kCloudLayerSlots],
                                 const std::string& ACloudFolder, float ABasePressure, float APressureDelta,
                                 float AAirTemperature, float AVisibility, const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  SetParent(Parent);
  // 1. The units; a distance unit without a table shows kilometres.
  const TUserUnits u = ReadUserUnits();
  FTable = VisibilityTable(u.Distance);
  DistanceUnit = FTable ? u.Distance : kvlib::ucKilometre;
  if (!FTable) FTable = &kVisibilityKm;
  DepthUnit = u.Depth;
  TemperatureUnit = u.Temperature;
  // 2. The values.
  PressureDelta = std::isfinite(APressureDelta) ? APressureDelta : 0.0f;
  BasePressure = std::isfinite(ABasePressure) ? ABasePressure : 101325.0f;
  AirTemperature = std::isfinite(AAirTemperature) ? AAirTemperature : 288.16f;
  AirVisibility = std::isfinite(AVisibility) ? AVisibility : 3000.0f;
  UnitVisibility = float(UnitConvert(AirVisibility, kvlib::ucMetre, DistanceUnit));

  // 3. Visibility, air and clouds.
  TD2DPanel* frame = nullptr;
  CreatePageGroup(this, Style, 15, 15, 185, 60, GroupTitles[0], frame);
  VisibilityText = ValueLabel(frame, 72, 8, 100, Style);
  VisibilitySlider = PageSlider(frame, 10, 28, 165, 17, 0, 39,
                                std::isnan(UnitVisibility) ? 0 : FindFirstNotLess(FTable->data(), 40, UnitVisibility),
                                Style);
  VisibilitySlider->OnChange = [this](TD2DControl*) {
    UnitVisibility = (*FTable)[size_t(VisibilitySlider->Position())];
    AirVisibility = float(UnitConvert(UnitVisibility, DistanceUnit, kvlib::ucMetre));
    UpdateDisplay();
  };
  CreatePageGroup(this, Style, 215, 15, 185, 110, GroupTitles[1], frame);
  CreateD2DLabel(TemperatureLabel, frame, 10, 8, 150, 17, Style.Label);
  TemperatureText = ValueLabel(frame, 72, 8, 100, Style);
  TemperatureSlider = PageSlider(frame, 10, 28, 165, 17, 253, 323, RoundInto(AirTemperature, 253, 323), Style);
  TemperatureSlider->OnChange = [this](TD2DControl*) {
    AirTemperature = float(TemperatureSlider->Position());
    UpdateDisplay();
  };
  CreateD2DLabel(PressureLabel, frame, 10, 58, 150, 17, Style.Label);
  PressureText = ValueLabel(frame, 72, 58, 100, Style);
  PressureSlider = PageSlider(frame, 10, 78, 165, 17, -400, 400, RoundInto(PressureDelta, -400, 400), Style);
  PressureSlider->OnChange = [this](TD2DControl*) {
    PressureDelta = float(PressureSlider->Position());
    UpdateDisplay();
  };
  CreatePageGroup(this, Style, 15, 150, 390, 200, GroupTitles[2], frame);
  GroupTitles[2]->SetWidth(95);
  TD2DPanel* listBackground = nullptr;
  CreateD2DPanel(listBackground, frame, 1, 1, 129, 196, Style.Panel);
  CreateD2DListView(LayerList, frame, 1, 1, 129, 196, Style.ListView);
  LayerList->SetOptions(uint8_t(LayerList->ListViewOptions() | lvCheckBoxes));
  LayerList->SetColumnCount(1);
  LayerList->SetColumnWidth(0, 75);
  LayerList->SetRowHeight(49);
  LayerList->SetRowCount(kCloudLayerSlots);
  LayerList->SetColor(0);
  for (int32_t i = 0; i < kCloudLayerSlots; ++i) LayerList->SetRowChecked(i, ACloudLayers[i].Present != 0);
  LayerList->SetSelectedRow(0);
  LayerList->OnChange = [this](TD2DControl*) { UpdateDisplay(); };
  LayerList->OnRowCheck = [this](TD2DControl*, int32_t) {
    for (int32_t i = 0; i < kCloudLayerSlots; ++i) CloudLayers[i].Present = LayerList->GetRowChecked(i) ? 1 : 0;
    UpdateDisplay();
  };
  FlatPanel(frame, 130, 1, 1, 196, 0xFF808080u);
  FlatPanel(frame, 131, 50, 256, 1, 0xFF808080u);
  CreateD2DLabel(AltitudeLabel, frame, 138, 8, 95, 17, Style.Label);
  CreateD2DEditBox(AltitudeEdit, frame, 233, 5, 75, 17, Style.EditBox);
  AltitudeEdit->OnExit = [this](TD2DControl* s) { AltitudeExit(s); };
  CreateD2DLabel(AltitudeUnitText, frame, 311, 8, 95, 17, Style.Label);
  CreateD2DLabel(CloudTypeLabel, frame, 138, 28, 95, 17, Style.Label);
  CreateD2DComboBox(CloudTypeList, frame, 233, 28, 150, 17, nullptr, Style.ComboBox);
  CloudTypeList->SetReadOnly(true);
  TPanelStyle sky;
  sky.FrameStyle = 2;
  sky.Color1 = sky.Color2 = 0xFF268BBEu;
  sky.Color3 = sky.Color4 = 0xFF52B5E7u;
  TD2DPanel* skyPanel = nullptr;
  CreateD2DPanel(skyPanel, frame, 131, 51, 256, 146, sky);
  TPanelStyle picture;
  picture.FrameStyle = 2;
  picture.Color1 = picture.Color2 = picture.Color3 = picture.Color4 = 0xFFFFFFFFu;
  CreateD2DPanel(CloudPicture, frame, 131, 51, 256, 146, picture);
  CloudPicture->SetStretchTexture(true);

  // 4. The layers.
  CloudFolder = ACloudFolder;
  SetCloudLayers(ACloudLayers);
  CloudTypeList->OnChange = [this](TD2DControl* s) { CloudTypeChange(s); };
  UpdateTexts();
}

TCloudLayerSlot& TD2DPanelEnvSky::SelectedLayer() const {
  const int32_t row = LayerList ? LayerList->SelectedRow() : 0;
  return CloudLayers[std::clamp(row, 0, kCloudLayerSlots - 1)];
}

void TD2DPanelEnvSky::SetCloudLayers(TCloudLayerSlot (&ACloudLayers)[kCloudLayerSlots]) {
  CloudLayers = ACloudLayers;
  CloudTypeList->Items.clear();
  for (int32_t i = 0; i < kCloudTypes; ++i)
    CloudTypeList->Items.push_back(LangText(StrClient::Cloud) + " " + std::to_string(i));
  AltitudeUnitText->Caption = UnitText(DepthUnit);
  // Letters typed give the lowest altitude; the highest is not enforced.
  AltitudeEdit->DefaultValue = DepthUnit == kvlib::ucFoot ? 300.0f : 100.0f;
  UpdateDisplay();
}

void TD2DPanelEnvSky::AltitudeExit(TD2DControl*) {
  if (!CloudLayers) return;
  const float typed = EditBoxNumber(AltitudeEdit, AltitudeEdit->DefaultValue);
  SelectedLayer().Altitude = float(UnitConvert(typed, DepthUnit, kvlib::ucMetre));
}

void TD2DPanelEnvSky::CloudTypeChange(TD2DControl*) {
  if (!CloudLayers || CloudTypeList->ItemIndex() < 0) return;
  SelectedLayer().CloudType = uint8_t(CloudTypeList->ItemIndex());
  ShowCloudPicture();
}

void TD2DPanelEnvSky::ShowCloudPicture() {
  if (!CloudLayers) return;
  char name[32];
  std::snprintf(name, sizeof name, "cloud%.3d.tga", int(SelectedLayer().CloudType));
  PictureFile = CloudFolder + name;
  CloudPicture->SetTextureFile(PictureFile);
}

void TD2DPanelEnvSky::UpdateDisplay() {
  const std::string unit = DistanceUnit == kvlib::ucNauticalMile ? "nm" : UnitText(DistanceUnit);
  VisibilityText->Caption = Fixed((*FTable)[size_t(VisibilitySlider->Position())], 7, 2) + " " + unit;
  PressureText->Caption = Fixed(UnitConvert(BasePressure + PressureDelta, kvlib::ucPascal, kvlib::ucMillibar), 7, 0) + " mbar";
  TemperatureText->Caption = TemperatureCaption(AirTemperature, TemperatureUnit);
  if (!CloudLayers) return;
  const TCloudLayerSlot& layer = SelectedLayer();
  CloudTypeList->SetItemIndex(std::min<int32_t>(layer.CloudType, kCloudTypes - 1));
  AltitudeEdit->SetValue(float(UnitConvert(layer.Altitude, kvlib::ucMetre, DepthUnit)));
  ShowCloudPicture();
}

void TD2DPanelEnvSky::UpdateTexts() {
  GroupTitles[0]->Caption = LangText(StrClient::Visibility);
  GroupTitles[1]->Caption = LangText(StrClient::Air);
  GroupTitles[2]->Caption = LangText(StrClient::Clouds);
  TemperatureLabel->Caption = LangText(StrClient::Temperature);
  PressureLabel->Caption = LangText(StrClient::Pressure);
  AltitudeLabel->Caption = LangText(StrClient::Altitude) + ":";
  CloudTypeLabel->Caption = LangText(StrClient::CloudType) + ":";
  for (int32_t i = 0; i < kCloudLayerSlots; ++i)
    LayerList->SetCell(0, i, LangText(StrClient::Layer) + " " + std::to_string(i + 1));
}
