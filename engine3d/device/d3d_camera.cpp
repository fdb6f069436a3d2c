/*
 * Keeps matrices and vectors that depend on two inputs: the camera-to-world matrix and the
 * projection settings. A setter that changes something ends in UpdateDerived, either directly or
 * through UpdateProjection, and there both inputs are combined into the view-projection, the far
 * corners and the axes. The box test and the world-to-pixel conversion read that combined state,
 * while the pixel-to-ray conversion reads the projection and the camera matrix. A new back-buffer
 * size reaches the projection only when UpdateProjection runs again.
 */
#include "engine3d/device/d3d_camera.h"

#include <cmath>
#include <cstring>

#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"

namespace {

// The clip-space cube: near plane (z = 0) then far plane (z = 1), each
// -x -y, +x -y, +x +y, -x +y.
constexpr TCoord3D kClipCorners[8] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                      {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};

// One bit per plane, so that the codes of several points can be combined with AND.
enum : uint32_t {
  kLeft = 1,
  kRight = 2,
  kBottom = 4,
  kTop = 8,
  kNear = 16,
  kFar = 32,
};

struct TClipPoint {
  double x, y, z;
};

// A point through the view-projection: x and y are divided by |w| (so that
// points behind the camera keep their side); z stays undivided and is
// compared with the depth range by the callers.
TClipPoint ToClip(const TD3DMatrixDbl& m, double px, double py, double pz) {
  TClipPoint c{px * m._11 + py * m._21 + pz * m._31 + m._41, px * m._12 + py * m._22 + pz * m._32 + m._42,
               px * m._13 + py * m._23 + pz * m._33 + m._43};
  const double w = px * m._14 + py * m._24 + pz * m._34 + m._44;
  // With w this close to zero, x and y stay undivided, which avoids a division by zero for points
  // in the camera plane.
  if (std::fabs(w) >= 1e-24) {
    c.x /= std::fabs(w);
    c.y /= std::fabs(w);
  }
  return c;
}

}  // namespace

TD3DCamera::TD3DCamera(TDirect3D* direct3D) : FDirect3D(direct3D) {
  IdentityMatrix(FCameraMatrix);
  IdentityMatrix(FViewMatrix);
  IdentityMatrix(FProjection);
  IdentityMatrix(FInverseProjection);
  IdentityMatrix(FViewProjection);
  FDepthRange = FFarPlane - FNearPlane;
  std::memcpy(FFrustumCorners, kClipCorners, sizeof kClipCorners);
}

void TD3DCamera::SetCameraMatrix(const TD3DMatrixDbl& matrix) {
  if (IsEqual(matrix, FCameraMatrix)) return;
  FCameraMatrix = matrix;
  InvertAffine(FViewMatrix, matrix);
  UpdateDerived();
}

void TD3DCamera::SetFOV(float fov) {
  if (fov == FFOV) return;
  FFOV = fov;
  UpdateProjection();
}

void TD3DCamera::SetNearPlane(float value) {
  if (value <= 0.001f) value = 0.001f;
  // The far plane gives way to the near one. With far at 10000, a near value of 0.001 gives a
  // ratio of 1e-7, so far is pulled in to 1000.
  if (FFarPlane <= value) FFarPlane = value + 1;
  if (value / FFarPlane < 1e-6f) FFarPlane = value / 1e-6f;
  if (value == FNearPlane) return;
  FNearPlane = value;
  UpdateProjection();
}

void TD3DCamera::SetFarPlane(float value) {
  if (value <= FNearPlane) value = FNearPlane + 1;
  // Here the near plane gives way: with near at 1, a far value of 2000000 gives a ratio of 5e-7,
  // so near moves out to 2.
  if (FNearPlane / value < 1e-6f) FNearPlane = 1e-6f * value;
  if (value == FFarPlane) return;
  FFarPlane = value;
  UpdateProjection();
}

// The result is 0 while FPixelScale is 0, that is, without a restored back buffer. The distance
// must not be 0.
float TD3DCamera::ProjectedSize(float distance, float size) const { return FPixelScale * size / distance; }

void TD3DCamera::UpdateProjection() {
  // 1.
  FDepthRange = FFarPlane - FNearPlane;
  const bool restored = FDirect3D && FDirect3D->Restored() && FDirect3D->BackBufferWidth() > 0 &&
                        FDirect3D->BackBufferHeight() > 0;
  if (!restored) {
    // 2. No device: the identity and the clip cube.
    IdentityMatrix(FProjection);
    IdentityMatrix(FInverseProjection);
    std::memcpy(FFrustumCorners, kClipCorners, sizeof kClipCorners);
    FPixelScale = 0;
  } else {
    // 3.
    const uint32_t width = FDirect3D->BackBufferWidth(), height = FDirect3D->BackBufferHeight();
    PerspectiveMatrix(FProjection, width, height, FFOV, FNearPlane, FFarPlane);
    InvertPerspective(FInverseProjection, FProjection);
    for (int i = 0; i < 8; ++i) Multiply4(FFrustumCorners[i], kClipCorners[i], FInverseProjection);
    // Pixels per metre on the near plane, scaled to a distance of one metre: 800 pixels over a
    // plane 2 wide at near 1 give 400.
    FPixelScale = float(width) * FNearPlane / (FFrustumCorners[1].x - FFrustumCorners[0].x);
    if (IGfxDevice* device = FDirect3D->DeviceInterface()) {
      TD3DMatrix single;
      MatrixToSingle(single, FProjection);
      D3DMATRIX m;
      std::memcpy(&m, &single, sizeof m);
      device->SetTransform(D3DTS_PROJECTION, m);
    }
  }
  // 4.
  UpdateDerived();
}

// Reads the camera, view and projection matrices and the frustum corners, so it has to run after a
// change to any of them.
void TD3DCamera::UpdateDerived() {
  MatrixMultiply(FViewProjection, FViewMatrix, FProjection);
  FPosition = {FCameraMatrix._41, FCameraMatrix._42, FCameraMatrix._43};
  for (int i = 0; i < 4; ++i) Multiply4Fast(FFarCorners[i], Coord3DToDbl(FFrustumCorners[4 + i]), FCameraMatrix);
  Multiply3(FUp, TCoord3D{0, 1, 0}, FCameraMatrix);
  Multiply3(FForward, TCoord3D{0, 0, 1}, FCameraMatrix);
}

// A point exactly on a plane counts as beyond it (x = -1 sets kLeft), whereas WorldToScreen still
// accepts it.
uint32_t TD3DCamera::Outcode(const TCoord3DDbl& p) const {
  const auto [x, y, z] = ToClip(FViewProjection, p.x, p.y, p.z);
  uint32_t code = 0;
  if (x <= -1) code |= kLeft;
  if (x >= 1) code |= kRight;
  if (y <= -1) code |= kBottom;
  if (y >= 1) code |= kTop;
  if (z <= 0) code |= kNear;
  if (z >= FDepthRange) code |= kFar;
  return code;
}

bool TD3DCamera::BoxInView(const TCoord3DDbl corners[8]) const {
  // Out of view only when every corner is beyond the same plane.
  uint32_t all = ~0u;
  // Codes 9 and 8 leave 8, so both corners are above the top plane; codes 1 and 2 leave 0, and the
  // box counts as in view though neither corner is.
  for (int i = 0; i < 8; ++i) all &= Outcode(corners[i]);
  return all == 0;
}

bool TD3DCamera::WorldToScreen(const TCoord3D& point, float& px, float& py) const {
  const auto [x, y, z] = ToClip(FViewProjection, point.x, point.y, point.z);
  // On False, px and py keep their old values.
  if (x < -1 || x > 1 || y < -1 || y > 1 || z < 0 || z > FDepthRange) return false;
  const double width = FDirect3D ? FDirect3D->BackBufferWidth() : 0;
  const double height = FDirect3D ? FDirect3D->BackBufferHeight() : 0;
  px = float(width * (x + 1) * 0.5);
  py = float(height * (1 - y) * 0.5);
  return true;
}

void TD3DCamera::ScreenToRay(float px, float py, TCoord3DDbl& direction, TCoord3DDbl& origin) const {
  const double width = FDirect3D ? FDirect3D->BackBufferWidth() : 0;
  const double height = FDirect3D ? FDirect3D->BackBufferHeight() : 0;
  // Without a back buffer the ray is the view axis.
  const double sx = width > 0 ? 2 * px / width - 1 : 0;
  const double sy = height > 0 ? 1 - 2 * py / height : 0;
  // Undoes the WorldToScreen mapping at view depth 1: pixel 600 of 800 gives sx = 0.5, which is
  // then divided by the projection's x scale.
  const TCoord3DDbl view{sx / FProjection._11, sy / FProjection._22, 1};
  Multiply3(direction, view, FCameraMatrix);
  origin = {FCameraMatrix._41, FCameraMatrix._42, FCameraMatrix._43};
}
