// TCrewMemberTracker: the camera looks out of a crew member's head.
//
// The eye is the centre of the member's head part in world coordinates;
// the view is horizontal at Yaw, turned with the boat when the tracker is
// relative (Yaw 0 looks over the bow), and tilted by Pitch (positive looks
// down). The member may be freed at any time (a crew made anew): the
// tracker then forgets it and leaves the camera where it is. Radians.
#pragma once

#include "engine3d/scenegraph/scenes.h"

class TCrewMember;
class TDIControllerRel;

class TCrewMemberTracker : public TCameraTracker {
  KV_CLASS(TCrewMemberTracker, TCameraTracker)
 public:
  explicit TCrewMemberTracker(TComponent* AOwner);
  ~TCrewMemberTracker() override;

  void Track(const TSimInfo& SimInfo, TD3DMatrixDbl& Matrix) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Member (none allowed), relative view, yaw and pitch (clamped, brought
  // into [−π, π)); nothing happens when all four are unchanged.
  void SetTarget(TCrewMember* Member, bool Relative, double Yaw, double Pitch);
  // Clamped to [PitchMin, PitchMax]; non-finite values are ignored.
  void SetPitch(double Value);
  // Brought into [−π, π); non-finite values are ignored.
  void SetYaw(double Value);
  // A changed maximum lowers the minimum to it when above, SetPitchMin
  // likewise raises the maximum; then the pitch is clamped again.
  void SetPitchMax(double Value);
  void SetPitchMin(double Value);

  TCrewMember* Member() const noexcept { return FMember; }
  bool Relative() const noexcept { return FRelative; }
  double Pitch() const noexcept { return FPitch; }
  double PitchMin() const noexcept { return FPitchMin; }
  double PitchMax() const noexcept { return FPitchMax; }
  double Yaw() const noexcept { return FYaw; }
  // The eye point in world coordinates (the head's centre); false without
  // a member.
  bool EyePoint(TCoord3DDbl& Eye) const;
  // The view heading in the scene: Yaw, plus the boat's Rz when relative.
  double Heading() const;
  TDIControllerRel* PitchController() const noexcept { return FPitchController; }
  TDIControllerRel* YawController() const noexcept { return FYawController; }

 private:
  void PitchChanged(TObject* Sender, float D) { (void)Sender, SetPitch(FPitch + D); }
  void YawChanged(TObject* Sender, float D) { (void)Sender, SetYaw(FYaw + D); }

  TCrewMember* FMember = nullptr;
  bool FRelative = false;
  double FPitch = 0, FPitchMin = -1.5707963267948966, FPitchMax = 1.5707963267948966;
  double FYaw = 0;
  TDIControllerRel* FPitchController = nullptr;
  TDIControllerRel* FYawController = nullptr;
};
