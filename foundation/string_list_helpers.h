// The field helper for a string list that carries objects: the counterpart
// of ListFreeAll for TStrings.
#pragma once

#include <type_traits>

#include "platform/core/stringlist.h"

// Nothing when nil; frees each line's object from the last line to the
// first, then the string list, and leaves the field nil. Each object is
// detached from its line before it is freed, so a destructor that looks at
// the list sees no freed object.
template <class S>
void FreeStringsObjects(S*& Strings) {
  static_assert(std::is_base_of_v<TStrings, S>, "a string list field");
  if (!Strings) return;
  S* strings = Strings;
  for (int i = strings->Count() - 1; i >= 0; --i) {
    TObject* object = strings->Objects(i);
    if (!object) continue;
    strings->PutObject(i, nullptr);
    delete object;
  }
  Strings = nullptr;
  delete strings;
}
