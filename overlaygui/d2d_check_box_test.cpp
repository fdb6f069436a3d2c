// Check boxes and radio buttons: the layout worked out by hand, clicks,
// keys and groups as tables of events, and styling.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

TD2DRect BoundsOf(const TD2DControl* c) { return c->GetBoundsRect(); }

// Expected values for the first row: the box top is (20 - 16) / 2 = 2, the caption starts at 16 +
// 4 = 20 and is 100 - 16 = 84 wide, ending at 104. Margins of 3 and 5 cut that width to 76 and
// move the start to 23, so it ends at 99. The devices are null because placement is arithmetic
// alone.
TEST(D2DCheckBox, LayoutPlacesBoxAndCaption) {
  struct Row {
    const char* name;
    int32_t w, h;
    TD2DRect margins;
    bool boxRight;
    TD2DRect box, label;  // left, top, right, bottom
  } rows[] = {
      {"box left", 100, 20, {0, 0, 0, 0}, false, {0, 2, 16, 18}, {20, 0, 104, 20}},
      // The caption spans from Spacing left of the box back over its width.
      {"box right", 100, 20, {0, 0, 0, 0}, true, {84, 2, 100, 18}, {-4, 0, 80, 20}},
      {"margins", 100, 20, {3, 0, 5, 0}, false, {3, 2, 19, 18}, {23, 0, 99, 20}},
      {"margins, box right", 100, 20, {3, 0, 5, 0}, true, {79, 2, 95, 18}, {-1, 0, 75, 20}},
      // 2.5 rounds to 2 and 3.5 to 4 (half to even).
      {"height 21", 60, 21, {0, 0, 0, 0}, false, {0, 2, 16, 18}, {20, 0, 64, 21}},
      {"height 23", 60, 23, {0, 0, 0, 0}, false, {0, 4, 16, 20}, {20, 0, 64, 23}},
  };
  for (const Row& r : rows) {
    TD2DCheckBox c(nullptr, nullptr, nullptr);
    // BoxRight is a plain field, so it has to be set before SetBounds, which runs the layout.
    c.BoxRight = r.boxRight;
    c.SetMargins(r.margins);
    c.SetBounds(0, 0, r.w, r.h);
    EXPECT_EQ(BoundsOf(c.UncheckedImage), r.box) << r.name;
    // The hidden panel is checked too: both must share one place, or the box would jump when the
    // state changes.
    EXPECT_EQ(BoundsOf(c.CheckedImage), r.box) << r.name;
    EXPECT_EQ(BoundsOf(c.Label), r.label) << r.name;
  }
}

TEST(D2DCheckBox, DefaultsAndStyle) {
  // The shared base class is abstract, so its defaults are tested through a radio button.
  TD2DRadioButton r(nullptr, nullptr, nullptr);
  EXPECT_TRUE(r.ControlOptions() & coFocusable);
  EXPECT_FALSE(r.ControlOptions() & coDblClicks);
  EXPECT_TRUE(r.TabStop());
  EXPECT_EQ(r.Margins(), (TD2DRect{0, 0, 0, 0}));
  EXPECT_FALSE(r.CheckedImage->Visible());
  EXPECT_TRUE(r.UncheckedImage->Visible());
  EXPECT_EQ(r.CheckedImage->Color1(), 0xFF00FF00u);
  EXPECT_EQ(r.UncheckedImage->Color1(), 0xFFFF0000u);
  EXPECT_EQ(r.Label->Color1(), 0xFF000000u);

  // Numbers and colours differ from field to field, so two arguments swapped on the way through
  // ApplyCommon would show up below.
  TRadioButtonStyle s;
  s.Label.Color = 0xFF123456u;
  s.Label.Shadow = true;
  s.LabelOffsetY = 3;
  s.Spacing = 6;
  s.Color = 0x11223344u;
  s.TextColor = 0xFF0000AAu;
  s.DisabledTextColor = 0xFF0000BBu;
  s.Cursor = 3006;
  s.BoxRight = true;
  s.CheckedImage.Color1 = 0xC1u;
  s.BoxHeight = 12;
  s.UncheckedImage.Color1 = 0xC2u;
  s.BoxWidth = 10;
  for (int pass = 0; pass < 2; ++pass) {  // applying twice gives the same
    r.ApplyStyle(s);
    // Sizing after styling means the second pass applies the style to a control that already has
    // its bounds.
    r.SetBounds(0, 0, 80, 20);
    EXPECT_EQ(r.Color1(), 0x11223344u);
    EXPECT_EQ(r.Cursor(), 3006);
    // The caption takes the style's text colour, not the label style's.
    EXPECT_EQ(r.Label->Color1(), 0xFF0000AAu);
    EXPECT_TRUE(r.Label->Shadow);
    EXPECT_EQ(r.DisabledTextColor, 0xFF0000BBu);
    EXPECT_EQ(r.CheckedImage->Color1(), 0xC1u);
    EXPECT_EQ(r.UncheckedImage->Color1(), 0xC2u);
    // The box is 10 wide at the right edge, so it starts at 80 - 10 = 70; its top is (20 - 12) / 2
    // = 4.
    EXPECT_EQ(BoundsOf(r.UncheckedImage), (TD2DRect{70, 4, 80, 16}));
    // The caption is 80 - 10 = 70 wide and ends 6 left of the box, at 64, hence the start at -6.
    // The offset of 3 moves 0 to 20 down to 3 to 23.
    EXPECT_EQ(BoundsOf(r.Label), (TD2DRect{-6, 3, 64, 23}));
  }
}

// A check box at (100, 100) of 100 x 20 on an active form: box 0..15,
// gap 16..19, caption from 20.
struct CheckDesk : TWidgetDesk {
  TD2DCheckBox* box = new TD2DCheckBox(nullptr, nullptr, nullptr);
  std::vector<std::string> clicks;
  CheckDesk() {
    box->SetBounds(100, 100, 100, 20);
    box->SetParent(form);
    // Records the state as seen inside the handler, which shows that it changed before the event
    // fired.
    box->OnClick = [this](TD2DControl*, uint8_t) { clicks.push_back(box->Checked() ? "on" : "off"); };
  }
};

TEST(D2DCheckBox, ClicksAndSpaceBar) {
  using Step = std::function<void(CheckDesk&)>;
  // The steps run in order on one desk; checked is the final state and clicks the full list of
  // events. With the control at 100, x 105 hits the box, 117 the gap and 150 the caption. A gap
  // click fires the event without toggling, so in the space bar row only the key changes the
  // state.
  struct Row {
    const char* name;
    std::vector<Step> steps;
    bool checked;
    std::vector<std::string> clicks;
  } rows[] = {
      {"click on the box", {[](CheckDesk& d) { d.Click(105, 110); }}, true, {"on"}},
      {"two clicks on the caption",
       {[](CheckDesk& d) { d.Click(150, 110); }, [](CheckDesk& d) { d.Click(150, 110); }},
       false,
       {"on", "off"}},
      // The gap between box and caption is the check box itself.
      {"click in the gap", {[](CheckDesk& d) { d.Click(117, 110); }}, false, {"off"}},
      {"space bar toggles without a click",
       {[](CheckDesk& d) { d.Click(117, 110); }, [](CheckDesk& d) { d.Char(' '); }},
       true,
       {"off"}},
      {"SetChecked fires nothing", {[](CheckDesk& d) { d.box->SetChecked(true); }}, true, {}},
      {"disabled: clicks and space do nothing",
       {[](CheckDesk& d) { d.box->SetEnabled(false); }, [](CheckDesk& d) { d.Click(105, 110); },
        [](CheckDesk& d) { d.Click(150, 110); }, [](CheckDesk& d) { d.Char(' '); }},
       false,
       {}},
  };
  for (const Row& r : rows) {
    // A fresh desk for each row keeps focus, state and recorded clicks from leaking into the next.
    CheckDesk d;
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.box->Checked(), r.checked) << r.name;
    EXPECT_EQ(d.box->CheckedImage->Visible(), r.checked) << r.name;
    EXPECT_EQ(d.box->UncheckedImage->Visible(), !r.checked) << r.name;
    EXPECT_EQ(d.clicks, r.clicks) << r.name;
  }
}

TEST(D2DRadioButton, GroupsAreTheButtonsOfOneParent) {
  TWidgetDesk d;
  // A second parent below the first group, at y 200, so that clicks meant for the form's own
  // buttons cannot land on it.
  auto* other = new TD2DControl(nullptr, nullptr, nullptr);
  other->SetBounds(0, 200, 400, 100);
  other->SetParent(d.form);
  TD2DRadioButton* a[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = new TD2DRadioButton(nullptr, nullptr, nullptr);
    a[i]->SetBounds(0, 30 * i, 100, 20);
    a[i]->SetParent(d.form);
  }
  auto* b = new TD2DRadioButton(nullptr, nullptr, nullptr);
  b->SetBounds(0, 0, 100, 20);
  b->SetParent(other);
  int clicks = 0;
  // Only the middle button counts clicks, so changes made to it through its siblings would show as
  // extra counts.
  a[1]->OnClick = [&](TD2DControl*, uint8_t) { ++clicks; };
  // Gives the form's three buttons, a bar and then the other parent's button, as in 010|1. Each
  // call also checks that every button shows exactly one of its two images.
  auto state = [&] {
    std::string s;
    for (auto* r : a) s += r->Checked() ? '1' : '0';
    s += b->Checked() ? "|1" : "|0";
    for (auto* r : {a[0], a[1], a[2], b})
      EXPECT_NE(r->CheckedImage->Visible(), r->UncheckedImage->Visible());
    return s;
  };
  // Checked first, so the 1 after the bar in each later result proves that the form's group leaves
  // it alone.
  b->SetChecked(true);
  EXPECT_EQ(state(), "000|1");
  d.Click(5, 5);
  EXPECT_EQ(state(), "100|1") << "the other parent's button is no sibling";
  // The second button spans y 30 to 49, so this lands on its caption and must clear the first
  // button.
  d.Click(50, 35);
  EXPECT_EQ(state(), "010|1");
  EXPECT_EQ(clicks, 1);
  d.Click(50, 35);  // already checked: stays, the click still fires
  EXPECT_EQ(state(), "010|1");
  EXPECT_EQ(clicks, 2);
  a[2]->SetChecked(true);
  EXPECT_EQ(state(), "001|1");
  // Unchecking the checked button picks no replacement, so the group is left empty.
  a[2]->SetChecked(false);
  EXPECT_EQ(state(), "000|1");
  d.Char(' ');  // the radio button has no key of its own
  EXPECT_EQ(state(), "000|1");
}

}  // namespace
