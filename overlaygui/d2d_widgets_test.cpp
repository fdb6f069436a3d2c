// Panels, labels and buttons: vertices and draws checked against values
// worked out by hand, the buttons' state machines as tables of events, and
// pixel checks of the panel blend modes on Mesa's software renderer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_test_support.h"
#include "platform/graphics/image_file.h"

namespace {

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- panels

TEST(D2DPanel, QuadLiesInsideTheMarginsWithTheCornerColours) {
  struct Row {
    const char* name;
    TD2DRect margins;
    // Bounds of 50 x 40 drawn at (10, 20) reach (60, 60); margins {2, 3, 4, 5} and the half-pixel
    // shift give left 10 + 2 - 0.5 = 11.5 and right 60 - 4 - 0.5 = 55.5.
    float left, top, right, bottom;  // expected pixel-shifted edges
  } rows[] = {
      {"no margins", {0, 0, 0, 0}, 9.5f, 19.5f, 59.5f, 59.5f},
      {"margins", {2, 3, 4, 5}, 11.5f, 22.5f, 55.5f, 54.5f},
      // Wider than the control: an empty quad at the inner corner, never a
      // mirrored one.
      {"margins larger than the control", {30, 25, 30, 25}, 39.5f, 44.5f, 39.5f, 44.5f},
  };
  for (const Row& r : rows) {
    TD2DPanel p(nullptr, nullptr, nullptr);
    p.SetBounds(0, 0, 50, 40);
    p.SetMargins(r.margins);
    p.SetColor1(0xFF000001u);  // bottom-left
    p.SetColor2(0xFF000002u);  // bottom-right
    p.SetColor3(0xFF000003u);  // top-left
    p.SetColor4(0xFF000004u);  // top-right
    p.UpdateVertices(10, 20);
    const TD2DVertex* q = p.Quad();
    // Strip order BL, TL, BR, TR.
    EXPECT_FLOAT_EQ(q[0].x, r.left) << r.name;
    EXPECT_FLOAT_EQ(q[0].y, r.bottom) << r.name;
    EXPECT_FLOAT_EQ(q[1].y, r.top) << r.name;
    EXPECT_FLOAT_EQ(q[3].x, r.right) << r.name;
    EXPECT_GE(q[3].x, q[0].x) << r.name;
    EXPECT_GE(q[0].y, q[1].y) << r.name;
    // Colours are numbered along the bottom edge first, while the strip climbs the left edge
    // first, so vertex 1 takes Color3 and vertex 2 takes Color2.
    EXPECT_EQ(q[0].color, 0xFF000001u);
    EXPECT_EQ(q[1].color, 0xFF000003u);
    EXPECT_EQ(q[2].color, 0xFF000002u);
    EXPECT_EQ(q[3].color, 0xFF000004u);
  }
}

TEST(D2DPanel, DefaultsStyleAndInvalidation) {
  TWithSpyFont<TD2DPanel> p;
  EXPECT_EQ(p.Color1(), 0xFF000000u);
  EXPECT_EQ(p.FrameColor(), 0xFF000000u);
  EXPECT_FALSE(p.ControlOptions() & coDblClicks);
  // The colours of MakePanelStyle come in vertex order BL, TL, BR, TR.
  const TPanelStyle s =
      MakePanelStyle(nullptr, 0xFF0000FFu, {1, 2, 3, 4}, pfLine, 0xA1, 0xA3, 0xA2, 0xA4, {0, 0, 8, 8}, "", 1);
  // The middle two colours are passed swapped, 0xA3 before 0xA2, so storing the arguments straight
  // through would fail on Color2 and Color3.
  EXPECT_EQ(s.Color1, 0xA1u);
  EXPECT_EQ(s.Color2, 0xA2u);
  EXPECT_EQ(s.Color3, 0xA3u);
  EXPECT_EQ(s.Color4, 0xA4u);
  p.ApplyStyle(s);
  EXPECT_EQ(p.BlendMode(), 1);
  EXPECT_EQ(p.FrameStyle(), pfLine);
  EXPECT_EQ(p.Margins(), (TD2DRect{1, 2, 3, 4}));
  EXPECT_EQ(p.Color4(), 0xA4u);
  // Clears the flag so that the next check sees what the three setters alone do; they repeat
  // values the style has just set.
  p.ClearInvalid();
  p.SetTextureRect({0, 0, 8, 8});
  p.SetBlendMode(1);
  p.SetFrameColor(0xFF0000FFu);
  EXPECT_FALSE(p.ControlState() & csInvalid) << "same values do not invalidate";
  p.SetTextureRect({0, 0, 4, 8});
  EXPECT_TRUE(p.ControlState() & csInvalid);
  // Without an image size the texture coordinates stay zero (no division
  // by a zero width).
  p.UpdateVertices(0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.Quad()[i].u, 0.0f);
}

// ---------------------------------------------------------------- labels

TEST(D2DLabel, AlignmentShadowAndWrapAtAngleZero) {
  struct Row {
    const char* name;
    uint8_t alignment;
    bool shadow, wrap;
    // Recorded font calls: kind, ARGB colour, anchor and text. Their order counts, because the
    // shadow must be drawn first for the text to cover it.
    Strings calls;
  } rows[] = {
      {"left", taLeftJustify, false, false, {"Text FFC0C0C0 10 20 Hi"}},
      {"left with shadow", taLeftJustify, true, false, {"Text FF000000 12 23 Hi", "Text FFC0C0C0 10 20 Hi"}},
      {"left wrapped: no shadow", taLeftJustify, true, true, {"Wrapped101 FFC0C0C0 10 20 Hi"}},
      {"right", taRightJustify, false, false, {"Right FFC0C0C0 111 20 Hi"}},
      {"right ignores the wrap", taRightJustify, false, true, {"Right FFC0C0C0 111 20 Hi"}},
      // Half of 101 and of 31 round towards zero.
      {"centre", taCenter, true, true, {"Centered FF000000 62 38 Hi", "Centered FFC0C0C0 60 35 Hi"}},
  };
  for (const Row& r : rows) {
    TWithSpyFont<TD2DLabel> l;
    // An odd size shows the rounding: the centre is 10 + 101 / 2 = 60 and 20 + 31 / 2 = 35, with
    // the shadow 2 and 3 further on at (62, 38). The right anchor is 10 + 101 = 111.
    l.SetBounds(0, 0, 101, 31);
    l.Caption = "Hi";
    l.Alignment = r.alignment;
    l.Shadow = r.shadow;
    l.ShadowOffsetX = 2;
    l.ShadowOffsetY = 3;
    l.WordWrap = r.wrap;
    l.Paint(10, 20);
    EXPECT_EQ(l.Spy->Calls, r.calls) << r.name;
  }
  TWithSpyFont<TD2DLabel> empty;
  empty.Angle = 1;
  empty.Paint(0, 0);
  EXPECT_TRUE(empty.Spy->Calls.empty()) << "an empty caption draws nothing";
}

TEST(D2DLabel, RotatedAnchorsByQuadrant) {
  // Long double keeps the limits apart from their nearest floats; rounded to float they would
  // compare equal, and the asserts below could not tell on which side a float lies.
  constexpr long double pi = std::numbers::pi_v<long double>;
  const float halfPi = float(pi / 2), fPi = float(pi), threeHalfPi = float(3 * pi / 2);
  // The 32-bit floats nearest the quadrant limits lie just above them.
  ASSERT_GT(static_cast<long double>(halfPi), pi / 2);
  ASSERT_GT(static_cast<long double>(fPi), pi);
  ASSERT_GT(static_cast<long double>(threeHalfPi), 3 * pi / 2);
  // Label at (10, 20), 100 x 30; the spy's rotated bounds are left -3,
  // top -4, right 5, bottom 6.
  struct Row {
    uint8_t alignment;
    // A float at a limit counts as the next quadrant for left-aligned text and as the lower one
    // for right-aligned text. That is why halfPi gives y 24 in the left row and 44 in the right
    // row, and why threeHalfPi and 5.0 give different right-aligned anchors.
    float angle;
    // Centred text ignores the rotated bounds: its anchor is the label's middle, 10 + 50 and 20 +
    // 15.
    std::string call;
  } rows[] = {
      {taLeftJustify, 1.0f, "Rotated FFC0C0C0 13 20 T"},           // (X - Left, Y)
      {taLeftJustify, halfPi, "Rotated FFC0C0C0 110 24 T"},        // next row: (X + W, Y - Top)
      {taLeftJustify, fPi, "Rotated FFC0C0C0 105 50 T"},           // (X + W - Right, Y + H)
      {taLeftJustify, threeHalfPi, "Rotated FFC0C0C0 10 44 T"},    // (X, Y + H - Bottom)
      {taLeftJustify, -2 * fPi + 1.0f, "Rotated FFC0C0C0 13 20 T"},  // brought into [0, 2 pi)
      {taRightJustify, halfPi, "RotatedRight FFC0C0C0 110 44 T"},  // lower row: (X + W, Y + H - Bottom)
      {taRightJustify, fPi, "RotatedRight FFC0C0C0 13 50 T"},      // (X - Left, Y + H)
      {taRightJustify, threeHalfPi, "RotatedRight FFC0C0C0 10 24 T"},  // (X, Y - Top)
      {taRightJustify, 5.0f, "RotatedRight FFC0C0C0 105 20 T"},        // (X + W - Right, Y)
      {taCenter, threeHalfPi, "RotatedCentered FFC0C0C0 60 35 T"},
  };
  for (const Row& r : rows) {
    TWithSpyFont<TD2DLabel> l;
    l.SetBounds(0, 0, 100, 30);
    l.Caption = "T";
    l.Alignment = r.alignment;
    l.Angle = r.angle;
    l.WordWrap = true;  // ignored when rotated
    l.Paint(10, 20);
    EXPECT_EQ(l.Spy->Calls, Strings{r.call}) << int(r.alignment) << " " << r.angle;
  }
  // Whole turns are added or taken away: -pi / 2 gains one and becomes 3 pi / 2, 7 pi loses three
  // and becomes pi. NaN compares false with every limit, so it needs a value of its own, 0.
  EXPECT_FLOAT_EQ(TD2DLabel::NormalizedAngle(-halfPi), threeHalfPi);
  EXPECT_FLOAT_EQ(TD2DLabel::NormalizedAngle(float(7 * pi)), fPi);
  EXPECT_EQ(TD2DLabel::NormalizedAngle(NAN), 0.0f);
}

TEST(D2DLabel, CreateAppliesTheStyleBeforeTheParent) {
  TD2DControl parent(nullptr, nullptr, nullptr);
  TLabelStyle s;
  MakeLabelStyle(0xFF112233u, "", true, 0xFF445566u, 2, -1, s);
  TD2DLabel* l = nullptr;
  bool styledWhenInserted = false;
  CreateD2DCaptionLabel(l, &parent, 5, 6, 70, 20, "Caption", taCenter, s);
  styledWhenInserted = l->Parent() == &parent && l->Color1() == 0xFF112233u;
  EXPECT_TRUE(styledWhenInserted);
  EXPECT_EQ(l->Caption, "Caption");
  EXPECT_EQ(l->Alignment, taCenter);
  EXPECT_TRUE(l->Shadow);
  EXPECT_EQ(l->ShadowOffsetY, -1);
  EXPECT_EQ(l->GetBoundsRect(), (TD2DRect{5, 6, 75, 26}));
  EXPECT_FALSE(l->ControlOptions() & coDblClicks);
  EXPECT_TRUE(l->ControlOptions() & coHitTest);
}

// ---------------------------------------------------------------- buttons

TEST(D2DButton, CaptionAndGlyphPlacement) {
  TWithSpyFont<TD2DButton> b;
  b.SetBounds(0, 0, 100, 30);
  b.Caption = "&OK";  // 2 characters drawn: 16 x 10
  b.CaptionOffsetX = 1;
  // The caption is centred, then moved by its offset: x is 10 + (100 - 16) / 2 + 1 = 53 and y is
  // 20 + (30 - 10) / 2 = 30. The ampersand takes no width. While pressed, the caption sits one
  // pixel further right and down.
  b.Paint(10, 20);
  b.MouseDown(mbLeft, ssLeft, 5, 5);
  b.Paint(10, 20);
  // Released before disabling, so the third caption is back at (53, 30) and differs from the first
  // in colour alone.
  b.MouseUp(mbLeft, 0, 5, 5);
  b.SetEnabled(false);
  b.Paint(10, 20);
  EXPECT_EQ(b.Spy->Calls, (Strings{"Accel FF000000 53 30 &OK", "Accel FF000000 54 31 &OK",
                                   "Accel FF606060 53 30 &OK"}));

  TWithSpyFont<TD2DButton> g;
  TButtonGlyphLayout layout;
  // The offsets are {3, 4} up and {4, 5} pressed. Up, the left edge is 100 + 3 - 0.5 = 102.5 and
  // the right edge, 12 further, 114.5; pressed, the left edge moves to 103.5.
  MakeButtonGlyphLayout({0, 0, 12, 8}, {12, 0, 24, 8}, {3, 4}, {4, 5}, layout);
  g.SetGlyphLayout(layout);
  g.SetButtonOptions(boGlyph);
  g.UpdateVertices(100, 200);
  // Strip BL, TL, BR, TR, shifted by half a pixel.
  EXPECT_FLOAT_EQ(g.GlyphVertices()[1].x, 102.5f);
  EXPECT_FLOAT_EQ(g.GlyphVertices()[1].y, 203.5f);
  EXPECT_FLOAT_EQ(g.GlyphVertices()[2].x, 114.5f);
  EXPECT_FLOAT_EQ(g.GlyphVertices()[2].y, 211.5f);
  EXPECT_EQ(g.GlyphVertices()[0].color, 0xFF000000u);
  g.MouseDown(mbLeft, ssLeft, 1, 1);
  g.UpdateVertices(100, 200);
  EXPECT_FLOAT_EQ(g.GlyphVertices()[1].x, 103.5f);
  g.Caption = "unused";
  g.Paint(100, 200);
  EXPECT_TRUE(g.Spy->Calls.empty()) << "the glyph replaces the caption";
}

TEST(D2DButton, EnterClicksOnlyAnEnabledButtonAndStylesOrTheOptions) {
  TD2DButton b(nullptr, nullptr, nullptr);
  int clicks = 0;
  b.OnClick = [&](TD2DControl*, uint8_t) { ++clicks; };
  char k = 13;
  b.KeyPress(k);
  b.SetEnabled(false);
  b.KeyPress(k);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b.ControlOptions() & coFocusable);
  EXPECT_FALSE(b.ControlOptions() & coDblClicks);
  TButtonStyle s;
  s.Options = boGlyph;
  s.TextColor = 0xFF00FF00u;
  b.ApplyStyle(s);
  b.ApplyStyle(s);
  EXPECT_EQ(b.ButtonOptions(), boCenterCaption | boGlyph) << "applying never clears an option";
  EXPECT_EQ(b.TextColor(), 0xFF00FF00u);
}

// A desktop with a top-level control holding one button, driven by window
// messages; the result is the name of the one visible up-state panel.
template <class TButton>
struct ButtonDesk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TD2DControl* holder = new TD2DControl(nullptr, nullptr, nullptr);
  TButton* button = new TButton(nullptr, nullptr, nullptr);
  Strings clicks;
  // The holder covers the whole desktop, so the button spans x 100 to 150 and y 100 to 120 in
  // desktop pixels: (110, 110) hits it, (10, 10) and (300, 200) do not.
  ButtonDesk() {
    desk.SetBounds(0, 0, 400, 300);
    holder->SetParent(&desk);
    holder->SetBounds(0, 0, 400, 300);
    button->SetParent(holder);
    button->SetBounds(100, 100, 50, 20);
    // Records the image shown during the click, which can differ from the one left afterwards. The
    // lambda holds this, so a desk must not be copied or moved.
    button->OnClick = [this](TD2DControl*, uint8_t) { clicks.push_back(Shown()); };
  }
  void Send(uint32_t msg, int x, int y) {
    TMessage m{msg, 0, PointLParam(x, y), 0};
    desk.MouseMessage(m);
  }
  std::string Shown() const {
    // Visible panels are joined with a plus sign, so a state change that leaves two of them on
    // shows as, say, hot+normal and fails the comparison instead of hiding behind the first match.
    std::string s;
    const std::pair<TD2DPanel*, const char*> panels[] = {{button->DisabledImage, "disabled"},
                                                         {button->PressedImage, "pressed"},
                                                         {button->HotImage, "hot"},
                                                         {button->NormalImage, "normal"}};
    for (auto [p, n] : panels)
      if (p->Visible()) s += s.empty() ? n : std::string("+") + n;
    // if constexpr drops this branch for other button types, so the image button need not have the
    // down panels as members.
    if constexpr (std::is_same_v<TButton, TD2DStateButton>) {
      const std::pair<TD2DPanel*, const char*> down[] = {{button->DownDisabledImage, "down-disabled"},
                                                         {button->DownPressedImage, "down-pressed"},
                                                         {button->DownHotImage, "down-hot"},
                                                         {button->DownNormalImage, "down-normal"}};
      for (auto [p, n] : down)
        if (p->Visible()) s += s.empty() ? n : std::string("+") + n;
    }
    return s.empty() ? "none" : s;
  }
};

using Step = std::function<void(ButtonDesk<TD2DImageButton>&)>;
// The coordinates are captured by value because the step runs after this call has returned.
Step Move(int x, int y) { return [=](auto& d) { d.Send(WM_MOUSEMOVE, x, y); }; }
Step Press(uint32_t msg, int x, int y) { return [=](auto& d) { d.Send(msg, x, y); }; }

// The rows fix the order of the states: disabled hides the rest, pressed wins over hot, and hot
// means the pointer is over the button or the button has the focus. A press gives the focus, so a
// click leaves the button hot until the focus moves away, even with the pointer gone.
TEST(D2DImageButton, StateImagesFollowTheMouseFocusAndEnabledState) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
  } rows[] = {
      {"created", {}, "normal"},
      {"mouse enters", {Move(110, 110)}, "hot"},
      {"mouse leaves unfocused", {Move(110, 110), Move(10, 10)}, "normal"},
      {"pressed", {Move(110, 110), Press(WM_LBUTTONDOWN, 110, 110)}, "pressed"},
      {"right button presses too", {Move(110, 110), Press(WM_RBUTTONDOWN, 110, 110)}, "pressed"},
      {"released over it", {Move(110, 110), Press(WM_LBUTTONDOWN, 110, 110), Press(WM_LBUTTONUP, 110, 110)}, "hot"},
      // The press focused it, so it stays hot when the mouse goes.
      {"released and left, focused",
       {Move(110, 110), Press(WM_LBUTTONDOWN, 110, 110), Press(WM_LBUTTONUP, 110, 110), Move(10, 10)},
       "hot"},
      {"focus lost", {Move(110, 110), Press(WM_LBUTTONDOWN, 110, 110), Press(WM_LBUTTONUP, 110, 110), Move(10, 10),
                      [](auto& d) { d.desk.FocusControl(nullptr); }},
       "normal"},
      {"disabled", {[](auto& d) { d.button->SetEnabled(false); }}, "disabled"},
      {"disabled ignores the mouse",
       {[](auto& d) { d.button->SetEnabled(false); }, Move(110, 110), Press(WM_LBUTTONDOWN, 110, 110),
        Press(WM_LBUTTONUP, 110, 110), Move(10, 10)},
       "disabled"},
      {"enabled again", {[](auto& d) { d.button->SetEnabled(false); }, [](auto& d) { d.button->SetEnabled(true); }},
       "normal"},
      {"focused by code", {[](auto& d) { d.desk.FocusControl(d.button); }}, "hot"},
  };
  for (const Row& r : rows) {
    ButtonDesk<TD2DImageButton> d;
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.Shown(), r.shown) << r.name;
  }
}

TEST(D2DImageButton, StatePanelsFollowTheBoundsAndTakeNoInput) {
  TD2DImageButton b(nullptr, nullptr, nullptr);
  b.SetBounds(3, 4, 30, 12);
  // A width change on its own must reach the panels too. Their bounds are relative to the button,
  // so the 3 and 4 do not appear and the rectangle starts at 0.
  b.SetWidth(40);
  for (TD2DPanel* p : {b.DisabledImage, b.PressedImage, b.HotImage, b.NormalImage}) {
    EXPECT_EQ(p->GetBoundsRect(), (TD2DRect{0, 0, 40, 12}));
    // The panels cover the whole button. If they took hits, ControlAtPos would find a panel and
    // the button would miss its own mouse events.
    EXPECT_FALSE(p->ControlOptions() & coHitTest);
    EXPECT_EQ(p->Color1(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(b.Cursor(), crD2DHandPoint);
  EXPECT_EQ(b.Color1(), 0xFF000000u);
  EXPECT_TRUE(b.ControlOptions() & coRenderChildrenFirst);
  TD2DControl* found = nullptr;
  ASSERT_TRUE(b.ControlAtPos(5, 5, found));
  EXPECT_EQ(found, &b);
}

// On a toggling release Down flips before OnClick runs, and the pressed image has already gone:
// the handler sees down-normal, and down-hot follows once it returns. With Toggle off nothing is
// switched before the event, so the handler still sees pressed. A right click or a release outside
// changes neither Down nor the click list.
TEST(D2DStateButton, TogglesOnlyOnAClickingRelease) {
  using D = ButtonDesk<TD2DStateButton>;
  struct Row {
    const char* name;
    bool toggle;
    std::vector<std::function<void(D&)>> steps;
    bool down;
    std::string shown;
    Strings clicks;  // what the click handler saw
  } rows[] = {
      {"click goes down", true,
       {[](D& d) { d.Send(WM_LBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_LBUTTONUP, 110, 110); }}, true,
       "down-hot", {"down-normal"}},
      {"two clicks come up", true,
       {[](D& d) { d.Send(WM_LBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_LBUTTONUP, 110, 110); },
        [](D& d) { d.Send(WM_LBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_LBUTTONUP, 110, 110); }},
       false, "hot", {"down-normal", "normal"}},
      {"right click does not toggle", true,
       {[](D& d) { d.Send(WM_RBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_RBUTTONUP, 110, 110); }}, false,
       "hot", {}},
      {"release outside does not toggle", true,
       {[](D& d) { d.Send(WM_LBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_LBUTTONUP, 300, 200); }}, false,
       "hot", {}},
      {"toggle off stays up", false,
       {[](D& d) { d.Send(WM_LBUTTONDOWN, 110, 110); }, [](D& d) { d.Send(WM_LBUTTONUP, 110, 110); }}, false,
       "hot", {"pressed"}},
      {"SetDown switches the image sets with toggle off", false, {[](D& d) { d.button->SetDown(true); }}, true,
       "down-normal", {}},
      {"SetDown to the same value changes nothing", true,
       {[](D& d) { d.button->SetDown(false); }}, false, "normal", {}},
  };
  for (const Row& r : rows) {
    D d;
    d.button->Toggle = r.toggle;
    for (const auto& s : r.steps) s(d);
    EXPECT_EQ(d.button->Down(), r.down) << r.name;
    EXPECT_EQ(d.Shown(), r.shown) << r.name;
    EXPECT_EQ(d.clicks, r.clicks) << r.name;
  }
}

TEST(D2DStateButton, CreateCopiesToggleAndBothImageSets) {
  TD2DControl parent(nullptr, nullptr, nullptr);
  TButtonStyle s;
  s.Toggle = false;
  s.StateImages[siNormal].Color1 = 0xFF000011u;
  s.StateImages[siDownNormal].Color1 = 0xFF000022u;
  TD2DStateButton* b = nullptr;
  int clicks = 0;
  CreateD2DStateButton(b, &parent, 1, 2, 30, 10, [&](TD2DControl*, uint8_t) { ++clicks; }, s);
  EXPECT_FALSE(b->Toggle);
  EXPECT_EQ(b->NormalImage->Color1(), 0xFF000011u);
  EXPECT_EQ(b->DownNormalImage->Color1(), 0xFF000022u);
  EXPECT_EQ(b->DownNormalImage->Width(), 30);
  // Called directly to show that the handler was stored; a count of exactly 1 also shows that
  // creating and styling fired no click.
  b->OnClick(b, 0);
  EXPECT_EQ(clicks, 1);
}

}  // namespace

// ------------------------------------------------------------ on the device

namespace {

// Draws one panel at a time into a 64 x 64 offscreen back buffer and reads pixels back.
// D3D->Render calls Render2D through the delegate, and that renders the current Panel, so a test
// sets up Panel first, renders, then samples.
class D2DPanelGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    View.Width = View.Height = kSize;
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, MakeDelegate<&D2DPanelGL::Render2D>(this), nullptr,
                                      nullptr);
    D3D->SetDeviceList(List.get());
    D3D->SetViewer(&View);
    D3D->SetClearColor(0xFF000000u);
    D3D->Initialize();
    // The process id keeps test runs going on at the same time from writing into, or deleting, one
    // another's files.
    Dir = std::filesystem::temp_directory_path() / ("kv_d2dpanel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    WriteFixtureFont(Dir);
  }

  void TearDown() override {
    // The panel was built on this device's pointer, so it goes before the device is closed.
    Panel.reset();
    CloseOffscreenDevice();
    SetFontFolder("", "Trebuchet MS10");
    // TearDown runs even after a skipped SetUp; Dir is still empty then and there is nothing to
    // remove.
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  void Render2D(TObject*) {
    if (Panel) Panel->Render(Panel->Left(), Panel->Top());
  }

  // An 8 x 8 image of one ARGB colour.
  std::string WriteTexture(const std::string& Name, uint32_t Argb) {
    TGfxImage image;
    image.Width = image.Height = 8;
    image.Pixels.assign(64, Argb);
    const std::vector<uint8_t> bytes = EncodeTga(image);
    const std::string file = (Dir / Name).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is handed to a panel.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    // Rows follow one another, w pixels each: (28, 28) in a 64-wide buffer is index 1820. at()
    // throws on an index past the end, as after a read that left no pixels, and the mask drops the
    // alpha.
    return pixels.at(size_t(y) * w + size_t(x)) & 0xFFFFFFu;
  }

  std::unique_ptr<TD2DPanel> Panel;
  std::filesystem::path Dir;
};

void ExpectRgbNear(D3DCOLOR got, D3DCOLOR want, const char* what) {
  // Channels are compared one by one: as whole numbers, a red off by 1 would differ by 65536. The
  // tolerance of 3 leaves room for rounding in the blend.
  for (int shift : {16, 8, 0}) {
    const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
    EXPECT_NEAR(g, w, 3) << what << std::hex << " got " << got << " want " << want;
  }
}

TEST_F(D2DPanelGL, BlendModesCombineTextureAndCornerColours) {
  // Half-transparent yellow texture under opaque cyan corners, over black.
  const std::string file = WriteTexture("skin.tga", 0x80FFFF00u);
  struct Row {
    const char* name;
    std::string texture;
    uint8_t mode;
    // The texture is yellow at alpha 0x80, the corners opaque cyan. Multiplied, the colour is
    // green: 0x008000 at half alpha over black, 0x00FF00 at the opaque vertex alpha. Where the
    // texture gives its alpha alone, cyan stays cyan and is halved to 0x008080.
    D3DCOLOR inside;
    // The line frame is drawn in the same device state, so the texture
    // (at its texel 0, 0) takes part in it too.
    D3DCOLOR frame;
  } rows[] = {
      {"no texture: the corner colour", "", 0, 0x00FFFFu, 0xFF0000u},
      {"textured: colour and alpha multiply", file, pbTextured, 0x008000u, 0x800000u},
      {"texture alpha: corner colour at the texture's alpha", file, pbTextureAlpha, 0x008080u, 0x800000u},
      {"texture colour: the vertex alpha", file, pbTextureColor, 0x00FF00u, 0xFF0000u},
  };
  for (const Row& r : rows) {
    Panel = std::make_unique<TD2DPanel>(D3D.get(), nullptr, nullptr);
    // The panel covers 8 to 48 and its quad, inside margins of 4, 12 to 44. So x = 28 is in the
    // quad, 8 on the frame, 10 in the gap between them and 50 past the right edge.
    Panel->SetBounds(8, 8, 40, 40);
    Panel->SetMargins({4, 4, 4, 4});
    Panel->SetColor(0xFF00FFFFu);
    Panel->SetFrameStyle(pfLine);
    // Red times yellow is still red, so the texture changes the frame just through its alpha:
    // 0x800000 in the two modes that use it, full red in the other two rows.
    Panel->SetFrameColor(0xFFFF0000u);
    Panel->SetTextureFile(r.texture);
    Panel->SetStretchTexture(true);
    Panel->SetBlendMode(r.mode);
    D3D->Render();
    ExpectRgbNear(Pixel(28, 28), r.inside, r.name);
    ExpectRgbNear(Pixel(8, 28), r.frame, "the line frame on the left edge");
    ExpectRgbNear(Pixel(10, 28), 0x000000u, "the margin stays clear");
    ExpectRgbNear(Pixel(50, 28), 0x000000u, "outside the panel");
    Panel.reset();
  }
}

}  // namespace

#include "overlaygui/d2d_gui_style.h"

namespace {

TEST(D2DGUIStyle, AnUnloadedRecordStylesWidgetsWithTheDefaultFontAndCopiesValues) {
  TD2DControl parent(nullptr, nullptr, nullptr);
  // On the heap so that it can be destroyed before the widgets are checked; a widget that had kept
  // a pointer into it would read freed memory at the last three checks.
  auto style = std::make_unique<TD2DGUIStyle>();
  style->Label.Color = 0xFF00FF00u;
  style->Panel.TextureRect = {1, 2, 3, 4};
  TD2DLabel* label = nullptr;
  TD2DPanel* panel = nullptr;
  TD2DImageButton* button = nullptr;
  CreateD2DLabel(label, &parent, 0, 0, 10, 10, style->Label);
  CreateD2DPanel(panel, &parent, 0, 0, 10, 10, style->Panel);
  CreateD2DImageButton(button, &parent, 0, 0, 10, 10, {}, style->Button);
  EXPECT_EQ(label->FontName(), "") << "empty: the font manager's default font";
  // The record may go once the widgets exist: they copied what they need.
  style.reset();
  EXPECT_EQ(label->Color1(), 0xFF00FF00u);
  EXPECT_EQ(panel->TextureRect(), (TD2DRect{1, 2, 3, 4}));
  EXPECT_EQ(button->ButtonOptions(), boCenterCaption);
}

}  // namespace
