// The device owner's render states: the cached setters, the default state
// after every creation and reset, the texture-filter helpers, the
// pass-through setters and the internal state blocks.
#include <algorithm>
#include <cstring>

#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"

namespace {

// Keeps the device's render and texture-stage states in step with the values TDirect3D caches. The
// cached setters store a value even while no device exists, and SetDefaultRenderStates later
// writes the cache out together with fixed defaults. SetRS, SetFilter and several pass-through
// setters call Settle2D and clear FLastAppliedBlock before they touch the device, because
// ApplyStateBlock uses that handle to skip a block that is still in force. RecordInternalBlocks
// fills FInternalBlocks with handles, the block methods look handles up there, and
// DeleteInternalBlocks empties the table.
constexpr uint32_t kMagMinFilters[5] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_FLATCUBIC,
                                        D3DTEXF_GAUSSIANCUBIC};
constexpr uint32_t kMipFilters[3] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
// Magnification and minification of every stage after a restore.
constexpr uint8_t kDefaultMagMinIndex = 2;

// Filter indices beyond the table select its last entry.
uint32_t FilterOf(uint8_t index, bool mip) {
  // The same index means different filters in the two tables: 1 is linear for magnification and
  // minification but point for mip-mapping, whose table starts with none. An index of 9 ends at
  // Gaussian cubic or, for mip-mapping, at linear.
  return mip ? kMipFilters[index < 3 ? index : 2] : kMagMinFilters[index < 5 ? index : 4];
}

// Narrows the doubles to floats first and then copies the bytes. The assertion compares only the
// sizes, so the two single-precision types must also keep their elements in the same order.
D3DMATRIX ToGfxMatrix(const TD3DMatrixDbl& m) {
  TD3DMatrix single;
  MatrixToSingle(single, m);
  D3DMATRIX out;
  static_assert(sizeof out == sizeof single);
  std::memcpy(&out, &single, sizeof out);
  return out;
}

// Mode 1 and any value above 2 both end in the default branch and give exponential fog.
uint32_t FogModeOf(uint8_t mode) {
  switch (mode) {
    case 0: return D3DFOG_LINEAR;
    case 2: return D3DFOG_EXP2;
    default: return D3DFOG_EXP;
  }
}

}  // namespace

// The handle is cleared even when no device exists. With it at 0, the next ApplyStateBlock cannot
// be skipped and so puts back a state that this call may have overwritten.
void TDirect3D::SetRS(D3DRENDERSTATETYPE state, uint32_t value) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetRenderState(state, value);
}

// The caller must pass mip as true exactly when type is D3DTSS_MIPFILTER; otherwise the index is
// looked up in the wrong table.
void TDirect3D::SetFilter(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint8_t index, bool mip) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetTextureStageState(stage, type, FilterOf(index, mip));
}

// ---------------------------------------------------------------- cached setters

void TDirect3D::SetAmbient(D3DCOLOR value) {
  // The comparison is against the cached member, not the device. A state that a block changes on
  // the device leaves the member as it was, so setting the cached value again sends nothing.
  if (value == FAmbient) return;
  FAmbient = value;
  SetRS(D3DRS_AMBIENT, value);
}

void TDirect3D::SetFillMode(D3DFILLMODE value) {
  if (value == FFillMode) return;
  FFillMode = value;
  SetRS(D3DRS_FILLMODE, value);
}

void TDirect3D::SetShadeMode(D3DSHADEMODE value) {
  if (value == FShadeMode) return;
  FShadeMode = value;
  SetRS(D3DRS_SHADEMODE, value);
}

void TDirect3D::SetFogColor(D3DCOLOR value) {
  if (value == FFogColor) return;
  FFogColor = value;
  SetRS(D3DRS_FOGCOLOR, value);
}

void TDirect3D::SetFogDensity(float value) {
  if (value == FFogDensity) return;
  FFogDensity = value;
  // Direct3D takes float states as the bit pattern of the float in a 32-bit integer. A plain
  // integer conversion would turn a density of 0.5 into 0.
  SetRS(D3DRS_FOGDENSITY, FloatToStateValue(value));
}

void TDirect3D::SetFogEnd(float value) {
  if (value == FFogEnd) return;
  FFogEnd = value;
  SetRS(D3DRS_FOGEND, FloatToStateValue(value));
}

void TDirect3D::SetFogEnable(bool value) {
  if (value == FFogEnable) return;
  FFogEnable = value;
  SetRS(D3DRS_FOGENABLE, value);
}

void TDirect3D::SetFogMode(uint8_t value) {
  if (value == FFogMode) return;
  FFogMode = value;
  // ApplyFogMode chooses by the device's capabilities, so it runs only with a device. A mode
  // stored earlier is applied by SetDefaultRenderStates.
  if (DeviceExists()) ApplyFogMode();
}

void TDirect3D::SetFogStart(float value) {
  if (value == FFogStart) return;
  FFogStart = value;
  SetRS(D3DRS_FOGSTART, FloatToStateValue(value));
}

void TDirect3D::SetLighting(bool value) {
  if (value == FLighting) return;
  FLighting = value;
  SetRS(D3DRS_LIGHTING, value);
}

void TDirect3D::SetMipFilter(uint8_t value) {
  if (value == FMipFilter) return;
  FMipFilter = value;
  // The test compares before it decrements, so with 8 stages the body sees 7 down to 0 and the
  // unsigned counter never wraps inside it. The member keeps the index as given, while FilterOf
  // limits what the device receives.
  for (uint32_t stage = GfxMaxTextureStages; stage-- > 0;) SetFilter(stage, D3DTSS_MIPFILTER, value, true);
}

void TDirect3D::SetZEnable(bool value) {
  if (value == FZEnable) return;
  FZEnable = value;
  // The enabled value is not a plain 1: it is whatever SetZBufferType chose last, so switching
  // depth testing off and on again keeps w-buffering.
  SetRS(D3DRS_ZENABLE, value ? FZBufferType : D3DZB_FALSE);
}

void TDirect3D::SetZWriteEnable(bool value) {
  if (value == FZWriteEnable) return;
  FZWriteEnable = value;
  SetRS(D3DRS_ZWRITEENABLE, value);
}

// Any mode other than wireframe, point mode included, switches to wireframe. Going through the
// setter keeps the cache right.
void TDirect3D::ToggleWireframe() { SetFillMode(FFillMode == D3DFILL_WIREFRAME ? D3DFILL_SOLID : D3DFILL_WIREFRAME); }

void TDirect3D::ToggleShading() { SetShadeMode(FShadeMode == D3DSHADE_FLAT ? D3DSHADE_GOURAUD : D3DSHADE_FLAT); }

// Leaves one of the two fog stages active and writes D3DFOG_NONE to the other first. With table
// fog available, mode 2 gives table EXP2 and vertex NONE, while mode 0 gives table NONE and vertex
// LINEAR. Without that capability each mode is vertex fog.
void TDirect3D::ApplyFogMode() {
  if (FFogMode != 0 && (FDeviceCaps.RasterCaps & D3DPRASTERCAPS_FOGTABLE)) {
    SetRS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    SetRS(D3DRS_FOGTABLEMODE, FogModeOf(FFogMode));
  } else {
    SetRS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    SetRS(D3DRS_FOGVERTEXMODE, FogModeOf(FFogMode));
  }
}

void TDirect3D::SetZBufferType() {
  FZBufferType = D3DZB_TRUE;
  TDepthFormatInfo depth{};
  // An unknown depth format makes DepthFormatInfo return false and counts as not deep.
  const bool deep = DepthFormatInfo(FDepthSurfaceDesc.Format, depth) && depth.DepthClass > 1;
  // A w-buffer needs the option and the capability; doNoW16 then also demands a deep format. With
  // both options set, D16 stays a z-buffer and D24X8 becomes a w-buffer.
  if (FOptions.Contains(doWBuffer) && (FDeviceCaps.RasterCaps & D3DPRASTERCAPS_WBUFFER) &&
      (!FOptions.Contains(doNoW16) || deep))
    FZBufferType = D3DZB_USEW;
  SetRS(D3DRS_ZENABLE, FZEnable ? FZBufferType : D3DZB_FALSE);
}

// Writes each state without comparing it with the cache. After a creation or reset the device
// holds its own defaults while the members still hold the wanted values, so the cached setters
// would wrongly see nothing to do.
void TDirect3D::SetDefaultRenderStates() {
  // 1.
  SetRS(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  SetRS(D3DRS_ALPHAREF, 0);
  SetRS(D3DRS_ALPHATESTENABLE, 0);
  SetRS(D3DRS_AMBIENT, FAmbient);
  SetRS(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  // The blend factors are prepared here, but blending itself is not switched on. The overlay and
  // mesh blocks only have to turn D3DRS_ALPHABLENDENABLE on or off.
  SetRS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  SetRS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  // 2.
  SetRS(D3DRS_DITHERENABLE, FormatBitCount(FBackBufferDesc.Format) < 24 ? 1 : 0);
  // 3.
  SetRS(D3DRS_FILLMODE, FFillMode);
  SetRS(D3DRS_SHADEMODE, FShadeMode);
  SetRS(D3DRS_FOGCOLOR, FFogColor);
  SetRS(D3DRS_FOGDENSITY, FloatToStateValue(FFogDensity));
  SetRS(D3DRS_FOGENABLE, FFogEnable);
  SetRS(D3DRS_FOGEND, FloatToStateValue(FFogEnd));
  SetRS(D3DRS_FOGSTART, FloatToStateValue(FFogStart));
  // 4.
  if (FDeviceCaps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) SetRS(D3DRS_RANGEFOGENABLE, 1);
  // 5.
  ApplyFogMode();
  // 6.
  SetRS(D3DRS_LIGHTING, FLighting);
  SetRS(D3DRS_SPECULARENABLE, 1);
  // 7., 8.
  SetZBufferType();
  SetRS(D3DRS_ZWRITEENABLE, FZWriteEnable);
  // 9.
  if (!DeviceExists()) return;
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage) {
    IGfxDevice& d = *FDeviceInterface;
    d.SetTextureStageState(stage, D3DTSS_MAGFILTER, FilterOf(kDefaultMagMinIndex, false));
    d.SetTextureStageState(stage, D3DTSS_MINFILTER, FilterOf(kDefaultMagMinIndex, false));
    // The mip filter comes from the cache, whereas magnification and minification return to the
    // fixed index 2, anisotropic.
    d.SetTextureStageState(stage, D3DTSS_MIPFILTER, FilterOf(FMipFilter, true));
    d.SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, FDeviceCaps.MaxAnisotropy);
    d.SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d.SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    d.SetTextureStageState(stage, D3DTSS_ADDRESSW, D3DTADDRESS_WRAP);
    d.SetTextureStageState(stage, D3DTSS_MAXMIPLEVEL, 0);
    d.SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, 0);
    // Each stage reads the texture coordinate set that has its own number.
    d.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    d.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
}

// ---------------------------------------------------------------- filters

void TDirect3D::SetTextureFilters(uint8_t magIndex, uint8_t minIndex, uint8_t mipIndex) {
  // Index 0 means leave this filter alone, so point filtering, or no mip-mapping, cannot be
  // requested here. The flag is set even when all three indices are 0.
  FFiltersChanged = true;
  if (magIndex != 0) {
    FFilterChanged[0] = true;
    SetFilter(0, D3DTSS_MAGFILTER, magIndex, false);
  }
  if (minIndex != 0) {
    FFilterChanged[1] = true;
    SetFilter(0, D3DTSS_MINFILTER, minIndex, false);
  }
  if (mipIndex != 0) {
    FFilterChanged[2] = true;
    SetFilter(0, D3DTSS_MIPFILTER, mipIndex, true);
  }
}

// Does not bring back the earlier filters: each one marked as changed gets index 0, which is point
// for magnification and minification and none for mip-mapping. Filters that were not marked keep
// their value.
void TDirect3D::RestoreTextureFilters() {
  FFiltersChanged = false;
  static constexpr D3DTEXTURESTAGESTATETYPE kTypes[3] = {D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER};
  for (int i = 0; i < 3; ++i)
    if (FFilterChanged[i]) {
      SetFilter(0, kTypes[i], 0, i == 2);
      FFilterChanged[i] = false;
    }
}

// ---------------------------------------------------------------- pass-through

void TDirect3D::SetMaterial(const D3DMATERIAL8& material) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetMaterial(material);
}

void TDirect3D::SetLight(uint32_t index, const D3DLIGHT8& light) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetLight(index, light);
}

void TDirect3D::EnableLight(uint32_t index, bool enable) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->LightEnable(index, enable);
}

void TDirect3D::SetTexture(uint32_t stage, TD3DBaseTexture* texture) {
  IGfxTexture* image = texture ? texture->DeviceInterface() : nullptr;
  // A repeated stage 0 texture returns before Settle2D, so it costs neither a settle nor a device
  // call. The separate known flag is needed because a null image is also a valid value to
  // remember.
  if (FBatching && stage == 0) {
    if (FTexture0Known && FTexture0 == image) return;
    FTexture0Known = true;
    FTexture0 = image;
  }
  Settle2D();
  // A block that records no texture would not undo this change, so it may stay marked as the last
  // one applied.
  if (!LastBlockKeepsTextureAndViewport()) FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetTexture(stage, image);
}

void TDirect3D::SetWorldMatrix(const TD3DMatrixDbl& matrix) {
  Settle2D();
  if (DeviceExists()) FDeviceInterface->SetTransform(D3DTS_WORLD, ToGfxMatrix(matrix));
}

void TDirect3D::SetWorldMatrixIndexed(const TD3DMatrixDbl& matrix, uint32_t index) {
  Settle2D();
  // D3DTS_WORLDMATRIX(0) is the same transform as D3DTS_WORLD, so index 0 replaces what
  // SetWorldMatrix set.
  if (DeviceExists()) FDeviceInterface->SetTransform(D3DTS_WORLDMATRIX(index), ToGfxMatrix(matrix));
}

// The count goes to the device as the number of weights per vertex, one less than the matrices
// blended: 3 weights blend four matrices, the last weight being implied.
void TDirect3D::EnableVertexBlend(uint32_t count) {
  SetRS(D3DRS_INDEXEDVERTEXBLENDENABLE, 1);
  SetRS(D3DRS_VERTEXBLEND, count);
}

void TDirect3D::DisableVertexBlend() {
  SetRS(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
  SetRS(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
}

// The skipping and the bookkeeping apply only while FBatching is set; otherwise each call with a
// device goes straight to it.
void TDirect3D::ApplyStateBlock(uint32_t handle) {
  if (!DeviceExists()) return;
  if (FBatching) {
    // Applying the block just applied changes nothing.
    if (handle != 0 && handle == FLastAppliedBlock) return;
    Settle2D();
    const bool internal = std::find(FInternalBlocks.begin(), FInternalBlocks.end(), handle) != FInternalBlocks.end();
    // The saved text block holds stage 0's texture; blocks of others may
    // hold anything.
    if (!internal || handle == InternalBlock(TD3DInternalBlock::SavedTextOpsBlock)) FTexture0Known = false;
    // No internal block records a viewport, but a foreign one might, so the remembered viewport
    // can no longer be relied on.
    if (!internal) FViewportKnown = false;
    FLastAppliedBlock = handle;
  }
  CheckDirect3D(FDeviceInterface->ApplyStateBlock(handle), "TDirect3D.ApplyStateBlock");
}

bool TDirect3D::LastBlockKeepsTextureAndViewport() const {
  // Only the saved text block among the internal ones records a texture;
  // none records the viewport.
  const uint32_t h = FLastAppliedBlock;
  // Zero must be ruled out first, because entries emptied by DeleteInternalBlocks are 0 and the
  // search would find them.
  return h != 0 && h != InternalBlock(TD3DInternalBlock::SavedTextOpsBlock) &&
         std::find(FInternalBlocks.begin(), FInternalBlocks.end(), h) != FInternalBlocks.end();
}

// Capturing replaces the values in the block with the device's current ones, but only for the
// states that were recorded in it.
void TDirect3D::CaptureStateBlock(uint32_t handle) {
  if (!DeviceExists()) return;
  Settle2D();
  CheckDirect3D(FDeviceInterface->CaptureStateBlock(handle), "TDirect3D.CaptureStateBlock");
}

void TDirect3D::SetStreamSource(TD3DVertexBuffer* buffer) {
  if (!DeviceExists()) return;
  Settle2D();
  FLastAppliedBlock = 0;
  // A null buffer has no element size to ask for, so the stride becomes 0.
  FDeviceInterface->SetStreamSource(0, TD3DBufferManager::GetVertexBuffer(buffer),
                                    buffer ? buffer->ElementSize() : 0);
}

void TDirect3D::SetIndices(TD3DIndexBuffer* buffer, uint32_t baseVertexIndex) {
  Settle2D();
  FLastAppliedBlock = 0;
  if (DeviceExists()) FDeviceInterface->SetIndices(TD3DBufferManager::GetIndexBuffer(buffer), baseVertexIndex);
}

// ---------------------------------------------------------------- internal blocks

void TDirect3D::RecordInternalBlocks() {
  // Dereferenced without a test, so a device must exist before this is called.
  IGfxDevice& d = *FDeviceInterface;
  // Between Begin and End the device records state calls instead of carrying them out, so the
  // callback must make just the calls that belong in the block. The handle is stored only after
  // both checks have passed.
  const auto record = [&](TD3DInternalBlock block, auto&& states) {
    CheckDirect3D(d.BeginStateBlock(), "TDirect3D.Restore(BeginStateBlock)");
    states();
    uint32_t handle = 0;
    CheckDirect3D(d.EndStateBlock(handle), "TDirect3D.Restore(EndStateBlock)");
    FInternalBlocks[size_t(block)] = handle;
  };
  const auto stageOps = [&](uint32_t colorOp, uint32_t alphaOp) {
    // The operations are captured by value because the returned function runs after stageOps has
    // returned.
    return [&d, colorOp, alphaOp] {
      d.SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
      d.SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    };
  };
  // The stage is off: its alpha operation is written as 0, no operation.
  record(TD3DInternalBlock::UntexturedBlock, stageOps(D3DTOP_DISABLE, 0));
  record(TD3DInternalBlock::UntexturedFrameBlock, stageOps(D3DTOP_DISABLE, 0));
  // With the overlay's arguments, texture first and diffuse second, the colour is the diffuse one
  // and the alphas multiply: texture 0.5 by diffuse 0.5 gives 0.25.
  record(TD3DInternalBlock::TextureAlphaBlock, stageOps(D3DTOP_SELECTARG2, D3DTOP_MODULATE));
  record(TD3DInternalBlock::TexturedBlock, stageOps(D3DTOP_MODULATE, D3DTOP_MODULATE));
  record(TD3DInternalBlock::TextureColorBlock, stageOps(D3DTOP_MODULATE, D3DTOP_SELECTARG2));

  // The overlay blocks record this very device buffer, so FStream2D must already have its buffer
  // when recording starts.
  IGfxVertexBuffer* stream = TD3DBufferManager::GetVertexBuffer(FStream2D);
  const auto overlay = [&d, stream] {
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_FOGENABLE, 0);
    d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Disabling stage 1 ends the texture cascade after stage 0.
    d.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d.SetVertexShader(FVF_Vertex2D);
    d.SetStreamSource(0, stream, sizeof(Vertex2D));
  };
  record(TD3DInternalBlock::Overlay2DBlock, overlay);
  // Recorded with the same calls as the overlay so that it covers the same states. A capture taken
  // before the overlay is applied then holds exactly what the overlay overwrites.
  record(TD3DInternalBlock::SavedStateBlock, overlay);

  record(TD3DInternalBlock::SavedTextOpsBlock, [&d] {
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // The null is only there to include stage 0's texture in the block; a later capture replaces
    // it with the bound one. TextOpsBlock leaves the texture out.
    d.SetTexture(0, nullptr);
  });
  record(TD3DInternalBlock::TextOpsBlock, stageOps(D3DTOP_SELECTARG2, D3DTOP_MODULATE));

  const auto mesh = [&d](bool transparent) {
    return [&d, transparent] {
      d.SetRenderState(D3DRS_ALPHABLENDENABLE, transparent ? 1 : 0);
      // With vertex colours off, lighting takes its colours from the material.
      d.SetRenderState(D3DRS_COLORVERTEX, 0);
      d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      // The transparent variant records no alpha operation, so the one in force when the block is
      // applied stays.
      if (!transparent) d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
      d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
      d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d.SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    };
  };
  record(TD3DInternalBlock::MeshOpaqueBlock, mesh(false));
  record(TD3DInternalBlock::MeshTransparentBlock, mesh(true));
}

void TDirect3D::DeleteInternalBlocks() {
  for (uint32_t& handle : FInternalBlocks) {
    if (handle == 0) continue;
    const uint32_t h = handle;
    // Emptied before the deletion is checked, so an error thrown there cannot make a later call
    // delete the same block twice.
    handle = 0;
    if (DeviceExists()) CheckDirect3D(FDeviceInterface->DeleteStateBlock(h), "TDirect3D.Invalidate(DeleteStateBlock)");
  }
}
