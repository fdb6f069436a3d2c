// Gradients and progress bars: colours interpolated between stops against
// values worked out by hand (0.5 between black and white gives
// 0x80808080), and the bands and segments of continuous and segmented bars
// in both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overlaygui/d2d_progress_bar.h"
#include "overlaygui/d2d_test_support.h"

namespace {

// Each row builds a fresh gradient and compares one packed colour exactly, so a change of rounding
// shows up as a failure. In the row with separate channels, 0.25 lies half way between the stops
// at 0 and 0.5: green goes from 0x20 to 0xA0 and gives 0x60, while alpha averages to 127.5 and
// gives 0x80.
TEST(D2DGradient, ColourAtAPosition) {
  struct Stop {
    uint32_t color;
    float pos;
  };
  struct Row {
    const char* name;
    std::vector<Stop> stops;
    float at;
    uint32_t color;
  } rows[] = {
      {"no stops", {}, 0.5f, 0xFFFFFFFFu},
      {"one stop", {{0x12345678u, 0.3f}}, 0.9f, 0x12345678u},
      // 127.5 rounds to 128, half to even.
      {"half way from transparent black to white", {{0x00000000u, 0}, {0xFFFFFFFFu, 1}}, 0.5f, 0x80808080u},
      {"a quarter: 63.75", {{0x00000000u, 0}, {0xFFFFFFFFu, 1}}, 0.25f, 0x40404040u},
      {"at the first stop", {{0x00000000u, 0}, {0xFFFFFFFFu, 1}}, 0.0f, 0x00000000u},
      {"at the last stop", {{0x00000000u, 0}, {0xFF0000FFu, 1}}, 1.0f, 0xFF0000FFu},
      {"past the last stop", {{0x00000000u, 0}, {0xFF0000FFu, 0.6f}}, 0.7f, 0xFFFFFFFFu},
      {"channels apart", {{0xFF102030u, 0}, {0x00F0A0D0u, 0.5f}, {0xFF000000u, 1}}, 0.25f, 0x80806080u},
      {"two stops at one position", {{0xFFFF0000u, 0.5f}, {0xFF0000FFu, 0.5f}}, 0.5f, 0xFF0000FFu},
      {"before the first stop: clamped", {{0xFF000000u, 0.2f}, {0xFFFFFFFFu, 0.8f}}, 0.0f, 0xFF000000u},
  };
  for (const Row& r : rows) {
    TD2DGradient g;
    for (const Stop& s : r.stops) g.AddStop(s.color, s.pos);
    EXPECT_EQ(g.GetColorAt(r.at), r.color) << r.name << std::hex << " got " << g.GetColorAt(r.at);
  }
  // 0.75 has an exact float form, so the position can be compared for equality after its trip
  // through the list.
  TD2DGradient g;
  g.AddStop(0xAB, 0.75f);
  EXPECT_EQ(g.GetStop(0).Color, 0xABu);
  EXPECT_EQ(g.GetStop(0).Position, 0.75f);
  EXPECT_EQ(g.GetStop(5).Color, 0u) << "no stop there";
}

// One bar quad reduced to its edges and two side colours, so the expected rows need not depend on
// the order of the six vertices.
struct Quad {
  float left, top, right, bottom;
  uint32_t first, last;  // colours of the left/top and right/bottom side
  bool operator==(const Quad&) const = default;
};

// The quads of a bar, in whole pixels (the builders' half-pixel shift
// undone).
std::vector<Quad> QuadsOf(const TD2DProgressBar& b, bool vertical) {
  std::vector<Quad> out;
  const std::vector<TD2DVertex>& v = b.BarVertices();
  for (size_t i = 0; i + 6 <= v.size(); i += 6) {
    // Starts inverted, so that the first vertex sets all four edges.
    Quad q{1e9f, 1e9f, -1e9f, -1e9f, 0, 0};
    for (size_t k = i; k < i + 6; ++k) {
      q.left = std::min(q.left, v[k].x + 0.5f), q.right = std::max(q.right, v[k].x + 0.5f);
      q.top = std::min(q.top, v[k].y + 0.5f), q.bottom = std::max(q.bottom, v[k].y + 0.5f);
    }
    // Needs a second pass, since a vertex can be assigned to a side only once the extremes are
    // known. Exact comparison works because the edges came from the same expression on the same
    // vertices.
    for (size_t k = i; k < i + 6; ++k) {
      const float c = vertical ? v[k].y + 0.5f : v[k].x + 0.5f;
      if (c == (vertical ? q.top : q.left)) q.first = v[k].color;
      if (c == (vertical ? q.bottom : q.right)) q.last = v[k].color;
    }
    out.push_back(q);
  }
  return out;
}

// Expected quads are in pixels from the control's corner, right and bottom exclusive. The
// one-pixel margins make the filled area start at 1 and end at 101 along the bar's direction.
// Vertical bars grow from 101 upwards, so their first quad is the lowest one.
TEST(D2DProgressBar, BandsAndSegments) {
  constexpr uint32_t Bar = 0xFF000080u, K = 0xFF000000u, W = 0xFFFFFFFFu;
  struct Row {
    const char* name;
    uint8_t orientation;
    bool segmented;
    int32_t segments, position, max;
    std::vector<std::pair<uint32_t, float>> stops;
    // Listed in the order BuildBars emits them, since the vectors are compared element by element;
    // a bar that draws nothing expects an empty list.
    std::vector<Quad> quads;
  } rows[] = {
      {"at Min: nothing", pbHorizontal, false, 10, 0, 100, {}, {}},
      {"below Min: nothing", pbHorizontal, false, 10, -5, 100, {}, {}},
      {"half, no gradient", pbHorizontal, false, 10, 50, 100, {}, {{1, 1, 51, 11, Bar, Bar}}},
      {"above Max fills the bar", pbHorizontal, false, 10, 300, 100, {}, {{1, 1, 101, 11, Bar, Bar}}},
      {"one stop: plain bar", pbHorizontal, false, 10, 50, 100, {{K, 0}}, {{1, 1, 51, 11, Bar, Bar}}},
      {"two stops, half", pbHorizontal, false, 10, 50, 100, {{K, 0}, {W, 1}},
       {{1, 1, 51, 11, K, 0xFF808080u}}},
      // The rest of the bar past the last stop stays background.
      {"last stop below the position", pbHorizontal, false, 10, 100, 100, {{K, 0}, {W, 0.3f}, {K, 0.6f}},
       {{1, 1, 31, 11, K, W}, {31, 1, 61, 11, W, K}}},
      {"vertical, a quarter from the bottom", pbVertical, false, 10, 25, 100, {},
       {{1, 76, 101, 101, Bar, Bar}}},
      {"vertical, two stops: the start colour at the bottom", pbVertical, false, 10, 100, 100, {{K, 0}, {W, 1}},
       {{1, 1, 101, 101, W, K}}},
      // 101 / 10 rounds to 10: segments of 9 with a gap of 1.
      {"segmented, horizontal", pbHorizontal, true, 10, 30, 100, {},
       {{2, 1, 11, 11, Bar, Bar}, {12, 1, 21, 11, Bar, Bar}, {22, 1, 31, 11, Bar, Bar}}},
      {"segmented, gradient colours per segment", pbHorizontal, true, 2, 100, 100, {{K, 0}, {W, 1}},
       {{2, 1, 51, 11, K, K}, {52, 1, 101, 11, 0xFF808080u, 0xFF808080u}}},
      {"segmented, vertical", pbVertical, true, 4, 50, 100, {},
       {{1, 77, 101, 101, Bar, Bar}, {1, 52, 101, 76, Bar, Bar}}},
      // Fewer than one segment counts as one.
      {"no segments", pbHorizontal, true, 0, 80, 100, {}, {{2, 1, 102, 11, Bar, Bar}}},
      {"fifty segments on fifty units: each unit lights one", pbHorizontal, true, 50, 3, 50, {},
       {{2, 1, 3, 11, Bar, Bar}, {4, 1, 5, 11, Bar, Bar}, {6, 1, 7, 11, Bar, Bar}}},
  };
  for (const Row& r : rows) {
    // Null device pointers are enough here, because BuildBars only computes vertices and leaves
    // drawing to Paint.
    TD2DProgressBar b(nullptr, nullptr, nullptr);
    // Both sizes leave 100 pixels inside the margins along the fill, so with Max at 100 one unit
    // of position is one pixel of a continuous bar.
    if (r.orientation == pbVertical)
      b.SetBounds(0, 0, 102, 102);
    else
      b.SetBounds(0, 0, 102, 12);
    // The order of these assignments does not matter: they are plain fields, read together when
    // BuildBars runs. Min stays at its default of 0.
    b.Orientation = r.orientation;
    b.Segmented = r.segmented;
    b.SegmentCount = r.segments;
    b.Position = r.position;
    b.Max = r.max;
    // Stops go in as the row lists them, so a row must list them by rising position.
    for (auto [c, p] : r.stops) b.Gradient.AddStop(c, p);
    b.BuildBars(0, 0);
    EXPECT_EQ(QuadsOf(b, r.orientation == pbVertical), r.quads) << r.name;
  }
}

TEST(D2DProgressBar, CaptionCentred) {
  // The spy font records its text calls as strings, so position and colour can be checked without
  // rendering glyphs.
  TWithSpyFont<TD2DProgressBar> b;
  b.SetBounds(0, 0, 102, 12);
  EXPECT_EQ(b.Margins(), (TD2DRect{1, 1, 1, 1}));
  // An origin away from zero shows that the caption's place includes the offset passed to Paint.
  b.Paint(10, 20);
  EXPECT_TRUE(b.Spy->Calls.empty()) << "no caption, no text";
  b.Caption = "50%";
  b.Paint(10, 20);
  // The text starts 39 pixels right of the origin and 1 below it, half of the space left over in
  // 102 by 12, and uses the default opaque white.
  EXPECT_EQ(b.Spy->Calls, (std::vector<std::string>{"Text FFFFFFFF 49 21 50%"}));
}

}  // namespace
