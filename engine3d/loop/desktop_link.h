// What the simulation loop and the view use of the overlay desktop: the
// root of the 2D overlay that the view owns and the tree operations of its
// components. The overlay toolkit sits above the engine and provides the
// desktop through the factory it registers; without one, a view has no
// desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine3d/loop/window_messages.h"
#include "engine3d/scenegraph/siminfo.h"

class TDirect3D;
class TDirectInput;
class TDirectSound;
class TCustomSimView;

class ID2DDesktop {
 public:
  virtual ~ID2DDesktop() = default;
  // The tree operations; each acts only on nodes not yet in the target
  // state (create-device-objects on nodes without them, and so on).
  virtual void CreateDeviceObjects() = 0;
  virtual void ReleaseDeviceObjects() = 0;
  virtual void PreSimulate() = 0;
  virtual void Simulate(const TSimInfo& SimInfo) = 0;
  virtual void StartSimulation(const TSimInfo& SimInfo) = 0;
  virtual void StopSimulation() = 0;
  virtual void StartSound() = 0;
  virtual void StopSound() = 0;
  // Draws the top-level controls, then resets the viewport to the whole
  // back buffer.
  virtual void Render() = 0;
  virtual void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;
  // Key messages (256..264) to the pop-up or active form.
  virtual void KeyMessage(TMessage& Message) = 0;
  // Mouse messages (512..522 and the mouse-leave message).
  virtual void MouseMessage(TMessage& Message) = 0;
  // Sets Message.Result (HTCAPTION over a caption bar or a transparent
  // area) and answers whether it handled the hit test.
  virtual bool NCHitTest(TMessage& Message, bool AsForm) = 0;
  // Frees the form named by Handle wherever it lies in this desktop's
  // tree; answers whether it found it. A handle of a form already freed or
  // of another desktop finds nothing and changes nothing.
  virtual bool FreeForm(TD2DFormHandle Handle) = 0;
};

using TD2DDesktopFactory =
    std::function<std::unique_ptr<ID2DDesktop>(TDirect3D*, TDirectInput*, TDirectSound*, TCustomSimView*)>;

// The process's desktop maker (empty until the overlay toolkit sets one).
void SetD2DDesktopFactory(TD2DDesktopFactory Factory);
const TD2DDesktopFactory& D2DDesktopFactory();
