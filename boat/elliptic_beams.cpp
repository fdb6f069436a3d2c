/*
 * Turns a handful of published dimensions into a triangle mesh, a bounding box and a row of drag
 * slices, and keeps the three in step. Setters that change the shape end in UpdateDerivedParams,
 * which rebuilds everything from the stored fields; drag, colour and visibility setters touch only
 * what they affect. In a simulation StartSimulation places the slices in the world, PreSimulate
 * remembers those places, and CalcForces turns the wind at each slice into a force. Drawing needs
 * CreateBuffers before CreateStateBlocks, because the state block is recorded with the buffers and
 * RenderOpaque draws nothing without it.
 */
#include "boat/elliptic_beams.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/lit_state_blocks.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "foundation/boxes.h"
#include "foundation/colors.h"
#include "platform/core/typinfo.h"

// The list is a local static, built on the first call and alive until the program ends, so the
// returned pointer stays valid.
static const TPropList* EllipticBeamProps() {
  static const TPropList list{
      Prop::Bool("Virtual", &TEllipticBeam::Virtual, &TEllipticBeam::SetVirtual, false),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TEllipticBeam, TBoatFrame, &EllipticBeamProps)

static const TPropList* SpreaderProps() {
  // The defaults match what a new spreader holds: CdAero 1.3 is set in its constructor, while
  // Length 10, 5 faces and 1 segment come from the base class's fields.
  static const TPropList list{
      Prop::Float("CdAero", &TSpreader::CdAero, &TSpreader::SetCdAero, 1.3L).Measures(quForceCoefficient),
      Prop::Integer("DiffuseColor", &TSpreader::DiffuseColor, &TSpreader::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Integer("SpecularColor", &TSpreader::SpecularColor, &TSpreader::SetSpecularColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Float("SpecularPower", &TSpreader::SpecularPower, &TSpreader::SetSpecularPower, 25.0L).Measures(quFactor),
      Prop::Float("Rz", &TSpreader::Rz, &TSpreader::SetRz).Measures(quAngle),
      Prop::Float("Radius", &TSpreader::Radius, &TSpreader::SetRadius, 0.05L).Measures(quRadius),
      Prop::Float("Length", &TSpreader::Length, &TSpreader::SetLength, 10.0L).Measures(quLength),
      Prop::Integer("NrOfFaces", &TSpreader::NrOfFaces, &TSpreader::SetNrOfFaces, 5).Measures(quCount),
      Prop::Integer("NrOfSegments", &TSpreader::NrOfSegments, &TSpreader::SetNrOfSegments, 1).Measures(quCount),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TSpreader, TEllipticBeam, &SpreaderProps)

namespace {

// The vertex buffer is filled straight from TMeshBuilderVertex, so that struct has to keep this
// layout: position, then normal.
constexpr uint32_t kBeamFVF = D3DFVF_XYZ | D3DFVF_NORMAL;

// The turn that takes the beam's +z to Axis.
template <class V>
V TurnToAxis(const V& P, uint8_t Axis) {
  // Each case is a pure rotation, not a mirroring, so triangles keep their winding and normals
  // stay outward. For baPlusX the point (0, 0, 10) goes to (10, 0, 0) and (1, 0, 0) goes to (0, 0,
  // -1), which lays semi-axis 1 along the frame's z.
  switch (Axis) {
    case baPlusX: return {P.z, P.y, -P.x};
    case baPlusY: return {P.x, P.z, -P.y};
    case baMinusX: return {-P.z, P.y, P.x};
    case baMinusY: return {P.x, -P.z, P.y};
    case baMinusZ: return {-P.x, P.y, -P.z};
    default: return P;
  }
}

D3DCOLORVALUE ColorValue(uint32_t Color) {
  TD3DColorValue c;
  D3DColorToColorValue(Color, c);
  return {c.r, c.g, c.b, c.a};
}

}  // namespace

// ---------------------------------------------------------------- life

TEllipticBeam::TEllipticBeam(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfOpaque | rfManaged);
  // The material is filled here because the colour setters return early when given the value
  // already held, so writing a default would never reach it.
  FMaterial.Diffuse = FMaterial.Ambient = ColorValue(FDiffuseColor);
  FMaterial.Specular = ColorValue(FSpecularColor);
  FMaterial.Power = FSpecularPower;
  UpdateDerivedParams();
}

// Called in this body, DestroyTree runs while the buffers and the state block still exist and
// virtual calls still reach this class's overrides.
TEllipticBeam::~TEllipticBeam() { DestroyTree(); }

// ---------------------------------------------------------------- setters

void TEllipticBeam::SetCdAero(float Value) {
  if (Value == FCdAero) return;
  FCdAero = Value;
  BuildAeroPoints();
}

void TEllipticBeam::SetDiffuseColor(uint32_t Value) {
  if (Value == FDiffuseColor) return;
  FDiffuseColor = Value;
  FMaterial.Diffuse = FMaterial.Ambient = ColorValue(Value);
  // The recorded block was made with the old material, so it is recorded anew. Without a block the
  // colour just waits in FMaterial for CreateStateBlocks.
  if (FStateBlock) RecordStateBlock();
}

void TEllipticBeam::SetSpecularColor(uint32_t Value) {
  if (Value == FSpecularColor) return;
  FSpecularColor = Value;
  FMaterial.Specular = ColorValue(Value);
  if (FStateBlock) RecordStateBlock();
}

void TEllipticBeam::SetSpecularPower(float Value) {
  if (Value == FSpecularPower) return;
  FSpecularPower = Value;
  FMaterial.Power = Value;
  if (FStateBlock) RecordStateBlock();
}

void TEllipticBeam::SetVirtual(bool Value) {
  if (Value == FVirtual) return;
  FVirtual = Value;
  UpdateRenderFlags();
  UpdateDerivedParams();
}

// Hiding changes only the drawing: mesh, slices and drag stay, since CalcForces does not look at
// FHidden.
void TEllipticBeam::SetHidden(bool Value) {
  if (Value == FHidden) return;
  FHidden = Value;
  UpdateRenderFlags();
}

void TEllipticBeam::UpdateRenderFlags() {
  const uint8_t flags = RenderFlags();
  // Both reasons are weighed together, so clearing Virtual on a hidden beam does not make it
  // visible. The other flags, such as rfManaged, are kept.
  SetRenderFlags(uint8_t(FVirtual || FHidden ? flags & ~rfOpaque : flags | rfOpaque));
}

void TEllipticBeam::SetAeroPointCount(int32_t Value) {
  // Clamped before the comparison, so -3 on a beam with 0 slices changes nothing, and the count
  // can later be cast to size_t.
  Value = std::max(Value, 0);
  if (Value == FAeroPointCount) return;
  FAeroPointCount = Value;
  BuildAeroPoints();
}

void TEllipticBeam::SetNrOfFaces(int32_t Value) { SetGeometry(FNrOfFaces, std::max(Value, 1)); }
void TEllipticBeam::SetNrOfSegments(int32_t Value) { SetGeometry(FNrOfSegments, std::max(Value, 1)); }

void TEllipticBeam::SetAxis(uint8_t Value) {
  // The check comes before the store: a refused 6 leaves the former axis and mesh as they were.
  if (Value > baMinusZ)
    throw ED3DFrameError("TEllipticBeam.SetAxis: The axis " + std::to_string(Value) +
                         " is not one of 0 to 5 (+x, +y, +z, -x, -y, -z).");
  SetGeometry(FAxis, Value);
}

void TEllipticBeam::SetRadii(float Bottom1, float Bottom2, float Top1, float Top2) {
  if (Bottom1 == FRadiusBottom1 && Bottom2 == FRadiusBottom2 && Top1 == FRadiusTop1 && Top2 == FRadiusTop2) return;
  FRadiusBottom1 = Bottom1, FRadiusBottom2 = Bottom2, FRadiusTop1 = Top1, FRadiusTop2 = Top2;
  UpdateDerivedParams();
}

// ---------------------------------------------------------------- derived

void TEllipticBeam::UpdateDerivedParams() {
  TBoatFrame::UpdateDerivedParams();
  // The mesh comes first, because both the box given out by GetLocalBox and the renewed device
  // buffers are taken from it.
  BuildMesh();
  BuildAeroPoints();
  InvalidateBounds();
  RenewDeviceObjects();
}

void TEllipticBeam::BuildMesh() {
  FVertices.clear();
  FIndices.clear();
  FTriangleCount = 0;
  FMeshBox = {};
  // The mesh was cleared above, so a beam that turns virtual also loses its old vertices, box and
  // triangle count.
  if (FVirtual) return;
  CreateEllipticTubeMesh(FNrOfFaces, FNrOfSegments, FCapStart, FBottomZ, FTopZ, FRadiusBottom1, FRadiusBottom2,
                         FRadiusTop1, FRadiusTop2, FCapEnd, FCorner, FVertices, FIndices, FMeshBox);
  // Every generated triangle is drawn, the caps' too.
  FTriangleCount = static_cast<int32_t>(FIndices.size() / 3);
  if (FAxis == baPlusZ) return;
  for (TMeshBuilderVertex& v : FVertices) {
    v.Position = TurnToAxis(v.Position, FAxis);
    v.Normal = TurnToAxis(v.Normal, FAxis);
  }
  // A turn can reverse an axis, so the corners are sorted again. Under baMinusZ a z range of 0 to
  // 10 turns into 0 and -10, which must be stored as -10 to 0.
  const TCoord3DDbl lo = TurnToAxis(FMeshBox.Min, FAxis), hi = TurnToAxis(FMeshBox.Max, FAxis);
  FMeshBox.Min = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
  FMeshBox.Max = {std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
}

void TEllipticBeam::BuildAeroPoints() {
  FAeroPoints.clear();
  const int32_t n = FVirtual ? 0 : FAeroPointCount;
  const double length = double(FTopZ) - FBottomZ;
  // A beam of no length has no slices instead of 0/0.
  if (n == 0 || length == 0) return;
  // Signed like the length. With BottomZ 10, TopZ 0 and 4 slices dz is -2.5, the first z is -1.25
  // and the slice sits at 8.75; z / length stays positive, so the taper still runs from the bottom
  // radii to the top ones.
  const double dz = length / n;
  const double half = 0.5 * FCdAero * AirDensity;
  const bool negative = FAxis >= baMinusX;
  FAeroPoints.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    TBeamAeroPoint& p = FAeroPoints[static_cast<size_t>(i)];
    // Each slice is measured at its middle, which is exact for a linear taper whatever the count.
    // From 0.075 to 0.05 m over 10 m, 4 slices have radii 0.071875, 0.065625, 0.059375 and
    // 0.053125; twice their sum of 0.25 times 2.5 m gives 1.25 m², the whole area facing the flow.
    const double z = (i + 0.5) * dz;
    const double r1 = FRadiusBottom1 - z * (double(FRadiusBottom1) - FRadiusTop1) / length;
    const double r2 = FRadiusBottom2 - z * (double(FRadiusBottom2) - FRadiusTop2) / length;
    // The magnitude of dz: a beam running from top to bottom drags alike.
    const float f1 = static_cast<float>(half * 2 * r1 * std::fabs(dz));
    const float f2 = static_cast<float>(half * 2 * r2 * std::fabs(dz));
    const double along = negative ? -(FBottomZ + z) : FBottomZ + z;
    // Axis % 3 pairs each direction with its opposite, as 0 and 3 both run along x; only the sign
    // of the position differs. The factor along the beam keeps its 0. Along x, semi-axis 1 lies on
    // z, so a flow along y meets f1 and one along z meets f2.
    switch (FAxis % 3) {
      case 0:
        p.LocalPoint = {along, 0, 0};
        p.DragFactors[1] = f1, p.DragFactors[2] = f2;
        break;
      case 1:
        p.LocalPoint = {0, along, 0};
        p.DragFactors[0] = f2, p.DragFactors[2] = f1;
        break;
      default:
        p.LocalPoint = {0, 0, along};
        p.DragFactors[0] = f2, p.DragFactors[1] = f1;
        break;
    }
  }
}

void TEllipticBeam::GetLocalBox(TBox3DDbl& Box) {
  TBoatFrame::GetLocalBox(Box);
  // Without vertices the mesh box is only its reset value and says nothing of the beam's extent,
  // so it is left out.
  if (!FVertices.empty()) UnionBox(Box, FMeshBox);
}

// ---------------------------------------------------------------- simulation

void TEllipticBeam::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  // The weather may have changed the air density since the last rebuild.
  BuildAeroPoints();
  TD3DMatrixDbl W;
  GetWorldMatrix(W);
  // The rebuild above replaced the slices, so their world places are set after it. Both points
  // start equal, so no movement is seen before the first step.
  for (TBeamAeroPoint& p : FAeroPoints) {
    Multiply4Fast(p.WorldPoint, p.LocalPoint, W);
    p.PrevWorldPoint = p.WorldPoint;
  }
}

void TEllipticBeam::PreSimulate() {
  TBoatFrame::PreSimulate();
  // Has to run before the step's CalcForces, which hands both points on so that the beam's own
  // motion counts as wind.
  for (TBeamAeroPoint& p : FAeroPoints) p.PrevWorldPoint = p.WorldPoint;
}

void TEllipticBeam::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  for (TBeamAeroPoint& p : FAeroPoints) {
    TCoord3D w;
    const TCoord3D local{static_cast<float>(p.LocalPoint.x), static_cast<float>(p.LocalPoint.y),
                         static_cast<float>(p.LocalPoint.z)};
    WindAtFramePoint(SimInfo, *this, local, w, p.WorldPoint, p.PrevWorldPoint);
    // Speed times its magnitude gives the square but keeps the sign: -10 m/s yields -100 times the
    // factor, a push along the wind. Each axis is squared on its own.
    AddForceAtPoint({p.DragFactors[0] * double(w.x) * std::fabs(double(w.x)),
                     p.DragFactors[1] * double(w.y) * std::fabs(double(w.y)),
                     p.DragFactors[2] * double(w.z) * std::fabs(double(w.z))},
                    p.LocalPoint);
  }
}

// ---------------------------------------------------------------- device

void TEllipticBeam::CreateBuffers() {
  TBoatFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d || FVirtual || FVertices.empty() || FIndices.empty()) return;
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferStaticFromData(
      kBeamFVF, static_cast<int32_t>(FVertices.size()), sizeof(TMeshBuilderVertex), FVertices.data());
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
      D3DFMT_INDEX16, static_cast<int32_t>(FIndices.size()), FIndices.data());
}

void TEllipticBeam::CreateStateBlocks() {
  TBoatFrame::CreateStateBlocks();
  RecordStateBlock();
}

void TEllipticBeam::RecordStateBlock() {
  TDirect3D* d3d = Direct3D();
  // Dropped before the checks, so a beam without a device or buffers ends with no block rather
  // than an outdated one.
  FStateBlock.reset();
  if (!d3d || !FVertexBuffer || !FIndexBuffer) return;
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(
      LitMaterialBlock("EllipticBeam", kBeamFVF, FVertexBuffer.get(), FIndexBuffer.get(), FMaterial));
}

void TEllipticBeam::ReleaseBuffers() {
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  TBoatFrame::ReleaseBuffers();
}

void TEllipticBeam::ReleaseStateBlocks() {
  FStateBlock.reset();
  TBoatFrame::ReleaseStateBlocks();
}

// A mesh rebuilt while the device objects exist replaces them: the static
// buffers hold the old vertices.
void TEllipticBeam::RenewDeviceObjects() {
  if (!FVertexBuffer && !FStateBlock) return;
  FStateBlock.reset();
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  // A virtual call, so a subclass's own buffers are made again too. If the beam has just become
  // virtual no buffers result, and RecordStateBlock then leaves the block empty.
  CreateBuffers();
  RecordStateBlock();
}

void TEllipticBeam::RenderOpaque() {
  TBoatFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FStateBlock || FTriangleCount == 0) return;
  // Has to precede the draw, which passes only counts: the buffers and the material come from the
  // block.
  FStateBlock->Apply();
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(FVertices.size()), 0,
                            static_cast<uint32_t>(FTriangleCount));
}

// ---------------------------------------------------------------- spreader

TSpreader::TSpreader(TComponent* AOwner) : TEllipticBeam(AOwner) {
  SetHidden(true);
  SetOptions(Options() | foStreamPosition);
  SetAxis(baPlusY);
  SetCapStart(true);
  SetCapEnd(true);
  // The base class starts with CdAero 0 and no slices, so this and the slice count below are both
  // needed for a spreader to feel drag.
  SetCdAero(1.3f);
  SetAeroPointCount(3);
  DefineRotation(raZ, rlNone, -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 2, 2);
}

void TSpreader::SetRadius(float Value) {
  // Equal radii at both ends remove the taper the base class starts with.
  SetRadii(Value, Value, Value, Value);
}

void TSpreader::SetLength(float Value) {
  // Each setter rebuilds the beam if its value changes, so a call may rebuild twice; with BottomZ
  // already 0 only TopZ does.
  SetBottomZ(0);
  SetTopZ(Value);
}
