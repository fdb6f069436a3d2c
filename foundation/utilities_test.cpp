/*
 * Runs QuickSortMem over records that carry a key, their original index and a short name, then
 * checks both the order and that each record travelled as one block. Further tests cover a partial
 * range, calls that must do nothing, and the packing and swapping helpers.
 */
#include "foundation/utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct TRecord {
  int32_t Key;
  int32_t Payload;
  char Name[5];
};

int CompareRecords(const void* a, const void* b) {
  int32_t ka = static_cast<const TRecord*>(a)->Key, kb = static_cast<const TRecord*>(b)->Key;
  // Compares instead of subtracting, since ka - kb could overflow for keys far apart.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

bool Sorted(const std::vector<TRecord>& v) {
  return std::is_sorted(v.begin(), v.end(), [](const TRecord& a, const TRecord& b) { return a.Key < b.Key; });
}

TEST(Utilities, QuickSortMemOrders) {
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Case {
    const char* Name;
    std::vector<int32_t> Keys;
  } cases[] = {
      {"one item", {5}},
      {"all equal", std::vector<int32_t>(33, 4)},
      {"already sorted", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"two", {2, 1}},
      {"random", [&] {
         std::vector<int32_t> k(1000);
         // A thousand keys drawn from only 50 values guarantee many duplicates.
         for (auto& x : k) x = static_cast<int32_t>(rng() % 50);
         return k;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<TRecord> items;
    // The payload is the starting index, which lets the check below look up the key the record
    // began with.
    for (size_t i = 0; i < c.Keys.size(); ++i) items.push_back({c.Keys[i], static_cast<int32_t>(i), "abcd"});
    std::vector<int32_t> expected = c.Keys;
    std::sort(expected.begin(), expected.end());
    // The right bound is the index of the last record, not the count, hence the - 1.
    QuickSortMem(items.data(), sizeof(TRecord), 0, static_cast<int>(items.size()) - 1, CompareRecords);
    EXPECT_TRUE(Sorted(items)) << c.Name;
    // Every record moved whole: its payload still names its original key.
    for (const TRecord& r : items) {
      EXPECT_EQ(r.Key, c.Keys[static_cast<size_t>(r.Payload)]) << c.Name;
      EXPECT_STREQ(r.Name, "abcd");
    }
  }
}

TEST(Utilities, QuickSortMemSortsOnlyTheRange) {
  std::vector<TRecord> items;
  for (int32_t k : {9, 5, 3, 1, 7, 0}) items.push_back({k, 0, ""});
  // Only indices 1 to 4 are sorted: 5, 3, 1, 7 become 1, 3, 5, 7, while 9 and 0 stay at the ends.
  QuickSortMem(items.data(), sizeof(TRecord), 1, 4, CompareRecords);
  std::vector<int32_t> keys;
  for (const TRecord& r : items) keys.push_back(r.Key);
  EXPECT_EQ(keys, (std::vector<int32_t>{9, 1, 3, 5, 7, 0}));
  QuickSortMem(nullptr, sizeof(TRecord), 0, 5, CompareRecords);  // nothing happens
  QuickSortMem(items.data(), 0, 0, 5, CompareRecords);
}

TEST(Utilities, SmallTools) {
  // Byte by byte: 192 is C0, 168 is A8, 1 is 01 and 20 is 14, with the first number in the highest
  // byte.
  EXPECT_EQ(MakeIPAddress(192, 168, 1, 20), 0xC0A80114u);
  EXPECT_EQ(MakeIPAddress(0, 0, 0, 1), 1u);
  uint8_t a = 1, b = 2;
  SwapBytes(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  uint32_t x = 0xDEADBEEF, y = 7;
  Swap(x, y);
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(y, 0xDEADBEEFu);
}

}  // namespace
