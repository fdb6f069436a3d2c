// Point records of the geodetic interface.
//
// Angles are radians, lengths metres; latitude is positive north, longitude
// positive east. These records cross the library boundary by reference, so
// their layout (plain doubles, in this order) is part of the interface.
#pragma once

namespace kvlib {

struct SGeoCoord2D {
  double Lat;
  double Long;
};

// A position in the earth-centred global frame or a scene (metres).
struct SCoord3DDbl {
  double x;
  double y;
  double z;
};

// Projected coordinates (metres, x east, y north) or image pixels.
struct SCoord2DDbl {
  double x;
  double y;
  // Exact equality of both coordinates.
  static bool IsEqual(const SCoord2DDbl& a, const SCoord2DDbl& b) noexcept {
    return a.x == b.x && a.y == b.y;
  }
};

struct SGeoCoord3D {
  double Lat;
  double Long;
  double Height;  // above the ellipsoid, metres
};

// 4x4 matrix, row by row. Points are row vectors: p' = p * M, with the
// translation in the fourth row and (0, 0, 0, 1) as the fourth column.
struct SGeoMatrix {
  double M[4][4];
};

static_assert(sizeof(SGeoCoord2D) == 16 && sizeof(SGeoCoord3D) == 24);
static_assert(sizeof(SGeoMatrix) == 128);
static_assert(sizeof(SCoord2DDbl) == 16 && sizeof(SCoord3DDbl) == 24);

}  // namespace kvlib
