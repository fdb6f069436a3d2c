/*
 * Keeps items of one fixed size as raw bytes in a single malloc block, with a count and a
 * capacity, and can hold them in sorted order. Insertions, loading and assignment all end in
 * SetCapacity, which alone allocates and enforces the size limit. Searching and sorting go through
 * the virtual Compare, and streaming uses either the raw block or ReadItem and WriteItem for each
 * item, so a descendant supplies what it needs of these. Items are moved with memmove and realloc,
 * so they must be plain data that no pointer refers to across a change of capacity.
 */
#include "foundation/dynamic_list.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/filer.h"
#include "platform/core/list_growth.h"

// The binary form is the in-memory form, written raw.
static_assert(std::endian::native == std::endian::little);

KV_IMPLEMENT_CLASS(TDynamicList, TPersistent)

namespace {
constexpr const char* kDuplicateItems = "TDynamicList.Add: Duplicate items are not allowed.";
constexpr const char* kMaximumSize = "TDynamicList.SetCapacity: The maximum size of the list has been reached.";
constexpr const char* kInvalidItemSize = "TDynamicList.Create: The item size must be greater than 0.";
constexpr const char* kRefCountNotZero = "Reference count not zero.";

// Stream blocks are read in chunks of this size, so that a corrupt count
// never allocates more than the stream really holds.
constexpr int64_t kReadChunk = 64 * 1024;
}  // namespace

TDynamicList::TDynamicList(int32_t ItemSize, bool BinaryStreaming)
    : FItemSize(ItemSize), FBinaryStreaming(BinaryStreaming) {
  // MaxCapacity divides by the item size, so zero must not get past this point.
  if (ItemSize <= 0) throw EListError(kInvalidItemSize);
}

TDynamicList::~TDynamicList() {
  // Runs before the block is released, so the handler can still read the items.
  if (OnDestroy) OnDestroy(this);
  std::free(FItems);
}

void TDynamicList::BeforeDestruction() {
  // Raised before Free deletes anything, so an object that is still referenced stays alive.
  // Release does not come through here; it deletes at count zero itself.
  if (FRefCount.load() != 0) throw EInvalidPointer(kRefCountNotZero);
}

void TDynamicList::Free() {
  BeforeDestruction();
  delete this;
}

HRESULT TDynamicList::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IID_IDynamicList || IID == IID_IInterface) {
    // Both share the one IInterface part of IDynamicList.
    *Obj = static_cast<IDynamicList*>(this);
    // The caller receives a reference of its own and has to give it back with Release.
    AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TDynamicList::AddRef() { return ++FRefCount; }

int32_t TDynamicList::Release() {
  // Kept in a local because FRefCount no longer exists after the delete.
  int32_t count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

// Keeps the block size in bytes within int32_t: items of 8 bytes allow 268435454 of them, which is
// 2147483632 bytes.
int32_t TDynamicList::MaxCapacity() const noexcept { return INT32_MAX / FItemSize - 1; }

void TDynamicList::Grow() {
  int32_t next = GrowCapacity(FCapacity);
  // When GrowCapacity yields nothing larger, INT32_MAX is passed on purpose: it lies above
  // MaxCapacity for every item size, so SetCapacity raises the maximum size error.
  SetCapacity(next > FCapacity ? next : INT32_MAX);
}

void TDynamicList::SetCapacity(int32_t N) {
  if (N > MaxCapacity()) throw EListError(kMaximumSize);
  // Also refuses negative values, since the count is at least 0.
  if (N < FCount) throw EListError(RtlConsts::SListCapacityError, N);
  if (N == FCapacity) return;
  // Handled apart because realloc with size 0 is not portable.
  if (N == 0) {
    std::free(FItems);
    FItems = nullptr;
    FCapacity = 0;
    return;
  }
  // The result goes into a local first: when realloc fails the old block stays valid, and the list
  // is unchanged when the exception leaves.
  void* grown = std::realloc(FItems, static_cast<size_t>(N) * static_cast<size_t>(FItemSize));
  if (!grown) throw EOutOfMemory(RtlConsts::SOutOfMemory);
  FItems = static_cast<uint8_t*>(grown);
  FCapacity = N;
}

void TDynamicList::SetCount(int32_t N) {
  if (N < 0) throw EListError(RtlConsts::SListCountError, N);
  // Grows to exactly N, without the reserve that Grow adds. New items are zeroed below; a smaller
  // count keeps the capacity.
  if (N > FCapacity) SetCapacity(N);
  if (N > FCount)
    std::memset(Item(FCount), 0, static_cast<size_t>(N - FCount) * static_cast<size_t>(FItemSize));
  FCount = N;
}

void TDynamicList::Clear() {
  // The count has to drop first, because SetCapacity refuses a capacity below it.
  SetCount(0);
  SetCapacity(0);
}

// Index must lie between 0 and FCount; FCount appends. With 5 items and index 2, the items 2 to 4
// move to 3 to 5 before the new one is copied in.
void TDynamicList::InsertItem(int32_t Index, const void* Item) {
  const size_t size = static_cast<size_t>(FItemSize);
  // Growing may move the storage Item points into; keep a copy first.
  std::vector<uint8_t> own;
  const auto* p = static_cast<const uint8_t*>(Item);
  if (FItems && p >= FItems && p < FItems + static_cast<size_t>(FCapacity) * size) {
    own.assign(p, p + size);
    p = own.data();
  }
  if (FCount == FCapacity) Grow();
  if (Index < FCount) std::memmove(this->Item(Index + 1), this->Item(Index), static_cast<size_t>(FCount - Index) * size);
  std::memcpy(this->Item(Index), p, size);
  ++FCount;
}

int32_t TDynamicList::Add(const void* Item) {
  int32_t index = FCount;
  // The search comes before the duplicates test because it also sets index to the insertion point.
  // In an unsorted list it is skipped and index stays at the end.
  if (FSorted && BinarySearch(Item, index) && !FAllowDuplicates) throw EListError(kDuplicateItems);
  InsertItem(index, Item);
  return index;
}

void TDynamicList::Delete(int32_t Index) {
  // Lowered first, so that FCount - Index is the number of items behind the gap: deleting index 1
  // of 5 moves 4 - 1 = 3 items.
  --FCount;
  if (Index < FCount)
    std::memmove(Item(Index), Item(Index + 1), static_cast<size_t>(FCount - Index) * static_cast<size_t>(FItemSize));
}

void TDynamicList::ExchangeItems(int32_t Index1, int32_t Index2) {
  // swap_ranges needs two ranges that do not overlap.
  if (Index1 == Index2) return;
  auto* a = static_cast<uint8_t*>(Item(Index1));
  std::swap_ranges(a, a + FItemSize, static_cast<uint8_t*>(Item(Index2)));
}

void TDynamicList::Fill(const void* Item) {
  if (FCount <= 0) return;
  const size_t size = static_cast<size_t>(FItemSize);
  // Item may point into the list itself, so source and target can overlap.
  std::memmove(FItems, Item, size);
  // Doubling the filled block keeps the number of copies logarithmic.
  int32_t filled = 1;
  while (filled < FCount) {
    // The last copy is cut to what is left: for 10 items the copies are 1, 2, 4 and then 2.
    int32_t n = filled < FCount - filled ? filled : FCount - filled;
    std::memcpy(this->Item(filled), FItems, static_cast<size_t>(n) * size);
    filled += n;
  }
}

// Index receives the position of a match, or else the place where Item belongs. The search stops
// at the first match it meets, which need not be the first of several equal items: for 10, 20, 20,
// 20, 30 a search for 20 gives 2.
bool TDynamicList::BinarySearch(const void* Item, int32_t& Index) {
  bool found = false;
  int32_t L = 0;
  int32_t H = FCount - 1;
  while (L <= H) {
    // Added as unsigned, since the sum of two large indexes can exceed int32_t.
    int32_t I = static_cast<int32_t>((static_cast<uint32_t>(L) + static_cast<uint32_t>(H)) >> 1);
    int32_t C = Compare(this->Item(I), Item);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        found = true;
        // With H now at I - 1 this ends the loop and leaves the match in L.
        L = I;
      }
    }
  }
  Index = L;
  return found;
}

int32_t TDynamicList::IndexOf(const void* Item) {
  if (FSorted) {
    int32_t index;
    return BinarySearch(Item, index) ? index : -1;
  }
  for (int32_t i = 0; i < FCount; ++i)
    if (Compare(this->Item(i), Item) == 0) return i;
  return -1;
}

// A descendant must override this before it searches or sorts. The sort does not look at
// FDescending, so the override has to take it into account for the order to turn.
int32_t TDynamicList::Compare(const void*, const void*) {
  throw EListError("TDynamicList.Compare: " + ClassName() + " does not support sorting.");
}

void TDynamicList::QuickSort(int32_t L, int32_t R) {
  if (L >= R) return;
  // One buffer serves all levels of the recursion, because a level is done with its pivot before
  // it calls the next.
  std::vector<uint8_t> pivot(static_cast<size_t>(FItemSize));
  QuickSortRange(L, R, pivot.data());
}

void TDynamicList::QuickSortRange(int32_t L, int32_t R, uint8_t* Pivot) {
  int32_t I;
  do {
    I = L;
    int32_t J = R;
    // The pivot is copied because the exchanges below may move the item it came from.
    std::memcpy(Pivot, Item(static_cast<int32_t>((static_cast<uint32_t>(L) + static_cast<uint32_t>(R)) >> 1)),
                static_cast<size_t>(FItemSize));
    do {
      while (Compare(Item(I), Pivot) < 0) ++I;
      while (Compare(Item(J), Pivot) > 0) --J;
      if (I <= J) {
        ExchangeItems(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    // Recurses into the left part and loops over the right one. For 3, 1, 2 the pivot 1 gives 1,
    // 3, 2 with nothing left to sort on the left, and the next round orders 3, 2.
    if (L < J) QuickSortRange(L, J, Pivot);
    L = I;
  } while (I < R);
}

void TDynamicList::Sort() {
  if (!FSorted && FCount >= 2) QuickSort(0, FCount - 1);
}

void TDynamicList::SetSorted(bool Value) {
  // Sort does nothing once FSorted is set, so it must run first. If Compare raises, the flag stays
  // off.
  if (Value && !FSorted) Sort();
  FSorted = Value;
}

void TDynamicList::SetDescending(bool Value) {
  if (Value == FDescending) return;
  FDescending = Value;
  // Calls QuickSort directly, because Sort skips a list that is marked as sorted.
  if (FSorted && FCount >= 2) QuickSort(0, FCount - 1);
}

void TDynamicList::ReplaceItems(const uint8_t* Data, int32_t NewCount) {
  // Allows SetCapacity to go below the old count. Data must not point into this list's block,
  // which may be moved or freed here.
  FCount = 0;
  SetCapacity(NewCount);
  if (NewCount > 0) std::memcpy(FItems, Data, static_cast<size_t>(NewCount) * static_cast<size_t>(FItemSize));
  FCount = NewCount;
}

void TDynamicList::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TDynamicList>(Source);
  if (!source || source->FItemSize != FItemSize) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this, ReplaceItems would read from the block it is resizing.
  if (source == this) return;
  ReplaceItems(source->FItems, source->FCount);
}

void TDynamicList::SaveToStream(TStream& Stream) {
  Stream.WriteValue<int32_t>(FCount);
  if (FCount > 0) Stream.WriteBuffer(FItems, static_cast<int64_t>(FCount) * FItemSize);
}

void TDynamicList::LoadFromStream(TStream& Stream) {
  int32_t count = Stream.ReadValue<int32_t>();
  if (count < 0) throw EReadError(RtlConsts::SReadError);
  if (count > MaxCapacity()) throw EListError(kMaximumSize);
  const int64_t total = static_cast<int64_t>(count) * FItemSize;
  std::vector<uint8_t> data;
  // The list stays untouched until the whole block has arrived. A total of 150000 bytes is read as
  // 65536, 65536 and 18928.
  while (static_cast<int64_t>(data.size()) < total) {
    int64_t chunk = total - static_cast<int64_t>(data.size());
    if (chunk > kReadChunk) chunk = kReadChunk;
    size_t at = data.size();
    data.resize(at + static_cast<size_t>(chunk));
    Stream.ReadBuffer(data.data() + at, chunk);
  }
  ReplaceItems(data.data(), count);
  // The stream may hold the items in another order than the one Compare defines now.
  if (FSorted && FCount >= 2) QuickSort(0, FCount - 1);
}

void TDynamicList::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  // An empty list writes no "Items" property. FBinaryStreaming picks the form for reading as well
  // as writing, so it must be the same on both sides.
  const bool hasData = FCount >= 1;
  if (FBinaryStreaming)
    Filer.DefineBinaryProperty("Items", MakeDelegate<&TDynamicList::LoadFromStream>(this),
                               MakeDelegate<&TDynamicList::SaveToStream>(this), hasData);
  else
    Filer.DefineProperty("Items", MakeDelegate<&TDynamicList::ReadItems>(this),
                         MakeDelegate<&TDynamicList::WriteItems>(this), hasData);
}

void TDynamicList::ReadItems(TReader& Reader) {
  // Read into a separate block so that a failing stream leaves the list as
  // it was.
  std::vector<uint8_t> data;
  int32_t count = 0;
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    if (count >= MaxCapacity()) throw EListError(kMaximumSize);
    const int64_t before = Reader.BytesLeft();
    size_t at = data.size();
    // Zero-filled, so bytes that a ReadItem leaves alone have a defined value.
    data.resize(at + static_cast<size_t>(FItemSize), 0);
    ReadItem(Reader, data.data() + at);
    // A class whose ReadItem consumes nothing cannot read this list.
    if (Reader.BytesLeft() == before) throw EReadError(RtlConsts::SInvalidPropertyValue);
    ++count;
  }
  Reader.ReadListEnd();
  ReplaceItems(data.data(), count);
}

void TDynamicList::WriteItems(TWriter& Writer) {
  Writer.WriteListBegin();
  for (int32_t i = 0; i < FCount; ++i) WriteItem(Writer, Item(i));
  Writer.WriteListEnd();
}

// Does nothing, so a descendant that streams item by item must override it together with
// WriteItem; with this version ReadItems raises at the first item.
void TDynamicList::ReadItem(TReader&, void*) {}

void TDynamicList::WriteItem(TWriter&, const void*) {}
