// The main menu: every command's enabled state and mark per run mode as a
// table, its keys through the input object (P while paused, Shift+P), the
// marks shown at once, the camera entries with their keys, the freeing of
// entries whose handler runs, and the menu's tree and look on a desktop
// without a device.
#include "simulator/sim_main_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/lang.h"
#include "simulator/d2d_frm_help_controls.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/input/input_testing.h"
#include "overlaygui/d2d_caption_bar.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_menu.h"
#include "platform/input/keyboard_mouse.h"
#include "simulator/gui_skin.h"

namespace {

using C = TSimCommand;

// A plain run with one own boat, engine fitted, sound on and no race, which the tests vary one
// field at a time. Client is set for mode 1 alone. HelmsmanView stays false, so the helmsman view
// is disabled in each mode until a test sets it.
TSimMenuState Running(uint8_t Mode) {
  TSimMenuState s;
  s.Mode = Mode;
  s.Client = Mode == 1;
  s.OwnBoat = true;
  s.BoatCount = 1;
  s.EngineControl = true;
  s.Tracker = 2;
  s.SteeringWheelMode = 1;
  // 0x7E has bits 1 to 6 set, so all six sound groups are on; bit 0 is not used for a group.
  s.SoundGroups = 0x7E;
  // Index 3 counts from autopilot 0, chart 1, clock 2, so this shows the compass and leaves the
  // other nine instruments hidden.
  s.InstrumentVisible[3] = true;
  return s;
}

// Walks a table of commands through the three run modes and compares only the enabled flag; the
// marks have their own test. SimMenuItemState is called directly with a state record, so neither a
// menu nor an input object is needed here.
TEST(SimMenuRules, EnabledStatesPerRunMode) {
  // Enabled in modes 0, 1 and 3 for a run with its own boat.
  struct TRow {
    TSimCommand Command;
    bool Mode0, Mode1, Mode3;
  };
  const TRow rows[] = {
      {C::LoadSituation, true, false, false}, {C::SaveSituation, true, false, false},
      {C::Pause, true, false, true},          {C::FullScreen, true, true, true},
      {C::SlowMotion, true, false, true},     {C::RealTime, true, false, true},
      {C::FastMotion, true, false, true},     {C::StartMatch, false, false, false},
      {C::Chat, false, true, false},          {C::Stop, true, true, true},
      {C::BoatSettings, true, true, false},   {C::BoatSelect, true, false, false},
      {C::BoatReset, true, true, false},      {C::EnvironmentSettings, true, false, false},
      {C::Scenery, true, false, false},       {C::ShowWind, true, true, true},
      {C::Autopilot, true, true, false},      {C::EngineControl, true, true, false},
      {C::VectorDiagram, true, true, false},  {C::ViewFree, true, true, false},
      {C::ViewFollowBoat, true, true, false}, {C::ViewHelmsman, false, false, false},
      {C::AutoCameras, true, true, false},    {C::SteeringWheel, true, true, false},
      {C::StatusBar, true, true, false},      {C::Performance, true, true, true},
      {C::CameraOptions, true, true, false},  {C::Units, true, true, true},
      {C::Sound, true, true, true},           {C::WildlifeSounds, true, true, true},
  };
  for (const TRow& r : rows) {
    // The column index is not the mode number: column 2 stands for mode 3, so the two arrays must
    // keep the same order.
    const bool want[3] = {r.Mode0, r.Mode1, r.Mode3};
    const uint8_t modes[3] = {0, 1, 3};
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(SimMenuItemState(r.Command, Running(modes[m])).Enabled, want[m])
          << int(r.Command) << " in mode " << int(modes[m]);
  }
  // A command without its window's handler is disabled.
  EXPECT_FALSE(SimMenuItemState(C::Units, Running(0), false).Enabled);
}

// Each case starts from the mode 0 run, applies one change and compares both flags of one command.
// Enabled and Checked are separate answers: with the sound switched off a sound group is disabled,
// yet keeps its mark because its bit in SoundGroups is still set.
TEST(SimMenuRules, MarksAndTheConditionsBeyondTheRunMode) {
  TSimMenuState s = Running(0);
  struct TCase {
    const char* Name;
    std::function<void(TSimMenuState&)> Change;
    TSimCommand Command;
    // Written as enabled first, checked second, so {true, false} is a command that can be chosen
    // but shows no mark.
    TSimMenuItemState Want;
  };
  // The time factor picks which rate is marked: 0.5 marks slow motion, 1 real-time and 4 fast
  // motion. For group 6, 0x3E is 0x7E without bit 6 (0x40), which leaves the other five groups on.
  const TCase cases[] = {
      {"paused", [](TSimMenuState& S) { S.Paused = true; }, C::Pause, {true, true}},
      {"fast motion", [](TSimMenuState& S) { S.TimeFactor = 4; }, C::FastMotion, {true, true}},
      {"fast motion: not real-time", [](TSimMenuState& S) { S.TimeFactor = 4; }, C::RealTime, {true, false}},
      {"real-time", [](TSimMenuState&) {}, C::RealTime, {true, true}},
      {"slow motion", [](TSimMenuState& S) { S.TimeFactor = 0.5f; }, C::SlowMotion, {true, true}},
      {"full screen", [](TSimMenuState& S) { S.Windowed = false; }, C::FullScreen, {true, true}},
      {"race running: no load", [](TSimMenuState& S) { S.RaceRunning = true; }, C::LoadSituation, {false, false}},
      {"no boat: no settings", [](TSimMenuState& S) { S.OwnBoat = false; }, C::BoatSettings, {false, false}},
      {"no boats: no look-at", [](TSimMenuState& S) { S.BoatCount = 0; }, C::ViewLookAtBoat, {false, false}},
      {"a crew: helmsman", [](TSimMenuState& S) { S.HelmsmanView = true, S.Tracker = 4; }, C::ViewHelmsman,
       {true, true}},
      {"no engine: no dashboard", [](TSimMenuState& S) { S.EngineControl = false; }, C::EngineControl,
       {false, false}},
      {"compass shown", [](TSimMenuState&) {}, C::Compass, {true, true}},
      {"follow view marked", [](TSimMenuState&) {}, C::ViewFollowBoat, {true, true}},
      {"wheel hidden", [](TSimMenuState& S) { S.SteeringWheelMode = 0; }, C::SteeringWheel, {true, false}},
      {"sound off: groups off", [](TSimMenuState& S) { S.SoundEnabled = false; }, C::BoatSounds, {false, true}},
      {"group 6 off", [](TSimMenuState& S) { S.SoundGroups = 0x3E; }, C::WildlifeSounds, {true, false}},
      {"wind shown", [](TSimMenuState& S) { S.WindVisible = true; }, C::ShowWind, {true, true}},
  };
  for (const TCase& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    TSimMenuState t = s;
    c.Change(t);
    EXPECT_EQ(SimMenuItemState(c.Command, t), c.Want) << c.Name;
  }
  // The match: a session's race that is not running, or runs from here.
  TSimMenuState m = Running(1);
  EXPECT_FALSE(SimMenuItemState(C::StartMatch, m).Enabled) << "no race";
  m.HasRace = true;
  EXPECT_TRUE(SimMenuItemState(C::StartMatch, m).Enabled);
  // The steps build on one record: with a race present the command is enabled, a running race
  // disables it, and RaceStartedHere enables it again for the user who started that race.
  m.RaceRunning = true;
  EXPECT_FALSE(SimMenuItemState(C::StartMatch, m).Enabled) << "another user's race";
  m.RaceStartedHere = true;
  EXPECT_TRUE(SimMenuItemState(C::StartMatch, m).Enabled);
}

TEST(SimMenuRules, CamerasTakeShiftF1ToShiftF12AndLaterOnesNoKey) {
  // The codes run on without a gap from F1 (0x3B) to F10 (0x44), then jump to 0x57 and 0x58 for
  // F11 and F12. Adding the index to 0x3B would therefore give wrong keys from index 10 on.
  const uint16_t want[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(CameraKey(i).Code, want[i]) << i;
    EXPECT_EQ(CameraKey(i).Modifiers, 1) << i;
  }
  EXPECT_EQ(CameraKey(12).Code, 0);
  // 0x3B + 197 is 0x100, one past the largest value of a byte, so a code reckoned by plain
  // addition would leave the range of the keyboard's scan codes. Late cameras must get 0 instead.
  EXPECT_EQ(CameraKey(197).Code, 0) << "never a mouse button";
}

// Drives a real menu, desktop and input object with made-up key events. SetUp fills recording
// handlers but builds no menu, so a test can replace handlers before it calls Make. Press and Poll
// then feed keys through the sink to the input object, and the handlers note what ran in Ran,
// Cameras and Helps.
class SimMainMenu : public testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the same time, so the results do not depend on the real clock or on
    // the tests run before.
    gInputNow = 10000;
    DI = std::make_unique<TDirectInput>(&Form);
    DI->SetKeyboardMouse(&Sink);
    DI->SetJoystickProvider(&Provider);
    DI->SetClock(&InputTestClock);
    DI->Initialize();
    Desk.SetBounds(0, 0, 800, 600);
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    // The index is captured by value because the loop variable changes and is gone when the
    // handler runs.
    for (int i = 0; i < kSimCommandCount; ++i)
      Handlers.Commands[size_t(i)] = [this, i] { Ran.push_back(TSimCommand(i)); };
    Handlers.SelectCamera = [this](int32_t I) { Cameras.push_back(I); };
    Handlers.Help = [this] { ++Helps; };
  }
  // The menu goes first, while the desktop and the input object it was built on still exist.
  void TearDown() override { Menu.reset(); }
  // The constructor takes the handlers by value, so the menu gets a copy: a handler changed in the
  // fixture after this call does not reach it.
  void Make() { Menu = std::make_unique<TSimMainMenu>(Desk, *DI, nullptr, "Simulator", "/skin/", Skin, Handlers); }
  // Plays one complete keystroke. The modifiers go down before the key and come up after it, so
  // they are held at both its press and its release. The first poll sees the press and the second
  // the release, which a command that runs on release, such as Ctrl+H, depends on.
  void Press(uint8_t Code, const std::vector<uint8_t>& Mods = {}) {
    for (uint8_t m : Mods) Sink.KeyCodeEvent(m, true, gInputNow);
    Sink.KeyCodeEvent(Code, true, gInputNow);
    Poll();
    Sink.KeyCodeEvent(Code, false, gInputNow);
    for (uint8_t m : Mods) Sink.KeyCodeEvent(m, false, gInputNow);
    Poll();
  }
  // One frame of 16 ms, the same step in the clock and in RealDT. The time moves on before the
  // poll, so the events queued by Press are older than the poll that handles them.
  void Poll() {
    TSimInfo info{};
    info.RealDT = 0.016f;
    info.Paused = Paused;
    gInputNow += 16;
    DI->Poll(info);
  }

  // Members are destroyed in reverse order, so the input object goes before the form, sink and
  // provider whose addresses it was given in SetUp.
  TInputOwnerForm Form;
  TKeyboardMouseSink Sink;
  TFakeProvider Provider;
  std::unique_ptr<TDirectInput> DI;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TD2DGUIStyle Skin;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TSimMenuHandlers Handlers;
  std::unique_ptr<TSimMainMenu> Menu;
  std::vector<TSimCommand> Ran;
  std::vector<int32_t> Cameras;
  int Helps = 0;
  // What Poll tells the input object. It is separate from TSimMenuState::Paused, which Refresh
  // passes to the menu, so a test of the paused state sets both.
  bool Paused = false;
};

constexpr uint8_t kLShift = 0x2A, kLCtrl = 0x1D, kLAlt = 0x38;

TEST_F(SimMainMenu, TheTreeStandsInTheMenusOrderWithTheLookOfBarAndSubMenus) {
  Make();
  TD2DMenu* bar = Menu->MenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Horizontal);
  EXPECT_EQ(Desk.DesktopMenu(), bar);
  EXPECT_EQ(Desk.MenuCorner, mcTopRight);
  EXPECT_FLOAT_EQ(Desk.SlideTime, 0.25f);
  const char* tops[] = {"&Simulation", "&Boat", "&Environment", "&Instruments", "&View", "&Options"};
  // An assertion that stops the test, since the loop below would otherwise index entries that are
  // not there.
  ASSERT_EQ(bar->ItemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->Item(i)->Caption(), tops[i]);
  EXPECT_EQ(bar->Margins().Left, 9);
  EXPECT_EQ(bar->Color1(), 0xFFC8C8C8u) << "opaque";
  TD2DMenu* simulation = bar->Item(0);
  EXPECT_EQ(simulation->CheckText, "v");
  EXPECT_EQ(simulation->SeparatorColor, 0xE1808080u);
  std::vector<std::string> captions;
  // Eight entries stand for ten commands: slow motion, real-time and fast motion are not listed
  // here themselves, and Simulation Rate takes their place.
  for (int i = 0; i < simulation->ItemCount(); ++i) captions.push_back(simulation->Item(i)->DisplayCaption());
  EXPECT_EQ(captions, (std::vector<std::string>{"&Load Situation...", "S&ave Situation...", "&Pause",
                                                 "&Full Screen", "Simulation &Rate", "&Start Match", "&Chat",
                                                 "S&top"}));
  EXPECT_TRUE(simulation->Item(2)->BeginGroup) << "a line above Pause";
  EXPECT_EQ(bar->Item(3)->ItemCount(), 10) << "no entry for the water ballast";
  EXPECT_EQ(Menu->Item(C::StatusBar)->Action(), Menu->Action(C::StatusBar));
  ASSERT_NE(Menu->CaptionBar(), nullptr);
  EXPECT_EQ(Menu->CaptionBar()->Caption(), "Simulator");
  EXPECT_EQ(Desk.CaptionBar(), Menu->CaptionBar());
  ASSERT_NE(Menu->CaptionBar()->ExtraButton, nullptr);
  Menu->CaptionBar()->OnExtraClick(Menu->CaptionBar());
  EXPECT_EQ(Helps, 1);
}

// The menu, the help window's rows and their key names are the user's
// language's.
TEST_F(SimMainMenu, TheMenuAndTheHelpRowsSpeakTheUsersLanguage) {
  struct TCase {
    TLanguage Language;
    const char *Simulation, *Pause, *StatusBarAction, *StatusBarKey, *WheelAction;
  } const cases[] = {
      {lngDutch, "&Simulatie", "&Pauze", "Statusbalk tonen/verbergen", "Spatie", "Stuurwiel tonen/verbergen"},
      {lngGerman, "&Simulation", "&Pause", "Statusleiste ein-/ausblenden", "Leertaste", "Steuerrad ein-/ausblenden"},
      {lngEnglish, "&Simulation", "&Pause", "Show/hide statusbar", "Space", "Show/hide steering wheel"},
  };
  for (const TCase& c : cases) {
    // The language is chosen before the menu is built, and each language gets a new menu.
    SetLanguage(c.Language);
    Make();
    TD2DMenu* bar = Menu->MenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Item(0)->Caption(), c.Simulation) << int(c.Language);
    EXPECT_EQ(bar->Item(0)->Item(2)->DisplayCaption(), c.Pause) << int(c.Language);
    const THelpControlRows rows = HelpControlRows();
    std::map<std::string, std::string> keys;
    // The rows are two parallel lists, joined by index so that a key can be looked up by its
    // action's text and not by its position.
    for (size_t i = 0; i < rows.Actions.size(); ++i) keys[rows.Actions[i]] = rows.Keys[i];
    EXPECT_EQ(keys[c.StatusBarAction], c.StatusBarKey) << int(c.Language);
    EXPECT_EQ(keys[c.WheelAction], "S") << int(c.Language);
    // Assigning a new menu to the pointer would build it before the old one is freed, and two
    // menus would briefly share the desktop and the input object. Freeing the old one here avoids
    // that.
    Menu.reset();
  }
  // The language outlives the test, and other tests compare English captions.
  SetLanguage(lngEnglish);
}

// Each keystroke must yield exactly the commands listed, so an empty list also proves that no
// other command answers to it. The S key shows why modifiers must match exactly: alone, with Ctrl
// and with Alt it runs three different commands.
TEST_F(SimMainMenu, KeysRunTheirCommandsWhenEnabledAndOnlyPauseWhilePaused) {
  Make();
  Menu->Refresh(Running(0));
  struct TKey {
    const char* Name;
    uint8_t Code;
    std::vector<uint8_t> Mods;
    std::vector<TSimCommand> Want;
  };
  const TKey keys[] = {
      {"P", 0x19, {}, {C::Pause}},
      {"Shift+P does not pause", 0x19, {kLShift}, {}},
      {"Alt+Enter", 0x1C, {kLAlt}, {C::FullScreen}},
      {"Alt+L", 0x26, {kLAlt}, {C::LoadSituation}},
      {"Escape", 0x01, {}, {C::Stop}},
      {"Space", 0x39, {}, {C::StatusBar}},
      {"S", 0x1F, {}, {C::SteeringWheel}},
      {"Ctrl+S", 0x1F, {kLCtrl}, {C::Sound}},
      {"Alt+S", 0x1F, {kLAlt}, {C::SaveSituation}},
      {"Ctrl+C", 0x2E, {kLCtrl}, {C::AutoCameras}},
      {"4", 0x05, {}, {C::Compass}},
      {"0", 0x0B, {}, {C::VectorDiagram}},
      {"Ctrl+T outside a session", 0x14, {kLCtrl}, {}},
      {"Ctrl+Shift+Alt+D", 0x20, {kLCtrl, kLShift, kLAlt}, {C::Statistics}},
      {"D alone", 0x20, {}, {}},
      {"Ctrl+H, on its release", 0x23, {kLCtrl}, {C::HelpControls}},
  };
  for (const TKey& k : keys) {
    // Cleared for each key, so a command left over from the previous one cannot hide a miss.
    Ran.clear();
    Press(k.Code, k.Mods);
    EXPECT_EQ(Ran, k.Want) << k.Name;
  }
  // Paused, P still works and nothing else does.
  TSimMenuState paused = Running(0);
  paused.Paused = true;
  Menu->Refresh(paused);
  EXPECT_TRUE(Menu->Action(C::Pause)->Checked);
  // Now the input object is paused as well; the refresh above only changed the menu's own state.
  Paused = true;
  Ran.clear();
  Press(0x19);
  Press(0x39);
  Press(0x01);
  // Space and Escape were pressed too, and both ran their commands before the pause; only P gets
  // through now.
  EXPECT_EQ(Ran, std::vector<TSimCommand>{C::Pause});
  // A demonstration: the Boat, Instruments and View keys are off, Stop works.
  Paused = false;
  Menu->Refresh(Running(3));
  Ran.clear();
  for (uint8_t code : {uint8_t(0x05), uint8_t(0x39), uint8_t(0x01)}) Press(code);
  Press(0x13, {kLCtrl});
  EXPECT_EQ(Ran, std::vector<TSimCommand>{C::Stop});
  // A top entry as a whole is disabled here: Instruments is number 3 on the bar. Options, number
  // 5, stays enabled, as Units and Sound are still allowed in a demonstration.
  EXPECT_FALSE(Menu->MenuBar()->Item(3)->Enabled());
  EXPECT_TRUE(Menu->MenuBar()->Item(5)->Enabled());
}

TEST_F(SimMainMenu, TheCameraEntriesStayWhileTheirCountStaysAndChangeInPlace) {
  Make();
  TSimMenuState s = Running(0);
  s.CameraCount = 12;
  s.ActiveCamera = 0;
  Menu->Refresh(s);
  // The last refresh wanted 12 cameras and there are no actions yet, so the two counts differ.
  EXPECT_TRUE(Menu->CamerasStale());
  EXPECT_EQ(Menu->CameraActionCount(), 0) << "a refresh never makes or frees entries";
  Menu->RebuildCameras();
  ASSERT_EQ(Menu->CameraActionCount(), 12);
  ASSERT_EQ(Menu->CamerasMenu()->ItemCount(), 12);
  EXPECT_EQ(Menu->CamerasMenu()->Item(11)->DisplayCaption(), "Camera 12");
  EXPECT_EQ(Menu->CameraAction(10)->Key(), 0x57);
  EXPECT_EQ(Menu->CameraAction(11)->Key(), 0x58);
  // The rebuild uses the state kept from the last refresh, so the new entries are marked without
  // another one.
  EXPECT_TRUE(Menu->CameraAction(0)->Checked);
  // The handler of Camera 2 runs a refresh with a new active camera: the
  // entries stay and only their marks change.
  TDirectInputAction* second = Menu->CameraAction(1);
  s.ActiveCamera = 1;
  Menu->Refresh(s);
  // Comparing the pointers shows that the action itself survived, not merely that an equal one
  // took its place.
  EXPECT_EQ(Menu->CameraAction(1), second);
  EXPECT_FALSE(Menu->CameraAction(0)->Checked);
  EXPECT_TRUE(second->Checked);
  Press(0x3C, {kLShift});
  EXPECT_EQ(Cameras, std::vector<int32_t>{1});
  // Automatic choice: none is marked and none can be chosen.
  s.AutoCamera = true;
  Menu->Refresh(s);
  EXPECT_FALSE(second->Checked);
  EXPECT_FALSE(second->Enabled);
  // A camera less: noted, rebuilt later.
  s.CameraCount = 2;
  Menu->Refresh(s);
  EXPECT_TRUE(Menu->CamerasStale());
  // The old entries all stay until the rebuild, although only 2 cameras are wanted.
  EXPECT_EQ(Menu->CameraActionCount(), 12);
  Menu->RebuildCameras();
  EXPECT_EQ(Menu->CameraActionCount(), 2);
  EXPECT_FALSE(Menu->CamerasStale());
}

// The user's sequence that once freed a running handler's action: Camera 2
// clicked in the open sub-menu while the camera count changes, then
// Shift+F2, Ctrl+C and Alt+Enter twice, each handler refreshing the menu as
// the window does (the address sanitizer watches the frees).
TEST_F(SimMainMenu, ASequenceOfCameraAndScreenCommandsFreesNoRunningAction) {
  TSimMenuState s = Running(0);
  s.CameraCount = 3;
  s.ActiveCamera = 0;
  // Set inside a handler and acted on only after it has returned, which keeps the rebuild from
  // freeing the action that is running.
  bool rebuildDue = false;
  auto refresh = [&] {
    Menu->Refresh(s);
    // Or-ed with the old value, so a later refresh cannot drop a rebuild that is still due.
    rebuildDue = rebuildDue || Menu->CamerasStale();
  };
  // These handlers are set before Make, which copies them. They hold references to this test's
  // locals and so must not run after its body ends.
  Handlers.SelectCamera = [&](int32_t I) {
    Cameras.push_back(I);
    s.ActiveCamera = I;
    // Choosing a camera that was just made gives the scene one more.
    ++s.CameraCount;
    refresh();
  };
  Handlers.Commands[size_t(C::AutoCameras)] = [&] {
    s.AutoCamera = !s.AutoCamera;
    refresh();
  };
  Handlers.Commands[size_t(C::FullScreen)] = [&] {
    s.Windowed = !s.Windowed;
    refresh();
  };
  Make();
  Menu->Refresh(s);
  Menu->RebuildCameras();
  // The window's posted rebuild, outside the input dispatch.
  auto later = [&] {
    if (rebuildDue) Menu->RebuildCameras(), rebuildDue = false;
  };
  TD2DMenu* cameras = Menu->CamerasMenu();
  ASSERT_EQ(cameras->ItemCount(), 3);
  // Index 1 is Camera 2, chosen through the menu here and by its key further down, so both ways
  // into the handler are covered.
  cameras->SelectItem(1);
  cameras->ActivateItem();
  later();
  // The count went from 3 to 4 in the handler, and the rebuild followed in the call above.
  EXPECT_EQ(Menu->CameraActionCount(), 4);
  EXPECT_TRUE(Menu->CameraAction(1)->Checked);
  Press(0x3C, {kLShift});
  later();
  Press(0x2E, {kLCtrl});
  later();
  EXPECT_FALSE(Menu->CameraAction(1)->Enabled) << "automatic choice";
  Press(0x1C, {kLAlt});
  later();
  Press(0x1C, {kLAlt});
  later();
  EXPECT_EQ(Cameras, (std::vector<int32_t>{1, 1}));
  // Two camera choices added one each, 3 + 1 + 1; the automatic choice and the screen commands
  // leave the count alone.
  EXPECT_EQ(Menu->CameraActionCount(), 5);
  EXPECT_TRUE(s.Windowed) << "Alt+Enter twice is back to a window";
  EXPECT_TRUE(s.AutoCamera);
}

// On a boat whose rudders lift, Shift+F2 and Shift+F6 are the rudders'
// lever keys: cameras 2 and 6 keep their entries but not those keys' use.
TEST_F(SimMainMenu, RudderLiftLeversTakeShiftF2AndShiftF6FromTheCameras) {
  Make();
  TSimMenuState s = Running(0);
  s.CameraCount = 6;
  Menu->Refresh(s);
  Menu->RebuildCameras();
  // The camera count does not change, so a refresh alone is enough to switch the entries off and
  // on again. Index 1 is Camera 2 and index 5 is Camera 6.
  s.RudderLift1 = true;
  Menu->Refresh(s);
  EXPECT_FALSE(Menu->CameraAction(1)->Enabled);
  EXPECT_TRUE(Menu->CameraAction(5)->Enabled);
  Press(0x3C, {kLShift});
  // A disabled action must not answer its key either, or one press would both work the lever and
  // change the camera.
  EXPECT_TRUE(Cameras.empty());
  s.RudderLift2 = true;
  Menu->Refresh(s);
  EXPECT_FALSE(Menu->CameraAction(5)->Enabled);
  s.RudderLift1 = s.RudderLift2 = false;
  Menu->Refresh(s);
  Press(0x3C, {kLShift});
  EXPECT_EQ(Cameras, std::vector<int32_t>{1});
}

// Covers the reverse of the usual order, with the input object freed while the menu lives. The
// menu must then drop its pointers, and both a refresh and its own destruction must manage without
// the actions.
TEST_F(SimMainMenu, ActionsTheInputObjectFreesFirstAreForgotten) {
  Make();
  TSimMenuState s = Running(0);
  s.CameraCount = 2;
  Menu->Refresh(s);
  Menu->RebuildCameras();
  // This state has no cameras, so two camera actions are still listed, waiting for a rebuild, when
  // the input object goes.
  Menu->Refresh(Running(0));
  DI.reset();
  EXPECT_EQ(Menu->Action(C::Pause), nullptr);
  EXPECT_EQ(Menu->CameraActionCount(), 0);
  // Each command's action is null by now, so the refresh must skip them.
  Menu->Refresh(Running(1));
  Menu.reset();
}

}  // namespace
