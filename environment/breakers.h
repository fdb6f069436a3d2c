// TWaveFieldBreakers: the white foam of breaking wave crests.
//
// The wave field reports, while it shades its grid, every vertex whose
// steepness exceeds the sea's breaking factor as a candidate. Each frame
// the breakers spawn short-lived foam triangles spread over the whole
// candidate list, fly them in the wind for a moment, let them drift with
// the water once they land and draw them in the field's transparent pass.
//
// Units: m, s, m/s; world axes, z up. A frame allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "environment/particle_random.h"
#include "environment/spray_vertex.h"
#include "environment/wave_samples.h"

class TDirect3D;
class TD3DVertexStream;
class TWaveField;

// One foam triangle: 104 bytes.
struct TBreakerParticle {
  // World position, m.
  double x, y, z;
  // Texture coordinates of the three corners (u, v pairs).
  float Tex[6];
  // m/s.
  TCoord3D Velocity;
  // The water's slope under the particle; the triangle lies in its
  // tangent plane.
  float SlopeX, SlopeY;
  // To the viewer, m.
  float Distance;
  // Remaining life, s.
  float Life;
  // Corner offsets of a unit triangle around the particle (x, y pairs),
  // scaled by the drawn size.
  float Offsets[6];
  uint8_t Alive, Airborne;
};
static_assert(sizeof(TBreakerParticle) == 104);

class TWaveFieldBreakers {
 public:
  // Not owned: the owning wave field.
  explicit TWaveFieldBreakers(TWaveField* Field);

  // Particles (1000 at creation); a change frees every particle and has
  // the field grow its spray vertex stream. Counts below 0 count as 0.
  void SetCapacity(int32_t N);
  // The field's grid vertex count; a change empties the list.
  void SetCandidateCapacity(int32_t N);
  void ClearCandidates() noexcept { FCandidateCount = 0; }
  // A grid vertex index; beyond the capacity the candidate is dropped.
  void AddCandidate(int32_t VertexIndex) noexcept {
    if (FCandidateCount < static_cast<int32_t>(FCandidates.size())) FCandidates[FCandidateCount++] = VertexIndex;
  }

  // One step after the field's shading pass; Samples are the field's grid
  // samples that the candidates index.
  void Simulate(const TSimInfo& SimInfo, const TWaveGridSample* Samples);
  // Writes the alive particles' triangles into Vertices (3 per particle,
  // at least 3 × capacity room) and answers the vertex count.
  int32_t BuildVertices(TSprayVertex* Vertices) const;
  // Draws them as one triangle list through the stream (bound by the
  // field's "Spray" state block).
  void Render(TDirect3D& D3D, TD3DVertexStream& Stream);

  int32_t Capacity() const noexcept { return static_cast<int32_t>(FParticles.size()); }
  int32_t VertexCapacity() const noexcept { return 3 * Capacity(); }
  int32_t ActiveCount() const noexcept { return FActiveCount; }
  int32_t CandidateCount() const noexcept { return FCandidateCount; }
  int32_t CandidateCapacity() const noexcept { return static_cast<int32_t>(FCandidates.size()); }
  const TBreakerParticle& Particle(int32_t Index) const noexcept { return FParticles[Index]; }
  TParticleRandom& Random() noexcept { return FRandom; }

 private:
  void Spawn(TBreakerParticle& P, const TWaveGridSample& S, float Breaking);
  void Step(TBreakerParticle& P, float DT, double Time);

  TWaveField* FField;
  int32_t FActiveCount = 0;
  std::vector<TBreakerParticle> FParticles;
  std::vector<TSprayVertex> FVertices;
  int32_t FCandidateCount = 0;
  std::vector<int32_t> FCandidates;
  TParticleRandom FRandom{1013};
};
