// The own boat's keys through the input layer's poll, on the Skiff: held
// keys move the throttle and the rudder at a rate a user can stop at, the
// throttle reaches astern, and a tap is a small step.
#include "simulator/keyboard_bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "engine3d/input/input_testing.h"
#include "instruments/engine_dashboards.h"

namespace {

class KeyBindings : public testing::Test {
 protected:
  void SetUp() override {
    RegisterBoatClasses();
    gInputNow = 10000;
    DI = std::make_unique<TDirectInput>(&Form);
    DI->SetKeyboardMouse(&Sink);
    DI->SetJoystickProvider(&Provider);
    DI->SetClock(&InputTestClock);
    DI->Initialize();
    Keys = std::make_unique<TBoatKeyBindings>(DI.get());
    Boat.reset(TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp"));
    Keys->Bind(Boat.get());
  }
  void TearDown() override {
    Keys.reset();
    Boat.reset();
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
    Keys->Follow();
  }
  void Poll() {
    TSimInfo info{};
    info.RealDT = 0.01f;
    DI->Poll(info);
  }
  float Rudder() { return Boat->Parts()->SteeringController().Value(); }
  TFuelEngine* Engine() { return Boat->Parts()->GetEngine(0); }

  TInputOwnerForm Form;
  TKeyboardMouseSink Sink;
  TFakeProvider Provider;
  std::unique_ptr<TDirectInput> DI;
  std::unique_ptr<TBoat> Boat;
  std::unique_ptr<TBoatKeyBindings> Keys;
};

TEST_F(KeyBindings, TheInputObjectTakesTheKeysMouseAndJoystickRates) {
  EXPECT_FLOAT_EQ(DI->KeySensitivity(), 0.00075f);
  EXPECT_FLOAT_EQ(DI->JoystickSensitivity(), 1.0f);
  EXPECT_FLOAT_EQ(DI->MouseSensitivity(), 0.0025f);
  EXPECT_FLOAT_EQ(DI->WheelSensitivity(), 1.0f);
}

TEST_F(KeyBindings, HeldUpArrowOpensTheThrottleByHowLongItIsHeld) {
  // After the 0.15 s ramp a held key moves the throttle 0.75 a second.
  struct TCase {
    int Ms;
    float Low, High;
  };
  const TCase cases[] = {{30, 0.0005f, 0.01f}, {200, 0.05f, 0.15f}, {750, 0.45f, 0.55f}, {3000, 1, 1}};
  for (const TCase& c : cases) {
    Keys->Bind(Boat.get());
    ASSERT_EQ(Keys->Throttle().Value(), 0);
    Hold(kKeyUp, c.Ms);
    EXPECT_GE(Keys->Throttle().Value(), c.Low) << c.Ms << " ms";
    EXPECT_LE(Keys->Throttle().Value(), c.High) << c.Ms << " ms";
    EXPECT_FLOAT_EQ(Engine()->Throttle(), Keys->Throttle().Value()) << c.Ms << " ms";
  }
}

TEST_F(KeyBindings, DownArrowGoesAsternAsFarAsTheEngineAllows) {
  Hold(kKeyUp, 400);
  ASSERT_GT(Engine()->Throttle(), 0);
  EXPECT_EQ(Engine()->GearDirection(), 1);
  Hold(kKeyDown, 4000);
  // The Skiff's engine stops at −0.5; the keys follow it there.
  EXPECT_FLOAT_EQ(Engine()->Throttle(), -0.5f);
  EXPECT_FLOAT_EQ(Keys->Throttle().Value(), -0.5f);
  EXPECT_EQ(Engine()->GearDirection(), -1);
  // And back ahead from where it stands.
  Hold(kKeyUp, 1000);
  EXPECT_GT(Engine()->Throttle(), 0);
  EXPECT_EQ(Engine()->GearDirection(), 1);
}

TEST_F(KeyBindings, TheStatusTellsTheEnginesStateAndGear) {
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, neutral");
  Hold(kKeyUp, 750);
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, ahead");
  Hold(kKeyDown, 4000);
  EXPECT_EQ(Keys->EngineStatus(), "engine stopped, astern");
  Engine()->StartEngine(0);
  EXPECT_EQ(Keys->EngineStatus(), "engine starting, astern");
  Keys->Bind(nullptr);
  EXPECT_EQ(Keys->EngineStatus(), "");
}

TEST_F(KeyBindings, ATapIsASmallRudderStepAndLeftThenRightComesBackToMidships) {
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

TEST_F(KeyBindings, CtrlDoublesTheRateAndShiftLeavesTheArrowsToTheHead) {
  Sink.KeyCodeEvent(0x1D, true, gInputNow);  // left Ctrl
  Hold(kKeyUp, 400);
  Sink.KeyCodeEvent(0x1D, false, gInputNow);
  const float fast = Keys->Throttle().Value();
  Keys->Bind(Boat.get());
  Hold(kKeyUp, 400);
  EXPECT_NEAR(fast, 2 * Keys->Throttle().Value(), 0.01f);
  Keys->Bind(Boat.get());
  Engine()->SetThrottle(0);
  Sink.KeyCodeEvent(0x2A, true, gInputNow);  // left Shift
  Hold(kKeyUp, 400);
  Sink.KeyCodeEvent(0x2A, false, gInputNow);
  EXPECT_EQ(Keys->Throttle().Value(), 0);
}

}  // namespace

namespace {

// With a dashboard, E turns its key on and cranks until the engine
// catches, and G toggles the clutch through it from the gear the engine is
// in.
TEST_F(KeyBindings, EAndGWorkTheEngineThroughTheDashboard) {
  TD2DInstrumentStyle style;
  TEngineInstr1 dash(nullptr, nullptr, nullptr, style);
  dash.SetEngine1(Engine());
  Keys->Dashboard = [&] { return static_cast<TEngineInstr*>(&dash); };
  Sink.KeyCodeEvent(kKeyStart, true, gInputNow);
  Poll();
  EXPECT_NE(Engine()->State() & esContact, 0) << "E turns the key on";
  EXPECT_NE(Engine()->State() & esStarter, 0) << "and cranks";
  EXPECT_NE(Engine()->State() & esStartRequested, 0) << "until the engine catches";
  gInputNow += 10;
  Sink.KeyCodeEvent(kKeyStart, false, gInputNow);
  Poll();
  EXPECT_NE(Engine()->State() & esStarter, 0) << "a tap keeps cranking while the start is pending";
  EXPECT_NE(Engine()->State() & esContact, 0) << "the key stays on";
  // The dashboard's key turns it off again, starter and all.
  dash.SetContact1(false);
  EXPECT_EQ(Engine()->State() & (esStarter | esContact), 0);
  ASSERT_TRUE(dash.GetGear1());
  for (bool gear : {false, true}) {
    gInputNow += 10;
    Sink.KeyCodeEvent(kKeyGear, true, gInputNow);
    Poll();
    gInputNow += 10;
    Sink.KeyCodeEvent(kKeyGear, false, gInputNow);
    Poll();
    EXPECT_EQ(dash.GetGear1(), gear);
  }
  Keys->Dashboard = nullptr;
}

// Ctrl+F1 the contact, Ctrl+F2 the starter, Ctrl+F3 the clutch, through
// the dashboard; without Ctrl the function keys do nothing to the engine.
TEST_F(KeyBindings, CtrlF1ToF3WorkContactStarterAndClutch) {
  TD2DInstrumentStyle style;
  TEngineInstr1 dash(nullptr, nullptr, nullptr, style);
  dash.SetEngine1(Engine());
  Keys->Dashboard = [&] { return static_cast<TEngineInstr*>(&dash); };
  constexpr uint8_t kLCtrl = 0x1D;
  auto stroke = [&](uint16_t Key, bool Ctrl) {
    gInputNow += 10;
    if (Ctrl) Sink.KeyCodeEvent(kLCtrl, true, gInputNow);
    Sink.KeyCodeEvent(Key, true, gInputNow);
    Poll();
    gInputNow += 10;
    Sink.KeyCodeEvent(Key, false, gInputNow);
    if (Ctrl) Sink.KeyCodeEvent(kLCtrl, false, gInputNow);
    Poll();
  };
  stroke(kKeyF1, false);
  EXPECT_FALSE(dash.Contact1) << "F1 alone selects a lever";
  stroke(kKeyF1, true);
  EXPECT_TRUE(dash.Contact1);
  EXPECT_NE(Engine()->State() & esContact, 0);
  stroke(kKeyF2, true);
  EXPECT_NE(Engine()->State() & esStartRequested, 0) << "Ctrl+F2 cranks";
  stroke(kKeyF1, true);
  EXPECT_FALSE(dash.Contact1) << "and Ctrl+F1 turns the key off again";
  EXPECT_EQ(Engine()->State() & (esStarter | esContact), 0);
  ASSERT_TRUE(dash.GetGear1());
  stroke(kKeyF3, true);
  EXPECT_FALSE(dash.GetGear1());
  stroke(kKeyF3, false);
  EXPECT_FALSE(dash.GetGear1()) << "F3 alone does not clutch";
  stroke(kKeyF3, true);
  EXPECT_TRUE(dash.GetGear1());
  Keys->Dashboard = nullptr;
}

}  // namespace
