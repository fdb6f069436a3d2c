// The simulation view on Qt: TSimView, the window the 3D view is rendered
// into, and TSimWindowForm, a frameless-capable top-level window that can
// own it. Both present through the graphics layer's Qt targets.
//
// The view turns Qt's events into window messages (message_translation.h)
// for TCustomSimView's handlers and feeds the process's keyboard and mouse
// sink with every key, button, motion, wheel and focus change, also while
// the simulation is paused. A left press is hit-tested first: when the
// answer is the caption, the top-level window starts a system move (the
// window manager drags it) and the press goes no further.
#pragma once

#include <memory>

#include "engine3d/loop/sim_view.h"

class QWindow;
class TQtGLContext;
class TQtGfxWindow;
class TSimWindowForm;

// Starts the window manager's move of a top-level window; replaceable
// because a test display has no window manager.
class IWindowMover {
 public:
  virtual ~IWindowMover() = default;
  virtual bool StartSystemMove(QWindow* Window) = 0;
};
// Null puts the real one back.
void SetWindowMover(IWindowMover* Mover);
IWindowMover& WindowMover();

// The common event handling of the form's and the view's windows.
class TMessageWindow;

// Full screen is the form's form (it covers the screen without a frame),
// but its frames are shown through the view that fills it: the view's
// child window lies over the form's own surface, so a frame presented
// there would never be seen.
class TSimWindowForm : public TComponent, public TD3DViewerForm, public ISimWindowProcHost {
  KV_CLASS(TSimWindowForm, TComponent)
 public:
  explicit TSimWindowForm(TComponent* AOwner);
  ~TSimWindowForm() override;

  QWindow* Window() const;
  // The context the presentation targets draw with; must outlive the form.
  void SetGraphicsContext(TQtGLContext* Context);
  // The target of the child window that covers the form (the view's), or
  // null; the form's frames go there while it is set and shown.
  void SetCoveringTarget(TQtGfxWindow* Target) { FCovering = Target; }
  TQtGfxWindow* CoveringTarget() const { return FCovering; }

  // ---- TD3DViewerControl / TD3DViewerForm
  TD3DViewerControl* ParentControl() const override { return nullptr; }
  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  bool Showing() const override;
  bool HasItsSize() const override;
  TGfxWindow* WindowHandle() const override;
  TD3DWindowState WindowState() const override;
  void SetWindowState(TD3DWindowState State) override;
  TD3DWindowRect NormalRect() const override;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  uint32_t WindowStyle() const override { return FStyle; }
  void SetWindowStyle(uint32_t Style) override;
  TD3DWindowRect Bounds() const override { return NormalRect(); }

  // ---- ISimWindowProcHost
  TWndMethod WindowProc() const override { return FWindowProc; }
  void SetWindowProc(TWndMethod Proc) override { FWindowProc = Proc; }
  // Hands a message to the current window procedure.
  void Perform(TMessage& Message);

 private:
  // The form's own handling: the hit test answers the client area.
  void OwnWindowProc(TMessage& Message);

  class TFormTarget;

  std::unique_ptr<TMessageWindow> FWindow;
  std::unique_ptr<TQtGfxWindow> FTarget;
  // What the device sees of the form: FTarget's form and size, presenting
  // through FCovering when there is one.
  std::unique_ptr<TFormTarget> FPresenter;
  TQtGfxWindow* FCovering = nullptr;
  TWndMethod FWindowProc;
  uint32_t FStyle = 0;
};

class TSimView : public TCustomSimView {
  KV_CLASS(TSimView, TCustomSimView)
 public:
  // The view's window is a child of the form's when the form is a
  // TSimWindowForm; it fills the form's client area.
  explicit TSimView(TComponent* AOwner);
  ~TSimView() override;

  QWindow* Window() const;
  void SetGraphicsContext(TQtGLContext* Context);

  // ---- TD3DViewerControl
  TD3DViewerControl* ParentControl() const override { return Form(); }
  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  bool Showing() const override;
  bool HasItsSize() const override;
  TGfxWindow* WindowHandle() const override;

 protected:
  void SetFocus() override;
  void PostMessage(const TMessage& Message) override;
  void ScreenToClient(int32_t& X, int32_t& Y) const override;

 private:
  std::unique_ptr<TMessageWindow> FWindow;
  std::unique_ptr<TQtGfxWindow> FTarget;
};
