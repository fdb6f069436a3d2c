// TD2DComponent: the node of the overlay tree (the 2D windows and widgets
// drawn on top of the 3D scene). It knows its parent and children, keeps the
// three device wrappers it was built with, and takes part in the tree-wide
// passes: device objects, sound, simulation start/stop and the per-frame
// pre-simulate and simulate steps. It draws nothing itself.
//
// Invariants: a node is in its parent's Children exactly when Parent names
// that parent. While attached, none of the three state flags is set unless
// the parent's is too: insertion gives the child the parent's states,
// removal takes all three away.
//
// Destruction and virtual calls: the teardown (simulation, device objects
// and sound stopped, children freed last first, the parent left) runs in
// DestroyTree(). Every class that overrides a virtual operation below calls
// DestroyTree() first in its own destructor, so the teardown still reaches
// its overrides; later calls find nothing left to do. From its start the
// node holds dsDestroying, and whoever the node leaves (its parent, the
// desktop) forgets it without calling it back.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine3d/scenegraph/siminfo.h"
#include "foundation/fast_list.h"
#include "foundation/notify_objects.h"

class TDirect3D;
class TDirectInput;
class TDirectSound;

// D2DState bits.
enum TD2DStateFlag : uint8_t {
  dsDeviceObjects = 1,  // the node's device objects exist
  dsSound = 2,          // its sound is started
  dsSimulating = 4,     // it takes part in the simulation
  // Its teardown has begun: its children may be freed already while its
  // own fields still name them, so nothing calls its overrides any more.
  dsDestroying = 8,
};

class TD2DComponent : public TNotifyObject {
  KV_CLASS(TD2DComponent, TNotifyObject)
 public:
  TD2DComponent(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DComponent() override;
  TD2DComponent(const TD2DComponent&) = delete;
  TD2DComponent& operator=(const TD2DComponent&) = delete;

  // Null when there are no children or Index is outside 0..count-1.
  TD2DComponent* GetChild(int32_t Index) const noexcept;
  int32_t ChildCount() const noexcept { return FChildren ? FChildren->Count() : 0; }
  TD2DComponent* Parent() const noexcept { return FParent; }
  uint8_t D2DState() const noexcept { return FD2DState; }
  bool HasState(TD2DStateFlag flag) const noexcept { return (FD2DState & flag) != 0; }
  TDirect3D* Direct3D() const noexcept { return FDirect3D; }
  TDirectInput* DirectInput() const noexcept { return FDirectInput; }
  TDirectSound* DirectSound() const noexcept { return FDirectSound; }
  bool IsAncestorOf(const TD2DComponent* Node) const noexcept;

  // Tree passes. A node whose flag does not allow the pass skips its whole
  // subtree.
  void CreateDeviceObjectsTree();
  void ReleaseDeviceObjectsTree();
  void ResetDeviceObjects();
  void StartSoundTree();
  void StopSoundTree();
  void StartSimulationTree(const TSimInfo& SimInfo);
  void StopSimulationTree();
  void RestartSimulationTree(const TSimInfo& SimInfo);
  void PreSimulateTree();
  void SimulateTree(const TSimInfo& SimInfo);

  // Nothing when NewParent is the current parent; otherwise RemoveChild on
  // the old parent, then InsertChild on the new one.
  virtual void SetParent(TD2DComponent* NewParent);
  // A node with a parent asks it; a root answers 72 zero bytes.
  virtual void GetSimInfo(TSimInfo& SimInfo);

 protected:
  virtual void ReleaseDeviceObjects() {}
  virtual void CreateDeviceObjects() {}
  virtual void Simulate(const TSimInfo&) {}
  virtual void StartSimulation(const TSimInfo&) {}
  virtual void StopSimulation() {}
  virtual void PreSimulate() {}
  virtual void StopSound() {}
  virtual void StartSound() {}
  virtual void InsertChild(TD2DComponent* Child);
  virtual void RemoveChild(TD2DComponent* Child);

  // See the class comment.
  void DestroyTree();

 private:
  TFastList* FChildren = nullptr;
  TDirect3D* FDirect3D;
  TDirectInput* FDirectInput;
  TDirectSound* FDirectSound;
  uint8_t FD2DState = 0;
  TD2DComponent* FParent = nullptr;
};
