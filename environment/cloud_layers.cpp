/*
 * Builds a curved disc of vertices for each accepted cloud slot and draws the discs blended, one
 * after another. SetLayers makes the TCloudLayer objects, which read brightness, view distance and
 * latitude back from their owning TClouds; when one of these changes, its setter has the existing
 * layers recompute what depends on it. Simulate moves each layer's texture offsets, and
 * RenderTransparent adds them to a copy of the vertices, so the stored geometry stays as built.
 * The layers share one index buffer and one vertex buffer, which CreateBuffers must make before
 * CreateStateBlocks runs.
 */
#include "environment/cloud_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "environment/unit_disc.h"
#include "foundation/scalars.h"

KV_IMPLEMENT_CLASS(TClouds, TD3DFrame)

namespace {

constexpr double kPi = std::numbers::pi;
// Metres covered by one texture repeat for a layer at 2500 m; the TCloudLayer constructor scales
// them with altitude.
constexpr float kTextureSizes[kCloudTypeCount] = {7500, 10000, 1500, 5000, 10000, 10000};

// The layers are seen from below.
const TUnitDisc& UnitDisc() { return UnitDiscFacingDown(); }

// The fractional part, keeping the sign.
float Frac(float X) { return X - std::trunc(X); }

}  // namespace

// A type beyond the table gives 0, which would make the layer's texture scale infinite, so
// SetLayers filters such types out first.
float CloudTypeTextureSize(uint8_t Type) { return Type < kCloudTypeCount ? kTextureSizes[Type] : 0; }

// Folder is joined as it stands, so it must end with its own separator. The longest name, for type
// 255, takes 13 bytes with its terminator and fits the buffer.
std::string CloudTextureFile(const std::string& Folder, uint8_t Type) {
  char name[16];
  std::snprintf(name, sizeof name, "cloud%03u.tga", static_cast<unsigned>(Type));
  return Folder + name;
}

// ---------------------------------------------------------------- layer

TCloudLayer::TCloudLayer(TClouds& Clouds, uint8_t Type, float Altitude)
    : FClouds(Clouds), FType(Type), FAltitude(Altitude) {
  // The repeat length grows in proportion to altitude, so a pattern looks equally large from the
  // water at any height. Type 2 at 5000 m gives 5000 / 2500 × 1500 = 3000 m. The scale must be set
  // before BuildVertices, which multiplies by it.
  FRepeatLength = Altitude / 2500 * CloudTypeTextureSize(Type);
  FTextureScale = 1 / FRepeatLength;
  FBaseUV.resize(UnitDisc().Points.size());
  FVertices.resize(UnitDisc().Points.size());
  BuildVertices();
}

// Runs again whenever the view distance changes. The drift offsets are kept apart from the
// vertices, so a rebuild does not make the texture jump.
void TCloudLayer::BuildVertices() {
  const std::vector<TCoord2D>& unit = UnitDisc().Points;
  const double R = kCloudEarthRadius + FAltitude;
  const double D = FClouds.ViewDistance();
  for (size_t i = 0; i < unit.size(); ++i) {
    TCloudVertex& v = FVertices[i];
    const double x = unit[i].x * D, y = unit[i].y * D;
    v.x = static_cast<float>(x), v.y = static_cast<float>(y);
    // Height of a sphere of radius R around the earth's centre, measured from the water: FAltitude
    // at the middle and lower outwards. For a layer at 2000 m the rim at 20000 m lies about 31.4 m
    // lower. The sum is done in double because R * R is near 4e13, where a float would lose the
    // drop. The clamp keeps the root real if the disc reaches beyond R.
    v.z = static_cast<float>(std::sqrt(std::max(R * R - x * x - y * y, 0.0)) - R + FAltitude);
    FBaseUV[i] = {static_cast<float>(x * FTextureScale), static_cast<float>(y * FTextureScale)};
    v.u = FBaseUV[i].x, v.v = FBaseUV[i].y;
  }
  UpdateWind();
  Recolor();
}

// The wind grows with height by a power law: at 1000 m the factor is 100^0.11, about 1.66. The
// veer is zero at the equator and changes sign with the latitude; at 1000 m over the north pole it
// is 2/π × π/4 = 0.5 rad.
void TCloudLayer::UpdateWind() {
  FWindFactor = static_cast<float>(std::pow(FAltitude / 10.0, 0.11));
  FVeering = static_cast<float>(2 / kPi * std::sin(FClouds.Latitude()) * std::atan(FAltitude / 1000.0));
}

// Scales red, green and blue separately and leaves the top byte 0. At brightness 0.5 a channel of
// 255 becomes 127.5, rounded to 128. The clamp stops a brightness above 1 from spilling into the
// next channel.
void TCloudLayer::Recolor() {
  const float b = FClouds.Brightness();
  uint32_t c = 0;
  for (int shift : {16, 8, 0}) {
    const float v = std::round(static_cast<float>((FColor >> shift) & 0xFF) * b);
    c |= static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  }
  for (TCloudVertex& v : FVertices) v.Color = c;
}

void TCloudLayer::Drift(float DT, float WindSpeed, float WindRz) {
  // The speed follows the wind with a lag, so a sudden change of wind does not jerk the clouds;
  // the direction below follows at once.
  FDriftSpeed = FilterStep(WindSpeed * FWindFactor, FDriftSpeed, FSpeedTimeConstant, DT);
  FDriftRz = WindRz - FVeering;
  // Lowering the coordinates moves the pattern towards positive x and y, that is, along the drift
  // direction. Dropping whole repeats leaves the look of a tiling texture unchanged and keeps the
  // offset small, so that the tiny steps are not lost to float rounding in a long run.
  FOffsetU = Frac(FOffsetU - FDriftSpeed * std::cos(FDriftRz) * DT * FTextureScale);
  FOffsetV = Frac(FOffsetV - FDriftSpeed * std::sin(FDriftRz) * DT * FTextureScale);
}

// ---------------------------------------------------------------- clouds

TClouds::TClouds(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfTransparent);
  SetSortKey(100);
}

TClouds::~TClouds() {
  while (!FLayers.empty()) FLayers.pop_back();
}

const std::vector<TCoord2D>& TClouds::UnitVertices() { return UnitDisc().Points; }
const std::vector<uint16_t>& TClouds::Indices() { return UnitDisc().Indices; }

// A NaN is refused because it would pass through the clamp in Recolor into an integer cast. An
// unchanged value returns early, since recolouring touches every vertex of every layer.
void TClouds::SetBrightness(float Brightness) {
  if (!std::isfinite(Brightness) || Brightness == FBrightness) return;
  FBrightness = Brightness;
  for (auto& l : FLayers) l->Recolor();
}

void TClouds::SetViewDistance(float Distance) {
  if (!std::isfinite(Distance)) return;
  Distance = std::max(Distance, 7500.0f);
  if (Distance == FViewDistance) return;
  FViewDistance = Distance;
  for (auto& l : FLayers) l->BuildVertices();
}

// Latitude enters only the veer, so the vertices stay as they are and the next Drift takes up the
// new direction.
void TClouds::SetGeoPosition(double Latitude) {
  if (!std::isfinite(Latitude)) return;
  FLatitude = Latitude;
  for (auto& l : FLayers) l->UpdateWind();
}

void TClouds::SetLayers(const TCloudLayerSlot (&Slots)[kCloudLayerSlots]) {
  auto* scene = dynamic_cast<TExtScene*>(Scene());
  // Slot altitudes count from the water, layer altitudes from the scene's zero level. With the
  // water at 2 m, a slot at 1000 m becomes a layer at 1002 m. Outside a TExtScene the water counts
  // as 0.
  const float water = scene ? scene->WaveField().Height() : 0;
  struct TWanted {
    float Altitude;
    uint8_t Type;
  } wanted[kCloudLayerSlots];
  int32_t n = 0;
  for (const TCloudLayerSlot& s : Slots) {
    // An altitude of 0 would give an infinite texture scale, a negative
    // one NaN; a type beyond the table has no texture size.
    if (!s.Present || !(s.Altitude >= kMinCloudAltitude) || !std::isfinite(s.Altitude) ||
        s.CloudType >= kCloudTypeCount)
      continue;
    wanted[n++] = {water + s.Altitude, s.CloudType};
  }
  bool same = n == GetLayerCount();
  for (int32_t i = 0; same && i < n; ++i)
    same = FLayers[i]->Altitude() == wanted[i].Altitude && FLayers[i]->CloudType() == wanted[i].Type;
  if (!same) {
    // The new layers start with no drift speed, zero offsets and no texture.
    FLayers.clear();
    for (int32_t i = 0; i < n; ++i) {
      auto layer = std::make_unique<TCloudLayer>(*this, wanted[i].Type, wanted[i].Altitude);
      // Inserting before the first layer that is not lower keeps the list ascending: 3000 then
      // 1000 ends as 1000, 3000. RenderTransparent relies on this order.
      auto at = std::find_if(FLayers.begin(), FLayers.end(),
                             [&](const auto& l) { return l->Altitude() >= wanted[i].Altitude; });
      FLayers.insert(at, std::move(layer));
    }
  }
  for (int i = 0; i < kCloudLayerSlots; ++i) FSlots[i] = Slots[i];
  // New layers on a live device get their textures at once.
  if (!same && Direct3D()) LoadTextures();
}

// Without a TExtScene there is no wind to read, and the layers stand still.
void TClouds::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  auto* scene = dynamic_cast<TExtScene*>(Scene());
  if (!scene) return;
  for (size_t i = FLayers.size(); i-- > 0;) FLayers[i]->Drift(SimInfo.DT, scene->WindSpeed(), scene->WindRz());
}

// ---------------------------------------------------------------- device

void TCloudLayer::SetTexture(std::unique_ptr<TD3DTexture> Texture) { FTexture = std::move(Texture); }

namespace {
// Position, diffuse colour and one texture coordinate pair.
constexpr uint32_t kCloudFVF = 0x142;
}  // namespace

// The triangle list is the same for each layer and never changes, hence a static index buffer. The
// vertex buffer holds one layer at a time and is refilled for each draw, hence a dynamic one.
void TClouds::CreateBuffers() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  const std::vector<uint16_t>& idx = Indices();
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, static_cast<int32_t>(idx.size()),
                                                                      idx.data());
  FVertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(
      kCloudFVF, static_cast<int32_t>(UnitVertices().size()), sizeof(TCloudVertex));
}

void TClouds::CreateStateBlocks() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FVertexBuffer) return;
  // The cloud textures' alpha alone makes the coverage; the layer's packed
  // colour carries the brightness and no alpha.
  TD3DStateBlockDesc desc;
  desc.Name = "Clouds";
  desc.AlphaBlend = true;
  desc.ColorOp = D3DTOP_MODULATE;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  // Modulating here as well would multiply by the packed colour's zero alpha and make the layers
  // invisible.
  desc.AlphaOp = D3DTOP_SELECTARG1;
  desc.AlphaArg1 = D3DTA_TEXTURE;
  desc.FVF = kCloudFVF;
  desc.VertexBuffer = FVertexBuffer.get();
  desc.IndexBuffer = FIndexBuffer.get();
  FCloudBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TClouds::LoadTextures() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  for (auto& layer : FLayers) {
    const std::string file = CloudTextureFile(FTextureFolder, layer->CloudType());
    // A missing cloud texture leaves that layer undrawn.
    if (!std::ifstream(file).good()) {
      layer->SetTexture(nullptr);
      continue;
    }
    layer->SetTexture(d3d->TextureManager().CreateTexture(file, D3DFMT_UNKNOWN, true, {}));
  }
}

void TClouds::ReleaseBuffers() {
  FIndexBuffer.reset();
  FVertexBuffer.reset();
}

void TClouds::ReleaseStateBlocks() { FCloudBlock.reset(); }

// The layers themselves stay, with their drift, so LoadTextures can restore the picture where it
// left off.
void TClouds::ReleaseTextures() {
  for (auto& layer : FLayers) layer->SetTexture(nullptr);
}

void TClouds::RenderTransparent() {
  TD3DFrame::RenderTransparent();
  TDirect3D* d3d = Direct3D();
  if (FLayers.empty() || !d3d || !FCloudBlock || !FVertexBuffer || !FVertexBuffer->DeviceBuffer()) return;
  // The vertices carry no normals, so the packed colour must reach the blend unlit.
  d3d->SetLighting(false);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  d3d->SetWorldMatrix(world);
  FCloudBlock->Apply();
  const TCoord3DDbl at = Position();
  // Seen from below, the highest layer is the farthest, and alpha blending needs the farthest
  // drawn first.
  for (size_t i = FLayers.size(); i-- > 0;) {
    const TCloudLayer& layer = *FLayers[i];
    if (!layer.Texture()) continue;
    // Moving the frame moves the disc, so its position is added to the coordinates to keep the
    // pattern fixed over the world. With a 1500 m repeat and x = 8000, a is 5.333 and fa 0.333.
    // The whole part is removed in double, before the cast, so that a far position costs no
    // precision; floor also maps -0.25 to 0.75.
    const double a = at.x * layer.TextureScale(), b = at.y * layer.TextureScale();
    const float fa = static_cast<float>(a - std::floor(a)), fb = static_cast<float>(b - std::floor(b));
    FDrawn = layer.Vertices();
    for (TCloudVertex& v : FDrawn) v.u += fa + layer.OffsetU(), v.v += fb + layer.OffsetV();
    // Discarding hands out fresh storage, so a draw already queued for the previous layer keeps
    // its vertices.
    void* dst = FVertexBuffer->Lock(0, 0, D3DLOCK_DISCARD);
    // Leaves the loop rather than the method, so that the texture and lighting are still reset
    // below.
    if (!dst) break;
    std::memcpy(dst, FDrawn.data(), FDrawn.size() * sizeof(TCloudVertex));
    FVertexBuffer->Unlock();
    d3d->SetTexture(0, layer.Texture());
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(FDrawn.size()), 0,
                              static_cast<uint32_t>(Indices().size() / 3));
  }
  d3d->SetTexture(0, nullptr);
  d3d->SetLighting(true);
}
