// TMooringAid: the simulator window's mooring aid. While mooring mode is
// on, the pointer over the bare view turns into a hand above a bollard of
// the own boat; a bollard grabbed with the mouse is pulled towards the
// pointer (the further the drag, the harder, up to the bollard's largest
// pull at 125 pixels), and a click on it makes its line fast or releases
// it, unless the bollard moves faster than the mooring speed limit. While
// it pulls, an arrow (the controller's marker) stands on the bollard and
// points along the pull, a fifth of the boat's length at the largest pull.
//
// Window-less: the window hands in the overlay desktop, the own boat, the
// pointer in view client pixels and the view camera, so that the rules
// can be checked without a window.
//
// Units: pixels (view client coordinates, y down), m, N, m/s. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/math_types.h"

class ID2DDesktop;
class TBoat;
class TBollard;
class TD2DDesktop;
class TD3DArrow;
class TD3DCamera;

// The desktop cursor above a bollard (the overlay's pointing hand) and
// the default arrow, 65534 as the window library's unsigned number.
inline constexpr int16_t kMooringHandCursor = 3006;
inline constexpr int16_t kMooringDefaultCursor = -2;
static_assert(uint16_t(kMooringDefaultCursor) == 65534);

// A pixel of the view's client area (the desktop's coordinates).
struct TViewPixel {
  int32_t X = 0, Y = 0;
};

// What the window does on the desktop's mouse events; button 1 only for
// Press and Release.
struct TMooringDesktopHooks {
  std::function<void(TViewPixel)> Move, Press, Release;
  // Shows a desktop cursor on the view; hooked only when the desktop has
  // no such handler yet.
  std::function<void(int16_t Cursor)> ShowCursor;
};

// Pull and click thresholds of the mouse drag, pixels.
inline constexpr double kMooringDragDeadZone = 2.0;
inline constexpr double kMooringFullPullDistance = 125.0;
// The pull arrow's length at the largest pull, as a share of the boat's
// length.
inline constexpr double kMooringArrowShare = 0.2;

// The view camera as the mooring aid needs it: a pinhole camera whose
// axes are x right, y up, z forward.
struct TMooringCamera {
  // Camera to world: the three axes as rows, then the position.
  TD3DMatrixDbl CameraMatrix{};
  // The projection's x and y scales (the projection matrix's _11, _22).
  double ScaleX = 1, ScaleY = 1;
  // The view's size, pixels.
  double Width = 0, Height = 0;

  // The world ray through pixel (X, Y); Direction is not normalised.
  void Ray(double X, double Y, TCoord3DDbl& Origin, TCoord3DDbl& Direction) const;
  // The pixel of a world point; false when it is not in front of the
  // camera (it may lie outside the view).
  bool Project(const TCoord3DDbl& P, double& X, double& Y) const;
};
// The device camera's current state; the size is the desktop's (the view
// in the mouse's pixels), 0 without a desktop.
TMooringCamera MooringCameraOf(const TD3DCamera& Camera, TD2DDesktop* Desktop);
// The overlay desktop behind the view's desktop interface, or null.
TD2DDesktop* OverlayDesktopOf(ID2DDesktop* Desktop);
// The control under Cursor is the desktop itself (no window there).
bool BareDesktopAt(TD2DDesktop* Desktop, TViewPixel Cursor);

class TMooringAid {
 public:
  bool Mooring() const noexcept { return FMooring; }
  // Only on a change: stores it; switched off, the desktop's cursor goes
  // back to the default. Answers whether it changed.
  bool SetMooring(bool Value, TD2DDesktop* Desktop);

  // The per-frame cursor check: only while mooring is on, nothing is
  // grabbed and there is an own boat. When the control under Cursor is the
  // desktop itself, the camera's ray through Cursor is tested against the
  // own boat's bollards: a hit sets the desktop's cursor to the hand, a
  // miss to the default. Over an overlay window nothing is cast or set.
  void CheckCursor(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera);

  // Mouse button 1 pressed: with mooring on, an own boat and the bare
  // desktop under Cursor, grabs the bollard the ray hits closest.
  // Answers whether one was grabbed.
  bool Grab(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera);
  // Mouse button 1 released: lets the grabbed bollard go, resets its pull
  // and takes the pull arrow (may be null) out of the scene. A click (at
  // most 2 pixels of movement since the grab) toggles its line, unless the
  // bollard is faster than SpeedLimit (m/s): then SpeedExceeded is told
  // the pointer instead.
  void Release(TBoat* OwnBoat, TViewPixel Cursor, float SpeedLimit,
               const std::function<void(TViewPixel Cursor)>& SpeedExceeded, TD3DArrow* Arrow = nullptr);
  // The mooring line pull (the desktop's mouse event): only while a
  // bollard is grabbed and its line is not fast. The grab point follows
  // the bollard on the screen; the drag from it to Cursor sets the
  // bollard's pull, laid into the horizontal and into the bollard's
  // axes. A drag within the dead zone, or one whose direction vanishes on
  // the way (a camera or bollard turned edge-on), pulls nothing.
  //
  // Arrow (not owned, may be null) shows the pull: hung under the bollard
  // at the top of its box, with head width and height a third of the
  // bollard's size (its own box's middle edge), pointing along the pull,
  // |pull| × 0.2 × B / M long (B the own boat's box length, M the largest
  // pull). Whenever nothing is pulled (nothing grabbed, a fast line, the
  // dead zone, a vanishing direction) it is taken out of the scene.
  void MooringPull(TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera, TD3DArrow* Arrow = nullptr);
  // Drops the grab without touching the bollard (its boat is going).
  void Forget() noexcept { FDragged = nullptr; }
  // Hooks the desktop's events to Hooks, again whenever the desktop is
  // another one or lost its hooks; nothing for null.
  void HookDesktop(TD2DDesktop* Desktop, const TMooringDesktopHooks& Hooks);
  // Whether HookDesktop would hook Desktop.
  bool NeedsHook(TD2DDesktop* Desktop) const;

  // The grabbed bollard while it belongs to OwnBoat, else null (the grab
  // is forgotten).
  TBollard* Dragged(TBoat* OwnBoat);
  TViewPixel DragPoint() const noexcept { return FDragPoint; }
  // Pick rays cast since the aid was made.
  int64_t RayCount() const noexcept { return FRayCount; }

 private:
  TBollard* Pick(TD2DDesktop* Desktop, TBoat* OwnBoat, TViewPixel Cursor, const TMooringCamera& Camera);
  // Steps 4 and 7 of the pull: Pull in the bollard's axes, N; MaxPull > 0.
  void ShowPullArrow(TD3DArrow& Arrow, TBollard& Bollard, TBoat& OwnBoat, double PullX, double PullY, double MaxPull);

  bool FMooring = false;
  // Not owned; checked against the own boat's bollards before use.
  TBollard* FDragged = nullptr;
  TViewPixel FDragPoint{};
  TViewPixel FGrabPoint{};
  // The own boat's box length, m, taken when the arrow was hung under the
  // bollard: once hung, the arrow is part of that box.
  double FArrowBoatLength = 0;
  int64_t FRayCount = 0;
  TD2DDesktop* FHookedDesktop = nullptr;
};
