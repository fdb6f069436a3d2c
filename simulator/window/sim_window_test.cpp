// The simulator window end to end, on a fresh home (settings, data and
// caches in a folder of the test's own) and a program folder holding the
// box barge and the test bay: a single-user run starts from a situation
// file, is steered through the input layer for some frames, pictured, and
// closed; the close saves default.ini with the scenery, the boat, its new
// place and the cameras. A second run starts from that file and puts the
// boat where the first one left it. Also: a run whose situation names a
// boat that is not installed, a demonstration (saves nothing), a refused
// close question, and the scene torn down only once; the window's hooks
// (the error event, the system-key message hook, the hourglass cursor)
// live as long as it does.
#include "simulator/window/frm_ohx1_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/hull_waves.h"
#include "boat/hulls.h"
#include "environment/spray.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/view/sim_view_window.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/text_conversions.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing/run_events.h"
#include "foundation/registry_settings.h"
#include "simulator/boat_sim.h"
#include "foundation/startup_services.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "simulator/input_bindings.h"
#include "simulator/mooring_aid.h"
#include "simulator/port_motion_animation.h"
#include "simulator/window/view_cover_testing.h"
#include "simulator/screen_cursor.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/qt_screen_cursor.h"
#include "simulator/window/sim_registrations.h"
#include "simulator/window/window_testing.h"
#include "simulator/window/system_key_hook.h"

namespace fs = std::filesystem;


// As in the end-to-end runs: the sanitizer runtime's record of the dynamic
// thread-local blocks of the libraries loaded at run time goes wrong on this
// C library, and LeakSanitizer's scan at exit died in its tracer ("Tracer
// caught signal 11") after every check of a window test had passed. Those
// blocks are left out of the scan; the rest of the leak check stays.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

constexpr const char* kBargeGUID = "{515E8A63-62FF-416E-895A-A63D56182F6E}";
constexpr const char* kBrokenGUID = "{7E0B4C55-2A61-4F0D-9C3E-5B8A1D2F6E90}";
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";

// X11 key codes of the keys the test presses.
constexpr uint32_t kX11Right = 114, kX11Up = 111, kX11Ctrl = 37, kX11F2 = 68, kX11F3 = 69;

class SimWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = MakeTestRoot("kv_sim_window_");
    ::setenv("QT_QPA_PLATFORM", DesktopQtPlatform(), 1);
    Program = Root / "program";
    CopyContentFolder(Program, "boats/Barge/3DObjects");
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "content/boats/Barge/Barge.boat", Program / "boats/Barge/Barge.shp");
    // A boat the catalogue lists (its header is sound) whose body does not
    // load.
    {
      std::ifstream in(Program / "boats/Barge/Barge.shp", std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      text.replace(text.find(kBargeGUID), std::string(kBargeGUID).size(), kBrokenGUID);
      text.replace(text.find("    Mass = 20000"), 16, "    NoSuchKey = 20000");
      fs::create_directories(Program / "boats/Broken");
      std::ofstream(Program / "boats/Broken/Broken.shp", std::ios::binary) << text;
    }
    CopyContentFolder(Program, "sceneries/Testbay");
    CopyContentFolder(Program, "resource/environment");

    Info = StartTestProgram(Program);
    TFormOHX1Client::SetQuestion([](const std::string& Q, std::function<void(bool)> Answer) {
      Questions.push_back(Q);
      const bool yes = AnswerYes;
      QTimer::singleShot(0, [Answer, yes] { Answer(yes); });
    });
    TFormOHX1Client::SetNotice([](const std::string& Text) { Notices.push_back(Text); });
  }
  static void TearDownTestSuite() {
    EndTestProgram(Info);
    fs::remove_all(Root);
  }
  void SetUp() override {
    Questions.clear();
    Notices.clear();
    AnswerYes = true;
  }

  static fs::path WriteStart(const std::string& Name, const std::string& BoatGUID) {
    const fs::path file = Root / Name;
    std::ofstream(file) << "[Header]\r\nHeader=" << kSituationHeaderGUID << "\r\n\r\n"
                        << "[Scenery]\r\nGUID=" << kTestbayGUID << "\r\n\r\n"
                        << "[Boat]\r\nGUID=" << BoatGUID << "\r\nPosX=200\r\nPosY=100\r\nRz=0.5\r\n\r\n"
                        << "[Camera0]\r\nMode=2\r\nSelected=1\r\nTrackDistance=30\r\nTrackLat=0.4\r\n"
                        << "TrackLong=-2.5\r\nFieldOfView=0.7\r\n\r\n"
                        << "[Weather]\r\nWindSpeed=8\r\nWindRz=1\r\n\r\n"
                        << "[Time]\r\nDateTimeUTC=46000.5\r\n\r\n";
    return file;
  }
  static fs::path DefaultIni() { return fs::path(ProgramFile("data\\situations\\default.ini")); }

  static void Press(TFormOHX1Client& W, uint32_t X11Key, Qt::Key Key, bool Down) {
    QKeyEvent e(Down ? QEvent::KeyPress : QEvent::KeyRelease, Key, Qt::NoModifier, X11Key, 0, 0);
    QCoreApplication::sendEvent(W.SimView()->Window(), &e);
  }

  static void SavePicture(TFormOHX1Client& W, const std::string& Name) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    SaveTestPicture(pixels, w, h, Name);
    // Sea and sky: the picture is not one flat colour.
    EXPECT_GT(PixelsUnlikeTheFirst(pixels), pixels.size() / 10) << "a flat picture";
  }

  static inline fs::path Root, Program;
  static inline TProgInfo* Info = nullptr;
  static inline std::vector<std::string> Questions;
  // What the window told the user, one entry a message.
  static inline std::vector<std::string> Notices;
  static inline bool AnswerYes = true;
};

TEST_F(SimWindow, ASingleUserRunSailsSavesAndStartsAgainWhereItEnded) {
  fs::remove(DefaultIni());
  const fs::path start = WriteStart("start.ini", kBargeGUID);
  TCoord3DDbl first{}, last{};
  bool upHeld = false, rightHeld = false;
  int64_t frames = 0;
  std::string warnings;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 5);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    TBoat* boat = W.BoatSim()->OwnBoat();
    ASSERT_NE(boat, nullptr) << W.Warnings();
    first = boat->Position();
    EXPECT_EQ(W.BoatSim()->Scene()->ActiveCamera(), W.BoatSim()->Scene()->DefaultCamera());
    // Steer: right rudder and throttle up for a while, through the keys.
    Press(W, kX11Right, Qt::Key_Right, true);
    Press(W, kX11Up, Qt::Key_Up, true);
    const int64_t at = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > at + 40; }, 60000);
    // The barge has neither engine nor rudder: the keys' sources show that
    // the view's keys reached the bindings.
    upHeld = W.InputBindings()->ButtonSource(TSimSource::LeverUp)->Held();
    rightHeld = W.InputBindings()->ButtonSource(TSimSource::SteerRight)->Held();
    Press(W, kX11Right, Qt::Key_Right, false);
    Press(W, kX11Up, Qt::Key_Up, false);
    RunEvents([&] { return W.FrameCount() > at + 50; }, 60000);
    SavePicture(W, "sim_window_run.png");
    last = boat->Position();
    frames = W.FrameCount();
    W.Close();
    warnings = W.Warnings();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, start.string(), nullptr), 0);
  EXPECT_GT(frames, 50);
  EXPECT_EQ(Questions, std::vector<std::string>{"Are you sure to stop the simulation?"});
  EXPECT_TRUE(upHeld) << "the up arrow reached the lever";
  EXPECT_TRUE(rightHeld) << "the right arrow reached the steering";
  // The situation placed the boat; wind and sea moved it since.
  EXPECT_NEAR(first.x, 200, 0.5);
  EXPECT_NEAR(first.y, 100, 0.5);
  EXPECT_GT(std::hypot(last.x - first.x, last.y - first.y), 1e-4) << "the boat never moved";

  ASSERT_TRUE(fs::exists(DefaultIni())) << warnings;
  {
    TKorvaalIniFile ini(DefaultIni().string(), true);
    EXPECT_EQ(ini.ReadString("Header", "Header", ""), kSituationHeaderGUID);
    EXPECT_EQ(ini.ReadString("Scenery", "GUID", ""), kTestbayGUID);
    EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), kBargeGUID);
    EXPECT_NEAR(ini.ReadFloat("Boat", "PosX", 0), last.x, 0.5);
    EXPECT_NEAR(ini.ReadFloat("Boat", "PosY", 0), last.y, 0.5);
    EXPECT_EQ(ini.ReadInteger("Camera0", "Mode", -1), 2);
    EXPECT_TRUE(ini.ReadBool("Camera0", "Selected", false));
    EXPECT_NEAR(ini.ReadFloat("Camera0", "TrackDistance", 0), 30, 1e-6);
    EXPECT_NEAR(ini.ReadFloat("Camera0", "FieldOfView", 0), 0.7, 1e-6);
    EXPECT_NEAR(ini.ReadFloat("Weather", "WindSpeed", 0), 8, 1e-6);
  }
  // The start file was read, never written.
  EXPECT_EQ(TKorvaalIniFile(start.string(), true).SectionExists("Application"), false);

  // Again from the saved file: the boat starts where the first run ended.
  TCoord3DDbl again{};
  int32_t mode = -1;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 0);
    ASSERT_NE(W.BoatSim()->OwnBoat(), nullptr) << W.Warnings();
    again = W.BoatSim()->OwnBoat()->Position();
    mode = TBoatSim::TrackerIndex(W.BoatSim()->Scene()->DefaultCamera());
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, DefaultIni().string(), nullptr), 0);
  EXPECT_NEAR(again.x, last.x, 0.5);
  EXPECT_NEAR(again.y, last.y, 0.5);
  EXPECT_EQ(mode, 2);
}

// What the configuration window stored reaches the run: the joystick's
// axis reversal (with no joystick stored, none is taken).
TEST_F(SimWindow, TheRunTakesTheStoredInputChoices) {
  const fs::path start = WriteStart("stored.ini", kBargeGUID);
  SetMainRegistryKeys("Simulator window test", "1");
  RegWriteBool(rsUserProgram, "Devices", "ReverseXAxis", true);
  bool reversed = false, registry = false;
  ObserveRun([&](TFormOHX1Client& W) {
    reversed = W.SimLoop()->DirectInput()->ReverseXAxis();
    registry = W.SimLoop()->Direct3D()->GetUseRegistry();
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(3, start.string(), nullptr), 0);
  RegWriteBool(rsUserProgram, "Devices", "ReverseXAxis", false);
  SetMainRegistryKeys("", "");
  EXPECT_TRUE(reversed);
  EXPECT_TRUE(registry) << "the device choice is read from the settings";
}

TEST_F(SimWindow, AMissingBoatStartsWithoutOneAndADemonstrationSavesNothing) {
  fs::remove(DefaultIni());
  const fs::path start = WriteStart("noboat.ini", "{00000000-1111-2222-3333-444444444444}");
  bool hadBoat = true, hadScenery = false;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 3);
    hadBoat = W.BoatSim()->OwnBoat() != nullptr;
    hadScenery = W.BoatSim()->Scenery() != nullptr;
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(3, start.string(), nullptr), 0);
  EXPECT_FALSE(hadBoat);
  EXPECT_TRUE(hadScenery);
  EXPECT_FALSE(fs::exists(DefaultIni())) << "a demonstration writes nothing";
}

// What goes wrong is told in the window, not only on the error output: the
// warnings of a start in one message, a failed save when it fails. A run
// whose boat never loaded leaves the last situation as it was. (This
// program folder has no fonts: their warning comes with every start.)
TEST_F(SimWindow, AFailedBoatOrSaveIsToldAndABoatlessRunKeepsTheLastSituation) {
  const std::string last = "[Header]\r\nHeader=" + std::string(kSituationHeaderGUID) + "\r\n";
  fs::create_directories(DefaultIni().parent_path());
  std::ofstream(DefaultIni(), std::ios::binary) << last;
  const fs::path start = WriteStart("broken.ini", kBrokenGUID);
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 3);
    EXPECT_EQ(W.BoatSim()->OwnBoat(), nullptr);
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, start.string(), nullptr), 0);
  ASSERT_EQ(Notices.size(), 1u) << "one message for the warnings of a start";
  EXPECT_NE(Notices[0].find("The boat could not be loaded: "), std::string::npos) << Notices[0];
  std::ifstream in(DefaultIni(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), last) << "a boatless run was saved";

  // The user's file cannot be written: a folder stands in its place.
  fs::remove(DefaultIni());
  fs::create_directories(DefaultIni());
  size_t before = 0;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 3);
    ASSERT_NE(W.BoatSim()->OwnBoat(), nullptr) << W.Warnings();
    // The view takes the keyboard when the run starts, without a click.
    RunEvents([&] { return QGuiApplication::focusWindow() == W.SimView()->Window(); }, 10000);
    EXPECT_EQ(QGuiApplication::focusWindow(), W.SimView()->Window()) << "the view does not have the keyboard";
    before = Notices.size();
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, WriteStart("save.ini", kBargeGUID).string(), nullptr), 0);
  fs::remove_all(DefaultIni());
  ASSERT_EQ(Notices.size(), before + 1) << "the failed save is told when it fails";
  EXPECT_NE(Notices.back().find("The situation could not be saved"), std::string::npos) << Notices.back();
  // The reason is the failed write's, never the clean-up's "Success".
  EXPECT_EQ(Notices.back().find("Success"), std::string::npos) << Notices.back();
}

TEST_F(SimWindow, ARefusedCloseKeepsTheRunAndTheSceneIsTornDownOnce) {
  const fs::path start = WriteStart("refuse.ini", kBargeGUID);
  ObserveRun([&](TFormOHX1Client& W) {
    RunEvents([&] { return W.SceneReady(); }, 60000);
    AnswerYes = false;
    W.Close();
    RunEvents([&] { return !W.CloseAsked(); }, 2000);
    EXPECT_FALSE(W.Closed());
    EXPECT_TRUE(W.SceneReady());
    // A second close while the question is open asks nothing more.
    AnswerYes = true;
    W.Close();
    W.Close();
    RunEvents([&] { return W.Closed(); }, 5000);
    EXPECT_TRUE(W.Closed());
    EXPECT_EQ(W.TeardownCount(), 1);
    // Closing freed the scene; a further teardown (the destructor's) finds
    // nothing to free.
    W.TeardownScene();
    EXPECT_EQ(W.TeardownCount(), 1);
    EXPECT_EQ(W.BoatSim(), nullptr);
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, start.string(), nullptr), 0);
  EXPECT_EQ(Questions.size(), 2u);
}

TEST_F(SimWindow, AReloadBuildsTheSceneAgainFromTheChosenFile) {
  const fs::path first = WriteStart("reload1.ini", kBargeGUID);
  const fs::path second = WriteStart("reload2.ini", "{00000000-1111-2222-3333-444444444444}");
  bool boatBefore = false, boatAfter = true;
  int32_t teardowns = 0;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 2);
    boatBefore = W.BoatSim() && W.BoatSim()->OwnBoat();
    const int64_t frames = W.FrameCount();
    W.RequestReload(second.string());
    RunEvents([&] { return W.TeardownCount() == 1 && W.SceneReady() && W.FrameCount() > frames + 2; }, 60000);
    boatAfter = W.BoatSim() && W.BoatSim()->OwnBoat();
    teardowns = W.TeardownCount();
    EXPECT_EQ(W.SituationFile(), second.string());
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, first.string(), nullptr), 0);
  EXPECT_TRUE(boatBefore);
  EXPECT_FALSE(boatAfter) << "the second file names a boat that is not installed";
  EXPECT_EQ(teardowns, 1);
}

// The delivered content as the program folder: the predefined situation
// runs with its scenery and the overlay's fonts, and its close saves the
// user's default.ini, never the delivered file.
TEST_F(SimWindow, ThePredefinedSituationRunsOnTheDeliveredContent) {
  const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
  const fs::path predefined = content / "data/situations/predefined/Gull Island.ini";
  ASSERT_TRUE(fs::exists(predefined));
  const std::string before = [&] {
    std::ifstream in(predefined, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  Info->ProgramFolder = content.string() + "/";
  fs::remove(DefaultIni());
  std::string warnings, scenery;
  TViewCover cover;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 10, 120000);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    ASSERT_NE(W.BoatSim()->Scenery(), nullptr) << W.Warnings();
    scenery = GUIDToStr(W.BoatSim()->Scenery()->GUID());
    SavePicture(W, "sim_window_predefined.png");
    warnings = W.Warnings();
    cover = WindowViewCover(W);
    W.Close();
  });
  const uint8_t code = TFormOHX1Client::Run(0, predefined.string(), nullptr);
  Info->ProgramFolder = Program.string() + "/";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(scenery, "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}");
  EXPECT_EQ(warnings.find("font"), std::string::npos) << warnings;
  // A newcomer's first view: a few instruments along the edges, none over
  // another, the middle of the view and most of it open.
  EXPECT_GE(cover.Shown, 2);
  EXPECT_LE(cover.Shown, 5);
  EXPECT_LT(cover.Fraction, 0.30);
  EXPECT_FALSE(cover.Overlap);
  EXPECT_FALSE(cover.Middle);
  ASSERT_TRUE(fs::exists(DefaultIni()));
  EXPECT_EQ(TKorvaalIniFile(DefaultIni().string(), true).ReadString("Scenery", "GUID", ""), scenery);
  std::ifstream in(predefined, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << "the delivered file was written";
}

// The harbour situation on the delivered content: its four ships sail
// from the first frames, and leave with their scenery when another one is
// loaded (no freed object is moved afterwards: the sanitizer watches).
TEST_F(SimWindow, TheHarbourSailsItsShipsUntilItsSceneryGoes) {
  const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
  Info->ProgramFolder = content.string() + "/";
  bool animated = false, moved = false, freed = false, framesAfter = false, sailsAgain = false;
  double berthDistance = 1e9, berthBearing = 9;
  std::string warnings;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 2, 120000);
    warnings = W.Warnings();
    TPortMotionAnimation* animation = W.HarbourAnimation();
    animated = animation != nullptr;
    if (animated) {
      for (int s = 0; s < TPortMotionAnimation::psCount; ++s)
        animated &= animation->Slot(TPortMotionAnimation::TSlot(s)).Frame != nullptr;
      const TCoord3DDbl at = animation->Slot(TPortMotionAnimation::psPatrolBoat1).Position;
      const int64_t frames = W.FrameCount();
      RunEvents([&] { return W.FrameCount() > frames + 5; }, 60000);
      const TCoord3DDbl now = animation->Slot(TPortMotionAnimation::psPatrolBoat1).Position;
      moved = now.x != at.x || now.y != at.y;
    }
    // The boat starts within sight of the port: the ship at the berth is
    // near and lies within the follow view ahead of her.
    if (TBoat* boat = W.BoatSim()->OwnBoat(); boat && animation) {
      const TCoord3DDbl b = boat->Position();
      const TCoord3DDbl ship = animation->Slot(TPortMotionAnimation::psContainerShip2).Position;
      berthDistance = std::hypot(ship.x - b.x, ship.y - b.y);
      double off = std::atan2(ship.y - b.y, ship.x - b.x) - boat->Rz();
      berthBearing = std::fabs(std::remainder(off, 2 * 3.141592653589793));
    }
    TGUID gull{}, harbour{};
    StrToGUID("{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}", gull);
    StrToGUID(kHarbourSceneryGUID, harbour);
    W.BoatSim()->LoadScenery(gull);
    freed = W.HarbourAnimation() == nullptr;
    const int64_t frames = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > frames + 3; }, 60000);
    framesAfter = W.FrameCount() > frames + 3 && W.HarbourAnimation() == nullptr;
    // Picked again during the run (Environment > Scenery loads it so): its
    // ships sail again.
    W.BoatSim()->LoadScenery(harbour);
    if (TPortMotionAnimation* again = W.HarbourAnimation()) {
      const TCoord3DDbl at = again->Slot(TPortMotionAnimation::psPatrolBoat1).Position;
      const int64_t now = W.FrameCount();
      RunEvents([&] { return W.FrameCount() > now + 5; }, 60000);
      const TCoord3DDbl later = W.HarbourAnimation() ? W.HarbourAnimation()->Slot(TPortMotionAnimation::psPatrolBoat1).Position : at;
      sailsAgain = later.x != at.x || later.y != at.y;
    }
    W.Close();
  });
  const uint8_t code =
      TFormOHX1Client::Run(0, (content / "data/situations/predefined/Harbour.ini").string(), nullptr);
  Info->ProgramFolder = Program.string() + "/";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(animated) << warnings;
  EXPECT_TRUE(moved);
  EXPECT_TRUE(freed);
  EXPECT_TRUE(framesAfter);
  EXPECT_TRUE(sailsAgain) << "the harbour loaded during the run leaves its ships parked";
  EXPECT_LT(berthDistance, 600.0) << "the port is specks on the horizon";
  EXPECT_LT(berthBearing, 0.3) << "the berth is not ahead of the boat";
}

// Every predefined situation's first view, as a newcomer opens it: the
// boat under the follow camera is not behind an instrument (her hull's
// ends and middle, at the waterline, with a few pixels' room under it,
// and a metre up, are open), no
// instrument lies over another, and in the harbour the port is in sight
// ahead: the ship at its berth within 600 m and within 0.5 rad of her
// heading.
TEST_F(SimWindow, EveryPredefinedSituationOpensWithHerBoatAndThePortInSight) {
  const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
  Info->ProgramFolder = content.string() + "/";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(content / "data/situations/predefined"))
    if (e.path().extension() == ".ini") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::vector<std::string> covered;
    bool ready = false, harbour = false, overlap = true, underCaption = true;
    double berthDistance = 1e9, berthBearing = 9;
    ObserveRun([&](TFormOHX1Client& W) {
      RunUntilSceneShows(W, 2, 120000);
      RunUntilFadedIn(W);
      ready = W.SceneReady() && W.BoatSim()->OwnBoat();
      if (!ready) return;
      const int64_t frames = W.FrameCount();
      RunEvents([&] { return W.FrameCount() > frames + 3; }, 60000);
      TBoat* boat = W.BoatSim()->OwnBoat();
      TD3DMatrixDbl m;
      boat->GetWorldMatrix(m);
      const double half = 0.4 * boat->OwnSize();
      const TMooringCamera camera = MooringCameraOf(W.SimLoop()->Direct3D()->Camera(), W.OverlayDesktop());
      for (double along : {-half, 0.0, half})
        for (double up : {0.0, 1.0}) {
          const TCoord3DDbl p{m._41 + along * m._11 + up * m._31, m._42 + along * m._12 + up * m._32,
                              m._43 + along * m._13 + up * m._33};
          double x = 0, y = 0;
          if (!camera.Project(p, x, y)) continue;
          // With a few pixels' room: the waterline drawn on an
          // instrument's edge is not in sight.
          for (double dy : {0.0, 4.0}) {
            const std::string cover = WindowCoverAt(W, x, y + dy);
            if (!cover.empty())
              covered.push_back(cover + " at (" + std::to_string(int(x)) + ", " + std::to_string(int(y + dy)) + ")");
          }
        }
      const TViewCover cover = WindowViewCover(W);
      overlap = cover.Overlap;
      underCaption = cover.UnderCaption;
      if (TPortMotionAnimation* animation = W.HarbourAnimation()) {
        harbour = true;
        const TCoord3DDbl b = boat->Position();
        const TCoord3DDbl ship = animation->Slot(TPortMotionAnimation::psContainerShip2).Position;
        berthDistance = std::hypot(ship.x - b.x, ship.y - b.y);
        const double off = std::atan2(ship.y - b.y, ship.x - b.x) - boat->Rz();
        berthBearing = std::fabs(std::remainder(off, 2 * 3.141592653589793));
      }
      SavePicture(W, "sim_window_first_view_" + file.stem().string() + ".png");
      W.Close();
    });
    EXPECT_EQ(TFormOHX1Client::Run(0, file.string(), nullptr), 0);
    ASSERT_TRUE(ready);
    std::string under;
    for (const std::string& c : covered) under += " " + c;
    EXPECT_TRUE(covered.empty()) << "her hull lies under" << under;
    EXPECT_FALSE(overlap) << "one instrument opens over another";
    EXPECT_FALSE(underCaption) << "an instrument's frame, when shown, covers the menu button";
    if (harbour) {
      EXPECT_LT(berthDistance, 600.0) << "the port is specks on the horizon";
      EXPECT_LT(berthBearing, 0.5) << "the port is not ahead of her";
    }
  }
  Info->ProgramFolder = Program.string() + "/";
}

// A user who switches instruments on in a situation that placed four
// finds each opened clear of the others and, while there is room, of the
// boat in the middle; and the large steering wheel, once shown, over the
// twin dashboard that reaches under it.
TEST_F(SimWindow, InstrumentsSwitchedOnOpenClearOfTheOthersAndTheWheelOverTheDashboard) {
  const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
  Info->ProgramFolder = content.string() + "/";
  const fs::path file = content / "data/situations/predefined/Harbour rescue call.ini";
  std::vector<std::string> opened, more;
  TViewCover before, three, four;
  TWheelOverDashboard wheel;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 2, 120000);
    RunUntilFadedIn(W);
    ASSERT_TRUE(W.SceneReady() && W.BoatSim()->OwnBoat());
    before = WindowViewCover(W);
    opened = SwitchOnHiddenInstruments(W, 3);
    three = WindowViewCover(W);
    // The fourth finds no room outside the middle.
    more = SwitchOnHiddenInstruments(W, 1);
    four = WindowViewCover(W);
    // The wheel button: the large wheel slides up over the next frames.
    W.SetSteeringWheelMode(1);
    RunEvents([&] { return SteeringWheelRisen(W); }, 60000);
    wheel = WheelOverDashboard(W);
    SavePicture(W, "sim_window_instruments_switched_on.png");
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, file.string(), nullptr), 0);
  Info->ProgramFolder = Program.string() + "/";
  ASSERT_EQ(opened.size(), 3u);
  ASSERT_EQ(more.size(), 1u);
  std::string names;
  for (const std::string& n : opened) names += " " + n;
  EXPECT_EQ(three.Shown, before.Shown + 3);
  EXPECT_FALSE(three.Overlap) << "one of" << names << " opened over another window";
  EXPECT_EQ(three.InMiddle, before.InMiddle) << "one of" << names << " opened over the boat";
  EXPECT_FALSE(three.UnderCaption) << "one of" << names << " opened under the menu button";
  EXPECT_FALSE(four.Overlap) << more[0] << " opened over another window";
  ASSERT_TRUE(wheel.Dashboard);
  EXPECT_EQ(wheel.AtRim, "SteeringWheel") << "the wheel is drawn under the dashboard";
  EXPECT_EQ(wheel.AtDashboard, "EngineInstr");
}

// The delivered demonstration: its automatic cameras take turns on the
// boat, and no instrument or wheel stands in the view.
TEST_F(SimWindow, TheDemonstrationShowsTheBoatUnderItsAutomaticCameras) {
  const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
  Info->ProgramFolder = content.string() + "/";
  bool autoCam = false;
  int32_t cameras = 0;
  std::set<TCamera*> seen;
  TViewCover cover;
  std::string warnings;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 2, 120000);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    warnings = W.Warnings();
    TExtScene* scene = W.BoatSim()->Scene();
    autoCam = W.BoatSim()->GetAutoCam();
    cameras = scene->GetCameraCount();
    cover = WindowViewCover(W);
    seen.insert(scene->ActiveCamera());
    // The cameras change every 8 simulated seconds.
    RunEvents([&] {
      seen.insert(scene->ActiveCamera());
      return seen.size() >= 2;
    }, 120000);
    SavePicture(W, "sim_window_demonstration.png");
    W.Close();
  });
  const uint8_t code = TFormOHX1Client::Run(3, (content / "resource/demos/Gull Island tour.ini").string(), nullptr);
  Info->ProgramFolder = Program.string() + "/";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(autoCam) << warnings;
  EXPECT_GE(cameras, 2) << "one camera has nothing to switch to";
  EXPECT_GE(seen.size(), 2u) << "the view never changed";
  EXPECT_EQ(cover.Shown, 0) << "the view is covered";
}

TFuelEngine* FirstEngine(TDXComponent* Node) {
  for (int32_t i = 0; i < Node->GetChildCount(); ++i) {
    if (auto* e = dynamic_cast<TFuelEngine*>(Node->GetChild(i))) return e;
    if (TFuelEngine* e = FirstEngine(Node->GetChild(i))) return e;
  }
  return nullptr;
}

// The keys as a user taps them: Ctrl+F2 pressed and let go within one
// frame and the throttle opened at once, while the engine still cranks.
// When the engine catches it goes back to the throttle its start was
// asked at; the up arrow moves the lever on from there, so the boat makes
// way.
TEST_F(SimWindow, TheSkiffStartsFromATappedKeyAndMakesWay) {
  Info->ProgramFolder = (fs::path(KV_SOURCE_DIR) / "content").string() + "/";
  const fs::path predefined = fs::path(KV_SOURCE_DIR) / "content/data/situations/predefined/Gull Island.ini";
  bool ran = false, declutched = false, clutchedIn = false;
  double speed = 0, engineThrottle = -1;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 5);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    TBoat* boat = W.BoatSim()->OwnBoat();
    ASSERT_NE(boat, nullptr);
    TFuelEngine* engine = FirstEngine(boat);
    ASSERT_NE(engine, nullptr);
    // Ctrl+F3 at a closed throttle declutches, and again clutches in.
    const auto ctrlStroke = [&](uint32_t X11Key, Qt::Key Key) {
      Press(W, kX11Ctrl, Qt::Key_Control, true);
      Press(W, X11Key, Key, true);
      Press(W, X11Key, Key, false);
      Press(W, kX11Ctrl, Qt::Key_Control, false);
    };
    ctrlStroke(kX11F3, Qt::Key_F3);
    int64_t at = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > at + 2; }, 60000);
    declutched = engine->Declutched() && W.InputBindings()->Declutched();
    ctrlStroke(kX11F3, Qt::Key_F3);
    at = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > at + 2; }, 60000);
    clutchedIn = !engine->Declutched();

    // A tap of Ctrl+F2 cranks until the engine catches.
    ctrlStroke(kX11F2, Qt::Key_F2);
    Press(W, kX11Up, Qt::Key_Up, true);
    at = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > at + 3; }, 60000);
    // Throttle open until the engine runs, and once more after it caught.
    RunEvents([&] { return engine->Running(); }, 60000);
    at = W.FrameCount();
    RunEvents([&] { return W.FrameCount() > at + 3; }, 60000);
    Press(W, kX11Up, Qt::Key_Up, false);
    Press(W, kX11Up, Qt::Key_Up, true);
    const double start = W.SimLoop()->SimInfo().Time;
    RunEvents([&] { return W.SimLoop()->SimInfo().Time > start + 6; }, 120000);
    Press(W, kX11Up, Qt::Key_Up, false);
    ran = engine->Running();
    engineThrottle = engine->Throttle();
    const TCoord3DDbl v = boat->Velocity();
    speed = std::hypot(v.x, v.y);
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, predefined.string(), nullptr), 0);
  Info->ProgramFolder = Program.string() + "/";
  EXPECT_TRUE(declutched) << "Ctrl+F3 at a closed throttle takes the clutch out";
  EXPECT_TRUE(clutchedIn) << "a second Ctrl+F3 puts it in again";
  EXPECT_TRUE(ran) << "the tapped Ctrl+F2 started the engine";
  EXPECT_GT(engineThrottle, 0.5);
  EXPECT_GT(speed, 1.0) << "the Skiff makes way (m/s)";
}

THull* FirstHull(TDXComponent* Node) {
  for (int32_t i = 0; i < Node->GetChildCount(); ++i) {
    if (auto* h = dynamic_cast<THull*>(Node->GetChild(i))) return h;
    if (THull* h = FirstHull(Node->GetChild(i))) return h;
  }
  return nullptr;
}

// How many pixels of a window of the picture (fractions of its width and
// height) that showed bare sea in Before, blue, show foam or spray in
// After, near white; and how many showed bare sea. Whatever lies over the
// sea on the view (the boat, the instruments, the wheel) is not blue and
// is not counted.
struct TWhitened {
  size_t Whitened = 0, Sea = 0;
  double Share() const { return Sea ? double(Whitened) / double(Sea) : 0; }
};
TWhitened CountWhitened(const std::vector<D3DCOLOR>& Before, const std::vector<D3DCOLOR>& After, uint32_t W,
                        uint32_t H, double Left, double Top, double Right, double Bottom) {
  const auto rgb = [](D3DCOLOR p) { return std::array<int, 3>{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; };
  TWhitened c;
  for (auto y = uint32_t(Top * H); y < uint32_t(Bottom * H); ++y)
    for (auto x = uint32_t(Left * W); x < uint32_t(Right * W); ++x) {
      const size_t i = size_t(y) * W + x;
      const auto b = rgb(Before[i]), a = rgb(After[i]);
      if (!(b[2] >= 60 && b[2] - b[0] >= 40)) continue;
      ++c.Sea;
      const int lo = std::min({a[0], a[1], a[2]}), hi = std::max({a[0], a[1], a[2]});
      c.Whitened += lo >= 150 && hi - lo <= 60;
    }
  return c;
}

// The Skiff run up to full speed on the predefined morning, pictured by the
// chase camera behind her as at rest: the foam she leaves spreading behind
// her (the rows below her on the picture) and the spray her bow throws out
// to either side (the rows beside her) whiten what was bare blue sea while
// she lay still; at rest the sea round her stays bare.
TEST_F(SimWindow, TheSkiffAtSpeedLeavesFoamBehindHerAndThrowsSprayWhereTheSeaWasBare) {
  Info->ProgramFolder = (fs::path(KV_SOURCE_DIR) / "content").string() + "/";
  const fs::path predefined = fs::path(KV_SOURCE_DIR) / "content/data/situations/predefined/Gull Island.ini";
  std::vector<D3DCOLOR> rest, stillRest, speeding;
  uint32_t w = 0, h = 0;
  double speed = 0;
  int32_t particles = 0;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 5);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    TBoat* boat = W.BoatSim()->OwnBoat();
    ASSERT_NE(boat, nullptr);
    TFuelEngine* engine = FirstEngine(boat);
    THull* hull = FirstHull(boat);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(hull, nullptr);
    const auto picture = [&](const std::string& Name, std::vector<D3DCOLOR>& Pixels) {
      ASSERT_EQ(W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(Pixels, w, h), D3D_OK);
      SaveTestPicture(Pixels, w, h, Name);
    };
    const auto runFor = [&](double Seconds) {
      const double from = W.SimLoop()->SimInfo().Time;
      RunEvents([&] { return W.SimLoop()->SimInfo().Time > from + Seconds; }, 240000);
    };
    runFor(1);
    picture("skiff_at_rest.png", rest);
    runFor(1.5);
    picture("skiff_still_at_rest.png", stillRest);
    const auto ctrlStroke = [&](uint32_t X11Key, Qt::Key Key) {
      Press(W, kX11Ctrl, Qt::Key_Control, true);
      Press(W, X11Key, Key, true);
      Press(W, X11Key, Key, false);
      Press(W, kX11Ctrl, Qt::Key_Control, false);
    };
    ctrlStroke(kX11F2, Qt::Key_F2);
    RunEvents([&] { return engine->Running(); }, 60000);
    Press(W, kX11Up, Qt::Key_Up, true);
    RunEvents([&] { return engine->Throttle() >= 1; }, 60000);
    Press(W, kX11Up, Qt::Key_Up, false);
    runFor(20);
    picture("skiff_at_speed.png", speeding);
    const TCoord3DDbl v = boat->Velocity();
    speed = std::hypot(v.x, v.y);
    particles = hull->SprayEmitter() ? hull->SprayEmitter()->ActiveCount() : 0;
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, predefined.string(), nullptr), 0);
  Info->ProgramFolder = Program.string() + "/";
  ASSERT_EQ(rest.size(), size_t(w) * h);
  ASSERT_EQ(speeding.size(), rest.size());
  ASSERT_EQ(stillRest.size(), rest.size());
  // The Skiff fills the middle of the picture, from 48 % to 63 % of its
  // height: her wake lies below her, towards the camera, her spray beside
  // her.
  const TWhitened wake = CountWhitened(rest, speeding, w, h, 0.2, 0.63, 0.8, 0.9);
  const TWhitened spray = CountWhitened(rest, speeding, w, h, 0.2, 0.5, 0.8, 0.63);
  const TWhitened wakeAtRest = CountWhitened(rest, stillRest, w, h, 0.2, 0.63, 0.8, 0.9);
  const TWhitened sprayAtRest = CountWhitened(rest, stillRest, w, h, 0.2, 0.5, 0.8, 0.63);
  ASSERT_GT(speed, 7.0) << "the Skiff runs at speed (m/s)";
  EXPECT_GT(particles, 100) << "her hull throws spray";
  ASSERT_GT(wake.Sea, 1000u);
  ASSERT_GT(spray.Sea, 1000u);
  EXPECT_GT(wake.Share(), 0.03) << "her wake behind her";
  EXPECT_GT(spray.Share(), 0.008) << "her spray beside her";
  EXPECT_LT(wakeAtRest.Share(), 0.005);
  EXPECT_LT(sprayAtRest.Share(), 0.005);
}

// How many pixels of a window of the picture (fractions of its width and
// height) that showed bare sea in Before changed their brightness (the
// sum of the three channels) by more than 60 in After, and how many showed
// bare sea; Lightened counts those that still show sea, lighter: a wave's
// light stripe rather than white foam.
struct TChanged : TWhitened {
  size_t Lightened = 0;
  double LightenedShare() const { return Sea ? double(Lightened) / double(Sea) : 0; }
};
TChanged CountChanged(const std::vector<D3DCOLOR>& Before, const std::vector<D3DCOLOR>& After, uint32_t W,
                      uint32_t H, double Left, double Top, double Right, double Bottom) {
  const auto rgb = [](D3DCOLOR p) { return std::array<int, 3>{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; };
  const auto sea = [](const std::array<int, 3>& P) { return P[2] >= 60 && P[2] - P[0] >= 40; };
  TChanged c;
  for (auto y = uint32_t(Top * H); y < uint32_t(Bottom * H); ++y)
    for (auto x = uint32_t(Left * W); x < uint32_t(Right * W); ++x) {
      const size_t i = size_t(y) * W + x;
      const auto b = rgb(Before[i]), a = rgb(After[i]);
      if (!sea(b)) continue;
      ++c.Sea;
      const int change = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
      c.Whitened += std::abs(change) > 60;
      c.Lightened += change > 60 && sea(a);
    }
  return c;
}

// "Gull Island under sail": the keelboat held at 2.5 m/s (Froude number
// 0.33 on her 6 m waterline, a keelboat's pace on a reach in 6 m/s of
// wind) and pictured by the chase camera behind her as at rest. A slow
// displacement boat leaves a Kelvin wake, a narrow vee whose waves fade
// with the distance behind her: close behind her the sea shows her wake
// and its foam, while the sea beside her track one to three hull lengths
// back, on either side of the picture's foot, keeps nearly the look it had
// at rest, with no broad light stripes of her waves' crests aliased by
// the coarse far grid across it: before their fade up to 6-8 % of it on
// one side turned lighter, since under 3 %.
TEST_F(SimWindow, TheKeelboatsWakeFadesBehindHerWithoutBroadStripes) {
  Info->ProgramFolder = (fs::path(KV_SOURCE_DIR) / "content").string() + "/";
  const fs::path predefined = fs::path(KV_SOURCE_DIR) / "content/data/situations/predefined/Gull Island under sail.ini";
  // At rest, and under way at four moments 1.3 s apart: the stripes that
  // aliased crests draw wander with her over the grid.
  std::vector<D3DCOLOR> rest;
  std::array<std::vector<D3DCOLOR>, 4> sailing;
  uint32_t w = 0, h = 0;
  double speed = 0;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 5);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    TBoat* boat = W.BoatSim()->OwnBoat();
    ASSERT_NE(boat, nullptr);
    const auto picture = [&](const std::string& Name, std::vector<D3DCOLOR>& Pixels) {
      ASSERT_EQ(W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(Pixels, w, h), D3D_OK);
      SaveTestPicture(Pixels, w, h, Name);
    };
    const auto holdSpeed = [&](double U, double Seconds) {
      const double from = W.SimLoop()->SimInfo().Time;
      RunEvents(
          [&] {
            TD3DMatrixDbl m;
            boat->GetWorldMatrix(m);
            const double l = std::hypot(m._11, m._12);
            boat->SetMotion({U * m._11 / l, U * m._12 / l, 0}, {0, 0, 0});
            return W.SimLoop()->SimInfo().Time > from + Seconds;
          },
          240000);
    };
    holdSpeed(0, 1);
    picture("keelboat_at_rest.png", rest);
    holdSpeed(2.5, 20);
    for (size_t i = 0; i < sailing.size(); ++i) {
      if (i > 0) holdSpeed(2.5, 1.3);
      picture("keelboat_sailing_" + std::to_string(i) + ".png", sailing[i]);
    }
    const TCoord3DDbl v = boat->Velocity();
    speed = std::hypot(v.x, v.y);
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, predefined.string(), nullptr), 0);
  Info->ProgramFolder = Program.string() + "/";
  ASSERT_EQ(rest.size(), size_t(w) * h);
  for (const std::vector<D3DCOLOR>& picture : sailing) ASSERT_EQ(picture.size(), rest.size());
  ASSERT_NEAR(speed, 2.5, 0.1);
  // She fills the middle of the picture down to 63 % of its height; below
  // her, between the vee's arms, lies her track and its foam, and beside
  // it the sea her waves spread over.
  for (const std::vector<D3DCOLOR>& picture : sailing) {
    const TChanged near = CountChanged(rest, picture, w, h, 0.2, 0.63, 0.8, 0.75);
    const TChanged port = CountChanged(rest, picture, w, h, 0.0, 0.63, 0.38, 0.93);
    const TChanged starboard = CountChanged(rest, picture, w, h, 0.62, 0.63, 1.0, 0.93);
    ASSERT_GT(near.Sea, 1000u);
    ASSERT_GT(port.Sea, 1000u);
    ASSERT_GT(starboard.Sea, 1000u);
    std::cout << "changed: " << near.Share() << " close behind her; lighter sea beside her track "
              << port.LightenedShare() << " and " << starboard.LightenedShare() << "\n";
    EXPECT_GT(near.Share(), 0.02) << "her wake close behind her";
    for (const TChanged& side : {port, starboard})
      EXPECT_LT(side.LightenedShare(), 0.04) << "broad light stripes beside her track far behind her";
  }
}

// Records the key presses a window receives.
class TKeyWindow : public QWindow {
 public:
  std::vector<int> Keys;

 protected:
  bool event(QEvent* E) override {
    if (E->type() == QEvent::KeyPress) Keys.push_back(static_cast<QKeyEvent*>(E)->key());
    return QWindow::event(E);
  }
};

bool SendKey(QObject* To, QEvent::Type Type, int Key, Qt::KeyboardModifiers Modifiers) {
  QKeyEvent e(Type, Key, Modifiers, 0, 0, 0);
  return QCoreApplication::sendEvent(To, &e);
}

TEST_F(SimWindow, TheSystemKeyHookSwallowsOnlyAltWithTheKeypadsAddAndSubtract) {
  struct TCase {
    const char* Name;
    QEvent::Type Type;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    bool Swallowed;
  };
  const Qt::KeyboardModifiers altPad = Qt::AltModifier | Qt::KeypadModifier;
  const TCase cases[] = {
      {"Alt and keypad add", QEvent::KeyPress, Qt::Key_Plus, altPad, true},
      {"Alt and keypad subtract", QEvent::KeyPress, Qt::Key_Minus, altPad, true},
      {"Alt, Shift and keypad add", QEvent::KeyPress, Qt::Key_Plus, altPad | Qt::ShiftModifier, true},
      {"keypad add alone", QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, false},
      {"Alt and the main keyboard's plus", QEvent::KeyPress, Qt::Key_Plus, Qt::AltModifier, false},
      {"Alt and keypad multiply", QEvent::KeyPress, Qt::Key_Asterisk, altPad, false},
      {"Alt and A", QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, false},
      {"the release of Alt and keypad add", QEvent::KeyRelease, Qt::Key_Plus, altPad, false},
  };
  TKeyWindow window;
  {
    const TSystemKeyHook hook;
    for (const TCase& c : cases) {
      window.Keys.clear();
      SendKey(&window, c.Type, c.Key, c.Modifiers);
      const bool reached = c.Type != QEvent::KeyPress || !window.Keys.empty();
      EXPECT_EQ(!reached, c.Swallowed) << c.Name;
    }
  }
  // Without the hook the keys reach the window again.
  window.Keys.clear();
  SendKey(&window, QEvent::KeyPress, Qt::Key_Plus, altPad);
  EXPECT_EQ(window.Keys, std::vector<int>{Qt::Key_Plus});
  // The messages themselves.
  EXPECT_TRUE(IsSwallowedSystemKey(TMessage{WM_SYSKEYDOWN, 107}));
  EXPECT_TRUE(IsSwallowedSystemKey(TMessage{WM_SYSKEYDOWN, 109}));
  EXPECT_FALSE(IsSwallowedSystemKey(TMessage{WM_KEYDOWN, 107}));
  EXPECT_FALSE(IsSwallowedSystemKey(TMessage{WM_SYSKEYUP, 109}));
  EXPECT_FALSE(IsSwallowedSystemKey(TMessage{WM_SYSKEYDOWN, 0xBB}));
}

TEST_F(SimWindow, TheQtScreenCursorShowsTheHourglassOverTheApplicationAndTakesItAway) {
  {
    TQtScreenCursor cursor;
    cursor.SetCursor(kScreenCursorHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    cursor.SetCursor(kScreenCursorDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    cursor.SetCursor(kScreenCursorHourGlass);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor's end takes its hourglass away";
}

std::vector<uint16_t> GViewKeys;
void RecordViewKey(TObject*, uint16_t& Key, uint8_t) { GViewKeys.push_back(Key); }

TEST_F(SimWindow, TheWindowsHooksLiveAsLongAsItAndTheErrorHookReleasesTheDevice) {
  const fs::path start = WriteStart("hooks.ini", kBargeGUID);
  EXPECT_FALSE(Info->OnError);
  TStartupServices& services = StartupServices();
  const auto savedShowError = services.ShowError;
  bool hooked = false, shown = false, canClose = false, deviceUp = true, cursorInstalled = false;
  std::vector<uint16_t> keys;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 2);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    hooked = bool(Info->OnError);
    cursorInstalled = ScreenCursor() != nullptr;
    // Alt with the keypad's plus reaches the view no further; the plain
    // keypad plus does.
    GViewKeys.clear();
    W.SimView()->OnKeyDown = TDelegate<void(TObject*, uint16_t&, uint8_t)>::Bind<&RecordViewKey>();
    SendKey(W.SimView()->Window(), QEvent::KeyPress, Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier);
    SendKey(W.SimView()->Window(), QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    keys = GViewKeys;
    // An unhandled error: the window may close and the device is gone
    // before the error window shows.
    services.ShowError = [&](const TErrorWindowData&) {
      shown = true;
      canClose = W.CanClose();
      deviceUp = W.SimLoop()->Direct3D()->Created();
    };
    Info->ReportError();
    services.ShowError = savedShowError;
    W.Close();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, start.string(), nullptr), 0);
  services.ShowError = savedShowError;
  EXPECT_TRUE(hooked);
  EXPECT_TRUE(cursorInstalled);
  EXPECT_EQ(keys, std::vector<uint16_t>{107});
  EXPECT_TRUE(shown);
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(deviceUp);
  EXPECT_TRUE(Questions.empty()) << "the error let the window close without asking";
  EXPECT_FALSE(Info->OnError) << "the destructor unhooked the error event";
  EXPECT_EQ(ScreenCursor(), nullptr);
}

TEST_F(SimWindow, AMultiplayerRunStartsWithTheFindWindowAndACancelEndsIt) {
  TFormOHX1Client::SetRunObserver([](TFormOHX1Client&) { ADD_FAILURE() << "no simulator window is shown"; });
  std::string caption;
  QTimer::singleShot(0, [&] {
    if (TForm* form = Screen()->ActiveForm()) {
      caption = form->Caption();
      form->SetModalResult(mrCancel);
    }
  });
  EXPECT_EQ(TFormOHX1Client::Run(1, "", nullptr), 0);
  EXPECT_EQ(caption, "Find session");
}

}  // namespace
