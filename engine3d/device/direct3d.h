// The device owner: the one 3D device of the simulator.
//
// TDirect3D keeps the device choice (adapter device, full-screen mode,
// windowed or not) and the window the device renders into; creates and
// destroys the device; survives lost devices and resets, putting its
// default render states back after every creation or reset; and owns the
// services every renderer uses: the camera, the buffer, texture and
// state-block managers, the 2D font manager's hooks, the shared 2D vertex
// stream and the shared quad index buffer.
//
// The simulation loop creates exactly one TDirect3D with five callbacks,
// binds it to the view and calls Render once per idle frame. Components of
// the scene tree hold a reference to it and never own it.
//
// On this platform devices are not lost by the system: resizing the view
// and changing the mode drive the same invalidate / reset / restore path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_batch.h"
#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/device/d2d_services.h"
#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_camera.h"
#include "engine3d/device/d3d_enum.h"
#include "engine3d/device/d3d_errors.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/d3d_viewer.h"
#include "foundation/math_types.h"
#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/core/typinfo.h"
#include "platform/graphics/gfx_mesh.h"
#include "platform/graphics/graphics.h"

enum class TDirect3DOption : uint8_t {
  // Use w-buffering when the device can.
  doWBuffer,
  // No w-buffering with a depth buffer of 16 depth bits or fewer.
  doNoW16,
  // Clear the colour buffer at the start of every frame.
  doClearRenderTarget,
};
using enum TDirect3DOption;
KV_DECLARE_ENUM_INFO(TDirect3DOption)
using TDirect3DOptions = TEnumSet<TDirect3DOption>;

// Device state flags.
enum class TD3DStateFlag : uint8_t {
  // The device exists.
  sfCreated,
  // Default-pool objects exist (not invalidated).
  sfRestored,
  // The depth format has a stencil part.
  sfHasStencil,
};
using enum TD3DStateFlag;
using TD3DStateFlags = TEnumSet<TD3DStateFlag>;

// Sender, alpha 0..255 of the overlay just drawn, the user data of the fade.
using TRenderFadeInEvent = TDelegate<void(TObject* Sender, uint8_t Alpha, uint32_t UserData)>;

// The device owner's internal state blocks (recorded at every restore,
// deleted at every invalidate).
enum class TD3DInternalBlock : uint8_t {
  UntexturedBlock,
  UntexturedFrameBlock,
  TextureAlphaBlock,
  TexturedBlock,
  TextureColorBlock,
  Overlay2DBlock,
  SavedStateBlock,
  TextOpsBlock,
  SavedTextOpsBlock,
  MeshOpaqueBlock,
  MeshTransparentBlock,
};
inline constexpr int InternalBlockCount = 11;

class TDirect3D;

// One device light slot (index 0..2047) held by a light component.
// Freeing it frees the index.
class TD3DLight {
 public:
  using TRestoreEvent = TDelegate<void(TD3DLight* Light)>;
  TD3DLight(TDirect3D* direct3D, uint32_t index, TRestoreEvent onRestore)
      : FDirect3D(direct3D), FIndex(index), FOnRestore(onRestore) {}
  ~TD3DLight();
  TD3DLight(const TD3DLight&) = delete;
  TD3DLight& operator=(const TD3DLight&) = delete;

  TDirect3D* Direct3D() const { return FDirect3D; }
  uint32_t Index() const { return FIndex; }
  // Sends the light's data to the device again (after every restore).
  void Restore() {
    if (FOnRestore) FOnRestore(this);
  }

 private:
  friend class TDirect3D;
  TDirect3D* FDirect3D;
  uint32_t FIndex;
  TRestoreEvent FOnRestore;
};

// Vertices drawn by primitiveCount primitives of a type; raises for an
// unknown type.
uint32_t GetVertexCount(D3DPRIMITIVETYPE type, uint32_t primitiveCount);

class TDirect3D : public TPersistent {
  KV_CLASS(TDirect3D, TPersistent)
 public:
  TDirect3D(TComponent* owner, TNotifyEvent onRestore, TNotifyEvent onInvalidate, TNotifyEvent onRender2D,
            TNotifyEvent onRender3D, TRenderFadeInEvent onRenderFadeIn);
  ~TDirect3D() override;

  // ---- published
  D3DCOLOR GetClearColor() const { return FClearColor; }
  void SetClearColor(D3DCOLOR value) { FClearColor = value; }
  TDirect3DOptions GetOptions() const { return FOptions; }
  // Without doWBuffer, doNoW16 is removed too; takes effect at the next
  // restore.
  void SetOptions(TDirect3DOptions value);
  bool GetUseRegistry() const { return FUseRegistry; }
  void SetUseRegistry(bool value);

  // ---- device choice (device owner)
  void SetDeviceList(TD3DDeviceList* list);
  void LoadDeviceFromRegistry();
  void SetDevice(TD3DDevice* device, const TD3DDisplayMode& mode, bool windowed);
  void SetViewer(TD3DViewerControl* viewer);
  // Creates the device (once).
  void Initialize();
  // Destroys the device and every device object.
  void Finalize();
  // True when the device is usable again.
  bool Reset();
  // Called by the view when it is resized: resets when needed.
  void CheckViewerSize();
  // The back buffer follows a view the window system has sized (or was
  // given its size outright, without a view).
  bool ViewHasItsSize() const { return !FViewer || FViewer->HasItsSize(); }
  void LoadWindowPlacement();
  void SaveWindowPlacement();
  // A 2D border object of this device, owned by the caller.
  std::unique_ptr<TCtrlBorder> CreateCtrlBorder();
  void RemoveCtrlBorder(TCtrlBorder* border);

  // ---- frame
  void Render();
  void RenderOverlayOnly(uint32_t userData);
  void FadeIn(uint32_t userData, float delaySeconds);
  void SetFadeMode(uint8_t mode);
  void SetFadeImage(const std::string& fileName);
  void SetFadeColor(D3DCOLOR color) { FFadeColor = color; }
  void SetFadeDuration(float seconds) { FFadeDuration = seconds; }
  bool BeginScene3D();
  void Begin2D();
  void EndFrame();
  void DrawFadeOverlay(float alpha);

  // ---- lights
  // A new slot with the lowest free index; raises when all 2048 are in use.
  std::unique_ptr<TD3DLight> RegisterLight(TD3DLight::TRestoreEvent onRestore);
  void SetLight(uint32_t index, const D3DLIGHT8& light);
  void EnableLight(uint32_t index, bool enable);

  // ---- draw calls (inside a frame)
  void DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
  void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                            uint32_t primitiveCount);
  // Writes the vertices through the 2D stream and draws; batches larger
  // than the stream are split. During the overlay pass the draw is
  // recorded into the frame's vertex arena instead and joins the draw
  // before it when no state changed in between (see Flush2D).
  void DrawPrimitiveCtrl(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const Vertex2D* vertices);
  // Writes vertexCount vertices and draws them indexed through the shared
  // quad index buffer.
  void DrawIndexedPrimitiveCtrl(D3DPRIMITIVETYPE type, uint32_t primitiveCount, uint32_t vertexCount,
                                const Vertex2D* vertices);
  void DrawMeshSubset(const D3DMATERIAL8& material, TD3DBaseTexture* texture, uint32_t minIndex,
                      uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
  void DrawMeshSubsetTransparent(const D3DMATERIAL8& material, TD3DBaseTexture* texture, uint32_t minIndex,
                                 uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
  // Alpha-texture drawing for the 2D fonts: routine(low byte of flags,
  // count) runs with the text states and the texture on stage 0; flags
  // bit 1 (value 2) filters linearly.
  void DrawWithStateBlock(TD3DBaseTexture* texture, const std::function<void(uint8_t, int32_t)>& routine,
                          uint32_t flags, int32_t count);

  // ---- overlay batching (the 2D pass between Begin2D and EndFrame)
  // On by default; off, every overlay draw reaches the device as it comes.
  void SetBatch2D(bool value) { FBatch2D = value; }
  bool Batch2D() const { return FBatch2D; }
  // Texts drawn again and again as a few quads each from an atlas (see
  // TD2DTextCache); off by default.
  void SetTextCache(bool value);
  bool TextCache() const;
  // Draws the recorded overlay geometry now and puts back a text state
  // still held for the next text. Every state change of this class does it
  // first; code that reaches DeviceInterface() directly during the overlay
  // pass must call it before.
  void Flush2D();
  // Draw requests recorded and draws sent in the current (or last) pass.
  uint32_t Overlay2DRequests() const { return F2DBatch.Requests(); }
  uint32_t Overlay2DDraws() const { return F2DBatch.Flushes(); }

  void SetStreamSource(TD3DVertexBuffer* buffer);
  void SetIndices(TD3DIndexBuffer* buffer, uint32_t baseVertexIndex);
  // Clipped to the back buffer; sets the viewport only when both sizes are
  // non-zero and answers whether it did. result receives the clipped
  // rectangle.
  bool SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height, TGfxRect* result = nullptr);

  // ---- meshes in memory
  void CreateMesh(uint32_t fvf, uint32_t vertexCount, uint32_t faceCount, const void* vertices,
                  const uint16_t* indices, const uint32_t* attributes, bool dynamicVB, bool dynamicIB,
                  bool writeOnlyVB, bool writeOnlyIB, std::unique_ptr<TGfxMesh>& mesh);
  void CreateMeshOptimized(uint32_t fvf, uint32_t vertexCount, uint32_t faceCount, const void* vertices,
                           const uint16_t* indices, const uint32_t* attributes, bool dynamicVB, bool dynamicIB,
                           bool writeOnlyVB, bool writeOnlyIB, bool strips, std::unique_ptr<TGfxMesh>& mesh);

  // ---- cached render states
  void SetAmbient(D3DCOLOR value);
  void SetFillMode(D3DFILLMODE value);
  void SetShadeMode(D3DSHADEMODE value);
  void SetFogColor(D3DCOLOR value);
  void SetFogDensity(float value);
  void SetFogEnd(float value);
  void SetFogEnable(bool value);
  // 0 linear, 1 exponential, 2 squared exponential.
  void SetFogMode(uint8_t value);
  void SetFogStart(float value);
  void SetLighting(bool value);
  // Filter index 0..2 (see SetTextureFilters) for every stage.
  void SetMipFilter(uint8_t value);
  void SetZEnable(bool value);
  void SetZWriteEnable(bool value);
  void ToggleWireframe();
  void ToggleShading();
  void ApplyFogMode();
  void SetZBufferType();
  void SetDefaultRenderStates();

  // ---- pass-through states
  void SetMaterial(const D3DMATERIAL8& material);
  void SetTexture(uint32_t stage, TD3DBaseTexture* texture);
  void SetWorldMatrix(const TD3DMatrixDbl& matrix);
  void SetWorldMatrixIndexed(const TD3DMatrixDbl& matrix, uint32_t index);
  void EnableVertexBlend(uint32_t count);
  void DisableVertexBlend();
  void ApplyStateBlock(uint32_t handle);
  void CaptureStateBlock(uint32_t handle);
  void ApplyInternalBlock(TD3DInternalBlock block) { ApplyStateBlock(InternalBlock(block)); }
  uint32_t InternalBlock(TD3DInternalBlock block) const { return FInternalBlocks[size_t(block)]; }
  // Stage-0 filters by index (0 leaves a filter): magnification and
  // minification 0 POINT, 1 LINEAR, 2 ANISOTROPIC, 3 FLATCUBIC, 4
  // GAUSSIANCUBIC; mip 0 NONE, 1 POINT, 2 LINEAR.
  void SetTextureFilters(uint8_t magIndex, uint8_t minIndex, uint8_t mipIndex);
  // Puts every filter a SetTextureFilters changed back to index 0.
  void RestoreTextureFilters();

  // ---- state for the renderers and the view
  IGfxDevice* DeviceInterface() const { return FDeviceInterface.get(); }
  TD3DStateFlags StateFlags() const { return FStateFlags; }
  bool Created() const { return FStateFlags.Contains(sfCreated); }
  bool Restored() const { return FStateFlags.Contains(sfRestored); }
  bool HasStencil() const { return FStateFlags.Contains(sfHasStencil); }
  // The current device renders windowed (true before any device exists).
  bool Windowed() const { return FPresentParams.Windowed != 0; }
  bool WindowedSetting() const { return FWindowedSetting; }
  const D3DSURFACE_DESC& BackBufferDesc() const { return FBackBufferDesc; }
  const D3DSURFACE_DESC& DepthSurfaceDesc() const { return FDepthSurfaceDesc; }
  uint32_t BackBufferWidth() const { return FBackBufferDesc.Width; }
  uint32_t BackBufferHeight() const { return FBackBufferDesc.Height; }
  const D3DPRESENT_PARAMETERS& PresentParams() const { return FPresentParams; }
  const D3DCAPS8& DeviceCaps() const { return FDeviceCaps; }
  uint32_t BehaviorFlags() const { return FBehaviorFlags; }
  TD3DDevice* Device() const { return FDevice; }
  TD3DDeviceList* DeviceList() const { return FDeviceList; }
  const TD3DDisplayMode& DisplayMode() const { return FDisplayMode; }
  TD3DViewerControl* Viewer() const { return FViewer; }
  TD3DViewerForm* ViewerForm() const { return FViewerForm; }
  TComponent* Owner() const { return FOwner; }
  uint8_t FrameStage() const { return FFrameStage; }
  TD3DCamera& Camera() { return *FCamera; }
  TD3DBufferManager& BufferManager() { return *FBufferManager; }
  TD3DTextureManager& TextureManager() { return *FTextureManager; }
  TD3DStateBlockManager& StateBlockManager() { return *FStateBlockManager; }
  TD2DFontManager& FontManager() { return *FFontManager; }
  TD3DVertexStream* Stream2D() const { return FStream2D; }
  TD3DIndexBufferStatic* QuadIndexBuffer() const { return FQuadIndexBuffer.get(); }
  const std::vector<TD3DLight*>& Lights() const { return FLights; }
  const std::vector<TCtrlBorder*>& CtrlBorders() const { return FCtrlBorders; }

  D3DCOLOR Ambient() const { return FAmbient; }
  D3DFILLMODE FillMode() const { return FFillMode; }
  D3DSHADEMODE ShadeMode() const { return FShadeMode; }
  D3DCOLOR FogColor() const { return FFogColor; }
  float FogDensity() const { return FFogDensity; }
  float FogEnd() const { return FFogEnd; }
  bool FogEnable() const { return FFogEnable; }
  uint8_t FogMode() const { return FFogMode; }
  float FogStart() const { return FFogStart; }
  bool Lighting() const { return FLighting; }
  uint8_t MipFilter() const { return FMipFilter; }
  bool ZEnable() const { return FZEnable; }
  D3DZBUFFERTYPE ZBufferType() const { return FZBufferType; }
  bool ZWriteEnable() const { return FZWriteEnable; }
  bool FiltersChanged() const { return FFiltersChanged; }

  uint8_t FadeMode() const { return FFadeMode; }
  float FadeDelay() const { return FFadeDelay; }
  float FadeDuration() const { return FFadeDuration; }
  uint32_t FadeUserData() const { return FFadeUserData; }
  TD3DTexture* FadeImage() const { return FFadeImage.get(); }

  // The high-resolution counter the fade reads (ticks of SecondsPerTick);
  // replaceable for tests.
  using TTickSource = std::function<int64_t()>;
  void SetTickSource(TTickSource source, double secondsPerTick);

  // Presentation parameters for the current settings; restoreWindow is set
  // when a full-screen device goes back to windowed.
  void BuildPresentParameters(D3DPRESENT_PARAMETERS& params, bool& restoreWindow);
  void UpdateSurfaceInfo();

 private:
  friend class TD3DLight;
  void Invalidate();
  void Restore();
  void RecordInternalBlocks();
  void DeleteInternalBlocks();
  void ReleaseDevice();
  bool DeviceExists() const { return FDeviceInterface != nullptr; }
  void SetRS(D3DRENDERSTATETYPE state, uint32_t value);
  void SetFilter(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint8_t index, bool mip);
  void DrawChunk(D3DPRIMITIVETYPE type, uint32_t vertexCount, uint32_t primitives, const Vertex2D* vertices,
                 const char* step);
  // Draws a strip of vertexCount vertices in chunks of up to chunk vertices,
  // each starting on the last overlap vertices of the one before.
  void DrawStripChunks(D3DPRIMITIVETYPE type, uint32_t chunk, uint32_t overlap, uint32_t vertexCount,
                       const Vertex2D* vertices, const char* step);
  void DrawMeshSubsetWith(const D3DMATERIAL8& material, TD3DBaseTexture* texture, bool transparent,
                          uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);
  void RenderFade();
  // The unbatched draw.
  void DrawPrimitiveCtrlNow(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const Vertex2D* vertices);
  // Before a call that changes device state during the overlay pass: the
  // pending geometry is drawn and a held text state put back.
  void Settle2D();
  void DrawPending2D();
  void EndHeldText();
  // The last applied block records neither textures nor the viewport, so
  // changing those keeps it applied.
  bool LastBlockKeepsTextureAndViewport() const;
  int64_t Ticks() const;
  void EndSceneAfterFailure();

  // Fields in the order of the device owner's record.
  D3DCOLOR FAmbient = 0;
  D3DSURFACE_DESC FBackBufferDesc{};
  bool FFiltersChanged = false;
  std::unique_ptr<TD3DBufferManager> FBufferManager;
  std::unique_ptr<TD3DCamera> FCamera;
  D3DCOLOR FClearColor = 0;
  std::vector<TCtrlBorder*> FCtrlBorders;
  uint32_t FBehaviorFlags = 0;
  D3DSURFACE_DESC FDepthSurfaceDesc{};
  TD3DDisplayMode FDisplayMode{800, 600, D3DFMT_X8R8G8B8};
  TD3DDevice* FDevice = nullptr;
  D3DCAPS8 FDeviceCaps{};
  TD3DDeviceList* FDeviceList = nullptr;
  std::unique_ptr<IGfxDevice> FDeviceInterface;

  D3DCOLOR FFadeColor = 0;
  std::string FFadeImageFile;
  std::unique_ptr<TD3DTexture> FFadeImage;
  double FSecondsPerTick = 1e-9;
  float FFadeDuration = 1.2f;
  float FFadeDelay = 0;
  uint8_t FFadeMode = 0;
  uint32_t FFadeUserData = 0;
  int64_t FFadeStart = 0;
  bool FFadeStarted = false;

  D3DFILLMODE FFillMode = D3DFILL_SOLID;
  D3DCOLOR FFogColor = 0;
  float FFogDensity = 1.0f;
  float FFogEnd = 1.0f;
  bool FFogEnable = false;
  uint8_t FFogMode = 1;
  float FFogStart = 0;
  std::unique_ptr<TD2DFontManager> FFontManager;
  TD3DViewerForm* FViewerForm = nullptr;
  std::unique_ptr<TD3DIndexBufferStatic> FQuadIndexBuffer;
  bool FLighting = true;
  std::array<uint32_t, 64> FLightSlots{};
  std::vector<TD3DLight*> FLights;
  TNotifyEvent FOnInvalidate, FOnRender2D, FOnRender3D, FOnRestore;
  TRenderFadeInEvent FOnRenderFadeIn;
  TDirect3DOptions FOptions{doWBuffer, doNoW16, doClearRenderTarget};
  TComponent* FOwner;
  D3DPRESENT_PARAMETERS FPresentParams{};
  uint8_t FFrameStage = 0;
  D3DSHADEMODE FShadeMode = D3DSHADE_GOURAUD;
  TD3DStateFlags FStateFlags;
  std::array<uint32_t, InternalBlockCount> FInternalBlocks{};
  // Stage-0 filters a temporary change touched: magnification,
  // minification, mip.
  bool FFilterChanged[3] = {false, false, false};
  uint8_t FMipFilter = 2;
  std::unique_ptr<TD3DTextureManager> FTextureManager;
  std::unique_ptr<TD3DStateBlockManager> FStateBlockManager;
  bool FUseRegistry = false;
  TD3DVertexStream* FStream2D = nullptr;
  TD3DViewerControl* FViewer = nullptr;
  int32_t FSavedClientWidth = 0, FSavedClientHeight = 0;
  bool FWindowedSetting = true;
  int32_t FSavedHeight = 0, FSavedLeft = 0;
  uint32_t FSavedStyle = 0;
  TD3DWindowState FSavedWindowState = TD3DWindowState::wsNormal;
  int32_t FSavedTop = 0, FSavedWidth = 0;
  bool FZEnable = true;
  D3DZBUFFERTYPE FZBufferType = D3DZB_TRUE;
  bool FZWriteEnable = true;
  TTickSource FTickSource;

  // Overlay batching. What the pass knows of the device lets it skip
  // calls that would change nothing, which is what lets draws join.
  TD2DBatch F2DBatch;
  bool FBatch2D = true;
  // Recording: inside the overlay pass with batching on.
  bool FBatching = false;
  // The last call was the apply of this block (0: anything else).
  uint32_t FLastAppliedBlock = 0;
  bool FTexture0Known = false;
  IGfxTexture* FTexture0 = nullptr;
  bool FViewportKnown = false;
  TGfxRect FViewport2D{};
  // A text's state is still applied, so that the next text with the same
  // image and filters joins its draw; its restore is due.
  bool FTextHeld = false;
  bool FHeldLinear = false;
  IGfxTexture* FHeldTexture = nullptr;
  bool FInTextRoutine = false;
};
