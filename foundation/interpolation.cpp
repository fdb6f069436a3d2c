/*
 * Interpolates at a point of a triangle and finds the coefficients of polynomials through given
 * points. The triangle path answers corners first, then tries the edge construction and falls back
 * to the plane. The curve functions set up one linear equation per point, with the coefficients as
 * unknowns, and copy the solution out whether or not the solver succeeded.
 */
#include "foundation/interpolation.h"

#include "foundation/linear_solvers.h"
#include "foundation/plane_geometry.h"

namespace {

using kvmath::Ext;

bool SamePoint(const TCoord2DDbl& a, const TCoord2DDbl& b) { return a.x == b.x && a.y == b.y; }

// Barycentric value of the plane through the corner values; VA for a
// triangle without area.
float PlaneValue(const TCoord2DDbl& A, const TCoord2DDbl& B, const TCoord2DDbl& C, const TCoord2DDbl& P, float VA,
                 float VB, float VC) {
  const Extended bx = Ext(B.x) - A.x, by = Ext(B.y) - A.y;
  const Extended cx = Ext(C.x) - A.x, cy = Ext(C.y) - A.y;
  const Extended px = Ext(P.x) - A.x, py = Ext(P.y) - A.y;
  // Twice the signed area; the sign cancels in both quotients, so either winding works. For A (0,
  // 0), B (4, 0), C (0, 4) and P (2, 4) it is 16, wb = 8 / 16 and wc = 16 / 16.
  const Extended area = bx * cy - by * cx;
  if (area == 0) return VA;
  const Extended wb = (px * cy - py * cx) / area;
  const Extended wc = (bx * py - by * px) / area;
  return static_cast<float>(VA + (Ext(VB) - VA) * wb + (Ext(VC) - VA) * wc);
}

}  // namespace

float TriangleInterpolateAt(const TCoord2DDbl& A, const TCoord2DDbl& B, const TCoord2DDbl& C, const TCoord2DDbl& P,
                            float VA, float VB, float VC) {
  if (SamePoint(P, A)) return VA;
  if (SamePoint(P, B)) return VB;
  // Needed before the construction: with P equal to C there is no line from C through P.
  if (SamePoint(P, C)) return VC;
  TCoord2DDbl Q;
  if (LineIntersection2D(A, B, C, P, Q)) {
    const float ab = static_cast<float>(Distance2D(A, B)), aq = static_cast<float>(Distance2D(A, Q));
    const float qc = static_cast<float>(Distance2D(Q, C)), qp = static_cast<float>(Distance2D(Q, P));
    // Both lengths are divisors below; qc is 0 when C itself lies on AB.
    if (ab != 0 && qc != 0) {
      // With the corners (0, 0), (4, 0), (0, 4), values 1, 5, 9 and P (1, 2), Q is (2, 0): vq = 1
      // + 4 · 0.5 = 3, and P halfway to C gives 3 + 6 · 0.5 = 6.
      const Extended vq = VA + (Ext(VB) - VA) * aq / ab;
      return static_cast<float>(vq + (VC - vq) * qp / qc);
    }
  }
  return PlaneValue(A, B, C, P, VA, VB, VC);
}

bool LineThrough2Points(double X0, double Y0, double X1, double Y1, double& A, double& B) {
  TCoord2DDbl x{0, 0};
  // The arguments are columns, one per coefficient. Points (1, 3) and (3, 7) give A + B = 3 and 3A
  // + B = 7, so A = 2 and B = 1.
  const bool ok = Solve2({X0, X1}, {1, 1}, {Y0, Y1}, x);
  A = x.x;
  B = x.y;
  return ok;
}

bool ParabolaThrough3Points(double X0, double Y0, double X1, double Y1, double X2, double Y2, double& A, double& B,
                            double& C) {
  TCoord3DDbl x{0, 0, 0};
  const bool ok = Solve3({X0 * X0, X1 * X1, X2 * X2}, {X0, X1, X2}, {1, 1, 1}, {Y0, Y1, Y2}, x);
  A = x.x;
  B = x.y;
  C = x.z;
  return ok;
}

bool CubicThrough4Points(double X0, double Y0, double X1, double Y1, double X2, double Y2, double X3, double Y3,
                         double& A, double& B, double& C, double& D) {
  const TVector4Dbl xs{X0, X1, X2, X3};
  TVector4Dbl squares, cubes;
  for (int i = 0; i < 4; ++i) {
    squares[i] = xs[i] * xs[i];
    cubes[i] = squares[i] * xs[i];
  }
  TVector4Dbl x{0, 0, 0, 0};
  const bool ok = Solve4(cubes, squares, xs, {1, 1, 1, 1}, {Y0, Y1, Y2, Y3}, x);
  A = x[0];
  B = x[1];
  C = x[2];
  D = x[3];
  return ok;
}
