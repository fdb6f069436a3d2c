/*
 * Places a sail on the headstay, binds its fore sheets and measures its stowed shape. RollerJib
 * decides the path: a roller jib takes its clew height from the shape vertices and is measured
 * with the cloth ahead of the luff flattened, any other jib is measured as folded. Measuring a
 * roller jib writes to ShapeVertices and may move ClewVertex.
 */
#include "boat/jibs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/stays_sheets.h"
#include "platform/core/typinfo.h"

static const TPropList* JibProps() {
  static const TPropList list{
      Prop::Bool("RollerJib", &TJib::RollerJib, &TJib::SetRollerJib, false),
      Prop::Float("StartScaleRz", &TJib::StartScaleRz, &TJib::StartScaleRz).Measures(quAngle),
      Prop::Float("MinScaleFactor", &TJib::MinScaleFactor, &TJib::MinScaleFactor).Measures(quFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJib, TForeSail, &JibProps)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr float kBigZ = 2147483648.0f;
}  // namespace

TJib::TJib(TComponent* AOwner) : TForeSail(AOwner) {
  SideNetMask = 0x100;
  NetMask = 0x80;
}

TJib::~TJib() { DestroyTree(); }

void TJib::SetRollerJib(bool Value) {
  FRollerJib = Value;
  // Set together with the flag; changing FRollerJib elsewhere would leave HoistVertical behind.
  HoistVertical = !Value;
}

void TJib::Notification(TComponent* AComponent, TOperation Operation) {
  TForeSail::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Drops the link to a sheet being removed, so no pointer outlives its component.
  if (AComponent == static_cast<TComponent*>(ForeSheetP)) ForeSheetP = nullptr;
  if (AComponent == static_cast<TComponent*>(ForeSheetS)) ForeSheetS = nullptr;
}

void TJib::AddForesheet(TSheet* Sheet) { BindSheetOfSide(Sheet, ForeSheetP, ForeSheetS, this, "TJib.AddForesheet"); }

TSheet* TJib::PortSheet() const { return ForeSheetP; }
TSheet* TJib::StarboardSheet() const { return ForeSheetS; }

bool TJib::GetTack(TCoord3DDbl& P, float& Lean) {
  TBoatFrames* c = Container();
  THeadstay* stay = c ? c->Headstay() : nullptr;
  if (!stay) return false;
  stay->GetJibOrigin(P, Lean);
  return true;
}

// π/6 gives 0.5. Past π/2 the sine falls again and the formula would rise, hence the cut to 0.
float TJib::ShapeForBoom(double B) const { return B < kPi / 2 ? static_cast<float>(1 - std::sin(B)) : 0.0f; }

void TJib::UpdateDerivedParams() {
  TForeSail::UpdateDerivedParams();
  if (!FRollerJib || ShapeVertices.empty()) return;
  // The clew is the vertex with the smallest x; on a tie the higher index stays.
  size_t best = ShapeVertices.size() - 1;
  for (size_t i = ShapeVertices.size(); i-- > 0;)
    if (ShapeVertices[i].Base.x < ShapeVertices[best].Base.x) best = i;
  ClewHeight = ShapeVertices[best].Base.z;
}

void TJib::MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) {
  if (!FRollerJib) {
    float maxX = 0;
    MeasureFolded(MinX, MaxAbsY, MaxZ, MinZ, maxX);
    return;
  }
  // Rolled up: the cloth ahead of the luff lies on the stay.
  MinX = MaxAbsY = MaxZ = 0;
  MinZ = kBigZ;
  for (size_t i = ShapeVertices.size(); i-- > 0;) {
    TSailShapeVertex& v = ShapeVertices[i];
    v.Reefed = 0;
    // A vertex at (0.4, 0.1, 3) becomes (0, 0, 3) and counts as reefed. Its height then stays out
    // of MaxZ and MinZ, which take only vertices with x below 0.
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
  // No vertex lies behind the luff, so the start value must not get out as a height.
  if (MinZ == kBigZ) MinZ = 0;
}
