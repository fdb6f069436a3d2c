// TSpinnaker: the symmetric balloon sail set from the mast head to the end
// of the spinnaker pole (TSpinnakerPole), whose frame is its parent. It is
// an aerofoil without reef geometry or cloth trim: it fits its mesh to the
// rig once (the corner at the pole's end, the head at the mast's
// spinnaker top), keeps a copy of the mesh turned for the pole's side,
// rises from and sinks into a bag on deck in one second, swings about its
// own z axis as a physics body of its own, swings across in a gybe, luffs
// with its luff folding back, and sends its own 8 state bytes.
//
// Mesh axes as loaded: the head at the origin side of the cloth (the
// greatest z), one corner at x > 0 and the other at x < 0; a mesh without
// vertices on both sides of x = 0 is refused. The fitting scales it so
// that the corner lies SpinLength from the head.
//
// The spinnaker's set area and chord are its Area and MeanChord, so it
// makes force from the apparent wind like the other sails; its flow angles
// are limited to ±3π/4; backed (the wind on the face away from its pole's
// side) it gives no lift and luffs; its entry angle follows its belly as
// the trim sets it (ClothEntryAngle). Its swing is sheet driven while its
// pole has a spinnaker sheet, otherwise free within ±MaxSwing (the larger
// of its limits).
//
// Units: m, m², s, rad, rad/s. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "boat/sails.h"

class TBoatFrames;
class TBoolInterpolator;
class TMast;
class TSpinnakerPole;

// SpinState bits.
inline constexpr uint16_t ssTrimScales = 1 << 1, ssApplyShape = 1 << 2, ssLuffing = 1 << 3, ssBackSide = 1 << 6,
                          ssRaising = 1 << 8, ssLowering = 1 << 9, ssDeckPoint = 1 << 10, ssSideBase = 1 << 11,
                          ssCentreOfGravity = 1 << 12;
// The flag bit of the spinnaker's state bytes.
inline constexpr uint32_t kSpinnakerNetMask = 0x200;

class TSpinnaker : public TAeroFoil {
  KV_CLASS(TSpinnaker, TAeroFoil)
 public:
  explicit TSpinnaker(TComponent* AOwner);
  ~TSpinnaker() override;

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  // Fits the mesh to the rig; raises ED3DFrameError for a mesh without
  // vertices on both sides of x = 0.
  void UpdateDerivedParams() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void CalcForces(const TSimInfo& SimInfo) override;
  // 8 bytes while SpinRaised: angle, luff or leech, wind speed, trim,
  // swing target.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void BeginPhysicsStep(const TSimInfo& SimInfo) override;
  void Integrate(const TSimInfo& SimInfo) override;
  void RaisedChanged() override;
  // In replay mode the raised track is refilled from channel 10.
  void AttachScene() override;
  // The replayed hoist: rising (or falling) over the second after the
  // recorded change, 1 or 0 otherwise.
  void SimulateReplay(const TSimInfo& SimInfo) override;
  // The head, the corner and the clew.
  bool GetOutline(std::array<TCoord3DDbl, 3>& Local) const override;

  // The situation's "SpinnakerRaised", the pole's handling and the
  // received state: raising (true) or lowering (false) starts on a change.
  void SetSpinRaised(bool Value);
  // Trim := 0.2 × Value + 0.8 × Trim, never jumping.
  void SetTrim(float Value);
  // The swing across to Target (rad) in a gybe.
  void StartSwing(float Target);
  void ResetSwing();
  // Current front-vertex positions of the two corners, sail axes.
  TCoord3D GetCornerPoint() const;
  TCoord3D GetClewPoint() const;
  TSpinnakerPole* Pole() const;
  TBoatFrames* Container() const;
  // The pole's side changed: the side base is turned anew.
  void PoleSideChanged();

  // ---- state
  float RemoteWindSpeed = 0;
  float ReplayHoist = 0;
  TBoolInterpolator& ReplayRaised() const noexcept { return *FReplayRaised; }
  double RemoteTime = 0;
  std::vector<TSailShapeVertex> SideBase;
  float Trim = 0.5f;
  // Where the lowered sail lies on deck, container axes ("DeckPos").
  TCoord3D DeckPos{};
  TCoord3D DeckLocal{};
  float Tilt = 0, HalfSpread = 0;
  bool SpinRaised = false;
  float XScale = 1, YScale = 1;
  float SwingAngle = 0;
  // From the pole's end to the head with the pole level, m.
  float SpinLength = 0;
  float MaxX = 0;
  uint16_t SpinState = 0;
  int32_t Corner = -1;
  double PrevPrevRz = 0, PrevRz = 0;
  double MaxSwing = 0;
  double PrevRzRate = 0, RzRate = 0;
  bool Gybing = false;
  float SwingTarget = 0;
  double AddedInertia = 0;
  float SpinArea = 0, SpinChord = 0;

 protected:
  void DefineProperties(TFiler& Filer) override;
  float FlowAngleLimit() const override;
  // The wind on the face away from the pole's side: positive angles on
  // side 1, negative on side 2.
  bool Backed(double Alpha1) const override;

 private:
  void ReadDeckPos(TReader& Reader);
  void WriteDeckPos(TWriter& Writer);
  uint8_t PoleSide() const;
  TMast* Mast() const;
  void PlaceSamplePoints();
  void TurnSideBase();
  void RunShapeSteps(const TSimInfo& SimInfo);
  void HoistGeometry();
  void ApplyShape();
  // Cloth from the set cloth's depth over its chord.
  void SetEntryAngle();
  void AnimateLuffing(const TSimInfo& SimInfo);
  void SwingToPoleSide(float DT);
  void SetSpinArea();
  std::unique_ptr<TBoolInterpolator> FReplayRaised;
};
