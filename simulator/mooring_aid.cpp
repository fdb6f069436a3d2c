#include "simulator/mooring_aid.h"

#include <algorithm>
#include <cmath>

#include "boat/arrows.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bollards.h"
#include "engine3d/device/d3d_camera.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_desktop_link.h"

static_assert(kMooringDefaultCursor == crDefaultArrow);

namespace {

void TakeOut(TD3DArrow* Arrow) {
  if (Arrow) Arrow->SetParent(nullptr);
}

}  // namespace

// ---------------------------------------------------------------- camera

void TMooringCamera::Ray(double X, double Y, TCoord3DDbl& Origin, TCoord3DDbl& Direction) const {
  // As the device camera's own ray: without a view the ray is the axis.
  const double sx = Width > 0 ? 2 * X / Width - 1 : 0;
  const double sy = Height > 0 ? 1 - 2 * Y / Height : 0;
  const TCoord3DDbl view{sx / ScaleX, sy / ScaleY, 1};
  Multiply3(Direction, view, CameraMatrix);
  Origin = {CameraMatrix._41, CameraMatrix._42, CameraMatrix._43};
}

bool TMooringCamera::Project(const TCoord3DDbl& P, double& X, double& Y) const {
  const TD3DMatrixDbl& m = CameraMatrix;
  const TCoord3DDbl d{P.x - m._41, P.y - m._42, P.z - m._43};
  // The camera's axes are orthonormal: its inverse rotation is the
  // transpose, so each view coordinate is the dot product with an axis.
  const double vx = d.x * m._11 + d.y * m._12 + d.z * m._13;
  const double vy = d.x * m._21 + d.y * m._22 + d.z * m._23;
  const double vz = d.x * m._31 + d.y * m._32 + d.z * m._33;
  if (!(vz > 1e-6)) return false;
  X = Width * (vx / vz * ScaleX + 1) / 2;
  Y = Height * (1 - vy / vz * ScaleY) / 2;
  return std::isfinite(X) && std::isfinite(Y);
}

TMooringCamera MooringCameraOf(const TD3DCamera& Camera, TD2DDesktop* Desktop) {
  TMooringCamera c;
  c.CameraMatrix = Camera.CameraMatrix();
  c.ScaleX = Camera.Projection()._11;
  c.ScaleY = Camera.Projection()._22;
  c.Width = Desktop ? Desktop->Width() : 0;
  c.Height = Desktop ? Desktop->Height() : 0;
  return c;
}

TD2DDesktop* OverlayDesktopOf(ID2DDesktop* Desktop) {
  auto* link = dynamic_cast<TD2DDesktopLink*>(Desktop);
  return link ? &link->Desktop() : nullptr;
}

// ---------------------------------------------------------------- mode

bool TMooringAid::SetMooring(bool Value, TD2DDesktop* Desktop) {
  if (Value == FMooring) return false;
  FMooring = Value;
  if (!Value && Desktop) Desktop->SetCursor(kMooringDefaultCursor);
  return true;
}

TBollard* TMooringAid::Dragged(TBoat* OwnBoat) {
  if (!FDragged) return nullptr;
  // The pointer is only compared until it is found among the own boat's
  // bollards: a bollard that went with its boat is never touched.
  TBoatFrames* parts = OwnBoat ? OwnBoat->Parts() : nullptr;
  for (int32_t i = 0; parts && i < parts->GetBollardCount(); ++i)
    if (parts->GetBollard(i) == FDragged) return FDragged;
  FDragged = nullptr;
  return nullptr;
}

bool BareDesktopAt(TD2DDesktop* Desktop, TViewPixel Cursor) {
  TD2DControl* under = nullptr;
  return Desktop && Desktop->ControlAtPos(Cursor.X, Cursor.Y, under) && under == Desktop;
}

TBollard* TMooringAid::Pick(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera) {
  if (!Desktop || !OwnBoat || !OwnBoat->Parts()) return nullptr;
  TD2DControl* under = nullptr;
  if (!Desktop->ControlAtPos(Cursor.X, Cursor.Y, under) || under != Desktop) return nullptr;
  TCoord3DDbl origin, direction;
  Camera.Ray(Cursor.X, Cursor.Y, origin, direction);
  ++FRayCount;
  float distance = 0;
  return PickBollard(*OwnBoat->Parts(), origin, direction, distance);
}

void TMooringAid::CheckCursor(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera) {
  if (!FMooring || Dragged(OwnBoat) || !OwnBoat || !Desktop) return;
  TD2DControl* under = nullptr;
  if (!Desktop->ControlAtPos(Cursor.X, Cursor.Y, under) || under != Desktop) return;
  Desktop->SetCursor(Pick(Desktop, OwnBoat, Cursor, Camera) ? kMooringHandCursor : kMooringDefaultCursor);
}

bool TMooringAid::NeedsHook(TD2DDesktop* Desktop) const {
  return Desktop && (Desktop != FHookedDesktop || !Desktop->OnMouseMove);
}

void TMooringAid::HookDesktop(TD2DDesktop* Desktop, const TMooringDesktopHooks& Hooks) {
  if (!NeedsHook(Desktop)) return;
  FHookedDesktop = Desktop;
  Desktop->OnMouseMove = [Move = Hooks.Move](TD2DControl*, uint8_t, int32_t X, int32_t Y) {
    if (Move) Move({X, Y});
  };
  Desktop->OnMouseDown = [Press = Hooks.Press](TD2DControl*, uint8_t Button, uint8_t, int32_t X, int32_t Y) {
    if (Press && Button == mbLeft) Press({X, Y});
  };
  Desktop->OnMouseUp = [Release = Hooks.Release](TD2DControl*, uint8_t Button, uint8_t, int32_t X, int32_t Y) {
    if (Release && Button == mbLeft) Release({X, Y});
  };
  if (!Desktop->OnShowCursor && Hooks.ShowCursor) Desktop->OnShowCursor = Hooks.ShowCursor;
}

// ---------------------------------------------------------------- grab and release

bool TMooringAid::Grab(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera) {
  if (!FMooring) return false;
  FDragged = Pick(Desktop, OwnBoat, Cursor, Camera);
  FGrabPoint = FDragPoint = Cursor;
  return FDragged != nullptr;
}

void TMooringAid::Release(TBoat* OwnBoat, TViewPixel Cursor, float SpeedLimit,
                          const std::function<void(TViewPixel)>& SpeedExceeded, TD3DArrow* Arrow) {
  // The pull ends with the grab: an arrow left standing would point at a
  // pull that is gone.
  TakeOut(Arrow);
  TBollard* bollard = Dragged(OwnBoat);
  FDragged = nullptr;
  if (!bollard) return;
  if (std::hypot(double(Cursor.X - FGrabPoint.X), double(Cursor.Y - FGrabPoint.Y)) <= kMooringDragDeadZone) {
    const TCoord3DDbl& v = bollard->Velocity();
    if (Length3D(v) > SpeedLimit) {
      if (SpeedExceeded) SpeedExceeded(Cursor);
    } else {
      bollard->SetFixed(!bollard->Fixed());
    }
  }
  bollard->ResetPullForce();
}

// ---------------------------------------------------------------- the pull

void TMooringAid::MooringPull(TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera, TD3DArrow* Arrow) {
  TBollard* bollard = Dragged(OwnBoat);
  // 3. (in part) Nothing grabbed, or the line made fast meanwhile.
  if (!bollard || bollard->Fixed()) {
    TakeOut(Arrow);
    return;
  }
  // 1. The grab point follows the bollard on the screen.
  double px, py;
  if (Camera.Project(bollard->WorldPosition(), px, py))
    FDragPoint = {int32_t(std::lround(px)), int32_t(std::lround(py))};
  // 2. and 3.
  const double dx = FDragPoint.X - Cursor.X, dy = FDragPoint.Y - Cursor.Y;
  const double l = std::hypot(dx, dy);
  const auto pullNothing = [&] {
    bollard->ResetPullForce();
    TakeOut(Arrow);
  };
  if (l <= kMooringDragDeadZone) return pullNothing();
  // 5. Full pull at 125 pixels; a boat file's largest pull that is not a
  // positive number pulls nothing (and would size the arrow by a division
  // by nothing).
  const double m = bollard->MaxPullForce;
  if (!(m > 0) || !std::isfinite(m)) return pullNothing();
  const double p = std::min(l * m / kMooringFullPullDistance, m);
  // 6. The screen vector from the grab point to the pointer (y up), into
  // the world; its vertical part becomes a pull along the camera's
  // horizontal heading (dragging up pulls away from the viewer).
  const TCoord3DDbl screen{-dx / l * p, dy / l * p, 0};
  TCoord3DDbl world;
  Multiply3(world, screen, Camera.CameraMatrix);
  TCoord3DDbl heading{Camera.CameraMatrix._31, Camera.CameraMatrix._32, 0};
  if (NormalizeSafe(heading, heading)) {
    world.x += world.z * heading.x;
    world.y += world.z * heading.y;
  }
  world.z = 0;
  TD3DMatrixDbl inverse;
  bollard->GetInverseWorldMatrix(inverse);
  TCoord3DDbl local;
  Multiply3(local, world, inverse);
  local.z = 0;
  if (!NormalizeSafe(local, local)) return pullNothing();
  bollard->SetPullForce(float(local.x * p), float(local.y * p));
  if (Arrow) ShowPullArrow(*Arrow, *bollard, *OwnBoat, bollard->PullForce().x, bollard->PullForce().y, m);
}

void TMooringAid::ShowPullArrow(TD3DArrow& Arrow, TBollard& Bollard, TBoat& OwnBoat, double PullX, double PullY,
                                double MaxPull) {
  // 4. Hung under the bollard once per drag. Sizes and the boat's length
  // are taken with the arrow out of the tree: the bollard's own box holds
  // only its mesh, but the boat's box would hold the arrow too.
  if (Arrow.Parent() != &Bollard) {
    Arrow.SetParent(nullptr);
    const TBox3DDbl& boat = OwnBoat.GetBoxCached();
    FArrowBoatLength = boat.Max.x - boat.Min.x;
    const float size = Bollard.GetRadiusCached();
    Arrow.SetWidth(size / 3);
    Arrow.SetHeight(size / 3);
    Arrow.SetPosition({0, 0, Bollard.GetLocalBoxCached().Max.z});
    Arrow.SetParent(&Bollard);
  }
  // 7. A fifth of the boat's length at the largest pull.
  Arrow.SetDirection({PullX, PullY, 0});
  Arrow.SetLength(float(std::hypot(PullX, PullY) * kMooringArrowShare * FArrowBoatLength / MaxPull));
}
