/*
 * Records sets of render states into Direct3D state blocks, so that one Apply sets them all. The
 * manager keeps plain pointers to its live blocks; a block enters the list when constructed and
 * leaves it when destroyed. The order is Initialize, Restore, Invalidate, Finalize: from Restore
 * to Invalidate new blocks are recorded at once, while at other times they hold just their
 * description. An FHandle of 0 means not recorded. The textures and buffers of a description are
 * told about the block, and the block drops its pointer when one of them is destroyed.
 */
#include "engine3d/device/d3d_stateblocks.h"

#include <algorithm>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_textures.h"

// ---------------------------------------------------------------- TD3DStateBlock

TD3DStateBlock::TD3DStateBlock(TD3DStateBlockManager& manager, const TD3DStateBlockDesc& desc)
    : FDesc(desc), FManager(&manager) {
  if (FDesc.Texture) FDesc.Texture->AddStateBlock(this);
  if (FDesc.VertexBuffer) FDesc.VertexBuffer->AddStateBlock(this);
  if (FDesc.IndexBuffer) FDesc.IndexBuffer->AddStateBlock(this);
  // The list does not own the block; the destructor takes it out again.
  manager.FBlocks.push_back(this);
}

// The device block is deleted first, while the manager can still supply the device. Only then are
// the resources and the manager's list released.
TD3DStateBlock::~TD3DStateBlock() {
  try {
    D3DInvalidate();
  } catch (const Exception&) {
    // A destructor cannot report; the device block goes with the device.
  }
  Unbind();
  // Null when the manager was destroyed before the block.
  if (FManager) {
    auto& blocks = FManager->FBlocks;
    blocks.erase(std::remove(blocks.begin(), blocks.end(), this), blocks.end());
  }
}

void TD3DStateBlock::Unbind() {
  if (FDesc.Texture) FDesc.Texture->RemoveStateBlock(this);
  if (FDesc.VertexBuffer) FDesc.VertexBuffer->RemoveStateBlock(this);
  if (FDesc.IndexBuffer) FDesc.IndexBuffer->RemoveStateBlock(this);
  FDesc.Texture = nullptr;
  FDesc.VertexBuffer = nullptr;
  FDesc.IndexBuffer = nullptr;
}

void TD3DStateBlock::Apply() {
  IGfxDevice* device = FManager ? FManager->Device() : nullptr;
  // Applying a block that is not recorded does nothing and raises no error.
  if (!device || FHandle == 0) return;
  CheckDirect3D(device->ApplyStateBlock(FHandle), "TD3DStateBlock.Apply(ApplyStateBlock)");
}

void TD3DStateBlock::D3DRestore() {
  IGfxDevice* device = FManager ? FManager->Device() : nullptr;
  if (!device) return;
  // FHandle is the only reference to an earlier device block, so that one must be deleted before a
  // new handle replaces it.
  D3DInvalidate();
  const TD3DStateBlockDesc& d = FDesc;
  CheckDirect3D(device->BeginStateBlock(), "TD3DStateBlock.D3DRestore(BeginStateBlock)");
  // The Set calls are recorded, not applied; the layer refuses none of them
  // while recording, and the block must be ended whatever happens.
  if (d.UseTextureFactor) device->SetRenderState(D3DRS_TEXTUREFACTOR, d.TextureFactor);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, d.AlphaBlend);
  if (d.SetColorVertex) {
    device->SetRenderState(D3DRS_COLORVERTEX, d.ColorVertex);
    // The material sources matter only while vertex colors are on, so they are left out otherwise.
    if (d.ColorVertex) {
      device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, d.AmbientSource);
      device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, d.DiffuseSource);
      device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, d.EmissiveSource);
      device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, d.SpecularSource);
    }
  }
  // Disabling stage 0 turns off the stages after it too, so nothing else about the stages needs
  // recording.
  if (d.ColorOp == D3DTOP_DISABLE) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else {
    device->SetTextureStageState(0, D3DTSS_COLOROP, d.ColorOp);
    // An argument the operation ignores is not recorded: SELECTARG1 sets COLORARG1 alone, while a
    // modulate sets both. The alpha arguments follow the same rule.
    if (d.ColorOp != D3DTOP_SELECTARG2) device->SetTextureStageState(0, D3DTSS_COLORARG1, d.ColorArg1);
    if (d.ColorOp != D3DTOP_SELECTARG1) device->SetTextureStageState(0, D3DTSS_COLORARG2, d.ColorArg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, d.AlphaOp);
    if (d.AlphaOp != D3DTOP_SELECTARG2) device->SetTextureStageState(0, D3DTSS_ALPHAARG1, d.AlphaArg1);
    if (d.AlphaOp != D3DTOP_SELECTARG1) device->SetTextureStageState(0, D3DTSS_ALPHAARG2, d.AlphaArg2);
    // Ends the chain after stage 0, whatever an earlier user left in stage 1.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  // Without a texture nothing is recorded here, so Apply leaves the bound one in place. The same
  // goes for the optional settings below.
  if (d.Texture) device->SetTexture(0, d.Texture->DeviceInterface());
  if (d.HasMaterial) device->SetMaterial(d.Material);
  // In Direct3D 8 this call takes a vertex format code as well as a shader handle.
  if (d.FVF != 0) device->SetVertexShader(d.FVF);
  if (d.VertexBuffer)
    device->SetStreamSource(0, TD3DBufferManager::GetVertexBuffer(d.VertexBuffer), d.VertexBuffer->ElementSize());
  if (d.IndexBuffer) device->SetIndices(TD3DBufferManager::GetIndexBuffer(d.IndexBuffer), d.BaseVertexIndex);
  uint32_t handle = 0;
  CheckDirect3D(device->EndStateBlock(handle), "TD3DStateBlock.D3DRestore(EndStateBlock)");
  // Set only after success; if ending the block raises, FHandle stays 0 and Apply does nothing.
  FHandle = handle;
}

void TD3DStateBlock::D3DInvalidate() {
  if (FHandle == 0) return;
  IGfxDevice* device = FManager ? FManager->Device() : nullptr;
  const uint32_t handle = FHandle;
  // Cleared before the delete, so that a failing call is not repeated with the same handle by the
  // destructor.
  FHandle = 0;
  if (device) CheckDirect3D(device->DeleteStateBlock(handle), "TD3DStateBlock.D3DInvalidate(DeleteStateBlock)");
}

void TD3DStateBlock::ResourceChanged() {
  // An unrecorded block needs no work: the next D3DRestore fetches the resource's current
  // interface. A recorded one still refers to the old interface and is recorded again.
  if (FHandle == 0) return;
  D3DInvalidate();
  D3DRestore();
}

void TD3DStateBlock::TextureDestroyed(TD3DBaseTexture* texture) {
  if (FDesc.Texture != texture) return;
  texture->RemoveStateBlock(this);
  // Keeps Unbind from calling into the dead texture later.
  FDesc.Texture = nullptr;
}

void TD3DStateBlock::BufferDestroyed(TD3DBuffer* buffer) {
  // Both slots are compared as base pointers, since the caller passes a plain TD3DBuffer.
  if (static_cast<TD3DBuffer*>(FDesc.VertexBuffer) == buffer) {
    buffer->RemoveStateBlock(this);
    FDesc.VertexBuffer = nullptr;
  }
  if (static_cast<TD3DBuffer*>(FDesc.IndexBuffer) == buffer) {
    buffer->RemoveStateBlock(this);
    FDesc.IndexBuffer = nullptr;
  }
}

// ---------------------------------------------------------------- manager

TD3DStateBlockManager::~TD3DStateBlockManager() {
  // Blocks may outlive the manager. Without a handle and a manager, their destructors touch
  // neither the device nor this list.
  for (TD3DStateBlock* block : FBlocks) {
    block->FHandle = 0;
    block->FManager = nullptr;
  }
}

std::unique_ptr<TD3DStateBlock> TD3DStateBlockManager::CreateStateBlock(
    const std::string& name, bool useTextureFactor, D3DCOLOR textureFactor, bool alphaBlend, bool setColorVertex,
    bool colorVertex, D3DMATERIALCOLORSOURCE ambientSource, D3DMATERIALCOLORSOURCE diffuseSource,
    D3DMATERIALCOLORSOURCE emissiveSource, D3DMATERIALCOLORSOURCE specularSource, uint32_t colorOp,
    uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2,
    TD3DBaseTexture* texture, const D3DMATERIAL8* material, uint32_t fvf, TD3DVertexBuffer* vertexBuffer,
    TD3DIndexBuffer* indexBuffer, uint32_t baseVertexIndex) {
  TD3DStateBlockDesc d;
  d.Name = name;
  d.UseTextureFactor = useTextureFactor;
  d.TextureFactor = textureFactor;
  d.AlphaBlend = alphaBlend;
  d.SetColorVertex = setColorVertex;
  d.ColorVertex = colorVertex;
  d.AmbientSource = ambientSource;
  d.DiffuseSource = diffuseSource;
  d.EmissiveSource = emissiveSource;
  d.SpecularSource = specularSource;
  d.ColorOp = colorOp;
  d.ColorArg1 = colorArg1;
  d.ColorArg2 = colorArg2;
  d.AlphaOp = alphaOp;
  d.AlphaArg1 = alphaArg1;
  d.AlphaArg2 = alphaArg2;
  d.Texture = texture;
  d.HasMaterial = material != nullptr;
  // The material is copied, so the caller's may go away; the texture and the buffers stay
  // pointers.
  if (material) d.Material = *material;
  d.FVF = fvf;
  d.VertexBuffer = vertexBuffer;
  d.IndexBuffer = indexBuffer;
  d.BaseVertexIndex = baseVertexIndex;
  return CreateStateBlock(d);
}

std::unique_ptr<TD3DStateBlock> TD3DStateBlockManager::CreateStateBlock(const TD3DStateBlockDesc& desc) {
  auto block = std::make_unique<TD3DStateBlock>(*this, desc);
  // Before Restore the block just waits in the list. If recording raises, the unique_ptr destroys
  // the block, which also removes it from the list.
  if (FRestored) block->D3DRestore();
  return block;
}

void TD3DStateBlockManager::Initialize(IGfxDevice& device) {
  FDevice = &device;
  FDeviceReady = true;
}

void TD3DStateBlockManager::Restore() {
  FRestored = true;
  // The test comes before the decrement: three blocks are visited as 2, 1, 0, and an empty list
  // not at all.
  for (size_t i = FBlocks.size(); i-- > 0;) FBlocks[i]->D3DRestore();
}

void TD3DStateBlockManager::Invalidate() {
  FRestored = false;
  for (size_t i = FBlocks.size(); i-- > 0;) FBlocks[i]->D3DInvalidate();
}

void TD3DStateBlockManager::Finalize() {
  // The device blocks have to be deleted while the device is still set.
  if (FRestored) Invalidate();
  FDeviceReady = false;
  FDevice = nullptr;
}
