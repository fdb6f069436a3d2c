/*
 * Checks the containers through small scenarios: capacity steps, deletion of owned items, the
 * duplicates policies and sorted order. Ownership is observed by counters that a destructor or a
 * data deleter raises, and the owning lists sit in inner blocks so the totals can be checked once
 * their destructors have run. Where an exception is expected, FAIL follows the call, so a missing
 * throw cannot pass unnoticed.
 */
#include "kvlib/core/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvlib {
namespace {

TEST(Containers, CapacityFollowsTheGrowthRule) {
  // 0 -> 4 -> 8 -> 12 (by 4 up to 8), then by 16 up to 64, then a quarter.
  CDWordArray a;
  std::vector<int> capacities;
  for (int i = 0; i < 200; ++i) {
    a.Add(static_cast<uint32_t>(i));
    if (capacities.empty() || capacities.back() != a.Capacity()) capacities.push_back(a.Capacity());
  }
  // The quarter is an integer division: 76 + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
  // 250 exceeds the capacity of 228, and SetCount reserves exactly what it is asked for instead of
  // taking a growth step.
  a.SetCount(250);
  EXPECT_EQ(a.Capacity(), 250);
  EXPECT_EQ(a[249], 0u);
  EXPECT_EQ(a[199], 199u);
  a.SetCapacity(3);
  EXPECT_EQ(a.Count(), 3);
}

struct Counted {
  explicit Counted(int v, int* deaths) : Value(v), Deaths(deaths) {}
  ~Counted() { ++*Deaths; }
  int Value;
  int* Deaths;
};

TEST(Containers, OwningListDeletesItsItems) {
  int deaths = 0;
  {
    CList<Counted> list(true);
    for (int i = 0; i < 5; ++i) list.Add(new Counted(i, &deaths));
    // Items 0, 2, 3 and 4 remain, so SetCount(2) below deletes 4 and 3, which brings the count to
    // three.
    list.Delete(1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list[1]->Value, 2);
    list.SetCount(2);
    EXPECT_EQ(deaths, 3);
    list.SetCount(4);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list.IndexOf(list[1]), 1);
    // Growing to 4 put null slots at 2 and 3, and the search returns the first.
    EXPECT_EQ(list.IndexOf(nullptr), 2);
    list.Delete(10);  // outside: nothing
  }
  // The destructor adds items 0 and 2; deleting the null slots runs no destructor.
  EXPECT_EQ(deaths, 5);
}

// The sign of the difference is all the containers use; the values here are too small for it to
// overflow.
int CompareInts(const int* a, const int* b) { return *a - *b; }
int CompareValues(const int& a, const int& b) { return a - b; }

TEST(Containers, SortedListPolicies) {
  int values[] = {5, 1, 3, 3, 9};
  CSortedList<int> insert(CompareInts);
  // The loop variable must be a reference, since the list stores the address of the array element.
  for (int& v : values) insert.Add(&v);
  std::vector<int> order;
  for (int i = 0; i < insert.Count(); ++i) order.push_back(*insert[i]);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 3, 5, 9}));
  int key = 4, index;
  EXPECT_FALSE(insert.Find(&key, index));
  EXPECT_EQ(index, 3);

  CSortedList<int> existing(CompareInts, false, dupReturnExisting);
  existing.Add(&values[2]);
  // Returns the index of the stored equal item; the new pointer is not added.
  EXPECT_EQ(existing.Add(&values[3]), 0);
  EXPECT_EQ(existing.Count(), 1);

  CSortedList<int> strict(CompareInts, false, dupError);
  strict.Add(&values[2]);
  try {
    strict.Add(&values[3]);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "CSortedList.Add: Duplicate items are not allowed.");
  }
  try {
    strict.SetCount(5);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Cannot increase count of a sorted list without adding items.");
  }
  CSortedList<int> descending(CompareInts, false, dupInsert, -1);
  for (int& v : values) descending.Add(&v);
  EXPECT_EQ(*descending[0], 9);
  EXPECT_EQ(*descending[4], 1);
}

TEST(Containers, SortedArrayOfRecords) {
  CSortedArray<int> a(CompareValues, dupError);
  for (int v : {30, 10, 20}) a.Add(v);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[2], 30);
  int index;
  EXPECT_TRUE(a.Find(20, index));
  EXPECT_EQ(index, 1);
  try {
    a.Add(20);
    FAIL();
  } catch (const EArrayError& e) {
    EXPECT_EQ(e.Message(), "CSortedArray.Add: Duplicate items are not allowed.");
  }
  try {
    a.SetCount(4);
    FAIL();
  } catch (const EArrayError& e) {
    EXPECT_EQ(e.Message(), "CSortedArray::SetCount: Cannot increase count of a sorted list without adding items.");
  }
  a.SetCount(1);
  EXPECT_EQ(a.Count(), 1);
}

int gFreed = 0;
void FreeData(void* data) {
  ++gFreed;
  delete static_cast<int*>(data);
}

TEST(Containers, StringListFindsSortsAndFrees) {
  gFreed = 0;
  {
    CStrList list(true, FreeData);
    list.Add(CStr("pear"), new int(1));
    list.Add(CStr("Apple"), new int(2));
    list.Add(CStr("apple"), new int(3));
    EXPECT_EQ(list.IndexOf(CStr("apple")), 2);
    EXPECT_EQ(list.IndexOf(CStr("plum")), -1);
    // Each data pointer moves with its text, so "pear" still has 1 at index 2.
    list.Sort();
    EXPECT_EQ(list.Text(0).ToString(), "Apple");  // byte order: capitals first
    EXPECT_EQ(list.Text(2).ToString(), "pear");
    EXPECT_EQ(*static_cast<int*>(list.Data(2)), 1);
    list.SetCount(1);
    EXPECT_EQ(gFreed, 2);
  }
  EXPECT_EQ(gFreed, 3);
}

}  // namespace
}  // namespace kvlib
