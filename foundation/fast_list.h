// TFastList: the growable array of untyped pointers behind nearly every
// child, link and registry collection, and the helpers that keep such a
// list in an object's field.
//
// The list has no virtual operations and never dereferences or frees its
// entries. Its storage is read directly in inner loops (frame tree walks,
// per-frame lists), so the accessors are inline and unchecked: every index
// must lie in 0..Count()-1 (0..Count() for an insertion). Searches run from
// the last entry down, where recently added entries lie.
//
// A list held in a field through the helpers (ListAdd, ListRemove, ...) is
// nil exactly while it holds no entries: the helpers create it on the first
// insertion and free it, setting the field back to nil, when it becomes
// empty.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

#include "platform/core/object.h"

// Compares two entries: negative, zero or positive as Item1 comes before,
// equals or comes after Item2.
using TListSortCompare = int32_t (*)(void* Item1, void* Item2);

class TFastList final {
 public:
  TFastList() = default;
  TFastList(const TFastList&) = delete;
  TFastList& operator=(const TFastList&) = delete;
  // Frees the storage, never the entries.
  ~TFastList() { Clear(); }

  // Appends; returns the index of the new entry (the old Count).
  int32_t Add(void* Item) {
    if (FCount == FCapacity) Grow();
    FItems[FCount] = Item;
    return FCount++;
  }
  // Moves entries Index..Count-1 up by one and stores Item at Index.
  void Insert(int32_t Index, void* Item);
  // Moves the tail down by one; the capacity stays.
  void Delete(int32_t Index);
  // IndexOf, then Delete when found; the former index or -1.
  int32_t Remove(const void* Item);
  // The highest index holding Item, -1 when absent.
  int32_t IndexOf(const void* Item) const noexcept {
    for (int32_t i = FCount - 1; i >= 0; --i)
      if (FItems[i] == Item) return i;
    return -1;
  }
  void Exchange(int32_t Index1, int32_t Index2) noexcept {
    assert(Index1 >= 0 && Index1 < FCount && Index2 >= 0 && Index2 < FCount);
    std::swap(FItems[Index1], FItems[Index2]);
  }
  // Takes the entry at CurIndex out and inserts it at NewIndex.
  void Move(int32_t CurIndex, int32_t NewIndex);
  // Reallocates to N entries. N below Count raises EListError
  // "List capacity out of bounds (N)".
  void SetCapacity(int32_t N);
  // Raises the capacity to N when needed, fills new entries with nil and
  // sets Count. A negative N raises EListError "List count out of bounds".
  void SetCount(int32_t N);
  // Count and Capacity to 0, storage freed.
  void Clear() noexcept;

  // Sorts with the partition sort of the record lists. Compare is any
  // callable taking two entries and returning a negative, zero or positive
  // integer, TListSortCompare among them. Not stable.
  template <class Compare>
  void Sort(Compare compare) {
    if (FItems && FCount > 1) QuickSort(0, FCount - 1, compare);
  }

  void** Items() const noexcept { return FItems; }
  int32_t Count() const noexcept { return FCount; }
  int32_t Capacity() const noexcept { return FCapacity; }
  void* operator[](int32_t Index) const noexcept {
    assert(Index >= 0 && Index < FCount);
    return FItems[Index];
  }
  // The entry at Index as the pointer type it was stored as.
  template <class T>
  T* Get(int32_t Index) const noexcept {
    return static_cast<T*>((*this)[Index]);
  }
  void** begin() const noexcept { return FItems; }
  void** end() const noexcept { return FItems + FCount; }

 private:
  void Grow();
  template <class Compare>
  void QuickSort(int32_t L, int32_t R, Compare& compare);

  void** FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

template <class Compare>
void TFastList::QuickSort(int32_t L, int32_t R, Compare& compare) {
  // Hoare partition around the middle entry; recursion on the left part,
  // iteration on the right one.
  int32_t I;
  do {
    I = L;
    int32_t J = R;
    void* pivot = FItems[static_cast<int32_t>((static_cast<uint32_t>(L) + static_cast<uint32_t>(R)) >> 1)];
    do {
      while (compare(FItems[I], pivot) < 0) ++I;
      while (compare(FItems[J], pivot) > 0) --J;
      if (I <= J) {
        std::swap(FItems[I], FItems[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(L, J, compare);
    L = I;
  } while (I < R);
}

// Field helpers. List is the field itself, passed by reference.

// Creates the list when nil, then appends; the new index.
int32_t ListAdd(TFastList*& List, void* Item);
// Creates the list when nil. Inserts at Index and returns it when Index is
// at most Count; otherwise appends and returns the new index.
int32_t ListInsert(TFastList*& List, int32_t Index, void* Item);
// -1 when the list is nil or Item absent; otherwise deletes the entry as
// ListDelete does and returns its former index.
int32_t ListRemove(TFastList*& List, const void* Item);
// Nothing when nil; deletes the entry and frees the list, leaving nil, when
// it becomes empty.
void ListDelete(TFastList*& List, int32_t Index);

// Nothing when nil; frees the object at Index, takes its entry out and
// frees the list when it becomes empty. The entry leaves the list before
// the object's destructor runs, so a destructor that removes itself from
// the same list finds nothing to remove. T is the type the entries were
// stored as; it needs a virtual destructor when it is a base class.
template <class T = TObject>
void ListDeleteAndFree(TFastList*& List, int32_t Index) {
  if (!List) return;
  T* item = List->Get<T>(Index);
  List->Delete(Index);
  delete item;
  if (List && List->Count() == 0) {
    TFastList* empty = List;
    List = nullptr;
    delete empty;
  }
}

// Nothing when nil; frees every object from the last to the first, then the
// list, and leaves nil. Each entry leaves the list before its object is
// freed, and the field is read again after every destructor, so destructors
// that take themselves or others out of this list (ListRemove on the same
// field) are safe.
template <class T = TObject>
void ListFreeAll(TFastList*& List) {
  while (List) {
    TFastList* list = List;
    int32_t last = list->Count() - 1;
    if (last < 0) {
      List = nullptr;
      delete list;
      return;
    }
    T* item = list->Get<T>(last);
    list->Delete(last);
    delete item;
  }
}
