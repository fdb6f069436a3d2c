// TDynamicList: a growable array of fixed-size records, optionally kept
// sorted (with or without duplicates), streamable as the property "Items"
// and reference-counted through IDynamicList.
//
// Item i lies at Items() + i x ItemSize(). Item arguments point to
// ItemSize bytes that are copied in or out. Items are moved, saved and
// loaded as raw bytes, so item records are packed plain data without
// pointers (static_assert their size where a file fixes it). As with the pointer list,
// indices are unchecked: they must lie in 0..Count()-1 (0..Count() for an
// insertion). Subclasses supply the order (Compare, which reads
// Descending) and the per-item component streaming (ReadItem, WriteItem).
//
// Lifetime: a list used through its interfaces (count starting at 0) is
// destroyed by the Release that brings the count back to 0. A list used as
// a plain object is freed by its owner with Free(), which raises
// EInvalidPointer "Reference count not zero." while interface references
// remain and leaves the list alive.
//
// Streamed forms of "Items" (written only when Count >= 1):
//   binary (BinaryStreaming): the SaveToStream block, a 32-bit
//     little-endian Count followed by Count x ItemSize raw bytes;
//   list value otherwise: one WriteItem per item, in index order.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "foundation/interfaces.h"
#include "platform/core/classes.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"

// {6F1D2A90-3C47-4B8E-A5D2-91C7E04B3F16}
inline constexpr TGUID IID_IDynamicList = {0x6F1D2A90, 0x3C47, 0x4B8E,
                                           {0xA5, 0xD2, 0x91, 0xC7, 0xE0, 0x4B, 0x3F, 0x16}};

class IDynamicList : public IInterface {
 public:
  virtual int32_t Add(const void* Item) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Exchange(int32_t Index1, int32_t Index2) = 0;
  virtual void Fill(const void* Item) = 0;
  virtual bool BinarySearch(const void* Item, int32_t& Index) = 0;
  virtual int32_t GetCapacity() = 0;
  virtual int32_t GetCount() = 0;
  virtual void* GetList() = 0;
  virtual bool GetDescending() = 0;
  virtual bool GetAllowDuplicates() = 0;
  virtual int32_t GetItemSize() = 0;
  virtual bool GetSorted() = 0;
  virtual int32_t IndexOf(const void* Item) = 0;
  virtual void Insert(int32_t Index, const void* Item) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void SetCapacity(int32_t N) = 0;
  virtual void SetCount(int32_t N) = 0;
  virtual void SetDescending(bool Value) = 0;
  virtual void SetAllowDuplicates(bool Value) = 0;
  virtual void SetSorted(bool Value) = 0;
  virtual void Sort() = 0;

 protected:
  ~IDynamicList() = default;
};

class TDynamicList : public TPersistent, public virtual IDynamicList {
  KV_CLASS(TDynamicList, TPersistent)
 public:
  // ItemSize must be greater than 0 (EListError otherwise).
  TDynamicList(int32_t ItemSize, bool BinaryStreaming);
  // Fires OnDestroy, then frees the items.
  ~TDynamicList() override;

  // Raises EInvalidPointer "Reference count not zero." while interface
  // references remain.
  void BeforeDestruction();
  // BeforeDestruction, then destroys the list.
  void Free();

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t AddRef() override;
  int32_t Release() override;
  int32_t RefCount() const noexcept { return FRefCount.load(); }

  // Unsorted: appends. Sorted: inserts at the place BinarySearch finds;
  // an equal item present without AllowDuplicates raises EListError
  // "TDynamicList.Add: Duplicate items are not allowed." and changes
  // nothing. Returns the index of the new item.
  int32_t Add(const void* Item) override;
  // SetCount(0), then SetCapacity(0).
  void Clear() override;
  // Moves the following items down; the capacity stays.
  void Delete(int32_t Index) override;
  void Exchange(int32_t Index1, int32_t Index2) override { ExchangeItems(Index1, Index2); }
  // Every item becomes a copy of Item.
  void Fill(const void* Item) override;
  // Bisection: true when an equal item was met, Index at it; otherwise
  // Index is the insertion point that keeps the order. With duplicates the
  // found item is the first equal one the bisection meets, not necessarily
  // the lowest.
  bool BinarySearch(const void* Item, int32_t& Index) override;
  int32_t GetCapacity() override { return FCapacity; }
  int32_t GetCount() override { return FCount; }
  void* GetList() override { return FItems; }
  bool GetDescending() override { return FDescending; }
  bool GetAllowDuplicates() override { return FAllowDuplicates; }
  int32_t GetItemSize() override { return FItemSize; }
  bool GetSorted() override { return FSorted; }
  // Sorted: BinarySearch's index or -1; otherwise the first item from 0 up
  // with Compare = 0, or -1.
  int32_t IndexOf(const void* Item) override;
  // InsertItem regardless of Sorted.
  void Insert(int32_t Index, const void* Item) override { InsertItem(Index, Item); }
  // Replaces the items with a SaveToStream block and sorts them when
  // Sorted. A short or corrupt block raises EReadError "Stream read error"
  // and leaves the list as it was.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Raises EListError "TDynamicList.SetCapacity: The maximum size of the
  // list has been reached." above 2147483647 div ItemSize - 1, and
  // "List capacity out of bounds (N)" below Count; the capacity is then
  // unchanged.
  void SetCapacity(int32_t N) override;
  // Zero-fills items from the old Count up to N.
  void SetCount(int32_t N) override;
  // Re-sorts in the new order when Sorted.
  void SetDescending(bool Value) override;
  // Items already present are not checked.
  void SetAllowDuplicates(bool Value) override { FAllowDuplicates = Value; }
  // Switching on sorts the items first.
  void SetSorted(bool Value) override;
  // Quicksorts unless the list is flagged Sorted (then taken to be in
  // order).
  void Sort() override;

  // Copies the items of a TDynamicList of the same ItemSize; flags and
  // OnDestroy stay. Other sources go to TPersistent (EConvertError).
  void Assign(TPersistent* Source) override;
  // Negative, zero or positive as Item1 comes before, equals or comes
  // after Item2. The base class raises EListError "TDynamicList.Compare:
  // <class> does not support sorting."
  virtual int32_t Compare(const void* Item1, const void* Item2);

  int32_t Count() const noexcept { return FCount; }
  int32_t Capacity() const noexcept { return FCapacity; }
  int32_t ItemSize() const noexcept { return FItemSize; }
  bool Sorted() const noexcept { return FSorted; }
  bool AllowDuplicates() const noexcept { return FAllowDuplicates; }
  bool Descending() const noexcept { return FDescending; }
  bool BinaryStreaming() const noexcept { return FBinaryStreaming; }
  uint8_t* Items() const noexcept { return FItems; }
  void* Item(int32_t Index) const noexcept { return FItems + static_cast<size_t>(Index) * FItemSize; }

  // Fired with the list as sender at the start of destruction.
  TNotifyEvent OnDestroy;

 protected:
  void DefineProperties(TFiler& Filer) override;
  // Swaps two items.
  virtual void ExchangeItems(int32_t Index1, int32_t Index2);
  // Grows when full, moves Index..Count-1 up by one item and copies Item
  // to Index. Item may point into the list itself.
  virtual void InsertItem(int32_t Index, const void* Item);
  // One item of the list form of "Items"; empty in the base class.
  virtual void ReadItem(TReader& Reader, void* Item);
  virtual void WriteItem(TWriter& Writer, const void* Item);

  // Quicksorts items L..R with Compare and ExchangeItems.
  void QuickSort(int32_t L, int32_t R);
  // Compare for items that hold one number of type T: by value, ascending
  // or, with Descending, descending.
  template <class T>
  int32_t CompareNumbers(const void* Item1, const void* Item2) const noexcept {
    T a, b;
    std::memcpy(&a, Item1, sizeof a);
    std::memcpy(&b, Item2, sizeof b);
    const int32_t order = a < b ? -1 : a > b ? 1 : 0;
    return FDescending ? -order : order;
  }

 private:
  void Grow();
  void QuickSortRange(int32_t L, int32_t R, uint8_t* Pivot);
  // Count items of ItemSize bytes at Data become the whole list.
  void ReplaceItems(const uint8_t* Data, int32_t NewCount);
  int32_t MaxCapacity() const noexcept;
  void ReadItems(TReader& Reader);
  void WriteItems(TWriter& Writer);

  uint8_t* FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FItemSize;
  bool FSorted = false;
  bool FAllowDuplicates = false;
  bool FDescending = false;
  bool FBinaryStreaming;
  std::atomic<int32_t> FRefCount{0};
};
