// Screen-space quads and border tiling, checked against hand-computed
// vertex tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "overlaygui/d2d_border_tiles.h"
#include "overlaygui/d2d_quads.h"

using namespace KvD2DUtils;

namespace {

struct XY {
  float x, y;
};

void ExpectXY(const TD2DVertex* v, const std::vector<XY>& expected, const char* what, float tol = 1e-4f) {
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(v[i].x, expected[i].x, tol) << what << " vertex " << i;
    EXPECT_NEAR(v[i].y, expected[i].y, tol) << what << " vertex " << i;
    EXPECT_FLOAT_EQ(v[i].z, 0.9f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
  }
}

TEST(D2DQuads, QuadStripAndListCornersAreShifted) {
  TD2DVertex v[6];
  const TTexRect t{0.25f, 0.5f, 0.75f, 1.0f};
  BuildTexturedQuadVertices(v, 10, 20, 30, 40, 0xFF112233u, t);
  ExpectXY(v, {{9.5f, 59.5f}, {9.5f, 19.5f}, {39.5f, 59.5f}, {39.5f, 19.5f}}, "strip");
  // BL (U1,V2), TL (U1,V1), BR (U2,V2), TR (U2,V1).
  const float uv[4][2] = {{0.25f, 1.0f}, {0.25f, 0.5f}, {0.75f, 1.0f}, {0.75f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
    EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
    EXPECT_EQ(v[i].color, 0xFF112233u);
  }
  TD2DVertex* end = BuildQuadTriangles(v, 0, 0, 2, 2, 0);
  EXPECT_EQ(end, v + 6);
  ExpectXY(v, {{-0.5f, 1.5f}, {-0.5f, -0.5f}, {1.5f, 1.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}, {-0.5f, -0.5f}}, "list");
  EXPECT_FLOAT_EQ(v[0].u, 0);
}

TEST(D2DQuads, RotationTurnsClockwiseOnScreen) {
  TD2DVertex v[6];
  // A 4 x 2 quad centred on (100, 100) turned by 90 degrees: BL offset
  // (-2, 1) goes to (-1, -2).
  BuildRotatedQuadVertices(v, 100, 100, 4, 2, float(M_PI / 2), 0, TTexRect{});
  ExpectXY(v, {{98.5f, 97.5f}, {100.5f, 97.5f}, {98.5f, 101.5f}, {100.5f, 101.5f}}, "rotated");
  // Needle of width 2 and length 10 at (50, 50), turned 90 degrees: it
  // points to +x from the pivot.
  BuildPivotedQuadTriangles(v, 50, 50, 2, 10, float(M_PI / 2), 0, TTexRect{0, 0, 1, 1});
  ExpectXY(v, {{49.5f, 48.5f}, {59.5f, 48.5f}, {49.5f, 50.5f}}, "needle", 1e-3f);
  EXPECT_FLOAT_EQ(v[0].v, 1.0f);  // base edge carries V2
  EXPECT_FLOAT_EQ(v[1].v, 0.0f);  // tip edge V1
}

TEST(D2DQuads, LinesOutlinesAndCirclesAreUnshifted) {
  TD2DVertex v[16];
  BuildRectOutlineVertices(v, 1, 2, 11, 12, 0);
  ExpectXY(v, {{1, 2}, {11, 2}, {11, 12}, {1, 12}, {1, 2}}, "outline");
  BuildCircleVertices(v, 4, 10, 10, 5, 0);
  // Angles 270, 180, 90, 0 degrees, then the first again.
  ExpectXY(v, {{10, 5}, {5, 10}, {10, 15}, {15, 10}, {10, 5}}, "circle");
  BuildPolarLineVertices(v, 0, 0, 0, 8, 0);
  ExpectXY(v, {{8, 0}, {0, 0}}, "polar");
}

TEST(D2DQuads, ArrowBarbsShortenBelowTenPixels) {
  TD2DVertex v[6];
  struct Case {
    float length, barb;
  };
  for (Case c : {Case{20, 7}, Case{5, 3.5f}}) {
    BuildArrowVertices(v, 0, 0, 0, c.length, 0);
    EXPECT_FLOAT_EQ(v[0].x, c.length);
    const float bx = c.length - c.barb * std::cos(0.349066f), by = c.barb * std::sin(0.349066f);
    ExpectXY(v + 2, {{bx, by}, {c.length, 0}, {bx, -by}, {c.length, 0}}, "barbs");
  }
}

TEST(D2DQuads, FrameBandOrder) {
  TD2DVertex v[10];
  BuildFrameVertices(v, 0, 0, 10, 8, 2, 0);
  ExpectXY(v,
           {{1.5f, 1.5f},
            {-0.5f, -0.5f},
            {7.5f, 1.5f},
            {9.5f, -0.5f},
            {7.5f, 5.5f},
            {9.5f, 7.5f},
            {1.5f, 5.5f},
            {-0.5f, 7.5f},
            {1.5f, 1.5f},
            {-0.5f, -0.5f}},
           "frame");
}

TEST(D2DBorders, TileCounts) {
  struct Case {
    int32_t length, a, b, tile, count;
    float fraction;
  } cases[] = {
      {100, 10, 10, 20, 4, 0},      // exact multiple: whole tiles only
      {101, 10, 10, 20, 5, 0.05f},  // one pixel more: a one-pixel tile
      {15, 10, 10, 20, 0, 0},       // narrower than the corners: none
      {20, 10, 10, 20, 0, 0},
      {100, 10, 10, 0, 0, 0},  // a piece without length: none
      {-50, 0, 0, 8, 0, 0},
  };
  for (const Case& c : cases) {
    float f = -1;
    EXPECT_EQ(BorderTileCount(c.length, c.a, c.b, c.tile, f), c.count) << c.length;
    EXPECT_NEAR(f, c.fraction, 1e-6f) << c.length;
  }
}

// Corners 4 x 4, edges 8 long and 4 thick, in a 64 x 64 image.
TBorderPieces FixturePieces() {
  TBorderPieces p;
  const TGfxRect rects[BorderPieceCount] = {{0, 0, 4, 4},  {4, 0, 12, 4},  {12, 0, 16, 4},  {0, 4, 4, 12},
                                            {12, 4, 16, 12}, {0, 12, 4, 16}, {4, 12, 12, 16}, {12, 12, 16, 16}};
  for (int i = 0; i < BorderPieceCount; ++i) {
    p.Rect[i] = rects[i];
    p.Tex[i] = {rects[i].left / 64.f, rects[i].top / 64.f, rects[i].right / 64.f, rects[i].bottom / 64.f};
  }
  return p;
}

TEST(D2DBorders, TilesCropTheLastPiece) {
  const TBorderPieces p = FixturePieces();
  std::vector<TD2DVertex> v;
  // Width 4 + 8 + 3 + 4 = 19: one whole top tile and a 3-pixel one; height
  // 4 + 8 + 4 = 16: one whole side tile each.
  BuildBorderTriangles(p, 100, 200, 19, 16, v);
  ASSERT_EQ(v.size(), 6u * (4 + 2 + 2 + 1 + 1));
  // Corners: top-left, top-right, bottom-left, bottom-right (TL vertex).
  const XY cornerTL[4] = {{99.5f, 199.5f}, {114.5f, 199.5f}, {99.5f, 211.5f}, {114.5f, 211.5f}};
  for (int i = 0; i < 4; ++i) ExpectXY(&v[6 * i + 1], {cornerTL[i]}, "corner");
  // Top tiles at x 104 and 112; the second is 3 pixels wide with U cut to
  // 3/8 of the piece.
  const TD2DVertex* top2 = &v[6 * 5];
  ExpectXY(top2, {{111.5f, 203.5f}, {111.5f, 199.5f}, {114.5f, 203.5f}}, "cut tile");
  EXPECT_NEAR(top2[2].u, 4 / 64.f + (8 / 64.f) * (3 / 8.f), 1e-6f);
  for (const TD2DVertex& x : v) EXPECT_EQ(x.color, 0xFFFFFFFFu);
}

TEST(D2DBorders, NarrowRectDrawsCornersOnly) {
  const TBorderPieces p = FixturePieces();
  std::vector<TD2DVertex> v;
  BuildBorderTriangles(p, 0, 0, 5, 6, v);  // narrower than two corners
  EXPECT_EQ(v.size(), 6u * 4);
  v.clear();
  BuildBorderTriangles(p, 0, 0, -30, -30, v);  // negative extents
  EXPECT_EQ(v.size(), 6u * 4);
  EXPECT_EQ(BorderFrameHeight(p), 4 + 8 + 4);
}

}  // namespace
