// Test doubles for the simulation loop and the view: a form component, a
// view without a window, a desktop that logs its calls, and a counter the
// test moves by hand.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/device/device_test_support.h"
#include "engine3d/loop/desktop_link.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/loop/sim_view.h"

// The form: a component that is also the device's form and lets the view
// hook its messages. Its own procedure answers the hit test with the
// client area and logs everything else.
class TLoopTestForm : public TComponent, public TFakeForm, public ISimWindowProcHost {
 public:
  TLoopTestForm() : TComponent(nullptr) { FProc = MakeDelegate<&TLoopTestForm::OwnProc>(this); }
  TWndMethod WindowProc() const override { return FProc; }
  void SetWindowProc(TWndMethod Proc) override { FProc = Proc; }
  void Send(TMessage& m) { FProc(m); }
  void OwnProc(TMessage& m) {
    Received.push_back(m.Msg);
    if (m.Msg == WM_NCHITTEST) m.Result = HTCLIENT;
  }
  std::vector<uint32_t> Received;

 private:
  TWndMethod FProc;
};

// A view with plain fields for its window; posted messages wait in a queue
// until Deliver.
class TLoopTestView : public TCustomSimView {
 public:
  explicit TLoopTestView(TLoopTestForm* form) : TLoopTestView(form, form) {}
  TLoopTestView(TComponent* owner, TD3DViewerControl* formControl)
      : TCustomSimView(owner), FFormControl(formControl) {}
  ~TLoopTestView() override { DetachFromLoop(); }
  TD3DViewerControl* ParentControl() const override { return FFormControl; }
  int32_t ClientWidth() const override { return Width; }
  int32_t ClientHeight() const override { return Height; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }
  void Deliver() {
    std::vector<TMessage> q;
    q.swap(Queue);
    for (TMessage& m : q) WndProc(m);
  }

  int32_t Width = 800, Height = 600;
  // The client area's top-left corner on the screen.
  int32_t ScreenLeft = 0, ScreenTop = 0;
  int Focused = 0;
  std::vector<TMessage> Queue;

 protected:
  void SetFocus() override { ++Focused; }
  void PostMessage(const TMessage& m) override { Queue.push_back(m); }
  void ScreenToClient(int32_t& x, int32_t& y) const override {
    x -= ScreenLeft;
    y -= ScreenTop;
  }

 private:
  TD3DViewerControl* FFormControl;
};

// A desktop that logs its calls; its forms are the handles in Controls.
class TLogDesktop : public ID2DDesktop {
 public:
  explicit TLogDesktop(std::vector<std::string>* log) : Log(log) { Log->push_back("create"); }
  ~TLogDesktop() override { Log->push_back("free"); }
  void CreateDeviceObjects() override { Log->push_back("create-device-objects"); }
  void ReleaseDeviceObjects() override { Log->push_back("release-device-objects"); }
  void PreSimulate() override { Log->push_back("pre-simulate"); }
  void Simulate(const TSimInfo&) override { Log->push_back("simulate"); }
  void StartSimulation(const TSimInfo&) override { Log->push_back("start-simulation"); }
  void StopSimulation() override { Log->push_back("stop-simulation"); }
  void StartSound() override { Log->push_back("start-sound"); }
  void StopSound() override { Log->push_back("stop-sound"); }
  void Render() override { Log->push_back("render"); }
  void SetBounds(int32_t l, int32_t t, int32_t w, int32_t h) override {
    Log->push_back("bounds " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
                   std::to_string(h));
  }
  void KeyMessage(TMessage& m) override { Log->push_back("key " + std::to_string(m.Msg)); }
  void MouseMessage(TMessage& m) override {
    Log->push_back("mouse " + std::to_string(m.Msg));
    Points.push_back({LParamX(m.LParam), LParamY(m.LParam)});
  }
  bool NCHitTest(TMessage& m, bool asForm) override {
    Log->push_back(asForm ? "hittest form" : "hittest view");
    if (!CaptionHit) return false;
    m.Result = HTCAPTION;
    return true;
  }
  bool FreeForm(TD2DFormHandle handle) override {
    auto it = std::find(Controls.begin(), Controls.end(), handle);
    if (it == Controls.end()) {
      Log->push_back("free-form refused");
      return false;
    }
    Controls.erase(it);
    Log->push_back("free-form");
    return true;
  }

  std::vector<std::string>* Log;
  // The points of the mouse messages, as the desktop got them.
  std::vector<std::pair<int32_t, int32_t>> Points;
  bool CaptionHit = false;
  std::vector<TD2DFormHandle> Controls;
};

// Makes TLogDesktops for the duration of a test; Last is the newest.
class TLogDesktopFactory {
 public:
  TLogDesktopFactory() {
    SetD2DDesktopFactory([this](TDirect3D*, TDirectInput*, TDirectSound*, TCustomSimView*) {
      auto d = std::make_unique<TLogDesktop>(&Log);
      Last = d.get();
      return std::unique_ptr<ID2DDesktop>(std::move(d));
    });
  }
  ~TLogDesktopFactory() { SetD2DDesktopFactory(nullptr); }
  std::vector<std::string> Log;
  TLogDesktop* Last = nullptr;
};

// A counter with 2^20 ticks per second, so that steps such as 0.0625 s
// are whole tick counts and exact in binary.
struct TManualCounter {
  static constexpr int64_t kFrequency = int64_t(1) << 20;
  int64_t Now = 1'000'000;
  void Advance(double seconds) { Now += int64_t(seconds * double(kFrequency)); }
  TLoopCounter Counter() {
    return {[this] { return Now; }, kFrequency};
  }
};
