// The component tree: insertion and removal steps, device attach order and
// the tree walks. The call orders here are behaviour that frames, boats and
// their parts rely on; keep them in this one place.
#include "engine3d/scenegraph/dx_components.h"

#include <cstring>

#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TDXComponent, TComponent)

TDXComponent::TDXComponent(TComponent* AOwner) : TComponent(AOwner) {}

TDXComponent::~TDXComponent() { DestroyTree(); }

void TDXComponent::DestroyTree() {
  Destroying();
  StopSimulationTree();
  StopSoundTree();
  SetDirect3D(nullptr);
  SetDirectInput(nullptr);
  SetDirectSound(nullptr);
  while (FChildren) {
    TDXComponent* last = FChildren->Get<TDXComponent>(FChildren->Count() - 1);
    delete last;
    // Every child leaves the list while it is destroyed; this only guards
    // the loop against a subclass that broke that rule.
    if (FChildren && FChildren->Count() > 0 && FChildren->Get<TDXComponent>(FChildren->Count() - 1) == last)
      ListDelete(FChildren, FChildren->Count() - 1);
  }
  SetParent(nullptr);
}

// ---------------------------------------------------------------- tree

void TDXComponent::DescendantInserted(TDXComponent* Component) {
  if (FParent) FParent->DescendantInserted(Component);
}

void TDXComponent::DescendantRemoved(TDXComponent* Component) {
  if (FParent) FParent->DescendantRemoved(Component);
}

bool TDXComponent::IsAncestorOf(const TDXComponent* Component) const noexcept {
  for (const TDXComponent* c = Component; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

void TDXComponent::SetParent(TDXComponent* NewParent) {
  if (NewParent == FParent) return;
  if (NewParent && IsAncestorOf(NewParent))
    throw EComponentError("TDXComponent.SetParent: %s cannot become a child of its own subtree.", ClassName());
  if (NewParent) NewParent->ValidateChild(this);
  if (FParent) FParent->RemoveDXComponent(this);
  if (NewParent) NewParent->InsertDXComponent(this);
}

void TDXComponent::SetParentComponent(TComponent* Value) {
  if (auto* parent = DynamicCast<TDXComponent>(Value)) SetParent(parent);
}

void TDXComponent::InsertDXComponent(TDXComponent* Child) {
  if (!Child || Child->FParent == this) return;
  // 1. to 3. The child leaves simulation, its devices and its sound.
  Child->StopSimulationTree();
  Child->SetDirect3D(nullptr);
  Child->SetDirectInput(nullptr);
  Child->StopSoundTree();
  Child->SetDirectSound(nullptr);
  // 4. It joins the children.
  ListAdd(FChildren, Child);
  Child->FParent = this;
  try {
    // 5. Sound first, so that a part's sounds exist when it starts to
    // simulate.
    Child->SetDirectSound(FDirectSound);
    if (SoundActive()) Child->StartSoundTree();
    // 6. Input, then the 3D device.
    Child->SetDirectInput(FDirectInput);
    Child->SetDirect3D(FDirect3D);
    // 7. A running tree starts the newcomer with its own record.
    if (Simulating()) {
      TSimInfo info;
      GetSimInfo(info);
      Child->StartSimulationTree(info);
    }
    // 8. The whole subtree is announced upwards.
    AnnounceInsertedSubtree(Child);
  } catch (...) {
    // A hook failed: the child is taken out again in full (the overrides
    // of the removal undo what those of the insertion did), so that no
    // list holds half an insertion.
    if (Child->FParent == this) {
      try {
        RemoveDXComponent(Child);
      } catch (...) {
        // The first failure is the one reported.
      }
      if (Child->FParent == this) {
        ListRemove(FChildren, Child);
        Child->FParent = nullptr;
      }
    }
    throw;
  }
}

void TDXComponent::AnnounceInsertedSubtree(TDXComponent* Top) {
  // Pre-order, children last to first.
  DescendantInserted(Top);
  for (int32_t i = Top->GetChildCount() - 1; i >= 0; --i) AnnounceInsertedSubtree(Top->GetChild(i));
}

void TDXComponent::RemoveDXComponent(TDXComponent* Child) {
  if (!Child || Child->FParent != this) return;
  // 1.
  if (Child->Simulating()) Child->StopSimulationTree();
  // 2.
  ListRemove(FChildren, Child);
  Child->FParent = nullptr;
  // 3.
  Child->SetDirect3D(nullptr);
  Child->SetDirectInput(nullptr);
  Child->StopSoundTree();
  Child->SetDirectSound(nullptr);
  // 4.
  AnnounceRemovedSubtree(Child);
}

void TDXComponent::AnnounceRemovedSubtree(TDXComponent* Top) {
  // Post-order, children last to first, each subtree before its root.
  for (int32_t i = Top->GetChildCount() - 1; i >= 0; --i) AnnounceRemovedSubtree(Top->GetChild(i));
  DescendantRemoved(Top);
}

void TDXComponent::GetSimInfo(TSimInfo& SimInfo) {
  if (FParent)
    FParent->GetSimInfo(SimInfo);
  else
    SimInfo = TSimInfo{};
}

void TDXComponent::SetChildIndex(TDXComponent* Child, int32_t Index) {
  if (!Child || Child->FParent != this || !FChildren) return;
  const int32_t count = FChildren->Count();
  if (Index < 0) Index = 0;
  if (Index > count - 1) Index = count - 1;
  const int32_t current = FChildren->IndexOf(Child);
  if (current < 0 || current == Index) return;
  FChildren->Delete(current);
  FChildren->Insert(Index, Child);
}

// ---------------------------------------------------------------- devices

void TDXComponent::SetDirect3D(TDirect3D* Value) {
  if (Value == FDirect3D) return;
  if (FDirect3D) {
    ReleaseStateBlocks();
    ReleaseBuffers();
    ReleaseTextures();
  }
  FDirect3D = Value;
  if (FDirect3D) {
    LoadTextures();
    CreateBuffers();
    CreateStateBlocks();
  }
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) GetChild(i)->SetDirect3D(Value);
}

void TDXComponent::SetDirectInput(TDirectInput* Value) {
  if (Value == FDirectInput) return;
  FDirectInput = Value;
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) GetChild(i)->SetDirectInput(Value);
}

void TDXComponent::SetDirectSound(TDirectSound* Value) {
  if (Value == FDirectSound) return;
  FDirectSound = Value;
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) GetChild(i)->SetDirectSound(Value);
}

void TDXComponent::ResetDevice() {
  if (!FDirect3D) return;
  ReleaseTextures();
  LoadTextures();
}

// ---------------------------------------------------------------- walks
//
// A walk does not descend below a component whose condition fails; each
// child checks its own bit. Children are read by index on every step
// because a hook may insert or remove components.

void TDXComponent::SimulateTree(const TSimInfo& SimInfo) {
  if (!Simulating()) return;
  Simulate(SimInfo);
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->SimulateTree(SimInfo);
}

void TDXComponent::PreSimulateTree() {
  if (!Simulating()) return;
  PreSimulate();
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    if (i >= GetChildCount()) continue;
    GetChild(i)->PreSimulateTree();
  }
}

void TDXComponent::StartSimulationTree(const TSimInfo& SimInfo) {
  if (Simulating()) return;
  FFlags |= kSimulatingFlag;
  UpdateDerivedParams();
  StartSimulation(SimInfo);
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->StartSimulationTree(SimInfo);
}

void TDXComponent::StopSimulationTree() {
  if (!Simulating()) return;
  FFlags &= static_cast<uint8_t>(~kSimulatingFlag);
  StopSimulation();
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->StopSimulationTree();
}

void TDXComponent::RestartSimulation(const TSimInfo& SimInfo) {
  if (!Simulating()) return;
  StopSimulation();
  StartSimulation(SimInfo);
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChild(i)->RestartSimulation(SimInfo);
}

void TDXComponent::StartSoundTree() {
  if (SoundActive()) return;
  FFlags |= kSoundFlag;
  StartSound();
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    if (i >= GetChildCount()) continue;
    GetChild(i)->StartSoundTree();
  }
}

void TDXComponent::StopSoundTree() {
  if (!SoundActive()) return;
  FFlags &= static_cast<uint8_t>(~kSoundFlag);
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    if (i >= GetChildCount()) continue;
    GetChild(i)->StopSoundTree();
  }
  StopSound();
}

// ---------------------------------------------------------------- component model

TDXComponent* CreateDXComponentLike(const TDXComponent& Source, TComponent* Owner) {
  const TClassInfo* cls = Source.ClassType();
  TObject* made = cls->Create ? cls->Create(Owner) : nullptr;
  auto* result = DynamicCast<TDXComponent>(made);
  if (!result) {
    delete made;
    throw EComponentError("Cannot create an instance of %s", std::string(cls->Name));
  }
  return result;
}

void TDXComponent::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TDXComponent>(Source);
  if (!source || source->ClassType() != ClassType()) {
    TComponent::Assign(Source);
    return;
  }
  if (source == this) return;
  while (FChildren) delete FChildren->Get<TDXComponent>(FChildren->Count() - 1);
  TComponent* owner = Owner() ? Owner() : this;
  for (int32_t i = 0; i < source->GetChildCount(); ++i) {
    TDXComponent* original = source->GetChild(i);
    TDXComponent* copy = CreateDXComponentLike(*original, owner);
    try {
      copy->Assign(original);
      copy->SetParent(this);
    } catch (...) {
      delete copy;
      throw;
    }
  }
}

void TDXComponent::GetChildren(TGetChildProc Proc, TComponent* Root) {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TDXComponent* child = GetChild(i);
    if (child->Owner() == Root) Proc(child);
  }
}

namespace {
// Characters a node name of a 3D model file may not contain anywhere, and
// those it may not start with (besides these).
bool IsForbiddenNameChar(unsigned char c) noexcept {
  return c <= 0x20 || c == 0x7F || c == '"' || c == '#' || c == '\'' || c == ',' || c == '.' || c == '[' ||
         c == '\\' || c == ']' || c == '{' || c == '}';
}
}  // namespace

bool IsValidFrameName(std::string_view Name) noexcept {
  if (IsValidIdent(Name)) return true;
  if (Name.empty() || Name.size() > 255) return false;
  const auto first = static_cast<unsigned char>(Name[0]);
  if ((first >= '0' && first <= '9') || first == '+' || first == '-') return false;
  for (char c : Name)
    if (IsForbiddenNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

void TDXComponent::SetName(const std::string& NewName) {
  if (NewName == Name()) return;
  if (NewName.empty() || IsValidIdent(NewName) || !IsValidFrameName(NewName)) {
    TComponent::SetName(NewName);
    return;
  }
  if (Owner()) {
    TComponent* other = Owner()->FindComponent(NewName);
    if (other && other != this) throw EComponentError(RtlConsts::SDuplicateName, NewName);
  }
  ChangeName(NewName);
}

void TDXComponent::UniqueName(const std::string& BaseName, TComponent* Component, TComponent* Owner) {
  if (!Component) return;
  TComponent* scope = Owner ? Owner : Component;
  Component->SetName(scope->FirstFreeName(BaseName, Component));
}
