/*
 * Passes a boat pointer down a tree of boat frames. Inserting a part hands it this frame's boat
 * and lists it, removing a part undoes both, and SetBoat repeats a change through the listed
 * children. Replay queries travel the other way, from parent to parent, until an override answers
 * or the chain ends.
 */
#include "boat/boat_frame.h"

KV_IMPLEMENT_CLASS(TBoatFrame, TD3DFrame)

TBoatFrame::TBoatFrame(TComponent* AOwner) : TD3DFrame(AOwner) {}

TBoatFrame::~TBoatFrame() {
  DestroyTree();
  delete FBoatChildren;
  FBoatChildren = nullptr;
}

TReplayChannels* TBoatFrame::GetReplayChannels() {
  if (auto* parent = DynamicCast<TBoatFrame>(Parent())) return parent->GetReplayChannels();
  return nullptr;
}

double TBoatFrame::GetReplayStartTime() {
  if (auto* parent = DynamicCast<TBoatFrame>(Parent())) return parent->GetReplayStartTime();
  return 0;
}

void TBoatFrame::SetBoat(TBoat* Value) {
  if (Value == FBoat) return;
  if (FBoat) BoatUnassigning();
  FBoat = Value;
  if (FBoat) BoatAssigned();
  for (int32_t i = GetBoatChildCount() - 1; i >= 0; --i) GetBoatChild(i)->SetBoat(Value);
}

void TBoatFrame::InsertDXComponent(TDXComponent* Child) {
  auto* part = Child && Child->Parent() != this ? DynamicCast<TBoatFrame>(Child) : nullptr;
  // The subtree learns its boat before it is attached, while its Parent is
  // still unset, so that parts started by the insertion already see it.
  if (part) {
    part->SetBoat(FBoat);
    ListAdd(FBoatChildren, part);
  }
  try {
    TD3DFrame::InsertDXComponent(Child);
  } catch (...) {
    // Undone only when the base insertion did not attach the child; one that is attached despite
    // the exception keeps its boat and its list entry.
    if (part && Child->Parent() != this) {
      ListRemove(FBoatChildren, part);
      part->SetBoat(nullptr);
    }
    throw;
  }
}

void TBoatFrame::RemoveDXComponent(TDXComponent* Child) {
  if (auto* part = Child && Child->Parent() == this ? DynamicCast<TBoatFrame>(Child) : nullptr) {
    part->SetBoat(nullptr);
    ListRemove(FBoatChildren, part);
  }
  TD3DFrame::RemoveDXComponent(Child);
}
