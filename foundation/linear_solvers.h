// Small linear systems by Cramer's rule, given by their columns:
// X[0]·ColA + X[1]·ColB + ... = Rhs.
#pragma once

#include <array>

#include "foundation/vectors.h"

using TVector4Dbl = std::array<double, 4>;

// det = a0·b1 − a1·b0 in Extended; false with X untouched when it is 0.
bool Solve2(const TCoord2DDbl& ColA, const TCoord2DDbl& ColB, const TCoord2DDbl& Rhs, TCoord2DDbl& X);

// The determinant and the three numerators are triple products rounded to
// Single before the division, so the solution carries Single precision only.
// False with X untouched when the determinant is 0.
bool Solve3(const TCoord3DDbl& ColA, const TCoord3DDbl& ColB, const TCoord3DDbl& ColC, const TCoord3DDbl& Rhs,
            TCoord3DDbl& X);

// Determinants rounded to Double; false with X untouched when the system's
// determinant is 0.
bool Solve4(const TVector4Dbl& ColA, const TVector4Dbl& ColB, const TVector4Dbl& ColC, const TVector4Dbl& ColD,
            const TVector4Dbl& Rhs, TVector4Dbl& X);

// The 4 by 4 determinant of the rows R1 to R4, expanded along the fourth row
// with its 3 by 3 minors rounded to Double.
Extended Determinant4(const TVector4Dbl& R1, const TVector4Dbl& R2, const TVector4Dbl& R3, const TVector4Dbl& R4);
