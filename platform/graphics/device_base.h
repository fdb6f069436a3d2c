// What the OpenGL device and the recording fake share: the state cache and
// its defaults, argument checks, state blocks, memory-backed resources,
// frame statistics and the lost-device machine. Internal to the layer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/graphics/graphics.h"

class TGfxDeviceBase;

// Lets resources outlive their device: the device clears Device when it
// goes.
struct TGfxDeviceLink {
  TGfxDeviceBase* Device = nullptr;
};

// Byte range changed since the last upload; empty when Begin >= End.
struct TDirtyRange {
  uint32_t Begin = 0, End = 0;
  void Add(uint32_t b, uint32_t e) {
    if (Begin >= End) {
      Begin = b;
      End = e;
    } else {
      if (b < Begin) Begin = b;
      if (e > End) End = e;
    }
  }
  bool Empty() const { return Begin >= End; }
  void Clear() { Begin = End = 0; }
};

class TGfxTextureImpl final : public IGfxTexture {
 public:
  struct TLevel {
    uint32_t Width, Height, Pitch;
    std::vector<uint8_t> Data;
    bool Locked = false;
    bool Dirty = true;
  };
  TGfxTextureImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t width, uint32_t height,
                  uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  ~TGfxTextureImpl() override;

  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_TEXTURE; }
  D3DPOOL GetPool() const override { return FPool; }
  uint32_t GetUsage() const override { return FUsage; }
  uint32_t GetLevelCount() const override { return static_cast<uint32_t>(Levels.size()); }
  D3DFORMAT GetFormat() const override { return FFormat; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC& desc) override;
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT& locked, const TGfxRect* rect, uint32_t flags) override;
  HRESULT UnlockRect(uint32_t level) override;

  uint32_t Serial;
  std::vector<TLevel> Levels;
  // The GL texture name (0: none yet).
  uint32_t GLName = 0;
  bool AnyDirty = true;

 private:
  std::shared_ptr<TGfxDeviceLink> FLink;
  uint32_t FUsage;
  D3DFORMAT FFormat;
  D3DPOOL FPool;
};

// Vertex and index buffers: memory of Length bytes, uploaded to the GL
// buffer on the next draw that uses a changed range.
class TGfxBufferData {
 public:
  std::vector<uint8_t> Data;
  TDirtyRange Dirty;
  bool Locked = false;
  uint32_t LockBegin = 0, LockEnd = 0, LockFlags = 0;
  uint32_t GLName = 0;
  // The GL buffer must be re-specified (created, or discarded).
  bool Orphan = true;

  HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags);
  HRESULT Unlock();
};

class TGfxVertexBufferImpl final : public IGfxVertexBuffer, public TGfxBufferData {
 public:
  TGfxVertexBufferImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t length, uint32_t usage,
                       uint32_t fvf, D3DPOOL pool);
  ~TGfxVertexBufferImpl() override;
  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_VERTEXBUFFER; }
  D3DPOOL GetPool() const override { return FPool; }
  uint32_t GetUsage() const override { return FUsage; }
  uint32_t GetLength() const override { return static_cast<uint32_t>(Data.size()); }
  uint32_t GetFVF() const override { return FFVF; }
  HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) override {
    return TGfxBufferData::Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return TGfxBufferData::Unlock(); }
  uint32_t Serial;

 private:
  std::shared_ptr<TGfxDeviceLink> FLink;
  uint32_t FUsage, FFVF;
  D3DPOOL FPool;
};

class TGfxIndexBufferImpl final : public IGfxIndexBuffer, public TGfxBufferData {
 public:
  TGfxIndexBufferImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t length, uint32_t usage,
                      D3DFORMAT format, D3DPOOL pool);
  ~TGfxIndexBufferImpl() override;
  D3DRESOURCETYPE GetType() const override { return D3DRTYPE_INDEXBUFFER; }
  D3DPOOL GetPool() const override { return FPool; }
  uint32_t GetUsage() const override { return FUsage; }
  uint32_t GetLength() const override { return static_cast<uint32_t>(Data.size()); }
  D3DFORMAT GetFormat() const override { return FFormat; }
  uint32_t IndexSize() const { return FFormat == D3DFMT_INDEX32 ? 4 : 2; }
  HRESULT Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) override {
    return TGfxBufferData::Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return TGfxBufferData::Unlock(); }
  uint32_t Serial;

 private:
  std::shared_ptr<TGfxDeviceLink> FLink;
  uint32_t FUsage;
  D3DFORMAT FFormat;
  D3DPOOL FPool;
};

inline constexpr uint32_t GfxLightSlots = 2048;
inline constexpr uint32_t GfxWorldMatrices = 256;

// The device's full fixed-function state.
struct TGfxState {
  std::array<uint32_t, D3DRS_COUNT> RS{};
  std::array<std::array<uint32_t, D3DTSS_COUNT>, GfxMaxTextureStages> TSS{};
  std::array<TGfxTextureImpl*, GfxMaxTextureStages> Textures{};
  D3DMATRIX View = IdentityMatrix(), Projection = IdentityMatrix();
  std::array<D3DMATRIX, GfxMaxTextureStages> TextureMatrices{};
  std::vector<D3DMATRIX> World;
  D3DVIEWPORT8 Viewport{};
  D3DMATERIAL8 Material{};
  std::vector<D3DLIGHT8> Lights;
  std::vector<uint8_t> LightSet, LightEnabled;
  uint32_t EnabledLightCount = 0;
  TGfxVertexBufferImpl* Stream = nullptr;
  uint32_t Stride = 0;
  TGfxIndexBufferImpl* Indices = nullptr;
  uint32_t BaseVertex = 0;
  uint32_t FVF = 0;
};

// A recorded partial state set.
struct TGfxStateBlock {
  std::map<uint32_t, uint32_t> RS;
  // Key: stage * 64 + type.
  std::map<uint32_t, uint32_t> TSS;
  std::map<uint32_t, TGfxTextureImpl*> Textures;
  std::map<uint32_t, D3DMATRIX> Transforms;
  std::optional<D3DVIEWPORT8> Viewport;
  std::optional<D3DMATERIAL8> Material;
  std::map<uint32_t, D3DLIGHT8> Lights;
  std::map<uint32_t, bool> LightEnables;
  bool HasStream = false;
  TGfxVertexBufferImpl* Stream = nullptr;
  uint32_t Stride = 0;
  bool HasIndices = false;
  TGfxIndexBufferImpl* Indices = nullptr;
  uint32_t BaseVertex = 0;
  std::optional<uint32_t> FVF;
};

// Groups of state the OpenGL device re-sends before a draw.
enum TGfxDirty : uint32_t {
  gdRender = 1,
  gdStages = 2,
  gdTransforms = 4,
  gdLights = 8,
  gdMaterial = 16,
  gdViewport = 32,
  gdTextures = 64,
  gdAll = 0xFFFFFFFF,
};

// Decoded vertex layout of a vertex format: byte offsets, -1 when absent.
struct TFVFLayout {
  uint32_t Size = 0;
  bool Transformed = false;
  // Blend weights stored (0..5 floats incl. an index word with UBYTE4).
  uint32_t BlendFloats = 0;
  bool IndexedBlend = false;
  int Normal = -1, PointSize = -1, Diffuse = -1, Specular = -1;
  uint32_t TexSets = 0;
  std::array<int, 8> TexOffset{};
  std::array<uint32_t, 8> TexSize{};
};
bool DecodeFVF(uint32_t fvf, TFVFLayout& layout);

class TGfxDeviceBase : public IGfxDevice {
 public:
  TGfxDeviceBase(const D3DCAPS8& caps, uint32_t adapter, D3DDEVTYPE type, uint32_t behaviorFlags);
  ~TGfxDeviceBase() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS& params) override;
  HRESULT GetDeviceCaps(D3DCAPS8& caps) override;
  HRESULT GetCreationParameters(uint32_t& adapter, D3DDEVTYPE& type, uint32_t& behaviorFlags) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE& mode) override;
  void SimulateLostState(TGfxLostState state) override;

  HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                uint32_t stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Flush() override;
  HRESULT Present() override;
  HRESULT GetBackBufferDesc(D3DSURFACE_DESC& desc) override;
  HRESULT GetDepthStencilDesc(D3DSURFACE_DESC& desc) override;
  TGfxFrameStats GetLastFrameStats() const override { return FLastStats; }
  TGfxFrameStats GetCurrentFrameStats() const override { return FStats; }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8& viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8& viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8& material) override;
  HRESULT GetMaterial(D3DMATERIAL8& material) override;
  HRESULT SetLight(uint32_t index, const D3DLIGHT8& light) override;
  HRESULT GetLight(uint32_t index, D3DLIGHT8& light) override;
  HRESULT LightEnable(uint32_t index, bool enable) override;
  HRESULT GetLightEnable(uint32_t index, bool& enabled) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) override;
  HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
  HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) override;
  HRESULT SetTexture(uint32_t stage, IGfxTexture* texture) override;
  HRESULT GetTexture(uint32_t stage, IGfxTexture*& texture) override;

  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                        D3DPOOL pool, std::unique_ptr<IGfxTexture>& texture) override;
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             std::unique_ptr<IGfxVertexBuffer>& buffer) override;
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            std::unique_ptr<IGfxIndexBuffer>& buffer) override;

  HRESULT SetStreamSource(uint32_t stream, IGfxVertexBuffer* buffer, uint32_t stride) override;
  HRESULT SetIndices(IGfxIndexBuffer* buffer, uint32_t baseVertexIndex) override;
  HRESULT SetVertexShader(uint32_t fvf) override;
  HRESULT GetVertexShader(uint32_t& fvf) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                               uint32_t primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                          uint32_t stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                 const void* vertices, uint32_t stride) override;

  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(uint32_t& handle) override;
  HRESULT ApplyStateBlock(uint32_t handle) override;
  HRESULT CaptureStateBlock(uint32_t handle) override;
  HRESULT DeleteStateBlock(uint32_t handle) override;

  // Called by resources as they are destroyed.
  void ForgetTexture(TGfxTextureImpl* texture);
  void ForgetVertexBuffer(TGfxVertexBufferImpl* buffer);
  void ForgetIndexBuffer(TGfxIndexBufferImpl* buffer);

  const TGfxState& State() const { return FState; }
  size_t DefaultPoolResourceCount() const;

 protected:
  // One draw, arguments checked: vertices [first, first + count) of the
  // given memory (indexed: `indexCount` indices of indexSize bytes at
  // `indices`, each plus baseVertex within the vertices).
  struct TDrawCall {
    D3DPRIMITIVETYPE Type;
    uint32_t PrimitiveCount;
    uint32_t VertexCount;
    // Vertex memory and stride; Buffer when drawn from stream 0.
    const uint8_t* Vertices;
    uint32_t VertexBytes;
    uint32_t Stride;
    TGfxVertexBufferImpl* Buffer;
    uint32_t FirstVertex;
    // Indexed draws.
    const uint8_t* Indices = nullptr;
    uint32_t IndexSize = 0;
    uint32_t IndexCount = 0;
    TGfxIndexBufferImpl* IndexBuffer = nullptr;
    uint32_t StartIndex = 0;
    uint32_t BaseVertex = 0;
    uint32_t MinIndex = 0, MaxIndex = 0;
  };
  virtual HRESULT DoDraw(const TDrawCall& call) = 0;
  virtual HRESULT DoClear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;
  virtual HRESULT DoPresent() = 0;
  virtual void DoFlush() {}
  // New back buffer of the parameters (sizes already resolved).
  virtual HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) = 0;
  virtual void DoForgetTexture(TGfxTextureImpl*) {}
  virtual void DoForgetBuffer(TGfxBufferData*) {}

  // Tracing for the recording fake: Trace is called with each call's name
  // and arguments when Tracing() is true.
  virtual bool Tracing() const { return false; }
  virtual void Trace(const char* /*name*/, const std::string& /*args*/) {}
  // Answers an injected failure for this call, or D3D_OK.
  virtual HRESULT InjectedFailure(const char* /*name*/) { return D3D_OK; }
  std::string Name(const IGfxTexture* t) const;
  std::string Name(const IGfxVertexBuffer* b) const;
  std::string Name(const IGfxIndexBuffer* b) const;

  // Puts every state to its default (creation and Reset).
  void SetDefaultStates();
  // Fills the back-buffer and depth descriptions from the parameters.
  void AdoptParameters(const D3DPRESENT_PARAMETERS& params);
  // Window size of params' window (0 x 0 without one).
  virtual void WindowClientSize(const D3DPRESENT_PARAMETERS& params, uint32_t& width, uint32_t& height);
  // Releases every live resource's device object and unlinks it (device
  // destruction).
  void DetachResources();

  std::shared_ptr<TGfxDeviceLink> FLink;
  D3DCAPS8 FCaps;
  uint32_t FAdapter;
  D3DDEVTYPE FDeviceType;
  uint32_t FBehaviorFlags;
  D3DPRESENT_PARAMETERS FParams{};
  D3DSURFACE_DESC FBackBufferDesc{}, FDepthDesc{};
  D3DDISPLAYMODE FDisplayMode{1920, 1080, 0, D3DFMT_X8R8G8B8};
  TGfxState FState;
  uint32_t FDirty = gdAll;
  TGfxFrameStats FStats, FLastStats;
  TGfxLostState FLostState = TGfxLostState::Operational;
  bool FInScene = false;
  std::unordered_set<TGfxTextureImpl*> FTextures;
  std::unordered_set<TGfxVertexBufferImpl*> FVertexBuffers;
  std::unordered_set<TGfxIndexBufferImpl*> FIndexBuffers;

 private:
  void ApplyRS(uint32_t state, uint32_t value);
  void ApplyTSS(uint32_t stage, uint32_t type, uint32_t value);
  void ApplyTexture(uint32_t stage, TGfxTextureImpl* texture);
  void ApplyTransform(uint32_t state, const D3DMATRIX& m);
  bool ApplyLightEnable(uint32_t index, bool enable);
  void ApplyLight(uint32_t index, const D3DLIGHT8& light);
  void ChangedState() { ++FStats.StateChanges; }
  HRESULT CheckAndDraw(TDrawCall& call);
  TGfxTextureImpl* FindTexture(IGfxTexture* t) const;

  uint32_t FSerial = 0;
  std::unique_ptr<TGfxStateBlock> FRecording;
  std::map<uint32_t, std::unique_ptr<TGfxStateBlock>> FBlocks;
  uint32_t FNextBlock = 1;
};

// Masks every floating-point exception and clears the raised flags (after
// driver calls that may change the control word).
void MaskFloatingPointExceptions();
