/*
 * Implements the part of a Direct3D 8 style device that needs no graphics API: it checks
 * arguments, keeps the current state in FState and holds resource contents in system memory.
 * Setters either write into the state block being recorded or go through the Apply helpers, which
 * skip unchanged values and mark the affected groups in FDirty. Draw methods describe their input
 * in a TDrawCall and pass it to CheckAndDraw, which bounds the vertex range before calling DoDraw.
 * The Do methods carry out the actual work. Resources are owned by the caller; the device lists
 * them by raw pointer, and a shared link lets a resource tell whether its device still exists.
 */
#include "platform/graphics/device_base.h"

#include <cfenv>
#include <cstring>
#include <limits>

#include "platform/core/format.h"
#include "platform/core/numbers.h"
#include "platform/graphics/image_file.h"

// After this, operations such as a division by zero yield infinity or NaN instead of raising a
// signal. The sticky flags are cleared as well, so that exceptions recorded earlier do not linger.
void MaskFloatingPointExceptions() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
}

// Computes byte offsets by walking the components in their fixed memory order: position, blend
// weights, normal, point size, diffuse, specular, texture coordinates. Example: XYZ, NORMAL,
// DIFFUSE and one two-float coordinate set give normal 12, diffuse 24, texture 28 and size 36. On
// false the layout may be partly filled and must not be used.
bool DecodeFVF(uint32_t fvf, TFVFLayout& l) {
  l = TFVFLayout{};
  // An offset of −1 marks a coordinate set the vertex lacks; 0 could not, being a real offset.
  l.TexOffset.fill(-1);
  uint32_t pos = fvf & D3DFVF_POSITION_MASK;
  uint32_t off = 0;
  switch (pos) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW: off = 16; l.Transformed = true; break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      // The position codes for blended vertices are two apart, so XYZB3 gives 4 / 2 + 1 = 3
      // weights and a position block of 12 + 12 = 24 bytes.
      l.BlendFloats = (pos - D3DFVF_XYZB1) / 2 + 1;
      off = 12 + 4 * l.BlendFloats;
      // With this flag the last weight slot holds four packed indices. It still takes four bytes,
      // so the offset above does not change.
      l.IndexedBlend = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
      break;
    default: return false;
  }
  if (fvf & D3DFVF_NORMAL) { l.Normal = int(off); off += 12; }
  if (fvf & D3DFVF_PSIZE) { l.PointSize = int(off); off += 4; }
  if (fvf & D3DFVF_DIFFUSE) { l.Diffuse = int(off); off += 4; }
  if (fvf & D3DFVF_SPECULAR) { l.Specular = int(off); off += 4; }
  l.TexSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // Tested before the loop, which uses the set number as an array index.
  if (l.TexSets > 8) return false;
  for (uint32_t i = 0; i < l.TexSets; ++i) {
    uint32_t n = 2;
    // Each set has a two-bit code starting at bit 16. The codes are not the float counts
    // themselves, hence the switch; a set with no format bits has two floats.
    switch ((fvf >> (16 + 2 * i)) & 3) {
      case D3DFVF_TEXTUREFORMAT1: n = 1; break;
      case D3DFVF_TEXTUREFORMAT2: n = 2; break;
      case D3DFVF_TEXTUREFORMAT3: n = 3; break;
      case D3DFVF_TEXTUREFORMAT4: n = 4; break;
    }
    l.TexOffset[i] = int(off);
    l.TexSize[i] = n;
    off += 4 * n;
  }
  l.Size = off;
  return true;
}

// ---------------------------------------------------------------- resources

TGfxTextureImpl::TGfxTextureImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : Serial(serial), FLink(std::move(link)), FUsage(usage), FFormat(format), FPool(pool) {
  // Builds the mip chain from the largest level down. Each side halves but stops at 1, so 8×2 is
  // followed by 4×1, 2×1 and 1×1. The caller passes a level count that is already resolved, as
  // CreateTexture does.
  for (uint32_t i = 0; i < levels; ++i) {
    TLevel lv;
    lv.Width = width;
    lv.Height = height;
    lv.Pitch = FormatPitch(format, width);
    lv.Data.assign(FormatImageSize(format, width, height), 0);
    Levels.push_back(std::move(lv));
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
}

TGfxTextureImpl::~TGfxTextureImpl() {
  // Device is null once the device has been destroyed or has detached its resources, so a texture
  // may outlive it. Otherwise this call removes the pointers the device still holds.
  if (FLink->Device) FLink->Device->ForgetTexture(this);
}

HRESULT TGfxTextureImpl::GetLevelDesc(uint32_t level, D3DSURFACE_DESC& desc) {
  if (level >= Levels.size()) return D3DERR_INVALIDCALL;
  const TLevel& lv = Levels[level];
  // The size reported is the byte count of the level's storage, which for compressed formats
  // follows blocks rather than pixels.
  desc = D3DSURFACE_DESC{FFormat, D3DRTYPE_SURFACE, FUsage, FPool, static_cast<uint32_t>(lv.Data.size()),
                         D3DMULTISAMPLE_NONE, lv.Width, lv.Height};
  return D3D_OK;
}

// Hands out a pointer straight into the level's storage. A level takes one lock at a time, while
// different levels can be locked together. The pointer is at the rectangle's top left corner, but
// the pitch remains that of the full level.
HRESULT TGfxTextureImpl::LockRect(uint32_t level, D3DLOCKED_RECT& locked, const TGfxRect* rect, uint32_t flags) {
  if (level >= Levels.size()) return D3DERR_INVALIDCALL;
  TLevel& lv = Levels[level];
  if (lv.Locked) return D3DERR_INVALIDCALL;
  uint32_t x = 0, y = 0;
  if (rect) {
    // The sign tests come before the casts: left and top must not be negative, and right and
    // bottom must exceed them, so the conversion to unsigned cannot turn a negative edge into a
    // huge one. Empty rectangles are refused too.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        uint32_t(rect->right) > lv.Width || uint32_t(rect->bottom) > lv.Height)
      return D3DERR_INVALIDCALL;
    x = uint32_t(rect->left);
    y = uint32_t(rect->top);
  }
  if (IsCompressedFormat(FFormat)) {
    // Compressed data can be addressed only by whole 4×4 blocks, so the corner has to fall on a
    // block boundary.
    if (x % 4 || y % 4) return D3DERR_INVALIDCALL;
    uint32_t block = FFormat == D3DFMT_DXT1 ? 8 : 16;
    // The pitch here covers one row of blocks. For DXT1 at x = 8, y = 4 the address is one pitch
    // plus 2 × 8 = 16 bytes.
    locked.pBits = lv.Data.data() + (y / 4) * lv.Pitch + (x / 4) * block;
  } else {
    locked.pBits = lv.Data.data() + y * lv.Pitch + x * (GetFormatBitCount(FFormat) / 8);
  }
  locked.Pitch = int32_t(lv.Pitch);
  lv.Locked = true;
  // The level is marked at lock time, whether or not the caller then writes. AnyDirty summarises
  // the levels for the whole texture.
  if (!(flags & D3DLOCK_READONLY)) {
    lv.Dirty = true;
    AnyDirty = true;
  }
  return D3D_OK;
}

HRESULT TGfxTextureImpl::UnlockRect(uint32_t level) {
  if (level >= Levels.size() || !Levels[level].Locked) return D3DERR_INVALIDCALL;
  Levels[level].Locked = false;
  return D3D_OK;
}

// Opens one range for the caller and remembers it, because Unlock receives no arguments. Offset 0
// with size 0 means the whole buffer. On failure data is null and the lock state is unchanged.
HRESULT TGfxBufferData::Lock(uint32_t offset, uint32_t size, uint8_t*& data, uint32_t flags) {
  data = nullptr;
  if (Locked) return D3DERR_INVALIDCALL;
  const uint64_t length = Data.size();
  if (offset == 0 && size == 0) size = uint32_t(length);
  // The sum is formed in 64 bits; in 32 bits an offset near the maximum could wrap round and pass
  // the test.
  if (uint64_t(offset) + size > length) return D3DERR_INVALIDCALL;
  Locked = true;
  LockBegin = offset;
  LockEnd = offset + size;
  LockFlags = flags;
  // The memory behind an empty buffer is a valid address of no bytes.
  static uint8_t none;
  // Gives even an empty buffer a non-null pointer, so callers can tell success from failure by it.
  data = Data.empty() ? &none : Data.data() + offset;
  return D3D_OK;
}

// Turns the range remembered by Lock into pending upload work. A read-only lock adds none.
HRESULT TGfxBufferData::Unlock() {
  if (!Locked) return D3DERR_INVALIDCALL;
  Locked = false;
  if (LockFlags & D3DLOCK_READONLY) return D3D_OK;
  if (LockFlags & D3DLOCK_DISCARD) {
    // The whole buffer is the driver's again: re-specify it, then upload
    // what the caller wrote.
    Orphan = true;
  }
  // The range becomes dirty only now, when the caller has finished writing. Draws from device
  // buffers refuse locked ones, so half-written contents are not used there.
  Dirty.Add(LockBegin, LockEnd);
  return D3D_OK;
}

TGfxVertexBufferImpl::TGfxVertexBufferImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t length,
                                           uint32_t usage, uint32_t fvf, D3DPOOL pool)
    : Serial(serial), FLink(std::move(link)), FUsage(usage), FFVF(fvf), FPool(pool) {
  // Contents start as zeros, so reading before the first write gives defined values.
  Data.assign(length, 0);
}

TGfxVertexBufferImpl::~TGfxVertexBufferImpl() {
  if (FLink->Device) FLink->Device->ForgetVertexBuffer(this);
}

TGfxIndexBufferImpl::TGfxIndexBufferImpl(std::shared_ptr<TGfxDeviceLink> link, uint32_t serial, uint32_t length,
                                         uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : Serial(serial), FLink(std::move(link)), FUsage(usage), FFormat(format), FPool(pool) {
  Data.assign(length, 0);
}

TGfxIndexBufferImpl::~TGfxIndexBufferImpl() {
  if (FLink->Device) FLink->Device->ForgetIndexBuffer(this);
}

// ---------------------------------------------------------------- device

namespace {

std::string F(float f) { return FloatToStr(f, 7); }

// Writes the elements row by row: i / 4 is the row and i % 4 the column, so i = 6 is row 1, column
// 2, counted from 0.
std::string MatrixText(const D3DMATRIX& m) {
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i) s += ' ';
    s += F(m.m[i / 4][i % 4]);
  }
  return s;
}

std::string ColorText(const D3DCOLORVALUE& c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }

// Guards the array indexing in ApplyTransform and GetTransform, which subtract the base of the
// matching group without testing again. Their branches and these ranges have to stay in step.
bool ValidTransform(uint32_t t) {
  return t == D3DTS_VIEW || t == D3DTS_PROJECTION || (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) ||
         (t >= D3DTS_WORLD && t < D3DTS_WORLD + GfxWorldMatrices);
}

// Relies on the primitive types being consecutive from point list to triangle fan.
bool ValidPrimitive(uint32_t t) { return t >= D3DPT_POINTLIST && t <= D3DPT_TRIANGLEFAN; }

}  // namespace

// The arguments sit inside the test, so text such as a formatted matrix is built only while
// tracing is on. For the same reason they must have no side effects. The do-while makes the macro
// one statement.
#define KV_TRACE(name, ...)                         \
  do {                                              \
    if (Tracing()) Trace(name, Format(__VA_ARGS__)); \
  } while (0)
// Returns from the enclosing method when a failure is set for that name, so it fits only methods
// returning HRESULT. It follows the trace, so a forced failure is still logged. Output parameters
// that must be reset on failure have to be reset above it.
#define KV_INJECT(name)                  \
  do {                                   \
    HRESULT injected_ = InjectedFailure(name); \
    if (injected_ != D3D_OK) return injected_; \
  } while (0)

// Creates the link that resources will share. The world matrix and light arrays get their full
// size here, so indexing them is valid even before SetDefaultStates fills in the rest.
TGfxDeviceBase::TGfxDeviceBase(const D3DCAPS8& caps, uint32_t adapter, D3DDEVTYPE type, uint32_t behaviorFlags)
    : FLink(std::make_shared<TGfxDeviceLink>()),
      FCaps(caps),
      FAdapter(adapter),
      FDeviceType(type),
      FBehaviorFlags(behaviorFlags) {
  FLink->Device = this;
  FState.World.assign(GfxWorldMatrices, IdentityMatrix());
  FState.Lights.assign(GfxLightSlots, D3DLIGHT8{});
  FState.LightSet.assign(GfxLightSlots, 0);
  FState.LightEnabled.assign(GfxLightSlots, 0);
}

// Resources may still exist at this point; with the link cleared their destructors no longer call
// into the device.
TGfxDeviceBase::~TGfxDeviceBase() { FLink->Device = nullptr; }

// Lets go of all listed resources while leaving the objects to their owners. DoForgetTexture and
// DoForgetBuffer run first, while the sets still name the resources. Afterwards the link is cut,
// so a resource destroyed later skips its Forget call.
void TGfxDeviceBase::DetachResources() {
  for (TGfxTextureImpl* t : FTextures) DoForgetTexture(t);
  for (TGfxVertexBufferImpl* b : FVertexBuffers) DoForgetBuffer(b);
  for (TGfxIndexBufferImpl* b : FIndexBuffers) DoForgetBuffer(b);
  FTextures.clear();
  FVertexBuffers.clear();
  FIndexBuffers.clear();
  FLink->Device = nullptr;
}

// A null pointer and an object of another class both print as "nil". Setters can therefore trace
// their argument before checking it.
std::string TGfxDeviceBase::Name(const IGfxTexture* t) const {
  auto* impl = dynamic_cast<const TGfxTextureImpl*>(t);
  return impl ? "tex#" + IntToStr(impl->Serial) : "nil";
}
std::string TGfxDeviceBase::Name(const IGfxVertexBuffer* b) const {
  auto* impl = dynamic_cast<const TGfxVertexBufferImpl*>(b);
  return impl ? "vb#" + IntToStr(impl->Serial) : "nil";
}
std::string TGfxDeviceBase::Name(const IGfxIndexBuffer* b) const {
  auto* impl = dynamic_cast<const TGfxIndexBufferImpl*>(b);
  return impl ? "ib#" + IntToStr(impl->Serial) : "nil";
}

// Overwrites the whole of FState directly instead of using the Apply helpers, then marks
// everything dirty. AdoptParameters has to run first, since the depth default and the viewport
// come from FParams and FBackBufferDesc. State blocks are not touched.
void TGfxDeviceBase::SetDefaultStates() {
  auto& rs = FState.RS;
  // Zero is the default for the states not named below.
  rs.fill(0);
  rs[D3DRS_ZENABLE] = FParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  // States are 32-bit integers, so float values are converted by FloatToStateValue before they are
  // stored.
  rs[D3DRS_FOGSTART] = FloatToStateValue(0.0f);
  rs[D3DRS_FOGEND] = FloatToStateValue(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatToStateValue(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = FloatToStateValue(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatToStateValue(0.0f);
  rs[D3DRS_POINTSCALE_A] = FloatToStateValue(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_POINTSIZE_MAX] = FloatToStateValue(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (uint32_t s = 0; s < GfxMaxTextureStages; ++s) {
    auto& t = FState.TSS[s];
    t.fill(0);
    // Only stage 0 starts active; the other stages are disabled until the caller sets their
    // operations.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Stage s reads coordinate set s by default.
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    FState.Textures[s] = nullptr;
    FState.TextureMatrices[s] = IdentityMatrix();
  }
  FState.View = FState.Projection = IdentityMatrix();
  FState.World.assign(GfxWorldMatrices, IdentityMatrix());
  FState.Viewport = D3DVIEWPORT8{0, 0, FBackBufferDesc.Width, FBackBufferDesc.Height, 0.0f, 1.0f};
  FState.Material = D3DMATERIAL8{};
  FState.Lights.assign(GfxLightSlots, D3DLIGHT8{});
  // A cleared flag means the slot has no light yet: GetLight refuses it, and ApplyLightEnable
  // fills in a default light.
  FState.LightSet.assign(GfxLightSlots, 0);
  FState.LightEnabled.assign(GfxLightSlots, 0);
  FState.EnabledLightCount = 0;
  // This drops the bindings only. Buffers that survive a reset stay in the device's sets and can
  // be bound again.
  FState.Stream = nullptr;
  FState.Stride = 0;
  FState.Indices = nullptr;
  FState.BaseVertex = 0;
  FState.FVF = 0;
  FDirty = gdAll;
}

// Gives 0×0 when there is no window. Negative sizes are raised to 0 before the cast, which would
// otherwise make them huge.
void TGfxDeviceBase::WindowClientSize(const D3DPRESENT_PARAMETERS& params, uint32_t& width, uint32_t& height) {
  width = height = 0;
  if (params.hDeviceWindow) {
    width = uint32_t(std::max(0, params.hDeviceWindow->ClientWidth()));
    height = uint32_t(std::max(0, params.hDeviceWindow->ClientHeight()));
  }
}

// Derives both surface descriptions from the parameters as they stand, so zero sizes and an
// unknown format must be replaced beforehand, as Reset does.
void TGfxDeviceBase::AdoptParameters(const D3DPRESENT_PARAMETERS& params) {
  FParams = params;
  FBackBufferDesc = D3DSURFACE_DESC{params.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                                    D3DPOOL_DEFAULT, params.BackBufferWidth * params.BackBufferHeight * 4,
                                    D3DMULTISAMPLE_NONE, params.BackBufferWidth, params.BackBufferHeight};
  FDepthDesc = D3DSURFACE_DESC{params.EnableAutoDepthStencil ? params.AutoDepthStencilFormat : D3DFMT_UNKNOWN,
                               D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                               params.BackBufferWidth * params.BackBufferHeight *
                                   (GetFormatBitCount(params.AutoDepthStencilFormat) / 8),
                               D3DMULTISAMPLE_NONE, params.BackBufferWidth, params.BackBufferHeight};
}

// Each comparison adds 0 or 1. Reset uses the total to refuse while resources of this pool exist.
size_t TGfxDeviceBase::DefaultPoolResourceCount() const {
  size_t n = 0;
  for (auto* t : FTextures) n += t->GetPool() == D3DPOOL_DEFAULT;
  for (auto* b : FVertexBuffers) n += b->GetPool() == D3DPOOL_DEFAULT;
  for (auto* b : FIndexBuffers) n += b->GetPool() == D3DPOOL_DEFAULT;
  return n;
}

// Reports FLostState without changing it. Lost means a reset is not possible yet; NotReset means
// Reset may now be called.
HRESULT TGfxDeviceBase::TestCooperativeLevel() {
  KV_TRACE("TestCooperativeLevel", "");
  KV_INJECT("TestCooperativeLevel");
  switch (FLostState) {
    case TGfxLostState::Lost: return D3DERR_DEVICELOST;
    case TGfxLostState::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

// Rebuilds the device with new parameters and returns all state to its defaults. It is refused
// while the device is lost, inside a scene, during recording, or while default-pool resources
// exist. The caller's structure receives the resolved values only on success.
HRESULT TGfxDeviceBase::Reset(D3DPRESENT_PARAMETERS& params) {
  KV_TRACE("Reset", "%u, %u, %u, %u, %d, %u", params.BackBufferWidth, params.BackBufferHeight,
           params.BackBufferFormat, params.BackBufferCount, params.Windowed ? 1 : 0,
           params.EnableAutoDepthStencil ? params.AutoDepthStencilFormat : 0u);
  KV_INJECT("Reset");
  if (FLostState == TGfxLostState::Lost) return D3DERR_DEVICELOST;
  if (FRecording || FInScene) return D3DERR_INVALIDCALL;
  if (DefaultPoolResourceCount() > 0) return D3DERR_INVALIDCALL;
  // Work on a copy, so that a failing DoReset leaves both the caller's structure and FParams as
  // they were.
  D3DPRESENT_PARAMETERS p = params;
  // Each side is filled in separately: a request of 0×600 with an 800×500 client area becomes
  // 800×600.
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    uint32_t w, h;
    WindowClientSize(p, w, h);
    if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
  }
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = FDisplayMode.Format;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  HRESULT hr = DoReset(p);
  // Placed before the failure test so that the exception mask is restored on both outcomes.
  MaskFloatingPointExceptions();
  if (Failed(hr)) return hr;
  params = p;
  // The order matters: SetDefaultStates reads what AdoptParameters stores, and the device counts
  // as operational only when both are done.
  AdoptParameters(p);
  SetDefaultStates();
  FLostState = TGfxLostState::Operational;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetDeviceCaps(D3DCAPS8& caps) {
  KV_TRACE("GetDeviceCaps", "");
  KV_INJECT("GetDeviceCaps");
  caps = FCaps;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetCreationParameters(uint32_t& adapter, D3DDEVTYPE& type, uint32_t& behaviorFlags) {
  adapter = FAdapter;
  type = FDeviceType;
  behaviorFlags = FBehaviorFlags;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetDisplayMode(D3DDISPLAYMODE& mode) {
  mode = FDisplayMode;
  return D3D_OK;
}

// Switches the state that the other methods consult. While it is not Operational, Clear and the
// draws succeed without doing anything, whereas Flush and Present report a lost device.
void TGfxDeviceBase::SimulateLostState(TGfxLostState state) { FLostState = state; }

HRESULT TGfxDeviceBase::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                              uint32_t stencil) {
  KV_TRACE("Clear", "%u, %u, $%08X, %s, %u", count, flags, color, F(z).c_str(), stencil);
  KV_INJECT("Clear");
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  // Depth and stencil exist only with the automatic depth buffer, and the next test admits stencil
  // only for the D24S8 format.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !FParams.EnableAutoDepthStencil)
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && FParams.AutoDepthStencilFormat != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
  // Comes after the argument tests, so wrong arguments are reported even on a lost device.
  if (FLostState != TGfxLostState::Operational) return D3D_OK;
  return DoClear(count, rects, flags, color, z, stencil);
}

// Scenes do not nest. While one is open, Reset and Present are refused.
HRESULT TGfxDeviceBase::BeginScene() {
  KV_TRACE("BeginScene", "");
  KV_INJECT("BeginScene");
  if (FInScene) return D3DERR_INVALIDCALL;
  FInScene = true;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::EndScene() {
  KV_TRACE("EndScene", "");
  KV_INJECT("EndScene");
  if (!FInScene) return D3DERR_INVALIDCALL;
  FInScene = false;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::Flush() {
  KV_TRACE("Flush", "");
  KV_INJECT("Flush");
  if (FLostState != TGfxLostState::Operational) return D3DERR_DEVICELOST;
  DoFlush();
  return D3D_OK;
}

HRESULT TGfxDeviceBase::Present() {
  KV_TRACE("Present", "");
  KV_INJECT("Present");
  // The counters roll over before the tests below, so a refused Present also starts a new count.
  // An injected failure returns earlier and leaves them alone.
  FLastStats = FStats;
  FStats = TGfxFrameStats{};
  if (FInScene) return D3DERR_INVALIDCALL;
  if (FLostState != TGfxLostState::Operational) return D3DERR_DEVICELOST;
  return DoPresent();
}

HRESULT TGfxDeviceBase::GetBackBufferDesc(D3DSURFACE_DESC& desc) {
  KV_TRACE("GetBackBufferDesc", "");
  KV_INJECT("GetBackBufferDesc");
  desc = FBackBufferDesc;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetDepthStencilDesc(D3DSURFACE_DESC& desc) {
  // The trace and the failure lookup both use the name GetDepthStencilSurface, which differs from
  // the method's; scripts or tests must match that name.
  KV_TRACE("GetDepthStencilSurface", "");
  KV_INJECT("GetDepthStencilSurface");
  if (!FParams.EnableAutoDepthStencil) return D3DERR_NOTFOUND;
  desc = FDepthDesc;
  return D3D_OK;
}

// --- state

void TGfxDeviceBase::ApplyRS(uint32_t state, uint32_t value) {
  // Writing the same value again costs nothing: no group is marked and ChangedState is not called.
  // The index must already be checked, as SetRenderState does before applying or recording.
  if (FState.RS[state] == value) return;
  FState.RS[state] = value;
  FDirty |= gdRender;
  // These two states feed the lighting, so the light group has to be refreshed along with the
  // render states.
  if (state == D3DRS_AMBIENT || state == D3DRS_LOCALVIEWER) FDirty |= gdLights;
  ChangedState();
}

void TGfxDeviceBase::ApplyTSS(uint32_t stage, uint32_t type, uint32_t value) {
  if (FState.TSS[stage][type] == value) return;
  FState.TSS[stage][type] = value;
  FDirty |= gdStages;
  ChangedState();
}

void TGfxDeviceBase::ApplyTexture(uint32_t stage, TGfxTextureImpl* texture) {
  if (FState.Textures[stage] == texture) return;
  FState.Textures[stage] = texture;
  // Changing a texture marks the stage group too, not just the texture group; ForgetTexture marks
  // the same pair.
  FDirty |= gdTextures | gdStages;
  ChangedState();
}

void TGfxDeviceBase::ApplyTransform(uint32_t state, const D3DMATRIX& m) {
  D3DMATRIX* target;
  if (state == D3DTS_VIEW)
    target = &FState.View;
  else if (state == D3DTS_PROJECTION)
    target = &FState.Projection;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    target = &FState.TextureMatrices[state - D3DTS_TEXTURE0];
  else
    target = &FState.World[state - D3DTS_WORLD];
  // Compares bytes, not numbers: 0.0 and −0.0 count as different, which costs one redundant
  // update, and a matrix with NaN still equals itself.
  if (std::memcmp(target, &m, sizeof m) == 0) return;
  *target = m;
  FDirty |= gdTransforms;
  // Lights are given in world space, so their view-space form depends on the view matrix.
  if (state == D3DTS_VIEW) FDirty |= gdLights;
  ChangedState();
}

// Returns false only when enabling would exceed MaxActiveLights; with a limit of 8 the ninth light
// is refused. Disabling always succeeds.
bool TGfxDeviceBase::ApplyLightEnable(uint32_t index, bool enable) {
  // Leaving early when nothing changes also keeps EnabledLightCount right, as a repeated enable
  // must not count twice.
  if (bool(FState.LightEnabled[index]) == enable) return true;
  if (enable && FState.EnabledLightCount >= FCaps.MaxActiveLights) return false;
  // Enabling a slot that was never set gives it Direct3D's default: a white directional light
  // shining along +z.
  if (enable && !FState.LightSet[index]) {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    l.Direction = D3DVECTOR{0, 0, 1};
    FState.Lights[index] = l;
    FState.LightSet[index] = 1;
  }
  FState.LightEnabled[index] = enable;
  FState.EnabledLightCount += enable ? 1 : -1;
  FDirty |= gdLights;
  ChangedState();
  return true;
}

void TGfxDeviceBase::ApplyLight(uint32_t index, const D3DLIGHT8& light) {
  // The flag is tested first because an unset slot holds a zeroed light, which must not be taken
  // for one already set.
  if (FState.LightSet[index] && std::memcmp(&FState.Lights[index], &light, sizeof light) == 0) return;
  FState.Lights[index] = light;
  FState.LightSet[index] = 1;
  // A disabled light does not affect drawing, so nothing is marked; enabling it later marks the
  // group.
  if (FState.LightEnabled[index]) FDirty |= gdLights;
  ChangedState();
}

// Shows the pattern of the setters: trace, injected failure, validation, then record or apply.
// During recording the value goes into the block and the current state stays as it is. Validating
// before recording is what lets ApplyStateBlock pass stored keys on without testing them.
HRESULT TGfxDeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
  KV_TRACE("SetTransform", "%u, %s", state, MatrixText(matrix).c_str());
  KV_INJECT("SetTransform");
  if (!ValidTransform(state)) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->Transforms[state] = matrix;
    return D3D_OK;
  }
  ApplyTransform(state, matrix);
  return D3D_OK;
}

// Reads the current state even while a block is being recorded. CaptureStateBlock also uses it to
// refresh stored matrices.
HRESULT TGfxDeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) {
  if (!ValidTransform(state)) return D3DERR_INVALIDCALL;
  if (state == D3DTS_VIEW)
    matrix = FState.View;
  else if (state == D3DTS_PROJECTION)
    matrix = FState.Projection;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    matrix = FState.TextureMatrices[state - D3DTS_TEXTURE0];
  else
    matrix = FState.World[state - D3DTS_WORLD];
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetViewport(const D3DVIEWPORT8& vp) {
  KV_TRACE("SetViewport", "%u, %u, %u, %u, %s, %s", vp.X, vp.Y, vp.Width, vp.Height, F(vp.MinZ).c_str(),
           F(vp.MaxZ).c_str());
  KV_INJECT("SetViewport");
  // The sums use 64 bits so that a large X or Y cannot wrap. The depth test is written as the
  // negation of the valid case, which also rejects NaN. MinZ may be greater than MaxZ.
  if (uint64_t(vp.X) + vp.Width > FBackBufferDesc.Width || uint64_t(vp.Y) + vp.Height > FBackBufferDesc.Height ||
      !(vp.MinZ >= 0.0f && vp.MinZ <= 1.0f && vp.MaxZ >= 0.0f && vp.MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->Viewport = vp;
    return D3D_OK;
  }
  if (std::memcmp(&FState.Viewport, &vp, sizeof vp) != 0) {
    FState.Viewport = vp;
    FDirty |= gdViewport;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetViewport(D3DVIEWPORT8& viewport) {
  viewport = FState.Viewport;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetMaterial(const D3DMATERIAL8& m) {
  KV_TRACE("SetMaterial", "%s, %s, %s, %s, %s", ColorText(m.Diffuse).c_str(), ColorText(m.Ambient).c_str(),
           ColorText(m.Specular).c_str(), ColorText(m.Emissive).c_str(), F(m.Power).c_str());
  KV_INJECT("SetMaterial");
  if (FRecording) {
    FRecording->Material = m;
    return D3D_OK;
  }
  // A bytewise comparison, so setting the same material again marks nothing.
  if (std::memcmp(&FState.Material, &m, sizeof m) != 0) {
    FState.Material = m;
    FDirty |= gdMaterial;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetMaterial(D3DMATERIAL8& material) {
  material = FState.Material;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetLight(uint32_t index, const D3DLIGHT8& l) {
  KV_TRACE("SetLight", "%u, %u, %s, %s, %s, %s %s %s, %s %s %s, %s, %s, %s %s %s, %s, %s", index, l.Type,
           ColorText(l.Diffuse).c_str(), ColorText(l.Specular).c_str(), ColorText(l.Ambient).c_str(),
           F(l.Position.x).c_str(), F(l.Position.y).c_str(), F(l.Position.z).c_str(), F(l.Direction.x).c_str(),
           F(l.Direction.y).c_str(), F(l.Direction.z).c_str(), F(l.Range).c_str(), F(l.Falloff).c_str(),
           F(l.Attenuation0).c_str(), F(l.Attenuation1).c_str(), F(l.Attenuation2).c_str(), F(l.Theta).c_str(),
           F(l.Phi).c_str());
  KV_INJECT("SetLight");
  if (index >= GfxLightSlots || l.Type < D3DLIGHT_POINT || l.Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  // Spot and directional lights need a direction, and a zero vector has none. A point light does
  // not use it, so any value passes.
  if (l.Type != D3DLIGHT_POINT &&
      l.Direction.x == 0.0f && l.Direction.y == 0.0f && l.Direction.z == 0.0f)
    return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->Lights[index] = l;
    return D3D_OK;
  }
  ApplyLight(index, l);
  return D3D_OK;
}

// Fails for a slot that has received no light, instead of returning the zeroed placeholder.
HRESULT TGfxDeviceBase::GetLight(uint32_t index, D3DLIGHT8& light) {
  if (index >= GfxLightSlots || !FState.LightSet[index]) return D3DERR_INVALIDCALL;
  light = FState.Lights[index];
  return D3D_OK;
}

HRESULT TGfxDeviceBase::LightEnable(uint32_t index, bool enable) {
  KV_TRACE("LightEnable", "%u, %d", index, enable ? 1 : 0);
  KV_INJECT("LightEnable");
  if (index >= GfxLightSlots) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->LightEnables[index] = enable;
    return D3D_OK;
  }
  // The limit on active lights is tested here, against the current count. A recorded enable meets
  // that test when its block is applied.
  return ApplyLightEnable(index, enable) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT TGfxDeviceBase::GetLightEnable(uint32_t index, bool& enabled) {
  if (index >= GfxLightSlots) return D3DERR_INVALIDCALL;
  enabled = FState.LightEnabled[index] != 0;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  KV_TRACE("SetRenderState", "%u, %u", state, value);
  KV_INJECT("SetRenderState");
  if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->RS[state] = value;
    return D3D_OK;
  }
  ApplyRS(state, value);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) {
  if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  value = FState.RS[state];
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
  KV_TRACE("SetTextureStageState", "%u, %u, %u", stage, type, value);
  KV_INJECT("SetTextureStageState");
  // Type 0 is refused because the stage state types start at 1.
  if (stage >= GfxMaxTextureStages || type == 0 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  if (FRecording) {
    // Packs stage and type into one key: stage 2, type 5 gives 133, which ApplyStateBlock splits
    // again as 133 / 64 = 2 and 133 % 64 = 5. This needs type values below 64.
    FRecording->TSS[stage * 64 + type] = value;
    return D3D_OK;
  }
  ApplyTSS(stage, type, value);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) {
  if (stage >= GfxMaxTextureStages || type == 0 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  value = FState.TSS[stage][type];
  return D3D_OK;
}

// Accepts a texture only if it is of this implementation and listed by this device, so one made by
// another device gives null.
TGfxTextureImpl* TGfxDeviceBase::FindTexture(IGfxTexture* t) const {
  auto* impl = dynamic_cast<TGfxTextureImpl*>(t);
  return impl && FTextures.count(impl) ? impl : nullptr;
}

HRESULT TGfxDeviceBase::SetTexture(uint32_t stage, IGfxTexture* texture) {
  KV_TRACE("SetTexture", "%u, %s", stage, Name(texture).c_str());
  KV_INJECT("SetTexture");
  if (stage >= GfxMaxTextureStages) return D3DERR_INVALIDCALL;
  TGfxTextureImpl* impl = FindTexture(texture);
  // A null argument is a valid request to unbind; a non-null one that was not found is an error.
  if (texture && !impl) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->Textures[stage] = impl;
    return D3D_OK;
  }
  ApplyTexture(stage, impl);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetTexture(uint32_t stage, IGfxTexture*& texture) {
  if (stage >= GfxMaxTextureStages) return D3DERR_INVALIDCALL;
  // The pointer is borrowed. Ownership stays with whoever holds the unique_ptr from CreateTexture.
  texture = FState.Textures[stage];
  return D3D_OK;
}

// --- resources

HRESULT TGfxDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      D3DFORMAT format, D3DPOOL pool, std::unique_ptr<IGfxTexture>& texture) {
  KV_TRACE("CreateTexture", "%u, %u, %u, %u, %u, %u", width, height, levels, usage, format, pool);
  // Done before the failure lookup and the tests, so each failing path leaves the handle empty. A
  // texture already held there is destroyed at this point and unbound through its destructor.
  texture.reset();
  KV_INJECT("CreateTexture");
  if (width == 0 || height == 0 || width > FCaps.MaxTextureWidth || height > FCaps.MaxTextureHeight ||
      pool > D3DPOOL_SYSTEMMEM || !IsSupportedTextureFormat(format))
    return D3DERR_INVALIDCALL;
  // A power of two shares no bits with the number below it: 64 & 63 is 0, but 48 & 47 is 32, so 48
  // is refused.
  if ((FCaps.TextureCaps & D3DPTEXTURECAPS_POW2) && ((width & (width - 1)) || (height & (height - 1))))
    return D3DERR_INVALIDCALL;
  // Counts the levels down to 1×1. For 256×64 the loop halves eight times, giving 9. Zero levels,
  // or more than this, are replaced by the full count.
  uint32_t full = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++full;
  if (levels == 0 || levels > full) levels = full;
  auto impl = std::make_unique<TGfxTextureImpl>(FLink, ++FSerial, width, height, levels, usage, format, pool);
  // The set keeps a raw pointer while the caller gets ownership; the texture's destructor takes
  // the entry out again. Serials come from one counter shared with the buffers, so a number is not
  // repeated across kinds.
  FTextures.insert(impl.get());
  texture = std::move(impl);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                           std::unique_ptr<IGfxVertexBuffer>& buffer) {
  KV_TRACE("CreateVertexBuffer", "%u, %u, %u, %u", length, usage, fvf, pool);
  buffer.reset();
  KV_INJECT("CreateVertexBuffer");
  // A vertex format of 0 is accepted and means the buffer declares none. Any other value must
  // describe a vertex of nonzero size.
  if (length == 0 || pool > D3DPOOL_SYSTEMMEM || (fvf != 0 && GetFVFVertexSize(fvf) == 0))
    return D3DERR_INVALIDCALL;
  // A quarter of a gigabyte is far beyond any buffer the engine makes.
  if (length > (1u << 28)) return D3DERR_OUTOFVIDEOMEMORY;
  auto impl = std::make_unique<TGfxVertexBufferImpl>(FLink, ++FSerial, length, usage, fvf, pool);
  FVertexBuffers.insert(impl.get());
  buffer = std::move(impl);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                          std::unique_ptr<IGfxIndexBuffer>& buffer) {
  KV_TRACE("CreateIndexBuffer", "%u, %u, %u, %u", length, usage, format, pool);
  buffer.reset();
  KV_INJECT("CreateIndexBuffer");
  // Only the two index formats are accepted, since draws read indices as 2 or 4 bytes.
  if (length == 0 || pool > D3DPOOL_SYSTEMMEM || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (length > (1u << 28)) return D3DERR_OUTOFVIDEOMEMORY;
  auto impl = std::make_unique<TGfxIndexBufferImpl>(FLink, ++FSerial, length, usage, format, pool);
  FIndexBuffers.insert(impl.get());
  buffer = std::move(impl);
  return D3D_OK;
}

// Called from the texture's destructor. It clears the pointer from the backend, the current
// stages, the stored blocks and the block being recorded, since any one left behind would dangle.
// An unlisted texture is ignored.
void TGfxDeviceBase::ForgetTexture(TGfxTextureImpl* texture) {
  if (!FTextures.erase(texture)) return;
  DoForgetTexture(texture);
  for (auto& t : FState.Textures)
    if (t == texture) {
      t = nullptr;
      FDirty |= gdTextures | gdStages;
    }
  // The entry stays in the block with a null texture, so applying the block later unbinds that
  // stage.
  for (auto& [h, block] : FBlocks)
    for (auto& [stage, t] : block->Textures)
      if (t == texture) t = nullptr;
  if (FRecording)
    for (auto& [stage, t] : FRecording->Textures)
      if (t == texture) t = nullptr;
}

// The vertex buffer counterpart of ForgetTexture. HasStream stays set in the blocks, so applying
// one of them then binds no buffer, and DrawPrimitive refuses until another is set.
void TGfxDeviceBase::ForgetVertexBuffer(TGfxVertexBufferImpl* buffer) {
  if (!FVertexBuffers.erase(buffer)) return;
  DoForgetBuffer(buffer);
  if (FState.Stream == buffer) FState.Stream = nullptr;
  for (auto& [h, block] : FBlocks)
    if (block->Stream == buffer) block->Stream = nullptr;
  if (FRecording && FRecording->Stream == buffer) FRecording->Stream = nullptr;
}

// Follows the same steps for index buffers; the recorded base vertex is kept while the pointer
// becomes null.
void TGfxDeviceBase::ForgetIndexBuffer(TGfxIndexBufferImpl* buffer) {
  if (!FIndexBuffers.erase(buffer)) return;
  DoForgetBuffer(buffer);
  if (FState.Indices == buffer) FState.Indices = nullptr;
  for (auto& [h, block] : FBlocks)
    if (block->Indices == buffer) block->Indices = nullptr;
  if (FRecording && FRecording->Indices == buffer) FRecording->Indices = nullptr;
}

// --- geometry

HRESULT TGfxDeviceBase::SetStreamSource(uint32_t stream, IGfxVertexBuffer* buffer, uint32_t stride) {
  KV_TRACE("SetStreamSource", "%u, %s, %u", stream, Name(buffer).c_str(), stride);
  KV_INJECT("SetStreamSource");
  // One vertex stream is supported, number 0.
  if (stream != 0) return D3DERR_INVALIDCALL;
  auto* impl = dynamic_cast<TGfxVertexBufferImpl*>(buffer);
  if (buffer && (!impl || !FVertexBuffers.count(impl))) return D3DERR_INVALIDCALL;
  if (impl && stride == 0) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->HasStream = true;
    FRecording->Stream = impl;
    FRecording->Stride = stride;
    return D3D_OK;
  }
  // No dirty group is marked: each draw copies buffer and stride from FState into its TDrawCall.
  if (FState.Stream != impl || FState.Stride != stride) {
    FState.Stream = impl;
    FState.Stride = stride;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetIndices(IGfxIndexBuffer* buffer, uint32_t baseVertexIndex) {
  KV_TRACE("SetIndices", "%s, %u", Name(buffer).c_str(), baseVertexIndex);
  KV_INJECT("SetIndices");
  auto* impl = dynamic_cast<TGfxIndexBufferImpl*>(buffer);
  if (buffer && (!impl || !FIndexBuffers.count(impl))) return D3DERR_INVALIDCALL;
  if (FRecording) {
    // The flag is needed because a null buffer is itself a recordable value, meaning "unbind".
    FRecording->HasIndices = true;
    FRecording->Indices = impl;
    FRecording->BaseVertex = baseVertexIndex;
    return D3D_OK;
  }
  if (FState.Indices != impl || FState.BaseVertex != baseVertexIndex) {
    FState.Indices = impl;
    FState.BaseVertex = baseVertexIndex;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::SetVertexShader(uint32_t fvf) {
  KV_TRACE("SetVertexShader", "%u", fvf);
  KV_INJECT("SetVertexShader");
  // Only vertex format codes are accepted here; one whose vertex size comes out as 0 cannot be
  // drawn and is refused.
  if (GetFVFVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
  if (FRecording) {
    FRecording->FVF = fvf;
    return D3D_OK;
  }
  if (FState.FVF != fvf) {
    FState.FVF = fvf;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::GetVertexShader(uint32_t& fvf) {
  fvf = FState.FVF;
  return D3D_OK;
}

// The common end of the four draw methods. It validates the call against the current vertex
// format, works out the highest vertex that may be read, updates the statistics and calls DoDraw.
// For indexed calls it also fills in MinIndex and MaxIndex as needed. Drawing is refused while a
// state block is being recorded.
HRESULT TGfxDeviceBase::CheckAndDraw(TDrawCall& call) {
  if (FRecording) return D3DERR_INVALIDCALL;
  if (!ValidPrimitive(call.Type)) return D3DERR_INVALIDCALL;
  // Leaving here keeps empty draws out of the statistics, and spares the code below a vertex count
  // of 0, from which it subtracts 1.
  if (call.PrimitiveCount == 0) return D3D_OK;
  if (call.PrimitiveCount > FCaps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  TFVFLayout layout;
  if (!DecodeFVF(FState.FVF, layout) || FState.FVF == 0) return D3DERR_INVALIDCALL;
  // The stride may be larger than the vertex, leaving padding, but not smaller, or neighbouring
  // vertices would overlap.
  if (call.Stride < layout.Size) return D3DERR_INVALIDCALL;
  // Every vertex the draw may read must lie inside the vertex memory.
  uint64_t first, last;
  if (call.Indices && call.IndexBuffer) {
    // Buffer draws name the vertices their indices use (minIndex,
    // numVertices): that range is trusted, as the interface lets callers
    // promise, instead of every index being read on the CPU per draw. Only
    // the range itself must lie inside the vertex buffer.
    if (call.VertexCount == 0) return D3DERR_INVALIDCALL;
    // The highest index is inclusive: MinIndex 10 with 20 vertices gives 29, and with a base
    // vertex of 100 the last vertex is 129.
    const uint64_t hi = uint64_t(call.MinIndex) + call.VertexCount - 1;
    if (hi > FCaps.MaxVertexIndex) return D3DERR_INVALIDCALL;
    call.MaxIndex = uint32_t(hi);
    first = uint64_t(call.BaseVertex) + call.MinIndex;
    last = uint64_t(call.BaseVertex) + hi;
  } else if (call.Indices) {
    // Indices in the caller's memory address the caller's vertex memory:
    // each is checked, so that none reaches outside it.
    uint32_t lo = std::numeric_limits<uint32_t>::max(), hi = 0;
    // Starting lo at the maximum and hi at 0 lets the first index set both. The loops are the same
    // apart from the index width.
    if (call.IndexSize == 2) {
      const uint16_t* p = reinterpret_cast<const uint16_t*>(call.Indices);
      for (uint32_t i = 0; i < call.IndexCount; ++i) {
        lo = std::min<uint32_t>(lo, p[i]);
        hi = std::max<uint32_t>(hi, p[i]);
      }
    } else {
      const uint32_t* p = reinterpret_cast<const uint32_t*>(call.Indices);
      for (uint32_t i = 0; i < call.IndexCount; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
      }
    }
    if (hi > FCaps.MaxVertexIndex) return D3DERR_INVALIDCALL;
    call.MinIndex = lo;
    call.MaxIndex = hi;
    first = uint64_t(call.BaseVertex) + lo;
    last = uint64_t(call.BaseVertex) + hi;
  } else {
    first = call.FirstVertex;
    last = uint64_t(call.FirstVertex) + call.VertexCount - 1;
  }
  // The last vertex needs only its own bytes, not a full stride. With stride 32, size 24 and last
  // = 9, the memory must hold 9 × 32 + 24 = 312 bytes.
  if (last * call.Stride + layout.Size > call.VertexBytes) return D3DERR_INVALIDCALL;
  (void)first;
  // Counted once the call is known to be valid, but before the device state is tested, so draws on
  // a lost device appear in the statistics.
  ++FStats.DrawCalls;
  FStats.Primitives += call.PrimitiveCount;
  if (FLostState != TGfxLostState::Operational) return D3D_OK;
  return DoDraw(call);
}

HRESULT TGfxDeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
  KV_TRACE("DrawPrimitive", "%u, %u, %u", type, startVertex, primitiveCount);
  KV_INJECT("DrawPrimitive");
  // A locked buffer is still being written by the caller, so drawing from it is refused.
  if (!FState.Stream || FState.Stream->Locked) return D3DERR_INVALIDCALL;
  // Zeroing the structure leaves Indices null, which makes CheckAndDraw take the path without
  // indices.
  TDrawCall c{};
  c.Type = type;
  c.PrimitiveCount = primitiveCount;
  c.VertexCount = GetPrimitiveVertexCount(type, primitiveCount);
  c.Vertices = FState.Stream->Data.data();
  c.VertexBytes = FState.Stream->GetLength();
  c.Stride = FState.Stride;
  c.Buffer = FState.Stream;
  c.FirstVertex = startVertex;
  return CheckAndDraw(c);
}

HRESULT TGfxDeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                             uint32_t startIndex, uint32_t primitiveCount) {
  KV_TRACE("DrawIndexedPrimitive", "%u, %u, %u, %u, %u", type, minIndex, numVertices, startIndex, primitiveCount);
  KV_INJECT("DrawIndexedPrimitive");
  if (!FState.Stream || !FState.Indices || FState.Stream->Locked || FState.Indices->Locked)
    return D3DERR_INVALIDCALL;
  TDrawCall c{};
  c.Type = type;
  c.PrimitiveCount = primitiveCount;
  c.IndexCount = GetPrimitiveVertexCount(type, primitiveCount);
  c.IndexSize = FState.Indices->IndexSize();
  // CheckAndDraw does not test the index range, so it is done here, in 64 bits. Two listed
  // triangles from index 6 with 16-bit indices need (6 + 6) × 2 = 24 bytes.
  if ((uint64_t(startIndex) + c.IndexCount) * c.IndexSize > FState.Indices->GetLength()) return D3DERR_INVALIDCALL;
  c.Indices = FState.Indices->Data.data() + uint64_t(startIndex) * c.IndexSize;
  // A non-null IndexBuffer makes CheckAndDraw rely on minIndex and numVertices instead of reading
  // the indices.
  c.IndexBuffer = FState.Indices;
  c.StartIndex = startIndex;
  c.BaseVertex = FState.BaseVertex;
  c.VertexCount = numVertices;
  c.Vertices = FState.Stream->Data.data();
  c.VertexBytes = FState.Stream->GetLength();
  c.Stride = FState.Stride;
  c.Buffer = FState.Stream;
  c.MinIndex = minIndex;
  return CheckAndDraw(c);
}

HRESULT TGfxDeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
  KV_TRACE("DrawPrimitiveUP", "%u, %u, %u", type, primitiveCount, stride);
  KV_INJECT("DrawPrimitiveUP");
  if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
  TDrawCall c{};
  c.Type = type;
  c.PrimitiveCount = primitiveCount;
  c.VertexCount = GetPrimitiveVertexCount(type, primitiveCount);
  c.Vertices = static_cast<const uint8_t*>(vertices);
  c.VertexBytes = c.VertexCount * stride;
  c.Stride = stride;
  c.FirstVertex = 0;
  HRESULT hr = CheckAndDraw(c);
  // Direct3D 8 leaves no stream or index buffer bound after a draw from user memory, so callers
  // must bind theirs again. This happens even if CheckAndDraw failed, but not after the early
  // argument errors above.
  FState.Stream = nullptr;
  FState.Stride = 0;
  FState.Indices = nullptr;
  return hr;
}

HRESULT TGfxDeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                               uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                               const void* vertices, uint32_t stride) {
  KV_TRACE("DrawIndexedPrimitiveUP", "%u, %u, %u, %u, %u, %u", type, minIndex, numVertices, primitiveCount,
           indexFormat, stride);
  KV_INJECT("DrawIndexedPrimitiveUP");
  if (!vertices || !indices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  // IndexBuffer stays null, so each index is checked in CheckAndDraw, and BaseVertex stays 0, so
  // indices count from the start of the caller's vertices.
  TDrawCall c{};
  c.Type = type;
  c.PrimitiveCount = primitiveCount;
  c.IndexCount = GetPrimitiveVertexCount(type, primitiveCount);
  c.IndexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  c.Indices = static_cast<const uint8_t*>(indices);
  c.VertexCount = numVertices;
  // The caller's vertex memory holds minIndex + numVertices vertices.
  c.Vertices = static_cast<const uint8_t*>(vertices);
  c.VertexBytes = uint32_t(std::min<uint64_t>(uint64_t(minIndex + numVertices) * stride, 0xFFFFFFFFu));
  c.Stride = stride;
  HRESULT hr = CheckAndDraw(c);
  // Clears the bindings for the same reason as DrawPrimitiveUP.
  FState.Stream = nullptr;
  FState.Stride = 0;
  FState.Indices = nullptr;
  return hr;
}

// --- state blocks

HRESULT TGfxDeviceBase::BeginStateBlock() {
  // From here until EndStateBlock the setters write into the new block and leave FState alone.
  // Draws, Reset and operations on stored blocks are refused meanwhile, and recordings do not
  // nest.
  KV_TRACE("BeginStateBlock", "");
  KV_INJECT("BeginStateBlock");
  if (FRecording) return D3DERR_INVALIDCALL;
  FRecording = std::make_unique<TGfxStateBlock>();
  return D3D_OK;
}

HRESULT TGfxDeviceBase::EndStateBlock(uint32_t& handle) {
  KV_TRACE("EndStateBlock", "");
  // Cleared before anything can fail, so a failing call returns handle 0.
  handle = 0;
  KV_INJECT("EndStateBlock");
  if (!FRecording) return D3DERR_INVALIDCALL;
  handle = FNextBlock++;
  // Moving the block into the map also empties FRecording, which is what ends the recording.
  FBlocks[handle] = std::move(FRecording);
  return D3D_OK;
}

HRESULT TGfxDeviceBase::ApplyStateBlock(uint32_t handle) {
  KV_TRACE("ApplyStateBlock", "%u", handle);
  KV_INJECT("ApplyStateBlock");
  // Replays the stored values through the same Apply helpers as the setters, so only real
  // differences mark groups dirty. Anything the block does not contain keeps its current value.
  auto it = FBlocks.find(handle);
  if (it == FBlocks.end() || FRecording) return D3DERR_INVALIDCALL;
  const TGfxStateBlock& b = *it->second;
  for (auto& [s, v] : b.RS) ApplyRS(s, v);
  for (auto& [k, v] : b.TSS) ApplyTSS(k / 64, k % 64, v);
  for (auto& [s, t] : b.Textures) ApplyTexture(s, t);
  for (auto& [s, m] : b.Transforms) ApplyTransform(s, m);
  if (b.Viewport && std::memcmp(&*b.Viewport, &FState.Viewport, sizeof(D3DVIEWPORT8)) != 0) {
    // A viewport recorded for a larger back buffer is clipped to this one.
    D3DVIEWPORT8 vp = *b.Viewport;
    // X and Y are limited first, so the subtractions below cannot go under zero. On an 800 pixel
    // wide buffer, X = 0 with width 1024 becomes width 800, and X = 900 becomes 800 with width 0.
    vp.X = std::min(vp.X, FBackBufferDesc.Width);
    vp.Y = std::min(vp.Y, FBackBufferDesc.Height);
    vp.Width = std::min(vp.Width, FBackBufferDesc.Width - vp.X);
    vp.Height = std::min(vp.Height, FBackBufferDesc.Height - vp.Y);
    FState.Viewport = vp;
    FDirty |= gdViewport;
    ChangedState();
  }
  if (b.Material && std::memcmp(&*b.Material, &FState.Material, sizeof(D3DMATERIAL8)) != 0) {
    FState.Material = *b.Material;
    FDirty |= gdMaterial;
    ChangedState();
  }
  // Lights go before their enable flags; otherwise enabling an unset slot would first install the
  // default light.
  for (auto& [i, l] : b.Lights) ApplyLight(i, l);
  for (auto& [i, e] : b.LightEnables) ApplyLightEnable(i, e);
  if (b.HasStream && (FState.Stream != b.Stream || FState.Stride != b.Stride)) {
    FState.Stream = b.Stream;
    FState.Stride = b.Stride;
    ChangedState();
  }
  if (b.HasIndices && (FState.Indices != b.Indices || FState.BaseVertex != b.BaseVertex)) {
    FState.Indices = b.Indices;
    FState.BaseVertex = b.BaseVertex;
    ChangedState();
  }
  // The optional tells whether a format was recorded at all; the second test compares it with the
  // current one.
  if (b.FVF && FState.FVF != *b.FVF) {
    FState.FVF = *b.FVF;
    ChangedState();
  }
  return D3D_OK;
}

HRESULT TGfxDeviceBase::CaptureStateBlock(uint32_t handle) {
  KV_TRACE("CaptureStateBlock", "%u", handle);
  KV_INJECT("CaptureStateBlock");
  // Refreshes the block from the current state. Only entries the block already has are updated, so
  // what it covers remains as recorded.
  auto it = FBlocks.find(handle);
  if (it == FBlocks.end() || FRecording) return D3DERR_INVALIDCALL;
  TGfxStateBlock& b = *it->second;
  for (auto& [s, v] : b.RS) v = FState.RS[s];
  for (auto& [k, v] : b.TSS) v = FState.TSS[k / 64][k % 64];
  for (auto& [s, t] : b.Textures) t = FState.Textures[s];
  // The result can be ignored: SetTransform validated these keys before recording them.
  for (auto& [s, m] : b.Transforms) GetTransform(s, m);
  if (b.Viewport) b.Viewport = FState.Viewport;
  if (b.Material) b.Material = FState.Material;
  for (auto& [i, l] : b.Lights) l = FState.Lights[i];
  for (auto& [i, e] : b.LightEnables) e = FState.LightEnabled[i] != 0;
  if (b.HasStream) {
    b.Stream = FState.Stream;
    b.Stride = FState.Stride;
  }
  if (b.HasIndices) {
    b.Indices = FState.Indices;
    b.BaseVertex = FState.BaseVertex;
  }
  if (b.FVF) b.FVF = FState.FVF;
  return D3D_OK;
}

HRESULT TGfxDeviceBase::DeleteStateBlock(uint32_t handle) {
  KV_TRACE("DeleteStateBlock", "%u", handle);
  KV_INJECT("DeleteStateBlock");
  // Recording is tested first, so a refused call erases nothing. An unknown handle erases zero
  // entries and is reported as an error.
  if (FRecording || !FBlocks.erase(handle)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}
