#include "boat/stays_sheets.h"

#include <algorithm>
#include "platform/core/typinfo.h"
#include <cmath>

#include "foundation/angles.h"
#include "foundation/matrices.h"

static const TPropList* HeadstayProps() {
  static const TPropList list{
      Prop::Float("JibOrigin", &THeadstay::JibOrigin, &THeadstay::JibOrigin).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(THeadstay, TRope, &HeadstayProps)

static const TPropList* SheetProps() {
  static const TPropList list{
      Prop::Integer("HandIndex", &TSheet::HandIndex, &TSheet::HandIndex, 0).Measures(quNumber),
      Prop::Float("MaxPullForce", &TSheet::MaxPullForce, &TSheet::MaxPullForce, 500.0L).Measures(quNumber),
      Prop::Integer("PullyIndex", &TSheet::PullyIndex, &TSheet::PullyIndex, 0).Measures(quNumber),
      Prop::Float("VServoMax", &TSheet::VServoMax, &TSheet::VServoMax, 0.75L).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TSheet, TRope, &SheetProps)
KV_IMPLEMENT_CLASS(TMainsheet, TSheet)
KV_IMPLEMENT_CLASS(TForeSheetP, TSheet)
KV_IMPLEMENT_CLASS(TForeSheetS, TSheet)
KV_IMPLEMENT_CLASS(TGenSheetP, TSheet)
KV_IMPLEMENT_CLASS(TGenSheetS, TSheet)
KV_IMPLEMENT_CLASS(TSpinSheetP, TSheet)
KV_IMPLEMENT_CLASS(TSpinSheetS, TSheet)

// ---------------------------------------------------------------- headstay

void THeadstay::GetJibOrigin(TCoord3DDbl& Point, float& Rake) {
  Point = {0, 0, 0};
  Rake = 0;
  if (PointCount() < 2) return;
  TD3DMatrixDbl inverse;
  if (auto* parent = DynamicCast<TD3DFrame>(Parent()))
    parent->GetInverseWorldMatrix(inverse);
  else
    IdentityMatrix(inverse);
  TCoord3DDbl p[2];
  for (int i = 0; i < 2; ++i) {
    TRopePoint& rp = this->Point(i);
    TCoord3DDbl world{rp.Pos.x, rp.Pos.y, rp.Pos.z};
    if (TD3DFrame* f = rp.Frame()) {
      TD3DMatrixDbl w;
      f->GetWorldMatrix(w);
      Multiply4Fast(world, TCoord3DDbl{rp.Pos.x, rp.Pos.y, rp.Pos.z}, w);
    }
    Multiply4Fast(p[i], world, inverse);
  }
  if (p[0].z > p[1].z) std::swap(p[0], p[1]);
  const TCoord3DDbl d{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
  const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const double k = len > 0 ? JibOrigin / len : 0;
  Point = {p[0].x + d.x * k, p[0].y + d.y * k, p[0].z + d.z * k};
  Rake = static_cast<float>(SafeArcTan2(d.x, d.z));
}

// ---------------------------------------------------------------- sheet

TSheet::TSheet(TComponent* AOwner) : TRope(AOwner) { SetRopeOptions({roForceFeedback}); }

void TSheet::BindPoints() {
  FHandPoint = HandIndex >= 0 && HandIndex < PointCount() ? &Point(HandIndex) : nullptr;
  FPulleyPoint = PullyIndex >= 0 && PullyIndex < PointCount() ? &Point(PullyIndex) : nullptr;
}

void TSheet::StartSimulation(const TSimInfo& SimInfo) {
  TRope::StartSimulation(SimInfo);
  BindPoints();
}

void TSheet::StopSimulation() {
  TRope::StopSimulation();
  FHandPoint = FPulleyPoint = nullptr;
}

void TSheet::SetPullState(uint8_t Value) {
  if (Value == FPullState) return;
  FPullState = Value;
  if (FHandPoint) FHandPoint->Fixed = Value != psReleased;
  if (FPulleyPoint) FPulleyPoint->Fixed = Value == psCleated;
}

float TSheet::SailRun() const {
  if (PointCount() == 0) return 0;
  const TRopePoint* end = FPullState == psCleated ? FPulleyPoint : FHandPoint;
  if (!end) return 0;
  return end->Len - Point(0).Len;
}

float TSheet::Tension() const { return PointCount() > 0 ? Point(0).Tension : 0; }

float TSheet::Trim(float Delta) {
  if (FPullState == psReleased || !FHandPoint || PointCount() == 0 || !std::isfinite(Delta)) return 0;
  const int first = FPullState == psCleated && FPulleyPoint ? std::min(PullyIndex, HandIndex) : HandIndex;
  // The run from the sail keeps its shortest length; the hand stays on the
  // rope.
  float last = 0;
  for (int i = first; i < PointCount(); ++i) last = std::max(last, Point(i).Len);
  const float lo = kMinSheetRun - SailRun();
  const float hi = RopeLength() - last;
  const float d = std::clamp(Delta, std::min(lo, 0.0f), std::max(hi, 0.0f));
  if (d == 0) return 0;
  for (int i = first; i < PointCount(); ++i) Point(i).Len += d;
  return d;
}

float TSheet::TrimmedAngle() const {
  if (PointCount() == 0 || !Point(0).Frame()) return 0;
  return static_cast<float>(Point(0).Frame()->Rz());
}

void TSheet::AbsoluteLimit(bool& TooFar, bool& TooClose, float Target, float Margin) const {
  const float r = TrimmedAngle();
  TooFar = std::fabs(r) > std::fabs(Target) + Margin;
  TooClose = std::fabs(r) < std::fabs(Target) - Margin;
}

void TSheet::PortLimit(bool& TooFar, bool& TooClose, float Target, float Margin) const {
  if (!ForceFeedback()) return AbsoluteLimit(TooFar, TooClose, Target, Margin);
  const float r = TrimmedAngle(), t = Target;
  TooFar = t > 0 && (r > t + Margin || r < 0);
  TooClose = r < t - Margin || t < 0;
}

void TSheet::StarboardLimit(bool& TooFar, bool& TooClose, float Target, float Margin, bool QuietWithoutFeedback) const {
  if (!ForceFeedback()) {
    if (!QuietWithoutFeedback) return AbsoluteLimit(TooFar, TooClose, Target, Margin);
    TooFar = TooClose = false;
    return;
  }
  const float r = TrimmedAngle(), t = Target;
  TooFar = t < 0 && (r < t - Margin || r > 0);
  TooClose = r > t + Margin || t > 0;
}

void TMainsheet::TestLimit(bool& TooFar, bool& TooClose, float Target) {
  AbsoluteLimit(TooFar, TooClose, Target, 0.05f);
}
void TForeSheetP::TestLimit(bool& TooFar, bool& TooClose, float Target) { PortLimit(TooFar, TooClose, Target, 0.05f); }
void TForeSheetS::TestLimit(bool& TooFar, bool& TooClose, float Target) {
  StarboardLimit(TooFar, TooClose, Target, 0.05f, true);
}
void TGenSheetP::TestLimit(bool& TooFar, bool& TooClose, float Target) { PortLimit(TooFar, TooClose, Target, 0.05f); }
void TGenSheetS::TestLimit(bool& TooFar, bool& TooClose, float Target) {
  StarboardLimit(TooFar, TooClose, Target, 0.05f, true);
}

namespace {
float SpinAngle(const TSheet& Sheet) {
  if (Sheet.PointCount() == 0 || !Sheet.Point(0).Frame()) return 0;
  TD3DFrame* f = Sheet.Point(0).Frame();
  double r = f->Rz();
  if (TD3DFrame* parent = f->ParentFrame()) r += parent->Rz();
  return static_cast<float>(r);
}
}  // namespace

float TSpinSheetP::TrimmedAngle() const { return SpinAngle(*this); }
float TSpinSheetS::TrimmedAngle() const { return SpinAngle(*this); }
void TSpinSheetP::TestLimit(bool& TooFar, bool& TooClose, float Target) {
  PortLimit(TooFar, TooClose, Target, 0.025f);
}
void TSpinSheetS::TestLimit(bool& TooFar, bool& TooClose, float Target) {
  StarboardLimit(TooFar, TooClose, Target, 0.025f, false);
}
