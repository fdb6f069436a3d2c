/*
 * Fills a caller's matrix with an inverse, an axis rotation, a projection or a view transform.
 * Each function assembles its result apart from the output and assigns it in one last step, so an
 * inverse may overwrite its own input. Products run in Extended and are rounded as elements are
 * stored; a few elements are derived from already rounded ones so that the stored values fit
 * together.
 */
#include "foundation/matrices.h"

#include <cmath>

#include "platform/core/exceptions.h"

namespace {

// Adjugate over the determinant for the 3 by 3 part, rounded to the element
// type; then the translation −(T·R⁻¹) from those rounded elements.
template <class M>
void InvertAffineImpl(M& Dst, const M& m) {
  using S = decltype(m._11);
  using kvmath::Ext;
  // Minors of the first row without their cofactor signs: c21 is negated both in the determinant
  // and in r._21. They serve twice, for the determinant's expansion and for the first column of
  // the inverse.
  const Extended c11 = Ext(m._22) * m._33 - Ext(m._23) * m._32;
  const Extended c21 = Ext(m._21) * m._33 - Ext(m._23) * m._31;
  const Extended c31 = Ext(m._21) * m._32 - Ext(m._22) * m._31;
  const Extended q = 1 / (c11 * m._11 - c21 * m._12 + c31 * m._13);

  M r{};
  r._11 = static_cast<S>(c11 * q);
  r._12 = static_cast<S>((Ext(m._13) * m._32 - Ext(m._12) * m._33) * q);
  r._13 = static_cast<S>((Ext(m._12) * m._23 - Ext(m._13) * m._22) * q);
  r._21 = static_cast<S>(-c21 * q);
  r._22 = static_cast<S>((Ext(m._11) * m._33 - Ext(m._13) * m._31) * q);
  r._23 = static_cast<S>((Ext(m._13) * m._21 - Ext(m._11) * m._23) * q);
  r._31 = static_cast<S>(c31 * q);
  r._32 = static_cast<S>((Ext(m._12) * m._31 - Ext(m._11) * m._32) * q);
  r._33 = static_cast<S>((Ext(m._11) * m._22 - Ext(m._12) * m._21) * q);

  // p' = p·R + T gives p = p'·R⁻¹ − T·R⁻¹. With a 90° turn about Z and T = (5, 0, 0), the first
  // row of R⁻¹ is (0, −1, 0), so this row becomes (0, 5, 0).
  r._41 = static_cast<S>(-(Ext(m._41) * r._11 + Ext(m._42) * r._21 + Ext(m._43) * r._31));
  r._42 = static_cast<S>(-(Ext(m._41) * r._12 + Ext(m._42) * r._22 + Ext(m._43) * r._32));
  r._43 = static_cast<S>(-(Ext(m._41) * r._13 + Ext(m._42) * r._23 + Ext(m._43) * r._33));
  r._44 = 1;
  Dst = r;
}

}  // namespace

void InvertAffine(TD3DMatrix& Dst, const TD3DMatrix& M) { InvertAffineImpl(Dst, M); }
void InvertAffine(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& M) { InvertAffineImpl(Dst, M); }

void InvertPerspective(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& M) {
  using kvmath::Ext;
  TD3DMatrixDbl r{};
  r._11 = static_cast<double>(1 / Ext(M._11));
  r._22 = static_cast<double>(1 / Ext(M._22));
  // The z and w block (_33, 1; _43, 0) inverts to (0, 1/_43; 1, −_33/_43). M._34 is taken to be 1
  // and is not read.
  r._34 = static_cast<double>(1 / Ext(M._43));
  r._43 = 1;
  r._44 = static_cast<double>(-Ext(M._33) / M._43);
  Dst = r;
}

void RotationAxisMatrix(TD3DMatrixDbl& M, const TCoord3DDbl& Axis, double Sin, double Cos) {
  using kvmath::Ext;
  TCoord3DDbl n;
  Normalize(n, Axis);
  const double t = 1 - Ext(Cos);
  const Extended x = n.x, y = n.y, z = n.z;
  TD3DMatrixDbl r{};
  // Sin and Cos must belong to one angle. For Axis (1, 1, 1), Sin √3/2 and Cos −0.5, t is 1.5: _11
  // = 0.5 − 0.5 = 0 and _12 = 0.5 + 0.5 = 1.
  r._11 = static_cast<double>(x * x * t + Cos);
  r._12 = static_cast<double>(x * y * t + z * Sin);
  r._13 = static_cast<double>(z * x * t - y * Sin);
  r._21 = static_cast<double>(x * y * t - z * Sin);
  r._22 = static_cast<double>(y * y * t + Cos);
  r._23 = static_cast<double>(z * y * t + x * Sin);
  r._31 = static_cast<double>(x * z * t + y * Sin);
  r._32 = static_cast<double>(y * z * t - x * Sin);
  r._33 = static_cast<double>(z * z * t + Cos);
  r._44 = 1;
  M = r;
}

void PerspectiveMatrix(TD3DMatrixDbl& M, uint32_t Width, uint32_t Height, float FovY, float ZNear, float ZFar) {
  using kvmath::Ext;
  TD3DMatrixDbl r{};
  const Extended yScale = 1 / std::tan(Ext(FovY) / 2);
  r._22 = static_cast<double>(yScale);
  r._11 = static_cast<double>(yScale * (Ext(Height) / Ext(Width)));
  r._33 = static_cast<double>(Ext(ZFar) / (Ext(ZFar) - ZNear));
  r._34 = 1;
  // Uses the rounded _33 so that z = ZNear cancels to depth 0; _34 = 1 makes w equal to z.
  r._43 = static_cast<double>(-Ext(r._33) * ZNear);
  r._44 = 0;
  M = r;
}

void KvMatrixCreateViewMatrix(TD3DMatrix& M, const TCoord3D& Eye, const TCoord3D& Dir, const TCoord3D& Up) {
  using kvmath::Ext;
  TCoord3D Z;
  Normalize(Z, Dir);

  // The part of Up perpendicular to Z; when Up is (nearly) parallel to the
  // view direction, the Y axis and then the Z axis stand in for it. A NaN
  // length fails the test and counts as usable.
  const Extended d = DotProduct(Up, Z);
  TCoord3D Y{static_cast<float>(Up.x - d * Z.x), static_cast<float>(Up.y - d * Z.y),
             static_cast<float>(Up.z - d * Z.z)};
  Extended L = Length3D(Y);
  // L scales with Up, so a perpendicular but very short Up is replaced too.
  if (L < 1e-6L) {
    Y = {static_cast<float>(-Ext(Z.y) * Z.x), static_cast<float>(1 - Ext(Z.y) * Z.y),
         static_cast<float>(-Ext(Z.y) * Z.z)};
    L = Length3D(Y);
    if (L < 1e-6L) {
      Y = {static_cast<float>(-Ext(Z.z) * Z.x), static_cast<float>(-Ext(Z.z) * Z.y),
           static_cast<float>(1 - Ext(Z.z) * Z.z)};
      L = Length3D(Y);
      if (L < 1e-6L) throw Exception("KvMatrixCreateViewMatrix: Invalid argument.");
    }
  }
  const float invL = static_cast<float>(1 / L);
  Scale3D(Y, Y, invL);

  TCoord3D X;
  // Y and Z are perpendicular unit vectors, so X needs no scaling.
  CrossProduct(X, Y, Z);

  // The axes are the columns, so each output coordinate is a dot product with one axis.
  M = {X.x, Y.x, Z.x, 0,
       X.y, Y.y, Z.y, 0,
       X.z, Y.z, Z.z, 0,
       static_cast<float>(-DotProduct(Eye, X)), static_cast<float>(-DotProduct(Eye, Y)),
       static_cast<float>(-DotProduct(Eye, Z)), 1};
}
