// Track bars: thumb placement and ticks worked out by hand, the setters'
// clamping and events, and drags and clicks on a desktop, including a bar
// whose Max equals its Min.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "overlaygui/d2d_track_bar.h"
#include "overlaygui/d2d_widget_desk.h"

namespace {

TTrackBarStyle Style() {
  TTrackBarStyle s;
  s.Margins = {5, 0, 5, 0};
  s.Color = 0x11111111u;
  s.TickColor = 0xFF00FF00u;
  s.TrackColor = 0xFF0000FFu;
  s.Cursor = 3006;
  s.ThumbWidth = 10;
  s.ThumbHeight = 12;
  return s;
}

TEST(D2DTrackBar, ThumbFollowsThePosition) {
  struct Row {
    const char* name;
    uint8_t orientation;
    int32_t position, min, max;
    TD2DPoint thumb;
  } rows[] = {
      // 100 track pixels for 100 units; the thumb's centre on the point.
      {"horizontal start", tbHorizontal, 0, 0, 100, {0, 4}},
      {"horizontal middle", tbHorizontal, 50, 0, 100, {50, 4}},
      {"horizontal end", tbHorizontal, 100, 0, 100, {100, 4}},
      // 0.5 units per pixel: 37.5 rounds to 38.
      {"a range of 200", tbHorizontal, 75, 0, 200, {38, 4}},
      {"below Min clamps", tbHorizontal, -40, 0, 100, {0, 4}},
      {"above Max clamps", tbHorizontal, 400, 0, 100, {100, 4}},
      // Max equal to Min: the thumb stays at the start.
      {"no range", tbHorizontal, 5, 5, 5, {0, 4}},
      // Vertical bars have Max at the top; 20 high, no margins in y.
      {"vertical Max", tbVertical, 100, 0, 100, {50, -6}},
      {"vertical Min", tbVertical, 0, 0, 100, {50, 14}},
      {"vertical no range", tbVertical, 3, 3, 3, {50, -6}},
  };
  for (const Row& r : rows) {
    TD2DTrackBar t(nullptr, nullptr, nullptr);
    t.SetBounds(0, 0, 110, 20);
    t.SetOrientation(r.orientation);
    t.ApplyStyle(Style());
    t.SetParams(r.position, r.min, r.max);
    EXPECT_EQ(t.Position(), std::clamp(r.position, r.min, r.max)) << r.name;
    EXPECT_EQ(t.Thumb->Left(), r.thumb.X) << r.name;
    EXPECT_EQ(t.Thumb->Top(), r.thumb.Y) << r.name;
    EXPECT_EQ(t.Thumb->Width(), 10) << r.name;
    t.UpdateVertices(0, 0);  // no division by the empty range
    for (const TD2DVertex& v : t.TickVertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << r.name;
  }
}

TEST(D2DTrackBar, TicksSpreadOverTheTrackLessTheThumb) {
  TD2DTrackBar t(nullptr, nullptr, nullptr);
  t.SetBounds(0, 0, 110, 20);
  t.ApplyStyle(Style());
  t.UpdateVertices(10, 30);
  // Eleven ticks from 10 + 5 + 5 in steps of 90 / 10, 4 long at the bottom.
  const std::vector<TD2DVertex>& v = t.TickVertices();
  ASSERT_EQ(v.size(), 22u);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(v[2 * i].x, 20.0f + 9 * i) << i;
    EXPECT_EQ(v[2 * i].y, 46.0f);
    EXPECT_EQ(v[2 * i + 1].y, 50.0f);
    EXPECT_EQ(v[2 * i].color, 0xFF00FF00u);
  }
  // The track is narrowed by the tick length.
  const TD2DVertex* b = t.BarVertices();
  float top = 1e9f, bottom = -1e9f;
  for (int i = 6; i < 12; ++i) top = std::min(top, b[i].y), bottom = std::max(bottom, b[i].y);
  EXPECT_EQ(bottom - top, 16.0f);
  EXPECT_EQ(b[6].color, 0xFF0000FFu);
  EXPECT_EQ(b[0].color, 0x11111111u);
  for (float step : {0.0f, -2.0f}) {
    t.SetTickStep(step);
    t.UpdateVertices(0, 0);
    EXPECT_TRUE(t.TickVertices().empty()) << step;
  }
  t.SetTickStep(1e-6f);  // far more ticks than pixels: bounded
  t.UpdateVertices(0, 0);
  EXPECT_LE(t.TickVertices().size(), 2u * 4097);
}

TEST(D2DTrackBar, SettersAndEvents) {
  TWidgetDesk d;
  TD2DTrackBar* t = nullptr;
  std::vector<int32_t> changes;
  CreateD2DTrackBarEx(t, d.form, 100, 100, 110, 20, tbHorizontal,
                      [&](TD2DControl*) { changes.push_back(t->Position()); }, 25, Style());
  EXPECT_EQ(t->TickStep(), 25.0f);
  EXPECT_EQ(t->Cursor(), 3006);
  t->SetParams(30, 0, 100);
  t->SetPosition(30);
  t->SetPosition(60);
  t->SetMax(40);  // below the position: the position follows
  t->SetMax(80);
  EXPECT_EQ(changes, (std::vector<int32_t>{60, 40}));
  EXPECT_TRUE(t->ControlOptions() & coFocusable);
  EXPECT_TRUE(t->TabStop());
}

// A bar at (100, 100) of 110 x 20, margins 5, range 0 to 100: one unit per
// pixel; the thumb's centre at 105 + position.
struct TrackDesk : TWidgetDesk {
  TD2DTrackBar* bar = nullptr;
  std::vector<int32_t> changes;
  TrackDesk() {
    CreateD2DTrackBar(bar, form, 100, 100, 110, 20, tbHorizontal, Style());
    bar->OnChange = [this](TD2DControl*) { changes.push_back(bar->Position()); };
  }
};

TEST(D2DTrackBar, DragsAndClicks) {
  using Step = std::function<void(TrackDesk&)>;
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> changes;
  } rows[] = {
      {"drag the thumb 20 to the right", {[](TrackDesk& d) { d.Drag(105, 110, 125, 110); }}, {20}},
      {"drag in steps follows the pointer",
       {[](TrackDesk& d) {
         d.Press(105, 110);
         for (int x = 110; x <= 130; x += 10) d.Send(WM_MOUSEMOVE, x, 110, MK_LBUTTON);
         d.Release(130, 110);
       }},
       {5, 15, 25}},
      {"drag past the end clamps",
       {[](TrackDesk& d) {
         d.Press(105, 110);
         d.Send(WM_MOUSEMOVE, 400, 110, MK_LBUTTON);
         d.Send(WM_MOUSEMOVE, 380, 110, MK_LBUTTON);  // back, but not over the press point
         d.Release(380, 110);
       }},
       {100}},
      {"a click on the track without ClickToPosition", {[](TrackDesk& d) { d.Click(165, 110); }}, {}},
      {"a click on the track with ClickToPosition",
       {[](TrackDesk& d) { d.bar->ClickToPosition = true; }, [](TrackDesk& d) { d.Click(165, 110); }}, {60}},
      {"disabled: no drag",
       {[](TrackDesk& d) { d.bar->SetEnabled(false); }, [](TrackDesk& d) { d.Drag(105, 110, 125, 110); }}, {}},
      {"no range: a drag does nothing",
       {[](TrackDesk& d) { d.bar->SetParams(0, 0, 0); }, [](TrackDesk& d) { d.Drag(105, 110, 125, 110); }}, {}},
  };
  for (const Row& r : rows) {
    TrackDesk d;
    for (const Step& s : r.steps) s(d);
    EXPECT_EQ(d.changes, r.changes) << r.name;
    EXPECT_FALSE(d.bar->ThumbDragging()) << r.name;
  }
}

}  // namespace
