// The status bar without a device, over an 800 × 600 desktop stand-in: the
// camera labels for each kind of tracker, the rudder label and marker, the
// mooring icons, the time of day, the control-mode picture and the three
// buttons; and the simulator's desktop set-up that puts the bar and the
// steering wheel on a desktop and answers their buttons outside a
// demonstration.
#include "simulator/d2d_status_bar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/replay_testing.h"
#include "boat/bollards.h"
#include "boat/crew_tracker.h"
#include "boat/jet_drive.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "environment/ext_scene.h"
#include "environment/loop_clock_link.h"
#include "environment/scenery.h"
#include "environment/sim_clock.h"
#include "environment/testing/manual_clock_source.h"
#include "foundation/format_settings.h"
#include "foundation/ini_file.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "instruments/engine_instrument.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_track_bar.h"
#include "overlaygui/d2d_widget_desk.h"
#include "simulator/boat_sim.h"
#include "simulator/core_registrations.h"
#include "simulator/d2d_steering_wheel.h"
#include "simulator/gui_skin.h"
#include "simulator/sim_desktop.h"

namespace fs = std::filesystem;
namespace P = StatusBarPictures;

namespace {

// LoadSkiff asks the simulator for this boat, so it must match the Skiff folder that
// SetUpTestSuite copies into the boats folder.
constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr double kPi = 3.141592653589793;

// The label texts as the bar must write them, computed apart from it.
std::string Deg(double Radians) {
  char s[32];
  // The degree sign is the single byte 0xBA, so label texts are compared as single-byte text, not
  // UTF-8. 0.3 rad is 17.188 degrees and gives "17.2" and the sign.
  std::snprintf(s, sizeof s, "%.1f\xBA", Radians * 180.0 / kPi);
  return s;
}

TGUID Guid(const char* Text) {
  TGUID g{};
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value: a
  // text that doesn't parse marks the test failed and g is still returned.
  EXPECT_TRUE(TryStrToGUID(Text, g));
  return g;
}

// Fixture for the bar in run mode 0. The folders and class registrations are made once for the
// suite; the simulator, the skin and the bar are new for each test. The bar keeps plain pointers
// to the boat and scene it is given, so a test that passes it something shorter-lived than the
// fixture has to take it back before that object goes.
class StatusBar : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process number in the name keeps test processes that run side by side out of each
    // other's folders.
    Root = fs::temp_directory_path() / ("kv_status_bar_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same number would otherwise make the copy below
    // fail on files that exist.
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);
    // Comes after the two XDG variables are redirected, so that settings stored by the tests land
    // under Root and not among the user's own.
    SetMainRegistryKeys("Status bar test", "1.0");
    fs::create_directories(Root / "program/boats");
    fs::copy(fs::path(KV_SOURCE_DIR) / "content/boats/Skiff", Root / "program/boats/Skiff",
             fs::copy_options::recursive);
    RegisterSimulatorCoreClasses();
  }
  static void TearDownTestSuite() { fs::remove_all(Root); }

  void SetUp() override {
    TBoatSimFiles files;
    files.BoatsFolder = (Root / "program/boats/").string();
    // Only a name: this folder is never created, as no test here loads a scenery.
    files.SceneriesFolder = (Root / "program/sceneries/").string();
    Sim = std::make_unique<TBoatSim>(nullptr, 0, nullptr, files);
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    // The bar takes its width and its bottom edge from its parent, so the desk needs its size
    // before the bar is put on it.
    Desk.SetBounds(0, 0, 800, 600);
    // No simulation loop and no devices: the tests read the bar through its text and picture
    // getters and nothing is drawn. Without a loop, the bar's clock can come only from the scene.
    Bar = new TD2DStatusBar(nullptr, 5, Skin, "/skin/statusbar.tga", 0, nullptr, nullptr, nullptr);
    Bar->SetParent(&Desk);
    Bar->CreateDeviceObjects();
  }
  void TearDown() override {
    // The bar goes before the simulator, whose boat and scene it may still point to.
    delete Bar;
    Sim.reset();
  }
  TBoat* LoadSkiff() {
    TKorvaalIniFile empty("", true);
    TBoat* boat = Sim->LoadBoat(Guid(kSkiffGUID), "", 10, 20, 0.5, 0, &empty);
    // A failed load is reported here, but null is still returned, so callers assert on the pointer
    // before they use it.
    EXPECT_NE(boat, nullptr);
    return boat;
  }
  TCamera* Camera() { return Sim->Scene()->Camera(); }

  static inline fs::path Root;
  std::unique_ptr<TBoatSim> Sim;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  // A plain control without devices in place of the real desktop; only its bounds and its role as
  // parent matter.
  TD2DControl Desk{nullptr, nullptr, nullptr};
  // Created in SetUp and deleted by hand in TearDown, ahead of the members above.
  TD2DStatusBar* Bar = nullptr;
};

TEST_F(StatusBar, SpansTheBottomOfItsParentAndShowsDashesWithoutBoatOrScene) {
  EXPECT_EQ(Bar->Left(), 0);
  // 600 − 30 = 570.
  EXPECT_EQ(Bar->Top(), 600 - kStatusBarHeight);
  EXPECT_EQ(Bar->Width(), 800);
  EXPECT_EQ(Bar->Height(), kStatusBarHeight);
  for (const std::string* text : {&Bar->FieldOfViewText(), &Bar->PitchText(), &Bar->YawText(), &Bar->DistanceText(),
                                  &Bar->RudderText(), &Bar->TimeText()})
    EXPECT_EQ(*text, "---");
  EXPECT_EQ(Bar->ControlModePicture(), P::ControlDefault);
  // The picture names don't map one to one to icons: Icon1 and Icon3On belong to the mooring
  // lines, Icon2 to the ignition, and Icon3 also serves the bottom contact.
  EXPECT_EQ(Bar->MooringLinesIcon(), P::Icon1Off);
  EXPECT_EQ(Bar->IgnitionIcon(), P::Icon2Off);
  // Without a boat the marker stands at the middle of its panel.
  const TD2DPanel* marker = Bar->MarkerPanel();
  // Each Left() counts from the control's own parent, so the two are added to reach the bar's
  // coordinates; 54 is the marker's place in its panel at angle 0.
  EXPECT_EQ(Bar->MarkerX(), marker->ParentControl()->Left() + marker->Left() + 54);
  // Every control stays inside the bar.
  for (int32_t i = 0; i < Bar->ControlCount(); ++i) {
    const TD2DControl* c = Bar->GetControl(i);
    EXPECT_GE(c->Left(), 0);
    EXPECT_LE(c->Left() + c->Width(), Bar->Width()) << i;
    EXPECT_LE(c->Top() + c->Height(), Bar->Height()) << i;
  }
}

// The expected angles are worked out from the tracker itself, by kind, and compared with the
// labels; a value that the kind doesn't have must read "---" and not a zero or the number of the
// tracker before it.
TEST_F(StatusBar, CameraLabelsFollowTheKindOfTheActiveTracker) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  Bar->SetScene(Sim->Scene());
  Bar->SetBoat(boat);
  TCamera* camera = Camera();
  ASSERT_NE(camera, nullptr);
  camera->SetFOV(0.7f);
  // One row per tracker, with the labels that show a number for it. The field of view belongs to
  // the camera and shows for all four.
  struct TCase {
    int32_t Tracker;
    bool Pitch, Yaw, Distance;
  } const cases[] = {{kTrackerFree, true, true, false},
                     {kTrackerLookAt, false, true, false},
                     {kTrackerFollowLookAt, true, true, true},
                     {kTrackerFollow, true, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tracker);
    // The call returns the tracker that was really chosen, so a selection that fell back to
    // another one stops the test here.
    ASSERT_EQ(Sim->SelectCameraTracker(camera, c.Tracker), c.Tracker);
    // No frames run in this test and the bar isn't told of a new tracker, so the labels change
    // only through this call.
    Bar->RefreshValues();
    EXPECT_EQ(Bar->FieldOfViewText(), Deg(0.7f));
    TCameraTracker* t = camera->ActiveTracker();
    double pitch = 0, yaw = 0, distance = 0;
    // The casts are tried one after the other; a value that none of them sets stays 0 and is then
    // not compared, since its label is expected to be "---".
    if (auto* f = dynamic_cast<TFollowLookAtTracker*>(t)) pitch = f->Pitch(), yaw = f->Yaw(), distance = f->Distance();
    if (auto* f = dynamic_cast<TFreeTracker*>(t)) pitch = f->Pitch(), yaw = f->Yaw();
    if (auto* l = dynamic_cast<TLookAtTracker*>(t)) {
      ASSERT_NE(l->EyeFrame(), nullptr);
      const TCoord3DDbl e = l->EyeFrame()->WorldPosition(), p = camera->WorldPosition();
      // This tracker gives no yaw to read here, so the test takes the direction from the camera to
      // the watched frame, measured from the x axis towards y: a frame 10 m further along both
      // axes gives 45 degrees.
      yaw = std::atan2(e.y - p.y, e.x - p.x);
    }
    EXPECT_EQ(Bar->PitchText(), c.Pitch ? Deg(pitch) : "---");
    EXPECT_EQ(Bar->YawText(), c.Yaw ? Deg(yaw) : "---");
    // Nothing stored: the nautical units, whose short lengths are feet.
    char feet[32];
    std::snprintf(feet, sizeof feet, "%.1fft", distance / 0.3048);
    EXPECT_EQ(Bar->DistanceText(), c.Distance ? feet : "---");
  }
}

// The camera's distance follows the user's units: in feet or fathoms
// under the nautical units, in metres under the metric ones.
TEST_F(StatusBar, TheCameraDistanceShowsInTheUsersUnitOfLength) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  Bar->SetScene(Sim->Scene());
  Bar->SetBoat(boat);
  ASSERT_EQ(Sim->SelectCameraTracker(Camera(), kTrackerFollow), kTrackerFollow);
  auto* follow = dynamic_cast<TFollowLookAtTracker*>(Camera()->ActiveTracker());
  ASSERT_NE(follow, nullptr);
  // Exactly 100 feet, which is also 16.67 fathoms, so the three units give texts that can't be
  // mistaken for one another.
  follow->SetDistance(30.48);
  struct TCase {
    uint32_t Depth;
    const char* Text;
  } const cases[] = {{0x60002, "100.0ft"}, {0x60004, "16.7fath"}, {0x6800B, "30.5m"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Only the second argument, the depth unit, changes between the cases.
    WriteUnitPreferences(0x60006, c.Depth, 0x90002, 0x110000, 0xB800E, 0x80003);
    // The bar keeps the unit that it read at its creation, so a stored change has no effect until
    // this call; RefreshValues then writes the label with it.
    Bar->ReadUnitPreferences();
    Bar->RefreshValues();
    EXPECT_EQ(Bar->DistanceText(), c.Text);
  }
  // Removes the stored units again: the test of the camera labels counts on nothing being stored.
  // The checks in the loop are EXPECTs, so a wrong text doesn't skip this line.
  DeleteRegistryKey(rsUserProgram, "Units");
}

// The helmsman's two views show where his eyes look, like the free view.
TEST_F(StatusBar, TheHelmsmansViewsShowTheirPitchAndYaw) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  Bar->SetScene(Sim->Scene());
  Bar->SetBoat(boat);
  TCamera* camera = Camera();
  ASSERT_NE(camera, nullptr);
  for (int32_t k : {kTrackerCrew1, kTrackerCrew2}) {
    SCOPED_TRACE(k);
    auto* crew = dynamic_cast<TCrewMemberTracker*>(camera->GetTracker(k));
    ASSERT_NE(crew, nullptr);
    // Activated directly on the camera, without the simulator's selection.
    camera->SetActiveTracker(crew);
    // The angles scale with the tracker's number, so that the two views differ, and yaw and pitch
    // have opposite signs, so that swapped labels would show.
    crew->SetYaw(0.25 * k);
    crew->SetPitch(-0.1 * k);
    Bar->RefreshValues();
    EXPECT_EQ(Bar->PitchText(), Deg(-0.1 * k));
    EXPECT_EQ(Bar->YawText(), Deg(0.25 * k));
    EXPECT_EQ(Bar->DistanceText(), "---");
  }
}

// A water-jet boat steers by turning her nozzle: that is her rudder angle.
TEST_F(StatusBar, AWaterJetBoatShowsHerNozzleAngleAsTheRudder) {
  RegisterBoatClasses();
  // A boat built by hand with the least that a water-jet needs: the frames, one jet unit and its
  // nozzle. It lives on the stack, which is why the bar has to let go of it at the end of the
  // test.
  TBoat boat(nullptr);
  auto* parts = new TBoatFrames(&boat);
  parts->SetParent(&boat);
  auto* jet = new TJetUnit(parts);
  jet->SetParent(parts);
  auto* nozzle = new TJetNozzle(parts);
  // The limits leave room for both angles tried below, 0.3 and −0.2, so that neither is cut off.
  nozzle->SetRotationLimits(2, -0.5, 0.5);
  nozzle->SetParent(jet);
  // These two checks make sure the parts were linked through their parents; otherwise a missing
  // angle would look like a fault of the bar.
  ASSERT_EQ(parts->GetPropulsionUnitCount(), 1);
  ASSERT_EQ(jet->Nozzle(), nozzle);
  Bar->SetBoat(&boat);
  const int32_t centre = Bar->MarkerX();
  for (double angle : {0.3, -0.2}) {
    SCOPED_TRACE(angle);
    nozzle->SetRz(angle);
    Bar->RefreshValues();
    EXPECT_EQ(Bar->RudderText(), Deg(angle));
    // 0.3 rad puts the marker 15 pixels left of the centre, −0.2 rad puts it 10 pixels right.
    EXPECT_EQ(Bar->MarkerX(), centre - int32_t(std::lround(50 * angle)));
  }
  // The boat is destroyed when this test returns, before TearDown deletes the bar.
  Bar->SetBoat(nullptr);
}

TEST_F(StatusBar, TheRudderLabelAndMarkerShowTheSteeringAngleBothWays) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  Bar->SetBoat(boat);
  TBoatFrames* parts = boat->Parts();
  ASSERT_GT(parts->GetPropulsionUnitCount(), 0);
  const int32_t centre = Bar->MarkerX();
  for (double angle : {0.3, -0.3}) {
    SCOPED_TRACE(angle);
    parts->SetSteering(float(angle));
    Bar->RefreshValues();
    // Read back from the part that turns, because its angle need not equal the steering value set.
    // The first rudder counts if there is one, else the first propulsion unit.
    const double rz = parts->GetRudderCount() ? parts->GetRudder(0)->Rz() : parts->GetPropulsionUnit(0)->Rz();
    // With an angle of 0 the checks below would pass even if the bar ignored the steering.
    ASSERT_NE(rz, 0);
    EXPECT_EQ(Bar->RudderText(), Deg(rz));
    // 50 pixels per radian, to the left for a positive angle.
    EXPECT_EQ(Bar->MarkerX(), centre - int32_t(std::lround(50 * rz)));
  }
  Bar->SetBoat(nullptr);
  EXPECT_EQ(Bar->RudderText(), "---");
  // Without a boat the marker returns to where it stood with the steering at rest.
  EXPECT_EQ(Bar->MarkerX(), centre);
}

TEST_F(StatusBar, MooringIconsCountTheFastLinesAndShowTheMode) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  TBoatFrames* parts = boat->Parts();
  ASSERT_EQ(parts->GetBollardCount(), 2);
  Bar->SetBoat(boat);
  // What counts is how many lines are fast, not which: none, either one, or both.
  struct TCase {
    bool Bow, Stern;
    TD2DRect Icon;
  } const cases[] = {{false, false, P::Icon1Off}, {true, false, P::Icon1On}, {false, true, P::Icon1On},
                     {true, true, P::Icon3On}};
  for (const TCase& c : cases) {
    parts->GetBollard(0)->SetFixed(c.Bow);
    parts->GetBollard(1)->SetFixed(c.Stern);
    Bar->RefreshValues();
    EXPECT_EQ(Bar->MooringLinesIcon(), c.Icon) << c.Bow << c.Stern;
  }
  // Both lines are still fast from the last case, so this also shows that the mode's icon doesn't
  // depend on them.
  EXPECT_EQ(Bar->MooringModeIcon(), P::Icon2bOff);
  // No RefreshValues is needed here: the setter refreshes the bar itself.
  Bar->SetMooringMode(true);
  EXPECT_EQ(Bar->MooringModeIcon(), P::Icon2bOn);
  Bar->SetMooringMode(false);
  EXPECT_EQ(Bar->MooringModeIcon(), P::Icon2bOff);
}

TEST_F(StatusBar, TheBottomContactIconShowsTheBoatsContactOfThisStep) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  Bar->SetBoat(boat);
  EXPECT_EQ(Bar->BottomContactIcon(), P::Icon3Off);
  boat->ReportBottomContact();
  Bar->RefreshValues();
  EXPECT_EQ(Bar->BottomContactIcon(), P::Icon3On);
  // The next step starts without contact.
  boat->PreSimulate();
  Bar->RefreshValues();
  EXPECT_EQ(Bar->BottomContactIcon(), P::Icon3Off);
  // Contact is reported again first, so that the icon below goes off because the boat is gone and
  // not because the contact had ended.
  boat->ReportBottomContact();
  Bar->SetBoat(nullptr);
  EXPECT_EQ(Bar->BottomContactIcon(), P::Icon3Off) << "no boat, no contact";
}

TEST_F(StatusBar, TheIgnitionIconShowsTheDashboardsFirstContact) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  TD2DDesktop desk(nullptr, nullptr, nullptr);
  desk.SetBounds(0, 0, 1024, 768);
  TD2DInstrumentStyle style;
  {
    // The inner block ends the panel's life before the desk that it stands on.
    TInstrumentPanel panel(&desk, nullptr, [](TD2DControl*) {}, 3, style, "EmptyChart.bmp");
    ASSERT_NE(panel.EngineInstrument(), nullptr);
    Bar->SetBoat(boat);
    // The ignition state is read from the dashboard, not from the boat.
    Bar->SetInstrumentPanel(&panel);
    EXPECT_EQ(Bar->IgnitionIcon(), P::Icon2Off);
    panel.EngineInstrument()->Contact1 = true;
    Bar->RefreshValues();
    EXPECT_EQ(Bar->IgnitionIcon(), P::Icon2On);
    // Swaps the contacts, so that an icon that lit for either of them would stay on.
    panel.EngineInstrument()->Contact1 = false;
    panel.EngineInstrument()->Contact2 = true;
    Bar->RefreshValues();
    EXPECT_EQ(Bar->IgnitionIcon(), P::Icon2Off) << "only the first contact counts";
    // The panel is destroyed at the end of this block while the bar lives on, so its pointer is
    // cleared first.
    Bar->SetInstrumentPanel(nullptr);
  }
  EXPECT_EQ(Bar->IgnitionIcon(), P::Icon2Off);
}

TEST_F(StatusBar, TheControlModePictureIsTheLastActiveControllersOne) {
  TBoat* boat = LoadSkiff();
  ASSERT_NE(boat, nullptr);
  TBoatFrames* parts = boat->Parts();
  // All 14 controllers are enabled but none is active: being enabled alone must not choose a
  // picture.
  for (int32_t i = 0; i < 14; ++i) {
    parts->Controller(i).SetEnabled(true);
    parts->Controller(i).SetActive(false);
  }
  Bar->SetBoat(boat);
  EXPECT_EQ(Bar->ControlModePicture(), P::ControlDefault) << "no controller active: the default picture";
  parts->Controller(13).SetActive(true);
  // Changes to a controller don't reach the bar by themselves; SetBoat and SetScene below choose
  // the picture again on their own.
  Bar->SelectControlMode();
  EXPECT_EQ(Bar->ControlModePicture(), P::ControlDefault) << "no scene: the default picture";
  Bar->SetScene(Sim->Scene());
  EXPECT_EQ(Bar->ControlModePicture(), P::ControlOneEngine) << "the Skiff's single outboard";
  // Controller 13 stays active. 9 wins although its number is lower, so the choice doesn't go to
  // the highest number.
  parts->Controller(9).SetActive(true);
  Bar->SelectControlMode();
  EXPECT_EQ(Bar->ControlModePicture(), P::ControlRudder1) << "the later of two active controllers";
}

TEST_F(StatusBar, TheTimeIsTheScenesClockInItsTimeZone) {
  TExtScene* scene = Sim->Scene();
  // Lives only as long as this test, while the scene belongs to the fixture; the scene therefore
  // gives it back in the last line.
  TSimClock clock;
  scene->SetClock(&clock);
  // 14:30:15 UTC.
  const double utc = 46000.0 + (14 * 3600 + 30 * 60 + 15) / 86400.0;
  scene->Clock()->SetDateTime(utc);
  Bar->SetScene(scene);
  const std::string& picture = LocaleFormatSettings().LongTimeFormat;
  int32_t zone = -1;
  // Looks for the first zone two hours ahead of UTC by its offset, not by a fixed number; the loop
  // stops once zone is no longer −1.
  for (int32_t z = 0; z < 53 && zone < 0; ++z)
    if (TimeZoneOffset(z) == 2.0f) zone = z;
  ASSERT_GE(zone, 0);
  for (int32_t z : {tzGMT, zone}) {
    scene->SetTimeZone(z);
    Bar->RefreshValues();
    // Starts from the clock's own reading, so that whatever the clock makes of the time set counts
    // on both sides. The offset is in hours and the date-time in days, hence the division by 24.
    const double local = scene->Clock()->GetDateTime() + TimeZoneOffset(z) / 24.0;
    EXPECT_EQ(Bar->TimeText(), TimeOfDayText(local, picture, LocaleFormatSettings().TimeAMString,
                                             LocaleFormatSettings().TimePMString));
  }
  // Shows that the two zones give different texts (14:30:15 and 16:30:15), so a bar that ignored
  // the zone would fail above.
  EXPECT_NE(TimeOfDayText(utc, "hh:nn:ss"), TimeOfDayText(utc + 2.0 / 24, "hh:nn:ss"));
  Bar->SetScene(nullptr);
  scene->SetClock(nullptr);
}

TEST(StatusBarTime, PicturesOfTheTimeOfDay) {
  // 09:05:07, 21:05:07, a second before midnight and noon.
  const double morning = (9 * 3600 + 5 * 60 + 7) / 86400.0;
  // The time is rounded to the nearest second: 86399.4 s stays 23:59:59, while 86399.6 s becomes a
  // full day and shows 00:00:00. With "ampm" the hours run on a 12-hour dial, where midnight and
  // noon are both 12. A date-time that is not a number gives "---".
  struct TCase {
    double DateTime;
    const char* Picture;
    const char* Text;
  } const cases[] = {
      {46000 + morning, "hh:nn:ss", "09:05:07"},     {46000 + morning, "h:n:s", "9:5:7"},
      {46000.5 + morning, "hh:nn:ss", "21:05:07"},   {46000.5 + morning, "h:nn:ss AMPM", "9:05:07 PM"},
      {46000 + morning, "h:nn ampm", "9:05 AM"},     {46000.5, "h:nn ampm", "12:00 PM"},
      {46000, "hh:nn:ss ampm", "12:00:00 AM"},       {46000 + 86399.4 / 86400, "hh:nn:ss", "23:59:59"},
      {46000 + 86399.6 / 86400, "hh:nn:ss", "00:00:00"}, {46000 + morning, "hh\"h\"nn", "09h05"},
      {std::nan(""), "hh:nn:ss", "---"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TimeOfDayText(c.DateTime, c.Picture), c.Text) << c.Picture;
}

// ---------------------------------------------------------------- replay

// The form a simulation loop needs in its owner chain.
class TLoopForm : public TComponent, public TFakeForm {
 public:
  TLoopForm() : TComponent(nullptr) {}
};

// A straight run north at 4 m/s from (0, 0), sampled every half second.
replay_testing::TScriptedState North(double T) { return {4 * T, 0, 0, 0, 0}; }

// The bar of run mode 2 on the loop's environment clock, over a Skiff that
// replays 60 s of a recorded run (simulated times Start to Start + 60).
class ReplayBar : public StatusBar {
 protected:
  void SetUp() override {
    StatusBar::SetUp();
    Loop = new TSimLoop(&Form);
    // The clock is the loop's and takes its real time from Source, so it stands still unless a
    // test advances it.
    Clock = &UseEnvironmentClock(*Loop, Source);
    Sim->Scene()->SetClock(Clock);
    Boat = LoadSkiff();
    ASSERT_NE(Boat, nullptr);
    // 121 samples half a second apart span 120 × 0.5 = 60 s, the length given to ReplayEnd below.
    Recorder.RecordRun(121, North, Sim->Scene()->GeodeticRef());
    Recorder.Play(*Boat, 0);
    Boat->LoadReplayChannels();
    // Needs the scene's clock from above: it turns the recording's first moment into the scene's
    // simulated time.
    Start = ReplayStartSimTime(Recorder.Channels.Channels[0], Sim->Scene());
    Sim->Scene()->SetPhysicsEnabled(true);
    TSimInfo start{};
    start.Time = Start;
    Sim->Scene()->StartSimulationTree(start);
    Replay = new TD2DStatusBar(Loop, 5, Skin, "/skin/statusbar.tga", 2, nullptr, nullptr, nullptr);
    Replay->SetParent(&Desk);
    Replay->CreateDeviceObjects();
    Replay->SetScene(Sim->Scene());
    Replay->ReplayActive = true;
    Replay->ReplayStart = Start;
    Replay->ReplayEnd = Start + 60;
    Replay->OnReplayTimeChanged = [this](TD2DControl*) { ++TimeChanges; };
    // Play starts exactly at the beginning of the range, so Played() counts from 0.
    Clock->SetSimTime(Start);
  }
  void TearDown() override {
    delete Replay;
    // The scene lets go of the clock before the loop goes; the base class then frees the
    // simulator, and the loop is deleted last.
    Sim->Scene()->SetClock(nullptr);
    StatusBar::TearDown();
    delete Loop;
  }
  // One frame of Seconds of real time (a whole number of ticks: eighths of
  // a second): the scene places the boat at the clock's time, then the bar
  // runs.
  void Frame(double Seconds = 0.125) {
    // Advances real time; simulated time moves by this times the clock's factor, so 0.125 s at
    // factor 10 is 1.25 s of replay.
    Source.Advance(Seconds);
    TSimInfo info{};
    info.Time = Clock->GetSimTime();
    info.DT = float(Seconds);
    Sim->Scene()->PreSimulateTree();
    // The boat is placed before the bar runs, so when the bar moves the clock in Simulate, the
    // boat follows only in the next frame.
    Sim->Scene()->SimulateTree(info);
    Replay->Simulate(info);
  }
  double Played() { return Clock->GetSimTime() - Start; }
  void ExpectDown(TD2DStateButton* Button) {
    // Exactly the given button may be down; the other two must be up.
    for (TD2DStateButton* b : {Replay->ReverseButton(), Replay->PauseButton(), Replay->ForwardButton()})
      EXPECT_EQ(b->Down(), b == Button);
  }
  // Calls the handler directly, past the mouse handling, so the down states that the tests see are
  // the ones the bar sets.
  void Click(TD2DButton* Button) { Button->OnClick(Button, 0); }

  TManualClockSource Source;
  TLoopForm Form;
  TSimLoop* Loop = nullptr;
  TSimClock* Clock = nullptr;
  TBoat* Boat = nullptr;
  replay_testing::TChannelRecorder Recorder{46000.5, 0.5f};
  double Start = 0;
  TD2DStatusBar* Replay = nullptr;
  int TimeChanges = 0;
};

TEST_F(ReplayBar, HasPlaybackControlsInPlaceOfTheValuesAndDrivesTheLoopsClock) {
  EXPECT_EQ(Replay->Clock(), Clock) << "the loop's clock, not only the scene's";
  ASSERT_NE(Replay->PositionBar(), nullptr);
  EXPECT_EQ(Replay->PositionBar()->Max(), 192);
  EXPECT_EQ(Replay->PositionBar()->Width(), 198);
  EXPECT_EQ(Replay->PositionBar()->Height(), 8);
  EXPECT_EQ(Replay->SpeedBar()->Max(), 6);
  EXPECT_EQ(Replay->SpeedBar()->Width(), 43);
  for (TD2DButton* b : {static_cast<TD2DButton*>(Replay->ToStartButton()), static_cast<TD2DButton*>(Replay->ReverseButton()),
                        static_cast<TD2DButton*>(Replay->PauseButton()), static_cast<TD2DButton*>(Replay->ForwardButton()),
                        static_cast<TD2DButton*>(Replay->ToEndButton())}) {
    EXPECT_EQ(b->Width(), 17);
    EXPECT_EQ(b->Height(), 17);
  }
  EXPECT_EQ(Replay->MooringButton(), nullptr);
  EXPECT_EQ(Replay->WheelButton(), nullptr);
  ASSERT_NE(Replay->BoatButton(), nullptr);
  // Without the values the setters and the refresh still run.
  Replay->SetBoat(Boat);
  Replay->SetMooringMode(true);
  Replay->RefreshValues();
  // The labels for the boat's values don't exist in this mode, so the text is "---" even with a
  // boat set.
  EXPECT_EQ(Replay->RudderText(), "---");
  EXPECT_NE(Replay->TimeText(), "---");
  // Every control stays inside the bar.
  std::vector<const TD2DControl*> controls;
  for (int32_t i = 0; i < Replay->ControlCount(); ++i) controls.push_back(Replay->GetControl(i));
  for (const TD2DControl* c : controls) {
    EXPECT_GE(c->Left(), 0);
    EXPECT_LE(c->Left() + c->Width(), Replay->Width());
  }
  // Forward at speed 1 plays from the start: the boat follows the clock.
  ExpectDown(Replay->ForwardButton());
  EXPECT_EQ(Replay->Speed(), 1.0f);
  // 80 × 0.125 s = 10 s at factor 1; at 4 m/s the boat is then at 40 m and the position bar at 10
  // / 60 × 192 = 32.
  for (int i = 0; i < 80; ++i) Frame();
  EXPECT_NEAR(Played(), 10, 1e-6);
  EXPECT_NEAR(Boat->Position().x, 40, 0.01);
  EXPECT_EQ(Replay->PositionBar()->Position(), int32_t(std::lround(10.0 / 60 * 192)));
  // Ordinary play doesn't raise the event; only jumps of the clock do.
  EXPECT_EQ(TimeChanges, 0);
}

TEST_F(ReplayBar, TheSpeedBarSetsTheFactorOfTheWayThatPlays) {
  const int32_t positions[] = {0, 1, 2, 3, 4, 5, 6};
  for (int32_t p : positions) {
    SCOPED_TRACE(p);
    Replay->SpeedBar()->SetPosition(p);
    EXPECT_EQ(Replay->Speed(), kReplaySpeeds[p]);
    EXPECT_EQ(Clock->TimeFactor(), kReplaySpeeds[p]) << "forward";
  }
  Replay->SpeedBar()->SetPosition(4);
  EXPECT_EQ(Clock->TimeFactor(), 2.0f);
  Click(Replay->ReverseButton());
  ExpectDown(Replay->ReverseButton());
  EXPECT_EQ(Clock->TimeFactor(), -2.0f);
  Replay->SpeedBar()->SetPosition(5);
  EXPECT_EQ(Clock->TimeFactor(), -4.0f) << "reverse";
  Click(Replay->PauseButton());
  ExpectDown(Replay->PauseButton());
  EXPECT_EQ(Clock->TimeFactor(), 0.0f);
  // The speed of 10 is kept while the clock stands at factor 0, and Forward picks it up below.
  Replay->SpeedBar()->SetPosition(6);
  EXPECT_EQ(Clock->TimeFactor(), 0.0f) << "paused: only the speed changes";
  Click(Replay->ForwardButton());
  EXPECT_EQ(Clock->TimeFactor(), 10.0f);
}

TEST_F(ReplayBar, TheEndWrapsToTheStartAndTheButtonsAndPositionBarJump) {
  // Ten times as fast: 60 s of replay in 48 frames, then again from the
  // start.
  Replay->SpeedBar()->SetPosition(6);
  // 47 × 0.125 s × 10 = 58.75 s; the next frame adds 1.25 s and reaches the end at 60 s.
  for (int i = 0; i < 47; ++i) Frame();
  EXPECT_NEAR(Played(), 58.75, 1e-6);
  EXPECT_EQ(TimeChanges, 0);
  Frame();
  EXPECT_NEAR(Played(), 0, 1e-9) << "at the end: back to the start";
  EXPECT_EQ(TimeChanges, 1);
  EXPECT_EQ(Replay->PositionBar()->Position(), 0);
  ExpectDown(Replay->ForwardButton());
  // The position bar at a quarter: the clock and the boat go there.
  Replay->PositionBar()->SetPosition(48);
  EXPECT_EQ(TimeChanges, 2);
  // 48 of 192 steps is a quarter of 60 s, so 15 s.
  EXPECT_NEAR(Played(), 15, 1e-6);
  Click(Replay->PauseButton());
  // The jump moved only the clock; this frame takes the boat there, paused at 4 × 15 = 60 m.
  Frame();
  EXPECT_NEAR(Boat->Position().x, 60, 0.01);
  // To the end: paused there, and it stays.
  Click(Replay->ToEndButton());
  EXPECT_EQ(TimeChanges, 3);
  ExpectDown(Replay->PauseButton());
  EXPECT_EQ(Clock->TimeFactor(), 0.0f);
  // The time stays equal to the end here, which wraps to the start during forward play but must
  // not while paused.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_NEAR(Played(), 60, 1e-9);
  EXPECT_EQ(Replay->PositionBar()->Position(), 192);
  EXPECT_EQ(TimeChanges, 3);
  // To the start: paused there.
  Click(Replay->ForwardButton());
  // Forward was pressed just before so that the pause seen below comes from this button. No frame
  // runs in between, which would wrap at the end and count as one more change.
  Click(Replay->ToStartButton());
  EXPECT_EQ(TimeChanges, 4);
  ExpectDown(Replay->PauseButton());
  EXPECT_EQ(Clock->TimeFactor(), 0.0f);
  Frame();
  EXPECT_NEAR(Played(), 0, 1e-9);
  EXPECT_NEAR(Boat->Position().x, 0, 0.01);
}

TEST_F(ReplayBar, TimesBeforeTheRangeHoldAtTheStartAndStopReversePlay) {
  Clock->SetSimTime(-5);
  Frame();
  EXPECT_NEAR(Played(), 0, 1e-9) << "a negative time";
  EXPECT_EQ(TimeChanges, 1);
  ExpectDown(Replay->ForwardButton());
  for (int i = 0; i < 24; ++i) Frame();
  EXPECT_NEAR(Played(), 3, 1e-6);
  Click(Replay->ReverseButton());
  // 3 s − 23 × 0.125 s = 0.125 s, one frame short of the start.
  for (int i = 0; i < 23; ++i) Frame();
  EXPECT_NEAR(Played(), 0.125, 1e-6);
  EXPECT_EQ(TimeChanges, 1);
  // The first of these frames arrives at the start to within rounding and the second would pass
  // it. Both together must cause only one change of time.
  Frame();
  Frame();
  EXPECT_NEAR(Played(), 0, 1e-9) << "reverse play stops at the start";
  EXPECT_EQ(TimeChanges, 2);
  ExpectDown(Replay->PauseButton());
  EXPECT_EQ(Clock->TimeFactor(), 0.0f);
}

TEST_F(ReplayBar, ARangeThatIsEmptyOrNotFiniteLeavesTheClockAlone) {
  // An empty range, one that runs backwards, a start that is not a number and an infinite end.
  struct TCase {
    double Start, End;
  } const cases[] = {{10, 10}, {10, 5}, {std::nan(""), 10}, {0, HUGE_VAL}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.End);
    Replay->ReplayStart = c.Start;
    Replay->ReplayEnd = c.End;
    Clock->SetSimTime(-3);
    Frame();
    Click(Replay->ToEndButton());
    Click(Replay->ToStartButton());
    Replay->PositionBar()->SetPosition(100);
    // Only the frame's own 0.125 s has passed: the clock was neither held in the range nor moved
    // by the buttons or the position bar.
    EXPECT_NEAR(Clock->GetSimTime(), -3 + 0.125, 1e-6);
    EXPECT_EQ(TimeChanges, 0);
    // Puts the thumb back to 0, so that each case moves it to 100 from the same place.
    Replay->PositionBar()->SetParams(0, 0, 192);
  }
  // Inactive, the same.
  Replay->ReplayStart = Start;
  Replay->ReplayEnd = Start + 60;
  Replay->ReplayActive = false;
  Clock->SetSimTime(-3);
  Frame();
  EXPECT_NEAR(Clock->GetSimTime(), -3 + 0.125, 1e-6);
  EXPECT_EQ(TimeChanges, 0);
}

// ---------------------------------------------------------------- the desktop

TEST(SimDesktop, PutsTheBarAndTheWheelOnItAndAnswersTheButtonsOutsideADemonstration) {
  for (uint8_t mode : {uint8_t(0), uint8_t(3)}) {
    SCOPED_TRACE(int(mode));
    TWidgetDesk d;
    // The test desk may hold controls of its own, so the counts are taken relative to this one.
    const int32_t before = d.desk.ControlCount();
    // Declared outside the inner block because the handlers capture them by reference and must not
    // outlive them.
    int boatClicks = 0, mooringClicks = 0, wheelClicks = 0;
    TSimDesktop::THandlers h;
    h.ViewOwnBoat = [&] { ++boatClicks; };
    h.ToggleMooring = [&] { ++mooringClicks; };
    h.CycleSteeringWheel = [&] { ++wheelClicks; };
    {
      TSimDesktop sim(d.desk, nullptr, mode, "/skin/", h);
      TD2DStatusBar* bar = sim.StatusBar();
      TD2DSteeringWheel* wheel = sim.SteeringWheel();
      ASSERT_NE(bar, nullptr);
      ASSERT_NE(wheel, nullptr);
      EXPECT_EQ(bar->ParentControl(), &d.desk);
      EXPECT_EQ(wheel->ParentControl(), &d.desk);
      EXPECT_EQ(d.desk.ControlCount(), before + 2);
      // Gives the bar and the wheel their places on the desk, which the checks below rely on.
      d.desk.CreateDeviceObjectsTree();
      EXPECT_EQ(bar->Top(), 600 - kStatusBarHeight);
      EXPECT_EQ(bar->Width(), 800);
      // The wheel stands on the bar, and on the bottom edge without it.
      EXPECT_EQ(wheel->BottomOffset(), kStatusBarHeight);
      EXPECT_EQ(wheel->Top() + wheel->Height(), bar->Top());
      // Hiding the bar also moves the wheel down to the desk's bottom edge, and showing it lifts
      // the wheel again.
      sim.SetStatusBarVisible(false);
      EXPECT_FALSE(bar->Visible());
      EXPECT_EQ(wheel->Top() + wheel->Height(), 600);
      sim.SetStatusBarVisible(true);
      EXPECT_EQ(wheel->Top() + wheel->Height(), bar->Top());
      sim.SetSteeringWheelMode(2);
      EXPECT_EQ(wheel->WheelMode(), TD2DSteeringWheel::wmSmall);
      // A mode outside the wheel's range hides it.
      sim.SetSteeringWheelMode(9);
      EXPECT_EQ(wheel->WheelMode(), TD2DSteeringWheel::wmHidden);
      // Each button's middle, clicked through the desktop.
      for (TD2DImageButton* button : {bar->BoatButton(), bar->MooringButton(), bar->WheelButton()}) {
        // Goes through the desktop's own hit test, so the button must really lie where it is drawn
        // and be reachable there.
        TD2DPoint p = button->ClientToScreen({button->Width() / 2, button->Height() / 2});
        d.Click(p.X, p.Y);
      }
      // In a demonstration the buttons are still there and clicked, but no handler may run.
      const int expected = mode == 3 ? 0 : 1;
      EXPECT_EQ(boatClicks, expected);
      EXPECT_EQ(mooringClicks, expected);
      EXPECT_EQ(wheelClicks, expected);
    }
    // Gone from the desktop with the set-up.
    EXPECT_EQ(d.desk.ControlCount(), before);
  }
}

}  // namespace
