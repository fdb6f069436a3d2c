/*
 * Defines the root metaclass, whose null parent ends each ancestry walk.
 */
#include "platform/core/object.h"

const TClassInfo& TObject::StaticClassInfo() noexcept {
  static const TClassInfo info{"TObject", nullptr, nullptr, nullptr};
  return info;
}
