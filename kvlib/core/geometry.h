// 2D geometry and 4x4 matrices shared by the geodetic code and the chart
// display: points in boxes and polygons, rectangle and line intersection,
// distances, areas, 2D rotation and direction angles, and double-precision
// matrices for the datum and scene transforms.
//
// Matrices are row by row and points are row vectors: p' = p * M, with the
// translation in the fourth row and (0, 0, 0, 1) as the fourth column of an
// affine matrix. Every product reads both inputs completely before writing,
// so out may be one of the inputs.
#pragma once

#include <cstdint>

#include "kvlib/core/kvlib_api.h"
#include "kvlib/geodesy/geo_records.h"

namespace kvlib {

// A point as a pair of floats (the single-precision twins below).
struct SCoord2D {
  float x;
  float y;
};
static_assert(sizeof(SCoord2D) == 8);

struct SRectInt {
  int32_t Left, Top, Right, Bottom;
};

struct SRectDbl {
  double x1, y1, x2, y2;
};

// One prepared polygon edge, from vertex i to vertex i + 1 (the last back to
// vertex 0), with its bounds and slope for the crossing tests.
struct SPolygonEdge {
  const SCoord2DDbl* V;  // first vertex of the edge
  double MinX, MinY, MaxX, MaxY;
  double Slope;     // dx / dy; 0 for a horizontal edge
  bool Horizontal;  // both ends at the same y
  bool Vertical;    // both ends at the same x
};

// Inside or on the box spanned by two corners given in any order.
bool PointInBox(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& p) noexcept;
bool PointInBox(const SCoord2D& a, const SCoord2D& b, const SCoord2D& p) noexcept;
// Half-open: x1 <= x < x2 and y1 <= y < y2.
bool PointInRect(const SRectDbl& r, const SCoord2DDbl& p) noexcept;

// out = the overlap; true when it is not empty (touching rectangles
// intersect); otherwise out is zeroed and the result false.
bool IntersectRect(SRectInt& out, const SRectInt& a, const SRectInt& b) noexcept;
bool IntersectRectDbl(SRectDbl& out, const SRectDbl& a, const SRectDbl& b) noexcept;

// True when a, b, c, d taken in order form an axis-aligned rectangle.
struct SPointInt {
  int32_t x, y;
};
bool AxisAlignedSegmentTest(const SPointInt& a, const SPointInt& b, const SPointInt& c,
                            const SPointInt& d) noexcept;
bool IsAxisAlignedQuad(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c,
                       const SCoord2DDbl& d) noexcept;

// Fills count edges from count vertices; edges[i].V points into vertices,
// which must outlive the edges.
void PreparePolygonEdges(SPolygonEdge* edges, const SCoord2DDbl* vertices, int count) noexcept;
// Even-odd rule. A point on a horizontal edge is inside; the crossing count
// takes edges strictly left of the point, so a point on a left edge is
// outside and one on a right edge inside. A vertex level with the point
// where two non-horizontal edges meet counts for both edges.
bool PointInPolygon(const SCoord2DDbl& p, const SPolygonEdge* edges, int count) noexcept;
// The segments a-b and c-d meet in a point inside the boxes of both.
bool SegmentsIntersect(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c,
                       const SCoord2DDbl& d) noexcept;
bool QuadIntersectsPolygon(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept;
// 0 disjoint, 1 rectangle inside the polygon, 2 polygon inside the
// rectangle, 3 partial overlap.
int ClassifyQuadAgainstPolygon(const SRectDbl& r, int count, const SPolygonEdge* edges) noexcept;

// Intersection of the infinite lines a-b and c-d; false when they are
// parallel (or degenerate).
bool IntersectLines(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c, const SCoord2DDbl& d,
                    SCoord2DDbl& out) noexcept;
bool IntersectLines(const SCoord2D& a, const SCoord2D& b, const SCoord2D& c, const SCoord2D& d,
                    SCoord2D& out) noexcept;

double Distance2D(const SCoord2DDbl& a, const SCoord2DDbl& b) noexcept;
double Distance2D(const SCoord2D& a, const SCoord2D& b) noexcept;
double Distance3D(const SCoord3DDbl& a, const SCoord3DDbl& b) noexcept;
double Length2D(const SCoord2DDbl& v) noexcept;
void SinCos(double angle, double& sine, double& cosine) noexcept;
double TriangleArea(const SCoord2DDbl& a, const SCoord2DDbl& b, const SCoord2DDbl& c) noexcept;
double TriangleArea(const SCoord2D& a, const SCoord2D& b, const SCoord2D& c) noexcept;
// atan2(y, x) in [-π, π): π itself becomes -π.
double Angle2D(double y, double x) noexcept;
// out = centre + the rotation of (point - centre) by the angle of sine and
// cosine (counter-clockwise for positive angles).
void Rotate2D(SCoord2DDbl& out, const SCoord2DDbl& point, const SCoord2DDbl& centre, double sine,
              double cosine) noexcept;
void Rotate2D(SCoord2D& out, const SCoord2D& point, const SCoord2D& centre, double sine,
              double cosine) noexcept;
// vector / its length; a zero vector gives NaN components.
void Normalize2D(SCoord2DDbl& out, const SCoord2DDbl& v) noexcept;
void Normalize3D(SCoord3DDbl& out, const SCoord3DDbl& v) noexcept;

// Quotient and remainder. A zero divisor gives quotient and remainder 0 (the
// callers never pass one). The 16-bit form needs a quotient below 65536.
void DivMod(uint32_t value, uint32_t divisor, uint32_t& quotient, uint32_t& remainder) noexcept;
void DivMod(uint32_t value, uint16_t divisor, uint16_t& quotient, uint16_t& remainder) noexcept;

double FloatAbs(float x) noexcept;
double FloatSqrt(float x) noexcept;

void MatrixIdentity(SGeoMatrix& out) noexcept;
// Rx: rows (1, 0, 0), (0, c, s), (0, -s, c); Ry: (c, 0, -s), (0, 1, 0),
// (s, 0, c); Rz: (c, s, 0), (-s, c, 0), (0, 0, 1); identity fourth row and
// column.
void MatrixRotateX(SGeoMatrix& out, double sine, double cosine) noexcept;
void MatrixRotateY(SGeoMatrix& out, double sine, double cosine) noexcept;
void MatrixRotateZ(SGeoMatrix& out, double sine, double cosine) noexcept;
// 3x3 parts only; translation 0 and out[3][3] = 1.
void MatrixMultiply3x3(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept;
// For affine matrices: 3x3 product, translation = a's translation * b's 3x3
// + b's translation.
void MatrixMultiplyAffine(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept;
void MatrixMultiply(SGeoMatrix& out, const SGeoMatrix& a, const SGeoMatrix& b) noexcept;
// 3x3 inverse by cofactors; translation = -(translation * inverse). A
// singular matrix gives non-finite elements.
void MatrixInverseAffine(SGeoMatrix& out, const SGeoMatrix& m) noexcept;
// out = point * m with the translation row (out may be the point).
void TransformPoint(SCoord3DDbl& out, const SCoord3DDbl& point, const SGeoMatrix& m) noexcept;
bool MatrixIsEqual(const SGeoMatrix& a, const SGeoMatrix& b) noexcept;

}  // namespace kvlib
