#include "environment/scenery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "foundation/text_conversions.h"
#include "environment/ext_scene.h"
#include "environment/geodetics.h"
#include "platform/core/content_paths.h"
#include "platform/core/typinfo.h"

namespace fs = std::filesystem;

namespace {

// The fixture's terrain, as its generator describes it: node (R, C) of the
// 17 × 17 grid, 25 m tiles, scene origin at the grid's centre.
double FixtureHeight(int R, int C) { return 12.0 - 0.35 * ((R - 8) * (R - 8) + (C - 8) * (C - 8)); }
constexpr double kTile = 25, kOrigin = -200;
double NodeX(int R) { return kOrigin + R * kTile; }
constexpr double kR = 6367400.0;

std::vector<std::string> gLogLines;
void RecordLog(const std::string& Line) { gLogLines.push_back(Line); }

class SceneryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GeodeticsInit();
    RegisterObjectFileFormats();
    RegisterEngineFileFormats();
    RegisterSceneryClasses();
  }
  void SetUp() override {
    Root = fs::temp_directory_path() / ("scenery_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Root);
    fs::create_directories(Root / "cache");
    fs::copy(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay", Root / "Testbay", fs::copy_options::recursive);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);
    gLogLines.clear();
    SetSceneryLog(&RecordLog);
  }
  void TearDown() override {
    SetSceneryLog(nullptr);
    fs::remove_all(Root);
  }
  std::string SceneryFile() const { return (Root / "Testbay/scenery.scn").string(); }
  std::unique_ptr<TScenery> Load() { return std::make_unique<TScenery>(nullptr, SceneryFile()); }
  // The fixture's scenery file with one line replaced or added.
  void EditSceneryFile(const std::string& From, const std::string& To) {
    std::ifstream in(SceneryFile(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const size_t at = text.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    text.replace(at, From.size(), To);
    std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << text;
  }
  fs::path Root;
};

TEST_F(SceneryTest, FixtureLoadsWithItsProperties) {
  auto s = Load();
  EXPECT_EQ(GUIDToStr(s->GUID()), "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}");
  EXPECT_EQ(s->Version(), 1u);
  EXPECT_EQ(s->GetDescription(1), "Test bay");
  EXPECT_EQ(s->GetDescription(2), "Testbaai");
  for (int bad : {0, 9, -1}) {
    try {
      s->GetDescription(bad);
      ADD_FAILURE() << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "TScenery.SetDescription: Index out of bounds.");
    }
  }
  EXPECT_EQ(s->PatchColCount(), 2);
  EXPECT_EQ(s->PatchRowCount(), 2);
  EXPECT_EQ(s->TilesPerPatch(), 8);
  EXPECT_EQ(s->TileSize(), 25.0f);
  EXPECT_EQ(s->TimeZone(), 17);
  EXPECT_EQ(s->TimeZoneHours(), 1.0f);
  EXPECT_EQ(s->WaterTextureAlpha(), 96);
  EXPECT_EQ(s->MgnRefYear(), 2006);
  EXPECT_EQ(s->DefaultBoatX(), -160.0);
  EXPECT_FLOAT_EQ(s->DefaultBoatRz(), 0.785f);
  EXPECT_EQ(s->WaterTextureFile(), s->FolderPath() + "textures/water.bmp");
  EXPECT_FALSE(s->Changed());  // reading leaves the scenery unchanged
  s->SetWaterTextureFile("..\\..\\etc\\sky.bmp");
  EXPECT_EQ(s->WaterTextureFile(), s->FolderPath() + "textures/sky.bmp");
  s->SetWaterTextureFile("..");
  EXPECT_EQ(s->WaterTextureFile(), "");
  EXPECT_EQ(s->ChartFile(), s->FolderPath() + "chart.bmp");
  ASSERT_GE(s->Thumbnail().size(), 54u);
  EXPECT_EQ(s->Thumbnail()[0], 'B');
  EXPECT_EQ(s->HeightColors(), nullptr);  // only while reading
  ASSERT_EQ(s->Buoys().size(), 2u);
  EXPECT_EQ(s->Buoys()[0].FileName, s->FolderPath() + "buoys/north.buo");
  EXPECT_EQ(s->Buoys()[1].Position.y, 60.0);
  ASSERT_EQ(s->GetObjectCount(), 1);
  EXPECT_EQ(static_cast<TD3DObject*>(s->GetObject(0))->Description(), "Beacon");
  EXPECT_EQ(s->GetObject(1), nullptr);
  // From the per-patch lists before any patch is loaded... and the grid
  // build has loaded each once since, which gives the same bounds.
  EXPECT_NEAR(s->GetMinHeight(), -32.8, 0.25);
  EXPECT_NEAR(s->GetMeanDepth(), 16.4, 0.15);
  EXPECT_TRUE(s->Changed());  // the water texture was set above
  EXPECT_NEAR(s->GeoOrigin().Lat, 0.9, 1e-9);
  EXPECT_EQ(s->GridRowLength(), 17);
  EXPECT_EQ(s->GridNodeCount(), 289);
}

TEST_F(SceneryTest, PublishedPropertiesInTheirOrder) {
  const char* names[] = {"PatchColCount", "PatchRowCount", "Alpha", "AirPressure", "ChartFile", "CliffEnabled",
                         "CliffThreshold", "CliffColor", "HeightColors", "HeightColorsChart", "MgnVariation",
                         "MgnRefYear", "MgnAnnualDrift", "TextureFile", "TextureSize", "TilesPerPatch",
                         "TileSize", "TimeZone", "Viscosity", "WaterLevel", "WaterTextureFile",
                         "WaterTextureSize", "WaterTextureAlpha"};
  TScenery s(nullptr);
  for (const char* n : names) EXPECT_NE(GetPropInfo(s, n), nullptr) << n;
  // Defaults of a new scenery.
  EXPECT_EQ(s.Alpha(), 200);
  EXPECT_EQ(s.AirPressure(), 101325.0f);
  EXPECT_EQ(s.CliffColor(), 0xC0C0C0u);
  EXPECT_FLOAT_EQ(s.CliffThreshold(), 0.7853982f);
  EXPECT_EQ(s.Viscosity(), 1000.0f);
  EXPECT_EQ(s.WaterTextureSize(), 100.0f);
  EXPECT_EQ(s.TimeZone(), 16);
  EXPECT_EQ(s.ViewDistance(), 1000000.0f);
  EXPECT_NE(s.ChartCalibration(), nullptr);
  // Geometry only while reading.
  for (auto set : {+[](TScenery& x) { x.SetPatchColCount(3); }, +[](TScenery& x) { x.SetPatchRowCount(3); },
                   +[](TScenery& x) { x.SetTilesPerPatch(4); }, +[](TScenery& x) { x.SetTileSize(2); }}) {
    try {
      set(s);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TScenery: cannot set a read only property");
    }
  }
  EXPECT_EQ(s.PatchColCount(), 0);
  EXPECT_EQ(s.TileSize(), 0.0f);
}

TEST_F(SceneryTest, HeightsMatchTheFixtureAtNodesAndOnTilePlanes) {
  auto s = Load();
  for (int R = 0; R <= 16; ++R)
    for (int C = 0; C <= 16; ++C) {
      // Patch 2 (rows 8..16, columns 0..8, its own borders included) has
      // trees that stop early: only its corners are exact there.
      const bool cutPatch = R >= 8 && C < 8;
      if (cutPatch && !(C == 0 && (R == 8 || R == 16))) continue;
      ASSERT_NEAR(s->GetHeight(NodeX(R), NodeX(C)), FixtureHeight(R, C), 1.0 / 1024) << R << "," << C;
    }
  // Inside tiles of the full patches: the plane of the tile triangle.
  struct {
    int R, C;
    double fu, fv;
  } points[] = {{2, 3, 0.25, 0.5}, {5, 12, 0.8, 0.7}, {12, 12, 0.5, 0.5}, {15, 15, 0.99, 0.99}, {0, 9, 0.1, 0.1}};
  for (const auto& p : points) {
    const double h00 = FixtureHeight(p.R, p.C), h10 = FixtureHeight(p.R + 1, p.C);
    const double h01 = FixtureHeight(p.R, p.C + 1), h11 = FixtureHeight(p.R + 1, p.C + 1);
    const double expected = p.fu + p.fv <= 1 ? h00 + p.fu * (h10 - h00) + p.fv * (h01 - h00)
                                             : h11 + (1 - p.fu) * (h01 - h11) + (1 - p.fv) * (h10 - h11);
    EXPECT_NEAR(s->GetHeight(NodeX(p.R) + p.fu * kTile, NodeX(p.C) + p.fv * kTile), expected, 1.0 / 512);
  }
}

TEST_F(SceneryTest, EdgesAndOutsideOfTheTerrain) {
  auto s = Load();
  // Exactly on the north and east edges: the last patch answers.
  EXPECT_NEAR(s->GetHeight(200, 200), FixtureHeight(16, 16), 1.0 / 1024);
  EXPECT_NEAR(s->GetHeight(200, 0), FixtureHeight(16, 8), 1.0 / 1024);
  EXPECT_NEAR(s->GetHeight(100, 200), FixtureHeight(12, 16), 1.0 / 1024);
  // Outside: 111.111 m below the curved water surface.
  for (double x : {-200.001, 200.001, 5000.0}) {
    const double c = std::sqrt(kR * kR - x * x - 4.0) - kR;
    EXPECT_NEAR(s->GetHeight(x, 2), c - 111.111, 1e-3) << x;
  }
  TScenery empty(nullptr);
  EXPECT_EQ(empty.GetHeight(0, 0), -111.111f);
  EXPECT_EQ(empty.GetMinHeight(), 2147483648.0f);
  EXPECT_EQ(empty.GetMeanDepth(), 1073741824.0f);
  int32_t cell;
  double u, v;
  EXPECT_FALSE(empty.FindGridTriangle(0, 0, cell, u, v));
}

TEST_F(SceneryTest, GridMapsAndTriangles) {
  auto s = Load();
  int32_t cell;
  double u, v;
  ASSERT_TRUE(s->FindGridTriangle(NodeX(3) + 5, NodeX(7) + 20, cell, u, v));
  EXPECT_EQ(cell, 3 * 17 + 7);
  EXPECT_NEAR(u, 0.2, 1e-9);  // towards the next row
  EXPECT_NEAR(v, 0.8, 1e-9);  // towards the next column
  EXPECT_FALSE(s->FindGridTriangle(200, 0, cell, u, v));  // last row of nodes
  EXPECT_FALSE(s->FindGridTriangle(0, 200, cell, u, v));
  EXPECT_FALSE(s->FindGridTriangle(-200.5, 0, cell, u, v));
  EXPECT_EQ(s->GetGridHeight(200, 0), -111.111f);
  // Grid heights: above the water (level 0) on a flat earth.
  // Border nodes take the lower patch index's heights; patch 2's inside is
  // averaged, so these nodes avoid it.
  for (int R : {0, 4, 8, 13})
    for (int C : {1, 8, 15}) {
      if (R > 8 && C <= 8) continue;
      const double x = NodeX(R), y = NodeX(C);
      const double expected = FixtureHeight(R, C) - (std::sqrt(kR * kR - x * x - y * y) - kR);
      EXPECT_NEAR(s->GetGridHeight(x, y), expected, 1.0 / 1024) << R << "," << C;
    }
  // Normals: up on the top, tilted away from it on the flanks.
  const TCoord3D top = s->GridNormal(8 * 17 + 8);
  EXPECT_NEAR(top.z, 1.0, 1e-3);
  const TCoord3D north = s->GridNormal(12 * 17 + 8);  // the slope falls towards +x
  EXPECT_GT(north.x, 0.1);
  EXPECT_NEAR(north.y, 0.0, 0.02);  // the six-neighbour fan is not symmetric
  const TCoord3D west = s->GridNormal(8 * 17 + 3);  // falls towards −y
  EXPECT_LT(west.y, -0.1);
}

TEST_F(SceneryTest, WaveExposureAndWindShelter) {
  auto s = Load();
  std::vector<uint8_t> exposure;
  // A wave travelling north (θ = 0) with a small depth scale: deep water
  // upwind of the island is fully exposed.
  s->CalcWaveExposure(exposure, 0, 750, 1);
  ASSERT_EQ(exposure.size(), 289u);
  EXPECT_EQ(exposure[0 * 17 + 0], 204);
  EXPECT_EQ(exposure[0 * 17 + 8], 204);
  EXPECT_EQ(exposure[8 * 17 + 8], 0);  // land
  // Behind the island the sea is sheltered, and recovers with the fetch.
  EXPECT_LT(exposure[14 * 17 + 8], 204);
  std::vector<float> shelter;
  s->CalcWindShelter(shelter, 1.0f / 6, 0);
  ASSERT_EQ(shelter.size(), 289u);
  for (size_t i = 0; i < shelter.size(); ++i) {
    ASSERT_GE(shelter[i], 0.0f);
    ASSERT_GE(shelter[i], s->GridHeights()[i]);
  }
  EXPECT_EQ(shelter[0], 0.0f);
  // Downwind (north) of the top the shelter height decays by the slope: a
  // gentle slope stays above the terrain falling away.
  std::vector<float> gentle;
  s->CalcWindShelter(gentle, 0.01f, 0);
  EXPECT_NEAR(gentle[10 * 17 + 8], 12.0 - 2 * 0.25, 1e-3);
  EXPECT_GT(gentle[10 * 17 + 8], s->GridHeights()[10 * 17 + 8]);
  EXPECT_NEAR(shelter[9 * 17 + 8], std::max<float>(s->GridHeights()[9 * 17 + 8], shelter[8 * 17 + 8] - 25.0f / 6), 1e-3);
}

TEST_F(SceneryTest, HeightMapCacheIsWrittenReusedAndRebuilt) {
  std::vector<float> heights;
  std::string cacheFile;
  {
    auto s = Load();
    EXPECT_FALSE(s->HeightMapsFromCache());
    heights = s->GridHeights();
    cacheFile = s->HeightMapCacheFile();
    EXPECT_EQ(cacheFile, (Root / "cache").string() + "/HeightMap{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}1.tmp");
  }
  ASSERT_TRUE(fs::exists(cacheFile));
  {
    auto s = Load();
    EXPECT_TRUE(s->HeightMapsFromCache());
    EXPECT_EQ(s->GridHeights(), heights);
  }
  // Short, damaged or planted caches are rebuilt, never trusted.
  struct {
    const char* What;
    void (*Damage)(const std::string&);
  } damages[] = {
      {"truncated", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) - 7); }},
      {"signature", [](const std::string& f) {
         std::fstream(f, std::ios::in | std::ios::out | std::ios::binary).write("X", 1);
       }},
      {"NaN height", [](const std::string& f) {
         std::fstream file(f, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(20 + 24 + 4 * 10);
         const uint32_t nan = 0x7FC00000;
         file.write(reinterpret_cast<const char*>(&nan), 4);
       }},
      {"link", [](const std::string& f) {
         fs::copy_file(f, f + ".real", fs::copy_options::overwrite_existing);
         fs::remove(f);
         fs::create_symlink(f + ".real", f);
       }},
  };
  for (const auto& d : damages) {
    d.Damage(cacheFile);
    auto s = Load();
    EXPECT_FALSE(s->HeightMapsFromCache()) << d.What;
    EXPECT_EQ(s->GridHeights(), heights) << d.What;
    EXPECT_FALSE(fs::is_symlink(cacheFile)) << d.What;
    auto again = Load();
    EXPECT_TRUE(again->HeightMapsFromCache()) << d.What;
  }
  // An edited scenery file (another time and size) is rebuilt.
  EditSceneryFile("  WaterLevel = 0\r\n", "  WaterLevel = 1\r\n  Viscosity = 1000\r\n");
  auto edited = Load();
  EXPECT_FALSE(edited->HeightMapsFromCache());
  EXPECT_NEAR(edited->GridHeights()[8 * 17 + 8], heights[8 * 17 + 8] - 1.0f, 1e-3);
  // No temporary files are left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(Root / "cache")) files += e.path().extension() == ".tmp";
  EXPECT_EQ(files, 1);
}

TEST_F(SceneryTest, APatchDamagedAfterTheBuildIsAnsweredFromTheGrid) {
  Load();  // writes the cache, so the next build skips the patch files
  std::ofstream((Root / "Testbay/00000003.spc").string(), std::ios::binary | std::ios::trunc) << "PATCH200xx";
  auto s = Load();
  ASSERT_TRUE(s->HeightMapsFromCache());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s->GetHeight(NodeX(12), NodeX(12)), FixtureHeight(12, 12), 1.0 / 512);
  EXPECT_NEAR(s->GetHeight(200, 200), FixtureHeight(16, 16), 1.0 / 512);
  EXPECT_TRUE(s->Patch(3).Failed());
  ASSERT_EQ(gLogLines.size(), 1u);
  EXPECT_NE(gLogLines[0].find("00000003.spc"), std::string::npos);
  // The other patches still load.
  EXPECT_NEAR(s->GetHeight(NodeX(2), NodeX(2)), FixtureHeight(2, 2), 1.0 / 1024);
}

TEST_F(SceneryTest, BadSceneryFilesAreRefusedWithTheirReason) {
  struct {
    const char* From;
    const char* To;
    const char* Message;  // a part of it
  } cases[] = {
      {"PatchColCount = 2", "PatchColCount = 5000", "PatchColCount 5000 is out of range"},
      {"PatchRowCount = 2", "PatchRowCount = -1", "PatchRowCount -1 is out of range"},
      {"TilesPerPatch = 8", "TilesPerPatch = 6", "TilesPerPatch 6 is not a power of two"},
      {"TileSize = 25", "TileSize = 0", "TileSize must be a positive length"},
      {"PatchMinList = (4 (", "PatchMinList = (5 (1s ", "PatchMinList holds 5 heights for 4 patches"},
      {"PatchColCount = 2", "PatchColCount = 2\r\n  Colour = 3", "Unknown property \"Colour\""},
      {"FileName = 'north.buo'", "FileName = '..\\..\\scenery.scn'", ""},
      {"FileName = 'north.buo'", "FileName = '/etc/passwd'", ""},
      {"FileName = 'beacon.wrl'", "FileName = '../buoys/north.buo'", ""},
      {"TimeZone = tzCEST", "TimeZone = tzMARS", ""},
  };
  const std::string original = [&] {
    std::ifstream in(SceneryFile(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  for (const auto& c : cases) {
    std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << original;
    EditSceneryFile(c.From, c.To);
    try {
      Load();
      ADD_FAILURE() << c.To;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
  // A damaged patch file ends the construction while the maps are built.
  std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << original;
  std::ofstream((Root / "Testbay/00000001.spc").string(), std::ios::binary | std::ios::trunc) << "PATCH1";
  EXPECT_THROW(Load(), ESceneryError);
}

TEST_F(SceneryTest, PatchesTheFolderCannotHoldAreRefusedBeforeAnythingIsBuilt) {
  // A scenery file of 2 KB naming 2047 x 2047 patches of 2 tiles passes
  // the grid limit; it must fail on its lists or its first missing patch
  // file, not after building four million patches and two grids.
  auto drop = [](std::string& text, const std::string& key) {
    const size_t at = text.find("  " + key + " = ");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
  };
  struct {
    const char* What;
    bool Lists;
    const char* Missing;  // a patch file removed from the folder
    const char* Message;
  } cases[] = {
      {"with its lists", true, nullptr, "PatchMinList holds 4 heights for 4190209 patches"},
      {"without lists", false, nullptr, "cannot open"},
      {"without lists, a file gone", false, "00000000.spc", "00000000.spc"},
  };
  const std::string original = [&] {
    std::ifstream in(SceneryFile(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  for (const auto& c : cases) {
    std::string text = original;
    for (auto [from, to] : {std::pair{"PatchColCount = 2\r", "PatchColCount = 2047\r"},
                            std::pair{"PatchRowCount = 2\r", "PatchRowCount = 2047\r"},
                            std::pair{"TilesPerPatch = 8\r", "TilesPerPatch = 2\r"}})
      text.replace(text.find(from), std::string(from).size(), to);
    if (!c.Lists) drop(text, "PatchMinList"), drop(text, "PatchMaxList");
    std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << text;
    if (c.Missing) fs::remove(Root / "Testbay" / c.Missing);
    try {
      Load();
      ADD_FAILURE() << c.What;
    } catch (const ESceneryError& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.What << ": " << e.Message();
      if (!c.Lists && !c.Missing) EXPECT_NE(e.Message().find("00000004.spc"), std::string::npos) << e.Message();
    }
  }
  // The fixture itself with one patch file gone is refused naming it.
  std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << original;
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay/00000000.spc", Root / "Testbay/00000000.spc");
  fs::remove(Root / "Testbay/00000002.spc");
  try {
    Load();
    ADD_FAILURE() << "a patch file is missing";
  } catch (const ESceneryError& e) {
    EXPECT_NE(e.Message().find("00000002.spc"), std::string::npos) << e.Message();
  }
}

// Generated cases: the fixture's scenery file with numbers swapped for
// edge values and bytes damaged. Each load ends with the scenery or the
// loader's error, within the folder's bounds (ASan) and soon.
TEST_F(SceneryTest, DamagedSceneryFilesLoadOrFailCleanly) {
  const std::string original = [&] {
    std::ifstream in(SceneryFile(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  const char* const values[] = {"0", "-1", "1", "2047", "4096", "65536", "-2147483648", "2147483647",
                                "1e30", "-1e-30", "3.4e38", "1e309", "00000000000000000001"};
  std::mt19937 rng(2700);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 60; ++round) {
    std::string text = original;
    // A few numbers of the object part (after the header) become edge values.
    for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) {
      size_t at = text.find_first_of("0123456789", text.find("object Scenery1") + rng() % (text.size() / 2));
      if (at == std::string::npos) continue;
      const size_t end = text.find_first_not_of("0123456789.", at);
      text.replace(at, end - at, values[rng() % std::size(values)]);
    }
    if (rng() % 3 == 0) text[rng() % text.size()] = char(rng() & 0xFF);
    std::ofstream(SceneryFile(), std::ios::binary | std::ios::trunc) << text;
    try {
      Load();
      ++loaded;
    } catch (const Exception&) {
      ++refused;
    }
  }
  EXPECT_GT(loaded + refused, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(SceneryTest, TheFixtureRendersAsOneMeshWithinItsBudget) {
  auto s = Load();
  EXPECT_EQ(s->SceneryRes(), 2000);
  s->SetSceneryRes(120);
  s->SetViewDistance(1000);
  // Straight down from 300 m above the island's top.
  TTerrainView view{};
  view.Camera = {0, 0, 300};
  double* m = view.ViewProjection;
  m[4] = 1, m[1] = 1, m[10] = -1, m[14] = 300, m[11] = -1, m[15] = 300;
  view.DepthRange = 1e5;
  for (int frame = 0; frame < 5; ++frame) s->UpdateTerrain(view, 0.05f);
  for (int i = 0; i < s->PatchCount(); ++i) EXPECT_TRUE(s->Patch(i).Loaded());
  std::vector<TTerrainVertex> vertices;
  std::vector<uint16_t> indices;
  s->DrawTerrain(vertices, indices);
  EXPECT_GE(s->Mesh().VisibleLeaves(), 100);
  EXPECT_LE(s->Mesh().VisibleLeaves(), 120 + 64);
  EXPECT_EQ(indices.size(), size_t(3 * s->Mesh().VisibleLeaves()));
  double area = 0;
  for (size_t t = 0; t < indices.size(); t += 3) {
    const auto& a = vertices[indices[t]];
    const auto& b = vertices[indices[t + 1]];
    const auto& c = vertices[indices[t + 2]];
    area += 0.5 * std::fabs((b.x - a.x) * double(c.y - a.y) - (b.y - a.y) * double(c.x - a.x));
    for (const auto* v : {&a, &b, &c}) ASSERT_EQ(v->Color >> 24, 0u);  // Alpha 255: opaque
  }
  EXPECT_NEAR(area, 400.0 * 400.0, 1e-3);
  // Far away the patches unload after ten seconds and the mesh empties.
  view.Camera = {1e5, 0, 300};
  for (int frame = 0; frame < 220; ++frame) s->UpdateTerrain(view, 0.05f);
  for (int i = 0; i < s->PatchCount(); ++i) EXPECT_FALSE(s->Patch(i).Loaded());
  s->DrawTerrain(vertices, indices);
  EXPECT_TRUE(indices.empty());
}

TEST_F(SceneryTest, TheEnvironmentAdoptsTheScenery) {
  TExtScene scene(nullptr);
  auto* s = new TScenery(nullptr, SceneryFile());
  s->SetParent(&scene);
  EXPECT_EQ(scene.Scenery(), static_cast<ISceneryLink*>(s));
  ASSERT_NE(scene.GroundSurface(), nullptr);
  TWaterSample sample{};
  sample.x = NodeX(12), sample.y = NodeX(4);
  scene.GroundSurface()->GetHeights(1, &sample);
  EXPECT_NEAR(sample.Height, FixtureHeight(12, 4), 1.0 / 512 + 0.3);
  // A scenery that fails to load leaves the adopted one in place.
  EditSceneryFile("TilesPerPatch = 8", "TilesPerPatch = 7");
  try {
    TScenery broken(nullptr, SceneryFile());
    ADD_FAILURE();
  } catch (const ESceneryError& e) {
    EXPECT_EQ(e.Message(), "TScenery: TilesPerPatch 7 is not a power of two from 2 to 1024.");
  }
  EXPECT_EQ(scene.Scenery(), static_cast<ISceneryLink*>(s));
  EXPECT_NEAR(s->GetHeight(0, 0), 12.0, 1.0 / 1024);
  delete s;
  EXPECT_EQ(scene.Scenery(), nullptr);
}

TEST_F(SceneryTest, ThumbnailOfAFolder) {
  const std::vector<uint8_t> bmp = LoadSceneryThumbnail((Root / "Testbay").string());
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[18], 8);  // 8 pixels wide
  EXPECT_ANY_THROW(LoadSceneryThumbnail((Root / "nowhere").string()));
}

}  // namespace
