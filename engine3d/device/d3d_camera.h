// The device camera: projection, view, frustum tests and screen
// conversions for the back buffer of the device owner.
//
// Matrices are row-vector matrices (translation in the fourth row).
// Distances in metres, angles in radians, screen positions in back-buffer
// pixels from the top left.
#pragma once

#include "foundation/math_types.h"

class TDirect3D;

class TD3DCamera {
 public:
  explicit TD3DCamera(TDirect3D* direct3D);

  TDirect3D* Direct3D() const { return FDirect3D; }
  float FarPlane() const { return FFarPlane; }
  // Vertical field of view.
  float FOV() const { return FFOV; }
  float NearPlane() const { return FNearPlane; }
  const TCoord3DDbl& Position() const { return FPosition; }
  // The far-plane corners in world space, in the order of FrustumCorners.
  const TCoord3DDbl* FarCorners() const { return FFarCorners; }
  const TCoord3D& Up() const { return FUp; }
  const TCoord3D& Forward() const { return FForward; }
  float DepthRange() const { return FDepthRange; }
  const TD3DMatrixDbl& CameraMatrix() const { return FCameraMatrix; }
  const TD3DMatrixDbl& ViewMatrix() const { return FViewMatrix; }
  const TD3DMatrixDbl& Projection() const { return FProjection; }
  const TD3DMatrixDbl& InverseProjection() const { return FInverseProjection; }
  const TD3DMatrixDbl& ViewProjection() const { return FViewProjection; }
  // Pixels covered by one metre at a distance of one metre.
  float PixelScale() const { return FPixelScale; }
  // View-space corners: near plane (-x -y, +x -y, +x +y, -x +y), then the
  // far plane in the same order.
  const TCoord3D* FrustumCorners() const { return FFrustumCorners; }

  // The camera-to-world matrix of the active camera frame.
  void SetCameraMatrix(const TD3DMatrixDbl& matrix);
  void SetFOV(float fov);
  // Clip planes keep far / near at most one million and far above near.
  void SetNearPlane(float value);
  void SetFarPlane(float value);

  // PixelScale x size / distance: the size in pixels of an object of that
  // size at that distance.
  float ProjectedSize(float distance, float size) const;
  // False only when the box (its eight world corners) lies wholly outside
  // one frustum plane.
  bool BoxInView(const TCoord3DDbl corners[8]) const;
  // False when the point is outside the frustum.
  bool WorldToScreen(const TCoord3D& point, float& x, float& y) const;
  // The world ray through a back-buffer pixel (direction not normalised).
  void ScreenToRay(float x, float y, TCoord3DDbl& direction, TCoord3DDbl& origin) const;

  // Rebuilds the projection for the current back buffer (identity while no
  // device is restored) and sends it to the device.
  void UpdateProjection();
  void UpdateDerived();

 private:
  uint32_t Outcode(const TCoord3DDbl& p) const;

  TDirect3D* FDirect3D;
  float FFarPlane = 10000.0f;
  float FFOV = 0.6108652f;
  float FNearPlane = 1.0f;
  TCoord3DDbl FPosition{};
  TCoord3DDbl FFarCorners[4]{};
  TCoord3D FUp{0, 1, 0}, FForward{0, 0, 1};
  float FDepthRange = 0;
  TD3DMatrixDbl FCameraMatrix, FViewMatrix, FProjection, FInverseProjection, FViewProjection;
  float FPixelScale = 0;
  TCoord3D FFrustumCorners[8]{};
};
