// The environment page on Qt's offscreen platform over a session of its
// own: showing never writes the session, each slider's edge cases, the
// system time, leap years, the automatic and user waves, the clouds, and
// the visibility, wind and temperatures under the metric, nautical and US
// units.
#include "server/app/frm_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFocusEvent>
#include <cmath>
#include <numbers>

#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/check_list_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/track_bar.h"
#include "platform/vcl/vcl_testing.h"
#include "server/app/number_edit.h"
#include "server/multiplayer_session.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Leaves an edit as the focus moving away does.
void Leave(TControl* edit) {
  // sendEvent delivers the event before it returns and does not take ownership of it, so it may
  // live on the stack and the edit's handlers have run when Leave comes back. It goes straight to
  // the control's handle, so no other control has to take the focus.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit->Handle(), &out);
}

// Session is a member and Page only points at it, so one test can open several pages in turn over
// the same session. Session is declared before Page and therefore outlives it.
struct EnvironmentPage : ::testing::Test {
  TProgInfo* Info = nullptr;
  TMultiplayerSession Session{ServerApplicationGUID};
  int Changes = 0;
  std::unique_ptr<TFrameEnvironment> Page;

  void SetUp() override {
    KvUnitsInitialize();
    SetLanguage(lngEnglish);
    // The process id and the test's name make the key unique, so unit preferences written by one
    // test are not read by another or by a parallel run.
    SetMainRegistryKeys("Ondrevik Helm Environment Page Test " + std::to_string(::getpid()) + " " +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                        "1");
    Info = new TProgInfo("Ondrevik Helm", TGUID{}, 0x01000000, false, 0);
    Info->ProgramFolder = std::string(KV_SOURCE_DIR) + "/content/";
    SetProgInfo(Info);
  }
  void TearDown() override {
    // The page goes first, while the program info it was built under is still set; the global
    // pointer is then cleared before its object is deleted.
    Page.reset();
    SetProgInfo(nullptr);
    delete Info;
  }
  // The page, with the main window's part: a change stores every value.
  TFrameEnvironment& Open(uint32_t distance = 0x6800E, uint32_t depth = 0x6800B, uint32_t velocity = 0x9800B,
                          uint32_t temperature = 0x110000) {
    // The preferences must be written before ReadUnits fetches them, and SetVisibility needs the
    // distance unit that ReadUnits sets. The last two codes are mass and volume, fixed here at
    // kilograms and litres.
    WriteUnitPreferences(distance, depth, velocity, temperature, 0xB800E, 0x80003);
    Page = std::make_unique<TFrameEnvironment>(nullptr, TNotifyEvent(MakeDelegate<&EnvironmentPage::Changed>(this)),
                                               &Session);
    Page->ReadUnits();
    Page->SetVisibility();
    Page->ShowEnvironment();
    return *Page;
  }
  // Page is assigned only after the constructor returns, so this relies on the page reporting no
  // change while it is being built.
  void Changed(TObject*) {
    ++Changes;
    Session.Modified = true;
    Page->StoreEnvironment(Session);
  }
};

}  // namespace

TEST_F(EnvironmentPage, ShowingASessionNeverWritesIt) {
  // Slider position p stands for e^(p/10) - 1 m/s. 6.4 lies between two steps: position 20 gives
  // 6.389, so writing the shown position back would alter the session and be noticed.
  Session.WindSpeedAvg = 6.4f;
  Session.AirVisibility = 3100;
  Session.WindDirectionPeriod = 61;
  Session.UserWaves[0] = {0.3f, 12.34f, 0.5f, true};
  Session.CloudLayers[2] = {1234, 2, true};
  Session.TimeType = 1;
  Session.Modified = false;
  // Nautical miles, feet, knots and Fahrenheit, so that the shown values also go through a unit
  // conversion.
  TFrameEnvironment& page = Open(0x60006, 0x60002, 0x90002, 0x110001);
  page.ShowEnvironment();
  page.SetDateTime(40000.5);
  // Calls the timer's handler directly instead of waiting for a tick; time type 1 is system time,
  // the mode in which the page follows the clock.
  page.Timer->OnTimer(page.Timer);
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(Session.Modified);
  EXPECT_FLOAT_EQ(Session.WindSpeedAvg, 6.4f);
  EXPECT_FLOAT_EQ(Session.AirVisibility, 3100);
  EXPECT_FLOAT_EQ(Session.UserWaves[0].Length, 12.34f);
  // ln(6.4 + 1) * 10 is 20.01, which rounds to 20.
  EXPECT_EQ(page.TrackBarWindSpeedDir->Position(), 20);
  EXPECT_EQ(page.TrackBarWindDirScale->Position(), 14);
}

TEST_F(EnvironmentPage, TheTimeSlidersSetDateAndTime) {
  TFrameEnvironment& page = Open();
  // The slider counts steps of five minutes: 287 * 5 = 1435 minutes, which is 23:55, the last step
  // of the day.
  page.TrackBarTime->SetPosition(287);
  EXPECT_EQ(page.Hour(), 23);
  EXPECT_EQ(page.Minute(), 55);
  EXPECT_EQ(page.Second(), 0);
  EXPECT_EQ(Changes, 1);
  EXPECT_NE(page.LabelSimulationTime->Caption().find(" 23:55:00"), std::string::npos);
  page.TrackBarYear->SetPosition(30);
  EXPECT_EQ(page.Year(), page.FirstYear() + 30);

  // From the last day of a leap year to a common year: the day of the year
  // is clamped to the new year's last day.
  int leap = page.FirstYear();
  while (!(leap % 4 == 0 && (leap % 100 != 0 || leap % 400 == 0))) ++leap;
  // The loop above stops at the first leap year the slider offers; from 1990 that would be 1992.
  // Date positions count from 0, so 365 is the 366th day, 31 December.
  page.TrackBarYear->SetPosition(leap - page.FirstYear());
  page.TrackBarDate->SetPosition(365);
  EXPECT_EQ(page.Month(), 12);
  EXPECT_EQ(page.Day(), 31);
  page.TrackBarYear->SetPosition(leap + 1 - page.FirstYear());
  // The slider's range must shrink with the year: a common year ends at position 364.
  EXPECT_EQ(page.TrackBarDate->Max(), 364);
  EXPECT_EQ(page.Year(), leap + 1);
  EXPECT_EQ(page.Month(), 12);
  EXPECT_EQ(page.Day(), 31);
  int y = 0, m = 0, d = 0;
  // Decodes the session's own date, to show that the clamped date was stored and not merely
  // displayed.
  kvlib::DecodeDate(Session.DateTime, y, m, d);
  EXPECT_EQ(y, leap + 1);

  // System time: the sliders rest and the clock is followed.
  page.RadioButtonTimeSystem->SetChecked(true);
  EXPECT_EQ(Session.TimeType, 1);
  EXPECT_FALSE(page.TrackBarDate->Enabled());
  EXPECT_FALSE(page.TrackBarTime->Enabled());
  EXPECT_TRUE(page.Timer->Enabled());
  page.RadioButtonTimeFixed->SetChecked(true);
  EXPECT_EQ(Session.TimeType, 2);
  EXPECT_TRUE(page.TrackBarTime->Enabled());
  EXPECT_FALSE(page.Timer->Enabled());

  // A year outside the slider shows its nearest end.
  page.SetDateTime(1000.0);
  // 1000 days after 30 December 1899 fall in 1902, before the slider's first year.
  EXPECT_EQ(page.TrackBarYear->Position(), 0);
}

TEST_F(EnvironmentPage, WindWaterAndAirFollowTheirSliders) {
  Session.WindDirectionAvg = float(kPi / 2);
  Session.AirPressureDelta = 0;
  TFrameEnvironment& page = Open();
  // The session holds the direction the wind blows to, the page the one it comes from: 90 degrees
  // becomes 270, and at two degrees a step that is position 135.
  EXPECT_EQ(page.TrackBarWindDir->Position(), 135);
  EXPECT_EQ(page.LabelWindDir->Caption(), "270\xBA (W)");
  // Position 40 is no deviation from the base pressure, and position 0 is -20000 Pa, as a row
  // below checks.
  EXPECT_EQ(page.TrackBarAirPressure->Position(), 40);
  EXPECT_EQ(page.LabelAirPressure->Caption(), "1013 mbar");
  EXPECT_EQ(page.TrackBarVisibility->Position(), 17);
  EXPECT_EQ(page.LabelVisibility->Caption(), "3.00 km");
  // The member pointer lets one loop check any float field of the session. Wind speed follows
  // e^(p/10) - 1, so 10 gives 1.718 and 36 gives 35.598; temperatures are stored in kelvin as
  // degrees Celsius plus 273.16.
  struct TCase {
    TTrackBar* Bar;
    int Position;
    float TMultiplayerSession::*Field;
    double Value;
  } const cases[] = {
      {page.TrackBarWindSpeedDir, 0, &TMultiplayerSession::WindSpeedAvg, 0},
      {page.TrackBarWindSpeedDir, 10, &TMultiplayerSession::WindSpeedAvg, 1.718},
      {page.TrackBarWindSpeedDir, 36, &TMultiplayerSession::WindSpeedAvg, 35.598},
      {page.TrackBarWindSpeedVar, 3, &TMultiplayerSession::WindSpeedVar, 1.5},
      {page.TrackBarWindDirScale, 30, &TMultiplayerSession::WindDirectionPeriod, 600},
      {page.TrackBarCurrentSpeed, 25, &TMultiplayerSession::WaterSpeed, 2.5},
      {page.TrackBarWaterTemp, 20, &TMultiplayerSession::WaterTemperature, 293.16},
      {page.TrackBarAirTemp, -50, &TMultiplayerSession::AirTemperature, 223.16},
      {page.TrackBarAirPressure, 0, &TMultiplayerSession::AirPressureDelta, -20000},
      {page.TrackBarVisibility, 0, &TMultiplayerSession::AirVisibility, 100},
  };
  for (const TCase& c : cases) {
    // If the slider already stands at the wanted position it first moves one step away, so that
    // the next call is a real move and the handler stores the value.
    c.Bar->SetPosition(c.Position == c.Bar->Position() ? c.Position + 1 : c.Position);
    c.Bar->SetPosition(c.Position);
    EXPECT_NEAR(Session.*c.Field, c.Value, 0.002) << c.Bar->Name() << " " << c.Position;
  }
  // The third row left the wind slider at 36 and no later row moves it.
  EXPECT_EQ(page.LabelWindSpeed->Caption(), "35.6 m/s (12 bft)");
  // The automatic waves follow the wind.
  EXPECT_NE(page.LabelWaveAutoHeight[0]->Caption(), "Height: 0.00 m");
}

TEST_F(EnvironmentPage, NauticalAndUSUnitsShowTheirOwnSteps) {
  Session.AirVisibility = 3000;
  Session.WindSpeedAvg = 10;
  Session.AirTemperature = 293.16f;
  {
    // Each page has its own block because the second Open destroys the first page, and a reference
    // to it would dangle.
    TFrameEnvironment& page = Open(0x60006, 0x6800B, 0x90002, 0x110000);
    // 3000 m is 1.62 nm, so the label shows a step of the slider and not the exact value.
    EXPECT_EQ(page.LabelVisibility->Caption(), "1.75 nm");
    // 10 m/s is 19.44 kn. The nearest slider step, 24, would be 10.02 m/s and read 19.5, so the
    // label comes from the session's value.
    EXPECT_EQ(page.LabelWindSpeed->Caption(), "19.4 kn (5 bft)");
    // Moving the slider stores the step in metres.
    page.TrackBarVisibility->SetPosition(14);
    EXPECT_NEAR(Session.AirVisibility, 1852, 0.5);
  }
  {
    TFrameEnvironment& page = Open(0x60005, 0x60002, 0x90001, 0x110001);
    // 293.16 K is 20 degrees Celsius, and 20 * 1.8 + 32 = 68.
    EXPECT_EQ(page.LabelAirTemp->Caption(), "68 \xBA F");
    EXPECT_EQ(page.LabelWindSpeed->Caption(), "22.4 mph (5 bft)");
    EXPECT_EQ(page.LabelWaveUnits[0]->Caption(), "ft");
  }
}

TEST_F(EnvironmentPage, WavesAndCloudsKeepTheirEditsInRange) {
  Session.WaveMode = 2;
  TFrameEnvironment& page = Open(0x6800E, 0x60002);
  EXPECT_TRUE(page.PanelWaveUser->Visible());
  EXPECT_FALSE(page.PanelWaveAuto->Visible());
  // A wave length typed as 0 becomes the edit's minimum, 1 (ft here).
  page.EditWaveLength[1]->SetText("");
  page.EditWaveLength[1]->TypeKey('0');
  Leave(page.EditWaveLength[1]);
  EXPECT_NEAR(double(page.EditWaveLength[1]->Value()), 1, 1e-4);
  // The minimum applies in the display unit, so the session receives one foot in metres.
  EXPECT_NEAR(Session.UserWaves[1].Length, 0.3048, 1e-4);
  // The defaults: two waves, marked for saving, without a change call.
  Session.Modified = false;
  // The edit above has already counted as a change, so the counter is compared with its present
  // value and not with 0.
  const int changes = Changes;
  page.ButtonDefaults->Click();
  EXPECT_TRUE(Session.Modified);
  EXPECT_EQ(Changes, changes);
  EXPECT_TRUE(Session.UserWaves[1].Active);
  EXPECT_FLOAT_EQ(Session.UserWaves[1].Length, 20);
  EXPECT_TRUE(page.CheckBoxWave[1]->Checked());
  EXPECT_FALSE(page.CheckBoxWave[2]->Checked());
  EXPECT_NE(page.LabelWavePeriod[0]->Caption(), "0.0 s");

  // Cloud altitudes in feet: 300..21000; a typed 50 becomes 300.
  page.ListviewClouds->SetItemIndex(1);
  // With row 1 selected, the altitude edit and the type list act on cloud layer 1.
  page.EditCloudsAltitude->SetText("");
  for (char c : std::string("50")) page.EditCloudsAltitude->TypeKey(c);
  Leave(page.EditCloudsAltitude);
  EXPECT_NEAR(double(page.EditCloudsAltitude->Value()), 300, 1e-3);
  // 300 ft * 0.3048 = 91.44 m.
  EXPECT_NEAR(Session.CloudLayers[1].Height, 91.44, 0.01);
  page.ListviewClouds->ClickCheck(1);
  EXPECT_TRUE(Session.CloudLayers[1].Visible);
  page.ComboboxCloudsType->SetItemIndex(3);
  // The index in the type list is itself the stored cloud type.
  EXPECT_EQ(Session.CloudLayers[1].CloudType, 3);
  EXPECT_EQ(page.ComboboxCloudsType->Items()[3], "Cloud 3");
  // The delivered preview shows.
  EXPECT_FALSE(page.ImageCloudsPreview->Picture().Empty());
  EXPECT_FALSE(TFrameEnvironment::CloudPreview(0).isNull());
}
