#include "platform/graphics/d3dx_math.h"

#include <cmath>

namespace {

struct Quat {
  double x, y, z, w;
};

Quat Widen(const TQuaternion& q) { return {q.x, q.y, q.z, q.w}; }

void Store(TQuaternion& q, const Quat& v) {
  q = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(v.w)};
}

double Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// v / |v|, or the identity when v has no usable length.
Quat Normalised(const Quat& v) {
  const double len = std::sqrt(Dot(v, v));
  if (!(len > 0) || !std::isfinite(len)) return {0, 0, 0, 1};
  return {v.x / len, v.y / len, v.z / len, v.w / len};
}

}  // namespace

void QuaternionRotationAxis(TQuaternion& Q, const D3DVECTOR& Axis, float Angle) {
  const double len = std::sqrt(double(Axis.x) * Axis.x + double(Axis.y) * Axis.y + double(Axis.z) * Axis.z);
  if (!(len > 0) || !std::isfinite(len)) {
    Q = kIdentityQuaternion;
    return;
  }
  const double half = 0.5 * Angle;
  const double s = std::sin(half) / len;
  Store(Q, {Axis.x * s, Axis.y * s, Axis.z * s, std::cos(half)});
}

void QuaternionRotationMatrix(TQuaternion& Q, const D3DMATRIX& M) {
  // The row-vector matrix is the transpose of the column form, so the
  // off-diagonal differences change sign against the textbook formulas.
  const double m11 = M._11, m12 = M._12, m13 = M._13;
  const double m21 = M._21, m22 = M._22, m23 = M._23;
  const double m31 = M._31, m32 = M._32, m33 = M._33;
  const double trace = m11 + m22 + m33;
  Quat q;
  // Branch on the largest of w, x, y, z so that the divisor stays well
  // away from zero (Shepperd's method).
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q = {(m23 - m32) / s, (m31 - m13) / s, (m12 - m21) / s, s / 4};
  } else if (m11 >= m22 && m11 >= m33) {
    const double s = 2 * std::sqrt(1 + m11 - m22 - m33);
    q = {s / 4, (m12 + m21) / s, (m13 + m31) / s, (m23 - m32) / s};
  } else if (m22 >= m33) {
    const double s = 2 * std::sqrt(1 + m22 - m11 - m33);
    q = {(m12 + m21) / s, s / 4, (m23 + m32) / s, (m31 - m13) / s};
  } else {
    const double s = 2 * std::sqrt(1 + m33 - m11 - m22);
    q = {(m13 + m31) / s, (m23 + m32) / s, s / 4, (m12 - m21) / s};
  }
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  Store(Q, Normalised(q));
}

void MatrixRotationQuaternion(D3DMATRIX& M, const TQuaternion& Q) {
  const Quat q = Normalised(Widen(Q));
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  M = IdentityMatrix();
  M._11 = static_cast<float>(1 - 2 * (yy + zz));
  M._12 = static_cast<float>(2 * (xy + zw));
  M._13 = static_cast<float>(2 * (xz - yw));
  M._21 = static_cast<float>(2 * (xy - zw));
  M._22 = static_cast<float>(1 - 2 * (xx + zz));
  M._23 = static_cast<float>(2 * (yz + xw));
  M._31 = static_cast<float>(2 * (xz + yw));
  M._32 = static_cast<float>(2 * (yz - xw));
  M._33 = static_cast<float>(1 - 2 * (xx + yy));
}

void QuaternionMultiply(TQuaternion& Q, const TQuaternion& A, const TQuaternion& B) {
  // "A, then B" for row vectors is the Hamilton product B·A.
  const Quat p = Widen(B), q = Widen(A);
  Store(Q, {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z});
}

void QuaternionNormalize(TQuaternion& Q, const TQuaternion& Source) { Store(Q, Normalised(Widen(Source))); }

void QuaternionSlerp(TQuaternion& Q, const TQuaternion& A, const TQuaternion& B, float T) {
  const Quat a = Normalised(Widen(A));
  Quat b = Normalised(Widen(B));
  double cosine = Dot(a, b);
  if (cosine < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosine = -cosine;
  }
  double ka, kb;
  // Below about 0.03° the sine of the arc loses its digits; the chord and
  // the arc agree there to float precision.
  if (cosine > 1 - 1e-7) {
    ka = 1.0 - T;
    kb = T;
  } else {
    const double angle = std::acos(cosine);
    const double s = std::sin(angle);
    ka = std::sin((1.0 - T) * angle) / s;
    kb = std::sin(T * angle) / s;
  }
  Store(Q, Normalised({ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w}));
}

double QuaternionAngleBetween(const TQuaternion& A, const TQuaternion& B) {
  const double c = std::fabs(Dot(Normalised(Widen(A)), Normalised(Widen(B))));
  return 2 * std::acos(c > 1 ? 1.0 : c);
}
