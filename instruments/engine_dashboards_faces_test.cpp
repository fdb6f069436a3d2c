// The seven delivered dashboard faces ("instrument 01.tga" .. "instrument
// 07.tga") read as the variants' code draws on them: every needle turns
// about a point of a light dial and sweeps over that dial over its whole
// scale, and the large warning lamp, drawn before the face, is not
// hidden under it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/engine_dashboards.h"
#include "platform/graphics/image_file.h"

namespace {

struct TNeedle {
  const char* Name;
  TDashboardPoint At;
  double Length;  // from the centre to the tip, pixels
  float Angles[3];  // radians at the scale's start, middle and end
};

class DashboardFace {
 public:
  explicit DashboardFace(int Variant) {
    char name[64];
    std::snprintf(name, sizeof name, "/content/resource/interface/instrument %02d.tga", Variant);
    Loaded = LoadImageFile(std::string(KV_SOURCE_DIR) + name, Image) == D3D_OK;
  }
  D3DCOLOR At(int X, int Y) const { return Image.Pixels.at(size_t(Y) * Image.Width + size_t(X)); }
  // A dial's pixel: opaque and light.
  bool Dial(int X, int Y) const {
    const D3DCOLOR c = At(X, Y);
    return (c >> 24) == 0xFF && ((c >> 16) & 0xFF) > 190 && ((c >> 8) & 0xFF) > 190 && (c & 0xFF) > 180;
  }
  // The point or one of its neighbours lies on a dial (a tick or a figure
  // of the scale may cover the point itself).
  bool NearDial(double X, double Y) const {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Dial(int(std::floor(X)) + dx, int(std::floor(Y)) + dy)) return true;
    return false;
  }
  bool Loaded = false;
  TGfxImage Image;
};

std::vector<TNeedle> Needles(const TDashboardLayout& L) {
  std::vector<TNeedle> n;
  for (int i = 0; i < L.EngineCount; ++i)
    n.push_back({"tachometer", L.Tacho[i], 46,
                 {TachoNeedleAngle(L, 0), TachoNeedleAngle(L, L.RpmScale / 2), TachoNeedleAngle(L, L.RpmScale)}});
  n.push_back({"steering", L.Steering, 26, {SteeringNeedleAngle(-1), SteeringNeedleAngle(0), SteeringNeedleAngle(1)}});
  for (int i = 0; i < L.EngineCount; ++i)
    n.push_back({"voltage", L.Voltage[i], 26, {VoltageNeedleAngle(0), VoltageNeedleAngle(7.5f), VoltageNeedleAngle(15)}});
  n.push_back({"fuel", L.Fuel, 21, {FuelNeedleAngle(0, 1), FuelNeedleAngle(0.5f, 1), FuelNeedleAngle(1, 1)}});
  if (L.Trim) n.push_back({"trim", L.TrimAt, 26, {TrimNeedleAngle(0, 1), TrimNeedleAngle(0.5, 1), TrimNeedleAngle(1, 1)}});
  return n;
}

TEST(DashboardFaces, EveryNeedleTurnsOnADialOfItsOwnFace) {
  for (int variant = 1; variant <= 7; ++variant) {
    SCOPED_TRACE(testing::Message() << "variant " << variant);
    const DashboardFace face(variant);
    ASSERT_TRUE(face.Loaded);
    const TDashboardLayout& layout = DashboardLayout(variant);
    ASSERT_GE(face.Image.Width, uint32_t(layout.Width));
    ASSERT_GE(face.Image.Height, uint32_t(layout.Height));
    for (const TNeedle& n : Needles(layout)) {
      SCOPED_TRACE(n.Name);
      EXPECT_TRUE(face.Dial(n.At.X, n.At.Y)) << "the centre (" << n.At.X << ", " << n.At.Y << ") is on no dial";
      // Half way out and near the tip, at the scale's ends and middle.
      for (const float a : n.Angles)
        for (const double r : {0.5 * n.Length, 0.9 * n.Length}) {
          const double x = n.At.X + r * std::cos(a), y = n.At.Y + r * std::sin(a);
          EXPECT_TRUE(face.NearDial(x, y)) << "at " << a << " rad, " << r << " px: (" << x << ", " << y << ")";
        }
    }
    // The face is opaque except where the large lamp shows through it.
    EXPECT_EQ(face.At(layout.Width / 2, layout.Height - 3) >> 24, 0xFFu);
    if (layout.LargeLamp) {
      const int x = layout.LargeLampAt.X + 9, y = layout.LargeLampAt.Y + 9;
      EXPECT_EQ(face.At(x, y) >> 24, 0u) << "the large lamp is hidden under the face";
      EXPECT_EQ(face.At(x - 14, y) >> 24, 0xFFu) << "the face around the lamp";
    }
  }
}

}  // namespace
