// TDXComponent: the base of everything in the scene graph (3D components,
// frames, scenes, collision spheres, light groups).
//
// Besides the component owner (who frees whom, and how the component is
// streamed) every TDXComponent has a parent and an ordered list of
// children: its place in the tree. The two are independent; a component
// may be owned by one component and be the child of another. Through the
// tree the component receives the simulation loop's three device objects
// and is switched into and out of simulation and sound.
//
// Invariants kept by InsertDXComponent and RemoveDXComponent, the only
// writers of Parent:
// - a component is in its parent's children exactly when its Parent names
//   that parent;
// - a child's three device references equal its parent's;
// - a child simulates when its parent simulates and has sound active when
//   its parent has.
//
// Destruction and virtual calls. The tree is torn down (simulation and
// sound stopped, devices detached, children freed, the parent left) by
// DestroyTree(). Every class that overrides one of the virtual operations
// below calls DestroyTree() first in its own destructor, so that the
// teardown still reaches its overrides; later calls find nothing to do.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/scenegraph/siminfo.h"
#include "foundation/fast_list.h"
#include "platform/core/classes.h"

// Device objects handed down the tree. The tree only stores and passes
// them on; their owners are the device, input and sound layers.
class TDirect3D;
class TDirectInput;
class TDirectSound;

class TDXComponent : public TComponent {
  KV_CLASS(TDXComponent, TComponent)
 public:
  explicit TDXComponent(TComponent* AOwner);
  ~TDXComponent() override;

  // ---- device objects (all do nothing here; descendants override)
  virtual void CreateBuffers() {}
  virtual void CreateStateBlocks() {}
  virtual void LoadTextures() {}
  virtual void ReleaseBuffers() {}
  virtual void ReleaseStateBlocks() {}
  virtual void ReleaseTextures() {}

  // ---- simulation and sound hooks (do nothing here)
  // Per-frame step (the non-physics update).
  virtual void Simulate(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void StartSimulation(const TSimInfo& SimInfo) { (void)SimInfo; }
  virtual void StopSimulation() {}
  // Per-frame hook before the simulate pass.
  virtual void PreSimulate() {}
  virtual void StopSound() {}
  virtual void StartSound() {}

  // ---- tree
  // A component joined or left the subtree; the base passes it on to the
  // parent (a root does nothing).
  virtual void DescendantInserted(TDXComponent* Component);
  virtual void DescendantRemoved(TDXComponent* Component);
  // Makes Child a child of this component, in the eight steps of the
  // insertion (stop, detach, reattach, start, announce). Child must not
  // have a parent; SetParent is the way to move a component.
  virtual void InsertDXComponent(TDXComponent* Child);
  // Takes Child out of this component's children; nothing when Child is
  // not a child of this component.
  virtual void RemoveDXComponent(TDXComponent* Child);
  // Leaves the old parent (if any) and joins the new one (if any) when the
  // parent changes. A parent that lies inside this component's own subtree
  // is refused (EComponentError), since it would cut the subtree loose, and
  // so is one whose ValidateChild refuses the component; either way before
  // the old parent is left.
  virtual void SetParent(TDXComponent* NewParent);
  // Raises EComponentError when Child may not become a child of this
  // component; every child is accepted here.
  virtual void ValidateChild(TDXComponent* Child) { (void)Child; }
  // The current simulation record: the parent's answer; a root without
  // parent answers an all-zero record.
  virtual void GetSimInfo(TSimInfo& SimInfo);

  // ---- devices handed down the tree
  // Nothing for the current value. Otherwise releases the device objects
  // of the old device (state blocks, buffers, textures), stores the value,
  // creates those of the new one (textures, buffers, state blocks: a state
  // block may record texture and buffer bindings), then hands the value to
  // every child, last to first.
  virtual void SetDirect3D(TDirect3D* Value);
  // Store a changed value and hand it to every child, last to first.
  virtual void SetDirectInput(TDirectInput* Value);
  virtual void SetDirectSound(TDirectSound* Value);
  // Recomputes values derived from published properties; called after
  // loading and when simulation starts.
  virtual void UpdateDerivedParams() {}

  // ---- component-model overrides
  // For a source of exactly this class: frees this component's children,
  // then recreates every child of the source (same class, owner this
  // component's owner or, without one, this component), assigns it and
  // makes it a child. Other sources go to the standard assign.
  void Assign(TPersistent* Source) override;
  // Children owned by Root, first to last: a tree is written as nested
  // objects.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  // SetParent for a TDXComponent; anything else is ignored.
  void SetParentComponent(TComponent* Value) override;
  // Accepts identifiers and also the node names of 3D model files
  // (printable, no blanks, quotes, braces, brackets, backslash, '#', ',' or
  // '.', not starting with a digit, '+' or '-'), so that frames can carry
  // the names their files give them. Duplicates within the owner are
  // refused as for any component.
  void SetName(const std::string& NewName) override;

  // ---- access
  TDXComponent* Parent() const noexcept { return FParent; }
  TDirect3D* Direct3D() const noexcept { return FDirect3D; }
  TDirectInput* DirectInput() const noexcept { return FDirectInput; }
  TDirectSound* DirectSound() const noexcept { return FDirectSound; }
  bool Simulating() const noexcept { return (FFlags & kSimulatingFlag) != 0; }
  bool SoundActive() const noexcept { return (FFlags & kSoundFlag) != 0; }
  // Number of children; 0 without a list.
  int32_t GetChildCount() const noexcept { return FChildren ? FChildren->Count() : 0; }
  // Unchecked: Index must lie in 0..GetChildCount()-1.
  TDXComponent* GetChild(int32_t Index) const noexcept { return FChildren->Get<TDXComponent>(Index); }
  // Index of Child among the children, -1 when it is none of them.
  int32_t IndexOfChild(const TDXComponent* Child) const noexcept {
    return FChildren ? FChildren->IndexOf(Child) : -1;
  }
  // True when Component is this component or lies below it.
  bool IsAncestorOf(const TDXComponent* Component) const noexcept;
  // Moves Child (a child of this component) to Index clamped to
  // 0..count-1; nothing else happens (no notification). Nothing for a
  // component that is not a child.
  void SetChildIndex(TDXComponent* Child, int32_t Index);

  // ---- tree walks (orders are behaviour; see the .cpp)
  void SimulateTree(const TSimInfo& SimInfo);
  void PreSimulateTree();
  void StartSimulationTree(const TSimInfo& SimInfo);
  void StopSimulationTree();
  void RestartSimulation(const TSimInfo& SimInfo);
  void StartSoundTree();
  void StopSoundTree();

  // Reloads the textures (release, then load) when a Direct3D is set.
  void ResetDevice();

  // Names Component with BaseName, or BaseName followed by the first of
  // 1, 2, 3, ... that is free. A name is free when Owner's FindComponent
  // finds nothing of that name, or, without Owner, when Component's own
  // FindComponent finds nothing.
  static void UniqueName(const std::string& BaseName, TComponent* Component, TComponent* Owner);

 protected:
  // The teardown of the tree part of the component; see the file comment.
  void DestroyTree();

 private:
  static constexpr uint8_t kSoundFlag = 1;
  static constexpr uint8_t kSimulatingFlag = 2;

  // The children in tree order; nil while there are none.
  TFastList* FChildren = nullptr;
  TDirect3D* FDirect3D = nullptr;
  TDirectInput* FDirectInput = nullptr;
  TDirectSound* FDirectSound = nullptr;
  // Bit 0 sound active, bit 1 simulating.
  uint8_t FFlags = 0;
  TDXComponent* FParent = nullptr;

  void AnnounceInsertedSubtree(TDXComponent* Top);
  void AnnounceRemovedSubtree(TDXComponent* Top);
};

// True for an identifier or a node name of a 3D model file (see
// TDXComponent::SetName).
bool IsValidFrameName(std::string_view Name) noexcept;

// Makes a component of the class of Source through its virtual
// constructor, with the given owner; raises EComponentError for a class
// without one.
TDXComponent* CreateDXComponentLike(const TDXComponent& Source, TComponent* Owner);
