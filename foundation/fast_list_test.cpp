/*
 * Checks TFastList and the helpers for list fields: growth, shifting of entries, limits, sorting,
 * and the rule that a field is nil while it has no entries. Most tests store small numbers in
 * place of pointers, which works because the list never looks behind an entry. The tests of the
 * freeing helpers need real objects; these write their id to a log when destroyed, so that the
 * order of destruction can be compared.
 */
#include "foundation/fast_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/list_growth.h"
#include "platform/core/testing/recorded_object.h"

namespace {

// The result must never be dereferenced or freed. 0 would be nil, so the tests number their
// entries from 1.
void* P(intptr_t n) { return reinterpret_cast<void*>(n); }

// Walks begin to end, so it shows the Count entries and not the spare capacity.
std::vector<intptr_t> Entries(const TFastList& list) {
  std::vector<intptr_t> out;
  for (void* p : list) out.push_back(reinterpret_cast<intptr_t>(p));
  return out;
}

}  // namespace

TEST(ListGrowth, CapacitySequenceFromEmpty) {
  // +4 up to 8, +16 from 9 to 64, then a quarter.
  const int32_t expected[] = {4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228};
  int32_t capacity = 0;
  // Each result is fed back in: 12 + 16 = 28, 60 + 16 = 76, 76 + 19 = 95, and then 95 + 23 = 118,
  // as the quarter is rounded down.
  for (int32_t want : expected) {
    capacity = GrowCapacity(capacity);
    EXPECT_EQ(capacity, want);
  }
  // No growth is possible at the limit; TFastList::Grow recognises this by the unchanged value and
  // raises.
  EXPECT_EQ(GrowCapacity(INT32_MAX), INT32_MAX);
}

TEST(FastList, CapacityAfterAdds) {
  struct Case {
    int adds;
    int32_t capacity;
  };
  // The pairs lie around the points where the list is full: 12 entries still fit in 12, the 13th
  // brings 28, the 61st 76 and the 77th 95.
  const Case cases[] = {{1, 4}, {4, 4}, {5, 8}, {9, 12}, {11, 12}, {12, 12}, {13, 28}, {61, 76}, {77, 95}};
  for (const Case& c : cases) {
    TFastList list;
    for (int i = 0; i < c.adds; ++i) EXPECT_EQ(list.Add(P(i + 1)), i);
    EXPECT_EQ(list.Count(), c.adds) << c.adds;
    EXPECT_EQ(list.Capacity(), c.capacity) << c.adds;
  }
}

TEST(FastList, DeleteKeepsCapacityClearFreesIt) {
  TFastList list;
  for (int i = 1; i <= 5; ++i) list.Add(P(i));
  list.Delete(0);
  // The first deletion left 2, 3, 4, 5, so index 3 is now the last entry, where there is no tail
  // to move.
  list.Delete(3);
  EXPECT_EQ(Entries(list), (std::vector<intptr_t>{2, 3, 4}));
  EXPECT_EQ(list.Capacity(), 8);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Items(), nullptr);
}

TEST(FastList, InsertMoveExchange) {
  struct Case {
    const char* what;
    void (*op)(TFastList&);
    std::vector<intptr_t> result;
  };
  const Case cases[] = {
      {"insert front", [](TFastList& l) { l.Insert(0, P(9)); }, {9, 1, 2, 3, 4}},
      {"insert middle", [](TFastList& l) { l.Insert(2, P(9)); }, {1, 2, 9, 3, 4}},
      {"insert at count", [](TFastList& l) { l.Insert(4, P(9)); }, {1, 2, 3, 4, 9}},
      {"move up", [](TFastList& l) { l.Move(0, 3); }, {2, 3, 4, 1}},
      {"move down", [](TFastList& l) { l.Move(3, 1); }, {1, 4, 2, 3}},
      {"move to itself", [](TFastList& l) { l.Move(2, 2); }, {1, 2, 3, 4}},
      {"exchange", [](TFastList& l) { l.Exchange(0, 3); }, {4, 2, 3, 1}},
      {"remove present", [](TFastList& l) { EXPECT_EQ(l.Remove(P(3)), 2); }, {1, 2, 4}},
      {"remove absent", [](TFastList& l) { EXPECT_EQ(l.Remove(P(7)), -1); }, {1, 2, 3, 4}},
      {"set count grows with nil", [](TFastList& l) { l.SetCount(6); }, {1, 2, 3, 4, 0, 0}},
      {"set count shrinks", [](TFastList& l) { l.SetCount(2); }, {1, 2}},
  };
  // Every case starts with 1 to 4 in a list whose four places are all taken, so the insertions and
  // the growing SetCount also have to reallocate. Move(3, 1) first takes out the 4, leaving 1, 2,
  // 3, and then puts it in front of the 2. In the results 0 stands for nil.
  for (const Case& c : cases) {
    TFastList list;
    for (int i = 1; i <= 4; ++i) list.Add(P(i));
    c.op(list);
    EXPECT_EQ(Entries(list), c.result) << c.what;
  }
}

TEST(FastList, IndexOfFindsTheHighestEntry) {
  TFastList list;
  list.Add(P(1));
  list.Add(P(2));
  list.Add(P(1));
  EXPECT_EQ(list.IndexOf(P(1)), 2);
  EXPECT_EQ(list.IndexOf(P(2)), 1);
  EXPECT_EQ(list.IndexOf(P(3)), -1);
  // Remove uses the same search, so of two equal entries the later one goes and the one at index 0
  // stays.
  EXPECT_EQ(list.Remove(P(1)), 2);
  EXPECT_EQ(list.IndexOf(P(1)), 0);
}

TEST(FastList, CapacityAndCountLimits) {
  TFastList list;
  list.Add(P(1));
  list.Add(P(2));
  EXPECT_THROW(list.SetCapacity(1), EListError);
  // A refused request leaves the list as it was; 4 is the capacity from the first Add.
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_THROW(list.SetCount(-1), EListError);
  EXPECT_EQ(list.Count(), 2);
  list.SetCapacity(100);
  EXPECT_EQ(list.Capacity(), 100);
  EXPECT_EQ(Entries(list), (std::vector<intptr_t>{1, 2}));
}

TEST(FastList, SortOrdersEveryPattern) {
  // Compares instead of subtracting, so no difference has to fit in 32 bits.
  auto ascending = [](void* a, void* b) -> int32_t {
    intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
  };
  // The empty and the single-entry list return before any partitioning. The equal entries matter
  // because both scans stop at an entry equal to the pivot, and the indices must still move past
  // each other for the loop to end. That the sort is not stable cannot show here, as equal numbers
  // look the same.
  const std::vector<std::vector<intptr_t>> inputs = {
      {}, {5}, {2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 3, 3, 3}, {4, 1, 3, 1, 5, 9, 2, 6, 5, 3, 5},
  };
  for (const auto& input : inputs) {
    TFastList list;
    for (intptr_t v : input) list.Add(P(v));
    list.Sort(ascending);
    std::vector<intptr_t> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(list), expected);
  }
  // Also through a plain comparison function.
  TFastList list;
  for (intptr_t v : {3, 1, 2}) list.Add(P(v));
  // Subtracting is enough for values this small: for 1 and 3 it gives 2, so 3 comes first.
  TListSortCompare descending = [](void* a, void* b) -> int32_t {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(b) - reinterpret_cast<intptr_t>(a));
  };
  list.Sort(descending);
  EXPECT_EQ(Entries(list), (std::vector<intptr_t>{3, 2, 1}));
}

TEST(ListHelpers, FieldIsNilExactlyWhileEmpty) {
  TFastList* field = nullptr;
  // Removing from a nil field is allowed and creates no list.
  EXPECT_EQ(ListRemove(field, P(1)), -1);
  ListDelete(field, 0);
  EXPECT_EQ(field, nullptr);

  EXPECT_EQ(ListAdd(field, P(1)), 0);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(ListAdd(field, P(2)), 1);
  // A search without a hit leaves the list and its entries alone.
  EXPECT_EQ(ListRemove(field, P(7)), -1);
  EXPECT_EQ(ListRemove(field, P(1)), 0);
  EXPECT_NE(field, nullptr);
  EXPECT_EQ(ListRemove(field, P(2)), 0);
  EXPECT_EQ(field, nullptr);

  // The field was set back to nil above, so this creates a new list.
  ListAdd(field, P(3));
  ListDelete(field, 0);
  EXPECT_EQ(field, nullptr);
}

TEST(ListHelpers, InsertBeyondCountAppends) {
  struct Case {
    int32_t index;
    int32_t returned;
    std::vector<intptr_t> result;
  };
  // The first three indices lie within 0..Count and are used as given. Index 5 lies beyond the two
  // entries, so the item is appended and the real position, 2, is returned.
  const Case cases[] = {{0, 0, {9, 1, 2}}, {1, 1, {1, 9, 2}}, {2, 2, {1, 2, 9}}, {5, 2, {1, 2, 9}}};
  for (const Case& c : cases) {
    TFastList* field = nullptr;
    ListAdd(field, P(1));
    ListAdd(field, P(2));
    EXPECT_EQ(ListInsert(field, c.index, P(9)), c.returned) << c.index;
    EXPECT_EQ(Entries(*field), c.result) << c.index;
    // Frees only the list; its entries are numbers and not objects.
    delete field;
  }
  TFastList* field = nullptr;
  // The list is created empty, so index 3 is already too high and the item lands at 0.
  EXPECT_EQ(ListInsert(field, 3, P(9)), 0);
  EXPECT_EQ(Entries(*field), (std::vector<intptr_t>{9}));
  delete field;
}

TEST(ListHelpers, FreeAllFreesLastToFirstAndLeavesNil) {
  std::vector<int> log;
  TFastList* field = nullptr;
  ListFreeAll(field);
  EXPECT_EQ(field, nullptr);
  // The list holds the only pointers to these objects, and ListFreeAll frees them.
  for (int id = 1; id <= 4; ++id) ListAdd(field, new Recorded(log, id));
  ListFreeAll(field);
  EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(field, nullptr);
}

TEST(ListHelpers, DeleteAndFreeFreesOneObject) {
  std::vector<int> log;
  TFastList* field = nullptr;
  for (int id = 1; id <= 2; ++id) ListAdd(field, new Recorded(log, id));
  ListDeleteAndFree(field, 0);
  EXPECT_EQ(log, (std::vector<int>{1}));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Count(), 1);
  // The second object moved down to index 0 when the first one left. Taking it out empties the
  // list, which is then freed as well.
  ListDeleteAndFree(field, 0);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(field, nullptr);
}

namespace {
// A child that takes itself out of its parent's list when destroyed, as
// the frame tree's children do.
struct SelfRemoving : TObject {
  // Takes the field by reference and not the list, because adding may create the list and removing
  // may free it, and both must show in the field itself.
  SelfRemoving(TFastList*& list, std::vector<int>& log, int id) : List(list), Log(log), Id(id) {
    ListAdd(List, this);
  }
  ~SelfRemoving() override {
    // Does nothing when a freeing helper destroys the object, since the entry has left the list by
    // then; it matters when the object is deleted directly.
    ListRemove(List, this);
    Log.push_back(Id);
  }
  TFastList*& List;
  std::vector<int>& Log;
  int Id;
};
}  // namespace

TEST(ListHelpers, FreeAllCopesWithItemsLeavingTheList) {
  std::vector<int> log;
  TFastList* field = nullptr;
  for (int id = 1; id <= 3; ++id) new SelfRemoving(field, log, id);
  // Before id 1 is destroyed the list is already empty but still exists, so the destructor's
  // search finds nothing and the next round of ListFreeAll frees the list. Each id appears once in
  // the log, so no object is freed twice.
  ListFreeAll(field);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(field, nullptr);

  for (int id = 1; id <= 2; ++id) new SelfRemoving(field, log, id);
  // Takes out id 2, whose destructor then searches a list that holds only id 1 and must leave that
  // entry in place.
  ListDeleteAndFree(field, 1);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Count(), 1);
  ListDeleteAndFree(field, 0);
  EXPECT_EQ(field, nullptr);
}
