// The graphics layer: a fixed-function 3D device in the shape the engine
// was written for, implemented on OpenGL (gl_device.h) and by a recording
// fake for logic tests (recording_device.h).
//
// Ownership: every object is owned by a std::unique_ptr held by whoever
// created it. Resources (textures, buffers) may outlive their device without
// harm: they keep the device's internal state alive and become inert, but
// the engine releases them before the device as it did with counted
// interfaces. Raw pointers passed to Set* calls are not owned; destroying a
// texture or buffer unbinds it from the device and from every state block.
//
// Every call answers an HRESULT (d3d_types.h): D3D_OK, or the code the
// engine's error convention turns into a message with DXGetErrorDescription.
// Nothing throws across this interface, and no call crashes on bad
// arguments: they answer D3DERR_INVALIDCALL.
//
// Threads: a device and its resources are used from one thread at a time
// (the main thread), which owns the OpenGL context while it calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/d3d_types.h"

// A window the device presents into. Implemented by the window layer
// (platform/graphics/qt/) on a QWindow; the GL device renders into a frame
// buffer object of the back buffer's size and blits it into the window at
// Present.
struct TGfxWindow {
  virtual ~TGfxWindow() = default;
  // Client size in pixels.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // Makes the window's surface current on the calling thread's GL context
  // and answers the frame buffer object that draws into it (0 for the
  // default one); false when the window cannot show anything now.
  virtual bool BeginPresent(unsigned& framebuffer) = 0;
  // Shows what was drawn since BeginPresent.
  virtual void EndPresent() = 0;
  // Called by the device before it makes a back buffer for this window:
  // full screen covers the window's screen without a frame (Present scales
  // the back buffer to it); windowed puts back the frame, placement and
  // state the window had before it went full screen (nothing when it is
  // windowed already). False when the window cannot present that way.
  // Windows that have no full-screen form present scaled into their
  // client area and accept both.
  virtual bool SetFullScreen(bool /*fullScreen*/) { return true; }
};

class IGfxDevice;

// Properties common to the device's resources.
class IGfxResource {
 public:
  virtual ~IGfxResource() = default;
  virtual D3DRESOURCETYPE GetType() const = 0;
  virtual D3DPOOL GetPool() const = 0;
  virtual uint32_t GetUsage() const = 0;
};

// 2D texture with a chain of levels; level 0 is the largest.
class IGfxTexture : public IGfxResource {
 public:
  virtual uint32_t GetLevelCount() const = 0;
  virtual D3DFORMAT GetFormat() const = 0;
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC& desc) = 0;
  // Locks a rectangle of one level (null: the whole level) and returns its
  // address and pitch in the texture's own format (4x4 blocks for DXTn; a
  // DXTn rectangle must lie on block edges). One lock per level at a time.
  // Unlock uploads what a lock without READONLY may have changed.
  virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT& locked, const TGfxRect* rect,
                           uint32_t flags) = 0;
  virtual HRESULT UnlockRect(uint32_t level) = 0;
};

// Vertex buffer of Length bytes of one vertex format (0: untyped).
class IGfxVertexBuffer : public IGfxResource {
 public:
  virtual uint32_t GetLength() const = 0;
  virtual uint32_t GetFVF() const = 0;
  // Locks size bytes from offset (both 0: the whole buffer). DISCARD (dynamic
  // buffers) gives memory whose old contents are undefined while draws that
  // were already issued keep what they read; NOOVERWRITE promises not to
  // touch bytes an issued draw uses. One lock at a time.
  virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
};

// Index buffer of 16-bit (INDEX16) or 32-bit (INDEX32) indices.
class IGfxIndexBuffer : public IGfxResource {
 public:
  virtual uint32_t GetLength() const = 0;
  virtual D3DFORMAT GetFormat() const = 0;
  virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
};

// What a frame did, counted by the layer (benchmarks, tests).
struct TGfxFrameStats {
  // Draw* calls that drew something.
  uint32_t DrawCalls = 0;
  uint32_t Primitives = 0;
  // Set* calls (and states applied by state blocks) that changed a value.
  uint32_t StateChanges = 0;
  // Calls into the graphics driver (OpenGL), and those of them that set
  // state (neither draws nor queries); 0 on devices without a driver.
  uint32_t GLCalls = 0;
  uint32_t GLStateCalls = 0;
};

// States of the lost-device machine, as TestCooperativeLevel answers them.
enum class TGfxLostState { Operational, Lost, NotReset };

class IGfxDevice {
 public:
  virtual ~IGfxDevice() = default;

  // --- device life
  // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
  virtual HRESULT TestCooperativeLevel() = 0;
  // New presentation parameters: back-buffer size (0 takes the window's
  // client size), format, depth. Fails with D3DERR_INVALIDCALL while
  // default-pool resources exist and D3DERR_DEVICELOST while lost. Resets
  // every render, stage, transform, light and material state to its
  // default; state blocks are kept. Floating-point exceptions stay masked.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS& params) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS8& caps) = 0;
  virtual HRESULT GetCreationParameters(uint32_t& adapter, D3DDEVTYPE& type, uint32_t& behaviorFlags) = 0;
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE& mode) = 0;
  // Test hook: puts the device into a lost state (Lost: until told
  // otherwise; NotReset: ready for Reset) or back to Operational.
  virtual void SimulateLostState(TGfxLostState state) = 0;

  // --- frame
  virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                        uint32_t stencil) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Hands what was drawn so far to the renderer without waiting for it:
  // a renderer that draws on threads of its own (Mesa's software one)
  // draws the frame's 3D pass while the caller builds its overlay. What is
  // drawn and the states stay as they are. D3DERR_DEVICELOST while lost.
  virtual HRESULT Flush() = 0;
  // Shows the back buffer in the presentation window (nothing without
  // one). D3DERR_DEVICELOST while lost.
  virtual HRESULT Present() = 0;
  virtual HRESULT GetBackBufferDesc(D3DSURFACE_DESC& desc) = 0;
  virtual HRESULT GetDepthStencilDesc(D3DSURFACE_DESC& desc) = 0;
  // Reads the back buffer: width x height ARGB pixels, rows from the top.
  virtual HRESULT ReadBackBuffer(std::vector<D3DCOLOR>& pixels, uint32_t& width, uint32_t& height) = 0;
  // Counts of the last presented frame and of the frame so far.
  virtual TGfxFrameStats GetLastFrameStats() const = 0;
  virtual TGfxFrameStats GetCurrentFrameStats() const = 0;

  // --- fixed-function state
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT8& viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8& viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8& material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL8& material) = 0;
  // Light slots 0..2047; at most caps.MaxActiveLights enabled at once
  // (D3DERR_INVALIDCALL beyond). Enabling a slot never set gives a white
  // directional light along +z.
  virtual HRESULT SetLight(uint32_t index, const D3DLIGHT8& light) = 0;
  virtual HRESULT GetLight(uint32_t index, D3DLIGHT8& light) = 0;
  virtual HRESULT LightEnable(uint32_t index, bool enable) = 0;
  virtual HRESULT GetLightEnable(uint32_t index, bool& enabled) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
  virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) = 0;
  // Null unbinds. A stage without a texture samples opaque white.
  virtual HRESULT SetTexture(uint32_t stage, IGfxTexture* texture) = 0;
  virtual HRESULT GetTexture(uint32_t stage, IGfxTexture*& texture) = 0;

  // --- resources
  virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, std::unique_ptr<IGfxTexture>& texture) = 0;
  virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     std::unique_ptr<IGfxVertexBuffer>& buffer) = 0;
  virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                    std::unique_ptr<IGfxIndexBuffer>& buffer) = 0;

  // --- geometry
  // Stream 0 only; stride in bytes.
  virtual HRESULT SetStreamSource(uint32_t stream, IGfxVertexBuffer* buffer, uint32_t stride) = 0;
  // Index i of an indexed draw reads vertex baseVertexIndex + i.
  virtual HRESULT SetIndices(IGfxIndexBuffer* buffer, uint32_t baseVertexIndex) = 0;
  // The vertex format of the following draws (fixed-function only).
  virtual HRESULT SetVertexShader(uint32_t fvf) = 0;
  virtual HRESULT GetVertexShader(uint32_t& fvf) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                       uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Draws from caller memory; unbinds stream 0 and the indices afterwards.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                  uint32_t stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                         uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, uint32_t stride) = 0;

  // --- state blocks: partial state sets over the device's state cache.
  // Between Begin and End, Set* calls are recorded and not applied; End
  // answers a non-zero handle. Capture re-reads the recorded states from the
  // device; Apply sets them.
  virtual HRESULT BeginStateBlock() = 0;
  virtual HRESULT EndStateBlock(uint32_t& handle) = 0;
  virtual HRESULT ApplyStateBlock(uint32_t handle) = 0;
  virtual HRESULT CaptureStateBlock(uint32_t handle) = 0;
  virtual HRESULT DeleteStateBlock(uint32_t handle) = 0;
};

// Adapters, their modes and formats, and device creation.
class IGfxSystem {
 public:
  virtual ~IGfxSystem() = default;
  virtual uint32_t GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER8& identifier) = 0;
  // Full-screen modes of a display format (32-bit formats only).
  virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
  virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE& displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) = 0;
  virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, bool windowed) = 0;
  virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8& caps) = 0;
  // focusWindow may be null. Floating-point exceptions stay masked.
  virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, TGfxWindow* focusWindow,
                               uint32_t behaviorFlags, D3DPRESENT_PARAMETERS& params,
                               std::unique_ptr<IGfxDevice>& device) = 0;
};
