#include "boat/water_squirts.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "boat/effect_support.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

static const TPropList* SquirtProps() {
  static const TPropList list{
      Prop::Float("SquirtRadius", &TWaterSquirt::SquirtRadius, &TWaterSquirt::SetSquirtRadius, 0.05L)
          .Measures(quRadius),
      Prop::Float("Ry", &TWaterSquirt::Ry, &TWaterSquirt::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TWaterSquirt::Rz, &TWaterSquirt::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TWaterSquirt, TD3DFrame, &SquirtProps)

namespace {
// The air drag of a droplet per unit of relative speed squared, 1/m per
// kg/m³ of air.
constexpr float kDropletDrag = 25.0f / 337.0f;
}  // namespace

TWaterSquirt::TWaterSquirt(TComponent* AOwner)
    : TD3DFrame(AOwner), FParticles(Capacity), FVertexData(VertexCapacity) {
  SetOptions(Options() | foStreamPosition);
  SetRenderFlags(rfTransparent);
  DefineRotation(raZ, rlNone, 0, 0, 2);
  DefineRotation(raY, rlNone, 0, 0, 1);
}

TWaterSquirt::~TWaterSquirt() { DestroyTree(); }

int32_t TWaterSquirt::AliveCount() const noexcept {
  return static_cast<int32_t>(std::count_if(FParticles.begin(), FParticles.end(), [](auto& d) { return d.Alive; }));
}

int32_t TWaterSquirt::EmissionCount(float DT) noexcept {
  if (!(DT > 0)) return 0;
  return std::max(1, static_cast<int32_t>(std::nearbyint(100 * DT)));
}

// ---------------------------------------------------------------- simulation

void TWaterSquirt::PreSimulate() {
  TD3DFrame::PreSimulate();
  FPreviousVelocity = FVelocity;
}

void TWaterSquirt::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  TExtScene* scene = EffectScene(Scene());
  if (!scene) return;
  // 1.
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  FNozzlePosition = {world._41, world._42, world._43};
  TCoord3D v;
  Multiply3(v, TCoord3D{-FSpeed, 0, 0}, world);
  FVelocity = v;
  FWind = scene->GetWindVector(FNozzlePosition, SimInfo.Time);
  // 2.
  int32_t n = EmissionCount(SimInfo.DT);
  const bool emitting = FSpeed > 0;
  if (!emitting) FLastEmitted = nullptr;
  // 3.
  if (FLastEmitted && FLastEmitted->Alive) Update(*FLastEmitted, *scene, SimInfo.DT);
  // 4.
  const int32_t total = n;
  int32_t alive = 0;
  for (int32_t i = Capacity - 1; i >= 0; --i) {
    TSquirtDroplet& d = FParticles[static_cast<size_t>(i)];
    if (d.Alive) {
      if (&d != FLastEmitted) Update(d, *scene, SimInfo.DT);
    } else if (alive < MaxActive && n > 0 && emitting) {
      --n;
      Emit(d, n, total);
    }
    if (d.Alive) ++alive;
  }
}

void TWaterSquirt::Emit(TSquirtDroplet& D, int32_t K, int32_t N) {
  if (FLastEmitted && FLastEmitted->Alive) {
    const double f = static_cast<double>(K) / N;
    const TSquirtDroplet& l = *FLastEmitted;
    D.Position = {FNozzlePosition.x - (FNozzlePosition.x - l.Position.x) * f,
                  FNozzlePosition.y - (FNozzlePosition.y - l.Position.y) * f,
                  FNozzlePosition.z - (FNozzlePosition.z - l.Position.z) * f};
    const float g = static_cast<float>(f);
    D.Velocity = {FVelocity.x - (FVelocity.x - l.Velocity.x) * g, FVelocity.y - (FVelocity.y - l.Velocity.y) * g,
                  FVelocity.z - (FVelocity.z - l.Velocity.z) * g};
  } else {
    D.Position = FNozzlePosition;
    D.Velocity = FVelocity;
  }
  TEffectRandom& random = EffectRandom();
  const float c = static_cast<float>(random.Below(4)), r = static_cast<float>(random.Below(2));
  const bool flip = random.Below(2) != 0;
  const float uLo = c / 4, vLo = r / 4, uHi = uLo + 0.25f, vHi = vLo + 0.25f;
  D.A = flip ? TCoord2D{uLo, vLo} : TCoord2D{uHi, vHi};
  D.B = {uHi, vLo};
  D.C = {uLo, vHi};
  D.Life = 0.5f + 0.5f * random.Next();
  D.Alive = D.Airborne = true;
  if (K == 0) FLastEmitted = &D;
}

void TWaterSquirt::Update(TSquirtDroplet& D, TExtScene& Scene, float DT) {
  float h = 0;
  TCoord3D w{};
  if (D.Airborne) {
    const float rho = AirDensity;
    const TCoord3D r{FWind.x - D.Velocity.x, FWind.y - D.Velocity.y, FWind.z - D.Velocity.z};
    D.Velocity.x += std::fabs(r.x) * kDropletDrag * rho * r.x * DT;
    D.Velocity.y += std::fabs(r.y) * kDropletDrag * rho * r.y * DT;
    D.Velocity.z += (std::fabs(r.z) * kDropletDrag * rho * r.z - static_cast<float>(kGravity)) * DT;
    D.Position.x += D.Velocity.x * DT;
    D.Position.y += D.Velocity.y * DT;
    D.Position.z += D.Velocity.z * DT;
    h = Scene.WaveEngine().GetHeight(D.Position);
    // Still in the air: the life does not run down.
    if (D.Position.z > h) return;
    D.Velocity = {0, 0, 0};
    D.Airborne = false;
  } else {
    D.Position.x += D.Velocity.x * DT;
    D.Position.y += D.Velocity.y * DT;
    WaterSurfaceAt(Scene, D.Position, h, w);
    D.Velocity = w;
    D.Life -= DT;
  }
  if (D.Life > 0) {
    D.Position.z = h;
  } else {
    D.Alive = false;
    if (&D == FLastEmitted) FLastEmitted = nullptr;
  }
}

// ---------------------------------------------------------------- drawing

int32_t TWaterSquirt::BuildVertices(TEffectVertex* Out) const {
  constexpr double kDeg = std::numbers::pi / 180;
  const float s1 = static_cast<float>(std::sin(20 * kDeg)), c1 = static_cast<float>(std::cos(20 * kDeg));
  const float s2 = static_cast<float>(std::sin(60 * kDeg)), c2 = static_cast<float>(std::cos(60 * kDeg));
  const float R = FSquirtRadius;
  const TCoord3D n0{0, 0, 1}, n1{c1, 0, -s1}, n2{-c1 * c2, c1 * s2, -s1}, n3{-c1 * c2, -c1 * s2, -s1};
  int32_t count = 0;
  for (int32_t i = Capacity - 1; i >= 0; --i) {
    const TSquirtDroplet& d = FParticles[static_cast<size_t>(i)];
    if (!d.Alive) continue;
    const uint32_t alpha = static_cast<uint32_t>(std::nearbyint(std::min(2 * d.Life, 1.0f) * 255));
    const uint32_t color = (std::min(alpha, 255u) << 24) | 0x00FFFFFFu;
    const TCoord3D p{static_cast<float>(d.Position.x), static_cast<float>(d.Position.y),
                     static_cast<float>(d.Position.z)};
    auto at = [&](const TCoord3D& n) { return TCoord3D{p.x + n.x * R, p.y + n.y * R, p.z + n.z * R}; };
    TEffectVertex* o = Out + 6 * count;
    o[0] = {at(n0), n0, color, d.A.x, d.A.y};
    o[1] = {at(n1), n1, color, d.B.x, d.B.y};
    o[2] = {at(n2), n2, color, d.C.x, d.C.y};
    o[3] = {at(n3), n3, color, d.A.x, d.A.y};
    o[4] = {at(n3), n3, color, d.B.x, d.B.y};
    o[5] = {at(n3), n3, color, d.C.x, d.C.y};
    ++count;
  }
  return count;
}

void TWaterSquirt::RenderTransparent() {
  TDirect3D* d3d = Direct3D();
  const int32_t count = BuildVertices(FVertexData.data());
  if (count == 0 || !d3d || !FDraw.VertexStream || !FDraw.StateBlock) return;
  TD3DFrame::RenderTransparent();
  FDraw.Draw(d3d, FVertexData.data(), static_cast<uint32_t>(6 * count), static_cast<uint32_t>(4 * count));
}

// ---------------------------------------------------------------- device

void TWaterSquirt::CreateBuffers() {
  TD3DFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  FDraw.VertexStream = d3d->BufferManager().GetVertexStream(kEffectFVF, VertexCapacity, false, sizeof(TEffectVertex));
  std::vector<uint16_t> indices(static_cast<size_t>(12 * Capacity));
  for (int32_t d = 0; d < Capacity; ++d) {
    const auto v = static_cast<uint16_t>(6 * d);
    const uint16_t t[12] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 4),
                            v, uint16_t(v + 5), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2), uint16_t(v + 1)};
    std::copy(t, t + 12, indices.begin() + 12 * d);
  }
  FDraw.IndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
      D3DFMT_INDEX16, static_cast<int32_t>(indices.size()), indices.data());
}

TD3DStateBlockDesc EffectStateBlock(std::string Name, TD3DVertexBuffer* Stream, TD3DBaseTexture* Texture) {
  TD3DStateBlockDesc desc;
  desc.Name = std::move(Name);
  desc.VertexBuffer = Stream;
  desc.FVF = kEffectFVF;
  desc.Texture = Texture;
  desc.AlphaBlend = true;
  desc.SetColorVertex = true;
  desc.ColorVertex = true;
  desc.AmbientSource = D3DMCS_COLOR1;
  desc.DiffuseSource = D3DMCS_COLOR1;
  desc.ColorOp = D3DTOP_SELECTARG2;
  desc.ColorArg1 = D3DTA_TEXTURE;
  desc.ColorArg2 = D3DTA_DIFFUSE;
  desc.AlphaOp = Texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
  desc.AlphaArg1 = D3DTA_TEXTURE;
  desc.AlphaArg2 = D3DTA_DIFFUSE;
  return desc;
}

void TWaterSquirt::CreateStateBlocks() {
  TD3DFrame::CreateStateBlocks();
  FDraw.CreateStateBlock(Direct3D(), "WaterSquirt");
}

void TWaterSquirt::LoadTextures() {
  TD3DFrame::LoadTextures();
  FDraw.LoadTexture(Direct3D(), Scene());
}

void TWaterSquirt::ReleaseBuffers() {
  FDraw.ReleaseBuffers();
  TD3DFrame::ReleaseBuffers();
}

void TWaterSquirt::ReleaseStateBlocks() {
  FDraw.ReleaseStateBlock();
  TD3DFrame::ReleaseStateBlocks();
}

void TWaterSquirt::ReleaseTextures() {
  FDraw.ReleaseTexture();
  TD3DFrame::ReleaseTextures();
}
