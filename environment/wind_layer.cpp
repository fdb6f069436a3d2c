#include "environment/wind_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "environment/unit_disc.h"

KV_IMPLEMENT_CLASS(TWindLayer, TD3DFrame)

namespace {

constexpr double kWindLayerEarthRadius = 6.3674e6;

// The layer lies on the water, seen from above.
const TUnitDisc& UnitDisc() { return UnitDiscFacingUp(); }

float Frac(double X) { return static_cast<float>(X - std::trunc(X)); }

}  // namespace

const std::vector<uint16_t>& TWindLayer::Indices() { return UnitDisc().Indices; }

TWindLayer::TWindLayer(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfTransparent);
  SetSortKey(-1);
  FOffsets.resize(UnitDisc().Points.size());
  FVertices.resize(UnitDisc().Points.size());
  SetHeight(10);
}

TWindLayer::~TWindLayer() = default;

void TWindLayer::SetHeight(float Height) {
  if (!std::isfinite(Height) || Height == FHeight) return;
  FHeight = Height;
  Rebuild();
}

void TWindLayer::Rebuild() {
  auto* scene = dynamic_cast<TExtScene*>(Scene());
  FLayerHeight = (scene ? scene->WaveField().Height() : 0) + FHeight;
  FRadius = std::max(10 * FHeight, 30.0f);
  FTextureScale = 1 / (0.1f * FRadius);
  const double R = kWindLayerEarthRadius + FLayerHeight;
  const std::vector<TCoord2D>& unit = UnitDisc().Points;
  for (size_t i = 0; i < unit.size(); ++i) {
    TWindLayerVertex& v = FVertices[i];
    v.x = unit[i].x * FRadius, v.y = unit[i].y * FRadius;
    v.z = static_cast<float>(std::sqrt(R * R - double(v.x) * v.x - double(v.y) * v.y) - R + FLayerHeight);
    FOffsets[i] = {v.x * FTextureScale, v.y * FTextureScale};
    v.u = FOffsets[i].x, v.v = FOffsets[i].y;
    v.Color = FColor;
  }
}

void TWindLayer::SetColor(uint32_t Color) {
  if (Color == FColor) return;
  FColor = Color;
  for (TWindLayerVertex& v : FVertices) v.Color = Color;
}

void TWindLayer::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  if (!GetVisible()) return;
  auto* scene = dynamic_cast<TExtScene*>(Scene());
  if (!scene) return;
  const TCoord3D w = scene->GetWindVector({0, 0, FLayerHeight}, SimInfo.Time);
  FDriftU = Frac(FDriftU - w.x * SimInfo.DT * FTextureScale);
  FDriftV = Frac(FDriftV - w.y * SimInfo.DT * FTextureScale);
  const TCoord3DDbl p = Position();
  const float bu = Frac(p.x * FTextureScale) + FDriftU, bv = Frac(p.y * FTextureScale) + FDriftV;
  for (size_t i = 0; i < FVertices.size(); ++i) FVertices[i].u = bu + FOffsets[i].x, FVertices[i].v = bv + FOffsets[i].y;
}

// ------------------------------------------------------------ device

namespace {
// Position, diffuse colour and one texture coordinate pair.
constexpr uint32_t kWindLayerFVF = 0x142;
}  // namespace

void TWindLayer::SetTextureFile(const std::string& File) {
  if (File == FTextureFile) return;
  FTextureFile = File;
  if (!Direct3D()) return;
  ReleaseStateBlocks();
  ReleaseTextures();
  LoadTextures();
  CreateStateBlocks();
}

void TWindLayer::CreateBuffers() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  const std::vector<uint16_t>& idx = Indices();
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, static_cast<int32_t>(idx.size()),
                                                                      idx.data());
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(
      kWindLayerFVF, static_cast<int32_t>(FVertices.size()), sizeof(TWindLayerVertex));
}

void TWindLayer::CreateStateBlocks() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FVertexBuffer) return;
  // The vertex colour gives the streaks' colour, the texture's alpha alone
  // their shape.
  TD3DStateBlockDesc desc;
  desc.Name = "WindLayer";
  desc.AlphaBlend = true;
  desc.SetColorVertex = false;
  desc.ColorVertex = true;
  desc.AmbientSource = D3DMCS_COLOR1;
  desc.DiffuseSource = D3DMCS_COLOR1;
  desc.ColorOp = D3DTOP_SELECTARG2;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.AlphaOp = D3DTOP_SELECTARG1;
  desc.AlphaArg1 = D3DTA_TEXTURE;
  desc.Texture = FTexture.get();
  desc.FVF = kWindLayerFVF;
  desc.VertexBuffer = FVertexBuffer.get();
  FBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TWindLayer::LoadTextures() {
  TDirect3D* d3d = Direct3D();
  // Without its texture the layer is not drawn.
  if (!d3d || FTextureFile.empty() || !std::ifstream(FTextureFile).good()) return;
  FTexture = d3d->TextureManager().CreateTexture(FTextureFile, D3DFMT_A8, true, {});
}

void TWindLayer::ReleaseBuffers() {
  FIndexBuffer.reset();
  FVertexBuffer.reset();
}
void TWindLayer::ReleaseStateBlocks() { FBlock.reset(); }
void TWindLayer::ReleaseTextures() { FTexture.reset(); }

void TWindLayer::RenderTransparent() {
  TD3DFrame::RenderTransparent();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FBlock || !FTexture || !FVertexBuffer || !FVertexBuffer->DeviceBuffer() || FVertices.empty()) return;
  void* dst = FVertexBuffer->Lock(0, 0, D3DLOCK_DISCARD);
  if (!dst) return;
  std::memcpy(dst, FVertices.data(), FVertices.size() * sizeof(TWindLayerVertex));
  FVertexBuffer->Unlock();
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  d3d->SetWorldMatrix(world);
  d3d->SetLighting(false);
  FBlock->Apply();
  d3d->SetIndices(FIndexBuffer.get(), 0);
  d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(FVertices.size()), 0,
                            static_cast<uint32_t>(Indices().size() / 3));
  d3d->SetLighting(true);
}
