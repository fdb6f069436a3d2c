/*
 * Exercises TDynamicList through integer and float lists and through two record lists defined
 * here, one ordered by Key and one without any order. A typical test fills a list, applies an
 * operation and compares the whole contents, while MessageOf turns a raised error into text so
 * that class and wording can be checked together. The streaming tests hang the lists on a
 * component, TListHolder, pass it through a binary stream or text and look at the lists that come
 * out. Each test builds its own lists. A heap list ends either by Free, when no interface pointer
 * holds it, or by the last Release.
 */
#include "foundation/dynamic_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/int_list.h"
#include "foundation/single_list.h"
#include "platform/core/filer.h"
#include "platform/core/objtext.h"
#include "platform/core/typinfo.h"

namespace {

// A record list ordered by Key alone, so that equal items can still be told
// apart by Tag. Streams in binary form.
#pragma pack(push, 1)
struct TKeyed {
  int32_t Key;
  int32_t Tag;
};
#pragma pack(pop)
// The streaming test compares stored bytes, so the record must have no padding: 4 bytes of Key,
// then 4 of Tag.
static_assert(sizeof(TKeyed) == 8);

class TKeyedList : public TDynamicList {
  KV_CLASS(TKeyedList, TDynamicList)
 public:
  TKeyedList() : TDynamicList(sizeof(TKeyed), true) {}
  // Compares instead of subtracting, since a difference of two int32_t keys can overflow. Tag is
  // left out on purpose: records (5, 1) and (5, 2) count as equal. Descending only flips the sign,
  // so equal stays 0.
  int32_t Compare(const void* Item1, const void* Item2) override {
    TKeyed a, b;
    std::memcpy(&a, Item1, sizeof a);
    std::memcpy(&b, Item2, sizeof b);
    int32_t order = a.Key < b.Key ? -1 : a.Key > b.Key ? 1 : 0;
    return Descending() ? -order : order;
  }
  int32_t AddKeyed(int32_t key, int32_t tag) {
    TKeyed k{key, tag};
    return Add(&k);
  }
  // Returns a copy, which stays valid when the list later grows or moves its items. The index is
  // not checked.
  TKeyed At(int32_t i) const {
    TKeyed k;
    std::memcpy(&k, Item(i), sizeof k);
    return k;
  }
};
KV_IMPLEMENT_CLASS(TKeyedList, TDynamicList)

// A record list that supplies no order.
class TPlainRecords : public TDynamicList {
  KV_CLASS(TPlainRecords, TDynamicList)
 public:
  // 12-byte items in the list form; with no Compare, ReadItem or WriteItem of its own, sorting,
  // searching and reading items fall to the base class.
  TPlainRecords() : TDynamicList(12, false) {}
};
KV_IMPLEMENT_CLASS(TPlainRecords, TDynamicList)

std::vector<int32_t> Values(const TIntList& list) {
  return std::vector<int32_t>(list.Values(), list.Values() + list.Count());
}

// Adds one value at a time, so a list already flagged Sorted orders the values as they arrive and
// refuses duplicates unless they are allowed.
void Fill(TIntList& list, std::initializer_list<int32_t> values) {
  for (int32_t v : values) list.AddValue(v);
}

// Gives "Class: message" for an Exception raised by f and "no exception" when f returns. Anything
// else thrown passes through and fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "no exception";
}

}  // namespace

// The steps are +4 up to 12, then +16 up to 76, then a quarter rounded down: 76 + 19 = 95 and 95 +
// 23 = 118. 96 values are needed because the last growth happens only when the 96th item meets a
// capacity of 95.
TEST(DynamicList, CapacityGrowsBy4Then16ThenAQuarter) {
  TIntList list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 96; ++i) {
    list.AddValue(i);
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.Delete(0);
  EXPECT_EQ(list.Capacity(), 118);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.GetList(), nullptr);
}

// The index returned by a sorted add is where the bisection ends. Adding 5 to the descending 6 4 2
// meets 4 first and goes left, then meets 6 and goes right, which gives index 1.
TEST(DynamicList, SortedAddKeepsOrderAndRejectsDuplicates) {
  struct Case {
    const char* what;
    std::initializer_list<int32_t> start;
    bool allowDuplicates;
    bool descending;
    int32_t value;
    int32_t index;  // -1: raises
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {"into empty", {}, false, false, 4, 0, {4}},
      {"front", {2, 4, 6}, false, false, 1, 0, {1, 2, 4, 6}},
      {"middle", {2, 4, 6}, false, false, 5, 2, {2, 4, 5, 6}},
      {"end", {2, 4, 6}, false, false, 9, 3, {2, 4, 6, 9}},
      {"duplicate refused", {2, 4, 6}, false, false, 4, -1, {2, 4, 6}},
      {"duplicate allowed", {2, 4, 6}, true, false, 4, 1, {2, 4, 4, 6}},
      {"descending", {6, 4, 2}, false, true, 5, 1, {6, 5, 4, 2}},
      {"descending duplicate", {6, 4, 2}, false, true, 2, -1, {6, 4, 2}},
  };
  for (const Case& c : cases) {
    TIntList list;
    // The flags are set before filling, so the start values are themselves placed by sorted adds.
    // None of the start lists holds a duplicate, so filling cannot raise.
    list.SetDescending(c.descending);
    list.SetSorted(true);
    list.SetAllowDuplicates(c.allowDuplicates);
    Fill(list, c.start);
    if (c.index < 0) {
      EXPECT_EQ(MessageOf([&] { list.AddValue(c.value); }),
                "EListError: TDynamicList.Add: Duplicate items are not allowed.")
          << c.what;
    } else {
      EXPECT_EQ(list.AddValue(c.value), c.index) << c.what;
    }
    // Checked for the refused cases too: a duplicate error must leave the items as they were.
    EXPECT_EQ(Values(list), c.result) << c.what;
  }
}

TEST(DynamicList, AllowedDuplicateGoesBeforeTheEqualItemFound) {
  TKeyedList list;
  list.SetSorted(true);
  list.AddKeyed(5, 1);
  EXPECT_THROW(list.AddKeyed(5, 2), EListError);
  EXPECT_EQ(list.Count(), 1);
  list.SetAllowDuplicates(true);
  // The search meets the old record at index 0 and the new one is inserted at that index, pushing
  // the old one up to 1. Only Tag can show this, as both keys are 5.
  EXPECT_EQ(list.AddKeyed(5, 2), 0);
  EXPECT_EQ(list.At(0).Tag, 2);
  EXPECT_EQ(list.At(1).Tag, 1);
}

// The first probe is index 2, so 3 is answered there although equal items lie at 1 and 3. For 4
// the probes are 2 (3, go right), 4 (5, go left) and 3 (3, go right), leaving insertion point 4.
TEST(DynamicList, BinarySearchAnswersTheFirstEqualItemItMeets) {
  // Worked by hand through the bisection on 1 3 3 3 5 7.
  struct Case {
    int32_t value;
    bool found;
    int32_t index;
  };
  const Case cases[] = {{0, false, 0}, {1, true, 0}, {2, false, 1}, {3, true, 2},
                        {4, false, 4}, {5, true, 4}, {7, true, 5}, {8, false, 6}};
  TIntList list;
  // Filled while still unsorted, because a sorted list would refuse the second 3. SetSorted then
  // sorts without checking for duplicates.
  Fill(list, {1, 3, 3, 3, 5, 7});
  list.SetSorted(true);
  for (const Case& c : cases) {
    // No case expects -9, so an Index that the search failed to set would show up.
    int32_t index = -9;
    EXPECT_EQ(list.BinarySearch(&c.value, index), c.found) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
    EXPECT_EQ(list.IndexOfValue(c.value), c.found ? c.index : -1) << c.value;
  }
}

TEST(DynamicList, UnsortedIndexOfSearchesFromTheStart) {
  TIntList list;
  Fill(list, {3, 1, 3});
  EXPECT_EQ(list.IndexOfValue(3), 0);
  EXPECT_EQ(list.IndexOfValue(1), 1);
  EXPECT_EQ(list.IndexOfValue(2), -1);
}

TEST(DynamicList, SortedDescendingAndSortFlags) {
  TIntList list;
  Fill(list, {4, 1, 3, 1, 5, 9, 2, 6});
  list.Sort();
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 1, 2, 3, 4, 5, 6, 9}));

  TIntList sorted;
  Fill(sorted, {3, 1, 2});
  sorted.SetSorted(true);
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{1, 2, 3}));
  sorted.SetDescending(true);
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{3, 2, 1}));
  // Insert ignores the order, and Sort leaves a list flagged Sorted alone.
  sorted.InsertValue(0, 0);
  sorted.Sort();
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{0, 3, 2, 1}));
  // Switching off only clears the flag; Sort then orders again.
  sorted.SetSorted(false);
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{0, 3, 2, 1}));
  // Descending is still set after Sorted was cleared, hence 3 2 1 0 and not 0 1 2 3.
  sorted.Sort();
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{3, 2, 1, 0}));
}

// Covers the shapes that tend to upset a quicksort: a single item, a pair, input already in order,
// reversed input, all items equal, and a mix with repeats and negative values.
TEST(DynamicList, SortHandlesEveryPattern) {
  const std::vector<std::vector<int32_t>> inputs = {
      {7}, {2, 1}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {5, 5, 5, 5, 5}, {3, 9, -4, 0, 3, 12, -7, 3, 8},
  };
  for (const auto& input : inputs) {
    TIntList list;
    for (int32_t v : input) list.AddValue(v);
    list.Sort();
    std::vector<int32_t> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(list), expected);
  }
}

TEST(DynamicList, BaseClassCannotCompare) {
  TPlainRecords list;
  uint8_t item[12] = {1};
  list.Add(item);
  // Two items give the sort a pair to compare; with fewer there would be nothing to order.
  list.Add(item);
  EXPECT_EQ(MessageOf([&] { list.SetSorted(true); }),
            "EListError: TDynamicList.Compare: TPlainRecords does not support sorting.");
  EXPECT_THROW(list.IndexOf(item), EListError);
  // SetSorted sorts before it sets the flag, so an error from Compare leaves the list unsorted by
  // flag as well.
  EXPECT_FALSE(list.Sorted());
  TDynamicList base(4, false);
  // The list takes ItemSize bytes, here the first 4 of the 12 in item.
  base.Add(item);
  EXPECT_EQ(MessageOf([&] { base.IndexOf(item); }),
            "EListError: TDynamicList.Compare: TDynamicList does not support sorting.");
}

// Two cases pass a pointer into the list itself. Fill overwrites the very item it copies from, and
// Add on a full list may move the storage the pointer refers to, so both must keep the value
// before changing anything. The zero-fill case shrinks to 2 and grows to 4 to show that the old 3
// and 4 do not reappear.
TEST(DynamicList, EditingOperations) {
  struct Case {
    const char* what;
    void (*op)(TIntList&);
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {"delete first", [](TIntList& l) { l.Delete(0); }, {2, 3, 4, 5}},
      {"delete last", [](TIntList& l) { l.Delete(4); }, {1, 2, 3, 4}},
      {"insert", [](TIntList& l) { l.InsertValue(2, 9); }, {1, 2, 9, 3, 4, 5}},
      {"exchange", [](TIntList& l) { l.Exchange(0, 4); }, {5, 2, 3, 4, 1}},
      {"exchange itself", [](TIntList& l) { l.Exchange(2, 2); }, {1, 2, 3, 4, 5}},
      {"set count zero-fills", [](TIntList& l) { l.SetCount(2), l.SetCount(4); }, {1, 2, 0, 0}},
      {"fill", [](TIntList& l) { int32_t v = 7; l.Fill(&v); }, {7, 7, 7, 7, 7}},
      {"fill from an own item", [](TIntList& l) { l.Fill(l.Item(3)); }, {4, 4, 4, 4, 4}},
      {"add own item when full", [](TIntList& l) { l.SetCapacity(5), l.Add(l.Item(0)); }, {1, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    TIntList list;
    Fill(list, {1, 2, 3, 4, 5});
    c.op(list);
    EXPECT_EQ(Values(list), c.result) << c.what;
  }
}

// Starts from zero-filled items, so an item that Fill missed would read 0 instead of -3. With n =
// 0 there is no storage to write to.
TEST(DynamicList, FillCoversEveryCount) {
  for (int32_t n : {0, 1, 2, 3, 7, 8, 9, 100}) {
    TIntList list;
    list.SetCount(n);
    int32_t v = -3;
    list.Fill(&v);
    EXPECT_EQ(Values(list), std::vector<int32_t>(static_cast<size_t>(n), -3)) << n;
  }
}

// Each refused capacity is exactly one above the limit: for 4-byte items 2147483647 div 4 is
// 536870911, so 536870910 is the largest allowed. Nothing is allocated by a refused call, and a
// capacity below Count is refused instead of dropping items.
TEST(DynamicList, CapacityLimits) {
  struct Case {
    int32_t itemSize;
    int32_t capacity;
  };
  // 2147483647 div ItemSize - 1 is the largest capacity allowed.
  const Case tooLarge[] = {{4, 536870911}, {1000, 2147483}, {1, INT32_MAX}};
  for (const Case& c : tooLarge) {
    TDynamicList list(c.itemSize, false);
    EXPECT_EQ(MessageOf([&] { list.SetCapacity(c.capacity); }),
              "EListError: TDynamicList.SetCapacity: The maximum size of the list has been reached.")
        << c.itemSize;
    EXPECT_EQ(list.Capacity(), 0);
  }
  TIntList list;
  Fill(list, {1, 2, 3});
  EXPECT_EQ(MessageOf([&] { list.SetCapacity(2); }), "EListError: List capacity out of bounds (2)");
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_THROW(list.SetCount(-1), EListError);
  EXPECT_THROW(TDynamicList(0, false), EListError);
}

// Assign does not sort: dest keeps its Sorted flag yet holds 3 1 2 in the source's order, so the
// flag alone does not prove order after an Assign. The capacity is fitted to the 3 items copied.
TEST(DynamicList, AssignCopiesItemsOnly) {
  TIntList source;
  Fill(source, {3, 1, 2});
  TIntList dest;
  dest.SetSorted(true);
  dest.AddValue(10);
  dest.Assign(&source);
  EXPECT_EQ(Values(dest), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(dest.Capacity(), 3);
  EXPECT_TRUE(dest.Sorted());
  EXPECT_FALSE(source.Sorted());
  dest.Assign(&dest);
  EXPECT_EQ(Values(dest), (std::vector<int32_t>{3, 1, 2}));

  // Records of 8 bytes cannot become items of 4, so the call ends in the conversion error with
  // dest untouched.
  TKeyedList other;
  EXPECT_EQ(MessageOf([&] { dest.Assign(&other); }), "EConvertError: Cannot assign a TKeyedList to a TIntList.");
  EXPECT_EQ(Values(dest), (std::vector<int32_t>{3, 1, 2}));
}

// Two items give 4 + 2 x 4 = 12 bytes, with -2 stored as FE FF FF FF. An empty list still writes
// its 4-byte count, unlike the property "Items", which is then left out.
TEST(DynamicList, SaveToStreamIsCountThenRawItems) {
  TIntList list;
  Fill(list, {1, -2});
  TMemoryStream stream;
  list.SaveToStream(stream);
  const uint8_t expected[] = {2, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(sizeof expected));
  EXPECT_EQ(std::memcmp(stream.Memory(), expected, sizeof expected), 0);

  TIntList empty;
  TMemoryStream none;
  empty.SaveToStream(none);
  EXPECT_EQ(none.Size(), 4);
}

TEST(DynamicList, LoadFromStreamSortsASortedList) {
  const uint8_t block[] = {3, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0};
  TIntList plain, sorted;
  sorted.SetSorted(true);
  // Two streams over the same block, because loading from one advances its position.
  TPointerStream a(block, sizeof block), b(block, sizeof block);
  plain.LoadFromStream(a);
  sorted.LoadFromStream(b);
  EXPECT_EQ(Values(plain), (std::vector<int32_t>{9, 2, 5}));
  EXPECT_EQ(Values(sorted), (std::vector<int32_t>{2, 5, 9}));
  EXPECT_EQ(plain.Capacity(), 3);
}

// The huge count is 2147483646, above the capacity limit for 4-byte items, hence EListError. The
// large count, 268435456, is within the limit, so it is the lack of data behind it that raises
// EReadError. In each case the old items 4 and 5 must remain, so the list may be replaced only
// after the block has proved complete.
TEST(DynamicList, CorruptBlocksRaiseAndLeaveTheListAlone) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty", {}, "EReadError"},
      {"short count", {1, 0}, "EReadError"},
      {"missing items", {2, 0, 0, 0, 7, 0, 0, 0}, "EReadError"},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, "EReadError"},
      {"huge count", {0xFE, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}, "EListError"},
      {"large count, little data", {0x00, 0x00, 0x00, 0x10, 1, 2, 3, 4}, "EReadError"},
  };
  for (const Case& c : cases) {
    TIntList list;
    Fill(list, {4, 5});
    TPointerStream stream(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    std::string message = MessageOf([&] { list.LoadFromStream(stream); });
    // Keeps the class name before the colon. Without an error the text has no colon, stays whole
    // and matches no expected class.
    EXPECT_EQ(message.substr(0, message.find(':')), c.error) << c.what;
    EXPECT_EQ(Values(list), (std::vector<int32_t>{4, 5})) << c.what;
  }
}

namespace {
// Collects the sender of each OnDestroy, so the number of entries also tells how often the event
// fired.
struct DestroyWatch {
  std::vector<TObject*> senders;
  void Destroyed(TObject* sender) { senders.push_back(sender); }
};
}  // namespace

// The new list starts at count 0 and each interface pointer adds one. When the inner scope ends
// both are released, and the second Release destroys the list, so there is no Free at the end.
TEST(DynamicList, ReferenceCountingDestroysOnLastRelease) {
  DestroyWatch watch;
  auto* list = new TIntList;
  list->OnDestroy = MakeDelegate<&DestroyWatch::Destroyed>(&watch);
  EXPECT_EQ(list->RefCount(), 0);
  {
    TInterfacePtr<IDynamicList> a = QueryAs<IDynamicList>(list, IID_IDynamicList);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), static_cast<IDynamicList*>(list));
    TInterfacePtr<IInterface> b = QueryAs<IInterface>(list, IID_IInterface);
    EXPECT_TRUE(b);
    EXPECT_EQ(list->RefCount(), 2);
    EXPECT_FALSE(QueryAs<ISingleList>(list, IID_ISingleList));
    // Starts non-null so that the test can see a failed query clear it.
    void* out = list;
    EXPECT_EQ(list->QueryInterface(IID_ISingleList, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(MessageOf([&] { list->Free(); }), "EInvalidPointer: Reference count not zero.");
    // Copies the first 4 bytes of the pointer variable as an item; their value does not matter.
    a->Add(&list);  // the list is still alive and usable
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_TRUE(watch.senders.empty());
  }
  // The list is gone by now, so its pointer serves only as an address to compare.
  EXPECT_EQ(watch.senders, (std::vector<TObject*>{list}));
}

TEST(DynamicList, FreeWithoutReferencesFiresOnDestroy) {
  DestroyWatch watch;
  auto* list = new TKeyedList;
  list->OnDestroy = MakeDelegate<&DestroyWatch::Destroyed>(&watch);
  list->Free();
  EXPECT_EQ(watch.senders, (std::vector<TObject*>{list}));
}

// Both interfaces count on the same list, so a value added through one is read through the other
// and RefCount is 2. The list is destroyed when the two pointers go out of scope.
TEST(DynamicList, SingleListAnswersBothInterfaces) {
  auto* list = new TSingleList;
  TInterfacePtr<ISingleList> single = QueryAs<ISingleList>(list, IID_ISingleList);
  ASSERT_TRUE(single);
  TInterfacePtr<IDynamicList> dynamic = QueryAs<IDynamicList>(single.Get(), IID_IDynamicList);
  ASSERT_TRUE(dynamic);
  float v = 2.5f;
  dynamic->Add(&v);
  EXPECT_EQ(single->GetItem(0), 2.5f);
  EXPECT_EQ(single->GetCount(), 1);
  EXPECT_EQ(list->RefCount(), 2);
}

// ---- Streaming as the property "Items"

namespace {

// Owns one list of each kind and offers them as properties. Free raises while interface references
// remain, so no such reference may outlive the holder.
class TListHolder : public TComponent {
  KV_CLASS(TListHolder, TComponent)
 public:
  explicit TListHolder(TComponent* AOwner) : TComponent(AOwner) {}
  ~TListHolder() override {
    Ints->Free();
    Singles->Free();
    Records->Free();
    Plain->Free();
  }
  TIntList* Ints = new TIntList;
  TSingleList* Singles = new TSingleList;
  TKeyedList* Records = new TKeyedList;
  TPlainRecords* Plain = new TPlainRecords;
};

const TPropList* ListHolderProps() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const TPropList list{
      Prop::Class("Ints", &TListHolder::Ints),
      Prop::Class("Singles", &TListHolder::Singles),
      Prop::Class("Records", &TListHolder::Records),
      Prop::Class("Plain", &TListHolder::Plain),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TListHolder, TComponent, &ListHolderProps)

std::string Squeeze(const std::string& text) {
  // Takes out spaces and line breaks so that indentation and wrapping do not affect the
  // comparison. Neighbouring values run together: 3, -1 and 200 become 3-1200.
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

TEST(DynamicListStreaming, EmptyListsWriteNoItems) {
  TListHolder holder(nullptr);
  holder.SetName("Holder");
  EXPECT_EQ(ComponentToText(&holder).find("Items"), std::string::npos);
}

TEST(DynamicListStreaming, ListAndBinaryFormsRoundTrip) {
  TListHolder holder(nullptr);
  holder.SetName("Holder");
  // The floats used below, 1.5 and -0.25, are exact in binary, which is why they can be compared
  // for equality after the round trip.
  Fill(*holder.Ints, {3, -1, 200});
  holder.Singles->AddValue(1.5f);
  holder.Singles->AddValue(-0.25f);
  holder.Records->AddKeyed(7, 0x0102);
  TMemoryStream stream;
  WriteComponent(stream, &holder);
  // Writing leaves the position at the end, so reading has to start again from 0.
  stream.SetPosition(0);
  TListHolder copy(nullptr);
  ReadComponent(stream, &copy);
  EXPECT_EQ(Values(*copy.Ints), (std::vector<int32_t>{3, -1, 200}));
  ASSERT_EQ(copy.Singles->Count(), 2);
  EXPECT_EQ((*copy.Singles)[0], 1.5f);
  EXPECT_EQ((*copy.Singles)[1], -0.25f);
  ASSERT_EQ(copy.Records->Count(), 1);
  EXPECT_EQ(copy.Records->At(0).Key, 7);
  EXPECT_EQ(copy.Records->At(0).Tag, 0x0102);

  // The binary property holds exactly the SaveToStream block.
  const std::string text = Squeeze(ComponentToText(&holder));
  // Count 1, Key 7 and Tag 0x0102, each as 4 little-endian bytes; the tag therefore reads
  // 02010000.
  EXPECT_NE(text.find("Records.Items={010000000700000002010000}"), std::string::npos) << text;
  EXPECT_NE(text.find("Ints.Items=(3-1200)"), std::string::npos) << text;
}

TEST(DynamicListStreaming, ReadingTheListFormDoesNotSort) {
  TListHolder holder(nullptr);
  holder.Ints->SetSorted(true);
  holder.Records->SetSorted(true);
  // An item that must vanish, as reading replaces the contents and does not append.
  Fill(*holder.Ints, {100});
  ReadComponentFromText(
      "object Holder: TListHolder\n"
      "  Ints.Items = (\n    5\n    1\n    3)\n"
      "  Records.Items = {\n    02000000 09000000 01000000 04000000 02000000}\n"
      "end\n",
      &holder);
  // The list form replaces the items as read; the binary form is loaded
  // with LoadFromStream, which sorts a sorted list.
  EXPECT_EQ(Values(*holder.Ints), (std::vector<int32_t>{5, 1, 3}));
  EXPECT_EQ(holder.Ints->Capacity(), 3);
  ASSERT_EQ(holder.Records->Count(), 2);
  // The block holds (9, 1) and then (4, 2), so finding key 4 first proves that it was sorted.
  EXPECT_EQ(holder.Records->At(0).Key, 4);
  EXPECT_EQ(holder.Records->At(1).Key, 9);
}

// A string cannot be read as an integer item. The old item 8 must survive, so a failed read may
// not have emptied the list first.
TEST(DynamicListStreaming, ItemsThatCannotBeReadRaise) {
  TListHolder holder(nullptr);
  Fill(*holder.Ints, {8});
  EXPECT_THROW(ReadComponentFromText("object Holder: TListHolder\n  Ints.Items = (\n    'x')\nend\n", &holder),
               EReadError);
  EXPECT_EQ(Values(*holder.Ints), (std::vector<int32_t>{8}));
}

TEST(DynamicListStreaming, ListWithoutItemReaderRefusesItems) {
  // TPlainRecords reads no item values, so a list of them cannot be taken.
  TListHolder holder(nullptr);
  // The base ReadItem consumes nothing from the reader, so the values 1 and 2 would stay unread;
  // the list must raise and remain empty.
  EXPECT_THROW(ReadComponentFromText("object Holder: TListHolder\n  Plain.Items = (\n    1\n    2)\nend\n", &holder),
               EReadError);
  EXPECT_EQ(holder.Plain->Count(), 0);
}
