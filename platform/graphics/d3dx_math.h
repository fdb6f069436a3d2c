// Unit quaternions for the rotation keys of animations.
//
// A quaternion (x, y, z, w) with x, y, z the vector part and w the scalar
// part. The rotation of angle a about the unit axis u is
// (u·sin(a/2), cos(a/2)); q and −q are the same rotation.
//
// Conventions are those of the graphics layer's matrices: row vectors
// (v' = v·M), left-handed, so a positive angle about +z turns +x towards +y
// (the same sense as the foundation's rotation builders). Products are
// written in the order the rotations apply: QuaternionMultiply(r, a, b) is
// "a, then b", and MatrixRotationQuaternion(a·b) equals
// MatrixRotationQuaternion(a) × MatrixRotationQuaternion(b).
//
// Arithmetic runs in double and is rounded once into the float results; the
// round trip quaternion → matrix → quaternion is exact to about 1e-7.
#pragma once

#include "platform/graphics/d3d_types.h"

struct TQuaternion {
  float x, y, z, w;
};
static_assert(sizeof(TQuaternion) == 16);

inline constexpr TQuaternion kIdentityQuaternion{0, 0, 0, 1};

// The rotation of Angle (radians) about Axis, which need not be unit
// length. A zero (or non-finite) axis gives the identity rather than the
// not-a-number values a division by its length would give.
void QuaternionRotationAxis(TQuaternion& Q, const D3DVECTOR& Axis, float Angle);

// The rotation of the upper 3×3 part of M, which must be a rotation
// (orthonormal, determinant +1); the result has w ≥ 0.
void QuaternionRotationMatrix(TQuaternion& Q, const D3DMATRIX& M);

// The rotation matrix of Q (Q is normalised first; a zero quaternion gives
// the identity). The translation row is (0, 0, 0, 1).
void MatrixRotationQuaternion(D3DMATRIX& M, const TQuaternion& Q);

// "A, then B". Q may be A or B.
void QuaternionMultiply(TQuaternion& Q, const TQuaternion& A, const TQuaternion& B);

// Q / |Q|; a zero (or non-finite) quaternion gives the identity.
void QuaternionNormalize(TQuaternion& Q, const TQuaternion& Source);

// Spherical interpolation from A (T = 0) to B (T = 1) along the shorter of
// the two arcs between the rotations (B is negated when A·B < 0), so that
// keys more than 180° apart turn the short way. T outside 0..1
// extrapolates along the same great circle. Nearly equal rotations fall
// back to a normalised linear blend, which avoids dividing by a vanishing
// sine. The result is unit length.
void QuaternionSlerp(TQuaternion& Q, const TQuaternion& A, const TQuaternion& B, float T);

// The angle (radians, 0..π) of the rotation that takes A to B.
double QuaternionAngleBetween(const TQuaternion& A, const TQuaternion& B);
