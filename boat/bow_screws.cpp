/*
 * Simulates a screw that pushes a boat sideways, along its own y axis. SetPower stores the command
 * and, when it switches between off and on, changes the load on the circuit and the sound.
 * CalcForces turns the command into a force while the screw is under water, using the position
 * kept by PreSimulate to find its speed through the water. Over the net just an on/off flag
 * travels, and the receiver uses it for the sound alone.
 */
#include "boat/bow_screws.h"

#include <cmath>

#include "boat/boat_files.h"
#include "boat/boat_services.h"
#include "boat/electrics.h"
#include "boat/boats.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

static const TPropList* BowScrewProps() {
  static const TPropList list{
      Prop::Float("SpeedThreshold", &TBowScrew::SpeedThreshold, &TBowScrew::SpeedThreshold, 1.0L).Measures(quNumber),
      Prop::Float("SquirtSpeed", &TBowScrew::SquirtSpeed, &TBowScrew::SquirtSpeed, 2.0L).Measures(quNumber),
      Prop::Float("Frequency", &TBowScrew::Frequency, &TBowScrew::Frequency, 4000.0L).Measures(quNumber),
      Prop::Float("Power", &TBowScrew::Power, &TBowScrew::Power, 200.0L).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBowScrew, TBoatFrame, &BowScrewProps)

TBowScrew::TBowScrew(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass);
}

TBowScrew::~TBowScrew() {
  DestroyTree();
  // Takes back the load of a screw still running, so Circuit must be null or still alive here.
  if (FOn && Circuit) Circuit->AddLoad(-kLoad);
}

void TBowScrew::SetPower(float Value) {
  if (std::isnan(Value)) return;
  FCommand = Value;
  const bool on = std::fabs(Value) > 1e-6f;
  // Going from 0.5 to -0.5 changes the force through FCommand but leaves load and sound alone: the
  // load is kLoad at whatever power.
  if (on == FOn) return;
  FOn = on;
  if (Circuit) Circuit->AddLoad(on ? kLoad : -kLoad);
  if (FSound) {
    if (on)
      FSound->Play();
    else
      FSound->Stop();
  }
}

void TBowScrew::SetDirectSound(TDirectSound* Value) {
  // The old sound goes before the inherited call takes the new device; a null Value leaves the
  // screw silent.
  FSound.reset();
  TBoatFrame::SetDirectSound(Value);
  if (!Value) return;
  std::string folder;
  GetResourcePath(this, 1, folder);
  const std::string top = Boat() ? Boat()->Folder : std::string();
  if (const std::optional<std::string> file = ResolveBoatFile(top, folder, "Wind.wav")) {
    FSound = CreateBoatSound(Value, *file, true, 25);
    if (FSound) {
      FSound->SetFrequency(static_cast<int32_t>(std::lround(Frequency)));
      FSound->SetVolume(-1250);
    }
  }
}

void TBowScrew::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FPositionWorld = FPrevPositionWorld = WorldPosition();
}

void TBowScrew::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevPositionWorld = FPositionWorld;
}

void TBowScrew::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  if (SimMode() != smPhysics) return;
  FPositionWorld = WorldPosition();
  TScene* s = Scene();
  // The class must match exactly; in any other scene the water is still, with its surface at z =
  // 0.
  auto* scene = s && s->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(s) : nullptr;
  const double surface = scene ? scene->WaveEngine().GetHeight(FPositionWorld) : 0.0;
  // Written as a negation so that a surface height that is not a number also gives no force.
  if (!(surface > FPositionWorld.z) || FCommand == 0) return;
  const TCoord3D water = scene ? scene->WaveEngine().GetWaterVelocity(FPositionWorld) : TCoord3D{0, 0, 0};
  const double rate = SimInfo.Rate;
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  TCoord3DDbl v;
  // Water velocity minus the screw's own, turned into screw axes: 0.04 m moved at a rate of 50 in
  // still water is 2 m/s.
  Multiply3(v,
            TCoord3DDbl{water.x - (FPositionWorld.x - FPrevPositionWorld.x) * rate,
                        water.y - (FPositionWorld.y - FPrevPositionWorld.y) * rate,
                        water.z - (FPositionWorld.z - FPrevPositionWorld.z) * rate},
            inverse);
  AddForceY(LateralForce(std::hypot(v.x, v.y)));
}

void TBowScrew::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Cursor, (void)TimeStamp;
  if (std::fabs(FCommand) > 1e-6f) Flags |= kNetFlag;
}

void TBowScrew::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  (void)Cursor;
  if (!FSound) return;
  const bool on = (Info.Flags & kNetFlag) != 0;
  // Checking Playing() first keeps a repeated flag from starting the sound again.
  if (on && !FSound->Playing()) FSound->Play();
  if (!on && FSound->Playing()) FSound->Stop();
}

double TBowScrew::LateralForce(double V) const {
  // Also catches a V that is not a number and a threshold of 0, which would otherwise be divided
  // by below.
  if (FCommand == 0 || !(V < SpeedThreshold)) return 0;
  const double r = V / SpeedThreshold;
  // With threshold 1, power 200 and command -1, a speed of 0.5 gives 0.75 × 200 × -1 = -150.
  return std::fabs(1 - r * r) * Power * FCommand;
}
