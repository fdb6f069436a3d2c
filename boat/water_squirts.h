// TWaterSquirt: the jet of cooling water an engine spits over the side.
// The engine that holds it sets its exit Speed every frame; while Speed is
// above 0 it emits up to 100 droplets a second from its origin along its
// −x axis, spread along the line from the nozzle to the last droplet so
// that a frame's droplets fill the gap the boat's motion left. Droplets fly
// under gravity and air drag in the wind, land, drift on the surface and
// fade out in their remaining life (0.5 to 1 s; the life does not run
// down in the air).
//
// A fixed pool of 500 records and fixed vertex storage: nothing is
// allocated per frame. A frame of step 0 or less emits nothing (otherwise
// a paused view would pile a droplet per frame up at the nozzle).
//
// Units: m, s, m/s. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boat/effect_support.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/math_types.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TExtScene;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexStream;

// Position, normal, colour, one texture coordinate (the effects' vertex).
struct TEffectVertex {
  TCoord3D Position;
  TCoord3D Normal;
  uint32_t Color;
  float u, v;
};
static_assert(sizeof(TEffectVertex) == 36);
inline constexpr uint32_t kEffectFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kEffectFVF == 338);

class TD3DBaseTexture;
class TD3DVertexBuffer;
struct TD3DStateBlockDesc;
// The render states the droplet and jet stream effects share: lit vertex
// colour, blended by the texture's alpha (by the vertex alpha alone
// without a texture).
TD3DStateBlockDesc EffectStateBlock(std::string Name, TD3DVertexBuffer* Stream, TD3DBaseTexture* Texture);

struct TSquirtDroplet {
  TCoord3DDbl Position;  // world
  TCoord2D A, B, C;      // texture coordinates
  TCoord3D Velocity;     // world, m/s
  float Life;            // s
  bool Alive, Airborne;
};

class TWaterSquirt : public TD3DFrame {
  KV_CLASS(TWaterSquirt, TD3DFrame)
 public:
  static constexpr int32_t Capacity = 500;
  static constexpr int32_t MaxActive = 500;
  static constexpr int32_t VertexCapacity = 6 * Capacity;

  explicit TWaterSquirt(TComponent* AOwner);
  ~TWaterSquirt() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void RenderTransparent() override;

  // The droplets a frame of step DT may emit: max(1, round(100 × DT)), 0
  // for a step of 0 or less.
  static int32_t EmissionCount(float DT) noexcept;
  // Writes six vertices per living droplet; answers how many droplets.
  int32_t BuildVertices(TEffectVertex* Out) const;

  // ---- state
  float Speed() const noexcept { return FSpeed; }
  // m/s; a value that is not finite is taken as 0.
  void SetSpeed(float Value) noexcept { FSpeed = std::isfinite(Value) ? Value : 0.0f; }
  int32_t AliveCount() const noexcept;
  const TSquirtDroplet& Droplet(int32_t Index) const noexcept { return FParticles[static_cast<size_t>(Index)]; }
  const TSquirtDroplet* LastEmitted() const noexcept { return FLastEmitted; }
  const TCoord3DDbl& NozzlePosition() const noexcept { return FNozzlePosition; }

  // ---- published
  float SquirtRadius() const noexcept { return FSquirtRadius; }
  void SetSquirtRadius(float Value) noexcept { FSquirtRadius = std::isfinite(Value) ? Value : 0.05f; }

 private:
  void Emit(TSquirtDroplet& D, int32_t K, int32_t N);
  void Update(TSquirtDroplet& D, TExtScene& Scene, float DT);

  float FSpeed = 0;
  std::vector<TSquirtDroplet> FParticles;
  TCoord3DDbl FNozzlePosition{};
  TCoord3D FVelocity{}, FPreviousVelocity{};
  TSquirtDroplet* FLastEmitted = nullptr;
  TCoord3D FWind{};
  std::vector<TEffectVertex> FVertexData;
  TEffectResources FDraw;
  float FSquirtRadius = 0.05f;
};

