// Interpolation on the unit square and on triangles, and curves through
// given points. Corner values are Singles, parameters Doubles.
#pragma once

#include "foundation/vectors.h"

// Corners C1 at (0, 0), C2 at (1, 0), C3 at (1, 1), C4 at (0, 1); UV outside
// the unit square extrapolates.
inline float BilinearInterpolate(const TCoord2DDbl& UV, float C1, float C2, float C3, float C4) {
  using kvmath::Ext;
  const double a = static_cast<double>(C1 + (Ext(C2) - C1) * UV.x);
  const double b = static_cast<double>(C4 + (Ext(C3) - C4) * UV.x);
  return static_cast<float>(a + (Ext(b) - a) * UV.y);
}

// C0 at (0, 0), C1 at (1, 0), C2 at (0, 1).
inline float TriangleInterpolate(const TCoord2DDbl& UV, float C0, float C1, float C2) {
  using kvmath::Ext;
  return static_cast<float>(C0 + (Ext(C1) - C0) * UV.x + (Ext(C2) - C0) * UV.y);
}

// The value at P of triangle A, B, C with corner values VA, VB, VC: along
// the edge AB to the point Q where the line from C through P meets it, then
// along QC. Meant for P inside the triangle. When that construction does not
// exist (P on the parallel to AB through C) the plane through the three
// corner values is used; a triangle without area gives VA.
float TriangleInterpolateAt(const TCoord2DDbl& A, const TCoord2DDbl& B, const TCoord2DDbl& C, const TCoord2DDbl& P,
                            float VA, float VB, float VC);

// Curves through given points: y = A·x + B, y = A·x² + B·x + C and
// y = A·x³ + B·x² + C·x + D. When two abscissas are equal the points do not
// determine the curve: the result is false and every coefficient 0.
bool LineThrough2Points(double X0, double Y0, double X1, double Y1, double& A, double& B);
bool ParabolaThrough3Points(double X0, double Y0, double X1, double Y1, double X2, double Y2, double& A, double& B,
                            double& C);
bool CubicThrough4Points(double X0, double Y0, double X1, double Y1, double X2, double Y2, double X3, double Y3,
                         double& A, double& B, double& C, double& D);
