#include "foundation/notify_objects.h"

#include <algorithm>

KV_IMPLEMENT_CLASS(TNotifyObject, TObject)

TNotifyObject::~TNotifyObject() {
  // Nothing here changes our own list while it is walked, so every linked
  // object is told exactly once; ListRemove frees the other side's list
  // when our entry was its last one. Should a Notification handler destroy
  // another object linked to us, that object takes itself out of our list
  // (possibly freeing it): the walk re-reads the list after every call.
  for (int32_t i = FLinks ? FLinks->Count() - 1 : -1; i >= 0;) {
    TNotifyObject* linked = FLinks->Get<TNotifyObject>(i);
    linked->Notification(this);
    ListRemove(linked->FLinks, this);
    if (!FLinks) break;
    int32_t at = i < FLinks->Count() && (*FLinks)[i] == linked ? i : FLinks->IndexOf(linked);
    i = (at >= 0 ? at : std::min(i, FLinks->Count())) - 1;
  }
  delete FLinks;
  FLinks = nullptr;
}

void TNotifyObject::Link(TNotifyObject* Other) {
  if (!Other || Other == this) return;
  if (!FLinks || FLinks->IndexOf(Other) < 0) ListAdd(FLinks, Other);
  if (!Other->FLinks || Other->FLinks->IndexOf(this) < 0) ListAdd(Other->FLinks, this);
}

void TNotifyObject::Notification(TNotifyObject*) {}
