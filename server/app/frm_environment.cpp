/*
 * Builds the environment page's tabs of sliders, boxes and radio buttons and moves values between
 * them and a TMultiplayerSession. A user's change runs a handler, which updates the frame's own
 * fields where it has some, calls Changed to notify the owner, and then redraws from the session
 * and those fields. StoreEnvironment is the way back: it writes the controls and fields into a
 * session, so the owner's callback has to use it, or an equivalent, before the redraw, or the
 * sliders return to the old values. FShowing, counted by TShowing, keeps handlers quiet while the
 * code itself moves the controls. The date, the visibility and the cloud layers are held in
 * fields, because their controls show them rounded or one layer at a time.
 */
#include "server/app/frm_environment.h"

#include <QIcon>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "environment/wave_engine.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/texts_kv.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "kvlib/units/units.h"
#include "platform/core/format.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/check_list_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/track_bar.h"
#include "server/app/number_edit.h"
#include "server/environment_steps.h"
#include "server/multiplayer_session.h"
#include "server/server_texts.h"
#include "server/session_date_text.h"
#include "server/session_summary.h"
#include "server/targa.h"

using namespace EnvironmentSteps;

KV_IMPLEMENT_CLASS(TFrameEnvironment, TPanel)

namespace {

constexpr double kPi = std::numbers::pi;
// Multiplying by it turns degrees into radians and dividing turns them back: 90 * kDegree is about
// 1.571. The session's angles are in radians, the page's in degrees.
constexpr double kDegree = kPi / 180;
// The cloud types the page offers: the first four of the environment's.
constexpr int kOfferedCloudTypes = 4;

// A value in another unit, or unchanged where the table has no conversion.
double Converted(double Value, uint32_t From, uint32_t To) {
  // Equal units skip the conversion table, so the value comes back exactly as it was.
  if (From == To) return Value;
  try {
    return kvlib::UnitConvert(Value, From, To);
  } catch (const std::exception&) {
    return Value;
  }
}

std::string UnitText(uint32_t Unit) {
  try {
    return UnitToStr(Unit);
  } catch (const std::exception&) {
    // A unit without a text leaves the caption with its number alone instead of letting the
    // exception end the whole redraw.
    return "";
  }
}

// Fixed notation with Digits decimals and the separators of the user's locale, so the result is
// for display.
std::string FixedText(double Value, int Digits) { return FloatToStrF(Value, ffFixed, 15, Digits, LocaleFormatSettings()); }

// Rounds to whole degrees: 0.34906584 radians gives 20 followed by the sign.
std::string Degrees(double Radians) { return std::to_string(static_cast<int>(std::lround(Radians / kDegree))) + "\xBA"; }

// Blocks the handlers while the page fills its controls.
class TShowing {
 public:
  // It is a count and not a flag because scopes nest: the constructor holds one while UpdateTexts
  // calls ShowDateTime, which takes the count from 1 to 2 and back to 1, so the handlers stay
  // blocked until the outer scope ends. The destructor also covers early returns and exceptions.
  explicit TShowing(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TShowing() { --FCounter; }

 private:
  // Refers to the frame's own counter, which must outlive the guard.
  int& FCounter;
};

// Creates a control that belongs to Owner and appears inside Parent. Name may be null, as it is
// for the labels, and then no name is set.
template <class T>
T* Make(TComponent* Owner, TWinControl* Parent, const char* Name, int X, int Y, int W, int H) {
  auto* c = new T(Owner);
  if (Name) c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

// The caption stays unset here; UpdateTexts or one of the Show methods fills it in.
TLabel* Label(TComponent* Owner, TWinControl* Parent, int X, int Y, int W = 120) {
  return Make<TLabel>(Owner, Parent, nullptr, X, Y, W, 17);
}

TTrackBar* Slider(TFrameEnvironment* Owner, TWinControl* Parent, const char* Name, int X, int Y, int Min, int Max,
                  TNotifyEvent OnChange, int W = 200) {
  auto* t = Make<TTrackBar>(Owner, Parent, Name, X, Y, W, 24);
  // The range is set before OnChange is attached, so setting it cannot call the handler.
  t->SetRange(Min, Max);
  t->OnChange = OnChange;
  return t;
}

// The handler hangs on OnExit, so a typed number takes effect when the box loses the focus and not
// at each key.
TNumberEdit* NumberEdit(TComponent* Owner, TWinControl* Parent, const char* Name, int X, int Y, double Min, double Max,
                        TNotifyEvent OnExit) {
  auto* e = Make<TNumberEdit>(Owner, Parent, Name, X, Y, 64, 22);
  e->SetEditType(etFloatFixed);
  e->SetDigits(2);
  e->SetPrecision(7);
  e->SetMin(Min);
  e->SetMax(Max);
  e->OnExit = OnExit;
  return e;
}

// Limits the position to the bar's present range, so 40 on a bar from 0 to 30 becomes 30. The
// quiet part depends on the caller holding a TShowing; nothing here blocks OnChange.
void SetPositionQuietly(TTrackBar* Bar, int Position) { Bar->SetPosition(std::clamp(Position, Bar->Min(), Bar->Max())); }

int DaysInYear(int Year) {
  double first = 0, last = 0;
  kvlib::TryEncodeDate(Year, 1, 1, first);
  kvlib::TryEncodeDate(Year, 12, 31, last);
  // The difference leaves out one of the two end days, hence the + 1: 364 + 1 in a common year,
  // 365 + 1 in a leap year.
  return static_cast<int>(std::lround(last - first)) + 1;
}

}  // namespace

// Session must be valid, because FillCloudList already reads its layers. Only the texts, the date
// and the cloud list are filled here; the other values appear once SetVisibility and
// ShowEnvironment have run.
TFrameEnvironment::TFrameEnvironment(TComponent* AOwner, TNotifyEvent OnChange, TMultiplayerSession* Session)
    : TPanel(AOwner), FOnChange(OnChange), FSession(Session) {
  // Held to the end of the constructor, so no handler reaches the callback or a control that does
  // not exist yet.
  TShowing showing(FShowing);
  SetBounds(0, 0, 450, 450);
  // The date and time of the computer at start; the year slider covers ten
  // years back and twenty ahead.
  int ms = 0;
  kvlib::DecodeDateTime(SessionLocalNow(), FYear, FMonth, FDay, FHour, FMinute, FSecond, ms);
  // Stays fixed for the life of the frame. With a start in 2024 it is 2014, and the slider's 0 to
  // 30 stand for 2014 to 2044.
  FFirstYear = FYear - 10;
  LabelHeader = Label(this, this, 8, 8, 300);
  PageControl = Make<TPageControl>(this, this, "PageControl", 4, 32, 442, 414);
  auto tab = [this](const char* name) {
    auto* t = new TTabSheet(this);
    t->SetName(name);
    t->SetPageControl(PageControl);
    return t;
  };
  // The sheets must exist before the Build methods, which use them as parents.
  TabTime = tab("TabTime");
  TabWind = tab("TabWind");
  TabWaves = tab("TabWaves");
  TabWater = tab("TabWater");
  TabAtmosphere = tab("TabAtmosphere");
  BuildTimeTab();
  BuildWindTab();
  BuildWavesTab();
  BuildWaterTab();
  BuildAtmosphereTab();
  // Must be created before UpdateTexts, since that ends in ShowDateTime, which switches the timer
  // on or off.
  Timer = new TTimer(this);
  Timer->SetInterval(1000);
  // Stays off until ShowDateTime finds the session in system time.
  Timer->SetEnabled(false);
  Timer->OnTimer = MakeDelegate<&TFrameEnvironment::OnUpdateTimer>(this);
  FillCloudList();
  ReadUnits();
  UpdateTexts();
  FConstructing = false;
}

// Stops the ticks first, so none can call into the frame while it is being taken apart.
TFrameEnvironment::~TFrameEnvironment() { Timer->SetEnabled(false); }

void TFrameEnvironment::BuildTimeTab() {
  TWinControl* p = TabTime;
  const auto onType = MakeDelegate<&TFrameEnvironment::OnUpdateTimeType>(this);
  RadioButtonTimeUser = Make<TRadioButton>(this, p, "RadioButtonTimeUser", 12, 12, 130, 20);
  RadioButtonTimeSystem = Make<TRadioButton>(this, p, "RadioButtonTimeSystem", 150, 12, 130, 20);
  RadioButtonTimeFixed = Make<TRadioButton>(this, p, "RadioButtonTimeFixed", 288, 12, 130, 20);
  // One handler serves all three buttons: StoreEnvironment works out the mode from which of them
  // is checked.
  for (TRadioButton* r : {RadioButtonTimeUser, RadioButtonTimeSystem, RadioButtonTimeFixed}) r->OnClick = onType;
  LabelYear = Label(this, p, 12, 52);
  TrackBarYear = Slider(this, p, "TrackBarYear", 130, 48, 0, 30, MakeDelegate<&TFrameEnvironment::OnUpdateDateTimeYear>(this), 290);
  // Four marks, ten years apart, spread along the slider at x = 126, 214, 302 and 390;
  // ShowDateTime writes the years.
  for (int i = 0; i < 4; ++i) LabelYearTicks[size_t(i)] = Label(this, p, 126 + i * 88, 74, 50);
  LabelDate = Label(this, p, 12, 104);
  // Zero-based day of the year. The 364 suits a common year only, and ShowDateTime resets it for
  // the year shown.
  TrackBarDate = Slider(this, p, "TrackBarDate", 130, 100, 0, 364, MakeDelegate<&TFrameEnvironment::OnUpdateDateTimeDate>(this), 290);
  LabelTime = Label(this, p, 12, 144);
  // Steps of five minutes: 287 * 5 = 1435 minutes, which is 23:55, the last step of the day.
  TrackBarTime = Slider(this, p, "TrackBarTime", 130, 140, 0, 287, MakeDelegate<&TFrameEnvironment::OnUpdateDateTimeTime>(this), 290);
  LabelSimulationDate = Label(this, p, 12, 190, 400);
  LabelSimulationTime = Label(this, p, 12, 212, 400);
}

void TFrameEnvironment::BuildWindTab() {
  TWinControl* p = TabWind;
  const auto onWeather = MakeDelegate<&TFrameEnvironment::OnUpdateWeather>(this);
  LabelWindDirectionHeader = Label(this, p, 8, 8, 200);
  LabelWindSpeedHeader = Label(this, p, 8, 170, 200);
  // i % 3 picks the row and i / 3 the block, direction or speed. Row 4 lands at 36 + 40 + 162 =
  // 238, beside the speed variation slider.
  for (int i = 0; i < 6; ++i) LabelWindRows[size_t(i)] = Label(this, p, 12, 36 + (i % 3) * 40 + (i / 3) * 162, 100);
  TrackBarWindDir = Slider(this, p, "TrackBarWindDir", 110, 32, 0, 179, onWeather);
  TrackBarWindDirVar = Slider(this, p, "TrackBarWindDirVar", 110, 72, 0, 90, onWeather);
  // The position is used directly as an index into kTimeScales, here and for the wind speed's
  // scale, so the range must not go past that table's last entry.
  TrackBarWindDirScale = Slider(this, p, "TrackBarWindDirScale", 110, 112, 0, 30, onWeather);
  TrackBarWindSpeedDir = Slider(this, p, "TrackBarWindSpeedDir", 110, 194, 0, 36, onWeather);
  // Half metres per second: 20 stands for 10 m/s.
  TrackBarWindSpeedVar = Slider(this, p, "TrackBarWindSpeedVar", 110, 234, 0, 20, onWeather);
  TrackBarWindSpeedScale = Slider(this, p, "TrackBarWindSpeedScale", 110, 274, 0, 30, onWeather);
  LabelWindDir = Label(this, p, 316, 36);
  LabelWindDirVar = Label(this, p, 316, 76);
  LabelWindDirScale = Label(this, p, 316, 116);
  LabelWindSpeed = Label(this, p, 316, 198);
  LabelWindSpeedVar = Label(this, p, 316, 238);
  LabelWindSpeedScale = Label(this, p, 316, 278);
}

void TFrameEnvironment::BuildWavesTab() {
  TWinControl* p = TabWaves;
  const auto onWave = MakeDelegate<&TFrameEnvironment::OnUpdateWave>(this);
  RadioButtonWaveNone = Make<TRadioButton>(this, p, "RadioButtonWaveNone", 12, 8, 120, 20);
  RadioButtonWaveAuto = Make<TRadioButton>(this, p, "RadioButtonWaveAuto", 140, 8, 120, 20);
  RadioButtonWaveUser = Make<TRadioButton>(this, p, "RadioButtonWaveUser", 268, 8, 140, 20);
  for (TRadioButton* r : {RadioButtonWaveNone, RadioButtonWaveAuto, RadioButtonWaveUser}) r->OnClick = onWave;

  // Takes the same rectangle as PanelWaveUser; ShowWaves makes at most one of the two visible.
  PanelWaveAuto = Make<TPanel>(this, p, "PanelWaveAuto", 4, 34, 426, 340);
  LabelAutoAngle = Label(this, PanelWaveAuto, 8, 8, 100);
  TrackBarWaveAutoAngle = Slider(this, PanelWaveAuto, "TrackBarWaveAutoAngle", 110, 4, 0, 60, onWave);
  LabelWaveAutoAngle = Label(this, PanelWaveAuto, 316, 8, 100);
  const char* devNames[2] = {"TrackBarWave1AutoDev", "TrackBarWave2AutoDev"};
  const char* slopeNames[2] = {"TrackBarWave1AutoSlope", "TrackBarWave2AutoSlope"};
  for (int w = 0; w < 2; ++w) {
    const int y = 40 + w * 150;
    LabelAutoWave[size_t(w)] = Label(this, PanelWaveAuto, 8, y, 200);
    LabelAutoDev[size_t(w)] = Label(this, PanelWaveAuto, 12, y + 26, 100);
    // Hundredths starting at 1, so the development runs from 0.01 to 1.00 and the slider cannot
    // give zero.
    TrackBarWaveAutoDev[size_t(w)] = Slider(this, PanelWaveAuto, devNames[w], 110, y + 22, 1, 100, onWave);
    LabelWaveAutoDev[size_t(w)] = Label(this, PanelWaveAuto, 316, y + 26, 100);
    LabelAutoSlope[size_t(w)] = Label(this, PanelWaveAuto, 12, y + 60, 100);
    // Hundredths as well: 15 is a slope of 0.15.
    TrackBarWaveAutoSlope[size_t(w)] = Slider(this, PanelWaveAuto, slopeNames[w], 110, y + 56, 0, 15, onWave);
    LabelWaveAutoSlope[size_t(w)] = Label(this, PanelWaveAuto, 316, y + 60, 100);
    LabelWaveAutoLength[size_t(w)] = Label(this, PanelWaveAuto, 12, y + 92, 136);
    LabelWaveAutoHeight[size_t(w)] = Label(this, PanelWaveAuto, 150, y + 92, 136);
    LabelWaveAutoPeriod[size_t(w)] = Label(this, PanelWaveAuto, 288, y + 92, 136);
  }

  PanelWaveUser = Make<TPanel>(this, p, "PanelWaveUser", 4, 34, 426, 340);
  // The columns start at x = 8, 92, 176, 260 and 344, in the order in which UpdateTexts names
  // them.
  for (int c = 0; c < 5; ++c) LabelUserColumns[size_t(c)] = Label(this, PanelWaveUser, 8 + c * 84, 8, 80);
  for (int w = 0; w < 5; ++w) {
    const int y = 34 + w * 34;
    const std::string n = std::to_string(w + 1);
    CheckBoxWave[size_t(w)] = Make<TCheckBox>(this, PanelWaveUser, ("CheckBoxWave" + n).c_str(), 8, y, 80, 20);
    CheckBoxWave[size_t(w)]->OnClick = onWave;
    EditWaveHeight[size_t(w)] = NumberEdit(this, PanelWaveUser, ("EditWaveHeight" + n).c_str(), 92, y, 0, 25, onWave);
    // Each wave has two unit labels, the even index for the height and the odd one for the length:
    // the fourth wave, w = 3, uses 6 and 7.
    LabelWaveUnits[size_t(2 * w)] = Label(this, PanelWaveUser, 158, y + 3, 20);
    EditWaveLength[size_t(w)] = NumberEdit(this, PanelWaveUser, ("EditWaveLength" + n).c_str(), 176, y, 1, 1000, onWave);
    LabelWaveUnits[size_t(2 * w + 1)] = Label(this, PanelWaveUser, 242, y + 3, 20);
    // A label and not a box, because the period follows from the wave's other values and is worked
    // out in ShowWaves.
    LabelWavePeriod[size_t(w)] = Label(this, PanelWaveUser, 264, y + 3, 70);
    EditWaveDirection[size_t(w)] =
        NumberEdit(this, PanelWaveUser, ("EditWaveDirection" + n).c_str(), 344, y, 0, 360, onWave);
  }
  ButtonDefaults = Make<TButton>(this, PanelWaveUser, "ButtonDefaults", 8, 210, 100, 25);
  ButtonDefaults->OnClick = MakeDelegate<&TFrameEnvironment::ButtonDefaultsClick>(this);
}

void TFrameEnvironment::BuildWaterTab() {
  TWinControl* p = TabWater;
  const auto onWeather = MakeDelegate<&TFrameEnvironment::OnUpdateWeather>(this);
  LabelCurrentHeader = Label(this, p, 8, 8, 200);
  LabelCurrentSpeedRow = Label(this, p, 12, 36, 100);
  // Tenths of a metre per second: 50 stands for 5 m/s.
  TrackBarCurrentSpeed = Slider(this, p, "TrackBarCurrentSpeed", 110, 32, 0, 50, onWeather);
  LabelCurrentSpeed = Label(this, p, 316, 36);
  LabelCurrentDirectionRow = Label(this, p, 12, 76, 100);
  TrackBarCurrentDirection = Slider(this, p, "TrackBarCurrentDirection", 110, 72, 0, 359, onWeather);
  LabelCurrentDirection = Label(this, p, 316, 76);
  LabelWaterHeader = Label(this, p, 8, 130, 200);
  LabelWaterTempRow = Label(this, p, 12, 158, 100);
  // Whole degrees Celsius; the session holds kelvin, and 273.16 is added or taken off on the way.
  TrackBarWaterTemp = Slider(this, p, "TrackBarWaterTemp", 110, 154, 1, 25, onWeather);
  LabelWaterTemp = Label(this, p, 316, 158);
}

void TFrameEnvironment::BuildAtmosphereTab() {
  TWinControl* p = TabAtmosphere;
  const auto onWeather = MakeDelegate<&TFrameEnvironment::OnUpdateWeather>(this);
  const auto onClouds = MakeDelegate<&TFrameEnvironment::OnUpdateClouds>(this);
  LabelVisibilityHeader = Label(this, p, 8, 8, 200);
  TrackBarVisibility =
      Slider(this, p, "TrackBarVisibility", 110, 28, 0, 39, MakeDelegate<&TFrameEnvironment::OnUpdateVisibility>(this));
  LabelVisibility = Label(this, p, 316, 32);
  LabelAirHeader = Label(this, p, 8, 66, 200);
  LabelAirPressureRow = Label(this, p, 12, 92, 100);
  TrackBarAirPressure = Slider(this, p, "TrackBarAirPressure", 110, 88, 0, 80, onWeather);
  LabelAirPressure = Label(this, p, 316, 92);
  LabelAirTempRow = Label(this, p, 12, 130, 100);
  TrackBarAirTemp = Slider(this, p, "TrackBarAirTemp", 110, 126, -50, 50, onWeather);
  LabelAirTemp = Label(this, p, 316, 130);
  LabelCloudsHeader = Label(this, p, 8, 170, 200);
  ListviewClouds = Make<TCheckListBox>(this, p, "ListviewClouds", 12, 192, 120, 84);
  // Two events with different effects: selecting a layer only shows it, while ticking one changes
  // it.
  ListviewClouds->OnClick = MakeDelegate<&TFrameEnvironment::OnCloudSelect>(this);
  ListviewClouds->OnClickCheck = MakeDelegate<&TFrameEnvironment::ListviewCloudsChecked>(this);
  LabelCloudsTypeRow = Label(this, p, 144, 196, 90);
  ComboboxCloudsType = Make<TComboBox>(this, p, "ComboboxCloudsType", 236, 192, 110, 24);
  ComboboxCloudsType->SetDropDownList(true);
  ComboboxCloudsType->OnChange = onClouds;
  LabelCloudsAltitudeRow = Label(this, p, 144, 230, 90);
  // These limits are in metres; ShowClouds replaces them when the user's depth unit is feet.
  EditCloudsAltitude = NumberEdit(this, p, "EditCloudsAltitude", 236, 226, 100, 7500, onClouds);
  LabelCloudsAltitudeUnit = Label(this, p, 304, 230, 30);
  ImageCloudsPreview = Make<TImage>(this, p, "ImageCloudsPreview", 12, 284, 200, 90);
}

// Reloads FClouds from the session, so a layer edit that has not been stored is lost. It holds no
// TShowing of its own and relies on its callers, which both have one.
void TFrameEnvironment::FillCloudList() {
  ListviewClouds->Clear();
  for (int i = 0; i < 4; ++i) {
    const TSessionCloudLayer& layer = FSession->CloudLayers[size_t(i)];
    FClouds[size_t(i)] = {layer.Height, layer.CloudType, layer.Visible};
    ListviewClouds->Add(LangText(StrServer::Layer) + " " + std::to_string(i + 1));
    ListviewClouds->SetChecked(i, layer.Visible);
  }
  // Clearing the list can drop the selection; with one layer selected the cloud boxes have
  // something to show and to edit.
  if (ListviewClouds->ItemIndex() < 0) ListviewClouds->SetItemIndex(0);
}

void TFrameEnvironment::ReadUnits() {
  // The mass and volume units are fetched only because the call asks for them; the page does not
  // use them.
  uint32_t mass = 0, volume = 0;
  ReadUnitPreferences(FDistanceUnit, FDepthUnit, FVelocityUnit, FTemperatureUnit, mass, volume);
}

void TFrameEnvironment::SetVisibility() {
  // Kept in the user's distance unit, not in metres: 18520 m is held as 10 when the unit is the
  // nautical mile. ShowWeather reads this field and not the session, so this method has to run
  // after the session's visibility has changed from outside.
  FVisibility = static_cast<float>(Converted(FSession->AirVisibility, kMetre, FDistanceUnit));
  ShowWeather();
}

// Fills the fields and redraws without calling Changed; the session gets the date at the next
// StoreEnvironment.
void TFrameEnvironment::SetDateTime(double DateTime) {
  int ms = 0;
  kvlib::DecodeDateTime(DateTime, FYear, FMonth, FDay, FHour, FMinute, FSecond, ms);
  ShowDateTime();
}

// Lasts until the next ShowDateTime, which sets the timer again by the session's time mode.
void TFrameEnvironment::SetTimerEnabled(bool Value) { Timer->SetEnabled(Value); }

void TFrameEnvironment::ShowEnvironment() {
  {
    TShowing showing(FShowing);
    // Remembered because FillCloudList clears the list, so a refresh does not throw the user back
    // to the first layer.
    const int selected = ListviewClouds->ItemIndex();
    FillCloudList();
    ListviewClouds->SetItemIndex(selected < 0 ? 0 : selected);
  }
  ShowClouds();
  // Draws from FYear to FSecond and not from the session's DateTime, so a session with another
  // date also needs SetDateTime.
  ShowDateTime();
  ShowWaves();
  ShowWeather();
}

void TFrameEnvironment::Changed() {
  // The callback is optional. It runs synchronously, before the handler goes on to redraw, and
  // that order lets it update the session in time.
  if (FOnChange) FOnChange(this);
}

// ---- showing

void TFrameEnvironment::ShowDateTime() {
  TShowing showing(FShowing);
  const uint8_t mode = FSession->TimeType;
  RadioButtonTimeUser->SetChecked(mode == 0);
  RadioButtonTimeSystem->SetChecked(mode == 1);
  RadioButtonTimeFixed->SetChecked(mode == 2);
  // In system time the computer's clock overwrites the fields at each redraw, so after a switch to
  // another mode the page goes on from the last clock reading.
  if (mode == 1) {
    int ms = 0;
    kvlib::DecodeDateTime(SessionLocalNow(), FYear, FMonth, FDay, FHour, FMinute, FSecond, ms);
  }
  // Each tick comes back here, so the timer stops by itself after the mode leaves system time.
  Timer->SetEnabled(mode == 1);
  // The date controls are locked in system time, since the next tick would undo a change to them.
  for (TControl* c : std::initializer_list<TControl*>{TrackBarDate, TrackBarYear, TrackBarTime, LabelDate, LabelYear,
                                                       LabelTime, LabelYearTicks[0], LabelYearTicks[1],
                                                       LabelYearTicks[2], LabelYearTicks[3]})
    c->SetEnabled(mode != 1);
  const int days = DaysInYear(FYear);
  // The range must come before the position, which is clamped to it: 31 December of a leap year is
  // day 365 and would end up at 364 under a common year's range.
  TrackBarDate->SetRange(0, days - 1);
  double first = 0, date = 0;
  kvlib::TryEncodeDate(FYear, 1, 1, first);
  kvlib::TryEncodeDate(FYear, FMonth, FDay, date);
  // Day of the year from zero: 1 March of a common year is 59.
  SetPositionQuietly(TrackBarDate, static_cast<int>(std::lround(date - first)));
  // A year outside the slider's 31 stops at its end, while FYear and the date text keep the true
  // year.
  SetPositionQuietly(TrackBarYear, FYear - FFirstYear);
  // Integer division drops the odd minutes: 13:47 is 827 minutes and gives position 165, which is
  // 13:45. FMinute itself stays 47.
  SetPositionQuietly(TrackBarTime, (FHour * 60 + FMinute) / 5);
  LabelSimulationTime->SetCaption(LangText(StrServer::SimulationTime) + ":" +
                                  ::Format(" %.2d:%.2d:%.2d", FHour, FMinute, FSecond));
  LabelSimulationDate->SetCaption(LangText(StrServer::SimulationDate) + ":" +
                                  ::Format(" %.2d-%.2d-%.4d", FDay, FMonth, FYear));
  for (int i = 0; i < 4; ++i) LabelYearTicks[size_t(i)]->SetCaption(std::to_string(FFirstYear + 10 * i));
}

void TFrameEnvironment::ShowWeather() {
  TShowing showing(FShowing);
  const TMultiplayerSession& s = *FSession;
  // Wind direction, where it comes from.
  const double from = WrapAngle(s.WindDirectionAvg - kPi);
  SetPositionQuietly(TrackBarWindDir, WindDirPosition(s.WindDirectionAvg));
  SetPositionQuietly(TrackBarWindDirVar, DegreesPosition(s.WindDirectionVar, 90));
  SetPositionQuietly(TrackBarWindDirScale, TimeScalePosition(s.WindDirectionPeriod));
  SetPositionQuietly(TrackBarWindSpeedScale, TimeScalePosition(s.WindSpeedPeriod));
  LabelWindDir->SetCaption(WindFromText(s.WindDirectionAvg));
  (void)from;
  LabelWindDirVar->SetCaption(Degrees(s.WindDirectionVar));
  // Read back from the slider set above, so the caption shows the table's step and not the exact
  // period in the session. The position must therefore be set first.
  LabelWindDirScale->SetCaption(FixedText(kTimeScales[size_t(TrackBarWindDirScale->Position())], 0) + " s");
  LabelWindSpeedScale->SetCaption(FixedText(kTimeScales[size_t(TrackBarWindSpeedScale->Position())], 0) + " s");
  // Wind speed.
  SetPositionQuietly(TrackBarWindSpeedDir, WindSpeedPosition(s.WindSpeedAvg));
  // The reverse of the * 0.5 in StoreEnvironment: 2.5 m/s is position 5.
  SetPositionQuietly(TrackBarWindSpeedVar, RoundClamped(s.WindSpeedVar * 2, 0, 20));
  // A negative average is shown as no wind.
  LabelWindSpeed->SetCaption(WindSpeedText(std::max(0.0f, s.WindSpeedAvg), FVelocityUnit, LocaleFormatSettings()));
  LabelWindSpeedVar->SetCaption(FixedText(Converted(s.WindSpeedVar, kMetresPerSecond, FVelocityUnit), 1) + " " +
                                UnitText(FVelocityUnit));
  // Current.
  LabelCurrentDirection->SetCaption(Degrees(s.WaterDirection));
  LabelCurrentSpeed->SetCaption(FixedText(Converted(s.WaterSpeed, kMetresPerSecond, FVelocityUnit), 1) + " " +
                                UnitText(FVelocityUnit));
  // Wrapped into one turn first, because the slider has no negative positions.
  SetPositionQuietly(TrackBarCurrentDirection, DegreesPosition(WrapAngle(s.WaterDirection), 359));
  SetPositionQuietly(TrackBarCurrentSpeed, RoundClamped(s.WaterSpeed * 10, 0, 50));
  // Water temperature.
  const auto temperature = [this](double kelvin, const char* gap) {
    // Uses the same 273.16 as StoreEnvironment, so a whole degree survives the round trip: 288.16
    // K is 15 Celsius or 59 Fahrenheit. The blank after \xBA also ends the escape; without it the
    // letter would be read as another hex digit.
    return FTemperatureUnit == kFahrenheit ? FixedText(Converted(kelvin - 273.16, kCelsius, kFahrenheit), 0) + gap + "\xBA F"
                                           : FixedText(kelvin - 273.16, 0) + gap + "\xBA C";
  };
  SetPositionQuietly(TrackBarWaterTemp, TemperaturePosition(s.WaterTemperature, 1, 25));
  LabelWaterTemp->SetCaption(temperature(s.WaterTemperature, ""));
  // Visibility.
  SetPositionQuietly(TrackBarVisibility, VisibilityPosition(FVisibility, FDistanceUnit));
  // Shows the slider's step, the value a user gets by choosing that position, and not FVisibility
  // itself. Nautical miles get a fixed "nm", other units the text from the unit table.
  LabelVisibility->SetCaption(FixedText(VisibilityStep(TrackBarVisibility->Position(), FDistanceUnit), 2) + " " +
                              (FDistanceUnit == kNauticalMile ? std::string("nm") : UnitText(FDistanceUnit)));
  // Air.
  SetPositionQuietly(TrackBarAirTemp, TemperaturePosition(s.AirTemperature, -50, 50));
  LabelAirTemp->SetCaption(temperature(s.AirTemperature, " "));
  SetPositionQuietly(TrackBarAirPressure, AirPressurePosition(s.AirPressureDelta));
  // Base and difference are in pascals, and 100 Pa make one millibar: a sum of 101300 reads 1013
  // mbar.
  LabelAirPressure->SetCaption(FixedText((FBaseAirPressure + s.AirPressureDelta) / 100, 0) + " mbar");
}

void TFrameEnvironment::ShowWaves() {
  TShowing showing(FShowing);
  const TMultiplayerSession& s = *FSession;
  RadioButtonWaveNone->SetChecked(s.WaveMode == 0);
  RadioButtonWaveAuto->SetChecked(s.WaveMode == 1);
  RadioButtonWaveUser->SetChecked(s.WaveMode == 2);
  // In mode 0 both panels are hidden.
  PanelWaveAuto->SetVisible(s.WaveMode == 1);
  PanelWaveUser->SetVisible(s.WaveMode == 2);
  const std::string depthUnit = UnitText(FDepthUnit);
  // Automatic waves.
  SetPositionQuietly(TrackBarWaveAutoAngle, DegreesPosition(s.AutoAngle, 60));
  LabelWaveAutoAngle->SetCaption(FixedText(s.AutoAngle / kDegree, 0) + "\xBA");
  // Gathers the session's separate fields for the two waves into arrays, so one loop can serve
  // both rows of controls.
  const float devs[2] = {s.AutoDev1, s.AutoDev2}, slopes[2] = {s.AutoSlope1, s.AutoSlope2};
  for (size_t w = 0; w < 2; ++w) {
    SetPositionQuietly(TrackBarWaveAutoDev[w], RoundClamped(devs[w] * 100, 1, 100));
    SetPositionQuietly(TrackBarWaveAutoSlope[w], RoundClamped(slopes[w] * 100, 0, 15));
    LabelWaveAutoDev[w]->SetCaption(FixedText(devs[w], 2));
    LabelWaveAutoSlope[w]->SetCaption(FixedText(slopes[w], 2));
    // Worked out anew from the session's wind speed at each redraw and only displayed, which is
    // why OnUpdateWeather calls this method when the wind speed slider moves.
    const TWindWave wave = CalcWindWave(s.WindSpeedAvg, devs[w], slopes[w], FWaterDepth);
    LabelWaveAutoLength[w]->SetCaption(LangText(StrServer::Length) + ": " +
                                       FixedText(Converted(wave.WaveLength, kMetre, FDepthUnit), 2) + " " + depthUnit);
    LabelWaveAutoHeight[w]->SetCaption(LangText(StrServer::Height) + ": " +
                                       FixedText(Converted(wave.Height, kMetre, FDepthUnit), 2) + " " + depthUnit);
    LabelWaveAutoPeriod[w]->SetCaption(LangText(StrServer::Period) + ": " + FixedText(wave.Period, 2) + " s");
  }
  // User waves.
  for (size_t w = 0; w < 5; ++w) {
    const TSessionUserWave& u = s.UserWaves[w];
    TWaveFieldWave stokes;
    // A temporary wave, built only to get the period that belongs to these values; nothing of it
    // is kept.
    stokes.SetParams(u.Direction, u.Height, u.Length);
    LabelWavePeriod[w]->SetCaption(FixedText(stokes.Period(), 1) + " s");
    CheckBoxWave[w]->SetChecked(u.Active);
    // Metres become the user's depth unit here, and StoreEnvironment converts them back with the
    // units swapped.
    EditWaveHeight[w]->SetValue(Converted(u.Height, kMetre, FDepthUnit));
    EditWaveLength[w]->SetValue(Converted(u.Length, kMetre, FDepthUnit));
    EditWaveDirection[w]->SetValue(WrapAngle(u.Direction) / kDegree);
  }
  for (TLabel* l : LabelWaveUnits) l->SetCaption(depthUnit);
}

QImage TFrameEnvironment::CloudPreview(uint8_t CloudType) {
  // The type is padded to three digits: type 2 reads cloud002.tga.
  const std::string file = ProgramFile(::Format("resource\\environment\\cloud%.3d.tga", int(CloudType)));
  TTarga targa;
  try {
    targa.LoadFromFile(file);
  } catch (const std::exception& e) {
    // Shown empty: the page works without its picture.
    std::fprintf(stderr, "The cloud preview %s could not be read: %s\n", file.c_str(), e.what());
    // A null image, which ShowClouds recognises and turns into an empty icon.
    return {};
  }
  // This format carries no alpha, so the blending with the sky has to be done pixel by pixel
  // below.
  QImage image(targa.Width(), targa.Height(), QImage::Format_RGB32);
  const int bytes = PixelFmtBytes(targa.PixelFormat(), 1);
  for (int y = 0; y < targa.Height(); ++y) {
    const uint8_t* row = targa.Scanline(y);
    for (int x = 0; x < targa.Width(); ++x) {
      // The cloud's alpha over a sky blue; the cloud is white.
      double a = 1;
      // A 32-bit pixel has its alpha in the fourth byte, and an 8-bit pixel is itself the alpha.
      // For other formats a stays 1 and the pixel comes out white.
      if (targa.PixelFormat() == pfmtA8R8G8B8) a = row[x * 4 + 3] / 255.0;
      else if (targa.PixelFormat() == pfmt8Bit) a = row[x] / 255.0;
      else if (bytes >= 3) a = 1;
      // Linear mix of the sky (75, 175, 225) and white: a = 0 leaves the sky, and a = 0.5 gives
      // (165, 215, 240).
      const int r = static_cast<int>(std::lround(75 * (1 - a) + 255 * a));
      const int g = static_cast<int>(std::lround(175 * (1 - a) + 255 * a));
      const int b = static_cast<int>(std::lround(225 * (1 - a) + 255 * a));
      image.setPixel(x, y, qRgb(r, g, b));
    }
  }
  return image;
}

void TFrameEnvironment::ShowClouds() {
  TShowing showing(FShowing);
  const bool feet = FDepthUnit == kFoot;
  // The limits are in the unit the box displays and are set before its value further down.
  EditCloudsAltitude->SetMin(feet ? 300 : 100);
  EditCloudsAltitude->SetMax(feet ? 21000 : 7500);
  // Rebuilding the list loses the choice, so it is put back afterwards; it matters when no layer
  // is selected and the method returns early.
  const int type = ComboboxCloudsType->ItemIndex();
  ComboboxCloudsType->Items().Clear();
  for (int t = 0; t < kOfferedCloudTypes; ++t) ComboboxCloudsType->Items().Add("Cloud " + std::to_string(t));
  ComboboxCloudsType->SetItemIndex(type);
  // The ticks come from FClouds, so a handler must update that array before it gets here, or the
  // user's tick is undone.
  for (int i = 0; i < 4; ++i) ListviewClouds->SetChecked(i, FClouds[size_t(i)].Visible);
  const int node = ListviewClouds->ItemIndex();
  // Without a selected layer the altitude and the picture stay as they are.
  if (node < 0 || node > 3) return;
  const TCloudNode& n = FClouds[size_t(node)];
  // The session may hold a type beyond those offered; type 6, for example, is shown as the last
  // entry, "Cloud 3".
  ComboboxCloudsType->SetItemIndex(std::min<int>(n.CloudType, kOfferedCloudTypes - 1));
  EditCloudsAltitude->SetValue(Converted(n.Altitude, kMetre, FDepthUnit));
  LabelCloudsAltitudeUnit->SetCaption(UnitText(FDepthUnit));
  // The picture takes its type from the session, while the boxes above use FClouds. The handlers
  // therefore call Changed first, so that both can agree.
  const QImage preview = CloudPreview(FSession->CloudLayers[size_t(node)].CloudType);
  ImageCloudsPreview->SetPicture(preview.isNull() ? TIcon() : TIcon(QIcon(QPixmap::fromImage(preview))));
}

// ---- storing

void TFrameEnvironment::StoreEnvironment(TMultiplayerSession& Session) const {
  // Date and time.
  double dateTime = 0;
  // Fields that do not form a valid date leave the session's old DateTime in place.
  if (kvlib::TryEncodeDateTime(FYear, FMonth, FDay, FHour, FMinute, FSecond, 0, dateTime)) Session.DateTime = dateTime;
  // With no button checked the mode falls back to 0, user defined.
  Session.TimeType = RadioButtonTimeSystem->Checked() ? 1 : RadioButtonTimeFixed->Checked() ? 2 : 0;
  // Wind.
  Session.SetWindDirection(static_cast<float>(WindRzFromPosition(TrackBarWindDir->Position())));
  // The stored period is one of the table's steps, so a value between two steps is replaced by the
  // one the slider stands on.
  Session.WindDirectionPeriod = kTimeScales[size_t(TrackBarWindDirScale->Position())];
  Session.WindDirectionVar = static_cast<float>(TrackBarWindDirVar->Position() * kDegree);
  Session.WindSpeedAvg = static_cast<float>(WindSpeedFromPosition(TrackBarWindSpeedDir->Position()));
  Session.WindSpeedPeriod = kTimeScales[size_t(TrackBarWindSpeedScale->Position())];
  // Back from half metres per second: position 5 is 2.5 m/s.
  Session.WindSpeedVar = static_cast<float>(TrackBarWindSpeedVar->Position() * 0.5);
  // Water and waves; the breaking stays.
  Session.WaterTemperature = static_cast<float>(TrackBarWaterTemp->Position() + 273.16);
  Session.WaterDirection = static_cast<float>(TrackBarCurrentDirection->Position() * kDegree);
  Session.WaterSpeed = static_cast<float>(TrackBarCurrentSpeed->Position() / 10.0);
  // Here the fallback is 1, automatic, and not 0 as for the time type.
  Session.WaveMode = RadioButtonWaveNone->Checked() ? 0 : RadioButtonWaveUser->Checked() ? 2 : 1;
  Session.AutoAngle = static_cast<float>(TrackBarWaveAutoAngle->Position() * kDegree);
  // Position 35 becomes 0.35; the slopes use the same hundredths.
  Session.AutoDev1 = TrackBarWaveAutoDev[0]->Position() / 100.0f;
  Session.AutoSlope1 = TrackBarWaveAutoSlope[0]->Position() / 100.0f;
  Session.AutoDev2 = TrackBarWaveAutoDev[1]->Position() / 100.0f;
  Session.AutoSlope2 = TrackBarWaveAutoSlope[1]->Position() / 100.0f;
  for (size_t w = 0; w < 5; ++w) {
    TSessionUserWave& u = Session.UserWaves[w];
    u.Active = CheckBoxWave[w]->Checked();
    // The box is in the user's depth unit and the session in metres, so FDepthUnit must still be
    // the unit the box was filled with.
    u.Height = static_cast<float>(Converted(EditWaveHeight[w]->Value(), FDepthUnit, kMetre));
    u.Length = static_cast<float>(Converted(EditWaveLength[w]->Value(), FDepthUnit, kMetre));
    u.Direction = static_cast<float>(EditWaveDirection[w]->Value() * kDegree);
  }
  // Atmosphere.
  Session.AirVisibility = static_cast<float>(Converted(FVisibility, FDistanceUnit, kMetre));
  Session.AirPressureDelta = static_cast<float>(AirPressureFromPosition(TrackBarAirPressure->Position()));
  Session.AirTemperature = static_cast<float>(TrackBarAirTemp->Position() + 273.16);
  // Taken from FClouds because the altitude and type boxes show just the selected layer, while all
  // four have to be stored.
  for (size_t i = 0; i < 4; ++i) {
    Session.CloudLayers[i].Height = FClouds[i].Altitude;
    Session.CloudLayers[i].CloudType = FClouds[i].CloudType;
    Session.CloudLayers[i].Visible = FClouds[i].Visible;
  }
}

// ---- handlers: the change reaches the session first, then it is shown

void TFrameEnvironment::OnUpdateDateTimeTime(TObject*) {
  // The Show methods move this slider too. Without the check such a move would come back as a
  // user's change and start another redraw.
  if (FShowing) return;
  // Position 165 is 825 minutes, so 13:45; the seconds restart at zero.
  const int m = TrackBarTime->Position() * 5;
  FHour = m / 60;
  FMinute = m % 60;
  FSecond = 0;
  Changed();
  ShowDateTime();
}

void TFrameEnvironment::OnUpdateDateTimeDate(TObject*) {
  if (FShowing) return;
  double first = 0;
  if (kvlib::TryEncodeDate(FYear, 1, 1, first)) {
    int ms = 0, h = 0, mi = 0, s = 0;
    // Only the date goes into the fields. The hour, minute and second land in locals, since a
    // whole day number would otherwise set the time to midnight. Position 59 is 1 March in a
    // common year and 29 February in a leap year.
    kvlib::DecodeDateTime(first + TrackBarDate->Position(), FYear, FMonth, FDay, h, mi, s, ms);
  }
  Changed();
  ShowDateTime();
}

void TFrameEnvironment::OnUpdateDateTimeYear(TObject*) {
  if (FShowing) return;
  FYear = FFirstYear + TrackBarYear->Position();
  {
    // The day of the year stays, within the new year's days.
    TShowing showing(FShowing);
    // The guard keeps a position change caused by the new range from running OnUpdateDateTimeDate
    // in the middle of this one.
    TrackBarDate->SetRange(0, DaysInYear(FYear) - 1);
  }
  double first = 0;
  if (kvlib::TryEncodeDate(FYear, 1, 1, first)) {
    int ms = 0, h = 0, mi = 0, s = 0;
    // The day number is kept, not the month and day: 1 March 2023 is day 59, which in 2024 is 29
    // February.
    kvlib::DecodeDateTime(first + TrackBarDate->Position(), FYear, FMonth, FDay, h, mi, s, ms);
  }
  Changed();
  ShowDateTime();
}

void TFrameEnvironment::OnUpdateTimeType(TObject*) {
  if (FShowing) return;
  // No field changes here: the new mode exists only in the buttons until the callback stores it,
  // and ShowDateTime then reads it from the session.
  Changed();
  ShowDateTime();
}

// Only refreshes the display; it does not call Changed, so the ticks do not notify the owner.
void TFrameEnvironment::OnUpdateTimer(TObject*) { ShowDateTime(); }

void TFrameEnvironment::OnUpdateWeather(TObject* Sender) {
  if (FShowing) return;
  // Must precede ShowWeather, which sets the sliders from the session and would otherwise move the
  // user's slider back.
  Changed();
  ShowWeather();
  // The automatic waves follow the wind speed.
  if (Sender == TrackBarWindSpeedDir) ShowWaves();
}

void TFrameEnvironment::OnUpdateVisibility(TObject*) {
  if (FShowing) return;
  // Set before Changed, because StoreEnvironment takes the visibility from this field and not from
  // the slider.
  FVisibility = static_cast<float>(VisibilityStep(TrackBarVisibility->Position(), FDistanceUnit));
  Changed();
  ShowWeather();
}

// Serves the mode buttons, the automatic sliders and the user wave boxes alike; StoreEnvironment
// reads them all again, so the sender does not matter.
void TFrameEnvironment::OnUpdateWave(TObject*) {
  if (FShowing) return;
  Changed();
  ShowWaves();
}

void TFrameEnvironment::OnUpdateClouds(TObject*) {
  if (FShowing) return;
  const int node = ListviewClouds->ItemIndex();
  // With no layer selected nothing is edited, but the owner is still notified and the page
  // redrawn.
  if (node >= 0 && node < 4) {
    TCloudNode& n = FClouds[size_t(node)];
    n.Altitude = static_cast<float>(Converted(EditCloudsAltitude->Value(), FDepthUnit, kMetre));
    // An empty choice has index -1, which the cast would turn into 255; it is stored as type 0
    // instead.
    n.CloudType = static_cast<uint8_t>(std::max(0, ComboboxCloudsType->ItemIndex()));
    n.Visible = ListviewClouds->Checked(node);
  }
  Changed();
  ShowClouds();
}

void TFrameEnvironment::ListviewCloudsChecked(TObject*) {
  if (FShowing) return;
  const int node = ListviewClouds->ItemIndex();
  // Touches only the tick, so the altitude and type of the layer do not pass through their boxes'
  // rounding.
  if (node >= 0 && node < 4) FClouds[size_t(node)].Visible = ListviewClouds->Checked(node);
  Changed();
  ShowClouds();
}

void TFrameEnvironment::OnCloudSelect(TObject*) {
  // Selecting a layer changes no data, so the boxes are refilled without a call to Changed.
  if (FConstructing || FShowing) return;
  ShowClouds();
}

void TFrameEnvironment::ButtonDefaultsClick(TObject*) {
  // Written straight into the session. Changed is not called, because the controls still hold the
  // old waves and a StoreEnvironment at this point would write them back over the defaults.
  FSession->UserWaves[0] = {0.25f, 15, 0, true};
  // The 0.34906584 is 20 degrees in radians.
  FSession->UserWaves[1] = {0.25f, 20, 0.34906584f, true};
  for (size_t w = 2; w < 5; ++w) FSession->UserWaves[w] = {0, 10, 0, false};
  // The session changed: it must be offered for saving.
  FSession->Modified = true;
  // Loads the defaults into the controls, so the next StoreEnvironment writes these same waves.
  ShowWaves();
}

void TFrameEnvironment::UpdateTexts() {
  namespace S = StrServer;
  LabelHeader->SetCaption(LangText(S::EnvironmentSettings));
  TabTime->SetCaption(LangText(S::Time));
  TabWind->SetCaption(LangText(S::Wind));
  TabWaves->SetCaption(LangText(S::Waves));
  TabWater->SetCaption(LangText(S::Current));
  TabAtmosphere->SetCaption(LangText(S::Atmosphere));
  LabelYear->SetCaption(LangText(S::Year));
  LabelDate->SetCaption(LangText(S::Date));
  LabelTime->SetCaption(LangText(S::Time));
  RadioButtonTimeUser->SetCaption(LangText(S::UserDefined));
  RadioButtonTimeSystem->SetCaption(LangText(S::SystemTime));
  RadioButtonTimeFixed->SetCaption(LangText(S::Fixed));
  LabelWindDirectionHeader->SetCaption(LangText(S::Direction));
  LabelWindSpeedHeader->SetCaption(LangText(S::Speed));
  // In the order of LabelWindRows: entries 0 to 2 belong to the direction block, 3 to 5 to the
  // speed block.
  const std::string rows[6] = {LangText(S::Direction) + ":", LangText(S::Variation), LangText(S::Timescale) + ":",
                               LangText(S::Speed) + ":",     LangText(S::Variation), LangText(S::Timescale) + ":"};
  for (size_t i = 0; i < 6; ++i) LabelWindRows[i]->SetCaption(rows[i]);
  RadioButtonWaveNone->SetCaption(LangText(KvStrings::LabelNone));
  RadioButtonWaveAuto->SetCaption(LangText(S::Automatic));
  RadioButtonWaveUser->SetCaption(LangText(S::UserDefined));
  LabelAutoAngle->SetCaption(LangText(S::Angle));
  for (size_t w = 0; w < 2; ++w) {
    LabelAutoWave[w]->SetCaption(LangText(S::Wave) + " " + std::to_string(w + 1));
    LabelAutoDev[w]->SetCaption(LangText(S::Development) + ":");
    LabelAutoSlope[w]->SetCaption(LangText(S::Slope) + ":");
  }
  // Must follow the column order of the user wave table built in BuildWavesTab.
  const TLangText* columns[5] = {&S::Enabled, &S::Height, &S::Length, &S::Period, &S::Direction};
  for (size_t c = 0; c < 5; ++c) LabelUserColumns[c]->SetCaption(LangText(*columns[c]));
  for (size_t w = 0; w < 5; ++w) CheckBoxWave[w]->SetCaption(LangText(S::Wave) + " " + std::to_string(w + 1));
  ButtonDefaults->SetCaption(LangText(S::Default));
  LabelCurrentHeader->SetCaption(LangText(S::Current));
  LabelCurrentSpeedRow->SetCaption(LangText(S::Speed) + ":");
  LabelCurrentDirectionRow->SetCaption(LangText(S::Direction) + ":");
  LabelWaterTempRow->SetCaption(LangText(S::Temperature) + ":");
  LabelWaterHeader->SetCaption(LangText(S::Water));
  LabelAirHeader->SetCaption(LangText(S::Air));
  LabelAirPressureRow->SetCaption(LangText(S::AirPressure) + ":");
  LabelAirTempRow->SetCaption(LangText(S::Temperature) + ":");
  LabelCloudsAltitudeRow->SetCaption(LangText(S::Altitude) + ":");
  LabelCloudsTypeRow->SetCaption(LangText(S::CloudType) + ":");
  LabelCloudsHeader->SetCaption(LangText(S::Clouds));
  LabelVisibilityHeader->SetCaption(LangText(S::Visibility));
  for (int i = 0; i < ListviewClouds->Count(); ++i)
    ListviewClouds->SetItem(i, LangText(S::Layer) + " " + std::to_string(i + 1));
  // The simulation date and time captions contain translated words, so they are written again with
  // the new texts.
  ShowDateTime();
}
