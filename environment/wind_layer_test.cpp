#include "environment/wind_layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "environment/ext_scene.h"

namespace {

TEST(WindLayer, RadiusFollowsTheHeight) {
  TWindLayer layer(nullptr);
  const float cases[][2] = {{2, 30}, {5, 50}, {10, 100}, {3, 30}};
  for (const auto& c : cases) {
    layer.SetHeight(c[0]);
    EXPECT_FLOAT_EQ(layer.Radius(), c[1]) << c[0];
    EXPECT_FLOAT_EQ(layer.TextureScale(), 1 / (0.1f * c[1]));
    for (const TWindLayerVertex& v : layer.Vertices()) {
      const double r = std::hypot(v.x, v.y);
      EXPECT_LE(r, c[1] * 1.0001);
      EXPECT_NEAR(v.z, c[0] - r * r / (2 * 6.3674e6), 1e-3);
    }
  }
}

TEST(WindLayer, StreaksDriftDownwindAndStayWithTheWorld) {
  TExtScene scene(nullptr);
  scene.SetWindSpeedVar(0);
  scene.SetWindSpeed(5);
  scene.SetWindRz(0);  // towards north (+x)
  auto* layer = new TWindLayer(&scene);
  layer->SetParent(&scene);
  layer->SetHeight(3);
  TSimInfo s{};
  s.DT = 0.1f;
  s.Time = 1;
  const TCoord3D w = scene.GetWindVector({0, 0, layer->LayerHeight()}, s.Time);
  ASSERT_GT(w.x, 0);
  layer->Simulate(s);
  EXPECT_NEAR(layer->DriftU(), -w.x * 0.1 * layer->TextureScale(), 1e-6);
  EXPECT_NEAR(layer->DriftV(), 0, 1e-6);

  // Calm: moving the layer moves only the texture base with the position.
  scene.SetWindSpeed(0);
  const float u0 = layer->Vertices()[0].u;
  layer->Place({1, 0, 0});
  s.Time = 2;
  layer->Simulate(s);
  const float shift = 1 * layer->TextureScale();
  EXPECT_NEAR(layer->Vertices()[0].u - u0, shift, 1e-5);

  // Hidden: no work.
  layer->SetVisible(false);
  scene.SetWindSpeed(8);
  const float u = layer->DriftU();
  layer->Simulate(s);
  EXPECT_EQ(layer->DriftU(), u);
}

TEST(WindLayer, ColourReachesEveryVertex) {
  TWindLayer layer(nullptr);
  EXPECT_EQ(layer.Vertices()[0].Color, 0xFFC0C0C0u);
  layer.SetColor(0x80D0D0D0);
  for (const TWindLayerVertex& v : layer.Vertices()) ASSERT_EQ(v.Color, 0x80D0D0D0u);
}

}  // namespace
