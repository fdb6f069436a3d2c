#include "environment/breakers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/direct3d.h"
#include "environment/ext_scene.h"
#include "environment/wave_engine.h"
#include "environment/wave_field.h"

namespace {

constexpr int32_t kInitialCapacity = 1000;
// Foam floats this far above the surface, m.
constexpr float kFloatHeight = 0.05f;

// The foam texture is a 2 × 2 atlas.
void ChooseCell(uint32_t Bits, float (&Tex)[6]) {
  const float a = float(Bits & 1u) / 2, b = float((Bits >> 1) & 1u) / 2;
  const bool flipped = (Bits & 4u) != 0;
  Tex[0] = flipped ? b + 0.5f : b;
  Tex[1] = flipped ? a + 0.5f : a;
  Tex[2] = b + 0.5f, Tex[3] = a;
  Tex[4] = b, Tex[5] = a + 0.5f;
}

}  // namespace

TWaveFieldBreakers::TWaveFieldBreakers(TWaveField* Field) : FField(Field) { SetCapacity(kInitialCapacity); }

void TWaveFieldBreakers::SetCapacity(int32_t N) {
  N = std::max(N, 0);
  if (N == Capacity() && !FVertices.empty()) return;
  FActiveCount = 0;
  FParticles.assign(size_t(N), TBreakerParticle{});
  FVertices.assign(size_t(3) * size_t(N), TSprayVertex{});
  if (FField) FField->ResizeSprayStream();
}

void TWaveFieldBreakers::SetCandidateCapacity(int32_t N) {
  N = std::max(N, 0);
  if (N == CandidateCapacity()) return;
  FCandidates.assign(size_t(N), 0);
  FCandidateCount = 0;
}

void TWaveFieldBreakers::Simulate(const TSimInfo& SimInfo, const TWaveGridSample* Samples) {
  const float dt = SimInfo.DT;
  // A paused or stopped clock moves nothing and spawns nothing.
  if (!(dt > 0) || !FField) return;
  const int32_t capacity = Capacity();
  const float breaking = FField->ExtScene()->WaveEngine().WaveParams().Breaking;
  int64_t budget = std::min<int64_t>(std::llround(double(capacity) * dt), capacity - FActiveCount);
  if (!Samples) budget = 0;
  budget = std::max<int64_t>(budget, 0);
  // Spawns are spread over the whole candidate list: on average one in
  // every stride / 2 candidates.
  const double stride = budget > 0 ? 2.0 * FCandidateCount / double(budget) : 2.0 * FCandidateCount;
  int64_t cursor = std::llround(FRandom.Next() * stride);
  for (int32_t i = capacity; i-- > 0;) {
    TBreakerParticle& p = FParticles[size_t(i)];
    if (p.Alive) {
      Step(p, dt, SimInfo.Time);
    } else if (budget > 0 && cursor < FCandidateCount) {
      Spawn(p, Samples[FCandidates[size_t(cursor)]], breaking);
      cursor += std::llround(FRandom.Next() * stride) + 1;
      --budget;
    }
  }
}

void TWaveFieldBreakers::Spawn(TBreakerParticle& P, const TWaveGridSample& S, float Breaking) {
  // 1. The surface under the crest.
  TSurfaceSample surface;
  surface.x = S.WorldPoint.x;
  surface.y = S.WorldPoint.y;
  FField->GetSurfaceAt(surface);
  // 2. Steeper crests throw their foam higher.
  P.x = S.WorldPoint.x;
  P.y = S.WorldPoint.y;
  P.z = double(surface.Height) + kFloatHeight + (S.Steepness - Breaking) / 2;
  P.Velocity = surface.Velocity;
  P.SlopeX = surface.SlopeX;
  P.SlopeY = surface.SlopeY;
  P.Distance = surface.Distance;
  // 3. to 5.
  ChooseCell(FRandom.Bits3(), P.Tex);
  P.Life = 0.75f + 0.25f * FRandom.Next();
  P.Alive = 1;
  P.Airborne = 1;
  // A right triangle with its centroid at the particle.
  const float theta = 2 * std::numbers::pi_v<float> * FRandom.Next();
  const float c = std::cos(theta), s = std::sin(theta);
  static constexpr float kCorners[3][2] = {{1.0f / 3, 1.0f / 3}, {-2.0f / 3, 1.0f / 3}, {1.0f / 3, -2.0f / 3}};
  for (int k = 0; k < 3; ++k) {
    P.Offsets[2 * k] = c * kCorners[k][0] - s * kCorners[k][1];
    P.Offsets[2 * k + 1] = s * kCorners[k][0] + c * kCorners[k][1];
  }
  // 6.
  ++FActiveCount;
}

void TWaveFieldBreakers::Step(TBreakerParticle& P, float DT, double Time) {
  TSurfaceSample surface;
  if (P.Airborne) {
    const TCoord3D wind = FField->ExtScene()->GetWindVector({P.x, P.y, P.z}, Time);
    const float w[3] = {wind.x - P.Velocity.x, wind.y - P.Velocity.y, wind.z - P.Velocity.z};
    const float k = kParticleDragFactor * AirDensity;
    P.Velocity.x += std::fabs(w[0]) * k * w[0] * DT;
    P.Velocity.y += std::fabs(w[1]) * k * w[1] * DT;
    P.Velocity.z += (std::fabs(w[2]) * k * w[2] - float(kGravity)) * DT;
    P.x += double(P.Velocity.x) * DT;
    P.y += double(P.Velocity.y) * DT;
    P.z += double(P.Velocity.z) * DT;
    surface.x = P.x;
    surface.y = P.y;
    FField->GetSurfaceAt(surface);
    P.SlopeX = surface.SlopeX;
    P.SlopeY = surface.SlopeY;
    P.Distance = surface.Distance;
    if (P.z > double(surface.Height) + kFloatHeight) {
      P.Life -= DT;
      return;
    }
    P.Airborne = 0;
  } else {
    P.x += double(P.Velocity.x) * DT;
    P.y += double(P.Velocity.y) * DT;
    surface.x = P.x;
    surface.y = P.y;
    FField->GetSurfaceAt(surface);
    P.Velocity = surface.Velocity;
    P.SlopeX = surface.SlopeX;
    P.SlopeY = surface.SlopeY;
    P.Distance = surface.Distance;
  }
  P.Life -= DT;
  if (P.Life <= 0) {
    P.Alive = 0;
    --FActiveCount;
    return;
  }
  P.z = double(surface.Height) + kFloatHeight;
}

int32_t TWaveFieldBreakers::BuildVertices(TSprayVertex* Vertices) const {
  int32_t n = 0;
  for (const TBreakerParticle& p : FParticles) {
    if (!p.Alive) continue;
    // Nearer foam is drawn smaller, so that it keeps about its screen size
    // out to some 20 m and grows slower beyond.
    const float d = std::sqrt(std::max(p.Distance, 0.0f));
    if (!(d > 0)) continue;
    const float size = std::min(std::max(20 / d, 0.1f), 1.0f) * d / 15;
    if (!(size > 0)) continue;
    // Fades over the last half second; an airborne particle past its life
    // (it dies only once it lands) is fully faded rather than wrapping.
    const float fade = std::clamp(p.Life / 0.5f, 0.0f, 1.0f);
    const uint32_t colour = uint32_t(std::lround(fade * 255)) << 24 | 0xFFFFFFu;
    for (int k = 0; k < 3; ++k) {
      const float ox = p.Offsets[2 * k], oy = p.Offsets[2 * k + 1];
      TSprayVertex& v = Vertices[n++];
      v.x = static_cast<float>(p.x + size * ox);
      v.y = static_cast<float>(p.y + size * oy);
      // In the water's tangent plane.
      v.z = static_cast<float>(p.z + size * (p.SlopeX * ox + p.SlopeY * oy));
      v.nx = 0, v.ny = 0, v.nz = 1;
      v.Diffuse = colour;
      v.u = p.Tex[2 * k];
      v.v = p.Tex[2 * k + 1];
    }
  }
  return n;
}

void TWaveFieldBreakers::Render(TDirect3D& D3D, TD3DVertexStream& Stream) {
  const int32_t n = BuildVertices(FVertices.data());
  if (n == 0) return;
  const uint32_t base = Stream.Write(n, FVertices.data());
  D3D.DrawPrimitive(D3DPT_TRIANGLELIST, base, uint32_t(n / 3));
}
