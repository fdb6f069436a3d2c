// 2D geometry: rectangles, line intersection, distance to and side of a
// line, point in triangle, triangle area. Coordinates with x to the right
// and y up.
#pragma once

#include <cstdint>

#include "foundation/vectors.h"

// P inside the rectangle with opposite corners A and B, in either order,
// borders included.
bool PointInRect2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& P);
bool PointInRect2D(const TCoord2DDbl& A, const TCoord2DDbl& B, const TCoord2DDbl& P);

// Intersection R of the infinite lines A0A1 and B0B1, intermediates rounded
// to the operands' precision. False, with R untouched, for parallel lines, a
// line whose two points coincide, or an invalid operation on the way (an
// infinite or NaN coordinate).
bool LineIntersection2D(const TCoord2D& A0, const TCoord2D& A1, const TCoord2D& B0, const TCoord2D& B1,
                        TCoord2D& R);
bool LineIntersection2D(const TCoord2DDbl& A0, const TCoord2DDbl& A1, const TCoord2DDbl& B0,
                        const TCoord2DDbl& B1, TCoord2DDbl& R);

// Distance from P to the infinite line P0P1, through the foot of the
// perpendicular. When P0 = P1 there is no line and the result is the
// distance from P to P0.
Extended DistanceToLine2D(const TCoord2DDbl& P0, const TCoord2DDbl& P1, const TCoord2DDbl& P);

// +1 when P lies to the right of the directed line P0→P1, −1 to its left,
// 0 within Tol of the line, measured along y for lines nearer the x axis
// and along x otherwise. P0 = P1 is no line and gives 0.
int32_t PointSideOfLine(const TCoord2D& P0, const TCoord2D& P1, const TCoord2D& P, float Tol);
int32_t PointSideOfLine(const TCoord2DDbl& P0, const TCoord2DDbl& P1, const TCoord2DDbl& P, double Tol);

// PointSideOfLine, and R = P0 + k·D with D = P1 − P0 and k = (P − P0)·D
// rounded to Single: the foot of the perpendicular when D has unit length.
int32_t PointLineRelation(const TCoord2D& P0, const TCoord2D& P1, const TCoord2D& P, float Tol, TCoord2D& R);

// P inside triangle ABC or on its border, for either winding.
bool PointInTriangle2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& C, const TCoord2D& P);

float TriangleArea2D(const TCoord2D& A, const TCoord2D& B, const TCoord2D& C);
