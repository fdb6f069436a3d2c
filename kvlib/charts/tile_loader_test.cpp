// The tile loader: sharing tiles between views, the cache and its budget,
// the messages to windows, removing charts while tiles decode, and a stress
// run of several drawing threads (also built with ThreadSanitizer by
// tools/test.sh).
#include "kvlib/charts/tile_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "kvlib/charts/chart.h"
#include "kvlib/charts/chart_testing.h"

namespace kvlib {
namespace {

using namespace kvlib::testing;

struct Posted {
  TWindowId window;
  uint32_t message;
  uintptr_t w;
  intptr_t l;
};
// Guards gPosted, because the hook runs on the loader's worker thread while the tests read from
// their own.
std::mutex gPostedLock;
std::vector<Posted> gPosted;

void Record(TWindowId window, uint32_t message, uintptr_t w, intptr_t l) {
  std::lock_guard<std::mutex> guard(gPostedLock);
  gPosted.push_back({window, message, w, l});
}

// Returns a copy, so the assertions run without the lock and the worker is not held up.
std::vector<Posted> PostedTo(TWindowId window) {
  std::lock_guard<std::mutex> guard(gPostedLock);
  std::vector<Posted> out;
  for (const Posted& p : gPosted)
    if (p.window == window) out.push_back(p);
  return out;
}

class TileLoader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GeodeticsInitialize();
    SetWindowPostHook(&Record);
  }
  static void TearDownTestSuite() { SetWindowPostHook(nullptr); }

  void SetUp() override {
    {
      // The list and the loader outlive each test, so messages of the previous test have to go
      // first.
      std::lock_guard<std::mutex> guard(gPostedLock);
      gPosted.clear();
    }
    const SGeodeticDatum* wge = nullptr;
    GeodeticDatumCreate("WGE", wge);
    SGeodeticRef ref;
    GeodeticRefInitMercator(ref, 0, wge);
    Tag.SetReference(ref);
    // Both axes come to 10 units per pixel: 40960 / 4096 and 20480 / 2048.
    Tag.SetCalibration(2, {0, 0}, {4096, 2048}, {}, {500000, 6020480}, {540960, 6000000}, {});
    // 4096 x 2048: 128 tiles at level 0; cheap tiles of one colour a block.
    ChartSpec s;
    s.Width = 4096;
    s.Height = 2048;
    s.Levels = 1;
    std::vector<uint32_t> px(65536);
    // Index 4096 is row 16, so the first term changes every 16 rows and the second every 16
    // columns, which gives each 16 x 16 block a single colour.
    for (int i = 0; i < 65536; ++i) px[i] = 0xFF000000u | uint32_t((i / 4096) * 0x111111 + (i % 256) / 16);
    for (int t = 0; t < 128; ++t) {
      // Tile numbers up to 127 fit the low byte, so a test can tell from pixel (0, 0) which tile
      // it was handed.
      px[0] = 0xFF000000u | uint32_t(t);  // tile number in pixel 0
      s.Tiles.push_back(EncodeTile(px));
    }
    s.Tag = &Tag;
    Path = Files.Write("big.qnc", WriteChart(s));
    Loader().SetMemoryBudget(0x2000000);
    Loader().SetProgressWindow(0);
  }
  // The wait comes first: a tile still decoding would otherwise land in a list after that list was
  // emptied and leak into the next test.
  void TearDown() override {
    WaitIdle();
    Loader().DropCache();
    Loader().DropInUse();
    Loader().SetMemoryBudget(0x2000000);
  }
  static CQNCTileLoader& Loader() { return CQNCTileLoader::Get(); }
  static void WaitIdle() {
    // Polls for at least 8 seconds (4000 x 2 ms) before giving up. A failed ASSERT here leaves
    // only this function, not the test that called it.
    for (int i = 0; i < 4000 && !Loader().IsIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(Loader().IsIdle());
  }
  std::unique_ptr<CQNCChart> NewChart() { return std::make_unique<CQNCChart>(CStr(Path.c_str())); }
  static std::vector<SQNCVisibleItem> Items(std::initializer_list<int> tiles) {
    std::vector<SQNCVisibleItem> out;
    // The level is 4096 / 256 = 16 tiles wide, so tile 37 is column 5, row 2.
    for (int t : tiles) out.push_back({t % 16, t / 16, t, nullptr, 256 * 256 * 4});
    return out;
  }
  // Request and unlock; the bitmaps handed out.
  static std::vector<CBmp32*> Ask(CQNCChart* chart, uint32_t layer, std::vector<SQNCVisibleItem> items,
                                  TWindowId window = 0) {
    // The items are a private copy that Request fills in. The returned pointers are used after
    // Unlock, which holds only as long as the layer keeps its tiles and nothing drops or
    // re-decodes them.
    Loader().Request(chart, layer, items.data(), int32_t(items.size()), window);
    std::vector<CBmp32*> out;
    for (const SQNCVisibleItem& i : items) out.push_back(i.Bitmap);
    Loader().Unlock();
    return out;
  }

  ChartFiles Files;
  CQNC2Tag Tag;
  std::string Path;
};

TEST_F(TileLoader, TwoViewsShareATileUntilBothLetGo) {
  auto chart = NewChart();
  ASSERT_EQ(chart->GetStatus().GetStatus(), 0);
  // The first request can only queue the tile, so the item stays null and window 11 waits for the
  // message.
  EXPECT_EQ(Ask(chart.get(), 1, Items({5}), 11)[0], nullptr);
  WaitIdle();
  std::vector<Posted> told = PostedTo(11);
  // One tile empties the queue at once, and that posts the single message without waiting for the
  // interval of 100.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, WM_QNC_TILESREADY);
  CBmp32* first = Ask(chart.get(), 1, Items({5}))[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Pixel(0, 0), 0xFF000005u);
  // The second view gets the very same bitmap; the request's mask is now 3 and its bytes are
  // counted once.
  EXPECT_EQ(Ask(chart.get(), 2, Items({5}))[0], first);
  EXPECT_EQ(Loader().GetInUseBytes(), 262144);
  // Releasing layer 1 turns mask 3 into 2, so the tile stays in use; releasing layer 2 makes it 0
  // and moves the tile to the cache.
  Ask(chart.get(), 1, {});
  EXPECT_EQ(Loader().GetInUseCount(), 1) << "view 2 still holds it";
  Ask(chart.get(), 2, {});
  EXPECT_EQ(Loader().GetInUseCount(), 0);
  EXPECT_EQ(Loader().GetCacheCount(), 1);
  EXPECT_EQ(Loader().GetCacheBytes(), 262144);
  // From the cache at once, without decoding.
  EXPECT_EQ(Ask(chart.get(), 1, Items({5}))[0], first);
  EXPECT_EQ(Loader().GetQueueCount(), 0);
  EXPECT_EQ(Loader().GetCacheCount(), 0);
  chart->ReleaseLayer(1, 0);
}

TEST_F(TileLoader, BudgetSmallerThanATile) {
  // With 1000 bytes no 262144-byte tile ever fits the cache, yet the worker puts decoded tiles
  // into use regardless, so drawing must still work.
  Loader().SetMemoryBudget(1000);
  auto chart = NewChart();
  Ask(chart.get(), 1, Items({1, 2}));
  WaitIdle();
  std::vector<CBmp32*> got = Ask(chart.get(), 1, Items({1, 2}));
  EXPECT_NE(got[0], nullptr) << "decoded tiles still go into use";
  EXPECT_NE(got[1], nullptr);
  Ask(chart.get(), 1, {});
  EXPECT_EQ(Loader().GetCacheCount(), 0) << "no room: freed, not cached";
  EXPECT_EQ(Loader().GetInUseBytes(), 0);
}

TEST_F(TileLoader, EvictsTheOldestCachedTile) {
  // Room for exactly three tiles: when tile 4 is decoded, the front of the cache, tile 1, has to
  // go.
  Loader().SetMemoryBudget(3 * 262144);
  auto chart = NewChart();
  for (int t : {1, 2, 3, 4}) {
    Ask(chart.get(), 1, Items({t}));
    WaitIdle();
    Ask(chart.get(), 1, {});  // into the cache
  }
  EXPECT_EQ(Loader().GetCacheCount(), 3);
  EXPECT_EQ(Ask(chart.get(), 2, Items({1}))[0], nullptr) << "tile 1 was evicted first";
  // Tile 1 may be decoded again meanwhile and push out one more, but that would be tile 2, the
  // oldest; tile 4 is the newest and stays.
  EXPECT_NE(Ask(chart.get(), 3, Items({4}))[0], nullptr);
}

TEST_F(TileLoader, ProgressCountsTheFirstBatch) {
  Loader().SetProgressWindow(77);
  auto chart = NewChart();
  std::vector<SQNCVisibleItem> all;
  for (int t = 0; t < 128; ++t) all.push_back({t % 16, t / 16, t, nullptr, 262144});
  // All 128 tiles are queued within one hold of the lock, so the worker sizes its first batch from
  // the full queue: min(50, 128) = 50.
  Ask(chart.get(), 1, all, 12);
  WaitIdle();
  std::vector<Posted> progress = PostedTo(77);
  ASSERT_GE(progress.size(), 128u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(progress[size_t(i)].w, uintptr_t(i + 1));
    EXPECT_EQ(progress[size_t(i)].l, 50);
  }
  // The last batch has 128 - 100 = 28 tiles, so its final message carries 28 of 28.
  EXPECT_EQ(progress.back().w, uintptr_t(progress.back().l)) << "the last batch ends complete";
  // Windows hear at most once per 100 tiles and when the queue runs empty.
  std::vector<Posted> ready = PostedTo(12);
  EXPECT_GE(ready.size(), 1u);
  EXPECT_LE(ready.size(), 2u);
  Loader().SetProgressWindow(0);
}

TEST_F(TileLoader, ColourChangeDecodesAgain) {
  auto chart = NewChart();
  chart->SetColour(false);
  Ask(chart.get(), 1, Items({3}));
  WaitIdle();
  uint32_t grey = Ask(chart.get(), 1, Items({3}))[0]->Pixel(0, 16);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
  chart->SetColour(true);
  // No Request comes between the colour change and this wait, so the bitmap found next must come
  // from a decode that the change itself set off.
  WaitIdle();
  CBmp32* colour = Ask(chart.get(), 1, Items({3}))[0];
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->Pixel(0, 0), 0xFF000003u);
  chart->SetColour(false);  // no re-decode towards grey
  EXPECT_TRUE(Loader().IsIdle());
}

TEST_F(TileLoader, RemovingAChartDropsEverythingOfIt) {
  auto chart = NewChart();
  std::vector<SQNCVisibleItem> all;
  for (int t = 0; t < 128; ++t) all.push_back({t % 16, t / 16, t, nullptr, 262144});
  Ask(chart.get(), 1, all, 13);
  // Gives the worker time to finish some tiles, so that the chart normally goes while requests are
  // spread over the in-use list, the current slot and the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  chart.reset();  // while tiles decode
  WaitIdle();
  EXPECT_EQ(Loader().GetInUseBytes(), 0);
  EXPECT_EQ(Loader().GetCacheBytes(), 0);
  EXPECT_EQ(Loader().GetQueueCount(), 0);
  auto next = NewChart();  // may well live at the old address
  EXPECT_EQ(Ask(next.get(), 1, Items({0, 1, 2}))[0], nullptr) << "no tile of the dead chart";
}

// Three threads each create and destroy their own charts while sharing the one loader, its lists
// and its budget. Layers 1, 2 and 4 are picked at random, so successive calls both take and
// release tiles.
TEST_F(TileLoader, StressOfDrawingThreadsAddingAndRemovingCharts) {
  std::atomic<int> drawn{0};
  auto worker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 6; ++round) {
      auto chart = NewChart();
      for (int k = 0; k < 6; ++k) {
        std::vector<SQNCVisibleItem> items;
        for (int i = 0; i < 6; ++i) {
          int t = int(rng() % 128);
          items.push_back({t % 16, t / 16, t, nullptr, 262144});
        }
        uint32_t layer = 1u << (rng() % 3);
        // Called directly instead of through Ask, because the pixels have to be read before
        // Unlock, while no other thread can free the bitmaps.
        Loader().Request(chart.get(), layer, items.data(), int32_t(items.size()), 100 + seed);
        for (const SQNCVisibleItem& i : items)
          if (i.Bitmap) drawn += int(i.Bitmap->Pixel(0, 0) & 0xFF) == i.TileNumber;
        Loader().Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 4));
      }
      // A synchronous draw while the worker decodes.
      SQNC2TileEntry e = chart->GetTileEntry(int32_t(rng() % 128));
      // Needs no lock: LoadTile works on its arguments alone, here a copied entry and the file
      // name.
      SQNCLoadedTile t = CQNCTileLoader::LoadTile(chart->GetFileName(), e, true, true, true);
      EXPECT_FALSE(t.Damaged);
      if (round % 2) Loader().RemoveWindow(100 + seed);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned s = 1; s <= 3; ++s) threads.emplace_back(worker, s);
  for (std::thread& t : threads) t.join();
  // All charts were destroyed before the threads ended, so once the last decode is over no list
  // may hold a tile or a byte.
  WaitIdle();
  EXPECT_EQ(Loader().GetInUseBytes(), 0);
  EXPECT_EQ(Loader().GetCacheBytes(), 0);
  EXPECT_EQ(Loader().GetInUseCount(), 0);
  EXPECT_EQ(Loader().GetCacheCount(), 0);
}

TEST_F(TileLoader, UnreadableTilesComeBackTransparent) {
  SQNC2TileEntry e{};
  e.CurrentOffset = 10;
  e.CurrentColourCount = 100;
  e.CurrentTransparencyCount = 10;
  e.Width = 100;
  e.Height = 50;
  SQNCLoadedTile t = CQNCTileLoader::LoadTile(CStr(Files.Path("missing.qnc").c_str()), e, true, true, true);
  EXPECT_TRUE(t.Damaged);
  EXPECT_TRUE(t.FullyTransparent);
  ASSERT_NE(t.Bitmap, nullptr);
  EXPECT_EQ(t.Bitmap->GetWidth(), 100);
  // The far corner shows that the failed tile was cut to 100 x 50 and is zero throughout its
  // extent, alpha included.
  EXPECT_EQ(t.Bitmap->Pixel(99, 49), 0u);
  // The file exists this time; 1073741824 + 10 bytes is over the limit of 4194304, so the record
  // is refused before the file is opened.
  e.CurrentColourCount = 1 << 30;  // larger than any tile record
  EXPECT_TRUE(CQNCTileLoader::LoadTile(CStr(Path.c_str()), e, true, true, true).Damaged);
}

TEST(TileLoaderLife, DestructionJoinsTheWorkerAndTellsTheOwner) {
  SetWindowPostHook(&Record);
  {
    std::lock_guard<std::mutex> guard(gPostedLock);
    gPosted.clear();
  }
  void* address;
  {
    // A loader of its own, apart from the shared one, so that its destructor runs at the end of
    // this block.
    CQNCTileLoader own;
    own.SetOwnerWindow(99);
    own.SetName1("first");
    EXPECT_TRUE(own.IsName1("first"));
    EXPECT_FALSE(own.IsName2("first"));
    // Kept only to compare with the message; it is not followed after the loader is gone.
    address = &own;
  }
  // No wait is needed: the worker posts its last message before it ends, and the destructor has
  // joined it by now.
  std::vector<Posted> told = PostedTo(99);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, WM_QNC_LOADERENDED);
  EXPECT_EQ(told[0].w, reinterpret_cast<uintptr_t>(address));
  SetWindowPostHook(nullptr);
}

}  // namespace
}  // namespace kvlib
