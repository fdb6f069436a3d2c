#include "boat/flags.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/effect_support.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "foundation/angles.h"
#include "foundation/colors.h"
#include "foundation/scalars.h"
#include "platform/core/typinfo.h"

static const TPropList* FlagProps() {
  static const TPropList list{
      Prop::Float("Width", &TD3DFlag::Width, &TD3DFlag::SetWidth, 2.0L).Measures(quLength),
      Prop::Float("Height", &TD3DFlag::Height, &TD3DFlag::SetHeight, 0.6L).Measures(quLength),
      Prop::Integer("DiffuseColor", &TD3DFlag::DiffuseColor, &TD3DFlag::SetDiffuseColor, 0xFFFFFFFFLL)
          .Measures(quNumber),
      Prop::Integer("SpecularColor", &TD3DFlag::SpecularColor, &TD3DFlag::SetSpecularColor).Measures(quNumber),
      Prop::Float("SpecularPower", &TD3DFlag::SpecularPower, &TD3DFlag::SetSpecularPower).Measures(quFactor),
      Prop::String("TextureFile", &TD3DFlag::TextureFile, &TD3DFlag::SetTextureFile),
      Prop::Float("Ry", &TD3DFlag::Ry, &TD3DFlag::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TD3DFlag::Rz, &TD3DFlag::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TD3DFlag, TD3DFrame, &FlagProps)

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;

int32_t LevelVertexCount(int32_t Level) { return (kFlagCells[Level] + 1) * (kFlagCells[Level] + 1); }

D3DCOLORVALUE ColorValue(uint32_t Argb) {
  return {((Argb >> 16) & 0xFF) / 255.0f, ((Argb >> 8) & 0xFF) / 255.0f, (Argb & 0xFF) / 255.0f,
          ((Argb >> 24) & 0xFF) / 255.0f};
}

}  // namespace

TD3DFlag::TD3DFlag(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfOpaque | rfManaged);
  SetOptions(static_cast<uint8_t>((Options() | foStreamPosition) & ~(foFixedMatrix | foStreamMatrix)));
  DefineRotation(raZ, rlWrap, -kPi, kPi, 2);
  DefineRotation(raY, rlWrap, -kPi, kPi, 1);
  FMaterial.Diffuse = FMaterial.Ambient = ColorValue(FDiffuseColor);
  FPhase1 = EffectRandom().Next() * kTwoPi;
  FPhase2 = EffectRandom().Next() * kTwoPi;
  for (int32_t l = 0; l < kFlagLevels; ++l) {
    FFlat[l].resize(static_cast<size_t>(LevelVertexCount(l)));
    FHanging[l].resize(static_cast<size_t>(LevelVertexCount(l)));
  }
  ComputeRestShapes();
}

TD3DFlag::~TD3DFlag() { DestroyTree(); }

// ---------------------------------------------------------------- properties

void TD3DFlag::SetWidth(float Value) {
  FWidth = std::isfinite(Value) ? std::max(Value, kFlagMinSize) : kFlagMinSize;
  InvalidateBounds();
  ComputeRestShapes();
}

void TD3DFlag::SetHeight(float Value) {
  FHeight = std::isfinite(Value) ? std::max(Value, kFlagMinSize) : kFlagMinSize;
  InvalidateBounds();
  ComputeRestShapes();
}

void TD3DFlag::SetRy(double Value) {
  TD3DFrame::SetRy(Value);
  ComputeRestShapes();
}

void TD3DFlag::SetDiffuseColor(uint32_t Value) {
  if (Value == FDiffuseColor) return;
  FDiffuseColor = Value;
  FMaterial.Diffuse = FMaterial.Ambient = ColorValue(Value);
}

void TD3DFlag::SetSpecularColor(uint32_t Value) {
  if (Value == FSpecularColor) return;
  FSpecularColor = Value;
  FMaterial.Specular = ColorValue(Value);
}

void TD3DFlag::SetSpecularPower(float Value) {
  if (Value == FSpecularPower) return;
  FSpecularPower = Value;
  FMaterial.Power = Value;
}

void TD3DFlag::SetTextureFile(const std::string& Value) {
  FTextureFile = Value;
  if (!Direct3D()) return;
  ReleaseTextures();
  LoadTextures();
  // The state block holds the texture.
  ReleaseStateBlocks();
  CreateStateBlocks();
}

void TD3DFlag::SetSmoothedWind(const TCoord2D& Wind) {
  FSmoothedWind = Wind;
  FWindSpeed = std::hypot(Wind.x, Wind.y);
  FWindAngle = static_cast<float>(SafeArcTan2(Wind.y, Wind.x));
  FWindSin = std::sin(FWindAngle);
  FWindCos = std::cos(FWindAngle);
  InvalidateBounds();
}

// ---------------------------------------------------------------- shapes

void TD3DFlag::ComputeRestShapes() {
  const float W = FWidth, H = FHeight;
  const float alpha = static_cast<float>(Ry()) - kPi / 2;
  const float ca = std::cos(alpha), sa = std::sin(alpha);
  for (int32_t l = 0; l < kFlagLevels; ++l) {
    const int32_t c = kFlagCells[l], r = c;
    for (int32_t j = 0; j <= r; ++j)
      for (int32_t i = 0; i <= c; ++i) {
        const size_t n = static_cast<size_t>(j * (c + 1) + i);
        const float u = static_cast<float>(i) / c, v = static_cast<float>(j) / r;
        const float d = i * W / c, z = -H * j / r;
        FFlat[l][n] = {{d, 0, z}, {0, 1, 0}, u, v};
        FHanging[l][n] = {{d * ca, 0, d * sa + z}, {0, 1, 0}, u, v};
      }
  }
  FLowestZ = W * sa - H;
}

std::vector<uint16_t> TD3DFlag::LevelIndices(int32_t Level) {
  const int32_t c = kFlagCells[Level], r = c;
  const int32_t V = LevelVertexCount(Level);
  std::vector<uint16_t> out(static_cast<size_t>(12 * c * r));
  size_t front = 0, back = static_cast<size_t>(6 * c * r);
  for (int32_t j = 0; j < r; ++j)
    for (int32_t i = 0; i < c; ++i) {
      const int32_t v = j * (c + 1) + i, b = v + c + 1;
      for (int32_t k : {v, b + 1, b, v, v + 1, b + 1}) out[front++] = static_cast<uint16_t>(k);
      for (int32_t k : {V + b, V + b + 1, V + v, V + b + 1, V + v + 1, V + v}) out[back++] = static_cast<uint16_t>(k);
    }
  return out;
}

int32_t TD3DFlag::LevelForSize(float S) noexcept {
  if (S < 3) return 4;
  if (S < 7) return 3;
  if (S < 25) return 2;
  if (S < 75) return 1;
  return 0;
}

void TD3DFlag::Animate(int32_t Level, TFlagVertex* Out) {
  const int32_t c = kFlagCells[Level], r = c;
  const int32_t V = LevelVertexCount(Level);
  const std::vector<TFlagVertex>& P = FFlat[Level];
  const std::vector<TFlagVertex>& Q = FHanging[Level];
  const float W = FWidth, H = FHeight, s = FWindSpeed;
  // 1.
  const float A1 = 0.08f * W, B1 = 0.4f * H / (std::fabs(s) + 1);
  const float k1 = kTwoPi * 1.75f / W, k2 = kTwoPi * 1.5f / H;
  // 2. and 3. Per column and row once, combined per vertex below.
  for (int32_t i = 0; i <= c; ++i) {
    const float x = P[static_cast<size_t>(i)].Position.x;
    FColumnEnvelope[i] = std::min(x / (0.75f * W), 1.0f);
    FColumnWave[i] = FColumnEnvelope[i] * A1 * std::sin(k1 * x + FPhase1);
    FColumnSlope[i] = FColumnEnvelope[i] * A1 * std::cos(k1 * x + FPhase1) * k1;
  }
  for (int32_t j = 0; j <= r; ++j) {
    const float z = P[static_cast<size_t>(j * (c + 1))].Position.z;
    const float e = std::min((H + z) / (0.75f * H), 1.0f);
    FRowWave[j] = e * B1 * std::sin(k2 * z + FPhase2);
    FRowSlope[j] = e * B1 * std::cos(k2 * z + FPhase2) * k2;
  }
  // 4.
  const float L = std::max(1 - (2 / kPi) * std::atan(s * s), 0.0f);
  // 5.
  for (int32_t j = 0; j <= r; ++j)
    for (int32_t i = 0; i <= c; ++i) {
      const size_t n = static_cast<size_t>(j * (c + 1) + i);
      const TFlagVertex& p = P[n];
      const TFlagVertex& q = Q[n];
      const float D = (L + 1) * (FColumnEnvelope[i] * FRowWave[j] + FColumnWave[i]);
      float nx = FColumnSlope[i], ny = 1, nz = FColumnEnvelope[i] * FRowSlope[j];
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len, ny /= len, nz /= len;
      const float b = (0.7f + 0.2f * (p.Position.z / H + 1)) * L, a = 1 - b;
      TFlagVertex& o = Out[n];
      o.Position = {b * q.Position.x + a * (p.Position.x * FWindCos - D * FWindSin),
                    b * q.Position.y + a * (p.Position.x * FWindSin + D * FWindCos),
                    b * q.Position.z + a * p.Position.z};
      o.Normal = {b * q.Normal.x + a * (nx * FWindCos - ny * FWindSin),
                  b * q.Normal.y + a * (nx * FWindSin + ny * FWindCos), b * q.Normal.z + a * nz};
      o.u = p.u;
      o.v = p.v;
      TFlagVertex& back = Out[n + static_cast<size_t>(V)];
      back = o;
      back.Normal = {-o.Normal.x, -o.Normal.y, -o.Normal.z};
    }
}

// ---------------------------------------------------------------- simulation

void TD3DFlag::StartSimulation(const TSimInfo& SimInfo) {
  TD3DFrame::StartSimulation(SimInfo);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  FPosition = {world._41, world._42, world._43};
  FPreviousPosition = FPosition;
}

void TD3DFlag::PreSimulate() {
  TD3DFrame::PreSimulate();
  FPreviousPosition = FPosition;
}

void TD3DFlag::UpdateWind(const TSimInfo& SimInfo) {
  // 1.
  TCoord3D w{};
  WindAtFramePoint(SimInfo, *this, TCoord3D{0, 0, 0}, w, FPosition, FPreviousPosition);
  if (!std::isfinite(w.x) || !std::isfinite(w.y)) return;
  // 2. and 3.
  SetSmoothedWind({FilterStep(w.x, FSmoothedWind.x, 0.3f, SimInfo.DT),
                   FilterStep(w.y, FSmoothedWind.y, 0.3f, SimInfo.DT)});
}

void TD3DFlag::CalcForces(const TSimInfo& SimInfo) {
  TD3DFrame::CalcForces(SimInfo);
  UpdateWind(SimInfo);
  const double F = 0.5 * AirDensity * FWindSpeed * FWindSpeed * FWidth * FHeight * 0.3;
  AddForceAtPoint(TCoord3DDbl{F * FWindCos, F * FWindSin, 0}, TCoord3DDbl{0, 0, -FHeight / 2.0});
}

void TD3DFlag::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  if (SimMode() != smPhysics) UpdateWind(SimInfo);
  const float dt = SimInfo.DT;
  FPhase1 -= kTwoPi * dt * (0.1f + 0.5f * FWindSpeed) / FWidth;
  FPhase2 -= kTwoPi * dt * (0.1f + 0.75f * FWindSpeed) / FWidth;
  // Kept between 2π and 4π; a phase that is not finite restarts.
  // The wrap is one remainder: a step of a stormy or absurd wind can be
  // many turns, and a loop of single turns would never end for a float
  // whose spacing exceeds 2π.
  for (float* p : {&FPhase1, &FPhase2}) {
    if (!std::isfinite(*p)) *p = kTwoPi;
    float r = std::fmod(*p, kTwoPi);
    if (r < 0) r += kTwoPi;
    r += kTwoPi;
    *p = r < 2 * kTwoPi ? r : kTwoPi;
  }
}

// ---------------------------------------------------------------- bounds

void TD3DFlag::GetLocalBox(TBox3DDbl& Box) { Box = {{-FWidth, -FWidth, FLowestZ}, {FWidth, FWidth, 0}}; }

float TD3DFlag::GetRadius() { return std::min(FWidth, FHeight); }

// ---------------------------------------------------------------- device

void TD3DFlag::CreateBuffers() {
  TD3DFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  FVertexStream = d3d->BufferManager().GetVertexStream(kFlagFVF, 2 * kFlagMaxVertices, false, sizeof(TFlagVertex));
  for (int32_t l = 0; l < kFlagLevels; ++l) {
    const std::vector<uint16_t> indices = LevelIndices(l);
    FIndexBuffers[l] = d3d->BufferManager().CreateIndexBufferStaticFromData(
        D3DFMT_INDEX16, static_cast<int32_t>(indices.size()), indices.data());
  }
}

void TD3DFlag::CreateStateBlocks() {
  TD3DFrame::CreateStateBlocks();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FVertexStream) return;
  TD3DStateBlockDesc desc;
  desc.Name = "D3DFlag";
  desc.VertexBuffer = FVertexStream;
  desc.FVF = kFlagFVF;
  desc.HasMaterial = true;
  desc.Material = FMaterial;
  desc.Texture = FTexture.get();
  desc.AlphaBlend = false;
  desc.SetColorVertex = true;
  desc.ColorVertex = false;
  desc.ColorOp = FTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.AlphaOp = D3DTOP_SELECTARG2;
  desc.AlphaArg1 = D3DTA_TEXTURE;
  desc.AlphaArg2 = D3DTA_DIFFUSE;
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TD3DFlag::LoadTextures() {
  TD3DFrame::LoadTextures();
  TDirect3D* d3d = Direct3D();
  if (!d3d || FTextureFile.empty()) return;
  std::string folder;
  GetResourcePath(this, 2, folder);
  // A texture that is not in the folder leaves the flag in its colour.
  if (const std::optional<std::string> file = ResolveBoatFile(folder, folder, FTextureFile))
    FTexture = d3d->TextureManager().CreateTexture(*file, D3DFMT_UNKNOWN, true, {});
}

void TD3DFlag::ReleaseBuffers() {
  FVertexStream = nullptr;
  for (auto& b : FIndexBuffers) b.reset();
  TD3DFrame::ReleaseBuffers();
}

void TD3DFlag::ReleaseStateBlocks() {
  FStateBlock.reset();
  TD3DFrame::ReleaseStateBlocks();
}

void TD3DFlag::ReleaseTextures() {
  FTexture.reset();
  TD3DFrame::ReleaseTextures();
}

void TD3DFlag::RenderOpaque() {
  TD3DFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FStateBlock || !FVertexStream) return;
  const int32_t level = LevelForSize(ProjectedSize());
  const int32_t c = kFlagCells[level];
  const int32_t V = LevelVertexCount(level);
  // 5.
  Animate(level, FVertices.data());
  // 6.
  const uint32_t base = FVertexStream->Write(2 * V, FVertices.data());
  FStateBlock->Apply();
  d3d->SetIndices(FIndexBuffers[level].get(), base);
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(2 * V), 0,
                            static_cast<uint32_t>(2 * 6 * c * c / 3));
}
