#include "boat/spinnaker_poles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/interpolators.h"
#include "boat/lit_state_blocks.h"
#include "boat/replay_channels.h"
#include "boat/spinnakers.h"
#include "boat/stays_sheets.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"
#include "platform/core/typinfo.h"

static const TPropList* SpinnakerPoleProps() {
  static const TPropList list{
      Prop::Float("RzShroud", &TSpinnakerPole::RzShroud, &TSpinnakerPole::RzShroud, 1.5707963267948966L)
          .Measures(quAngle),
      Prop::Float("RzForeStay", &TSpinnakerPole::RzForeStay, &TSpinnakerPole::RzForeStay, 0.06981317L)
          .Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TSpinnakerPole, TSailBeam, &SpinnakerPoleProps)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
// Flag bits of the pole in the boat state's flag word.
constexpr uint32_t kGybingFlag = 0x400, kSideFlags = 0x1800;
constexpr int kSideShift = 11;
constexpr uint32_t kPoleFVF = D3DFVF_XYZ | D3DFVF_NORMAL;
}  // namespace

TSpinnakerPole::TSpinnakerPole(TComponent* AOwner)
    : TSailBeam(AOwner), FReplayTrack(std::make_unique<TValueInterpolator>()) {
  DefineRotation(raZ, rlClamp, -kHalfPi, kHalfPi, 2);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  SetOptions(Options() | foPhysicsBody);
  SetAxis(baPlusX);
}

TSpinnakerPole::~TSpinnakerPole() { DestroyTree(); }

TSpinnaker* TSpinnakerPole::Spinnaker() const { return DynamicCast<TSpinnaker>(Sail()); }

void TSpinnakerPole::Notification(TComponent* AComponent, TOperation Operation) {
  TSailBeam::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == static_cast<TComponent*>(SpinSheetP)) SpinSheetP = nullptr;
  if (AComponent == static_cast<TComponent*>(SpinSheetS)) SpinSheetS = nullptr;
}

void TSpinnakerPole::FindSheets() {
  SpinSheetP = nullptr;
  SpinSheetS = nullptr;
  TBoatFrames* c = Container();
  for (int32_t i = 0; c && i < c->GetSheetCount(); ++i) {
    BindSheetOfSide(c->GetSheet(i), SpinSheetP, SpinSheetS, this, "TSpinnakerPole.UpdateDerivedParams");
  }
  SheetDriven = SpinSheetP || SpinSheetS;
}

void TSpinnakerPole::UpdateDerivedParams() {
  TSailBeam::UpdateDerivedParams();
  FindSheets();
}

double TSpinnakerPole::HeadHeight() const {
  TBoatFrames* c = Container();
  TMast* mast = c ? c->Mast() : nullptr;
  return mast ? double(mast->SpinnakerTopPosZ) - mast->SpinnakerPolePosZ : 0.0;
}

double TSpinnakerPole::PlaneAngle(double A1, double A2) const {
  const float L = TopZ();
  const TCoord3D heel{0, 0, 0}, head{0, 0, static_cast<float>(HeadHeight())};
  const TCoord3D e1{static_cast<float>(L * std::cos(A1)), static_cast<float>(L * std::sin(A1)), 0};
  const TCoord3D e2{static_cast<float>(L * std::cos(A2)), static_cast<float>(L * std::sin(A2)), 0};
  TCoord3D n1, n2;
  TriangleNormal(n1, heel, e1, head);
  TriangleNormal(n2, e1, head, e2);
  if (!NormalizeSafe(n1, n1) || !NormalizeSafe(n2, n2)) return 0;
  return static_cast<double>(AngleBetween(n1, n2));
}

void TSpinnakerPole::AttachSheet(TSheet* Sheet, TD3DFrame* Frame, const TCoord3D& Pos, uint8_t PullState) {
  if (!Sheet || Sheet->PointCount() == 0 || !Frame) return;
  TRopePoint& p = Sheet->Point(0);
  p.SetFrame(Frame);
  p.Pos = Pos;
  Sheet->SetPullState(PullState);
  // On the sail the sheet pulls only while the pole is sheet driven.
  if (DynamicCast<TSpinnaker>(Frame)) {
    TRopeOptions o = Sheet->RopeOptions();
    if (SheetDriven)
      o.Include(roForceFeedback);
    else
      o.Exclude(roForceFeedback);
    Sheet->SetRopeOptions(o);
  }
}

void TSpinnakerPole::SetPoleSide(uint8_t Side) {
  if (Side > 2 || Side == PoleSide) return;
  PoleSide = Side;
  TSpinnaker* sail = Spinnaker();
  if (sail) sail->PoleSideChanged();
  const TCoord3D end{TopZ(), 0, 0};
  const double rz = Rz();
  switch (Side) {
    case 0:
      if (TBoatFrames* c = Container(); c && sail) {
        AttachSheet(SpinSheetP, c, sail->DeckPos, psReleased);
        AttachSheet(SpinSheetS, c, sail->DeckPos, psReleased);
      }
      if (sail) sail->SetRotationLimits(2, 0, 0);
      break;
    case 2:
      SetRotationLimits(2, -std::fabs(RzShroud), -std::fabs(RzForeStay));
      if (sail) {
        AttachSheet(SpinSheetS, sail, sail->GetCornerPoint(), psCleated);
        sail->SetRotationLimits(2, -3 * kPi / 2, -0.15 * rz);
      }
      AttachSheet(SpinSheetP, this, end, psReleased);
      break;
    default:
      SetRotationLimits(2, std::fabs(RzForeStay), std::fabs(RzShroud));
      AttachSheet(SpinSheetS, this, end, psReleased);
      if (sail) {
        AttachSheet(SpinSheetP, sail, sail->GetClewPoint(), psCleated);
        sail->SetRotationLimits(2, -0.15 * rz, 3 * kPi / 2);
      }
      break;
  }
}

void TSpinnakerPole::Deploy() {
  TSpinnaker* sail = Spinnaker();
  TBoatFrames* c = Container();
  SetVisible(true);
  const double a = SimMode() == smReplay ? double(ReplayRz) : c ? c->RelativeWindAngle() : 0.0;
  const double swing = sail ? sail->SwingAngle : 0.0;
  if (a > 0) {
    SetPoleSide(2);
    SetRz(a - swing / 2);
    if (sail) sail->SetRz(swing / 2 - kPi / 2);
  } else {
    SetPoleSide(1);
    SetRz(a + swing / 2);
    if (sail) sail->SetRz(kPi / 2 - swing / 2);
  }
  RzRate = PrevRzRate = 0;
  PrevPrevRz = PrevRz = Rz();
  if (sail) sail->ResetSwing();
  if (SimMode() == smPhysics) {
    SetOptions(Options() & ~foPhysicsBody);
    // The set sail swings as a body of its own (a stow took it off).
    if (sail) sail->SetOptions(sail->Options() | foPhysicsBody);
    if (SpinSheetP) SpinSheetP->SetPullState(psReleased);
    if (SpinSheetS) SpinSheetS->SetPullState(psReleased);
  }
}

void TSpinnakerPole::Stow() {
  SetVisible(false);
  SetPoleSide(0);
  if (SimMode() != smPhysics) return;
  SetOptions(Options() & ~foPhysicsBody);
  if (TSpinnaker* sail = Spinnaker()) sail->SetOptions(sail->Options() & ~foPhysicsBody);
}

void TSpinnakerPole::FollowCorner() {
  TSpinnaker* sail = Spinnaker();
  if (!sail || SimMode() != smPhysics) return;
  if (PoleSide == 2 && SpinSheetS && SpinSheetS->PointCount() > 0) SpinSheetS->Point(0).Pos = sail->GetCornerPoint();
  if (PoleSide == 1 && SpinSheetP && SpinSheetP->PointCount() > 0) SpinSheetP->Point(0).Pos = sail->GetClewPoint();
}

void TSpinnakerPole::StartGybe() {
  TSpinnaker* sail = Spinnaker();
  if (SimMode() != smPhysics || Gybing || !sail) return;
  sail->SetOptions(sail->Options() & ~foPhysicsBody);
  Gybing = true;
  SideRz = Rz();
  for (TSheet* s : {static_cast<TSheet*>(SpinSheetP), static_cast<TSheet*>(SpinSheetS)}) {
    if (!s) continue;
    TRopeOptions o = s->RopeOptions();
    o.Exclude(roForceFeedback);
    s->SetRopeOptions(o);
    s->SetPullState(psReleased);
  }
  const double S = sail->SwingAngle;
  const double a2 = PoleSide == 1 ? Rz() - S : Rz() + S;
  sail->StartSwing(static_cast<float>(PlaneAngle(Rz(), a2)));
}

void TSpinnakerPole::EndGybe() {
  TSpinnaker* sail = Spinnaker();
  Gybing = false;
  if (PoleSide == 2) {
    SetPoleSide(1);
    if (sail) sail->SetRz(sail->SwingTarget);
  } else if (PoleSide == 1) {
    SetPoleSide(2);
    if (sail) sail->SetRz(-sail->SwingTarget);
  }
  SetRz(SideRz);
  PrevPrevRz = PrevRz = Rz();
  GybeRate = PrevGybeRate = RzRate = PrevRzRate = 0;
  if (!sail) return;
  if (SimMode() == smPhysics) sail->SetOptions(sail->Options() | foPhysicsBody);
  sail->ResetSwing();
}

void TSpinnakerPole::StartSimulation(const TSimInfo& SimInfo) {
  TSailBeam::StartSimulation(SimInfo);
  FindSheets();
  if (PoleSide == 0) Stow();
  RigAtFirstStep = false;
  if (TSpinnaker* sail = Spinnaker(); sail && sail->SpinRaised) {
    Deploy();
    RigAtFirstStep = SimMode() == smPhysics;
  }
  GybeRate = PrevGybeRate = 0;
}

void TSpinnakerPole::CalcForces(const TSimInfo& SimInfo) {
  // Stowed along the boom it lies in the boom's lee and in its chocks, a
  // part of the hull's figures: it takes no wind and adds no force.
  if (PoleSide == 0) return;
  TSailBeam::CalcForces(SimInfo);
}

void TSpinnakerPole::PreSimulate() {
  TSailBeam::PreSimulate();
  PrevGybeRate = GybeRate;
}

void TSpinnakerPole::TrimFromSheet() {
  TSpinnaker* sail = Spinnaker();
  TSheet* sheet = PoleSide == 1 ? static_cast<TSheet*>(SpinSheetP) : static_cast<TSheet*>(SpinSheetS);
  if (!sail || !sheet || sheet->PointCount() < 2) return;
  // The sail's −x axis and the working sheet's lead from point 1 to 0.
  TD3DMatrixDbl w;
  sail->GetWorldMatrix(w);
  TCoord3D f{static_cast<float>(-w._11), static_cast<float>(-w._12), static_cast<float>(-w._13)};
  TCoord3DDbl p[2];
  for (int i = 0; i < 2; ++i) {
    TRopePoint& rp = sheet->Point(i);
    TD3DMatrixDbl m;
    if (rp.Frame())
      rp.Frame()->GetWorldMatrix(m);
    else
      IdentityMatrix(m);
    Multiply4Fast(p[i], TCoord3DDbl{rp.Pos.x, rp.Pos.y, rp.Pos.z}, m);
  }
  TCoord3D d{static_cast<float>(p[0].x - p[1].x), static_cast<float>(p[0].y - p[1].y),
             static_cast<float>(p[0].z - p[1].z)};
  if (!NormalizeSafe(f, f) || !NormalizeSafe(d, d)) return;
  const double q = std::fabs(static_cast<double>(AngleBetween(f, d))) * 1.5 / 2.7052603;
  const double g = q < 0.5 ? 1 : q > 1.5 ? 0 : (std::sin(kPi * q) + 1) / 2;
  sail->SetTrim(static_cast<float>(g));
}

void TSpinnakerPole::HandleAutomatically() {
  TSpinnaker* sail = Spinnaker();
  TBoatFrames* c = Container();
  if (!sail || !c) return;
  const double a = c->RelativeWindAngle();
  if (std::fabs(a) > 2 * kPi / 3 && PoleSide != 0) sail->SetSpinRaised(false);
  if (std::fabs(a) < 5 * kPi / 12 && PoleSide == 0) sail->SetSpinRaised(true);
  if (PoleSide == 1) SetRz(0.1 * (a / 2 + kPi / 4) + 0.9 * PrevRz);
  if (PoleSide == 2) SetRz(0.1 * (a / 2 - kPi / 4) + 0.9 * PrevRz);
  if ((PoleSide == 2 && a < -kPi / 12) || (PoleSide == 1 && a > kPi / 12)) GybeRequest = true;
  RzRate = PrevRzRate = 0;
  PrevPrevRz = PrevRz = Rz();
}

void TSpinnakerPole::Simulate(const TSimInfo& SimInfo) {
  TSailBeam::Simulate(SimInfo);
  TSpinnaker* sail = Spinnaker();
  if (!sail) return;
  if (SimMode() == smReplay) {
    if (FReplayTrack->GetPointCount() > 0) FollowReplay();
    return;
  }
  const bool physics = SimMode() == smPhysics;
  if (RigAtFirstStep) {
    RigAtFirstStep = false;
    // The container's relative wind is measured now: the side and the
    // angle are picked anew, the sheets led as for a fresh set.
    if (physics && PoleSide != 0 && !Gybing && !GybeRequest) {
      SetPoleSide(0);
      Deploy();
    }
  }
  const double S = sail->SwingAngle;
  const float dt = std::isfinite(SimInfo.DT) ? SimInfo.DT : 0.0f;
  // A requested gybe.
  if (GybeRequest) {
    if (physics)
      StartGybe();
    else
      Gybing = true;
    GybeRequest = false;
  }
  if (Gybing) {
    // The pole swings across to the other side.
    const double target = PoleSide == 1 ? std::min(Rz() - S, double(-RzForeStay)) : std::max(Rz() + S, double(RzForeStay));
    GybeRate = 0.9 * PrevGybeRate + 0.1 * (target - SideRz);
    GybeRate += GybeRate > 0 ? 0.025 : -0.025;
    SideRz += GybeRate * dt;
    const bool passed = PoleSide == 1 ? SideRz <= target : SideRz >= target;
    if (passed) {
      SideRz = target;
      if (physics && !sail->Gybing) EndGybe();
    }
    if (Gybing) TurnGybeVertices();
    sail->SetTrim(0.6f);
  } else if (PoleSide != 0 && physics) {
    TrimFromSheet();
  }
  if (AutoHandling && !Gybing) HandleAutomatically();
}

void TSpinnakerPole::TurnGybeVertices() {
  const std::vector<TMeshBuilderVertex>& beam = Vertices();
  FGybeVertices.resize(beam.size());
  const double a = SideRz - Rz(), c = std::cos(a), s = std::sin(a);
  auto turn = [&](const TCoord3D& v) {
    return TCoord3D{static_cast<float>(v.x * c - v.y * s), static_cast<float>(v.x * s + v.y * c), v.z};
  };
  for (size_t i = 0; i < beam.size(); ++i) FGybeVertices[i] = {turn(beam[i].Position), turn(beam[i].Normal)};
  InvalidateBounds();
}

void TSpinnakerPole::GetLocalBox(TBox3DDbl& Box) {
  TSailBeam::GetLocalBox(Box);
  if (!Gybing || FGybeVertices.empty()) return;
  for (const TMeshBuilderVertex& v : FGybeVertices) {
    Box.Min = {std::min(Box.Min.x, double(v.Position.x)), std::min(Box.Min.y, double(v.Position.y)),
               std::min(Box.Min.z, double(v.Position.z))};
    Box.Max = {std::max(Box.Max.x, double(v.Position.x)), std::max(Box.Max.y, double(v.Position.y)),
               std::max(Box.Max.z, double(v.Position.z))};
  }
}

void TSpinnakerPole::CreateBuffers() {
  // The block refers to the buffers: it is recorded again when drawn.
  FGybeBlock.reset();
  TSailBeam::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !IndexBuffer() || Vertices().empty()) return;
  FGybeBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kPoleFVF, static_cast<int32_t>(Vertices().size()),
                                                               sizeof(TMeshBuilderVertex));
}

void TSpinnakerPole::ReleaseBuffers() {
  FGybeBlock.reset();
  FGybeBuffer.reset();
  TSailBeam::ReleaseBuffers();
}

void TSpinnakerPole::ReleaseStateBlocks() {
  FGybeBlock.reset();
  TSailBeam::ReleaseStateBlocks();
}

void TSpinnakerPole::RenderOpaque() {
  const size_t n = Vertices().size();
  TDirect3D* d3d = Direct3D();
  // A mesh rebuilt since the buffers were made draws as the beam until the
  // turned copy matches it again.
  if (Gybing && d3d && !FGybeBlock && FGybeBuffer && IndexBuffer())
    FGybeBlock = d3d->StateBlockManager().CreateStateBlock(
        LitMaterialBlock("SpinnakerPoleGybe", kPoleFVF, FGybeBuffer.get(), IndexBuffer(), Material()));
  if (!Gybing || !FGybeBlock || FGybeVertices.size() != n || n == 0 || TriangleCount() == 0) {
    TSailBeam::RenderOpaque();
    return;
  }
  TBoatFrame::RenderOpaque();
  if (void* dst = FGybeBuffer->Lock(0, 0, D3DLOCK_DISCARD)) {
    std::memcpy(dst, FGybeVertices.data(), n * sizeof(TMeshBuilderVertex));
    FGybeBuffer->Unlock();
  }
  FGybeBlock->Apply();
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(n), 0,
                            static_cast<uint32_t>(TriangleCount()));
}

void TSpinnakerPole::FollowReplay() {
  TSpinnaker* sail = Spinnaker();
  const double a = ReplayRz, S = sail->SwingAngle;
  if (PoleSide == 2 && a < -kPi / 12)
    SetPoleSide(1);
  else if (PoleSide == 1 && a > kPi / 12)
    SetPoleSide(2);
  if (PoleSide == 1) {
    SetRz(a / 2 + S / 2);
    sail->SetRz(PlaneAngle(Rz(), a / 2 - S / 2));
  } else if (PoleSide == 2) {
    SetRz(a / 2 - S / 2);
    sail->SetRz(-PlaneAngle(Rz(), a / 2 + S / 2));
  }
}

void TSpinnakerPole::AttachScene() {
  TSailBeam::AttachScene();
  if (SimMode() != smReplay) return;
  FReplayTrack->Clear();
  const TReplayChannels* list = GetReplayChannels();
  if (const TReplayChannel* c = list ? list->Find(rcSpinnakerPole) : nullptr)
    FillReplayTrack(*list, *c, ReplayStartSimTime(*c, Scene()), *FReplayTrack);
}

void TSpinnakerPole::SimulateReplay(const TSimInfo& SimInfo) {
  TSailBeam::SimulateReplay(SimInfo);
  if (FReplayTrack->GetPointCount() > 0)
    ReplayRz = static_cast<float>(FReplayTrack->GetValue(SimInfo.Time - GetReplayStartTime()));
}

void TSpinnakerPole::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  TSailBeam::WriteNetState(Cursor, Flags, TimeStamp);
  Flags = (Flags & ~kSideFlags) | (static_cast<uint32_t>(PoleSide) << kSideShift);
  if (Gybing) Flags |= kGybingFlag;
}

void TSpinnakerPole::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  TSailBeam::ReadNetState(Cursor, Info);
  SetPoleSide(static_cast<uint8_t>((Info.Flags & kSideFlags) >> kSideShift));
  TSpinnaker* sail = Spinnaker();
  if (Gybing) {
    RzRate = PrevRzRate = 0;
    if (!(Info.Flags & kGybingFlag)) {
      SetRz(SideRz);
      PrevPrevRz = PrevRz = Rz();
      GybeRate = PrevGybeRate = 0;
      if (sail) sail->SetRz(PoleSide == 2 ? -sail->SwingTarget : sail->SwingTarget);
      Gybing = false;
    }
  } else if (Info.Flags & kGybingFlag) {
    SideRz = Rz();
    RzRate = PrevRzRate = 0;
    GybeRequest = true;
  }
}
