// The whole program on the delivered content, as a new user runs it: a
// fresh home (settings, data and caches in a folder of the test's own), the
// machine settings that tools/run.sh writes (tools/machine_settings.sh),
// OpenAL Soft's null output and Mesa's software renderer on Qt's offscreen
// platform.
//
// The program block runs as the program runs it; a driver on the event
// loop plays the user: it answers the language question, presses Start,
// picks the predefined situation, starts the engine, takes the gear out and
// in again, opens the throttle and puts the rudder over, with keys sent to
// the view window (through the input layer's keyboard and the boat's key
// bindings), pictures the view, ends the run with Escape, answers the
// close question with Yes and leaves the launcher by Exit. Then default.ini must hold the scenery, the boat,
// the place the boat was driven to and the cameras. A second process
// starts the program again from the last situation; its boat starts where
// the first run left it, and nobody asks for the language again.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <algorithm>
#include <array>
#include <optional>
#include <thread>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/crew.h"
#include "boat/electrics.h"
#include "boat/flags.h"
#include "boat/fuel_engines.h"
#include "boat/genakers.h"
#include "boat/hull_waves.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "boat/jet_streams.h"
#include "boat/crew.h"
#include "boat/radars.h"
#include "boat/spars.h"
#include "boat/spinnaker_poles.h"
#include "boat/spinnakers.h"
#include "boat/vanes.h"
#include "boat/water_squirts.h"
#include "boat/wheels.h"
#include "boat/water_ballast.h"
#include "boat/main_sails.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/ext_scene.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "environment/scenery.h"
#include "foundation/ini_file.h"
#include "foundation/matrices.h"
#include "foundation/installed_content.h"
#include "foundation/number_packing.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"
#include "multiplayer/transport_clock.h"
#include "environment/sim_clock.h"
#include "server/session_server.h"
#include "simulator/session/frm_find_session.h"
#include "simulator/session/frm_join_session.h"
#include "foundation/lang.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/track_bar.h"
#include "simulator/app/end_to_end_overlay.h"
#include "simulator/app/program_block.h"
#include "simulator/boat_sim.h"
#include "simulator/input_bindings.h"
#include "simulator/sim_main_menu.h"
#include "engine3d/input/input_sources.h"
#include "boat/bow_screws.h"
#include "simulator/launcher/frm_configure.h"
#include "simulator/launcher/frm_ohx1_launch.h"
#include "simulator/launcher/frm_start_situation.h"
#include "simulator/launcher/frm_updates.h"
#include "simulator/pus_client.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/vcl/html_view.h"
#include <sys/stat.h>
#include "foundation/vcl/report_list_view.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/frm_ohx1_client.h"

extern char** environ;

// fontconfig keeps a cache it never frees; Qt loads it with the first font.
// Mesa's libraries leave a few blocks behind too; they are named in the
// suppressions only while they are still mapped at exit (PinGraphicsLibraries).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglapi.so\nleak:libdrm.so\nleak:libdrm_\n";
}

// The sanitizer runtime's record of the dynamic thread-local blocks (those
// of the libraries loaded at run time) goes wrong on this C library, and
// LeakSanitizer's scan at exit then dies in its tracer ("Tracer caught
// signal 11") after every check has passed, most often in the session
// run's process. Those blocks are left out of the scan; the rest of the
// leak check stays.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace fs = std::filesystem;

namespace {

constexpr const char* kGullIslandGUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}";
// Gull Island's time zone, tzCEST: one hour east of Greenwich.
constexpr uint8_t kGullIslandTimeZone = 17;
constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
// Where and how the predefined situation places the boat (its file).
constexpr double kStartX = -150, kStartY = -200, kStartRz = 0.785;
// Wall time a run may take before the driver gives it up.
constexpr std::chrono::seconds kRunSafetyNet{300};
// Set in the environment of the second process.
constexpr const char* kRestartVariable = "KV_END_TO_END_RESTART";

// X11 key codes, as the keyboard of an X server reports them.
constexpr uint32_t kX11Escape = 9, kX11Six = 15, kX11Up = 111, kX11Right = 114, kX11Left = 113;
// Ctrl+F2 cranks the first engine, Ctrl+F3 works its clutch.
constexpr uint32_t kX11Ctrl = 37, kX11F2 = 68, kX11F3 = 69;

// The home of the run: everything the program writes lands below it.
fs::path HomeRoot() {
  if (const char* env = std::getenv(kRestartVariable)) return env;
  return fs::temp_directory_path() / ("kv_end_to_end_" + std::to_string(::getpid()));
}

void UseFreshHome(const fs::path& Root, bool Create) {
  if (Create) {
    fs::remove_all(Root);
    MakeTestHome(Root, {"machine"});
  }
  UseTestHome(Root);
  ::setenv("KV_MACHINE_CONFIG", (Root / "machine").c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  // The offscreen platform still gives OpenGL surfaces; the xcb platform's
  // keyboard set-up trips the address sanitizer's strict string checks
  // inside libxkbcommon.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Runs a program with the test's environment and answers its exit status
// (-1 when it could not be started or did not end normally).
int RunChild(std::vector<std::string> Arguments) {
  std::vector<char*> argv;
  for (std::string& a : Arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void WriteMachineSettings(const fs::path& Folder) {
  const std::string script = std::string(KV_SOURCE_DIR) + "/tools/machine_settings.sh";
  ASSERT_EQ(RunChild({"/bin/bash", script, Folder.string()}), 0) << script;
  ASSERT_TRUE(fs::exists(Folder / "settings.txt"));
}

// What the driver saw of the run.
struct TRunRecord {
  bool LanguageAsked = false;
  bool SituationChosen = false;
  int ChosenRow = -1;
  // The gear as the key bindings tell after each press of G.
  bool GearInAfterFirstG = true, GearInAfterSecondG = false;
  bool LauncherShownAgain = false;
  std::vector<std::string> Questions;
  std::vector<std::string> Failures;
  std::string Warnings;
  std::string SaveFile;
  std::string Picture;
  int64_t Frames = 0;
  // The boat at the first frames, when the close was answered, and its
  // speed then (m/s).
  std::optional<TCoord3DDbl> First, Last;
  // Where the own boat lay on the first frame of the built scene, before
  // the run's steps have moved her: a restored boat whose engine runs in
  // gear makes way from her first step, and by the driver's fifth frame a
  // loaded machine has simulated seconds of it.
  std::optional<TCoord3DDbl> Placed;
  double FirstRz = 0, LastRz = 0;
  double Speed = 0;
  double Throttle = 0;
  // The battery's charge (J) at the first frames, at its lowest before the
  // throttle opened (the starter cranks then), and at the end of the drive.
  float ChargeFirst = -1, ChargeLowest = -1, ChargeLast = -1;
  // The sea at the bow at the end of the drive with and without the hull's
  // bow wave (m); no bow wave leaves both NaN.
  double SeaAtBow = NAN, SeaUndisturbed = NAN;
  // Simulated time from the first frames to the end of the drive, s.
  double Driven = 0;
  // The engine dashboard at the end of the drive, after key 6 and after
  // key 6 again.
  TDashboardView Dashboard, DashboardAfterSix, DashboardAfterSecondSix;
  uint8_t WindowExitCode = 0xFF;
};

// Plays the user on the event loop, step by step, polling what is on
// screen. It never blocks in its own timer: a step that opens a modal
// window runs from a single-shot timer of its own.
class TUserDriver {
 public:
  // Row: which start-situation row to pick.
  TUserDriver(TRunRecord& Record, std::function<bool(const TStartSituationRow&)> Row)
      : FRecord(Record), FRow(std::move(Row)) {
    TFormOHX1Client::SetRunObserver([this](TFormOHX1Client& W) { FWindow = &W; });
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Step(); });
    FPoll.start(10);
    FStarted = std::chrono::steady_clock::now();
  }
  ~TUserDriver() { TFormOHX1Client::SetRunObserver(nullptr); }

  // How long the engine is given to start, and how long the boat is
  // then driven, s of simulated time.
  double EngineStartSeconds = 2.5;
  double DriveSeconds = 6;
  // The last part of the drive with the rudder to starboard, s.
  double RudderSeconds = 2;
  // The driver of the second run only checks the start.
  bool OnlyStart = false;
  std::function<void(TFormOHX1Client&)> OnFirstFrames;
  // Plays the run instead of the drive when set, once a poll after the
  // first frames; true when done (the run is then ended with Escape).
  std::function<bool(TFormOHX1Client&, TUserDriver&)> OnSail;
  // Set: the run goes through Multiplayer and Join instead of Start. Once
  // the launcher shows, OnLauncher runs; then OnSession plays the
  // find-session and join-session windows, given the active form on every
  // poll, until it answers true (the join was asked for).
  bool Multiplayer = false;
  std::function<void()> OnLauncher;
  std::function<bool(TForm*)> OnSession;
  // Set: plays the launcher and the windows it opens instead of a run,
  // given the active form on every poll, until it answers true; then the
  // launcher is left by Exit.
  std::function<bool(TForm*)> OnLauncherOnly;
  // Set: plays the launcher and the windows it opens first, given the
  // active form on every poll, until it answers true; then Start as usual.
  std::function<bool(TForm*)> OnLauncherFirst;
  // In place of the keys above: called every poll once the first frames
  // have shown, with the simulated time since then (s); true ends the run.
  std::function<bool(TFormOHX1Client&, double Driven)> Script;
  // A key to the view window, down or up.
  void SendKey(uint32_t X11Key, Qt::Key QtKey, const char* Text, bool Down) { Key(X11Key, QtKey, Text, Down); }
  // A left click into the view at the desktop's pixel (X, Y).
  void Click(TFormOHX1Client& W, int X, int Y) { ClickView(W, X, Y); }
  // How many times the user starts the situation from the launcher, plays
  // it and stops it with Escape and Yes before leaving by Exit; and which
  // of those runs is on (0 first).
  int Runs = 1;
  int Run() const { return FRun; }

 private:
  enum class TStage { Launcher, Situation, Session, Sailing, Question, Back, Done };

  void Fail(const std::string& What) {
    FRecord.Failures.push_back(What);
    std::cerr << "end-to-end: " << What << "\n";
  }

  TFormOHX1Launch* Launcher() const {
    for (int i = 0; i < Screen()->FormCount(); ++i)
      if (auto* l = DynamicCast<TFormOHX1Launch>(Screen()->Forms(i))) return l;
    return nullptr;
  }

  void Key(uint32_t X11Key, Qt::Key QtKey, const char* Text, bool Down) {
    QKeyEvent e(Down ? QEvent::KeyPress : QEvent::KeyRelease, QtKey, Qt::NoModifier, X11Key, 0, 0,
                QString::fromLatin1(Text));
    // The view's window is the one child window of the simulator window.
    QWindow* view = FWindow->Window()->findChild<QWindow*>(QString(), Qt::FindDirectChildrenOnly);
    QCoreApplication::sendEvent(view ? view : FWindow->Window(), &e);
  }

  void SavePicture() {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    if (FWindow->SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) != D3D_OK || pixels.empty()) {
      Fail("the view could not be read back");
      return;
    }
    FRecord.Picture = SaveTestPicture(pixels, w, h, "end_to_end_run.png").string();
    // Sea, sky and the island: not one flat colour.
    if (PixelsUnlikeTheFirst(pixels) < pixels.size() / 10) Fail("the picture of the view is flat");
  }

  // One step of the user, as far as the screen allows.
  void Step() {
    using namespace std::chrono;
    if (FStage != TStage::Done && steady_clock::now() - FStarted > kRunSafetyNet) {
      // A step that never comes (a window that did not open) would keep
      // the program, and the test, waiting for ever. Every step waits on
      // what the program shows or on simulated time; this is no more than
      // a net under them, well beyond what a busy machine takes.
      Fail("the run did not end in time; the user's step " + std::to_string(int(FStage)) + " never came");
      std::_Exit(3);
    }
    TForm* active = Screen()->ActiveForm();
    if (auto* language = DynamicCast<TFormLanguage>(active)) {
      if (!FRecord.LanguageAsked) {
        FRecord.LanguageAsked = true;
        language->SelectLanguage(lngEnglish);
        language->ButtonOK->Click();
      }
      return;
    }
    if (auto* error = DynamicCast<TFormRTLIError>(active)) {
      Fail("the error window: " + error->ValueMessage->Caption());
      error->SetModalResult(mrCancel);
      return;
    }
    if (FStage == TStage::Launcher && OnLauncherOnly) {
      if (OnLauncherOnly(active)) FStage = TStage::Back;
      return;
    }
    if (FStage == TStage::Launcher && OnLauncherFirst) {
      if (OnLauncherFirst(active)) OnLauncherFirst = nullptr;
      return;
    }
    switch (FStage) {
      case TStage::Launcher: {
        TFormOHX1Launch* l = Launcher();
        if (!l || !l->Visible() || active != l) return;
        if (Multiplayer) {
          if (OnLauncher) OnLauncher();
          FStage = TStage::Session;
          l->ButtonMainMultiplayer->Click();
          QTimer::singleShot(0, [l] { l->ButtonMultiplayerJoin->Click(); });
          return;
        }
        FStage = TStage::Situation;
        QTimer::singleShot(0, [l] { l->ButtonMainStart->Click(); });
        return;
      }
      case TStage::Session:
        if (active && OnSession && OnSession(active)) FStage = TStage::Sailing;
        return;
      case TStage::Situation: {
        auto* choose = DynamicCast<TFormStartSituation>(active);
        if (!choose) return;
        const auto& rows = choose->Rows();
        int found = -1;
        for (size_t i = 0; i < rows.size() && found < 0; ++i)
          if (FRow(rows[i])) found = int(i);
        if (found < 0) {
          Fail("the start-situation window does not offer the situation");
          choose->ButtonCancel->Click();
          FStage = TStage::Back;
          return;
        }
        choose->ListViewSituations->SetItemIndex(found);
        FRecord.SituationChosen = true;
        FRecord.ChosenRow = found;
        FStage = TStage::Sailing;
        choose->ButtonOk->Click();
        return;
      }
      case TStage::Sailing: Sail(); return;
      case TStage::Question: AnswerQuestion(); return;
      case TStage::Back: {
        TFormOHX1Launch* l = Launcher();
        if (!l || !l->Visible() || active != l) return;
        FRecord.LauncherShownAgain = true;
        if (++FRun < Runs) {
          // The next run starts afresh from the launcher.
          FRecord.First.reset();
          FKeyStep = 0;
          FStarted = std::chrono::steady_clock::now();
          FStage = TStage::Situation;
          QTimer::singleShot(0, [l] { l->ButtonMainStart->Click(); });
          return;
        }
        FStage = TStage::Done;
        QTimer::singleShot(0, [l] { l->ButtonMainExit->Click(); });
        return;
      }
      case TStage::Done: return;
    }
  }

  // The keys, by the frame count of the run.
  void Sail() {
    if (!FWindow) return;
    TFormOHX1Client& w = *FWindow;
    if (!w.SceneReady()) return;
    if (!FRecord.Placed && w.BoatSim() && w.BoatSim()->OwnBoat()) FRecord.Placed = w.BoatSim()->OwnBoat()->Position();
    if (w.FrameCount() < 5) return;
    TBoat* boat = w.BoatSim() ? w.BoatSim()->OwnBoat() : nullptr;
    if (!boat) {
      Fail("no own boat: " + w.Warnings());
      Escape();
      return;
    }
    if (!FRecord.First) {
      FRecord.First = boat->Position();
      FRecord.FirstRz = boat->Rz();
      FFrame0 = FLastFrame = w.FrameCount();
      FDriven = 0;
      if (OnFirstFrames) OnFirstFrames(w);
      if (OnlyStart) Escape();
      return;
    }
    // The simulated time the frames have stepped since the first ones. A
    // frame steps at most half a second however long it took, while the
    // clock runs on: on a busy machine's long frames the clock would run
    // ahead of what was simulated, so the steps are counted instead.
    if (w.FrameCount() != FLastFrame) {
      FDriven += double(w.SimLoop()->SimInfo().DT) * double(w.FrameCount() - FLastFrame);
      FLastFrame = w.FrameCount();
    }
    RecordAppendages(*boat, false);
    if (OnSail) {
      if (OnSail(w, *this)) Escape();
      return;
    }
    const int64_t f = w.FrameCount() - FFrame0;
    const double driven = FDriven;
    if (Script) {
      if (Script(w, driven)) Escape();
      return;
    }
    // Ctrl+F2 starts the engine; Ctrl+F3 takes the gear out and puts it in again; the
    // throttle then stays open until the boat has been driven for a while
    // of simulated time. Each key is held for some frames, so that the
    // input layer's poll of the keyboard sees it down.
    auto press = [&](uint32_t X11, Qt::Key K, const char* Text, bool Due) {
      if (!Due) return false;
      Key(X11, K, Text, true);
      FKeyFrame = f;
      ++FKeyStep;
      return true;
    };
    auto release = [&](uint32_t X11, Qt::Key K, const char* Text) {
      if (f < FKeyFrame + 4) return false;
      Key(X11, K, Text, false);
      ++FKeyStep;
      return true;
    };
    // Ctrl is held around the function key.
    auto ctrlPress = [&](uint32_t X11, Qt::Key K, bool Due) {
      if (Due) Key(kX11Ctrl, Qt::Key_Control, "", true);
      return press(X11, K, "", Due);
    };
    auto ctrlRelease = [&](uint32_t X11, Qt::Key K) {
      if (!release(X11, K, "")) return false;
      Key(kX11Ctrl, Qt::Key_Control, "", false);
      return true;
    };
    switch (FKeyStep) {
      case 0: ctrlPress(kX11F2, Qt::Key_F2, true); return;
      case 1: ctrlRelease(kX11F2, Qt::Key_F2); return;
      case 2: ctrlPress(kX11F3, Qt::Key_F3, driven >= 1.0); return;
      case 3:
        if (ctrlRelease(kX11F3, Qt::Key_F3)) FRecord.GearInAfterFirstG = !w.InputBindings()->Declutched();
        return;
      case 4: ctrlPress(kX11F3, Qt::Key_F3, f >= FKeyFrame + 8); return;
      case 5:
        if (ctrlRelease(kX11F3, Qt::Key_F3)) FRecord.GearInAfterSecondG = !w.InputBindings()->Declutched();
        return;
      // The throttle opens once the engine has caught: the engine takes the
      // throttle of the moment it was started when it starts running.
      case 6: {
        const TFuelEngine* engine = boat->Parts() ? boat->Parts()->GetEngine(0) : nullptr;
        if (press(kX11Up, Qt::Key_Up, "", driven >= EngineStartSeconds && (!engine || engine->Running())))
          FTime1 = driven;
        return;
      }
      default: break;
    }
    // The last stretch with the rudder to starboard.
    if (FKeyStep == 7) press(kX11Right, Qt::Key_Right, "", driven - FTime1 >= DriveSeconds - RudderSeconds);
    if (FKeyStep < 8 || driven - FTime1 < DriveSeconds) return;
    switch (FKeyStep) {
      case 8:
        FRecord.Throttle = boat->Parts()->GetEngine(0)->Throttle();
        FRecord.Driven = driven;
        RecordAppendages(*boat, true);
        Key(kX11Up, Qt::Key_Up, "", false);
        Key(kX11Right, Qt::Key_Right, "", false);
        SavePicture();
        // The dashboard, then key 6 hides it and shows it again.
        FRecord.Dashboard = ViewDashboard(w.Instruments());
        press(kX11Six, Qt::Key_6, "6", true);
        return;
      case 9: release(kX11Six, Qt::Key_6, "6"); return;
      case 10:
        if (f < FKeyFrame + 8) return;
        FRecord.DashboardAfterSix = ViewDashboard(w.Instruments());
        press(kX11Six, Qt::Key_6, "6", true);
        return;
      case 11: release(kX11Six, Qt::Key_6, "6"); return;
      default:
        if (f < FKeyFrame + 8) return;
        FRecord.DashboardAfterSecondSix = ViewDashboard(w.Instruments());
        Escape();
    }
  }

  // The battery while the engine starts and runs; the sea at the bow at
  // the end, midway between the bow wave's crest and the waterline's fore
  // end, with the wave on and taken off for the moment.
  void RecordAppendages(TBoat& Boat, bool End) {
    TBoatFrames* parts = Boat.Parts();
    if (TBattery* battery = parts ? parts->Battery() : nullptr) {
      const float charge = battery->Charge();
      if (FRecord.ChargeFirst < 0) FRecord.ChargeFirst = charge;
      if (FKeyStep < 7 && (FRecord.ChargeLowest < 0 || charge < FRecord.ChargeLowest)) FRecord.ChargeLowest = charge;
      FRecord.ChargeLast = charge;
    }
    if (!End || !parts || parts->GetHullCount() == 0) return;
    TBowWave* wave = parts->GetHull(0)->BowWave();
    auto* scene = DynamicCast<TExtScene>(Boat.Scene());
    if (!wave || !scene) return;
    const double c = std::cos(Boat.Rz()), s = std::sin(Boat.Rz());
    const double d = wave->Origin() + 0.5 * wave->BowLength();
    const TCoord3DDbl at{wave->RefX() + d * c, wave->RefY() + d * s, 0};
    FRecord.SeaAtBow = scene->WaveEngine().GetHeight(at);
    scene->WaveEngine().RemoveContribution(wave);
    FRecord.SeaUndisturbed = scene->WaveEngine().GetHeight(at);
    scene->WaveEngine().AddContribution(wave);
  }

  void Escape() {
    Key(kX11Escape, Qt::Key_Escape, "\x1B", true);
    Key(kX11Escape, Qt::Key_Escape, "\x1B", false);
    FStage = TStage::Question;
  }

  // The close question is an overlay box on the view's desktop: its Yes
  // button is clicked with the mouse.
  void AnswerQuestion() {
    if (!FWindow) return;
    TFormOHX1Client& w = *FWindow;
    TD2DDesktop* desk = w.OverlayDesktop();
    std::string text;
    int32_t x = 0, y = 0;
    if (!desk || !OverlayQuestion(*desk, text, x, y)) return;
    FRecord.Questions.push_back(text);
    if (TBoat* boat = w.BoatSim() ? w.BoatSim()->OwnBoat() : nullptr) {
      FRecord.Last = boat->Position();
      FRecord.LastRz = boat->Rz();
      const TCoord3DDbl v = boat->Velocity();
      FRecord.Speed = std::hypot(v.x, v.y);
    }
    FRecord.Frames = w.FrameCount();
    FRecord.WindowExitCode = w.ExitCode();
    FRecord.SaveFile = w.CloseSaveFile();
    FRecord.Warnings = w.Warnings();
    // The window goes with the run; the launcher shows again after it.
    FWindow = nullptr;
    FStage = TStage::Back;
    ClickView(w, x, y);
  }

  // A left click into the view on the desktop's pixel (X, Y): where the
  // user sees it, which is elsewhere in the window when a full-screen mode
  // smaller than the screen is stretched over it.
  static void ClickView(TFormOHX1Client& W, int X, int Y) {
    QWindow* view = W.Window()->findChild<QWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!view) view = W.Window();
    const TDirect3D& d3d = *W.SimLoop()->Direct3D();
    const double sx = d3d.BackBufferWidth() ? double(view->width()) / d3d.BackBufferWidth() : 1;
    const double sy = d3d.BackBufferHeight() ? double(view->height()) / d3d.BackBufferHeight() : 1;
    const QPointF local((X + 0.5) * sx, (Y + 0.5) * sy);
    const QPointF global = view->mapToGlobal(local);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
  }

  TRunRecord& FRecord;
  std::function<bool(const TStartSituationRow&)> FRow;
  QTimer FPoll;
  TStage FStage = TStage::Launcher;
  TFormOHX1Client* FWindow = nullptr;
  int64_t FFrame0 = 0;
  int64_t FLastFrame = 0;
  double FDriven = 0, FTime1 = 0;
  int FKeyStep = 0;
  int64_t FKeyFrame = 0;
  int FRun = 0;
  std::chrono::steady_clock::time_point FStarted;
};

// The program block, as main runs it, with the driver on its event loop.
int RunProgram(TRunRecord& Record, std::function<bool(const TStartSituationRow&)> Row,
               std::function<void(TUserDriver&)> Configure = nullptr) {
  static char name[] = "ondrevik-helm";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  // The driver's timer needs the application; the program block's own
  // initialisation then finds it made.
  Application()->Initialize(argc, argv);
  int code = -1;
  {
    TUserDriver driver(Record, std::move(Row));
    if (Configure) Configure(driver);
    code = RunProgramBlock(argc, argv);
  }

  EndProgramBlock();
  return code;
}

bool EndsWith(const std::string& S, const std::string& Tail) {
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string s;
  for (const std::string& l : Lines) s += l + "\n";
  return s;
}

TEST(EndToEnd, ANewUserSailsThePredefinedSituationAndStartsAgainWhereTheRunEnded) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");

  TRunRecord run;
  const int code = RunProgram(run, [](const TStartSituationRow& R) {
    return EndsWith(R.FileName, "/data/situations/predefined/Gull Island.ini");
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(run.LanguageAsked) << "a fresh user is asked for the language";
  EXPECT_EQ(GetLanguage(), lngEnglish);
  EXPECT_TRUE(run.SituationChosen);
  EXPECT_TRUE(run.LauncherShownAgain);
  EXPECT_EQ(run.Questions, std::vector<std::string>{"Are you sure to stop the simulation?"});
  EXPECT_EQ(run.WindowExitCode, 0);
  EXPECT_FALSE(run.Picture.empty());
  ASSERT_TRUE(run.First && run.Last) << run.Warnings;

  // The situation placed the boat; the engine, the gear and the throttle
  // drove it ahead, along its heading (x north, y east).
  EXPECT_NEAR(run.First->x, kStartX, 0.5);
  EXPECT_NEAR(run.First->y, kStartY, 0.5);
  EXPECT_NEAR(run.FirstRz, kStartRz, 0.05);
  EXPECT_GT(run.Throttle, 0.1) << "the up arrow opened the throttle";
  EXPECT_FALSE(run.GearInAfterFirstG) << "Ctrl+F3 takes the gear out";
  EXPECT_TRUE(run.GearInAfterSecondG) << "Ctrl+F3 puts it in again";
  const double dx = run.Last->x - run.First->x, dy = run.Last->y - run.First->y;
  const double ahead = dx * std::cos(kStartRz) + dy * std::sin(kStartRz);
  EXPECT_GT(ahead, 2.0) << "the boat was not driven ahead: moved (" << dx << ", " << dy << ") m in " << run.Frames
                        << " frames, " << run.Driven << " s; " << run.Warnings;
  std::cout << "driven " << ahead << " m ahead in " << run.Driven << " s (" << run.Frames << " frames), at "
            << run.Speed << " m/s, turned " << run.LastRz - run.FirstRz << " rad\n";
  // The right arrow's rudder turned her to starboard: the heading grew and
  // she ended to the right of her first course.
  EXPECT_GT(run.LastRz - run.FirstRz, 0.05) << "the right arrow did not turn the boat";
  EXPECT_LT(run.LastRz - run.FirstRz, 3.0);
  EXPECT_GT(-dx * std::sin(kStartRz) + dy * std::cos(kStartRz), 0.0);
  EXPECT_GT(run.Speed, 1.0);

  // The appendages: the driven Skiff's bow wave stands above the sea it
  // runs on, and its battery gave the starter its current and took the
  // alternator's while the engine ran.
  EXPECT_GT(run.SeaAtBow, run.SeaUndisturbed + 0.005) << "no bow wave at the stem";
  ASSERT_GT(run.ChargeFirst, 0) << "the Skiff has no battery";
  EXPECT_LT(run.ChargeLowest, run.ChargeFirst) << "the starter drew nothing";
  EXPECT_GT(run.ChargeLast, run.ChargeLowest) << "the alternator charged nothing";

  // The Skiff's dashboard was on the screen where the situation put it,
  // bound to the engine, its lever where the keys had set the throttle;
  // key 6 hid it and showed it again.
  EXPECT_TRUE(run.Dashboard.Exists && run.Dashboard.EngineBound) << "no dashboard bound to the Skiff's engine";
  EXPECT_TRUE(run.Dashboard.Visible);
  EXPECT_EQ(run.Dashboard.Left, 392);
  EXPECT_EQ(run.Dashboard.Top, 368);
  EXPECT_GT(run.Dashboard.Throttle, 0.1f);
  EXPECT_EQ(run.Dashboard.Lever, int(std::lrint(run.Dashboard.Throttle * 100))) << "the lever follows the keys' throttle";
  EXPECT_FALSE(run.DashboardAfterSix.Visible) << "key 6 hides the dashboard";
  EXPECT_TRUE(run.DashboardAfterSecondSix.Visible) << "key 6 again shows it";

  // The close saved the user's last situation, never the delivered file.
  ASSERT_TRUE(EndsWith(run.SaveFile, "/situations/default.ini")) << run.SaveFile;
  EXPECT_EQ(run.SaveFile.rfind((root / "data").string(), 0), 0u) << run.SaveFile;
  ASSERT_TRUE(fs::exists(run.SaveFile)) << run.Warnings;
  double savedX = 0, savedY = 0;
  {
    TKorvaalIniFile ini(run.SaveFile, true);
    EXPECT_EQ(ini.ReadString("Header", "Header", ""), "{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}");
    EXPECT_EQ(ini.ReadString("Scenery", "GUID", ""), kGullIslandGUID);
    EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), kSkiffGUID);
    savedX = ini.ReadFloat("Boat", "PosX", 0);
    savedY = ini.ReadFloat("Boat", "PosY", 0);
    // A frame or two may run between the answer and the save.
    const double slack = 0.5 + run.Speed * 0.6;
    EXPECT_NEAR(savedX, run.Last->x, slack);
    EXPECT_NEAR(savedY, run.Last->y, slack);
    // The cameras as the situation set them: nobody touched them.
    EXPECT_EQ(ini.ReadInteger("Camera0", "Mode", -1), 2);
    EXPECT_TRUE(ini.ReadBool("Camera0", "Selected", false));
    EXPECT_NEAR(ini.ReadFloat("Camera0", "TrackDistance", 0), 20, 1e-6);
    EXPECT_NEAR(ini.ReadFloat("Camera0", "TrackLat", 0), 0.1396263401595464, 1e-6);
    EXPECT_NEAR(ini.ReadFloat("Camera0", "FieldOfView", 0), 0.6108652381980153, 1e-6);
    // The dashboard's place and the engine, running at its throttle.
    EXPECT_TRUE(ini.ReadBool("EngineInstr", "Visible", false));
    EXPECT_EQ(ini.ReadInteger("EngineInstr", "Left", -1), 392);
    EXPECT_EQ(ini.ReadInteger("EngineInstr", "Top", -1), 368);
    EXPECT_TRUE(ini.ReadBool("EngineInstr", "Engine1On", false)) << "the engine ran when the run ended";
    EXPECT_NEAR(ini.ReadFloat("EngineInstr", "Throttle1", -9), run.Dashboard.Throttle, 0.05);
    // The few instruments the situation opens, and not the others.
    EXPECT_TRUE(ini.ReadBool("Compass", "Visible", false));
    EXPECT_TRUE(ini.ReadBool("Log", "Visible", false));
    EXPECT_TRUE(ini.ReadBool("ChartViewer", "Visible", false));
    EXPECT_FALSE(ini.ReadBool("GPS", "Visible", true));
    EXPECT_FALSE(ini.ReadBool("EchoSounder", "Visible", true));
    EXPECT_FALSE(ini.ReadBool("Meteo", "Visible", true));
  }

  // Again, in a process of its own, from the last situation.
  ::setenv(kRestartVariable, root.c_str(), 1);
  ::setenv("KV_END_TO_END_SAVED_X", std::to_string(savedX).c_str(), 1);
  ::setenv("KV_END_TO_END_SAVED_Y", std::to_string(savedY).c_str(), 1);
  EXPECT_EQ(RunChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEnd.RestartPhase"}), 0)
      << "the restart from the last situation failed (its output above)";
  ::unsetenv(kRestartVariable);
  fs::remove_all(root);
}

// ---------------------------------------------------------------- text input over the view
// An edit box placed on the overlay desktop and focused takes the typed
// keys, while the boat's keys (the input layer's keyboard) see none of
// them; once the focus leaves it, the arrows steer again. The program runs
// once a process, so the run is a process of its own.
constexpr const char* kTextInputVariable = "KV_END_TO_END_TEXT_INPUT";

TEST(EndToEnd, AFocusedEditBoxOnTheDesktopKeepsTheKeysFromTheBoat) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_text_" + std::to_string(::getpid()));
  ::setenv(kTextInputVariable, root.c_str(), 1);
  EXPECT_EQ(RunChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEnd.TextInputPhase"}), 0)
      << "the run with the edit box failed (its output above)";
  ::unsetenv(kTextInputVariable);
  fs::remove_all(root);
}

class TTextInputPhase : public testing::Test {
 public:
  void TestBody() override {
    PinGraphicsLibraries();
    const fs::path root = std::getenv(kTextInputVariable);
    UseFreshHome(root, true);
    WriteMachineSettings(root / "machine");
    constexpr uint32_t kX11A = 38, kX11B = 56;
    TRunRecord run;
    std::string typed;
    double rudderWhileTyping = -1, rudderAfter = -1;
    int step = 0;
    double since = 0;
    TD2DEditBox* box = nullptr;
    const int code = RunProgram(
        run,
        [](const TStartSituationRow& R) {
          return EndsWith(R.FileName, "/data/situations/predefined/Gull Island.ini");
        },
        [&](TUserDriver& D) {
          D.OnSail = [&](TFormOHX1Client& W, TUserDriver& U) {
            TD2DDesktop* desk = W.OverlayDesktop();
            TBoat* boat = W.BoatSim() ? W.BoatSim()->OwnBoat() : nullptr;
            if (!desk || !boat || !boat->Parts()) return true;
            const double now = W.SimLoop()->SimInfo().Time;
            const double rudder = boat->Parts()->SteeringController().Value();
            switch (step) {
              case 0:
                box = PlaceFocusedEditBox(*desk, 20, 60, 200, 24);
                U.SendKey(kX11A, Qt::Key_A, "a", true);
                U.SendKey(kX11A, Qt::Key_A, "a", false);
                U.SendKey(kX11B, Qt::Key_B, "b", true);
                U.SendKey(kX11B, Qt::Key_B, "b", false);
                // The right arrow, held for a second of simulated time.
                U.SendKey(kX11Right, Qt::Key_Right, "", true);
                since = now, step = 1;
                return false;
              case 1:
                if (now - since < 1.0) return false;
                rudderWhileTyping = rudder;
                U.SendKey(kX11Right, Qt::Key_Right, "", false);
                typed = EditBoxText(*box);
                ClearOverlayFocus(*desk);
                U.SendKey(kX11Right, Qt::Key_Right, "", true);
                since = now, step = 2;
                return false;
              default:
                // The keys step the rudder per poll, so a busy machine's
                // slow frames take longer to reach the angle.
                if (std::abs(rudder) <= 0.05 && now - since < 20.0) return false;
                rudderAfter = rudder;
                U.SendKey(kX11Right, Qt::Key_Right, "", false);
                return true;
            }
          };
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    // B, the mooring aid's key, went into the text like A.
    EXPECT_EQ(typed, "ab") << "the focused edit box took the typed characters";
    EXPECT_NEAR(rudderWhileTyping, 0.0, 1e-9) << "the arrow reached the boat while the edit box had the focus";
    EXPECT_GT(std::abs(rudderAfter), 0.05) << "the arrow did not steer once the focus had left the edit box";
    fs::remove_all(root);
  }
};

const bool GTextInputPhaseRegistered = [] {
  if (!std::getenv(kTextInputVariable)) return false;
  testing::RegisterTest("EndToEnd", "TextInputPhase", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new TTextInputPhase; });
  return true;
}();

// ---------------------------------------------------------------- a multiplayer run
// The session server core hosts Gull Island on a free loopback port, where
// a headless client already sails a Skiff. The user joins it through
// Multiplayer, Join, the find-session window (host and port) and the
// join-session window (name, the remembered Skiff and start), sails among
// the headless client's boat, drives and steers while the headless client
// receives the states, sees its boat go when it leaves and leaves the
// session with Escape and Yes. A process of its own, like the runs above.
constexpr const char* kMultiplayerVariable = "KV_END_TO_END_MULTIPLAYER";

TEST(EndToEnd, AUserJoinsASessionOnLoopbackAndSailsAmongTheHeadlessClientsBoat) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_session_" + std::to_string(::getpid()));
  ::setenv(kMultiplayerVariable, root.c_str(), 1);
  EXPECT_EQ(RunChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEnd.MultiplayerPhase"}), 0)
      << "the multiplayer run failed (its output above)";
  ::unsetenv(kMultiplayerVariable);
  fs::remove_all(root);
}

// The headless client's Skiff: a fixed place in the session's states.
class THeadlessSkiff final : public IBoatNetState {
 public:
  double X = 0, Y = 0;
  void WriteNetState(TWireWriter& W, uint32_t& Flags, const TSimInfo&) override {
    Flags &= ~kNetPartsFollow;
    W.F32(float(X));
    W.F32(float(Y));
    W.F32(0);
    for (int i = 0; i < 6; ++i) W.U16(0);
  }
  void ReadNetState(TWireReader& R, const TNetStateStamp&) override { R.Skip(R.Remaining()); }
};

// What the headless client reads of the simulator's boat.
class TStateRecorder final : public IBoatNetState {
 public:
  struct TState {
    double X, Y, Rz;
    // The sender's sim time when it wrote the state, s.
    double Time;
  };
  std::vector<TState> States;
  void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
  void ReadNetState(TWireReader& R, const TNetStateStamp& Stamp) override {
    TState s{};
    s.Time = Stamp.TimeStamp;
    s.X = R.F32();
    s.Y = R.F32();
    R.F32();
    R.U16();
    R.U16();
    s.Rz = UnpackAngle(R.U16());
    R.Skip(R.Remaining());
    States.push_back(s);
  }
};

class TNoSessionWindow final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t, uint16_t, uint16_t) override {}
};

class TMultiplayerPhase : public testing::Test {
 public:
  void TestBody() override {
    PinGraphicsLibraries();
    const fs::path root = std::getenv(kMultiplayerVariable);
    UseFreshHome(root, true);
    WriteMachineSettings(root / "machine");
    // The headless client's Skiff lies 40 m north of the user's start.
    constexpr double kOtherX = kStartX + 40, kOtherY = kStartY;
    TSteadyTransportClock clock;
    TJumpClockSource source(clock);
    TSimClock sim(source);
    TNoSessionWindow window;
    std::unique_ptr<TServer> server;
    std::unique_ptr<TClient> headless;
    THeadlessSkiff skiff;
    skiff.X = kOtherX, skiff.Y = kOtherY;
    TStateRecorder seen;
    bool userSeen = false;
    // The server's and the headless client's frames, on the program's
    // event loop from the launcher until the headless client has left.
    std::unique_ptr<QTimer> tick;

    TRunRecord run;
    std::string joinFailure;
    int boatsWithOther = 0, boatsAfterLeave = -1;
    size_t buoysPlaced = 0;
    std::string joinLine;
    int joinBar = -1;
    TBoat* other = nullptr;
    bool otherHasHorn = false, hornHeard = false;
    std::optional<TCoord3DDbl> otherAt;
    std::optional<TStateRecorder::TState> firstSeen, lastSeen;
    // The own boat where it was when it sent the last state the headless
    // client read: the states reach it some frames late, later the busier
    // the machine.
    TCoord3DDbl ownAtLastSeen{};
    // The own boat's positions by sim time, one a frame.
    std::vector<std::pair<double, TCoord3DDbl>> track;
    int step = 0;
    double since = 0;
    // Sim time of the user's first look at the session.
    std::optional<double> sailFrom;
    // The session's local date-time at its sim time 0, and the user's
    // clock read at the first look: its sim time, universal and local time.
    double sessionLocal = 0;
    std::optional<std::array<double, 3>> clockRead;
    const int code = RunProgram(
        run, [](const TStartSituationRow&) { return false; },
        [&](TUserDriver& D) {
          D.Multiplayer = true;
          D.OnLauncher = [&] {
            TInstalledSceneries sceneries(ProgramFile("sceneries\\"));
            TInstalledBoats boats(ProgramFile("boats\\"));
            TGUID gull{}, skiffGUID{};
            TryStrToGUID(kGullIslandGUID, gull);
            TryStrToGUID(kSkiffGUID, skiffGUID);
            int32_t index = -1;
            ASSERT_TRUE(sceneries.IndexOfGUID(gull, index));
            TMultiplayerSession session(ServerApplicationGUID);
            session.Name = "Loopback";
            session.SetSceneryGUID(gull);
            session.SetSceneryVersion(sceneries.GetItem(index)->Version);
            // The server's window gives the session its scenery's time
            // zone (Gull Island: CEST, one hour east of Greenwich).
            session.TimeZone = kGullIslandTimeZone;
            sessionLocal = session.DateTime;
            // A start line ahead of the user, which the session sends at the join.
            session.NextBuoyKind = BuoyKindStart;
            session.AddBuoy(kStartX + 60, kStartY - 20);
            session.AddBuoy(kStartX + 60, kStartY + 20);
            TSessionHostConfig config;
            config.Rules.ProductGUID = ProgInfo()->ProductGUID;
            config.BindAddress = 0x7F000001;
            config.ConnectionType = 2;
            server = std::make_unique<TServer>(session, config, clock);
            tick = std::make_unique<QTimer>();
            QObject::connect(tick.get(), &QTimer::timeout, [&] {
              if (server) server->ProcessLocked();
              if (headless) {
                TSimInfo info;
                info.WallTime = headless->TransportClock().GetWallTime();
                info.Time = sim.GetSimTime();
                headless->ProcessLocked(info);
              }
            });
            tick->start(10);
            headless = std::make_unique<TClient>(&window, nullptr, ProgInfo()->ProductGUID,
                                                 TGUID{0x4EAD, 1, 2, {3}}, sim, clock);
            headless->OnLocalJoined = [&](TUDPClient&, TUDPClientUser& U) { U.Boat = &skiff; };
            headless->OnUserJoined = [&](TUDPClient&, TUDPClientUser& U) {
              if (U.Name == "Helmsman") userSeen = true, U.Boat = &seen;
            };
            ASSERT_EQ(headless->SetupSession("127.0.0.1", server->Port(), gull, sceneries.GetItem(index)->Version,
                                             BoatTableOf(boats), 0, kOtherX, kOtherY, "Tern", skiffGUID, 10.0f,
                                             "Headless"),
                      0);
            // The join window remembers the Skiff and the start of the
            // predefined situation, on the water.
            RegWriteString(rsUserProgram, "Multiplayer\\Boat\\", "Boat", kSkiffGUID);
            const std::string key = std::string("Multiplayer\\BoatPos\\") + kGullIslandGUID;
            RegWriteFloat(rsUserProgram, key, "X", kStartX);
            RegWriteFloat(rsUserProgram, key, "Y", kStartY);
            RegWriteFloat(rsUserProgram, key, "Rz", kStartRz);
          };
          D.OnSession = [&, searched = false, joining = false](TForm* Active) mutable {
            if (auto* find = DynamicCast<TFormFindSession>(Active)) {
              if (!server) return false;
              if (!searched) {
                searched = true;
                find->ComboBoxIP->SetText("127.0.0.1");
                find->ComboBoxPort->SetText(std::to_string(server->Port()));
                QTimer::singleShot(0, [find] { find->ButtonFindSession->Click(); });
                return false;
              }
              if (find->Searching() || find->ListView->RowCount() == 0 || joining) return false;
              if (!find->RowJoinable(0)) {
                joinFailure = "the session is listed without Join: " + find->LabelStatus->Caption();
                return false;
              }
              joining = true;
              find->ListView->SetItemIndex(0);
              QTimer::singleShot(0, [find] { find->ButtonJoin->Click(); });
              return false;
            }
            if (auto* join = DynamicCast<TFormJoinSession>(Active)) {
              if (!join->Enabled()) return false;
              if (!join->LabelStatus->Caption().empty()) joinFailure = join->LabelStatus->Caption();
              const TInstalledBoat* boat = join->SelectedBoat();
              if (!boat || GUIDToStr(boat->GUID) != kSkiffGUID || !join->PositionSet()) {
                joinFailure = "the join window did not remember the Skiff and the start";
                return false;
              }
              joinBar = join->TrackBarRz->Position();
              join->ComboBoxUserName->SetText("Helmsman");
              QTimer::singleShot(0, [join] { join->ButtonJoin->Click(); });
              return true;
            }
            return false;
          };
          D.OnSail = [&](TFormOHX1Client& W, TUserDriver& U) {
            TBoatSim* boats = W.BoatSim();
            TBoat* own = boats ? boats->OwnBoat() : nullptr;
            if (!own) return true;
            const double now = W.SimLoop()->SimInfo().Time;
            if (track.empty() || track.back().first != now) track.emplace_back(now, own->Position());
            if (!sailFrom) sailFrom = now;
            switch (step) {
              case 0: {
                // Both boats in the view: the own boat and the headless one.
                // The session's time ran on from the server's start while
                // the user found and joined it, so the wait counts from the
                // user's own first look.
                if (boats->BoatList()->GetCount() < 2 || seen.States.empty()) {
                  if (now - *sailFrom < 60) return false;
                  tick.reset();
                  return true;
                }
                boatsWithOther = boats->BoatList()->GetCount();
                if (TSimClock* clock = boats->Scene()->Clock())
                  clockRead = std::array<double, 3>{
                      clock->GetSimTime(), clock->GetDateTime(),
                      clock->GetDateTime() + TimeZoneOffset(boats->Scene()->TimeZone()) / 24.0};
                for (int32_t i = 0; i < boats->BoatList()->GetCount(); ++i)
                  if (TBoat* b = boats->BoatList()->GetBoat(i); b != own) otherAt = b->Position(), other = b;
                firstSeen = seen.States.back();
                buoysPlaced = W.PlacedBuoys().size();
                joinLine = W.SessionLine();
                // The headless client sounds its horn.
                headless->SendSoundEvent(seHornOn);
                U.SendKey(kX11Ctrl, Qt::Key_Control, "", true), U.SendKey(kX11F2, Qt::Key_F2, "", true);
                since = now, step = 1;
                return false;
              }
              case 1:
                if (now - since < 0.5) return false;
                U.SendKey(kX11F2, Qt::Key_F2, "", false), U.SendKey(kX11Ctrl, Qt::Key_Control, "", false);
                since = now, step = 2;
                return false;
              case 2: {
                // The engine catches, then the throttle and the rudder.
                const TFuelEngine* engine = own->Parts() ? own->Parts()->GetEngine(0) : nullptr;
                if (now - since < 2.5 || (engine && !engine->Running())) return false;
                otherHasHorn = other->HornSound() != nullptr;
                hornHeard = otherHasHorn && other->HornSound()->Playing();
                U.SendKey(kX11Up, Qt::Key_Up, "", true);
                U.SendKey(kX11Right, Qt::Key_Right, "", true);
                since = now, step = 3;
                return false;
              }
              case 3:
                if (now - since < 6.0) return false;
                U.SendKey(kX11Up, Qt::Key_Up, "", false);
                U.SendKey(kX11Right, Qt::Key_Right, "", false);
                lastSeen = seen.States.back();
                ownAtLastSeen = track.front().second;
                for (const auto& [stamp, at] : track)
                  if (stamp <= lastSeen->Time) ownAtLastSeen = at;
                // The headless client leaves.
                headless->Quit();
                since = now, step = 4;
                return false;
              default:
                if (boats->BoatList()->GetCount() > 1 && now - since < 60) return false;
                boatsAfterLeave = boats->BoatList()->GetCount();
                tick.reset();
                return true;
            }
          };
        });
    tick.reset();
    headless.reset();
    server.reset();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_EQ(joinFailure, "");
    EXPECT_TRUE(run.LauncherShownAgain);
    EXPECT_EQ(run.Questions, std::vector<std::string>{"Are you sure to leave the session?"});
    EXPECT_EQ(run.WindowExitCode, 0);
    EXPECT_TRUE(userSeen) << "the headless client never heard of the user";
    EXPECT_EQ(boatsWithOther, 2) << run.Warnings;
    ASSERT_TRUE(run.First && otherAt && firstSeen && lastSeen) << run.Warnings;
    // The own boat at the remembered start, the headless one at its own.
    EXPECT_NEAR(run.First->x, kStartX, 0.5);
    EXPECT_NEAR(run.First->y, kStartY, 0.5);
    // On the remembered heading, which the join window's bar shows.
    EXPECT_NEAR(std::remainder(run.FirstRz - kStartRz, 2 * M_PI), 0, 0.01) << run.FirstRz;
    EXPECT_EQ(joinBar, 2) << "north-east is the bar's third position";
    EXPECT_NEAR(otherAt->x, kOtherX, 1.0);
    EXPECT_NEAR(otherAt->y, kOtherY, 1.0);
    // The headless client read the boat as the driver drove and steered it.
    EXPECT_NEAR(firstSeen->X, kStartX, 1.0);
    EXPECT_NEAR(firstSeen->Y, kStartY, 1.0);
    EXPECT_GT(std::hypot(lastSeen->X - firstSeen->X, lastSeen->Y - firstSeen->Y), 2.0)
        << "the states did not follow the driven boat";
    EXPECT_NEAR(lastSeen->X, ownAtLastSeen.x, 3.0);
    EXPECT_NEAR(lastSeen->Y, ownAtLastSeen.y, 3.0);
    // However far it turned: a fast machine turns it past half a circle.
    EXPECT_GT(std::abs(std::remainder(lastSeen->Rz - firstSeen->Rz, 2 * M_PI)), 0.05) << "the steering did not reach the states";
    EXPECT_EQ(boatsAfterLeave, 1) << "the leave did not free the headless client's boat";
    // The user's clock keeps the server's session time: its universal time
    // is the session's local time less Gull Island's hour, and its local
    // reading the session's own.
    ASSERT_TRUE(clockRead.has_value()) << "the run's scene had no clock";
    const double t = (*clockRead)[0] / 86400;
    EXPECT_NEAR((*clockRead)[1], sessionLocal - 1.0 / 24 + t, 1.0 / 86400)
        << "UTC off by " << ((*clockRead)[1] - (sessionLocal - 1.0 / 24 + t)) * 24 << " h";
    EXPECT_NEAR((*clockRead)[2], sessionLocal + t, 1.0 / 86400);
    // The session's start line lies in the scene, the newcomer was announced
    // with its boat, and its horn sounded on its boat here.
    EXPECT_EQ(buoysPlaced, 2u) << run.Warnings;
    EXPECT_EQ(joinLine.rfind("Headless has logged in with a Skiff", 0), 0u) << joinLine;
    if (otherHasHorn) {
      EXPECT_TRUE(hornHeard) << "the headless client's horn was not played";
    }
    fs::remove_all(root);
  }
};

const bool GMultiplayerPhaseRegistered = [] {
  if (!std::getenv(kMultiplayerVariable)) return false;
  testing::RegisterTest("EndToEnd", "MultiplayerPhase", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new TMultiplayerPhase; });
  return true;
}();

// The second half of the test above, in the process it starts: known to
// the test program only there.
class TRestartPhase : public testing::Test {
 public:
  void TestBody() override {
    PinGraphicsLibraries();
    UseFreshHome(HomeRoot(), false);
    const double savedX = std::atof(std::getenv("KV_END_TO_END_SAVED_X"));
    const double savedY = std::atof(std::getenv("KV_END_TO_END_SAVED_Y"));
    TRunRecord run;
    std::string lastFile;
    int32_t cameraMode = -1;
    bool cameraKept = false;
    TDashboardView dashboard;
    TInstrumentsView instruments;
    TChartView chart;
    int32_t savedTrack = -1;
    uint16_t engineState = 0;
    const int code = RunProgram(
        run,
        [&](const TStartSituationRow& R) {
          if (R.Caption.find("Last situation") == std::string::npos) return false;
          lastFile = R.FileName;
          return true;
        },
        [&](TUserDriver& D) {
          D.OnlyStart = true;
          D.OnFirstFrames = [&](TFormOHX1Client& W) {
            TCamera* camera = W.BoatSim()->Scene()->DefaultCamera();
            cameraMode = TBoatSim::TrackerIndex(camera);
            // The follow view as the saved situation left it (read before
            // this run's close writes the file again).
            TKorvaalIniFile saved(lastFile, true);
            if (auto* follow = dynamic_cast<TFollowLookAtTracker*>(camera->ActiveTracker())) {
              cameraKept = std::abs(follow->Distance() - saved.ReadFloat("Camera0", "TrackDistance", -1)) < 1e-4 &&
                           std::abs(follow->Pitch() - saved.ReadFloat("Camera0", "TrackLat", -9)) < 1e-4 &&
                           std::abs(follow->Yaw() - saved.ReadFloat("Camera0", "TrackLong", -9)) < 1e-4 &&
                           std::abs(camera->FOV() - saved.ReadFloat("Camera0", "FieldOfView", -1)) < 1e-4;
            }
            dashboard = ViewDashboard(W.Instruments());
            instruments = ViewInstruments(W.Instruments());
            chart = ViewChart(W.Instruments(), 0, 0);
            savedTrack = saved.ReadInteger("ChartViewer", "TrackCount", -1);
            if (TBoat* boat = W.BoatSim()->OwnBoat(); boat && boat->Parts() && boat->Parts()->GetEngine(0))
              engineState = boat->Parts()->GetEngine(0)->State();
          };
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_FALSE(run.LanguageAsked) << "the language was stored by the first run";
    EXPECT_EQ(run.ChosenRow, 0) << "the last situation heads the list";
    EXPECT_TRUE(EndsWith(lastFile, "/situations/default.ini")) << lastFile;
    ASSERT_TRUE(run.Placed) << run.Warnings;
    EXPECT_NEAR(run.Placed->x, savedX, 0.5);
    EXPECT_NEAR(run.Placed->y, savedY, 0.5);
    EXPECT_EQ(cameraMode, 2);
    EXPECT_TRUE(cameraKept) << "the follow view's distance, angles and field of view did not come back";
    // The dashboard where it was; the engine that ran is being started
    // again (or already runs).
    EXPECT_TRUE(dashboard.Visible);
    EXPECT_EQ(dashboard.Left, 392);
    EXPECT_EQ(dashboard.Top, 368);
    EXPECT_NE(engineState & (esStartRequested | esRunning), 0) << "the saved running engine was not started again";
    for (const char* i : {"Compass", "Log"})
      EXPECT_TRUE(instruments.Visible[i]) << i << " did not come back visible";
    for (const char* i : {"GPS", "EchoSounder", "Clock"})
      EXPECT_FALSE(instruments.Visible[i]) << i << " came back shown";
    EXPECT_FALSE(instruments.Visible["Meteo"]);
    EXPECT_GT(savedTrack, 0) << "the first run wrote no track";
    EXPECT_TRUE(chart.Visible);
    EXPECT_GE(chart.TrackCount, savedTrack) << "the chart's track did not come back";
    EXPECT_LE(chart.TrackCount, savedTrack + 2);
    EXPECT_EQ(run.Questions, std::vector<std::string>{"Are you sure to stop the simulation?"});
  }
};

const bool GRestartPhaseRegistered = [] {
  if (!std::getenv(kRestartVariable)) return false;
  testing::RegisterTest("EndToEnd", "RestartPhase", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new TRestartPhase; });
  return true;
}();

// ---------------------------------------------------------------- an update
// The machine's UpdateURL names a service on loopback that offers a newer
// version, its release history and a small update file. The launcher's
// text offers the version; a click opens the updates window, which shows
// the history; OK downloads the file, and the launcher shows where it lies
// without running it. A process of its own, like the runs above.
constexpr const char* kUpdateVariable = "KV_END_TO_END_UPDATE";

TEST(EndToEnd, TheLauncherOffersANewerVersionDownloadsItAndShowsWhereItLies) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_update_" + std::to_string(::getpid()));
  ::setenv(kUpdateVariable, root.c_str(), 1);
  EXPECT_EQ(RunChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEnd.UpdatePhase"}), 0)
      << "the update run failed (its output above)";
  ::unsetenv(kUpdateVariable);
  fs::remove_all(root);
}

class TUpdatePhase : public testing::Test {
 public:
  void TestBody() override {
    PinGraphicsLibraries();
    const fs::path root = std::getenv(kUpdateVariable);
    UseFreshHome(root, true);
    WriteMachineSettings(root / "machine");
    THttpTestServer service;
    {
      // The service in place of the address the script writes.
      const fs::path settings = root / "machine/settings.txt";
      std::ifstream in(settings, std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      const std::string line = "\"UpdateURL\"=string:\"http://localhost/pus/pus.php\"";
      ASSERT_NE(text.find(line), std::string::npos);
      text.replace(text.find(line), line.size(), "\"UpdateURL\"=string:\"" + service.Url("/pus/pus.php") + "\"");
      std::ofstream(settings, std::ios::binary) << text;
    }
    const std::string product = "{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}";
    const std::string version = "0\n" + product + "\n200.1.0.0\n2026-11-02 14:30:00\nsetup\n0\n\n\n\n0\n\xFF";
    const std::string data = "#!/bin/sh\necho this update is never run here\n";
    // The launcher's check, the window's check, the history, the file.
    service.Push(THttpTestServer::Text(200, version));
    service.Push(THttpTestServer::Text(200, version));
    service.Push(THttpTestServer::Text(200, "0\n<h2>Version 200.1</h2>\n<p>New harbour</p>\xFF"));
    service.Push(THttpTestServer::Text(200, "0\nsetup-200.1.run\n" + std::to_string(data.size()) + "\n" + data,
                                       THttpTestServer::TMode::OneByte));

    TRunRecord run;
    std::string offered, history, told;
    int step = 0;
    const int code = RunProgram(
        run, [](const TStartSituationRow&) { return false; },
        [&](TUserDriver& D) {
          D.OnLauncherOnly = [&](TForm* Active) {
            switch (step) {
              case 0: {
                auto* l = DynamicCast<TFormOHX1Launch>(Active);
                if (!l || !l->Visible() || l->UpdateState == usSearching) return false;
                offered = l->LabelUpdate->Caption();
                step = 1;
                QTimer::singleShot(0, [l] { l->LabelUpdateClick(nullptr); });
                return false;
              }
              case 1: {
                auto* w = DynamicCast<TFormUpdates>(Active);
                if (!w || !w->ButtonOk->Visible()) return false;
                history = w->HTML->PlainText();
                step = 2;
                QTimer::singleShot(0, [w] { w->ButtonOk->Click(); });
                return false;
              }
              default: {
                auto* message = Active ? DynamicCast<TLabel>(Active->FindComponent("Message")) : nullptr;
                auto* ok = Active ? DynamicCast<TButton>(Active->FindComponent("OK")) : nullptr;
                if (!message || !ok) return false;
                told = message->Caption();
                QTimer::singleShot(0, [ok] { static_cast<QPushButton*>(ok->Handle())->click(); });
                return true;
              }
            }
          };
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_TRUE(run.LauncherShownAgain);
    EXPECT_EQ(offered, "Click here to download OHX v200.1.0.0");
    EXPECT_NE(history.find("Version 200.1"), std::string::npos) << history;
    EXPECT_NE(history.find("New harbour"), std::string::npos) << history;
    const std::string file = UserDataFolder() + "OHX1Update/setup-200.1.run";
    EXPECT_EQ(told, "If you want to perform the update at a later time you will need to execute the file\r\n\r\n" + file +
                        "\r\n\r\nat that time.");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data) << "the file is not there whole";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "the update is executable";
    EXPECT_EQ(service.Requests().size(), 4u);
    // The machine settings name the help desk the service's messages give.
    EXPECT_FALSE(HelpDeskAddress().empty()) << "a message would read \"contact Korvaal at  when\"";
    fs::remove_all(root);
  }
};

const bool GUpdatePhaseRegistered = [] {
  if (!std::getenv(kUpdateVariable)) return false;
  testing::RegisterTest("EndToEnd", "UpdatePhase", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new TUpdatePhase; });
  return true;
}();

// ---------------------------------------------------------------- keys at
// the user's rate: a tap of the up arrow is a small step of the throttle,
// a held one stops where the user lets go, left and right held alike bring
// the rudder back amidships, and half throttle drives the Skiff. The view
// has the keyboard from the start, without a click.

struct TKeyRecord {
  bool ViewFocused = false;
  float Tap = -1, Half = -1, RudderLeft = 0, RudderBack = 1;
  double HalfSpeed = 0;
  // How long the half-throttle hold really lasted: a busy machine may
  // sleep past the 742 ms asked for, s.
  double HalfHeld = 0;
  std::string Engine;
};

TEST(EndToEnd, TheKeysSetHalfThrottleAndFindMidshipsAndTheViewHasTheKeyboard) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TKeyRecord keys;
  int stage = 0;
  int64_t frame = 0;
  double since = 0;
  const auto rudder = [](TFormOHX1Client& W) { return W.BoatSim()->OwnBoat()->Parts()->SteeringController().Value(); };
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.OnFirstFrames = [&](TFormOHX1Client& W) {
          // The view's window is the one child window of the simulator window.
          QWindow* view = W.Window()->findChild<QWindow*>(QString(), Qt::FindDirectChildrenOnly);
          keys.ViewFocused = view && QGuiApplication::focusWindow() == view;
        };
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TSimInputBindings& k = *W.InputBindings();
          const auto throttle = [&W] { return W.BoatSim()->OwnBoat()->Parts()->GetEngine(0)->Throttle(); };
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
            since = Driven;
          };
          // A key held for Ms of wall time: the view stamps each key event
          // as it comes, so the hold is exactly this long however slowly
          // the frames come.
          const auto hold = [&](uint32_t X11, Qt::Key K, int Ms) {
            const auto down = std::chrono::steady_clock::now();
            D.SendKey(X11, K, "", true);
            std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
            D.SendKey(X11, K, "", false);
            next();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - down).count();
          };
          const bool seen = W.FrameCount() > frame + 2;
          switch (stage) {
            case 0: D.SendKey(kX11Ctrl, Qt::Key_Control, "", true), D.SendKey(kX11F2, Qt::Key_F2, "", true), next(); break;
            case 1:
              if (W.FrameCount() > frame + 3) D.SendKey(kX11F2, Qt::Key_F2, "", false), D.SendKey(kX11Ctrl, Qt::Key_Control, "", false), next();
              break;
            case 2:
              if (k.EngineStatus().rfind("engine running", 0) == 0 && Driven - since > 0.5) hold(kX11Up, Qt::Key_Up, 30);
              break;
            case 3:
              // 0.742 s at 0.75 a second after the ramp: half throttle.
              if (seen) keys.Tap = throttle(), keys.HalfHeld = hold(kX11Up, Qt::Key_Up, 742);
              break;
            case 4:
              if (seen) keys.Half = throttle(), hold(kX11Left, Qt::Key_Left, 800);
              break;
            case 5:
              if (seen) keys.RudderLeft = rudder(W), hold(kX11Right, Qt::Key_Right, 800);
              break;
            case 6:
              if (seen) keys.RudderBack = rudder(W), next();
              break;
            case 7:
              if (Driven - since < 15) break;
              keys.Engine = k.EngineStatus();
              keys.HalfSpeed = W.BoatSim()->OwnBoat()->BoatVelocity().x;
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(keys.ViewFocused) << "the view did not have the keyboard when the run started";
  EXPECT_GT(keys.Tap, 0) << "a tap of the up arrow moved nothing";
  EXPECT_LT(keys.Tap, 0.1) << "a tap of the up arrow is not a small step";
  EXPECT_GE(keys.Half, 0.5);
  // The throttle moves at 0.75 a second while the key is held: it may go
  // as far past half as the hold outlasted its 742 ms, and no further.
  EXPECT_LT(keys.Half, 0.65 + 0.75 * std::max(0.0, keys.HalfHeld - 0.742))
      << "the throttle ran on past where the key was let go (held " << keys.HalfHeld << " s)";
  EXPECT_GT(keys.RudderLeft, 0.2) << "the left arrow put the rudder over";
  EXPECT_NEAR(keys.RudderBack, 0, 0.06) << "left then right alike did not come back amidships";
  EXPECT_EQ(keys.Engine, "engine running, ahead");
  EXPECT_GT(keys.HalfSpeed, 1.0) << "the Skiff makes way at half throttle (m/s)";
  fs::remove_all(root);
}

// ---------------------------------------------------------------- the status bar and the steering wheel
// The default situation shows the status bar across the bottom of the view
// and the half wheel standing on it. The arrows turn the rudder and the
// wheel, and both change sign from one side to the other; the wheel's
// button cycles it small, hidden and large again; after a look from the
// free view the boat button brings the follow view back. The picture of
// the view with both is kept.

struct TPanelsRecord {
  TDesktopPanelsView First, Left, Right;
  int ModeAfterClick[3] = {-1, -1, -1};
  int32_t TrackerAfterFree = -1, TrackerAfterBoatButton = -1;
  std::string Picture;
  bool Desktop = false;
};

TEST(EndToEnd, TheStatusBarAndTheWheelShowTheRudderAndTheirButtonsWork) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TPanelsRecord rec;
  int stage = 0;
  int64_t frame = 0;
  double since = 0;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TSimDesktop* panels = W.SimDesktop();
          TD2DDesktop* desk = W.OverlayDesktop();
          if (!panels || !desk) return true;
          rec.Desktop = true;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
            since = Driven;
          };
          const auto hold = [&](uint32_t X11, Qt::Key K, int Ms) {
            D.SendKey(X11, K, "", true);
            std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
            D.SendKey(X11, K, "", false);
            next();
          };
          const bool seen = W.FrameCount() > frame + 3;
          const auto mode = [&] { return ReadDesktopPanels(*panels, *desk).WheelMode; };
          switch (stage) {
            case 0:
              if (Driven < 0.5) break;
              rec.First = ReadDesktopPanels(*panels, *desk);
              hold(kX11Left, Qt::Key_Left, 600);
              break;
            case 1:
              if (seen) rec.Left = ReadDesktopPanels(*panels, *desk), hold(kX11Right, Qt::Key_Right, 1200);
              break;
            case 2:
              if (seen) rec.Right = ReadDesktopPanels(*panels, *desk), ClickStatusBarButton(*panels, *desk, 2), next();
              break;
            case 3:
            case 4:
            case 5:
              if (seen) {
                rec.ModeAfterClick[stage - 3] = mode();
                if (stage < 5) ClickStatusBarButton(*panels, *desk, 2);
                next();
              }
              break;
            case 6:
              if (seen) W.BoatSim()->SelectCameraTracker(kTrackerFree), next();
              break;
            case 7:
              if (seen) {
                rec.TrackerAfterFree = TBoatSim::TrackerIndex(W.BoatSim()->Scene()->Camera());
                ClickStatusBarButton(*panels, *desk, 0);
                next();
              }
              break;
            case 8: {
              // The wheel slides back to its large size meanwhile.
              if (!seen || Driven - since < 1.5) break;
              rec.TrackerAfterBoatButton = TBoatSim::TrackerIndex(W.BoatSim()->Scene()->Camera());
              std::vector<D3DCOLOR> pixels;
              uint32_t w = 0, h = 0;
              if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                rec.Picture = SaveTestPicture(pixels, w, h, "end_to_end_status_bar.png").string();
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(rec.Desktop) << "the run had no desktop: " << run.Warnings;
  EXPECT_TRUE(rec.First.BarOnDesktop);
  EXPECT_TRUE(rec.First.WheelOnDesktop);
  EXPECT_TRUE(rec.First.BarVisible);
  // The predefined situation leaves the view open: the wheel starts
  // hidden, and its button brings it.
  EXPECT_EQ(rec.First.WheelMode, 0) << "the wheel starts hidden";
  EXPECT_EQ(rec.First.WheelHeight, 0);
  EXPECT_NE(rec.First.FieldOfView, "---");
  EXPECT_NE(rec.First.Distance, "---") << "the situation's follow view shows its distance";
  EXPECT_NE(rec.First.Time, "---");
  // Left and right: the rudder label's and the wheel's signs turn over.
  const auto negative = [](const std::string& T) { return !T.empty() && T[0] == '-'; };
  EXPECT_GT(rec.Left.WheelValue, 0.05f) << "the left arrow";
  EXPECT_LT(rec.Right.WheelValue, -0.05f) << "the right arrow";
  EXPECT_NE(rec.Left.Rudder, "---");
  EXPECT_NE(negative(rec.Left.Rudder), negative(rec.Right.Rudder))
      << "rudder " << rec.Left.Rudder << " after left, " << rec.Right.Rudder << " after right";
  EXPECT_EQ(rec.ModeAfterClick[0], 1) << "hidden, then large";
  EXPECT_EQ(rec.ModeAfterClick[1], 2) << "then small";
  EXPECT_EQ(rec.ModeAfterClick[2], 0) << "then hidden again";
  EXPECT_EQ(rec.TrackerAfterFree, kTrackerFree);
  EXPECT_EQ(rec.TrackerAfterBoatButton, kTrackerFollowLookAt) << "the boat button brings the follow view back";
  EXPECT_FALSE(rec.Picture.empty());
  std::cout << "picture: " << rec.Picture << "\n";
  fs::remove_all(root);
}

// ---------------------------------------------------------------- under sail
// "Gull Island under sail": the keelboat on a beam reach. Q hauls the main
// sheet in and I the jib sheet; then she sails 20 s: she makes way, her
// crew holds her at a keelboat's working heel (out to windward, the wind
// coming from port, only while she heels past it; never to leeward, and
// never heeling her to windward), she carries her main boom to leeward,
// and the close saves the keelboat with both sails set. She rolls in the situation's
// waves, so her heel and her crew's places are their means over the last
// 5 s, each poll weighted by the simulated time since the one before.
constexpr const char* kKittiwakeGUID = "{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}";

TEST(EndToEnd, TheKeelboatTrimsWithQAndISailsAndIsSavedWithHerSailsSet) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  constexpr uint32_t kX11Q = 24, kX11I = 31;
  TRunRecord run;
  int stage = 0;
  double since = 0, boom = 0, made = 0;
  // Sums over the measured time of the heel (rad·s) and of each member's
  // hiking position (m·s), and the time they cover.
  double heelSum = 0, measured = 0, last = 0;
  std::array<double, 2> outSum{};
  int32_t members = 0;
  double working = 0;
  bool dashboardOnDesktop = true;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          // Each sheet key is held for 0.3 s of the run, over its frames,
          // as a user's finger holds it.
          switch (stage) {
            case 0:
              start = boat->Position();
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              D.SendKey(kX11Q, Qt::Key_Q, "q", true);
              next();
              break;
            case 1:
              if (Driven - since < 0.3) break;
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              D.SendKey(kX11I, Qt::Key_I, "i", true);
              next();
              break;
            case 2:
              if (Driven - since < 0.3) break;
              D.SendKey(kX11I, Qt::Key_I, "i", false);
              next();
              break;
            case 3:
              if (Driven - since >= 15) {
                const double dt = Driven - last;
                heelSum += boat->Rx() * dt;
                measured += dt;
                TCrew* crew = boat->Parts()->HasCrew() ? boat->Parts()->Crew() : nullptr;
                members = crew ? crew->GetMemberCount() : 0;
                working = boat->Parts()->WorkingHeel();
                for (int32_t i = 0; i < std::min<int32_t>(members, 2); ++i)
                  outSum[static_cast<size_t>(i)] += crew->GetMember(i)->HikePos() * dt;
              }
              last = Driven;
              if (Driven - since < 20) break;
              boom = boat->Parts()->Mast()->Boom()->Rz();
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  // From rest a 1.5 t keelboat gathers way slowly: about 70 N of drive
  // against her mass gives some 1 m/s after 20 s, so 10 m or so; a boat
  // that makes no way covers under a metre.
  EXPECT_GT(made, 5.0) << "the keelboat made no way under sail (m in 20 s)";
  ASSERT_GT(measured, 4.0) << "the last 5 s were not sampled (s)";
  const double heel = heelSum / measured;
  std::cout << "heel " << heel * 180 / std::numbers::pi << "°, crew out " << outSum[0] / measured << " and "
            << outSum[1] / measured << " m over the last " << measured << " s\n";
  // A positive hiking position is out on her port side, to windward. Her
  // crew holds her at her working heel: heeled past it by more than their
  // dead band (some 1°) they sit out to windward; heeled less they sit on
  // their seats, the helmsman to windward beside the tiller and the hand
  // forward of him to leeward, neither out on the deck's edge.
  ASSERT_EQ(members, 2) << "her helmsman and her hand";
  const double seatSide[2] = {1, -1};
  for (size_t i = 0; i < 2; ++i) {
    const double out = outSum[i] / measured;
    if (heel > working + 3 * std::numbers::pi / 180) {
      EXPECT_GT(out, 0.1) << "member " << i << " does not sit out to windward (m)";
    }
    if (heel < working - 3 * std::numbers::pi / 180) {
      EXPECT_GT(seatSide[i] * out, 0.1) << "member " << i << " is not on his seat (m)";
      EXPECT_LT(seatSide[i] * out, 0.5) << "member " << i << " sits out though she heels less than her working heel (m)";
    }
  }
  EXPECT_GT(heel, -2 * std::numbers::pi / 180) << "she heels to windward (rad)";
  EXPECT_LT(heel, 15 * std::numbers::pi / 180) << "she heels past a keelboat's working heel (rad)";
  EXPECT_GT(boom, 0.2) << "the main boom is not out to leeward (rad)";
  EXPECT_FALSE(dashboardOnDesktop) << "the keelboat has no engine, so no dashboard on the view";
  ASSERT_TRUE(EndsWith(run.SaveFile, "/situations/default.ini")) << run.SaveFile;
  TKorvaalIniFile ini(run.SaveFile, true);
  EXPECT_EQ(ini.ReadString("Boat", "GUID", ""), kKittiwakeGUID);
  EXPECT_EQ(ini.ReadFloat("Boat", "MainsailReef", 0), 1.0);
  EXPECT_EQ(ini.ReadFloat("Boat", "JibReef", 0), 1.0);
  fs::remove_all(root);
}

// "Gull Island under spinnaker": the situation's key has the keelboat's
// spinnaker up as the run starts, its pole rigged out on a side, I held
// for a second hauls its working sheet in, and she runs under it: from
// rest a 1.5 t keelboat gathers way slowly, where one that makes no way
// covers under a metre in 20 s.
TEST(EndToEnd, TheKeelboatRunsUnderHerSpinnakerSetByTheSituationsKey) {
  constexpr uint32_t kX11I = 31;
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  double made = 0, hoist = 0;
  int32_t poleSide = 0;
  bool shown = false, started = false, released = false;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under spinnaker.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          if (!started) {
            start = boat->Position();
            started = true;
            D.SendKey(kX11I, Qt::Key_I, "i", true);
          }
          if (!released && Driven >= 1) {
            D.SendKey(kX11I, Qt::Key_I, "i", false);
            released = true;
          }
          if (Driven < 20) return false;
          made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
          if (auto* spinnaker = DynamicCast<TSpinnaker>(boat->Parts()->SpinnakerSail())) {
            hoist = spinnaker->Hoist;
            shown = spinnaker->GetVisible();
            if (spinnaker->Pole()) poleSide = spinnaker->Pole()->PoleSide;
          }
          return true;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_FLOAT_EQ(hoist, 1) << "the spinnaker is not up";
  EXPECT_TRUE(shown);
  EXPECT_NE(poleSide, 0) << "the spinnaker pole is not rigged out";
  EXPECT_GT(made, 5.0) << "the keelboat made no way under spinnaker (m in 20 s)";
  fs::remove_all(root);
}


// "Gull Island under sail" with her crew: her helmsman and her hand come
// aboard for a new user, so both helmsman views are offered, and the view
// from the helmsman's head shows its angles on the status bar (no
// distance: the eye is in the boat).
TEST(EndToEnd, TheKeelboatsCrewIsAboardAndTheViewFromTheHelmsmansHeadShowsItsAngles) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  int stage = 0;
  double since = 0;
  int32_t members = 0, tracker = -1;
  bool helmsmanEnabled = false, helmsmanFixedEnabled = false;
  TDesktopPanelsView view;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          switch (stage) {
            case 0:
              if (Driven < 1) break;
              members = boat->Parts()->HasCrew() ? boat->Parts()->Crew()->GetMemberCount() : 0;
              helmsmanEnabled = W.MainMenu()->Action(TSimCommand::ViewHelmsman)->Enabled;
              helmsmanFixedEnabled = W.MainMenu()->Action(TSimCommand::ViewHelmsmanFixed)->Enabled;
              if (helmsmanEnabled) W.MainMenu()->Action(TSimCommand::ViewHelmsman)->Execute();
              ++stage;
              since = Driven;
              break;
            case 1:
              if (Driven - since < 1) break;
              tracker = TBoatSim::TrackerIndex(W.BoatSim()->Scene()->Camera());
              if (W.SimDesktop() && W.OverlayDesktop()) view = ReadDesktopPanels(*W.SimDesktop(), *W.OverlayDesktop());
              {
                std::vector<D3DCOLOR> pixels;
                uint32_t w = 0, h = 0;
                if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                  SaveTestPicture(pixels, w, h, "end_to_end_helmsmans_view.png");
              }
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(members, 2) << "her helmsman and her hand";
  EXPECT_TRUE(helmsmanEnabled);
  EXPECT_TRUE(helmsmanFixedEnabled);
  EXPECT_EQ(tracker, kTrackerCrew1) << "the view from the helmsman's head";
  EXPECT_NE(view.Pitch, "---");
  EXPECT_NE(view.Yaw, "---");
  EXPECT_EQ(view.Distance, "---");
  fs::remove_all(root);
}

// The jet rescue boat's predefined situation in the harbour: the user
// starts both engines and runs her out on both jet levers, then backs her
// with the buckets down. Her jets are drawn while they push her.
TEST(EndToEnd, TheJetRescueBoatRunsOutOfTheHarbourOnHerJetsAndBacksOnHerBuckets) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, ahead = 0, astern = 0;
  int32_t jetParticles = 0, bucketParticles = 0, units = 0;
  bool dashboardOnDesktop = false;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Harbour rescue call.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          const auto levers = [&](double Value) {
            for (int32_t i = 0; i < units; ++i) parts->GetJetUnit(i)->SetLever(Value);
          };
          const auto along = [&] {
            TD3DMatrixDbl m;
            boat->GetWorldMatrix(m);
            return boat->Velocity().x * m._11 + boat->Velocity().y * m._12;
          };
          switch (stage) {
            case 0:
              start = boat->Position();
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              while (units < 2 && parts->GetJetUnit(units)) ++units;
              for (int32_t i = 0; i < units; ++i) parts->GetJetUnit(i)->Engine()->StartEngine(0);
              next();
              break;
            case 1:
              if (Driven - since < 3) break;
              levers(1);
              next();
              break;
            case 2:
              if (Driven - since < 8) break;
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              ahead = along();
              for (int32_t i = 0; i < units; ++i) jetParticles += parts->GetJetUnit(i)->Nozzle()->Stream()->ActiveCount();
              levers(-1);
              next();
              break;
            case 3:
              if (Driven - since < 2) break;
              for (int32_t i = 0; i < units; ++i) {
                TJetBucket* bucket = parts->GetJetUnit(i)->Bucket();
                bucketParticles += bucket->PortOutlet()->Stream()->ActiveCount() +
                                   bucket->StarboardOutlet()->Stream()->ActiveCount();
              }
              next();
              break;
            case 4:
              if (Driven - since < 8) break;
              astern = along();
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(units, 2);
  EXPECT_TRUE(dashboardOnDesktop) << "the twin-jet dashboard is on the view";
  EXPECT_GT(made, 20.0) << "the jets drove her out (m in 8 s)";
  EXPECT_GT(ahead, 4.0) << "speed ahead (m/s)";
  EXPECT_GT(jetParticles, 0) << "the jets leaving the nozzles are drawn";
  EXPECT_GT(bucketParticles, 0) << "the water the buckets turn forward is drawn";
  EXPECT_LT(astern, ahead - 3.0) << "the buckets stop her and back her (m/s)";
  fs::remove_all(root);
}

// The dinghy's two predefined situations: a close reach in a breeze and a
// broad reach under genaker. In the breeze Q hauls the main sheet in,
// held 2 s, and then I the jib sheet, held 2 s, as a user hauls them
// (under genaker the sheets stay as the boat sets them, eased for the
// reach); she sails 20 s with her crew of two aboard: over her last five
// seconds in the breeze the helmsman and the crew member hike out to
// windward (the wind comes from port) as far as her heel asks, the crew
// member hangs on his trapeze wire, and she stays on her feet; under
// genaker its keys have it up with the bowsprit out.
TEST(EndToEnd, TheDinghySailsInABreezeWithHerCrewHikingAndUnderGenaker) {
  constexpr uint32_t kX11Q = 24, kX11I = 31;
  struct {
    const char* File;
    bool Genaker;
  } const cases[] = {{"/predefined/Gull Island dinghy in a breeze.ini", false},
                     {"/predefined/Gull Island dinghy under genaker.ini", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    PinGraphicsLibraries();
    const fs::path root = HomeRoot();
    UseFreshHome(root, true);
    WriteMachineSettings(root / "machine");
    TRunRecord run;
    double made = 0, heel = 0, hike = 0, crewHike = 0, hoist = -1;
    int32_t members = 0, key = 0, samples = 0;
    bool wire = false, bowsprit = false;
    TCoord3DDbl start{};
    bool started = false;
    const int code = RunProgram(
        run, [&](const TStartSituationRow& R) { return EndsWith(R.FileName, c.File); },
        [&](TUserDriver& D) {
          D.Script = [&](TFormOHX1Client& W, double Driven) {
            TBoat* boat = W.BoatSim()->OwnBoat();
            TBoatFrames* parts = boat->Parts();
            if (!started) {
              start = boat->Position();
              started = true;
              if (c.Genaker)
                key = 2;
              else
                D.SendKey(kX11Q, Qt::Key_Q, "q", true);
            }
            if (key == 0 && Driven >= 2) {
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              D.SendKey(kX11I, Qt::Key_I, "i", true);
              key = 1;
            }
            if (key == 1 && Driven >= 4) {
              D.SendKey(kX11I, Qt::Key_I, "i", false);
              key = 2;
            }
            // The crew's hiking over her last five seconds: each steers by
            // the heel, out as she heels, in as she comes up.
            if (Driven >= 15 && Driven < 20)
              if (TCrew* crew = parts->Crew(); crew && crew->GetMemberCount() > 1) {
                hike += crew->GetMember(0)->HikePos(), crewHike += crew->GetMember(1)->HikePos();
                ++samples;
              }
            if (Driven < 20) return false;
            made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
            heel = boat->Rx();
            if (samples > 0) hike /= samples, crewHike /= samples;
            if (TCrew* crew = parts->Crew()) {
              members = crew->GetMemberCount();
              if (members > 1) wire = crew->GetMember(1)->TrapezeRope != nullptr;
            }
            if (auto* genaker = dynamic_cast<TGenaker*>(parts->GenakerSail())) hoist = genaker->Hoist;
            bowsprit = parts->GenakerPole() && parts->GenakerPole()->GetVisible();
            return true;
          };
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
    EXPECT_GT(made, 5.0) << "the dinghy made no way under sail (m in 20 s)";
    EXPECT_LT(std::fabs(heel), 0.8) << "she is not on her feet (rad)";
    EXPECT_EQ(members, 2) << "her crew of two is aboard";
    EXPECT_TRUE(wire) << "the crew member hangs on his trapeze wire";
    if (!c.Genaker) {
      EXPECT_GT(hike, 0.2) << "the helmsman does not hike out to windward";
      EXPECT_GT(crewHike, 0.2) << "the crew member does not go out on the wire";
    }
    EXPECT_EQ(hoist, c.Genaker ? 1.0 : 0.0) << "the genaker's hoist";
    EXPECT_EQ(bowsprit, c.Genaker) << "the bowsprit is out with the genaker";
    std::cout << c.File << ": " << made << " m in 20 s, heel " << heel << " rad, helmsman at " << hike
              << ", crew at " << crewHike << "\n";
    fs::remove_all(root);
  }
}

// The motor cruiser's night in the harbour: she opens with her navigation
// lights on, as the situation has them; the user starts both engines and
// runs her ahead, then turns her on the throttles, port ahead and
// starboard astern. Her lights draw on the circuit and the stern light's
// glow shows to the camera astern; her radar turns.
TEST(EndToEnd, TheMotorCruiserShowsHerLightsAtNightAndTurnsOnHerThrottles) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, turned = 0, lastHeading = 0, radar = 0;
  float load = -1;
  bool underWay = false, sternGlow = false, mastheadGlowAstern = true, dashboardOnDesktop = false, litAtOpen = false;
  int32_t engines = 0;
  std::string engineState;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Harbour at night.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          const auto heading = [&] {
            TD3DMatrixDbl m;
            boat->GetWorldMatrix(m);
            return std::atan2(m._12, m._11);
          };
          const auto glows = [&](const char* Name) {
            auto* light = DynamicCast<TEmissiveLight>(boat->FindComponent(Name));
            return light && light->Disc() && light->Disc()->GetVisible();
          };
          switch (stage) {
            case 0:
              dashboardOnDesktop = ViewDashboard(W.Instruments()).OnDesktop;
              while (engines < 2 && parts->GetEngine(engines)) ++engines;
              if (parts->Radar()) radar = parts->Radar()->Rz();
              litAtOpen = boat->GetLightGroupCount() > 0 && boat->GetLightGroup(0)->Active();
              next();
              break;
            case 1:
              for (int32_t i = 0; i < engines; ++i) parts->GetEngine(i)->StartEngine(0);
              next();
              break;
            case 2:
              if (Driven - since < 3) break;
              underWay = boat->GetLightGroupCount() > 0 && boat->GetLightGroup(0)->Active();
              load = parts->Circuit().Load();
              sternGlow = glows("SternLight");
              mastheadGlowAstern = glows("MastheadLight");
              start = boat->Position();
              for (int32_t i = 0; i < engines; ++i) parts->GetEngine(i)->SetThrottle(0.6f);
              next();
              break;
            case 3:
              // Until she has run 30 m, or for a minute: the frames of a
              // loaded machine may run slower than the clock.
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              if (made < 30 && Driven - since < 60) break;
              for (int32_t i = 0; i < engines; ++i) {
                const TFuelEngine& e = *parts->GetEngine(i);
                engineState += " engine " + std::to_string(i) + ": running " + std::to_string(e.Running()) +
                               ", throttle " + std::to_string(e.Throttle()) + ", rpm " + std::to_string(e.RPM()) +
                               ", declutched " + std::to_string(e.Declutched());
              }
              parts->GetEngine(0)->SetThrottle(0.5f);
              parts->GetEngine(1)->SetThrottle(-0.5f);
              lastHeading = heading();
              next();
              break;
            case 4: {
              const double h = heading();
              turned += std::remainder(h - lastHeading, 2 * std::numbers::pi);
              lastHeading = h;
              if (turned < std::numbers::pi / 2 && Driven - since < 60) break;
              if (parts->Radar()) radar = std::fabs(parts->Radar()->Rz() - radar);
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(engines, 2);
  EXPECT_TRUE(dashboardOnDesktop) << "the twin-screw dashboard is on the view";
  EXPECT_TRUE(litAtOpen) << "the night situation opens with her navigation lights on";
  EXPECT_TRUE(underWay) << "her navigation lights stay on";
  EXPECT_FLOAT_EQ(load, 40) << "four 10 W lights on the circuit (W)";
  EXPECT_TRUE(sternGlow) << "the stern light shows to the camera astern";
  EXPECT_FALSE(mastheadGlowAstern) << "the masthead light does not show astern";
  EXPECT_GE(made, 30.0) << "both engines drove her ahead (m);" << engineState;
  EXPECT_GE(turned, std::numbers::pi / 2) << "port ahead and starboard astern swing her bow to starboard (rad)";
  EXPECT_GT(radar, 0.0) << "the radar turns";
  fs::remove_all(root);
}

// The trailer-sailer's predefined situation: she starts on a reach with
// her ballast tanks empty and the water ballast instrument open. The user
// clicks its fill button: the sea runs into the tanks; then its empty
// button: the water runs out again.
TEST(EndToEnd, TheTrailerSailerFillsAndEmptiesHerWaterBallastFromItsInstrument) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  int stage = 0;
  double since = 0, atStart = -1, filled = 0, emptied = 0;
  bool shown = false, bound = false;
  uint8_t commandAfterFill = 0;
  const auto water = [](const TWaterBallast* B) {
    double w = 0;
    for (const TBallastTank& t : B->Tanks) w += t.Content;
    return w;
  };
  const int code = RunProgram(
      run,
      [](const TStartSituationRow& R) {
        return EndsWith(R.FileName, "/predefined/Gull Island trailer-sailer with water ballast.ini");
      },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          if (!W.Instruments()) return false;
          TWaterBallast* ballast = W.BoatSim()->OwnBoat()->Parts()->WaterBallast();
          if (!ballast) return true;
          const TBallastInstrumentView view = ViewBallastInstrument(W.Instruments(), ballast);
          const auto next = [&] {
            ++stage;
            since = Driven;
          };
          switch (stage) {
            case 0:
              shown = view.OnDesktop;
              bound = view.Bound;
              atStart = water(ballast);
              D.Click(W, view.FillX, view.FillY);
              next();
              break;
            case 1:
              if (Driven - since < 0.5) break;
              commandAfterFill = ballast->Commands;
              next();
              break;
            case 2:
              if (Driven - since < 10) break;
              filled = water(ballast);
              D.Click(W, view.EmptyX, view.EmptyY);
              next();
              break;
            case 3:
              if (Driven - since < 5) break;
              emptied = water(ballast);
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(shown) << "the water ballast instrument is open on the view";
  EXPECT_TRUE(bound) << "the instrument works the boat's tanks";
  EXPECT_EQ(atStart, 0) << "the tanks start empty";
  EXPECT_EQ(commandAfterFill, wbFill) << "the fill button runs the pump";
  EXPECT_GT(filled, 20.0) << "water came in (kg in 10 s)";
  EXPECT_LT(emptied, filled - 10.0) << "the empty button lets it out (kg)";
  fs::remove_all(root);
}

// The catboat's predefined situation: Q hauls her main sheet in, then she
// sails 20 s on her close reach under her gaff main: she makes way, heels,
// carries her boom off the centre line and her gaff aloft. Her heel is the
// mean of the last 5 s: she rolls in the situation's waves, and a single
// reading can catch her passing upright.
TEST(EndToEnd, TheCatboatSailsUnderHerGaffMain) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  constexpr uint32_t kX11Q = 24;
  TRunRecord run;
  int stage = 0;
  double since = 0, made = 0, heel = 0, boom = 0, gaffHeight = 0;
  // The heel summed over the measured time (rad·s), that time and the
  // extremes seen in it.
  double heelSum = 0, measured = 0, last = 0, least = 1, most = -1;
  TCoord3DDbl start{};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island catboat.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          switch (stage) {
            case 0:
              start = boat->Position();
              D.SendKey(kX11Q, Qt::Key_Q, "q", true);
              ++stage;
              since = Driven;
              break;
            case 1:
              if (Driven - since < 0.6) break;
              D.SendKey(kX11Q, Qt::Key_Q, "q", false);
              ++stage;
              since = Driven;
              break;
            case 2:
              if (Driven - since >= 15) {
                heelSum += boat->Rx() * (Driven - last);
                measured += Driven - last;
                least = std::min(least, boat->Rx());
                most = std::max(most, boat->Rx());
              }
              last = Driven;
              if (Driven - since < 20) break;
              boom = boat->Parts()->Mast()->Boom()->Rz();
              made = std::hypot(boat->Position().x - start.x, boat->Position().y - start.y);
              if (auto* main = dynamic_cast<TMainSail*>(boat->Parts()->MainSail()))
                if (TGaff* gaff = main->Gaff()) {
                  TD3DMatrixDbl g, b;
                  gaff->GetWorldMatrix(g);
                  boat->GetWorldMatrix(b);
                  gaffHeight = g._43 - b._43;
                }
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_GT(made, 5.0) << "the catboat made no way under sail (m in 20 s)";
  ASSERT_GT(measured, 4.0) << "the last 5 s were not sampled (s)";
  heel = heelSum / measured;
  std::cout << "heel " << heel * 180 / std::numbers::pi << "° (" << least * 180 / std::numbers::pi << "° to "
            << most * 180 / std::numbers::pi << "°) over the last " << measured << " s\n";
  EXPECT_GT(std::fabs(heel), 0.005) << "she does not heel (rad)";
  EXPECT_GT(std::fabs(boom), 0.05) << "the boom is not off the centre line (rad)";
  EXPECT_GT(gaffHeight, 4.0) << "the gaff is not aloft (m over the boat's origin)";
  fs::remove_all(root);
}

}  // namespace

// ---------------------------------------------------------------- the navigation instruments
// The default situation shows compass, GPS, log, echo sounder and clock
// beside the dashboard. The Skiff is driven ahead at half throttle; the
// log and the GPS count the distance she moved, the echo sounder reads the
// bank she starts on, and the keys 1, 9 and 0 show the autopilot, the
// meteo and the vector. Then the chart's place-boat tool moves her to a
// clicked chart pixel. The close writes the log's and the GPS's distances
// with the sections of the instruments shown, and the chart's track.

constexpr uint32_t kX11One = 10, kX11Nine = 18, kX11Zero = 19;

struct TNavigationRecord {
  TInstrumentsView Start, AfterKeys, End;
  // Path of the boat's positions from the first frames to the click, m.
  double Path = 0;
  std::string Picture;
  // The clicked pixel's scene point, and where the boat stood after it.
  bool Clicked = false;
  double ClickX = 0, ClickY = 0;
  TCoord3DDbl Placed{};
  // The way she may have run between the placing and that reading: her
  // speed over the frame's step, m.
  double RunSincePlaced = 0;
  TChartView Chart;
  // The boat's pixel by the scenery's own chart calibration.
  double CalibratedX = NAN, CalibratedY = NAN;
};

TEST(EndToEnd, TheNavigationInstrumentsCountTheRunAndTheKeysShowTheOthers) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TNavigationRecord rec;
  int stage = 0;
  int64_t frame = 0;
  double since = 0;
  std::optional<TCoord3DDbl> last;
  bool jumped = false;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          const TCoord3DDbl p = boat->Position();
          // The step that carries the click's move is no sailing.
          if (last && !jumped) rec.Path += std::hypot(p.x - last->x, p.y - last->y);
          jumped = false;
          last = p;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
            since = Driven;
          };
          const bool seen = W.FrameCount() > frame + 3;
          // A key down for some frames, so that the input layer's poll of
          // the keyboard sees it, then up.
          const auto tap = [&](uint32_t X11, Qt::Key K, const char* Text) {
            if (W.FrameCount() == frame) return;
            if (stage % 2 == 0) D.SendKey(X11, K, Text, true), next();
            else if (seen) D.SendKey(X11, K, Text, false), next();
          };
          switch (stage) {
            case 0: D.SendKey(kX11Ctrl, Qt::Key_Control, "", true), D.SendKey(kX11F2, Qt::Key_F2, "", true), next(); break;
            case 1:
              if (seen) D.SendKey(kX11F2, Qt::Key_F2, "", false), D.SendKey(kX11Ctrl, Qt::Key_Control, "", false), next();
              break;
            case 2:
              if (W.InputBindings()->EngineStatus().rfind("engine running", 0) != 0 || Driven - since < 0.5) break;
              rec.Start = ViewInstruments(W.Instruments());
              D.SendKey(kX11Up, Qt::Key_Up, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(772));
              D.SendKey(kX11Up, Qt::Key_Up, "", false);
              next();
              break;
            case 3:
              if (Driven - since >= 15) next();
              break;
            case 4: case 5: tap(kX11One, Qt::Key_1, "1"); break;
            case 6: case 7: tap(kX11Nine, Qt::Key_9, "9"); break;
            case 8: case 9: tap(kX11Zero, Qt::Key_0, "0"); break;
            case 10: {
              if (!seen) break;
              rec.AfterKeys = ViewInstruments(W.Instruments());
              std::vector<D3DCOLOR> pixels;
              uint32_t w = 0, h = 0;
              if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                rec.Picture = SaveTestPicture(pixels, w, h, "end_to_end_instruments.png").string();
              rec.End = ViewInstruments(W.Instruments());
              rec.Clicked = ClickChartPlaceBoat(W.Instruments(), 60, 50, rec.ClickX, rec.ClickY);
              jumped = true;
              next();
              break;
            }
            case 11: {
              if (!seen) break;
              rec.Placed = p;
              rec.RunSincePlaced = std::hypot(boat->Velocity().x, boat->Velocity().y) * W.SimLoop()->SimInfo().DT;
              rec.Chart = ViewChart(W.Instruments(), p.x, p.y);
              TScenery* scenery = W.BoatSim()->Scenery();
              auto* scene = DynamicCast<TExtScene>(boat->Scene());
              if (kvlib::IGeodeticCalibration* c = scenery ? scenery->ChartCalibration() : nullptr; c && scene) {
                kvlib::SGeoCoord3D geo{};
                kvlib::SceneToGeoWGS84(geo, kvlib::SCoord3DDbl{p.x, p.y, 0}, scene->GeodeticRef());
                kvlib::SCoord2DDbl pixel{};
                c->GeoWGS84ToPixel(pixel, kvlib::SGeoCoord2D{geo.Lat, geo.Long});
                rec.CalibratedX = pixel.x, rec.CalibratedY = pixel.y;
              }
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  // The situation opens a few instruments; the GPS and the echo sounder
  // work on behind their closed windows.
  for (const char* i : {"Compass", "Log", "ChartViewer", "EngineInstr"})
    EXPECT_TRUE(rec.Start.Visible[i]) << i << " is not shown by the default situation";
  for (const char* i : {"GPS", "EchoSounder", "Clock"}) EXPECT_FALSE(rec.Start.Visible[i]) << i;
  for (const char* i : {"Autopilot", "Meteo", "Vector"}) {
    EXPECT_FALSE(rec.Start.Visible[i]) << i;
    EXPECT_TRUE(rec.AfterKeys.Visible[i]) << "its key did not show " << i;
  }
  EXPECT_GT(rec.Start.Depth, 10) << "the Skiff starts over about 14 m";
  EXPECT_LT(rec.Start.Depth, 18);
  EXPECT_GT(rec.End.GPSSpeed, 1.0) << "the GPS shows the speed over ground (m/s)";
  ASSERT_GT(rec.Path, 10) << "the Skiff was not driven: " << run.Warnings;
  // Up to where she stood when the close was answered.
  if (last && run.Last) rec.Path += std::hypot(run.Last->x - last->x, run.Last->y - last->y);
  std::cout << "path " << rec.Path << " m, log " << rec.End.LogDistance << " m, GPS trip " << rec.End.GPSTrip
            << " m; picture: " << rec.Picture << "\n";
  ASSERT_TRUE(fs::exists(run.SaveFile)) << run.Warnings;
  TKorvaalIniFile ini(run.SaveFile, true);
  // A frame or two may run between the answer and the save.
  const double dmg = ini.ReadFloat("Log", "DMG", -1), trip = ini.ReadFloat("GPS", "DMG", -1);
  EXPECT_NEAR(dmg, rec.Path, 0.05 * rec.Path) << "the log's distance made good";
  EXPECT_NEAR(trip, dmg, 0.05 * dmg) << "the GPS's trip";
  for (const char* section : {"Compass", "Log", "Autopilot", "Meteo", "Vector", "ChartViewer"})
    EXPECT_TRUE(ini.ReadBool(section, "Visible", false)) << section;

  // The place-boat tool: she stands on the clicked pixel's scene point,
  // and the chart draws her on the pixel the calibration gives.
  ASSERT_TRUE(rec.Clicked) << "the chart shows no chart";
  ASSERT_GT(rec.Chart.MetresPerPixel, 0);
  EXPECT_LT(rec.Chart.MetresPerPixel, 2.0) << "Gull Island's chart has about 1.6 m a pixel";
  EXPECT_NEAR(rec.Placed.x, rec.ClickX, rec.Chart.MetresPerPixel + rec.RunSincePlaced);
  EXPECT_NEAR(rec.Placed.y, rec.ClickY, rec.Chart.MetresPerPixel + rec.RunSincePlaced);
  EXPECT_NEAR(rec.Chart.BoatPixelX, rec.CalibratedX, 1.0);
  EXPECT_NEAR(rec.Chart.BoatPixelY, rec.CalibratedY, 1.0);
  EXPECT_GT(rec.Chart.TrackCount, 2) << "the drive left a track";
  const int32_t track = ini.ReadInteger("ChartViewer", "TrackCount", 0);
  EXPECT_GE(track, rec.Chart.TrackCount);
  EXPECT_FALSE(ini.ReadString("ChartViewer", "h" + std::to_string(track - 1), "").empty()) << "the track's points";
  fs::remove_all(root);
}

// ---------------------------------------------------------------- situations and sceneries in the run
// Alt+S names the situation "End to end" and saves it as Save0001.ini in
// the user's data folder; Alt+L lists it and loads it, and the boat starts
// where it was saved; Environment › Scenery switches to the test bay, and
// the boat goes to the test bay's default place.

constexpr uint32_t kX11Alt = 64, kX11S = 39, kX11L = 46;
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";

struct TSituationRecord {
  std::string SaveFile;
  TCoord3DDbl Saved{}, Loaded{}, AfterScenery{}, SceneryDefault{};
  std::vector<std::string> Rows;
  int LoadedRow = -1;
  bool Reloaded = false;
  std::string SceneryAfter;
  double LocalHoursBefore = -1, LocalHoursAfter = -1;
};

TEST(EndToEnd, SituationsAreSavedListedAndLoadedAndTheSceneryChangesDuringTheRun) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TSituationRecord rec;
  int stage = 0;
  int64_t frame = 0;
  int32_t teardowns = 0;
  // Alt held with the key for a few frames, so that the input layer's poll
  // of the keyboard sees them down together.
  const auto altKey = [&](TUserDriver& D, uint32_t X11, Qt::Key K, const char* Text, bool Down) {
    if (Down) D.SendKey(kX11Alt, Qt::Key_Alt, "", true);
    D.SendKey(X11, K, Text, Down);
    if (!Down) D.SendKey(kX11Alt, Qt::Key_Alt, "", false);
  };
  const auto localHours = [](TFormOHX1Client& W) {
    TExtScene* scene = W.BoatSim()->Scene();
    const double local = scene->GetTimeSettings().DateTimeUTC + TimeZoneOffset(scene->TimeZone()) / 24.0;
    return (local - std::floor(local)) * 24.0;
  };
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double) {
          TD2DDesktop* desk = W.OverlayDesktop();
          TBoat* boat = W.BoatSim() ? W.BoatSim()->OwnBoat() : nullptr;
          if (!desk || !boat) return false;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
          };
          const bool held = W.FrameCount() > frame + 3;
          switch (stage) {
            case 0: altKey(D, kX11S, Qt::Key_S, "s", true), next(); break;
            case 1:
              if (held) altKey(D, kX11S, Qt::Key_S, "s", false), next();
              break;
            case 2:
              if (SaveSituationNamed(*desk, "End to end")) {
                rec.Saved = boat->Position();
                rec.SaveFile = fs::path(W.CloseSaveFile()).parent_path().string() + "/" + "Save0001.ini";
                next();
              }
              break;
            case 3: altKey(D, kX11L, Qt::Key_L, "l", true), next(); break;
            case 4:
              if (held) altKey(D, kX11L, Qt::Key_L, "l", false), next();
              break;
            case 5:
              rec.Rows = LoadSituationRows(*desk);
              for (size_t i = 0; i < rec.Rows.size() && rec.LoadedRow < 0; ++i)
                if (rec.Rows[i].rfind(" End to end <", 0) == 0) rec.LoadedRow = int(i);
              if (rec.LoadedRow < 0) break;
              teardowns = W.TeardownCount();
              LoadSituationRow(*desk, rec.LoadedRow);
              next();
              break;
            case 6:
              // The scene is built anew from the save.
              if (W.TeardownCount() == teardowns || !W.SceneReady() || W.FrameCount() < 3) break;
              rec.Reloaded = EndsWith(W.SituationFile(), "/Save0001.ini");
              rec.Loaded = boat->Position();
              rec.LocalHoursBefore = localHours(W);
              if (TDirectInputAction* a = W.MainMenu()->Action(TSimCommand::Scenery)) a->Execute();
              next();
              break;
            case 7:
              if (SelectScenery(*desk, "Test bay")) next();
              break;
            case 8: {
              const TScenery* s = W.BoatSim()->Scenery();
              if (!s || GUIDToStr(s->GUID()) != kTestbayGUID) break;
              rec.SceneryAfter = GUIDToStr(s->GUID());
              rec.AfterScenery = boat->Position();
              rec.SceneryDefault = {s->DefaultBoatX(), s->DefaultBoatY(), 0};
              rec.LocalHoursAfter = localHours(W);
              return true;
            }
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_EQ(stage, 8) << "the run stopped at step " << stage << "; " << run.Warnings;

  // The save: the first number, in the user's data folder, with its name.
  ASSERT_FALSE(rec.SaveFile.empty());
  EXPECT_EQ(rec.SaveFile.rfind((root / "data").string(), 0), 0u) << rec.SaveFile;
  ASSERT_TRUE(fs::exists(rec.SaveFile)) << run.Warnings;
  {
    TKorvaalIniFile ini(rec.SaveFile, true);
    EXPECT_EQ(ini.ReadString("Description", "English", ""), "End to end");
    EXPECT_EQ(ini.ReadString("Scenery", "GUID", ""), kGullIslandGUID);
    EXPECT_NEAR(ini.ReadFloat("Boat", "PosX", 0), rec.Saved.x, 0.5);
  }
  // Listed after the predefined situation, loaded, and the boat where it
  // was saved.
  ASSERT_GE(rec.LoadedRow, 1) << Joined(rec.Rows);
  EXPECT_EQ(rec.LoadedRow + 1, int(rec.Rows.size())) << Joined(rec.Rows);
  EXPECT_TRUE(rec.Reloaded);
  EXPECT_NEAR(rec.Loaded.x, rec.Saved.x, 1.0);
  EXPECT_NEAR(rec.Loaded.y, rec.Saved.y, 1.0);
  // The test bay: its GUID, its default place for the boat, the local
  // clock time kept (a frame's step aside).
  EXPECT_EQ(rec.SceneryAfter, kTestbayGUID);
  EXPECT_NEAR(rec.AfterScenery.x, rec.SceneryDefault.x, 1.0);
  EXPECT_NEAR(rec.AfterScenery.y, rec.SceneryDefault.y, 1.0);
  EXPECT_NEAR(rec.LocalHoursAfter, rec.LocalHoursBefore, 0.05);
  fs::remove_all(root);
}

// ---------------------------------------------------------------- the desktop's keys and windows
// The bound keys and the menu's windows in a run of the predefined
// situation: Space hides and shows the status bar, Ctrl+H opens the help
// window and Escape closes it without the close question, the numpad
// turns the camera, F9 runs the bow thruster while held, the Options and
// Boat entries open their windows (and Escape closes each), Boat › Reset
// stops the boat where it lies; the close is answered in the overlay box
// as in every run.
struct TDesktopKeysRecord {
  bool Desktop = false;
  bool BarAfterSpace = true, BarAfterSecondSpace = false;
  std::string HelpCaption, AfterEscape = "?";
  bool AskedAfterEscape = true;
  double YawBefore = 0, YawAfter = 0;
  float BowWhileHeld = 0, BowAfter = 1;
  std::vector<std::string> Windows;
  // Per window: how many points of its body were read, and how many of
  // them carried the view's colour (a grey body tinted by what lies
  // behind it).
  std::vector<std::pair<size_t, size_t>> BodyTinted;
  std::vector<std::string> AfterWindows;
  double SpeedBeforeReset = 0, SpeedAfterReset = -1;
  // Per menu of the bar, opened after the cameras are listed: pixels its
  // keys and arrows reach past it (0 within).
  std::vector<std::pair<std::string, int32_t>> MenuOverhangs;
};

// The points of Points whose pixel is not grey: the window's body is drawn
// in greys, so a colour there is the view showing through.
size_t TintedPoints(const std::vector<D3DCOLOR>& Pixels, uint32_t Width, uint32_t Height,
                    const std::vector<TDesktopPoint>& Points) {
  size_t tinted = 0;
  for (const TDesktopPoint& p : Points) {
    if (p.X < 0 || p.Y < 0 || uint32_t(p.X) >= Width || uint32_t(p.Y) >= Height) continue;
    const D3DCOLOR c = Pixels[size_t(p.Y) * Width + size_t(p.X)];
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    if (std::max({r, g, b}) - std::min({r, g, b}) > 8) ++tinted;
  }
  return tinted;
}

TEST(EndToEnd, TheDesktopsKeysAndTheMenusWindowsWorkInARun) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  constexpr uint32_t kX11Space = 65, kX11H = 43, kX11Num4 = 83, kX11F9 = 75;
  TRunRecord run;
  TDesktopKeysRecord rec;
  int stage = 0;
  int64_t frame = 0;
  double since = 0;
  const TSimCommand windows[] = {TSimCommand::Performance, TSimCommand::CameraOptions, TSimCommand::BoatSelect};
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TD2DDesktop* desk = W.OverlayDesktop();
          if (!desk || !W.MainMenu()) return true;
          rec.Desktop = true;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
            since = Driven;
          };
          const auto tap = [&](uint32_t X11, Qt::Key K, const char* Text) {
            D.SendKey(X11, K, Text, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            D.SendKey(X11, K, Text, false);
          };
          const auto yaw = [&] {
            auto* f = dynamic_cast<TFollowLookAtTracker*>(W.BoatSim()->Scene()->Camera()->ActiveTracker());
            return f ? f->Yaw() : 0.0;
          };
          TBoat* boat = W.BoatSim()->OwnBoat();
          const bool seen = W.FrameCount() > frame + 3;
          switch (stage) {
            case 0:
              if (Driven > 0.5) tap(kX11Space, Qt::Key_Space, " "), next();
              break;
            case 1:
              if (seen) rec.BarAfterSpace = W.StatusBarVisible(), tap(kX11Space, Qt::Key_Space, " "), next();
              break;
            case 2:
              if (!seen) break;
              rec.BarAfterSecondSpace = W.StatusBarVisible();
              D.SendKey(kX11Ctrl, Qt::Key_Control, "", true);
              tap(kX11H, Qt::Key_H, "h");
              D.SendKey(kX11Ctrl, Qt::Key_Control, "", false);
              next();
              break;
            case 3:
              if (seen) rec.HelpCaption = NewestWindowCaption(*desk), tap(kX11Escape, Qt::Key_Escape, "\x1B"), next();
              break;
            case 4:
              if (!seen) break;
              rec.AfterEscape = NewestWindowCaption(*desk);
              rec.AskedAfterEscape = W.CloseAsked();
              rec.YawBefore = yaw();
              D.SendKey(kX11Num4, Qt::Key_4, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(400));
              D.SendKey(kX11Num4, Qt::Key_4, "", false);
              next();
              break;
            case 5:
              if (!seen) break;
              rec.YawAfter = yaw();
              D.SendKey(kX11F9, Qt::Key_F9, "", true);
              next();
              break;
            case 6:
              if (!seen) break;
              rec.BowWhileHeld = boat->Parts()->BowThruster() ? boat->Parts()->BowThruster()->Command() : 0;
              D.SendKey(kX11F9, Qt::Key_F9, "", false);
              next();
              break;
            case 7:
            case 9:
            case 11:
              // A menu entry as a click runs it.
              if (!seen) break;
              if (stage == 7)
                rec.BowAfter = boat->Parts()->BowThruster() ? boat->Parts()->BowThruster()->Command() : 1;
              W.MainMenu()->Action(windows[(stage - 7) / 2])->Execute();
              next();
              break;
            case 8:
            case 10:
            case 12:
              if (!seen) break;
              rec.Windows.push_back(NewestWindowCaption(*desk));
              {
                const std::vector<TDesktopPoint> body = NewestWindowBodyPoints(*desk, 3);
                std::vector<D3DCOLOR> pixels;
                uint32_t w = 0, h = 0;
                if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                  rec.BodyTinted.emplace_back(body.size(), TintedPoints(pixels, w, h, body));
              }
              tap(kX11Escape, Qt::Key_Escape, "\x1B");
              next();
              break;
            case 13:
              if (!seen) break;
              rec.AfterWindows.push_back(NewestWindowCaption(*desk));
              rec.SpeedBeforeReset = std::hypot(boat->Velocity().x, boat->Velocity().y);
              W.MainMenu()->Action(TSimCommand::BoatReset)->Execute();
              rec.SpeedAfterReset = std::hypot(boat->Velocity().x, boat->Velocity().y);
              next();
              break;
            case 14:
              // The caption bar's menu button: the bar slides out.
              if (seen) ShowOverlayMenu(*desk), next();
              break;
            case 15:
              if (!seen || Driven - since < 1) break;
              rec.MenuOverhangs = MenuOverhangs(*desk);
              CloseOverlayMenu(*desk);
              next();
              break;
            default: return seen;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(rec.Desktop) << "the run had no desktop: " << run.Warnings;
  EXPECT_FALSE(rec.BarAfterSpace) << "Space hides the status bar";
  EXPECT_TRUE(rec.BarAfterSecondSpace) << "and shows it again";
  EXPECT_EQ(rec.HelpCaption, "Help") << "Ctrl+H";
  EXPECT_EQ(rec.AfterEscape, "") << "Escape closes the help window";
  EXPECT_FALSE(rec.AskedAfterEscape) << "without asking to stop";
  EXPECT_NE(rec.YawAfter, rec.YawBefore) << "numpad 4 turns the camera";
  EXPECT_EQ(rec.BowWhileHeld, -1.0f) << "F9 runs the bow thruster to port";
  EXPECT_EQ(rec.BowAfter, 0.0f) << "until let go";
  ASSERT_EQ(rec.Windows.size(), 3u);
  for (const std::string& w : rec.Windows) EXPECT_FALSE(w.empty()) << "a window opened";
  ASSERT_EQ(rec.BodyTinted.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(rec.BodyTinted[i].first, 100u) << rec.Windows[i] << ": its body was read";
    EXPECT_EQ(rec.BodyTinted[i].second, 0u) << rec.Windows[i] << ": the view shows through the window";
  }
  EXPECT_EQ(rec.AfterWindows, std::vector<std::string>{""}) << "Escape closed each";
  EXPECT_EQ(rec.SpeedAfterReset, 0) << "Boat › Reset stops her";
  ASSERT_EQ(rec.MenuOverhangs.size(), 6u) << "every menu of the bar opened";
  for (const auto& [menu, over] : rec.MenuOverhangs)
    EXPECT_LE(over, 0) << menu << ": a key or arrow reaches past the menu's edge";
  EXPECT_EQ(run.Questions, std::vector<std::string>{"Are you sure to stop the simulation?"});
  fs::remove_all(root);
}

// ---------------------------------------------------------------- environment settings
// Environment › Settings: the time set to 18:00 and the wind to about
// 8 m/s, then OK: the scene holds them. Opened again, the time moved and
// Escape: the scene's time is 18:00 again (the clock running on since).
TEST(EndToEnd, TheEnvironmentWindowAppliesOnOkAndEscapePutsTheTimeBack) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  struct TEnvironmentRecord {
    bool Opened = false, Reopened = false;
    double LocalAfterOk = -1, LocalWhileMoved = -1, LocalAfterEscape = -1;
    uint8_t ModeAtOpening = 9, ModeAfterOk = 9, ModeAfterEscape = 9;
    float WindAfterOk = -1;
  } rec;
  int stage = 0;
  int64_t frame = 0;
  TRunRecord run;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TD2DDesktop* desk = W.OverlayDesktop();
          TExtScene* scene = W.BoatSim() ? W.BoatSim()->Scene() : nullptr;
          if (!desk || !scene || !W.MainMenu()) return true;
          // The scenery's local time of day, in days.
          const auto local = [&] {
            const double t = scene->GetTimeSettings().DateTimeUTC + TimeZoneOffset(scene->TimeZone()) / 24.0;
            return t - std::floor(t);
          };
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
          };
          const bool seen = W.FrameCount() > frame + 3;
          switch (stage) {
            case 0:
              if (Driven < 0.5) break;
              rec.ModeAtOpening = scene->GetTimeSettings().TimeMode;
              W.MainMenu()->Action(TSimCommand::EnvironmentSettings)->Execute();
              next();
              break;
            case 1:
              if (!seen) break;
              rec.Opened = WorkEnvironmentWindow(*desk, 216, 22, 1);
              next();
              break;
            case 2:
              if (!seen) break;
              rec.LocalAfterOk = local();
              rec.ModeAfterOk = scene->GetTimeSettings().TimeMode;
              rec.WindAfterOk = scene->WindSpeed();
              W.MainMenu()->Action(TSimCommand::EnvironmentSettings)->Execute();
              next();
              break;
            case 3:
              if (!seen) break;
              // 08:20, which the scene takes at once.
              rec.Reopened = WorkEnvironmentWindow(*desk, 100, -1, 0);
              rec.LocalWhileMoved = local();
              next();
              break;
            case 4:
              if (!seen) break;
              WorkEnvironmentWindow(*desk, -1, -1, 2);
              next();
              break;
            case 5:
              if (!seen) break;
              rec.LocalAfterEscape = local();
              rec.ModeAfterEscape = scene->GetTimeSettings().TimeMode;
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(rec.Opened) << "Environment › Settings opened no window: " << run.Warnings;
  ASSERT_TRUE(rec.Reopened);
  EXPECT_NEAR(rec.LocalWhileMoved, (8 * 60 + 20) * (1.0 / 1440), 2.0 / 1440) << "the sun follows the time slider";
  const double minute = 1.0 / 1440;
  EXPECT_NEAR(rec.LocalAfterOk, 18 * 60 * minute, 2 * minute);
  EXPECT_EQ(rec.ModeAfterOk, rec.ModeAtOpening);
  EXPECT_NEAR(rec.WindAfterOk, 8.0f, 0.05f);
  EXPECT_NEAR(rec.LocalAfterEscape, 18 * 60 * minute, 2 * minute) << "Escape puts the time back";
  EXPECT_EQ(rec.ModeAfterEscape, rec.ModeAtOpening);
  fs::remove_all(root);
}

// ---------------------------------------------------------------- the Skiff's fittings
// The Skiff's cooling water: no droplets before the engine starts, droplets
// while it runs. Under way her stern flag streams aft in the wind of her
// way, within 20° of the apparent wind's downwind direction, and her wheel
// turns with the helm. "Gull Island under sail" carries the masthead vane
// along the keelboat's apparent wind.

struct TFittingsRecord {
  int32_t DropletsBefore = -1, DropletsRunning = -1;
  double FlagOff = 10, WheelTurn = 0, Helm = 0;
  bool HasFlag = false, HasSquirt = false, HasWheel = false;
};

// The angle (rad, within ±π) between the flag's free top corner, as drawn,
// and the apparent wind's downwind direction at the flag, both in the
// flag's own axes.
double FlagOffWind(TBoat& Boat, TD3DFlag& Flag, TExtScene& Scene, double Time) {
  std::vector<TFlagVertex> v(2 * kFlagMaxVertices);
  Flag.Animate(0, v.data());
  TD3DMatrixDbl world, inverse;
  Flag.GetWorldMatrix(world);
  Flag.GetInverseWorldMatrix(inverse);
  const TCoord3D wind = Scene.GetWindVector({world._41, world._42, world._43}, Time);
  const TCoord3DDbl& u = Boat.Velocity();
  TCoord3DDbl a;
  Multiply3(a, TCoord3DDbl{wind.x - u.x, wind.y - u.y, 0}, inverse);
  const TCoord3D& tip = v[16].Position;
  return std::remainder(std::atan2(tip.y, tip.x) - std::atan2(a.y, a.x), 2 * std::numbers::pi);
}

TEST(EndToEnd, TheSkiffSpitsCoolingWaterWhileRunningAndHerFlagStreamsDownTheApparentWind) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TFittingsRecord rec;
  int stage = 0;
  double since = 0;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoat* boat = W.BoatSim()->OwnBoat();
          TBoatFrames* parts = boat->Parts();
          TFuelEngine* engine = parts->GetEngine(0);
          TWaterSquirt* squirt = engine ? engine->WaterSquirt() : nullptr;
          const auto next = [&] { ++stage, since = Driven; };
          switch (stage) {
            case 0:
              rec.HasSquirt = squirt != nullptr;
              rec.HasFlag = parts->GetFlagCount() > 0;
              rec.HasWheel = parts->GetWheelCount() > 0;
              if (!squirt || !rec.HasFlag || !rec.HasWheel) return true;
              if (Driven < 1) break;
              rec.DropletsBefore = squirt->AliveCount();
              // Ctrl+F2 held cranks the engine.
              D.SendKey(kX11Ctrl, Qt::Key_Control, "", true), D.SendKey(kX11F2, Qt::Key_F2, "", true), next();
              break;
            case 1:
              if (engine->Running() || Driven - since > 3)
                D.SendKey(kX11F2, Qt::Key_F2, "", false), D.SendKey(kX11Ctrl, Qt::Key_Control, "", false), next();
              break;
            case 2:
              // The cooling water comes in spurts that follow the engine's
              // turns, with pauses as long as a droplet lives; each frame
              // sees the flow of its own moment, and a busy machine's few
              // frames may all fall into pauses for a while. So the
              // droplets are looked for over the seconds after the engine
              // has settled, not at one frame.
              if (!engine->Running() || Driven - since < 3) break;
              rec.DropletsRunning = squirt->AliveCount();
              if (rec.DropletsRunning == 0 && Driven - since < 13) break;
              D.SendKey(kX11Up, Qt::Key_Up, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(900));
              D.SendKey(kX11Up, Qt::Key_Up, "", false);
              D.SendKey(kX11Left, Qt::Key_Left, "", true);
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
              D.SendKey(kX11Left, Qt::Key_Left, "", false);
              next();
              break;
            case 3:
              if (Driven - since < 12) break;
              rec.FlagOff = FlagOffWind(*boat, *parts->GetFlag(0), *W.BoatSim()->Scene(), W.SimLoop()->SimInfo().Time);
              rec.Helm = parts->SteeringController().Value();
              rec.WheelTurn = parts->GetWheel(0)->Rx();
              return true;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(rec.HasSquirt && rec.HasFlag && rec.HasWheel) << "the Skiff lacks her squirt, flag or wheel";
  EXPECT_EQ(rec.DropletsBefore, 0) << "cooling water before the engine ran";
  EXPECT_GT(rec.DropletsRunning, 0) << "no cooling water while the engine runs";
  EXPECT_LT(std::fabs(rec.FlagOff), 20 * std::numbers::pi / 180) << "the flag is off the apparent wind (rad)";
  EXPECT_GT(rec.Helm, 0.02) << "the left arrow put no helm on";
  EXPECT_NEAR(rec.WheelTurn, -4 * rec.Helm, 1e-4) << "the wheel does not turn with the helm";
  fs::remove_all(root);
}

TEST(EndToEnd, TheKeelboatsVaneStandsAlongHerApparentWind) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  double vane = 10, apparent = 0;
  bool hasVane = false;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island under sail.ini"); },
      [&](TUserDriver& D) {
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TBoatFrames* parts = W.BoatSim()->OwnBoat()->Parts();
          TVane* v = parts->Mast() ? parts->Mast()->Vane() : nullptr;
          hasVane = v != nullptr;
          if (!v) return true;
          if (Driven < 8) return false;
          vane = v->Rz();
          apparent = std::atan2(parts->ApparentWind().y, parts->ApparentWind().x);
          return true;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  ASSERT_TRUE(hasVane) << "the keelboat has no masthead vane";
  EXPECT_LT(std::fabs(std::remainder(vane - apparent, 2 * std::numbers::pi)), 0.05);
  fs::remove_all(root);
}

// ---------------------------------------------------------------- configuration, units and styles
// Configure: Windowed off and OK; the settings hold it and the next Start
// runs full screen (the window covers the screen and the scene is drawn).
// In the run Options › Units... with "Metric" and OK stores the six codes
// and the instruments take them; Boat › Select... with the Skiff's second
// style "Red" loads her with that style's hull texture.

struct TConfiguredRunRecord {
  bool Configured = false, StoredWindowed = true;
  bool FullScreen = false, DeviceWindowed = true;
  QRect Geometry, Screen;
  uint32_t BackBufferWidth = 0, BackBufferHeight = 0;
  bool SceneDrawn = false;
  std::array<uint32_t, 6> Stored{}, Panel{};
  std::vector<std::string> Styles;
  THullTextureView Before, After;
  bool Reloaded = false;
};

TEST(EndToEnd, ConfigureRunsTheNextStartFullScreenAndTheUnitsAndStyleWindowsApply) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  TConfiguredRunRecord rec;
  int launcherStep = 0, stage = 0;
  int64_t frame = 0;
  double since = 0;
  TBoat* first = nullptr;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.OnLauncherFirst = [&](TForm* Active) {
          switch (launcherStep) {
            case 0: {
              auto* l = DynamicCast<TFormOHX1Launch>(Active);
              if (!l || !l->Visible()) return false;
              launcherStep = 1;
              QTimer::singleShot(0, [l] { l->ButtonMainConfigure->Click(); });
              return false;
            }
            case 1: {
              auto* c = DynamicCast<TFormConfigure>(Active);
              if (!c) return false;
              c->CheckBoxWindowed->SetChecked(false);
              launcherStep = 2;
              QTimer::singleShot(0, [c] { c->ButtonOk->Click(); });
              return false;
            }
            default: {
              auto* l = DynamicCast<TFormOHX1Launch>(Active);
              if (!l || !l->Visible()) return false;
              rec.Configured = true;
              rec.StoredWindowed = RegReadBool(rsUserProgram, "Devices", "Windowed", true);
              return true;
            }
          }
        };
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          TD2DDesktop* desk = W.OverlayDesktop();
          if (!desk || !W.MainMenu() || !W.BoatSim()) return true;
          const auto next = [&] {
            ++stage;
            frame = W.FrameCount();
            since = Driven;
          };
          const bool seen = W.FrameCount() > frame + 3;
          TBoat* boat = W.BoatSim()->OwnBoat();
          switch (stage) {
            case 0: {
              if (Driven < 0.3 || !boat) break;
              rec.FullScreen = W.Window()->windowStates() & Qt::WindowFullScreen;
              rec.Geometry = W.Window()->geometry();
              rec.Screen = W.Window()->screen()->geometry();
              rec.DeviceWindowed = W.SimLoop()->Direct3D()->Windowed();
              rec.BackBufferWidth = W.SimLoop()->Direct3D()->BackBufferWidth();
              rec.BackBufferHeight = W.SimLoop()->Direct3D()->BackBufferHeight();
              std::vector<D3DCOLOR> pixels;
              uint32_t w = 0, h = 0;
              if (W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h) == D3D_OK)
                rec.SceneDrawn = PixelsUnlikeTheFirst(pixels) > pixels.size() / 10;
              rec.Before = ViewHullTexture(*boat, "SkiffHullShape");
              first = boat;
              W.MainMenu()->Action(TSimCommand::Units)->Execute();
              next();
              break;
            }
            case 1:
              if (seen && UnitsMetricOk(*desk)) next();
              break;
            case 2:
              if (!seen) break;
              ReadUnitPreferences(rec.Stored[0], rec.Stored[1], rec.Stored[2], rec.Stored[3], rec.Stored[4],
                                  rec.Stored[5]);
              rec.Panel = PanelDisplayUnits(W.Instruments());
              W.MainMenu()->Action(TSimCommand::BoatSelect)->Execute();
              next();
              break;
            case 3:
              if (!seen) break;
              rec.Styles = BoatStyleTexts(*desk);
              if (!SelectBoatStyleOk(*desk, "Red")) return true;
              next();
              break;
            case 4:
              // The new boat drawn with its texture, or the time is up.
              if (boat && boat != first && W.SceneReady() && seen) {
                rec.After = ViewHullTexture(*boat, "SkiffHullShape");
                rec.Reloaded = true;
                if (rec.After.Loaded) next();
              }
              if (Driven - since > 20) next();
              break;
            default: return seen;
          }
          return false;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(rec.Configured) << "the configuration window was not left by OK";
  EXPECT_FALSE(rec.StoredWindowed) << "the settings hold Windowed off";
  EXPECT_TRUE(rec.FullScreen) << "the run is full screen";
  EXPECT_EQ(rec.Geometry, rec.Screen) << "and covers the screen";
  EXPECT_FALSE(rec.DeviceWindowed);
  // The mode is stretched over the larger screen, and the close question's
  // Yes was clicked where it is shown (the launcher came back after it).
  EXPECT_GT(rec.BackBufferWidth, 0u);
  EXPECT_TRUE(int(rec.BackBufferWidth) < rec.Screen.width() || int(rec.BackBufferHeight) < rec.Screen.height())
      << "the mode " << rec.BackBufferWidth << " x " << rec.BackBufferHeight << " is stretched over the screen";
  EXPECT_TRUE(rec.SceneDrawn) << "the scene is drawn, not one flat colour";
  EXPECT_TRUE(run.LauncherShownAgain) << "the launcher shows again after the run";
  // km, m, m/s, °C, kg, l.
  const std::array<uint32_t, 6> metric{0x0006800E, 0x0006800B, 0x0009800B, 0x00110000, 0x000B800E, 0x00080003};
  EXPECT_EQ(rec.Stored, metric) << "Units › Metric and OK stores the six codes";
  EXPECT_EQ(rec.Panel, metric) << "and the instruments take them";
  EXPECT_EQ(rec.Styles, (std::vector<std::string>{"<Default>", "Red"}));
  EXPECT_NE(rec.Before.File.find("/3DObjects/SkiffTopsides.tga"), std::string::npos) << rec.Before.File;
  EXPECT_TRUE(rec.Before.Loaded);
  ASSERT_TRUE(rec.Reloaded) << "Boat › Select did not load a new boat";
  EXPECT_NE(rec.After.File.find("/styles/Red/SkiffTopsides.tga"), std::string::npos) << rec.After.File;
  EXPECT_TRUE(rec.After.Loaded) << "the style's hull texture is on the device";
  fs::remove_all(root);
}

// ---------------------------------------------------------------- stops with every instrument
// Every instrument shown and the autopilot engaged by its button, the run
// stopped by Escape and Yes, three times from the launcher: each stop asks
// once and brings the launcher back, the autopilot steers until then, the
// last situation holds it engaged with every instrument shown, and the
// program ends normally.
TEST(EndToEnd, EveryInstrumentShownAndTheAutopilotEngagedStopsCleanlyThreeTimes) {
  PinGraphicsLibraries();
  const fs::path root = HomeRoot();
  UseFreshHome(root, true);
  WriteMachineSettings(root / "machine");
  TRunRecord run;
  std::vector<bool> engaged, stillEngaged, allShown;
  int stage = 0, lastRun = -1;
  double since = 0;
  const int code = RunProgram(
      run, [](const TStartSituationRow& R) { return EndsWith(R.FileName, "/predefined/Gull Island.ini"); },
      [&](TUserDriver& D) {
        D.Runs = 3;
        D.Script = [&](TFormOHX1Client& W, double Driven) {
          if (D.Run() != lastRun) lastRun = D.Run(), stage = 0;
          TD2DDesktop* desk = W.OverlayDesktop();
          if (!desk) return true;
          if (stage == 0) {
            if (Driven < 0.5) return false;
            engaged.push_back(ShowEveryInstrumentAndEngageTheAutopilot(W.Instruments(), *desk));
            since = Driven;
            stage = 1;
            return false;
          }
          // A while of steering under the autopilot, then the stop.
          if (Driven - since < 1.5) return false;
          stillEngaged.push_back(AutopilotEngaged(W.Instruments()));
          bool all = true;
          for (const auto& [name, visible] : ViewInstruments(W.Instruments()).Visible) all = all && visible;
          allShown.push_back(all);
          return true;
        };
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run.Failures.empty()) << Joined(run.Failures);
  EXPECT_TRUE(run.LauncherShownAgain);
  EXPECT_EQ(run.Questions, std::vector<std::string>(3, "Are you sure to stop the simulation?"));
  EXPECT_EQ(engaged, std::vector<bool>(3, true)) << "the on/off button did not engage the autopilot";
  EXPECT_EQ(stillEngaged, std::vector<bool>(3, true)) << "the autopilot let go by itself";
  EXPECT_EQ(allShown, std::vector<bool>(3, true));
  ASSERT_TRUE(fs::exists(run.SaveFile)) << run.Warnings;
  TKorvaalIniFile ini(run.SaveFile, true);
  EXPECT_TRUE(ini.ReadBool("Autopilot", "Active", false));
  for (const char* section : {"Autopilot", "ChartViewer", "Clock", "Compass", "EchoSounder", "EngineInstr", "GPS",
                              "Log", "Meteo", "Vector"})
    EXPECT_TRUE(ini.ReadBool(section, "Visible", false)) << section;
  fs::remove_all(root);
}
