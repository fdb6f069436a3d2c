// Scene coordinates between the session's double precision and the single
// precision of the network messages' position fields.
#pragma once

#include "foundation/math_types.h"

// Exact: every float is a double.
inline void Coord2DToDbl(const TCoord2D& Point, TCoord2DDbl& Result) noexcept {
  Result.x = Point.x;
  Result.y = Point.y;
}

// Rounded to the nearest float (the default rounding mode, which nothing in
// the program changes); 123456.789 m becomes 123456.7890625 m, an error of
// at most 4 mm at 100 km from the scene's origin.
inline void Coord2DFromDbl(const TCoord2DDbl& Point, TCoord2D& Result) noexcept {
  Result.x = static_cast<float>(Point.x);
  Result.y = static_cast<float>(Point.y);
}
