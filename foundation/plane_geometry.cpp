/*
 * Answers questions about points, lines and triangles in the plane, for float and double
 * coordinates. Two templates do most of the work: one intersects lines, the other gives the side
 * of a line as a sign. Distance to a line builds a perpendicular and intersects it, and the
 * triangle test compares three side signs. Products and quotients are formed in Ext, and nothing
 * is kept between calls.
 */
#include "foundation/plane_geometry.h"

#include <cmath>
#include <cstdlib>

namespace {

using kvmath::Ext;

template <class P>
bool InRect(const P& A, const P& B, const P& Pt) {
  const bool inX = A.x <= B.x ? (Pt.x >= A.x && Pt.x <= B.x) : (Pt.x >= B.x && Pt.x <= A.x);
  const bool inY = A.y <= B.y ? (Pt.y >= A.y && Pt.y <= B.y) : (Pt.y >= B.y && Pt.y <= A.y);
  return inX && inY;
}

// The slope is taken along the axis where the first line is longer, so a
// vertical line never divides by its zero x extent. A zero denominator (the
// slope quotient 0/0 or parallel lines) would be a trapped fault on the
// processor's default settings: it is tested instead, and a NaN result
// stands for any other invalid operation.
template <class P>
bool Intersect(const P& A0, const P& A1, const P& B0, const P& B1, P& R) {
  using S = decltype(A0.x);
  const P D1{A1.x - A0.x, A1.y - A0.y};
  const P D2{B1.x - B0.x, B1.y - B0.y};
  P r;
  // Line A gives the slope k, and s is the position along B where B meets it. For A (0,1)-(4,3)
  // and B (1,-5)-(1,5): k = 0.5, den = -10, s = -6.5 / -10 = 0.65, so r = (1, 1.5).
  if (std::fabs(D1.y) <= std::fabs(D1.x)) {
    // |D1.y| is no larger than |D1.x|, so a zero here means A0 and A1 coincide.
    if (D1.x == 0) return false;
    const S k = static_cast<S>(Ext(D1.y) / D1.x);
    const S den = static_cast<S>(Ext(D2.x) * k - D2.y);
    if (den == 0) return false;
    const S s = static_cast<S>(((Ext(B0.y) - A0.y) + (Ext(A0.x) - B0.x) * k) / den);
    r = {static_cast<S>(B0.x + Ext(s) * D2.x), static_cast<S>(B0.y + Ext(s) * D2.y)};
  } else if (std::fabs(D2.y) <= std::fabs(D2.x)) {
    if (D2.x == 0) return false;
    const S k = static_cast<S>(Ext(D2.y) / D2.x);
    const S den = static_cast<S>(Ext(D1.x) * k - D1.y);
    if (den == 0) return false;
    const S s = static_cast<S>(((Ext(A0.y) - B0.y) + (Ext(B0.x) - A0.x) * k) / den);
    r = {static_cast<S>(A0.x + Ext(s) * D1.x), static_cast<S>(A0.y + Ext(s) * D1.y)};
  } else {
    // Both lines are steep, so D1.y is not zero and the slope is x over y. For (0,0)-(1,10) and
    // (1,0)-(0,10): k = 0.1, den = 2, s = 0.5, r = (0.5, 5).
    const S k = static_cast<S>(Ext(D1.x) / D1.y);
    const S den = static_cast<S>(Ext(D2.y) * k - D2.x);
    if (den == 0) return false;
    const S s = static_cast<S>(((Ext(B0.x) - A0.x) + (Ext(A0.y) - B0.y) * k) / den);
    r = {static_cast<S>(B0.x + Ext(s) * D2.x), static_cast<S>(B0.y + Ext(s) * D2.y)};
  }
  if (std::isnan(r.x) || std::isnan(r.y)) return false;
  // R is written only after every test has passed, which keeps the caller's value on failure.
  R = r;
  return true;
}

template <class P, class S>
int32_t Side(const P& P0, const P& P1, const P& Pt, S Tol) {
  const S dx = P1.x - P0.x, dy = P1.y - P0.y;
  if (std::fabs(dx) > std::fabs(dy)) {
    // The line's y at Pt.x minus Pt.y.
    const Extended e = (Ext(dy) / dx) * (Ext(Pt.x) - P0.x) + P0.y - Pt.y;
    if (std::fabs(e) <= Tol) return 0;
    // A positive e puts Pt below the line. That is the right-hand side going east but the
    // left-hand side going west, so a negative dx flips the sign.
    const int32_t s = e < 0 ? -1 : 1;
    return dx < 0 ? -s : s;
  }
  // |dx| is not the larger extent here, so a zero dy means P0 = P1.
  if (dy == 0) return 0;
  // The line's x at Pt.y minus Pt.x.
  const Extended e = (Ext(dx) / dy) * (Ext(Pt.y) - P0.y) + P0.x - Pt.x;
  if (std::fabs(e) <= Tol) return 0;
  const int32_t s = e < 0 ? -1 : 1;
  return dy > 0 ? -s : s;
}

}  // namespace

bool PointInRect2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& P) { return InRect(A, B, P); }
bool PointInRect2D(const TCoord2DDbl& A, const TCoord2DDbl& B, const TCoord2DDbl& P) { return InRect(A, B, P); }

bool LineIntersection2D(const TCoord2D& A0, const TCoord2D& A1, const TCoord2D& B0, const TCoord2D& B1,
                        TCoord2D& R) {
  return Intersect(A0, A1, B0, B1, R);
}
bool LineIntersection2D(const TCoord2DDbl& A0, const TCoord2DDbl& A1, const TCoord2DDbl& B0,
                        const TCoord2DDbl& B1, TCoord2DDbl& R) {
  return Intersect(A0, A1, B0, B1, R);
}

Extended DistanceToLine2D(const TCoord2DDbl& P0, const TCoord2DDbl& P1, const TCoord2DDbl& P) {
  // P plus the line's direction turned by 90 degrees. For the line (0,0)-(10,0) and P (3,4) this
  // is (3,-6), and the foot is (3,0) at distance 4.
  const TCoord2DDbl normalEnd{P.x + (P1.y - P0.y), P.y - (P1.x - P0.x)};
  TCoord2DDbl foot;
  if (!LineIntersection2D(P0, P1, P, normalEnd, foot)) return Distance2D(P, P0);
  return Distance2D(P, foot);
}

int32_t PointSideOfLine(const TCoord2D& P0, const TCoord2D& P1, const TCoord2D& P, float Tol) {
  return Side(P0, P1, P, Tol);
}
int32_t PointSideOfLine(const TCoord2DDbl& P0, const TCoord2DDbl& P1, const TCoord2DDbl& P, double Tol) {
  return Side(P0, P1, P, Tol);
}

int32_t PointLineRelation(const TCoord2D& P0, const TCoord2D& P1, const TCoord2D& P, float Tol, TCoord2D& R) {
  const int32_t side = Side(P0, P1, P, Tol);
  const TCoord2D D{P1.x - P0.x, P1.y - P0.y};
  // k is not divided by the squared length of D. With D = (2,0) from the origin and P = (3,1), k
  // is 6 and R is (12,0).
  const float k = static_cast<float>((Ext(P.x) - P0.x) * D.x + (Ext(P.y) - P0.y) * D.y);
  R = {static_cast<float>(P0.x + Ext(k) * D.x), static_cast<float>(P0.y + Ext(k) * D.y)};
  return side;
}

bool PointInTriangle2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& C, const TCoord2D& P) {
  int32_t s1 = Side(A, B, P, 0.0f);
  const int32_t s2 = Side(B, C, P, 0.0f);
  // A difference of 2 means +1 against -1: P is on opposite sides of AB and BC.
  if (std::abs(s1 - s2) > 1) return false;
  // On line AB the sign of BC stands in, or points beyond the edge would pass. For (0,0), (4,0),
  // (0,4) and P (5,0) the signs are 0, 1, -1: comparing 0 with -1 would accept P, comparing 1 with
  // -1 rejects it.
  if (s1 == 0) s1 = s2;
  const int32_t s3 = Side(C, A, P, 0.0f);
  return std::abs(s1 - s3) < 2;
}

float TriangleArea2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& C) {
  const TCoord2D e1{B.x - A.x, B.y - A.y}, e2{C.x - A.x, C.y - A.y};
  // Half the cross product of two edges; its sign depends on the winding, which fabs removes.
  return static_cast<float>(std::fabs(Ext(e1.x) * e2.y - Ext(e1.y) * e2.x) * 0.5L);
}
