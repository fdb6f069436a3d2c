#include "boat/spars.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/interpolators.h"
#include "boat/jibs.h"
#include "boat/main_sails.h"
#include "boat/part_bytes.h"
#include "boat/replay_channels.h"
#include "boat/sails.h"
#include "boat/spinnaker_poles.h"
#include "boat/stays_sheets.h"
#include "boat/vanes.h"
#include "platform/core/typinfo.h"
#include "foundation/number_packing.h"
#include "foundation/scalars.h"
#include "platform/core/filer.h"

static const TPropList* SailBeamProps() {
  static const TPropList list{
      Prop::Float("BottomZ", &TSailBeam::BottomZ, &TSailBeam::SetBottomZ).Measures(quPosition),
      Prop::Float("CdAero", &TSailBeam::CdAero, &TSailBeam::SetCdAero, 1.0L).Measures(quForceCoefficient),
      Prop::Integer("DiffuseColor", &TSailBeam::DiffuseColor, &TSailBeam::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Float("InertiaAddZ", &TSailBeam::InertiaAddZ, &TSailBeam::InertiaAddZ).Measures(quInertia),
      Prop::Integer("NrOfFaces", &TSailBeam::NrOfFaces, &TSailBeam::SetNrOfFaces, 5).Measures(quCount),
      Prop::Integer("NrOfSegments", &TSailBeam::NrOfSegments, &TSailBeam::SetNrOfSegments, 1).Measures(quCount),
      Prop::Float("RadiusBottom1", &TSailBeam::RadiusBottom1, &TSailBeam::SetRadiusBottom1, 0.075L).Measures(quRadius),
      Prop::Float("RadiusBottom2", &TSailBeam::RadiusBottom2, &TSailBeam::SetRadiusBottom2, 0.075L).Measures(quRadius),
      Prop::Float("RadiusTop1", &TSailBeam::RadiusTop1, &TSailBeam::SetRadiusTop1, 0.05L).Measures(quRadius),
      Prop::Float("RadiusTop2", &TSailBeam::RadiusTop2, &TSailBeam::SetRadiusTop2, 0.05L).Measures(quRadius),
      Prop::Integer("SpecularColor", &TSailBeam::SpecularColor, &TSailBeam::SetSpecularColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Float("SpecularPower", &TSailBeam::SpecularPower, &TSailBeam::SetSpecularPower, 25.0L).Measures(quFactor),
      Prop::Float("TopZ", &TSailBeam::TopZ, &TSailBeam::SetTopZ, 10.0L).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TSailBeam, TEllipticBeam, &SailBeamProps)

static const TPropList* BoomProps() {
  static const TPropList list{
      Prop::Float("Ry", &TBoom::Ry, &TBoom::SetRy).Measures(quAngle),
      Prop::Float("RzMin", &TBoom::RzMin, &TBoom::SetRzMin).Measures(quAngle),
      Prop::Float("RzMax", &TBoom::RzMax, &TBoom::SetRzMax).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBoom, TSailBeam, &BoomProps)
KV_IMPLEMENT_CLASS(TGenakerBoom, TBoom)

static const TPropList* GenakerPoleProps() {
  static const TPropList list{
      Prop::Float("Ry", &TGenakerPole::Ry, &TGenakerPole::SetRy).Measures(quAngle),
      Prop::Float("BottomZ", &TGenakerPole::BottomZ, &TGenakerPole::SetBottomZ).Measures(quPosition),
      Prop::Float("CdAero", &TGenakerPole::CdAero, &TGenakerPole::SetCdAero, 1.0L).Measures(quForceCoefficient),
      Prop::Integer("DiffuseColor", &TGenakerPole::DiffuseColor, &TGenakerPole::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Bool("MakeInVisible", &TGenakerPole::MakeInVisible, &TGenakerPole::MakeInVisible, false),
      Prop::Float("MaxDeplacement", &TGenakerPole::MaxDeplacement, &TGenakerPole::MaxDeplacement).Measures(quPosition),
      Prop::Integer("NrOfFaces", &TGenakerPole::NrOfFaces, &TGenakerPole::SetNrOfFaces, 5).Measures(quCount),
      Prop::Integer("NrOfSegments", &TGenakerPole::NrOfSegments, &TGenakerPole::SetNrOfSegments, 1).Measures(quCount),
      Prop::Float("RadiusBottom1", &TGenakerPole::RadiusBottom1, &TGenakerPole::SetRadiusBottom1, 0.075L)
          .Measures(quRadius),
      Prop::Float("RadiusBottom2", &TGenakerPole::RadiusBottom2, &TGenakerPole::SetRadiusBottom2, 0.075L)
          .Measures(quRadius),
      Prop::Float("RadiusTop1", &TGenakerPole::RadiusTop1, &TGenakerPole::SetRadiusTop1, 0.05L).Measures(quRadius),
      Prop::Float("RadiusTop2", &TGenakerPole::RadiusTop2, &TGenakerPole::SetRadiusTop2, 0.05L).Measures(quRadius),
      Prop::Integer("SpecularColor", &TGenakerPole::SpecularColor, &TGenakerPole::SetSpecularColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Float("SpecularPower", &TGenakerPole::SpecularPower, &TGenakerPole::SetSpecularPower, 25.0L)
          .Measures(quFactor),
      Prop::Float("TopZ", &TGenakerPole::TopZ, &TGenakerPole::SetTopZ, 10.0L).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TGenakerPole, TEllipticBeam, &GenakerPoleProps)

static const TPropList* MastProps() {
  static const TPropList list{
      Prop::Float("CdAero", &TMast::CdAero, &TMast::SetCdAero, 1.0L).Measures(quForceCoefficient),
      Prop::Integer("DiffuseColor", &TMast::DiffuseColor, &TMast::SetDiffuseColor, 0xFFFFFFFFLL).Measures(quNumber),
      Prop::Integer("SpecularColor", &TMast::SpecularColor, &TMast::SetSpecularColor, 0xFFFFFFFFLL).Measures(quNumber),
      Prop::Float("SpecularPower", &TMast::SpecularPower, &TMast::SetSpecularPower, 25.0L).Measures(quFactor),
      Prop::Float("Height", &TMast::Height, &TMast::SetHeight, 10.0L).Measures(quLength),
      Prop::Integer("NrOfFaces", &TMast::NrOfFaces, &TMast::SetNrOfFaces, 5).Measures(quCount),
      Prop::Integer("NrOfSegments", &TMast::NrOfSegments, &TMast::SetNrOfSegments, 1).Measures(quCount),
      Prop::Float("RadiusBottomX", &TMast::RadiusBottomX, &TMast::SetRadiusBottomX, 0.075L).Measures(quRadius),
      Prop::Float("RadiusBottomY", &TMast::RadiusBottomY, &TMast::SetRadiusBottomY, 0.075L).Measures(quRadius),
      Prop::Float("RadiusTopX", &TMast::RadiusTopX, &TMast::SetRadiusTopX, 0.05L).Measures(quRadius),
      Prop::Float("RadiusTopY", &TMast::RadiusTopY, &TMast::SetRadiusTopY, 0.05L).Measures(quRadius),
      Prop::Float("Ry", &TMast::Ry, &TMast::SetRy).Measures(quAngle),
      Prop::Float("SpinnakerPolePosZ", &TMast::SpinnakerPolePosZ, &TMast::SpinnakerPolePosZ).Measures(quPosition),
      Prop::Float("SpinnakerTopPosZ", &TMast::SpinnakerTopPosZ, &TMast::SpinnakerTopPosZ).Measures(quPosition),
      Prop::Float("XMastfootMin", &TMast::XMastfootMin, &TMast::XMastfootMin).Measures(quPosition),
      Prop::Float("XMastfootMax", &TMast::XMastfootMax, &TMast::XMastfootMax).Measures(quPosition),
      Prop::Float("XMasttopMin", &TMast::XMasttopMin, &TMast::XMasttopMin).Measures(quPosition),
      Prop::Float("XMasttopMax", &TMast::XMasttopMax, &TMast::XMasttopMax).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TMast, TEllipticBeam, &MastProps)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
}  // namespace

// ---------------------------------------------------------------- sail beam

TSailBeam::TSailBeam(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass | foStreamCG);
  SetBottomZ(0);
  SetCapEnd(true);
  SetCdAero(1.0f);
  SetAeroPointCount(3);
}

TSailBeam::~TSailBeam() { DestroyTree(); }

TBoatFrames* TSailBeam::Container() const {
  for (TDXComponent* p = Parent(); p; p = p->Parent())
    if (auto* c = DynamicCast<TBoatFrames>(p)) return c;
  return nullptr;
}

void TSailBeam::InsertDXComponent(TDXComponent* Child) {
  TEllipticBeam::InsertDXComponent(Child);
  if (auto* sail = DynamicCast<TAeroFoil>(Child); sail && Child->Parent() == this && sail != FSail) {
    if (FSail)
      throw ED3DFrameError("TSailBeam.InsertDXComponent: The beam already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FSail = sail;
  }
}

void TSailBeam::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FSail) FSail = nullptr;
  TEllipticBeam::RemoveDXComponent(Child);
}

void TSailBeam::UpdateDerivedParams() {
  TEllipticBeam::UpdateDerivedParams();
  const double m = Mass(), L = double(TopZ()) - BottomZ();
  SetInertia({0, m * L * L / 3, m * L * L / 3});
}

double TSailBeam::SwingInertia() { return std::max(GetTotalInertia().z + AddedInertia, kMinSwingInertia); }

void TSailBeam::StartSimulation(const TSimInfo& SimInfo) {
  TEllipticBeam::StartSimulation(SimInfo);
  PrevPrevRz = PrevRz = Rz();
  RzRate = PrevRzRate = 0;
}

void TSailBeam::PreSimulate() {
  TEllipticBeam::PreSimulate();
  PrevPrevRz = PrevRz;
  PrevRz = Rz();
  PrevRzRate = RzRate;
}

void TSailBeam::Simulate(const TSimInfo& SimInfo) {
  TEllipticBeam::Simulate(SimInfo);
  if (SimMode() == smRemote && SimInfo.Time < RemoteTime) SetRz(Rz() + RzRate * SimInfo.DT);
}

void TSailBeam::BeginPhysicsStep(const TSimInfo& SimInfo) {
  TEllipticBeam::BeginPhysicsStep(SimInfo);
  SetRz(PrevRz + RzRate * SimInfo.DT);
}

void TSailBeam::CalcForces(const TSimInfo& SimInfo) {
  // Weight and drag.
  TEllipticBeam::CalcForces(SimInfo);
  // The added inertia while the sheet pulls.
  TSheet* sheet = GetSheet();
  AddedInertia = sheet && sheet->Tension() > 0 ? InertiaAddZ : 0;
  // The inertial reaction of the swing.
  const double I = GetTotalInertia().z;
  const double S = 0.5 * GetTotalMass() * (double(TopZ()) - BottomZ());
  const double previous = SimInfo.DT1 > 0 ? (PrevRz - PrevPrevRz) / SimInfo.DT1 : 0;
  const double alpha = ((Rz() - PrevRz) * SimInfo.Rate - previous) * SimInfo.Rate;
  if (!std::isfinite(alpha) || SimInfo.Rate == 0) return;
  AddMomentZ(-I * alpha);
  AddForceX(-S * alpha * std::sin(Rz()));
  AddForceY(S * alpha * std::cos(Rz()));
}

void TSailBeam::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  uint32_t before = Flags;
  if (FSail) FSail->WriteNetState(Cursor, Flags, TimeStamp);
  const bool sent = FSail && FSail->NetMask != 0 && (Flags & FSail->NetMask) && !(before & FSail->NetMask);
  if ((sent || DynamicCast<TMainSail>(FSail)) && Cursor.Fits(2)) PutNet16(Cursor, PackAngle(static_cast<float>(Rz())));
}

void TSailBeam::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (FSail) FSail->ReadNetState(Cursor, Info);
  const bool sent = FSail && FSail->NetMask != 0 && (Info.Flags & FSail->NetMask);
  if ((sent || DynamicCast<TMainSail>(FSail)) && Cursor.Fits(2)) {
    RzRate = AngleRate(static_cast<float>(Rz()), UnpackAngle(GetNet16(Cursor)));
    RemoteTime = Info.EndTime;
  }
}

// ---------------------------------------------------------------- boom

TBoom::TBoom(TComponent* AOwner) : TSailBeam(AOwner), FReplayTrack(std::make_unique<TValueInterpolator>()) {
  SetHidden(true);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlNone, -kHalfPi, kHalfPi, 2);
  SetOptions(Options() | foPhysicsBody);
  SetAxis(baMinusX);
}

TBoom::~TBoom() { DestroyTree(); }

TSheet* TBoom::GetSheet() const {
  TBoatFrames* c = Container();
  if (!c) return nullptr;
  if (Virtual()) {
    TSheet* p = c->ForeSheetP();
    return p ? p : c->ForeSheetS();
  }
  return c->Mainsheet();
}

TSheet* TGenakerBoom::GetSheet() const {
  TBoatFrames* c = Container();
  if (!c) return nullptr;
  TSheet* p = c->GenSheetP();
  return p ? p : c->GenSheetS();
}

void TBoom::UpdateDerivedParams() {
  TSailBeam::UpdateDerivedParams();
  if (Virtual()) return;
  if (auto* parent = DynamicCast<TEllipticBeam>(Parent())) SetPositionX(0.005 - parent->RadiusTop1());
}

void TBoom::StartSimulation(const TSimInfo& SimInfo) {
  TSailBeam::StartSimulation(SimInfo);
  SheetDriven = GetSheet() != nullptr;
  MaxAngle = std::max(std::fabs(RzMin()), std::fabs(RzMax()));
}

void TBoom::Simulate(const TSimInfo& SimInfo) {
  TSailBeam::Simulate(SimInfo);
  if (SimMode() == smPhysics)
    if (auto* jib = DynamicCast<TJib>(Sail()))
      jib->SetShape(static_cast<float>(1 - std::fabs(std::clamp(Rz(), -kPi / 2, kPi / 2)) / (kPi / 2)));
  // Without a channel the replayed boom is not driven.
  if (SimMode() == smReplay && FReplayTrack->GetPointCount() > 0) {
    SetRz(std::max(RzMin(), std::min(double(ReplayRz), RzMax())));
    if (auto* sail = DynamicCast<TSail>(Sail())) sail->Side = Rz() > 0 ? 1 : 0;
  }
}

void TBoom::AttachScene() {
  TSailBeam::AttachScene();
  if (SimMode() != smReplay) return;
  FReplayTrack->Clear();
  auto* mast = DynamicCast<TMast>(Parent());
  const int32_t id = mast && mast->Boom() == this ? rcMainBoom : rcBoom;
  const TReplayChannels* list = GetReplayChannels();
  if (const TReplayChannel* c = list ? list->Find(id) : nullptr)
    FillReplayTrack(*list, *c, ReplayStartSimTime(*c, Scene()), *FReplayTrack);
}

void TBoom::SimulateReplay(const TSimInfo& SimInfo) {
  TSailBeam::SimulateReplay(SimInfo);
  if (FReplayTrack->GetPointCount() > 0)
    ReplayRz = static_cast<float>(FReplayTrack->GetValue(SimInfo.Time - GetReplayStartTime()));
}

void TBoom::Integrate(const TSimInfo& SimInfo) {
  TSailBeam::Integrate(SimInfo);
  const double dt = SimInfo.DT;
  if (dt <= 0) return;
  SheetDriven = GetSheet() != nullptr;
  const double M = Moment().z;
  if (SheetDriven)
    SwingSheetDriven(M, SwingInertia(), dt);
  else
    SwingFree(M, SwingInertia(), dt, SimInfo.Rate);
}

void TBoom::SwingSheetDriven(double M, double I, double DT) {
  ::SwingSheetDriven(*this, PrevRz, PrevPrevRz, RzRate, PrevRzRate, InertiaAddZ, M, I, DT);
}

void TBoom::SwingFree(double M, double I, double DT, double Rate) {
  ::SwingFree(*this, PrevRz, RzRate, PrevRzRate, MaxAngle, M, I, DT, Rate);
}

void SwingSheetDriven(TD3DFrame& Frame, double& PrevRz, double& PrevPrevRz, double& RzRate, double PrevRzRate,
                      double InertiaAdd, double M, double I, double DT) {
  const double rz = Frame.Rz(), lo = Frame.RzMin(), hi = Frame.RzMax();
  // Far beyond a limit the spar is put back at once.
  if (rz < lo - 0.2 || rz > hi + 0.2) {
    Frame.SetRz(rz < lo - 0.2 ? lo - 0.1999 : hi + 0.1999);
    PrevRz = PrevPrevRz = Frame.Rz();
    RzRate = 0;
    return;
  }
  double L = 0;
  if (rz < lo) L = (lo - rz) * 160000;
  if (rz > hi) L = (hi - rz) * 160000;
  if (L != 0) I = std::max(I + InertiaAdd, kMinSwingInertia);
  RzRate = 0.95 * RzRate + 0.05 * ((M + L) * DT / I + PrevRzRate);
  RzRate = MoveTowards(static_cast<float>(PrevRzRate), static_cast<float>(RzRate), static_cast<float>(kPi / 2),
                       static_cast<float>(kPi), static_cast<float>(DT));
  Frame.SetRz(PrevRz + RzRate * DT);
}

void SwingFree(TD3DFrame& Frame, double PrevRz, double& RzRate, double PrevRzRate, double MaxAngle, double M,
               double I, double DT, double Rate) {
  const double rz = Frame.Rz();
  if (std::fabs(rz) < MaxAngle - 0.1) {
    RzRate = 0.95 * RzRate + 0.05 * (DT * M / I + PrevRzRate);
  } else if (std::fabs(rz) >= MaxAngle && rz * M >= 0) {
    Frame.SetRz(rz < 0 ? -MaxAngle : MaxAngle);
    RzRate = 0;
    return;
  } else if (RzRate * rz > 0) {
    // Moving outwards near the limit: twenty times the inertia brakes it.
    RzRate = 0.95 * RzRate + 0.05 * (PrevRzRate * I * Rate + M) / (I * Rate + 20 * I);
  } else {
    RzRate = 0.95 * RzRate + 0.05 * (DT * M / I + PrevRzRate);
  }
  Frame.SetRz(PrevRz + RzRate * DT);
  if (std::fabs(Frame.Rz()) >= MaxAngle) {
    Frame.SetRz(Frame.Rz() < 0 ? -MaxAngle : MaxAngle);
    RzRate = 0;
  }
}

// ---------------------------------------------------------------- genaker pole

TGenakerPole::TGenakerPole(TComponent* AOwner) : TEllipticBeam(AOwner) {
  DefineRotation(raY, rlClamp, -std::numbers::pi_v<float>, std::numbers::pi_v<float>, 1);
  SetOptions(Options() | foStreamPosition);
}

void TGenakerPole::DefineProperties(TFiler& Filer) {
  TEllipticBeam::DefineProperties(Filer);
  Filer.DefineProperty("OrgPos", MakeDelegate<&TGenakerPole::ReadOrgPos>(this),
                       MakeDelegate<&TGenakerPole::WriteOrgPos>(this), true);
}

void TGenakerPole::ReadOrgPos(TReader& Reader) {
  float v[3]{};
  const int n = ReadFloatList(Reader, v);
  if (n != 3)
    throw ED3DFrameError("TGenakerPole: The OrgPos list holds " + std::to_string(n) +
                         " values instead of three (x, y, z).");
  OrgPos = {v[0], v[1], v[2]};
}

void TGenakerPole::WriteOrgPos(TWriter& Writer) { WriteFloatList(Writer, {OrgPos.x, OrgPos.y, OrgPos.z}); }

void TGenakerPole::Place() {
  // Running in, the bowsprit slides back along its own axis (its end is
  // TopZ along the axis from its position), MaxDeplacement behind its
  // extended place at Extension 0: moved the other way, a bowsprit would
  // stick out further the more it was run in.
  const double in = MaxDeplacement * (1 - double(FExtension));
  SetPositionX(OrgPos.x - std::sin(Ry()) * in);
  SetPositionZ(OrgPos.z - std::cos(Ry()) * in);
  SetVisible(!(FExtension == 0 && MakeInVisible));
}

void TGenakerPole::SetExtension(float Value) {
  if (Value == FExtension) return;
  FExtension = Value;
  Place();
}

void TGenakerPole::StartSimulation(const TSimInfo& SimInfo) {
  TEllipticBeam::StartSimulation(SimInfo);
  Place();
}

void TGenakerPole::UpdateDerivedParams() {
  TEllipticBeam::UpdateDerivedParams();
  Place();
}

// ---------------------------------------------------------------- mast

TMast::TMast(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetHidden(true);
  SetOptions(Options() | foStreamPosition | foStreamMass | foStreamCG);
  SetBottomZ(0);
  SetCapEnd(true);
  SetCdAero(1.0f);
  SetAeroPointCount(3);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
}

TMast::~TMast() {
  DestroyTree();
  delete FSpreaders;
  FSpreaders = nullptr;
}

void TMast::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TEllipticBeam::InsertDXComponent(Child);
  if (!fresh || Child->Parent() != this) return;
  if (auto* boom = DynamicCast<TBoom>(Child)) {
    if (FBoom)
      throw ED3DFrameError("TMast.InsertFrame: The mast already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FBoom = boom;
  } else if (auto* pole = DynamicCast<TSpinnakerPole>(Child)) {
    if (FSpinnakerPole)
      throw ED3DFrameError("TMast.InsertFrame: The mast already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FSpinnakerPole = pole;
  } else if (auto* vane = DynamicCast<TVane>(Child)) {
    if (FVane)
      throw ED3DFrameError("TMast.InsertFrame: The mast already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FVane = vane;
  } else if (auto* spreader = DynamicCast<TSpreader>(Child)) {
    ListAdd(FSpreaders, spreader);
  }
}

void TMast::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FBoom) FBoom = nullptr;
  if (Child == FSpinnakerPole) FSpinnakerPole = nullptr;
  if (Child == FVane) FVane = nullptr;
  ListRemove(FSpreaders, Child);
  TEllipticBeam::RemoveDXComponent(Child);
}

void TMast::UpdateDerivedParams() {
  TEllipticBeam::UpdateDerivedParams();
  if (!FSpinnakerPole) return;
  FSpinnakerPole->SetPositionZ(SpinnakerPolePosZ);
  if (auto* sail = DynamicCast<TD3DFrame>(FSpinnakerPole->Sail()))
    sail->SetPositionZ(double(SpinnakerTopPosZ) - SpinnakerPolePosZ);
  FSpinnakerPole->UpdateDerivedParams();
  if (TAeroFoil* sail = FSpinnakerPole->Sail()) sail->UpdateDerivedParams();
}

void TMast::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  if (FBoom) FBoom->WriteNetState(Cursor, Flags, TimeStamp);
  if (FSpinnakerPole) FSpinnakerPole->WriteNetState(Cursor, Flags, TimeStamp);
  if (FVane) FVane->WriteNetState(Cursor, Flags, TimeStamp);
}

void TMast::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (FBoom) FBoom->ReadNetState(Cursor, Info);
  if (FSpinnakerPole) FSpinnakerPole->ReadNetState(Cursor, Info);
  if (FVane) FVane->ReadNetState(Cursor, Info);
}
