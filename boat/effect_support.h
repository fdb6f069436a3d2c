// What the boat's visual effects (flag phases, cooling water droplets, jet
// stream particles) share: one process-wide random source that tests seed
// to make the effects repeat exactly, and the water surface and spray
// texture of the scene they fly over.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "environment/wave_samples.h"
#include "foundation/math_types.h"

class TDirect3D;
class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexStream;
class TExtScene;
class TScene;
struct TEffectVertex;

class TEffectRandom {
 public:
  void Seed(uint32_t Value) noexcept { FState = Value ? Value : 0x9E3779B9u; }
  // Uniform in [0, 1).
  float Next() noexcept {
    // xorshift32: fast, and good enough for the look of particles.
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return static_cast<float>(FState >> 8) * (1.0f / 16777216.0f);
  }
  // Uniform in 0 .. Count − 1 (Count ≥ 1).
  int32_t Below(int32_t Count) noexcept {
    const int32_t n = static_cast<int32_t>(Next() * static_cast<float>(Count));
    return n < Count ? n : Count - 1;
  }

 private:
  uint32_t FState = 0x2545F491u;
};

TEffectRandom& EffectRandom() noexcept;

// Scene when it is an environment root scene, otherwise null.
TExtScene* EffectScene(TScene* Scene) noexcept;
// The water surface's height (m) and velocity (m/s) under a world point:
// the wave field's surface where the scene draws one, else the wave
// engine's.
void WaterSurfaceAt(TExtScene& Scene, const TCoord3DDbl& Point, float& Height, TCoord3D& Velocity);
// The same for Count points at once (each sample's x and y in, its Height
// and Velocity out): the wave engine runs its contributions once over the
// whole batch instead of once a point.
void WaterSurfacesAt(TExtScene& Scene, int32_t Count, TWaterSample* Samples);
// The wave field's spray texture file, or "" in a scene without a wave
// field (the effects are then drawn untextured).
std::string SprayTextureFile(TExtScene& Scene);

// The device resources a particle effect draws with: its vertex stream, the
// static index buffer of its shapes, the scene's spray texture and the
// state block that binds them.
struct TEffectResources {
  TEffectResources();
  ~TEffectResources();

  // The effects' state block (see EffectStateBlock) over the stream and
  // the texture; nothing without a device or a stream.
  void CreateStateBlock(TDirect3D* D3D, const char* Name);
  // The spray texture of Scene's wave field, when it has one on disk.
  void LoadTexture(TDirect3D* D3D, TScene* Scene);
  // Draws VertexCount vertices of Vertices as PrimitiveCount indexed
  // triangles in world axes, blended without writing depth. The caller
  // checks that the stream and the state block exist.
  void Draw(TDirect3D* D3D, const TEffectVertex* Vertices, uint32_t VertexCount, uint32_t PrimitiveCount);
  void ReleaseBuffers() noexcept;
  void ReleaseStateBlock() noexcept;
  void ReleaseTexture() noexcept;

  TD3DVertexStream* VertexStream = nullptr;
  std::unique_ptr<TD3DIndexBufferStatic> IndexBuffer;
  std::unique_ptr<TD3DTexture> Texture;
  std::unique_ptr<TD3DStateBlock> StateBlock;
};
