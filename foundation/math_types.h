// Point, vector, box and 4 by 4 matrix records of the math unit.
//
// Conventions every math operation follows:
// - Row vectors: a point p transforms as p' = (x, y, z, 1)·M, a direction as
//   (x, y, z, 0)·M. An affine matrix keeps its translation in the fourth row
//   (_41, _42, _43) and (0, 0, 0, 1) in its fourth column.
// - A·B applies A first, then B.
// - Element _rc is row r, column c; storage is row-major, the same layout as
//   the graphics device's matrix, so a TD3DMatrix converts by copying.
// - Coordinates are left-handed, frames are z up; angles are radians.
// - Sums of products are formed in one intermediate type and rounded once,
//   when the result is stored into the destination's type: Extended (x87
//   80-bit) where an Extended is stored or returned, Double in the
//   per-frame matrix and vector kernels whose results are stored as Single
//   or Double (foundation/matrices.h says why).
// - The destination comes first as an output parameter and may be one of the
//   inputs unless an operation says otherwise.
// - Nothing checks for zero vectors or singular matrices unless it says so.
#pragma once

#include <cstddef>
#include <numbers>
#include <type_traits>

#include "platform/core/numbers.h"

struct TCoord2D {
  float x, y;
};

struct TCoord2DDbl {
  double x, y;
};

struct TCoord3D {
  float x, y, z;
};

struct TCoord3DDbl {
  double x, y, z;
};

// Only the point transforms take and give this precision.
struct TCoord3DEx {
  Extended x, y, z;
};

// 64 bytes, the graphics device's matrix layout.
struct TD3DMatrix {
  float _11, _12, _13, _14;
  float _21, _22, _23, _24;
  float _31, _32, _33, _34;
  float _41, _42, _43, _44;
};

struct TD3DMatrixDbl {
  double _11, _12, _13, _14;
  double _21, _22, _23, _24;
  double _31, _32, _33, _34;
  double _41, _42, _43, _44;
};

// Only the point transforms take this precision.
struct TD3DMatrixEx {
  Extended _11, _12, _13, _14;
  Extended _21, _22, _23, _24;
  Extended _31, _32, _33, _34;
  Extended _41, _42, _43, _44;
};

// Axis-aligned box, Min first. A box whose Min equals its Max in all three
// axes counts as empty, so a point box is empty.
struct TBox3DDbl {
  TCoord3DDbl Min, Max;
};

static_assert(sizeof(TCoord2D) == 8 && sizeof(TCoord2DDbl) == 16);
static_assert(sizeof(TCoord3D) == 12 && sizeof(TCoord3DDbl) == 24);
static_assert(sizeof(TD3DMatrix) == 64 && std::is_standard_layout_v<TD3DMatrix>);
static_assert(offsetof(TD3DMatrix, _21) == 16 && offsetof(TD3DMatrix, _44) == 60);
static_assert(sizeof(TD3DMatrixDbl) == 128 && std::is_standard_layout_v<TD3DMatrixDbl>);
static_assert(sizeof(TBox3DDbl) == 48 && offsetof(TBox3DDbl, Max) == 24);
static_assert(std::is_trivially_copyable_v<TD3DMatrix> && std::is_trivially_copyable_v<TBox3DDbl>);

namespace kvmath {

// Widens an operand so that the expression around it runs in Extended.
template <class T>
constexpr Extended Ext(T v) {
  return static_cast<Extended>(v);
}

inline constexpr Extended kPi = std::numbers::pi_v<Extended>;
inline constexpr Extended kTwoPi = 2 * kPi;

}  // namespace kvmath
