/*
 * Works out a camera's world matrix for each step, from two points fixed to frames, from an orbit
 * around a frame, or from a free position and direction. The first two share TTrackerMotion: the
 * position follows the eye point, the scene may then change it, and only after that is the view
 * direction measured and the angles turned. The last eye point and target angles carry over
 * between steps, so Reset seeds them again when the setup changes. Input handlers do not touch the
 * camera; they change the offsets, distance or angles that the next Track reads.
 */
#include "engine3d/scenegraph/camera_trackers.h"

#include <cmath>

#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "foundation/scalars.h"
#include "foundation/vectors.h"

KV_IMPLEMENT_CLASS(TLookAtTracker, TCameraTracker)
KV_IMPLEMENT_CLASS(TFollowLookAtTracker, TCameraTracker)
KV_IMPLEMENT_CLASS(TFreeTracker, TCameraTracker)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Into [−π, π); non-finite values are returned as they are.
double Wrapped(double A) {
  if (!std::isfinite(A)) return A;
  // All surplus turns go at once: 3π gives floor(4π / 2π) = 2, so 4π is taken off and −π remains.
  if (A < -kPi || A >= kPi) A -= kTwoPi * std::floor((A + kPi) / kTwoPi);
  // Rounding can lift a value from just below −π to π itself, which the half-open range excludes.
  if (A >= kPi) A -= kTwoPi;
  return A;
}

TCoord3DDbl ToWorld(TD3DFrame* Frame, const TCoord3DDbl& Local) {
  // Without a frame the coordinates count as world coordinates already.
  if (!Frame) return Local;
  TD3DMatrixDbl w;
  Frame->GetWorldMatrix(w);
  TCoord3DDbl r;
  Multiply4Fast(r, Local, w);
  return r;
}

TCoord3DDbl Minus(const TCoord3DDbl& A, const TCoord3DDbl& B) { return {A.x - B.x, A.y - B.y, A.z - B.z}; }

// The camera's horizontal view direction, unit length, or false when the
// camera looks (nearly) straight up or down.
bool HorizontalView(TCamera* Camera, double MinLength, double& X, double& Y) {
  if (!Camera) return false;
  const double x = Camera->Front().x, y = Camera->Front().y;
  const double len = std::sqrt(x * x + y * y);
  // The negated test also refuses NaN. X and Y are left unset then, so callers must return on
  // false before using them.
  if (!(len > MinLength)) return false;
  X = x / len;
  Y = y / len;
  return true;
}

void UpdateCameraPosition(TCamera* Camera, TCoord3DDbl& P) {
  // P is passed on for the scene to change; a camera without a scene keeps it as it is.
  if (Camera && Camera->Scene()) Camera->Scene()->DoUpdateCamera(Camera, P);
}

TDIControllerRel* NewController(TCameraTracker& Tracker, float Scale, bool Reverse, TDIValueEvent OnChange) {
  auto* c = Tracker.AddController<TDIControllerRel>();
  c->SetScale(Scale);
  c->SetReverse(Reverse);
  c->OnChange = OnChange;
  // Enabled last, when scale, direction and handler are all in place.
  c->SetEnabled(true);
  return c;
}

// The new angle one frame on: the rate follows the motion of the target
// and is pulled towards it by the remaining error over K.
void SmoothAngle(float& Angle, float& Rate, float PrevTarget, float Target, const TTrackerSmoothing& S,
                 const TSimInfo& SimInfo) {
  // The difference takes the short way round, so a target going from 3.1 to −3.1 counts as a turn
  // of +0.083 rad, not −6.2.
  const float targetRate = static_cast<float>(AngleDifference(PrevTarget, Target) * SimInfo.RealRate);
  // The pull is added after the filter but stored in the rate, so the next step filters from the
  // sum. An error of 0.2 rad with K = 2 adds 0.1 rad/s.
  Rate = FilterStep(targetRate, Rate, S.RotationT, SimInfo.RealDT) +
         static_cast<float>(AngleDifference(Angle, Target) / S.RotationK);
  // Wrapped on each step, because AngleDifference corrects by a single turn and needs angles that
  // are not further apart than that.
  Angle = static_cast<float>(Wrapped(Angle + static_cast<double>(Rate) * SimInfo.RealDT));
}

}  // namespace

// ---------------------------------------------------------------- angle helpers

double AngleDifference(double A, double B) noexcept {
  // From 3 to −3 the plain difference is −6, and one added turn makes it about 0.28. Inputs
  // several turns apart are not reduced fully.
  double d = B - A;
  if (d < -kPi)
    d += kTwoPi;
  else if (d > kPi)
    d -= kTwoPi;
  return d;
}

double AngleBlend(double F, double A, double B) noexcept {
  // These two steps bring the angles within half a turn of each other. For A = 0.1 and B = 0.3, A
  // becomes 6.383, then B becomes 6.583; halfway is 6.483, which wraps to 0.2.
  if (A < B) A += kTwoPi;
  if (A - B > kPi) B += kTwoPi;
  return Wrapped(F * B + (1 - F) * A);
}

double LookPitch(const TCoord3DDbl& D) noexcept {
  // The sign of z is turned so that looking down is positive: (3, 4, −5) has a horizontal length
  // of 5 and gives π/4.
  return static_cast<double>(SafeArcTan2(-D.z, std::sqrt(D.x * D.x + D.y * D.y)));
}

double LookHeading(const TCoord3DDbl& D) noexcept { return static_cast<double>(Angle2D(TCoord2DDbl{D.x, D.y})); }

void CameraMatrixFromAngles(TD3DMatrixDbl& M, double Pitch, double Heading, const TD3DMatrixDbl& ViewRotation,
                            const TCoord3DDbl& Position) {
  TD3DMatrixDbl rx, ry, r;
  RotationXMatrix(rx, std::sin(Pitch), std::cos(Pitch));
  RotationYMatrix(ry, std::sin(Heading), std::cos(Heading));
  MatrixMultiply(r, rx, ry);
  MatrixMultiply(M, r, ViewRotation);
  // Set after the products, so that whatever they left in the translation row is replaced.
  M._41 = Position.x;
  M._42 = Position.y;
  M._43 = Position.z;
  M._44 = 1;
}

// ---------------------------------------------------------------- shared motion

void TTrackerMotion::FollowEye(TCoord3DDbl& P, const TCoord3DDbl& E, bool Smooth, const TTrackerSmoothing& S,
                               const TSimInfo& SimInfo) {
  if (Smooth) {
    const double rate = SimInfo.RealRate, dt = SimInfo.RealDT;
    // The pointers let one loop write to separate fields; velocity is kept in float, the position
    // in double.
    float* vel[3] = {&Velocity.x, &Velocity.y, &Velocity.z};
    const double e[3] = {E.x, E.y, E.z}, last[3] = {LastEye.x, LastEye.y, LastEye.z};
    double* p[3] = {&P.x, &P.y, &P.z};
    for (int i = 0; i < 3; ++i) {
      // The eye's own speed: 0.1 m since the last step at a rate of 50 per second is 5 m/s. The
      // next statement adds the pull, so 3 m of remaining error with K = 30 gives another 0.1 m/s.
      const float eyeSpeed = static_cast<float>((e[i] - last[i]) * rate);
      *vel[i] = FilterStep(eyeSpeed, *vel[i], S.PositionT, SimInfo.RealDT) +
                static_cast<float>((e[i] - *p[i]) / S.PositionK);
      *p[i] += *vel[i] * dt;
    }
  } else {
    P = E;
  }
  // Remembered in both branches, so that switching smoothing on does not turn an old eye point
  // into a burst of speed. It is the eye point and not P, which may lag behind.
  LastEye = E;
}

void TTrackerMotion::TurnTowards(float NewPitch, float NewHeading, bool Smooth, const TTrackerSmoothing& S,
                                 const TSimInfo& SimInfo) {
  if (Smooth) {
    // SmoothAngle takes the stored targets as those of the previous step, so they may be
    // overwritten only after both calls.
    SmoothAngle(Pitch, PitchRate, TargetPitch, NewPitch, S, SimInfo);
    SmoothAngle(Heading, HeadingRate, TargetHeading, NewHeading, S, SimInfo);
  } else {
    Pitch = static_cast<float>(Wrapped(NewPitch));
    Heading = static_cast<float>(Wrapped(NewHeading));
  }
  TargetPitch = NewPitch;
  TargetHeading = NewHeading;
}

void TTrackerMotion::TakeAnglesFrom(TCamera& Camera) {
  TD3DMatrixDbl w;
  Camera.GetWorldMatrix(w);
  // The camera looks along its own z axis, the third row.
  const TCoord3DDbl front{w._31, w._32, w._33};
  // Both angles come from the view direction alone, so any roll of the camera is not kept.
  Pitch = static_cast<float>(LookPitch(front));
  Heading = static_cast<float>(LookHeading(front));
}

// ---------------------------------------------------------------- look-at

TLookAtTracker::TLookAtTracker(TComponent* AOwner) : TCameraTracker(AOwner) {
  FForward = NewController(*this, 100, false, MakeDelegate<&TLookAtTracker::MoveForward>(this));
  FSideways = NewController(*this, 40, true, MakeDelegate<&TLookAtTracker::MoveSideways>(this));
  FVertical = NewController(*this, 20, false, MakeDelegate<&TLookAtTracker::MoveVertical>(this));
}

TLookAtTracker::~TLookAtTracker() = default;

void TLookAtTracker::Notification(TComponent* AComponent, TOperation Operation) {
  TCameraTracker::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Two separate tests, since one frame can serve as both eye and target.
  if (AComponent == FEyeFrame) FEyeFrame = nullptr;
  if (AComponent == FTargetFrame) FTargetFrame = nullptr;
}

TCoord3DDbl TLookAtTracker::EyePoint() { return ToWorld(FEyeFrame, FEyeOffset); }
TCoord3DDbl TLookAtTracker::TargetPoint() { return ToWorld(FTargetFrame, FTargetOffset); }

void TLookAtTracker::SetFrames(TD3DFrame* EyeFrame, TD3DFrame* TargetFrame, bool SmoothPosition,
                               bool SmoothRotation, const TCoord3DDbl& TargetOffset, const TCoord3DDbl& EyeOffset) {
  // Lets a caller repeat the same setup without throwing away the smoothed motion.
  if (EyeFrame == FEyeFrame && TargetFrame == FTargetFrame && SmoothPosition == FSmoothPosition &&
      SmoothRotation == FSmoothRotation && IsEqual(TargetOffset, FTargetOffset) && IsEqual(EyeOffset, FEyeOffset))
    return;
  // Asks to be told when the frame is freed, so that Notification can clear the pointer before
  // Track would use it.
  if (EyeFrame) FreeNotification(EyeFrame);
  FEyeFrame = EyeFrame;
  if (TargetFrame) FreeNotification(TargetFrame);
  FTargetFrame = TargetFrame;
  FSmoothPosition = SmoothPosition;
  FSmoothRotation = SmoothRotation;
  FTargetOffset = TargetOffset;
  FEyeOffset = EyeOffset;
  Reset(true, true);
}

void TLookAtTracker::SetEyeOffset(const TCoord3DDbl& Value) {
  if (IsEqual(Value, FEyeOffset)) return;
  FEyeOffset = Value;
  // Makes the new eye point the remembered one, so the jump in the offset is not read as speed;
  // with smoothing on, only the pull moves the camera there.
  Reset(false, false);
}

void TLookAtTracker::Reset(bool ResetVelocities, bool PlaceNow) {
  TCamera* camera = Camera();
  if (!camera || !FEyeFrame || !FTargetFrame) return;
  const TCoord3DDbl e = EyePoint();
  // An inactive tracker leaves the camera alone and only seeds its motion state from where the
  // camera is.
  const bool place = PlaceNow && Active();
  // The position comes first, because the direction to the target is measured from it.
  if (place) camera->SetWorldPosition(e);
  const TCoord3DDbl d = Minus(TargetPoint(), camera->WorldPosition());
  FMotion.TargetPitch = static_cast<float>(LookPitch(d));
  FMotion.TargetHeading = static_cast<float>(LookHeading(d));
  if (place) {
    TD3DMatrixDbl m;
    CameraMatrixFromAngles(m, FMotion.TargetPitch, FMotion.TargetHeading, camera->ViewRotation(),
                           camera->WorldPosition());
    camera->SetWorldMatrix(m);
  }
  // Read after any placement, so the current angles match the matrix just set.
  FMotion.TakeAnglesFrom(*camera);
  FMotion.LastEye = e;
  if (ResetVelocities) FMotion.ClearRates();
}

// Keeps the order position, scene change, direction: measuring the direction earlier would aim
// from a point the camera does not end up at. The result goes into Matrix only.
void TLookAtTracker::Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) {
  TCamera* camera = Camera();
  if (!camera || !FEyeFrame || !FTargetFrame) {
    TCameraTracker::Track(SimInfo, Matrix);
    return;
  }
  // 1.
  TCoord3DDbl p = camera->WorldPosition();
  const TCoord3DDbl e = EyePoint();
  // 2.
  FMotion.FollowEye(p, e, FSmoothPosition, kSmoothing, SimInfo);
  // 3.
  UpdateCameraPosition(camera, p);
  // 4.
  const TCoord3DDbl d = Minus(TargetPoint(), p);
  // 5.
  FMotion.TurnTowards(static_cast<float>(LookPitch(d)), static_cast<float>(LookHeading(d)), FSmoothRotation,
                      kSmoothing, SimInfo);
  // 6.
  CameraMatrixFromAngles(Matrix, FMotion.Pitch, FMotion.Heading, camera->ViewRotation(), p);
}

void TLookAtTracker::MoveForward(TObject* Sender, float D) {
  (void)Sender;
  double x, y;
  if (!HorizontalView(Camera(), 0.001, x, y)) return;
  // Changes the offset without a reset, so FollowEye sees the move as motion of the eye. With a
  // view along (0.6, 0.8), D = 5 adds (3, 4).
  FEyeOffset.x += D * x;
  FEyeOffset.y += D * y;
}

void TLookAtTracker::MoveSideways(TObject* Sender, float D) {
  (void)Sender;
  double x, y;
  if (!HorizontalView(Camera(), 0, x, y)) return;
  // The view direction turned a quarter from +x towards +y: looking along +x, a positive D moves
  // towards +y.
  FEyeOffset.x += D * -y;
  FEyeOffset.y += D * x;
}

void TLookAtTracker::MoveVertical(TObject* Sender, float D) {
  (void)Sender;
  FEyeOffset.z += D;
}

// ---------------------------------------------------------------- follow

TFollowLookAtTracker::TFollowLookAtTracker(TComponent* AOwner) : TCameraTracker(AOwner) {
  // Distance input is proportional, so D = 0.1 at distance 50 gives 55, while pitch and yaw input
  // is added as an angle.
  FDistanceController = NewController(*this, 1, false, MakeDelegate<&TFollowLookAtTracker::DistanceChanged>(this));
  FPitchController = NewController(*this, 1, false, MakeDelegate<&TFollowLookAtTracker::PitchChanged>(this));
  FYawController = NewController(*this, 1, false, MakeDelegate<&TFollowLookAtTracker::YawChanged>(this));
}

TFollowLookAtTracker::~TFollowLookAtTracker() = default;

void TFollowLookAtTracker::Notification(TComponent* AComponent, TOperation Operation) {
  TCameraTracker::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FFollowed) FFollowed = nullptr;
  if (AComponent == FHeadingFrame) FHeadingFrame = nullptr;
}

void TFollowLookAtTracker::Setup(TD3DFrame* Followed, TD3DFrame* HeadingFrame, bool Smooth, double Yaw,
                                 double Pitch, double Distance, const TCoord3DDbl& Offset) {
  if (Followed) FreeNotification(Followed);
  FFollowed = Followed;
  if (HeadingFrame) FreeNotification(HeadingFrame);
  FHeadingFrame = HeadingFrame;
  FSmooth = Smooth;
  FOffset = Offset;
  // Each value is checked by itself; one that is not finite keeps its previous setting while the
  // others are still taken.
  if (std::isfinite(Distance)) FDistance = std::min(std::max(Distance, FDistanceMin), FDistanceMax);
  if (std::isfinite(Pitch)) FPitch = std::min(std::max(Pitch, FPitchMin), FPitchMax);
  if (std::isfinite(Yaw)) FYaw = Wrapped(Yaw);
  // The fields were written directly, not through the setters, so the cached sines and cosines
  // must be renewed here.
  FPitchSin = std::sin(FPitch), FPitchCos = std::cos(FPitch);
  FYawSin = std::sin(FYaw), FYawCos = std::cos(FYaw);
  Reset(true, true);
}

void TFollowLookAtTracker::SetDistance(double Value) {
  if (!std::isfinite(Value)) return;
  // No reset follows: the next Track finds the orbit point moved and follows it, smoothed or at
  // once.
  FDistance = std::min(std::max(Value, FDistanceMin), FDistanceMax);
}

void TFollowLookAtTracker::SetPitch(double Value) {
  if (!std::isfinite(Value)) return;
  // Clamped before the comparison, so input that pushes on against a limit returns early.
  Value = std::min(std::max(Value, FPitchMin), FPitchMax);
  if (Value == FPitch) return;
  FPitch = Value;
  FPitchSin = std::sin(Value), FPitchCos = std::cos(Value);
}

void TFollowLookAtTracker::SetYaw(double Value) {
  if (!std::isfinite(Value)) return;
  // Wrapped before the comparison, so that a yaw a full turn away counts as unchanged, rounding
  // aside.
  Value = Wrapped(Value);
  if (Value == FYaw) return;
  FYaw = Value;
  FYawSin = std::sin(Value), FYawCos = std::cos(Value);
}

void TFollowLookAtTracker::SetPitchMax(double Value) {
  if (Value == FPitchMax || !std::isfinite(Value)) return;
  FPitchMax = Value;
  // The clamp in SetPitch needs minimum ≤ maximum. With a minimum of −0.5, a new maximum of −1
  // takes the minimum to −1 too, and the pitch ends at −1.
  if (FPitchMin > Value) FPitchMin = Value;
  SetPitch(FPitch);
}

void TFollowLookAtTracker::SetPitchMin(double Value) {
  if (Value == FPitchMin || !std::isfinite(Value)) return;
  FPitchMin = Value;
  if (FPitchMax < Value) FPitchMax = Value;
  SetPitch(FPitch);
}

TCoord3DDbl TFollowLookAtTracker::FollowedPoint() { return ToWorld(FFollowed, FOffset); }

// The sum may leave [−π, π); its users either take its sine and cosine or wrap it.
double TFollowLookAtTracker::OrbitHeading() { return FHeadingFrame ? FYaw + FHeadingFrame->Rz() : FYaw; }

TCoord3DDbl TFollowLookAtTracker::OrbitPoint(const TCoord3DDbl& T, double H) {
  // At distance 50 and a pitch of 30° the point lies about 43.3 out along the heading and 25 above
  // T.
  return {T.x + FDistance * FPitchCos * std::cos(H), T.y + FDistance * FPitchCos * std::sin(H),
          T.z + FDistance * FPitchSin};
}

void TFollowLookAtTracker::Reset(bool ResetVelocities, bool PlaceNow) {
  TCamera* camera = Camera();
  if (!camera || !FFollowed) return;
  const TCoord3DDbl t = FollowedPoint();
  const double h = OrbitHeading();
  if (PlaceNow && Active()) {
    // Facing back along the orbit direction, at the orbit point.
    TD3DMatrixDbl m;
    // A camera raised by the orbit pitch looks down by that same angle, and half a turn added to
    // the orbit heading points it back at the target.
    CameraMatrixFromAngles(m, FPitch, Wrapped(kPi + h), camera->ViewRotation(), OrbitPoint(t, h));
    camera->SetWorldMatrix(m);
  }
  // After a placement this is the orbit point, so the first smoothed step measures only how far
  // that point has moved since.
  FMotion.LastEye = camera->WorldPosition();
  const TCoord3DDbl d = Minus(t, camera->WorldPosition());
  FMotion.TargetPitch = static_cast<float>(LookPitch(d));
  FMotion.TargetHeading = static_cast<float>(LookHeading(d));
  FMotion.TakeAnglesFrom(*camera);
  if (ResetVelocities) FMotion.ClearRates();
}

void TFollowLookAtTracker::Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) {
  TCamera* camera = Camera();
  if (!camera || !FFollowed) {
    TCameraTracker::Track(SimInfo, Matrix);
    return;
  }
  // 1.
  const TCoord3DDbl t = FollowedPoint();
  const double h = OrbitHeading();
  const TCoord3DDbl e = OrbitPoint(t, h);
  // 2.
  TCoord3DDbl p = camera->WorldPosition();
  FMotion.FollowEye(p, e, FSmooth, kSmoothing, SimInfo);
  // 3. Looking steeply down the direction to the target says little about
  // which way is forward; the followed frame's heading takes over.
  UpdateCameraPosition(camera, p);
  const TCoord3DDbl d = Minus(t, p);
  const double pitch = LookPitch(d);
  // The size alone counts, so looking steeply up is treated like looking steeply down.
  const double steep = std::fabs(pitch);
  double heading = LookHeading(d);
  if (steep > kPi / 4) {
    TD3DFrame* reference = FHeadingFrame ? FHeadingFrame : FFollowed;
    // The same backward direction that Reset uses, here taken from the followed frame when there
    // is no heading frame.
    const double orbit = Wrapped(reference->Rz() + FYaw - kPi);
    // At 60° the factor is 15° / 35°, so about 43 % of the way to the orbit heading. It reaches 1
    // where the steep case begins, which avoids a jump between the two.
    heading = steep >= kSteepPitch ? orbit : AngleBlend((steep - kPi / 4) / kBlendSpan, heading, orbit);
  }
  // 4.
  FMotion.TurnTowards(static_cast<float>(pitch), static_cast<float>(heading), FSmooth, kSmoothing, SimInfo);
  // Built from the current angles, not the targets, so a smoothed view may trail the followed
  // point.
  CameraMatrixFromAngles(Matrix, FMotion.Pitch, FMotion.Heading, camera->ViewRotation(), p);
}

// ---------------------------------------------------------------- free

TFreeTracker::TFreeTracker(TComponent* AOwner) : TCameraTracker(AOwner) {
  FForward = NewController(*this, 100, false, MakeDelegate<&TFreeTracker::MoveForward>(this));
  FSideways = NewController(*this, 100, false, MakeDelegate<&TFreeTracker::MoveSideways>(this));
  FVertical = NewController(*this, 10, false, MakeDelegate<&TFreeTracker::MoveVertical>(this));
  FPitchController = NewController(*this, 2, false, MakeDelegate<&TFreeTracker::PitchChanged>(this));
  FYawController = NewController(*this, 4, false, MakeDelegate<&TFreeTracker::YawChanged>(this));
}

TFreeTracker::~TFreeTracker() = default;

void TFreeTracker::Notification(TComponent* AComponent, TOperation Operation) {
  TCameraTracker::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFrame) FFrame = nullptr;
}

void TFreeTracker::Setup(TD3DFrame* Frame, const TCoord3DDbl& Position, double Yaw, double Pitch) {
  // One angle that is not finite rejects the whole call, frame and position included.
  if (!std::isfinite(Yaw) || !std::isfinite(Pitch)) return;
  if (Yaw == 0) Yaw = 0.0001;
  if (Pitch == 0) Pitch = 0.0001;
  // Both angles are brought into range before they are compared, because the stored ones are in
  // range too.
  Pitch = std::min(std::max(Pitch, FPitchMin), FPitchMax);
  Yaw = Wrapped(Yaw);
  if (Frame == FFrame && IsEqual(Position, FPosition) && Pitch == FPitch && Yaw == FYaw) return;
  if (Frame) FreeNotification(Frame);
  FFrame = Frame;
  FPosition = Position;
  FPitch = Pitch;
  FYaw = Yaw;
  FPitchSin = std::sin(Pitch), FPitchCos = std::cos(Pitch);
  FYawSin = std::sin(Yaw), FYawCos = std::cos(Yaw);
}

void TFreeTracker::SetPosition(const TCoord3DDbl& Value) {
  if (IsEqual(Value, FPosition)) return;
  FPosition = Value;
  // This class does not override Reset, so the base class handles it.
  Reset(false, false);
}

void TFreeTracker::SetPitch(double Value) {
  if (!std::isfinite(Value)) return;
  Value = std::min(std::max(Value, FPitchMin), FPitchMax);
  if (Value == FPitch) return;
  FPitch = Value;
  FPitchSin = std::sin(Value), FPitchCos = std::cos(Value);
}

void TFreeTracker::SetYaw(double Value) {
  if (!std::isfinite(Value)) return;
  Value = Wrapped(Value);
  if (Value == FYaw) return;
  FYaw = Value;
  FYawSin = std::sin(Value), FYawCos = std::cos(Value);
}

void TFreeTracker::Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) {
  TCamera* camera = Camera();
  if (!camera) {
    TCameraTracker::Track(SimInfo, Matrix);
    return;
  }
  TD3DMatrixDbl rx, ry, r;
  // Pitch is positive looking up here, the reverse of CameraMatrixFromAngles, so the sine changes
  // sign to turn by −pitch.
  RotationXMatrix(rx, -FPitchSin, FPitchCos);
  RotationYMatrix(ry, FYawSin, FYawCos);
  MatrixMultiply(r, rx, ry);
  MatrixMultiply(Matrix, r, camera->ViewRotation());
  // The frame carries only the position along. Its rotation does not turn the view, which comes
  // from pitch, yaw and the camera's ViewRotation.
  TCoord3DDbl p = ToWorld(FFrame, FPosition);
  UpdateCameraPosition(camera, p);
  // Written after the scene has had its chance to change the point.
  Matrix._41 = p.x;
  Matrix._42 = p.y;
  Matrix._43 = p.z;
  Matrix._44 = 1;
}

void TFreeTracker::MoveForward(TObject* Sender, float D) {
  (void)Sender;
  double x, y;
  // Nearly vertical views are ignored, as their horizontal part is too short to give a steady
  // direction.
  if (!HorizontalView(Camera(), 0.001, x, y)) return;
  FPosition.x += D * x;
  FPosition.y += D * y;
}

void TFreeTracker::MoveSideways(TObject* Sender, float D) {
  (void)Sender;
  double x, y;
  if (!HorizontalView(Camera(), 1e-6, x, y)) return;
  // With a view along (0.6, 0.8), D = 5 adds (−4, 3).
  FPosition.x += D * -y;
  FPosition.y += D * x;
}

void TFreeTracker::MoveVertical(TObject* Sender, float D) {
  (void)Sender;
  // Needs no horizontal direction, so it also works when the camera looks straight up or down.
  FPosition.z += D;
}

// ---------------------------------------------------------------- registration

void RegisterCameraTrackerClasses() { RegisterClasses<TLookAtTracker, TFollowLookAtTracker, TFreeTracker>(); }
