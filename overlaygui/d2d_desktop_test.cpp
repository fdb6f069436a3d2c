// The desktop's routing of window messages, as tables of message sequences
// and the events they produce.
#include "overlaygui/d2d_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/input/direct_input.h"
#include "overlaygui/d2d_desktop_link.h"

namespace {

// Holds the events of all TLogged controls in the order they fire, so a comparison checks the
// order as well as the content. Desk's constructor empties it; a test that builds its scene
// without Desk has to clear it itself.
std::vector<std::string> g_log;

// A control whose handlers only append its name and the event to g_log: a left press on "a" gives
// "a.down0", a wheel step of -120 gives "a.wheel-120". The handlers capture this, so they are
// valid only as long as the object itself.
class TLogged : public TD2DControl {
 public:
  TLogged(std::string name, TD2DControl* parent) : TD2DControl(nullptr, nullptr, nullptr), Name(std::move(name)) {
    SetParent(parent);
    OnClick = [this](TD2DControl*, uint8_t) { g_log.push_back(Name + ".click"); };
    OnDblClick = [this](TD2DControl*) { g_log.push_back(Name + ".dbl"); };
    OnMouseDown = [this](TD2DControl*, uint8_t b, uint8_t, int32_t, int32_t) {
      g_log.push_back(Name + ".down" + std::to_string(b));
    };
    OnMouseUp = [this](TD2DControl*, uint8_t b, uint8_t, int32_t, int32_t) {
      g_log.push_back(Name + ".up" + std::to_string(b));
    };
    OnMouseWheel = [this](TD2DControl*, uint8_t, int16_t d, TD2DPoint, bool&) {
      g_log.push_back(Name + ".wheel" + std::to_string(d));
    };
  }
  ~TLogged() override { DestroyTree(); }
  std::string Name;
};

// The scene most routing tests start from. Members are initialised in declaration order, so desk
// has to stay ahead of form and f2, and form ahead of a: each passes the earlier one on as its
// parent.
struct Desk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TLogged* form = new TLogged("form", &desk);
  TLogged* a = new TLogged("a", form);
  TLogged* f2 = new TLogged("f2", &desk);
  // Bounds are relative to the parent, so a's left edge is 100 + 10 = 110 on the desktop. The
  // points used below follow from that: 115,115 is on a, 550,150 is on f2, and 5,5 is on the bare
  // desktop. The log is cleared last so that nothing from the setup counts.
  Desk() {
    desk.SetBounds(0, 0, 800, 600);
    form->SetBounds(100, 100, 300, 200);
    a->SetBounds(10, 10, 50, 20);  // screen 110..159, 110..129
    f2->SetBounds(500, 100, 100, 100);
    g_log.clear();
  }
};

// x and y are in the desktop's coordinates and travel packed in the message's LParam; w matters
// only for the wheel, which carries its delta there.
TMessage Mouse(uint32_t msg, int x, int y, uintptr_t w = 0) { return TMessage{msg, w, PointLParam(x, y), 0}; }

// One scenario. The options are given to control a alone, and log is the exact content g_log must
// have after all the messages.
struct MouseRow {
  const char* name;
  uint8_t options;
  std::vector<TMessage> messages;
  std::vector<std::string> log;
};

TEST(D2DDesktop, MouseRouting) {
  // The wheel delta sits in the high word: -120 as 16 bits is 0xFF88, so the result is 0xFF880000.
  // The cast to uint32_t keeps the shift out of signed int, which it would overflow.
  const uintptr_t wheelDown = uintptr_t(uint32_t(uint16_t(int16_t(-120))) << 16);
  // A press captures the mouse for the control under it. In "release outside" the button goes up
  // over f2, yet a gets the up event, and only the click is missing. In the wheel row the same
  // message at 550,150 reaches a while a holds the capture and f2 once it is released. Where there
  // is a click, it comes before the up event.
  const std::vector<MouseRow> rows = {
      {"press and release inside",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_LBUTTONUP, 116, 116)},
       {"a.down0", "a.click", "a.up0"}},
      {"release outside: no click",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_MOUSEMOVE, 550, 150), Mouse(WM_LBUTTONUP, 550, 150)},
       {"a.down0", "a.up0"}},
      {"second button while captured is ignored",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_RBUTTONDOWN, 115, 115), Mouse(WM_RBUTTONUP, 115, 115),
        Mouse(WM_LBUTTONUP, 115, 115)},
       {"a.down0", "a.click", "a.up0"}},
      {"leaving the view ends the capture",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(CM_MOUSELEAVE, 0, 0), Mouse(WM_LBUTTONUP, 115, 115)},
       {"a.down0", "a.up0"}},
      {"double click as a second press",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_LBUTTONUP, 115, 115), Mouse(WM_LBUTTONDBLCLK, 115, 115),
        Mouse(WM_LBUTTONUP, 115, 115)},
       {"a.down0", "a.click", "a.up0", "a.down0", "a.click", "a.up0"}},
      {"double click wanted",
       coHitTest | coDblClicks,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_LBUTTONUP, 115, 115), Mouse(WM_LBUTTONDBLCLK, 115, 115),
        Mouse(WM_LBUTTONUP, 115, 115)},
       {"a.down0", "a.click", "a.up0", "a.dbl"}},  // a release without capture goes nowhere
      {"wheel to the captured control",
       coHitTest,
       {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_MOUSEWHEEL, 550, 150, wheelDown), Mouse(WM_LBUTTONUP, 0, 0),
        Mouse(WM_MOUSEWHEEL, 550, 150, wheelDown)},
       {"a.down0", "a.wheel-120", "a.up0", "f2.wheel-120"}},
      {"outside the desktop: dropped", coHitTest, {Mouse(WM_LBUTTONDOWN, 900, 700)}, {}},
  };
  for (const MouseRow& r : rows) {
    // A new Desk for each row, so that a capture or a log entry left by one row can't reach the
    // next.
    Desk d;
    d.a->SetControlOptions(r.options);
    for (TMessage m : r.messages) d.desk.MouseMessage(m);
    EXPECT_EQ(g_log, r.log) << r.name;
  }
}

// With f2 modal, the presses on a at 115,115 and on the bare desktop at 5,5 leave no trace; only
// the pair at 550,150, on f2 itself, is logged.
TEST(D2DDesktop, ModalFormsBlockOthersButNotACapture) {
  Desk d;
  d.desk.AddModalForm(d.f2);
  d.desk.SetActiveForm(d.f2);
  for (TMessage m : {Mouse(WM_LBUTTONDOWN, 115, 115), Mouse(WM_LBUTTONUP, 115, 115), Mouse(WM_LBUTTONDOWN, 5, 5),
                     Mouse(WM_LBUTTONUP, 5, 5), Mouse(WM_LBUTTONDOWN, 550, 150), Mouse(WM_LBUTTONUP, 550, 150)})
    d.desk.MouseMessage(m);
  EXPECT_EQ(g_log, (std::vector<std::string>{"f2.down0", "f2.click", "f2.up0"}));

  // A modal form opened during a capture: the release still ends it.
  Desk e;
  // The press has to come before AddModalForm: as the first half shows, a press on a made
  // afterwards would be blocked and there would be no capture to end. Desk e has cleared the log,
  // so f2's events from the first half are gone.
  TMessage down = Mouse(WM_LBUTTONDOWN, 115, 115);
  e.desk.MouseMessage(down);
  e.desk.AddModalForm(e.f2);
  TMessage up = Mouse(WM_LBUTTONUP, 115, 115);
  e.desk.MouseMessage(up);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.down0", "a.click", "a.up0"}));
  EXPECT_EQ(e.desk.PressedControl(), nullptr);
}

// Builds a key message. The last flag passed to KeyLParam marks a release and is derived from the
// message, so it can't disagree with it; alt has to be given by the caller, also for the system
// key messages.
TMessage Key(uint32_t msg, uint16_t key, bool alt = false) {
  return TMessage{msg, key, KeyLParam(1, 0, false, alt, false, msg == WM_KEYUP || msg == WM_SYSKEYUP), 0};
}

// Each Tab moves on to the next stop that can take the focus. In the second row stops 1 and 3 are
// disabled: from 0 the focus skips 1 and lands on 2, then skips 3 and wraps to 0, then goes to 2
// again.
TEST(D2DDesktop, TabSkipsStopsThatCannotFocusAndWraps) {
  struct Row {
    std::vector<bool> enabled;  // of four tab stops; the first is focused
    std::vector<int> focusAfterEachTab;
  } rows[] = {
      {{true, true, true, true}, {1, 2, 3, 0}},
      {{true, false, true, false}, {2, 0, 2}},
      {{true, false, false, false}, {0, 0}},  // one round, then it stays
  };
  for (const Row& r : rows) {
    Desk d;
    std::vector<TLogged*> stops;
    for (int i = 0; i < 4; ++i) {
      auto* s = new TLogged("t" + std::to_string(i), d.form);
      s->SetControlOptions(coHitTest | coFocusable);
      s->SetTabStop(true);
      stops.push_back(s);
    }
    // The focus is set while all four stops are still enabled, and the row's flags are applied
    // afterwards. ASSERT ends the test here on failure, since the expected positions all count
    // from stop 0.
    ASSERT_TRUE(d.desk.FocusControl(stops[0]));
    for (int i = 0; i < 4; ++i) stops[i]->SetEnabled(r.enabled[i]);
    for (int want : r.focusAfterEachTab) {
      TMessage tab = Key(WM_KEYDOWN, 9);
      d.desk.KeyMessage(tab);
      EXPECT_EQ(d.desk.FocusedControl(), stops[want]) << want;
    }
  }
}

// The menu toggles when Alt is released, provided no other key message came since Alt went down.
// In "a key between cancels" the A arrives between the two Alt messages, so the release leaves the
// menu hidden.
TEST(D2DDesktop, AltTogglesTheDesktopMenu) {
  struct Row {
    const char* name;
    std::vector<TMessage> messages;
    bool modal;
    bool visible;
  } rows[] = {
      {"Alt opens", {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYUP, VK_MENU, true)}, false, true},
      {"Alt twice closes",
       {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYUP, VK_MENU, true), Key(WM_SYSKEYDOWN, VK_MENU, true),
        Key(WM_SYSKEYUP, VK_MENU, true)},
       false,
       false},
      {"a key between cancels",
       {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_KEYDOWN, 'A'), Key(WM_SYSKEYUP, VK_MENU, true)},
       false,
       false},
      {"Alt+F as a system key cancels",
       {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYDOWN, 'F', true), Key(WM_SYSKEYUP, 'F', true),
        Key(WM_SYSKEYUP, VK_MENU, true)},
       false,
       false},
      {"not over a modal form", {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYUP, VK_MENU, true)}, true, false},
  };
  for (const Row& r : rows) {
    Desk d;
    auto* menu = new TLogged("menu", nullptr);
    d.desk.SetDesktopMenu(menu);
    menu->SetParent(&d.desk);
    // Hidden at the start, so a visible menu at the end can only come from the toggle.
    menu->SetVisible(false);
    if (r.modal) d.desk.AddModalForm(d.f2);
    for (TMessage m : r.messages) d.desk.KeyMessage(m);
    EXPECT_EQ(menu->Visible(), r.visible) << r.name;
  }
}

// The first key goes to f2 as the active form, the second to form once that is made active. The
// third goes to f2 again although form is still active, because an open popup comes first.
TEST(D2DDesktop, KeysGoToPopupElseActiveForm) {
  Desk d;
  std::vector<std::string> seen;
  for (TLogged* c : {d.form, d.f2}) c->OnKeyPress = [&seen, c](TD2DControl*, char& k) { seen.push_back(c->Name + k); };
  TMessage ch{WM_CHAR, 'x', 0, 0};
  d.desk.KeyMessage(ch);  // f2 was inserted last: it is active
  d.desk.SetActiveForm(d.form);
  d.desk.KeyMessage(ch);
  d.desk.SetPopup(d.f2);
  d.desk.KeyMessage(ch);
  EXPECT_EQ(seen, (std::vector<std::string>{"f2x", "formx", "f2x"}));
  // The popup is withdrawn before f2 is deleted, so the last key finds neither a popup nor an
  // active form.
  d.desk.SetPopup(nullptr);
  delete d.form;
  delete d.f2;
  EXPECT_EQ(d.desk.ActiveForm(), nullptr);
  d.desk.KeyMessage(ch);  // neither: ignored
  EXPECT_EQ(seen.size(), 3u);
}

// FreeForm reports by its result whether it freed something. The refused calls must leave both
// desktops as they were, which the control counts check.
TEST(D2DDesktop, FreeFormByHandleOnlyForItsOwnForms) {
  Desk d, other;
  // The handles are read up front because the pointers a and f2 dangle once FreeForm has
  // succeeded.
  const TD2DFormHandle a = d.a->Handle(), f2 = d.f2->Handle();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, f2);
  EXPECT_FALSE(d.desk.FreeForm(0));
  EXPECT_FALSE(d.desk.FreeForm(other.f2->Handle()));  // another desktop's form
  EXPECT_FALSE(d.desk.FreeForm(d.desk.Handle()));     // never the desktop itself
  EXPECT_EQ(d.desk.ControlCount(), 2);
  EXPECT_TRUE(d.desk.FreeForm(a));  // found below its top-level form
  EXPECT_EQ(d.form->ControlCount(), 0);
  EXPECT_TRUE(d.desk.FreeForm(f2));
  EXPECT_FALSE(d.desk.FreeForm(f2));  // released twice: freed once
  EXPECT_EQ(d.desk.ControlCount(), 1);
  // f2, inserted last, was the active form; with it gone the remaining form takes over.
  EXPECT_EQ(d.desk.ActiveForm(), d.form);
  EXPECT_EQ(other.desk.ControlCount(), 2);
  EXPECT_EQ(other.form->ControlCount(), 1);
}

}  // namespace

namespace {

// Takes the path from the registered factory through the ID2DDesktop interface to the controls:
// what is sent to link must show up in the desktop behind it.
TEST(D2DDesktop, FactoryMakesADesktopThatRoutesAndFrees) {
  RegisterD2DDesktopFactory();
  ASSERT_TRUE(bool(D2DDesktopFactory()));
  std::unique_ptr<ID2DDesktop> link = D2DDesktopFactory()(nullptr, nullptr, nullptr, nullptr);
  // The interface gives no access to the controls, so the test casts to the concrete link. The
  // reference is used only while link is alive.
  auto& desk = static_cast<TD2DDesktopLink&>(*link).Desktop();
  link->SetBounds(0, 0, 640, 480);
  EXPECT_EQ(desk.Width(), 640);
  auto* form = new TLogged("form", &desk);
  form->SetBounds(10, 10, 100, 100);
  g_log.clear();
  TMessage down = Mouse(WM_LBUTTONDOWN, 20, 20), up = Mouse(WM_LBUTTONUP, 20, 20);
  link->MouseMessage(down);
  link->MouseMessage(up);
  EXPECT_EQ(g_log, (std::vector<std::string>{"form.down0", "form.click", "form.up0"}));
  link->Render();  // no device: draws nothing, and nothing fails
  const TD2DFormHandle handle = form->Handle();
  EXPECT_TRUE(link->FreeForm(handle));
  EXPECT_FALSE(link->FreeForm(handle));
  EXPECT_EQ(desk.ControlCount(), 0);
  // The factory is global; resetting it keeps this registration from reaching tests that run
  // later.
  SetD2DDesktopFactory(nullptr);
}

}  // namespace

namespace {

// The rows are steps on one desktop, not separate cases: each starts from what the one before left
// behind. Before the popup and the modal form come up, the focus is back on the button, so each of
// them has to cause the capture by itself.
TEST(D2DDesktop, KeyboardCapturedWhileTextPopupOrModalHasIt) {
  // Declared before desk, so it is destroyed after it; the desktop holds its address.
  TDirectInput di(nullptr);
  TD2DDesktop desk(nullptr, &di, nullptr);
  auto* form = new TD2DControl(nullptr, nullptr, nullptr);
  form->SetParent(&desk);
  auto* edit = new TD2DControl(nullptr, nullptr, nullptr);
  edit->SetParent(form);
  // coTextInput is the one option that edit has and button lacks, so it accounts for the different
  // results of the two focus rows.
  edit->SetControlOptions(coHitTest | coFocusable | coTextInput);
  auto* button = new TD2DControl(nullptr, nullptr, nullptr);
  button->SetParent(form);
  button->SetControlOptions(coHitTest | coFocusable);
  struct Row {
    const char* name;
    std::function<void()> act;
    bool captured;
  } rows[] = {
      {"plain focus", [&] { desk.FocusControl(button); }, false},
      {"text field", [&] { desk.FocusControl(edit); }, true},
      {"back to a button", [&] { desk.FocusControl(button); }, false},
      {"popup open", [&] { desk.SetPopup(button); }, true},
      {"popup closed", [&] { desk.SetPopup(nullptr); }, false},
      {"modal form", [&] { desk.AddModalForm(form); }, true},
      {"modal gone", [&] { desk.RemoveModalForm(form); }, false},
      {"text field freed",
       [&] {
         // The field is deleted while it has the focus and the keyboard is captured; the explicit
         // update must then find no reason left to hold it.
         desk.FocusControl(edit);
         delete edit;
         desk.UpdateKeyboardCapture();
       },
       false},
  };
  for (const Row& r : rows) {
    r.act();
    EXPECT_EQ(di.KeyboardCaptured, r.captured) << r.name;
  }
}

}  // namespace

namespace {

// A popup that would cross the right or bottom edge is placed on the other side of the point: 780
// + 50 = 830 exceeds 800, so left becomes 780 - 50 = 730. If that side has no room either, it goes
// to 0: 20 - 900 is negative.
TEST(D2DDesktop, TopLevelPopupFlipsAndStaysOnScreen) {
  struct Row {
    int x, y, w, h;
    int left, top;
  } rows[] = {
      {100, 100, 50, 40, 100, 100},  // fits
      {780, 100, 50, 40, 730, 100},  // flips left
      {100, 590, 50, 40, 100, 550},  // flips up
      {780, 590, 50, 40, 730, 550},  // both
      {20, 100, 900, 40, 0, 100},    // wider than the desktop: the left edge wins
      {100, 10, 50, 700, 100, 0},    // taller: the top edge wins
  };
  for (const Row& r : rows) {
    TD2DDesktop desk(nullptr, nullptr, nullptr);
    desk.SetBounds(0, 0, 800, 600);
    auto* menu = new TD2DControl(nullptr, nullptr, nullptr);
    menu->SetParent(&desk);
    // Added after menu and so in front of it; without this second control, finding menu at index 1
    // would prove nothing.
    auto* other = new TD2DControl(nullptr, nullptr, nullptr);
    other->SetParent(&desk);
    menu->SetBounds(0, 0, r.w, r.h);
    menu->SetVisible(false);
    desk.PopupAt(r.x, r.y, menu);
    EXPECT_EQ(menu->Left(), r.left) << r.x << "," << r.y;
    EXPECT_EQ(menu->Top(), r.top) << r.x << "," << r.y;
    EXPECT_TRUE(menu->Visible());
    EXPECT_EQ(desk.Popup(), menu);
    EXPECT_EQ(desk.GetControl(1), menu);  // brought to the front
  }
}

}  // namespace

namespace {

// Reports whatever edge the test has set, wherever the pointer is, so every sizing edge can be
// tried with one mouse position.
class TEdged : public TD2DControl {
 public:
  TEdged() : TD2DControl(nullptr, nullptr, nullptr) {}
  ~TEdged() override { DestroyTree(); }
  uint8_t Edge = 0;
  uint8_t GetSizingEdge(int32_t, int32_t) override { return Edge; }
};

// Opposite edges share a cursor: 1 and 5 give -7, 2 and 6 give -6, 3 and 7 give -9, 4 and 8 give
// -8. Edge 0 means no sizing; only then is the form's own cursor shown and the form reported as
// its owner.
TEST(D2DDesktop, SizingEdgesShowTheirCursors) {
  struct Row {
    uint8_t edge;
    int16_t cursor;
    bool owner;
  } rows[] = {{0, -21, true}, {1, -7, false}, {2, -6, false}, {3, -9, false}, {4, -8, false},
              {5, -7, false}, {6, -6, false}, {7, -9, false}, {8, -8, false}};
  for (const Row& r : rows) {
    TD2DDesktop desk(nullptr, nullptr, nullptr);
    desk.SetBounds(0, 0, 800, 600);
    // No row expects 0, so a handler that isn't called makes the comparison fail.
    int16_t shown = 0;
    desk.OnShowCursor = [&](int16_t c) { shown = c; };
    auto* form = new TEdged;
    form->SetParent(&desk);
    form->SetCursor(-21);
    form->Edge = r.edge;
    TMessage move = Mouse(WM_MOUSEMOVE, 10, 10);
    desk.MouseMessage(move);
    EXPECT_EQ(shown, r.cursor) << int(r.edge);
    EXPECT_EQ(desk.CursorControl() == form, r.owner) << int(r.edge);
  }
  // Outside the desktop: the desktop's own cursor.
  TD2DDesktop desk(nullptr, nullptr, nullptr);
  desk.SetBounds(0, 0, 100, 100);
  desk.SetCursor(-3);
  int16_t shown = 0;
  desk.OnShowCursor = [&](int16_t c) { shown = c; };
  TMessage move = Mouse(WM_MOUSEMOVE, 300, 300);
  desk.MouseMessage(move);
  EXPECT_EQ(shown, -3);
  EXPECT_EQ(desk.CursorControl(), &desk);
}

}  // namespace
