// The whole program started and stopped as a user does: the first run and
// the next start from where it ended, an update offered by the launcher,
// the configure window's settings for the next start, and runs stopped
// cleanly with everything shown.

#include "simulator/app/end_to_end_run.h"

namespace {

// A new user sails the predefined situation: the driver answers the
// language question, presses Start, picks the predefined situation,
// starts the engine, takes the gear out and in again, opens the throttle
// and puts the rudder over, pictures the view and ends the run. Then
// default.ini must hold the scenery, the boat, the place the boat was
// driven to and the cameras. A second process starts the program again
// from the last situation; its boat starts where the first run left it,
// and nobody asks for the language again.
TEST_F(EndToEnd, ANewUserSailsThePredefinedSituationAndStartsAgainWhereTheRunEnded) {
  const fs::path root = StartInFreshHome();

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
  EXPECT_EQ(RunPhase("RestartPhase"), 0)
      << "the restart from the last situation failed (its output above)";
  ::unsetenv(kRestartVariable);
  fs::remove_all(root);
}

// The second half of the test above, in the process it starts: known to
// the test program only there.
class TRestartPhase : public EndToEnd {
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

const bool GRestartPhaseRegistered =
    RegisterPhase<TRestartPhase>(kRestartVariable, "RestartPhase", __FILE__, __LINE__);

// ---------------------------------------------------------------- an update
// The machine's UpdateURL names a service on loopback that offers a newer
// version, its release history and a small update file. The launcher's
// text offers the version; a click opens the updates window, which shows
// the history; OK downloads the file, and the launcher shows where it lies
// without running it. A process of its own, like the runs above.
constexpr const char* kUpdateVariable = "KV_END_TO_END_UPDATE";

TEST_F(EndToEnd, TheLauncherOffersANewerVersionDownloadsItAndShowsWhereItLies) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_update_" + std::to_string(::getpid()));
  ::setenv(kUpdateVariable, root.c_str(), 1);
  EXPECT_EQ(RunPhase("UpdatePhase"), 0)
      << "the update run failed (its output above)";
  ::unsetenv(kUpdateVariable);
  fs::remove_all(root);
}

class TUpdatePhase : public EndToEnd {
 public:
  void TestBody() override {
    const fs::path root = StartInFreshHome(std::getenv(kUpdateVariable));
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

const bool GUpdatePhaseRegistered =
    RegisterPhase<TUpdatePhase>(kUpdateVariable, "UpdatePhase", __FILE__, __LINE__);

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

TEST_F(EndToEnd, ConfigureRunsTheNextStartFullScreenAndTheUnitsAndStyleWindowsApply) {
  const fs::path root = StartInFreshHome();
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
TEST_F(EndToEnd, EveryInstrumentShownAndTheAutopilotEngagedStopsCleanlyThreeTimes) {
  const fs::path root = StartInFreshHome();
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

}  // namespace
