// TJetStream: the water thrown from a jet drive's nozzle or bucket outlet:
// particles that fly from the frame's origin along its −x axis under
// gravity and air drag, spread and swell as they go, and become a
// widening, flattening patch of foam where they meet the water.
//
// The owning jet part writes Speed (m/s along −x, may be negative) and
// Radius (m) every frame and the particle count from the effects setting.
// Emitting runs while |Speed| > 1e-6 and Radius > 0.002, at Capacity / 1.5
// particles a second (333⅓ for 500), never more than the free records.
//
// A fixed pool of Capacity records and fixed vertex storage, resized only
// by SetCapacity: nothing is allocated per frame.
//
// Units: m, s, m/s. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boat/water_squirts.h"

struct TJetParticle {
  TCoord3DDbl Position;  // world
  TCoord2D A, B, C;      // texture coordinates of the base corners
  TCoord2D ApexTexCoord;
  TCoord3D Velocity;     // world, m/s
  float Growth;          // m
  float Life;            // s
  float ScaleXY, ScaleZ; // m
  bool Alive, WasAirborne, OnWater;
  // Apex and three base corners of the unit shape, world axes.
  TCoord3D Corners[4];
  // A point on a circle of half the jet's radius, world axes, m.
  TCoord3D Offset;
};

class TJetStream : public TD3DFrame {
  KV_CLASS(TJetStream, TD3DFrame)
 public:
  // 16-bit indices reach 4 × this many vertices.
  static constexpr int32_t MaxCapacity = 16383;

  explicit TJetStream(TComponent* AOwner);
  ~TJetStream() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void RenderTransparent() override;

  int32_t Capacity() const noexcept { return FCapacity; }
  // Particle records, 1 .. MaxCapacity. A change kills every particle.
  void SetCapacity(int32_t Count);
  // x = Capacity / 0.3 / 2.5 / 2 × DT particles may be emitted in a frame:
  // its whole part, and one more with the probability of its fraction.
  double EmissionRate() const noexcept { return FCapacity / 0.3 / 2.5 / 2.0; }
  // Writes four vertices per living particle; answers how many particles.
  int32_t BuildVertices(TEffectVertex* Out) const;

  int32_t ActiveCount() const noexcept { return FActiveCount; }
  const TJetParticle& Particle(int32_t Index) const noexcept { return FParticles[static_cast<size_t>(Index)]; }
  const TBox3DDbl& WorldBox() const noexcept { return FBox; }

  // m/s along −x.
  float Speed = 0;
  // m.
  float Radius = 0.05f;

 private:
  void Emit(TJetParticle& P, int32_t K, int32_t N);
  // One particle's step over the water surface under it (height, m, and
  // velocity, m/s).
  void Update(TJetParticle& P, float SurfaceHeight, const TCoord3D& SurfaceVelocity, float DT, float Rate);
  void Grow(const TCoord3DDbl& Point);

  int32_t FActiveCount = 0;
  TBox3DDbl FBox{};
  int32_t FCapacity = 0;
  std::vector<TJetParticle> FParticles;
  // The water under each live particle, sampled in one batch a step, and
  // each particle's place in that batch.
  std::vector<TWaterSample> FSurface;
  std::vector<int32_t> FSurfaceIndex;
  TCoord3DDbl FNozzlePosition{}, FPreviousNozzlePosition{};
  TCoord3D FVelocity{}, FPreviousVelocity{};
  TJetParticle* FLastEmitted = nullptr;
  TCoord3D FWind{};
  TD3DMatrixDbl FWorld{};
  std::vector<TEffectVertex> FVertexData;
  TEffectResources FDraw;
};
