/*
 * Checks the environment scene against hand-worked values: wind profile, gusts, ramp and shelter,
 * air density, fog, view distance, lighting and the clock settings. Scene tests start from
 * CalmScene, whose still water gives a known surface to measure wind heights from, and change one
 * setting or insert one object. FakeScenery, parented to the scene, answers the scenery queries
 * with constants, so shelter and water level can be traced by hand. Tests that advance time call
 * StartSimulation first, then feed Simulate the records made by Step. The last fixture attaches a
 * device rig to see the fog and far plane arrive there. AirDensity is a global, so it is shared by
 * every scene built here.
 */
#include "environment/ext_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine3d/device/device_test_support.h"
#include "engine3d/scenegraph/lights.h"
#include "environment/scenery_link.h"
#include "environment/sim_clock.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Builds the timing record for one frame at time t. A dt of 0, used for StartSimulation, gives
// Rate 0 instead of a division by zero.
TSimInfo Step(double t, float dt) {
  TSimInfo s{};
  s.Time = t;
  s.DT = dt;
  s.Rate = dt > 0 ? 1 / dt : 0;
  return s;
}

// With wmNone there are no waves, so GetBaseHeight alone gives the water surface.
TWaveRecord Calm() {
  TWaveRecord r;
  r.WaveMode = wmNone;
  return r;
}

// A scene over still water at level 0.
struct CalmScene {
  TExtScene Scene{nullptr};
  CalmScene() { Scene.WaveEngine().SetWaveParams(Calm()); }
};

struct ProfileCase {
  double Height;  // above the water, m
  double Ratio;   // of WindSpeed
};

class WindProfile : public ::testing::TestWithParam<ProfileCase> {};

// The default wind is 6.4 m/s towards +y. The direction is expected to stay π/2 even where the
// profile brings the speed to 0.
TEST_P(WindProfile, SpeedFollowsTheHeightProfile) {
  CalmScene s;
  // Heights above the curved sea surface.
  const double z = s.Scene.WaveEngine().GetBaseHeight(100, -50) + GetParam().Height;
  const TWind w = s.Scene.GetWind({100, -50, z}, 12.5);
  EXPECT_NEAR(w.Speed, 6.4 * GetParam().Ratio, 1e-5);
  EXPECT_NEAR(w.Rz, kPi / 2, 1e-6);
}

// At or below the water the ratio is 0. Up to 10 m it is (h/10)^0.2, so 2.5 m gives 0.25^0.2,
// about 0.76; above 10 m the exponent is 0.11, so 40 m gives 4^0.11, about 1.16. The 10 m case
// sits where both branches meet at 1.
INSTANTIATE_TEST_SUITE_P(Heights, WindProfile,
                         ::testing::Values(ProfileCase{-1, 0}, ProfileCase{0, 0}, ProfileCase{2.5, std::pow(0.25, 0.2)},
                                           ProfileCase{10, 1}, ProfileCase{40, std::pow(4.0, 0.11)}));

TEST(ExtScene, ConstantWindWithoutVariation) {
  CalmScene s;
  for (double t : {0.0, 17.0, 3600.0})
    for (double x : {-2000.0, 0.0, 500.0}) {
      // The height is taken from the base surface at each point, because the sea is curved; a
      // fixed z would move the point off the 10 m level, where the profile ratio is 1.
      const double z = s.Scene.WaveEngine().GetBaseHeight(x, x / 2) + 10;
      const TCoord3D v = s.Scene.GetWindVector({x, x / 2, z}, t);
      EXPECT_NEAR(v.x, 0, 1e-5);
      EXPECT_NEAR(v.y, 6.4, 1e-5);
    }
}

TEST(ExtScene, DefaultWindGustsAndVeersOnceVariationsAreSet) {
  CalmScene s;
  s.Scene.SetWindSpeedVar(2);
  s.Scene.SetWindRzVar(0.2f);
  // At the default speed and time scales the derived frequencies are set.
  EXPECT_NEAR(s.Scene.GustTimeFrequency(), 1 / 60.0, 1e-9);
  // Gusts travel at 0.6 of the mean speed: 0.6 × 6.4 × 60 = 230.4 m per cycle, so the spatial
  // frequency is 1/230.4 per metre.
  EXPECT_NEAR(s.Scene.GustSpatialFrequency(), 1 / (0.6 * 6.4 * 60), 1e-9);
  EXPECT_NEAR(s.Scene.VeerTimeFrequency(), 1 / 60.0, 1e-9);
  // A quarter period later the gust is at its top.
  EXPECT_NEAR(s.Scene.GetWind({0, 0, 10}, 15).Speed, 8.4, 1e-4);
  // Three quarters of the 60 s period put the sine at −1, so the gust is taken off the mean: 6.4 −
  // 2 = 4.4.
  EXPECT_NEAR(s.Scene.GetWind({0, 0, 10}, 45).Speed, 4.4, 1e-4);
  EXPECT_NEAR(s.Scene.GetWind({0, 0, 10}, 15).Rz, kPi / 2 + 0.2, 1e-5);
  // Gusts run downwind (+y for the default direction) at 0.6 × 6.4 m/s: the
  // wind met at y after dt is the one that was at y − c dt.
  const double c = 0.6 * 6.4;
  for (double dt : {3.0, 11.0, 29.0}) {
    // For dt = 3 the point moves 11.52 m, which is 11.52/230.4 = 0.05 cycle, and time moves on
    // 3/60 = 0.05 cycle. The two cancel, so the phase and the wind are unchanged.
    EXPECT_NEAR(s.Scene.GetWind({0, c * dt, 10}, 7 + dt).Speed, s.Scene.GetWind({0, 0, 10}, 7).Speed, 1e-3) << dt;
    EXPECT_NEAR(s.Scene.GetWind({0, c * dt, 10}, 7 + dt).Rz, s.Scene.GetWind({0, 0, 10}, 7).Rz, 1e-4) << dt;
  }
  float mean = 0, gust = 0;
  // The point is only 3 m up, yet the full mean and gust are expected, since this query leaves the
  // height profile out.
  s.Scene.GetWindAndGust({0, 0, 3}, 15, mean, gust);
  EXPECT_NEAR(mean, 6.4, 1e-5);
  EXPECT_NEAR(gust, 2, 1e-4);
}

TEST(ExtScene, WindRampFromSimulationStart) {
  CalmScene s;
  // Starting the simulation resets the wind factor to 0 and begins a ramp of 3 s, so there is no
  // wind at time 0.
  s.Scene.StartSimulation(Step(0, 0));
  EXPECT_FLOAT_EQ(s.Scene.WindFactor(), 0);
  EXPECT_FLOAT_EQ(s.Scene.GetWind({0, 0, 10}, 0).Speed, 0);
  double t = 0;
  // Each 0.5 s step adds 0.5/3 = 1/6. The seventh entry checks that the factor stays at 1 once the
  // ramp has ended.
  const double expected[] = {1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0, 1, 1};
  for (double e : expected) {
    t += 0.5;
    s.Scene.Simulate(Step(t, 0.5f));
    EXPECT_NEAR(s.Scene.WindFactor(), e, 1e-6) << t;
  }
  EXPECT_FALSE(s.Scene.WindRampActive());
  EXPECT_NEAR(s.Scene.GetWind({0, 0, 10}, t).Speed, 6.4, 1e-5);
  // Restarting without reset keeps the factor until the next step.
  s.Scene.StartWindRamp(false, 0);
  EXPECT_FLOAT_EQ(s.Scene.WindFactor(), 1);
  s.Scene.Simulate(Step(t + 0.05, 0.05f));
  // Duration 0 counts as 0.1 s, so a 0.05 s step reaches 0.5. The factor falls from 1 to 0.5
  // because it follows the new ramp's elapsed time, not its previous value.
  EXPECT_NEAR(s.Scene.WindFactor(), 0.5, 1e-5);
  s.Scene.StopSimulation();
}

TEST(ExtScene, SettersNormaliseAndGuard) {
  CalmScene s;
  // 3π/2 lies outside [−π, π), so one full turn is taken off, which leaves −π/2.
  s.Scene.SetWindRz(static_cast<float>(3 * kPi / 2));
  EXPECT_NEAR(s.Scene.WindRz(), -kPi / 2, 1e-6);
  s.Scene.SetWindSpeedTimeScale(0);
  EXPECT_FLOAT_EQ(s.Scene.WindSpeedTimeScale(), 60);
  s.Scene.SetWindRzTimeScale(std::nanf(""));
  EXPECT_FLOAT_EQ(s.Scene.WindRzTimeScale(), 60);
  s.Scene.SetWindSpeedTimeScale(30);
  // The derived frequency has to follow the time scale at once, without a simulation step.
  EXPECT_NEAR(s.Scene.GustTimeFrequency(), 1 / 30.0, 1e-8);
  // Temperature and visibility come from files and peers.
  const float density = AirDensity;
  s.Scene.SetAirTemperature(0);
  s.Scene.SetAirTemperature(-10);
  EXPECT_FLOAT_EQ(s.Scene.AirTemperature(), 288.16f);
  EXPECT_FLOAT_EQ(AirDensity, density);
  // Counts as 1 m; a true 0 would make the fog density infinite and the range 0.
  s.Scene.SetAirVisibility(0);
  EXPECT_TRUE(std::isfinite(s.Scene.AboveWaterFog().Density));
  EXPECT_GT(s.Scene.AboveWaterFog().Range, 0);
}

TEST(ExtScene, AirDensityFromPressureAndTemperature) {
  CalmScene s;
  // ρ = p / (R T) with the gas constant of dry air.
  EXPECT_NEAR(AirDensity, 101325 / (287.1 * 288.16), 1e-5);
  // The delta is added to the scenery's pressure: 101325 − 2000 = 99325 Pa. Either setter has to
  // recompute the global density.
  s.Scene.SetAirPressureDelta(-2000);
  s.Scene.SetAirTemperature(303.15f);
  EXPECT_FLOAT_EQ(s.Scene.TotalAirPressure(), 99325);
  EXPECT_NEAR(AirDensity, 99325 / (287.1 * 303.15), 1e-5);
}

TEST(ExtScene, VisibilityGivesFogAndViewDistance) {
  CalmScene s;
  // The density times the 3000 m default visibility is 2.3026, so exponential fog lets a tenth
  // through at that distance. The range is longer, 3000 × 2.1072 = 6321.6 m.
  EXPECT_NEAR(s.Scene.AboveWaterFog().Density, 7.675284e-4, 1e-9);
  EXPECT_NEAR(s.Scene.AboveWaterFog().Range, 6321.6, 0.1);
  EXPECT_EQ(s.Scene.AboveWaterFog().Mode, 1);
  EXPECT_NEAR(s.Scene.GetViewDistance(), std::min(6321.63f, s.Scene.SkyDome().Range()), 0.1);
  // A short view gives a white zenith; at 50 km and beyond $7070FF.
  s.Scene.SetAirVisibility(30000);
  // Called for its side effect: it also hands the distance on to the sky, which sets the zenith
  // colour read below.
  s.Scene.GetViewDistance();
  const auto* sky = dynamic_cast<TNullSkyDome*>(&s.Scene.SkyDome());
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->Zenith(), 0x7070FFu);
  // A view of 10 km: f = 0.2, 0.8 × 255 + 0.2 × 112 = 226.4.
  s.Scene.SetAirVisibility(static_cast<float>(10000 / 2.107209969677329));
  EXPECT_NEAR(s.Scene.GetViewDistance(), 10000, 0.01);
  // 226 is $E2 for red and green. Blue is $FF at both ends of the blend, so it does not change.
  EXPECT_EQ(sky->Zenith(), 0xE2E2FFu);
}

struct FogCase {
  uint8_t Mode;
  float Density, Start, End;
  float Range;  // 0: the sky's range
};

class UnderwaterFog : public ::testing::TestWithParam<FogCase> {};

TEST_P(UnderwaterFog, RangeByMode) {
  CalmScene s;
  const FogCase c = GetParam();
  s.Scene.SetUnderwaterFog(0x102030, c.Mode, c.Density, c.Start, c.End);
  // A Range of 0 in the table stands for fog that never closes the view, where the sky's range is
  // the limit.
  const float expected = c.Range > 0 ? c.Range : s.Scene.SkyDome().Range();
  EXPECT_NEAR(s.Scene.UnderwaterFog().Range, expected, 1e-3 * expected);
  EXPECT_GE(s.Scene.UnderwaterFog().End, s.Scene.UnderwaterFog().Start);
  EXPECT_GE(s.Scene.UnderwaterFog().Density, 0);
}

// Linear fog ends at End, and an End of 10 before a Start of 20 is raised to 20. Exponential fog
// of density 0.5 reaches 7.624619/0.5, about 15.2 m; the squared mode divides 2.35482 instead.
// Densities of 0 and −3 fall back to the sky's range, and the negative one must not be stored.
INSTANTIATE_TEST_SUITE_P(Modes, UnderwaterFog,
                         ::testing::Values(FogCase{0, 1, 0, 50, 50}, FogCase{0, 1, 20, 10, 20},
                                           FogCase{1, 0.5f, 0, 0, 7.624619f / 0.5f},
                                           FogCase{2, 0.25f, 0, 0, 2.35482f / 0.25f}, FogCase{1, -3, 0, 0, 0},
                                           FogCase{2, 0, 0, 0, 0}));

TEST(ExtScene, CameraBelowTheSurfaceSwitchesToUnderwaterFog) {
  CalmScene s;
  TCamera* camera = s.Scene.ActiveCamera();
  ASSERT_NE(camera, nullptr);
  s.Scene.StartSimulation(Step(0, 0));
  camera->SetPosition({0, 0, -2});
  // The side of the surface is judged during a step, so moving the camera alone is not enough to
  // switch the fog.
  s.Scene.Simulate(Step(0.1, 0.1f));
  EXPECT_FALSE(s.Scene.CameraAboveWater());
  EXPECT_EQ(&s.Scene.ActiveFog(), &s.Scene.UnderwaterFog());
  EXPECT_EQ(s.Scene.ActiveFog().Mode, 0);
  EXPECT_EQ(s.Scene.ActiveFog().Color, 0x0000FFu);
  camera->SetPosition({0, 0, 3});
  s.Scene.Simulate(Step(0.2, 0.1f));
  EXPECT_TRUE(s.Scene.CameraAboveWater());
  EXPECT_EQ(&s.Scene.ActiveFog(), &s.Scene.AboveWaterFog());
  s.Scene.StopSimulation();
}

// A scenery frame over [0, 100) × [0, 100) m with a 11 × 11 node grid.
class FakeScenery final : public TD3DFrame, public ISceneryLink {
 public:
  FakeScenery() : TD3DFrame(nullptr) {}
  // Runs while the overrides still exist. By the time the TD3DFrame destructor runs, the
  // ISceneryLink part has already been destroyed.
  ~FakeScenery() override { DestroyTree(); }
  float Shelter = 20;
  float Terrain = -10;
  // X gives the row and Y the column: (50, 50) is row 5, column 5, cell 60, with U and V 0. The
  // negated test also turns NaN away. Since the upper bounds are exclusive, the row and column
  // stop at 9 and the next node still lies in the 11 × 11 grid.
  bool FindGridTriangle(double X, double Y, int32_t& Cell, double& U, double& V) override {
    if (!(X >= 0 && Y >= 0 && X < 100 && Y < 100)) return false;
    const int row = int(X / 10), col = int(Y / 10);
    Cell = row * 11 + col;
    U = X / 10 - row, V = Y / 10 - col;
    return true;
  }
  int32_t GridRowLength() override { return 11; }
  int32_t GridNodeCount() override { return 121; }
  float GetHeight(double, double) override { return Terrain; }
  float GetMeanDepth() override { return 8; }
  void CalcAttenuation(std::vector<uint8_t>& Map, float, float, float) override { Map.assign(121, 204); }
  // One value for all 121 nodes, so interpolation gives Shelter anywhere on the grid.
  void CalcWindShelter(std::vector<float>& Table, float, float) override { Table.assign(121, Shelter); }
  void SetViewDistance(float) override {}
  float WaterLevel() override { return 1.5f; }
  float AirPressure() override { return 100000; }
  int32_t TimeZone() override { return 20; }
  kvlib::SGeoCoord3D GeoOrigin() override { return {0.9, 0.08, 0}; }
  std::string WaterTextureFile() override { return "water.tga"; }
};

TEST(ExtScene, AdoptsAndReleasesAScenery) {
  CalmScene s;
  auto* scenery = new FakeScenery;
  // Setting the parent is what makes the scene adopt the scenery and take over its water level,
  // pressure, time zone, origin and shelter table.
  scenery->SetParent(&s.Scene);
  EXPECT_EQ(s.Scene.Scenery(), scenery);
  EXPECT_FLOAT_EQ(s.Scene.WaveEngine().WaterLevel(), 1.5f);
  EXPECT_FLOAT_EQ(s.Scene.WaveField().Height(), 1.5f);
  EXPECT_FLOAT_EQ(s.Scene.AirPressure(), 100000);
  EXPECT_EQ(s.Scene.TimeZone(), 20);
  EXPECT_DOUBLE_EQ(s.Scene.GeodeticRef().Lat1, 0.9);
  EXPECT_EQ(s.Scene.WindShelter().size(), 121u);
  EXPECT_EQ(s.Scene.WaveEngine().Scenery(), scenery);
  ASSERT_NE(s.Scene.GroundSurface(), nullptr);
  TWaterSample ground;
  s.Scene.GroundSurface()->GetHeights(1, &ground);
  EXPECT_FLOAT_EQ(ground.Height, -10);
  // Release must undo all of it: the water returns to 0 m, the pressure to 101325 Pa and the zone
  // to GMT, and the shelter table is emptied.
  scenery->SetParent(nullptr);
  EXPECT_EQ(s.Scene.GroundSurface(), nullptr);
  EXPECT_EQ(s.Scene.Scenery(), nullptr);
  EXPECT_FLOAT_EQ(s.Scene.WaveEngine().WaterLevel(), 0);
  EXPECT_FLOAT_EQ(s.Scene.AirPressure(), 101325);
  EXPECT_EQ(s.Scene.TimeZone(), tzGMT);
  EXPECT_TRUE(s.Scene.WindShelter().empty());
  delete scenery;
}

struct ShelterCase {
  double X, Z;      // point, m (the water stands at 1.5 m)
  double Fraction;  // of the unsheltered speed
};

class WindShelter : public ::testing::TestWithParam<ShelterCase> {};

TEST_P(WindShelter, TerrainShieldsTheLowWind) {
  CalmScene s;
  auto* scenery = new FakeScenery;
  scenery->SetParent(&s.Scene);
  const ShelterCase c = GetParam();
  const double h = c.Z - s.Scene.WaveEngine().GetBaseHeight(c.X, 50);
  // The free wind from the height profile; shelter then scales it by h over the shelter height. At
  // z = 6.5 the point is 5 m above the water, and 5/20 = 0.25.
  const double free = 6.4 * std::pow(h / 10, h < 10 ? 0.2 : 0.11);
  EXPECT_NEAR(s.Scene.GetWind({c.X, 50, c.Z}, 0).Speed, free * c.Fraction, 3e-4 * free);
  delete scenery;
}

INSTANTIATE_TEST_SUITE_P(Points, WindShelter,
                         ::testing::Values(ShelterCase{50, 6.5, 0.25},    // 5 m up behind 20 m of shelter
                                           ShelterCase{50, 16.5, 0.75},   // 15 m up
                                           ShelterCase{50, 21.5, 1.0},    // above the shelter
                                           ShelterCase{-50, 6.5, 1.0}));  // off the grid

TEST(ExtScene, TenMetreWindUnderShelter) {
  CalmScene s;
  auto* scenery = new FakeScenery;
  scenery->SetParent(&s.Scene);
  // The point's own height of 0 plays no part; the shelter is weighed against 10 m, giving 6.4 ×
  // 10/20 = 3.2 m/s.
  EXPECT_NEAR(s.Scene.GetWind10m({50, 50, 0}, 0).Speed, 6.4 * 10 / 20.0, 1e-5);
  float mean = 0, gust = 0;
  s.Scene.GetWindAndGust({50, 50, 0}, 0, mean, gust);
  EXPECT_NEAR(mean, 3.2, 1e-5);
  // Below 10 m the shelter no longer slows this wind, so the factor stops at 1 rather than
  // becoming 10/5. The scene reads its stored table, so the new value counts only after a rebuild.
  scenery->Shelter = 5;
  s.Scene.SetWindRz(0.5f);  // a new direction rebuilds the table
  EXPECT_NEAR(s.Scene.GetWind10m({50, 50, 0}, 0).Speed, 6.4, 1e-5);
  delete scenery;
}

TEST(ExtScene, CameraIsKeptAboveTheTerrain) {
  CalmScene s;
  auto* scenery = new FakeScenery;
  scenery->Terrain = 5;
  scenery->SetParent(&s.Scene);
  TCamera* camera = s.Scene.ActiveCamera();
  TCoord3DDbl p{10, 10, 2};
  s.Scene.ClampCameraAboveGround(camera, p);
  // The floor is the terrain plus the distance to a near-plane corner (at
  // least the near plane's 1 m).
  EXPECT_GT(p.z, 6.0);
  EXPECT_LT(p.z, 8.0);
  // A position already above the floor must come back exactly as it was.
  TCoord3DDbl high{10, 10, 50};
  s.Scene.ClampCameraAboveGround(camera, high);
  EXPECT_EQ(high.z, 50);
  delete scenery;
}

TEST(ExtScene, WindAndWaterAtAMovingFramePoint) {
  CalmScene s;
  TD3DFrame* frame = new TD3DFrame(nullptr);
  frame->SetParent(&s.Scene);
  frame->SetPosition({2, 0, 10});
  TCoord3D v{};
  TCoord3DDbl world{};
  // The point moved 0.2 m along +x in 0.1 s.
  WindAtFramePoint(Step(1, 0.1f), *frame, {0, 0, 0}, v, world, {1.8, 0, 10});
  EXPECT_NEAR(world.x, 2, 1e-9);
  // The point's own velocity is (2 − 1.8)/0.1 = 2 m/s along x, so the relative wind there is 0 − 2
  // = −2. The frame is not rotated, so its axes match the world's.
  EXPECT_NEAR(v.x, -2, 1e-4);
  EXPECT_NEAR(v.y, 6.4, 1e-4);
  // Local z −12 under a frame at 10 m is world z −2, below the surface. The previous point is the
  // same, so neither own motion nor flow remains.
  WaterFlowAtFramePoint(Step(1, 0.1f), *frame, {0, 0, -12}, v, world, {2, 0, -2});
  EXPECT_NEAR(v.x, 0, 1e-5);
  EXPECT_NEAR(v.y, 0, 1e-5);
  delete frame;
}

TEST(ExtScene, TimeSettingsGoToTheClock) {
  class Source final : public IClockSource {
   public:
    int64_t Counter() override { return 0; }
    int64_t Frequency() override { return 1000; }
    double UtcNow() override { return 45000; }
    double LocalOffset() override { return 0; }
  } source;
  // Source, clock and scene are declared in this order so that each outlives the one that refers
  // to it; the scene does not own its clock.
  TSimClock clock(source);
  CalmScene s;
  // Without settings the date-time starts at noon in the GMT zone, so its fraction of a day is
  // 0.5.
  EXPECT_DOUBLE_EQ(s.Scene.GetTimeSettings().DateTimeUTC - std::floor(s.Scene.GetTimeSettings().DateTimeUTC), 0.5);
  s.Scene.SetClock(&clock);
  s.Scene.SetTimeSettings(TTimeSettings{2, 46000.25});
  EXPECT_EQ(clock.TimeMode(), 2);
  EXPECT_DOUBLE_EQ(clock.GetDateTime(), 46000.25);
  EXPECT_DOUBLE_EQ(s.Scene.GetTimeSettings().DateTimeUTC, 46000.25);
}

TEST(ExtScene, LightingFollowsTheSky) {
  CalmScene s;
  s.Scene.StartSimulation(Step(0, 0));
  s.Scene.Simulate(Step(0.1, 0.1f));
  const TLightingInfo l = s.Scene.GetLightingInfo();
  EXPECT_EQ(l.SunOn, 1);
  EXPECT_EQ(l.MoonOn, 0);
  EXPECT_FLOAT_EQ(l.SunDirection.z, 1);  // towards the sun overhead
  EXPECT_FLOAT_EQ(l.Background[0], 1);
  EXPECT_TRUE(s.Scene.SunLight()->Enabled());
  EXPECT_FALSE(s.Scene.MoonLight()->Enabled());
  EXPECT_EQ(s.Scene.SunLight()->Name(), "SunDirLight");
  // The above-water fog takes the sky's horizon colour, so distant objects fade into the sky
  // behind them.
  EXPECT_EQ(s.Scene.AboveWaterFog().Color, s.Scene.SkyDome().HorizonColor());
  s.Scene.StopSimulation();
}

TEST(WindSoundModel, PitchAndVolumeFromTheWind) {
  TWindSoundModel calm;
  calm.Step(0.02f, 0, 0);
  // In calm air the sine term is 0, which leaves the −7000 offset alone.
  EXPECT_EQ(calm.Volume(), -7000);
  TWindSoundModel gale;
  // 400 steps of 0.02 s are 8 s, enough for many new target pitches and for the smoothed pitch to
  // follow them.
  for (int i = 0; i < 400; ++i) gale.Step(0.02f, 25, i * 0.02);
  // Targets lie in [2500, 3100); the pitch adds 1000 Hz at 25 m/s.
  EXPECT_GE(gale.Target(), 2500);
  EXPECT_LT(gale.Target(), 3100);
  EXPECT_GE(gale.Frequency(), 3500);
  EXPECT_LT(gale.Frequency(), 4100);
  // At 25 m/s k = 0.05: sin(π/2 (0.05 b + 0.95))^0.3 × 6250 − 7000.
  EXPECT_GE(gale.Volume(), std::lrint(std::pow(std::sin(kPi / 2 * 0.95), 0.3) * 6250) - 7000);
  EXPECT_LE(gale.Volume(), -750);
  // Speeds beyond 25 m/s count as 25; NaN as calm.
  TWindSoundModel bad;
  bad.Step(0.02f, std::nanf(""), 0);
  EXPECT_EQ(bad.Volume(), -7000);
}

}  // namespace

namespace {

class ExtSceneOnADevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetD3DSettings(&Settings);
    Rig.Create();
  }
  // Withdraws the settings while the fixture still holds them, before its members are destroyed.
  void TearDown() override { SetD3DSettings(nullptr); }
  TD3DMemorySettings Settings;
  TDeviceRig Rig;
};

TEST_F(ExtSceneOnADevice, FogAndFarPlaneReachTheDevice) {
  CalmScene s;
  // Attaching the device has to pass on the current fog and far plane at once; no simulation step
  // has run yet.
  s.Scene.SetDirect3D(&Rig.D3D);
  // The far plane reaches the corners of the sky's range.
  EXPECT_NEAR(Rig.D3D.Camera().FarPlane(), s.Scene.SkyDome().Range() / 0.707106781186545, 0.01);
  EXPECT_TRUE(Rig.D3D.FogEnable());
  EXPECT_EQ(Rig.D3D.FogMode(), 1);
  EXPECT_NEAR(Rig.D3D.FogDensity(), 7.675284e-4, 1e-9);
  EXPECT_EQ(Rig.D3D.FogColor() & 0xFFFFFF, 0xFFFFFFu);
  // Under water: the blue linear fog from 0 to 50 m.
  s.Scene.StartSimulation(Step(0, 0));
  s.Scene.ActiveCamera()->SetPosition({0, 0, -3});
  s.Scene.Simulate(Step(0.1, 0.1f));
  EXPECT_EQ(Rig.D3D.FogMode(), 0);
  EXPECT_FLOAT_EQ(Rig.D3D.FogEnd(), 50);
  EXPECT_EQ(Rig.D3D.FogColor() & 0xFFFFFF, 0x0000FFu);
  s.Scene.StopSimulation();
  // A longer view moves the far plane out.
  s.Scene.SetAirVisibility(20000);
  EXPECT_NEAR(Rig.D3D.Camera().FarPlane(), s.Scene.SkyDome().Range() / 0.707106781186545, 0.01);
  EXPECT_GT(s.Scene.SkyDome().Range(), 20000);
  // Detaches the device while scene and rig both still exist; the scene goes at the end of this
  // test body, the rig later with the fixture.
  s.Scene.SetDirect3D(nullptr);
}

}  // namespace
