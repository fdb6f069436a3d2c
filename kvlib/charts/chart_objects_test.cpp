// Bitmaps and the chart metadata objects.
#include <gtest/gtest.h>

#include <cmath>

#include "kvlib/charts/bmp.h"
#include "kvlib/charts/chart_metadata.h"
#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

TEST(Bmp, SizesBoundsAndRows) {
  CBmp32 empty;
  // A zero side is accepted: the height is kept, but there is no pixel memory to point to.
  empty.SetSize(0, 10);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 10);
  EXPECT_EQ(empty.GetBits(), nullptr);
  CBmp32 tile(256, 256);
  SRectDbl b;
  // Pixel centres lie on whole numbers, so 256 columns span -0.5 to 255.5.
  tile.GetBounds(b);
  EXPECT_EQ(b.x1, -0.5);
  EXPECT_EQ(b.x2, 255.5);
  // A negative height is how a Windows DIB header marks rows stored from the top down.
  EXPECT_EQ(tile.Description().Height, -256);
  CBmp16 odd(7, 3);
  // Seven 16-bit pixels take 14 bytes, and rows are padded to a multiple of four, hence 16.
  EXPECT_EQ(odd.RowPitch(), 7 * 2 + 2);
  EXPECT_EQ(odd.Description().Masks[0], 0x7C00u);
  EXPECT_THROW(tile.LoadBmp("x"), EException);
  SRectInt r{};
  EXPECT_THROW(tile.DrawText("text", r, nullptr, 0, 0, 0), EException);
  // The same arguments with an empty text must not raise.
  tile.DrawText("", r, nullptr, 0, 0, 0);
}

TEST(Bmp, BlendAndCoverage) {
  // Source alpha 0x80 is 128 of 255, so red becomes 128, the target's blue keeps 127, and the
  // result is the opaque 0xFF80007F.
  EXPECT_EQ(BlendPixel(0x80FF0000u, 0xFF0000FFu), 0xFF000000u | (128u * 255 / 255) << 16 | (127u * 255 / 255));
  EXPECT_EQ(BlendPixel(0x00FFFFFFu, 0x11223344u), 0x11223344u);
  // Half coverage truncates to 127 of 255, which the 0.7 power lifts to an alpha of 157.
  EXPECT_EQ(CoverageColour(0xFF123456u, 0.5) >> 24, uint32_t(std::lround(255 * std::pow(127 / 255.0, 0.7))));
}

TEST(Bmp, DrawToCopiesKeyedAndScales) {
  CBmp32 src(4, 4), dst(8, 8);
  // The low bits hold y * 4 + x, so a copied value tells which source pixel it came from; column 1
  // gets alpha 0 for the keyed case.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.GetScanLine(y)[x] = (x == 1 ? 0u : 0xFF000000u) | uint32_t(y * 4 + x);
  dst.Fill(0xFFEEEEEEu);
  // The target box covers pixels 2 to 5 at scale one, so target (3, 2) takes the transparent
  // source (1, 0) and target (5, 5) takes source (3, 3), value 15.
  src.DrawTo(dst, {1.5, 1.5, 5.5, 5.5}, {-0.5, -0.5, 3.5, 3.5}, bmKeyed);
  EXPECT_EQ(dst.Pixel(2, 2), 0xFF000000u);
  EXPECT_EQ(dst.Pixel(3, 2), 0xFFEEEEEEu) << "alpha 0 leaves the target";
  EXPECT_EQ(dst.Pixel(5, 5), 0xFF00000Fu);
  // Doubling: target column k takes source column floor(k / 2).
  CBmp32 big(8, 8);
  src.DrawTo(big, {-0.5, -0.5, 7.5, 7.5}, {-0.5, -0.5, 3.5, 3.5}, bmCopy);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(big.Pixel(x, y), src.Pixel(x / 2, y / 2));
  // Clipped at the target's left edge: the source moves by the same share.
  CBmp32 clip(4, 4);
  // Eight target columns share four source columns and two of the eight are cut off, so target
  // column 0 is the third and takes source column 1.
  src.DrawTo(clip, {-2.5, -0.5, 5.5, 7.5}, {-0.5, -0.5, 3.5, 3.5}, bmCopy);
  EXPECT_EQ(clip.Pixel(0, 0), src.Pixel(1, 0));
}

// Reference projective map from the quad's corners to the unit square by
// solving the eight equations directly.
void Solve(const SCoord2DDbl* q, double h[9]) {
  // Two rows per corner, from u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) multiplied out, and the
  // same for v; column 8 is the right-hand side.
  double a[8][9] = {};
  const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    double x = q[i].x, y = q[i].y;
    double r1[9] = {x, y, 1, 0, 0, 0, -u[i] * x, -u[i] * y, u[i]};
    double r2[9] = {0, 0, 0, x, y, 1, -v[i] * x, -v[i] * y, v[i]};
    std::copy(r1, r1 + 9, a[2 * i]);
    std::copy(r2, r2 + 9, a[2 * i + 1]);
  }
  // Gauss-Jordan elimination. The largest entry is swapped in as pivot because a corner at the
  // origin puts zeros in its rows, and the plain order would divide by zero.
  for (int c = 0; c < 8; ++c) {
    int p = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    for (int r = 0; r < 8; ++r)
      if (r != c) {
        double f = a[r][c] / a[c][c];
        for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
      }
  }
  // Elimination has cleared every other entry of the first eight columns, so each unknown is a
  // single division.
  for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
  h[8] = 1;
}

TEST(Bmp, DrawToQuadFollowsTheProjectiveMapAndSkipsBeyondTheHorizon) {
  CBmp32 src(32, 32);
  // Row and column are packed into the colour, so a wrongly sampled pixel differs from the
  // expected one.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) src.GetScanLine(y)[x] = 0xFF000000u | uint32_t(y << 8 | x);
  struct Case {
    const char* name;
    SCoord2DDbl q[4];
  } cases[] = {
      {"rotated square", {{40, 5}, {75, 40}, {40, 75}, {5, 40}}},
      {"perspective", {{10, 10}, {90, 10}, {60, 50}, {40, 50}}},
      // The far side almost meets: pixels of the box lie beyond the horizon.
      {"denominator crosses zero", {{0, 0}, {99, 0}, {52, 60}, {48, 60}}},
  };
  for (const Case& c : cases) {
    CBmp32 dst(100, 100);
    dst.Fill(0x11111111u);
    src.DrawToQuad(dst, {0, 0, 32, 32}, c.q, bmCopy);
    double h[9];
    Solve(c.q, h);
    int wrong = 0, inside = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        // The reference is evaluated at the pixel's centre, in coordinates where pixel x spans x
        // to x + 1.
        double px = x + 0.5, py = y + 0.5;
        double w = h[6] * px + h[7] * py + h[8];
        double u = (h[0] * px + h[1] * py + h[2]) / w * 32, v = (h[3] * px + h[4] * py + h[5]) / w * 32;
        // If w is 0 the quotients are infinite or NaN and these comparisons fail, so the casts to
        // int below see values from 0 up to 32.
        bool in = w > 0 && u >= 0 && u < 32 && v >= 0 && v < 32;
        uint32_t want = in ? src.Pixel(int(u), int(v)) : 0x11111111u;
        inside += in;
        wrong += dst.Pixel(x, y) != want;
      }
    // Guards against a case that passes because the quad covers almost nothing.
    EXPECT_GT(inside, 100) << c.name;
    // Pixels near an edge or a source boundary may round the other way; the rotated square covers
    // about 2450 pixels, which allows about 127 mismatches.
    EXPECT_LT(wrong, inside / 20 + 5) << c.name;
  }
}

TEST(Bmp, CircleLineAndFrame) {
  CBmp32 b(20, 20);
  b.Fill(0);
  // Three quarters of this circle lie outside the bitmap; the visible part must still be drawn, as
  // an outline that leaves (1, 1) alone.
  b.DrawCircle(0, 0, 3, 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(0, 3), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(1, 1), 0u);
  b.Fill(0);
  // Both ends lie outside, yet the full row of 20 pixels must be painted.
  b.DrawLine({-10, 5}, {30, 5}, 0xFF00FF00u, true);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(b.Pixel(x, 5), 0xFF00FF00u);
  b.Fill(0);
  b.DrawLine({2, 2}, {6, 2}, 0xFF00FF00u, false);
  EXPECT_EQ(b.Pixel(5, 2), 0xFF00FF00u);
  EXPECT_EQ(b.Pixel(6, 2), 0u) << "end point left out";
  b.Fill(0xFF000000u);
  b.DrawFrame({5, 5, 15, 15}, 0xFFFFFFFFu, 2);
  EXPECT_EQ(b.Pixel(5, 10), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(10, 10), 0xFF000000u);
  EXPECT_EQ(b.Pixel(2, 10), 0xFF000000u);
  b.DrawCircle(1e300, 0, 3, 0xFFFFFFFFu);  // far outside: nothing, no overflow
}

TEST(Bounds, Validate) {
  struct Case {
    const char* name;
    std::vector<SCoord2DDbl> pts;
    int32_t result;
  } cases[] = {
      {"empty", {}, 1},
      {"two points", {{0, 0}, {1, 1}}, 2},
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
      {"square with a point mid-side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
      {"equal points", {{0, 0}, {10, 0}, {10, 10}, {10, 0}}, 3},
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 4},
      {"doubles back", {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, 4},
  };
  // An empty outline passes with 1 like a proper square, while 3 marks a repeated point that is
  // not adjacent and 4 an outline that crosses or retraces itself.
  for (const Case& c : cases) {
    CQNC2Bounds b;
    for (const SCoord2DDbl& p : c.pts) b.AddPoint(p);
    EXPECT_EQ(b.Validate(), c.result) << c.name;
  }
  CQNC2Bounds b;
  // Asking for the box before adding points also checks that a later answer is not a stale one.
  EXPECT_EQ(b.GetBox().x2, 0);
  b.AddPoint({1, 2});
  b.AddPoint({5, -3});
  b.AddPoint({2, 8});
  EXPECT_EQ(b.GetBox().y1, -3);
  b.Offset(1, 1);
  EXPECT_EQ(b.GetBox().y1, -2) << "the box follows a change";
  EXPECT_THROW(b.GetPoint(3), EListError);
}

TEST(Errors, CalibrationResults) {
  // Results without a status of their own, such as 17 and -1, fall back to status 15.
  const std::pair<int, int> table[] = {{2, 16}, {3, 23}, {4, 29}, {5, 24}, {9, 28}, {12, 18},
                                       {13, 19}, {16, 22}, {17, 15}, {-1, 15}};
  for (auto [result, status] : table) {
    CQNC2Errors e;
    e.SetCalibrationResult(result);
    EXPECT_EQ(e.GetStatus(), status) << result;
    EXPECT_EQ(e.GetWarningCount(), 0);
  }
  CQNC2Errors e;
  e.SetCalibrationResult(1);
  EXPECT_EQ(e.GetStatus(), 0);
  EXPECT_EQ(e.GetWarningCount(), 0);
  // Result 0 leaves a warning whose number is also 0, found at index 0.
  e.SetCalibrationResult(0);
  EXPECT_EQ(e.GetWarning(0), 0);
}

TEST(Tag, ClearCalibrationAndEquality) {
  CQNC2Tag a;
  // With a count of 2 the third pair is dropped, so {5, 6} and {11, 12} read back as zeros.
  a.SetCalibration(2, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12});
  EXPECT_EQ(a.GetCalibrationPixel3().x, 0);
  EXPECT_EQ(a.GetCalibrationProj3().y, 0);
  CQNC2Tag b(a);
  EXPECT_TRUE(a.IsEqual(&b));
  b.SetNumber2(4097);
  EXPECT_FALSE(a.IsEqual(&b));
  a.SetAngle(false, 1, 2, 3);
  EXPECT_EQ(a.GetAngle(), 0);
  a.AddLink(0, "n", "t");
  a.Clear();
  EXPECT_EQ(a.GetLinkCount(), 0);
  EXPECT_EQ(a.GetNumber2(), 4096u);
  // The two 17s cancel: passing true adds 976 to what a fresh tag reports with false.
  EXPECT_EQ(a.GetMemorySize(true), 17 + 976 + CQNC2Tag().GetMemorySize(false) - 17);
}

TEST(CodeBytes, MapBothWays) {
  CMemoryStream m;
  // Codes 1 to 7 are stored one lower; 0 and 8 both become 255, which reads back as 0.
  for (int code : {0, 1, 7, 8}) QNC2WriteCodeByte(m, code);
  EXPECT_EQ(m.Memory()[0], 255);
  EXPECT_EQ(m.Memory()[1], 0);
  EXPECT_EQ(m.Memory()[2], 6);
  EXPECT_EQ(m.Memory()[3], 255);
  m.Seek(0, soFromBeginning);
  EXPECT_EQ(QNC2ReadCodeByte(m), 0);
  EXPECT_EQ(QNC2ReadCodeByte(m), 1);
  EXPECT_EQ(QNC2ReadCodeByte(m), 7);
}

}  // namespace
}  // namespace kvlib
