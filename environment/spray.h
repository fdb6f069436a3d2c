// TSpray: the spray and foam thrown where a hull meets the water.
//
// A hull makes one through TWaveField::AddSpray with its water pressure
// engine, which keeps the waterline segments of the partly wet triangles
// and their mean normal inflow. Every frame the spray turns the segments
// into sources weighted by how hard the water strikes them, spawns
// particles there in proportion, flies them in the wind, lets them land
// and drift as foam for 6 to 8 s, and reports a spray intensity that the
// hull turns into its spray sound. The wave field draws every spray in its
// transparent pass.
//
// Units: m, s, m/s; world axes z up, hull axes as the hull's mesh. A frame
// allocates nothing unless the hull's mesh grew.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "environment/particle_random.h"
#include "environment/spray_vertex.h"
#include "foundation/math_types.h"
#include "platform/core/delegates.h"

class TD3DFrame;
class TD3DIndexBuffer;
class TD3DVertexStream;
class TDirect3D;
class TExtScene;
class THydroEngine;
class TWaveField;

// The particle counts a spray takes: the detail setting's table runs from
// 100 to 5000; counts outside are clamped to it.
inline constexpr int32_t kMinSprayParticles = 100;
inline constexpr int32_t kMaxSprayParticles = 5000;

// The hull's spray sound: (step s, intensity).
using TSprayIntensityEvent = TDelegate<void(float DT, float Intensity)>;

// One waterline segment as a place to spawn from.
struct TSpraySource {
  // Sum of the weights of the sources before this one, and its own share
  // of the total weight (both normalised once the total is known).
  float CumulativeWeight, Weight;
  // End points, hull coordinates and world.
  TCoord3D P0, P1;
  TCoord3DDbl W0, W1;
  // Unit direction P0 → P1 and the triangle's normal, hull axes.
  TCoord3D Direction, Normal;
  // m.
  float Length;
  // Mean normal inflow, m/s; negative where the water runs into the hull.
  float Inflow;
  // The sources whose end points lie nearest to P0 (before) and P1
  // (after), −1 for none, and the squared distances, m² (1e20 for none).
  int32_t Before, After;
  float BeforeDistance, AfterDistance;
};

// One spray or foam particle: a flat triangle with a raised fourth corner
// inside it (three triangles).
struct TSprayParticle {
  // World, m.
  double x, y, z;
  // s.
  float Age, Life;
  // Texture coordinates of the four corners (u, v pairs).
  float Tex[8];
  // m/s.
  TCoord3D Velocity;
  // Corner offsets (x, y pairs), m; the fourth corner's is inside the
  // triangle.
  float Offsets[8];
  // Height of the fourth corner above the others, m.
  float Height4;
  // m.
  float Size;
  uint8_t Alive, Airborne;
};

class TSpray {
 public:
  // Hull, field, engine and scene are not owned; the field lists the
  // spray until it is destroyed. Particle count 1024.
  TSpray(TD3DFrame* HullFrame, TWaveField* WaveField, THydroEngine* Engine, float WaterlineLength, float SprayFactor,
         TExtScene* Scene);
  ~TSpray();
  TSpray(const TSpray&) = delete;
  TSpray& operator=(const TSpray&) = delete;

  // Clamped to kMinSprayParticles..kMaxSprayParticles; a change frees every
  // particle, sets the base size (smaller above 3000 particles, so that
  // the spray keeps its volume) and has the field grow its stream.
  void SetParticleCount(int32_t N);
  // A change empties the sources.
  void SetSourceCapacity(int32_t N);
  // The hull's place of this moment, so that the first step sees it at
  // rest.
  void Start();
  void Simulate(const TSimInfo& SimInfo);
  // Writes the alive particles' vertices (4 per particle, last to first)
  // and answers their count.
  int32_t BuildVertices(TSprayVertex* Vertices) const;
  // Draws through the field's spray index buffer (9 indices per particle),
  // based at the block written into the stream.
  void RenderIndexed(TDirect3D& D3D, TD3DVertexStream& Stream, TD3DIndexBuffer& Indices);

  // The field is going away: the spray stays, undrawn and unstepped.
  void DetachField() noexcept { FWaveField = nullptr; }

  bool WindOn = true;
  // 0xRRGGBB.
  uint32_t Color = 0xFFFFFF;
  float LaunchSpeedFactor = 4.0f;
  TSprayIntensityEvent OnIntensity;

  int32_t ParticleCount() const noexcept { return static_cast<int32_t>(FParticles.size()); }
  int32_t VertexCount() const noexcept { return 4 * ParticleCount(); }
  int32_t ActiveCount() const noexcept { return FActiveCount; }
  float BaseSize() const noexcept { return FBaseSize; }
  float Intensity() const noexcept { return FIntensity; }
  // Particles per second of the last step.
  float EmissionRate() const noexcept { return FEmissionRate; }
  int32_t SourceCapacity() const noexcept { return static_cast<int32_t>(FSources.size()); }
  int32_t SourceCount() const noexcept { return FSourceCount; }
  const TSpraySource& Source(int32_t Index) const noexcept { return FSources[Index]; }
  const TSprayParticle& Particle(int32_t Index) const noexcept { return FParticles[Index]; }
  const TCoord3D& HullVelocity() const noexcept { return FHullVelocity; }
  TWaveField* WaveField() const noexcept { return FWaveField; }
  TParticleRandom& Random() noexcept { return FRandom; }

 private:
  void BuildSources();
  void LinkNeighbours();
  // The launch velocity of source i before scaling, hull axes (zero for a
  // source the water does not run into).
  TCoord3D LaunchVelocity(int32_t Index) const;
  void Spawn(TSprayParticle& P, float R, float DT);
  void Step(TSprayParticle& P, float DT, double Time);

  int32_t FActiveCount = 0;
  TD3DFrame* FHullFrame;
  THydroEngine* FEngine;
  TD3DMatrixDbl FHullMatrix{};
  std::vector<TSprayParticle> FParticles;
  TCoord3DDbl FPreviousOrigin{0, 0, 0}, FOrigin{0, 0, 0};
  TCoord3D FHullVelocity{0, 0, 0};
  TExtScene* FScene;
  float FBaseSize = 0;
  float FSprayFactor;
  std::vector<TSprayVertex> FVertices;
  float FWaterlineLength;
  TWaveField* FWaveField;
  int32_t FSourceCount = 0;
  std::vector<TSpraySource> FSources;
  float FIntensity = 0, FEmissionRate = 0;
  TParticleRandom FRandom{4711};
};
