// TD3DFlag: a cloth flag on a pole. The pole edge runs along the frame's z
// axis from 0 (top) down to −Height; at rest the cloth reaches along +x to
// Width. The flag streams along the smoothed apparent wind in its frame's
// x-y plane, waves with two travelling sine waves (along the flag and down
// the pole) whose speed grows with the wind, hangs towards its hanging
// shape the calmer the air is, and pulls on its parent with the drag
// 0.5 ρ v² W H × 0.3 halfway down the pole edge.
//
// It draws its own geometry at five levels of detail (16 × 16 cells down to
// one quad, chosen by its projected size), both sides, through the shared
// vertex stream: nothing is allocated per frame.
//
// Width and Height are kept above 0: a flag of no extent would divide by
// its size in its waves and envelopes.
//
// Units: m, s, rad, N. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/math_types.h"
#include "platform/graphics/d3d_types.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexStream;

struct TFlagVertex {
  TCoord3D Position;
  TCoord3D Normal;
  float u, v;
};
static_assert(sizeof(TFlagVertex) == 32);
inline constexpr uint32_t kFlagFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
static_assert(kFlagFVF == 274);
inline constexpr int32_t kFlagLevels = 5;
// The grid's columns (and rows) at each level.
inline constexpr int32_t kFlagCells[kFlagLevels] = {16, 8, 4, 2, 1};
inline constexpr int32_t kFlagMaxVertices = 17 * 17;
// The smallest Width and Height a flag keeps, m.
inline constexpr float kFlagMinSize = 0.01f;

class TD3DFlag : public TD3DFrame {
  KV_CLASS(TD3DFlag, TD3DFrame)
 public:
  explicit TD3DFlag(TComponent* AOwner);
  ~TD3DFlag() override;

  // ---- overrides
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  // The wind (when no force passes run for the flag) and the wave phases.
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void GetLocalBox(TBox3DDbl& Box) override;
  float GetRadius() override;
  void RenderOpaque() override;
  // The weight, the wind, then the drag at (0, 0, −Height / 2).
  void CalcForces(const TSimInfo& SimInfo) override;
  void SetRy(double Value) override;

  // The level for a projected size in pixels: under 3 → 4, under 7 → 3,
  // under 25 → 2, under 75 → 1, else 0.
  static int32_t LevelForSize(float ProjectedSize) noexcept;
  // Writes the 2 × the level's vertex count animated vertices (front, then
  // back) for the present wind and phases.
  void Animate(int32_t Level, TFlagVertex* Out);
  // The flat and the hanging rest shape of a level.
  const std::vector<TFlagVertex>& FlatShape(int32_t Level) const noexcept { return FFlat[Level]; }
  const std::vector<TFlagVertex>& HangingShape(int32_t Level) const noexcept { return FHanging[Level]; }
  // Both sides' triangles of a level, as the index buffers hold them.
  static std::vector<uint16_t> LevelIndices(int32_t Level);

  // ---- state
  float WindAngle() const noexcept { return FWindAngle; }
  float WindSpeed() const noexcept { return FWindSpeed; }
  const TCoord2D& SmoothedWind() const noexcept { return FSmoothedWind; }
  // Sets the smoothed wind directly (tests, tools), in flag axes, m/s.
  void SetSmoothedWind(const TCoord2D& Wind);
  float Phase1() const noexcept { return FPhase1; }
  float Phase2() const noexcept { return FPhase2; }
  float LowestZ() const noexcept { return FLowestZ; }
  const D3DMATERIAL8& Material() const noexcept { return FMaterial; }

  // ---- published
  float Width() const noexcept { return FWidth; }
  void SetWidth(float Value);
  float Height() const noexcept { return FHeight; }
  void SetHeight(float Value);
  uint32_t DiffuseColor() const noexcept { return FDiffuseColor; }
  void SetDiffuseColor(uint32_t Value);
  uint32_t SpecularColor() const noexcept { return FSpecularColor; }
  void SetSpecularColor(uint32_t Value);
  float SpecularPower() const noexcept { return FSpecularPower; }
  void SetSpecularPower(float Value);
  const std::string& TextureFile() const noexcept { return FTextureFile; }
  void SetTextureFile(const std::string& Value);

 private:
  void ComputeRestShapes();
  void UpdateWind(const TSimInfo& SimInfo);

  float FWindCos = 0;
  std::array<float, 17> FColumnWave{}, FRowWave{}, FColumnEnvelope{}, FColumnSlope{}, FRowSlope{};
  uint32_t FDiffuseColor = 0xFFFFFFFFu;
  float FHeight = 0.6f;
  std::array<std::vector<TFlagVertex>, kFlagLevels> FFlat, FHanging;
  std::array<std::unique_ptr<TD3DIndexBufferStatic>, kFlagLevels> FIndexBuffers;
  D3DMATERIAL8 FMaterial{};
  float FLowestZ = 0;
  float FWindAngle = 0;
  float FWindSin = 1;
  uint32_t FSpecularColor = 0;
  float FSpecularPower = 0;
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  std::unique_ptr<TD3DTexture> FTexture;
  std::string FTextureFile;
  TD3DVertexStream* FVertexStream = nullptr;
  TCoord2D FSmoothedWind{0, 0};
  float FWidth = 2.0f;
  float FWindSpeed = 0;
  float FPhase1 = 0, FPhase2 = 0;
  TCoord3DDbl FPreviousPosition{}, FPosition{};
  // The animated front vertices followed by their back copies.
  std::array<TFlagVertex, 2 * kFlagMaxVertices> FVertices{};
};
