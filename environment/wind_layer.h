// TWindLayer: the wind made visible, a large faint textured disc a few
// metres above the water under the camera whose streaks drift with the
// wind at that height while staying fixed to the world as the camera moves.
//
// Inserted into the root scene as "windlayer" (transparent pass, sort key
// −1) and registered with TExtScene::SetWindLayer. Metres, m/s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/environment_hooks.h"

class TD3DIndexBufferStatic;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;

struct TWindLayerVertex {
  float x, y, z;
  uint32_t Color;
  float u, v;
};
static_assert(sizeof(TWindLayerVertex) == 24);

class TWindLayer final : public TD3DFrame, public IWindLayer {
  KV_CLASS(TWindLayer, TD3DFrame)
 public:
  explicit TWindLayer(TComponent* AOwner);
  ~TWindLayer() override;

  void Place(const TCoord3DDbl& Position) override { SetPosition(Position); }
  void Simulate(const TSimInfo& SimInfo) override;

  // m above the water; the radius is ten times it, at least 30 m.
  void SetHeight(float Height);
  void SetColor(uint32_t Color);
  // A new file is loaded at once on a live device.
  void SetTextureFile(const std::string& File);

  float Height() const noexcept { return FHeight; }
  float LayerHeight() const noexcept { return FLayerHeight; }
  float Radius() const noexcept { return FRadius; }
  float TextureScale() const noexcept { return FTextureScale; }
  uint32_t Color() const noexcept { return FColor; }
  float DriftU() const noexcept { return FDriftU; }
  float DriftV() const noexcept { return FDriftV; }
  const std::string& TextureFile() const noexcept { return FTextureFile; }
  const std::vector<TWindLayerVertex>& Vertices() const noexcept { return FVertices; }
  static const std::vector<uint16_t>& Indices();

  // ---- device
  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  void RenderTransparent() override;
  TD3DTexture* Texture() const noexcept { return FTexture.get(); }

 private:
  void Rebuild();

  uint32_t FColor = 0xFFC0C0C0;
  float FTextureScale = 0;
  float FLayerHeight = 0;
  float FHeight = -1;
  float FRadius = 0;
  std::vector<TCoord2D> FOffsets;
  std::vector<TWindLayerVertex> FVertices;
  std::string FTextureFile;
  float FDriftU = 0, FDriftV = 0;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DVertexBufferDynamic> FVertexBuffer;
  std::unique_ptr<TD3DStateBlock> FBlock;
  std::unique_ptr<TD3DTexture> FTexture;
};
