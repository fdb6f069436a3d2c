/*
 * Keeps the overlay tree's links and carries every tree-wide pass through it. Each pass tests a
 * state flag on the node, calls the node's own hook and recurses into the children, so a flag that
 * is already right ends the walk for the whole subtree. Parent changes go through SetParent, which
 * has the old parent's RemoveChild take the states away and the new parent's InsertChild hand its
 * own down. Teardown reuses the same stop and release passes before it frees the children. The
 * order of hooks differs between passes, and subclasses may depend on it.
 */
#include "overlaygui/d2d_component.h"

#include <cstring>
#include <vector>

KV_IMPLEMENT_CLASS(TD2DComponent, TNotifyObject)

TD2DComponent::TD2DComponent(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : FDirect3D(Direct3D), FDirectInput(DirectInput), FDirectSound(DirectSound) {}

TD2DComponent::~TD2DComponent() { DestroyTree(); }

// The three stop passes run over the whole subtree before the first child is freed, so every hook
// still finds its parent and siblings alive.
void TD2DComponent::DestroyTree() {
  FD2DState |= dsDestroying;
  StopSimulationTree();
  ReleaseDeviceObjectsTree();
  StopSoundTree();
  // Deleting a child makes it call SetParent(nullptr), which takes it out of this list. The loop
  // ends only when FChildren becomes null, so it relies on the list helpers dropping the list
  // together with its last entry.
  while (FChildren) {
    TD2DComponent* last = FChildren->Get<TD2DComponent>(FChildren->Count() - 1);
    delete last;
    // A child leaves the list while it is destroyed; this guards the loop
    // against a subclass that broke that rule.
    if (FChildren && FChildren->Count() > 0 && FChildren->Get<TD2DComponent>(FChildren->Count() - 1) == last)
      ListDelete(FChildren, FChildren->Count() - 1);
  }
  SetParent(nullptr);
}

TD2DComponent* TD2DComponent::GetChild(int32_t Index) const noexcept {
  if (!FChildren || Index < 0 || Index >= FChildren->Count()) return nullptr;
  return FChildren->Get<TD2DComponent>(Index);
}

// A node counts as its own ancestor, which is how SetParent also refuses to hang a node below
// itself. A null Node gives false.
bool TD2DComponent::IsAncestorOf(const TD2DComponent* Node) const noexcept {
  for (const TD2DComponent* n = Node; n; n = n->FParent)
    if (n == this) return true;
  return false;
}

void TD2DComponent::CreateDeviceObjectsTree() {
  if (FD2DState & dsDeviceObjects) return;
  // Set before the hook: a child that the hook adds gets its device objects from InsertChild, and
  // the loop below then returns at once for it.
  FD2DState |= dsDeviceObjects;
  CreateDeviceObjects();
  for (int32_t i = 0; i < ChildCount(); ++i) GetChild(i)->CreateDeviceObjectsTree();
}

void TD2DComponent::ReleaseDeviceObjectsTree() {
  if (!(FD2DState & dsDeviceObjects)) return;
  for (int32_t i = ChildCount() - 1; i >= 0; --i) GetChild(i)->ReleaseDeviceObjectsTree();
  ReleaseDeviceObjects();
  // Cleared only after the hook, so ReleaseDeviceObjects still sees the flag set. The sound and
  // simulation stops clear theirs first.
  FD2DState &= uint8_t(~dsDeviceObjects);
}

void TD2DComponent::ResetDeviceObjects() {
  if (!(FD2DState & dsDeviceObjects)) return;
  ReleaseDeviceObjectsTree();
  CreateDeviceObjectsTree();
}

void TD2DComponent::StartSoundTree() {
  if (FD2DState & dsSound) return;
  FD2DState |= dsSound;
  StartSound();
  for (int32_t i = ChildCount() - 1; i >= 0; --i) GetChild(i)->StartSoundTree();
}

void TD2DComponent::StopSoundTree() {
  if (!(FD2DState & dsSound)) return;
  FD2DState &= uint8_t(~dsSound);
  for (int32_t i = ChildCount() - 1; i >= 0; --i) GetChild(i)->StopSoundTree();
  StopSound();
}

void TD2DComponent::StartSimulationTree(const TSimInfo& SimInfo) {
  if (FD2DState & dsSimulating) return;
  FD2DState |= dsSimulating;
  StartSimulation(SimInfo);
  for (int32_t i = 0; i < ChildCount(); ++i) GetChild(i)->StartSimulationTree(SimInfo);
}

void TD2DComponent::StopSimulationTree() {
  if (!(FD2DState & dsSimulating)) return;
  FD2DState &= uint8_t(~dsSimulating);
  StopSimulation();
  for (int32_t i = 0; i < ChildCount(); ++i) GetChild(i)->StopSimulationTree();
}

// Stops and starts each node before going on to its children, with the flag set throughout,
// instead of stopping the whole tree and then starting it.
void TD2DComponent::RestartSimulationTree(const TSimInfo& SimInfo) {
  if (!(FD2DState & dsSimulating)) return;
  StopSimulation();
  StartSimulation(SimInfo);
  for (int32_t i = 0; i < ChildCount(); ++i) GetChild(i)->RestartSimulationTree(SimInfo);
}

void TD2DComponent::PreSimulateTree() {
  if (!(FD2DState & dsSimulating)) return;
  PreSimulate();
  for (int32_t i = ChildCount() - 1; i >= 0; --i) GetChild(i)->PreSimulateTree();
}

void TD2DComponent::SimulateTree(const TSimInfo& SimInfo) {
  if (!(FD2DState & dsSimulating)) return;
  Simulate(SimInfo);
  // Counted after the node's own Simulate, so children added there take part in this pass. Those
  // added by a child's handler wait for the next one.
  const int32_t n = ChildCount();
  if (n == 0) return;
  // The children of the pass's start, each once: a handler may free a
  // sibling or bring one to the front meanwhile, which would shift an
  // index walk past the next one. A child that left the list is passed
  // over (only its address is compared, never read).
  constexpr int32_t Inline = 16;
  TD2DComponent* inlineList[Inline];
  std::vector<TD2DComponent*> heapList;
  TD2DComponent** list = inlineList;
  if (n > Inline) {
    heapList.resize(size_t(n));
    list = heapList.data();
  }
  for (int32_t i = 0; i < n; ++i) list[i] = FChildren->Get<TD2DComponent>(i);
  for (int32_t i = 0; i < n; ++i) {
    // A handler may have removed the last child, which leaves no list to search.
    if (!FChildren) break;
    const int32_t at = FChildren->IndexOf(list[i]);
    if (at >= 0) FChildren->Get<TD2DComponent>(at)->SimulateTree(SimInfo);
  }
}

// The child may arrive with states of its own, so they are taken away first and then set to match
// this node. The link is made before the start hooks run, so they can already use Parent().
// Simulation starts last, when sound and device objects are in place.
void TD2DComponent::InsertChild(TD2DComponent* Child) {
  Child->StopSimulationTree();
  Child->ReleaseDeviceObjectsTree();
  Child->StopSoundTree();
  ListAdd(FChildren, Child);
  Child->FParent = this;
  if (FD2DState & dsSound) Child->StartSoundTree();
  if (FD2DState & dsDeviceObjects) Child->CreateDeviceObjectsTree();
  if (FD2DState & dsSimulating) {
    TSimInfo info;
    GetSimInfo(info);
    Child->StartSimulationTree(info);
  }
}

// StopSimulation runs while the child is still attached; ReleaseDeviceObjects and StopSound run
// after the link is cut and find no parent.
void TD2DComponent::RemoveChild(TD2DComponent* Child) {
  if (Child->FD2DState & dsSimulating) Child->StopSimulationTree();
  ListRemove(FChildren, Child);
  Child->FParent = nullptr;
  Child->ReleaseDeviceObjectsTree();
  Child->StopSoundTree();
}

// Passing null only detaches the node; it is not freed, and the caller has to delete it or attach
// it again.
void TD2DComponent::SetParent(TD2DComponent* NewParent) {
  if (NewParent == FParent) return;
  // A node cannot hang below itself: that would make a cycle no pass ends.
  if (NewParent && IsAncestorOf(NewParent)) return;
  if (FParent) FParent->RemoveChild(this);
  if (NewParent) NewParent->InsertChild(this);
}

void TD2DComponent::GetSimInfo(TSimInfo& SimInfo) {
  if (FParent) {
    FParent->GetSimInfo(SimInfo);
    return;
  }
  // Every byte, padding included: the record is copied whole.
  std::memset(static_cast<void*>(&SimInfo), 0, sizeof SimInfo);
}
