/*
 * Sits between a simulation loop, an overlay desktop and the owning form. Binding a loop copies
 * its device wrappers into the view and rebuilds the desktop, which is then caught up with the
 * sound, device and simulation state the loop has already reached. Messages enter through WndProc,
 * or through FormWndProc, which stands in for the form's own procedure; from there they go to the
 * desktop, to DefaultHandler or back to the form, depending on pause state and full-screen mode.
 * Teardown runs through DetachFromLoop, so the desktop is gone before the form gets its procedure
 * back.
 */
#include "engine3d/loop/sim_view.h"

KV_IMPLEMENT_CLASS(TCustomSimView, TComponent)

namespace {

// A function-local static is built on first use, so a factory can be registered from another
// file's static initializer whatever the initialization order.
TD2DDesktopFactory& Factory() {
  static TD2DDesktopFactory factory;
  return factory;
}

constexpr uint16_t kKeyS = 83, kKeyW = 87;
constexpr uint8_t kChord = ssShift | ssAlt | ssCtrl;

bool IsKeyMessage(uint32_t msg) { return msg >= WM_KEYDOWN && msg <= WM_KEYLAST; }
bool IsMouseMessage(uint32_t msg) { return (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) || msg == CM_MOUSELEAVE; }

}  // namespace

// A desktop that already exists is kept; the new factory counts from the next RecreateDesktop on.
void SetD2DDesktopFactory(TD2DDesktopFactory F) { Factory() = std::move(F); }
const TD2DDesktopFactory& D2DDesktopFactory() { return Factory(); }

TCustomSimView::TCustomSimView(TComponent* AOwner) : TComponent(AOwner) {
  // The nearest form in the owner chain wins.
  for (TComponent* c = AOwner; c && !FForm; c = c->Owner()) FForm = dynamic_cast<TD3DViewerForm*>(c);
  if (!FForm) throw ESimError("TSimViewer.Create: Form not found.");
  // Leaving here keeps FFormHost null, so the destructor has no procedure to restore.
  if (Designing()) return;
  FFormHost = dynamic_cast<ISimWindowProcHost*>(FForm);
  if (FFormHost) {
    // Saved before the hook goes in: FormWndProc forwards to it and the destructor reinstates it.
    FSavedFormProc = FFormHost->WindowProc();
    FFormHost->SetWindowProc(MakeDelegate<&TCustomSimView::FormWndProc>(this));
  }
}

TCustomSimView::~TCustomSimView() {
  DetachFromLoop();
  if (FFormHost && FSavedFormProc) FFormHost->SetWindowProc(FSavedFormProc);
}

void TCustomSimView::DetachFromLoop() {
  if (FDetached) return;
  // Set before the loop is touched, so a second call, such as the base destructor's after a
  // derived one, returns at once.
  FDetached = true;
  if (TSimLoop* loop = FSimLoop) {
    loop->Stop();
    // The loop's SetViewer comes back through SetSimLoop(nullptr).
    loop->SetViewer(nullptr);
  }
  // With the flag off RecreateDesktop can only destroy, and a later bind builds no new desktop.
  FHasDesktop = false;
  RecreateDesktop();
}

// ---------------------------------------------------------------- state helpers

bool TCustomSimView::Paused() const { return FSimLoop && FSimLoop->Clock().IsPaused(); }
bool TCustomSimView::SoundOn() const { return FDirectSound && FDirectSound->Initialized(); }
bool TCustomSimView::DeviceObjectsExist() const { return FDirect3D && FDirect3D->Restored(); }

// ---------------------------------------------------------------- binding

void TCustomSimView::SetSimLoop(TSimLoop* Value) {
  if (Value == FSimLoop) return;
  // 1.
  if (FSimLoop && FDesktop) {
    // Must run before the pointers below are cleared, since both checks read the old loop's
    // wrappers.
    if (SoundOn()) FDesktop->StopSound();
    if (DeviceObjectsExist()) FDesktop->ReleaseDeviceObjects();
  }
  // 2.
  FDirect3D = nullptr;
  FDirectInput = nullptr;
  FDirectSound = nullptr;
  FSimLoop = Value;
  if (!Value) {
    // The desktop exists only while a loop is bound: its sounds and device
    // objects belong to that loop's devices.
    RecreateDesktop();
    return;
  }
  // 3.
  FDirectSound = Value->DirectSound();
  FDirectInput = Value->DirectInput();
  FDirect3D = Value->Direct3D();
  // Comes last because the factory is handed the wrappers fetched above.
  RecreateDesktop();
}

void TCustomSimView::SetHasDesktop(bool Value) {
  if (Value == FHasDesktop) return;
  FHasDesktop = Value;
  RecreateDesktop();
}

void TCustomSimView::RecreateDesktop() {
  if (FDesktop) {
    // Fired while Desktop() still returns the object, so handlers can let go of what they hold in
    // it.
    if (OnDesktopDestroy) OnDesktopDestroy(this);
    FDesktop.reset();
  }
  if (!FHasDesktop || !FSimLoop || Designing() || !Factory()) return;
  FDesktop = Factory()(FDirect3D, FDirectInput, FDirectSound, this);
  if (!FDesktop) return;
  if (OnDesktopCreated) OnDesktopCreated(this);
  // The handler may have freed the desktop again, for example through SetHasDesktop(false).
  if (!FDesktop) return;
  if (SoundOn()) FDesktop->StartSound();
  if (DeviceObjectsExist()) CreateDesktopDeviceObjects();
  TSimInfo info;
  if (FSimLoop->GetSimInfo(info)) FDesktop->StartSimulation(info);
}

// ---------------------------------------------------------------- what the loop calls

void TCustomSimView::SimulateDesktop(const TSimInfo& SimInfo) {
  if (!FDesktop) return;
  FDesktop->PreSimulate();
  FDesktop->Simulate(SimInfo);
}

void TCustomSimView::StartDesktop(const TSimInfo& SimInfo) {
  if (FDesktop) FDesktop->StartSimulation(SimInfo);
}

void TCustomSimView::StopDesktop() {
  if (FDesktop) FDesktop->StopSimulation();
}

void TCustomSimView::StartDesktopSound() {
  if (FDesktop) FDesktop->StartSound();
}

void TCustomSimView::StopDesktopSound() {
  if (FDesktop) FDesktop->StopSound();
}

void TCustomSimView::CreateDesktopDeviceObjects() {
  if (!FDesktop || !FDirect3D) return;
  // Bounds come first, so the device objects are created with the back buffer's size already
  // known.
  FDesktop->SetBounds(0, 0, int32_t(FDirect3D->BackBufferWidth()), int32_t(FDirect3D->BackBufferHeight()));
  FDesktop->CreateDeviceObjects();
}

void TCustomSimView::ReleaseDesktopDeviceObjects() {
  if (FDesktop) FDesktop->ReleaseDeviceObjects();
}

void TCustomSimView::Render2D(const TSimInfo& SimInfo) {
  if (FDesktop) FDesktop->Render();
  if (OnRender) OnRender(this, SimInfo);
}

void TCustomSimView::RenderFadeIn(uint8_t Alpha, uint32_t UserData) {
  if (OnRenderFadeIn) OnRenderFadeIn(this, Alpha, UserData);
}

// ---------------------------------------------------------------- messages

void TCustomSimView::TrackModifiers(const TMessage& m) {
  const bool down = m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN;
  const bool up = m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYUP;
  if (!down && !up) return;
  // Worked example: Shift, Ctrl and Alt pressed in turn give 1, 5, 7; releasing Alt then leaves 5.
  uint8_t bit = 0;
  switch (m.WParam) {
    case VK_SHIFT: bit = ssShift; break;
    case VK_CONTROL: bit = ssCtrl; break;
    case VK_MENU: bit = ssAlt; break;
    default: return;
  }
  if (down)
    FShiftState |= bit;
  else
    FShiftState &= uint8_t(~bit);
}

void TCustomSimView::WndProc(TMessage& m) {
  const bool runTime = !Designing();
  if (m.Msg == WM_NCHITTEST) {
    if (Paused()) {
      m.Result = HTCLIENT;
      return;
    }
    if (FDesktop && FDesktop->NCHitTest(m, false)) return;
    DefaultHandler(m);
    return;
  }
  if (m.Msg == WM_GETDLGCODE) {
    m.Result = DLGC_WANTALLKEYS_ARROWS_TAB;
    return;
  }
  if (IsKeyMessage(m.Msg)) {
    // Done even while paused and before any handler runs; a release missed during a pause would
    // leave the modifier stuck.
    TrackModifiers(m);
    // Unlike mouse messages, keys go to the desktop and then to the default handling as well.
    if (runTime && FDesktop && !Paused()) FDesktop->KeyMessage(m);
    DefaultHandler(m);
    return;
  }
  if (IsMouseMessage(m.Msg)) {
    // Client points become back-buffer pixels, the desktop's coordinates;
    // the wheel carries a screen point, which the desktop maps itself.
    if (m.Msg != WM_MOUSEWHEEL && m.Msg != CM_MOUSELEAVE) {
      int32_t x = LParamX(m.LParam), y = LParamY(m.LParam);
      ClientToBackBuffer(x, y);
      m.LParam = PointLParam(x, y);
    }
    if (runTime && FSimLoop && !Paused()) {
      // Needs a running loop but no desktop, so a click focuses the view either way.
      if (m.Msg == WM_LBUTTONDOWN) SetFocus();
      if (FDesktop) {
        FDesktop->MouseMessage(m);
        return;
      }
    }
    DefaultHandler(m);
    return;
  }
  if (m.Msg == WM_D2D_FREEFORM) {
    // No pause check here: a form's release goes through while the simulation is paused.
    if (runTime && FDesktop) FDesktop->FreeForm(TD2DFormHandle(m.WParam));
    DefaultHandler(m);
    return;
  }
  DefaultHandler(m);
}

void TCustomSimView::FormWndProc(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) {
    if (Paused()) {
      m.Result = HTCLIENT;
      return;
    }
    if (FDesktop && FDesktop->NCHitTest(m, true)) return;
  } else if ((m.Msg >= WM_KEYDOWN && m.Msg <= WM_CHAR) || (m.Msg >= WM_MOUSEMOVE && m.Msg <= WM_MOUSEWHEEL)) {
    // A full-screen device covers the form: its input belongs to the view.
    if (FSimLoop && FDirect3D && FDirect3D->Created() && !FDirect3D->Windowed()) {
      WndProc(m);
      return;
    }
  }
  if (FSavedFormProc) FSavedFormProc(m);
}

void TCustomSimView::PostDeferredRelease(TD2DFormHandle Handle) {
  TMessage m;
  m.Msg = WM_D2D_FREEFORM;
  m.WParam = uintptr_t(Handle);
  PostMessage(m);
}

void TCustomSimView::PostMessage(const TMessage& Message) {
  // Without an event loop the message is delivered at once.
  TMessage m = Message;
  WndProc(m);
}

void TCustomSimView::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST:
      m.Result = HTCLIENT;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // A local copy: KeyDown may zero it without changing the message.
      uint16_t key = uint16_t(m.WParam);
      KeyDown(key, FShiftState);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const int button = m.Msg == WM_LBUTTONDOWN ? 0 : m.Msg == WM_RBUTTONDOWN ? 1 : 2;
      if (OnMouseDown) OnMouseDown(this, button, FShiftState, LParamX(m.LParam), LParamY(m.LParam));
      break;
    }
    default:
      break;
  }
}

void TCustomSimView::KeyDown(uint16_t& Key, uint8_t Shift) {
  // All three modifiers are needed: Ctrl+Shift is 5, not 7, and counts as an ordinary key. The
  // modifier press that completes the chord already arrives with 7, because TrackModifiers ran
  // first.
  if (!FDirect3D || (Shift & kChord) != kChord) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    return;
  }
  if (Key == kKeyS)
    FDirect3D->ToggleShading();
  else if (Key == kKeyW)
    FDirect3D->ToggleWireframe();
  else if (OnKeyDown)
    OnKeyDown(this, Key, Shift);
  // Cleared after the handler, which therefore saw the real key.
  Key = 0;
}

void TCustomSimView::ClientToBackBuffer(int32_t& X, int32_t& Y) const {
  if (!FDirect3D || !FDirect3D->Created()) return;
  const int64_t cw = ClientWidth(), ch = ClientHeight();
  const int64_t bw = FDirect3D->BackBufferWidth(), bh = FDirect3D->BackBufferHeight();
  // A client area of zero size would otherwise divide by zero below.
  if (cw <= 0 || ch <= 0 || bw <= 0 || bh <= 0) return;
  // Pixel centres map onto pixel centres' cells: floor(x * bw / cw), also
  // left of and above the client area (a captured drag).
  auto scale = [](int64_t v, int64_t to, int64_t from) {
    // The negative branch rounds down where plain division would round toward zero. From 1280 to
    // 1024 pixels, 1279 gives 1023, and -1 gives -(2303 / 1280) = -1 instead of 0.
    const int64_t n = v * to;
    return int32_t(n >= 0 ? n / from : -((-n + from - 1) / from));
  };
  if (bw != cw) X = scale(X, bw, cw);
  if (bh != ch) Y = scale(Y, bh, ch);
}

void TCustomSimView::ScreenToBackBuffer(int32_t& X, int32_t& Y) const {
  // The window offset is in unstretched pixels, so it comes off before scaling: with the corner at
  // 100, x = 740 becomes 640, then 512 for 1280 to 1024.
  ScreenToClient(X, Y);
  ClientToBackBuffer(X, Y);
}

void TCustomSimView::Resize() {
  // The device is checked first, so OnResize handlers run after any reset.
  if (FDirect3D) FDirect3D->CheckViewerSize();
  if (OnResize) OnResize(this);
}
