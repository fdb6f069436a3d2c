// The library's growable and sorted containers (the registry's tables, the
// units table's helpers and the chart code use them). They share the growth
// rule of platform/core/list_growth.h: a full array grows by a quarter above
// 64 items, by 16 above 8, else by 4. Setting a capacity below the count
// first cuts the count. Index arguments of operator[] are not checked;
// Delete and the other operations that take an index ignore one outside the
// container.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/errors.h"
#include "platform/core/list_growth.h"

namespace kvlib {

// What a sorted container does when Add finds an equal item.
enum TDuplicates : int { dupInsert = 0, dupReturnExisting = 1, dupError = 2 };

namespace containers_detail {

template <class T>
class TGrowable {
 public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  int Capacity() const noexcept { return FCapacity; }
  T& operator[](int index) noexcept { return FItems[static_cast<size_t>(index)]; }
  const T& operator[](int index) const noexcept { return FItems[static_cast<size_t>(index)]; }

 protected:
  void GrowForOne() {
    if (Count() == FCapacity) Reserve(GrowCapacity(FCapacity));
  }
  void Reserve(int capacity) {
    capacity = std::max(capacity, 0);
    if (capacity < Count()) FItems.resize(static_cast<size_t>(capacity));
    std::vector<T> items;
    items.reserve(static_cast<size_t>(capacity));
    items.assign(FItems.begin(), FItems.end());
    FItems.swap(items);
    FCapacity = capacity;
  }
  std::vector<T> FItems;
  int FCapacity = 0;
};

// Bisection over items kept in order, where order(item) is negative, zero
// or positive for an item below, equal to or above the key: true when an
// equal item exists, index then at the first equal one; otherwise false and
// index at the insertion position.
template <class T, class Order>
bool BisectSorted(const std::vector<T>& items, Order order, int& index) {
  int low = 0, high = static_cast<int>(items.size()) - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = order(items[static_cast<size_t>(mid)]);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = low;
  return found;
}

}  // namespace containers_detail

// 4-byte items (zeroed when SetCount grows the array).
class CDWordArray : public containers_detail::TGrowable<uint32_t> {
 public:
  int Add(uint32_t value) {
    GrowForOne();
    FItems.push_back(value);
    return Count() - 1;
  }
  void SetCapacity(int capacity) { Reserve(capacity); }
  void SetCount(int n) {
    n = std::max(n, 0);
    if (n > FCapacity) Reserve(n);
    FItems.resize(static_cast<size_t>(n), 0);
  }
};

// Pointers to T, deleted by the list when it owns its items.
template <class T>
class CList : public containers_detail::TGrowable<T*> {
  using Base = containers_detail::TGrowable<T*>;

 public:
  explicit CList(bool ownsItems = false) : FOwnsItems(ownsItems) {}
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() { Clear(); }

  int Add(T* item) {
    this->GrowForOne();
    this->FItems.push_back(item);
    return this->Count() - 1;
  }
  // Deletes the item when owning and closes the gap.
  void Delete(int index) {
    if (index < 0 || index >= this->Count()) return;
    T* item = this->FItems[static_cast<size_t>(index)];
    this->FItems.erase(this->FItems.begin() + index);
    if (FOwnsItems) delete item;
  }
  // Shrinking an owning list deletes the items beyond n, last first; growing
  // adds null slots.
  virtual void SetCount(int n) {
    n = std::max(n, 0);
    while (this->Count() > n) {
      T* item = this->FItems.back();
      this->FItems.pop_back();
      if (FOwnsItems) delete item;
    }
    if (n > this->FCapacity) this->Reserve(n);
    this->FItems.resize(static_cast<size_t>(n), nullptr);
  }
  void SetCapacity(int capacity) {
    if (capacity < this->Count()) SetCount(capacity);
    this->Reserve(capacity);
  }
  void Clear() { SetCapacity(0); }
  int IndexOf(const T* item) const {
    for (int i = 0; i < this->Count(); ++i)
      if (this->FItems[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  bool OwnsItems() const noexcept { return FOwnsItems; }

 protected:
  bool FOwnsItems;
};

// A CList kept in the order of a compare function (negative, zero or
// positive for item below, equal to or above key) times the direction.
template <class T>
class CSortedList : public CList<T> {
 public:
  using TCompare = int (*)(const T* item, const T* key);
  CSortedList(TCompare compare, bool ownsItems = false, TDuplicates duplicates = dupInsert, int direction = 1)
      : CList<T>(ownsItems), FCompare(compare), FDuplicates(duplicates), FDirection(direction) {}

  // Binary search: true and the index of an equal item, or false and the
  // insertion position.
  bool Find(const T* key, int& index) const {
    return containers_detail::BisectSorted(this->FItems, [&](T* item) { return FCompare(item, key) * FDirection; },
                                           index);
  }
  // Inserts at the found position; with an equal item the duplicates policy
  // decides (dupError raises EListError). Returns the item's index.
  int Add(T* item) {
    int index;
    if (Find(item, index)) {
      if (FDuplicates == dupReturnExisting) return index;
      if (FDuplicates == dupError) throw EListError("CSortedList.Add: Duplicate items are not allowed.");
    }
    this->GrowForOne();
    this->FItems.insert(this->FItems.begin() + index, item);
    return index;
  }
  // May only shrink.
  void SetCount(int n) override {
    if (n > this->Count()) throw EListError("Cannot increase count of a sorted list without adding items.");
    CList<T>::SetCount(n);
  }

 private:
  TCompare FCompare;
  TDuplicates FDuplicates;
  int FDirection;
};

// Records held by value, kept sorted.
template <class T>
class CSortedArray : public containers_detail::TGrowable<T> {
 public:
  using TCompare = int (*)(const T& item, const T& key);
  CSortedArray(TCompare compare, TDuplicates duplicates = dupInsert, int direction = 1)
      : FCompare(compare), FDuplicates(duplicates), FDirection(direction) {}

  bool Find(const T& key, int& index) const {
    return containers_detail::BisectSorted(this->FItems,
                                           [&](const T& item) { return FCompare(item, key) * FDirection; }, index);
  }
  int Add(const T& item) {
    int index;
    if (Find(item, index)) {
      if (FDuplicates == dupReturnExisting) return index;
      if (FDuplicates == dupError) throw EArrayError("CSortedArray.Add: Duplicate items are not allowed.");
    }
    this->GrowForOne();
    this->FItems.insert(this->FItems.begin() + index, item);
    return index;
  }
  void Delete(int index) {
    if (index >= 0 && index < this->Count()) this->FItems.erase(this->FItems.begin() + index);
  }
  void SetCount(int n) {
    if (n > this->Count())
      throw EArrayError("CSortedArray::SetCount: Cannot increase count of a sorted list without adding items.");
    this->FItems.resize(static_cast<size_t>(std::max(n, 0)));
  }
  void SetCapacity(int capacity) { this->Reserve(capacity); }
  void Clear() { this->Reserve(0); }

 private:
  TCompare FCompare;
  TDuplicates FDuplicates;
  int FDirection;
};

// Texts, each with a data pointer that the list frees through dataDeleter
// when it owns the data.
class CStrList : public containers_detail::TGrowable<std::pair<CStr*, void*>> {
 public:
  using TDataDeleter = void (*)(void* data);
  explicit CStrList(bool ownsData = false, TDataDeleter dataDeleter = nullptr)
      : FOwnsData(ownsData), FDataDeleter(dataDeleter) {}
  CStrList(const CStrList&) = delete;
  CStrList& operator=(const CStrList&) = delete;
  ~CStrList() { Clear(); }

  // Appends a copy of text.
  int Add(const CStr& text, void* data = nullptr) {
    GrowForOne();
    CStr* copy = new CStr(text);
    try {
      FItems.emplace_back(copy, data);
    } catch (...) {
      delete copy;
      throw;
    }
    return Count() - 1;
  }
  int IndexOf(const CStr& text) const {
    for (int i = 0; i < Count(); ++i)
      if (*FItems[static_cast<size_t>(i)].first == text) return i;
    return -1;
  }
  bool Find(const CStr& text, int& index) const {
    index = IndexOf(text);
    return index >= 0;
  }
  const CStr& Text(int index) const noexcept { return *FItems[static_cast<size_t>(index)].first; }
  void* Data(int index) const noexcept { return FItems[static_cast<size_t>(index)].second; }
  // Byte-wise order of the texts.
  void Sort() {
    if (Count() < 2) return;
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a.first->Compare(*b.first) < 0; });
  }
  // Shrinking deletes the texts and, when owning, frees the data; growing
  // adds empty texts.
  void SetCount(int n) {
    n = std::max(n, 0);
    while (Count() > n) {
      auto [text, data] = FItems.back();
      FItems.pop_back();
      delete text;
      if (FOwnsData && FDataDeleter && data) FDataDeleter(data);
    }
    while (Count() < n) Add(CStr());
  }
  void Clear() {
    SetCount(0);
    Reserve(0);
  }

 private:
  bool FOwnsData;
  TDataDeleter FDataDeleter;
};

}  // namespace kvlib
