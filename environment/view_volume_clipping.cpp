/*
 * Cuts the view volume with a horizontal plane into a convex polygon, then reduces one or more
 * such polygons to a range of azimuths and distances round the camera. IntersectVolumeWithPlane
 * comes first: GetIntersectionExtents relies on its angular point order for the inside test and on
 * Count 0 for a missed plane. Neither keeps state between calls.
 */
#include "environment/view_volume_clipping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// How far a polygon edge may pass on the wrong side of the camera's point
// and still count it inside, m.
constexpr double kInsideTolerance = 0.01;

bool Same(const TCoord3DDbl& A, const TCoord3DDbl& B) {
  return std::abs(A.x - B.x) <= kClipMergeDistance && std::abs(A.y - B.y) <= kClipMergeDistance &&
         std::abs(A.z - B.z) <= kClipMergeDistance;
}

// Three edges share each corner, so a plane through a corner offers the same point three times;
// only the first is kept.
void AddPoint(TClipPolygon& P, const TCoord3DDbl& Point) {
  for (int32_t i = 0; i < P.Count; ++i)
    if (Same(P.Points[i], Point)) return;
  if (P.Count < 12) P.Points[P.Count++] = Point;
}

// Inside means on the same side of every edge, so either winding works. With no points both flags
// stay true, so the caller must skip empty polygons.
bool InsidePolygon(const TClipPolygon& P, double CX, double CY) {
  bool left = true, right = true;
  for (int32_t i = 0; i < P.Count; ++i) {
    const TCoord3DDbl& a = P.Points[i];
    const TCoord3DDbl& b = P.Points[(i + 1) % P.Count];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double length = std::hypot(ex, ey);
    if (length == 0) continue;
    // Signed distance of the point from the edge's line.
    const double d = (ex * (CY - a.y) - ey * (CX - a.x)) / length;
    left = left && d >= -kInsideTolerance;
    right = right && d <= kInsideTolerance;
  }
  return left || right;
}

}  // namespace

void IntersectVolumeWithPlane(const TCoord3DDbl (&C)[8], double Z, TClipPolygon& Out) {
  Out.Count = 0;
  for (const auto& e : kEdges) {
    const TCoord3DDbl& a = C[e[0]];
    const TCoord3DDbl& b = C[e[1]];
    const double da = a.z - Z, db = b.z - Z;
    if (da == 0 && db == 0) {
      AddPoint(Out, a);
      AddPoint(Out, b);
    } else if (da == 0) {
      AddPoint(Out, a);
    } else if (db == 0) {
      AddPoint(Out, b);
    } else if ((da < 0) != (db < 0)) {
      // For a 2 m above the plane and b 6 m below, t = 2 / 8 = 0.25; opposite signs keep the
      // divisor from being zero.
      const double t = da / (da - db);
      AddPoint(Out, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), Z});
    }
  }
  if (Out.Count < 3) {
    Out.Count = 0;
    return;
  }
  // A plane section of a convex volume is convex: order by angle around
  // the centre of its points.
  double mx = 0, my = 0;
  for (int32_t i = 0; i < Out.Count; ++i) mx += Out.Points[i].x, my += Out.Points[i].y;
  mx /= Out.Count, my /= Out.Count;
  std::sort(Out.Points, Out.Points + Out.Count, [&](const TCoord3DDbl& p, const TCoord3DDbl& q) {
    return std::atan2(p.y - my, p.x - mx) < std::atan2(q.y - my, q.x - mx);
  });
}

TClipExtents GetIntersectionExtents(const TClipPolygon* Polygons, int32_t Count, double CX, double CY,
                                    double ViewAzimuth) {
  constexpr double kPi = std::numbers::pi;
  TClipExtents r;
  // Starting both at 0 keeps the view direction in the range, even when all points lie to one
  // side.
  double smallest = 0, largest = 0;  // relative to the view direction
  double nearest = INFINITY;
  for (int32_t p = 0; p < Count; ++p) {
    const TClipPolygon& poly = Polygons[p];
    if (poly.Count < 3) continue;
    r.Inside = r.Inside || InsidePolygon(poly, CX, CY);
    for (int32_t i = 0; i < poly.Count; ++i) {
      const double dx = poly.Points[i].x - CX, dy = poly.Points[i].y - CY;
      const double d = std::hypot(dx, dy);
      r.FarDistance = std::max(r.FarDistance, d);
      if (d == 0) continue;
      nearest = std::min(nearest, d);
      // remainder brings the difference into −π to π: 179° seen from a view azimuth of −179° is
      // −2°, not 358°.
      const double a = std::remainder(std::atan2(dy, dx) - ViewAzimuth, 2 * kPi);
      smallest = std::min(smallest, a);
      largest = std::max(largest, a);
    }
  }
  if (r.Inside) {
    r.FirstAzimuth = 0, r.LastAzimuth = 2 * kPi, r.NearDistance = 0;
    return r;
  }
  r.FirstAzimuth = ViewAzimuth + smallest;
  r.LastAzimuth = ViewAzimuth + largest;
  // An edge can pass closer than its end points: with the nearest at 100 m and a spread of 60°,
  // the chord comes to 100 · cos 30° = 86.6 m.
  r.NearDistance = std::isfinite(nearest) ? nearest * std::cos((largest - smallest) / 2) : 0;
  return r;
}
