// Angles in radians: normalisation into a turn, arc tangents with fixed
// values on the axes, elevation, indices into angle tables, sine and cosine.
#pragma once

#include <cstdint>

#include "foundation/math_types.h"

// Brings A into [Lo, Lo + 2π) by removing whole turns. The number of turns
// is truncated into an Integer (Single) or Int64 (Double): an angle too
// large for that, an infinity or, in the Single form, more than 2^31 turns
// raises EInvalidOp. A NaN is left as it is.
void NormalizeAngle(float& A, float Lo);
void NormalizeAngle(double& A, double Lo);
// As NormalizeAngle; Turns is the signed number of turns removed, so that
// A(new) = A(old) − Turns·2π.
void NormalizeAngleCount(float& A, int32_t& Turns, float Lo);

// atan2(Y, X) in [−π, π): X = 0 (also −0) gives +π/2 when Y > 0, else −π/2
// (Y = 0 included); an angle of π or more (the Extended π) is taken one turn
// down, so (0, −1) gives −π.
Extended SafeArcTan2(float Y, float X);
Extended SafeArcTan2(double Y, double X);
Extended SafeArcTan2(Extended Y, Extended X);

// Direction of V in (−π, π]: x = ±0 gives +π/2 when y is positive (sign bit
// clear and not zero), else −π/2; (−1, +0) gives +π.
Extended Angle2D(const TCoord2D& V);
// Direction of V in [−π, π): x = ±0 gives +π/2 when y > 0, else −π/2;
// angles above the Double value of π are taken one turn down, so (−1, +0)
// gives −π.
Extended Angle2D(const TCoord2DDbl& V);

// The angle of V above the x-y plane, in [−π/2, π/2].
float ElevationAngle(const TCoord3D& V);

// The counter-clockwise angle from (X1, Y1) to (X2, Y2), in [0, 2π).
Extended AngleBetween2D(float X1, float Y1, float X2, float Y2);

// Index 0 to 1023 into a table of 1024 steps per turn: nearest-even of
// Angle·512/π (the factor rounded to Single), taken modulo 1024.
int32_t AngleToIndex1024(float Angle);
// Index 0 to 2047 into a table of 2048 steps per unit: nearest-even of
// X·2048, taken modulo 2048.
int32_t FractionToIndex2048(float X);

// Sine and cosine of one angle, computed in Extended.
void SinCos(float Angle, float& S, float& C);
void SinCos(double Angle, double& S, double& C);
