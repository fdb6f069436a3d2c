#include "environment/wave_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_camera.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "environment/spray.h"
#include "environment/wave_engine.h"
#include "foundation/matrices.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kWaveFieldFVF =
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
// The water colour ramp: light sea blue straight down, black towards the
// horizon.
constexpr uint32_t kShallowColor = 0x64A0C8;
constexpr const char* kDefaultWaterTexture = "wave.tga";
constexpr const char* kDefaultSprayTexture = "particle.tga";

double Frac(double x) { return x - std::floor(x); }

float Dot(const TCoord3D& a, const TCoord3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TCoord3D Normalized(const TCoord3D& v, const TCoord3D& Fallback) {
  const float l = std::sqrt(Dot(v, v));
  if (!(l > 1e-12f)) return Fallback;
  return {v.x / l, v.y / l, v.z / l};
}

uint8_t Channel(double x) { return static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 255.0))); }

// The elevation of a direction above the horizon, 0 below it.
float Elevation(const TCoord3D& d) { return std::asin(std::clamp(d.z, 0.0f, 1.0f)); }

TCoord3DDbl ToWorld(const TD3DMatrixDbl& m, const TCoord3D& p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

}  // namespace

KV_IMPLEMENT_CLASS(TWaveField, TD3DFrame)

std::vector<uint16_t> WaveFieldIndices(int32_t Columns, int32_t Rows, bool DoubleSided) {
  std::vector<uint16_t> out;
  if (Columns < 2 || Rows < 2 || int64_t(Columns) * Rows > 65536) return out;
  out.reserve(size_t(Columns - 1) * (Rows - 1) * (DoubleSided ? 12 : 6));
  const int32_t half = (Columns - 1) / 2;
  for (int32_t r = 0; r + 1 < Rows; ++r)
    for (int32_t c = 0; c + 1 < Columns; ++c) {
      const auto at = [&](int32_t cc, int32_t rr) { return static_cast<uint16_t>(cc + rr * Columns); };
      const uint16_t a = at(c, r), b = at(c + 1, r), d = at(c, r + 1), e = at(c + 1, r + 1);
      uint16_t t[6];
      if (c < half) {
        // Diagonal from (c, r) to (c + 1, r + 1).
        const uint16_t q[6] = {a, d, e, a, e, b};
        std::memcpy(t, q, sizeof t);
      } else {
        // Diagonal from (c + 1, r) to (c, r + 1).
        const uint16_t q[6] = {a, d, b, b, d, e};
        std::memcpy(t, q, sizeof t);
      }
      out.insert(out.end(), t, t + 6);
      if (DoubleSided) {
        const uint16_t back[6] = {t[0], t[2], t[1], t[3], t[5], t[4]};
        out.insert(out.end(), back, back + 6);
      }
    }
  return out;
}

void ShadeWaveVertex(const TColorInterpolator& Ramp, const TLightingInfo& Light, const TWaveShadeInput& In,
                     uint32_t& Diffuse, uint32_t& Specular) {
  const TCoord3D& n = In.Normal;
  const TCoord3D& e = In.Eye;
  const float en = Dot(e, n);
  const TCoord3D ray{2 * en * n.x - e.x, 2 * en * n.y - e.y, 2 * en * n.z - e.z};
  const float alpha = Elevation(ray);
  const float beta = std::max(std::clamp(In.CameraDepression, 0.0f, float(kPi / 2)) - float(kPi / 5), 0.0f);
  const uint32_t base = Ramp.GetColor((alpha - beta) / float(kPi / 2) + In.Foam);
  const double baseCh[3] = {double((base >> 16) & 0xFF), double((base >> 8) & 0xFF), double(base & 0xFF)};

  double diffuse[3] = {Light.Background[0], Light.Background[1], Light.Background[2]};
  double specular[3] = {0, 0, 0};
  const auto add = [&](bool on, const TCoord3D& toLight, const float* color) {
    if (!on) return;
    const TCoord3D L = Normalized(toLight, {0, 0, 1});
    const float nl = Dot(n, L);
    const TCoord3D h = Normalized({L.x + e.x, L.y + e.y, L.z + e.z}, n);
    // A half vector facing away from the normal gives no highlight.
    const double nh = std::max(Dot(n, h), 0.0f);
    const double s = 2 * std::pow(nh, 8);
    for (int i = 0; i < 3; ++i) {
      diffuse[i] += nl * color[i];
      specular[i] += s * color[i];
    }
  };
  add(Light.SunOn != 0, Light.SunDirection, Light.SunDiffuse);
  add(Light.MoonOn != 0, Light.MoonDirection, Light.MoonDiffuse);
  Diffuse = 0xFF000000u | uint32_t(Channel(diffuse[0] * baseCh[0])) << 16 |
            uint32_t(Channel(diffuse[1] * baseCh[1])) << 8 | Channel(diffuse[2] * baseCh[2]);
  Specular = 0xFF000000u | uint32_t(Channel(255 * specular[0])) << 16 | uint32_t(Channel(255 * specular[1])) << 8 |
             Channel(255 * specular[2]);
}

TWaveField::TWaveField(TExtScene* Scene) : TD3DFrame(Scene), FScene(Scene) {
  SetRenderFlags(rfOpaque | rfTransparent);
  SetSortKey(99);
  FColors.SetColors(kShallowColor, 0);
  FWaterTextureFile = kDefaultWaterTexture;
  FSprayTextureFile = kDefaultSprayTexture;
  FBreakers = std::make_unique<TWaveFieldBreakers>(this);
  SetResolution(4, 50.0f);
}

TWaveField::~TWaveField() {
  // The hulls keep their sprays; they stop being stepped and drawn.
  for (TSpray* spray : FSprays) spray->DetachField();
  FSprays.clear();
  DestroyTree();
}

void TWaveField::ReloadDeviceObjects() {
  if (!Direct3D()) return;
  ReleaseStateBlocks();
  ReleaseTextures();
  LoadTextures();
  CreateStateBlocks();
}

void TWaveField::SetHeight(float Height) { SetPositionZ(Height); }

void TWaveField::SetWaterTextureFile(const std::string& File) {
  if (File == FWaterTextureFile) return;
  FWaterTextureFile = File;
  ReloadDeviceObjects();
}

void TWaveField::SetSceneryWaterTexture(const std::string& File) {
  if (File == FSceneryWaterTexture) return;
  FSceneryWaterTexture = File;
  ReloadDeviceObjects();
}

void TWaveField::SetSprayTextureFile(const std::string& File) {
  if (File == FSprayTextureFile) return;
  FSprayTextureFile = File;
  ReloadDeviceObjects();
}

void TWaveField::SetSprayRes(int32_t Count) {
  Count = std::clamp(Count, kMinSprayParticles, kMaxSprayParticles);
  if (Count == FSprayParticleCount) return;
  FSprayParticleCount = Count;
  for (TSpray* spray : FSprays) spray->SetParticleCount(Count);
  if (FSprayIndexBuffer) {
    // The index buffer is bound by the "SprayI" block, which records it
    // again when it is made anew.
    ReleaseStateBlocks();
    FSprayIndexBuffer.reset();
    ReleaseBuffers();
    CreateBuffers();
    CreateStateBlocks();
  }
}

std::unique_ptr<TSpray> TWaveField::AddSpray(TD3DFrame* HullFrame, THydroEngine* Engine, float WaterlineLength,
                                             float SprayFactor) {
  auto spray = std::make_unique<TSpray>(HullFrame, this, Engine, WaterlineLength, SprayFactor, FScene);
  spray->SetParticleCount(FSprayParticleCount);
  FSprays.push_back(spray.get());
  ResizeSprayStream();
  return spray;
}

void TWaveField::RemoveSpray(TSpray* Spray) {
  FSprays.erase(std::remove(FSprays.begin(), FSprays.end(), Spray), FSprays.end());
}

int32_t TWaveField::SprayVertexCount() const {
  int32_t n = FBreakers ? FBreakers->VertexCapacity() : 0;
  for (const TSpray* spray : FSprays) n = std::max(n, spray->VertexCount());
  return std::max(n, 4 * FSprayParticleCount);
}

void TWaveField::ResizeSprayStream() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FSprayStream) return;
  FSprayStream = d3d->BufferManager().GetVertexStream(kSprayFVF, SprayVertexCount(), false, sizeof(TSprayVertex));
}

void TWaveField::SetResolution(int32_t Level, float TextureSize) {
  FGrid.SetResolution(std::clamp(Level, 0, 8));
  const size_t n = size_t(FGrid.VertexCount());
  FSamples.assign(n, TWaveGridSample{});
  FVertices.assign(n, TWaveFieldVertex{});
  if (TextureSize > 0 && std::isfinite(TextureSize)) {
    FTextureSize = TextureSize;
    FInverseTextureSize = 1 / TextureSize;
  }
  FVisible = false;
  FBreakers->SetCandidateCapacity(FGrid.VertexCount());
  RebuildIndices();
}

void TWaveField::SetDoubleSided(bool Value) {
  if (Value == FDoubleSided) return;
  FDoubleSided = Value;
  RebuildIndices();
}

void TWaveField::RebuildIndices() {
  FIndices = WaveFieldIndices(FGrid.Columns(), FGrid.Rows(), FDoubleSided);
  FTriangleCount = static_cast<int32_t>(FIndices.size() / 3);
  if (Direct3D()) {
    ReleaseStateBlocks();
    ReleaseBuffers();
    CreateBuffers();
    CreateStateBlocks();
  }
}

void TWaveField::GetSurfaceAt(TSurfaceSample& Sample) {
  TCamera* camera = FScene->ActiveCamera();
  const TCoord3DDbl viewer = camera ? camera->WorldPosition() : TCoord3DDbl{0, 0, 0};
  FScene->WaveEngine().GetSurfaceSample(viewer, Sample);
}

void TWaveField::AddMaskVisual(TD3DComponent* Visual) {
  if (Visual && std::find(FMaskVisuals.begin(), FMaskVisuals.end(), Visual) == FMaskVisuals.end())
    FMaskVisuals.push_back(Visual);
}

void TWaveField::RemoveMaskVisual(TD3DComponent* Visual) {
  FMaskVisuals.erase(std::remove(FMaskVisuals.begin(), FMaskVisuals.end(), Visual), FMaskVisuals.end());
}

bool TWaveField::UpdateField(const TWaveFieldView& View, double Time) {
  TWaveEngine& engine = FScene->WaveEngine();
  FBreakers->ClearCandidates();
  const TCoord3DDbl& cam = View.Camera;
  const float base = engine.GetBaseHeight(cam.x, cam.y);
  FVisible = FGrid.Update(View, base, engine.AmplitudeSum(), engine.ShortestWaveLength());
  if (!FVisible) return false;

  // The frame follows the camera across the water, keeping its height.
  const double level = Position().z;
  SetPosition({cam.x, cam.y, level});
  FOriginU = static_cast<float>(Frac(cam.x * FInverseTextureSize));
  FOriginV = static_cast<float>(Frac(cam.y * FInverseTextureSize));

  FGrid.FillSamples(FSamples.data());
  engine.SampleGrid(cam, static_cast<int32_t>(FSamples.size()), FSamples.data());

  const TLightingInfo light = FScene->GetLightingInfo();
  const float depression = std::asin(std::clamp(-View.Forward.z, -1.0f, 1.0f));
  const bool foam = FScene->WindSpeedVar() > 0;
  const float breaking = engine.WaveParams().Breaking;
  TWaveShadeInput in;
  in.CameraDepression = std::max(depression, 0.0f);
  for (size_t i = 0; i < FSamples.size(); ++i) {
    const TWaveGridSample& s = FSamples[i];
    TWaveFieldVertex& v = FVertices[i];
    in.Foam = 0;
    if (foam) {
      float mean = 0, gust = 0;
      FScene->GetWindAndGust(s.WorldPoint, Time, mean, gust);
      if (gust > 0) in.Foam = std::min(0.5f * gust / (0.01f + mean), 0.1f);
    }
    const TCoord3D toCamera{static_cast<float>(cam.x - s.WorldPoint.x), static_cast<float>(cam.y - s.WorldPoint.y),
                            static_cast<float>(cam.z - s.WorldPoint.z)};
    in.Eye = Normalized(toCamera, {0, 0, 1});
    in.Normal = s.Normal;
    ShadeWaveVertex(FColors, light, in, v.Diffuse, v.Specular);
    v.x = s.GridPoint.x;
    v.y = s.GridPoint.y;
    v.z = static_cast<float>(s.WorldPoint.z - level);
    v.u = (s.GridPoint.x + s.Displacement.x) * FInverseTextureSize + FOriginU + FScrollU;
    v.v = (s.GridPoint.y + s.Displacement.y) * FInverseTextureSize + FOriginV + FScrollV;
    if (s.Steepness > breaking) FBreakers->AddCandidate(static_cast<int32_t>(i));
  }
  return true;
}

bool TWaveField::MakeView(TWaveFieldView& View) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return false;
  TD3DCamera& camera = d3d->Camera();
  const TD3DMatrixDbl& m = camera.CameraMatrix();
  View.Camera = camera.Position();
  View.Forward = camera.Forward();
  for (int i = 0; i < 8; ++i) View.Corners[i] = ToWorld(m, camera.FrustumCorners()[i]);
  View.NearPlane = camera.NearPlane();
  View.FieldOfView = camera.FOV();
  View.ViewDistance = FViewDistance;
  return true;
}

void TWaveField::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  // The texture drifts with the current.
  const TCoord3D current = FScene->WaveEngine().CurrentVelocity();
  FScrollU = static_cast<float>(Frac(FScrollU - current.x * SimInfo.DT * FInverseTextureSize));
  FScrollV = static_cast<float>(Frac(FScrollV - current.y * SimInfo.DT * FInverseTextureSize));
  TWaveFieldView view;
  if (MakeView(view)) {
    UpdateField(view, SimInfo.Time);
  } else {
    FVisible = false;
    FBreakers->ClearCandidates();
  }
  for (TSpray* spray : FSprays) spray->Simulate(SimInfo);
  FBreakers->Simulate(SimInfo, FSamples.data());
}

void TWaveField::StartSimulation(const TSimInfo& SimInfo) {
  TD3DFrame::StartSimulation(SimInfo);
  Simulate(SimInfo);
  for (TSpray* spray : FSprays) spray->Start();
}

void TWaveField::CreateBuffers() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || FIndices.empty()) return;
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kWaveFieldFVF, FGrid.VertexCount(),
                                                                 sizeof(TWaveFieldVertex));
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
      D3DFMT_INDEX16, static_cast<int32_t>(FIndices.size()), FIndices.data());
  FSprayStream = d3d->BufferManager().GetVertexStream(kSprayFVF, SprayVertexCount(), false, sizeof(TSprayVertex));
  // Per particle a flat triangle's three corners each joined to the
  // raised fourth corner.
  std::vector<uint16_t> spray(size_t(9) * size_t(FSprayParticleCount));
  for (int32_t i = 0; i < FSprayParticleCount; ++i) {
    const auto q = static_cast<uint16_t>(4 * i);
    const uint16_t t[9] = {q, uint16_t(q + 1), uint16_t(q + 3), uint16_t(q + 1), uint16_t(q + 2),
                           uint16_t(q + 3), uint16_t(q + 2), q, uint16_t(q + 3)};
    std::copy(t, t + 9, spray.begin() + 9 * i);
  }
  FSprayIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
      D3DFMT_INDEX16, static_cast<int32_t>(spray.size()), spray.data());
}

void TWaveField::CreateStateBlocks() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FVertexBuffer) return;
  TD3DStateBlockDesc desc;
  desc.Name = "Water";
  desc.UseTextureFactor = true;
  desc.TextureFactor = 0x50000000;
  desc.ColorOp = D3DTOP_MODULATE;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.AlphaOp = D3DTOP_SELECTARG2;
  desc.AlphaArg1 = D3DTA_TEXTURE;
  desc.AlphaArg2 = D3DTA_DIFFUSE;
  desc.Texture = FWaterTexture.get();
  desc.FVF = kWaveFieldFVF;
  desc.VertexBuffer = FVertexBuffer.get();
  desc.IndexBuffer = FIndexBuffer.get();
  FWaterBlock = d3d->StateBlockManager().CreateStateBlock(desc);
  if (!FSprayStream) return;
  // Lit: the scene's lights and ambient light act on the vertex colour,
  // the texture's alpha shapes the particle.
  TD3DStateBlockDesc spray;
  spray.Name = "Spray";
  spray.AlphaBlend = true;
  spray.SetColorVertex = true;
  spray.ColorVertex = true;
  spray.AmbientSource = D3DMCS_COLOR1;
  spray.DiffuseSource = D3DMCS_COLOR1;
  spray.EmissiveSource = D3DMCS_MATERIAL;
  spray.SpecularSource = D3DMCS_MATERIAL;
  spray.ColorOp = D3DTOP_SELECTARG2;
  spray.ColorArg1 = D3DTA_TEXTURE;
  spray.ColorArg2 = D3DTA_DIFFUSE;
  spray.AlphaOp = D3DTOP_MODULATE;
  spray.AlphaArg1 = D3DTA_TEXTURE;
  spray.AlphaArg2 = D3DTA_DIFFUSE;
  spray.Texture = FSprayTexture.get();
  spray.HasMaterial = true;
  spray.Material = D3DMATERIAL8{};
  spray.FVF = kSprayFVF;
  spray.VertexBuffer = FSprayStream;
  FSprayBlock = d3d->StateBlockManager().CreateStateBlock(spray);
  spray.Name = "SprayI";
  spray.IndexBuffer = FSprayIndexBuffer.get();
  FSprayIndexedBlock = d3d->StateBlockManager().CreateStateBlock(spray);
}

void TWaveField::LoadTextures() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  // Without its texture the spray is not drawn.
  if (!FSprayTextureFile.empty() && std::ifstream(FSprayTextureFile).good())
    FSprayTexture = d3d->TextureManager().CreateTexture(FSprayTextureFile, D3DFMT_A8, true, {});
  std::string file = FWaterTextureFile;
  if (!FSceneryWaterTexture.empty() && std::ifstream(FSceneryWaterTexture).good()) file = FSceneryWaterTexture;
  // A water texture that is not there leaves the sea untextured rather than
  // stopping the device set-up.
  if (file.empty() || !std::ifstream(file).good()) return;
  FWaterTexture = d3d->TextureManager().CreateTexture(file, D3DFMT_UNKNOWN, true, {});
}

void TWaveField::ReleaseBuffers() {
  FVertexBuffer.reset();
  FIndexBuffer.reset();
  FSprayIndexBuffer.reset();
  FSprayStream = nullptr;
}
void TWaveField::ReleaseStateBlocks() {
  FWaterBlock.reset();
  FSprayBlock.reset();
  FSprayIndexedBlock.reset();
}
void TWaveField::ReleaseTextures() {
  FWaterTexture.reset();
  FSprayTexture.reset();
}

void TWaveField::RenderOpaque() {
  TD3DFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!FVisible || !d3d || !FVertexBuffer || !FWaterBlock || !FVertexBuffer->DeviceBuffer()) return;
  // The hulls' water masks first, so that the water leaves them dry.
  for (TD3DComponent* mask : FMaskVisuals) mask->RenderTransparent();
  void* dst = FVertexBuffer->Lock(0, 0, D3DLOCK_DISCARD);
  if (!dst) return;
  std::memcpy(dst, FVertices.data(), FVertices.size() * sizeof(TWaveFieldVertex));
  FVertexBuffer->Unlock();
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  d3d->SetWorldMatrix(world);
  d3d->SetLighting(false);
  FWaterBlock->Apply();
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(FVertices.size()), 0,
                            static_cast<uint32_t>(FTriangleCount));
  d3d->SetLighting(true);
}

void TWaveField::RenderTransparent() {
  TD3DFrame::RenderTransparent();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FSprayStream || !FSprayBlock || !FSprayIndexedBlock || !FSprayTexture || !FSprayStream->DeviceBuffer())
    return;
  // Foam and spray are see-through: they must not hide what lies behind
  // them from later transparent draws.
  d3d->SetZWriteEnable(false);
  FSprayBlock->Apply();
  TD3DMatrixDbl identity;
  IdentityMatrix(identity);
  d3d->SetWorldMatrix(identity);
  FBreakers->Render(*d3d, *FSprayStream);
  FSprayIndexedBlock->Apply();
  for (size_t i = FSprays.size(); i-- > 0;)
    if (FSprayIndexBuffer) FSprays[i]->RenderIndexed(*d3d, *FSprayStream, *FSprayIndexBuffer);
  d3d->SetZWriteEnable(true);
}
