// TCustomSimView: the window control the 3D view is rendered into, as far
// as it is independent of the window toolkit. It is bound to a TSimLoop
// through the loop's Viewer, takes the loop's device wrappers, owns the
// overlay desktop while a loop is bound and routes its own and its form's
// key and mouse messages to that desktop, except while the simulation is
// paused.
//
// The window code derives the real view (engine3d/view/) from it: that
// class turns the window system's events into messages (window_messages.h)
// and hands them to WndProc, and implements the few window services below.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/device/d3d_viewer.h"
#include "engine3d/loop/desktop_link.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/loop/window_messages.h"
#include "platform/core/classes.h"

// Modifier keys held, as the key handlers see them.
inline constexpr uint8_t ssShift = 1;
inline constexpr uint8_t ssAlt = 2;
inline constexpr uint8_t ssCtrl = 4;

using TSimKeyEvent = TDelegate<void(TObject* Sender, uint16_t& Key, uint8_t Shift)>;
// Button 0 left, 1 right, 2 middle; client pixels.
using TSimMouseEvent = TDelegate<void(TObject* Sender, int Button, uint8_t Shift, int X, int Y)>;

class TCustomSimView : public TComponent, public TD3DViewerControl {
  KV_CLASS(TCustomSimView, TComponent)
 public:
  // Raises ESimError "TSimViewer.Create: Form not found." without a form in
  // the owner chain. At run time hooks the form's messages when the form
  // lets it (ISimWindowProcHost).
  explicit TCustomSimView(TComponent* AOwner);
  ~TCustomSimView() override;

  // Binding (called by the loop's SetViewer). The same loop again does
  // nothing; unbinding frees the desktop.
  virtual void SetSimLoop(TSimLoop* Value);
  TSimLoop* SimLoop() const noexcept { return FSimLoop; }
  TDirect3D* Direct3D() const noexcept { return FDirect3D; }
  TDirectInput* DirectInput() const noexcept { return FDirectInput; }
  TDirectSound* DirectSound() const noexcept { return FDirectSound; }
  ID2DDesktop* Desktop() const noexcept { return FDesktop.get(); }
  TD3DViewerForm* Form() const noexcept { return FForm; }
  bool HasDesktop() const noexcept { return FHasDesktop; }
  void SetHasDesktop(bool Value);

  // ---- what the loop calls; nothing without a desktop, except that
  // Render2D still fires OnRender and RenderFadeIn only needs its event.
  void SimulateDesktop(const TSimInfo& SimInfo);
  void StartDesktop(const TSimInfo& SimInfo);
  void StopDesktop();
  void StartDesktopSound();
  void StopDesktopSound();
  void CreateDesktopDeviceObjects();
  void ReleaseDesktopDeviceObjects();
  void Render2D(const TSimInfo& SimInfo);
  void RenderFadeIn(uint8_t Alpha, uint32_t UserData);

  // ---- messages
  // The view's own window procedure.
  void WndProc(TMessage& Message);
  // The hook in front of the form's window procedure.
  void FormWndProc(TMessage& Message);
  // Queues the deferred release of an overlay form (message 0x2403): the
  // desktop frees the form named by Handle later, and only if it still
  // holds it.
  void PostDeferredRelease(TD2DFormHandle Handle);
  // The control's resize handler: resets the device when the client size
  // differs from the back buffer, then fires OnResize.
  virtual void Resize();
  // The device's back buffer is stretched over the client area (a full-
  // screen mode smaller than the screen, or a window resized before the
  // device follows): client pixels to back-buffer pixels, which the desktop
  // and the mouse handlers work in. Unchanged without a created device.
  void ClientToBackBuffer(int32_t& X, int32_t& Y) const;
  // A screen point (the wheel's and the hit test's) in back-buffer pixels.
  void ScreenToBackBuffer(int32_t& X, int32_t& Y) const;
  // Held modifiers as seen in the key messages.
  uint8_t ShiftState() const noexcept { return FShiftState; }

  TNotifyEvent OnDesktopCreated;
  TNotifyEvent OnDesktopDestroy;
  TSimNotifyEvent OnRender;
  TRenderFadeInEvent OnRenderFadeIn;
  TSimKeyEvent OnKeyDown;
  TSimMouseEvent OnMouseDown;
  TNotifyEvent OnResize;

 protected:
  // The handling of the underlying control ("inherited"): key downs reach
  // KeyDown, button presses OnMouseDown, the hit test answers the client
  // area.
  virtual void DefaultHandler(TMessage& Message);
  // Ctrl+Alt+Shift+W / S toggle the device's fill and shade modes; every
  // key of that chord is swallowed after OnKeyDown saw the others.
  virtual void KeyDown(uint16_t& Key, uint8_t Shift);
  // Window services of the real control.
  virtual void SetFocus() {}
  // Screen pixels to client pixels (unchanged without a window).
  virtual void ScreenToClient(int32_t& /*X*/, int32_t& /*Y*/) const {}
  // Delivers Message to WndProc later, from the event loop.
  virtual void PostMessage(const TMessage& Message);
  // Unbinds from the loop (stopping it) and frees the desktop; the window
  // code's destructor calls it first, while the whole object still stands.
  void DetachFromLoop();
  bool Designing() const noexcept { return ComponentState().Contains(csDesigning); }

 private:
  void RecreateDesktop();
  bool Paused() const;
  bool SoundOn() const;
  bool DeviceObjectsExist() const;
  void TrackModifiers(const TMessage& Message);

  std::unique_ptr<ID2DDesktop> FDesktop;
  TDirect3D* FDirect3D = nullptr;
  TDirectInput* FDirectInput = nullptr;
  TDirectSound* FDirectSound = nullptr;
  TD3DViewerForm* FForm = nullptr;
  ISimWindowProcHost* FFormHost = nullptr;
  TWndMethod FSavedFormProc;
  bool FHasDesktop = true;
  bool FDetached = false;
  TSimLoop* FSimLoop = nullptr;
  uint8_t FShiftState = 0;
};
