// TIntList: a TDynamicList of 32-bit signed integers, ordered by value
// (ascending, or descending with Descending), streamed as a list of
// integer values.
#pragma once

#include <cstdint>

#include "foundation/dynamic_list.h"

class TIntList : public TDynamicList {
  KV_CLASS(TIntList, TDynamicList)
 public:
  TIntList() : TDynamicList(sizeof(int32_t), false) {}

  int32_t Compare(const void* Item1, const void* Item2) override;

  // Typed forms of Add, Insert and IndexOf.
  int32_t AddValue(int32_t Value) { return Add(&Value); }
  void InsertValue(int32_t Index, int32_t Value) { Insert(Index, &Value); }
  int32_t IndexOfValue(int32_t Value) { return IndexOf(&Value); }

  // The items as an array of Count() integers; valid until the capacity
  // changes.
  int32_t* Values() const noexcept { return reinterpret_cast<int32_t*>(Items()); }
  int32_t GetItem(int32_t Index) const noexcept { return Values()[Index]; }
  void SetItem(int32_t Index, int32_t Value) noexcept { Values()[Index] = Value; }
  int32_t operator[](int32_t Index) const noexcept { return Values()[Index]; }

 protected:
  void ReadItem(TReader& Reader, void* Item) override;
  void WriteItem(TWriter& Writer, const void* Item) override;
};
