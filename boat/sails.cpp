#include "boat/sails.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_services.h"
#include "boat/boats.h"
#include "boat/foil_coefficients.h"
#include "boat/spars.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "environment/ext_scene.h"
#include "environment/hydro_engine.h"
#include "platform/core/typinfo.h"
#include "foundation/angles.h"
#include "foundation/colors.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "foundation/plane_geometry.h"
#include "foundation/scalars.h"
#include "platform/core/folders.h"

static const TPropList* AeroFoilProps() {
  static const TPropList list{
      Prop::Float("ARCorrection", &TAeroFoil::ARCorrection, &TAeroFoil::ARCorrection, 1.0L).Measures(quFactor),
      Prop::Float("Cd0", &TAeroFoil::Cd0, &TAeroFoil::Cd0, std::nullopt).Measures(quForceCoefficient),
      Prop::Float("Cl90", &TAeroFoil::Cl90, &TAeroFoil::Cl90, std::nullopt).Measures(quForceCoefficient),
      Prop::Integer("TransparentColor", &TAeroFoil::TransparentColor, &TAeroFoil::TransparentColor, 0)
          .Measures(quNumber),
      Prop::Integer("DiffuseColor", &TAeroFoil::DiffuseColor, &TAeroFoil::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Bool("SailBattens", &TAeroFoil::SailBattens, &TAeroFoil::SailBattens, false),
      Prop::Integer("SpecularColor", &TAeroFoil::SpecularColor, &TAeroFoil::SetSpecularColor, 0).Measures(quNumber),
      Prop::Float("SpecularPower", &TAeroFoil::SpecularPower, &TAeroFoil::SetSpecularPower).Measures(quFactor),
      Prop::String("TextureFile", &TAeroFoil::TextureFile, &TAeroFoil::TextureFile),
      Prop::String("SailFileName", &TAeroFoil::SailFileName, &TAeroFoil::SetSailFileName),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TAeroFoil, TFoil, &AeroFoilProps)
KV_IMPLEMENT_CLASS(TSail, TAeroFoil)

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kSailFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Dynamic viscosity of air, Pa·s (the foil model's Reynolds number).
constexpr float kAirViscosity = 1.789e-5f;

D3DCOLORVALUE ColorValue(uint32_t Color) {
  TD3DColorValue c;
  D3DColorToColorValue(Color, c);
  return {c.r, c.g, c.b, c.a};
}

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

std::vector<TD3DMeshVertex> MeshVertices(ID3DMesh& Mesh, std::vector<uint16_t>& Indices) {
  std::vector<TD3DMeshVertex> vertices;
  Indices.clear();
  TD3DMeshLOD* lod = Mesh.GetLOD(0);
  if (!lod) return vertices;
  vertices = lod->GetVertices();
  if (vertices.size() > 65535) throw ED3DFrameError("TAeroFoil.SetSailFileName: The sail mesh has more than 65535 vertices.");
  for (int32_t f = 0; f < lod->FaceCount(); ++f)
    for (uint32_t k : lod->Faces[static_cast<size_t>(f)].V) Indices.push_back(static_cast<uint16_t>(k));
  return vertices;
}

void Normalise(TCoord3D& N) {
  const double l = std::sqrt(double(N.x) * N.x + double(N.y) * N.y + double(N.z) * N.z);
  if (l > 0) N = {static_cast<float>(N.x / l), static_cast<float>(N.y / l), static_cast<float>(N.z / l)};
}

}  // namespace

uint8_t LuffLeechByte(float LuffTarget, float LeechTarget) {
  if (LuffTarget > 0) return static_cast<uint8_t>(std::lround(std::clamp(LuffTarget, 0.0f, 1.0f) * 127));
  return static_cast<uint8_t>(std::lround(std::clamp(LeechTarget, 0.0f, 1.0f) * 127) + 128);
}

float ClothEntryAngle(double Depth, double Chord) {
  if (!(Chord > 0)) return 0;
  return static_cast<float>(std::min(2 * std::atan(2 * std::fabs(Depth) / Chord), 0.5235988));
}

void ReadLuffLeechByte(uint8_t Byte, float& LuffTarget, float& LeechTarget) {
  if (Byte & 128) {
    LuffTarget = 0;
    LeechTarget = (Byte & 127) / 127.0f;
  } else {
    LuffTarget = Byte / 127.0f;
    LeechTarget = 1;
  }
}

// ---------------------------------------------------------------- TAeroFoil

TAeroFoil::TAeroFoil(TComponent* AOwner) : TFoil(AOwner) {
  SetRenderFlags(rfOpaque | rfManaged);
  SetOptions(Options() | foStreamMass);
  ARCorrection = 1.0f;
  SetDiffuseColor(0xFFFFFFFFu);
  FPlainMaterial.Diffuse = FPlainMaterial.Ambient = ColorValue(FDiffuse);
}

TAeroFoil::~TAeroFoil() {
  FRaised = false;
  DestroyTree();
}

void TAeroFoil::SetDiffuseColor(uint32_t Value) {
  FDiffuse = Value;
  FPlainMaterial.Diffuse = FPlainMaterial.Ambient = ColorValue(Value);
  if (FStateBlock) RecordStateBlock();
}

void TAeroFoil::SetSpecularColor(uint32_t Value) {
  FSpecular = Value;
  FPlainMaterial.Specular = ColorValue(Value);
  if (FStateBlock) RecordStateBlock();
}

void TAeroFoil::SetSpecularPower(float Value) {
  FPower = Value;
  FPlainMaterial.Power = Value;
  if (FStateBlock) RecordStateBlock();
}

void TAeroFoil::SetRaised(bool Value) {
  if (Value == FRaised) return;
  FRaised = Value;
  RaisedChanged();
}

void TAeroFoil::AddWindFactor(float F) {
  F = std::max(F, 0.1f);
  WindScale = 0.9f * WindScale + 0.1f * F;
}

double TAeroFoil::BoatHeel() const { return Boat() ? Boat()->Rx() : 0; }

// ---------------------------------------------------------------- loading

void TAeroFoil::SetSailFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  FrontVertices.clear(), BackVertices.clear(), FrontIndices.clear(), BackIndices.clear(), ShapeVertices.clear();
  FSailFileName.clear();
  if (name.empty()) {
    InvalidateBounds();
    UpdateDerivedParams();
    return;
  }
  FSailFileName = name;
  TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::string boatFolder = boat ? boat->Folder : std::string();
  const std::optional<std::string> path = ResolveBoatFile(boatFolder, folder, name);
  if (!path)
    throw ED3DFrameError("TAeroFoil.SetSailFileName: Cannot find the sail mesh \"" + name + "\" in the boat's folder \"" +
                         folder + "\".");
  const size_t dot = name.find_last_of('.');
  const std::string backName = (dot == std::string::npos ? name : name.substr(0, dot)) + "-1.mesh";
  const std::optional<std::string> backPath = ResolveBoatFile(boatFolder, folder, backName);
  TD3DMeshPtr front(TD3DMesh::CreateFromFile(*path));
  std::vector<uint16_t> fi, bi;
  const std::vector<TD3DMeshVertex> fv = MeshVertices(*front, fi);
  // The first appearance with a texture names the cloth; those before it
  // give the plain material.
  TextureFile.clear();
  if (TD3DAppearanceList* list = front->GetAppearances())
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const TD3DAppearance* a = list->GetItem(i);
      if (!a->TexturePath().empty()) {
        TextureFile = BoatFileNamePart(a->TexturePath());
        break;
      }
      FPlainMaterial = a->Material();
    }
  if (backPath) {
    TD3DMeshPtr back(TD3DMesh::CreateFromFile(*backPath));
    const std::vector<TD3DMeshVertex> bv = MeshVertices(*back, bi);
    LoadMeshes(fv, fi, &bv, &bi);
  } else {
    LoadMeshes(fv, fi, nullptr, nullptr);
  }
}

void TAeroFoil::SetSailMesh(const std::vector<TD3DMeshVertex>& Front, const std::vector<uint16_t>& FrontIdx,
                            const std::vector<TD3DMeshVertex>& Back, const std::vector<uint16_t>& BackIdx) {
  if (Back.empty())
    LoadMeshes(Front, FrontIdx, nullptr, nullptr);
  else
    LoadMeshes(Front, FrontIdx, &Back, &BackIdx);
}

void TAeroFoil::LoadMeshes(const std::vector<TD3DMeshVertex>& Front, const std::vector<uint16_t>& FrontIdx,
                           const std::vector<TD3DMeshVertex>* Back, const std::vector<uint16_t>* BackIdx) {
  FrontVertices.clear(), BackVertices.clear(), FrontIndices.clear(), BackIndices.clear(), ShapeVertices.clear();
  for (uint16_t i : FrontIdx)
    if (i >= Front.size()) throw ED3DFrameError("TAeroFoil.SetSailFileName: A triangle names a vertex the mesh lacks.");
  if (FrontIdx.size() % 3 != 0) throw ED3DFrameError("TAeroFoil.SetSailFileName: The index count is not a multiple of 3.");
  FrontVertices = Front;
  if (Back) {
    if (Back->size() != Front.size()) throw ED3DFrameError("Vertex count of both meshes should be equal.");
    BackVertices = *Back;
  } else {
    BackVertices = Front;
    for (TD3DMeshVertex& v : BackVertices) {
      v.Normal = {-v.Normal.x, -v.Normal.y, -v.Normal.z};
      v.u = -v.u;
    }
  }
  FrontIndices = FrontIdx;
  if (Back) {
    if (BackIdx->size() != FrontIdx.size()) throw ED3DFrameError("Index count of both meshes should be equal.");
    for (uint16_t i : *BackIdx)
      if (i >= Front.size()) throw ED3DFrameError("TAeroFoil.SetSailFileName: A triangle names a vertex the mesh lacks.");
    BackIndices = *BackIdx;
  } else {
    BackIndices.resize(FrontIdx.size());
    for (size_t t = 0; t + 2 < FrontIdx.size(); t += 3) {
      BackIndices[t] = FrontIdx[t + 2];
      BackIndices[t + 1] = FrontIdx[t + 1];
      BackIndices[t + 2] = FrontIdx[t];
    }
  }
  ShapeVertices.resize(FrontVertices.size());
  MeshBox = {};
  for (size_t i = 0; i < FrontVertices.size(); ++i) {
    const TD3DMeshVertex& v = FrontVertices[i];
    ShapeVertices[i].Base = ShapeVertices[i].Hoisted = v.Position;
    ShapeVertices[i].BaseNormal = v.Normal;
    const TCoord3DDbl p{v.Position.x, v.Position.y, v.Position.z};
    if (i == 0) MeshBox.Min = MeshBox.Max = p;
    MeshBox.Min = {std::min(MeshBox.Min.x, p.x), std::min(MeshBox.Min.y, p.y), std::min(MeshBox.Min.z, p.z)};
    MeshBox.Max = {std::max(MeshBox.Max.x, p.x), std::max(MeshBox.Max.y, p.y), std::max(MeshBox.Max.z, p.z)};
  }
  RenewDeviceObjects();
  InvalidateBounds();
  UpdateDerivedParams();
}

void TAeroFoil::UpdateDerivedParams() {
  TFoil::UpdateDerivedParams();
  if (FrontVertices.empty()) {
    SetInertia({0, 0, 0});
    FullArea = 0;
    HeadVertex = -1;
    MeshBox = {};
    return;
  }
  TAreaSums sums;
  TCoord3D second{};
  CalcMeshMassProperties(&ShapeVertices[0].Base, VertexCount(), sizeof(TSailShapeVertex), FrontIndices.data(),
                         IndexCount(), sums, second);
  FullArea = sums.Area > 1e-6 ? static_cast<float>(sums.Area) : 0;
  SetInertia({0, 0, FullArea > 0 ? second.z * Mass() / FullArea : 0.0});
  HeadVertex = 0;
  for (int32_t i = 1; i < VertexCount(); ++i)
    if (ShapeVertices[static_cast<size_t>(i)].Base.z > ShapeVertices[static_cast<size_t>(HeadVertex)].Base.z)
      HeadVertex = i;
}

void TAeroFoil::SetDirectSound(TDirectSound* Value) {
  FFlapSound.reset();
  TFoil::SetDirectSound(Value);
  if (!Value) return;
  std::string folder;
  GetResourcePath(this, 1, folder);
  const std::string top = Boat() ? Boat()->Folder : std::string();
  if (const std::optional<std::string> file = ResolveBoatFile(top, folder, "klapperen.wav"))
    FFlapSound = CreateBoatSound(Value, *file, true, 40);
}

void TAeroFoil::UpdateFlapSound(bool On, float Gain, bool LuffPitch) {
  if (!FFlapSound) return;
  if (!On) {
    if (FFlapSound->Playing()) FFlapSound->Stop();
    return;
  }
  if (!FFlapSound->Playing()) FFlapSound->Play();
  const double v = ApparentWindSpeed;
  const double level = std::log10((v + 3) * (v + 3) * std::max(double(Gain), 1e-6));
  const double volume = (2 / kPi * std::atan(std::pow(level, 6) / 9) - 1) * 5000;
  const double frequency = v * 500 + 6000 + (LuffPitch ? (1 - Luff) * 20000 : 0);
  if (std::isfinite(volume)) FFlapSound->SetVolume(static_cast<int32_t>(std::lround(std::clamp(volume, -10000.0, 0.0))));
  if (std::isfinite(frequency)) FFlapSound->SetFrequency(static_cast<int32_t>(std::lround(frequency)));
  FFlapSound->SetPosition(WorldPosition());
}

void TAeroFoil::UpdateBackSide() {
  for (size_t i = 0; i < FrontVertices.size() && i < BackVertices.size(); ++i) {
    BackVertices[i].Position = FrontVertices[i].Position;
    const TCoord3D& n = FrontVertices[i].Normal;
    BackVertices[i].Normal = {-n.x, -n.y, -n.z};
  }
}

// ---------------------------------------------------------------- simulation

void TAeroFoil::Simulate(const TSimInfo& SimInfo) {
  TFoil::Simulate(SimInfo);
  if (Hoist == 0) FCirculation = 0;
}

void TAeroFoil::StartSimulation(const TSimInfo& SimInfo) {
  TFoil::StartSimulation(SimInfo);
  Luff = 0;
  Leech = 1;
  PrevAngleFront = AngleFront;
}

void TAeroFoil::PreSimulate() {
  TFoil::PreSimulate();
  PrevAngleFront = AngleFront;
}

void TAeroFoil::CalcForces(const TSimInfo& SimInfo) {
  // The weight and the foil points in the world.
  TFoil::CalcForces(SimInfo);
  FLastForce = {};
  if (SimMode() != smPhysics) return;
  // The apparent wind at the three points, sail axes.
  TExtScene* scene = EnvironmentOf(*this);
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  std::array<TCoord3D, 3> flow{};
  for (size_t i = 0; i < 3; ++i) {
    const TCoord3D wind = scene ? scene->GetWindVector(FFoilPointsWorld[i], SimInfo.Time) : TCoord3D{0, 0, 0};
    TCoord3DDbl w{wind.x - (FFoilPointsWorld[i].x - FPrevFoilPointsWorld[i].x) * SimInfo.Rate,
                  wind.y - (FFoilPointsWorld[i].y - FPrevFoilPointsWorld[i].y) * SimInfo.Rate,
                  wind.z - (FFoilPointsWorld[i].z - FPrevFoilPointsWorld[i].z) * SimInfo.Rate};
    w.x = w.x * WindScale + WindOffset.x;
    w.y = w.y * WindScale + WindOffset.y;
    TCoord3DDbl local;
    Multiply3(local, w, inverse);
    flow[i] = {static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z)};
  }
  SetFlowVelocities(flow);
  if (!(Area > 0 && MeanChord > 0)) return;
  const float span = static_cast<float>(MeshBox.Max.z - MeshBox.Min.z) * Hoist;
  FLastForce = CalcFoilForce(FFoilPoints[0], PrevAngleFront, SimInfo.DT, AirDensity, Cloth, Hoist * MeanChord,
                             span, Area);
  (void)kAirViscosity;
  ApparentWindSpeed = FLastForce.Speed;
  AngleFront = FLastForce.Alpha1;
  AngleBack = FLastForce.Alpha2;
  LuffTarget = FLastForce.Flapping;
  LeechTarget = FLastForce.ForwardFlow;
  if (FLastForce.Speed == 0) LuffTarget = 0, LeechTarget = 1;
  // A capsized boat: the sail lies in the water and does not flap.
  if (std::fabs(BoatHeel()) > kPi / 2) LuffTarget = 0, LeechTarget = 1;
  const double* f = FLastForce.Wrench;
  AddWrench(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// ---------------------------------------------------------------- device

void TAeroFoil::CreateBuffers() {
  TFoil::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d || FrontVertices.empty() || FrontIndices.empty()) return;
  const int32_t n = VertexCount();
  FFrontBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kSailFVF, n, sizeof(TD3DMeshVertex));
  FBackBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kSailFVF, n, sizeof(TD3DMeshVertex));
  FFrontIndexBuffer =
      d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, IndexCount(), FrontIndices.data());
  FBackIndexBuffer =
      d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, IndexCount(), BackIndices.data());
}

void TAeroFoil::CreateStateBlocks() {
  TFoil::CreateStateBlocks();
  RecordStateBlock();
}

void TAeroFoil::RecordStateBlock() {
  FStateBlock.reset();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  TD3DStateBlockDesc desc;
  desc.Name = "Aerofoil";
  desc.FVF = kSailFVF;
  desc.HasMaterial = true;
  desc.Material = FPlainMaterial;
  desc.SetColorVertex = true;
  desc.ColorVertex = false;
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TAeroFoil::ReleaseBuffers() {
  FFrontBuffer.reset(), FBackBuffer.reset(), FFrontIndexBuffer.reset(), FBackIndexBuffer.reset();
  TFoil::ReleaseBuffers();
}

void TAeroFoil::ReleaseStateBlocks() {
  FStateBlock.reset();
  TFoil::ReleaseStateBlocks();
}

void TAeroFoil::RenewDeviceObjects() {
  if (!Direct3D()) return;
  ReleaseBuffers();
  ReleaseStateBlocks();
  CreateBuffers();
  RecordStateBlock();
}

void TAeroFoil::RenderOpaque() {
  TFoil::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FStateBlock || FrontVertices.empty() || !FFrontBuffer) return;
  FStateBlock->Apply();
  const uint32_t n = static_cast<uint32_t>(VertexCount());
  const uint32_t triangles = static_cast<uint32_t>(IndexCount() / 3);
  for (int side = 0; side < 2; ++side) {
    TD3DVertexBufferDynamic* buffer = side == 0 ? FFrontBuffer.get() : FBackBuffer.get();
    const std::vector<TD3DMeshVertex>& v = side == 0 ? FrontVertices : BackVertices;
    if (void* dst = buffer->Lock(0, 0, D3DLOCK_DISCARD)) {
      std::memcpy(dst, v.data(), n * sizeof(TD3DMeshVertex));
      buffer->Unlock();
    }
    d3d->SetStreamSource(buffer);
    d3d->SetIndices(side == 0 ? FFrontIndexBuffer.get() : FBackIndexBuffer.get(), 0);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n, 0, triangles);
  }
}

// ---------------------------------------------------------------- TSail

TSail::TSail(TComponent* AOwner) : TAeroFoil(AOwner) {
  SetVisible(false);
  FHoistController = std::make_unique<TDIControllerRel>();
  FHoistController->SetEnabled(true);
  FHoistController->SetScale(0.5f);
  FHoistController->OnChange = MakeDelegate<&TSail::HoistControllerChange>(this);
}

TSail::~TSail() { DestroyTree(); }

void TSail::HoistControllerChange(TObject* Sender, float Delta) {
  (void)Sender;
  SetHoist(Hoist + Delta);
}

void TSail::SetHoist(float Value) {
  if (!std::isfinite(Value)) return;
  Value = std::clamp(Value, 0.0f, 1.0f);
  if (Value == Hoist) return;
  Hoist = Value;
  SetVisible(Hoist > 0);
  Dirty |= sdGeometry | sdTrimShape | sdApplyShape;
  SetRaised(Hoist > 0);
}

void TSail::SetShape(float Value) {
  if (!std::isfinite(Value)) return;
  Value = std::clamp(Value, 0.0f, 1.0f);
  if (Value == FShape) return;
  FShape = Value;
  Dirty |= sdTrimShape | sdApplyShape;
}

void TSail::RaisedChanged() {
  if (Raised()) return;
  SetHoist(0);
  SetVisible(false);
}

void TSail::UpdateDerivedParams() {
  TAeroFoil::UpdateDerivedParams();
  HoistLength = 0;
  if (!FrontVertices.empty())
    HoistLength = static_cast<float>(HoistVertical ? MeshBox.Max.z - MeshBox.Min.z : MeshBox.Max.x - MeshBox.Min.x);
  SideFactor = Side == 1 ? -1.0f : 1.0f;
  Dirty = sdGeometry | sdTrimShape | sdApplyShape;
}

void TSail::GetLocalBox(TBox3DDbl& Box) {
  Box = ShapeBox;
  const double y = 1.5 * std::max(std::fabs(MeshBox.Min.y), std::fabs(MeshBox.Max.y));
  Box.Min.y = -y;
  Box.Max.y = y;
}

void TSail::ApplyHoist() {
  const float d = (1 - Hoist) * HoistLength;
  for (TSailShapeVertex& v : ShapeVertices) {
    v.Hoisted = v.Base;
    if (HoistVertical)
      v.Hoisted.z -= d;
    else
      v.Hoisted.x += d;
  }
}

bool TSail::FoldOntoLine(const TCoord2D& P0, const TCoord2D& P1, TSailShapeVertex& V, float ClampX, bool Clamp) {
  TCoord2D r{};
  const TCoord2D p{V.Hoisted.x, V.Hoisted.z};
  if (PointLineRelation(P0, P1, p, 0.01f, r) < 0) {
    V.Reefed = 0;
    return false;
  }
  // The foot of the perpendicular (the line's direction has unit length).
  const TCoord2D foot = r;
  if (foot.x > 0) {
    V.Hoisted = {0, 0, 0};
  } else {
    float x = foot.x;
    if (Clamp && x < ClampX) x = ClampX;
    V.Hoisted = {x, 0, foot.y};
  }
  V.Reefed = 1;
  return true;
}

void TSail::UpdateGeometry() {
  Area = 0, MeanChord = 0, Centroid = {0, 0, 0};
  SetCG({0, 0, 0});
  if (FrontVertices.empty()) return;
  ApplyHoist();
  float minX = 0, maxAbsY = 0, maxZ = 0, minZ = 0;
  MeasureSetSail(minX, maxAbsY, maxZ, minZ);
  Foot = std::fabs(minX), Depth = maxAbsY, TopZ = maxZ, BottomZ = minZ;
  TAreaSums sums;
  TCoord3D second{};
  CalcMeshMassProperties(&ShapeVertices[0].Hoisted, VertexCount(), sizeof(TSailShapeVertex), FrontIndices.data(),
                         IndexCount(), sums, second);
  Area = Hoist == 0 ? 0 : static_cast<float>(sums.Area);
  Centroid = sums.Centroid;
  if (Hoist == 0) Area = 0;
  InvArea = Area > 1e-12f ? 1 / Area : 0;
  // The stowed cloth counts at half the mesh's smallest x, at height 0.
  if (FullArea > 0)
    SetCG({(Centroid.x * Area + (FullArea - Area) * 0.5 * MeshBox.Min.x) / FullArea, 0,
           Centroid.z * Area / FullArea});
  if (TopZ - BottomZ > 0) MeanChord = 4.0f / 3 * Area / (TopZ - BottomZ);
  FFoilPoints = {TCoord3DDbl{0.5 * Centroid.x, Centroid.y, Centroid.z}, Centroid,
                 TCoord3DDbl{1.5 * Centroid.x, Centroid.y, Centroid.z}};
  ShapeBox.Min.z = BottomZ;
  ShapeBox.Max.z = TopZ;
}

void TSail::UpdateTrimShape() {
  const double d = Depth, c = Foot, s = FShape;
  if (!FrontVertices.empty() && Hoist > 0.002f && c > 0) {
    double r = 1;
    for (int i = 0; i < 4; ++i) {
      const double q = 1 - 4.0 / 3 * (d / r) * (d / r);
      // A belly as deep as the chord's half has no circle through it.
      r = q > 1e-6 ? 0.5 * c / q : 0.5 * c / 1e-6;
    }
    const double k = 1 / r;
    const double A = -2 * r * ((d * k) * (d * k) / 3 - 1);
    const double B = -2 * r * ((4 * d * k) * (4 * d * k) / 3 - 1);
    const double C = B + (A - B) * s;
    const double D = 3 * (1 - 0.5 * C * k);
    const double E = D < 0 ? 0 : std::sqrt(D);
    const double F = 0.5 * r * E;
    ChordScale = static_cast<float>(C / c);
    DepthScale = d == 0 ? 1 : static_cast<float>(F / d);
    ShapeBox.Min.x = ShapeBox.Min.y = 1e20;
    ShapeBox.Max.x = ShapeBox.Max.y = -1e20;
    for (const TSailShapeVertex& v : ShapeVertices) {
      const double x = v.Hoisted.x * ChordScale, y = v.Hoisted.y * DepthScale;
      ShapeBox.Min.x = std::min(ShapeBox.Min.x, x), ShapeBox.Max.x = std::max(ShapeBox.Max.x, x);
      ShapeBox.Min.y = std::min(ShapeBox.Min.y, y), ShapeBox.Max.y = std::max(ShapeBox.Max.y, y);
    }
    if (SimMode() != smRemote) {
      const double ext = ShapeBox.Max.x - ShapeBox.Min.x;
      const double w = std::min(ext * ChordScale, A / c * ext);
      const double depth = ShapeBox.Max.y - ShapeBox.Min.y;
      Cloth = {w > 0 ? static_cast<float>(depth / w) : 0.0f, ClothEntryAngle(depth, w)};
    }
  } else {
    ShapeBox.Min.x = ShapeBox.Min.y = ShapeBox.Max.x = ShapeBox.Max.y = 0;
    ChordScale = DepthScale = 1;
    Cloth = {};
  }
}

void TSail::ApplyTrimShape() {
  Centroid.y = std::fabs(Centroid.y) * SideFactor;
  for (size_t i = 0; i < ShapeVertices.size(); ++i) {
    const TSailShapeVertex& s = ShapeVertices[i];
    TD3DMeshVertex& v = FrontVertices[i];
    v.Position = {s.Hoisted.x * ChordScale, s.Hoisted.y * DepthScale * SideFactor, s.Hoisted.z};
    v.Normal = {s.BaseNormal.x * SideFactor, s.BaseNormal.y, s.BaseNormal.z};
  }
  Dirty |= sdBackSide;
}

void TSail::AnimateFlapping(const TSimInfo& SimInfo) { AnimateFlappingStyled(SimInfo, TFlapStyle{}); }

void TSail::AnimateFlappingStyled(const TSimInfo& SimInfo, const TFlapStyle& Style) {
  if (FrontVertices.empty() || HeadVertex < 0) return;
  const TCoord3D head = FrontVertices[static_cast<size_t>(HeadVertex)].Position;
  // The pivot: where the line from the head to the clew crosses x = 0.
  double z0 = head.z;
  if (!Style.PivotAtHead && head.x != -Foot) {
    const double t = head.x / (head.x + Foot);
    z0 = head.z - t * head.z;
    if (!(t >= 0 && t <= 1)) z0 = head.z;
  }
  if (z0 <= 0) return;
  const double theta = Luff > 0 ? SafeArcTan2(double(Foot) * Luff, z0) : SafeArcTan2(double(Foot) * Leech, z0);
  const double ct = std::cos(theta), st = std::sin(theta);
  // Turned by −θ about y with (0, z0) as the origin.
  auto toLocal = [&](TCoord3D& p) {
    const double x = p.x, z = p.z - z0;
    p.x = static_cast<float>(x * ct - z * st);
    p.z = static_cast<float>(x * st + z * ct);
  };
  auto toSail = [&](TCoord3D& p) {
    const double x = p.x, z = p.z;
    p.x = static_cast<float>(x * ct + z * st);
    p.z = static_cast<float>(-x * st + z * ct + z0);
  };
  auto turn = [&](TCoord3D& n, bool Back) {
    const double x = n.x, z = n.z;
    if (!Back) {
      n.x = static_cast<float>(x * ct - z * st);
      n.z = static_cast<float>(x * st + z * ct);
    } else {
      n.x = static_cast<float>(x * ct + z * st);
      n.z = static_cast<float>(-x * st + z * ct);
    }
  };
  for (TD3DMeshVertex& v : FrontVertices) toLocal(v.Position), turn(v.Normal, false);
  const double m = -z0 / ct;
  const float step = Style.SignedStep ? SimInfo.DT : std::fabs(SimInfo.DT);
  // The luffing wave.
  if (Luff > Style.LuffThreshold && MeanChord > 0) {
    const double lambda = 0.5 + 0.5 * ApparentWindSpeed;
    const double omega = std::min(2 * kPi * lambda * 1.75 / ((0.2 + Luff) * (MeanChord + 1)), 20.0);
    FlapPhase += static_cast<float>(step * omega);
    if (FlapPhase > 2 * kPi) FlapPhase -= static_cast<float>(2 * kPi);
    if (FlapPhase < 0) FlapPhase += static_cast<float>(2 * kPi);
    const double k = Foot / z0 * Luff;
    for (TD3DMeshVertex& v : FrontVertices) {
      const double x = v.Position.x, z = v.Position.z;
      if (z == 0 || k == 0 || !(x > 0 || Luff == 1)) continue;
      const double L = -k * z;
      if (L == 0) continue;
      const double A = std::fabs(0.2 * v.Position.y) + 0.03 * MeanChord;
      double g = std::sin(kPi * x / L);
      if (Luff == 1 && x / L < 0.5) g = 1 + 2 * (0.5 - x / L);
      const double wave = std::sin(omega * x / lambda + FlapPhase) * std::sin(kPi * z / m);
      const double y = (1 - std::sin(kPi * x / L) * Luff) * v.Position.y + wave * A * SideFactor * g;
      const double dydx = std::cos(omega * x / lambda + FlapPhase) * omega / lambda * std::sin(kPi * z / m) * A *
                          SideFactor * g;
      const double dydz = std::sin(omega * x / lambda + FlapPhase) * std::cos(kPi * z / m) * kPi / m * A *
                          SideFactor * g;
      v.Position.y = static_cast<float>(y);
      v.Normal.x -= static_cast<float>(dydx * v.Normal.y);
      v.Normal.z -= static_cast<float>(dydz * v.Normal.y);
    }
  }
  // The leech flutter.
  if (Leech < 0.9f && MeanChord > 0) {
    const double k = Foot / z0 * (1 - Leech);
    for (TD3DMeshVertex& v : FrontVertices) {
      const double x = v.Position.x, z = v.Position.z;
      if (!(z < 0 && x < 0) || k == 0) continue;
      const double L = -k * z;
      const double A = (std::fabs(0.5 * v.Position.y) + 0.1 * MeanChord) * SideFactor;
      const double s = std::sin(0.9 * kPi * x / L) * A * std::sin(kPi * z / m);
      const double dydx = std::cos(0.9 * kPi * x / L) * 0.9 * kPi / L * A * std::sin(kPi * z / m);
      v.Position.y = static_cast<float>(v.Position.y + s);
      v.Normal.x -= static_cast<float>(dydx * v.Normal.y);
    }
  }
  for (TD3DMeshVertex& v : FrontVertices) {
    toSail(v.Position);
    turn(v.Normal, true);
    Normalise(v.Normal);
  }
  Dirty |= sdBackSide;
}

void TSail::StartSimulation(const TSimInfo& SimInfo) {
  TAeroFoil::StartSimulation(SimInfo);
  SetVisible(Hoist > 0);
  SideFactor = PrevSideFactor = Side == 1 ? -1.0f : 1.0f;
  Dirty = sdGeometry | sdTrimShape | sdApplyShape;
  UpdateShape(SimInfo);
  UpdateBackSide();
  Dirty = 0;
  UpdateFoilPointsWorld();
  FPrevFoilPointsWorld = FFoilPointsWorld;
  if (SimMode() == smReplay) PrevReplayPoint = ReplayPoint = ReplayWindPoint();
}

void TSail::PreSimulate() {
  TAeroFoil::PreSimulate();
  if (SimMode() == smReplay) PrevReplayPoint = ReplayPoint;
  PrevSide = Side;
  PrevSideFactor = SideFactor;
  PrevLuffing = Luffing;
}

void TSail::CalcForces(const TSimInfo& SimInfo) {
  TAeroFoil::CalcForces(SimInfo);
  if (SimMode() == smPhysics && Area > 0 && MeanChord > 0 && FLastForce.Speed > 0)
    Side = FLastForce.Wrench[1] > 0 ? 0 : 1;
}

void TSail::Simulate(const TSimInfo& SimInfo) {
  TAeroFoil::Simulate(SimInfo);
  Update(SimInfo);
}

void TSail::Update(const TSimInfo& SimInfo) {
  const float step = SimInfo.DT;
  // Remote hoisting.
  if (SimMode() == smRemote && SimInfo.Time < RemoteTime) SetHoist(Hoist + HoistRate * step);
  if (Side != PrevSide) Dirty |= sdTrimShape | sdApplyShape;
  if (SimMode() == smReplay) EstimateReplayLuff(SimInfo);
  // The side factor.
  const float target = Side == 1 ? -1.0f : 1.0f;
  if (SimMode() == smReplay && step == 0)
    SideFactor = target;
  else
    SideFactor = FilterStep(target, PrevSideFactor, 0.5f, std::fabs(step));
  if (std::fabs(SideFactor - PrevSideFactor) > 0.01f) Dirty |= sdApplyShape;
  // Luffing and leech.
  Luff = FilterStep(LuffTarget, Luff, 0.3f, std::fabs(step));
  Leech = FilterStep(LeechTarget, Leech, 0.3f, std::fabs(step));
  Luffing = false;
  if (!SailBattens) {
    Luffing = (Luff > 0.1f || Leech < 0.9f) && MeanChord > 0;
    if (Luffing) Dirty |= sdApplyShape | sdFlapping;
    if (PrevLuffing) Dirty |= sdApplyShape;
  }
  // The flapping sound while the luff shakes.
  UpdateFlapSound(Luffing && Luff > 0.1f, Luff, true);
  UpdateShape(SimInfo);
  if (Dirty & sdBackSide) UpdateBackSide();
  Dirty = (Dirty & sdKeepApply) ? sdApplyShape : 0;
}

TCoord3DDbl TSail::ReplayWindPoint() const {
  TBoat* boat = Boat();
  if (!boat) return {};
  const TCoord3DDbl p = boat->Position();
  TMast* mast = boat->Parts() ? boat->Parts()->Mast() : nullptr;
  return {p.x, p.y, p.z + (mast ? mast->Height() / 3.0 : 0.0)};
}

void TSail::EstimateReplayLuff(const TSimInfo& SimInfo) {
  ReplayPoint = ReplayWindPoint();
  TExtScene* scene = EnvironmentOf(*this);
  const TCoord3D wind = scene ? scene->GetWindVector(ReplayPoint, SimInfo.Time) : TCoord3D{0, 0, 0};
  // The replayed boat's own motion makes the rest of the apparent wind.
  const double rate = std::isfinite(SimInfo.Rate) ? SimInfo.Rate : 0;
  const TCoord3DDbl w{wind.x - (ReplayPoint.x - PrevReplayPoint.x) * rate,
                      wind.y - (ReplayPoint.y - PrevReplayPoint.y) * rate,
                      wind.z - (ReplayPoint.z - PrevReplayPoint.z) * rate};
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  TCoord3DDbl local;
  Multiply3(local, w, inverse);
  ApparentWindSpeed = static_cast<float>(std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z));
  // Luffing while the wind meets the cloth short of where it stands full.
  LuffTarget = ClothLuffShare(ClothLuffAngle(Cloth.EntryAngle), SafeArcTan2(local.y, -local.x));
}

// ---------------------------------------------------------------- silhouette

bool TSail::GetOutline(std::array<TCoord3DDbl, 3>& Local) const {
  if (Hoist == 0 || FrontVertices.empty()) return false;
  const TSailShapeVertex& clew = ShapeVertices[static_cast<size_t>(std::clamp(ClewVertex, 0, VertexCount() - 1))];
  Local = {TCoord3DDbl{0, Centroid.y, BottomZ}, TCoord3DDbl{0, Centroid.y, TopZ},
           TCoord3DDbl{clew.Hoisted.x, Centroid.y, clew.Hoisted.z}};
  return true;
}

bool TAeroFoil::GetSilhouette(float S, float C, std::array<TCoord2D, 3>& Points) {
  std::array<TCoord3DDbl, 3> local;
  if (!GetOutline(local)) return false;
  TD3DMatrixDbl w;
  GetWorldMatrix(w);
  for (size_t i = 0; i < 3; ++i) {
    TCoord3DDbl p;
    Multiply4Fast(p, local[i], w);
    Points[i] = {static_cast<float>(-p.x * S + p.y * C), static_cast<float>(p.z)};
  }
  return true;
}

bool TAeroFoil::GetSilhouetteBounds(float S, float C, TCoord2D& Min, TCoord2D& Max, TCoord3DDbl& Centre) {
  std::array<TCoord3DDbl, 3> local;
  if (!GetOutline(local)) return false;
  TD3DMatrixDbl w;
  GetWorldMatrix(w);
  Centre = {0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    TCoord3DDbl p;
    Multiply4Fast(p, local[i], w);
    const TCoord2D q{static_cast<float>(-p.x * S + p.y * C), static_cast<float>(p.z)};
    Min = i == 0 ? q : TCoord2D{std::min(Min.x, q.x), std::min(Min.y, q.y)};
    Max = i == 0 ? q : TCoord2D{std::max(Max.x, q.x), std::max(Max.y, q.y)};
    Centre = {Centre.x + p.x / 3, Centre.y + p.y / 3, Centre.z + p.z / 3};
  }
  return true;
}

// ---------------------------------------------------------------- state bytes

void TSail::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)TimeStamp;
  if (!Cursor.Fits(4)) return;
  const uint8_t hoist = static_cast<uint8_t>(std::lround(std::clamp(Hoist, 0.0f, 1.0f) * 255));
  Cursor.Pos[0] = hoist;
  if (hoist == 0) return;
  Flags |= NetMask;
  if (Side == 1) Flags |= SideNetMask;
  Cursor.Pos[1] = LuffLeechByte(LuffTarget, LeechTarget);
  const uint16_t v = Pack16Float(ApparentWindSpeed);
  Cursor.Pos[2] = static_cast<uint8_t>(v);
  Cursor.Pos[3] = static_cast<uint8_t>(v >> 8);
  Cursor.Pos += 4;
}

void TSail::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  // Remote hoisting runs until the state should be reached.
  RemoteTime = Info.EndTime;
  if ((Info.Flags & NetMask) && NetMask != 0 && Cursor.Fits(4)) {
    const uint8_t* p = Cursor.Pos;
    Cursor.Pos += 4;
    HoistRate = LinearRate(Hoist, p[0] / 255.0f);
    ReadLuffLeechByte(p[1], LuffTarget, LeechTarget);
    ApparentWindSpeed = Unpack16Float(static_cast<uint16_t>(p[2] | (p[3] << 8)));
  } else {
    HoistRate = LinearRate(Hoist, 0);
    LuffTarget = 0;
    LeechTarget = 1;
    ApparentWindSpeed = 0;
  }
  Side = (Info.Flags & SideNetMask) && SideNetMask != 0 ? 1 : 0;
}
