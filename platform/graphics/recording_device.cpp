/*
 * Stands in for a graphics adapter and device, so engine logic can run without a GPU: calls go to
 * a log and answers come from a table of fake adapters. TRecordingSystem checks requests against
 * that table and hands its own log to the devices it makes, so system and device calls share one
 * sequence. TRecordingDevice fills in the hooks of its base class and keeps a pixel array that
 * clears write and ReadBackBuffer copies. Sizes and formats left at zero must be resolved before a
 * device is constructed.
 */
#include "platform/graphics/recording_device.h"

#include <algorithm>
#include <cstring>

#include "platform/core/format.h"
#include "platform/graphics/device_base.h"
#include "platform/graphics/image_file.h"

// Starts from an all-zero structure, so a capability not assigned below reads as 0. An adapter
// passed in by a caller does not get these values by itself.
D3DCAPS8 DefaultGfxCaps() {
  D3DCAPS8 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  c.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  c.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_BLENDOP;
  c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                 D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                 D3DPRASTERCAPS_ZFOG;
  c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
  c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
  c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                D3DPSHADECAPS_FOGGOURAUD;
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  c.TextureFilterCaps = 0x03030700;
  c.TextureAddressCaps = 0x1F;
  c.MaxTextureWidth = c.MaxTextureHeight = 4096;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 4096;
  c.MaxAnisotropy = 16;
  c.MaxVertexW = 1e10f;
  c.GuardBandLeft = c.GuardBandTop = -16384.0f;
  c.GuardBandRight = c.GuardBandBottom = 16384.0f;
  c.StencilCaps = 0xFF;
  c.FVFCaps = 8;
  c.TextureOpCaps = 0x03FFFFFF;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                           D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  c.MaxActiveLights = 8;
  c.MaxVertexBlendMatrices = 4;
  c.MaxVertexBlendMatrixIndex = 255;
  c.MaxPointSize = 64.0f;
  c.MaxPrimitiveCount = 0x00FFFFFF;
  c.MaxVertexIndex = 0x00FFFFFF;
  c.MaxStreams = 1;
  c.MaxStreamStride = 255;
  return c;
}

// ---------------------------------------------------------------- log

std::vector<std::string> TRecordingLog::Texts() const {
  std::vector<std::string> r;
  for (const TGfxCall& c : FCalls) r.push_back(c.Text());
  return r;
}

// Compares the whole name, so asking for "SetTexture" does not pick up SetTextureStageState.
std::vector<std::string> TRecordingLog::Texts(const std::string& name) const {
  std::vector<std::string> r;
  for (const TGfxCall& c : FCalls)
    if (c.Name == name) r.push_back(c.Text());
  return r;
}

size_t TRecordingLog::Count(const std::string& name) const {
  return size_t(std::count_if(FCalls.begin(), FCalls.end(), [&](const TGfxCall& c) { return c.Name == name; }));
}

// Results queue up behind those already waiting for the name. A queued D3D_OK uses up one turn and
// injects nothing, so two of them followed by an error put the failure on the third call.
void TRecordingLog::FailNext(const std::string& name, HRESULT result, int times) {
  auto& q = FFailures[name];
  for (int i = 0; i < times; ++i) q.push_back(result);
}

void TRecordingLog::Add(std::string name, std::string args) {
  if (Enabled) FCalls.push_back(TGfxCall{std::move(name), std::move(args)});
}

HRESULT TRecordingLog::TakeFailure(std::string_view name) {
  if (FFailures.empty()) return D3D_OK;
  auto it = FFailures.find(name);
  // A used-up queue stays in the map as an empty vector, so finding the name is not enough before
  // front() is called.
  if (it == FFailures.end() || it->second.empty()) return D3D_OK;
  HRESULT hr = it->second.front();
  it->second.erase(it->second.begin());
  return hr;
}

// ---------------------------------------------------------------- device

namespace {

// The base class handles the public calls and reaches this class through the protected overrides.
// Draws and Present leave the pixels alone, so the picture shows just what clears wrote since
// creation or the last reset.
class TRecordingDevice final : public TGfxDeviceBase {
 public:
  TRecordingDevice(std::shared_ptr<TRecordingLog> log, const D3DCAPS8& caps, uint32_t adapter, D3DDEVTYPE type,
                   uint32_t flags, const D3DPRESENT_PARAMETERS& params)
      : TGfxDeviceBase(caps, adapter, type, flags), FLog(std::move(log)) {
    AdoptParameters(params);
    SetDefaultStates();
    // Sized straight from the parameters, which both creators resolve first. Widening to size_t
    // keeps the product from wrapping in 32 bits, as 65536 x 65536 would.
    FPixels.assign(size_t(params.BackBufferWidth) * params.BackBufferHeight, 0);
  }
  // Done in this destructor's body, while FLog still exists and virtual calls still reach this
  // class; in the base destructor neither would hold.
  ~TRecordingDevice() override { DetachResources(); }

  // Answers without Trace or InjectedFailure, so reading the picture leaves no log entry and
  // cannot be made to fail.
  HRESULT ReadBackBuffer(std::vector<D3DCOLOR>& pixels, uint32_t& width, uint32_t& height) override {
    pixels = FPixels;
    width = FBackBufferDesc.Width;
    height = FBackBufferDesc.Height;
    return D3D_OK;
  }

 protected:
  bool Tracing() const override { return FLog->Enabled; }
  void Trace(const char* name, const std::string& args) override { FLog->Add(name, args); }
  HRESULT InjectedFailure(const char* name) override { return FLog->TakeFailure(name); }
  HRESULT DoDraw(const TDrawCall&) override { return D3D_OK; }
  // Without the target flag nothing changes, as no depth or stencil is kept. With count 0 the
  // viewport is the one rectangle; otherwise each rectangle is cut to the viewport and then to the
  // buffer. On a full 320x200 viewport {300, -10, 400, 20} becomes x 300 to 320 and y 0 to 20, 400
  // pixels.
  HRESULT DoClear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float, uint32_t) override {
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    const int32_t w = int32_t(FBackBufferDesc.Width), h = int32_t(FBackBufferDesc.Height);
    const D3DVIEWPORT8& vp = FState.Viewport;
    D3DRECT whole{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};
    for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
      D3DRECT r = count ? rects[i] : whole;
      r.x1 = std::clamp(std::max(r.x1, whole.x1), 0, w);
      r.x2 = std::clamp(std::min(r.x2, whole.x2), 0, w);
      r.y1 = std::clamp(std::max(r.y1, whole.y1), 0, h);
      r.y2 = std::clamp(std::min(r.y2, whole.y2), 0, h);
      // Right and bottom edges are exclusive, so a rectangle left empty or turned round by the
      // clipping writes nothing.
      for (int32_t y = r.y1; y < r.y2; ++y)
        for (int32_t x = r.x1; x < r.x2; ++x) FPixels[size_t(y) * size_t(w) + size_t(x)] = color;
    }
    return D3D_OK;
  }
  HRESULT DoPresent() override { return D3D_OK; }
  HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) override {
    // DoClear indexes this array by FBackBufferDesc, so the two must agree in size before the next
    // clear.
    FPixels.assign(size_t(params.BackBufferWidth) * params.BackBufferHeight, 0);
    return D3D_OK;
  }

 private:
  // Shared ownership: the log stays valid for the device even when the system that made it is
  // gone.
  std::shared_ptr<TRecordingLog> FLog;
  std::vector<D3DCOLOR> FPixels;
};

// Each axis is settled by itself: the caller's value, then the window's client size, then 800 or
// 600. A width of 320 with height 0 and no window gives 320x600. Negative client sizes are raised
// to 0 before the cast, which would otherwise turn -1 into 4294967295.
D3DPRESENT_PARAMETERS ResolveParams(const D3DPRESENT_PARAMETERS& in, const D3DDISPLAYMODE& desktop) {
  D3DPRESENT_PARAMETERS p = in;
  if (p.BackBufferWidth == 0) p.BackBufferWidth = p.hDeviceWindow ? uint32_t(std::max(0, p.hDeviceWindow->ClientWidth())) : 0;
  if (p.BackBufferHeight == 0)
    p.BackBufferHeight = p.hDeviceWindow ? uint32_t(std::max(0, p.hDeviceWindow->ClientHeight())) : 0;
  if (p.BackBufferWidth == 0) p.BackBufferWidth = 800;
  if (p.BackBufferHeight == 0) p.BackBufferHeight = 600;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = desktop.Format;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  return p;
}

}  // namespace

// Goes round the system, so it logs no CreateDevice entry and takes no failure queued for that
// name. The log must not be null, since the device's hooks dereference it.
std::unique_ptr<IGfxDevice> CreateRecordingDevice(std::shared_ptr<TRecordingLog> log,
                                                  const D3DPRESENT_PARAMETERS* params, const D3DCAPS8* caps) {
  D3DPRESENT_PARAMETERS p{};
  if (params) p = *params;
  p.Windowed = params ? p.Windowed : -1;
  if (!params) {
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
  }
  // Only the format of this mode is used; a missing size still becomes 800x600, not 1024x768.
  p = ResolveParams(p, D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8});
  return std::make_unique<TRecordingDevice>(std::move(log), caps ? *caps : DefaultGfxCaps(), 0, D3DDEVTYPE_HAL,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, p);
}

// ---------------------------------------------------------------- system

TRecordingSystem::TRecordingSystem(std::vector<TFakeAdapter> adapters)
    : FLog(std::make_shared<TRecordingLog>()), FAdapters(std::move(adapters)) {
  if (FAdapters.empty()) {
    TFakeAdapter a;
    a.Caps = DefaultGfxCaps();
    a.Modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    FAdapters.push_back(a);
  }
}

TRecordingSystem::~TRecordingSystem() = default;

// Logs first and asks for a failure second, so a failed call is in the log too. It expands to
// several statements and may return from the enclosing function, so it belongs at the top of a
// body, not under an unbraced if.
#define KV_SYS_CALL(name, ...)                            \
  FLog->Add(name, Format(__VA_ARGS__));                   \
  if (HRESULT f_ = FLog->TakeFailure(name); f_ != D3D_OK) \
  return f_

// Returns a count rather than an HRESULT, so the failure table is not consulted.
uint32_t TRecordingSystem::GetAdapterCount() {
  FLog->Add("GetAdapterCount", "");
  return uint32_t(FAdapters.size());
}

HRESULT TRecordingSystem::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER8& id) {
  KV_SYS_CALL("GetAdapterIdentifier", "%u, %u", adapter, flags);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  id = D3DADAPTER_IDENTIFIER8{};
  std::snprintf(id.Driver, sizeof id.Driver, "%s", "fake");
  std::snprintf(id.Description, sizeof id.Description, "%s", FAdapters[adapter].Description.c_str());
  return D3D_OK;
}

uint32_t TRecordingSystem::GetAdapterModeCount(uint32_t adapter) {
  FLog->Add("GetAdapterModeCount", Format("%u", adapter));
  return adapter < FAdapters.size() ? uint32_t(FAdapters[adapter].Modes.size()) : 0;
}

HRESULT TRecordingSystem::EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE& m) {
  KV_SYS_CALL("EnumAdapterModes", "%u, %u", adapter, mode);
  if (adapter >= FAdapters.size() || mode >= FAdapters[adapter].Modes.size()) return D3DERR_INVALIDCALL;
  m = FAdapters[adapter].Modes[mode];
  return D3D_OK;
}

HRESULT TRecordingSystem::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) {
  KV_SYS_CALL("GetAdapterDisplayMode", "%u", adapter);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  mode = FAdapters[adapter].DesktopMode;
  return D3D_OK;
}

// The back buffer format is logged but has no say in the answer. Windowed checks compare the
// display format with the desktop's; full-screen checks look in DeviceFormats, not in the listed
// Modes.
HRESULT TRecordingSystem::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                          D3DFORMAT backBufferFormat, bool windowed) {
  KV_SYS_CALL("CheckDeviceType", "%u, %u, %u, %u, %d", adapter, type, displayFormat, backBufferFormat,
              windowed ? 1 : 0);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  const TFakeAdapter& a = FAdapters[adapter];
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (windowed)
    return a.WindowedOk && displayFormat == a.DesktopMode.Format ? D3D_OK : D3DERR_NOTAVAILABLE;
  return std::find(a.DeviceFormats.begin(), a.DeviceFormats.end(), displayFormat) != a.DeviceFormats.end()
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT TRecordingSystem::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            uint32_t usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  KV_SYS_CALL("CheckDeviceFormat", "%u, %u, %u, %u, %u, %u", adapter, type, adapterFormat, usage, resourceType,
              checkFormat);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  const TFakeAdapter& a = FAdapters[adapter];
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return std::find(a.DepthFormats.begin(), a.DepthFormats.end(), checkFormat) != a.DepthFormats.end()
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  // For other usages the answer does not depend on the adapter table.
  return IsSupportedTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TRecordingSystem::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  KV_SYS_CALL("CheckDepthStencilMatch", "%u, %u, %u, %u, %u", adapter, type, adapterFormat, renderTargetFormat,
              depthStencilFormat);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  const TFakeAdapter& a = FAdapters[adapter];
  return std::find(a.DepthFormats.begin(), a.DepthFormats.end(), depthStencilFormat) != a.DepthFormats.end()
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

HRESULT TRecordingSystem::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8& caps) {
  KV_SYS_CALL("GetDeviceCaps", "%u, %u", adapter, type);
  if (adapter >= FAdapters.size()) return D3DERR_INVALIDCALL;
  caps = FAdapters[adapter].Caps;
  caps.AdapterOrdinal = adapter;
  // Echoes the type asked for, whichever it is; this call does not reject non-HAL types as
  // CheckDeviceType does.
  caps.DeviceType = type;
  return D3D_OK;
}

HRESULT TRecordingSystem::CreateDevice(uint32_t adapter, D3DDEVTYPE type, TGfxWindow* focusWindow,
                                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS& params,
                                       std::unique_ptr<IGfxDevice>& device) {
  // Comes before the macro, so the caller holds no old device even when an injected failure
  // returns early.
  device.reset();
  // Logs the parameters as requested, before they are resolved: a size left at 0 appears as 0, and
  // so does the depth format when no automatic depth buffer is wanted.
  KV_SYS_CALL("CreateDevice", "%u, %u, %s, %u, %u, %u, %u, %u, %d, %u", adapter, type, focusWindow ? "window" : "nil",
              behaviorFlags, params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat,
              params.BackBufferCount, params.Windowed ? 1 : 0,
              params.EnableAutoDepthStencil ? params.AutoDepthStencilFormat : 0u);
  if (adapter >= FAdapters.size() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  const TFakeAdapter& a = FAdapters[adapter];
  if (params.EnableAutoDepthStencil &&
      std::find(a.DepthFormats.begin(), a.DepthFormats.end(), params.AutoDepthStencilFormat) == a.DepthFormats.end())
    return D3DERR_NOTAVAILABLE;
  D3DPRESENT_PARAMETERS p = ResolveParams(params, a.DesktopMode);
  D3DCAPS8 caps = a.Caps;
  caps.AdapterOrdinal = adapter;
  device = std::make_unique<TRecordingDevice>(FLog, caps, adapter, type, behaviorFlags, p);
  // The resolved values go back only on success; after a failure the caller's parameters are as
  // they were, ready for a retry.
  params = p;
  return D3D_OK;
}
