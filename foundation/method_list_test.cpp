/*
 * Drives the method list with delegates bound to Handler objects. The tests cover which entries
 * count as equal, how capacity grows and is released, and how the helper functions create and free
 * a list held in a pointer field. Handler counts its calls, so walking a list shows how often each
 * object was reached.
 */
#include "foundation/method_list.h"

#include <gtest/gtest.h>

namespace {
struct Handler {
  int calls = 0;
  void Changed(TObject*) { ++calls; }
  void Other(TObject*) {}
};
using TChangeList = TMethodList<void(TObject*)>;
using TChange = TChangeList::TMethod;
}  // namespace

TEST(MethodList, EntriesAreTheSameOnlyForEqualObjectAndMethod) {
  Handler a, b;
  TChangeList list;
  EXPECT_EQ(list.Add(MakeDelegate<&Handler::Changed>(&a)), 0);
  EXPECT_EQ(list.Add(MakeDelegate<&Handler::Changed>(&b)), 1);
  EXPECT_EQ(list.Add(MakeDelegate<&Handler::Changed>(&a)), 2);
  // The same delegate sits at 0 and 2; the search yields the last match.
  EXPECT_EQ(list.IndexOf(MakeDelegate<&Handler::Changed>(&a)), 2);
  EXPECT_EQ(list.IndexOf(MakeDelegate<&Handler::Changed>(&b)), 1);
  EXPECT_EQ(list.IndexOf(MakeDelegate<&Handler::Other>(&a)), -1);
  for (const TChange& m : list) m(nullptr);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 1);
}

TEST(MethodList, GrowsAsThePointerList) {
  Handler a;
  TChangeList list;
  // Capacity after each of 13 additions: steps of 4 up to 12, then a jump of 16 to 28 when the
  // 13th entry finds the list full.
  const int32_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 28};
  for (int32_t capacity : expected) {
    list.Add(MakeDelegate<&Handler::Changed>(&a));
    EXPECT_EQ(list.Capacity(), capacity) << list.Count();
  }
  list.Delete(0);
  EXPECT_EQ(list.Capacity(), 28);
  // Twelve entries remain, so indexes 12 to 19 become empty delegates and 11 is the last real one.
  list.SetCount(20);
  EXPECT_FALSE(list[19]);
  EXPECT_TRUE(list[11]);
  // A capacity below the count of 20 is refused.
  EXPECT_THROW(list.SetCapacity(5), EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(MethodListHelpers, FieldIsNilExactlyWhileEmpty) {
  Handler a, b;
  TChangeList* field = nullptr;
  EXPECT_EQ(MethodListRemove(field, MakeDelegate<&Handler::Changed>(&a)), -1);
  MethodListDelete(field, 0);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(MethodListAdd(field, MakeDelegate<&Handler::Changed>(&a)), 0);
  EXPECT_EQ(MethodListAdd(field, MakeDelegate<&Handler::Changed>(&b)), 1);
  EXPECT_EQ(MethodListRemove(field, MakeDelegate<&Handler::Other>(&b)), -1);
  // The entry of b moves down to index 0, so the list stays until that one is deleted too.
  EXPECT_EQ(MethodListRemove(field, MakeDelegate<&Handler::Changed>(&a)), 0);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ((*field)[0], MakeDelegate<&Handler::Changed>(&b));
  MethodListDelete(field, 0);
  EXPECT_EQ(field, nullptr);
}
