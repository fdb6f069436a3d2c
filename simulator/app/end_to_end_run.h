// Runs the whole program on the delivered content, as a new user runs it:
// a fresh home (settings, data and caches in a folder of the test's own),
// the machine settings that tools/run.sh writes
// (tools/machine_settings.sh), OpenAL Soft's null output and Mesa's
// software renderer on Qt's offscreen platform.
//
// The program block runs as the program runs it; a driver on the event
// loop (TUserDriver) plays the user: it answers the language question,
// presses Start, picks a situation, plays the run with keys sent to the
// view window (through the input layer's keyboard and the boat's key
// bindings) and clicks on its desktop, ends the run with Escape, answers
// the close question with Yes and leaves the launcher by Exit. The
// program runs once a process: a test that needs a second run starts a
// phase, a test of its own registered only in the process it runs in.
#pragma once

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

namespace fs = std::filesystem;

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
inline fs::path HomeRoot() {
  if (const char* env = std::getenv(kRestartVariable)) return env;
  return fs::temp_directory_path() / ("kv_end_to_end_" + std::to_string(::getpid()));
}

inline void UseFreshHome(const fs::path& Root, bool Create) {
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
inline int RunChild(std::vector<std::string> Arguments) {
  std::vector<char*> argv;
  for (std::string& a : Arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline void WriteMachineSettings(const fs::path& Folder) {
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
inline int RunProgram(TRunRecord& Record, std::function<bool(const TStartSituationRow&)> Row,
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

inline bool EndsWith(const std::string& S, const std::string& Tail) {
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

inline std::string Joined(const std::vector<std::string>& Lines) {
  std::string s;
  for (const std::string& l : Lines) s += l + "\n";
  return s;
}

// The tests of a started program. Each makes its home afresh
// (StartInFreshHome) before it runs the program in it.
class EndToEnd : public testing::Test {
 protected:
  // Pins the graphics libraries, makes a fresh home at Root with the
  // machine settings and points the program at it; answers Root.
  static fs::path StartInFreshHome(const fs::path& Root = HomeRoot()) {
    PinGraphicsLibraries();
    UseFreshHome(Root, true);
    WriteMachineSettings(Root / "machine");
    return Root;
  }
  // Runs the phase EndToEnd.<Name> of this test program in a process of its
  // own; answers its exit status.
  static int RunPhase(const std::string& Name) {
    return RunChild({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=EndToEnd." + Name});
  }
};

// Registers the phase EndToEnd.<Name>, a test whose process Variable is
// set in (by RunPhase's caller), there only.
template <class TPhase>
bool RegisterPhase(const char* Variable, const char* Name, const char* File, int Line) {
  if (!std::getenv(Variable)) return false;
  testing::RegisterTest("EndToEnd", Name, nullptr, nullptr, File, Line, []() -> EndToEnd* { return new TPhase; });
  return true;
}
