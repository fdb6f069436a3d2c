// TBollard: a mooring point of a boat. The user pulls the boat by it with
// the mouse (the view sets PullForce while the user drags it) or makes its
// line fast, which holds the bollard to the point where it was made fast
// with a horizontal spring.
//
// The part container lists every bollard directly below it; situations
// store which lines are fast (section "Bollard", one key per bollard).
//
// The spring constant is 25 times the boat's mass per metre (a period of
// about 1.3 s), softened by (0.1 / dt)² for steps longer than 0.1 s so that
// a long step cannot overshoot; the spring force never exceeds the boat's
// weight. World positions are kept in double precision: the spring would
// otherwise see the millimetre steps of single precision far from the
// scene's origin as a jittering force.
//
// Units: m, s, kg, N; world axes. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "boat/boat_frame.h"
#include "foundation/math_types.h"

class TBoatFrames;
class TD3DAppearance;
class TD3DVisual;

KV_EXCEPTION(EBollardError, Exception)

class TBollard : public TBoatFrame {
  KV_CLASS(TBollard, TBoatFrame)
 public:
  explicit TBollard(TComponent* AOwner);
  // A TD3DArrow hung under the bollard (the mooring line's pull arrow) is
  // not the bollard's: it is taken out of the tree, not freed.
  ~TBollard() override;

  // ---- overrides
  // The inherited step, then the world position and the velocity.
  void Simulate(const TSimInfo& SimInfo) override;
  // A line fast at the start is made fast where the bollard is.
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  // The weight, then the mooring spring (when fast) and the user's pull,
  // both acting at the bollard's origin.
  void CalcForces(const TSimInfo& SimInfo) override;

  // ---- picking and mooring
  // Whether the line through Origin along Direction passes within
  // PickRadius of the bollard's origin; Distance is that closest distance.
  // Only a visible bollard that was in view at the last visibility pass
  // can be hit; a zero Direction hits nothing.
  bool HitTest(const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, float& Distance);
  // Makes the line fast (at the bollard's present world position) or
  // releases it. A fast bollard's mesh glows in FixedColor; releasing
  // restores its first appearance exactly.
  void SetFixed(bool Value);
  bool Fixed() const noexcept { return FFixed; }
  // When fast: the fixed point becomes the bollard's world position.
  void UpdateFixedPoint();
  const TCoord3DDbl& FixedPoint() const noexcept { return FFixedPoint; }
  const TCoord3DDbl& WorldPos() const noexcept { return FWorldPos; }
  // World velocity of the bollard's origin over the last frame, m/s.
  const TCoord3DDbl& Velocity() const noexcept { return FVelocity; }
  // The user's pull, N, bollard axes x and y: the drag offset the view
  // sets while the user drags and resets on release. A value that is not
  // finite is taken as 0.
  const TCoord2D& PullForce() const noexcept { return FPullForce; }
  void SetPullForce(float X, float Y) noexcept;
  void ResetPullForce() noexcept { FPullForce = {0, 0}; }
  // The visual of FileName, a child of the bollard; null without a mesh.
  TD3DVisual* Mesh() const noexcept { return FMesh.get(); }

  // ---- published
  const std::string& FileName() const noexcept { return FFileName; }
  // Nothing for the same name. Otherwise the mesh is freed and, for a name,
  // loaded from the boat's 3D-object folder with an appearance list of its
  // own, so that the highlight of a fast line changes this bollard only.
  // Raises EBollardError when the file is not in the boat's folder, and
  // the mesh reader's errors.
  void SetFileName(const std::string& Value);
  // ARGB emissive colour of the mesh while the line is fast.
  uint32_t FixedColor = 0xFF505000u;
  float PickRadius() const noexcept { return FPickRadius; }
  void SetPickRadius(float Value) noexcept { FPickRadius = Value; }
  // The largest pull the view applies, N.
  float MaxPullForce = 100.0f;

 private:
  void Highlight(bool On);

  std::string FFileName;
  bool FFixed = false;
  TCoord3DDbl FFixedPoint{};
  TCoord3DDbl FWorldPos{}, FPrevWorldPos{};
  TCoord3DDbl FVelocity{};
  std::unique_ptr<TD3DVisual> FMesh;
  float FPickRadius = 1.0f;
  // Appearance 0 of the mesh from before the line was made fast.
  std::unique_ptr<TD3DAppearance> FSavedAppearance;
  TCoord2D FPullForce{0, 0};
};

// The bollard of Container that the line through Origin along Direction hits
// closest (TBollard::HitTest), with that distance; null when none is hit.
TBollard* PickBollard(const TBoatFrames& Container, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction,
                      float& Distance);
