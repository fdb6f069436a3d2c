/*
 * Computes plane geometry on points, rectangles and polygons, and builds, multiplies, inverts and
 * applies 4x4 matrices. The polygon tests read edges that PreparePolygonEdges must fill first;
 * PointInPolygon uses their bounds and slopes, and the rectangle-against-polygon tests combine it
 * with vertex counts and segment crossings. Line intersection for double and float points shares
 * one template that works in double either way. No state is kept between calls, and failure shows
 * as a false result, zeros or non-finite numbers, not as an exception.
 */
#include "kvlib/core/geometry.h"

#include <algorithm>
#include <cmath>

namespace kvlib {

namespace {

// Angle2D compares atan2's result with this value, so it has to be the double nearest to π; a
// shorter literal would move the point where angles wrap.
constexpr double kPi = 3.14159265358979323846;

// Both ends are inclusive, and min and max per axis let the corners come in any order.
template <class P>
bool InBox(const P& a, const P& b, const P& p) noexcept {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

// The three formulations divide by the larger component of a direction, so
// that a nearly vertical or horizontal line loses no precision.
template <class P>
bool Intersect(const P& a, const P& b, const P& c, const P& d, P& out) noexcept {
  // Widened before subtracting, so the float version does not round the differences to float.
  const double d1x = static_cast<double>(b.x) - a.x, d1y = static_cast<double>(b.y) - a.y;
  const double d2x = static_cast<double>(d.x) - c.x, d2y = static_cast<double>(d.y) - c.y;
  double x, y;
  // Line a-b is at least as wide as it is high: s is its dy/dx and t the position along c-d. For
  // (0,0)-(1,1) and (0,1)-(1,0), s = 1, den = 1 * 1 - (-1) = 2 and t = 1 / 2, which gives (0.5,
  // 0.5).
  if (std::fabs(d1x) >= std::fabs(d1y)) {
    const double s = d1y / d1x;
    const double den = d2x * s - d2y;
    const double t = ((static_cast<double>(c.y) - a.y) + s * (static_cast<double>(a.x) - c.x)) / den;
    x = c.x + t * d2x;
    y = c.y + t * d2y;
  } else if (std::fabs(d2x) >= std::fabs(d2y)) {
    // The roles swap: s is the dy/dx of c-d and t runs along a-b. A vertical a-b has d1x = 0, so a
    // finite t keeps x at exactly a.x.
    const double s = d2y / d2x;
    const double den = d1x * s - d1y;
    const double t = ((static_cast<double>(a.y) - c.y) + (static_cast<double>(c.x) - a.x) * s) / den;
    x = a.x + t * d1x;
    y = a.y + t * d1y;
  } else {
    // Both lines are steep, so s is the dx/dy of a-b, and t runs along c-d again.
    const double s = d1x / d1y;
    const double den = d2y * s - d2x;
    const double t = ((static_cast<double>(c.x) - a.x) + s * (static_cast<double>(a.y) - c.y)) / den;
    x = c.x + t * d2x;
    y = c.y + t * d2y;
  }
  // A zero denominator (parallel lines) or a degenerate direction shows as
  // a non-finite result; floating-point exceptions stay masked.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // Written only on success; after a false result the caller's point is as it was.
  out.x = static_cast<decltype(out.x)>(x);
  out.y = static_cast<decltype(out.y)>(y);
  return true;
}

// An edge stores only its first vertex, so its end is the V of the following edge, and the last
// edge wraps to edge 0. i must lie in 0..count - 1.
const SCoord2DDbl& NextVertex(const SPolygonEdge* edges, int count, int i) noexcept {
  return *edges[i + 1 < count ? i + 1 : 0].V;
}

// Goes round the rectangle, so that neighbouring entries, and the last with the first, bound one
// side; SidesCrossEdges depends on this order.
void Corners(const SRectDbl& r, SCoord2DDbl corners[4]) noexcept {
  corners[0] = {r.x1, r.y1};
  corners[1] = {r.x2, r.y1};
  corners[2] = {r.x2, r.y2};
  corners[3] = {r.x1, r.y2};
}

// Tries each side of the rectangle against each edge, up to 4 * count pairs, and stops at the
// first crossing.
bool SidesCrossEdges(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept {
  SCoord2DDbl corners[4];
  Corners(r, corners);
  for (int k = 3; k >= 0; --k) {
    const SCoord2DDbl& from = corners[k + 1 < 4 ? k + 1 : 0];
    for (int n = count - 1; n >= 0; --n)
      if (SegmentsIntersect(from, corners[k], NextVertex(edges, count, n), *edges[n].V)) return true;
  }
  return false;
}

// PointInRect is half-open, so a vertex lying on x2 or y2 is not counted.
int VerticesInRect(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept {
  int inside = 0;
  for (int i = 0; i < count; ++i)
    if (PointInRect(r, *edges[i].V)) ++inside;
  return inside;
}

// Gives 0 to 4; ClassifyQuadAgainstPolygon distinguishes none, some and all four.
int CornersInPolygon(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept {
  SCoord2DDbl corners[4];
  Corners(r, corners);
  int inside = 0;
  for (const SCoord2DDbl& c : corners)
    if (PointInPolygon(c, edges, count)) ++inside;
  return inside;
}

}  // namespace

bool PointInBox(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& p) noexcept { return InBox(a, b, p); }
bool PointInBox(const SCoord2D& a, const SCoord2D& b, const SCoord2D& p) noexcept { return InBox(a, b, p); }

// With half-open bounds, a point on the side shared by two adjacent rectangles belongs to just one
// of them.
bool PointInRect(const SRectDbl& r, const SCoord2DDbl& p) noexcept {
  return r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2;
}

bool IntersectRect(SRectInt& out, const SRectInt& a, const SRectInt& b) noexcept {
  // Built in a local first, so out may be the same object as a or b.
  const SRectInt r = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                      std::min(a.Bottom, b.Bottom)};
  if (r.Right >= r.Left && r.Bottom >= r.Top) {
    out = r;
    return true;
  }
  // Rectangles touching only at (0, 0) also give four zeros, but with a true result, so the result
  // and not out tells whether they meet.
  out = {0, 0, 0, 0};
  return false;
}

bool IntersectRectDbl(SRectDbl& out, const SRectDbl& a, const SRectDbl& b) noexcept {
  const SRectDbl r = {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
  if (r.x2 >= r.x1 && r.y2 >= r.y1) {
    out = r;
    return true;
  }
  out = {0, 0, 0, 0};
  return false;
}

// Tries both ways round: a-b as a vertical side, then as a horizontal one. The order of the points
// matters, since a must share a coordinate with both b and d.
bool AxisAlignedSegmentTest(const SPointInt& a, const SPointInt& b, const SPointInt& c, const SPointInt& d) noexcept {
  const bool vertical = a.x == b.x && c.x == d.x && a.y == d.y && b.y == c.y;
  const bool horizontal = a.y == b.y && c.y == d.y && a.x == d.x && b.x == c.x;
  return vertical || horizontal;
}

bool IsAxisAlignedQuad(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c,
                       const SCoord2DDbl& d) noexcept {
  // Different x means a-b can only be a horizontal side; otherwise it is taken as vertical.
  // Comparison is exact, so (0,0)-(2,0.1) already fails.
  if (a.x != b.x) return a.y == b.y && c.y == d.y && a.x == d.x && b.x == c.x;
  return c.x == d.x && a.y == d.y && b.y == c.y;
}

void PreparePolygonEdges(SPolygonEdge* edges, const SCoord2DDbl* vertices, int count) noexcept {
  for (int i = 0; i < count; ++i) {
    const SCoord2DDbl& v = vertices[i];
    const SCoord2DDbl& w = vertices[i + 1 < count ? i + 1 : 0];
    SPolygonEdge& e = edges[i];
    // Keeps the address, not a copy, so moving or freeing the vertex array invalidates the edges.
    e.V = &v;
    e.MinX = std::min(v.x, w.x);
    e.MaxX = std::max(v.x, w.x);
    e.MinY = std::min(v.y, w.y);
    e.MaxY = std::max(v.y, w.y);
    e.Horizontal = v.y == w.y;
    // The horizontal case must be split off first, as it would divide by zero. The slope is dx per
    // dy because PointInPolygon looks for x at a given y.
    e.Slope = e.Horizontal ? 0 : (w.x - v.x) / (w.y - v.y);
    e.Vertical = v.x == w.x;
  }
}

// Counts the edges passing strictly left of p at its height; an odd count means inside. For the
// diamond (0,1), (1,0), (2,1), (1,2) and p = (1,1), the two lower edges end at y = 1 and are
// skipped, the edge from (2,1) is not left of p, and the edge down to (0,1) is: one crossing,
// inside.
bool PointInPolygon(const SCoord2DDbl& p, const SPolygonEdge* edges, int count) noexcept {
  int crossings = 0;
  for (int i = count - 1; i >= 0; --i) {
    const SPolygonEdge& e = edges[i];
    if (e.Horizontal) {
      if (p.y == e.MinY && p.x >= e.MinX && p.x <= e.MaxX) return true;
      continue;  // a horizontal edge never crosses the ray
    }
    // Half-open in y, so that a vertex where two edges meet level with the
    // point counts once, not twice.
    if (p.y < e.MinY || p.y >= e.MaxY) continue;
    // Where the edge passes the height of p. For the edge (2,3)-(1.5,1) and p.y = 2 the slope is
    // 0.25, so x = (2 - 3) * 0.25 + 2 = 1.75.
    const double x = e.Vertical ? e.V->x : (p.y - e.V->y) * e.Slope + e.V->x;
    if (x >= e.MinX && x <= e.MaxX && x < p.x) ++crossings;
  }
  return crossings % 2 == 1;
}

// A point already on both infinite lines lies on a segment when it is within that segment's box.
// Collinear segments give no single point, so IntersectLines rejects them.
bool SegmentsIntersect(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c,
                       const SCoord2DDbl& d) noexcept {
  SCoord2DDbl p;
  return IntersectLines(a, b, c, d, p) && PointInBox(a, b, p) && PointInBox(c, d, p);
}

// No single test is enough: a bar passing right through the polygon can have no vertex inside it
// and no corner in the polygon, and only the side crossings show it.
bool QuadIntersectsPolygon(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept {
  if (count <= 0) return false;
  return VerticesInRect(r, count, edges) > 0 || CornersInPolygon(r, count, edges) > 0 ||
         SidesCrossEdges(r, count, edges);
}

// The tests run in order and each relies on the earlier ones having failed: once past the vertex
// checks, no vertex is in the rectangle.
int ClassifyQuadAgainstPolygon(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept {
  if (count <= 0) return 0;
  const int vertices = VerticesInRect(r, count, edges);
  if (vertices == count) return 2;
  if (vertices > 0) return 3;
  const int corners = CornersInPolygon(r, count, edges);
  if (corners >= 1 && corners <= 3) return 3;
  // Needed even when all four corners are inside, because a concave polygon's notch can still cut
  // across the rectangle.
  if (SidesCrossEdges(r, count, edges)) return 3;
  return corners != 0 ? 1 : 0;
}

bool IntersectLines(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c, const SCoord2DDbl& d,
                    SCoord2DDbl& out) noexcept {
  return Intersect(a, b, c, d, out);
}

bool IntersectLines(const SCoord2D& a, const SCoord2D& b, const SCoord2D& c, const SCoord2D& d,
                    SCoord2D& out) noexcept {
  return Intersect(a, b, c, d, out);
}

double Distance2D(const SCoord2DDbl& a, const SCoord2DDbl& b) noexcept { return std::hypot(b.x - a.x, b.y - a.y); }

// Squares of float differences cannot overflow a double, so a plain square root does here.
double Distance2D(const SCoord2D& a, const SCoord2D& b) noexcept {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

double Distance3D(const SCoord3DDbl& a, const SCoord3DDbl& b) noexcept {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Length2D(const SCoord2DDbl& v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y); }

void SinCos(double angle, double& sine, double& cosine) noexcept {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

// Half the cross product of two sides from a; the absolute value makes the vertex order
// irrelevant. (0,0), (4,0), (0,3) gives |4 * 3 - 0 * 0| / 2 = 6.
double TriangleArea(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c) noexcept {
  return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

double TriangleArea(const SCoord2D& a, const SCoord2D& b, const SCoord2D& c) noexcept {
  const double bx = static_cast<double>(b.x) - a.x, by = static_cast<double>(b.y) - a.y;
  const double cx = static_cast<double>(c.x) - a.x, cy = static_cast<double>(c.y) - a.y;
  return std::fabs(bx * cy - by * cx) / 2;
}

// atan2 can return π itself, for instance for y = 0, x = -1; subtracting 2π turns it into -π and
// keeps one value per direction.
double Angle2D(double y, double x) noexcept {
  const double angle = std::atan2(y, x);
  return angle >= kPi ? angle - 2 * kPi : angle;
}

// The offsets are taken before out is written, so out may be point or centre.
void Rotate2D(SCoord2DDbl& out, const SCoord2DDbl& point, const SCoord2DDbl& centre, double sine,
              double cosine) noexcept {
  const double dx = point.x - centre.x, dy = point.y - centre.y;
  out = {centre.x + cosine * dx - sine * dy, centre.y + sine * dx + cosine * dy};
}

void Rotate2D(SCoord2D& out, const SCoord2D& point, const SCoord2D& centre, double sine, double cosine) noexcept {
  const double dx = static_cast<double>(point.x) - centre.x, dy = static_cast<double>(point.y) - centre.y;
  out = {static_cast<float>(centre.x + cosine * dx - sine * dy), static_cast<float>(centre.y + sine * dx + cosine * dy)};
}

void Normalize2D(SCoord2DDbl& out, const SCoord2DDbl& v) noexcept {
  const double length = Length2D(v);
  out = {v.x / length, v.y / length};
}

void Normalize3D(SCoord3DDbl& out, const SCoord3DDbl& v) noexcept {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  out = {v.x / length, v.y / length, v.z / length};
}

void DivMod(uint32_t value, uint32_t divisor, uint32_t& quotient, uint32_t& remainder) noexcept {
  if (divisor == 0) {
    quotient = remainder = 0;
    return;
  }
  quotient = value / divisor;
  remainder = value % divisor;
}

void DivMod(uint32_t value, uint16_t divisor, uint16_t& quotient, uint16_t& remainder) noexcept {
  if (divisor == 0) {
    quotient = remainder = 0;
    return;
  }
  // The cast keeps only the low 16 bits of a larger quotient. The remainder always fits, being
  // below a 16-bit divisor.
  quotient = static_cast<uint16_t>(value / divisor);
  remainder = static_cast<uint16_t>(value % divisor);
}

double FloatAbs(float x) noexcept { return std::fabs(static_cast<double>(x)); }
double FloatSqrt(float x) noexcept { return std::sqrt(static_cast<double>(x)); }

void MatrixIdentity(SGeoMatrix& out) noexcept {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.M[r][c] = r == c ? 1 : 0;
}

void MatrixRotateX(SGeoMatrix& out, double s, double c) noexcept {
  MatrixIdentity(out);
  out.M[1][1] = c;
  out.M[1][2] = s;
  out.M[2][1] = -s;
  out.M[2][2] = c;
}

void MatrixRotateY(SGeoMatrix& out, double s, double c) noexcept {
  MatrixIdentity(out);
  out.M[0][0] = c;
  out.M[0][2] = -s;
  out.M[2][0] = s;
  out.M[2][2] = c;
}

void MatrixRotateZ(SGeoMatrix& out, double s, double c) noexcept {
  MatrixIdentity(out);
  out.M[0][0] = c;
  out.M[0][1] = s;
  out.M[1][0] = -s;
  out.M[1][1] = c;
}

void MatrixMultiply3x3(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept {
  SGeoMatrix r;
  // Supplies the zero translation and the fourth column, which the loops below do not touch.
  MatrixIdentity(r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
  out = r;
}

// The product applies a first, then b. If a moves by (1, 0, 0) and b turns by +90 degrees about z,
// the combined translation is (0, 1, 0).
void MatrixMultiplyAffine(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept {
  SGeoMatrix r;
  MatrixMultiply3x3(r, a, b);
  for (int j = 0; j < 3; ++j)
    r.M[3][j] = a.M[3][0] * b.M[0][j] + a.M[3][1] * b.M[1][j] + a.M[3][2] * b.M[2][j] + b.M[3][j];
  out = r;
}

void MatrixMultiply(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept {
  SGeoMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j] + a.M[i][3] * b.M[3][j];
  out = r;
}

// r first receives the cofactors already transposed. The fourth column of m is not read, so m has
// to be affine.
void MatrixInverseAffine(SGeoMatrix& out, const SGeoMatrix& m) noexcept {
  const auto& a = m.M;
  SGeoMatrix r;
  MatrixIdentity(r);
  r.M[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  r.M[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  r.M[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  r.M[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  r.M[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  r.M[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  r.M[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  r.M[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  r.M[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  // Row 0 of m times column 0 of the still undivided cofactors; it must be computed before the
  // division below changes them.
  const double det = a[0][0] * r.M[0][0] + a[0][1] * r.M[1][0] + a[0][2] * r.M[2][0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.M[i][j] /= det;
  // Uses the finished 3x3 inverse, so it has to follow the division.
  for (int j = 0; j < 3; ++j) r.M[3][j] = -(a[3][0] * r.M[0][j] + a[3][1] * r.M[1][j] + a[3][2] * r.M[2][j]);
  out = r;
}

// The fourth column is ignored and nothing is divided by w, so a projective matrix would not be
// applied in full.
void TransformPoint(SCoord3DDbl& out, const SCoord3DDbl& p, const SGeoMatrix& m) noexcept {
  const auto& a = m.M;
  out = {p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0], p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1],
         p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2]};
}

// Exact comparison without tolerance: matrices that differ by rounding are unequal, and a NaN
// element makes a matrix unequal even to itself.
bool MatrixIsEqual(const SGeoMatrix& a, const SGeoMatrix& b) noexcept {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.M[r][c] != b.M[r][c]) return false;
  return true;
}

}  // namespace kvlib
