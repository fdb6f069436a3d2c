// TMethodList: a growable array of method pointers for multicast events,
// and the helpers that keep such a list in an object's field.
//
// An entry is a TDelegate (object and member function); two entries are the
// same when both name the same member function of the same object. The list
// follows TFastList: no virtual operations, unchecked indices (0..Count()-1),
// searches from the last entry down, and a field managed by the helpers is
// nil exactly while the list is empty.
//
//   TMethodList<void(TObject*)>* FOnChangeList = nullptr;
//   MethodListAdd(FOnChangeList, MakeDelegate<&TForm::Changed>(form));
//   if (FOnChangeList) for (auto& handler : *FOnChangeList) handler(this);
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/core/list_growth.h"

template <class Sig>
class TMethodList final {
 public:
  using TMethod = TDelegate<Sig>;
  // Entries are moved as raw bytes when the storage grows.
  static_assert(std::is_trivially_copyable_v<TMethod>);

  TMethodList() = default;
  TMethodList(const TMethodList&) = delete;
  TMethodList& operator=(const TMethodList&) = delete;
  ~TMethodList() { Clear(); }

  // Appends; returns the index of the new entry.
  int32_t Add(const TMethod& Method) {
    if (FCount == FCapacity) {
      int32_t next = GrowCapacity(FCapacity);
      if (next <= FCapacity) throw EListError(RtlConsts::SListCapacityError, next);
      SetCapacity(next);
    }
    FItems[FCount] = Method;
    return FCount++;
  }
  // Moves the tail down by one; the capacity stays.
  void Delete(int32_t Index) {
    assert(Index >= 0 && Index < FCount);
    --FCount;
    for (int32_t i = Index; i < FCount; ++i) FItems[i] = FItems[i + 1];
  }
  // The highest index holding Method, -1 when absent.
  int32_t IndexOf(const TMethod& Method) const noexcept {
    for (int32_t i = FCount - 1; i >= 0; --i)
      if (FItems[i] == Method) return i;
    return -1;
  }
  // Reallocates to N entries; N below Count raises EListError.
  void SetCapacity(int32_t N) {
    if (N < FCount) throw EListError(RtlConsts::SListCapacityError, N);
    if (N == FCapacity) return;
    if (N == 0) {
      Clear();
      return;
    }
    void* grown = std::realloc(static_cast<void*>(FItems), static_cast<size_t>(N) * sizeof(TMethod));
    if (!grown) throw EOutOfMemory(RtlConsts::SOutOfMemory);
    FItems = static_cast<TMethod*>(grown);
    FCapacity = N;
  }
  // Raises the capacity to N when needed; new entries are unassigned.
  void SetCount(int32_t N) {
    if (N < 0) throw EListError(RtlConsts::SListCountError, N);
    if (N > FCapacity) SetCapacity(N);
    for (int32_t i = FCount; i < N; ++i) FItems[i] = TMethod();
    FCount = N;
  }
  void Clear() noexcept {
    std::free(static_cast<void*>(FItems));
    FItems = nullptr;
    FCount = 0;
    FCapacity = 0;
  }

  int32_t Count() const noexcept { return FCount; }
  int32_t Capacity() const noexcept { return FCapacity; }
  const TMethod& operator[](int32_t Index) const noexcept {
    assert(Index >= 0 && Index < FCount);
    return FItems[Index];
  }
  const TMethod* begin() const noexcept { return FItems; }
  const TMethod* end() const noexcept { return FItems + FCount; }

 private:
  TMethod* FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// Field helpers, as ListAdd, ListDelete and ListRemove for pointer lists.

template <class Sig>
int32_t MethodListAdd(TMethodList<Sig>*& List, const TDelegate<Sig>& Method) {
  if (List) return List->Add(Method);
  List = new TMethodList<Sig>;
  try {
    return List->Add(Method);
  } catch (...) {
    delete List;
    List = nullptr;
    throw;
  }
}

template <class Sig>
void MethodListDelete(TMethodList<Sig>*& List, int32_t Index) {
  if (!List) return;
  List->Delete(Index);
  if (List->Count() == 0) {
    TMethodList<Sig>* empty = List;
    List = nullptr;
    delete empty;
  }
}

template <class Sig>
int32_t MethodListRemove(TMethodList<Sig>*& List, const TDelegate<Sig>& Method) {
  if (!List) return -1;
  int32_t index = List->IndexOf(Method);
  if (index >= 0) MethodListDelete(List, index);
  return index;
}
