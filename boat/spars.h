// The spars with roles in the rig, all elliptic beams. TMast stands on the
// boat and holds one boom, one spinnaker pole (spinnaker_poles.h) and any
// number of spreaders. TSailBeam carries
// one sail and swings about its own z axis; TBoom is the main sail's boom
// (or, virtual, the pivot of a boomless jib); TGenakerBoom carries the
// genaker; TGenakerPole is a bowsprit that slides out and in.
//
// A boom is a physics body of its own: it turns under the moment of its
// sail and its sheet and passes its inertial reaction to the boat. A boom
// whose sheet exists is sheet driven (the sheet holds it, its limits only
// catch it); one without a sheet swings freely within ±MaxAngle, the
// larger of |RzMin| and |RzMax|. The swing inertia I + AddedInertia is
// never taken below kMinSwingInertia, so a boom without mass cannot
// divide by zero.
//
// Units: m, kg, rad, rad/s, N·m. Main thread only.
#pragma once

#include <memory>

#include "boat/elliptic_beams.h"

class TAeroFoil;
class TBoatFrames;
class TSheet;
class TSpinnakerPole;
class TValueInterpolator;
class TVane;

// kg·m².
inline constexpr double kMinSwingInertia = 0.05;

// The two forms of a swinging spar's step about its z axis after a force
// pass (the booms' and the spinnaker's), on Frame's Rz with the swing's
// history; M the moment about z (N·m), I the floored inertia (kg·m²).
// Sheet driven: caught by the limits RzMin .. RzMax (InertiaAdd added
// beyond them), the rate changing by at most π rad/s² and staying within
// ±π/2 rad/s. Free: within ±MaxAngle, braked near it.
void SwingSheetDriven(TD3DFrame& Frame, double& PrevRz, double& PrevPrevRz, double& RzRate, double PrevRzRate,
                      double InertiaAdd, double M, double I, double DT);
void SwingFree(TD3DFrame& Frame, double PrevRz, double& RzRate, double PrevRzRate, double MaxAngle, double M,
               double I, double DT, double Rate);

class TSailBeam : public TEllipticBeam {
  KV_CLASS(TSailBeam, TEllipticBeam)
 public:
  explicit TSailBeam(TComponent* AOwner);
  ~TSailBeam() override;

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void UpdateDerivedParams() override;
  // Weight and drag, the added inertia, the inertial reaction.
  void CalcForces(const TSimInfo& SimInfo) override;
  // The sail's state, then the swing angle (2 bytes) when the sail sent
  // its bytes or is a main sail.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void BeginPhysicsStep(const TSimInfo& SimInfo) override;

  // ---- virtual operations added here
  // The sheet that holds this spar, or null.
  virtual TSheet* GetSheet() const { return nullptr; }

  TAeroFoil* Sail() const noexcept { return FSail; }
  TBoatFrames* Container() const;
  // The swing inertia about z with the added inertia, floored.
  double SwingInertia();

  // ---- published
  float InertiaAddZ = 0;

  // ---- state
  double RemoteTime = 0;
  bool SheetDriven = false;
  double AddedInertia = 0;
  double PrevPrevRz = 0, PrevRz = 0;
  double MaxAngle = 0;
  double RzRate = 0, PrevRzRate = 0;

 private:
  TAeroFoil* FSail = nullptr;
};

class TBoom : public TSailBeam {
  KV_CLASS(TBoom, TSailBeam)
 public:
  explicit TBoom(TComponent* AOwner);
  ~TBoom() override;

  // Replay mode: the recorded angle within RzMin .. RzMax, and the sail
  // set to the side the boom stands on.
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void UpdateDerivedParams() override;
  void Integrate(const TSimInfo& SimInfo) override;
  // In replay mode the track is refilled from channel 6 (the mast's boom)
  // or 7 (the other booms).
  void AttachScene() override;
  void SimulateReplay(const TSimInfo& SimInfo) override;
  TSheet* GetSheet() const override;

  // The two forms of the swing, after each force pass.
  void SwingSheetDriven(double M, double I, double DT);
  void SwingFree(double M, double I, double DT, double Rate);

  TValueInterpolator& ReplayTrack() const noexcept { return *FReplayTrack; }
  // The recorded angle at the replayed time, rad.
  float ReplayRz = 0;

 private:
  std::unique_ptr<TValueInterpolator> FReplayTrack;
};

class TGenakerBoom : public TBoom {
  KV_CLASS(TGenakerBoom, TBoom)
 public:
  using TBoom::TBoom;
  TSheet* GetSheet() const override;
};

// A bowsprit that slides out (Extension 1) and in (0) along its tilt.
class TGenakerPole : public TEllipticBeam {
  KV_CLASS(TGenakerPole, TEllipticBeam)
 public:
  explicit TGenakerPole(TComponent* AOwner);
  void StartSimulation(const TSimInfo& SimInfo) override;
  void UpdateDerivedParams() override;
  void SetExtension(float Value);
  float Extension() const noexcept { return FExtension; }
  bool MakeInVisible = false;
  // m.
  float MaxDeplacement = 0;
  // The fully extended position.
  TCoord3D OrgPos{};

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void Place();
  void ReadOrgPos(TReader& Reader);
  void WriteOrgPos(TWriter& Writer);
  float FExtension = 1;
};

class TMast : public TEllipticBeam {
  KV_CLASS(TMast, TEllipticBeam)
 public:
  explicit TMast(TComponent* AOwner);
  ~TMast() override;

  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  TBoom* Boom() const noexcept { return FBoom; }
  TSpinnakerPole* SpinnakerPole() const noexcept { return FSpinnakerPole; }
  TVane* Vane() const noexcept { return FVane; }
  // The pole's heel at SpinnakerPolePosZ and its sail's head at
  // SpinnakerTopPosZ.
  void UpdateDerivedParams() override;
  int32_t GetSpreaderCount() const noexcept { return FSpreaders ? FSpreaders->Count() : 0; }
  TSpreader* GetSpreader(int32_t Index) const noexcept { return FSpreaders->Get<TSpreader>(Index); }

  // ---- published
  float Height() const noexcept { return TopZ(); }
  void SetHeight(float Value) { SetTopZ(Value); }
  float RadiusBottomX() const noexcept { return RadiusBottom1(); }
  void SetRadiusBottomX(float Value) { SetRadiusBottom1(Value); }
  float RadiusBottomY() const noexcept { return RadiusBottom2(); }
  void SetRadiusBottomY(float Value) { SetRadiusBottom2(Value); }
  float RadiusTopX() const noexcept { return RadiusTop1(); }
  void SetRadiusTopX(float Value) { SetRadiusTop1(Value); }
  float RadiusTopY() const noexcept { return RadiusTop2(); }
  void SetRadiusTopY(float Value) { SetRadiusTop2(Value); }
  float SpinnakerPolePosZ = 0, SpinnakerTopPosZ = 0;
  float XMastfootMin = 0, XMastfootMax = 0, XMasttopMin = 0, XMasttopMax = 0;
  // The apparent wind's angle at the masthead, rad (the container sets it).
  float MastheadWindAngle = 0;

 private:
  TBoom* FBoom = nullptr;
  TSpinnakerPole* FSpinnakerPole = nullptr;
  TVane* FVane = nullptr;
  TFastList* FSpreaders = nullptr;
};
