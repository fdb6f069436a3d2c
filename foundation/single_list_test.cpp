/*
 * Checks the float list in two halves: range statistics are compared with values worked out by
 * hand, and the drawing methods are checked through a canvas that records calls as text. Because
 * the recorded calls are compared in order, a drawing test pins the pen, the sequence of moves and
 * lines, and the rounding of every pixel. Several tests preset their output variables with
 * impossible or distinctive values, so that an output left unwritten, or one written when it
 * should not be, shows up.
 */
#include "foundation/single_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Appends in the order given, so in an unsorted list the position in the braces is the index the
// tests expect.
void Fill(TSingleList& list, std::initializer_list<float> values) {
  for (float v : values) list.AddValue(v);
}

// Records the drawing calls as text: "pen <colour> <width>", "move x y",
// "line x y".
class TRecordingCanvas : public TGraphCanvas {
 public:
  // One entry per call, in call order; the tests compare the whole vector or pick entries by
  // position, where 0 is the pen and 1 the first move.
  std::vector<std::string> Ops;
  // The colour is written in decimal, so 0xFF appears as 255 and 0xFF0000 as 16711680.
  void SetPen(uint32_t Color, int32_t Width) override {
    Ops.push_back("pen " + std::to_string(Color) + " " + std::to_string(Width));
  }
  void MoveTo(int32_t X, int32_t Y) override { Ops.push_back("move " + std::to_string(X) + " " + std::to_string(Y)); }
  void LineTo(int32_t X, int32_t Y) override { Ops.push_back("line " + std::to_string(X) + " " + std::to_string(Y)); }
};

}  // namespace

TEST(SingleList, ExtremesKeepTheFirstOfEqualValues) {
  TSingleList list;
  Fill(list, {3, -7, 5, -7, 5, 2});
  struct Case {
    int32_t start, count;
    float min;
    int32_t minIndex;
    float max;
    int32_t maxIndex;
    float maxAbs;
    int32_t maxAbsIndex;
  };
  // Indices refer to the whole list, not the range. The second row covers items 2 to 4 (5, -7, 5):
  // the maximum 5 occurs at 2 and 4 and answers 2, and the largest magnitude is the 7 of item 3.
  const Case cases[] = {
      {0, 6, -7, 1, 5, 2, 7, 1},
      {2, 3, -7, 3, 5, 2, 7, 3},
      {4, 2, 2, 5, 5, 4, 5, 4},
      {5, 1, 2, 5, 2, 5, 2, 5},
  };
  for (const Case& c : cases) {
    float value = 0;
    // No search can answer -9, so an index that is never written fails the first check.
    int32_t index = -9;
    list.Min(c.start, c.count, value, index);
    EXPECT_EQ(value, c.min) << c.start;
    EXPECT_EQ(index, c.minIndex) << c.start;
    list.Max(c.start, c.count, value, index);
    EXPECT_EQ(value, c.max) << c.start;
    EXPECT_EQ(index, c.maxIndex) << c.start;
    list.MaxAbs(c.start, c.count, value, index);
    EXPECT_EQ(value, c.maxAbs) << c.start;
    EXPECT_EQ(index, c.maxAbsIndex) << c.start;
  }
}

TEST(SingleList, MeanSumsInExtendedPrecision) {
  TSingleList list;
  // In single precision 1e8 + 1 is 1e8 and the mean would come out 0.
  Fill(list, {1e8f, 1, -1e8f, 2, 3});
  float mean = 0;
  list.Mean(0, 3, mean);
  // The wider sum keeps the 1, and 1 / 3 is rounded to float once, at the end, which allows an
  // exact comparison.
  EXPECT_EQ(mean, 1.0f / 3.0f);
  list.Mean(3, 2, mean);
  EXPECT_EQ(mean, 2.5f);
}

TEST(SingleList, StatisticsGivesPopulationDeviation) {
  TSingleList list;
  // The textbook sample: mean 5, population standard deviation 2.
  Fill(list, {2, 4, 4, 4, 5, 5, 7, 9});
  int32_t minIndex = -1, maxIndex = -1;
  float min = 0, max = 0, mean = 0, deviation = 0;
  // The squared distances from 5 are 9, 1, 1, 1, 0, 0, 4 and 16; their sum 32 over 8 items is 4,
  // whose root is 2. Dividing by 7 would be the sample deviation instead.
  list.Statistics(0, 8, true, minIndex, maxIndex, min, max, mean, deviation);
  EXPECT_EQ(minIndex, 0);
  EXPECT_EQ(maxIndex, 7);
  EXPECT_EQ(min, 2.0f);
  EXPECT_EQ(max, 9.0f);
  EXPECT_EQ(mean, 5.0f);
  EXPECT_EQ(deviation, 2.0f);
  // A sub-range answers indices in the whole list: 4 5 5 7 has mean 5.25
  // and deviation sqrt(1.1875).
  list.Statistics(3, 4, true, minIndex, maxIndex, min, max, mean, deviation);
  EXPECT_EQ(minIndex, 3);
  EXPECT_EQ(maxIndex, 6);
  EXPECT_EQ(mean, 5.25f);
  // Unlike the exact values above, sqrt(1.1875) has no finite binary form, so a few units in the
  // last place are tolerated.
  EXPECT_FLOAT_EQ(deviation, 1.0897247f);
}

TEST(SingleList, StatisticsOfEqualValues) {
  TSingleList list;
  Fill(list, {3, 3, 3});
  int32_t minIndex = -1, maxIndex = -1;
  // 42 cannot result from equal values, so it tells "not written" apart from a computed 0.
  float min = 0, max = 0, mean = 0, deviation = 42;
  list.Statistics(0, 3, false, minIndex, maxIndex, min, max, mean, deviation);
  EXPECT_EQ(deviation, 42.0f);  // left alone without WithDeviation
  list.Statistics(0, 3, true, minIndex, maxIndex, min, max, mean, deviation);
  EXPECT_EQ(deviation, 0.0f);
  // Both indices stay at the start of the range because only a strictly smaller or larger value
  // replaces the current extreme.
  EXPECT_EQ(minIndex, 0);
  EXPECT_EQ(maxIndex, 0);
  EXPECT_EQ(mean, 3.0f);
}

TEST(SingleList, RangesOutsideTheListRaise) {
  TSingleList list;
  Fill(list, {1, 2, 3, 4});
  float value = 7;
  int32_t index = 7;
  struct Case {
    int32_t start, count;
  };
  // With 4 items a range passes when neither number is negative and start <= 4 - count. {3, 2}
  // fails as 3 > 2, and {5, 0} fails as 5 > 4 although it is empty. Mean must also raise
  // EListError there, so the range check comes before the check for an empty range.
  for (const Case& c : {Case{-1, 2}, Case{0, 5}, Case{3, 2}, Case{5, 0}, Case{0, -1}}) {
    EXPECT_THROW(list.Min(c.start, c.count, value, index), EListError) << c.start << " " << c.count;
    EXPECT_THROW(list.Mean(c.start, c.count, value), EListError) << c.start << " " << c.count;
  }
  // Start 4 with count 0 is still valid, just past the last item: the index becomes -1 and value
  // keeps its 7.
  list.Max(4, 0, value, index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(value, 7.0f);
  EXPECT_THROW(list.Mean(2, 0, value), EInvalidOp);
}

TEST(SingleList, ScaleAndItemAccess) {
  TSingleList list;
  Fill(list, {1, -2.5f, 0});
  list.Scale(2);
  // Set after scaling, so the 9 is stored as it is and not doubled.
  list.SetItem(2, 9);
  EXPECT_EQ(list.GetItem(0), 2.0f);
  EXPECT_EQ(list.GetItem(1), -5.0f);
  EXPECT_EQ(list.GetItem(2), 9.0f);
}

TEST(SingleList, SortsAndStreamsAsFloats) {
  TSingleList list;
  Fill(list, {0.5f, -1, 0.25f});
  // Sorting rearranges the items already present, giving -1, 0.25, 0.5; descending then reverses
  // them, which leaves 0.25 at index 1.
  list.SetSorted(true);
  EXPECT_EQ(list[0], -1.0f);
  EXPECT_EQ(list[2], 0.5f);
  list.SetDescending(true);
  EXPECT_EQ(list[0], 0.5f);
  EXPECT_EQ(list.IndexOfValue(0.25f), 1);
}

TEST(SingleListDrawing, Graphs) {
  struct Case {
    const char* what;
    std::vector<float> values;
    TGraphRect rect;
    int32_t first, last;
    float min, max;
    std::vector<std::string> ops;
  };
  // In "plain" the value 5 lies (10 - 5) x 5 = 25 pixels below the top, at y 45. "one item" has a
  // span of 0, so its x stays at Left. The last four cases expect no calls at all, not even the
  // pen, because the range and rectangle are checked first.
  const Case cases[] = {
      // Horizontal scale 100/3, vertical scale 5; max at the top.
      {"plain", {0, 10, 5, 10}, {10, 20, 110, 70}, 0, 3, 0, 10,
       {"pen 255 2", "move 10 70", "line 43 20", "line 77 45", "line 110 20"}},
      // x = Left + round(i x 2.5): the offset alone is rounded, ties to even.
      {"ties", {1, 1, 1}, {1, 0, 6, 10}, 0, 2, 0, 2, {"pen 255 2", "move 1 5", "line 3 5", "line 6 5"}},
      // The scale comes from the range as given (-2..5, 10 a step); the
      // drawn items are clamped to 0..3.
      {"clamped", {1, 1, 1, 2}, {0, 0, 70, 10}, -2, 5, 0, 2,
       {"pen 255 2", "move 20 5", "line 30 5", "line 40 5", "line 50 0"}},
      {"flat", {1, 2}, {0, 0, 10, 7}, 0, 1, 3, 3, {"pen 255 2", "move 0 3", "line 10 3"}},
      {"one item", {4, 8}, {5, 0, 10, 10}, 1, 1, 0, 10, {"pen 255 2", "move 5 2"}},
      {"first beyond count", {1, 2}, {0, 0, 10, 10}, 2, 5, 0, 1, {}},
      {"last below zero", {1, 2}, {0, 0, 10, 10}, -3, -1, 0, 1, {}},
      {"no width", {1, 2}, {5, 0, 5, 10}, 0, 1, 0, 1, {}},
      {"no height", {1, 2}, {0, 4, 10, 4}, 0, 1, 0, 1, {}},
  };
  for (const Case& c : cases) {
    TSingleList list;
    for (float v : c.values) list.AddValue(v);
    TRecordingCanvas canvas;
    list.DrawGraph(canvas, c.rect, c.first, c.last, c.min, c.max, 0xFF, 2);
    EXPECT_EQ(canvas.Ops, c.ops) << c.what;
  }
}

TEST(SingleListDrawing, GraphStepsAtFiveItemsAPixel) {
  TSingleList list;
  // The expected y of 5 relies on the new items being 0: from -1 to 1 over 10 pixels, zero falls
  // in the middle.
  list.SetCount(1001);
  TRecordingCanvas canvas;
  // 1000 items over 10 pixels: every 20th item after the first.
  list.DrawGraph(canvas, {0, 0, 10, 10}, 0, 1000, -1, 1, 0, 1);
  // The step is 1000 / (10 x 5) = 20, so items 1, 21, ... 981 give 50 lines; the pen and the move
  // make 52.
  ASSERT_EQ(canvas.Ops.size(), 52u);
  EXPECT_EQ(canvas.Ops[1], "move 0 5");
  EXPECT_EQ(canvas.Ops[2], "line 0 5");    // item 1
  EXPECT_EQ(canvas.Ops[3], "line 0 5");    // item 21: round(0.21)
  EXPECT_EQ(canvas.Ops[51], "line 10 5");  // item 981: round(9.81)
}

TEST(SingleListDrawing, Bars) {
  struct Case {
    const char* what;
    std::vector<float> values;
    TGraphRect rect;
    float min, max;
    std::vector<std::string> ops;
  };
  // An item sits at the middle of its bar, so the first bar is only half as wide and the last
  // reaches half a step past Right: 15 in "two bars", where Right is 10. In "ties" both edges of
  // the second bar round to 2, leaving it without width.
  const Case cases[] = {
      // Half a step is 5 pixels; each bar closes down to the bottom.
      {"two bars", {2, 4}, {0, 0, 10, 10}, 0, 4,
       {"pen 16711680 1", "move 0 5", "line 5 5", "line 5 10", "line 5 0", "line 15 0", "line 15 10"}},
      // x + half rounded as a whole, ties to even: 1.5 -> 2, 2.5 -> 2, 3.5 -> 4.
      {"ties", {1, 1, 1}, {1, 0, 3, 10}, 0, 2,
       {"pen 16711680 1", "move 1 5", "line 2 5", "line 2 10", "line 2 5", "line 2 5", "line 2 10", "line 2 5",
        "line 4 5", "line 4 10"}},
      {"flat", {1, 2}, {0, 2, 8, 10}, 1, 1, {"pen 16711680 1", "move 0 6", "line 8 6"}},
  };
  for (const Case& c : cases) {
    TSingleList list;
    for (float v : c.values) list.AddValue(v);
    TRecordingCanvas canvas;
    list.DrawBars(canvas, c.rect, 0, list.Count() - 1, c.min, c.max, 0xFF0000, 1);
    EXPECT_EQ(canvas.Ops, c.ops) << c.what;
  }
}

TEST(SingleListDrawing, DegenerateValuesDrawWithoutOverflow) {
  TSingleList list;
  Fill(list, {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f});
  TRecordingCanvas canvas;
  list.DrawGraph(canvas, {0, 0, 100, 100}, 0, 2, 0, 1, 0, 1);
  // The span of this range, 4294967294, does not fit in 32 bits, and the tiny value range makes
  // the vertical scale enormous; only items 0 to 2 are drawn.
  list.DrawBars(canvas, {0, 0, 100, 100}, INT32_MIN + 1, INT32_MAX, -1e-30f, 1e-30f, 0, 1);
  // Only the number of calls is checked, not the clamped coordinates. The graph makes a pen, a
  // move and 2 lines; the bars make a pen, a move, 2 lines for the first item and 3 for each of
  // the other two.
  EXPECT_EQ(canvas.Ops.size(), 4u + 10u);
}
