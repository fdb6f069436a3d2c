// TNotifyObject: the base of objects that hold references to one another
// and must learn when the other side goes away (input controllers, actions
// and sources, overlay GUI components).
//
// Two objects are linked once, each listed at most once in the other's
// links. When either is destroyed, every object linked to it receives
// Notification(dying object), from the last linked to the first, and the
// link is removed on both sides. There is no unlink operation: links end
// only through destruction.
#pragma once

#include "foundation/fast_list.h"
#include "platform/core/object.h"

class TNotifyObject : public TObject {
  KV_CLASS(TNotifyObject, TObject)
 public:
  TNotifyObject() = default;
  // Tells every linked object, last linked first, and unlinks it.
  ~TNotifyObject() override;

  // Links Self and Other both ways; linking a linked pair changes nothing.
  // A null Other or Self is ignored: an object is never linked to itself.
  void Link(TNotifyObject* Other);

  // The linked objects, nil while there are none.
  const TFastList* Links() const noexcept { return FLinks; }

 protected:
  // Called on every linked object while AObject is being destroyed. By then
  // AObject's own class parts are gone: compare the pointer and drop every
  // reference to it, but do not call it. A handler may free other objects,
  // never the one it runs on.
  virtual void Notification(TNotifyObject* AObject);

 private:
  TFastList* FLinks = nullptr;
};
