/*
 * Grows one box to hold another and picks out a box's middle edge length, both by plain
 * comparisons on the coordinates.
 */
#include "foundation/boxes.h"

void UnionBox(TBox3DDbl& Box, const TBox3DDbl& Other) {
  if (IsBoxEmpty(Box)) {
    Box = Other;
    return;
  }
  // An empty box still has coordinates: without this test a point at 9, 9, 9 would stretch the
  // unit box out to it.
  if (IsBoxEmpty(Other)) return;
  if (Other.Min.x < Box.Min.x) Box.Min.x = Other.Min.x;
  if (Other.Min.y < Box.Min.y) Box.Min.y = Other.Min.y;
  if (Other.Min.z < Box.Min.z) Box.Min.z = Other.Min.z;
  if (Other.Max.x > Box.Max.x) Box.Max.x = Other.Max.x;
  if (Other.Max.y > Box.Max.y) Box.Max.y = Other.Max.y;
  if (Other.Max.z > Box.Max.z) Box.Max.z = Other.Max.z;
}

double BoxMedianExtent(const TBox3DDbl& Box) {
  const double x = Box.Max.x - Box.Min.x, y = Box.Max.y - Box.Min.y, z = Box.Max.z - Box.Min.z;
  // Neither the largest nor the smallest; with ties any of the equal values.
  if ((x >= y && x <= z) || (x <= y && x >= z)) return x;
  if ((y >= x && y <= z) || (y <= x && y >= z)) return y;
  return z;
}
