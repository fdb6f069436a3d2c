#include "boat/genakers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

static const TPropList* GenakerProps() {
  static const TPropList list{
      Prop::Float("StartScaleRz", &TGenaker::StartScaleRz, &TGenaker::StartScaleRz),
      Prop::Float("MinScaleFactor", &TGenaker::MinScaleFactor, &TGenaker::MinScaleFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TGenaker, TSail, &GenakerProps)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kBigZ = 2147483648.0f;
}  // namespace

TGenaker::TGenaker(TComponent* AOwner) : TSail(AOwner) {
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlClamp, -2.8274334f, 2.8274334f, 2);
  Cd0 = 0.006f;
  Cl90 = 0;
  ARCorrection = 1.6f;
  HoistVertical = true;
}

TGenaker::~TGenaker() { DestroyTree(); }

TBoatFrames* TGenaker::Container() const {
  for (TDXComponent* p = Parent(); p; p = p->Parent())
    if (auto* c = DynamicCast<TBoatFrames>(p)) return c;
  return nullptr;
}

double TGenaker::BoomRz() const {
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  return boom ? boom->Rz() : 0;
}

void TGenaker::Notification(TComponent* AComponent, TOperation Operation) {
  TSail::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == static_cast<TComponent*>(GenSheetP)) GenSheetP = nullptr;
  if (AComponent == static_cast<TComponent*>(GenSheetS)) GenSheetS = nullptr;
}

void TGenaker::AddGenSheet(TSheet* Sheet) {
  if (auto* p = DynamicCast<TGenSheetP>(Sheet)) {
    if (GenSheetP && GenSheetP != p)
      throw ED3DFrameError("TGenaker.AddGenSheet: Cannot add more than one " + std::string(Sheet->ClassName()));
    GenSheetP = p;
    p->FreeNotification(this);
  } else if (auto* s = DynamicCast<TGenSheetS>(Sheet)) {
    if (GenSheetS && GenSheetS != s)
      throw ED3DFrameError("TGenaker.AddGenSheet: Cannot add more than one " + std::string(Sheet->ClassName()));
    GenSheetS = s;
    s->FreeNotification(this);
  }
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

void TGenaker::RaisedChanged() {
  TSail::RaisedChanged();
  GenSheetP = nullptr;
  GenSheetS = nullptr;
  if (!Raised()) return;
  TBoatFrames* c = Container();
  if (!c) return;
  for (int32_t i = c->GetSheetCount() - 1; i >= 0; --i) AddGenSheet(c->GetSheet(i));
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  TCoord3DDbl p;
  float a = 0;
  if (boom && c->GenakerPole() && GetTackPoint(p, a)) {
    boom->SetPosition(p);
    boom->SetRy(a);
  }
}

void TGenaker::StartSimulation(const TSimInfo& SimInfo) {
  Scaling = PrevScaling = false;
  Hoist = GenakerRaised ? 1.0f : 0.0f;
  Area = Hoist * FullArea;
  SetRaised(Hoist > 0);
  ShowSheets(Hoist > 0);
  TSail::StartSimulation(SimInfo);
}

void TGenaker::PreSimulate() {
  TSail::PreSimulate();
  PrevScaling = Scaling;
}

float TGenaker::ChordFactor() const {
  if (!Scaling || StartScaleRz == 0) return 1;
  const double b = std::fabs(BoomRz());
  const double m = std::clamp(double(MinScaleFactor), 0.0, 0.9);
  return static_cast<float>(1 - m * (StartScaleRz - b) / StartScaleRz);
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
  // The trim follows the boom.
  const double rz = BoomRz();
  const double b = std::fabs(rz);
  SetShape(b < kPi / 2 ? static_cast<float>(1 - std::sin(b) / 2) : 0.5f);
  Scaling = -StartScaleRz < rz && rz < StartScaleRz;
  if (Scaling)
    Dirty |= sdApplyShape | sdScaleGenaker;
  else if (PrevScaling)
    Dirty |= sdApplyShape;
  TSail::Simulate(SimInfo);
}

void TGenaker::MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) {
  MinX = MaxAbsY = MaxZ = 0;
  MaxX = 0;
  MinZ = kBigZ;
  ClewHeight = 0;
  const TCoord2D p0{0, 0}, p1{1, 0};
  for (size_t i = ShapeVertices.size(); i-- > 0;) {
    TSailShapeVertex& v = ShapeVertices[i];
    FoldOntoLine(p0, p1, v, 0, false);
    const TCoord3D& h = v.Hoisted;
    if (h.x < MinX) MinX = h.x, ClewVertex = static_cast<int32_t>(i), ClewHeight = h.z;
    MaxX = std::max(MaxX, h.x);
    MaxAbsY = std::max(MaxAbsY, std::fabs(h.y));
    MaxZ = std::max(MaxZ, h.z);
    MinZ = std::min(MinZ, h.z);
  }
  if (MinZ == kBigZ) MinZ = 0;
}

void TGenaker::PlaceOnBowsprit() {
  TBoatFrames* c = Container();
  if (c && c->GenakerPole()) c->GenakerPole()->SetExtension(Hoist);
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  TCoord3DDbl p;
  float a = 0;
  if (!boom || !GetTackPoint(p, a)) return;
  p.x += ClewHeight * std::sin(a);
  p.z += ClewHeight * std::cos(a);
  boom->SetPosition(p);
  boom->SetRy(a);
  SetPosition({0, 0, -ClewHeight});
}

void TGenaker::AnimateGenakerFlapping(const TSimInfo& SimInfo) {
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

void TGenaker::UpdateShape(const TSimInfo& SimInfo) {
  const uint16_t dirty = Dirty;
  if (dirty & sdGeometry) {
    UpdateGeometry();
    PlaceOnBowsprit();
  }
  if (dirty & sdTrimShape) UpdateTrimShape();
  const float f = ChordFactor();
  if (dirty & sdApplyShape) {
    ApplyTrimShape();
    for (TSheet* sheet : {static_cast<TSheet*>(GenSheetP), static_cast<TSheet*>(GenSheetS)})
      if (sheet && sheet->PointCount() > 0) sheet->Point(0).Pos.x = static_cast<float>(ShapeBox.Min.x * f);
  }
  if (dirty & sdFlapping) AnimateGenakerFlapping(SimInfo);
  if ((dirty & sdScaleGenaker) && (dirty & sdApplyShape)) {
    const float depth = 1 / (f * f * f);
    for (TD3DMeshVertex& v : FrontVertices) v.Position.x *= f, v.Position.y *= depth;
    Dirty |= sdBackSide;
  }
  if (dirty & (sdGeometry | sdTrimShape)) InvalidateBounds();
}

void TGenaker::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Cursor, (void)Flags, (void)TimeStamp;
}

void TGenaker::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) { (void)Cursor, (void)Info; }
