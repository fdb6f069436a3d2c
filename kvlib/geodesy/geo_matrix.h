// Affine 4x4 matrix helpers of the datum and scene transforms (internal).
//
// Row-vector convention: p' = p * M, translation in the fourth row. The
// rotations are those of the global frame:
//   Rx(t) rows (1, 0, 0), (0, c, s), (0, -s, c)
//   Ry(t) rows (c, 0, -s), (0, 1, 0), (s, 0, c)
//   Rz(t) rows (c, s, 0), (-s, c, 0), (0, 0, 1)
#pragma once

#include <cmath>

#include "kvlib/geodesy/geo_records.h"

namespace kvlib::geo_detail {

inline SGeoMatrix MatrixIdentity() {
  SGeoMatrix m{};
  for (int i = 0; i < 4; ++i) m.M[i][i] = 1.0;
  return m;
}

inline SGeoMatrix MatrixRotateX(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  SGeoMatrix m = MatrixIdentity();
  m.M[1][1] = c;
  m.M[1][2] = s;
  m.M[2][1] = -s;
  m.M[2][2] = c;
  return m;
}

inline SGeoMatrix MatrixRotateY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  SGeoMatrix m = MatrixIdentity();
  m.M[0][0] = c;
  m.M[0][2] = -s;
  m.M[2][0] = s;
  m.M[2][2] = c;
  return m;
}

inline SGeoMatrix MatrixRotateZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  SGeoMatrix m = MatrixIdentity();
  m.M[0][0] = c;
  m.M[0][1] = s;
  m.M[1][0] = -s;
  m.M[1][1] = c;
  return m;
}

// 3x3 parts multiplied; translation zero, M[3][3] = 1.
inline SGeoMatrix MatrixMultiply3x3(const SGeoMatrix& a, const SGeoMatrix& b) {
  SGeoMatrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      m.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
  m.M[3][3] = 1.0;
  return m;
}

// Inverse of an affine matrix: 3x3 inverse by cofactors over the determinant,
// translation -t * inverse. A singular 3x3 part gives non-finite entries.
inline SGeoMatrix MatrixInverseAffine(const SGeoMatrix& a) {
  const auto& m = a.M;
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  SGeoMatrix r{};
  r.M[0][0] = c00 / det;
  r.M[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r.M[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r.M[1][0] = c01 / det;
  r.M[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r.M[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r.M[2][0] = c02 / det;
  r.M[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r.M[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  for (int j = 0; j < 3; ++j)
    r.M[3][j] = -(m[3][0] * r.M[0][j] + m[3][1] * r.M[1][j] + m[3][2] * r.M[2][j]);
  r.M[3][3] = 1.0;
  return r;
}

// p * M with the translation row. p and the result may be the same object.
inline SCoord3DDbl TransformPoint(const SCoord3DDbl& p, const SGeoMatrix& a) {
  const auto& m = a.M;
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

}  // namespace kvlib::geo_detail
