// Camera trackers: the components that move a camera each frame.
//
// - TLookAtTracker: the camera sits at a point fixed to one frame (the
//   eye) and looks at a point fixed to another (the target).
// - TFollowLookAtTracker: the camera orbits a frame at a distance, pitch
//   and yaw, the yaw optionally relative to a heading frame's Rz.
// - TFreeTracker: a free-flying camera placed in a frame's coordinates.
//
// Orientation: from pitch p (positive looking down) and heading h (the
// direction of view in the world x-y plane, from +x towards +y) the camera
// matrix is Rx(p) · Ry(h) · the camera's ViewRotation, with the camera
// position in the translation row. The trackers work in world coordinates
// and place the camera in world coordinates (TCamera::SetWorldMatrix), so
// a camera may sit on a moving frame such as a boat.
//
// Smoothing runs on the real (wall-clock) step of TSimInfo: a rate or
// velocity follows the motion of its target through FilterStep with a time
// constant T, plus the remaining error divided by a constant K that pulls
// it in. Without smoothing the camera takes the target values exactly.
//
// Each tracker owns relative input controllers through which the user
// moves it; they are active only while the tracker is its camera's active
// tracker and the camera is the active camera. Units: metres, radians,
// seconds.
#pragma once

#include "engine3d/scenegraph/scenes.h"

// b − a brought into [−π, π] by one turn (π and −π stay).
double AngleDifference(double A, double B) noexcept;
// F·B + (1 − F)·A along the shorter way between the two angles, brought
// into [−π, π).
double AngleBlend(double F, double A, double B) noexcept;
// Pitch of a look direction: positive when looking down, −π/2..π/2.
double LookPitch(const TCoord3DDbl& Direction) noexcept;
// Heading of a look direction: the angle of its x-y part.
double LookHeading(const TCoord3DDbl& Direction) noexcept;
// Rx(Pitch) · Ry(Heading) · ViewRotation with Position as translation.
void CameraMatrixFromAngles(TD3DMatrixDbl& M, double Pitch, double Heading, const TD3DMatrixDbl& ViewRotation,
                            const TCoord3DDbl& Position);

// Smoothing constants of one tracker kind: a time constant (s) and a
// pull-in divisor, for the position and the two angles.
struct TTrackerSmoothing {
  float PositionK, PositionT;
  float RotationK, RotationT;
};

// The motion state shared by the look-at and the follow tracker.
struct TTrackerMotion {
  TCoord3DDbl LastEye{};
  // m/s.
  TCoord3D Velocity{};
  // rad/s.
  float PitchRate = 0, HeadingRate = 0;
  float Pitch = 0, Heading = 0;
  float TargetPitch = 0, TargetHeading = 0;

  void ClearRates() noexcept { Velocity = {0, 0, 0}, PitchRate = 0, HeadingRate = 0; }
  // Moves P towards the eye point E (smoothed or at once) and remembers E.
  void FollowEye(TCoord3DDbl& P, const TCoord3DDbl& E, bool Smooth, const TTrackerSmoothing& S,
                 const TSimInfo& SimInfo);
  // Turns the current angles towards the new targets (smoothed or at once)
  // and keeps the targets for the next frame.
  void TurnTowards(float NewPitch, float NewHeading, bool Smooth, const TTrackerSmoothing& S,
                   const TSimInfo& SimInfo);
  // Current pitch and heading of a camera's world matrix.
  void TakeAnglesFrom(TCamera& Camera);
};

class TLookAtTracker : public TCameraTracker {
  KV_CLASS(TLookAtTracker, TCameraTracker)
 public:
  explicit TLookAtTracker(TComponent* AOwner);
  ~TLookAtTracker() override;

  void Reset(bool ResetVelocities, bool PlaceNow) override;
  void Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) override;
  // Forgets a frame that is being freed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // When anything differs: stores all and resets with both flags.
  void SetFrames(TD3DFrame* EyeFrame, TD3DFrame* TargetFrame, bool SmoothPosition, bool SmoothRotation,
                 const TCoord3DDbl& TargetOffset, const TCoord3DDbl& EyeOffset);
  // Stores a changed offset and resets without either flag.
  void SetEyeOffset(const TCoord3DDbl& Value);

  TD3DFrame* EyeFrame() const noexcept { return FEyeFrame; }
  TD3DFrame* TargetFrame() const noexcept { return FTargetFrame; }
  const TCoord3DDbl& EyeOffset() const noexcept { return FEyeOffset; }
  const TCoord3DDbl& TargetOffset() const noexcept { return FTargetOffset; }
  bool SmoothPosition() const noexcept { return FSmoothPosition; }
  bool SmoothRotation() const noexcept { return FSmoothRotation; }
  const TTrackerMotion& Motion() const noexcept { return FMotion; }
  TDIControllerRel* ForwardController() const noexcept { return FForward; }
  TDIControllerRel* SidewaysController() const noexcept { return FSideways; }
  TDIControllerRel* VerticalController() const noexcept { return FVertical; }

  static constexpr TTrackerSmoothing kSmoothing{30.0f, 0.5f, 2.0f, 0.5f};

 private:
  void MoveForward(TObject* Sender, float D);
  void MoveSideways(TObject* Sender, float D);
  void MoveVertical(TObject* Sender, float D);
  TCoord3DDbl EyePoint();
  TCoord3DDbl TargetPoint();

  TDIControllerRel* FForward = nullptr;
  TDIControllerRel* FSideways = nullptr;
  TDIControllerRel* FVertical = nullptr;
  TD3DFrame* FEyeFrame = nullptr;
  TCoord3DDbl FEyeOffset{};
  TD3DFrame* FTargetFrame = nullptr;
  TCoord3DDbl FTargetOffset{};
  bool FSmoothRotation = false;
  bool FSmoothPosition = false;
  TTrackerMotion FMotion;
};

class TFollowLookAtTracker : public TCameraTracker {
  KV_CLASS(TFollowLookAtTracker, TCameraTracker)
 public:
  explicit TFollowLookAtTracker(TComponent* AOwner);
  ~TFollowLookAtTracker() override;

  void Reset(bool ResetVelocities, bool PlaceNow) override;
  void Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) override;
  // Forgets a frame that is being freed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Distance and pitch clamped to their limits, yaw brought into [−π, π);
  // stores all and resets with both flags.
  void Setup(TD3DFrame* Followed, TD3DFrame* HeadingFrame, bool Smooth, double Yaw, double Pitch, double Distance,
             const TCoord3DDbl& Offset);
  // Clamped to [DistanceMin, DistanceMax].
  void SetDistance(double Value);
  // Clamped to [PitchMin, PitchMax].
  void SetPitch(double Value);
  // Brought into [−π, π).
  void SetYaw(double Value);
  // A changed maximum lowers the minimum to it when above, then the pitch
  // is clamped again; SetPitchMin likewise raises the maximum.
  void SetPitchMax(double Value);
  void SetPitchMin(double Value);

  TD3DFrame* Followed() const noexcept { return FFollowed; }
  TD3DFrame* HeadingFrame() const noexcept { return FHeadingFrame; }
  const TCoord3DDbl& Offset() const noexcept { return FOffset; }
  bool Smooth() const noexcept { return FSmooth; }
  double Distance() const noexcept { return FDistance; }
  double DistanceMin() const noexcept { return FDistanceMin; }
  double DistanceMax() const noexcept { return FDistanceMax; }
  double Pitch() const noexcept { return FPitch; }
  double PitchMin() const noexcept { return FPitchMin; }
  double PitchMax() const noexcept { return FPitchMax; }
  double Yaw() const noexcept { return FYaw; }
  const TTrackerMotion& Motion() const noexcept { return FMotion; }
  TDIControllerRel* DistanceController() const noexcept { return FDistanceController; }
  TDIControllerRel* PitchController() const noexcept { return FPitchController; }
  TDIControllerRel* YawController() const noexcept { return FYawController; }

  static constexpr TTrackerSmoothing kSmoothing{10.0f, 0.2f, 3.0f, 0.25f};
  // Beyond this target pitch (80°) the camera takes the heading of the
  // followed frame; below π/4 the direction to the target; blended over
  // the 35° in between.
  static constexpr double kSteepPitch = 1.3963;
  static constexpr double kBlendSpan = 0.6109;

 private:
  void DistanceChanged(TObject* Sender, float D) { (void)Sender, SetDistance(FDistance * D + FDistance); }
  void PitchChanged(TObject* Sender, float D) { (void)Sender, SetPitch(FPitch + D); }
  void YawChanged(TObject* Sender, float D) { (void)Sender, SetYaw(FYaw + D); }
  // The followed point t and the orbit heading h.
  TCoord3DDbl FollowedPoint();
  double OrbitHeading();
  TCoord3DDbl OrbitPoint(const TCoord3DDbl& T, double H);

  double FPitchCos = 1, FYawCos = 1;
  TDIControllerRel* FDistanceController = nullptr;
  TDIControllerRel* FPitchController = nullptr;
  TDIControllerRel* FYawController = nullptr;
  TD3DFrame* FFollowed = nullptr;
  TCoord3DDbl FOffset{};
  TD3DFrame* FHeadingFrame = nullptr;
  double FPitchSin = 0, FYawSin = 0;
  bool FSmooth = false;
  double FDistance = 50, FDistanceMax = 250, FDistanceMin = 0.1;
  double FPitch = 0, FPitchMax = 1.5707963267948966, FPitchMin = -1.5707963267948966;
  double FYaw = 0;
  TTrackerMotion FMotion;
};

class TFreeTracker : public TCameraTracker {
  KV_CLASS(TFreeTracker, TCameraTracker)
 public:
  explicit TFreeTracker(TComponent* AOwner);
  ~TFreeTracker() override;

  void Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // A yaw or pitch of exactly 0 becomes 0.0001; pitch clamped, yaw
  // wrapped; nothing when all four are unchanged; no reset.
  void Setup(TD3DFrame* Frame, const TCoord3DDbl& Position, double Yaw, double Pitch);
  // Stores a changed value and resets without either flag.
  void SetPosition(const TCoord3DDbl& Value);
  void SetPitch(double Value);
  void SetYaw(double Value);

  TD3DFrame* Frame() const noexcept { return FFrame; }
  const TCoord3DDbl& Position() const noexcept { return FPosition; }
  // Positive looking up.
  double Pitch() const noexcept { return FPitch; }
  double PitchMin() const noexcept { return FPitchMin; }
  double PitchMax() const noexcept { return FPitchMax; }
  double Yaw() const noexcept { return FYaw; }
  TDIControllerRel* ForwardController() const noexcept { return FForward; }
  TDIControllerRel* SidewaysController() const noexcept { return FSideways; }
  TDIControllerRel* VerticalController() const noexcept { return FVertical; }
  TDIControllerRel* PitchController() const noexcept { return FPitchController; }
  TDIControllerRel* YawController() const noexcept { return FYawController; }

 private:
  void MoveForward(TObject* Sender, float D);
  void MoveSideways(TObject* Sender, float D);
  void MoveVertical(TObject* Sender, float D);
  void PitchChanged(TObject* Sender, float D) { (void)Sender, SetPitch(FPitch + D); }
  void YawChanged(TObject* Sender, float D) { (void)Sender, SetYaw(FYaw + D); }

  double FPitchCos = 1, FYawCos = 1;
  TDIControllerRel* FForward = nullptr;
  TDIControllerRel* FSideways = nullptr;
  TDIControllerRel* FVertical = nullptr;
  TDIControllerRel* FPitchController = nullptr;
  TDIControllerRel* FYawController = nullptr;
  TD3DFrame* FFrame = nullptr;
  TCoord3DDbl FPosition{};
  double FPitchSin = 0, FYawSin = 0;
  double FPitch = 0, FPitchMax = 1.5707963267948966, FPitchMin = -1.5707963267948966;
  double FYaw = 0;
};

// Registers the tracker classes for creation by class name.
void RegisterCameraTrackerClasses();
