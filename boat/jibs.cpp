#include "boat/jibs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "platform/core/typinfo.h"
#include "foundation/plane_geometry.h"

static const TPropList* JibProps() {
  static const TPropList list{
      Prop::Bool("RollerJib", &TJib::RollerJib, &TJib::SetRollerJib, false),
      Prop::Float("StartScaleRz", &TJib::StartScaleRz, &TJib::StartScaleRz),
      Prop::Float("MinScaleFactor", &TJib::MinScaleFactor, &TJib::MinScaleFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJib, TSail, &JibProps)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kBigZ = 2147483648.0f;
}  // namespace

TJib::TJib(TComponent* AOwner) : TSail(AOwner) {
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlClamp, -2.8274334f, 2.8274334f, 2);
  Cd0 = 0.006f;
  Cl90 = 0;
  ARCorrection = 1.6f;
  HoistVertical = true;
  SideNetMask = 0x100;
  NetMask = 0x80;
}

TJib::~TJib() { DestroyTree(); }

TBoatFrames* TJib::Container() const {
  for (TDXComponent* p = Parent(); p; p = p->Parent())
    if (auto* c = DynamicCast<TBoatFrames>(p)) return c;
  return nullptr;
}

void TJib::SetRollerJib(bool Value) {
  FRollerJib = Value;
  HoistVertical = !Value;
}

void TJib::Notification(TComponent* AComponent, TOperation Operation) {
  TSail::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == static_cast<TComponent*>(ForeSheetP)) ForeSheetP = nullptr;
  if (AComponent == static_cast<TComponent*>(ForeSheetS)) ForeSheetS = nullptr;
}

void TJib::AddForesheet(TSheet* Sheet) {
  if (auto* p = DynamicCast<TForeSheetP>(Sheet)) {
    if (ForeSheetP && ForeSheetP != p)
      throw ED3DFrameError("TJib.AddForesheet: Cannot add more than one " + std::string(Sheet->ClassName()));
    ForeSheetP = p;
    p->FreeNotification(this);
  } else if (auto* s = DynamicCast<TForeSheetS>(Sheet)) {
    if (ForeSheetS && ForeSheetS != s)
      throw ED3DFrameError("TJib.AddForesheet: Cannot add more than one " + std::string(Sheet->ClassName()));
    ForeSheetS = s;
    s->FreeNotification(this);
  }
}

double TJib::BoomRz() const {
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  return boom ? boom->Rz() : 0;
}

void TJib::RaisedChanged() {
  TSail::RaisedChanged();
  ForeSheetP = nullptr;
  ForeSheetS = nullptr;
  if (!Raised()) return;
  TBoatFrames* c = Container();
  if (!c) return;
  for (int32_t i = c->GetSheetCount() - 1; i >= 0; --i) AddForesheet(c->GetSheet(i));
  if (THeadstay* stay = c->Headstay()) {
    auto* boom = DynamicCast<TD3DFrame>(Parent());
    if (!boom) return;
    TCoord3DDbl p;
    float rake = 0;
    stay->GetJibOrigin(p, rake);
    boom->SetPosition(p);
    boom->SetRy(rake);
  }
}

void TJib::UpdateDerivedParams() {
  TSail::UpdateDerivedParams();
  if (!FRollerJib || ShapeVertices.empty()) return;
  size_t best = ShapeVertices.size() - 1;
  for (size_t i = ShapeVertices.size(); i-- > 0;)
    if (ShapeVertices[i].Base.x < ShapeVertices[best].Base.x) best = i;
  ClewHeight = ShapeVertices[best].Base.z;
}

void TJib::StartSimulation(const TSimInfo& SimInfo) {
  Scaling = PrevScaling = false;
  TSail::StartSimulation(SimInfo);
}

void TJib::PreSimulate() {
  TSail::PreSimulate();
  PrevScaling = Scaling;
}

float TJib::ChordFactor() const {
  if (!Scaling || StartScaleRz == 0) return 1;
  const double b = std::fabs(BoomRz());
  const double m = std::clamp(double(MinScaleFactor), 0.0, 0.9);
  return static_cast<float>(1 - m * (StartScaleRz - b) / StartScaleRz);
}

void TJib::Simulate(const TSimInfo& SimInfo) {
  // The trim follows the boom.
  const double rz = BoomRz();
  const double b = std::fabs(rz);
  SetShape(b < kPi / 2 ? static_cast<float>(1 - std::sin(b)) : 0.0f);
  Scaling = -StartScaleRz < rz && rz < StartScaleRz;
  if (Scaling)
    Dirty |= sdApplyShape | sdScaleChord;
  else if (PrevScaling)
    Dirty |= sdApplyShape;
  TSail::Simulate(SimInfo);
}

void TJib::MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) {
  MinX = MaxAbsY = MaxZ = 0;
  MinZ = kBigZ;
  if (FRollerJib) {
    for (size_t i = ShapeVertices.size(); i-- > 0;) {
      TSailShapeVertex& v = ShapeVertices[i];
      v.Reefed = 0;
      if (v.Hoisted.x > 0) {
        v.Hoisted.x = 0, v.Hoisted.y = 0;
        v.Reefed = 1;
      }
      const TCoord3D& h = v.Hoisted;
      if (h.x < MinX) MinX = h.x, ClewVertex = static_cast<int32_t>(i);
      MaxAbsY = std::max(MaxAbsY, std::fabs(h.y));
      if (h.x < 0) {
        MaxZ = std::max(MaxZ, h.z);
        MinZ = std::min(MinZ, h.z);
      }
    }
  } else {
    ClewHeight = 0;
    const TCoord2D p0{0, 0}, p1{1, 0};
    for (size_t i = ShapeVertices.size(); i-- > 0;) {
      TSailShapeVertex& v = ShapeVertices[i];
      FoldOntoLine(p0, p1, v, 0, false);
      const TCoord3D& h = v.Hoisted;
      if (h.x < MinX) MinX = h.x, ClewVertex = static_cast<int32_t>(i), ClewHeight = h.z;
      MaxAbsY = std::max(MaxAbsY, std::fabs(h.y));
      MaxZ = std::max(MaxZ, h.z);
      MinZ = std::min(MinZ, h.z);
    }
  }
  if (MinZ == kBigZ) MinZ = 0;
}

void TJib::PlaceOnStay() {
  TBoatFrames* c = Container();
  THeadstay* stay = c ? c->Headstay() : nullptr;
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  if (!stay || !boom) return;
  TCoord3DDbl p;
  float r = 0;
  stay->GetJibOrigin(p, r);
  p.x += ClewHeight * std::sin(r);
  p.z += ClewHeight * std::cos(r);
  boom->SetPosition(p);
  SetPosition({0, 0, -ClewHeight});
}

void TJib::UpdateShape(const TSimInfo& SimInfo) {
  const uint16_t dirty = Dirty;
  if (dirty & sdGeometry) {
    UpdateGeometry();
    PlaceOnStay();
  }
  if (dirty & sdTrimShape) UpdateTrimShape();
  const float f = ChordFactor();
  if (dirty & sdApplyShape) {
    ApplyTrimShape();
    for (TSheet* sheet : {static_cast<TSheet*>(ForeSheetP), static_cast<TSheet*>(ForeSheetS)})
      if (sheet && sheet->PointCount() > 0) sheet->Point(0).Pos.x = static_cast<float>(ShapeBox.Min.x * f);
  }
  if (dirty & sdFlapping) AnimateFlapping(SimInfo);
  if ((dirty & sdScaleChord) && (dirty & sdApplyShape)) {
    const float depth = 1 / (f * f * f);
    for (TD3DMeshVertex& v : FrontVertices) v.Position.x *= f, v.Position.y *= depth;
    Dirty |= sdBackSide;
  }
  if (dirty & (sdGeometry | sdTrimShape)) InvalidateBounds();
}
