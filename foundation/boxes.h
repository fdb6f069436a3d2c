// Axis-aligned boxes: corners, transform, union, emptiness and extent.
// A box is empty when Min equals Max in all three axes (floating-point
// equality), so a point box is empty.
#pragma once

#include <array>

#include "foundation/matrices.h"

// Corner order (index: x y z): 0 Min Min Min, 1 Min Max Min, 2 Min Max Max,
// 3 Min Min Max, 4 Max Min Min, 5 Max Max Min, 6 Max Max Max, 7 Max Min Max.
using TBoxCorners = std::array<TCoord3DDbl, 8>;

inline void BoxCorners(TBoxCorners& Corners, const TCoord3DDbl& Min, const TCoord3DDbl& Max) {
  Corners = {{{Min.x, Min.y, Min.z},
              {Min.x, Max.y, Min.z},
              {Min.x, Max.y, Max.z},
              {Min.x, Min.y, Max.z},
              {Max.x, Min.y, Min.z},
              {Max.x, Max.y, Min.z},
              {Max.x, Max.y, Max.z},
              {Max.x, Min.y, Max.z}}};
}

namespace kvmath {

inline void GrowAxis(double& lo, double& hi, double v) {
  if (v < lo)
    lo = v;
  else if (v > hi)
    hi = v;
}

// The box around the eight transformed corners, which start Min and Max at
// corner 7 and are then taken from corner 6 down to 0.
template <class Acc>
inline void TransformBox(TBox3DDbl& Dst, const TBox3DDbl& Box, const TD3DMatrixDbl& M) {
  TBoxCorners c;
  BoxCorners(c, Box.Min, Box.Max);
  Multiply4FastArray<Acc>(8, c.data(), c.data(), M);
  TBox3DDbl r{c[7], c[7]};
  for (int i = 6; i >= 0; --i) {
    GrowAxis(r.Min.x, r.Max.x, c[i].x);
    GrowAxis(r.Min.y, r.Max.y, c[i].y);
    GrowAxis(r.Min.z, r.Max.z, c[i].z);
  }
  Dst = r;
}

}  // namespace kvmath

// Dst may be Box.
inline void TransformBox(TBox3DDbl& Dst, const TBox3DDbl& Box, const TD3DMatrixDbl& M) {
  kvmath::TransformBox<double>(Dst, Box, M);
}

inline bool IsBoxEmpty(const TBox3DDbl& Box) {
  return Box.Min.x == Box.Max.x && Box.Min.y == Box.Max.y && Box.Min.z == Box.Max.z;
}

// Grows Box to contain Other. An empty Box becomes Other, whatever Other
// holds; an empty Other leaves a non-empty Box unchanged.
void UnionBox(TBox3DDbl& Box, const TBox3DDbl& Other);

// The middle one of the three edge lengths Max − Min.
double BoxMedianExtent(const TBox3DDbl& Box);
