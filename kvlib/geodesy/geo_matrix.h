// Affine 4x4 matrix helpers of the datum and scene transforms (internal):
// value-returning forms of the library's matrix functions in geometry.h,
// so that the transforms read as expressions.
//
// Row-vector convention: p' = p * M, translation in the fourth row. The
// rotations are those of the global frame:
//   Rx(t) rows (1, 0, 0), (0, c, s), (0, -s, c)
//   Ry(t) rows (c, 0, -s), (0, 1, 0), (s, 0, c)
//   Rz(t) rows (c, s, 0), (-s, c, 0), (0, 0, 1)
#pragma once

#include <cmath>

#include "kvlib/core/geometry.h"
#include "kvlib/geodesy/geo_records.h"

namespace kvlib::geo_detail {

inline SGeoMatrix MatrixIdentity() {
  SGeoMatrix m;
  kvlib::MatrixIdentity(m);
  return m;
}

// Rotations by angle radians.
inline SGeoMatrix MatrixRotateX(double angle) {
  SGeoMatrix m;
  kvlib::MatrixRotateX(m, std::sin(angle), std::cos(angle));
  return m;
}

inline SGeoMatrix MatrixRotateY(double angle) {
  SGeoMatrix m;
  kvlib::MatrixRotateY(m, std::sin(angle), std::cos(angle));
  return m;
}

inline SGeoMatrix MatrixRotateZ(double angle) {
  SGeoMatrix m;
  kvlib::MatrixRotateZ(m, std::sin(angle), std::cos(angle));
  return m;
}

// 3x3 parts multiplied; translation zero, M[3][3] = 1.
inline SGeoMatrix MatrixMultiply3x3(const SGeoMatrix& a, const SGeoMatrix& b) {
  SGeoMatrix m;
  kvlib::MatrixMultiply3x3(m, a, b);
  return m;
}

// Inverse of an affine matrix: 3x3 inverse by cofactors over the determinant,
// translation -t * inverse. A singular 3x3 part gives non-finite entries.
inline SGeoMatrix MatrixInverseAffine(const SGeoMatrix& a) {
  SGeoMatrix m;
  kvlib::MatrixInverseAffine(m, a);
  return m;
}

// p * M with the translation row.
inline SCoord3DDbl TransformPoint(const SCoord3DDbl& p, const SGeoMatrix& a) {
  SCoord3DDbl out;
  kvlib::TransformPoint(out, p, a);
  return out;
}

}  // namespace kvlib::geo_detail
