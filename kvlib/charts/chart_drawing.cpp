// Drawing a chart into a calibrated view, and how well it covers one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kvlib/charts/chart.h"
#include "kvlib/core/geometry.h"

namespace kvlib {

namespace {

void ToTarget(SCoord2DDbl& out, IGeodeticCalibration* target, const SCoord2DDbl& chartPixel,
              IGeodeticCalibration* chart) {
  PixTransform(out, target, chartPixel, chart);
}

struct Triangle {
  SCoord2DDbl P[3];
};

// The absolute value makes areas add up whichever way the triangle winds, as in a mirrored view.
double Area(const Triangle& t) noexcept { return std::fabs(TriangleArea(t.P[0], t.P[1], t.P[2])); }

// Keeps the parts of the triangles on the inside of one edge: axis 0 is x,
// 1 is y; inside means value >= limit (lower) or value <= limit (upper).
std::vector<Triangle> ClipTriangles(const std::vector<Triangle>& in, int axis, double limit, bool lower) {
  std::vector<Triangle> out;
  auto value = [axis](const SCoord2DDbl& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const SCoord2DDbl& p) { return lower ? value(p) >= limit : value(p) <= limit; };
  // Called only with one end inside and the other outside, so the two values differ and the
  // divisor is not zero. From x = -2 to x = 6 with limit 0, t is 2 / 8 = 0.25.
  auto cross = [&](const SCoord2DDbl& a, const SCoord2DDbl& b) {
    double t = (limit - value(a)) / (value(b) - value(a));
    return SCoord2DDbl{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  };
  for (const Triangle& t : in) {
    // A triangle with no corner inside matches none of the branches below and is dropped.
    bool flags[3] = {inside(t.P[0]), inside(t.P[1]), inside(t.P[2])};
    int n = flags[0] + flags[1] + flags[2];
    if (n == 3) {
      out.push_back(t);
    } else if (n == 1) {
      int i = flags[0] ? 0 : flags[1] ? 1 : 2;
      const SCoord2DDbl& a = t.P[i];
      const SCoord2DDbl& b = t.P[(i + 1) % 3];
      const SCoord2DDbl& c = t.P[(i + 2) % 3];
      out.push_back(Triangle{{a, cross(a, b), cross(a, c)}});
    } else if (n == 2) {
      // Cutting off the one outside corner leaves the four-sided piece xb, b, c, xc, which is
      // split along xb-c. Stepping modulo 3 from that corner keeps the winding.
      int o = !flags[0] ? 0 : !flags[1] ? 1 : 2;
      const SCoord2DDbl& x = t.P[o];
      const SCoord2DDbl& b = t.P[(o + 1) % 3];
      const SCoord2DDbl& c = t.P[(o + 2) % 3];
      SCoord2DDbl xb = cross(x, b), xc = cross(x, c);
      out.push_back(Triangle{{xb, b, c}});
      out.push_back(Triangle{{xb, c, xc}});
    }
  }
  return out;
}

}  // namespace

void GetVisibleQuad(IGeodeticCalibration* chart, IGeodeticCalibration* target, SCoord2DDbl* quad, SRectDbl& box) {
  const double w = target->GetWidth(), h = target->GetHeight();
  const SCoord2DDbl corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) PixTransform(quad[i], chart, corners[i], target);
  // The box is aligned to the chart's axes, so for a turned view it is larger than the quad; tiles
  // picked by it still need a test against the quad itself.
  box = SRectDbl{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (int i = 1; i < 4; ++i) {
    box.x1 = std::min(box.x1, quad[i].x);
    box.y1 = std::min(box.y1, quad[i].y);
    box.x2 = std::max(box.x2, quad[i].x);
    box.y2 = std::max(box.y2, quad[i].y);
  }
}

void CQNCChart::DrawTiles(CBmp32& target, IGeodeticCalibration* targetCal, double scale, uint32_t layerMask,
                          TWindowId window, bool synchronous) {
  if (FStatus.GetStatus() != 0 || FLevels.empty() || !targetCal) return;
  IGeodeticCalibration* chartCal = FCalibration.Get();
  SCoord2DDbl quad[4];
  SRectDbl box;
  GetVisibleQuad(chartCal, targetCal, quad, box);
  // Checks the corners rather than the box, because std::min and std::max can pass over a NaN and
  // leave the box looking finite.
  for (const SCoord2DDbl& p : quad)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  SPolygonEdge edges[4];
  PreparePolygonEdges(edges, quad, 4);
  const int32_t L = ChooseLevel(scale);
  const SQNC2ZoomLevel& level = FLevels[static_cast<size_t>(L)];
  // Chart pixels covered by one tile side: 256 at level 0, 1024 at level 2.
  const double span = 256.0 * std::ldexp(1.0, L);
  auto range = [](double lo, double hi, double span, int32_t count, int32_t& first, int32_t& last) {
    // Clamped to the tile counts while still in double: a view far beyond
    // a finely calibrated chart's edge gives quotients no int32_t holds.
    const double n = double(std::max(count, 0));
    const double a = std::clamp(std::trunc(lo / span), 0.0, n);
    const double b = std::clamp(std::trunc(hi / span), -1.0, n - 1);
    first = static_cast<int32_t>(a);
    // An empty range comes out as last = first - 1, so the loops below do not run. With span 1024
    // and 3 columns, -300..1500 gives columns 0 to 1, while 5000..6000 gives first 3, last 2.
    last = b < a ? first - 1 : static_cast<int32_t>(b);
  };
  int32_t c0, c1, r0, r1;
  range(box.x1, box.x2, span, level.Columns, c0, c1);
  range(box.y1, box.y2, span, level.Rows, r0, r1);
  // Tiles in the last column and row stop at the image edge: at width 2500 and span 1024, column 2
  // ends at 2500, not 3072.
  auto tileBox = [&](int32_t c, int32_t r) {
    return SRectDbl{c * span, r * span, std::min((c + 1) * span, double(FHeader.Width)),
                    std::min((r + 1) * span, double(FHeader.Height))};
  };
  std::vector<SQNCVisibleItem> items;
  for (int32_t r = r1; r >= r0; --r)
    for (int32_t c = c1; c >= c0; --c) {
      SRectDbl b = tileBox(c, r);
      if (!QuadIntersectsPolygon(b, 4, edges)) continue;
      // Tiles are numbered row by row within a level: FirstTile 40, 5 columns, row 2, column 3
      // gives 40 + 10 + 3 = 53.
      int32_t t = level.FirstTile + r * level.Columns + c;
      const SQNC2TileEntry& e = FTiles[static_cast<size_t>(t)];
      items.push_back(SQNCVisibleItem{c, r, t, nullptr, e.Width * e.Height * 4});
    }
  CQNCTileLoader* loader = nullptr;
  if (!synchronous) {
    loader = &CQNCTileLoader::Get();
    // Supplies the Bitmap pointers that were listed as null, and returns with the loader's lock
    // held. The lock must stay until drawing is done, since the loop reads those bitmaps and the
    // directory's opacity flags.
    loader->Request(this, layerMask, items.data(), static_cast<int32_t>(items.size()), window);
    // ReleaseLayer ignores layers not recorded here.
    FRequestedLayers |= layerMask;
  }
  try {
    for (const SQNCVisibleItem& item : items) {
      const SQNC2TileEntry& e = FTiles[static_cast<size_t>(item.TileNumber)];
      // Owns the bitmap for this pass of the loop only; bmp merely points into it.
      SQNCLoadedTile own;
      CBmp32* bmp = item.Bitmap;
      bool transparent = e.FullyTransparent, opaque = e.FullyOpaque;
      if (synchronous) {
        own = CQNCTileLoader::LoadTile(FFileName, e, GetColour(), true, true);
        bmp = own.Bitmap.get();
        transparent = own.FullyTransparent;
        opaque = own.FullyOpaque;
      }
      // A tile that has not arrived is left out of this drawing; the window is told when it comes.
      if (!bmp) continue;
      SRectDbl b = tileBox(item.Column, item.Row);
      const SCoord2DDbl src[4] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}};
      SCoord2DDbl dst[4], floored[4];
      for (int i = 0; i < 4; ++i) {
        ToTarget(dst[i], targetCal, src[i], chartCal);
        // Neighbouring tiles share corners, so flooring sends both to the same whole pixel and
        // leaves neither gap nor overlap between them.
        floored[i] = SCoord2DDbl{std::floor(dst[i].x), std::floor(dst[i].y)};
      }
      int32_t mode = bmCopy;
      // With clipping on, wholly transparent tiles are skipped and mixed ones are keyed; with it
      // off, every tile is copied as it is. Blending is not chosen, as DrawToQuad takes only copy
      // and keyed modes.
      if (FClipToBounds) {
        if (transparent) continue;
        mode = opaque ? bmCopy : bmKeyed;
      }
      const double tw = bmp->GetWidth(), th = bmp->GetHeight();
      // Tested on the floored corners, so a tilt too small to survive flooring still takes the
      // rectangle path.
      if (IsAxisAlignedQuad(floored[0], floored[1], floored[2], floored[3])) {
        // Shifting by half a pixel turns whole pixels into corner form: floored sides 10 and 138
        // become 9.5 to 137.5, covering pixel centres 10 to 137.
        bmp->DrawTo(target,
                    SRectDbl{floored[0].x - 0.5, floored[0].y - 0.5, floored[2].x - 0.5, floored[2].y - 0.5},
                    SRectDbl{-0.5, -0.5, tw - 0.5, th - 0.5}, mode);
      } else {
        bmp->DrawToQuad(target, SRectDbl{0, 0, tw, th}, dst, mode);
      }
    }
  } catch (...) {
    // Without this, an exception from a drawing call would leave the loader locked.
    if (loader) loader->Unlock();
    throw;
  }
  if (loader) loader->Unlock();
}

bool CQNCChart::GetCoverage(IGeodeticCalibration* targetCal, double& scale, double& coverage, double& areaRatio,
                            bool& outlineGap) {
  // Every return of false must stay above the first write to an output, because callers are
  // promised untouched outputs in that case.
  if (FStatus.GetStatus() != 0 || !targetCal) return false;
  IGeodeticCalibration* chartCal = FCalibration.Get();
  const double W = chartCal->GetWidth(), H = chartCal->GetHeight();
  const double tw = targetCal->GetWidth(), th = targetCal->GetHeight();
  if (!(tw > 0) || !(th > 0) || !(W > 0) || !(H > 0)) return false;
  const SCoord2DDbl corners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  SCoord2DDbl q[4];
  for (int i = 0; i < 4; ++i) {
    ToTarget(q[i], targetCal, corners[i], chartCal);
    if (!std::isfinite(q[i].x) || !std::isfinite(q[i].y)) return false;
  }
  SPolygonEdge edges[4];
  PreparePolygonEdges(edges, q, 4);
  const SRectDbl view{0, 0, tw, th};
  if (!QuadIntersectsPolygon(view, 4, edges)) return false;
  // The most reduced side decides: a 1000 x 800 chart with sides drawn 500, 400, 500 and 380 long
  // gives 380 / 800 = 0.475.
  scale = std::min({Distance2D(q[0], q[1]) / W, Distance2D(q[1], q[2]) / H, Distance2D(q[2], q[3]) / W,
                    Distance2D(q[3], q[0]) / H});
  std::vector<Triangle> tris = {Triangle{{q[0], q[1], q[2]}}, Triangle{{q[0], q[2], q[3]}}};
  // Must be taken before the clipping below replaces the triangles, as areaRatio needs the
  // unclipped area.
  double A = Area(tris[0]) + Area(tris[1]);
  tris = ClipTriangles(tris, 0, 0, true);
  tris = ClipTriangles(tris, 1, 0, true);
  tris = ClipTriangles(tris, 0, tw, false);
  tris = ClipTriangles(tris, 1, th, false);
  double inside = 0;
  for (const Triangle& t : tris) inside += Area(t);
  // The cap absorbs rounding in the summed pieces. In an 800 x 600 view, 120000 square pixels
  // inside give 0.25.
  coverage = std::min(1.0, inside / (tw * th));
  outlineGap = false;
  // The outline matters only once the image rectangle fills the view, with the threshold allowing
  // for rounding. Any classification other than 1 reports a gap; an outline of fewer than three
  // points reports none.
  if (coverage > 0.9999999) {
    std::vector<SCoord2DDbl> outline(FBounds.Points().size());
    for (size_t i = 0; i < outline.size(); ++i) ToTarget(outline[i], targetCal, FBounds.Points()[i], chartCal);
    if (outline.size() >= 3) {
      std::vector<SPolygonEdge> oe(outline.size());
      PreparePolygonEdges(oe.data(), outline.data(), static_cast<int>(outline.size()));
      outlineGap = ClassifyQuadAgainstPolygon(view, static_cast<int>(outline.size()), oe.data()) != 1;
    }
  }
  // Unlike coverage this may exceed 1: a chart drawn at four times the view's area gives 4.
  areaRatio = A / (tw * th);
  return true;
}

}  // namespace kvlib
