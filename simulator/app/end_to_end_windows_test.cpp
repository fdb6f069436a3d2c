// The whole program's windows and keys in a run: the keys' rates, the
// status bar and the wheel, the instruments, the desktop's keys and menus,
// the environment window and text typed on the view.

#include "simulator/app/end_to_end_run.h"

namespace {

// ---------------------------------------------------------------- text input over the view
// An edit box placed on the overlay desktop and focused takes the typed
// keys, while the boat's keys (the input layer's keyboard) see none of
// them; once the focus leaves it, the arrows steer again. The program runs
// once a process, so the run is a process of its own.
constexpr const char* kTextInputVariable = "KV_END_TO_END_TEXT_INPUT";

TEST_F(EndToEnd, AFocusedEditBoxOnTheDesktopKeepsTheKeysFromTheBoat) {
  const fs::path root = fs::temp_directory_path() / ("kv_end_to_end_text_" + std::to_string(::getpid()));
  ::setenv(kTextInputVariable, root.c_str(), 1);
  EXPECT_EQ(RunPhase("TextInputPhase"), 0)
      << "the run with the edit box failed (its output above)";
  ::unsetenv(kTextInputVariable);
  fs::remove_all(root);
}

class TTextInputPhase : public EndToEnd {
 public:
  void TestBody() override {
    const fs::path root = StartInFreshHome(std::getenv(kTextInputVariable));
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

const bool GTextInputPhaseRegistered =
    RegisterPhase<TTextInputPhase>(kTextInputVariable, "TextInputPhase", __FILE__, __LINE__);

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

TEST_F(EndToEnd, TheKeysSetHalfThrottleAndFindMidshipsAndTheViewHasTheKeyboard) {
  const fs::path root = StartInFreshHome();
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

TEST_F(EndToEnd, TheStatusBarAndTheWheelShowTheRudderAndTheirButtonsWork) {
  const fs::path root = StartInFreshHome();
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

TEST_F(EndToEnd, TheNavigationInstrumentsCountTheRunAndTheKeysShowTheOthers) {
  const fs::path root = StartInFreshHome();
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

TEST_F(EndToEnd, TheDesktopsKeysAndTheMenusWindowsWorkInARun) {
  const fs::path root = StartInFreshHome();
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
TEST_F(EndToEnd, TheEnvironmentWindowAppliesOnOkAndEscapePutsTheTimeBack) {
  const fs::path root = StartInFreshHome();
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

}  // namespace
