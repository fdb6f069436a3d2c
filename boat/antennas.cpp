/*
 * Loads an antenna mesh, turns it into blend vertices and keeps two bend angles that tilt a second
 * world matrix for drawing. SetFileName reads the mesh and ends in SetGeometry, which stores it,
 * derives the sizes the physics needs and has the device objects rebuilt. In the simulation
 * StartSimulation puts the whip at rest, PreSimulate saves the last frame's state, and CalcForces
 * works out new angles from that saved state. RenderOpaque reads the angles through GetBentMatrix,
 * so a new bend needs no new vertex data.
 */
#include "boat/antennas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "boat/lit_state_blocks.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/visuals.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

static const TPropList* AntennaProps() {
  static const TPropList list{
      Prop::String("FileName", &TAntenna::FileName, &TAntenna::SetFileName),
      Prop::Float("EigenFrequency", &TAntenna::EigenFrequency, &TAntenna::SetEigenFrequency, 0.0L).Measures(quNumber),
      Prop::Float("Ry", &TAntenna::Ry, &TAntenna::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TAntenna::Rz, &TAntenna::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TAntenna, TBoatFrame, &AntennaProps)

namespace {
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// Matrix indices 0 and 1 (the world and the bent matrix) as four bytes.
constexpr uint32_t kBlendIndices = 256;
}  // namespace

TAntenna::TAntenna(TComponent* AOwner) : TBoatFrame(AOwner) {
  DefineRotation(raZ, rlWrap, 0, kTwoPi, 2);
  DefineRotation(raY, rlWrap, 0, kTwoPi, 1);
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfOpaque | rfManaged);
}

TAntenna::~TAntenna() { DestroyTree(); }

void TAntenna::SetEigenFrequency(float Value) noexcept {
  FEigenFrequency = std::isfinite(Value) && Value > 0 ? Value : 0.0f;
}

// ---------------------------------------------------------------- mesh

void TAntenna::MakeVertices(const std::vector<TCoord3D>& Positions, const std::vector<TCoord3D>& Normals,
                            float Length, std::vector<TAntennaVertex>& Vertices) {
  Vertices.resize(Positions.size());
  for (size_t i = 0; i < Positions.size(); ++i) {
    const TCoord3D& p = Positions[i];
    // The weight is the share of the unbent world matrix; the bent one gets the rest. At half the
    // length s is 0.5, so the weight is 0.75 and the bend counts for 0.25; at the tip it counts
    // fully. A length of 0 gives weight 1 everywhere, which draws the mesh straight and avoids the
    // division.
    const float s = Length > 0 ? p.z / Length : 0.0f;
    Vertices[i] = {p, 1 - s * s, kBlendIndices, i < Normals.size() ? Normals[i] : TCoord3D{0, 0, 1}};
  }
}

// Empties the copies in main memory only; the device buffers follow in GeometryChanged. The
// material is kept.
void TAntenna::ClearGeometry() {
  FVertices.clear();
  FIndices.clear();
  FBox = {};
  FLength = FTipHeight = FWidth = 0;
}

void TAntenna::SetGeometry(std::vector<TAntennaVertex> Vertices, std::vector<uint16_t> Indices,
                           const TBox3DDbl& Box) {
  // Indices past the vertices would read outside the buffer on the device.
  Indices.resize(Indices.size() / 3 * 3);
  // The check runs before any member is assigned, so a throw here leaves the members as they were
  // on entry. A trailing incomplete triangle is already cut off: 7 indices become 6.
  for (uint16_t i : Indices)
    if (i >= Vertices.size()) throw EAntennaError("TAntenna: The mesh has an index outside its vertices.");
  FVertices = std::move(Vertices);
  FIndices = std::move(Indices);
  FBox = Box;
  // The length counts from the origin, where the foot stands, not from the bottom of the box. A
  // box up to z = 3 and 0.03 wide in y gives length 3, load height 2 and width 0.02.
  FLength = static_cast<float>(Box.Max.z);
  FTipHeight = FLength * 2 / 3;
  FWidth = static_cast<float>(Box.Max.y - Box.Min.y) * 2 / 3;
  GeometryChanged();
}

void TAntenna::SetFileName(const std::string& Value) {
  // 1.
  ClearGeometry();
  const std::string name = BoatFileNamePart(Value);
  FFileName = name;
  if (name.empty()) {
    GeometryChanged();
    return;
  }
  // 2.
  TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::optional<std::string> path = ResolveBoatFile(boat ? boat->Folder : std::string(), folder, name);
  if (!path)
    throw EAntennaError("TAntenna: Cannot find the mesh \"" + name + "\" in the boat's folder \"" + folder + "\".");
  std::unique_ptr<TD3DVisual> visual(TD3DVisual::CreateFromFile(*path, true));
  // 3.
  TBox3DDbl box{};
  visual->GetLocalBox(box);
  // 4.
  std::vector<TAntennaVertex> vertices;
  std::vector<uint16_t> indices;
  ID3DMesh* mesh = visual->Mesh();
  // Only the first level of detail is used. Its data is copied out because the visual is destroyed
  // at the end of this method. Without a mesh the arrays stay empty and nothing is drawn.
  if (TD3DMeshLOD* lod = mesh && mesh->GetLODCount() > 0 ? mesh->GetLOD(0) : nullptr) {
    const std::vector<TD3DMeshVertex> source = lod->GetVertices();
    std::vector<TCoord3D> positions(source.size()), normals(source.size());
    for (size_t i = 0; i < source.size(); ++i) positions[i] = source[i].Position, normals[i] = source[i].Normal;
    MakeVertices(positions, normals, static_cast<float>(box.Max.z), vertices);
    indices = lod->GetIndices16();
  }
  // 5.
  if (TD3DAppearanceList* list = mesh ? mesh->GetAppearances() : nullptr)
    for (int32_t i = 0; i < list->GetCount(); ++i) FMaterial = list->GetItem(i)->Material();
  // 6.
  SetGeometry(std::move(vertices), std::move(indices), box);
}

// Without a device only the bounds are refreshed, and the buffers wait for CreateBuffers. The
// state block is recorded from FMaterial, so a new material must be in place before this runs.
void TAntenna::GeometryChanged() {
  if (Direct3D()) {
    ReleaseStateBlocks();
    ReleaseBuffers();
    CreateBuffers();
    CreateStateBlocks();
  }
  InvalidateBounds();
}

void TAntenna::GetLocalBox(TBox3DDbl& Box) { Box = FBox; }

// ---------------------------------------------------------------- device

void TAntenna::CreateBuffers() {
  TBoatFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  if (!FVertices.empty())
    FVertexBuffer = d3d->BufferManager().CreateVertexBufferStaticFromData(
        kAntennaFVF, static_cast<int32_t>(FVertices.size()), sizeof(TAntennaVertex), FVertices.data());
  if (!FIndices.empty())
    FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
        D3DFMT_INDEX16, static_cast<int32_t>(FIndices.size()), FIndices.data());
}

void TAntenna::CreateStateBlocks() {
  TBoatFrame::CreateStateBlocks();
  // No buffers are recorded in this block, so RenderOpaque has to bind them itself.
  if (TDirect3D* d3d = Direct3D())
    FStateBlock = d3d->StateBlockManager().CreateStateBlock(
        LitMaterialBlock("Antenna", kAntennaFVF, nullptr, nullptr, FMaterial));
}

void TAntenna::ReleaseBuffers() {
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  TBoatFrame::ReleaseBuffers();
}

void TAntenna::ReleaseStateBlocks() {
  FStateBlock.reset();
  TBoatFrame::ReleaseStateBlocks();
}

void TAntenna::GetBentMatrix(TD3DMatrixDbl& M) {
  TD3DMatrixDbl rx, ry, bend, world;
  RotationXMatrix(rx, std::sin(static_cast<double>(FAngleX)), std::cos(static_cast<double>(FAngleX)));
  RotationYMatrix(ry, std::sin(static_cast<double>(FAngleY)), std::cos(static_cast<double>(FAngleY)));
  // The bend comes before the world matrix, so it turns the whip about its own origin, the foot,
  // and only then places it in the world.
  MultiplyAffine(bend, rx, ry);
  GetWorldMatrix(world);
  MultiplyAffine(M, bend, world);
}

void TAntenna::RenderOpaque() {
  // 1.
  TBoatFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  // Empty geometry leaves the buffers null, and this is where it drops out.
  if (!d3d || !FStateBlock || !FVertexBuffer || !FIndexBuffer) return;
  FStateBlock->Apply();
  d3d->SetStreamSource(FVertexBuffer.get());
  d3d->SetIndices(FIndexBuffer.get(), 0);
  const uint32_t vertices = static_cast<uint32_t>(FVertices.size());
  const uint32_t triangles = static_cast<uint32_t>(FIndices.size() / 3);
  // 2. and 3.
  if (d3d->DeviceCaps().MaxVertexBlendMatrixIndex >= 1) {
    // Blending is switched on for this one draw and off again right after, so that later objects
    // are not drawn with the bent matrix in slot 1.
    d3d->EnableVertexBlend(1);
    TD3DMatrixDbl bent;
    GetBentMatrix(bent);
    d3d->SetWorldMatrixIndexed(bent, 1);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    d3d->DisableVertexBlend();
  } else {
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
  }
}

// ---------------------------------------------------------------- bending

void TAntenna::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  // Both tip positions start at the same point, so the first step does not see a jump from the
  // origin as a huge velocity.
  Multiply4Fast(FTipWorld, TCoord3DDbl{0, 0, FTipHeight}, world);
  FPrevTipWorld = FTipWorld;
  FVelocity = FPrevVelocity = {0, 0, 0};
  FAngleX = FAngleY = FRateX = FRateY = 0;
  FPrevAngleX = FPrevAngleY = FPrevRateX = FPrevRateY = 0;
}

// CalcForces may run several times a frame. It reads the saved angles and rates, so repeated
// passes replace each other instead of adding up.
void TAntenna::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevTipWorld = FTipWorld;
  FPrevVelocity = FVelocity;
  FPrevAngleX = FAngleX;
  FPrevAngleY = FAngleY;
  FPrevRateX = FRateX;
  FPrevRateY = FRateY;
}

void TAntenna::BendAxis(double M, double I, double K, double C, float DT, float PrevAngle, float PrevRate,
                        float& Angle, float& Rate) {
  const double r = (DT / I) * (M - K * PrevAngle - C * PrevRate) + PrevRate;
  // Part of the old rate is kept to smooth the step, growing with DT up to 0.9. With DT = 0.02 the
  // share is 0.2, so r = 0.05 from rest gives a rate of 0.04 and an angle of 0.0008.
  const double t = std::min(DT / 0.1, 0.9);
  Rate = static_cast<float>((1 - t) * r + t * PrevRate);
  Angle = Rate * DT + PrevAngle;
}

void TAntenna::CalcForces(const TSimInfo& SimInfo) {
  // 1.
  TBoatFrame::CalcForces(SimInfo);
  const float dt = SimInfo.DT;
  const double m = Mass(), h = FTipHeight;
  // Written as negated comparisons so that NaN also returns. A mass or height of 0 would make the
  // inertia 0, and a frequency of 0 would divide by zero in the damping. The angles keep their
  // values.
  if (!(dt > 0) || !(m > 0) || !(h > 0) || FEigenFrequency <= 0) return;
  // 2.
  TCoord3D w{};
  WindAtFramePoint(SimInfo, *this, TCoord3D{0, 0, static_cast<float>(h)}, w, FTipWorld, FPrevTipWorld);
  // 3.
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  const double rate = SimInfo.Rate;
  TCoord3DDbl v;
  // The tip's world displacement over the step, times Rate, is its velocity; the inverse matrix
  // turns it into the antenna's axes, in which the bending is computed.
  Multiply3(v,
            TCoord3DDbl{(FTipWorld.x - FPrevTipWorld.x) * rate, (FTipWorld.y - FPrevTipWorld.y) * rate,
                        (FTipWorld.z - FPrevTipWorld.z) * rate},
            inverse);
  FVelocity = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  // 4.
  const TCoord3DDbl up = GetLocalUp();
  // The load opposes the tip's acceleration and adds the weight's sideways part. Upright, up.x and
  // up.y are 0 and gravity does not bend the whip; where up.x is 0.5, half the weight pulls
  // towards -x.
  const double ax = -(FVelocity.x - FPrevVelocity.x) * rate - kGravity * up.x;
  const double ay = -(FVelocity.y - FPrevVelocity.y) * rate - kGravity * up.y;
  const double fix = m * ax, fiy = m * ay;
  // 5.
  double fdx = 0, fdy = 0;
  const double w2 = static_cast<double>(w.x) * w.x + static_cast<double>(w.y) * w.y;
  // Below 0.001 m/s across the whip there is no drag, which also keeps the division by len away
  // from 0. Wind along z is left out.
  if (w2 > 1e-6) {
    const double d = 0.5 * AirDensity * w2 * FWidth * FLength * 1.0;
    const double len = std::sqrt(w2);
    // Splits the drag along the wind: w = (3, 4) has length 5, so x gets 0.6 of d and y gets 0.8.
    fdx = d * w.x / len;
    fdy = d * w.y / len;
  }
  // 6.
  const double mx = -(fiy + fdy) * h;
  // The moments are the cross product of the arm (0, 0, h) with the force, hence the minus sign
  // for x only.
  const double my = (fix + fdx) * h;
  // 7.
  const double I = h * h * m;
  const double omega = 2 * std::numbers::pi * FEigenFrequency;
  const double K = omega * omega * I;
  const double C = 0.1 * K / omega;
  // 8.
  BendAxis(mx, I, K, C, dt, FPrevAngleX, FPrevRateX, FAngleX, FRateX);
  BendAxis(my, I, K, C, dt, FPrevAngleY, FPrevRateY, FAngleY, FRateY);
}
