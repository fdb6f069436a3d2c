// 4 by 4 matrices: identity and conversions, products, point and direction
// transforms, inverses, rotation, perspective and view builders.
// Conventions: foundation/math_types.h (row vectors, translation in the
// fourth row, A·B applies A first, left-handed, Extended arithmetic rounded
// once on store).
//
// The products and transforms are inline: the frame tree multiplies its
// matrices and transforms mesh vertices every frame. Their kernels in
// namespace kvmath take the intermediate type as a template argument so that
// the cost of Extended can be measured against Double (bench/math_bench.cpp).
// The forms outside that namespace compute in Double where the result is
// stored as Single or Double: the stored value is the same as from Extended
// but for rare last-bit differences, at a sixth to a fifteenth of the cost
// of x87 arithmetic. Where an Extended is stored, they compute in Extended.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/vectors.h"

namespace kvmath {

// The intermediate type of a kernel whose result is stored as T.
template <class T>
using StoreAcc = std::conditional_t<std::is_same_v<std::remove_cv_t<T>, Extended>, Extended, double>;

template <class Acc, class M>
inline void LoadMatrix(Acc (&a)[4][4], const M& m) {
  a[0][0] = m._11, a[0][1] = m._12, a[0][2] = m._13, a[0][3] = m._14;
  a[1][0] = m._21, a[1][1] = m._22, a[1][2] = m._23, a[1][3] = m._24;
  a[2][0] = m._31, a[2][1] = m._32, a[2][2] = m._33, a[2][3] = m._34;
  a[3][0] = m._41, a[3][1] = m._42, a[3][2] = m._43, a[3][3] = m._44;
}

template <class M, class Acc>
inline void StoreMatrix(M& m, const Acc (&a)[4][4]) {
  using S = decltype(m._11);
  m._11 = static_cast<S>(a[0][0]), m._12 = static_cast<S>(a[0][1]);
  m._13 = static_cast<S>(a[0][2]), m._14 = static_cast<S>(a[0][3]);
  m._21 = static_cast<S>(a[1][0]), m._22 = static_cast<S>(a[1][1]);
  m._23 = static_cast<S>(a[1][2]), m._24 = static_cast<S>(a[1][3]);
  m._31 = static_cast<S>(a[2][0]), m._32 = static_cast<S>(a[2][1]);
  m._33 = static_cast<S>(a[2][2]), m._34 = static_cast<S>(a[2][3]);
  m._41 = static_cast<S>(a[3][0]), m._42 = static_cast<S>(a[3][1]);
  m._43 = static_cast<S>(a[3][2]), m._44 = static_cast<S>(a[3][3]);
}

// Full product; formed in a temporary, so Dst may be A or B.
// The operands stay Doubles in memory and are widened as they are used:
// copying them into Extended arrays first costs more than the products.
template <class Acc>
inline void MatrixMultiply(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& A, const TD3DMatrixDbl& B) {
  double a[4][4], b[4][4], r[4][4];
  LoadMatrix(a, A);
  LoadMatrix(b, B);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = static_cast<double>(static_cast<Acc>(a[i][0]) * b[0][j] + static_cast<Acc>(a[i][1]) * b[1][j] +
                                    static_cast<Acc>(a[i][2]) * b[2][j] + static_cast<Acc>(a[i][3]) * b[3][j]);
  StoreMatrix(Dst, r);
}

// (x, y, z, 1)·M without the fourth column.
template <class Acc, class D, class S, class M>
inline void Multiply4Fast(D& Dst, const S& Src, const M& m) {
  using T = decltype(Dst.x);
  const Acc x = static_cast<Acc>(Src.x), y = static_cast<Acc>(Src.y), z = static_cast<Acc>(Src.z);
  const Acc rx = x * static_cast<Acc>(m._11) + y * static_cast<Acc>(m._21) + z * static_cast<Acc>(m._31) +
                 static_cast<Acc>(m._41);
  const Acc ry = x * static_cast<Acc>(m._12) + y * static_cast<Acc>(m._22) + z * static_cast<Acc>(m._32) +
                 static_cast<Acc>(m._42);
  const Acc rz = x * static_cast<Acc>(m._13) + y * static_cast<Acc>(m._23) + z * static_cast<Acc>(m._33) +
                 static_cast<Acc>(m._43);
  Dst = {static_cast<T>(rx), static_cast<T>(ry), static_cast<T>(rz)};
}

// Elements Count − 1 down to 0; Dst may be the same array as Src. The
// matrix is copied once into Double locals (it cannot overlap the coordinate
// arrays) and widened as it is used: twelve Extended locals would not fit the
// x87 register stack.
template <class Acc, class D, class S>
inline void Multiply4FastArray(int Count, D* Dst, const S* Src, const TD3DMatrixDbl& M) {
  using T = decltype(Dst->x);
  const double m11 = M._11, m12 = M._12, m13 = M._13;
  const double m21 = M._21, m22 = M._22, m23 = M._23;
  const double m31 = M._31, m32 = M._32, m33 = M._33;
  const double m41 = M._41, m42 = M._42, m43 = M._43;
  for (int i = Count - 1; i >= 0; --i) {
    const Acc x = static_cast<Acc>(Src[i].x), y = static_cast<Acc>(Src[i].y), z = static_cast<Acc>(Src[i].z);
    Dst[i] = {static_cast<T>(x * m11 + y * m21 + z * m31 + m41), static_cast<T>(x * m12 + y * m22 + z * m32 + m42),
              static_cast<T>(x * m13 + y * m23 + z * m33 + m43)};
  }
}

// (x, y, z)·(3 by 3 part of M): directions, no translation.
template <class Acc, class D, class S, class M>
inline void Multiply3(D& Dst, const S& Src, const M& m) {
  using T = decltype(Dst.x);
  const Acc x = static_cast<Acc>(Src.x), y = static_cast<Acc>(Src.y), z = static_cast<Acc>(Src.z);
  const Acc rx = x * static_cast<Acc>(m._11) + y * static_cast<Acc>(m._21) + z * static_cast<Acc>(m._31);
  const Acc ry = x * static_cast<Acc>(m._12) + y * static_cast<Acc>(m._22) + z * static_cast<Acc>(m._32);
  const Acc rz = x * static_cast<Acc>(m._13) + y * static_cast<Acc>(m._23) + z * static_cast<Acc>(m._33);
  Dst = {static_cast<T>(rx), static_cast<T>(ry), static_cast<T>(rz)};
}

// Projective point transform, divided by w = x·_14 + y·_24 + z·_34 + _44.
// w = 0 is not checked: floating-point exceptions are masked, so the result
// is then infinite or NaN.
template <class Acc, class D, class S>
inline void Multiply4(D& Dst, const S& Src, const TD3DMatrixDbl& m) {
  using T = decltype(Dst.x);
  const Acc x = static_cast<Acc>(Src.x), y = static_cast<Acc>(Src.y), z = static_cast<Acc>(Src.z);
  const Acc w = x * m._14 + y * m._24 + z * m._34 + m._44;
  const Acc q = 1 / w;
  Dst = {static_cast<T>((x * m._11 + y * m._21 + z * m._31 + m._41) * q),
         static_cast<T>((x * m._12 + y * m._22 + z * m._32 + m._42) * q),
         static_cast<T>((x * m._13 + y * m._23 + z * m._33 + m._43) * q)};
}

}  // namespace kvmath

// Identity and conversions.

inline void IdentityMatrix(TD3DMatrix& M) { M = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline void IdentityMatrix(TD3DMatrixDbl& M) { M = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Floating-point comparison with the identity: −0.0 counts as 0.
inline bool IsIdentity(const TD3DMatrixDbl& M) {
  return M._11 == 1 && M._12 == 0 && M._13 == 0 && M._14 == 0 && M._21 == 0 && M._22 == 1 && M._23 == 0 &&
         M._24 == 0 && M._31 == 0 && M._32 == 0 && M._33 == 1 && M._34 == 0 && M._41 == 0 && M._42 == 0 &&
         M._43 == 0 && M._44 == 1;
}

// Element-wise rounding to nearest Single.
inline void MatrixToSingle(TD3DMatrix& Dst, const TD3DMatrixDbl& M) {
  double a[4][4];
  kvmath::LoadMatrix(a, M);
  kvmath::StoreMatrix(Dst, a);
}
inline void MatrixToDbl(TD3DMatrixDbl& Dst, const TD3DMatrix& M) {
  double a[4][4];
  kvmath::LoadMatrix(a, M);
  kvmath::StoreMatrix(Dst, a);
}

// Products; each is formed in a temporary, so Dst may be A or B.

inline void MatrixMultiply(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& A, const TD3DMatrixDbl& B) {
  kvmath::MatrixMultiply<double>(Dst, A, B);
}

// Both taken as affine: their fourth columns are not read, Dst's is
// (0, 0, 0, 1). Row 4 of Dst is A's translation times B's 3 by 3 part plus
// B's translation.
inline void MultiplyAffine(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& A, const TD3DMatrixDbl& B) {
  double a[4][4], b[4][4], r[4][4];
  kvmath::LoadMatrix(a, A);
  kvmath::LoadMatrix(b, B);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double sum = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
      r[i][j] = i == 3 ? sum + b[3][j] : sum;
    }
    r[i][3] = i == 3 ? 1 : 0;
  }
  kvmath::StoreMatrix(Dst, r);
}

// Product of the 3 by 3 parts; Dst's translation row is (0, 0, 0) and its
// fourth column (0, 0, 0, 1).
inline void MultiplyRotation(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& A, const TD3DMatrixDbl& B) {
  double a[4][4], b[4][4], r[4][4] = {};
  kvmath::LoadMatrix(a, A);
  kvmath::LoadMatrix(b, B);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  r[3][3] = 1;
  kvmath::StoreMatrix(Dst, r);
}

// Direction transforms (no translation). Src is read before Dst is written.

inline void Multiply3(TCoord3D& Dst, const TCoord3D& Src, const TD3DMatrix& M) {
  kvmath::Multiply3<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply3(TCoord3D& Dst, const TCoord3D& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply3<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply3(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrix& M) {
  kvmath::Multiply3<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply3(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply3<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}

// Point transforms (x, y, z, 1)·M without the division by w. The result has
// the destination's precision. Src is read before Dst is written.

inline void Multiply4Fast(TCoord3D& Dst, const TCoord3D& Src, const TD3DMatrix& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3D& Dst, const TCoord3D& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3D& Dst, const TCoord3DDbl& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3D& Dst, const TCoord3DEx& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DDbl& Dst, const TCoord3D& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrix& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrixEx& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DDbl& Dst, const TCoord3DEx& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DEx& Dst, const TCoord3D& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DEx& Dst, const TCoord3DDbl& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DEx& Dst, const TCoord3DEx& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}
inline void Multiply4Fast(TCoord3DEx& Dst, const TCoord3DEx& Src, const TD3DMatrixEx& M) {
  kvmath::Multiply4Fast<kvmath::StoreAcc<decltype(Dst.x)>>(Dst, Src, M);
}

// Projective point transforms; w = 0 gives infinite or NaN coordinates.
inline void Multiply4(TCoord3D& Dst, const TCoord3D& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4<double>(Dst, Src, M);
}
inline void Multiply4(TCoord3DDbl& Dst, const TCoord3DDbl& Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4<double>(Dst, Src, M);
}

// Array forms: Count elements, processed from the last to the first; Dst may
// be the same array as Src. A Count of 0 or below does nothing.
inline void Multiply4Array(int Count, TCoord3D* Dst, const TCoord3D* Src, const TD3DMatrixDbl& M) {
  for (int i = Count - 1; i >= 0; --i) kvmath::Multiply4<double>(Dst[i], Src[i], M);
}
inline void Multiply4Array(int Count, TCoord3DDbl* Dst, const TCoord3DDbl* Src, const TD3DMatrixDbl& M) {
  for (int i = Count - 1; i >= 0; --i) kvmath::Multiply4<double>(Dst[i], Src[i], M);
}
inline void Multiply4FastArray(int Count, TCoord3D* Dst, const TCoord3D* Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4FastArray<double>(Count, Dst, Src, M);
}
inline void Multiply4FastArray(int Count, TCoord3DDbl* Dst, const TCoord3D* Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4FastArray<double>(Count, Dst, Src, M);
}
inline void Multiply4FastArray(int Count, TCoord3DDbl* Dst, const TCoord3DDbl* Src, const TD3DMatrixDbl& M) {
  kvmath::Multiply4FastArray<double>(Count, Dst, Src, M);
}

// Inverses. No singularity check: a singular matrix gives infinite or NaN
// elements. Formed in a temporary, so Dst may be M.

// Inverse of an affine matrix; M's fourth column is taken to be (0, 0, 0, 1)
// and is not read, Dst's is (0, 0, 0, 1).
void InvertAffine(TD3DMatrix& Dst, const TD3DMatrix& M);
void InvertAffine(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& M);
// Inverse of a matrix of the shape PerspectiveMatrix builds.
void InvertPerspective(TD3DMatrixDbl& Dst, const TD3DMatrixDbl& M);

// Rotation builders take the sine and cosine of the angle. For a positive
// angle X turns +y towards +z, Y turns +z towards +x and Z turns +x towards
// +y (row vectors, left-handed).

namespace kvmath {
template <class M, class S>
inline void RotationX(M& m, S Sin, S Cos) {
  m = {1, 0, 0, 0, 0, Cos, Sin, 0, 0, -Sin, Cos, 0, 0, 0, 0, 1};
}
template <class M, class S>
inline void RotationY(M& m, S Sin, S Cos) {
  m = {Cos, 0, -Sin, 0, 0, 1, 0, 0, Sin, 0, Cos, 0, 0, 0, 0, 1};
}
template <class M, class S>
inline void RotationZ(M& m, S Sin, S Cos) {
  m = {Cos, Sin, 0, 0, -Sin, Cos, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
}  // namespace kvmath

inline void RotationXMatrix(TD3DMatrix& M, float Sin, float Cos) { kvmath::RotationX(M, Sin, Cos); }
inline void RotationXMatrix(TD3DMatrixDbl& M, double Sin, double Cos) { kvmath::RotationX(M, Sin, Cos); }
inline void RotationYMatrix(TD3DMatrix& M, float Sin, float Cos) { kvmath::RotationY(M, Sin, Cos); }
inline void RotationYMatrix(TD3DMatrixDbl& M, double Sin, double Cos) { kvmath::RotationY(M, Sin, Cos); }
inline void RotationZMatrix(TD3DMatrix& M, float Sin, float Cos) { kvmath::RotationZ(M, Sin, Cos); }
inline void RotationZMatrix(TD3DMatrixDbl& M, double Sin, double Cos) { kvmath::RotationZ(M, Sin, Cos); }

// Rotation about Axis, which is normalised first (a zero axis is not
// checked and gives NaN elements).
void RotationAxisMatrix(TD3DMatrixDbl& M, const TCoord3DDbl& Axis, double Sin, double Cos);

// Left-handed projection with aspect Width/Height and a vertical field of
// view FovY (radians); depth maps ZNear to 0 and ZFar to 1. Width = 0 or
// ZFar = ZNear gives infinite elements.
void PerspectiveMatrix(TD3DMatrixDbl& M, uint32_t Width, uint32_t Height, float FovY, float ZNear, float ZFar);

// Left-handed view matrix looking from Eye along Dir, with Up as the hint
// for the upward direction. When neither Up, nor the Y axis, nor the Z axis
// leaves an upward direction of length 1e-6 or more perpendicular to Dir,
// raises Exception "KvMatrixCreateViewMatrix: Invalid argument." and leaves
// M untouched.
void KvMatrixCreateViewMatrix(TD3DMatrix& M, const TCoord3D& Eye, const TCoord3D& Dir, const TCoord3D& Up);
