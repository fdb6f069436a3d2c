#include "environment/wave_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "environment/scenery_link.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double g = 9.81;
constexpr double rho = 1011.0;

TSimInfo AtTime(double t, float dt = 0) {
  TSimInfo s{};
  s.Time = t;
  s.DT = dt;
  return s;
}

TWaveRecord NoWaves() {
  TWaveRecord r;
  r.WaveMode = wmNone;
  return r;
}

// One wave on an engine without any other contribution.
struct OneWave {
  TWaveEngine Engine;
  TWaveFieldWave* Wave;
  OneWave(float Height, float Length, float Direction = 0) {
    Engine.SetWaveParams(NoWaves());
    Wave = Engine.AddWaveFieldWave(Direction, Height, Length);
  }
};

// Linear (Airy) deep-water wave a cos(kx − ωt) along +x, computed here
// from the theory alone.
struct Airy {
  double a, k, omega;
  Airy(double Height, double Length) : a(Height / 2), k(2 * kPi / Length), omega(std::sqrt(g * k)) {}
  double Theta(double x, double t) const { return k * x - omega * t; }
};

TEST(WaveEngine, SmallWaveFollowsAiryTheory) {
  const double H = 0.002, L = 20;
  OneWave w(H, L);
  const Airy airy(H, L);
  const double t = 1.234;
  w.Wave->Advance(AtTime(t));
  EXPECT_NEAR(w.Wave->Omega() * w.Wave->Omega() / (g * airy.k), 1.0, 1e-5);

  for (int i = 0; i < 16; ++i) {
    const double x = i * L / 16 + 0.37;
    const double theta = airy.Theta(x, t);
    // Surface height: phase sampled at 1024 points, so within about 0.3 %
    // of the amplitude.
    const float eta = w.Engine.GetHeight({x, 0, 0});
    const double base = w.Engine.GetBaseHeight(x, 0);
    EXPECT_NEAR(eta - base, airy.a * std::cos(theta), 0.004 * airy.a) << x;

    for (double depth : {0.5, 2.0, 5.0}) {
      TWaterSample s;
      s.x = x;
      s.z = base - depth;
      w.Engine.GetHeightsAndVelocities(1, &s);
      const double decay = std::exp(-airy.k * (s.Height - s.z));
      const double speed = airy.a * airy.omega * decay;
      // Orbital velocity a ω e^(kz): the fast exponential adds about 0.5 %.
      EXPECT_NEAR(s.Velocity.x, speed * std::cos(theta), 0.01 * airy.a * airy.omega) << x << " " << depth;
      EXPECT_NEAR(s.Velocity.z, speed * std::sin(theta), 0.01 * airy.a * airy.omega) << x << " " << depth;
      // Pressure: hydrostatic to the local surface plus the correction
      // equals −ρ g z + ρ g a e^(kz) cos θ of linear theory.
      const double p = rho * g * (s.Height - s.z) + s.PressureCorrection;
      const double pAiry = rho * g * (base - s.z) + rho * g * airy.a * decay * std::cos(theta);
      EXPECT_NEAR(p, pAiry, 0.01 * rho * g * airy.a) << x << " " << depth;
    }
  }
}

TEST(WaveEngine, PressureIsLowerUnderACrestThanUnderATrough) {
  OneWave w(0.1f, 30);
  w.Wave->Advance(AtTime(0));
  // θ = 0 at x = 0 (crest), θ = π at half a wavelength (trough).
  auto pressureAtDepth = [&](double x, double depth) {
    TWaterSample s;
    s.x = x;
    s.z = w.Engine.GetBaseHeight(x, 0) - depth;
    w.Engine.GetHeightsAndVelocities(1, &s);
    return rho * g * (s.Height - s.z) + s.PressureCorrection;
  };
  // Deep down the waves no longer reach: both tend to the still-water value.
  const double crest = pressureAtDepth(0, 2), trough = pressureAtDepth(15, 2);
  EXPECT_GT(crest, trough);
  const double k = 2 * kPi / 30, a = 0.05;
  // The difference is 2 ρ g a e^(−k·2) to first order.
  EXPECT_NEAR(crest - trough, 2 * rho * g * a * std::exp(-k * 2), 0.02 * rho * g * a);
  EXPECT_NEAR(pressureAtDepth(0, 60) - pressureAtDepth(15, 60), 0.0, 0.005 * rho * g * a);
}

// The amplitude and phase of harmonic n of a table over one wavelength.
std::complex<double> Harmonic(const float* Table, int n) {
  std::complex<double> sum = 0;
  for (int i = 0; i < kWaveTableSize; ++i)
    sum += double(Table[i]) * std::polar(1.0, -2 * kPi * n * i / kWaveTableSize);
  return sum * (2.0 / kWaveTableSize);
}

struct StokesCase {
  double ka;
};

class StokesHarmonics : public ::testing::TestWithParam<StokesCase> {};

TEST_P(StokesHarmonics, TendToTheSecondAndThirdOrderAmplitudes) {
  const double L = 20, k = 2 * kPi / L, ka = GetParam().ka, a = ka / k;
  OneWave w(static_cast<float>(2 * a), static_cast<float>(L));
  const std::complex<double> h1 = Harmonic(w.Wave->HeightTable(), 1);
  const std::complex<double> h2 = Harmonic(w.Wave->HeightTable(), 2);
  const std::complex<double> h3 = Harmonic(w.Wave->HeightTable(), 3);
  EXPECT_NEAR(std::abs(h1), a, 1e-5 * a);
  // Stokes: ½ k a² and ⅜ k² a³.
  EXPECT_NEAR(std::abs(h2), 0.5 * k * a * a, 2e-3 * 0.5 * k * a * a + 1e-7);
  EXPECT_NEAR(std::abs(h3), 0.375 * k * k * a * a * a, 5e-3 * 0.375 * k * k * a * a * a + 1e-7);
  // The phase shifts of the harmonics vanish with the steepness.
  EXPECT_LE(std::fabs(std::arg(h2)), 3 * ka * ka + 1e-4);
  EXPECT_LE(std::fabs(w.Wave->Phi3()), 2 * ka * ka + 1e-9);
  // Dispersion: ω² = g k (1 + (kA)²) goes to g k.
  EXPECT_NEAR(w.Wave->Omega() * w.Wave->Omega() / (g * k), 1.0, 1.5 * ka * ka + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Steepness, StokesHarmonics,
                         ::testing::Values(StokesCase{0.01}, StokesCase{0.03}, StokesCase{0.1}));

TEST(WaveEngine, TwoMetreWaveOfTwentyMetres) {
  OneWave w(2, 20);
  EXPECT_NEAR(w.Wave->K(), 0.314159, 1e-5);
  EXPECT_NEAR(w.Wave->Phi2(), -1.4 * 0.314159 * 0.314159, 1e-4);
  EXPECT_NEAR(w.Wave->Phi2(), -0.138, 1e-3);
  // Crest above a trough by H plus the even harmonics.
  const float* h = w.Wave->HeightTable();
  EXPECT_GT(h[0], 1.0f);
  EXPECT_GT(h[0] - h[512], 2.0f);
}

TEST(WaveEngine, FlatWaveBelowTheShortestWavelength) {
  OneWave w(1, 0.01f);
  EXPECT_FLOAT_EQ(w.Wave->WaveLength(), 0.0476837158203125f);
  EXPECT_FLOAT_EQ(w.Wave->Height(), 0);
  EXPECT_FLOAT_EQ(w.Engine.GetHeight({3, 4, 0}), w.Engine.GetBaseHeight(3, 4));
}

TEST(WaveEngine, BadWaveValuesGiveAFlatWaveNotNaN) {
  OneWave w(std::nanf(""), std::numeric_limits<float>::infinity(), std::nanf(""));
  EXPECT_FLOAT_EQ(w.Wave->Height(), 0);
  EXPECT_TRUE(std::isfinite(w.Engine.GetHeight({1, 2, 0})));
}

TEST(WaveEngine, NoContributionsGiveTheBaseHeightAndTheCurrent) {
  TWaveEngine engine;
  TWaveRecord r = NoWaves();
  r.CurrentRz = static_cast<float>(kPi / 2);
  r.CurrentSpeed = 1.5f;
  engine.SetWaveParams(r);
  engine.SetWaterLevel(2);
  TWaterSample s;
  s.x = 1000, s.y = 2000, s.z = -5;
  engine.GetHeightsAndVelocities(1, &s);
  // The sea drops with the earth's curvature: r − √(r² − d²) ≈ d²/2r.
  const double r2 = 1000.0 * 1000 + 2000.0 * 2000;
  EXPECT_NEAR(s.Height, 2 - r2 / (2 * (6.3674e6 + 2)), 1e-4);
  EXPECT_NEAR(s.Velocity.x, 0, 1e-6);
  EXPECT_NEAR(s.Velocity.y, 1.5, 1e-6);
  EXPECT_EQ(s.PressureCorrection, 0);
}

TEST(WaveEngine, PointAboveTheSurfaceGetsNoOrbitalVelocity) {
  OneWave w(1, 20);
  TWaterSample s;
  s.z = 2;
  w.Engine.GetHeightsAndVelocities(1, &s);
  // Only the current, which carries the waves' Stokes drift.
  EXPECT_EQ(s.Velocity.x, w.Engine.CurrentVelocity().x);
  EXPECT_GT(s.Velocity.x, 0);
  EXPECT_EQ(s.Velocity.z, 0);
  EXPECT_EQ(s.PressureCorrection, 0);
}

TEST(WaveEngine, BatchedAndSinglePointSamplesAgree) {
  TWaveEngine engine;
  engine.SetWaveParams(NoWaves());
  engine.AddWaveFieldWave(0, 0.5f, 15);
  engine.AddWaveFieldWave(0.7f, 0.3f, 9);
  engine.AddWaveFieldWave(-1.2f, 0.2f, 31);
  for (TWaveFieldWave* w : {engine.Wave(0), engine.Wave(1), engine.Wave(2)}) w->Advance(AtTime(3.3));
  std::vector<TWaterSample> batch(50);
  for (int i = 0; i < 50; ++i) batch[i].x = i * 0.73, batch[i].y = i * -0.41;
  engine.GetHeights(50, batch.data());
  for (int i = 0; i < 50; ++i) {
    TSurfaceSample p;
    p.x = batch[i].x, p.y = batch[i].y;
    // With the viewer at the point the distance fade is nil.
    engine.GetSurfaceSample({p.x, p.y, batch[i].Height}, p);
    EXPECT_NEAR(p.Height, batch[i].Height, 1e-5) << i;
    EXPECT_NEAR(p.Distance, 0, 1e-3);
    // Just below the surface the orbital velocity is the surface one.
    TWaterSample below = batch[i];
    below.z = batch[i].Height - 1e-4;
    engine.GetHeightsAndVelocities(1, &below);
    EXPECT_NEAR(below.Velocity.x, p.Velocity.x, 1e-5) << i;
    EXPECT_NEAR(below.Velocity.y, p.Velocity.y, 1e-5) << i;
    EXPECT_NEAR(below.Velocity.z, p.Velocity.z, 1e-5) << i;
  }
}

TEST(WaveEngine, SurfaceSamplesFadeWithDistanceFromTheViewer) {
  OneWave w(1, 20);
  TSurfaceSample p;
  p.x = 10000;
  w.Engine.GetSurfaceSample({0, 0, 0}, p);
  EXPECT_FLOAT_EQ(p.Height, w.Engine.GetBaseHeight(10000, 0));
  EXPECT_FLOAT_EQ(p.SlopeX, 0);
  TSurfaceSample q;
  q.x = 5000;
  w.Engine.GetSurfaceSample({0, 0, 0}, q);
  const float full = w.Engine.GetHeight({5000, 0, 0}) - w.Engine.GetBaseHeight(5000, 0);
  EXPECT_NEAR(q.Height - w.Engine.GetBaseHeight(5000, 0), full * (1 - 0.0001f * q.Distance), 1e-4);
}

TEST(WaveEngine, GridSamplesCarryHeightSlopeAndNormal) {
  OneWave w(1, 20);
  std::vector<TWaveGridSample> grid(3);
  grid[0].GridPoint = {0, 0};
  grid[1].GridPoint = {5, 0};  // quarter wavelength: steepest down-slope
  grid[2].GridPoint = {5, 0};
  grid[2].HeightWeight = 0, grid[2].SlopeWeight = 0;
  w.Engine.SampleGrid({0, 0, 0}, 3, grid.data());
  EXPECT_NEAR(grid[0].WorldPoint.z, w.Engine.GetHeight({0, 0, 0}), 1e-6);
  // At θ = π/2 the slope is about −k a.
  EXPECT_NEAR(grid[1].Slope.x, -2 * kPi / 20 * 0.5, 0.02);
  EXPECT_GT(grid[1].Normal.x, 0);
  EXPECT_NEAR(grid[1].Normal.x * grid[1].Normal.x + grid[1].Normal.z * grid[1].Normal.z, 1, 1e-5);
  // The surface point moves forward by a sin θ and the steepness is k η.
  EXPECT_NEAR(grid[0].Displacement.x, 0, 0.01);
  EXPECT_NEAR(grid[1].Displacement.x, 0.5, 0.01);
  EXPECT_NEAR(grid[1].Displacement.y, 0, 1e-6);
  EXPECT_NEAR(grid[0].Steepness, 2 * kPi / 20 * grid[0].WaveHeight, 1e-5);
  EXPECT_FLOAT_EQ(grid[2].WorldPoint.z, grid[2].BaseHeight);
  EXPECT_EQ(grid[2].Normal.z, 1);
}

TEST(WaveEngine, HeightRampGrowsTheWavesOverTenSeconds) {
  OneWave w(1, 20);
  const float full = w.Engine.AmplitudeSum();
  const float crest = w.Wave->HeightTable()[0];
  w.Engine.StartSimulation(AtTime(0));
  EXPECT_FLOAT_EQ(w.Engine.HeightFactor(), 0);
  EXPECT_FLOAT_EQ(w.Engine.AmplitudeSum(), 0);
  w.Engine.Simulate(AtTime(5, 5));
  EXPECT_FLOAT_EQ(w.Engine.HeightFactor(), 0.5f);
  EXPECT_NEAR(w.Engine.AmplitudeSum(), 0.5 * full, 1e-6);
  EXPECT_NEAR(w.Wave->HeightTable()[0], 0.5 * crest, 1e-6);
  w.Engine.Simulate(AtTime(10, 5));
  EXPECT_FALSE(w.Engine.RampActive());
  EXPECT_FLOAT_EQ(w.Engine.HeightFactor(), 1);
}

TEST(WaveEngine, WavesAdvanceWithTheirPeriod) {
  OneWave w(0.2f, 20);
  const double T = w.Wave->Period();
  const float h0 = w.Engine.GetHeight({3, 0, 0});
  w.Wave->Advance(AtTime(7 * T));
  EXPECT_NEAR(w.Engine.GetHeight({3, 0, 0}), h0, 1e-3);
  w.Wave->Advance(AtTime(7.5 * T));
  EXPECT_NEAR(w.Engine.GetHeight({3, 0, 0}) - w.Engine.GetBaseHeight(3, 0), -h0, 0.02);
}

TEST(WaveEngine, DeepWaterWindWavesObeyTheDispersionRelation) {
  // L = g T² / 2π in deep water, computed here from the period alone.
  for (float U : {4.0f, 8.0f, 14.0f}) {
    const TWindWave w = CalcWindWave(U, 0.65f, 0.02f, 2000);
    ASSERT_GT(w.WaveLength, 0);
    EXPECT_NEAR(w.WaveLength, g * w.Period * w.Period / (2 * kPi), 2e-3 * w.WaveLength) << U;
    EXPECT_NEAR(w.WaveLength / w.Period, 0.8 * 0.65 * U, 0.01 * U) << U;
    EXPECT_FLOAT_EQ(w.Height, 0.02f * w.WaveLength);
  }
  const TWindWave calm = CalcWindWave(0, 0.65f, 0.02f, 25);
  EXPECT_EQ(calm.WaveLength, 0);
  EXPECT_EQ(calm.Period, 0);
  const TWindWave dry = CalcWindWave(10, 0.65f, 0.02f, -3);
  EXPECT_TRUE(std::isfinite(dry.WaveLength));
}

TEST(WaveEngine, ClampedTanhAndFastExp) {
  EXPECT_EQ(ClampedTanh(-9), -1);
  EXPECT_EQ(ClampedTanh(9), 1);
  EXPECT_EQ(ClampedTanh(5e-7f), 0);
  EXPECT_NEAR(ClampedTanh(0.5f), std::tanh(0.5), 1e-7);
  for (float x : {0.0f, 0.3f, 1.0f, 4.0f, 9.0f}) EXPECT_NEAR(FastExpNeg(x), std::exp(-x), 0.006 * std::exp(-x)) << x;
  EXPECT_EQ(FastExpNeg(11), 0);
}

class AutoWind final : public IWaveWindSource {
 public:
  float WaveWindSpeed() override { return 10; }
  float WaveWindRz() override { return 1; }
};

TEST(WaveEngine, WaveRecordModes) {
  AutoWind wind;
  TWaveEngine engine(&wind);
  TWaveRecord r;
  engine.SetWaveParams(r);
  ASSERT_EQ(engine.WaveCount(), 2);
  EXPECT_NEAR(engine.Wave(0)->Direction(), 1 - 0.2617994 / 2, 1e-6);
  EXPECT_NEAR(engine.Wave(1)->Direction(), 1 + 0.2617994 / 2, 1e-6);
  const TWindWave w1 = CalcWindWave(10, 0.65f, 0.02f, 25);
  EXPECT_FLOAT_EQ(engine.Wave(0)->WaveLength(), w1.WaveLength);

  r.WaveMode = wmGiven;
  r.Waves[1].Present = 0;
  r.Waves[3] = {0.5f, 40, 2, 1};
  engine.SetWaveParams(r);
  ASSERT_EQ(engine.WaveCount(), 2);
  EXPECT_FLOAT_EQ(engine.Wave(0)->WaveLength(), 15);
  EXPECT_FLOAT_EQ(engine.Wave(1)->WaveLength(), 40);
  EXPECT_FLOAT_EQ(engine.ShortestWaveLength(), 15);
  EXPECT_FLOAT_EQ(engine.LongestWaveLength(), 40);

  r.WaveMode = 7;  // unknown: no waves
  engine.SetWaveParams(r);
  EXPECT_EQ(engine.WaveCount(), 0);
  EXPECT_EQ(engine.ContributionCount(), 0);
}

// A scenery of a 3 × 3 node grid over [0, 20] × [0, 20] m.
class GridScenery final : public ISceneryLink {
 public:
  uint8_t Byte = 255;
  bool FindGridTriangle(double X, double Y, int32_t& Cell, double& U, double& V) override {
    if (X < 0 || Y < 0 || X >= 20 || Y >= 20) return false;
    const int row = int(X / 10), col = int(Y / 10);
    Cell = row * 3 + col;
    U = X / 10 - row;
    V = Y / 10 - col;
    return true;
  }
  int32_t GridRowLength() override { return 3; }
  int32_t GridNodeCount() override { return 9; }
  float GetHeight(double, double) override { return -10; }
  float GetMeanDepth() override { return 10; }
  void CalcAttenuation(std::vector<uint8_t>& Map, float, float, float) override { Map.assign(9, Byte); }
  void CalcWindShelter(std::vector<float>& Table, float, float) override { Table.assign(9, 0); }
  void SetViewDistance(float) override {}
  float WaterLevel() override { return 0; }
  float AirPressure() override { return 101325; }
  int32_t TimeZone() override { return 16; }
  kvlib::SGeoCoord3D GeoOrigin() override { return {0, 0, 0}; }
  std::string WaterTextureFile() override { return ""; }
};

TEST(WaveEngine, TerrainDampingWeights) {
  GridScenery scenery;
  OneWave w(1, 20);
  const float free = w.Engine.GetHeight({5, 5, 0}) - w.Engine.GetBaseHeight(5, 5);
  w.Engine.SetScenery(&scenery);
  EXPECT_TRUE(w.Engine.AttenuationActive());
  EXPECT_EQ(w.Wave->AttenuationMap().size(), 9u);
  // 255 on the grid raises the wave by 255/204; off the grid it is free.
  EXPECT_NEAR(w.Engine.GetHeight({5, 5, 0}) - w.Engine.GetBaseHeight(5, 5), free * 255 / 204.0, 1e-5);
  const float offGrid = w.Engine.GetHeight({-5, 5, 0}) - w.Engine.GetBaseHeight(-5, 5);
  w.Engine.SetScenery(nullptr);
  EXPECT_NEAR(offGrid, w.Engine.GetHeight({-5, 5, 0}) - w.Engine.GetBaseHeight(-5, 5), 1e-6);
  // 102 halves the wave, in either triangle of a cell.
  const float freeFar = w.Engine.GetHeight({17, 18, 0}) - w.Engine.GetBaseHeight(17, 18);
  scenery.Byte = 102;
  w.Engine.SetScenery(&scenery);
  TTerrainLocation loc;
  w.Engine.LocateSample(17, 18, loc);
  // Cell 4 (row 1, column 1); u + v > 1 takes the far triangle.
  EXPECT_EQ(loc.Nodes[0], 4 + 3 + 1);
  EXPECT_EQ(loc.Nodes[1], 4 + 1);
  EXPECT_EQ(loc.Nodes[2], 4 + 3);
  EXPECT_NEAR(loc.U, 0.3, 1e-9);
  EXPECT_NEAR(loc.V, 0.2, 1e-9);
  EXPECT_NEAR(w.Engine.GetHeight({17, 18, 0}) - w.Engine.GetBaseHeight(17, 18), 0.5 * freeFar, 1e-5);
  EXPECT_NEAR(w.Engine.GetHeight({5, 5, 0}) - w.Engine.GetBaseHeight(5, 5), 0.5 * free, 1e-5);
}

TEST(WaveEngine, DestroyedContributionLeavesTheEngine) {
  class Bump final : public TWaveContribution {
   public:
    void AddHeights(int32_t Count, TWaterSample* S, TWaveScratch*) override {
      for (int i = 0; i < Count; ++i) S[i].Height += 1;
    }
    void SamplePoint(TSurfaceSample& S) override { S.Height += 1; }
    void SampleGrid(int32_t, TWaveGridSample*) override {}
  };
  TWaveEngine engine;
  engine.SetWaveParams(NoWaves());
  {
    Bump b;
    engine.AddContribution(&b);
    EXPECT_FLOAT_EQ(engine.GetHeight({0, 0, 0}), 1);
  }
  EXPECT_EQ(engine.ContributionCount(), 0);
  EXPECT_FLOAT_EQ(engine.GetHeight({0, 0, 0}), 0);
  // A contribution that outlives its engine is detached.
  Bump outlives;
  {
    TWaveEngine shortLived;
    shortLived.AddContribution(&outlives);
  }
  EXPECT_EQ(outlives.Engine(), nullptr);
}

// A contribution that says where it reaches is left out of the batches
// that lie wholly outside that box, heights and velocities alike, and is
// run over every sample of a batch that meets it.
TEST(WaveEngine, ABatchOutsideAContributionsReachLeavesItOut) {
  class Patch final : public TWaveContribution {
   public:
    Patch() { SetReach({10, 20, 12, 21}); }
    void AddHeights(int32_t Count, TWaterSample* S, TWaveScratch*) override {
      ++Heights;
      for (int i = 0; i < Count; ++i)
        if (S[i].x >= 10 && S[i].x <= 12 && S[i].y >= 20 && S[i].y <= 21) S[i].Height += 1;
    }
    void AddVelocities(int32_t, TWaterSample*, const TWaveScratch*) override { ++Velocities; }
    void SamplePoint(TSurfaceSample& S) override { S.Height += 1; }
    void SampleGrid(int32_t, TWaveGridSample*) override {}
    int Heights = 0, Velocities = 0;
  };
  TWaveEngine engine;
  engine.SetWaveParams(NoWaves());
  Patch patch;
  engine.AddContribution(&patch);
  struct Case {
    std::vector<TCoord3DDbl> Points;
    bool Reached;
  } cases[] = {
      {{{0, 0, 0}, {9.9, 19.9, 0}}, false},
      {{{12.1, 20.5, 0}, {30, 20.5, 0}}, false},
      {{{11, 20.5, 0}}, true},
      // Neither point inside, but the batch's box covers the patch.
      {{{0, 0, 0}, {30, 40, 0}}, true},
  };
  for (const Case& c : cases) {
    std::vector<TWaterSample> samples(c.Points.size());
    for (size_t i = 0; i < samples.size(); ++i) samples[i].x = c.Points[i].x, samples[i].y = c.Points[i].y;
    patch.Heights = patch.Velocities = 0;
    engine.GetHeightsAndVelocities(static_cast<int32_t>(samples.size()), samples.data());
    engine.GetHeights(static_cast<int32_t>(samples.size()), samples.data());
    EXPECT_EQ(patch.Heights, c.Reached ? 2 : 0) << c.Points[0].x;
    EXPECT_EQ(patch.Velocities, c.Reached ? 1 : 0) << c.Points[0].x;
  }
  EXPECT_FLOAT_EQ(engine.GetHeight({11, 20.5, 0}) - engine.GetBaseHeight(11, 20.5), 1);
  EXPECT_FLOAT_EQ(engine.GetHeight({13, 20.5, 0}), engine.GetBaseHeight(13, 20.5));
}

}  // namespace

namespace {

TEST(WaveEngine, SampledProfileAndPeriodComeFromTheWavesOwnSeries) {
  // A steep wave, so that all four harmonics and their phase shifts count.
  OneWave w(2.0f, 20.0f);
  EXPECT_FLOAT_EQ(TWaveFieldWave::CalcStokesWaveTables(2.0f, 20.0f), w.Wave->Period());
  // One wavelength at the table's own phases gives the table; three
  // wavelengths from a quarter turn repeat it from index 256.
  std::vector<float> h(1024, 0.0f), k(1024, 0.0f);
  EXPECT_FLOAT_EQ(TWaveFieldWave::CalcStokesWaveTables(2.0f, 20.0f, 1.0f, 0.0f, 1.0f, 1024, h.data(), k.data()),
                  w.Wave->Period());
  for (int i = 0; i < 1024; i += 31) {
    EXPECT_NEAR(h[size_t(i)], w.Wave->HeightTable()[i], 1e-5) << i;
    EXPECT_NEAR(k[size_t(i)], h[size_t(i)] * w.Wave->K(), 1e-6) << i;
  }
  std::vector<float> h3(1024, 0.5f), k3(1024, 0.0f);
  TWaveFieldWave::CalcStokesWaveTables(2.0f, 20.0f, 2.0f, float(kPi / 2), 3.0f, 1024, h3.data(), k3.data());
  for (int i = 0; i < 300; i += 7) {
    // Sample i lies at phase π/2 + 6π i / 1024: table index 256 + 3 i; the
    // samples are added to what the tables held, at twice the height.
    EXPECT_NEAR(h3[size_t(i)], 0.5f + 2 * w.Wave->HeightTable()[(256 + 3 * i) % 1024], 1e-4) << i;
  }
  // A flat or unusable wave adds nothing and has no period.
  for (const auto& [height, length] : {std::pair{1.0f, 0.0f}, std::pair{1.0f, -5.0f},
                                       std::pair{std::numeric_limits<float>::quiet_NaN(), 10.0f},
                                       std::pair{1.0f, std::numeric_limits<float>::infinity()}}) {
    std::vector<float> z(8, 0.0f), s(8, 0.0f);
    EXPECT_EQ(TWaveFieldWave::CalcStokesWaveTables(height, length, 1.0f, 0.0f, 1.0f, 8, z.data(), s.data()), 0.0f);
    EXPECT_EQ(z, std::vector<float>(8, 0.0f));
    EXPECT_EQ(s, std::vector<float>(8, 0.0f));
  }
}

}  // namespace
