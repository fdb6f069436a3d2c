// The desktop's routing when forms arrive, hide, close or free themselves
// while the user works: who keeps the keyboard, which menus stay open,
// where the focus goes, when the mouse capture ends and when a form freed
// from a handler goes. Driven through the desktop's window messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/input/direct_input.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_menu.h"
#include "overlaygui/d2d_test_support.h"

namespace {

using Strings = std::vector<std::string>;

TMessage Mouse(uint32_t msg, int x, int y, uintptr_t keys = 0) { return TMessage{msg, keys, PointLParam(x, y), 0}; }
TMessage Key(uint32_t msg, uint16_t key) {
  return TMessage{msg, key, KeyLParam(1, 0, false, false, false, msg == WM_KEYUP || msg == WM_SYSKEYUP), 0};
}
TMessage Char(char c) { return TMessage{WM_CHAR, uint8_t(c), KeyLParam(1, 0, false, false, false, false), 0}; }

constexpr uint16_t VK_RETURN = 13, VK_ESCAPE = 27;

// A desktop with a keyboard input object, a log of what each named
// control received and helpers to add forms and controls.
struct Desk {
  TDirectInput input{nullptr};
  TD2DDesktop desk{nullptr, &input, nullptr};
  TSimInfo frame{};
  Strings log;
  Desk() {
    desk.SetBounds(0, 0, 800, 600);
    desk.CreateDeviceObjectsTree();
    frame.RealDT = 0.1f;
    desk.StartSimulationTree(frame);
  }
  TD2DForm* Form(const std::string& name, TD2DRect r, uint8_t options = foSizeable, bool visible = true) {
    auto* f = new TWithSpyFont<TD2DForm>;
    f->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    f->SetFormOptions(options);
    f->SetVisible(visible);
    Listen(f, name);
    f->SetParent(&desk);
    return f;
  }
  // A focusable tab stop (a text field when text) at (x, y) in Parent.
  TD2DControl* Field(const std::string& name, TD2DControl* parent, int x, int y, bool text) {
    auto* c = new TD2DControl(nullptr, nullptr, nullptr);
    c->SetControlOptions(uint8_t(coHitTest | coFocusable | (text ? coTextInput : 0)));
    c->SetBounds(x, y, 40, 20);
    c->SetParent(parent);
    c->SetTabStop(true);
    Listen(c, name);
    return c;
  }
  void Listen(TD2DControl* c, const std::string& name) {
    c->OnKeyDown = [this, name](TD2DControl*, uint16_t& k, uint8_t) { log.push_back(name + ".key" + std::to_string(k)); };
    c->OnKeyPress = [this, name](TD2DControl*, char& k) { log.push_back(name + ".char" + std::string(1, k)); };
    c->OnClick = [this, name](TD2DControl*, uint8_t) { log.push_back(name + ".click"); };
  }
  void Send(TMessage m) { desk.MouseMessage(m); }
  void Click(int x, int y, uint32_t down = WM_LBUTTONDOWN) {
    Send(Mouse(WM_MOUSEMOVE, x, y));
    Send(Mouse(down, x, y, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON));
    Send(Mouse(down + 1, x, y));
  }
  void Keys(std::initializer_list<TMessage> ms) {
    for (TMessage m : ms) desk.KeyMessage(m);
  }
  void Frame() { desk.SimulateTree(frame); }
  bool Captured() const { return input.KeyboardCaptured; }
};

// ---------------------------------------------------------------- forms arriving

TEST(D2DRouting, AFormArrivingUnderAModalFormOrOverATextFieldLeavesTheKeyboard) {
  // Under "Are you sure?": Enter and Escape stay with the modal box, which
  // stays on top; the note is there, behind it.
  {
    Desk d;
    d.Form("main", {0, 0, 400, 400});
    TD2DForm* sure = d.Form("sure", {100, 100, 300, 200}, foModal);
    ASSERT_EQ(d.desk.ActiveForm(), sure);
    TD2DForm* note = d.Form("note", {120, 120, 320, 220});
    EXPECT_EQ(d.desk.ActiveForm(), sure);
    EXPECT_EQ(d.desk.GetControl(d.desk.ControlCount() - 1), sure) << "the modal box stays in front";
    d.Keys({Key(WM_KEYDOWN, VK_RETURN), Key(WM_KEYDOWN, VK_ESCAPE)});
    EXPECT_EQ(d.log, (Strings{"sure.key13", "sure.key27"}));
    // A note shown later (created hidden) waits behind as well.
    TD2DForm* later = d.Form("later", {0, 0, 50, 50}, foSizeable, false);
    later->SetVisible(true);
    EXPECT_EQ(d.desk.ActiveForm(), sure);
    EXPECT_EQ(d.desk.GetControl(d.desk.ControlCount() - 1), sure);
    // The box closed, the topmost form is next.
    sure->Close(1);
    EXPECT_EQ(d.desk.ActiveForm(), later);
    (void)note;
  }
  // While a chat line is typed, a note does not take the rest of the
  // sentence, and the boat's keys stay blocked.
  {
    Desk d;
    TD2DForm* chat = d.Form("chat", {0, 400, 400, 450});
    TD2DControl* line = d.Field("line", chat, 5, 5, true);
    ASSERT_TRUE(d.desk.FocusControl(line));
    ASSERT_TRUE(d.Captured());
    d.Form("note", {500, 0, 700, 100});
    EXPECT_EQ(d.desk.FocusedControl(), line);
    EXPECT_EQ(d.desk.ActiveForm(), chat);
    EXPECT_TRUE(d.Captured());
    d.Frame();
    EXPECT_TRUE(d.Captured());
    d.Keys({Char('o'), Char('k')});
    EXPECT_EQ(d.log, (Strings{"chat.charo", "line.charo", "chat.chark", "line.chark"}));
    // A modal form asks for the keyboard and gets it.
    TD2DForm* sure = d.Form("sure", {100, 100, 300, 200}, foModal);
    EXPECT_EQ(d.desk.ActiveForm(), sure);
    EXPECT_NE(d.desk.FocusedControl(), line);
  }
  // Without a modal form or a text field, an arriving form is activated
  // as before.
  {
    Desk d;
    d.Form("a", {0, 0, 100, 100});
    TD2DForm* b = d.Form("b", {0, 0, 100, 100});
    EXPECT_EQ(d.desk.ActiveForm(), b);
  }
}

// ---------------------------------------------------------------- forms hidden

TEST(D2DRouting, HidingOrClosingAFormClosesItsMenusAndPopups) {
  struct Row {
    const char* name;
    bool popupMenu;  // the right-click popup of a control, else the form's own menu
    std::function<void(TD2DForm*)> withdraw;
  } rows[] = {
      {"own menu, hidden", false, [](TD2DForm* f) { f->SetVisible(false); }},
      {"own menu, closed (hide)", false, [](TD2DForm* f) { f->Close(1); }},
      {"own menu, closed (free)",
       false,
       [](TD2DForm* f) {
         f->CloseAction = caFree;
         f->Close(1);
       }},
      {"control's popup, hidden", true, [](TD2DForm* f) { f->SetVisible(false); }},
      {"control's popup, closed (hide)", true, [](TD2DForm* f) { f->Close(1); }},
  };
  for (const Row& r : rows) {
    Desk d;
    TD2DForm* back = d.Form("back", {400, 0, 600, 200});
    TD2DForm* f = d.Form("f", {0, 0, 300, 300});
    TD2DControl* field = d.Field("field", f, 10, 50, false);
    auto* menu = new TWithSpyFont<TD2DMenu>;
    auto* entry = new TWithSpyFont<TD2DMenu>;
    entry->SetParent(menu);
    entry->SetCaption("&File");
    if (r.popupMenu) {
      menu->SetParent(&d.desk);
      menu->SetVisible(false);
      field->SetPopupMenu(menu);
      d.Frame();
      d.Click(15, 55, WM_RBUTTONDOWN);
    } else {
      menu->Horizontal = true;
      menu->SetParent(f);
      f->SetMenu(menu);
      d.Frame();
      d.Keys({Key(WM_SYSKEYDOWN, VK_MENU), Key(WM_SYSKEYUP, VK_MENU)});
    }
    ASSERT_EQ(d.desk.Popup(), menu) << r.name;
    ASSERT_TRUE(d.Captured()) << r.name;
    r.withdraw(f);
    EXPECT_EQ(d.desk.Popup(), nullptr) << r.name;
    EXPECT_FALSE(menu->Visible()) << r.name;
    EXPECT_FALSE(d.Captured()) << r.name << ": the boat's keys work again";
    EXPECT_EQ(d.desk.ActiveForm(), back) << r.name;
    d.log.clear();
    d.Keys({Key(WM_KEYDOWN, VK_ESCAPE)});
    EXPECT_EQ(d.log, Strings{"back.key27"}) << r.name;
    d.Frame();
  }
}

// ---------------------------------------------------------------- controls hidden or disabled

TEST(D2DRouting, AFocusedControlHiddenOrDisabledPassesTheFocusOn) {
  struct Row {
    const char* name;
    std::function<void(TD2DControl* line, TD2DControl* panel, TD2DControl* ok)> withdraw;
    const char* next;  // the control focused afterwards ("form" for the form itself)
  } rows[] = {
      {"hidden", [](TD2DControl* l, TD2DControl*, TD2DControl*) { l->SetVisible(false); }, "ok"},
      {"disabled", [](TD2DControl* l, TD2DControl*, TD2DControl*) { l->SetEnabled(false); }, "ok"},
      {"its panel hidden", [](TD2DControl*, TD2DControl* p, TD2DControl*) { p->SetVisible(false); }, "ok"},
      {"no other stop left",
       [](TD2DControl* l, TD2DControl*, TD2DControl* ok) {
         ok->SetVisible(false);
         l->SetVisible(false);
       },
       "form"},
  };
  for (const Row& r : rows) {
    Desk d;
    TD2DForm* f = d.Form("form", {0, 0, 300, 300});
    auto* panel = new TD2DControl(nullptr, nullptr, nullptr);
    panel->SetControlOptions(coHitTest);
    panel->SetBounds(0, 0, 300, 100);
    panel->SetParent(f);
    panel->SetTabStop(true);
    TD2DControl* line = d.Field("line", panel, 5, 5, true);
    TD2DControl* ok = d.Field("ok", f, 5, 150, false);
    ASSERT_TRUE(d.desk.FocusControl(line));
    ASSERT_TRUE(d.Captured());
    r.withdraw(line, panel, ok);
    const TD2DControl* expected = std::string(r.next) == "ok" ? ok : f;
    EXPECT_EQ(d.desk.FocusedControl(), expected) << r.name;
    EXPECT_FALSE(line->Focused()) << r.name;
    EXPECT_EQ(d.desk.ActiveForm(), f) << r.name;
    EXPECT_FALSE(d.Captured()) << r.name;
    d.log.clear();
    d.Keys({Char('x')});
    EXPECT_EQ(d.log.size(), std::string(r.next) == "ok" ? 2u : 1u) << r.name;
    for (const std::string& e : d.log) EXPECT_EQ(e.find("line"), std::string::npos) << r.name << ": " << e;
  }
}

TEST(D2DRouting, EveryReleaseEndsTheCaptureEvenOfADisabledControl) {
  Desk d;
  TD2DForm* f = d.Form("form", {0, 0, 300, 300});
  TD2DControl* spin = d.Field("spin", f, 10, 10, false);
  TD2DControl* other = d.Field("other", f, 100, 10, false);
  spin->SetControlOptions(uint8_t(spin->ControlOptions() | coAutoRepeat));
  // The spin button reaches its limit on the press and disables itself.
  spin->OnClick = [&](TD2DControl* s, uint8_t) {
    d.log.push_back("spin.click");
    s->SetEnabled(false);
  };
  d.Send(Mouse(WM_LBUTTONDOWN, 15, 15, MK_LBUTTON));
  ASSERT_EQ(d.desk.PressedControl(), spin);
  d.Send(Mouse(WM_LBUTTONUP, 15, 15));
  EXPECT_EQ(d.desk.PressedControl(), nullptr);
  EXPECT_FALSE(spin->LeftDown());
  d.Frame();
  d.Frame();
  d.Click(105, 15);
  EXPECT_EQ(d.log, (Strings{"spin.click", "other.click"}));
  (void)other;
}

// ---------------------------------------------------------------- frees from handlers

TEST(D2DRouting, AFormFreedFromItsOwnHandlerGoesAfterTheDispatch) {
  Desk d;
  TD2DForm* f = d.Form("form", {0, 0, 300, 300});
  TD2DControl* ok = d.Field("ok", f, 10, 10, false);
  const TD2DFormHandle h = f->Handle();
  bool stillThere = false;
  ok->OnClick = [&](TD2DControl*, uint8_t) {
    EXPECT_TRUE(d.desk.FreeForm(h));
    stillThere = d.desk.FindControl(h) != nullptr;
  };
  d.Click(15, 15);
  EXPECT_TRUE(stillThere) << "the handler's control lives until the dispatch ends";
  EXPECT_EQ(d.desk.FindControl(h), nullptr);
  EXPECT_EQ(d.desk.ControlCount(), 0);

  // From a key handler, and twice: freed once.
  TD2DForm* g = d.Form("g", {0, 0, 300, 300});
  TD2DControl* edit = d.Field("edit", g, 10, 10, false);
  const TD2DFormHandle gh = g->Handle();
  ASSERT_TRUE(d.desk.FocusControl(edit));
  edit->OnKeyDown = [&](TD2DControl*, uint16_t&, uint8_t) {
    d.desk.FreeForm(gh);
    d.desk.FreeForm(gh);
  };
  d.Keys({Key(WM_KEYDOWN, 65)});
  EXPECT_EQ(d.desk.FindControl(gh), nullptr);

  // From an auto-repeat click during the simulate pass: after the pass.
  TD2DForm* r = d.Form("r", {0, 0, 300, 300});
  TD2DControl* spin = d.Field("spin", r, 10, 10, false);
  spin->SetControlOptions(uint8_t(spin->ControlOptions() | coAutoRepeat));
  const TD2DFormHandle rh = r->Handle();
  int clicks = 0;
  spin->OnClick = [&](TD2DControl*, uint8_t) {
    if (++clicks == 2) d.desk.FreeForm(rh);
  };
  d.Send(Mouse(WM_LBUTTONDOWN, 15, 15, MK_LBUTTON));
  for (int i = 0; i < 12 && d.desk.FindControl(rh); ++i) d.Frame();
  EXPECT_EQ(d.desk.FindControl(rh), nullptr);
  EXPECT_EQ(clicks, 2);
}

// A control that counts its simulate steps and may run a step's action.
class TStepper : public TD2DControl {
 public:
  TStepper() : TD2DControl(nullptr, nullptr, nullptr) {}
  ~TStepper() override { DestroyTree(); }
  int Steps = 0;
  std::function<void()> OnStep;

 protected:
  void Simulate(const TSimInfo& S) override {
    TD2DControl::Simulate(S);
    ++Steps;
    if (OnStep) std::exchange(OnStep, nullptr)();
  }
};

TEST(D2DRouting, TheSimulatePassStepsEveryChildOnceWhatEverAHandlerMoves) {
  struct Row {
    const char* name;
    std::function<void(TStepper* a, TStepper* b, TStepper* c)> arm;
    int a, c;  // steps of the first and third child in one frame
  } rows[] = {
      {"an earlier sibling freed", [](TStepper* a, TStepper* b, TStepper*) { b->OnStep = [a] { delete a; }; }, -1, 1},
      {"itself brought to the front", [](TStepper*, TStepper* b, TStepper*) { b->OnStep = [b] { b->BringToFront(); }; },
       1, 1},
      {"a later sibling freed", [](TStepper*, TStepper* b, TStepper* c) { b->OnStep = [c] { delete c; }; }, 1, -1},
  };
  for (const Row& r : rows) {
    TD2DControl root(nullptr, nullptr, nullptr);
    TSimInfo info{};
    root.StartSimulationTree(info);
    auto* a = new TStepper;
    auto* b = new TStepper;
    auto* c = new TStepper;
    for (TStepper* s : {a, b, c}) s->SetParent(&root);
    r.arm(a, b, c);
    // Counted through the children left, by position at the start.
    const int32_t before = root.ControlCount();
    root.SimulateTree(info);
    EXPECT_EQ(b->Steps, 1) << r.name;
    if (r.a >= 0) EXPECT_EQ(a->Steps, r.a) << r.name;
    if (r.c >= 0) EXPECT_EQ(c->Steps, r.c) << r.name;
    EXPECT_EQ(root.ControlCount(), before - (r.a < 0 || r.c < 0 ? 1 : 0)) << r.name;
  }
}

// ---------------------------------------------------------------- a state button

TEST(D2DRouting, ADisabledStateButtonShowsItsDisabledImageAfterSetDown) {
  TD2DControl parent(nullptr, nullptr, nullptr);
  auto* b = new TD2DStateButton(nullptr, nullptr, nullptr);
  b->SetParent(&parent);
  b->SetEnabled(false);
  auto shown = [b] {
    std::string s;
    const std::pair<TD2DPanel*, const char*> panels[] = {
        {b->DisabledImage, "disabled"},         {b->PressedImage, "pressed"},
        {b->HotImage, "hot"},                   {b->NormalImage, "normal"},
        {b->DownDisabledImage, "down-disabled"}, {b->DownPressedImage, "down-pressed"},
        {b->DownHotImage, "down-hot"},          {b->DownNormalImage, "down-normal"}};
    for (auto [p, n] : panels)
      if (p->Visible()) s += s.empty() ? n : std::string("+") + n;
    return s;
  };
  EXPECT_EQ(shown(), "disabled");
  b->SetDown(true);
  EXPECT_EQ(shown(), "down-disabled");
  b->SetDown(false);
  EXPECT_EQ(shown(), "disabled");
  b->SetEnabled(true);
  b->SetDown(true);
  EXPECT_EQ(shown(), "down-normal");
}

// ---------------------------------------------------------------- modifier keys

// Shift and Ctrl pressed on the keyboard reach the focused control with the
// keys typed while they are held, and leave it when released, with no mouse
// message in between.
TEST(D2DRouting, ShiftAndCtrlKeysReachTheFocusedControlWithTheKeysTheyHold) {
  Desk d;
  TD2DForm* f = d.Form("f", {100, 100, 400, 300});
  TD2DControl* edit = d.Field("edit", f, 10, 30, true);
  std::vector<uint8_t> shifts;
  edit->OnKeyDown = [&](TD2DControl*, uint16_t&, uint8_t s) { shifts.push_back(s); };
  d.Click(115, 135);
  ASSERT_TRUE(d.Captured());
  constexpr uint16_t VK_LEFT = 37;
  d.Keys({Key(WM_KEYDOWN, VK_SHIFT), Key(WM_KEYDOWN, VK_LEFT), Key(WM_KEYDOWN, VK_CONTROL),
          Key(WM_KEYDOWN, VK_LEFT), Key(WM_KEYUP, VK_SHIFT), Key(WM_KEYDOWN, VK_LEFT),
          Key(WM_KEYUP, VK_CONTROL), Key(WM_KEYDOWN, VK_LEFT)});
  const auto mods = [](uint8_t s) { return uint8_t(s & (ssShift | ssCtrl)); };
  ASSERT_EQ(shifts.size(), 6u);
  EXPECT_EQ(mods(shifts[1]), ssShift);
  EXPECT_EQ(mods(shifts[3]), ssShift | ssCtrl);
  EXPECT_EQ(mods(shifts[4]), ssCtrl);
  EXPECT_EQ(mods(shifts[5]), 0);
}

}  // namespace
