/*
 * Fits the sail to its hoist and keeps a child gaff in line with it. InsertDXComponent and
 * RemoveDXComponent maintain the single FGaff pointer that the other steps test; with no gaff,
 * hoisting falls back to the base class. UpdateDerivedParams takes the gaff's length from the base
 * shape, ApplyHoist uses it to place jaw and cloth, and MeasureSetSail then folds and measures the
 * hoisted vertices, so they depend on that order. UpdateShape works on the front vertices: trim,
 * flapping, shroud contact, and the gaff last.
 */
#include "boat/main_sails.h"

#include <algorithm>
#include "platform/core/typinfo.h"
#include <cmath>
#include <numbers>
#include <string>

#include "engine3d/input/input_controllers.h"
#include "foundation/angles.h"
#include "foundation/plane_geometry.h"

// The defaults for CdAero and NrOfFaces repeat values the constructor sets, so change both places
// together.
static const TPropList* GaffProps() {
  static const TPropList list{
      Prop::Float("CdAero", &TGaff::CdAero, &TGaff::SetCdAero, 1.0L).Measures(quForceCoefficient),
      Prop::Integer("DiffuseColor", &TGaff::DiffuseColor, &TGaff::SetDiffuseColor, 0xFFFFFFFFLL).Measures(quNumber),
      Prop::Integer("SpecularColor", &TGaff::SpecularColor, &TGaff::SetSpecularColor, 0xFFFFFFFFLL).Measures(quNumber),
      Prop::Float("SpecularPower", &TGaff::SpecularPower, &TGaff::SetSpecularPower, 25.0L).Measures(quFactor),
      Prop::Float("RadiusBottom1", &TGaff::RadiusBottom1, &TGaff::SetRadiusBottom1, 0.075L).Measures(quRadius),
      Prop::Float("RadiusBottom2", &TGaff::RadiusBottom2, &TGaff::SetRadiusBottom2, 0.075L).Measures(quRadius),
      Prop::Float("RadiusTop1", &TGaff::RadiusTop1, &TGaff::SetRadiusTop1, 0.05L).Measures(quRadius),
      Prop::Float("RadiusTop2", &TGaff::RadiusTop2, &TGaff::SetRadiusTop2, 0.05L).Measures(quRadius),
      Prop::Float("BottomZ", &TGaff::BottomZ, &TGaff::SetBottomZ).Measures(quPosition),
      Prop::Float("MaxZ", &TGaff::MaxZ, &TGaff::MaxZ).Measures(quPosition),
      Prop::Integer("NrOfFaces", &TGaff::NrOfFaces, &TGaff::SetNrOfFaces, 4).Measures(quCount),
      Prop::Integer("NrOfSegments", &TGaff::NrOfSegments, &TGaff::SetNrOfSegments, 1).Measures(quCount),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TGaff, TEllipticBeam, &GaffProps)

static const TPropList* MainSailProps() {
  // These are plain fields without setters; ShroudContact reads them afresh on each UpdateShape,
  // so an edit needs no dirty flag.
  static const TPropList list{
      Prop::Float("A0", &TMainSail::A0, &TMainSail::A0).Measures(quPosition),
      Prop::Float("A1", &TMainSail::A1, &TMainSail::A1).Measures(quPosition),
      Prop::Float("H1", &TMainSail::H1, &TMainSail::H1).Measures(quPosition),
      Prop::Float("H2", &TMainSail::H2, &TMainSail::H2).Measures(quPosition),
      Prop::Float("SpreaderRz", &TMainSail::SpreaderRz, &TMainSail::SpreaderRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TMainSail, TSail, &MainSailProps)

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
}  // namespace

// ---------------------------------------------------------------- gaff

TGaff::TGaff(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamCG);
  DefineRotation(raZ, rlClamp, -kHalfPi, kHalfPi, 2);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  SetBottomZ(0);
  SetCapEnd(true);
  SetAxis(baMinusX);
  SetCdAero(1.0f);
  SetNrOfFaces(4);
  SetAeroPointCount(2);
}

// ---------------------------------------------------------------- main sail

TMainSail::TMainSail(TComponent* AOwner) : TSail(AOwner) {
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  Cd0 = 0.007f;
  Cl90 = 0.06f;
  ARCorrection = 1.6f;
  HoistVertical = true;
  SideNetMask = 0x40;
  NetMask = 0x20;
  FCurveController = std::make_unique<TDIControllerRel>();
  FCurveController->SetEnabled(true);
  // The controller calls back into this sail, which also owns it, so the callback cannot outlive
  // its target.
  FCurveController->OnChange = MakeDelegate<&TMainSail::CurveChange>(this);
}

// Called here, while the object is still a TMainSail, so that virtual calls made during the
// teardown still reach this class's overrides.
TMainSail::~TMainSail() { DestroyTree(); }

void TMainSail::CurveChange(TObject* Sender, float Delta) {
  (void)Sender;
  // The controller reports a change, not a setting, so successive inputs add up.
  SetShape(Shape() + Delta);
}

void TMainSail::InsertDXComponent(TDXComponent* Child) {
  // Noted before the base call changes the parent: inserting a gaff that is already a child must
  // not count as a second one.
  const bool fresh = Child && Child->Parent() != this;
  TSail::InsertDXComponent(Child);
  if (!fresh || Child->Parent() != this) return;
  if (auto* gaff = DynamicCast<TGaff>(Child)) {
    if (FGaff)
      throw ED3DFrameError("TMainsail.InsertFrame: The mainsail already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FGaff = gaff;
  }
}

void TMainSail::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FGaff) FGaff = nullptr;
  TSail::RemoveDXComponent(Child);
}

void TMainSail::UpdateDerivedParams() {
  TSail::UpdateDerivedParams();
  if (!FGaff || HeadVertex < 0) return;
  const TCoord3D head = ShapeVertices[static_cast<size_t>(HeadVertex)].Base;
  const double dz = head.z - FGaff->MaxZ;
  // Distance from jaw to head, which ApplyHoist later divides by. With the head at x = -3, z = 10
  // and MaxZ = 6 it is sqrt(9 + 16) = 5.
  FGaff->SetTopZ(static_cast<float>(std::sqrt(double(head.x) * head.x + dz * dz)));
  FGaff->SetRy(-SafeArcTan2(-double(head.x), MeshBox.Max.z - FGaff->MaxZ));
}

void TMainSail::ApplyHoist() {
  if (!FGaff) return TSail::ApplyHoist();
  // The jaw sinks by the part of the sail's height not hoisted. With MaxZ 6 and a sail 10 high,
  // Hoist 0.7 leaves it at 3, and at 0.4 it reaches the boom.
  const double zJaw = FGaff->MaxZ - (1 - double(Hoist)) * MeshBox.Max.z;
  if (zJaw > 0) {
    FGaff->SetPositionZ(zJaw);
    // Clears the tilt left from a lower hoist.
    SetRy(0);
    TSail::ApplyHoist();
    return;
  }
  // The jaw on the boom: the gaff and the sail tilt instead of sinking.
  FGaff->SetPositionZ(0);
  // Shifts the cloth down by the full jaw height, so that the jaw lies at the sail's origin and
  // the tilt turns about it.
  for (TSailShapeVertex& v : ShapeVertices) {
    v.Hoisted = v.Base;
    v.Hoisted.z -= FGaff->MaxZ;
  }
  // Height of the head above the boom. In the same example it is 4 when the jaw touches down at
  // Hoist 0.4 and 2 at Hoist 0.2, so the head passes from sinking to tilting without a jump.
  const double d = std::min(double(Hoist) * MeshBox.Max.z, MeshBox.Max.z - FGaff->MaxZ);
  if (d > 0 && HeadVertex >= 0 && FGaff->TopZ() > 0) {
    const TCoord3D head = ShapeVertices[static_cast<size_t>(HeadVertex)].Hoisted;
    FGaff->SetRy(-SafeArcTan2(-double(head.x), FGaff->Position().z - head.z));
    // Makes the sail's and the gaff's angles add up to the gaff's slope above the boom: asin(2 /
    // 5), about 0.41 rad, at Hoist 0.2. The clamp keeps rounding from taking asin out of its
    // range.
    SetRy(std::asin(std::clamp(d / FGaff->TopZ(), -1.0, 1.0)) - FGaff->Ry());
  } else {
    // With no height left the two angles cancel.
    SetRy(-FGaff->Ry());
  }
}

void TMainSail::MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) {
  // The foot line along the boom, tilted with the sail when the gaff lies
  // on the boom.
  TCoord2D p0{0, 0.01f}, p1{1, 0.01f};
  const float ry = static_cast<float>(Ry());
  // Relies on the gaff height and tilt that ApplyHoist has just set.
  if (FGaff && FGaff->Position().z <= 0)
    p1 = {std::cos(ry) - 0.01f * std::sin(ry), std::sin(ry) + 0.01f * std::cos(ry)};
  // The clew: the aftmost crossing of a triangle edge with the foot line.
  float clew = 0;
  bool found = false;
  for (size_t t = 0; t + 2 < FrontIndices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      const TCoord3D& a = ShapeVertices[FrontIndices[t + e]].Hoisted;
      const TCoord3D& b = ShapeVertices[FrontIndices[t + (e + 1) % 3]].Hoisted;
      TCoord2D r{};
      const TCoord2D A{a.x, a.z}, B{b.x, b.z};
      // The intersection is that of endless lines, so the rectangle test drops crossings beyond
      // the edge's ends.
      if (!LineIntersection2D(A, B, p0, p1, r) || !PointInRect2D(A, B, r)) continue;
      if (!found || r.x < clew) clew = r.x, found = true;
    }
  const float cosRy = std::cos(ry);
  // Turns the horizontal distance into one along the tilted foot line: -3 at 0.5 rad becomes about
  // -3.42.
  const float clewX = cosRy != 0 ? clew / cosRy : clew;
  MinX = MaxAbsY = MaxZ = MinZ = 0;
  for (size_t i = 0; i < ShapeVertices.size(); ++i) {
    TSailShapeVertex& v = ShapeVertices[i];
    // Folding comes first, so the extents below describe the cloth as it lies after reefing. They
    // start from 0 and therefore include the origin.
    FoldOntoLine(p0, p1, v, clewX, Hoist < 1);
    const TCoord3D& h = v.Hoisted;
    if (h.x < MinX) MinX = h.x, ClewVertex = static_cast<int32_t>(i);
    MaxAbsY = std::max(MaxAbsY, std::fabs(h.y));
    MaxZ = std::max(MaxZ, h.z);
    MinZ = std::min(MinZ, h.z);
  }
}

void TMainSail::ShroudContact() {
  if ((H1 == 0 && H2 == 0) || Hoist <= 0.01f) return;
  auto* boom = DynamicCast<TD3DFrame>(Parent());
  const double boomRz = boom ? boom->Rz() : 0;
  // The side limit narrows as the boom swings out, and is zero once boom and spreader angles
  // together reach a quarter turn.
  const double k = std::tan(std::max(kHalfPi - SpreaderRz - std::fabs(boomRz), 0.0));
  for (TD3DMeshVertex& v : FrontVertices) {
    const double x = v.Position.x, z = v.Position.z;
    double xl;
    if (H1 != 0 && z < H1) {
      // Aft is negative x. With A0 = 0.2, A1 = 1 and H1 = 5, the line at z = 2.5 lies at x = -0.6,
      // and only cloth forward of it is held back.
      xl = -(z * (A1 - A0) / H1 + A0);
    } else if (H2 != 0 && z > H1) {
      const double inv = H2 == H1 ? 0 : 1 / (double(H2) - H1);
      xl = -(1 - (z - H1) * inv) * A1;
    } else {
      continue;
    }
    if (!(x > xl)) continue;
    const float s = v.Normal.y > 0 ? 1.0f : -1.0f;
    bool moved = false;
    if (boomRz > 0) {
      if (v.Position.y < x * k) v.Position.y = static_cast<float>(x * k), moved = true;
    } else {
      if (v.Position.y > -x * k) v.Position.y = static_cast<float>(-x * k), moved = true;
    }
    if (moved) {
      // Pressed cloth lies flat, facing the side it faced before.
      v.Normal = {0, s, 0};
      Dirty |= sdBackSide | sdKeepApply;
    }
  }
}

void TMainSail::UpdateShape(const TSimInfo& SimInfo) {
  // A copy, so flags raised during this pass do not switch on later steps of it.
  const uint16_t dirty = Dirty;
  if (dirty & sdGeometry) UpdateGeometry();
  if (dirty & sdTrimShape) UpdateTrimShape();
  if (dirty & sdApplyShape) ApplyTrimShape();
  if (dirty & sdFlapping) AnimateFlapping(SimInfo);
  // Runs whatever the flags say, since the boom can swing without the sail's shape changing.
  ShroudContact();
  // Comes after the contact step, so the gaff follows the head where the shrouds left it.
  if (FGaff && (dirty & (sdApplyShape | sdFlapping)) && HeadVertex >= 0) {
    const TCoord3D& h = FrontVertices[static_cast<size_t>(HeadVertex)].Position;
    FGaff->SetRy(-SafeArcTan2(-double(h.x), FGaff->Position().z - h.z));
    FGaff->SetRz(SafeArcTan2(-double(h.x), -double(h.y)));
  }
  if (dirty & (sdGeometry | sdTrimShape)) InvalidateBounds();
}
