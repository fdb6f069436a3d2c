// Vector construction, comparison, arithmetic, lengths, normalisation and
// products. Conventions: foundation/math_types.h.
//
// Every operation here is inline: they run many times per frame in the
// simulate and render passes. Sums of products that are returned as
// Extended (dot products, lengths) are accumulated in Extended, those stored
// as Single or Double in Double, and rounded once into the destination;
// where an intermediate is rounded to Single first, the comment says so. A
// lone sum, difference or product of two operands is rounded straight into
// the destination type, which gives the Extended result rounded once (for
// Double operands apart from rare double-rounding ties).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "foundation/math_types.h"

// Construction and conversion. Double to Single rounds to nearest.

inline TCoord2DDbl Coord2DDbl(double X, double Y) { return {X, Y}; }
inline TCoord3D Coord3D(float X, float Y, float Z) { return {X, Y, Z}; }
inline TCoord3DDbl Coord3DDbl(double X, double Y, double Z) { return {X, Y, Z}; }
inline TCoord3DDbl Coord3DToDbl(const TCoord3D& V) { return {V.x, V.y, V.z}; }
inline TCoord3D Coord3DFromDbl(const TCoord3DDbl& V) {
  return {static_cast<float>(V.x), static_cast<float>(V.y), static_cast<float>(V.z)};
}
inline void ClearCoord3DDbl(TCoord3DDbl& V) { V = {0, 0, 0}; }
inline void ClearBox(TBox3DDbl& B) { B = {{0, 0, 0}, {0, 0, 0}}; }

// Bitwise equality: +0.0 and -0.0 differ, a NaN equals an identical NaN.
// Besides the coordinate and matrix records this takes any padding-free
// 16-byte record (four Singles, a GUID, a rectangle of four Integers, a
// TCoord2DDbl) and any 32-byte one.

inline bool IsEqual(const TCoord3D& A, const TCoord3D& B) { return std::memcmp(&A, &B, sizeof A) == 0; }
inline bool IsEqual(const TCoord3DDbl& A, const TCoord3DDbl& B) { return std::memcmp(&A, &B, sizeof A) == 0; }
inline bool IsEqual(const TD3DMatrixDbl& A, const TD3DMatrixDbl& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

template <class T>
  requires(std::is_trivially_copyable_v<T> && !std::is_arithmetic_v<T> && !std::is_pointer_v<T> &&
           (sizeof(T) == 16 || sizeof(T) == 32))
inline bool IsEqual(const T& A, const T& B) {
  return std::memcmp(&A, &B, sizeof(T)) == 0;
}

// Zero tests, bitwise: true only when every field is all zero bits.

namespace kvmath {
template <class T>
inline bool AllZeroBits(const T& V) {
  static constexpr unsigned char zero[sizeof(T)] = {};
  return std::memcmp(&V, zero, sizeof(T)) == 0;
}
}  // namespace kvmath

inline bool IsZero3D(const TCoord3D& V) { return kvmath::AllZeroBits(V); }
inline bool IsZero3D(const TCoord3DDbl& V) { return kvmath::AllZeroBits(V); }
inline bool IsZeroBox(const TBox3DDbl& B) { return kvmath::AllZeroBits(B); }
// A null GUID, a TCoord2DDbl at the origin, or any other 16-byte record.
template <class T>
  requires(std::is_trivially_copyable_v<T> && sizeof(T) == 16)
inline bool IsZero16(const T& V) {
  return kvmath::AllZeroBits(V);
}

// Arithmetic, destination first.

inline void Add2D(TCoord2D& Dst, const TCoord2D& A, const TCoord2D& B) {
  Dst = {A.x + B.x, A.y + B.y};
}
inline void Add2D(TCoord2DDbl& Dst, const TCoord2D& A, const TCoord2DDbl& B) {
  Dst = {A.x + B.x, A.y + B.y};
}
inline void Add3D(TCoord3D& Dst, const TCoord3D& A, const TCoord3D& B) {
  Dst = {A.x + B.x, A.y + B.y, A.z + B.z};
}
inline void Add3D(TCoord3DDbl& Dst, const TCoord3DDbl& A, const TCoord3DDbl& B) {
  Dst = {A.x + B.x, A.y + B.y, A.z + B.z};
}
// Six Doubles side by side: adds Min to Min and Max to Max.
inline void Add3D(TBox3DDbl& Dst, const TBox3DDbl& A, const TBox3DDbl& B) {
  Add3D(Dst.Min, A.Min, B.Min);
  Add3D(Dst.Max, A.Max, B.Max);
}

inline void AddTo3D(TCoord3D& Dst, const TCoord3D& V) {
  Dst = {Dst.x + V.x, Dst.y + V.y, Dst.z + V.z};
}
inline void AddTo3D(TCoord3DDbl& Dst, const TCoord3D& V) {
  Dst = {Dst.x + V.x, Dst.y + V.y, Dst.z + V.z};
}
inline void AddTo3D(TCoord3DDbl& Dst, const TCoord3DDbl& V) {
  Dst = {Dst.x + V.x, Dst.y + V.y, Dst.z + V.z};
}

// In Double: a Single product is exact there, and the sum is stored as
// Single or Double (see foundation/matrices.h on the cost of Extended).
inline void AddScaled2D(TCoord2D& Dst, const TCoord2D& V, float s) {
  const double d = s;
  Dst = {static_cast<float>(Dst.x + V.x * d), static_cast<float>(Dst.y + V.y * d)};
}
inline void AddScaled3D(TCoord3D& Dst, const TCoord3D& V, float s) {
  const double d = s;
  Dst = {static_cast<float>(Dst.x + V.x * d), static_cast<float>(Dst.y + V.y * d),
         static_cast<float>(Dst.z + V.z * d)};
}
inline void AddScaled3D(TCoord3DDbl& Dst, const TCoord3D& V, float s) {
  const double d = s;
  Dst = {Dst.x + V.x * d, Dst.y + V.y * d, Dst.z + V.z * d};
}

inline void Scale2D(TCoord2D& Dst, const TCoord2D& V, float s) { Dst = {V.x * s, V.y * s}; }
inline void Scale2D(TCoord2DDbl& Dst, const TCoord2DDbl& V, double s) { Dst = {V.x * s, V.y * s}; }
inline void Scale3D(TCoord3D& Dst, const TCoord3D& V, float s) { Dst = {V.x * s, V.y * s, V.z * s}; }
inline void Scale3D(TCoord3DDbl& Dst, const TCoord3DDbl& V, double s) { Dst = {V.x * s, V.y * s, V.z * s}; }

inline void Sub3D(TCoord3D& Dst, const TCoord3D& A, const TCoord3D& B) {
  Dst = {A.x - B.x, A.y - B.y, A.z - B.z};
}
inline void Sub3D(TCoord3DDbl& Dst, const TCoord3DDbl& A, const TCoord3DDbl& B) {
  Dst = {A.x - B.x, A.y - B.y, A.z - B.z};
}

inline void SubScaled3D(TCoord3DDbl& Dst, const TCoord3D& V, float s) {
  const double d = s;
  Dst = {Dst.x - V.x * d, Dst.y - V.y * d, Dst.z - V.z * d};
}

// Dot products in Extended. Not a named operation of the unit, but every
// other operation here is built on it.
template <class A, class B>
  requires(requires(const A& a, const B& b) { a.z + b.z; })
inline Extended DotProduct(const A& a, const B& b) {
  using kvmath::Ext;
  return Ext(a.x) * Ext(b.x) + Ext(a.y) * Ext(b.y) + Ext(a.z) * Ext(b.z);
}

// Lengths and distances: the square root of the Extended sum.

inline Extended LengthSqr2D(const TCoord2D& V) {
  using kvmath::Ext;
  return Ext(V.x) * Ext(V.x) + Ext(V.y) * Ext(V.y);
}
inline Extended LengthSqr3D(const TCoord3D& V) { return DotProduct(V, V); }
inline Extended Length2D(const TCoord2D& V) { return std::sqrt(LengthSqr2D(V)); }
inline Extended Length2D(const TCoord2DDbl& V) {
  using kvmath::Ext;
  return std::sqrt(Ext(V.x) * Ext(V.x) + Ext(V.y) * Ext(V.y));
}
inline Extended Length3D(const TCoord3D& V) { return std::sqrt(DotProduct(V, V)); }
inline Extended Length3D(const TCoord3DDbl& V) { return std::sqrt(DotProduct(V, V)); }
// Plain √(a² + b²): in Extended a sum of two squared Doubles cannot overflow.
inline Extended Hypot(Extended a, Extended b) { return std::sqrt(a * a + b * b); }

namespace kvmath {
template <class A, class B>
inline Extended DistanceSqr2(const A& a, const B& b) {
  const Extended dx = Ext(b.x) - Ext(a.x), dy = Ext(b.y) - Ext(a.y);
  return dx * dx + dy * dy;
}
template <class A, class B>
inline Extended DistanceSqr3(const A& a, const B& b) {
  const Extended dx = Ext(b.x) - Ext(a.x), dy = Ext(b.y) - Ext(a.y), dz = Ext(b.z) - Ext(a.z);
  return dx * dx + dy * dy + dz * dz;
}
}  // namespace kvmath

inline Extended Distance2D(const TCoord2D& A, const TCoord2D& B) { return std::sqrt(kvmath::DistanceSqr2(A, B)); }
inline Extended Distance2D(const TCoord2DDbl& A, const TCoord2DDbl& B) {
  return std::sqrt(kvmath::DistanceSqr2(A, B));
}
inline Extended Distance3D(const TCoord3D& A, const TCoord3D& B) { return std::sqrt(kvmath::DistanceSqr3(A, B)); }
inline Extended Distance3D(const TCoord3D& A, const TCoord3DDbl& B) {
  return std::sqrt(kvmath::DistanceSqr3(A, B));
}
inline Extended Distance3D(const TCoord3DDbl& A, const TCoord3DDbl& B) {
  return std::sqrt(kvmath::DistanceSqr3(A, B));
}
inline Extended DistanceSqr2D(const TCoord2D& A, const TCoord2DDbl& B) { return kvmath::DistanceSqr2(A, B); }
inline Extended DistanceSqr2D(const TCoord2DDbl& A, const TCoord2DDbl& B) { return kvmath::DistanceSqr2(A, B); }
inline Extended DistanceSqr3D(const TCoord3D& A, const TCoord3D& B) { return kvmath::DistanceSqr3(A, B); }
inline Extended DistanceSqr3D(const TCoord3D& A, const TCoord3DDbl& B) { return kvmath::DistanceSqr3(A, B); }
inline Extended DistanceSqr3D(const TCoord3DDbl& A, const TCoord3DDbl& B) { return kvmath::DistanceSqr3(A, B); }

// Normalisation. Normalize2D and Normalize do not check for a zero vector:
// floating-point exceptions are masked, so a zero vector gives NaN
// components. Callers that cannot rule one out use NormalizeSafe.

inline void Normalize2D(TCoord2D& Dst, const TCoord2D& V) {
  using kvmath::Ext;
  const Extended q = 1 / std::sqrt(LengthSqr2D(V));
  Dst = {static_cast<float>(Ext(V.x) * q), static_cast<float>(Ext(V.y) * q)};
}

namespace kvmath {
template <class T, class Scalar>
inline void ScaleInto(T& Dst, const T& V, Extended q) {
  Dst = {static_cast<Scalar>(Ext(V.x) * q), static_cast<Scalar>(Ext(V.y) * q), static_cast<Scalar>(Ext(V.z) * q)};
}
}  // namespace kvmath

inline void Normalize(TCoord3D& Dst, const TCoord3D& V) {
  kvmath::ScaleInto<TCoord3D, float>(Dst, V, 1 / std::sqrt(DotProduct(V, V)));
}
inline void Normalize(TCoord3DDbl& Dst, const TCoord3DDbl& V) {
  kvmath::ScaleInto<TCoord3DDbl, double>(Dst, V, 1 / std::sqrt(DotProduct(V, V)));
}

// True and Dst = V/|V| when the squared length (rounded to Single here) is
// above 1e-10; otherwise false with Dst untouched.
inline bool NormalizeSafe(TCoord3D& Dst, const TCoord3D& V) {
  const float L = static_cast<float>(DotProduct(V, V));
  if (!(L > 1e-10L)) return false;
  kvmath::ScaleInto<TCoord3D, float>(Dst, V, 1 / std::sqrt(kvmath::Ext(L)));
  return true;
}
// As above with the squared length rounded to Double.
inline bool NormalizeSafe(TCoord3DDbl& Dst, const TCoord3DDbl& V) {
  const double L = static_cast<double>(DotProduct(V, V));
  if (!(L > 1e-10L)) return false;
  kvmath::ScaleInto<TCoord3DDbl, double>(Dst, V, 1 / std::sqrt(kvmath::Ext(L)));
  return true;
}

// Products and derived vectors.

namespace kvmath {
template <class D, class Scalar, class A, class B>
inline void Cross(D& Dst, const A& a, const B& b) {
  const Extended x = Ext(a.y) * Ext(b.z) - Ext(a.z) * Ext(b.y);
  const Extended y = Ext(a.z) * Ext(b.x) - Ext(a.x) * Ext(b.z);
  const Extended z = Ext(a.x) * Ext(b.y) - Ext(a.y) * Ext(b.x);
  Dst = {static_cast<Scalar>(x), static_cast<Scalar>(y), static_cast<Scalar>(z)};
}
}  // namespace kvmath

// Dst = A × B; Dst may be A or B.
inline void CrossProduct(TCoord3D& Dst, const TCoord3D& A, const TCoord3D& B) {
  kvmath::Cross<TCoord3D, float>(Dst, A, B);
}
inline void CrossProduct(TCoord3DDbl& Dst, const TCoord3DDbl& A, const TCoord3DDbl& B) {
  kvmath::Cross<TCoord3DDbl, double>(Dst, A, B);
}
// Dst = B × A = −(A × B). Formed in temporaries, so Dst may be A or B here
// too.
inline void CrossProductReversed(TCoord3D& Dst, const TCoord3D& A, const TCoord3D& B) {
  kvmath::Cross<TCoord3D, float>(Dst, B, A);
}
inline void CrossProductReversed(TCoord3DDbl& Dst, const TCoord3DDbl& A, const TCoord3D& B) {
  kvmath::Cross<TCoord3DDbl, double>(Dst, B, A);
}
inline void CrossProductReversed(TCoord3DDbl& Dst, const TCoord3DDbl& A, const TCoord3DDbl& B) {
  kvmath::Cross<TCoord3DDbl, double>(Dst, B, A);
}

namespace kvmath {
template <class T>
inline Extended Triple(const T& A, const T& B, const T& C) {
  const Extended x = Ext(A.y) * Ext(B.z) - Ext(A.z) * Ext(B.y);
  const Extended y = Ext(A.z) * Ext(B.x) - Ext(A.x) * Ext(B.z);
  const Extended z = Ext(A.x) * Ext(B.y) - Ext(A.y) * Ext(B.x);
  return x * Ext(C.x) + y * Ext(C.y) + z * Ext(C.z);
}
}  // namespace kvmath

// (A × B)·C: the determinant of the matrix whose rows are A, B and C.
inline Extended TripleProduct(const TCoord3D& A, const TCoord3D& B, const TCoord3D& C) {
  return kvmath::Triple(A, B, C);
}
inline Extended TripleProduct(const TCoord3DDbl& A, const TCoord3DDbl& B, const TCoord3DDbl& C) {
  return kvmath::Triple(A, B, C);
}

// A vector perpendicular to V, not normalised: X axis × V = (0, −z, y) when
// |x| ≤ |y|, otherwise Y axis × V = (z, 0, −x).
inline void Perpendicular(TCoord3D& Dst, const TCoord3D& V) {
  if (std::fabs(V.x) <= std::fabs(V.y))
    Dst = {0, -V.z, V.y};
  else
    Dst = {V.z, 0, -V.x};
}
inline void Perpendicular(TCoord3DDbl& Dst, const TCoord3DDbl& V) {
  if (std::fabs(V.x) <= std::fabs(V.y))
    Dst = {0, -V.z, V.y};
  else
    Dst = {V.z, 0, -V.x};
}

// L mirrored about the unit normal N: s·N − L with s = 2·(L·N) rounded to
// Single.
inline void Reflect(TCoord3D& Dst, const TCoord3D& L, const TCoord3D& N) {
  using kvmath::Ext;
  const float s = static_cast<float>(2 * DotProduct(L, N));
  Dst = {static_cast<float>(Ext(s) * N.x - L.x), static_cast<float>(Ext(s) * N.y - L.y),
         static_cast<float>(Ext(s) * N.z - L.z)};
}

// Angle between two unit vectors in [0, π]; a dot product that rounding has
// pushed beyond ±1 gives exactly 0 or π.
inline Extended AngleBetween(const TCoord3D& A, const TCoord3D& B) {
  const Extended d = DotProduct(A, B);
  if (d >= 1) return 0;
  if (d <= -1) return kvmath::kPi;
  return std::acos(d);
}

// (B − A) × (C − A) with both edges rounded to Single; not normalised.
inline void TriangleNormal(TCoord3D& N, const TCoord3D& A, const TCoord3D& B, const TCoord3D& C) {
  TCoord3D e1, e2;
  Sub3D(e1, B, A);
  Sub3D(e2, C, A);
  CrossProduct(N, e1, e2);
}

// Sum of the fan-triangle normals (P[i] − Origin) × (P[i+1] − Origin) of an
// open polygon, walked from the end towards the start; the closing edge from
// the last point to the first is not added. Not normalised. Fewer than two
// points give the zero vector.
void PolygonNormal(TCoord3D& N, const TCoord3D& Origin, std::span<const TCoord3D> Points);

inline float TriangleArea3D(const TCoord3D& A, const TCoord3D& B, const TCoord3D& C) {
  using kvmath::Ext;
  const TCoord3DEx e1{Ext(B.x) - A.x, Ext(B.y) - A.y, Ext(B.z) - A.z};
  const TCoord3DEx e2{Ext(C.x) - A.x, Ext(C.y) - A.y, Ext(C.z) - A.z};
  TCoord3DEx n;
  kvmath::Cross<TCoord3DEx, Extended>(n, e1, e2);
  return static_cast<float>(std::sqrt(DotProduct(n, n)) * 0.5L);
}

// (A + B + C)·c with c = 1/3 rounded to Single (0.333333343).
inline void TriangleCentroid(TCoord3D& Dst, const TCoord3D& A, const TCoord3D& B, const TCoord3D& C) {
  using kvmath::Ext;
  constexpr float c = 1.0f / 3.0f;
  Dst = {static_cast<float>((Ext(A.x) + B.x + C.x) * c), static_cast<float>((Ext(A.y) + B.y + C.y) * c),
         static_cast<float>((Ext(A.z) + B.z + C.z) * c)};
}
