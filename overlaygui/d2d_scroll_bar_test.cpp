// Scroll bars: arrow layout and thumb geometry worked out by hand, the
// value setters' clamping, and presses, drags and arrow clicks as tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "overlaygui/d2d_scroll_bar.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

// A thumb border whose pieces give a least thumb length of 13 and a
// thickness of 13 in both orientations.
struct Borders {
  TCtrlBorder track{nullptr}, thumb{nullptr};
  Borders() {
    track.SetTopLeft({0, 0, 13, 13});
    thumb.SetTopLeft({0, 0, 6, 6});
    thumb.SetTopRight({6, 0, 13, 6});
    thumb.SetTop({0, 0, 13, 13});
    thumb.SetLeft({0, 0, 13, 13});
    thumb.SetBottomLeft({0, 0, 4, 9});
    thumb.SetBottomRight({0, 2, 4, 9});
  }
};

TScrollBarStyle StyleOf(Borders& b) {
  TScrollBarStyle s;
  s.HorzBorder = s.VertBorder = &b.track;
  s.HorzThumbBorder = s.VertThumbBorder = &b.thumb;
  s.HorzArrowWidth = 12, s.HorzArrowHeight = 13;
  s.VertArrowWidth = 13, s.VertArrowHeight = 12;
  s.UpArrowNormal = {68, 38, 81, 50};
  s.UpArrowPressed = {1, 2, 3, 4};
  s.DownArrowNormal = {81, 38, 94, 50};
  return s;
}

TEST(D2DScrollBar, ArrowsTrackAndThumb) {
  struct Row {
    const char* name;
    uint8_t arrows;
    int32_t position, min, max, page;
    int32_t track;
    TD2DRect thumb;
  } rows[] = {
      // Vertical 13 x 100 with arrows of 12: a third of 64 is 21.
      {"all arrows, at the start", saAll, 0, 0, 100, 50, 64, {0, 12, 13, 33}},
      {"at the end", saAll, 100, 0, 100, 50, 64, {0, 55, 13, 76}},
      // 21.5 rounds to 22.
      {"in the middle", saAll, 50, 0, 100, 50, 64, {0, 34, 13, 55}},
      {"two arrows at the bottom", saDec2Inc, 100, 0, 100, 50, 76, {0, 51, 13, 76}},
      {"no arrows", saNone, 0, 0, 100, 50, 100, {0, 0, 13, 33}},
      {"one pair", saDecInc, 0, 0, 100, 50, 76, {0, 12, 13, 37}},
      // The thumb is never shorter than its border's two corners.
      {"long range", saAll, 0, 0, 10000, 50, 64, {0, 12, 13, 25}},
      {"range 0: the whole track, at the start", saAll, 0, 0, 0, 50, 64, {0, 12, 13, 76}},
      {"max + page below 1: the whole track", saAll, 0, 0, 0, 0, 64, {0, 12, 13, 76}},
      // Min above Max: both kept, the position is Max; no division by the
      // negative range.
      {"min above max", saAll, 50, 80, 20, 50, 64, {0, 12, 13, 58}},
  };
  Borders b;
  const TScrollBarStyle s = StyleOf(b);
  for (const Row& r : rows) {
    TD2DScrollBar bar(nullptr, nullptr, nullptr);
    bar.SetKind(sbVertical);
    bar.SetBounds(0, 0, 40, 100);
    bar.ApplyStyle(s);
    EXPECT_EQ(bar.Width(), 13) << "the border's thickness: " << r.name;
    bar.SetArrows(r.arrows);
    bar.SetPageSize(r.page);
    bar.SetParams(r.position, r.min, r.max);
    EXPECT_EQ(bar.TrackLength(), r.track) << r.name;
    EXPECT_EQ(bar.ThumbRect(), r.thumb) << r.name;
    EXPECT_EQ(bar.DecButton->GetBoundsRect(), (TD2DRect{0, 0, 13, 12})) << r.name;
    EXPECT_EQ(bar.IncButton->GetBoundsRect(), (TD2DRect{0, 88, 13, 100})) << r.name;
    EXPECT_EQ(bar.DecButton2->GetBoundsRect(), (TD2DRect{0, 76, 13, 88})) << r.name;
  }
}

TEST(D2DScrollBar, SettersClampAndKindTurnsTheBar) {
  TD2DScrollBar bar(nullptr, nullptr, nullptr);
  std::vector<int32_t> changes;
  bar.OnChange = [&](TD2DControl*) { changes.push_back(bar.Position()); };
  EXPECT_EQ(bar.ControlOptions(), coHitTest);
  EXPECT_FALSE(bar.TabStop());
  EXPECT_FALSE(bar.IncButton->ControlOptions() & coFocusable);
  bar.SetPosition(150);
  bar.SetPosition(150);  // the same value fires nothing
  bar.SetPosition(-5);
  bar.SetMax(-1);  // below Min: ignored
  bar.SetMax(40);
  bar.SetParams(7, 0, 40);
  EXPECT_EQ(changes, (std::vector<int32_t>{100, 0, 7}));
  bar.SetMax(5);  // below the position: the position follows
  EXPECT_EQ(bar.Position(), 5);
  bar.SetParams(50, 80, 20);
  EXPECT_EQ(bar.Min(), 80);
  EXPECT_EQ(bar.Max(), 20);
  EXPECT_EQ(bar.Position(), 20) << "above Max gives Max";
  bar.SetPosition(0);
  EXPECT_EQ(bar.Position(), 80) << "everything else gives Min";
  bar.SetBounds(0, 0, 120, 30);
  EXPECT_EQ(bar.IncButton->GetBoundsRect(), (TD2DRect{104, 7, 120, 23})) << "unstyled arrows are 16 square";
  EXPECT_EQ(bar.TrackLength(), 120 - 3 * 16);
  bar.SetKind(sbVertical);
  EXPECT_EQ(bar.GetBoundsRect(), (TD2DRect{0, 0, 30, 120}));
}

// A styled vertical bar at (100, 100), 13 x 100, on an active form; the
// thumb starts at 12..33 and may travel 43 pixels.
struct BarDesk : TWidgetDesk {
  Borders b;
  TD2DScrollBar* bar = new TD2DScrollBar(nullptr, nullptr, nullptr);
  std::vector<int32_t> changes;
  explicit BarDesk(int32_t Height = 100) {
    bar->SetKind(sbVertical);
    bar->SetBounds(100, 100, 13, Height);
    bar->ApplyStyle(StyleOf(b));
    bar->SetParent(form);
    bar->OnChange = [this](TD2DControl*) { changes.push_back(bar->Position()); };
  }
};

TEST(D2DScrollBar, ArrowsPressesAndDrags) {
  using Step = std::function<void(BarDesk&)>;
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> changes;
    int32_t height = 100;
  } rows[] = {
      {"increment arrow", {[](BarDesk& d) { d.Click(106, 195); }, [](BarDesk& d) { d.Click(106, 195); }}, {1, 2}},
      {"second decrement arrow", {[](BarDesk& d) { d.bar->SetPosition(5); }, [](BarDesk& d) { d.Click(106, 180); }},
       {5, 4}},
      {"decrement at the start changes nothing", {[](BarDesk& d) { d.Click(106, 105); }}, {}},
      {"press below the thumb: one large step per press",
       {[](BarDesk& d) { d.Press(106, 150); }, [](BarDesk& d) { d.Frame(); }, [](BarDesk& d) { d.Release(106, 150); }},
       {10}},
      {"press above the thumb",
       {[](BarDesk& d) { d.bar->SetPosition(50); }, [](BarDesk& d) { d.Click(106, 120); }},
       {50, 40}},
      // 10 of 43 pixels is 23.26 of 100.
      {"drag the thumb", {[](BarDesk& d) { d.Drag(106, 120, 106, 130); }}, {23}},
      {"drag past the end clamps", {[](BarDesk& d) { d.Drag(106, 120, 106, 300); }}, {100}},
      {"drag back over the start",
       {[](BarDesk& d) { d.bar->SetPosition(60); }, [](BarDesk& d) { d.Drag(106, 150, 106, 20); }},
       {60, 0}},
      {"disabled: nothing",
       {[](BarDesk& d) { d.bar->SetEnabled(false); }, [](BarDesk& d) { d.Click(106, 150); },
        [](BarDesk& d) { d.Drag(106, 120, 106, 130); }},
       {}},
      // 40 high: a track of 4 under a thumb of at least 13.
      {"a thumb that fills the track does not move",
       {[](BarDesk& d) { d.Drag(106, 114, 106, 130); }, [](BarDesk& d) { d.Drag(106, 114, 106, 90); }},
       {},
       40},
      {"range 0: the thumb does not move",
       {[](BarDesk& d) { d.bar->SetParams(0, 0, 0); }, [](BarDesk& d) { d.Drag(106, 120, 106, 150); }},
       {},
       100},
  };
  for (const Row& r : rows) {
    BarDesk d(r.height);
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.changes, r.changes) << r.name;
    EXPECT_FALSE(d.bar->Dragging()) << r.name;
  }
}

}  // namespace
