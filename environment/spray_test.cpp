// Breaking-crest foam and hull spray: emission, flight, landing and life
// against hand-computed values, the particle counts' clamping, and the
// foam drawn on the off-screen device.
#include "environment/spray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "environment/breakers.h"
#include "environment/ext_scene.h"
#include "environment/hydro_engine.h"
#include "environment/hydro_test_meshes.h"
#include "environment/wave_engine.h"
#include "environment/wave_field.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kDT = 0.02f;

// Keeps the global air density for one test.
struct TAirDensityScope {
  explicit TAirDensityScope(float Value) : Saved(AirDensity) { AirDensity = Value; }
  ~TAirDensityScope() { AirDensity = Saved; }
  float Saved;
};

TSimInfo Step(double Time, float DT = kDT) {
  TSimInfo s;
  s.Time = Time;
  s.DT = DT;
  s.Rate = DT > 0 ? 1 / DT : 0;
  return s;
}

// A scene with calm water, still air and its wave field.
class SeaFixture : public ::testing::Test {
 protected:
  SeaFixture() {
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Scene.SetWindSpeed(0);
    Field = new TWaveField(&Scene);
    Field->SetParent(&Scene);
  }

  float Surface(double X, double Y) { return Scene.WaveEngine().GetBaseHeight(X, Y); }

  TExtScene Scene{nullptr};
  TWaveField* Field;
};

// ------------------------------------------------------------ breakers

class BreakersTest : public SeaFixture {
 protected:
  // Candidates at x = 0, 1, 2, ... on the water, Excess steeper than the
  // breaking factor.
  void Candidates(int Count, float Excess) {
    Samples.assign(size_t(Count), TWaveGridSample{});
    const float breaking = Scene.WaveEngine().WaveParams().Breaking;
    Field->Breakers().ClearCandidates();
    for (int i = 0; i < Count; ++i) {
      Samples[size_t(i)].WorldPoint = {double(i), 0, 0};
      Samples[size_t(i)].Steepness = breaking + Excess;
      Field->Breakers().AddCandidate(i);
    }
  }
  void Run(double Time, float DT = kDT) { Field->Breakers().Simulate(Step(Time, DT), Samples.data()); }
  std::vector<const TBreakerParticle*> Alive() {
    std::vector<const TBreakerParticle*> out;
    for (int i = 0; i < Field->Breakers().Capacity(); ++i)
      if (Field->Breakers().Particle(i).Alive) out.push_back(&Field->Breakers().Particle(i));
    return out;
  }

  std::vector<TWaveGridSample> Samples;
};

TEST_F(BreakersTest, SpawnsSpreadOverTheCandidateList) {
  // 1000 particles and 0.02 s: a budget of 20, a stride of 2 × 100 / 20.
  struct Case {
    float Random;
    std::set<int> Expected;
  };
  std::set<int> every6, first20;
  for (int i = 5; i < 100; i += 6) every6.insert(i);  // start round(5), then round(5) + 1 on
  for (int i = 0; i < 20; ++i) first20.insert(i);     // start 0, then 0 + 1 on: the budget ends it
  for (const Case& c : {Case{0.5f, every6}, Case{0.0f, first20}}) {
    SCOPED_TRACE(c.Random);
    Field->Breakers().SetCapacity(1);
    Field->Breakers().SetCapacity(1000);
    Field->Breakers().Random().Script({c.Random});
    Candidates(100, 0.2f);
    Run(0);
    std::set<int> at;
    for (const TBreakerParticle* p : Alive()) at.insert(int(std::lround(p->x)));
    EXPECT_EQ(at, c.Expected);
    EXPECT_EQ(Field->Breakers().ActiveCount(), int(c.Expected.size()));
  }
}

TEST_F(BreakersTest, NothingSpawnsWithoutBudgetOrCandidates) {
  // round(1000 × 0.0004) = 0.
  Candidates(100, 0.2f);
  Run(0, 0.0004f);
  EXPECT_EQ(Field->Breakers().ActiveCount(), 0);
  // A full set of particles leaves no budget until some die.
  Field->Breakers().SetCapacity(10);
  Run(0, 1.0f);
  ASSERT_EQ(Field->Breakers().ActiveCount(), 10);
  Candidates(100, 0.2f);
  Run(1.0, 0.1f);
  EXPECT_EQ(Field->Breakers().ActiveCount(), 10);
  // The field only reports vertices steeper than the breaking factor.
  TWaveRecord rough;
  rough.WaveMode = wmGiven;
  for (const auto& [breaking, some] : {std::pair{100.0f, false}, std::pair{0.0f, true}}) {
    rough.Breaking = breaking;
    Scene.WaveEngine().SetWaveParams(rough);
    TWaveFieldView view;
    view.Camera = {0, 0, 10};
    view.Forward = {0, 0, -1};
    const double h = std::tan(0.5);
    const double uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      view.Corners[i] = {uv[i][0] * h, uv[i][1] * h, 9};
      view.Corners[i + 4] = {uv[i][0] * h * 1000, uv[i][1] * h * 1000, 10 - 1000.0};
    }
    view.NearPlane = 1;
    view.FieldOfView = 1;
    ASSERT_TRUE(Field->UpdateField(view, 0));
    EXPECT_EQ(Field->Breakers().CandidateCount() > 0, some) << breaking;
  }
}

TEST_F(BreakersTest, FoamFallsLandsFloatsAndFadesByHand) {
  TAirDensityScope still(0);
  // One candidate at (3, 4), 0.2 steeper than breaking: thrown 0.1 above
  // the 0.05 m it floats at. Every random number 0.4: cursor 0, cell bits
  // 3 (cell (1, 1), corner 0 at (0.5, 0.5)), life 0.85 s, angle 0.8π.
  Field->Breakers().Random().Script({0.4f});
  Candidates(1, 0.2f);
  Samples[0].WorldPoint = {3, 4, 0};
  Run(0);
  auto alive = Alive();
  ASSERT_EQ(alive.size(), 1u);
  const TBreakerParticle& p = *alive[0];
  const double surface = Surface(3, 4);
  EXPECT_NEAR(p.z, surface + 0.15, 1e-6);
  EXPECT_FLOAT_EQ(p.Life, 0.85f);
  EXPECT_TRUE(p.Airborne);
  const float tex[6] = {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(p.Tex[k], tex[k]) << k;
  // A right triangle of unit legs around its centroid, turned by 0.8π.
  const double a = 0.8 * kPi;
  EXPECT_NEAR(p.Offsets[0], std::cos(a) / 3 - std::sin(a) / 3, 1e-6);
  EXPECT_NEAR(p.Offsets[1], std::sin(a) / 3 + std::cos(a) / 3, 1e-6);
  EXPECT_NEAR(p.Offsets[0] + p.Offsets[2] + p.Offsets[4], 0, 1e-6);
  EXPECT_NEAR(std::hypot(p.Offsets[2] - p.Offsets[0], p.Offsets[3] - p.Offsets[1]), 1, 1e-6);

  // Free fall, step by step: the drop after n steps is g dt² n (n + 1) / 2,
  // past 0.1 m first at n = 7.
  Samples.clear();
  Field->Breakers().ClearCandidates();
  for (int n = 1; n <= 7; ++n) {
    Run(n * kDT);
    const double drop = 9.81 * kDT * kDT * n * (n + 1) / 2;
    if (n < 7) {
      ASSERT_TRUE(p.Airborne) << n;
      EXPECT_NEAR(p.z, surface + 0.15 - drop, 1e-5) << n;
    }
  }
  EXPECT_FALSE(p.Airborne);
  EXPECT_NEAR(p.z, surface + 0.05, 1e-6);
  EXPECT_DOUBLE_EQ(p.x, 3);
  // Afloat, fading over its last half second: at step 38 0.09 s are left,
  // alpha round(0.18 × 255).
  for (int n = 8; n <= 38; ++n) Run(n * kDT);
  std::vector<TSprayVertex> v(size_t(Field->Breakers().VertexCapacity()));
  ASSERT_EQ(Field->Breakers().BuildVertices(v.data()), 3);
  EXPECT_NEAR(int(v[0].Diffuse >> 24), 46, 1);
  EXPECT_EQ(v[0].Diffuse & 0xFFFFFFu, 0xFFFFFFu);
  // Drawn size at 5 m from the viewer (the origin): √5 / 15, corner 0 at
  // the particle plus size × its offset, flat on calm water.
  const float size = std::sqrt(p.Distance) / 15;
  EXPECT_NEAR(p.Distance, 5, 1e-3);
  EXPECT_NEAR(v[0].x, 3 + size * p.Offsets[0], 1e-5);
  EXPECT_NEAR(v[0].y, 4 + size * p.Offsets[1], 1e-5);
  EXPECT_NEAR(v[0].z, surface + 0.05, 1e-5);
  // 0.85 s of life end during step 43.
  for (int n = 39; n <= 42; ++n) Run(n * kDT);
  EXPECT_EQ(Field->Breakers().ActiveCount(), 1);
  Run(43 * kDT);
  EXPECT_EQ(Field->Breakers().ActiveCount(), 0);
  EXPECT_EQ(Field->Breakers().BuildVertices(v.data()), 0);
}

TEST_F(BreakersTest, StrongWindBlowsFoamDownwindBeforeItLands) {
  Scene.SetWindSpeed(20);
  Scene.SetWindRz(0);
  Field->Breakers().Random().Script({0.0f});
  Candidates(1, 0.6f);
  Run(0);
  const TBreakerParticle& p = *Alive().at(0);
  // First step by hand: drag |w| w × 0.0742 × ρ on each component of the
  // relative wind, gravity on z.
  const TCoord3D wind = Scene.GetWindVector({p.x, p.y, p.z}, kDT);
  ASSERT_GT(wind.x, 5);
  const float k = 0.07418397626112759f * AirDensity;
  Samples.clear();
  Field->Breakers().ClearCandidates();
  Run(kDT);
  EXPECT_NEAR(p.Velocity.x, std::fabs(wind.x) * wind.x * k * kDT, 1e-4);
  EXPECT_NEAR(p.Velocity.z, -9.81 * kDT, 1e-4);
  int n = 1;
  while (p.Airborne && n < 100) Run(++n * kDT);
  EXPECT_FALSE(p.Airborne);
  // Blown north while it fell; afloat, after one last skid at its flying
  // speed, it stops with the (still) water.
  EXPECT_GT(p.x, 0.1);
  Run(++n * kDT);
  const double landed = p.x;
  Run(++n * kDT);
  EXPECT_DOUBLE_EQ(p.x, landed);
}

// ------------------------------------------------------------ spray

// A 2 × 1 × 1 m box floating half under, its frame and its pressure engine,
// moved along x at a given speed.
class SprayTest : public SeaFixture {
 protected:
  SprayTest() {
    Hull = new TD3DFrame(&Scene);
    Hull->SetParent(&Scene);
    Engine.Water.Surface = &Scene.WaveEngine();
    Engine.SetOptions(hoDynamic | hoWaterline);
    SetMesh(MakeBoxMesh({0, 0, 0}, 1, 0.5f, 0.5f));
  }

  void SetMesh(const TTestMesh& m) {
    Engine.SetMesh(m.VertexCount(), sizeof(TCoord3D), m.Vertices.data(), m.IndexCount(), m.Indices.data());
  }

  void StartAt(double X) {
    Hull->SetPosition({X, 0, 0});
    // Previous and current positions swap: both hold the start.
    Place();
    Engine.KeepPreviousPositions();
    Place();
    Spray->Start();
  }
  void Place() {
    TD3DMatrixDbl w;
    Hull->GetWorldMatrix(w);
    Engine.TransformVertices(w);
  }
  // One step of the hull at Speed (m/s) along x, then of the spray.
  void Run(float Speed) {
    Engine.KeepPreviousPositions();
    Hull->SetPosition({Hull->Position().x + Speed * kDT, 0, 0});
    Place();
    TD3DMatrixDbl w, inv;
    Hull->GetWorldMatrix(w);
    Hull->GetInverseWorldMatrix(inv);
    THydroForces f;
    Engine.CalcForces(inv, hmWater, 1 / kDT, f);
    Spray->Simulate(Step(Time, kDT));
    Time += kDT;
  }
  std::vector<const TSprayParticle*> Alive() {
    std::vector<const TSprayParticle*> out;
    for (int i = 0; i < Spray->ParticleCount(); ++i)
      if (Spray->Particle(i).Alive) out.push_back(&Spray->Particle(i));
    return out;
  }

  struct TIntensityLog {
    void Note(float DT, float Intensity) { Calls.push_back({DT, Intensity}); }
    std::vector<std::pair<float, float>> Calls;
  };

  TD3DFrame* Hull;
  THydroEngine Engine;
  std::unique_ptr<TSpray> Spray;
  double Time = 0;
};

TEST_F(SprayTest, IntensityAndEmissionOfABoxByHand) {
  // Waterline 2 m: base size 0.25 − 0.2 × 0.25 + 2 / 15.
  Spray = Field->AddSpray(Hull, &Engine, 2, 1);
  EXPECT_NEAR(Spray->BaseSize(), 1.0 / 3, 1e-6);
  TIntensityLog log;
  Spray->OnIntensity = MakeDelegate<&TIntensityLog::Note>(&log);
  struct Case {
    float Speed;
    // The bow's 1 m meets the water at −v, the stern's leaves it at +v,
    // the sides' 2 × 2 m see none: 2 v + v³ from the bow, 0.3 v from the
    // stern; weight v over 6 m of waterline.
    double Intensity, Rate;
    int Spawned;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      // 1024 × (4 / 6) / 7 = 97.5 per second: round(1.95) per step.
      {4, 2 * 4 + 64 + 0.3 * 4, 1024 * (4.0 / 6) / 7, 2},
      // 1024 × (20 / 6) / 7 = 487.6 is limited to 1.2 × 1024 / 7.
      {20, 2 * 20 + 8000 + 0.3 * 20, 1.2 * 1024 / 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Speed);
    Spray->SetParticleCount(100);
    Spray->SetParticleCount(1024);
    log.Calls.clear();
    StartAt(0);
    Run(c.Speed);
    EXPECT_EQ(Spray->SourceCount(), 8);
    EXPECT_NEAR(Spray->HullVelocity().x, c.Speed, 1e-3);
    EXPECT_NEAR(Spray->Intensity(), c.Intensity, 1e-3 * c.Intensity + 1e-4);
    EXPECT_NEAR(Spray->EmissionRate(), c.Rate, 1e-3 * c.Rate + 1e-4);
    EXPECT_EQ(Spray->ActiveCount(), c.Spawned);
    ASSERT_EQ(log.Calls.size(), 1u);
    EXPECT_FLOAT_EQ(log.Calls[0].first, kDT);
    EXPECT_FLOAT_EQ(log.Calls[0].second, Spray->Intensity());
  }
}

TEST_F(SprayTest, ALaunchedParticleFliesLandsDriftsAndDiesByHand) {
  // Spray factor 0.6: 58.5 particles per second, one a step.
  Spray = Field->AddSpray(Hull, &Engine, 2, 0.6f);
  Spray->WindOn = false;
  // r = 0.5 (mid-segment, no blending, life 7 s), the source draw 0.75
  // (the second of the two bow segments), cell bits 0, no advance.
  Spray->Random().Script({0.5f, 0.75f, 0.0f, 0.0f});
  StartAt(0);
  Run(4);
  auto alive = Alive();
  ASSERT_EQ(alive.size(), 1u);
  const TSprayParticle& p = *alive[0];
  // From the bow at the waterline: (n × d) √4 × 4 = 8 up, scaled by 0.75,
  // plus the hull's 4 m/s.
  EXPECT_NEAR(p.x, 1.08, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  EXPECT_NEAR(p.Velocity.x, 4, 1e-3);
  EXPECT_NEAR(p.Velocity.y, 0, 1e-5);
  EXPECT_NEAR(p.Velocity.z, 6, 1e-3);
  EXPECT_FLOAT_EQ(p.Life, 7);
  EXPECT_TRUE(p.Airborne);
  const double size = (std::sqrt(52.0) / 20 + 1) / 3;
  EXPECT_NEAR(p.Size, size, 1e-5);
  EXPECT_NEAR(p.Height4, 0.25 * size, 1e-6);
  const float tex[8] = {0, 0, 0.5f, 0, 0, 0.5f, 0.165f, 0.165f};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(p.Tex[k], tex[k]) << k;

  // The hull stops: nothing more is thrown. The first step to end at or
  // below the float height: 6 dt n − g dt² n (n + 1) / 2 ≤ 0.05 + surface.
  int land = 1;
  const double surface = Surface(1.08 + 4.8, 0);
  while (6 * kDT * land - 9.81 * kDT * kDT * land * (land + 1) / 2 > 0.05 + surface) ++land;
  ASSERT_EQ(land, 60);
  for (int n = 1; n < land; ++n) Run(0);
  EXPECT_TRUE(p.Airborne);
  EXPECT_EQ(Spray->ActiveCount(), 1);
  // Growth over the first half second is long over: corner 0 lies one
  // size ahead along the launch direction (angle 0).
  std::vector<TSprayVertex> v(size_t(Spray->VertexCount()));
  ASSERT_EQ(Spray->BuildVertices(v.data()), 4);
  EXPECT_NEAR(v[0].x - p.x, size, 1e-4);
  EXPECT_NEAR(v[3].x - p.x, 0.33 * size, 1e-4);
  EXPECT_NEAR(v[3].z - p.z, 0.25 * size, 1e-4);
  Run(0);
  EXPECT_FALSE(p.Airborne);
  EXPECT_NEAR(p.x, 1.08 + 4 * kDT * land, 1e-3);
  EXPECT_NEAR(p.z, surface + 0.05, 1e-5);
  // Afloat it stays with the still water, its raised corner settling to
  // 0.1 size at 0.45 size per second.
  const double landed = p.x;
  for (int n = 0; n < 20; ++n) Run(0);
  EXPECT_DOUBLE_EQ(p.x, landed);
  EXPECT_NEAR(p.Height4, 0.1 * size, 1e-6);
  // Afloat it thins over its whole life, and shows until it dies.
  const auto alpha = [&] {
    EXPECT_EQ(Spray->BuildVertices(v.data()), 4);
    return int(v[0].Diffuse >> 24);
  };
  int before = alpha();
  for (const float age : {2.0f, 4.0f, 6.0f, 6.9f}) {
    while (p.Age < age - kDT / 2) Run(0);
    const int now = alpha();
    EXPECT_LT(now, before) << "at age " << age;
    EXPECT_GT(now, 0) << "at age " << age;
    before = now;
  }
  // Dies once older than its 7 s.
  while (p.Age < 6.95f) Run(0);
  EXPECT_EQ(Spray->ActiveCount(), 1);
  for (int n = 0; n < 4; ++n) Run(0);
  EXPECT_EQ(Spray->ActiveCount(), 0);
  EXPECT_EQ(Spray->BuildVertices(v.data()), 0);
}

TEST_F(SprayTest, ShortSegmentsAreIgnoredAndSourcesFollowARebuiltMesh) {
  // A box 0.8 mm wide: its bow and stern segments are too short.
  SetMesh(MakeBoxMesh({0, 0, 0}, 1, 0.0004f, 0.5f));
  Spray = Field->AddSpray(Hull, &Engine, 2, 1);
  StartAt(0);
  Run(4);
  EXPECT_EQ(Spray->SourceCount(), 4);
  EXPECT_EQ(Spray->ActiveCount(), 0);
  // A finer hull after the spray was made: more waterline segments than
  // the box had triangles.
  const TTestMesh sphere = MakeSphereMesh({0, 0, 0}, 1, 24, 11);
  SetMesh(sphere);
  ASSERT_GT(Engine.TriangleCount(), 12);
  StartAt(0);
  Run(4);
  EXPECT_EQ(Spray->SourceCapacity(), Engine.TriangleCount());
  EXPECT_EQ(Spray->SourceCount(), 24 * 2);
  EXPECT_GT(Spray->Intensity(), 0);
}

TEST_F(SprayTest, ParticleCountsAreClampedToTheirTable) {
  Spray = Field->AddSpray(Hull, &Engine, 2, 1);
  const std::pair<int, int> cases[] = {{-3, 100}, {50, 100}, {100, 100}, {1500, 1500}, {4000, 4000}, {99999, 5000}};
  for (const auto& [asked, expected] : cases) {
    SCOPED_TRACE(asked);
    Field->SetSprayRes(asked);
    EXPECT_EQ(Field->SprayParticleCount(), expected);
    EXPECT_EQ(Spray->ParticleCount(), expected);
    EXPECT_EQ(Spray->VertexCount(), 4 * expected);
    EXPECT_GE(Field->SprayVertexCount(), 4 * expected);
    // Above 3000 particles shrink by √(n / 3000).
    const double base = 1.0 / 3 / (expected > 3000 ? std::sqrt(expected / 3000.0) : 1);
    EXPECT_NEAR(Spray->BaseSize(), base, 1e-6);
  }
  // A spray made later takes the field's count.
  auto other = Field->AddSpray(Hull, &Engine, 2, 1);
  EXPECT_EQ(other->ParticleCount(), 5000);
  EXPECT_EQ(Field->Sprays().size(), 2u);
  other.reset();
  EXPECT_EQ(Field->Sprays().size(), 1u);
}

TEST_F(SprayTest, ASprayOutlivesItsField) {
  Spray = Field->AddSpray(Hull, &Engine, 2, 1);
  delete Field;
  Field = nullptr;
  EXPECT_EQ(Spray->WaveField(), nullptr);
  StartAt(0);
  // Without its field the spray still reports, but throws nothing.
  Run(4);
  EXPECT_GT(Spray->Intensity(), 0);
  EXPECT_EQ(Spray->ActiveCount(), 0);
  Spray.reset();
}

// ------------------------------------------------------------ on the device

class FoamGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;
  static constexpr D3DCOLOR kClear = 0xFF000000u;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&FoamGL::Render3D>(this));
    D3D->Camera().SetFOV(float(kPi / 2));
  }

  void TearDown() override {
    if (Field) Field->SetDirect3D(nullptr);
    Scene.reset();
    CloseOffscreenDevice();
  }

  void Render3D(TObject*) { Field->RenderTransparent(); }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(y) * w + size_t(x));
  }

  std::unique_ptr<TExtScene> Scene;
  TWaveField* Field = nullptr;
};

TEST_F(FoamGL, AFoamTriangleShowsWhiteOverTheWater) {
  Scene = std::make_unique<TExtScene>(nullptr);
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  Scene->WaveEngine().SetWaveParams(calm);
  Field = new TWaveField(Scene.get());
  Field->SetParent(Scene.get());
  Field->SetSprayTextureFile(std::string(KV_SOURCE_DIR) + "/content/resource/environment/particle.tga");
  Field->SetDirect3D(D3D.get());
  Field->CreateBuffers();
  Field->LoadTextures();
  Field->CreateStateBlocks();
  // Lit by a white ambient light alone.
  D3D->SetAmbient(0xFFFFFFFFu);
  // One foam triangle 30 m from the viewer (0.37 m legs), at angle 0
  // (random numbers 0: cell (0, 0), life 0.75 s).
  TWaveGridSample crest;
  crest.WorldPoint = {30, 0, 0};
  crest.Steepness = Scene->WaveEngine().WaveParams().Breaking;
  Field->Breakers().Random().Script({0.0f});
  Field->Breakers().ClearCandidates();
  Field->Breakers().AddCandidate(0);
  Field->Breakers().Simulate(Step(0), &crest);
  ASSERT_EQ(Field->Breakers().ActiveCount(), 1);
  const TBreakerParticle& p = Field->Breakers().Particle(Field->Breakers().Capacity() - 1);
  ASSERT_TRUE(p.Alive);
  // Looking straight down on it from 0.6 m above, north up the screen.
  const double h = p.z + 0.6;
  const TD3DMatrixDbl m{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, p.x, p.y, h, 1};
  D3D->Camera().SetCameraMatrix(m);
  D3D->Camera().SetNearPlane(0.1f);
  D3D->Render();
  // The point halfway along the hypotenuse is the middle of the atlas
  // cell, where the blob is opaque: (−1/6, −1/6) × size from the centroid,
  // that is south-west of the screen's centre.
  const double size = std::sqrt(p.Distance) / 15;
  const double px = -size / 6, py = -size / 6;  // north, east
  const int sx = int(std::lround(kSize / 2 + py / 0.6 * kSize / 2));
  const int sy = int(std::lround(kSize / 2 - px / 0.6 * kSize / 2));
  const D3DCOLOR foam = Pixel(sx, sy);
  for (int shift : {16, 8, 0}) EXPECT_GT(int((foam >> shift) & 0xFF), 180) << std::hex << foam;
  // Away from the triangle the clear colour stays.
  EXPECT_EQ(Pixel(1, 1) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(Pixel(kSize - 2, kSize - 2) & 0xFFFFFFu, kClear & 0xFFFFFFu);
}

// Spray through the spray index buffer, on the box of SprayTest.
class SprayGL : public SprayTest, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, 0xFF000000u, MakeDelegate<&SprayGL::Render3D>(this));
    D3D->Camera().SetFOV(float(kPi / 2));
    D3D->Camera().SetNearPlane(0.1f);
  }

  void TearDown() override {
    if (Field) Field->SetDirect3D(nullptr);
    CloseOffscreenDevice();
  }

  void Render3D(TObject*) { Field->RenderTransparent(); }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(y) * w + size_t(x));
  }
};

TEST_F(SprayGL, FoamLeftByTheSprayShowsWhite) {
  Field->SetSprayTextureFile(std::string(KV_SOURCE_DIR) + "/content/resource/environment/particle.tga");
  Field->SetDirect3D(D3D.get());
  Field->CreateBuffers();
  Field->LoadTextures();
  Field->CreateStateBlocks();
  D3D->SetAmbient(0xFFFFFFFFu);
  // The particle of the hand-computed flight: thrown once, landed after
  // 60 steps, afloat since; its corners 1 and 2 lie 0.45 m either side,
  // corner 0 as far north.
  Spray = Field->AddSpray(Hull, &Engine, 2, 0.6f);
  Spray->WindOn = false;
  Spray->Random().Script({0.5f, 0.75f, 0.0f, 0.0f});
  StartAt(0);
  Run(4);
  for (int n = 0; n < 80; ++n) Run(0);
  ASSERT_EQ(Alive().size(), 1u);
  const TSprayParticle& p = *Alive()[0];
  ASSERT_FALSE(p.Airborne);
  // Foam drawn before it, out of the view, through the same stream: the
  // spray's draw must be based at its own block.
  TWaveGridSample crest;
  crest.WorldPoint = {100, 100, 0};
  Field->Breakers().ClearCandidates();
  Field->Breakers().AddCandidate(0);
  Field->Breakers().Simulate(Step(Time), &crest);
  ASSERT_EQ(Field->Breakers().ActiveCount(), 1);
  // Straight down from 1 m above, north up the screen.
  const TD3DMatrixDbl m{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, p.x, p.y, p.z + 1, 1};
  D3D->Camera().SetCameraMatrix(m);
  D3D->Render();
  // 0.1 size north of the particle: inside the triangle of corners 1, 2
  // and the raised 4, near the middle of the atlas cell.
  const int y = int(std::lround(kSize / 2 - 0.1 * p.Size * kSize / 2));
  // Light grey to white: foam thins over its life, and this one has lived
  // some of its 7 s.
  const D3DCOLOR foam = Pixel(kSize / 2, y);
  for (int shift : {16, 8, 0}) EXPECT_GT(int((foam >> shift) & 0xFF), 150) << std::hex << foam;
  // South of the particle nothing is drawn.
  EXPECT_EQ(Pixel(kSize / 2, kSize - 8) & 0xFFFFFFu, 0u);
}

}  // namespace
