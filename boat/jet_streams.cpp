/*
 * Simulates and draws a pool of tetrahedral water particles in world space. A Simulate step reads
 * the frame's world matrix, samples the water under the living particles, moves those through
 * Update and fills dead records through Emit. FLastEmitted carries over from one step to the next,
 * so that new particles fill the gap back to the previous ones. RenderTransparent has
 * BuildVertices pack the living particles into FVertexData and draws them with indices that
 * CreateBuffers lays out once for the whole capacity.
 */
#include "boat/jet_streams.h"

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
#include "foundation/boxes.h"
#include "foundation/matrices.h"

KV_IMPLEMENT_CLASS(TJetStream, TD3DFrame)

namespace {

// Air drag per unit of relative speed squared (per kg/m³ of air), and the
// water's drag rate per unit of relative speed.
constexpr float kAirDrag = 25.0f / 337.0f;
constexpr float kWaterDrag = 100.0f / 337.0f;

TCoord3D Turned(const TCoord3D& V, const TD3DMatrixDbl& M) {
  TCoord3D out;
  Multiply3(out, V, M);
  return out;
}

float Length(const TCoord3D& V) { return std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z); }

}  // namespace

TJetStream::TJetStream(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfTransparent);
  SetCapacity(500);
}

// In this destructor's body the object is still a TJetStream, so virtual calls made from
// DestroyTree still reach the overrides here.
TJetStream::~TJetStream() { DestroyTree(); }

void TJetStream::SetCapacity(int32_t Count) {
  const int32_t n = std::clamp(Count, 1, MaxCapacity);
  if (n == FCapacity) return;
  // FLastEmitted points into FParticles, so it must be dropped before assign replaces the records.
  FLastEmitted = nullptr;
  FCapacity = n;
  FActiveCount = 0;
  FParticles.assign(static_cast<size_t>(n), TJetParticle{});
  FVertexData.assign(static_cast<size_t>(4 * n), TEffectVertex{});
  // Device objects are rebuilt only if they were already made; the constructor's call comes before
  // that and just sizes the arrays.
  if (Direct3D() && FDraw.IndexBuffer) {
    ReleaseStateBlocks();
    ReleaseBuffers();
    CreateBuffers();
    CreateStateBlocks();
  }
}

// ---------------------------------------------------------------- simulation

void TJetStream::PreSimulate() {
  TD3DFrame::PreSimulate();
  FPreviousVelocity = FVelocity;
  FPreviousNozzlePosition = FNozzlePosition;
}

void TJetStream::Grow(const TCoord3DDbl& P) {
  FBox.Min = {std::min(FBox.Min.x, P.x), std::min(FBox.Min.y, P.y), std::min(FBox.Min.z, P.z)};
  FBox.Max = {std::max(FBox.Max.x, P.x), std::max(FBox.Max.y, P.y), std::max(FBox.Max.z, P.z)};
}

void TJetStream::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  TExtScene* scene = EffectScene(Scene());
  if (!scene) return;
  // 1.
  GetWorldMatrix(FWorld);
  FNozzlePosition = {FWorld._41, FWorld._42, FWorld._43};
  // The box starts again at the nozzle each step, so it is never empty and does not keep the
  // places of dead particles.
  FBox = {FNozzlePosition, FNozzlePosition};
  FVelocity = Turned(TCoord3D{-Speed, 0, 0}, FWorld);
  FWind = scene->GetWindVector(FNozzlePosition, SimInfo.Time);
  // 2. A step of 0 or less (a paused view) emits nothing.
  const double x = SimInfo.DT > 0 ? EmissionRate() * SimInfo.DT : 0.0;
  // With 500 records and DT = 0.02, x is 6.67: six particles, and a seventh in about two steps of
  // three. The cap below keeps n within the free records, so the loop can place them all and
  // Emit's K gets down to 0.
  int32_t n = static_cast<int32_t>(x);
  if (EffectRandom().Next() < x - n) ++n;
  n = std::min(n, FCapacity - FActiveCount);
  const int32_t total = n;
  // 3.
  const bool emitting = std::fabs(Speed) > 1e-6f && Radius > 0.002f;
  // Without this, a jet that starts again would string new particles back to one left over from
  // before the pause.
  if (!emitting) FLastEmitted = nullptr;
  // 4.
  const float dt = SimInfo.DT, rate = SimInfo.Rate;
  // Room for every record once, so that a warm stream allocates nothing.
  FSurface.reserve(static_cast<size_t>(FCapacity));
  FSurface.clear();
  // Maps a record to its sample; -1 marks records dead at this point. Those filled later in this
  // step are not moved until the next one, so their -1 is never used as an index.
  FSurfaceIndex.assign(static_cast<size_t>(FCapacity), -1);
  for (int32_t i = 0; i < FCapacity; ++i) {
    const TJetParticle& p = FParticles[static_cast<size_t>(i)];
    if (!p.Alive) continue;
    FSurfaceIndex[static_cast<size_t>(i)] = static_cast<int32_t>(FSurface.size());
    TWaterSample& s = FSurface.emplace_back();
    s.x = p.Position.x, s.y = p.Position.y, s.z = p.Position.z;
  }
  // In batches of a bounded size: the wave engine's scratch room grows to
  // the largest batch it has seen, and a stream filling up must not make
  // it grow frame after frame.
  constexpr size_t kBatch = 128;
  for (size_t first = 0; first < FSurface.size(); first += kBatch)
    WaterSurfacesAt(*scene, static_cast<int32_t>(std::min(kBatch, FSurface.size() - first)), &FSurface[first]);
  auto step = [&](TJetParticle& p) {
    const TWaterSample& s = FSurface[static_cast<size_t>(FSurfaceIndex[static_cast<size_t>(&p - FParticles.data())])];
    Update(p, s.Height, s.Velocity, dt, rate);
  };
  // The last emitted particle moves first, because Emit interpolates towards its position after
  // this step. If it dies here, Update clears the pointer and Emit starts at the nozzle instead.
  if (FLastEmitted && FLastEmitted->Alive) step(*FLastEmitted);
  for (int32_t i = FCapacity - 1; i >= 0; --i) {
    TJetParticle& p = FParticles[static_cast<size_t>(i)];
    if (p.Alive) {
      if (&p != FLastEmitted) step(p);
    } else if (n > 0 && emitting) {
      --n;
      Emit(p, n, total);
    }
  }
  // 5.
  InvalidateBounds();
}

// K counts down from N - 1 to 0 within a step. With N = 4 the fractions are 0.75, 0.5, 0.25 and 0,
// running from near the last emitted particle to the nozzle itself. Only K = 0 becomes the new
// FLastEmitted, so the whole group is measured from the same older particle.
void TJetStream::Emit(TJetParticle& P, int32_t K, int32_t N) {
  if (FLastEmitted && FLastEmitted->Alive) {
    const double f = static_cast<double>(K) / N;
    const TJetParticle& l = *FLastEmitted;
    P.Position = {FNozzlePosition.x - (FNozzlePosition.x - l.Position.x) * f,
                  FNozzlePosition.y - (FNozzlePosition.y - l.Position.y) * f,
                  FNozzlePosition.z - (FNozzlePosition.z - l.Position.z) * f};
    const float g = static_cast<float>(f);
    P.Velocity = {FVelocity.x - (FVelocity.x - l.Velocity.x) * g, FVelocity.y - (FVelocity.y - l.Velocity.y) * g,
                  FVelocity.z - (FVelocity.z - l.Velocity.z) * g};
  } else {
    P.Position = FNozzlePosition;
    P.Velocity = FVelocity;
  }
  TEffectRandom& random = EffectRandom();
  const float c = static_cast<float>(random.Below(4)), r = static_cast<float>(random.Below(2));
  const bool flip = random.Below(2) != 0;
  // Picks one of eight cells, 0.25 wide, and half of it as a triangle, with the apex inside that
  // half. Column 2, row 1 with flip gives A (0.5, 0.25), B (0.75, 0.25), C (0.5, 0.5) and the apex
  // at (0.5825, 0.3325).
  const float uLo = c / 4, vLo = r / 4, uHi = uLo + 0.25f, vHi = vLo + 0.25f;
  P.A = flip ? TCoord2D{uLo, vLo} : TCoord2D{uHi, vHi};
  P.B = {uHi, vLo};
  P.C = {uLo, vHi};
  const float t = flip ? 0.0825f : 0.165f;
  P.ApexTexCoord = {uLo + t, vLo + t};
  P.Life = 0.3f + 2.5f * random.Next();
  P.Alive = true;
  P.WasAirborne = P.OnWater = false;
  P.ScaleXY = P.ScaleZ = Radius;
  P.Growth = 1.1f * Radius;
  // The shape: a tetrahedron along x, turned by θ about x.
  const float theta = random.Next() * 2 * std::numbers::pi_v<float>;
  const float ct = std::cos(theta), st = std::sin(theta);
  auto turned = [&](float X, float Y, float Z) { return TCoord3D{X, Y * ct - Z * st, Y * st + Z * ct}; };
  const TCoord3D shape[4] = {{-2.0f / 3, 0, 0}, turned(1.0f / 3, -0.5f, -1.0f / 3), turned(1.0f / 3, 0.5f, -1.0f / 3),
                             turned(1.0f / 3, 0, 2.0f / 3)};
  for (int32_t k = 0; k < 4; ++k) P.Corners[k] = Turned(shape[k], FWorld);
  P.Offset = Turned(TCoord3D{0, 0.5f * Radius * st, -0.5f * Radius * ct}, FWorld);
  if (K == 0) FLastEmitted = &P;
  ++FActiveCount;
}

// A particle is in one of three states: flying, under water without having flown, or on the water.
// OnWater is set when one that has flown meets the surface and stays set until the record is
// emitted again, so foam never goes back to flying.
void TJetStream::Update(TJetParticle& P, float SurfaceHeight, const TCoord3D& SurfaceVelocity, float DT, float Rate) {
  // 1.
  P.Life -= DT;
  if (P.Life <= 0) {
    P.Alive = false;
    --FActiveCount;
    if (&P == FLastEmitted) FLastEmitted = nullptr;
    return;
  }
  // 2.
  const float h = SurfaceHeight;
  const TCoord3D& w = SurfaceVelocity;
  const float d = static_cast<float>(P.Position.z + P.Offset.z - h);
  // 3. In the air.
  if (d > 0 && !P.OnWater) {
    const float rho = AirDensity;
    // Drag works on each axis by itself; r·|r| keeps the sign, so it pulls the velocity towards
    // the wind's.
    const TCoord3D r{FWind.x - P.Velocity.x, FWind.y - P.Velocity.y, FWind.z - P.Velocity.z};
    P.Velocity.x += kAirDrag * rho * r.x * std::fabs(r.x) * DT;
    P.Velocity.y += kAirDrag * rho * r.y * std::fabs(r.y) * DT;
    P.Velocity.z += (kAirDrag * rho * r.z * std::fabs(r.z) - static_cast<float>(kGravity)) * DT;
    P.Position.x += P.Velocity.x * DT;
    P.Position.y += P.Velocity.y * DT;
    P.Position.z += P.Velocity.z * DT;
    const float s = std::hypot(P.Velocity.x, P.Velocity.y);
    // Growth is per metre travelled horizontally: at Growth 0.055, 10 m/s for 0.02 s adds 0.011 to
    // both scales.
    P.ScaleZ += P.Growth * s * DT;
    P.ScaleXY += P.Growth * s * DT;
    P.WasAirborne = true;
    return;
  }
  // 4. At or in the water.
  if (P.WasAirborne) P.OnWater = true;
  const TCoord3D r{w.x - P.Velocity.x, w.y - P.Velocity.y, w.z - P.Velocity.z};
  // Drag grows with the relative speed, 10 m/s giving k = 2.97, until Rate caps it. The cap bounds
  // k·DT, which above 1 would carry the velocity past the water's.
  const float k = std::min(kWaterDrag * Length(r), Rate);
  const float speed = Length(P.Velocity);
  P.Velocity.x += k * r.x * DT;
  P.Velocity.y += k * r.y * DT;
  // The upward push equals the distance from the surface, at most 0.5 m/s².
  P.Velocity.z += (std::min(std::fabs(d), 0.5f) + k * r.z) * DT;
  const float offsetLength = Length(P.Offset);
  const TCoord3D u = offsetLength > 0 ? TCoord3D{P.Offset.x / offsetLength, P.Offset.y / offsetLength,
                                                 P.Offset.z / offsetLength}
                                      : TCoord3D{0, 0, 0};
  P.Offset.x += u.x * speed / 15 * DT;
  P.Offset.y += u.y * speed / 15 * DT;
  P.Position.x += P.Velocity.x * DT;
  P.Position.y += P.Velocity.y * DT;
  // Strength of the swelling near the surface: it rises with speed up to 10 m/s and falls to 0 at
  // a depth of 1 + 5·Growth. At 5 m/s, 0.5 m down with Growth 0.055, f = 0.5 × (1 − 0.225) = 0.39.
  const float f = std::min(speed / 10, 1.0f) * (1 - std::min(-d - 5 * P.Growth, 1.0f));
  if (!P.OnWater) {
    P.Position.z += P.Velocity.z * DT;
    P.Offset.z += u.z * speed / 15 * DT;
    P.Offset.z += u.z * 5 * f * DT;
  } else {
    // Foam rides the surface: its centre, Position + Offset, is put at height h whatever
    // Velocity.z says. Its height scale sinks faster the smaller f is, but not below Growth.
    P.Position.z = h - P.Offset.z;
    P.ScaleZ = std::max(P.ScaleZ - (1 - f) * static_cast<float>(kGravity) * DT, P.Growth);
  }
  P.ScaleZ += P.Growth * speed / 2 * DT;
  P.ScaleZ += P.Growth * 15 * f * DT;
  P.ScaleXY += P.Growth * speed / 2 * DT;
  P.ScaleXY += P.Growth * 15 * f * DT;
  Grow(P.Position);
}

// ---------------------------------------------------------------- drawing

void TJetStream::GetLocalBox(TBox3DDbl& Box) {
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  // FBox is in world axes while the caller wants the frame's own, hence the inverse matrix.
  TransformBox(Box, FBox, inverse);
}

int32_t TJetStream::BuildVertices(TEffectVertex* Out) const {
  int32_t count = 0;
  for (int32_t i = FCapacity - 1; i >= 0; --i) {
    const TJetParticle& p = FParticles[static_cast<size_t>(i)];
    if (!p.Alive) continue;
    // Particles fade over their last second: 0.4 s left gives alpha 102, and more than 1 s stays
    // opaque. Alpha goes in the top byte over white.
    const uint32_t alpha = static_cast<uint32_t>(std::nearbyint(std::min(p.Life, 1.0f) * 255));
    const uint32_t color = (std::min(alpha, 255u) << 24) | 0x00FFFFFFu;
    const TCoord2D tex[4] = {p.ApexTexCoord, p.A, p.B, p.C};
    // Living particles are packed without gaps, whatever their record index, so the fixed index
    // pattern fits any first count of them. The apex comes first, as in Corners.
    TEffectVertex* o = Out + 4 * count;
    for (int32_t k = 0; k < 4; ++k) {
      const TCoord3D& c = p.Corners[k];
      o[k] = {{static_cast<float>(c.x * p.ScaleXY + p.Position.x + p.Offset.x),
               static_cast<float>(c.y * p.ScaleXY + p.Position.y + p.Offset.y),
               static_cast<float>(c.z * p.ScaleZ + p.Position.z + p.Offset.z)},
              {0, 0, 1},
              color,
              tex[k].x,
              tex[k].y};
    }
    ++count;
  }
  return count;
}

void TJetStream::RenderTransparent() {
  TDirect3D* d3d = Direct3D();
  const int32_t count = BuildVertices(FVertexData.data());
  if (count == 0 || !d3d || !FDraw.VertexStream || !FDraw.StateBlock) return;
  TD3DFrame::RenderTransparent();
  // A tetrahedron has four vertices and four faces, so both counts are 4 × count.
  FDraw.Draw(d3d, FVertexData.data(), static_cast<uint32_t>(4 * count), static_cast<uint32_t>(4 * count));
}

// ---------------------------------------------------------------- device

void TJetStream::CreateBuffers() {
  TD3DFrame::CreateBuffers();
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  FDraw.VertexStream = d3d->BufferManager().GetVertexStream(kEffectFVF, 4 * FCapacity, false, sizeof(TEffectVertex));
  std::vector<uint16_t> indices(static_cast<size_t>(12 * FCapacity));
  for (int32_t d = 0; d < FCapacity; ++d) {
    // MaxCapacity keeps this cast exact: the last particle's highest vertex is 4 × 16382 + 3 =
    // 65531. Particle 2 uses vertices 8 to 11.
    const auto v = static_cast<uint16_t>(4 * d);
    const uint16_t t[12] = {v, uint16_t(v + 2), uint16_t(v + 1), v, uint16_t(v + 3), uint16_t(v + 2),
                            v, uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)};
    std::copy(t, t + 12, indices.begin() + 12 * d);
  }
  FDraw.IndexBuffer = d3d->BufferManager().CreateIndexBufferStaticFromData(
      D3DFMT_INDEX16, static_cast<int32_t>(indices.size()), indices.data());
}

void TJetStream::CreateStateBlocks() {
  TD3DFrame::CreateStateBlocks();
  FDraw.CreateStateBlock(Direct3D(), "JetStream");
}

void TJetStream::LoadTextures() {
  TD3DFrame::LoadTextures();
  FDraw.LoadTexture(Direct3D(), Scene());
}

void TJetStream::ReleaseBuffers() {
  // Own resources go before the base class's, the reverse of the order in which they are created.
  FDraw.ReleaseBuffers();
  TD3DFrame::ReleaseBuffers();
}

void TJetStream::ReleaseStateBlocks() {
  FDraw.ReleaseStateBlock();
  TD3DFrame::ReleaseStateBlocks();
}

void TJetStream::ReleaseTextures() {
  FDraw.ReleaseTexture();
  TD3DFrame::ReleaseTextures();
}
