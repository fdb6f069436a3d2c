/*
 * Resizes and shifts the pointer array of TFastList and implements the helpers that keep a list in
 * a field. Insertions into a full list go through Grow, which picks the next size and leaves the
 * allocation to SetCapacity. Among the helpers, insertions pass through InsertCreating and
 * removals through ListDelete, which create and free the list.
 */
#include "foundation/fast_list.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/list_growth.h"

void TFastList::Grow() {
  int32_t next = GrowCapacity(FCapacity);
  // GrowCapacity returns INT32_MAX for INT32_MAX. Without this check SetCapacity would return
  // without doing anything and the caller would write behind the array.
  if (next <= FCapacity) throw EListError(RtlConsts::SListCapacityError, next);
  SetCapacity(next);
}

void TFastList::Insert(int32_t Index, void* Item) {
  assert(Index >= 0 && Index <= FCount);
  if (FCount == FCapacity) Grow();
  if (Index < FCount)
    std::memmove(FItems + Index + 1, FItems + Index, static_cast<size_t>(FCount - Index) * sizeof(void*));
  FItems[Index] = Item;
  ++FCount;
}

void TFastList::Delete(int32_t Index) {
  assert(Index >= 0 && Index < FCount);
  // Lowered first, so that FCount - Index is the number of entries behind the deleted one:
  // Delete(1) on four entries moves two.
  --FCount;
  if (Index < FCount)
    std::memmove(FItems + Index, FItems + Index + 1, static_cast<size_t>(FCount - Index) * sizeof(void*));
}

int32_t TFastList::Remove(const void* Item) {
  int32_t index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

// NewIndex counts in the list without the entry, so it is also the final position: Move(0, 3)
// turns 1, 2, 3, 4 into 2, 3, 4, 1. Delete leaves a free place, so Insert never has to grow here.
void TFastList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  void* item = (*this)[CurIndex];
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TFastList::SetCapacity(int32_t N) {
  // Refuses negative values too, as FCount is never below 0.
  if (N < FCount) throw EListError(RtlConsts::SListCapacityError, N);
  if (N == FCapacity) return;
  // Handled apart because the result of realloc with size 0 depends on the C library.
  if (N == 0) {
    std::free(FItems);
    FItems = nullptr;
    FCapacity = 0;
    return;
  }
  // Kept in a variable of its own: when realloc fails the old block stays valid, and FItems must
  // still point to it.
  void* grown = std::realloc(FItems, static_cast<size_t>(N) * sizeof(void*));
  if (!grown) throw EOutOfMemory(RtlConsts::SOutOfMemory);
  FItems = static_cast<void**>(grown);
  FCapacity = N;
}

void TFastList::SetCount(int32_t N) {
  if (N < 0) throw EListError(RtlConsts::SListCountError, N);
  if (N > FCapacity) SetCapacity(N);
  // Places behind the old count may still hold pointers of deleted entries, so they are cleared
  // before they count as entries again.
  for (int32_t i = FCount; i < N; ++i) FItems[i] = nullptr;
  FCount = N;
}

void TFastList::Clear() noexcept {
  std::free(FItems);
  FItems = nullptr;
  FCount = 0;
  FCapacity = 0;
}

namespace {
// Runs an insertion into List, creating the list first when nil; a list
// created here is freed again when the insertion fails, so the field stays
// nil while empty even after an out-of-memory error.
template <class Op>
int32_t InsertCreating(TFastList*& List, Op op) {
  // A list that already existed is kept when the insertion fails.
  if (List) return op(*List);
  List = new TFastList;
  try {
    return op(*List);
  } catch (...) {
    delete List;
    List = nullptr;
    throw;
  }
}
}  // namespace

int32_t ListAdd(TFastList*& List, void* Item) {
  return InsertCreating(List, [Item](TFastList& list) { return list.Add(Item); });
}

int32_t ListInsert(TFastList*& List, int32_t Index, void* Item) {
  return InsertCreating(List, [Index, Item](TFastList& list) {
    if (Index <= list.Count()) {
      list.Insert(Index, Item);
      return Index;
    }
    return list.Add(Item);
  });
}

int32_t ListRemove(TFastList*& List, const void* Item) {
  if (!List) return -1;
  int32_t index = List->IndexOf(Item);
  if (index >= 0) ListDelete(List, index);
  return index;
}

void ListDelete(TFastList*& List, int32_t Index) {
  if (!List) return;
  List->Delete(Index);
  if (List->Count() == 0) {
    // The field is set to nil before the list is freed, so it never points to a freed list.
    TFastList* empty = List;
    List = nullptr;
    delete empty;
  }
}
