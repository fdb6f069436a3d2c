// The device calls that the frame tree makes itself.
//
// Components hold the device owner (TDirect3D) only to hand it down the
// tree and to the visuals and lights that draw with it. The few calls the
// tree's own logic makes - the world transform of the base render step,
// the scene's ambient colour, the camera's frustum, projection scale, far
// plane, field of view and placement - go through this interface, so that
// the culling, sorting and camera logic can be tested with a recording
// double and without a device. The default implementation forwards to the
// TDirect3D and its TD3DCamera.
//
// Matrices are row-vector matrices, distances metres, angles radians.
#pragma once

#include <cstdint>

#include "foundation/math_types.h"

class TDirect3D;

class ISceneDevice {
 public:
  virtual ~ISceneDevice() = default;
  // Device world transform 0.
  virtual void SetWorldMatrix(TDirect3D& Device, const TD3DMatrixDbl& Matrix) = 0;
  // Ambient render state, $RRGGBB.
  virtual void SetAmbient(TDirect3D& Device, uint32_t Colour) = 0;
  // False only when all eight world points lie outside one frustum plane.
  virtual bool BoxInView(TDirect3D& Device, const TCoord3DDbl (&Corners)[8]) = 0;
  // Pixels covered by one metre seen from one metre away: a radius r at
  // distance d projects to ProjectionScale × r / d pixels.
  virtual float ProjectionScale(TDirect3D& Device) = 0;
  // The camera's far clip distance.
  virtual float FarPlane(TDirect3D& Device) = 0;
  virtual void SetCameraFOV(TDirect3D& Device, float FOV) = 0;
  // The world matrix of the active camera frame (its axes: x right, y up,
  // z forward).
  virtual void SetCameraMatrix(TDirect3D& Device, const TD3DMatrixDbl& Matrix) = 0;
};

// The implementation in use; never null.
ISceneDevice& SceneDevice() noexcept;
// Installs an implementation (null puts the device owner's back). The
// caller keeps ownership and uninstalls it before freeing it.
void SetSceneDevice(ISceneDevice* Device) noexcept;
