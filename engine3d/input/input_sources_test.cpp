// Actions, button sources and axis sources, driven through the keyboard
// and mouse sink and the input object's per-frame poll.
#include "engine3d/input/input_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/input/input_testing.h"

namespace {

struct TRan {
  std::vector<int> Order;
  int Id = 0;
};

// An action handler that notes its action's tag.
struct TActionLog {
  std::vector<intptr_t> Ran;
  void Run(TObject* sender) { Ran.push_back(static_cast<TDirectInputAction*>(sender)->Tag); }
};

// Sums what a relative controller reports.
struct TSum {
  double Total = 0;
  int Calls = 0;
  std::vector<float> Values;
  void Changed(TObject*, float v) {
    Total += v;
    ++Calls;
    Values.push_back(v);
  }
};

class Sources : public testing::Test {
 protected:
  void SetUp() override {
    gInputNow = 10000;
    DI = std::make_unique<TDirectInput>(&Form);
    DI->SetKeyboardMouse(&Sink);
    DI->SetJoystickProvider(&Provider);
    DI->SetClock(&InputTestClock);
    DI->Initialize();
    Rel.SetEnabled(true);
    Rel.SetActive(true);
    Rel.OnChange = TDIValueEvent::Bind<&TSum::Changed>(&Sum);
  }
  void Poll(float dt = 0.016f) {
    TSimInfo info{};
    info.RealDT = dt;
    info.Paused = Paused;
    DI->Poll(info);
  }
  void Key(uint8_t code, bool down) {
    Sink.KeyCodeEvent(code, down, gInputNow);
    Poll();
  }
  TDirectInputAction* Action(uint16_t key, TDIShiftStates shift, intptr_t tag) {
    TDirectInputAction* a = DI->AddAction();
    a->SetKey(key, shift);
    a->Tag = tag;
    a->OnExecute = TNotifyEvent::Bind<&TActionLog::Run>(&Log);
    return a;
  }
  TDIButtonSource* Button(uint16_t key1, uint16_t key2 = 0) {
    TDIButtonSource* s = DI->AddButtonSource();
    s->SetKeys(key1, {}, key2, {});
    s->AddController(&Rel);
    s->SetEnabled(true);
    return s;
  }

  TInputOwnerForm Form;
  TKeyboardMouseSink Sink;
  TFakeProvider Provider;
  std::unique_ptr<TDirectInput> DI;
  TActionLog Log;
  TDIControllerRel Rel;
  TSum Sum;
  bool Paused = false;
};

constexpr uint8_t kA = 0x1E, kS = 0x1F, kLCtrl = 0x1D, kRCtrl = 0x9D, kLShift = 0x2A;

}  // namespace

TEST_F(Sources, PressActionsAllRunReleaseActionsOnlyTheLast) {
  Action(kA, {}, 1);
  Action(kA, {}, 2);
  Key(kA, true);
  EXPECT_EQ(Log.Ran, (std::vector<intptr_t>{2, 1}));
  Log.Ran.clear();
  Key(kA, false);
  EXPECT_TRUE(Log.Ran.empty());
  TDirectInputAction* r1 = Action(kS, {}, 3);
  TDirectInputAction* r2 = Action(kS, {}, 4);
  r1->SetFireOnPress(false);
  r2->SetFireOnPress(false);
  Key(kS, true);
  EXPECT_TRUE(Log.Ran.empty());
  Key(kS, false);
  EXPECT_EQ(Log.Ran, (std::vector<intptr_t>{4}));
  // A freed action leaves the lists; a disabled one does not run.
  delete r2;
  r1->Enabled = false;
  Log.Ran.clear();
  Key(kS, true);
  Key(kS, false);
  EXPECT_TRUE(Log.Ran.empty());
  EXPECT_EQ(DI->Actions().size(), 3u);
}

TEST_F(Sources, ModifierConditions) {
  Action(kA, ShiftStates({diCtrl}), 1);
  TDirectInputAction* any = Action(kA, {}, 2);
  any->SetModifierMask({});
  TDirectInputAction* never = Action(kA, ShiftStates({diCtrl}), 3);
  never->SetModifierMask({});
  const struct { std::vector<uint8_t> held; std::vector<intptr_t> ran; } cases[] = {
      {{}, {2}},
      {{kLCtrl}, {2, 1}},
      {{kRCtrl}, {2, 1}},
      {{kRCtrl, kLShift}, {2}},  // Shift is in the mask: no longer Ctrl alone
  };
  for (const auto& c : cases) {
    for (uint8_t k : c.held) Key(k, true);
    Log.Ran.clear();
    Key(kA, true);
    Key(kA, false);
    EXPECT_EQ(Log.Ran, c.ran) << c.held.size();
    for (uint8_t k : c.held) Key(k, false);
  }
}

TEST_F(Sources, AnActionOnAModifierKeyIgnoresItsOwnMember) {
  TDirectInputAction* a = Action(kLShift, ShiftStates({diShift}), 1);
  EXPECT_EQ(a->ShiftState(), TDIShiftStates{});
  Key(kLShift, true);
  EXPECT_EQ(Log.Ran, (std::vector<intptr_t>{1}));
}

TEST_F(Sources, PausedRunsOnlyActionsMarkedForIt) {
  Action(kA, {}, 1);
  TDirectInputAction* menu = Action(kA, {}, 2);
  menu->ActiveWhilePaused = true;
  Paused = true;
  Key(kA, true);
  EXPECT_EQ(Log.Ran, (std::vector<intptr_t>{2}));
}

TEST_F(Sources, ACaptureHeldWhilePausedLeavesThePausedActions) {
  // While paused the overlay gets no keys and cannot end its capture: a
  // box shown then must not also block the way back.
  const struct {
    bool paused, captured;
    std::vector<intptr_t> ran;
  } cases[] = {{false, false, {2, 1}}, {false, true, {}}, {true, false, {2}}, {true, true, {2}}};
  Action(kA, {}, 1);
  TDirectInputAction* resume = Action(kA, {}, 2);
  resume->ActiveWhilePaused = true;
  for (const auto& c : cases) {
    Paused = c.paused;
    DI->KeyboardCaptured = c.captured;
    Log.Ran.clear();
    Key(kA, true);
    Key(kA, false);
    EXPECT_EQ(Log.Ran, c.ran) << c.paused << c.captured;
  }
}

TEST_F(Sources, ButtonSourceRampsUpAndIsLimited) {
  DI->SetKeySensitivity(0.001f);
  TDIButtonSource* s = Button(kA, kS);
  EXPECT_EQ(s->RampTimeMs(), 1000);
  EXPECT_FLOAT_EQ(s->RampTime(), 0.2f);
  Key(kA, true);  // pressed at 10000
  EXPECT_TRUE(s->Held());
  gInputNow += 16;
  Poll();
  EXPECT_NEAR(Sum.Values.back(), 0.016 * 16 / 1000, 1e-7);
  gInputNow = 10000 + 1000;
  Poll();
  gInputNow += 16;
  Poll();
  EXPECT_NEAR(Sum.Values.back(), 0.016, 1e-6);
  // Changing to the second key keeps the hold and doubles the rate.
  Sink.KeyCodeEvent(kS, true, gInputNow);
  Sink.KeyCodeEvent(kA, false, gInputNow);
  Poll();
  EXPECT_TRUE(s->Held());
  gInputNow += 16;
  Poll();
  EXPECT_NEAR(Sum.Values.back(), 0.032, 1e-6);
  // Never more than 1 in magnitude, with the sign of the scale.
  s->SetReverse(true);
  DI->SetKeySensitivity(1.0f);
  gInputNow += 500;
  Poll();
  EXPECT_EQ(Sum.Values.back(), -1.0f);
  Key(kS, false);
  EXPECT_FALSE(s->Held());
}

TEST_F(Sources, RampTimeSetsWholeMilliseconds) {
  TDIButtonSource* s = DI->AddButtonSource();
  s->SetRampTime(0.2f);  // the stored value: the 1000 ms ramp stays
  EXPECT_EQ(s->RampTimeMs(), 1000);
  s->SetRampTime(0.15f);
  EXPECT_EQ(s->RampTimeMs(), 150);
  s->SetRampTime(-1);
  EXPECT_EQ(s->RampTimeMs(), 0);
  s->SetRampTime(NAN);
  EXPECT_EQ(s->RampTimeMs(), 0);
  s->SetRampTime(1e10f);
  EXPECT_EQ(s->RampTimeMs(), 2147483647);
}

TEST_F(Sources, CaptureBlocksPressesButNotReleases) {
  DI->SetKeySensitivity(0.001f);
  TDIButtonSource* held = Button(kA);
  TDIButtonSource* other = Button(kS);
  Action(kA, {}, 1);
  Key(kA, true);
  ASSERT_TRUE(held->Held());
  DI->KeyboardCaptured = true;
  Log.Ran.clear();
  Key(kS, true);  // a menu takes this key
  EXPECT_FALSE(other->Held());
  EXPECT_TRUE(Log.Ran.empty());
  gInputNow += 100;
  Poll();
  EXPECT_GT(Sum.Calls, 0);  // the held source keeps feeding
  // Letting the key go inside the menu ends the hold: the control does
  // not run away.
  Key(kA, false);
  EXPECT_FALSE(held->Held());
  const int calls = Sum.Calls;
  gInputNow += 100;
  Poll();
  EXPECT_EQ(Sum.Calls, calls);
}

TEST_F(Sources, PausedHoldsAddNothingLater) {
  DI->SetKeySensitivity(0.001f);
  TDIButtonSource* s = Button(kA);
  s->SetRampTime(0);
  Key(kA, true);
  Paused = true;
  gInputNow += 5000;
  Poll();
  EXPECT_EQ(Sum.Total, 0.0);
  Paused = false;
  gInputNow += 10;
  Poll();
  EXPECT_NEAR(Sum.Total, 0.010, 1e-6);  // only the time since the pause
}

TEST_F(Sources, EnablingAnIdleSourceFeedsNothingDisablingAHeldOneReleasesIt) {
  TDIButtonSource* s = DI->AddButtonSource();
  s->SetKeys(kA, {}, 0, {});
  s->AddController(&Rel);
  gInputNow += 60000;
  s->SetEnabled(true);
  EXPECT_EQ(Sum.Calls, 0);
  DI->SetKeySensitivity(0.001f);
  s->SetRampTime(0);
  Key(kA, true);
  gInputNow += 40;
  s->SetEnabled(false);
  EXPECT_FALSE(s->Held());
  EXPECT_NEAR(Sum.Total, 0.040, 1e-6);  // the last feed
}

TEST_F(Sources, RelativeAxesFollowTheMouseWithTheirScale) {
  TDIAxisSource* x = DI->AddAxisSource();
  x->SetAxis(akMouseX);
  x->AddController(&Rel);
  x->SetEnabled(true);
  TDIAxisSource* wheel = DI->AddAxisSource();
  wheel->SetAxis(akMouseWheel);
  TSum wheelSum;
  TDIControllerRel zoom;
  zoom.SetEnabled(true);
  zoom.SetActive(true);
  zoom.OnChange = TDIValueEvent::Bind<&TSum::Changed>(&wheelSum);
  wheel->AddController(&zoom);
  wheel->SetEnabled(true);
  DI->SetMouseSensitivity(0.5f);
  DI->SetWheelSensitivity(0.01f);
  Sink.MouseMove(10, 3, gInputNow);
  Sink.MouseWheel(-120, gInputNow);
  Poll();
  EXPECT_FLOAT_EQ(float(Sum.Total), 5.0f);
  EXPECT_FLOAT_EQ(float(wheelSum.Total), -1.2f);
  x->SetReverse(true);
  Sink.MouseMove(4, 0, gInputNow);
  Poll();
  EXPECT_FLOAT_EQ(float(Sum.Total), 3.0f);
  // Axis events feed nothing while paused.
  Paused = true;
  Sink.MouseMove(4, 0, gInputNow);
  Poll();
  EXPECT_FLOAT_EQ(float(Sum.Total), 3.0f);
}

TEST_F(Sources, AxisSourcesAnswerOnlyTheirModifierState) {
  TDIAxisSource* y = DI->AddAxisSource();
  y->SetAxis(akMouseY);
  y->ShiftState = ShiftStates({diMouse0 + 1});  // while the right button is held
  y->AddController(&Rel);
  y->SetEnabled(true);
  Sink.MouseMove(0, 7, gInputNow);
  Poll();
  EXPECT_EQ(Sum.Total, 0.0);
  Sink.MouseButton(1, true, gInputNow);
  Sink.MouseMove(0, 7, gInputNow);
  Poll();
  EXPECT_EQ(Sum.Total, 7.0);
}

TEST_F(Sources, ResponseCurveAndDeadZones) {
  TDIAxisSource* a = DI->AddAxisSource();
  for (float v : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) EXPECT_FLOAT_EQ(a->ResponseCurve(v), v);  // no dead zone
  a->SetDeadZone(0.2f);
  const struct { float in, out; } cases[] = {{0.3f, 0.375f}, {0.45f, 0.5f}, {0.7f, 0.625f}, {1.0f, 1.0f},
                                             {0.0f, 0.0f},   {0.6f, 0.5f}};
  for (const auto& c : cases) EXPECT_NEAR(a->ResponseCurve(c.in), c.out, 1e-6) << c.in;
  a->SetDeadZone(0.2f);
  EXPECT_NEAR(a->ResponseCurve(0.3f), 0.375f, 1e-6);
  // A zone of the whole axis or more keeps some travel and divides by
  // nothing.
  for (float d : {1.0f, 5.0f}) {
    a->SetDeadZone(d);
    EXPECT_LT(a->DeadZone(), 1.0f);
    EXPECT_NEAR(a->ResponseCurve(0.0f), 0.0f, 1e-6);
    EXPECT_NEAR(a->ResponseCurve(1.0f), 1.0f, 1e-5);
    EXPECT_TRUE(std::isfinite(a->ResponseCurve(0.99f)));
  }
  a->SetDeadZone(NAN);
  EXPECT_EQ(a->DeadZone(), 0.0f);
}

TEST_F(Sources, ControllersLeaveTheSourceWhenFreed) {
  TDIAxisSource* x = DI->AddAxisSource();
  x->SetAxis(akMouseX);
  x->SetEnabled(true);
  {
    TDIControllerRel temp;
    temp.SetEnabled(true);
    temp.SetActive(true);
    x->AddController(&temp);
    x->AddController(&temp);  // once only
    EXPECT_EQ(x->Controllers().size(), 1u);
  }
  EXPECT_TRUE(x->Controllers().empty());
  Sink.MouseMove(3, 0, gInputNow);
  Poll();  // nothing left to call
  // A freed source leaves its owner; the controller stays.
  x->AddController(&Rel);
  delete x;
  Sink.MouseMove(3, 0, gInputNow);
  Poll();
  EXPECT_EQ(Sum.Calls, 0);
}
