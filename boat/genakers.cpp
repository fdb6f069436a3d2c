#include "boat/genakers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

static const TPropList* GenakerProps() {
  static const TPropList list{
      Prop::Float("StartScaleRz", &TGenaker::StartScaleRz, &TGenaker::StartScaleRz).Measures(quAngle),
      Prop::Float("MinScaleFactor", &TGenaker::MinScaleFactor, &TGenaker::MinScaleFactor).Measures(quFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TGenaker, TForeSail, &GenakerProps)

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

TGenaker::TGenaker(TComponent* AOwner) : TForeSail(AOwner) {}

TGenaker::~TGenaker() { DestroyTree(); }

void TGenaker::Notification(TComponent* AComponent, TOperation Operation) {
  TForeSail::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == static_cast<TComponent*>(GenSheetP)) GenSheetP = nullptr;
  if (AComponent == static_cast<TComponent*>(GenSheetS)) GenSheetS = nullptr;
}

void TGenaker::AddGenSheet(TSheet* Sheet) { BindSheetOfSide(Sheet, GenSheetP, GenSheetS, this, "TGenaker.AddGenSheet"); }

TSheet* TGenaker::PortSheet() const { return GenSheetP; }
TSheet* TGenaker::StarboardSheet() const { return GenSheetS; }

float TGenaker::ShapeForBoom(double B) const {
  return B < kPi / 2 ? static_cast<float>(1 - std::sin(B) / 2) : 0.5f;
}

bool TGenaker::GetTackPoint(TCoord3DDbl& P, float& A) {
  TBoatFrames* c = Container();
  TMast* mast = c ? c->Mast() : nullptr;
  TGenakerPole* pole = c ? c->GenakerPole() : nullptr;
  if (!mast || !pole) return false;
  // The bowsprit's end in container axes.
  TD3DMatrixDbl poleWorld, containerInverse;
  pole->GetWorldMatrix(poleWorld);
  c->GetInverseWorldMatrix(containerInverse);
  TCoord3DDbl world, end;
  Multiply4Fast(world, TCoord3DDbl{0, 0, pole->TopZ()}, poleWorld);
  Multiply4Fast(end, world, containerInverse);
  // The head at the mast, the luff's length above the bowsprit's end.
  const TCoord3DDbl m = mast->Position();
  const double luff = HeadVertex >= 0 ? ShapeVertices[static_cast<size_t>(HeadVertex)].Base.z : 0.0;
  const double reach = (luff + end.z) * (luff + end.z) - (end.x - m.x) * (end.x - m.x);
  if (!(reach >= 0)) return false;
  const TCoord3DDbl head{m.x, m.y, std::sqrt(reach)};
  P = end;
  A = static_cast<float>(SafeArcTan2(head.x - end.x, head.z - end.z));
  return true;
}

void TGenaker::ShowSheets(bool Visible) {
  if (GenSheetP) GenSheetP->SetVisible(Visible);
  if (GenSheetS) GenSheetS->SetVisible(Visible);
}

void TGenaker::StartSimulation(const TSimInfo& SimInfo) {
  Hoist = GenakerRaised ? 1.0f : 0.0f;
  Area = Hoist * FullArea;
  SetRaised(Hoist > 0);
  ShowSheets(Hoist > 0);
  TForeSail::StartSimulation(SimInfo);
}

void TGenaker::SetRaisingHoist(float Value) {
  // Steps that should add up to 1 (or take it to 0) may miss by a rounding.
  Hoist = Value > 1 - 1e-5f ? 1.0f : Value < 1e-5f ? 0.0f : Value;
  const bool up = Hoist > 0;
  SetVisible(up);
  // Shown from the first raising step; hidden (before the sheets are let
  // go) when the sail is down.
  if (up) SetRaised(true);
  ShowSheets(up);
  if (!up) SetRaised(false);
  Area = Hoist * FullArea;
  Dirty |= sdGeometry | sdApplyShape;
}

void TGenaker::Simulate(const TSimInfo& SimInfo) {
  const float step = std::isfinite(SimInfo.DT) ? SimInfo.DT : 0.0f;
  // Up or down at 1 per second.
  if (GenakerRaised && Hoist < 1)
    SetRaisingHoist(Hoist + step);
  else if (!GenakerRaised && Hoist > 0)
    SetRaisingHoist(Hoist - step);
  TForeSail::Simulate(SimInfo);
}

void TGenaker::MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) {
  MeasureFolded(MinX, MaxAbsY, MaxZ, MinZ, MaxX);
}

void TGenaker::PlaceOnRig() {
  TBoatFrames* c = Container();
  if (c && c->GenakerPole()) c->GenakerPole()->SetExtension(Hoist);
  TForeSail::PlaceOnRig();
}

void TGenaker::AnimateSailFlapping(const TSimInfo& SimInfo) {
  // The luff folds back behind the tack line as the sail luffs, wholly
  // from Luff 0.4 on.
  if (Luff > 0.01f && MeanChord > 0) {
    const float x0 = (1 - std::min(Luff, 0.4f) / 0.4f) * MaxX;
    for (TD3DMeshVertex& v : FrontVertices)
      if (v.Position.x > x0) v.Position.x = 2 * x0 - v.Position.x;
  }
  TFlapStyle style;
  style.PivotAtHead = true;
  style.LuffThreshold = 0.4f;
  style.SignedStep = true;
  AnimateFlappingStyled(SimInfo, style);
}

void TGenaker::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Cursor, (void)Flags, (void)TimeStamp;
}

void TGenaker::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) { (void)Cursor, (void)Info; }
