// TSimLoop: the non-visual component that drives the simulator. It owns the
// simulation clock, the three device wrappers and the current scene, and
// while it runs performs one whole frame each time the application is idle:
// time, the TSimInfo record, input, the simulation of the scene tree and of
// the overlay desktop, 3D sound, the frame event and the render.
//
// The loop is free of any window toolkit: it reaches the application's idle
// event through ISimIdleHost and its form as the first TD3DViewerForm of
// its owner chain; the view it renders into is a TCustomSimView.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/loop/loop_clock.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/direct_sound.h"
#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/core/typinfo.h"

class TCustomSimView;
class TSimLoop;

// The application's idle event: Done (true on entry) false asks to be
// called again as soon as the event queue is empty.
using TSimIdleEvent = TDelegate<void(TObject* Sender, bool& Done)>;

// The application object as the loop needs it. Its idle handler must not
// be re-entered from a modal loop that a frame opens (an error box), and an
// exception that leaves the handler goes to the application's exception
// handler.
class ISimIdleHost {
 public:
  virtual ~ISimIdleHost() = default;
  // Replaces the idle handler (empty: none).
  virtual void SetIdleHandler(TSimIdleEvent Handler) = 0;
};

// The process's idle host, which the window code registers; null before.
void SetSimIdleHost(ISimIdleHost* Host);
ISimIdleHost* SimIdleHost();

using TSimNotifyEvent = TDelegate<void(TObject* Sender, const TSimInfo& SimInfo)>;

// Where the last frame's time went, in seconds of the steady clock, for
// profiling: the simulation (input, the scene tree, the desktop, sound and
// the frame event), the drawing of the scene and of the overlay, and the
// rest of the device's frame (begin, clear, fade, end and the buffer swap).
// A software renderer rasterises at the swap, so much of its drawing shows
// up under Present. 24 bytes; zero until the first frame.
struct TSimFrameTimes {
  double Simulate = 0;
  double Render = 0;
  double Present = 0;
};

enum class TSceneType : uint8_t { stNone, stScene, stExtScene };
using enum TSceneType;
KV_DECLARE_ENUM_INFO(TSceneType)

class TSimLoop : public TComponent {
  KV_CLASS(TSimLoop, TComponent)
 public:
  // Raises ESimError "TSimLoop.Create: Form not found." without a form in
  // the owner chain.
  explicit TSimLoop(TComponent* AOwner);
  ~TSimLoop() override;

  void Start();
  void Stop();
  // Takes ownership; the old scene is stopped, detached and freed.
  void SetScene(TScene* Value);
  TScene* Scene() const noexcept { return FScene; }
  void SetViewer(TCustomSimView* Value);
  TCustomSimView* Viewer() const noexcept { return FViewer; }
  // Copies the current record; true while running.
  bool GetSimInfo(TSimInfo& SimInfo) const noexcept;
  const TSimInfo& SimInfo() const noexcept { return FSimInfo; }
  bool Running() const noexcept { return FRunning; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // One frame; always sets Done to false.
  void Idle(TObject* Sender, bool& Done);
  // The time of the last frame that Idle ran.
  const TSimFrameTimes& LastFrameTimes() const noexcept { return FFrameTimes; }

  TDirect3D* Direct3D() const noexcept { return FDirect3D.get(); }
  TDirectInput* DirectInput() const noexcept { return FDirectInput.get(); }
  TDirectSound* DirectSound() const noexcept { return FDirectSound.get(); }
  ISimLoopClock& Clock() const noexcept { return *FClock; }
  // Replaces the clock while stopped (the environment hands in its own).
  void SetClock(std::unique_ptr<ISimLoopClock> Clock);
  TD3DViewerForm* Form() const noexcept { return FForm; }
  TSceneType SceneType() const noexcept { return FSceneType; }
  void SetSceneType(TSceneType Value) noexcept { FSceneType = Value; }
  // The idle host this loop installs itself into; the process's one by
  // default.
  void SetIdleHost(ISimIdleHost* Host) noexcept { FIdleHost = Host; }

  TSimNotifyEvent OnSimCalculate;
  TSimNotifyEvent OnSimStart;
  TNotifyEvent OnSimStop;
  // Called with each new scene before it gets the devices: the environment
  // hands its root scene the clock here.
  TDelegate<void(TSimLoop* Sender, TScene* Scene)> OnSceneAttach;

 private:
  void Step();
  void MeasureTime();
  bool SoundOn() const;
  // Device and sound handlers.
  void DeviceRestored(TObject* Sender);
  void DeviceInvalidated(TObject* Sender);
  void Render3D(TObject* Sender);
  void Render2D(TObject* Sender);
  void RenderFadeIn(TObject* Sender, uint8_t Alpha, uint32_t UserData);
  void SoundStarted(TObject* Sender);
  void SoundStopped(TObject* Sender);

  TD3DViewerForm* FForm = nullptr;
  std::unique_ptr<ISimLoopClock> FClock;
  std::unique_ptr<TDirect3D> FDirect3D;
  std::unique_ptr<TDirectInput> FDirectInput;
  std::unique_ptr<TDirectSound> FDirectSound;
  TScene* FScene = nullptr;
  TCustomSimView* FViewer = nullptr;
  TSceneType FSceneType = stNone;
  ISimIdleHost* FIdleHost = nullptr;
  TSimInfo FSimInfo{};
  bool FRunning = false;
  int64_t FPrevCounter = 0;
  int64_t FCurrentCounter = 0;
  // Frame-rate accumulator.
  int32_t FFrameCount = 0;
  float FFrameTime = 0;
  TSimFrameTimes FFrameTimes;
};
