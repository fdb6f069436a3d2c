// Flags: drag and its point, the streamed and the hanging shape, the
// levels, the phases' range, and sizes kept above 0.
#include "boat/flags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boat_testing.h"
#include "boat/effect_support.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

constexpr double kPi = std::numbers::pi;

// The world of a flag on a barge that does not move, in a steady wind.
struct TFlagWorld {
  explicit TFlagWorld(float WindSpeed, float WindTowards) {
    W.Scene.SetWindSpeedVar(0);
    W.Scene.SetWindRzVar(0);
    W.Scene.SetWindSpeed(WindSpeed);
    W.Scene.SetWindRz(WindTowards);
    W.Boat->SetFreedoms(0);
    Flag = new TD3DFlag(W.Boat);
    Flag->SetPosition({-4, 0, 4});
    Flag->SetParent(W.Parts);
    W.Scene.StartSimulationTree(W.Info);
  }
  TBargeWorld W{TBargeSetup{}};
  TD3DFlag* Flag;
};

TEST(Flag, StreamsDownwindAndPullsHalfWayDownItsPole) {
  TFlagWorld f(5, static_cast<float>(kPi / 2));
  ASSERT_EQ(f.W.Parts->GetFlagCount(), 1);
  f.W.Run(5);
  // The smoothed wind is the apparent wind of a flag at rest: the wind at
  // its height.
  TD3DMatrixDbl world;
  f.Flag->GetWorldMatrix(world);
  const TCoord3D wind = f.W.Scene.GetWindVector({world._41, world._42, world._43}, f.W.Info.Time);
  EXPECT_NEAR(f.Flag->WindAngle(), kPi / 2, 1e-3);
  EXPECT_NEAR(f.Flag->WindSpeed(), std::hypot(wind.x, wind.y), 0.01);
  // The drag: 0.5 ρ v² W H × 0.3 at (0, 0, −H/2).
  const float saved = AirDensity;
  AirDensity = 1.2f;
  f.Flag->SetSmoothedWind({0, 5});
  f.Flag->ClearForce();
  TSimInfo info = f.W.Info;
  info.DT = 1e-9f;  // the wind filter then keeps the set wind
  f.Flag->CalcForces(info);
  AirDensity = saved;
  const double weight = f.Flag->Mass() * kGravity;
  EXPECT_NEAR(f.Flag->Force().x, 0, 1e-3);
  EXPECT_NEAR(f.Flag->Force().y, 5.4, 2e-3);
  EXPECT_NEAR(f.Flag->Force().z, -weight, 1e-6);
  // About the origin: r × F with r = (0, 0, −0.3) gives (0.3 F, 0, 0).
  EXPECT_NEAR(f.Flag->Moment().x, 0.3 * 5.4, 2e-3);
  // Streamed: the free edge lies downwind (+y), the pole edge stays.
  std::vector<TFlagVertex> out(2 * 289);
  f.Flag->SetSmoothedWind({0, 10});
  f.Flag->Animate(0, out.data());
  const TFlagVertex& tip = out[16];
  EXPECT_NEAR(std::atan2(tip.Position.y, tip.Position.x), kPi / 2, 0.2);
  EXPECT_GT(tip.Position.y, 1.8);
  EXPECT_NEAR(out[0].Position.x, 0, 1e-6);
  EXPECT_NEAR(out[0].Position.y, 0, 1e-6);
  // The back copies face the other way.
  EXPECT_FLOAT_EQ(out[289 + 16].Normal.y, -tip.Normal.y);
}

TEST(Flag, HangsInCalmAir) {
  TFlagWorld f(0, 0);
  f.W.Run(2);
  EXPECT_NEAR(f.Flag->WindSpeed(), 0, 1e-6);
  EXPECT_NEAR(f.Flag->Force().x, 0, 1e-6);
  std::vector<TFlagVertex> out(2 * 289);
  f.Flag->Animate(0, out.data());
  // Top free corner: 0.9 of the hanging shape (straight down beside the
  // pole, to z = −W) and 0.1 of the flat one.
  const TFlagVertex& tip = out[16];
  EXPECT_NEAR(tip.Position.z, -0.9 * 2.0, 1e-4);
  EXPECT_FLOAT_EQ(f.Flag->LowestZ(), -2.6f);
}

TEST(Flag, LevelsPhasesAndSizes) {
  EXPECT_EQ(TD3DFlag::LevelForSize(75), 0);
  EXPECT_EQ(TD3DFlag::LevelForSize(74.9f), 1);
  EXPECT_EQ(TD3DFlag::LevelForSize(2.9f), 4);
  for (int32_t l = 0; l < kFlagLevels; ++l) {
    const std::vector<uint16_t> idx = TD3DFlag::LevelIndices(l);
    const int32_t c = kFlagCells[l];
    EXPECT_EQ(idx.size(), static_cast<size_t>(12 * c * c));
    for (uint16_t i : idx) EXPECT_LT(i, 2 * (c + 1) * (c + 1));
  }
  TFlagWorld f(3, 0);
  for (int i = 0; i < 200; ++i) {
    f.W.Step();
    EXPECT_GE(f.Flag->Phase1(), 2 * kPi - 1e-5);
    EXPECT_LT(f.Flag->Phase1(), 4 * kPi + 1e-5);
    EXPECT_GE(f.Flag->Phase2(), 2 * kPi - 1e-5);
  }
  // A flag of no extent stays finite.
  f.Flag->SetWidth(0);
  f.Flag->SetHeight(-1);
  EXPECT_GT(f.Flag->Width(), 0);
  EXPECT_GT(f.Flag->Height(), 0);
  f.W.Run(0.2);
  std::vector<TFlagVertex> out(2 * 289);
  f.Flag->Animate(0, out.data());
  for (const TFlagVertex& v : out) EXPECT_TRUE(std::isfinite(v.Position.x + v.Position.y + v.Position.z));
}

TEST(Flag, SeededPhasesRepeat) {
  EffectRandom().Seed(7);
  TD3DFlag a(nullptr);
  EffectRandom().Seed(7);
  TD3DFlag b(nullptr);
  EXPECT_EQ(a.Phase1(), b.Phase1());
  EXPECT_EQ(a.Phase2(), b.Phase2());
  EXPECT_NE(a.Phase1(), a.Phase2());
}

}  // namespace
