/*
 * Checks the two queues, the normal packing and the height-colour list, mostly against results
 * worked out separately. The queue tests fill a vector of items, queue the address of each
 * triangle and map the entries back to ids by that address. The normal tests look at the table and
 * the packing apart, then at a round trip. The colour tests cover order and duplicates, then
 * stream a small component that owns a list through binary and text.
 */
#include "environment/scenery_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/core/filer.h"
#include "platform/core/objtext.h"
#include "platform/core/streams.h"
#include "platform/core/typinfo.h"

namespace {

// ---------------------------------------------------------------- queues

struct Item {
  TQueuedTriangle T;
  int Id;
};

// Walks the tree and finds each entry's item by the address of its triangle, so the result is the
// tree order as ids.
template <class Queue>
std::vector<int> InOrderIds(const Queue& q, const std::vector<Item>& items) {
  std::vector<int> ids;
  q.ForEachInOrder([&](auto* e) {
    for (const Item& it : items)
      if (&it.T == e->Triangle) ids.push_back(it.Id);
  });
  return ids;
}

// The reference order: by priority (ascending or descending), ties in
// insertion order.
std::vector<int> Reference(const std::vector<Item>& items, const std::vector<int>& live, bool descending) {
  // The ids serve as subscripts into items, so an item's Id must equal its position, as MakeItems
  // sets it.
  std::vector<int> ids = live;
  std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
    return descending ? items[a].T.Priority > items[b].T.Priority : items[a].T.Priority < items[b].T.Priority;
  });
  return ids;
}

std::vector<Item> MakeItems(int n, unsigned seed) {
  std::mt19937 rng(seed);
  // Few distinct values, so that ties are common.
  std::uniform_int_distribution<int> d(0, 9);
  std::vector<Item> items(n);
  // Only the priority is given; the two entry links keep their null defaults. The priorities run
  // from 0 to 4.5 in steps of 0.5.
  for (int i = 0; i < n; ++i) items[i] = {{static_cast<float>(d(rng)) * 0.5f}, i};
  return items;
}

TEST(SplitQueue, TreeOrderAfterInsertRemoveAndSortMatchesASortedReference) {
  std::vector<Item> items = MakeItems(200, 7);
  // Twice the number of items, so no insert is refused for lack of room.
  TSplitQueue q(400);
  std::vector<int> live;
  for (Item& it : items) {
    ASSERT_NE(q.Insert(&it.T), nullptr);
    live.push_back(it.Id);
  }
  // Compares ties as well: the tree sends equals to the right, which matches the stable sort's
  // insertion order.
  EXPECT_EQ(InOrderIds(q, items), Reference(items, live, false));
  // Remove every third entry, the ends included.
  for (int i = 0; i < 200; i += 3) {
    // The back link must lead to the right entry even after earlier removals have relinked the
    // tree around it.
    EXPECT_EQ(items[i].T.SplitEntry->Triangle, &items[i].T);
    q.Remove(items[i].T.SplitEntry);
    EXPECT_EQ(items[i].T.SplitEntry, nullptr);
    std::erase(live, i);
  }
  // 67 of the 200 have gone by now; these two removals make the queue find new ends and leave 131.
  q.Remove(q.Rightmost());
  q.Remove(q.Leftmost());
  live = InOrderIds(q, items);
  std::vector<int> sortedLive = live;
  // live already holds the tree's order, so the stable sort leaves it unchanged only if the
  // priorities ascend. The order of ties is not tested here.
  EXPECT_EQ(live, Reference(items, sortedLive, false));
  EXPECT_EQ(q.Count(), static_cast<int32_t>(live.size()));
  EXPECT_FLOAT_EQ(q.LargestPriority(), items[live.back()].T.Priority);
  EXPECT_EQ(q.Leftmost()->Triangle, &items[live.front()].T);
  // Every array entry knows its place.
  for (int32_t i = 0; i < q.Count(); ++i) EXPECT_EQ(q.Entry(i)->Index, i);

  // New priorities, then sort and rebuild.
  std::mt19937 rng(3);
  for (int id : live) {
    items[id].T.Priority = static_cast<float>(rng() % 1000);
    // Sort reads the entry's own copy, so setting the triangle's priority alone would change
    // nothing.
    items[id].T.SplitEntry->Priority = items[id].T.Priority;
  }
  q.Sort();
  // Sort does not keep the order of ties, so the tree is compared with the sorted array and not
  // with Reference.
  std::vector<int> arrayOrder;
  for (int32_t i = 0; i < q.Count(); ++i)
    for (int id : live)
      if (&items[id].T == q.Entry(i)->Triangle) arrayOrder.push_back(id);
  EXPECT_EQ(InOrderIds(q, items), arrayOrder);
  for (size_t i = 1; i < arrayOrder.size(); ++i)
    EXPECT_LE(items[arrayOrder[i - 1]].T.Priority, items[arrayOrder[i]].T.Priority);
  EXPECT_EQ(q.Rightmost(), q.Entry(q.Count() - 1));
  // A rebuilt tree still takes inserts in order.
  Item extra{{500.25f}, 999};
  items.push_back(extra);
  q.Insert(&items.back().T);
  std::vector<int> ids = InOrderIds(q, items);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [&](int a, int b) {
    return items[a].T.Priority < items[b].T.Priority;
  }));
}

TEST(SplitQueue, EqualPrioritiesLastInsertedIsRightmost) {
  // Sized up front, because the queue keeps the address of each T.
  std::vector<Item> items(3);
  TSplitQueue q(6);
  for (int i = 0; i < 3; ++i) {
    items[i] = {{2.0f}, i};
    q.Insert(&items[i].T);
  }
  EXPECT_EQ(q.Rightmost()->Triangle, &items[2].T);
  EXPECT_EQ(InOrderIds(q, items), (std::vector<int>{0, 1, 2}));
}

TEST(LODQueues, EmptyQueuesAnswerTheirSentinels) {
  TSplitQueue split(4);
  TMergeQueue merge(2);
  EXPECT_FLOAT_EQ(split.LargestPriority(), -1);
  EXPECT_FLOAT_EQ(merge.SmallestPriority(), 1e11f);
  // The rule "merge while the smallest merge priority is below the largest
  // split priority" never merges then.
  EXPECT_FALSE(merge.SmallestPriority() < split.LargestPriority());
}

TEST(LODQueues, AFullQueueRefusesAnInsert) {
  std::vector<Item> items = MakeItems(3, 1);
  TSplitQueue q(2);
  EXPECT_NE(q.Insert(&items[0].T), nullptr);
  EXPECT_NE(q.Insert(&items[1].T), nullptr);
  // The pool of two is used up. Append gives up before it writes to the triangle, so the link
  // checked next is still null.
  EXPECT_EQ(q.Insert(&items[2].T), nullptr);
  EXPECT_EQ(items[2].T.SplitEntry, nullptr);
  EXPECT_EQ(q.Count(), 2);
  // Returns one entry to the free list, which the next insert takes.
  q.Remove(items[0].T.SplitEntry);
  EXPECT_NE(q.Insert(&items[2].T), nullptr);
}

TEST(MergeQueue, PairsTakeTheLargerPriorityAndTheTreeDescends) {
  std::vector<Item> items = MakeItems(60, 11);
  TMergeQueue q(30);
  std::vector<Item> pairs(30);
  for (int i = 0; i < 30; ++i) {
    // Item 2i is paired with item 2i + 1; every fifth pair, from the first on, has no second
    // triangle.
    TQueuedTriangle* second = i % 5 == 0 ? nullptr : &items[2 * i + 1].T;
    TMergeQueueEntry* e = q.Insert(&items[2 * i].T, second);
    ASSERT_NE(e, nullptr);
    const float expected = second ? std::max(items[2 * i].T.Priority, second->Priority) : items[2 * i].T.Priority;
    EXPECT_FLOAT_EQ(e->Priority, expected);
    if (second) EXPECT_EQ(second->MergeEntry, e);
  }
  std::vector<float> order;
  q.ForEachInOrder([&](TMergeQueueEntry* e) { order.push_back(e->Priority); });
  // Read backwards, a descending order must ascend; equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend()));
  EXPECT_FLOAT_EQ(q.SmallestPriority(), order.back());
  // Item 2 belongs to pair 1, which has item 3 as its second triangle, so one removal must clear
  // both links.
  q.Remove(items[2].T.MergeEntry);
  EXPECT_EQ(items[2].T.MergeEntry, nullptr);
  EXPECT_EQ(items[3].T.MergeEntry, nullptr);
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  // Clear must also reset the links of the triangles that were still queued.
  EXPECT_EQ(items[0].T.MergeEntry, nullptr);
  EXPECT_FLOAT_EQ(q.SmallestPriority(), 1e11f);
}

// ---------------------------------------------------------------- normals

TEST(TerrainNormals, DecodingTable) {
  const auto& t = NormalTable();
  // Both nibbles are 7, which stands for 0, so the root is 7 and z is 7 / 7.
  EXPECT_EQ(t[0x77].x, 0);
  EXPECT_EQ(t[0x77].y, 0);
  EXPECT_EQ(t[0x77].z, 1);
  // x = y = 7 (8 clamped): 49 − 98 < 0.
  EXPECT_EQ(t[0xFF].z, 0);
  EXPECT_EQ(t[0xFF].x, 0);
  // x = 7, y = 0: the horizontal normal along +x.
  EXPECT_FLOAT_EQ(t[0x7E].x, 1);
  EXPECT_FLOAT_EQ(t[0x7E].z, 0);
  for (int b = 0; b < 256; ++b) {
    const TCoord3D& n = t[b];
    // An entry is either a unit vector or all zero where the root does not exist; the tolerance
    // covers float rounding.
    const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
    EXPECT_TRUE(len2 == 0 || std::fabs(len2 - 1) < 1e-6) << b;
  }
}

struct PackCase {
  TCoord3D V;
  uint8_t Byte;
};

class PackNormalCases : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackNormalCases, PacksToTheNearestTableEntry) {
  EXPECT_EQ(PackNormal(GetParam().V), GetParam().Byte);
}

// The bytes are worked out by hand: (1, 0, 0) gives x = 14 and y = 7, so $7E, and (0, -1, 0) gives
// x = 7 and y = 0, so $07. The vector (0, 0, 5) shows that the length does not matter.
INSTANTIATE_TEST_SUITE_P(
    Normals, PackNormalCases,
    ::testing::Values(PackCase{{0, 0, 1}, 0x77}, PackCase{{0, 0, 5}, 0x77}, PackCase{{1, 0, 0}, 0x7E},
                      PackCase{{-1, 0, 0}, 0x70}, PackCase{{0, 1, 0}, 0xE7}, PackCase{{0, -1, 0}, 0x07},
                      // 7/√2 ≈ 4.95 → 12 and 2.
                      PackCase{{1, -1, 0}, 0x2C},
                      // A zero or broken vector packs as up.
                      PackCase{{0, 0, 0}, 0x77}, PackCase{{NAN, 0, 1}, 0x77}));

TEST(TerrainNormals, PackThenDecodeStaysClose) {
  const auto& t = NormalTable();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1, 1);
  for (int i = 0; i < 200; ++i) {
    // z is kept positive because the table holds no negative z, so a downward vector could not
    // come back.
    TCoord3D v{d(rng), d(rng), std::fabs(d(rng)) + 0.5f};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = {v.x / len, v.y / len, v.z / len};
    // Both vectors have length 1, so their dot product is the cosine of the angle between them;
    // 0.98 allows about 11 degrees.
    const TCoord3D& n = t[PackNormal(v)];
    // The grid of sevenths: within about 0.1 of the true direction.
    EXPECT_GT(n.x * v.x + n.y * v.y + n.z * v.z, 0.98f);
  }
}

// ---------------------------------------------------------------- colours

TEST(HeightColorList, SortedByHeightRefusingDuplicates) {
  THeightColorList list;
  // Set before the first item, so that each one is placed by Compare; the heights are added out of
  // order on purpose.
  list.SetSorted(true);
  list.AddColor(10, true, 0.1f, 0.2f, 0.3f, 1);
  list.AddColor(-5, false, 0, 0, 1, 1);
  list.AddColor(2.5f, false, 0, 1, 0, 0.5f);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_FLOAT_EQ(list.Color(0).Height, -5);
  EXPECT_FLOAT_EQ(list.Color(1).Height, 2.5f);
  EXPECT_FLOAT_EQ(list.Color(2).Height, 10);
  EXPECT_TRUE(list.Color(2).Flag);
  // Only the height is compared.
  EXPECT_THROW(list.AddColor(2.5f, true, 1, 1, 1, 1), EListError);
  // The refused item must leave the list as it was.
  EXPECT_EQ(list.Count(), 3);
}

class TColorsHolder : public TComponent {
  KV_CLASS(TColorsHolder, TComponent)
 public:
  // Colors is a member with an initialiser, so the list already exists when this body runs. The
  // holder owns it and frees it in the destructor.
  explicit TColorsHolder(TComponent* AOwner) : TComponent(AOwner) { Colors->SetSorted(true); }
  ~TColorsHolder() override { Colors->Free(); }
  THeightColorList* Colors = new THeightColorList;
};

const TPropList* ColorsHolderProps() {
  // Static, because the caller gets a pointer to it that must outlive the call.
  static const TPropList list{Prop::Class("Colors", &TColorsHolder::Colors)};
  return &list;
}

}  // namespace

KV_IMPLEMENT_CLASS_PROPS(TColorsHolder, TComponent, &ColorsHolderProps)

namespace {

TEST(HeightColorList, StreamsEachItemAsAList) {
  TColorsHolder holder(nullptr);
  holder.SetName("Holder");
  holder.Colors->AddColor(-2, false, 0, 0.5f, 1, 1);
  // These fractions are exact in binary, so they print with few digits in the text check below.
  holder.Colors->AddColor(30, true, 0.25f, 0.75f, 0.125f, 0.5f);
  TMemoryStream stream;
  WriteComponent(stream, &holder);
  // Writing leaves the position at the end, so it goes back to the start for the read.
  stream.SetPosition(0);
  TColorsHolder copy(nullptr);
  ReadComponent(stream, &copy);
  ASSERT_EQ(copy.Colors->Count(), 2);
  EXPECT_FLOAT_EQ(copy.Colors->Color(0).Height, -2);
  EXPECT_FALSE(copy.Colors->Color(0).Flag);
  EXPECT_FLOAT_EQ(copy.Colors->Color(1).Height, 30);
  EXPECT_TRUE(copy.Colors->Color(1).Flag);
  EXPECT_FLOAT_EQ(copy.Colors->Color(1).B, 0.125f);
  EXPECT_FLOAT_EQ(copy.Colors->Color(1).A, 0.5f);
  // In text: one list per item, height, flag, then the four colours.
  std::string text;
  // Blanks and line breaks are dropped, so the checks do not depend on how the text is laid out.
  for (char c : ComponentToText(&holder))
    if (c != ' ' && c != '\r' && c != '\n') text += c;
  EXPECT_NE(text.find("Colors.Items=(("), std::string::npos) << text;
  // Pins the field order of WriteItem: height, flag, then the four colours. In this text the
  // singles end in s.
  EXPECT_NE(text.find("(30sTrue0.25s0.75s0.125s0.5s)"), std::string::npos) << text;
}

}  // namespace
