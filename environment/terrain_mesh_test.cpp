#include "environment/terrain_mesh.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "environment/terrain_test_files.h"

namespace fs = std::filesystem;
using terrain_test::TPatchWriter;

namespace {

// A grid of patches written from one height function over the whole grid's
// nodes, each with its own tree depth.
class TPatchGrid {
 public:
  TPatchGrid(int Rows, int Cols, int Tiles, float Tile, std::function<int(int)> Depth)
      : FRows(Rows), FCols(Cols) {
    FDir = fs::temp_directory_path() / ("mesh_test_" + std::to_string(::getpid()) + "_" + std::to_string(++FSerial));
    fs::create_directories(FDir);
    const double x0 = -0.5 * Rows * Tiles * Tile, y0 = -0.5 * Cols * Tiles * Tile;
    for (int i = 0; i < Rows * Cols; ++i) {
      const int row = i / Cols, col = i % Cols;
      auto h = [=](int r, int c) { return Height(row * Tiles + r, col * Tiles + c); };
      const std::string path = (FDir / ("p" + std::to_string(i))).string();
      TPatchWriter({i % 2 == 1, Tiles, Depth(i), h}).Write(path);
      Patches.push_back(std::make_unique<TSceneryPatch>(
          nullptr, path, Tiles, TCoord3DDbl{x0 + row * Tiles * Tile, y0 + col * Tiles * Tile, 0}, Tile));
      Patches.back()->Load();
    }
    Width = Rows * Tiles * Tile;
  }
  ~TPatchGrid() {
    Patches.clear();
    fs::remove_all(FDir);
  }
  static double Height(int R, int C) { return 20 * std::sin(R * 0.37) * std::cos(C * 0.23) + 0.3 * ((R * 7 + C * 3) % 5); }
  std::vector<std::unique_ptr<TSceneryPatch>> Patches;
  int FRows, FCols;
  double Width;

 private:
  static inline int FSerial = 0;
  fs::path FDir;
};

// Looking straight down from height H above (X, Y): screen x east, screen
// y north, depth = H − z; Spread scales how much ground fits the screen.
TTerrainView TopDown(double X, double Y, double H, double Spread) {
  TTerrainView v{};
  v.Camera = {X, Y, H};
  double* m = v.ViewProjection;
  const double f = H / Spread;
  m[4 * 1 + 0] = f, m[4 * 3 + 0] = -Y * f;  // x' = (y − Y) f
  m[4 * 0 + 1] = f, m[4 * 3 + 1] = -X * f;  // y' = (x − X) f
  m[4 * 2 + 2] = -1, m[4 * 3 + 2] = H;      // z' = H − z
  m[4 * 2 + 3] = -1, m[4 * 3 + 3] = H;      // w  = H − z
  v.DepthRange = 1e6;
  return v;
}

struct TDrawn {
  std::vector<TTerrainVertex> V;
  std::vector<uint16_t> I;
};

TDrawn DrawMesh(TTerrainMesh& Mesh) {
  TDrawn d;
  Mesh.Draw(d.V, d.I);
  return d;
}

// No drawn vertex lies inside the edge of another drawn triangle (in the
// horizontal plane), and the drawn triangles cover Area without overlap.
void ExpectWatertight(const TDrawn& D, double Area) {
  ASSERT_EQ(D.I.size() % 3, 0u);
  std::map<std::pair<float, float>, int> used;
  for (uint16_t i : D.I) used[{D.V[i].x, D.V[i].y}] = 1;
  double sum = 0;
  for (size_t t = 0; t < D.I.size(); t += 3) {
    const TTerrainVertex& a = D.V[D.I[t]];
    const TTerrainVertex& b = D.V[D.I[t + 1]];
    const TTerrainVertex& c = D.V[D.I[t + 2]];
    sum += 0.5 * std::fabs((b.x - a.x) * double(c.y - a.y) - (b.y - a.y) * double(c.x - a.x));
    const TTerrainVertex* e[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (auto& edge : e) {
      const double px = edge[0]->x, py = edge[0]->y, qx = edge[1]->x, qy = edge[1]->y;
      const double len2 = (qx - px) * (qx - px) + (qy - py) * (qy - py);
      for (const auto& [pos, unused] : used) {
        const double vx = pos.first - px, vy = pos.second - py;
        const double t = (vx * (qx - px) + vy * (qy - py)) / len2;
        if (t <= 1e-6 || t >= 1 - 1e-6) continue;
        const double cross = vx * (qy - py) - vy * (qx - px);
        ASSERT_GT(std::fabs(cross) / std::sqrt(len2), 1e-3)
            << "T-junction at " << pos.first << "," << pos.second << " on edge " << px << "," << py << " - " << qx
            << "," << qy;
      }
    }
  }
  EXPECT_NEAR(sum, Area, Area * 1e-6);
}

TEST(TerrainMesh, StaysWithinBudgetAndBuffersWithoutTJunctions) {
  // Trees of different depths meet: patch 4 stops two levels below its
  // roots, patch 2 five, the others go down to tile level.
  TPatchGrid grid(3, 3, 16, 10.0f, [](int i) { return i == 4 ? 2 : i == 2 ? 5 : 99; });
  for (int budget : {50, 300, 1500}) {
    SCOPED_TRACE(budget);
    TTerrainMesh mesh(budget);
    mesh.SetBudget(budget, 9);
    EXPECT_EQ(mesh.PoolSize(), 5 * budget + 18);
    for (int frame = 0; frame < 6; ++frame) {
      mesh.Update(grid.Patches, 3, TopDown(-200 + frame * 40, -150, 400, 1000), frame == 0);
      EXPECT_LE(mesh.Operations(), 2 * budget + 64);
    }
    // Forced splits may pass the budget by the leaves they add.
    EXPECT_GE(mesh.VisibleLeaves(), std::min(budget, 18));
    EXPECT_LE(mesh.VisibleLeaves(), budget + 64);
    const TDrawn d = DrawMesh(mesh);
    EXPECT_LE(d.V.size(), size_t(2 * budget));
    EXPECT_LE(d.I.size(), size_t(6 * budget));
    EXPECT_FALSE(mesh.DrawCutShort());
    EXPECT_EQ(d.I.size() / 3, size_t(mesh.VisibleLeaves()));
    ExpectWatertight(d, grid.Width * grid.Width);
  }
}

double MeanLeafArea(const TDrawn& D, double X, double Y, double R, bool Inside) {
  double sum = 0;
  int n = 0;
  for (size_t t = 0; t < D.I.size(); t += 3) {
    const TTerrainVertex& a = D.V[D.I[t]];
    const TTerrainVertex& b = D.V[D.I[t + 1]];
    const TTerrainVertex& c = D.V[D.I[t + 2]];
    const double cx = (a.x + b.x + c.x) / 3 - X, cy = (a.y + b.y + c.y) / 3 - Y;
    if ((cx * cx + cy * cy < R * R) != Inside) continue;
    sum += 0.5 * std::fabs((b.x - a.x) * double(c.y - a.y) - (b.y - a.y) * double(c.x - a.x));
    ++n;
  }
  return n ? sum / n : 0;
}

TEST(TerrainMesh, SplitsNearTheCameraAndMergesFarAway) {
  TPatchGrid grid(3, 3, 16, 10.0f, [](int) { return 99; });
  TTerrainMesh mesh(400);
  mesh.SetBudget(400, 9);
  for (int frame = 0; frame < 4; ++frame) mesh.Update(grid.Patches, 3, TopDown(-180, -180, 300, 1000), frame == 0);
  TDrawn d = DrawMesh(mesh);
  const double nearArea = MeanLeafArea(d, -180, -180, 80, true);
  const double farArea = MeanLeafArea(d, -180, -180, 200, false);
  EXPECT_GT(farArea, 4 * nearArea);
  // Flying to the opposite corner merges the old detail away.
  int merges = 0;
  for (int frame = 0; frame < 10; ++frame) {
    mesh.Update(grid.Patches, 3, TopDown(180, 180, 300, 1000), false);
    merges += mesh.Merges();
  }
  EXPECT_GT(merges, 50);
  d = DrawMesh(mesh);
  EXPECT_GT(MeanLeafArea(d, -180, -180, 80, true), 4 * MeanLeafArea(d, 180, 180, 80, true));
  ExpectWatertight(d, grid.Width * grid.Width);
}

TEST(TerrainMesh, HoveringOverAHypotenuseMidpointSettles) {
  TPatchGrid grid(2, 2, 16, 10.0f, [](int) { return 99; });
  // Patch 0's centre is the midpoint of its roots' common hypotenuse.
  const double cx = -80, cy = -80;
  for (int budget : {20, 64, 257}) {
    TTerrainMesh mesh(budget);
    mesh.SetBudget(budget, 4);
    int last = -1;
    for (int frame = 0; frame < 40; ++frame) {
      mesh.Update(grid.Patches, 2, TopDown(cx, cy, 400, 1000), frame == 0);
      ASSERT_LE(mesh.Operations(), 2 * budget + 64);
      last = mesh.Operations();
    }
    EXPECT_EQ(last, 0) << budget;
    ExpectWatertight(DrawMesh(mesh), grid.Width * grid.Width);
  }
}

TEST(TerrainMesh, MorePatchesThanTheBudgetCouldRoot) {
  // 1296 patches give 2592 roots for a budget of 500 (5 n = 2500).
  TPatchGrid grid(36, 36, 2, 5.0f, [](int) { return 99; });
  TTerrainMesh mesh(500);
  mesh.SetBudget(500, 1296);
  mesh.Update(grid.Patches, 36, TopDown(0, 0, 400, 300), true);
  EXPECT_EQ(mesh.VisibleLeaves(), 2592);
  EXPECT_EQ(mesh.Splits(), 0);
  const TDrawn d = DrawMesh(mesh);
  EXPECT_LE(d.V.size(), 1000u);
  EXPECT_LE(d.I.size(), 3000u);
  EXPECT_TRUE(mesh.DrawCutShort());
}

TEST(TerrainMesh, ABudgetOfZeroDrawsNothing) {
  TPatchGrid grid(1, 1, 4, 10.0f, [](int) { return 99; });
  TTerrainMesh mesh(0);
  mesh.Update(grid.Patches, 1, TopDown(0, 0, 100, 100), true);
  EXPECT_EQ(mesh.PoolSize(), 0);
  const TDrawn d = DrawMesh(mesh);
  EXPECT_TRUE(d.V.empty());
  EXPECT_TRUE(d.I.empty());
}

}  // namespace
