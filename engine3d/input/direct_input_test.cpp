// The input object: key names, the device list and its settings, the
// event merge, resynchronisation, the polling thread and its mends.
#include "engine3d/input/direct_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/input/input_sources.h"
#include "engine3d/input/input_testing.h"
#include "foundation/registry_settings.h"
#include "platform/core/testing/test_folders.h"
#include "platform/core/typinfo.h"
#include "engine3d/sound/direct_sound.h"

namespace {

namespace fs = std::filesystem;

// Each event becomes a sign and its code, so a test compares one list and thereby checks the order
// of events as well as their number.
struct TLogged {
  std::vector<std::string> Lines;
  void Down(TObject*, uint16_t code, const TDIShiftStates&, uint32_t) { Lines.push_back("+" + std::to_string(code)); }
  void Up(TObject*, uint16_t code, const TDIShiftStates&, uint32_t) { Lines.push_back("-" + std::to_string(code)); }
};

// DI keeps pointers to Form, Sink, Provider and Log, so it is declared after them and would be
// destroyed before them.
class Input : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = FreshTestFolder("input_");
    fs::create_directories(FFolder + "machine");
    ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
    // The folder and both environment variables are set before the keys are named and before an
    // object is built, so settings of one test don't reach the next.
    SetMainRegistryKeys("Product", "1");
    // The clock stands still unless a test moves it. Stamps such as 900 lie in its past, 5000 in
    // its future.
    gInputNow = 1000;
    DI = Make();
  }
  void TearDown() override {
    DI.reset();
    fs::remove_all(FFolder);
  }
  // Further objects share the form, the sink, the provider and the log. A test can thus build a
  // second one and see what it finds in the registry. The object is returned uninitialized.
  std::unique_ptr<TDirectInput> Make() {
    auto di = std::make_unique<TDirectInput>(&Form);
    di->SetKeyboardMouse(&Sink);
    di->SetJoystickProvider(&Provider);
    di->SetClock(&InputTestClock);
    di->OnButtonDown = TDIButtonEvent::Bind<&TLogged::Down>(&Log);
    di->OnButtonUp = TDIButtonEvent::Bind<&TLogged::Up>(&Log);
    return di;
  }
  // One frame of 20 ms real time. The clock itself is not moved here.
  void Poll() {
    TSimInfo info{};
    info.RealDT = 0.02f;
    DI->Poll(info);
  }

  std::string FFolder;
  TInputOwnerForm Form;
  TKeyboardMouseSink Sink;
  TFakeProvider Provider;
  TLogged Log;
  std::unique_ptr<TDirectInput> DI;
};

}  // namespace

TEST(InputCodes, TextsOfBindings) {
  // The rows cover both ends of the joystick button range and the fallbacks. 257 gives 257 - 256 +
  // 1 = 2, so Mouse2; 84 is a key without a name and shows two hex digits; 300 is a hat direction
  // and shows four.
  const struct { uint16_t code; TDIShiftStates shift; const char* text; } cases[] = {
      {1, {}, "Esc"},
      {84, {}, "$54"},
      {257, ShiftStates({diShift}), "Shift+Mouse2"},
      {264, {}, "Joy1"},
      {295, {}, "Joy32"},
      {300, {}, "$012C"},
      {31, ShiftStates({diCtrl, diMouse0 + 1}), "Ctrl+Mouse2+S"},
      {0x1E, ShiftStates({diAlt, diJoy0 + 2, 60}), "Alt+Joy3+A"},  // a reserved member adds nothing
      {0x0B, {}, "0"},
      {0x91, {}, "@"},
      {0xC8, {}, "Up"},
      {0x9D, {}, "RCtrl"},
      {0xFF, {}, "$FF"},
      {0, {}, "$0000"},
  };
  for (const auto& c : cases) {
    std::string s;
    InputCodeToText(c.code, c.shift, s);
    EXPECT_EQ(s, c.text) << c.code;
  }
  // The literal is split because c is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(LangTextIn(KeyName(1), 4), "\xC9" "chap");  // French
  EXPECT_EQ(LangTextIn(KeyName(0x1E), 3), "A");
}

TEST(InputCodes, ModifierMaskAndOwnMembers) {
  EXPECT_EQ(kDefaultModifierMask.Bits, 0x0000FFFFFFFFFF07ull);
  // Both keys of a pair share one member. 263 and 295 are the last codes with a member in their
  // ranges; 296, the first hat direction, has none.
  const struct { uint16_t code; int own; } cases[] = {{29, diCtrl},  {157, diCtrl}, {42, diShift}, {54, diShift},
                                                      {56, diAlt},   {184, diAlt},  {256, diMouse0}, {263, diMouse0 + 7},
                                                      {264, diJoy0}, {295, diJoy0 + 31}, {30, -1}, {296, -1}};
  for (const auto& c : cases) EXPECT_EQ(OwnModifier(c.code), c.own) << c.code;
}

TEST(InputMerge, SequenceBefore) {
  // Numbers up to 2^27 apart compare as they stand. With a larger gap the smaller number counts as
  // wrapped and therefore later, and equal numbers are not before each other.
  const struct { uint32_t a, b; bool before; } cases[] = {
      {5, 10, true}, {10, 5, false}, {10, 10, false}, {0xFFFFFFF0u, 5, true},
      {5, 0xFFFFFFF0u, false},  // 5 has wrapped: it comes after
      {1u << 27, 0, false}, {(1u << 27) + 1, 0, true}, {0, 1u << 27, true}, {0, (1u << 27) + 1, false}};
  for (const auto& c : cases) EXPECT_EQ(TDirectInput::SequenceBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST(InputMerge, FilterAxisStepAndSpike) {
  int32_t hist[4] = {};
  float last = 0;
  // A held step from 0 to 65535, 20 ms apart, time constant 0.1 s: one
  // sample late, then 20 % of the way each frame.
  const float expected[] = {0.0f, 13107.0f, 23592.6f, 31981.08f};
  // Each frame covers 0.02 / 0.1 = 0.2 of the remaining distance: 0.2 x 65535 = 13107, then 13107
  // + 0.2 x 52428 = 23592.6. Both the history and the last result must be handed back on each
  // call.
  for (float e : expected) {
    last = TDirectInput::FilterAxis(hist, 65535, 655.35f, last, 0.1f, 0.02f);
    EXPECT_NEAR(last, e, 0.05f);
  }
  // A one-sample spike that returns at once is removed.
  int32_t h2[4] = {30000, 30000, 30000, 30000};
  // If the spike got through, a fifth of the jump, 6000, would enter the value and fade only
  // slowly, far outside the tolerance below.
  float v = 30000;
  v = TDirectInput::FilterAxis(h2, 60000, 655.35f, v, 0.1f, 0.02f);
  v = TDirectInput::FilterAxis(h2, 30000, 655.35f, v, 0.1f, 0.02f);
  v = TDirectInput::FilterAxis(h2, 30000, 655.35f, v, 0.1f, 0.02f);
  EXPECT_NEAR(v, 30000, 1e-3);
  // Without a time constant the newest raw value.
  int32_t h3[4] = {};
  EXPECT_EQ(TDirectInput::FilterAxis(h3, 1234, 655.35f, 0, 0, 0.02f), 1234.0f);
}

TEST_F(Input, DeviceListAndTheStoredChoice) {
  Provider.AddStick("First", 1);
  Provider.AddStick("Second", 2);
  EXPECT_EQ(DI->GetDeviceCount(), 2);
  EXPECT_EQ(DI->Joystick(), DI->GetDevice(0));  // without the registry: the first
  EXPECT_THROW(DI->GetDevice(2), EListError);
  // With the registry and nothing stored: no joystick.
  DI->SetUseRegistry(true);
  // Turning the registry on drops the automatic choice of the first stick, even though two are
  // attached.
  EXPECT_EQ(DI->Joystick(), nullptr);
  DI->SetJoystick(DI->GetDevice(1));
  TGUID stored{};
  RegReadGUID(rsUserProgram, "Devices", "Joystick", TGUID{}, stored);
  EXPECT_EQ(stored, DI->GetDevice(1)->InstanceGuid);
  // A fresh object finds the stored one.
  auto other = Make();
  other->SetUseRegistry(true);
  ASSERT_NE(other->Joystick(), nullptr);
  EXPECT_EQ(other->Joystick()->Name, "Second");
  // A stored stick that is no longer attached: none, and no thread.
  Provider.Sticks.pop_back();
  auto third = Make();
  third->SetUseRegistry(true);
  EXPECT_EQ(third->Joystick(), nullptr);
  third->Initialize();
  EXPECT_FALSE(third->ThreadRunning());
  third->Finalize();
}

TEST_F(Input, ReverseXAxisIsReadWithoutWritingBack) {
  RegWriteBool(rsUserProgram, "Devices", "ReverseXAxis", true);
  DI->SetUseRegistry(true);
  EXPECT_TRUE(DI->ReverseXAxis());
  // With the key deleted, a write by the next call would show up as a stored value.
  DeleteRegistryKey(rsUserProgram, "Devices");
  DI->SetReverseXAxis(true);  // unchanged: nothing written
  // The defaults tell a missing value from a stored one: false with default false after the
  // unchanged call, then false with default true, which only a stored false can give.
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "ReverseXAxis", false));
  DI->SetReverseXAxis(false);
  EXPECT_FALSE(RegReadBool(rsUserProgram, "Devices", "ReverseXAxis", true));
  DI->SetJoystick(nullptr);  // the current one: nothing written
  TGUID g{};
  // The 7 marks the default. It comes back only if no joystick was stored, since g serves as both
  // default and result.
  g.D1 = 7;
  RegReadGUID(rsUserProgram, "Devices", "Joystick", g, g);
  EXPECT_EQ(g.D1, 7u);
}

TEST_F(Input, SettingsArePublishedForTheFormFile) {
  for (const char* name : {"UseRegistry", "UseLabJacks", "ReverseXAxis"}) {
    const TPropInfo* p = GetPropInfo(*DI, name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->GetOrd(*DI), 0) << name;
  }
  // Setting the property by name must reach the same state that the accessor reads.
  GetPropInfo(*DI, "ReverseXAxis")->SetOrd(*DI, 1);
  EXPECT_TRUE(DI->ReverseXAxis());
  TDirectSound ds(&Form, TNotifyEvent(), TNotifyEvent());
  ASSERT_NE(GetPropInfo(ds, "Use3DSound"), nullptr);
  EXPECT_EQ(GetPropInfo(ds, "Use3DSound")->GetOrd(ds), 1);
  ASSERT_NE(GetPropInfo(ds, "UseRegistry"), nullptr);
}

TEST_F(Input, NothingIsListedWhileTheOwnerLoads) {
  Provider.AddStick("Stick", 1);
  // Loading is switched on before the setters, which must not enumerate while the owner's
  // properties are still being set.
  Form.SetLoading(true);
  DI->SetUseLabJacks(true);
  DI->SetUseRegistry(true);
  EXPECT_EQ(Provider.Enumerations, 0);
  Form.SetLoading(false);
  // The first question after loading builds the list; the later one is answered from it.
  EXPECT_EQ(DI->GetDeviceCount(), 1);
  EXPECT_EQ(Provider.Enumerations, 1);
  EXPECT_EQ(DI->GetDeviceCount(), 1);  // not again until marked dirty
  EXPECT_EQ(Provider.Enumerations, 1);
}

TEST_F(Input, InitializeAndFinalizeOnceEach) {
  // The owner is a plain component and not a form, which Initialize refuses with an exception.
  TComponent lone(nullptr);
  TDirectInput formless(&lone);
  formless.SetKeyboardMouse(&Sink);
  formless.SetJoystickProvider(&Provider);
  EXPECT_THROW(formless.Initialize(), EDirectInputError);
  DI->Finalize();  // not initialized: nothing
  DI->Initialize();
  // A second Initialize is harmless, and one Finalize is enough to end both.
  DI->Initialize();
  EXPECT_TRUE(DI->Initialized());
  Sink.KeyCodeEvent(0x1E, true, 900);
  Poll();
  EXPECT_TRUE(DI->KeyDown(0x1E));
  DI->Finalize();
  EXPECT_FALSE(DI->Initialized());
  EXPECT_TRUE(DI->KeyDown(0x1E));  // the key table stays
  // A stick that cannot be opened.
  Provider.AddStick("Gone", 3);
  // The stick is still found when devices are listed but fails on opening, so Initialize throws
  // and does not go on without it.
  Provider.Unplugged = true;
  auto di = Make();
  EXPECT_THROW(di->Initialize(), EDirectInputError);
}

TEST_F(Input, KeyboardAndMouseMergeBySequenceAcrossTheWrap) {
  DI->Initialize();
  // The numbers start two below the wrap, and the events alternate between keyboard and mouse.
  // Emptying one queue after the other would give +16, +17, +18, +256, +257 instead of the order
  // below.
  Sink.SetNextSequence(0xFFFFFFFEu);
  Sink.KeyCodeEvent(0x10, true, 900);  // sequence FFFFFFFE
  Sink.MouseButton(0, true, 901);      // FFFFFFFF
  Sink.KeyCodeEvent(0x11, true, 902);  // 1 (0 is skipped)
  Sink.MouseButton(1, true, 903);      // 2
  Sink.KeyCodeEvent(0x12, true, 5000); // stamped after now: now
  Poll();
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"+16", "+256", "+17", "+257", "+18"}));
  // The stamp 5000 is cut to the clock's 1000, while a stamp in the past is kept.
  EXPECT_EQ(DI->KeyTime(0x12), 1000u);
  EXPECT_EQ(DI->KeyTime(0x11), 902u);
  EXPECT_TRUE(DI->ShiftState().Contains(diMouse0));
  // A mouse record numbered just past the wrap comes after a keyboard
  // record numbered just below it, whichever queue holds it.
  Log.Lines.clear();
  // The numbers are set by hand to put the wrap between the two queues: the gap from FFFFFFF0 to 5
  // is over 2^27, so 5 comes later.
  Sink.SetNextSequence(0xFFFFFFF0u);
  Sink.KeyCodeEvent(0x13, true, 990);
  Sink.SetNextSequence(5);
  Sink.MouseButton(2, true, 991);
  Poll();
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"+19", "+258"}));
}

TEST_F(Input, FocusLossReleasesEveryHeldKey) {
  DI->Initialize();
  Sink.KeyCodeEvent(0x1D, true, 900);  // left Ctrl
  Sink.KeyCodeEvent(0x1E, true, 901);
  Sink.MouseButton(2, true, 902);
  Poll();
  EXPECT_TRUE(DI->ShiftState().Contains(diCtrl));
  Log.Lines.clear();
  Sink.FocusOut();
  Poll();
  // Keys from 255 down, then the mouse buttons.
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"-30", "-29", "-258"}));
  EXPECT_FALSE(DI->ShiftState().Contains(diCtrl));
  EXPECT_FALSE(DI->KeyDown(0x1E));
  // Back in focus the devices are acquired again and read.
  Sink.FocusIn();
  Poll();
  Sink.KeyCodeEvent(0x1F, true, 990);
  Poll();
  EXPECT_TRUE(DI->KeyDown(0x1F));
}

TEST_F(Input, AFullKeyboardBufferIsRepairedFromTheKeyState) {
  DI->Initialize();
  // Seventeen different keys, 0x10 to 0x20, go down before a single poll.
  for (uint8_t code = 0x10; code < 0x10 + 17; ++code) Sink.KeyCodeEvent(code, true, 900);
  Poll();
  for (uint8_t code = 0x10; code < 0x10 + 17; ++code) EXPECT_TRUE(DI->KeyDown(code)) << int(code);
  // Exactly seventeen events: the repair neither misses a key nor reports one twice.
  EXPECT_EQ(Log.Lines.size(), 17u);
}

TEST_F(Input, TwinModifierKeysKeepTheirMember) {
  DI->Initialize();
  Sink.KeyCodeEvent(42, true, 900);  // left Shift
  Sink.KeyCodeEvent(54, true, 901);  // right Shift
  // The right key is still down, so releasing the left one must not clear the shared member. Only
  // the release of the last one does.
  Sink.KeyCodeEvent(42, false, 902);
  Poll();
  EXPECT_TRUE(DI->ShiftState().Contains(diShift));
  Sink.KeyCodeEvent(54, false, 903);
  Poll();
  EXPECT_FALSE(DI->ShiftState().Contains(diShift));
}

namespace {

// Adds a stick and a running polling thread to the fixture. The object is built anew after the
// stick is added, and without the registry it takes that first stick.
class InputStick : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    Provider.AddStick("Stick", 1, 20, 1);
    DI = Make();
    DI->Initialize();
    ASSERT_TRUE(DI->ThreadRunning());
  }
  // The wait gives the polling thread time to read the changed state; without it Poll could still
  // see the old one. The clock then moves by the same 20 ms that Poll reports as frame time.
  void Round() {
    Provider.State.WaitRounds();
    gInputNow += 20;
    Poll();
  }
};

}  // namespace

TEST_F(InputStick, ButtonsAndHatsBecomeEvents) {
  Provider.State.Change([](TJoyState& s) {
    s.Buttons[3] = 0x80;
    s.POV[0] = 0;  // up
  });
  Round();
  // Button 3 is 264 + 3 = 267, and hat 0 upwards is 296 + 4 x 0 + 0 = 296.
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"+267", "+296"}));
  EXPECT_TRUE(DI->ShiftState().Contains(diJoy0 + 3));
  Log.Lines.clear();
  // Hat angles are in hundredths of a degree, so 9000 is 90 degrees, direction 1, code 297.
  Provider.State.Change([](TJoyState& s) { s.POV[0] = 9000; });  // right
  Round();
  // Directions are scanned from left to up: right goes down first.
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"+297", "-296"}));
  Log.Lines.clear();
  Provider.State.Change([](TJoyState& s) { s.POV[0] = kHatCentred; });
  Round();
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"-297"}));
  // The hat's axis keeps the last direction.
  EXPECT_NEAR(DI->GetAxisValue(akHat0), 9000.0f / 35999, 1e-6);
}

TEST_F(InputStick, NoReleaseIsLostWhenTheQueueOverflows) {
  Provider.State.Change([](TJoyState& s) {
    for (int b = 0; b < 16; ++b) s.Buttons[b] = 0x80;
  });
  Round();
  ASSERT_TRUE(DI->KeyDown(264));
  // Seventeen changes at once: sixteen releases and one press.
  Provider.State.Change([](TJoyState& s) {
    for (int b = 0; b < 16; ++b) s.Buttons[b] = 0;
    s.Buttons[16] = 0x80;
  });
  Round();  // sixteen events; the seventeenth waits in the thread
  Round();
  for (int b = 0; b < 16; ++b) EXPECT_FALSE(DI->KeyDown(uint16_t(264 + b))) << b;
  EXPECT_TRUE(DI->KeyDown(280));
}

TEST_F(InputStick, AFailedReadReleasesButtonsCentresHatsAndKeepsAxes) {
  Provider.State.Change([](TJoyState& s) {
    s.X = 60000;
    s.Buttons[2] = 0x80;
    s.POV[0] = 18000;
  });
  for (int i = 0; i < 30; ++i) Round();  // let the filter settle
  const float x = DI->GetAxisValue(akJoyX);
  EXPECT_NEAR(x, 60000.0f / 65535, 0.01);
  Log.Lines.clear();
  Provider.State.Fail = true;
  Round();
  Round();
  // Button 2 is 266, and 18000 is the hat's direction down, 296 + 2 = 298. The failure must look
  // like a release, or the button would stay held.
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"-266", "-298"}));
  EXPECT_NEAR(DI->GetAxisValue(akJoyX), x, 0.01);
  // Back again: the button presses anew.
  Provider.State.Fail = false;
  Round();
  // The provider's state still has the button down, so the first good read counts as a new press.
  EXPECT_TRUE(DI->KeyDown(266));
}

TEST_F(InputStick, AxesAreDispatchedFromThePublishedState) {
  TDIAxisSource* z = DI->AddAxisSource();
  z->SetAxis(akJoyZ);
  z->SetEnabled(true);
  TDIControllerAbs throttle;
  throttle.SetMax(100);
  // Enabled comes before Active, because SetActive does nothing on a disabled controller.
  throttle.SetEnabled(true);
  throttle.SetActive(true);
  z->AddController(&throttle);
  // 65535 / 4 is 16383 in whole numbers, just under a quarter of the range, hence the tolerances
  // below.
  Provider.State.Change([](TJoyState& s) { s.Z = 65535 / 4; });
  Round();
  EXPECT_NEAR(throttle.Value(), 25.0, 0.01);
  EXPECT_NEAR(DI->GetAxisValue(akJoyZ), 0.25, 1e-4);
}

TEST_F(InputStick, ReversedAndContinuousAxes) {
  // A reversed absolute source maps 0.25 to 0.75.
  TDIAxisSource* z = DI->AddAxisSource();
  z->SetAxis(akJoyZ);
  z->SetReverse(true);
  z->SetEnabled(true);
  TDIControllerAbs lever;
  lever.SetMax(1);
  lever.SetEnabled(true);
  lever.SetActive(true);
  z->AddController(&lever);
  // A slider driving a rate: full deflection adds Scale per second, also
  // while paused; the centre adds nothing.
  TDIAxisSource* slider = DI->AddAxisSource();
  slider->SetAxis(akSlider0);
  slider->SetDeadZone(0.1f);
  slider->SetEnabled(true);
  DI->SetJoystickSensitivity(2.0f);
  TDIControllerRel rate;
  rate.SetEnabled(true);
  rate.SetActive(true);
  double total = 0;
  struct TAdd {
    double* T;
    void Add(TObject*, float v) { *T += v; }
  } add{&total};
  rate.OnChange = TDIValueEvent::Bind<&TAdd::Add>(&add);
  slider->AddController(&rate);
  // Z at 16384 is about 0.25 and reversed 0.75. The slider at 32768 is the middle of its range,
  // inside the dead zone, and adds nothing.
  Provider.State.Change([](TJoyState& s) {
    s.Z = 16384;
    s.Slider[0] = 32768;
  });
  Round();
  EXPECT_NEAR(lever.Value(), 0.75, 1e-4);
  EXPECT_NEAR(total, 0.0, 1e-6);
  Provider.State.Change([](TJoyState& s) { s.Slider[0] = 65535; });
  Round();
  // The round above already added its own 20 ms share, so the sum starts again for the one
  // measured frame.
  total = 0;
  TSimInfo info{};
  info.RealDT = 0.5f;
  info.Paused = true;
  DI->Poll(info);
  // Full deflection 1 x sensitivity 2 x 0.5 s gives 1.0. Real time is what counts, since the frame
  // is paused.
  EXPECT_NEAR(total, 2.0 * 0.5, 1e-5);
}

TEST_F(InputStick, TheThreadIsJoinedAndSurvivesAThrowingDriver) {
  Provider.State.Throw = true;
  Provider.State.WaitRounds(1);
  // The thread ends on its own a little after the throw, so the test looks for it up to 200 times,
  // a millisecond or more apart, rather than hang.
  for (int i = 0; i < 200 && DI->ThreadRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(DI->ThreadRunning());
  DI->Finalize();
  // The driver must stop throwing before Initialize, or the new thread would end like the first.
  // Finalize before it has to cope with a thread that has already ended.
  Provider.State.Throw = false;
  DI->Initialize();
  EXPECT_TRUE(DI->ThreadRunning());
  DI->Finalize();
  EXPECT_FALSE(DI->ThreadRunning());
}
