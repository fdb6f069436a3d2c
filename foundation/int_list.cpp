/*
 * Supplies the integer list's item ordering and its item-by-item streaming, with items handled
 * through untyped pointers.
 */
#include "foundation/int_list.h"

#include <cstring>

#include "platform/core/filer.h"

KV_IMPLEMENT_CLASS(TIntList, TDynamicList)

int32_t TIntList::Compare(const void* Item1, const void* Item2) {
  return CompareNumbers<int32_t>(Item1, Item2);
}

void TIntList::ReadItem(TReader& Reader, void* Item) {
  int32_t value = Reader.ReadInteger();
  // Copying the bytes makes no demand on the alignment of Item.
  std::memcpy(Item, &value, sizeof value);
}

void TIntList::WriteItem(TWriter& Writer, const void* Item) {
  int32_t value;
  std::memcpy(&value, Item, sizeof value);
  Writer.WriteInteger(value);
}
