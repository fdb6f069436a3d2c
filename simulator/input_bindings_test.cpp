// The window's input bindings through the input layer's poll, on the Skiff
// (one engine, a bow screw) and on a two-engine Skiff with a liftable
// rudder blade: held keys move the active lever and the rudder at a rate a
// user can stop at, the selection keys switch levers and steering modes,
// the engine keys work the dashboard, and the cameras, lights, bow screw
// and mouse look answer their keys.
#include "simulator/input_bindings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/propulsion_units.h"
#include "boat/wheels.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/input/input_testing.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/scenes.h"
#include "instruments/engine_dashboards.h"
#include "simulator/d2d_frm_help_controls.h"
#include "simulator/sim_main_menu.h"

namespace {

constexpr uint8_t kLCtrl = 0x1D, kLShift = 0x2A, kLAlt = 0x38;

std::string SkiffFile() { return std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp"; }

// One stroke of a help row's key column: the key's input code and the
// modifier keys held with it (bits 1 Shift, 2 Ctrl, 4 Alt).
struct TStroke {
  uint16_t Code;
  uint8_t Modifiers;
};

// The scan code of one key name of the help rows ("Up", "F12", "Space",
// "Numeric 4", "Numeric +", a letter); 0 for a name it does not know.
uint16_t KeyCode(const std::string& Name) {
  static const std::pair<const char*, uint16_t> kNames[] = {
      {"Up", 0xC8},        {"Down", 0xD0},      {"Left", 0xCB},      {"Right", 0xCD},     {"Space", 0x39},
      {"Enter", 0x1C},     {"F11", 0x57},       {"F12", 0x58},       {"Numeric 2", 0x50}, {"Numeric 4", 0x4B},
      {"Numeric 6", 0x4D}, {"Numeric 8", 0x48}, {"Numeric +", 0x4E}, {"Numeric -", 0x4A}, {"A", 0x1E},
      {"B", 0x30},         {"C", 0x2E},         {"H", 0x23},         {"I", 0x17},         {"K", 0x25},
      {"L", 0x26},         {"M", 0x32},         {"P", 0x19},         {"Q", 0x10},         {"R", 0x13},
      {"S", 0x1F},         {"T", 0x14},         {"W", 0x11}};
  for (const auto& [name, code] : kNames)
    if (Name == name) return code;
  if (Name.size() >= 2 && Name[0] == 'F') {
    const int n = std::atoi(Name.c_str() + 1);
    if (n >= 1 && n <= 10) return uint16_t(0x3B + n - 1);
  }
  return 0;
}

// The strokes a key column names: items apart by ", ", modifiers joined
// by "+", "Numeric" carried over to the bare digits and signs after it,
// and "X..Y" for the function keys from X to Y.
std::vector<TStroke> Strokes(const std::string& Column) {
  std::vector<TStroke> out;
  std::string carried;
  uint8_t carriedModifiers = 0;
  size_t at = 0;
  while (at <= Column.size()) {
    size_t end = Column.find(", ", at);
    if (end == std::string::npos) end = Column.size();
    std::string item = Column.substr(at, end - at);
    at = end + 2;
    uint8_t modifiers = 0;
    for (auto [prefix, bit] : {std::pair{"Shift+", 1}, std::pair{"Ctrl+", 2}, std::pair{"Alt+", 4}})
      while (item.rfind(prefix, 0) == 0) item.erase(0, std::string(prefix).size()), modifiers |= uint8_t(bit);
    if (item.rfind("Numeric ", 0) == 0) {
      carried = "Numeric ";
      carriedModifiers = modifiers;
    } else if (!carried.empty() && item.size() == 1 && !std::isalpha(static_cast<unsigned char>(item[0]))) {
      item = carried + item;
      modifiers = carriedModifiers;
    }
    const size_t range = item.find("..");
    if (range != std::string::npos) {
      std::string last = item.substr(range + 2);
      while (last.rfind("Shift+", 0) == 0) last.erase(0, 6);
      const int from = std::atoi(item.c_str() + 1), to = std::atoi(last.c_str() + 1);
      for (int f = from; f <= to; ++f) out.push_back({KeyCode("F" + std::to_string(f)), modifiers});
    } else {
      out.push_back({KeyCode(item), modifiers});
    }
  }
  return out;
}

// The Skiff with a second drive beside the first and a rudder blade that
// lifts, in a folder of its own that shares the Skiff's models. The folder
// is this process's: one left by another checkout's run would link to that
// checkout's models, which may be gone.
std::string TwinSkiffFile() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testing::TempDir()) / ("TwinSkiff_" + std::to_string(::getpid()));
  const fs::path file = folder / "TwinSkiff.shp";
  if (fs::exists(file)) return file.string();
  fs::remove_all(folder);
  fs::create_directories(folder);
  static const struct TRemoveAtExit {
    fs::path Folder;
    ~TRemoveAtExit() {
      std::error_code ignored;
      fs::remove_all(Folder, ignored);
    }
  } removeAtExit{folder};
  const fs::path skiff = fs::path(KV_SOURCE_DIR) / "content/boats/Skiff";
  for (const char* sub : {"3DObjects", "Sounds"})
    if (!fs::exists(folder / sub)) fs::create_directory_symlink(skiff / sub, folder / sub);
  std::ifstream in(SkiffFile());
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  const size_t from = text.find("    object SkiffDrive: TScrewUnit");
  const size_t to = text.find("    object SkiffBowThruster");
  std::string drive = text.substr(from, to - from);
  // Every part of the copy takes a name of its own: "object SkiffX:"
  // becomes "object SkiffX2:".
  for (size_t at = drive.find("object Skiff"); at != std::string::npos; at = drive.find("object Skiff", at + 1))
    drive.insert(drive.find(':', at), "2");
  text.insert(to, drive);
  const std::string blade = "HydroMeshFileName = 'SkiffRudder.mesh'";
  text.insert(text.find(blade), "RyMin = 0\n          RyMax = 1.2\n          ");
  std::ofstream(file) << text;
  return file.string();
}

class InputBindings : public testing::Test {
 protected:
  void SetUp() override {
    RegisterBoatClasses();
    gInputNow = 10000;
    DI = std::make_unique<TDirectInput>(&Form);
    DI->SetKeyboardMouse(&Sink);
    DI->SetJoystickProvider(&Provider);
    DI->SetClock(&InputTestClock);
    DI->Initialize();
    Keys = std::make_unique<TSimInputBindings>(DI.get());
    Keys->Handlers.ControlsChanged = [this] { ++ControlsChanges; };
    Load(SkiffFile());
  }
  void TearDown() override {
    Keys.reset();
    Boat.reset();
  }
  void Load(const std::string& File) {
    Keys->Unbind();
    Boat.reset(TBoat::CreateFromFile(nullptr, File));
    Keys->BindBoatControls(Boat.get());
    Keys->Refresh({0, 1});
  }
  // Holds Key for Ms milliseconds, polled every 10 ms as the frames do.
  void Hold(uint8_t Key, int Ms) {
    Sink.KeyCodeEvent(Key, true, gInputNow);
    Poll();
    for (int t = 0; t < Ms; t += 10) {
      gInputNow += 10;
      Poll();
    }
    Sink.KeyCodeEvent(Key, false, gInputNow);
    Poll();
  }
  // A press and release, with the modifier keys held around it.
  void Stroke(uint8_t Key, std::initializer_list<uint8_t> Modifiers = {}) {
    gInputNow += 10;
    for (uint8_t m : Modifiers) Sink.KeyCodeEvent(m, true, gInputNow);
    Sink.KeyCodeEvent(Key, true, gInputNow);
    Poll();
    gInputNow += 10;
    Sink.KeyCodeEvent(Key, false, gInputNow);
    for (uint8_t m : Modifiers) Sink.KeyCodeEvent(m, false, gInputNow);
    Poll();
  }
  void Poll() {
    TSimInfo info{};
    info.RealDT = 0.01f;
    DI->Poll(info);
  }
  float Rudder() { return Boat->Parts()->SteeringController().Value(); }
  TFuelEngine* Engine(int32_t Index = 0) { return Boat->Parts()->GetEngine(Index); }
  float Throttle() { return Engine()->Throttle(); }
  bool Enabled(TSimBinding B) { return Keys->Binding(B)->Enabled; }

  TInputOwnerForm Form;
  TKeyboardMouseSink Sink;
  TFakeProvider Provider;
  std::unique_ptr<TDirectInput> DI;
  std::unique_ptr<TBoat> Boat;
  std::unique_ptr<TSimInputBindings> Keys;
  int ControlsChanges = 0;
};

TEST_F(InputBindings, TheInputObjectTakesTheKeysMouseAndJoystickRates) {
  EXPECT_FLOAT_EQ(DI->KeySensitivity(), 0.00075f);
  EXPECT_FLOAT_EQ(DI->JoystickSensitivity(), 1.0f);
  EXPECT_FLOAT_EQ(DI->MouseSensitivity(), 0.0025f);
  EXPECT_FLOAT_EQ(DI->WheelSensitivity(), 1.0f);
}

TEST_F(InputBindings, HeldUpArrowOpensTheThrottleByHowLongItIsHeld) {
  // After the 0.15 s ramp a held key moves the throttle 0.75 a second.
  struct TCase {
    int Ms;
    float Low, High;
  };
  const TCase cases[] = {{30, 0.0005f, 0.01f}, {200, 0.05f, 0.15f}, {750, 0.45f, 0.55f}, {3000, 1, 1}};
  for (const TCase& c : cases) {
    Engine()->SetThrottle(0);
    Hold(kKeyUp, c.Ms);
    EXPECT_GE(Throttle(), c.Low) << c.Ms << " ms";
    EXPECT_LE(Throttle(), c.High) << c.Ms << " ms";
  }
}

TEST_F(InputBindings, DownArrowGoesAsternAsFarAsTheEngineAllows) {
  Hold(kKeyUp, 400);
  ASSERT_GT(Throttle(), 0);
  EXPECT_EQ(Engine()->GearDirection(), 1);
  Hold(kKeyDown, 4000);
  // The Skiff's engine stops at −0.5.
  EXPECT_FLOAT_EQ(Throttle(), -0.5f);
  EXPECT_EQ(Engine()->GearDirection(), -1);
  // And back ahead from where it stands.
  Hold(kKeyUp, 1000);
  EXPECT_GT(Throttle(), 0);
  EXPECT_EQ(Engine()->GearDirection(), 1);
}

TEST_F(InputBindings, TheStatusTellsTheEnginesStateAndGear) {
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, neutral");
  Hold(kKeyUp, 750);
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, ahead");
  Hold(kKeyDown, 4000);
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, astern");
  Engine()->StartEngine(0);
  EXPECT_EQ(Keys->EngineStatus(), "engine starting, astern");
  Keys->Unbind();
  EXPECT_EQ(Keys->EngineStatus(), "");
}

TEST_F(InputBindings, ATapIsASmallRudderStepAndLeftThenRightComesBackToMidships) {
  // A positive rudder turns the Skiff to port: the left arrow gives it.
  Hold(kKeyLeft, 30);
  EXPECT_GT(Rudder(), 0);
  EXPECT_LT(Rudder(), 0.01f);
  Hold(kKeyRight, 30);
  EXPECT_NEAR(Rudder(), 0, 1e-6);
  Hold(kKeyLeft, 500);
  EXPECT_GT(Rudder(), 0.05f);
  EXPECT_LT(Rudder(), 0.5f) << "half a second is not full rudder";
  Hold(kKeyRight, 500);
  EXPECT_NEAR(Rudder(), 0, 1e-5);
  Hold(kKeyRight, 5000);
  EXPECT_FLOAT_EQ(Rudder(), -0.6f);
}

TEST_F(InputBindings, WithAWheelTheArrowsStillPutTheHelmTheWayTheyPoint) {
  // A wheel reverses the steering controller (the drawn wheel and the
  // joystick turn like a wheel, not like a tiller); the keys do not turn.
  Keys->Unbind();
  auto* wheel = new TWheel(Boat.get());
  wheel->SetRzFactor(-2);
  wheel->SetParent(Boat->Parts()->GetHull(0));
  ASSERT_TRUE(Boat->Parts()->SteeringController().Reverse());
  Keys->BindBoatControls(Boat.get());
  Keys->Refresh({0, 1});
  Hold(kKeyLeft, 500);
  EXPECT_GT(Rudder(), 0.05f) << "the left arrow must still put the helm to port";
  EXPECT_NEAR(wheel->Rx(), -2 * Rudder(), 1e-5);
  Hold(kKeyRight, 5000);
  EXPECT_FLOAT_EQ(Rudder(), -0.6f);
}

TEST_F(InputBindings, CtrlDoublesTheRateAndShiftLeavesTheArrowsToTheHead) {
  Sink.KeyCodeEvent(kLCtrl, true, gInputNow);
  Hold(kKeyUp, 400);
  Sink.KeyCodeEvent(kLCtrl, false, gInputNow);
  const float fast = Throttle();
  Engine()->SetThrottle(0);
  Hold(kKeyUp, 400);
  EXPECT_NEAR(fast, 2 * Throttle(), 0.01f);
  Engine()->SetThrottle(0);
  Sink.KeyCodeEvent(kLShift, true, gInputNow);
  Hold(kKeyUp, 400);
  Hold(kKeyLeft, 400);
  Sink.KeyCodeEvent(kLShift, false, gInputNow);
  EXPECT_EQ(Throttle(), 0);
  EXPECT_EQ(Rudder(), 0) << "Shift and the arrows never steer";
}

// Ctrl+F1 the contact, Ctrl+F2 the starter, Ctrl+F3 the clutch, through
// the dashboard; without Ctrl the function keys do nothing to the engine.
TEST_F(InputBindings, CtrlF1ToF3WorkContactStarterAndClutch) {
  TD2DInstrumentStyle style;
  TEngineInstr1 dash(nullptr, nullptr, nullptr, style);
  dash.SetEngine1(Engine());
  Keys->Handlers.Dashboard = [&] { return static_cast<TEngineInstr*>(&dash); };
  Stroke(kKeyF1);
  EXPECT_FALSE(dash.Contact1) << "F1 alone selects a lever";
  Stroke(kKeyF1, {kLCtrl});
  EXPECT_TRUE(dash.Contact1);
  EXPECT_NE(Engine()->State() & esContact, 0);
  Stroke(kKeyF2, {kLCtrl});
  EXPECT_NE(Engine()->State() & esStartRequested, 0) << "Ctrl+F2 cranks";
  Stroke(kKeyF1, {kLCtrl});
  EXPECT_FALSE(dash.Contact1) << "and Ctrl+F1 turns the key off again";
  EXPECT_EQ(Engine()->State() & (esStarter | esContact), 0);
  ASSERT_TRUE(dash.GetGear1());
  Stroke(kKeyF3, {kLCtrl});
  EXPECT_FALSE(dash.GetGear1());
  Stroke(kKeyF3);
  EXPECT_FALSE(dash.GetGear1()) << "F3 alone does not clutch";
  Stroke(kKeyF3, {kLCtrl});
  EXPECT_TRUE(dash.GetGear1());
  // E and G, the first stand-ins of these keys, are gone.
  Stroke(0x12);
  Stroke(0x22);
  EXPECT_FALSE(dash.Contact1);
  EXPECT_TRUE(dash.GetGear1());
  Keys->Handlers.Dashboard = nullptr;
}

// Ctrl+F4 swings the first drive up and down again.
TEST_F(InputBindings, CtrlF4TiltsTheFirstDrive) {
  auto* unit = DynamicCast<TScrewUnit>(Boat->Parts()->GetPropulsionUnit(0));
  ASSERT_NE(unit, nullptr);
  ASSERT_FALSE(unit->TiltUp);
  Stroke(kKeyF4, {kLCtrl});
  EXPECT_TRUE(unit->TiltUp);
  Stroke(kKeyF4, {kLCtrl});
  EXPECT_FALSE(unit->TiltUp);
}

// What each key of the help window's rows without a menu entry is bound
// to, and when: the Skiff has one engine, whose outboard trims, and a bow
// screw.
TEST_F(InputBindings, TheEnabledFlagsFollowTheBoatAndTheRunMode) {
  struct TCase {
    TSimBinding Binding;
    uint16_t Code;
    uint64_t Modifiers;
    bool SkiffEnabled;
  };
  const TCase cases[] = {
      {TSimBinding::F1Throttle, kKeyF1, 0, true},
      {TSimBinding::F2ThrottleDifference, kKeyF2, 0, false},
      {TSimBinding::F5Bucket, kKeyF5, 0, false},
      {TSimBinding::F6BucketDifference, kKeyF6, 0, false},
      {TSimBinding::F3EngineLift, kKeyF3, 0, true},
      {TSimBinding::Rudder1Lift, kKeyF2, 1, false},
      {TSimBinding::BowPort, kKeyF9, 0, true},
      {TSimBinding::BowStarboard, kKeyF10, 0, true},
      {TSimBinding::Contact1, kKeyF1, 2, true},
      {TSimBinding::Contact1Joystick, JoystickButtonCode(5), 0, true},
      {TSimBinding::Starter1, kKeyF2, 2, true},
      {TSimBinding::Starter1Joystick, JoystickButtonCode(4), 0, true},
      {TSimBinding::Clutch1, kKeyF3, 2, true},
      {TSimBinding::Screw1, kKeyF4, 2, true},
      {TSimBinding::Contact2, kKeyF5, 2, false},
      {TSimBinding::Starter2, kKeyF6, 2, false},
      {TSimBinding::Clutch2, kKeyF7, 2, false},
      {TSimBinding::Screw2, kKeyF8, 2, false},
      {TSimBinding::Horn, kKeyHorn, 0, true},
      {TSimBinding::HornJoystick, JoystickButtonCode(2), 0, true},
      {TSimBinding::Lights, kKeyLights, 0, false},
      {TSimBinding::Mooring, kKeyMooring, 0, true},
      {TSimBinding::NextBoat, kKeyNextBoat, 0, false},
  };
  for (const TCase& c : cases) {
    TDirectInputAction* a = Keys->Binding(c.Binding);
    EXPECT_EQ(a->Key(), c.Code) << a->Caption;
    EXPECT_EQ(a->ShiftState().Bits, c.Modifiers) << a->Caption;
    EXPECT_EQ(a->Enabled, c.SkiffEnabled) << a->Caption;
  }
  EXPECT_TRUE(Keys->Binding(TSimBinding::Lights)->FireOnPress() == false) << "L works on release";
  Keys->Refresh({0, 2});
  EXPECT_TRUE(Enabled(TSimBinding::NextBoat)) << "a second boat to look at";
  // A demonstration takes every key of the boat.
  Keys->Refresh({3, 2});
  for (const TCase& c : cases) EXPECT_FALSE(Enabled(c.Binding)) << Keys->Binding(c.Binding)->Caption;
  // Without a boat only the mouse look stays.
  Keys->Unbind();
  Keys->Refresh({0, 0});
  for (TSimBinding b : {TSimBinding::F1Throttle, TSimBinding::Horn, TSimBinding::Mooring, TSimBinding::BowPort})
    EXPECT_FALSE(Enabled(b));
  EXPECT_TRUE(Enabled(TSimBinding::MouseLookOn));
}

// F9 and F10 run the bow screw while held.
TEST_F(InputBindings, F9AndF10RunTheBowScrewWhileHeld) {
  TBowScrew* bow = Boat->Parts()->BowThruster();
  ASSERT_NE(bow, nullptr);
  for (auto [key, power] : {std::pair{kKeyF9, -1.0f}, std::pair{kKeyF10, 1.0f}}) {
    gInputNow += 10;
    Sink.KeyCodeEvent(uint8_t(key), true, gInputNow);
    Poll();
    EXPECT_EQ(bow->Command(), power);
    gInputNow += 10;
    Sink.KeyCodeEvent(uint8_t(key), false, gInputNow);
    Poll();
    EXPECT_EQ(bow->Command(), 0);
  }
}

// On two engines F2 makes left and right work the throttle difference;
// F1 gives the arrows back to the rudder.
TEST_F(InputBindings, F2SteersByTheThrottleDifferenceAndF1ByTheRudder) {
  Load(TwinSkiffFile());
  ASSERT_NE(Engine(1), nullptr);
  EXPECT_TRUE(Enabled(TSimBinding::F2ThrottleDifference));
  EXPECT_EQ(Keys->ActiveLever(), BoatController(Boat.get(), TBoatControl::SymmetricThrottle));
  Hold(kKeyUp, 600);
  const float both = Engine(0)->Throttle();
  ASSERT_GT(both, 0.2f);
  ASSERT_FLOAT_EQ(Engine(1)->Throttle(), both);
  const int changes = ControlsChanges;
  Stroke(kKeyF2);
  EXPECT_EQ(Keys->SteeringMode(), TSteeringMode::ThrottleDifference);
  EXPECT_GT(ControlsChanges, changes) << "the status bar hears of it";
  Hold(kKeyRight, 200);
  EXPECT_EQ(Rudder(), 0) << "the rudder stays";
  EXPECT_GT(std::fabs(Engine(0)->Throttle() - Engine(1)->Throttle()), 0.05f);
  EXPECT_NEAR(Engine(0)->Throttle() + Engine(1)->Throttle(), 2 * both, 1e-4f) << "one gains what the other loses";
  Hold(kKeyUp, 100);
  EXPECT_GT(Engine(0)->Throttle() + Engine(1)->Throttle(), 2 * both) << "up and down still move both levers";
  Stroke(kKeyF1);
  EXPECT_EQ(Keys->SteeringMode(), TSteeringMode::Rudder);
  EXPECT_FALSE(BoatController(Boat.get(), TBoatControl::ThrottleDifference)->Active());
  const float difference = Engine(0)->Throttle() - Engine(1)->Throttle();
  Hold(kKeyRight, 200);
  EXPECT_LT(Rudder(), 0);
  EXPECT_FLOAT_EQ(Engine(0)->Throttle() - Engine(1)->Throttle(), difference);
}

// Shift+F2 on a boat whose rudder blade lifts makes the arrows lift it;
// F1 takes the throttle back.
TEST_F(InputBindings, ShiftF2SelectsTheRuddersLiftLever) {
  Load(TwinSkiffFile());
  ASSERT_TRUE(Enabled(TSimBinding::Rudder1Lift));
  TDIController* throttle = BoatController(Boat.get(), TBoatControl::SymmetricThrottle);
  Stroke(kKeyF2, {kLShift});
  TDIController* lift = Keys->ActiveLever();
  ASSERT_NE(lift, nullptr);
  EXPECT_NE(lift, throttle);
  EXPECT_EQ(Keys->LeverCaption(lift), "Lift Rudder 1");
  EXPECT_FALSE(throttle->Active()) << "one lever at a time";
  Hold(kKeyUp, 300);
  EXPECT_EQ(Throttle(), 0);
  Stroke(kKeyF1);
  EXPECT_EQ(Keys->ActiveLever(), throttle);
  Hold(kKeyUp, 300);
  EXPECT_GT(Throttle(), 0);
}

// F3 gives the lever keys to the outboard's trim: held, the arrows take
// the trim from one end of her range to the other and no further, and F1
// gives them back to the throttle.
TEST_F(InputBindings, F3TrimsTheOutboardWithinItsRange) {
  auto* unit = DynamicCast<TScrewUnit>(Boat->Parts()->GetPropulsionUnit(0));
  ASSERT_NE(unit, nullptr);
  ASSERT_GT(unit->RyMaxTrim(), 0) << "the shipped Skiff's outboard trims";
  ASSERT_TRUE(Enabled(TSimBinding::F3EngineLift));
  const float start = unit->TrimTarget();
  Stroke(kKeyF3);
  Hold(kKeyUp, 300);
  EXPECT_NE(unit->TrimTarget(), start);
  EXPECT_EQ(Throttle(), 0) << "the throttle stays where it was";
  Hold(kKeyUp, 5000);
  const float up = unit->TrimTarget();
  Hold(kKeyDown, 10000);
  const float down = unit->TrimTarget();
  EXPECT_FLOAT_EQ(std::min(up, down), 0);
  EXPECT_FLOAT_EQ(std::max(up, down), unit->RyMaxTrim());
  Stroke(kKeyF1);
  Hold(kKeyUp, 300);
  EXPECT_GT(Throttle(), 0);
  EXPECT_FLOAT_EQ(unit->TrimTarget(), down);
}

// With a joystick the arrows no longer steer by the rudder and the jet
// keys are off; the stick's X axis steers.
TEST_F(InputBindings, AJoystickTakesTheRudderFromTheArrows) {
  Provider.AddStick("Stick", 1);
  // A new device list with the stick on it.
  DI->SetJoystickProvider(&Provider);
  DI->SetJoystick(DI->GetDevice(0));
  Load(SkiffFile());
  Hold(kKeyRight, 300);
  EXPECT_EQ(Rudder(), 0);
  TDIController* rudder = BoatController(Boat.get(), TBoatControl::Rudder);
  const auto& steering = Keys->Source(TSimSource::JoystickSteer)->Controllers();
  EXPECT_NE(std::find(steering.begin(), steering.end(), rudder), steering.end());
  EXPECT_FALSE(Enabled(TSimBinding::F5Bucket));
  DI->SetJoystick(nullptr);
}

// L cycles off, group 1, 2, 3, off and tells the window each time.
TEST_F(InputBindings, LCyclesTheLightGroups) {
  for (int i = 0; i < 3; ++i) {
    auto* g = new TLightGroup(Boat.get());
    g->SetParent(Boat.get());
    g->SetActive(false);
  }
  ASSERT_EQ(Boat->GetLightGroupCount(), 3);
  Keys->Refresh({0, 1});
  ASSERT_TRUE(Enabled(TSimBinding::Lights));
  int told = 0;
  Keys->Handlers.LightsChanged = [&] { ++told; };
  const int expected[] = {0, 1, 2, -1, 0};
  for (int on : expected) {
    Stroke(uint8_t(kKeyLights));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Boat->GetLightGroup(i)->Active(), i == on) << "group " << i;
  }
  EXPECT_EQ(told, 5);
}

// The free camera: Numpad 4 turns it, with Ctrl twice as fast, with Alt it
// moves sideways; the right mouse button over the bare desktop lets the
// mouse turn it.
TEST_F(InputBindings, TheNumpadTurnsAndMovesTheFreeCamera) {
  TScene scene(nullptr);
  TCamera* camera = scene.DefaultCamera();
  auto* free = camera->AddTracker<TFreeTracker>();
  camera->SetActiveTracker(free);
  free->Setup(&scene, {0, 0, 0}, 1.0, 0.1);
  Keys->BindCameraControls(camera);
  const double yaw = free->Yaw();
  Hold(kKeyNum4, 300);
  const double turn = free->Yaw() - yaw;
  EXPECT_NE(turn, 0);
  Sink.KeyCodeEvent(kLCtrl, true, gInputNow);
  Hold(kKeyNum4, 300);
  Sink.KeyCodeEvent(kLCtrl, false, gInputNow);
  EXPECT_NEAR(free->Yaw() - yaw - turn, 2 * turn, std::fabs(turn) * 0.1);
  const double before = free->Yaw();
  Sink.KeyCodeEvent(kLAlt, true, gInputNow);
  Hold(kKeyNum4, 300);
  Sink.KeyCodeEvent(kLAlt, false, gInputNow);
  EXPECT_EQ(free->Yaw(), before) << "Alt moves, it does not turn";
  const auto& sideways = Keys->Source(TSimSource::MoveLeft)->Controllers();
  EXPECT_NE(std::find(sideways.begin(), sideways.end(), free->SidewaysController()), sideways.end());
  // The mouse: only while the right button went down on the bare desktop.
  bool bare = false;
  Keys->Handlers.PointerOverDesktop = [&] { return bare; };
  TDISource* mouseTurn = Keys->Source(TSimSource::MouseTurn);
  for (bool over : {false, true}) {
    bare = over;
    gInputNow += 10;
    Sink.MouseButton(1, true, gInputNow);
    Poll();
    EXPECT_EQ(mouseTurn->Enabled(), over);
    gInputNow += 10;
    Sink.MouseButton(1, false, gInputNow);
    Poll();
    EXPECT_FALSE(mouseTurn->Enabled());
  }
}

// ---------------------------------------------------------------- the help window's rows

// What a row's keys must reach: held sources, actions or the menu's keys.
struct THelpRole {
  const char* Keys;
  const char* Action;
  std::vector<TSimSource> Sources;
  std::vector<TSimBinding> Bindings;
  std::vector<TSimMenuKey> MenuKeys;
};

std::vector<THelpRole> HelpRoles() {
  using S = TSimSource;
  using B = TSimBinding;
  using C = TSimCommand;
  const std::vector<S> lever = {S::LeverUp, S::LeverDown};
  const std::vector<S> both = {S::LeverUp, S::LeverDown, S::SteerLeft, S::SteerRight};
  std::vector<TSimMenuKey> cameras;
  for (int32_t i = 0; i < 12; ++i) cameras.push_back(CameraKey(i));
  const auto menu = [](C Command) { return std::vector<TSimMenuKey>{SimMenuKey(Command)}; };
  return {
      {"Up, Down", "Trim engine", lever, {}, {}},
      {"Left, Right", "Rudder", {S::SteerLeft, S::SteerRight}, {}, {}},
      {"Up, Down", "Move symetric throttle", lever, {}, {}},
      {"Up, Down, Left, Right", "Move asymetric throttle", both, {}, {}},
      {"Up, Down", "Move jet bucket symetrical", lever, {}, {}},
      {"Up, Down, Left, Right", "Move jet bucket asymetrical", both, {}, {}},
      {"F9, F10", "Use bowscrew", {}, {B::BowPort, B::BowStarboard}, {}},
      {"Numeric 2, 4, 6, 8", "Rotate camera", {S::LookDown, S::TurnLeft, S::TurnRight, S::LookUp}, {}, {}},
      {"Alt+Numeric 2, 4, 6, 8", "Move camera", {S::MoveBack, S::MoveLeft, S::MoveRight, S::MoveForward}, {}, {}},
      {"Alt+Numeric +, -", "Zoom camera", {S::ZoomIn, S::ZoomOut}, {}, {}},
      {"F1", "Select symmetric throttle control", {}, {B::F1Throttle, B::F1JetLever}, {}},
      {"F2", "Select asymmetrical throttle control", {}, {B::F2ThrottleDifference, B::F2JetDifference}, {}},
      {"F5", "Select symmetrical jet bucket control", {}, {B::F5Bucket}, {}},
      {"F6", "Select asymmetrical jet bucket control", {}, {B::F6BucketDifference}, {}},
      {"F3", "Select engine-trim control", {}, {B::F3EngineLift}, {}},
      {"F9", "Use bowscrew to port", {}, {B::BowPort}, {}},
      {"F10", "Use bowscrew to starboard", {}, {B::BowStarboard}, {}},
      {"Ctrl+F1", "Engine on/off", {}, {B::Contact1}, {}},
      {"Ctrl+F2", "Start engine", {}, {B::Starter1}, {}},
      {"Ctrl+F3", "Clutch", {}, {B::Clutch1}, {}},
      {"Ctrl+F4", "Hoist engine", {}, {B::Screw1}, {}},
      {"Ctrl+S", "Sound on/off", {}, {}, menu(C::Sound)},
      {"Ctrl+R", "Reset simulation", {}, {}, menu(C::BoatReset)},
      {"Ctrl+M", "Match start/stop", {}, {}, menu(C::StartMatch)},
      {"Ctrl+W", "Show wind", {}, {}, menu(C::ShowWind)},
      {"L", "Lights", {}, {B::Lights}, {}},
      {"H", "Horn", {}, {B::Horn}, {}},
      {"Ctrl+T", "Chat mode", {}, {}, menu(C::Chat)},
      {"B", "Mooring mode on/off", {}, {B::Mooring}, {}},
      {"Ctrl+C", "Automatic camera selection", {}, {}, menu(C::AutoCameras)},
      {"C", "Look at next boat", {}, {B::NextBoat}, {}},
      {"Shift+F1..Shift+F12", "Select camera", {}, {}, cameras},
      {"P", "Pause", {}, {}, menu(C::Pause)},
      {"Space", "Show/hide statusbar", {}, {}, menu(C::StatusBar)},
      {"S", "Show/hide steering wheel", {}, {}, menu(C::SteeringWheel)},
      {"Alt+Enter", "Toggle Full screen/windowed", {}, {}, menu(C::FullScreen)},
      // The rig's sheet keys, which no row of the list names, last.
      {"Q, A", "Haul in, ease the main sheet", {S::MainIn, S::MainOut}, {}, {}},
      {"I, K", "Haul in, ease the jib sheet", {S::JibIn, S::JibOut}, {}, {}},
  };
}

TEST(HelpRows, KeyColumnsReadAsTheirStrokes) {
  struct TCase {
    const char* Column;
    std::vector<std::pair<uint16_t, uint8_t>> Strokes;
  } const cases[] = {
      {"Up, Down, Left, Right", {{0xC8, 0}, {0xD0, 0}, {0xCB, 0}, {0xCD, 0}}},
      {"Alt+Numeric 2, 4, 6, 8", {{0x50, 4}, {0x4B, 4}, {0x4D, 4}, {0x48, 4}}},
      {"Alt+Numeric +, -", {{0x4E, 4}, {0x4A, 4}}},
      {"Ctrl+F4", {{0x3E, 2}}},
      {"Alt+Enter", {{0x1C, 4}}},
      {"Shift+F9..Shift+F12", {{0x43, 1}, {0x44, 1}, {0x57, 1}, {0x58, 1}}},
      {"Q, A", {{0x10, 0}, {0x1E, 0}}},
  };
  for (const TCase& c : cases) {
    std::vector<std::pair<uint16_t, uint8_t>> got;
    for (const TStroke& s : Strokes(c.Column)) got.emplace_back(s.Code, s.Modifiers);
    EXPECT_EQ(got, c.Strokes) << c.Column;
  }
}

// The list holds the 36 rows in their order and then the sheet keys, and
// every key a row names works that row's role: the arrows, the numpad and
// the sheet keys hold their sources (with the row's modifiers held, on the
// Skiff), the other keys are the keys of the row's actions or of its menu
// commands.
TEST_F(InputBindings, TheHelpRowsStandInOrderAndEveryKeyTheyNameWorksTheirRole) {
  const THelpControlRows rows = HelpControlRows();
  const std::vector<THelpRole> roles = HelpRoles();
  ASSERT_EQ(roles.size(), 38u);
  ASSERT_EQ(rows.Actions.size(), roles.size());
  ASSERT_EQ(rows.Keys.size(), roles.size());
  const uint8_t modifierKeys[3] = {kLShift, kLCtrl, kLAlt};
  for (size_t i = 0; i < roles.size(); ++i) {
    const THelpRole& role = roles[i];
    SCOPED_TRACE(std::to_string(i) + " " + role.Action);
    EXPECT_EQ(rows.Actions[i], role.Action);
    EXPECT_EQ(rows.Keys[i], role.Keys);
    const std::vector<TStroke> strokes = Strokes(rows.Keys[i]);
    ASSERT_FALSE(strokes.empty());
    for (const TStroke& k : strokes) {
      SCOPED_TRACE(k.Code);
      ASSERT_NE(k.Code, 0) << "a key name the list should not use";
      bool works = false;
      if (!role.Sources.empty()) {
        // Held with its modifiers, the key holds one of the row's sources.
        gInputNow += 10;
        for (int m = 0; m < 3; ++m)
          if (k.Modifiers >> m & 1) Sink.KeyCodeEvent(modifierKeys[m], true, gInputNow);
        Sink.KeyCodeEvent(uint8_t(k.Code), true, gInputNow);
        Poll();
        for (TSimSource s : role.Sources) works = works || Keys->ButtonSource(s)->Held();
        gInputNow += 10;
        Sink.KeyCodeEvent(uint8_t(k.Code), false, gInputNow);
        for (int m = 0; m < 3; ++m)
          if (k.Modifiers >> m & 1) Sink.KeyCodeEvent(modifierKeys[m], false, gInputNow);
        Poll();
      }
      for (TSimBinding b : role.Bindings) {
        const TDirectInputAction* a = Keys->Binding(b);
        works = works || (a->Key() == k.Code && a->ShiftState().Bits == k.Modifiers);
      }
      for (const TSimMenuKey& m : role.MenuKeys) works = works || (m.Code == k.Code && m.Modifiers == k.Modifiers);
      EXPECT_TRUE(works) << "the key does not work the row's role";
    }
  }
}

}  // namespace
