// Controls without a device: bounds, hit testing, clicks and auto-repeat,
// focus and key routing, dragging and sizing, and a desktop that forgets
// controls leaving its tree.
#include "overlaygui/d2d_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlaygui/d2d_desktop.h"

namespace {

// A control built without a device, with a name for readable results and a width limit for testing
// ConstrainBounds.
class TNamed : public TD2DControl {
 public:
  explicit TNamed(std::string name, TD2DControl* parent = nullptr)
      : TD2DControl(nullptr, nullptr, nullptr), Name(std::move(name)) {
    if (parent) SetParent(parent);
  }
  // Takes the children down while the object is still a TNamed, so virtual calls made on the way
  // still reach its overrides. The base destructor calls DestroyTree again.
  ~TNamed() override { DestroyTree(); }
  std::string Name;
  // Large enough to mean no limit until a test lowers it.
  int32_t MaxWidth = 1 << 30;
  void ConstrainBounds(int32_t&, int32_t&, int32_t& W, int32_t&) override {
    if (W > MaxWidth) W = MaxWidth;
  }
};

// The desktop is declared first because the form's initializer takes its address. The other
// controls are raw pointers freed with their parent, so a test deletes only what it has detached.
struct Fixture {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TNamed* form = new TNamed("form", &desk);
  TNamed* a = new TNamed("a", form);
  TNamed* b = new TNamed("b", form);
  Fixture() {
    desk.SetBounds(0, 0, 800, 600);
    form->SetBounds(100, 100, 300, 200);
    // On screen a covers 110 to 159 by 110 to 129 and b covers 140 to 189 by 120 to 139, so they
    // share 140 to 159 by 120 to 129.
    a->SetBounds(10, 10, 50, 20);
    b->SetBounds(40, 20, 50, 20);  // overlaps a, drawn above it
  }
};

// The desktop is the one control in these tests that is not a TNamed, so a failed cast stands for
// it.
std::string NameOf(TD2DControl* c) {
  if (!c) return "-";
  if (auto* n = dynamic_cast<TNamed*>(c)) return n->Name;
  return "desk";
}

TEST(D2DControl, Defaults) {
  TNamed c("c");
  EXPECT_EQ(c.Width(), 200);
  EXPECT_EQ(c.Height(), 150);
  EXPECT_EQ(c.ControlOptions(), coHitTest | coDblClicks);
  EXPECT_EQ(c.Cursor(), -2);
  EXPECT_EQ(c.Color1(), 0xFFC0C0C0u);
  EXPECT_TRUE(c.Visible());
  EXPECT_TRUE(c.Enabled());
  // The default options lack coFocusable, although the control is visible and enabled.
  EXPECT_FALSE(c.CanFocus());
  EXPECT_EQ(c.TabIndex(), -1);
}

TEST(D2DControl, SetBoundsClampsAndMovesSubtree) {
  Fixture f;
  f.a->SetBounds(5, 5, -10, -1);
  EXPECT_EQ(f.a->Width(), 0);
  EXPECT_EQ(f.a->Height(), 0);

  int moves = 0, resizes = 0;
  f.b->OnMove = [&](TD2DControl*) { ++moves; };
  f.b->OnResize = [&](TD2DControl*) { ++resizes; };
  f.a->Render(0, 0);  // no device: nothing drawn, but the flag stays as is
  // Only the form changes its bounds, yet b gets OnMove because DoMoved runs down the tree.
  f.form->SetLeft(150);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(resizes, 0);
  EXPECT_TRUE(f.b->ControlState() & csInvalid);
  f.form->SetLeft(150);  // unchanged: nothing fires
  EXPECT_EQ(moves, 1);
  f.b->SetWidth(70);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(moves, 1);

  TD2DPoint p = f.b->ClientToScreen({1, 2});
  EXPECT_EQ(p.X, 150 + 40 + 1);
  EXPECT_EQ(p.Y, 100 + 20 + 2);
  // This is b's own screen origin, 150 + 40 by 100 + 20, so it maps back to zero.
  p = f.b->ScreenToClient({190, 120});
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 0);
}

TEST(D2DControl, UpdateVerticesCornerColours) {
  TNamed c("c");
  c.SetBounds(0, 0, 10, 4);
  c.SetColor1(1), c.SetColor2(2), c.SetColor3(3), c.SetColor4(4);
  // Called directly, because Render skips the rebuild when there is no device.
  c.UpdateVertices(20, 30);
  // Corner by position (after the half-pixel shift): 1 BL, 2 BR, 3 TL, 4 TR.
  for (int i = 0; i < 4; ++i) {
    const TD2DVertex& v = c.Vertices()[i];
    // The thresholds are the middle of the quad: 20 + 10 / 2 and 30 + 4 / 2.
    const bool right = v.x > 25, bottom = v.y > 32;
    const uint32_t want = bottom ? (right ? 2u : 1u) : (right ? 4u : 3u);
    EXPECT_EQ(v.color, want) << i;
    EXPECT_FLOAT_EQ(v.x, right ? 29.5f : 19.5f);
    EXPECT_FLOAT_EQ(v.y, bottom ? 33.5f : 29.5f);
  }
}

TEST(D2DControl, ControlAtPos) {
  Fixture f;
  TNamed* menu = new TNamed("menu", f.form);
  menu->SetBounds(200, 0, 20, 20);
  menu->SetControlOptions(coHitTest | coChildrenFirst);
  TNamed* sub = new TNamed("sub", menu);
  // On screen it covers 330 to 369 by 100 to 139, while the menu ends at 319; coChildrenFirst is
  // what makes it reachable.
  sub->SetBounds(30, 0, 40, 40);  // outside the menu's own rectangle
  TNamed* glass = new TNamed("glass", f.form);
  // Covers the form's bottom strip, from 250 to 299 on screen, and is the topmost child there.
  glass->SetBounds(0, 150, 300, 50);
  glass->SetControlOptions(0);  // the mouse passes through

  struct Row {
    int x, y;
    const char* want;
  } rows[] = {
      {0, 0, "desk"},     {100, 100, "form"}, {115, 115, "a"},   {145, 125, "b"},  // b above a
      {135, 115, "a"},    {305, 105, "menu"}, {335, 105, "sub"}, {360, 139, "sub"},
      {150, 260, "form"},  // through the glass
      {399, 299, "form"}, {400, 300, "desk"},
  };
  for (const Row& r : rows) {
    TD2DControl* found = nullptr;
    ASSERT_TRUE(f.desk.ControlAtPos(r.x, r.y, found));
    EXPECT_EQ(NameOf(found), r.want) << r.x << "," << r.y;
  }
  // A hidden form takes its children out of hit testing too, so the point over a falls through to
  // the desktop.
  f.form->SetVisible(false);
  TD2DControl* found = nullptr;
  f.desk.ControlAtPos(115, 115, found);
  EXPECT_EQ(NameOf(found), "desk");
}

TEST(D2DControl, ClickOnReleaseInsideOnly) {
  // The release points probe the edges of a 50 by 20 control: 49,19 is the last point inside and X
  // 50 the first outside.
  struct Row {
    int upX, upY;
    uint8_t button;
    bool enabled;
    int clicks;
  } rows[] = {
      {5, 5, mbLeft, true, 1},  {49, 19, mbLeft, true, 1}, {50, 5, mbLeft, true, 0},
      {-1, 5, mbLeft, true, 0}, {5, 5, mbRight, true, 0},  {5, 5, mbLeft, false, 0},
  };
  for (const Row& r : rows) {
    Fixture f;
    int clicks = 0;
    f.a->OnClick = [&](TD2DControl*, uint8_t) { ++clicks; };
    f.a->SetEnabled(r.enabled);
    f.a->MouseDown(r.button, 0, 5, 5);
    // A disabled control returns from MouseDown before it registers as pressed.
    EXPECT_EQ(f.desk.PressedControl() == f.a, r.enabled);
    f.a->MouseUp(r.button, 0, r.upX, r.upY);
    EXPECT_EQ(clicks, r.clicks) << r.upX << "," << r.upY;
    if (r.enabled) {
      EXPECT_EQ(f.desk.PressedControl(), nullptr);
    }
  }
}

TEST(D2DControl, AutoRepeatClicksWhileHeld) {
  Fixture f;
  f.a->SetControlOptions(coHitTest | coAutoRepeat);
  int clicks = 0;
  f.a->OnClick = [&](TD2DControl*, uint8_t) { ++clicks; };
  f.desk.StartSimulationTree(TSimInfo{});
  TSimInfo step;
  f.a->MouseDown(mbLeft, 0, 1, 1);
  EXPECT_EQ(clicks, 1);  // on the press
  // Held time -> clicks so far: first repeat at 0.6 s, then every 0.1 s.
  struct Row {
    float dt;
    // The countdown from 0.6 goes below zero at 0.625 and clicks, restarts at 0.1, and goes below
    // zero again after two steps of 0.0625. The 1.0 s step adds one click, since a step fires at
    // most once.
    int clicks;
  } rows[] = {{0.25f, 1}, {0.25f, 1}, {0.125f, 2}, {0.0625f, 2}, {0.0625f, 3}, {1.0f, 4}};
  for (const Row& r : rows) {
    step.RealDT = r.dt;
    f.desk.SimulateTree(step);
    EXPECT_EQ(clicks, r.clicks) << r.dt;
  }
  f.a->MouseUp(mbLeft, 0, 1, 1);
  EXPECT_EQ(clicks, 4);  // never on the release
  step.RealDT = 1.0f;
  f.desk.SimulateTree(step);
  EXPECT_EQ(clicks, 4);
  // One press and three repeats; the release leaves the count standing.
  EXPECT_EQ(f.a->RepeatCount(), 4);
  f.desk.StopSimulationTree();
}

TEST(D2DControl, FocusAndKeyRouting) {
  Fixture f;
  f.form->SetControlOptions(coHitTest | coFocusable);
  // a cannot take the focus: a press focuses its parent.
  f.a->MouseDown(mbLeft, 0, 1, 1);
  EXPECT_EQ(f.desk.FocusedControl(), f.form);
  f.a->MouseUp(mbLeft, 0, 1, 1);

  int changes = 0;
  f.b->OnFocusChanged = [&](TD2DControl*) { ++changes; };
  f.b->SetControlOptions(coHitTest | coFocusable);
  f.b->SetVisible(false);
  EXPECT_FALSE(f.b->SetFocused(true));
  EXPECT_EQ(changes, 0);
  f.b->SetVisible(true);
  f.b->SetEnabled(false);
  EXPECT_FALSE(f.desk.FocusControl(f.b));
  EXPECT_EQ(f.desk.FocusedControl(), f.form);
  f.b->SetEnabled(true);
  ASSERT_TRUE(f.desk.FocusControl(f.b));
  // Focusing b also sets the bit on the form, but b's own handler is called just once.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(f.form->Focused());
  EXPECT_FALSE(f.a->Focused());

  std::vector<std::string> seen;
  uint16_t stopAt = 0;
  // The handler on a shows that a sibling beside the focus chain gets no key.
  for (TNamed* n : {f.form, f.a, f.b})
    n->OnKeyDown = [&, n](TD2DControl*, uint16_t& k, uint8_t) {
      seen.push_back(n->Name);
      if (n->Name == "form" && stopAt == 1) k = 0;
    };
  uint16_t key = 65;
  f.desk.KeyDown(key, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"form", "b"}));
  seen.clear();
  stopAt = 1;
  // Set again because the key travels by reference and a handler may have zeroed it.
  key = 65;
  f.desk.KeyDown(key, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"form"}));
}

TEST(D2DControl, TabListFollowsTabStopAndParent) {
  Fixture f;
  // Made a stop before a, so b gets index 0 although a is the earlier child.
  f.b->SetTabStop(true);
  f.a->SetTabStop(true);
  EXPECT_EQ(f.b->TabIndex(), 0);
  EXPECT_EQ(f.a->TabIndex(), 1);
  TNamed* c = new TNamed("c");
  // There is no parent list to join yet; the flag is kept and SetParent adds the entry.
  c->SetTabStop(true);
  c->SetParent(f.form);
  EXPECT_EQ(c->TabIndex(), 2);
  f.b->SetTabStop(false);
  EXPECT_EQ(f.a->TabIndex(), 0);
  c->SetParent(nullptr);
  EXPECT_EQ(c->TabIndex(), -1);
  EXPECT_EQ(f.form->TabList()->Count(), 1);
  // Detached from the tree, so no parent would free it.
  delete c;
  f.a->SetControlOptions(coHitTest | coFocusable);
  f.form->FocusFirst();
  EXPECT_EQ(f.desk.FocusedControl(), f.a);
}

TEST(D2DControl, DragStopsAtParentRightAndBottom) {
  Fixture f;  // form 300 x 200, a at (10, 10)
  struct Row {
    int x, y, left, top;
  } rows[] = {{15, 15, 20, 20}, {400, 5, 295, 10}, {5, 300, 10, 195}, {-50, -50, -45, -45}};
  for (const Row& r : rows) {
    f.a->SetBounds(10, 10, 50, 20);
    f.a->MouseDown(mbLeft, 0, 5, 5);
    f.a->BeginDrag();
    f.a->MouseMove(0, r.x, r.y);
    EXPECT_EQ(f.a->Left(), r.left) << r.x;
    EXPECT_EQ(f.a->Top(), r.top) << r.y;
    f.a->MouseUp(mbLeft, 0, r.x, r.y);
    EXPECT_FALSE(f.a->ControlState() & csDragging);
  }
}

TEST(D2DControl, SizingKeepsGrabPointWhenConstrained) {
  Fixture f;
  f.a->SetBounds(0, 0, 50, 20);
  f.a->MaxWidth = 60;
  f.a->BeginSize(48, 10, seRight);
  f.a->MouseMove(0, 78, 10);  // wants 80, limited to 60
  EXPECT_EQ(f.a->Width(), 60);
  // Asks for 60 - 58 + 100 = 102 and is held at 60, so the grab point stays at 58.
  f.a->MouseMove(0, 100, 10);
  EXPECT_EQ(f.a->Width(), 60);
  f.a->MaxWidth = 1000;
  f.a->MouseMove(0, 68, 10);  // grab point was moved to 58: +10
  EXPECT_EQ(f.a->Width(), 70);

  f.a->SetBounds(0, 0, 50, 20);
  f.a->BeginSize(2, 2, seLeft | seTop);
  // Moves the origin by 10 and 5 and shrinks the size to 40 by 15, leaving the right edge at 50
  // and the bottom at 20.
  f.a->MouseMove(0, 12, 7);
  EXPECT_EQ(f.a->GetBoundsRect(), (TD2DRect{10, 5, 50, 20}));
}

TEST(D2DControl, DesktopForgetsFreedControls) {
  Fixture f;
  f.b->SetControlOptions(coHitTest | coFocusable);
  int leaves = 0;
  f.b->OnMouseLeave = [&](TD2DControl*) { ++leaves; };
  // Makes b the hover control; the press that follows makes it pressed and focused as well.
  f.b->MouseMove(0, 1, 1);
  f.b->MouseDown(mbLeft, 0, 1, 1);
  f.desk.SetPopup(f.b);
  f.desk.SetCursorControl(f.b);
  ASSERT_EQ(f.desk.FocusedControl(), f.b);
  ASSERT_EQ(f.desk.HoverControl(), f.b);
  delete f.form;  // frees b with its parent, mid-capture
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(f.desk.FocusedControl(), nullptr);
  EXPECT_EQ(f.desk.HoverControl(), nullptr);
  EXPECT_EQ(f.desk.PressedControl(), nullptr);
  EXPECT_EQ(f.desk.Popup(), nullptr);
  EXPECT_EQ(f.desk.CursorControl(), nullptr);
  EXPECT_EQ(f.desk.ControlCount(), 0);
  uint16_t key = 13;
  f.desk.KeyDown(key, 0);  // nothing left to reach
}

TEST(D2DControl, RemovedSubtreeClearsFocusChain) {
  Fixture f;
  TNamed* inner = new TNamed("inner", f.a);
  inner->SetControlOptions(coHitTest | coFocusable);
  ASSERT_TRUE(f.desk.FocusControl(inner));
  ASSERT_TRUE(f.form->Focused());
  // Detaches the parent of the focused control, so the desktop has to notice a focus deeper in the
  // subtree.
  f.a->SetParent(nullptr);
  EXPECT_EQ(f.desk.FocusedControl(), nullptr);
  EXPECT_FALSE(f.form->Focused());
  delete f.a;
}

TEST(D2DControl, BringToFrontUpToRoot) {
  Fixture f;
  TNamed* other = new TNamed("other", &f.desk);
  (void)other;
  // The form starts at index 0 below other, and a starts below b; both must end up last in their
  // own lists.
  f.a->BringToFront();
  EXPECT_EQ(f.form->GetControl(1), f.a);
  EXPECT_EQ(f.desk.GetControl(1), f.form);
}

}  // namespace
