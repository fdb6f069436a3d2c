/*
 * Finds both intersections from determinants of difference vectors. The line-plane test is one
 * template behind a Single and a Double overload. The ray test rejects on the determinant, then U,
 * then V, and divides only for rays that pass all three; the range of T is checked last.
 */
#include "foundation/intersections.h"

#include <cmath>

namespace {

using kvmath::Ext;

// Solves for s in L2 + s · D. For the line from (0, 0, 5) to (0, 0, −5) and the plane z = 1, D is
// (0, 0, 10) and s = 6 / 10, so z = −5 + 0.6 · 10 = 1.
template <class V>
bool LinePlane(const V& L1, const V& L2, const V& Q1, const V& Q2, const V& Q3, V& R) {
  using S = decltype(L1.x);
  V D, E1, E2, W;
  Sub3D(D, L1, L2);
  Sub3D(E1, Q1, Q3);
  Sub3D(E2, Q2, Q3);
  Sub3D(W, Q3, L2);
  const S det = static_cast<S>(TripleProduct(D, E1, E2));
  // Besides a parallel line, this catches coinciding line points and three plane points on one
  // line.
  if (det == 0) return false;
  // A zero-divide cannot happen past this point; a NaN stands for the
  // invalid operations that the processor's default settings would trap.
  const S s = static_cast<S>(TripleProduct(W, E1, E2) / det);
  const V r{static_cast<S>(L2.x + Ext(s) * D.x), static_cast<S>(L2.y + Ext(s) * D.y),
            static_cast<S>(L2.z + Ext(s) * D.z)};
  if (std::isnan(s) || std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z)) return false;
  // R is assigned only here, after the last read of the operands, so it may be the same variable
  // as one of them.
  R = r;
  return true;
}

}  // namespace

bool LinePlaneIntersection(const TCoord3D& L1, const TCoord3D& L2, const TCoord3D& Q1, const TCoord3D& Q2,
                           const TCoord3D& Q3, TCoord3D& R) {
  return LinePlane(L1, L2, Q1, Q2, Q3, R);
}

bool LinePlaneIntersection(const TCoord3DDbl& L1, const TCoord3DDbl& L2, const TCoord3DDbl& Q1,
                           const TCoord3DDbl& Q2, const TCoord3DDbl& Q3, TCoord3DDbl& R) {
  return LinePlane(L1, L2, Q1, Q2, Q3, R);
}

bool RayTriangleIntersect(const TCoord3DDbl& Orig, const TCoord3DDbl& Dir, const TCoord3D& V0, const TCoord3D& V1,
                          const TCoord3D& V2, float TMin, float TMax, float& T, float& U, float& V) {
  const TCoord3DDbl v0 = Coord3DToDbl(V0);
  // v0 is already a Double, so the edges are subtracted in Double although the corners are
  // Singles.
  const TCoord3DDbl E1{V1.x - v0.x, V1.y - v0.y, V1.z - v0.z};
  const TCoord3DDbl E2{V2.x - v0.x, V2.y - v0.y, V2.z - v0.z};
  TCoord3DDbl Pv;
  CrossProduct(Pv, Dir, E2);
  const double det = static_cast<double>(DotProduct(E1, Pv));
  // Also false for a NaN determinant.
  if (!(det >= 1e-4)) return false;

  TCoord3DDbl Tv;
  Sub3D(Tv, Orig, v0);
  U = static_cast<float>(DotProduct(Tv, Pv));
  // U is still multiplied by det here, so its upper limit is det rather than 1.
  if (U < 0 || U > det) return false;

  TCoord3DDbl Qv;
  CrossProduct(Qv, Tv, E1);
  V = static_cast<float>(DotProduct(Dir, Qv));
  if (V < 0 || Ext(U) + V > det) return false;

  const Extended invDet = 1 / Ext(det);
  T = static_cast<float>(DotProduct(E2, Qv));
  T = static_cast<float>(T * invDet);
  U = static_cast<float>(U * invDet);
  V = static_cast<float>(V * invDet);
  // Both comparisons are false for a NaN, so a NaN T is a miss.
  return TMin <= T && T <= TMax;
}
