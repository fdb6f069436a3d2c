#include "boat/fore_sails.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/stays_sheets.h"

KV_IMPLEMENT_CLASS(TForeSail, TSail)

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
constexpr float kBigZ = 2147483648.0f;
}  // namespace

TForeSail::TForeSail(TComponent* AOwner) : TSail(AOwner) {
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlClamp, -2.8274334f, 2.8274334f, 2);
  Cd0 = 0.006f;
  Cl90 = 0;
  ARCorrection = 1.6f;
  HoistVertical = true;
}

TForeSail::~TForeSail() { DestroyTree(); }

TBoatFrames* TForeSail::Container() const {
  for (TDXComponent* p = Parent(); p; p = p->Parent())
    if (auto* c = DynamicCast<TBoatFrames>(p)) return c;
  return nullptr;
}

double TForeSail::BoomRz() const {
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  return boom ? boom->Rz() : 0;
}

void TForeSail::RaisedChanged() {
  TSail::RaisedChanged();
  UnbindSheets();
  if (!Raised()) return;
  TBoatFrames* c = Container();
  if (!c) return;
  for (int32_t i = c->GetSheetCount() - 1; i >= 0; --i) BindSheet(c->GetSheet(i));
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  TCoord3DDbl p;
  float lean = 0;
  if (boom && GetTack(p, lean)) {
    boom->SetPosition(p);
    boom->SetRy(lean);
  }
}

void TForeSail::StartSimulation(const TSimInfo& SimInfo) {
  Scaling = PrevScaling = false;
  TSail::StartSimulation(SimInfo);
}

void TForeSail::PreSimulate() {
  TSail::PreSimulate();
  PrevScaling = Scaling;
}

float TForeSail::ChordFactor() const {
  if (!Scaling || StartScaleRz == 0) return 1;
  const double b = std::fabs(BoomRz());
  const double m = std::clamp(double(MinScaleFactor), 0.0, 0.9);
  return static_cast<float>(1 - m * (StartScaleRz - b) / StartScaleRz);
}

void TForeSail::Simulate(const TSimInfo& SimInfo) {
  // The trim follows the boom.
  const double rz = BoomRz();
  SetShape(ShapeForBoom(std::fabs(rz)));
  Scaling = -StartScaleRz < rz && rz < StartScaleRz;
  if (Scaling)
    Dirty |= sdApplyShape | ScaleBit();
  else if (PrevScaling)
    Dirty |= sdApplyShape;
  TSail::Simulate(SimInfo);
}

void TForeSail::MeasureFolded(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ, float& MaxX) {
  MinX = MaxAbsY = MaxZ = MaxX = 0;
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

void TForeSail::PlaceOnRig() {
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  TCoord3DDbl p;
  float lean = 0;
  if (!boom || !GetTack(p, lean)) return;
  p.x += ClewHeight * std::sin(lean);
  p.z += ClewHeight * std::cos(lean);
  boom->SetPosition(p);
  if (LeansBoom()) boom->SetRy(lean);
  SetPosition({0, 0, -ClewHeight});
}

void TForeSail::UpdateShape(const TSimInfo& SimInfo) {
  const uint16_t dirty = Dirty;
  if (dirty & sdGeometry) {
    UpdateGeometry();
    PlaceOnRig();
  }
  if (dirty & sdTrimShape) UpdateTrimShape();
  const float f = ChordFactor();
  if (dirty & sdApplyShape) {
    ApplyTrimShape();
    for (TSheet* sheet : {PortSheet(), StarboardSheet()})
      if (sheet && sheet->PointCount() > 0) sheet->Point(0).Pos.x = static_cast<float>(ShapeBox.Min.x * f);
  }
  if (dirty & sdFlapping) AnimateSailFlapping(SimInfo);
  if ((dirty & ScaleBit()) && (dirty & sdApplyShape)) {
    const float depth = 1 / (f * f * f);
    for (TD3DMeshVertex& v : FrontVertices) v.Position.x *= f, v.Position.y *= depth;
    Dirty |= sdBackSide;
  }
  if (dirty & (sdGeometry | sdTrimShape)) InvalidateBounds();
}
