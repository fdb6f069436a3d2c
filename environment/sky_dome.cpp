/*
 * Keeps a coloured sky dome and the sun and moon data that light the scene, and draws the dome
 * with the sun's square over it. UpdateLighting is the regular entry: it updates both bodies,
 * balances their weights, recolours the dome from the base colours and hands the light values to
 * the caller. Positions and colours live in a vertex array in main memory that RenderOpaque copies
 * to the device at each draw, so the setters need no device. Buffers and textures have to exist
 * before CreateStateBlocks, which takes pointers to them.
 */
#include "environment/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"

#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/scenes.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Dome stream: position and diffuse colour; bodies' stream: position,
// diffuse colour and one texture coordinate pair.
constexpr uint32_t kDomeFVF = 0x042, kBodyFVF = 0x142;

// The shared unit dome, seen from inside: 6 latitude steps from −18° to the
// zenith, 24 longitude steps.
struct TUnitDome {
  std::vector<TCoord3D> Points;
  std::vector<uint16_t> Indices;
  TUnitDome() {
    constexpr int kLat = 6, kLong = 24;
    // -18° to 90° in 6 steps is 18° a step: rings at -18, 0, 18, 36, 54 and 72°, with the zenith
    // as one separate point. That makes 6 × 24 + 1 = 145 points, well within 16-bit indices.
    const double lat0 = -kPi / 10, lat1 = kPi / 2;
    for (int i = 0; i < kLat; ++i) {
      const double lat = lat0 + i * (lat1 - lat0) / kLat;
      for (int j = 0; j < kLong; ++j) {
        const double lon = j * 2 * kPi / kLong;
        Points.push_back({static_cast<float>(std::cos(lat) * std::cos(lon)),
                          static_cast<float>(std::cos(lat) * std::sin(lon)), static_cast<float>(std::sin(lat))});
      }
    }
    const uint16_t top = static_cast<uint16_t>(Points.size());
    Points.push_back({0, 0, 1});
    // The remainder closes the seam: column 24 is column 0 of the same ring.
    auto at = [](int i, int j) { return static_cast<uint16_t>(i * kLong + j % kLong); };
    for (int i = 0; i + 1 < kLat; ++i)
      for (int j = 0; j < kLong; ++j) {
        // Front faces towards the centre.
        Indices.insert(Indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
        Indices.insert(Indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
      }
    // The top ring joins the zenith with one triangle per column. With the 5 bands of 48 triangles
    // below, the dome has 264.
    for (int j = 0; j < kLong; ++j) Indices.insert(Indices.end(), {at(kLat - 1, j), top, at(kLat - 1, j + 1)});
  }
};

const TUnitDome& UnitDome() {
  // Built once on first use and shared by all domes, which scale and colour their own copies of
  // the points.
  static const TUnitDome dome;
  return dome;
}

TColorF ColorOf(const float (&C)[4]) { return {C[0], C[1], C[2], C[3]}; }

}  // namespace

KV_IMPLEMENT_CLASS(TSkyDome, TD3DFrame)

void BalanceWeights(float& X, float& Y) {
  // With one weight at 0 or below there is nothing to balance, and the division below never sees a
  // sum of 0.
  if (!(X > 0 && Y > 0)) return;
  // A body less than half as strong as the other is dropped: 1 and 0.4 become 1 and 0.
  if (2 * Y < X) {
    Y = 0;
  } else if (2 * X < Y) {
    X = 0;
  } else {
    // Scales both so that their sum equals the larger one: 0.8 and 0.6 become about 0.457 and
    // 0.343, together 0.8. Two bodies thus never give more than the stronger one alone.
    const float f = std::max(X, Y) / (X + Y);
    X *= f, Y *= f;
  }
}

TSkyDome::TSkyDome(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfOpaque);
  FColors.SetColors(FHorizonBase, FZenithBase);
  // Sized first, because PlaceVertices and ColorVertices write by index, the one the positions and
  // the other the colours.
  FVertices.resize(UnitDome().Points.size());
  PlaceVertices();
  ColorVertices();
}

TSkyDome::~TSkyDome() = default;

const std::vector<uint16_t>& TSkyDome::Indices() const { return UnitDome().Indices; }

void TSkyDome::SetViewDistance(float Distance) {
  // Needed before the clamp, which would let a NaN through into the vertex positions.
  if (!std::isfinite(Distance)) return;
  Distance = std::clamp(Distance, 7500.0f, 100000.0f);
  // Compared after clamping, so 2000 followed by 5000 places the vertices once at most: both mean
  // 7500.
  if (Distance == FRadius) return;
  FRadius = Distance;
  PlaceVertices();
}

void TSkyDome::SetColors(uint32_t Horizon, uint32_t Zenith) {
  // UpdateLighting comes through here each time, so unchanged colours skip the recolouring of all
  // vertices.
  if (Horizon == FColors.ColorStart() && Zenith == FColors.ColorEnd()) return;
  FColors.SetColors(Horizon, Zenith);
  FSun.SetHazeColor(Horizon);
  FMoon.SetHazeColor(Horizon);
  ColorVertices();
}

// Stores the unscaled colours without their top byte: 0xFF336699 becomes 0x336699. The dome shows
// them from the next UpdateLighting on.
void TSkyDome::SetBaseColors(uint32_t Horizon, uint32_t Zenith) {
  FHorizonBase = Horizon & 0xFFFFFF;
  FZenithBase = Zenith & 0xFFFFFF;
}

void TSkyDome::SetHazeDistance(float Distance) {
  FSun.SetHazeDistance(Distance);
  FMoon.SetHazeDistance(Distance);
}

void TSkyDome::SetSkyBoxFiles(const std::string (&Files)[6]) {
  for (int i = 0; i < 6; ++i) FSkyBoxFiles[i] = Files[i];
}

void TSkyDome::UpdateLighting(const TSimInfo& SimInfo, double Latitude, double Longitude, const TCoord3DDbl& Camera,
                              TSkyLighting& Out) {
  FSun.Update(SimInfo, Latitude, Longitude);
  FMoon.Update(SimInfo, Latitude, Longitude);
  // The bodies' squares face the active camera; without one, a camera at
  // Camera in the world's axes.
  TD3DMatrixDbl view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, Camera.x, Camera.y, Camera.z, 1};
  if (TScene* scene = Scene())
    if (TCamera* camera = scene->ActiveCamera()) camera->GetWorldMatrix(view);
  FSun.BuildQuad(view, FRadius);
  FMoon.BuildQuad(view, FRadius);

  // Sky weights and light intensities are balanced as separate pairs, so a body can drop out of
  // one and remain in the other.
  float a = FSun.SkyWeight(), b = FMoon.SkyWeight();
  BalanceWeights(a, b);
  float c = FSun.LightIntensity(), d = FMoon.LightIntensity();
  BalanceWeights(c, d);
  // The brightness of the sky: both sky weights plus the sun's intensity, so 0.3, 0 and 0.5 give
  // 0.8. Scaling starts from the base colours each time, so it does not build up from one update
  // to the next.
  const float s = a + b + c;
  SetColors(TDirect3DLight::ScaleColor(FHorizonBase, s), TDirect3DLight::ScaleColor(FZenithBase, s));

  Out.SunSkyWeight = a, Out.MoonSkyWeight = b;
  Out.SunIntensity = c, Out.MoonIntensity = d;
  Out.SunColor = ColorOf(FSun.LightColor());
  Out.MoonColor = ColorOf(FMoon.LightColor());
  Out.SunDirection = FSun.LightDirection();
  Out.MoonDirection = FMoon.LightDirection();
}

void TSkyDome::Place(const TCoord3DDbl& Position, const TCoord3DDbl&) { SetPosition(Position); }

void TSkyDome::PlaceVertices() {
  const std::vector<TCoord3D>& unit = UnitDome().Points;
  for (size_t i = 0; i < unit.size(); ++i)
    FVertices[i].x = unit[i].x * FRadius, FVertices[i].y = unit[i].y * FRadius, FVertices[i].z = unit[i].z * FRadius;
}

void TSkyDome::ColorVertices() {
  const std::vector<TCoord3D>& unit = UnitDome().Points;
  for (size_t i = 0; i < unit.size(); ++i) {
    // The z of a point on the unit sphere is the sine of its elevation. The clamp keeps a rounding
    // error just above 1 from turning asin into NaN.
    double e = std::asin(std::clamp(static_cast<double>(unit[i].z), -1.0, 1.0));
    // The ring at -18° takes the plain horizon colour. Above it the share grows evenly with the
    // angle: 36° gives 0.4.
    e = std::clamp(e, 0.0, kPi / 2);
    FVertices[i].Color = FColors.GetColor(static_cast<float>(e / (kPi / 2)));
  }
}

// ------------------------------------------------------------ device

void TSkyDome::CreateBuffers() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  const std::vector<uint16_t>& idx = UnitDome().Indices;
  // The triangles never change, so the indices are uploaded once; the two vertex buffers are
  // dynamic because RenderOpaque refills them at each draw.
  FIndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, static_cast<int32_t>(idx.size()),
                                                                      idx.data());
  FDomeBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kDomeFVF, static_cast<int32_t>(FVertices.size()),
                                                               sizeof(TSkyDomeVertex));
  FBodyBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kBodyFVF, 4, sizeof(TCelestialVertex));
}

void TSkyDome::CreateStateBlocks() {
  TDirect3D* d3d = Direct3D();
  // Without the buffers no block is made, and RenderOpaque then draws no sky.
  if (!d3d || !FDomeBuffer || !FBodyBuffer) return;
  TD3DStateBlockDesc dome;
  dome.Name = "SkyDome";
  // Passes the vertex colour through alone, with no texture involved.
  dome.ColorOp = D3DTOP_SELECTARG1;
  dome.ColorArg1 = D3DTA_DIFFUSE;
  dome.AlphaOp = D3DTOP_SELECTARG1;
  dome.AlphaArg1 = D3DTA_DIFFUSE;
  dome.FVF = kDomeFVF;
  dome.VertexBuffer = FDomeBuffer.get();
  dome.IndexBuffer = FIndexBuffer.get();
  FDomeBlock = d3d->StateBlockManager().CreateStateBlock(dome);

  TD3DStateBlockDesc body;
  body.Name = "Celestial";
  // The square's shape comes from the texture's alpha; the packed body
  // colour carries no alpha of its own.
  body.AlphaBlend = FSunTexture != nullptr;
  body.Texture = FSunTexture.get();
  // The texture is tinted with the sun's colour. It has to be loaded by now, since the choice is
  // fixed when the block is created.
  if (FSunTexture) {
    body.ColorOp = D3DTOP_MODULATE;
    body.ColorArg1 = D3DTA_TEXTURE;
    body.ColorArg2 = D3DTA_DIFFUSE;
    body.AlphaOp = D3DTOP_SELECTARG1;
    body.AlphaArg1 = D3DTA_TEXTURE;
  } else {
    // Without its texture the sun is a plain square of its colour.
    body.ColorOp = D3DTOP_SELECTARG1;
    body.ColorArg1 = D3DTA_DIFFUSE;
    body.AlphaOp = D3DTOP_SELECTARG1;
    body.AlphaArg1 = D3DTA_DIFFUSE;
  }
  body.FVF = kBodyFVF;
  body.VertexBuffer = FBodyBuffer.get();
  FCelestialBlock = d3d->StateBlockManager().CreateStateBlock(body);
}

void TSkyDome::LoadTextures() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  // A body texture that is not there leaves that body untextured rather
  // than stopping the device set-up.
  auto load = [d3d](const std::string& File) -> std::unique_ptr<TD3DTexture> {
    // Opening the file for reading is the test for its presence; a null result is what
    // CreateStateBlocks checks for.
    if (File.empty() || !std::ifstream(File).good()) return nullptr;
    return d3d->TextureManager().CreateTexture(File, D3DFMT_UNKNOWN, true, {});
  };
  FSunTexture = load(FSun.TextureFile());
  FMoonTexture = load(FMoon.TextureFile());
}

void TSkyDome::ReleaseBuffers() {
  FIndexBuffer.reset();
  FDomeBuffer.reset();
  FBodyBuffer.reset();
}

void TSkyDome::ReleaseStateBlocks() {
  FDomeBlock.reset();
  FCelestialBlock.reset();
}

void TSkyDome::ReleaseTextures() {
  FSunTexture.reset();
  FMoonTexture.reset();
}

void TSkyDome::RenderOpaque() {
  TD3DFrame::RenderOpaque();
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FDomeBlock || !FDomeBuffer || !FDomeBuffer->DeviceBuffer()) return;
  // Fog would tint the dome by its distance. It is switched back on at the end if it was on
  // before, while lighting and depth are left on whatever their earlier state.
  const bool fog = d3d->FogEnable();
  if (fog) d3d->SetFogEnable(false);
  d3d->SetLighting(false);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  d3d->SetWorldMatrix(world);
  FDomeBlock->Apply();
  // Discard lets the driver hand out new memory instead of waiting for a draw still using the old
  // contents. If the lock fails, the dome is left out of this draw.
  if (void* dst = FDomeBuffer->Lock(0, 0, D3DLOCK_DISCARD)) {
    std::memcpy(dst, FVertices.data(), FVertices.size() * sizeof(TSkyDomeVertex));
    FDomeBuffer->Unlock();
    const std::vector<uint16_t>& idx = UnitDome().Indices;
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(FVertices.size()), 0,
                              static_cast<uint32_t>(idx.size() / 3));
  }
  if (FCelestialBlock && FBodyBuffer && FBodyBuffer->DeviceBuffer()) {
    // The square was built with the dome's own radius, so a depth test between the two would have
    // no clear winner.
    d3d->SetZEnable(false);
    FCelestialBlock->Apply();
    if (void* dst = FBodyBuffer->Lock(0, 0, D3DLOCK_DISCARD)) {
      std::memcpy(dst, FSun.Vertices(), sizeof(TCelestialVertex) * 4);
      FBodyBuffer->Unlock();
      // A strip of 4 vertices gives the square's 2 triangles.
      d3d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    d3d->SetZEnable(true);
  }
  d3d->SetLighting(true);
  if (fog) d3d->SetFogEnable(true);
}
