/*
 * Places a camera at the centre of a crew member's head and aims it by yaw and pitch. The two
 * controllers made in the constructor feed relative input through the same setters that callers
 * use, so their steps are wrapped or clamped too. Track then builds the camera matrix from the
 * stored angles. The member is a plain pointer, which Notification clears when the member is
 * removed.
 */
#include "boat/crew_tracker.h"

#include <algorithm>
#include <cmath>

#include "boat/boats.h"
#include "boat/crew.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "foundation/matrices.h"

KV_IMPLEMENT_CLASS(TCrewMemberTracker, TCameraTracker)

namespace {

constexpr double kPi = 3.14159265358979323846;

double Wrapped(double A) {
  // 3π/2 gives floor(1.25) = 1 turn to subtract, hence −π/2. The second test catches a result that
  // rounding has put on +π, which lies outside the range.
  if (A < -kPi || A >= kPi) A -= 2 * kPi * std::floor((A + kPi) / (2 * kPi));
  if (A >= kPi) A -= 2 * kPi;
  return A;
}

TDIControllerRel* NewController(TCameraTracker& Tracker, float Scale, TDIValueEvent OnChange) {
  auto* c = Tracker.AddController<TDIControllerRel>();
  c->SetScale(Scale);
  c->OnChange = OnChange;
  c->SetEnabled(true);
  return c;
}

}  // namespace

TCrewMemberTracker::TCrewMemberTracker(TComponent* AOwner) : TCameraTracker(AOwner) {
  FPitchController = NewController(*this, 2, MakeDelegate<&TCrewMemberTracker::PitchChanged>(this));
  FYawController = NewController(*this, 4, MakeDelegate<&TCrewMemberTracker::YawChanged>(this));
}

TCrewMemberTracker::~TCrewMemberTracker() = default;

void TCrewMemberTracker::Notification(TComponent* AComponent, TOperation Operation) {
  TCameraTracker::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMember) FMember = nullptr;
}

void TCrewMemberTracker::SetTarget(TCrewMember* Member, bool Relative, double Yaw, double Pitch) {
  if (!std::isfinite(Yaw)) Yaw = FYaw;
  if (!std::isfinite(Pitch)) Pitch = FPitch;
  Yaw = Wrapped(Yaw);
  Pitch = std::clamp(Pitch, FPitchMin, FPitchMax);
  if (Member == FMember && Relative == FRelative && Yaw == FYaw && Pitch == FPitch) return;
  // Asks for the removal notice that lets Notification drop the pointer; a member already held
  // needs no second request.
  if (Member && Member != FMember) FreeNotification(Member);
  FMember = Member;
  FRelative = Relative;
  FYaw = Yaw;
  FPitch = Pitch;
}

void TCrewMemberTracker::SetPitch(double Value) {
  if (std::isfinite(Value)) FPitch = std::clamp(Value, FPitchMin, FPitchMax);
}

void TCrewMemberTracker::SetYaw(double Value) {
  if (std::isfinite(Value)) FYaw = Wrapped(Value);
}

void TCrewMemberTracker::SetPitchMax(double Value) {
  if (!std::isfinite(Value)) return;
  FPitchMax = Value;
  // Keeps minimum ≤ maximum, which std::clamp requires: a maximum of −2 pulls a minimum of −1.57
  // down to −2.
  if (FPitchMin > Value) FPitchMin = Value;
  SetPitch(FPitch);
}

void TCrewMemberTracker::SetPitchMin(double Value) {
  if (!std::isfinite(Value)) return;
  FPitchMin = Value;
  if (FPitchMax < Value) FPitchMax = Value;
  SetPitch(FPitch);
}

bool TCrewMemberTracker::EyePoint(TCoord3DDbl& Eye) const {
  if (!FMember || FMember->PartCount() == 0) return false;
  const TBodyPart& head = FMember->Part(bpHead);
  TCoord3DDbl inMember;
  Multiply4Fast(inMember, head.Centre, head.MemberMatrix);
  TD3DMatrixDbl world;
  FMember->GetWorldMatrix(world);
  Multiply4Fast(Eye, inMember, world);
  return true;
}

double TCrewMemberTracker::Heading() const {
  TBoat* boat = FMember ? FMember->Boat() : nullptr;
  // The sum can leave the range, so it is wrapped again: 3 + 1 = 4 becomes about −2.28.
  return FRelative && boat ? Wrapped(FYaw + boat->Rz()) : FYaw;
}

void TCrewMemberTracker::Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) {
  TCamera* camera = Camera();
  TCoord3DDbl eye;
  if (!camera || !EyePoint(eye)) {
    TCameraTracker::Track(SimInfo, Matrix);
    return;
  }
  if (camera->Scene()) camera->Scene()->DoUpdateCamera(camera, eye);
  CameraMatrixFromAngles(Matrix, FPitch, Heading(), camera->ViewRotation(), eye);
}
