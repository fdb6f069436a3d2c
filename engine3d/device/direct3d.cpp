// The device owner's life: construction, device choice, creation,
// destruction, invalidate, restore, reset and the window bookkeeping.
#include "engine3d/device/direct3d.h"

#include <algorithm>
#include <chrono>

#include "engine3d/device/d3d_settings.h"

KV_IMPLEMENT_ENUM_INFO(TDirect3DOption, "doWBuffer", "doNoW16", "doClearRenderTarget")

static const TPropList* Direct3DProps() {
  static const TPropList list{
      Prop::Ordinal("ClearColor", &TDirect3D::GetClearColor, &TDirect3D::SetClearColor, 0),
      Prop::Set("Options", &TDirect3D::GetOptions, &TDirect3D::SetOptions,
                TDirect3DOptions{doWBuffer, doNoW16, doClearRenderTarget}),
      Prop::Bool("UseRegistry", &TDirect3D::GetUseRegistry, &TDirect3D::SetUseRegistry, false),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TDirect3D, TPersistent, &Direct3DProps)

namespace {
// The engine stores TRUE with all bits set.
constexpr int32_t kTrue = -1;

bool HasStencilPart(D3DFORMAT depth) {
  return depth == D3DFMT_D15S1 || depth == D3DFMT_D24S8 || depth == D3DFMT_D24X4S4;
}
}  // namespace

// ---------------------------------------------------------------- lights

TD3DLight::~TD3DLight() {
  if (FDirect3D) {
    if (FIndex < 2048) FDirect3D->FLightSlots[FIndex / 32] &= ~(1u << (FIndex % 32));
    auto& lights = FDirect3D->FLights;
    lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
  }
}

std::unique_ptr<TD3DLight> TDirect3D::RegisterLight(TD3DLight::TRestoreEvent onRestore) {
  for (uint32_t word = 0; word < FLightSlots.size(); ++word) {
    if (FLightSlots[word] == 0xFFFFFFFFu) continue;
    uint32_t bit = 0;
    while (FLightSlots[word] & (1u << bit)) ++bit;
    FLightSlots[word] |= 1u << bit;
    auto light = std::make_unique<TD3DLight>(this, word * 32 + bit, onRestore);
    FLights.push_back(light.get());
    return light;
  }
  throw EDirect3DError("TDirect3D.RegisterLight: All lights are already in use.");
}

// ---------------------------------------------------------------- construction

TDirect3D::TDirect3D(TComponent* owner, TNotifyEvent onRestore, TNotifyEvent onInvalidate, TNotifyEvent onRender2D,
                     TNotifyEvent onRender3D, TRenderFadeInEvent onRenderFadeIn)
    : FOnInvalidate(onInvalidate),
      FOnRender2D(onRender2D),
      FOnRender3D(onRender3D),
      FOnRestore(onRestore),
      FOnRenderFadeIn(onRenderFadeIn),
      FOwner(owner) {
  // 1. Defaults (the field initialisers) and the windowed initial state.
  FPresentParams.Windowed = kTrue;
  // 2. The services; no device exists yet.
  FCamera = std::make_unique<TD3DCamera>(this);
  FTextureManager = std::make_unique<TD3DTextureManager>();
  FBufferManager = std::make_unique<TD3DBufferManager>();
  FQuadIndexBuffer = FBufferManager->CreateIndexBufferStatic(D3DFMT_INDEX16, QuadIndexBufferIndices);
  FStream2D = FBufferManager->GetVertexStream(FVF_Vertex2D, 4096, true, sizeof(Vertex2D));
  FStateBlockManager = std::make_unique<TD3DStateBlockManager>();
  FFontManager = std::make_unique<TD2DFontManager>(this);
  FCamera->UpdateProjection();
}

TDirect3D::~TDirect3D() {
  try {
    Finalize();
  } catch (const Exception&) {
    // Nothing can be reported from a destructor; the device is gone anyway.
    ReleaseDevice();
  }
  FFontManager.reset();
  FStateBlockManager.reset();
  FQuadIndexBuffer.reset();
  FStream2D = nullptr;
  FBufferManager.reset();
  FFadeImage.reset();
  FTextureManager.reset();
  FCamera.reset();
  // Lights and borders that outlive the owner no longer reach back.
  for (TD3DLight* light : FLights) light->FDirect3D = nullptr;
  for (TCtrlBorder* border : FCtrlBorders) border->FDirect3D = nullptr;
}

void TDirect3D::SetTickSource(TTickSource source, double secondsPerTick) {
  FTickSource = std::move(source);
  FSecondsPerTick = secondsPerTick;
}

int64_t TDirect3D::Ticks() const {
  if (FTickSource) return FTickSource();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------- published

void TDirect3D::SetOptions(TDirect3DOptions value) {
  if (!value.Contains(doWBuffer)) value.Exclude(doNoW16);
  FOptions = value;
}

void TDirect3D::SetUseRegistry(bool value) {
  if (value == FUseRegistry) return;
  FUseRegistry = value;
  if (FOwner && (FOwner->ComponentState().Contains(csLoading) || FOwner->ComponentState().Contains(csDesigning)))
    return;
  LoadDeviceFromRegistry();
}

// ---------------------------------------------------------------- device choice

void TDirect3D::SetDeviceList(TD3DDeviceList* list) {
  if (list == FDeviceList) return;
  FDeviceList = list;
  LoadDeviceFromRegistry();
}

void TDirect3D::LoadDeviceFromRegistry() {
  if (!FDeviceList) return;
  TD3DDevice* device = nullptr;
  bool windowed = true;
  TD3DDisplayMode mode;
  LoadDeviceSettings(*FDeviceList, FUseRegistry, device, windowed, mode);
  SetDevice(device, mode, windowed);
}

void TDirect3D::SetDevice(TD3DDevice* device, const TD3DDisplayMode& requested, bool windowed) {
  // 1.
  if (device == FDevice && requested == FDisplayMode && windowed == FWindowedSetting) return;
  // 2. What the device can do.
  TD3DDisplayMode mode = requested;
  if (device) {
    if (!device->CanRenderWindowed) windowed = false;
    device->FindNearestMode(requested.Width, requested.Height, mode, requested.Format);
  }
  // 3.
  const bool newDevice = DeviceExists() && device != FDevice;
  const bool needsReset =
      (!newDevice && Restored() && windowed != FWindowedSetting) || (!FWindowedSetting && !(mode == FDisplayMode));
  // 4.
  if (newDevice) Finalize();
  FDevice = device;
  FDisplayMode = mode;
  FWindowedSetting = windowed;
  if (newDevice) {
    if (FDevice) Initialize();
  } else if (needsReset && DeviceExists()) {
    Reset();
  }
}

void TDirect3D::SetViewer(TD3DViewerControl* viewer) {
  if (viewer == FViewer) return;
  const bool existed = DeviceExists();
  FViewerForm = nullptr;
  Finalize();
  FViewer = viewer;
  if (!viewer) return;
  TD3DViewerForm* form = nullptr;
  for (TD3DViewerControl* c = viewer; c && !form; c = c->ParentControl()) form = c->AsForm();
  if (!form) throw EDirect3DError("TDirect3D.SetViewer: form not found.");
  FViewerForm = form;
  if (existed) Initialize();
}

// ---------------------------------------------------------------- presentation

void TDirect3D::BuildPresentParameters(D3DPRESENT_PARAMETERS& p, bool& restoreWindow) {
  restoreWindow = false;
  p = {};
  // 1.
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.EnableAutoDepthStencil = kTrue;
  p.Flags = 0;
  p.FullScreen_RefreshRateInHz = 0;
  // 2.
  const bool windowed = FWindowedSetting && FDevice && FDevice->CanRenderWindowed;
  p.Windowed = windowed ? kTrue : 0;
  if (!windowed) {
    // 3. Full screen: a popup of the mode's size.
    p.BackBufferCount = 2;
    p.BackBufferWidth = FDisplayMode.Width;
    p.BackBufferHeight = FDisplayMode.Height;
    p.BackBufferFormat = FDisplayMode.Format;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    p.AutoDepthStencilFormat = FDevice ? FDevice->DepthFormatOf(FDisplayMode.Format) : D3DFMT_UNKNOWN;
    p.hDeviceWindow = FViewerForm ? FViewerForm->WindowHandle() : nullptr;
    if (Windowed() && FViewerForm) {
      const TD3DWindowRect normal = FViewerForm->NormalRect();
      FSavedLeft = normal.Left;
      FSavedTop = normal.Top;
      FSavedWidth = normal.Right - normal.Left;
      FSavedHeight = normal.Bottom - normal.Top;
      FSavedStyle = FViewerForm->WindowStyle();
      FSavedWindowState = FViewerForm->WindowState();
      FSavedClientWidth = FViewerForm->ClientWidth();
      FSavedClientHeight = FViewerForm->ClientHeight();
      FViewerForm->SetWindowStyle(WindowStyleFullScreenPopup);
      FViewerForm->SetWindowState(TD3DWindowState::wsNormal);
      FViewerForm->SetBounds(0, 0, int32_t(FDisplayMode.Width), int32_t(FDisplayMode.Height));
    }
  } else {
    // 4. Windowed: the view's client size.
    p.BackBufferCount = 1;
    if (!Windowed()) {
      restoreWindow = true;
      p.BackBufferWidth = uint32_t(std::max(0, FSavedClientWidth));
      p.BackBufferHeight = uint32_t(std::max(0, FSavedClientHeight));
    } else {
      if (FDeviceList) FDeviceList->UpdateDesktopFormats();
      p.BackBufferWidth = FViewer ? uint32_t(std::max(0, FViewer->ClientWidth())) : 0;
      p.BackBufferHeight = FViewer ? uint32_t(std::max(0, FViewer->ClientHeight())) : 0;
    }
    p.BackBufferFormat = FDevice->DesktopMode.Format;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    p.AutoDepthStencilFormat = FDevice->WindowedDepthFormat;
    p.hDeviceWindow = FViewer ? FViewer->WindowHandle() : nullptr;
  }
  // 5.
  if (HasStencilPart(p.AutoDepthStencilFormat))
    FStateFlags.Include(sfHasStencil);
  else
    FStateFlags.Exclude(sfHasStencil);
}

void TDirect3D::UpdateSurfaceInfo() {
  if (!DeviceExists()) return;
  CheckDirect3D(FDeviceInterface->GetBackBufferDesc(FBackBufferDesc), "TDirect3D.UpdateSurfaceInfo(GetBackBuffer)");
  CheckDirect3D(FDeviceInterface->GetDepthStencilDesc(FDepthSurfaceDesc),
                "TDirect3D.UpdateSurfaceInfo(GetDepthStencilSurface)");
}

// ---------------------------------------------------------------- creation

void TDirect3D::Initialize() {
  if (DeviceExists()) return;
  if (!FDevice || !FDeviceList) throw EDirect3DError("TDirect3D.Initialize: No device has been chosen.");
  // 1. Created is set below, once the device exists.
  D3DPRESENT_PARAMETERS params;
  bool restoreWindow;
  BuildPresentParameters(params, restoreWindow);
  // 2. Hardware vertex processing when the device has it; the layer leaves
  // the floating-point unit alone in any case.
  FBehaviorFlags = (FDevice->Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                            : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  FBehaviorFlags |= D3DCREATE_FPU_PRESERVE;
  // 3. One back buffer less when video memory does not hold two.
  IGfxSystem& d3d = FDeviceList->D3D();
  TGfxWindow* focus = FViewerForm ? FViewerForm->WindowHandle() : nullptr;
  HRESULT hr = d3d.CreateDevice(FDevice->Adapter, FDevice->DeviceType, focus, FBehaviorFlags, params,
                                FDeviceInterface);
  if (hr == D3DERR_OUTOFVIDEOMEMORY && params.BackBufferCount == 2) {
    params.BackBufferCount = 1;
    hr = d3d.CreateDevice(FDevice->Adapter, FDevice->DeviceType, focus, FBehaviorFlags, params, FDeviceInterface);
  }
  if (Failed(hr) || !FDeviceInterface) {
    FDeviceInterface.reset();
    RaiseDirect3DError("TDirect3D.Initialize(CreateDevice)", Failed(hr) ? hr : E_FAIL);
  }
  FStateFlags.Include(sfCreated);
  try {
    // 4.
    CheckDirect3D(FDeviceInterface->GetDeviceCaps(FDeviceCaps), "TDirect3D.Initialize(GetDeviceCaps)");
    FPresentParams = params;
    // 5. Floating-point exceptions stay masked on this platform: nothing
    // to unmask.
    // 6.
    FFillMode = D3DFILL_SOLID;
    FShadeMode = D3DSHADE_GOURAUD;
    // 7., 8.
    UpdateSurfaceInfo();
    FTextureManager->Initialize(*FDeviceInterface);
    FBufferManager->Initialize(*FDeviceInterface);
    FStateBlockManager->Initialize(*FDeviceInterface);
    FFontManager->DeviceRestored();
    Restore();
  } catch (...) {
    // A half-made device is not usable: take it down again, so that a
    // later Initialize starts afresh.
    try {
      Finalize();
    } catch (const Exception&) {
      ReleaseDevice();
    }
    throw;
  }
}

void TDirect3D::ReleaseDevice() {
  FStateFlags.Exclude(sfCreated);
  FStateFlags.Exclude(sfRestored);
  FInternalBlocks.fill(0);
  FDeviceInterface.reset();
}

void TDirect3D::Finalize() {
  if (!DeviceExists()) return;
  Invalidate();
  FStateFlags.Exclude(sfCreated);
  FFontManager->DeviceLost();
  FStateBlockManager->Finalize();
  FBufferManager->Finalize();
  FTextureManager->Finalize();
  ReleaseDevice();
}

void TDirect3D::Invalidate() {
  if (!Restored()) return;
  // 1.
  FStateFlags.Exclude(sfRestored);
  if (FOnInvalidate) FOnInvalidate(this);
  // 2.
  DeleteInternalBlocks();
  // 3.
  FFontManager->ReleaseIndexBuffer();
  FStateBlockManager->Invalidate();
  FBufferManager->Invalidate();
}

void TDirect3D::Restore() {
  // 1.
  FStateFlags.Include(sfRestored);
  UpdateSurfaceInfo();
  // 2. - 6.
  SetDefaultRenderStates();
  FBufferManager->Restore();
  FStateBlockManager->Restore();
  FFontManager->CreateIndexBuffer(FStream2D, *FQuadIndexBuffer);
  RecordInternalBlocks();
  // 7., 8.
  FCamera->UpdateProjection();
  if (FOnRestore) FOnRestore(this);
  // 9. Last registered first.
  for (size_t i = FLights.size(); i-- > 0;)
    if (i < FLights.size()) FLights[i]->Restore();
}

bool TDirect3D::Reset() {
  if (!DeviceExists()) return false;
  // 1.
  Invalidate();
  D3DPRESENT_PARAMETERS params;
  bool restoreWindow;
  BuildPresentParameters(params, restoreWindow);
  // 2.
  CheckDirect3D(FDeviceInterface->Reset(params), "TDirect3D.Reset(Reset)");
  // 3.
  const HRESULT hr = FDeviceInterface->TestCooperativeLevel();
  if (hr == D3DERR_DEVICELOST || hr == D3DERR_DEVICENOTRESET) return false;
  CheckDirect3D(hr, "TDirect3D.Reset(TestCooperativeLevel)");
  // 4.
  FPresentParams = params;
  if (restoreWindow && FViewerForm) {
    FViewerForm->SetWindowStyle(FSavedStyle);
    FViewerForm->SetBounds(FSavedLeft, FSavedTop, FSavedWidth, FSavedHeight);
    FViewerForm->SetWindowState(TD3DWindowState::wsNormal);
    FViewerForm->SetWindowState(FSavedWindowState);
  }
  Restore();
  return true;
}

void TDirect3D::CheckViewerSize() {
  if (!Restored() || !Windowed() || !FViewer) return;
  if (uint32_t(std::max(0, FViewer->ClientWidth())) != FPresentParams.BackBufferWidth ||
      uint32_t(std::max(0, FViewer->ClientHeight())) != FPresentParams.BackBufferHeight)
    Reset();
}

// ---------------------------------------------------------------- window placement

void TDirect3D::LoadWindowPlacement() {
  if (!FViewerForm) return;
  TD3DSettings& s = D3DSettings();
  const TD3DWindowRect b = FViewerForm->Bounds();
  const int32_t left = s.ReadInteger("WindowLeft", b.Left);
  const int32_t top = s.ReadInteger("WindowTop", b.Top);
  const int32_t width = s.ReadInteger("WindowWidth", b.Right - b.Left);
  const int32_t height = s.ReadInteger("WindowHeight", b.Bottom - b.Top);
  FViewerForm->SetBounds(left, top, width, height);
  int32_t state = s.ReadInteger("WindowState", 0);
  if (state < 0 || state > 2) state = 0;
  FViewerForm->SetWindowState(static_cast<TD3DWindowState>(state));
}

void TDirect3D::SaveWindowPlacement() {
  if (!FViewerForm) return;
  int32_t left, top, width, height;
  TD3DWindowState state;
  if (!FWindowedSetting) {
    left = FSavedLeft;
    top = FSavedTop;
    width = FSavedWidth;
    height = FSavedHeight;
    state = FSavedWindowState;
  } else {
    const TD3DWindowRect normal = FViewerForm->NormalRect();
    left = normal.Left;
    top = normal.Top;
    width = normal.Right - normal.Left;
    height = normal.Bottom - normal.Top;
    state = FViewerForm->WindowState();
  }
  if (state == TD3DWindowState::wsMinimized) state = TD3DWindowState::wsNormal;
  TD3DSettings& s = D3DSettings();
  s.WriteInteger("WindowLeft", left);
  s.WriteInteger("WindowTop", top);
  s.WriteInteger("WindowWidth", width);
  s.WriteInteger("WindowHeight", height);
  s.WriteInteger("WindowState", static_cast<int32_t>(state));
}

// ---------------------------------------------------------------- borders

std::unique_ptr<TCtrlBorder> TDirect3D::CreateCtrlBorder() {
  auto border = std::make_unique<TCtrlBorder>(this);
  FCtrlBorders.push_back(border.get());
  return border;
}

void TDirect3D::RemoveCtrlBorder(TCtrlBorder* border) {
  FCtrlBorders.erase(std::remove(FCtrlBorders.begin(), FCtrlBorders.end(), border), FCtrlBorders.end());
}
