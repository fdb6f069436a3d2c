// Named state blocks: a renderer describes once the fixed-function states
// it draws with and switches the device to all of them with one call per
// frame.
//
// A TD3DStateBlock keeps the description independent of the device; the
// manager records the device block of every description when the device is
// restored and deletes them before every reset. A block is recorded again
// on its own when a texture or buffer it binds is re-created, so it always
// binds the current device objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d3d_errors.h"
#include "platform/graphics/graphics.h"

class TD3DBaseTexture;
class TD3DBuffer;
class TD3DIndexBuffer;
class TD3DVertexBuffer;
class TD3DStateBlockManager;

// What a block records; see TD3DStateBlockManager::CreateStateBlock.
struct TD3DStateBlockDesc {
  std::string Name;
  bool UseTextureFactor = false;
  D3DCOLOR TextureFactor = 0;
  bool AlphaBlend = false;
  bool SetColorVertex = false;
  bool ColorVertex = false;
  D3DMATERIALCOLORSOURCE AmbientSource = D3DMCS_MATERIAL, DiffuseSource = D3DMCS_MATERIAL,
                         EmissiveSource = D3DMCS_MATERIAL, SpecularSource = D3DMCS_MATERIAL;
  uint32_t ColorOp = D3DTOP_DISABLE, ColorArg1 = D3DTA_TEXTURE, ColorArg2 = D3DTA_DIFFUSE;
  uint32_t AlphaOp = D3DTOP_DISABLE, AlphaArg1 = D3DTA_TEXTURE, AlphaArg2 = D3DTA_DIFFUSE;
  // Bound to stage 0 (its device texture, or none while unbound); not owned.
  TD3DBaseTexture* Texture = nullptr;
  bool HasMaterial = false;
  D3DMATERIAL8 Material{};
  // Vertex format; 0 records none.
  uint32_t FVF = 0;
  // Stream 0 and the indices; not owned.
  TD3DVertexBuffer* VertexBuffer = nullptr;
  TD3DIndexBuffer* IndexBuffer = nullptr;
  uint32_t BaseVertexIndex = 0;
};

class TD3DStateBlock {
 public:
  TD3DStateBlock(TD3DStateBlockManager& manager, const TD3DStateBlockDesc& desc);
  ~TD3DStateBlock();
  TD3DStateBlock(const TD3DStateBlock&) = delete;
  TD3DStateBlock& operator=(const TD3DStateBlock&) = delete;

  const TD3DStateBlockDesc& Desc() const { return FDesc; }
  const std::string& Name() const { return FDesc.Name; }
  // The device block; 0 when not recorded.
  uint32_t Handle() const { return FHandle; }

  // Switches the device to the recorded states (inside a frame).
  void Apply();
  // Records / deletes the device block.
  void D3DRestore();
  void D3DInvalidate();

  // A bound texture or buffer changed its device object: a recorded block
  // is recorded again.
  void ResourceChanged();
  // A bound resource is being destroyed: the block forgets it (and binds
  // nothing in its place from the next recording on).
  void TextureDestroyed(TD3DBaseTexture* texture);
  void BufferDestroyed(TD3DBuffer* buffer);

 private:
  void Unbind();

  TD3DStateBlockDesc FDesc;
  uint32_t FHandle = 0;
  TD3DStateBlockManager* FManager;

  friend class TD3DStateBlockManager;
};

class TD3DStateBlockManager {
 public:
  TD3DStateBlockManager() = default;
  ~TD3DStateBlockManager();
  TD3DStateBlockManager(const TD3DStateBlockManager&) = delete;
  TD3DStateBlockManager& operator=(const TD3DStateBlockManager&) = delete;

  // A new block, owned by the caller; recorded at once when the manager is
  // restored. The texture and buffers list it so that they can re-record
  // it. material may be null.
  std::unique_ptr<TD3DStateBlock> CreateStateBlock(
      const std::string& name, bool useTextureFactor, D3DCOLOR textureFactor, bool alphaBlend, bool setColorVertex,
      bool colorVertex, D3DMATERIALCOLORSOURCE ambientSource, D3DMATERIALCOLORSOURCE diffuseSource,
      D3DMATERIALCOLORSOURCE emissiveSource, D3DMATERIALCOLORSOURCE specularSource, uint32_t colorOp,
      uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2,
      TD3DBaseTexture* texture, const D3DMATERIAL8* material, uint32_t fvf, TD3DVertexBuffer* vertexBuffer,
      TD3DIndexBuffer* indexBuffer, uint32_t baseVertexIndex);
  std::unique_ptr<TD3DStateBlock> CreateStateBlock(const TD3DStateBlockDesc& desc);

  // Device owner only.
  void Initialize(IGfxDevice& device);
  void Restore();
  void Invalidate();
  void Finalize();

  IGfxDevice* Device() const { return FDevice; }
  bool DeviceReady() const { return FDeviceReady; }
  bool Restored() const { return FRestored; }
  int BlockCount() const { return static_cast<int>(FBlocks.size()); }

 private:
  friend class TD3DStateBlock;

  IGfxDevice* FDevice = nullptr;
  bool FDeviceReady = false;
  bool FRestored = false;
  std::vector<TD3DStateBlock*> FBlocks;
};
