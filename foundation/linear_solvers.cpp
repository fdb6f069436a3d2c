/*
 * Solves systems of two, three and four unknowns: each unknown is the determinant with its own
 * column replaced by Rhs, divided by the determinant of the unchanged columns. Solve2 works its
 * determinants out in place, Solve3 takes them from TripleProduct, and Solve4 from Determinant4,
 * which builds on Minor3. The points at which values are rounded differ between the solvers and
 * shape the results, so moving a cast changes the numbers.
 */
#include "foundation/linear_solvers.h"

namespace {

using kvmath::Ext;

// The 3 by 3 determinant of R1, R2 and R3 without column skip, rounded to
// Double.
double Minor3(const TVector4Dbl& R1, const TVector4Dbl& R2, const TVector4Dbl& R3, int skip) {
  TCoord3DDbl r[3];
  const TVector4Dbl* rows[3] = {&R1, &R2, &R3};
  for (int i = 0; i < 3; ++i) {
    double v[3];
    // k moves on only for a kept column: skip = 1 puts columns 0, 2 and 3 into v[0], v[1] and
    // v[2].
    for (int j = 0, k = 0; j < 4; ++j)
      if (j != skip) v[k++] = (*rows[i])[j];
    r[i] = {v[0], v[1], v[2]};
  }
  return static_cast<double>(TripleProduct(r[0], r[1], r[2]));
}

}  // namespace

bool Solve2(const TCoord2DDbl& ColA, const TCoord2DDbl& ColB, const TCoord2DDbl& Rhs, TCoord2DDbl& X) {
  // Ext widens one factor, so products and difference are formed in Extended. With ColA (3, 1),
  // ColB (1, -2) and Rhs (5, -3), det is -6 - 1 = -7, and X becomes (-7 / -7, -14 / -7) = (1, 2).
  const Extended det = Ext(ColA.x) * ColB.y - Ext(ColA.y) * ColB.x;
  if (det == 0) return false;
  X = {static_cast<double>((Ext(Rhs.x) * ColB.y - Ext(Rhs.y) * ColB.x) / det),
       static_cast<double>((Ext(ColA.x) * Rhs.y - Ext(ColA.y) * Rhs.x) / det)};
  return true;
}

bool Solve3(const TCoord3DDbl& ColA, const TCoord3DDbl& ColB, const TCoord3DDbl& ColC, const TCoord3DDbl& Rhs,
            TCoord3DDbl& X) {
  // Rounding comes before the zero test, so a determinant that underflows in Single counts as 0.
  const float det = static_cast<float>(TripleProduct(ColA, ColB, ColC));
  if (det == 0) return false;
  // Rhs must take the place of the column being solved for; another argument order would flip the
  // sign.
  const float n0 = static_cast<float>(TripleProduct(Rhs, ColB, ColC));
  const float n1 = static_cast<float>(TripleProduct(ColA, Rhs, ColC));
  const float n2 = static_cast<float>(TripleProduct(ColA, ColB, Rhs));
  X = {static_cast<double>(Ext(n0) / det), static_cast<double>(Ext(n1) / det), static_cast<double>(Ext(n2) / det)};
  return true;
}

Extended Determinant4(const TVector4Dbl& R1, const TVector4Dbl& R2, const TVector4Dbl& R3, const TVector4Dbl& R4) {
  // Cofactor signs along row 4: − + − +.
  return -Ext(R4[0]) * Minor3(R1, R2, R3, 0) + Ext(R4[1]) * Minor3(R1, R2, R3, 1) -
         Ext(R4[2]) * Minor3(R1, R2, R3, 2) + Ext(R4[3]) * Minor3(R1, R2, R3, 3);
}

bool Solve4(const TVector4Dbl& ColA, const TVector4Dbl& ColB, const TVector4Dbl& ColC, const TVector4Dbl& ColD,
            const TVector4Dbl& Rhs, TVector4Dbl& X) {
  // A matrix and its transpose share the determinant, so the columns serve
  // as rows.
  const double det = static_cast<double>(Determinant4(ColA, ColB, ColC, ColD));
  if (det == 0) return false;
  // Each numerator is rounded to Double first, and only the division runs in Extended. The braces
  // are evaluated in full before the assignment, so X may be the same object as Rhs.
  X = {static_cast<double>(static_cast<double>(Determinant4(Rhs, ColB, ColC, ColD)) / Ext(det)),
       static_cast<double>(static_cast<double>(Determinant4(ColA, Rhs, ColC, ColD)) / Ext(det)),
       static_cast<double>(static_cast<double>(Determinant4(ColA, ColB, Rhs, ColD)) / Ext(det)),
       static_cast<double>(static_cast<double>(Determinant4(ColA, ColB, ColC, Rhs)) / Ext(det))};
  return true;
}
