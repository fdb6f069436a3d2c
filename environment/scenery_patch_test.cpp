#include "environment/scenery_patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "environment/scenery_types.h"
#include "environment/terrain_codec.h"
#include "environment/terrain_test_files.h"

using terrain_test::TPatchRecipe;
using terrain_test::TPatchWriter;

namespace {

// A bumpy surface: no tile is planar, so a wrong triangle or node shows.
double Bumpy(int32_t r, int32_t c) { return 3.7 + 0.31 * r - 0.17 * c + 0.05 * r * c - 0.02 * r * r; }
double Planar(int32_t r, int32_t c) { return -12.5 + 0.75 * r + 0.5 * c; }

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("patch_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string Write(const TPatchRecipe& Recipe, const std::string& Name = "00000000.spc") {
    const std::string path = (Dir / Name).string();
    TPatchWriter(Recipe).Write(path);
    return path;
  }
  std::filesystem::path Dir;
};

constexpr double kX0 = 1000, kY0 = -2000;
constexpr float kTile = 2.5f;

TEST(TerrainCodec, HeightsClampAndRoundTripInTheirQuantum) {
  struct {
    float In, Out;
  } cases[] = {{20000, 16383}, {-20000, -16384}, {0, 0}, {1.25f, 1.25f}, {-3.0f / 512, -3.0f / 512},
               {std::numeric_limits<float>::quiet_NaN(), -16384}};
  for (const auto& c : cases) EXPECT_EQ(DecodeHeight(EncodeHeight(c.In)), c.Out) << c.In;
  EXPECT_NEAR(DecodeHeight(EncodeHeight(0.1234f)), 0.1234f, 1.0 / 1024);
}

TEST(TerrainCodec, OldNodeNormalsAndColours) {
  EXPECT_EQ(NormalByteFrom5Bit(15 | (15 << 5)), 0x77);  // vertical
  EXPECT_EQ(NormalByteFrom5Bit(0 | (31 << 5)), 0 + 16 * 15);
  EXPECT_EQ(NormalByteFrom5Bit(14 | (16 << 5)), 7 + 16 * 7);  // (−1) div 2 truncates to 0
  EXPECT_EQ(ExpandColor565(0xFFFF), 0x00F8FCF8u);
  EXPECT_EQ(ExpandColor565(PackColor565(1, 2, 3)), (8u << 16) | (8u << 8) | 24u);
}

TEST_F(PatchTest, BothFileKindsAnswerTheNodesAndTheTilePlanes) {
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "PATCH100" : "PATCH200");
    const std::string path = Write({old, 8, 99, Bumpy});
    TSceneryPatch patch(nullptr, path, 8, {kX0, kY0, 0}, kTile);
    EXPECT_FALSE(patch.Loaded());
    for (int r = 0; r <= 8; ++r)
      for (int c = 0; c <= 8; ++c)
        ASSERT_NEAR(patch.GetHeight(kX0 + r * kTile, kY0 + c * kTile), Bumpy(r, c), 1.0 / 1024) << r << "," << c;
    EXPECT_TRUE(patch.Loaded());
    EXPECT_EQ(patch.NodesUsed(), patch.NodeCount());
    // Inside tile (3, 5): lower triangle below the diagonal, upper above it.
    struct {
      double fu, fv;
    } points[] = {{0.2, 0.3}, {0.5, 0.5}, {0.9, 0.6}, {0.1, 0.95}};
    for (const auto& p : points) {
      const double h00 = Bumpy(3, 5), h10 = Bumpy(4, 5), h01 = Bumpy(3, 6), h11 = Bumpy(4, 6);
      const double expected = p.fu + p.fv <= 1 ? h00 + p.fu * (h10 - h00) + p.fv * (h01 - h00)
                                               : h11 + (1 - p.fu) * (h01 - h11) + (1 - p.fv) * (h10 - h11);
      EXPECT_NEAR(patch.GetHeight(kX0 + (3 + p.fu) * kTile, kY0 + (5 + p.fv) * kTile), expected, 1.0 / 512);
    }
  }
}

TEST_F(PatchTest, NorthAndEastEdgesAnswerTheLastTile) {
  const std::string path = Write({false, 4, 99, Bumpy});
  TSceneryPatch patch(nullptr, path, 4, {kX0, kY0, 0}, kTile);
  const double S = 4 * kTile;
  EXPECT_NEAR(patch.GetHeight(kX0 + S, kY0 + S), Bumpy(4, 4), 1.0 / 1024);
  EXPECT_NEAR(patch.GetHeight(kX0 + S, kY0 + 1.5 * kTile), (Bumpy(4, 1) + Bumpy(4, 2)) / 2, 1.0 / 512);
  EXPECT_NEAR(patch.GetHeight(kX0 + 2 * kTile, kY0 + S), Bumpy(2, 4), 1.0 / 1024);
}

TEST_F(PatchTest, TreesCutAboveTileLevelAreFilledByAveraging) {
  // On a plane the averaging fill is exact, so every node must hold it.
  for (int depth : {0, 1, 2, 3}) {
    const std::string path = Write({depth % 2 == 1, 8, depth, Planar});
    TSceneryPatch patch(nullptr, path, 8, {kX0, kY0, 0}, kTile);
    patch.Load();
    for (int r = 0; r <= 8; ++r)
      for (int c = 0; c <= 8; ++c) ASSERT_NEAR(patch.HeightGrid()[r * 9 + c], Planar(r, c), 1.0 / 512) << depth;
    // And into a larger grid at an offset, with its own stride.
    std::vector<float> grid(20 * 30, -999.0f);
    patch.WriteHeights(&grid[2 * 30 + 3], 30);
    EXPECT_NEAR(grid[(2 + 8) * 30 + 3 + 8], Planar(8, 8), 1.0 / 512);
    EXPECT_EQ(grid[(2 + 9) * 30 + 3], -999.0f);
    EXPECT_EQ(grid[2 * 30 + 3 + 9], -999.0f);
  }
}

TEST_F(PatchTest, NodeBoundsEncloseTheSurface) {
  const std::string path = Write({false, 8, 99, Bumpy});
  TSceneryPatch patch(nullptr, path, 8, {kX0, kY0, 0}, kTile);
  patch.Load();
  double lo = 1e9, hi = -1e9;
  for (int r = 0; r <= 8; ++r)
    for (int c = 0; c <= 8; ++c) lo = std::min(lo, Bumpy(r, c)), hi = std::max(hi, Bumpy(r, c));
  EXPECT_LE(patch.MinHeight(), lo);
  EXPECT_GT(patch.MinHeight(), lo - 0.25);
  EXPECT_GE(patch.MaxHeight(), hi);
  EXPECT_LE(patch.MaxHeight(), hi + 0.5);
  EXPECT_FALSE(patch.Flags() & TSceneryPatch::pfBoundsPending);
  // The bumps deviate from the plane of the root: its error is above 1.
  EXPECT_GT(patch.LargestError(), 1);
}

TEST_F(PatchTest, HostileFilesAreRefused) {
  const std::string good = TPatchWriter({false, 4, 99, Bumpy}).Bytes();
  const std::string goodOld = TPatchWriter({true, 4, 99, Bumpy}).Bytes();
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t n = 0; n < good.size(); ++n) files.push_back({"truncated200 " + std::to_string(n), good.substr(0, n)});
  for (size_t n = 0; n < goodOld.size(); ++n)
    files.push_back({"truncated100 " + std::to_string(n), goodOld.substr(0, n)});
  auto withCount = [&](uint32_t count) {
    std::string s = good;
    const size_t at = 8 + 4 * 8 + 4;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    return s;
  };
  files.push_back({"count too small", withCount(3)});
  files.push_back({"count zero", withCount(0)});
  files.push_back({"count huge", withCount(0xFFFFFFFFu)});
  files.push_back({"count one more than held", withCount(static_cast<uint32_t>((good.size() - 48) / 9 + 1))});
  files.push_back({"bad magic", "PATCH300" + good.substr(8)});
  // A tree for 8 tiles read as a 4-tile patch nests below tile level.
  files.push_back({"too deep", TPatchWriter({false, 8, 99, Bumpy}).Bytes()});
  files.push_back({"NaN height", TPatchWriter({true, 4, 99, [](int r, int c) {
                                                 return r == 2 && c == 2 ? std::nan("") : 1.0;
                                               }}).Bytes()});
  files.push_back({"NaN corner", TPatchWriter({true, 4, 99, [](int r, int c) {
                                                 return r == 4 && c == 4 ? std::nan("") : 1.0;
                                               }}).Bytes()});
  std::string zeroNormal = goodOld;
  std::memset(&zeroNormal[8 + 4], 0, 12);
  files.push_back({"zero corner normal", zeroNormal});

  const std::string path = (Dir / "00000001.spc").string();
  for (const auto& [what, bytes] : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    TSceneryPatch patch(nullptr, path, 4, {0, 0, 0}, 1.0f);
    EXPECT_THROW(patch.Load(), ESceneryError) << what;
    EXPECT_FALSE(patch.Loaded()) << what;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("PATCH300") + good.substr(8);
  TSceneryPatch patch(nullptr, path, 4, {0, 0, 0}, 1.0f);
  try {
    patch.Load();
    FAIL();
  } catch (const ESceneryError& e) {
    EXPECT_EQ(std::string(e.what()), "TSceneryPatch.Load: " + path + " is not a valid patch file.");
  }
  TSceneryPatch missing(nullptr, (Dir / "nothere.spc").string(), 4, {0, 0, 0}, 1.0f);
  EXPECT_THROW(missing.Load(), ESceneryError);
}

class TDistanceHost : public ISceneryPatchHost {
 public:
  double PatchLoadDistanceSqr() override { return 100.0 * 100.0; }
  double PatchUnloadDistanceSqr() override { return 600.0 * 600.0; }
  void BeginPatchLoad() override { ++Loads; }
  void PatchUnloaded(TSceneryPatch&) override { ++Unloads; }
  int Loads = 0, Unloads = 0;
};

TEST_F(PatchTest, UpdateLoadsNearAndUnloadsFarAfterTenSeconds) {
  TDistanceHost host;
  const std::string path = Write({false, 4, 99, Bumpy});
  TSceneryPatch patch(&host, path, 4, {0, 0, 0}, 2.5f);  // centre (5, 5)
  EXPECT_FALSE(patch.Update({500, 500, 0}, 0.1f));
  EXPECT_TRUE(patch.Update({50, 50, 0}, 0.1f));
  EXPECT_TRUE(patch.Loaded());
  EXPECT_FALSE(patch.Update({50, 50, 0}, 0.1f));
  // Far away but queried every frame by a boat: stays.
  for (int frame = 0; frame < 300; ++frame) {
    patch.GetHeight(1, 1);
    EXPECT_FALSE(patch.Update({5000, 0, 0}, 0.1f));
  }
  EXPECT_TRUE(patch.Loaded());
  int frames = 0;
  while (patch.Loaded() && frames < 1000) patch.Update({5000, 0, 0}, 0.1f), ++frames;
  EXPECT_FALSE(patch.Loaded());
  EXPECT_NEAR(frames, 100, 2);
  EXPECT_EQ(host.Unloads, 1);
  EXPECT_EQ(host.Loads, 1);
}

TEST(PatchFileNames, EightUpperCaseHexDigits) {
  EXPECT_EQ(PatchFileName(0), "00000000.spc");
  EXPECT_EQ(PatchFileName(26), "0000001A.spc");
  EXPECT_EQ(PatchFileName(0x7FFFFFFF), "7FFFFFFF.spc");
}

}  // namespace
