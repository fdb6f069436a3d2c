// Sails: the force against the foil model and where it acts, hoisting,
// the state bytes and a remote sail following them, the back mesh checks,
// one sail per beam, and the shade one sail casts on another.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "boat/foil_coefficients.h"
#include "boat/jibs.h"
#include "boat/main_sails.h"
#include "boat/sail_interaction.h"
#include "boat/sail_meshes.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "boat/boat_frames.h"
#include "environment/ext_scene.h"
#include "foundation/number_packing.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A main sail of luff H and foot F on a frame in a headless scene with a
// steady wind.
struct TSailWorld {
  explicit TSailWorld(float H = 6, float F = 3, float Depth = 0) {
    RegisterBoatClasses();
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Scene.SetWindSpeedVar(0);
    Scene.SetWindRzVar(0);
    Holder = new TD3DFrame(&Scene);
    Holder->DefineRotation(raZ, rlNone, -4, 4, 2);
    Holder->SetParent(&Scene);
    Holder->SetPosition({0, 0, 2});
    Sail = new TMainSail(&Scene);
    std::vector<TD3DMeshVertex> v;
    std::vector<uint16_t> i;
    MakeTriangleSail(H, F, 0, Depth, 8, 4, v, i);
    Sail->SetSailMesh(v, i);
    Sail->SetParent(Holder);
    Info.DT = 0.02f, Info.Rate = 50;
  }
  // Air towards the bearing Rz at Speed.
  void Wind(float Speed, float Rz) {
    Scene.SetWindSpeed(Speed);
    Scene.SetWindRz(Rz);
  }
  // Started with the wind at its full strength (no start ramp).
  void Start() {
    Scene.StartSimulationTree(Info);
    Scene.StartWindRamp(false, 0.01f);
    TSimInfo ramp = Info;
    ramp.DT = 1;
    Scene.Simulate(ramp);
  }
  void Pass() {
    Info.Time += Info.DT;
    Sail->PreSimulate();
    Sail->ClearForce();
    Sail->CalcForces(Info);
  }
  TExtScene Scene{nullptr};
  TD3DFrame* Holder = nullptr;
  TMainSail* Sail = nullptr;
  TSimInfo Info{};
};

}  // namespace

TEST(Sail, LiftAndDragFollowTheFoilModelAtTheForwardSamplePoint) {
  for (double alpha : {0.1, 0.25, 0.5, 1.2}) {
    TSailWorld w(6, 3, 0.06f);
    w.Sail->SetHoist(1);
    // The flow meets the sail at alpha: the air moves along −x turned.
    w.Wind(5, static_cast<float>(kPi - alpha));
    w.Start();
    w.Pass();
    w.Sail->Simulate(w.Info);
    w.Pass();
    TMainSail& s = *w.Sail;
    ASSERT_GT(s.Area, 0);
    // Where it acts: half the centroid's x, for a triangle (−F/6, ·, h/3).
    EXPECT_NEAR(s.FoilPoints()[0].x, -3.0 / 6, 0.02);
    EXPECT_NEAR(s.FoilPoints()[0].z, 6.0 / 3, 0.02);
    // The belly adds a little cloth to the flat triangle.
    EXPECT_NEAR(s.Area, 9, 0.1);
    // The wind grows with the height above the water.
    const double speed = s.ApparentWindSpeed;
    ASSERT_GT(speed, 3);
    const double ar = std::max(s.ARCorrection * 6.0 * 6.0 / s.Area, 1.0);
    const TFoilCoefficients k = FoilCoefficients(ar, 4 * s.Cloth.Depth, alpha, false, s.Cd0, s.Cl90, true,
                                                 ClothLuffAngle(s.Cloth.EntryAngle));
    const double qA = 0.5 * AirDensity * speed * speed * s.Area;
    const double* f = s.LastForce().Wrench;
    const double lift = f[0] * std::sin(alpha) + f[1] * std::cos(alpha);
    const double drag = -f[0] * std::cos(alpha) + f[1] * std::sin(alpha);
    // A cloth that luffs (short of three quarters of its entry angle) loses
    // that share of its lift.
    const double cl = k.Cl * (1 - ClothLuffShare(ClothLuffAngle(s.Cloth.EntryAngle), alpha));
    EXPECT_NEAR(lift, cl * qA, 0.01 * std::fabs(cl * qA) + 1e-6) << alpha;
    EXPECT_NEAR(drag, k.Cd * qA, 0.01 * std::fabs(k.Cd * qA) + 1e-6) << alpha;
  }
}

TEST(Sail, LoweredSailIsHiddenAndMakesNothing) {
  TSailWorld w;
  w.Wind(6, static_cast<float>(kPi - 0.3));
  w.Start();
  w.Pass();
  EXPECT_FALSE(w.Sail->GetVisible());
  EXPECT_EQ(w.Sail->Area, 0);
  EXPECT_EQ(w.Sail->Force().y, 0);
  w.Sail->Simulate(w.Info);
  EXPECT_EQ(w.Sail->Circulation(), 0);
  // The hoist keeps to 0 .. 1; a half-hoisted main sail folds onto the boom.
  w.Sail->SetHoist(7);
  EXPECT_EQ(w.Sail->Hoist, 1);
  EXPECT_TRUE(w.Sail->GetVisible());
  w.Sail->SetHoist(0.5f);
  w.Sail->Simulate(w.Info);
  EXPECT_NEAR(w.Sail->TopZ, 3, 1e-4);
  EXPECT_NEAR(w.Sail->Area, 9 * 0.25, 0.05);
  w.Sail->SetHoist(std::nanf(""));
  EXPECT_EQ(w.Sail->Hoist, 0.5f);
}

TEST(Sail, StateBytesRoundTripAndARemoteSailFollows) {
  TSailWorld w;
  TMainSail& s = *w.Sail;
  struct {
    float Hoist, Luff, Leech, Wind;
    uint8_t Side;
    size_t Bytes;
  } cases[] = {{1, 0.5f, 1, 7.25f, 1, 4}, {0.6f, 0, 0.4f, 3, 0, 4}, {0.001f, 0, 1, 3, 1, 0}};
  for (const auto& c : cases) {
    s.SetHoist(c.Hoist);
    s.LuffTarget = c.Luff, s.LeechTarget = c.Leech, s.ApparentWindSpeed = c.Wind, s.Side = c.Side;
    uint8_t buffer[8]{};
    TNetWriteCursor out{buffer, buffer + sizeof buffer};
    uint32_t flags = 0;
    s.WriteNetState(out, flags, 0);
    ASSERT_EQ(static_cast<size_t>(out.Pos - buffer), c.Bytes) << c.Hoist;
    TSailWorld remote;
    TMainSail& r = *remote.Sail;
    TNetReadCursor in{buffer, buffer + sizeof buffer};
    TNetReceiveInfo info;
    info.Flags = flags, info.EndTime = 10;
    r.ReadNetState(in, info);
    EXPECT_EQ(static_cast<size_t>(in.Pos - buffer), c.Bytes);
    if (c.Bytes == 0) {
      EXPECT_EQ(flags & 0x60u, 0u);
      EXPECT_EQ(r.HoistRate, LinearRate(0, 0));
      continue;
    }
    EXPECT_EQ(flags & 0x20u, 0x20u);
    EXPECT_EQ(r.Side, c.Side);
    EXPECT_NEAR(r.LuffTarget, c.Luff, 1.0 / 127);
    EXPECT_NEAR(r.LeechTarget, c.Leech, 1.0 / 127);
    EXPECT_NEAR(r.ApparentWindSpeed, c.Wind, c.Wind / 256);
    EXPECT_NEAR(r.HoistRate, LinearRate(0, std::round(c.Hoist * 255) / 255), 1e-6);
    // Remote: the sail rises towards the received hoist.
    r.SetSimMode(smRemote);
    remote.Info.Time = 0;
    r.Simulate(remote.Info);
    EXPECT_GT(r.Hoist, 0);
  }
}

TEST(Sail, BackMeshesOfAnotherCountAreRefused) {
  TMainSail s(nullptr);
  std::vector<TD3DMeshVertex> v, shorter;
  std::vector<uint16_t> i;
  MakeTriangleSail(4, 2, 0, 0.05f, 4, 2, v, i);
  shorter.assign(v.begin(), v.end() - 1);
  try {
    s.SetSailMesh(v, i, shorter, i);
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "Vertex count of both meshes should be equal.");
  }
  std::vector<uint16_t> fewer(i.begin(), i.end() - 3);
  try {
    s.SetSailMesh(v, i, v, fewer);
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "Index count of both meshes should be equal.");
  }
  // Without a back mesh the back is the mirrored front.
  s.SetSailMesh(v, i);
  ASSERT_EQ(s.BackIndices.size(), i.size());
  EXPECT_EQ(s.BackIndices[0], i[2]);
  EXPECT_EQ(s.BackVertices[3].Normal.y, -v[3].Normal.y);
  EXPECT_EQ(s.BackVertices[3].u, -v[3].u);
  // A triangle naming a missing vertex is refused, not read past.
  std::vector<uint16_t> bad = i;
  bad[1] = static_cast<uint16_t>(v.size());
  EXPECT_THROW(s.SetSailMesh(v, bad), ED3DFrameError);
}

TEST(SailBeam, TakesOneSail) {
  RegisterBoatClasses();
  TBoom boom(nullptr);
  auto* first = new TMainSail(&boom);
  first->SetParent(&boom);
  EXPECT_EQ(boom.Sail(), first);
  auto* second = new TJib(&boom);
  try {
    second->SetParent(&boom);
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TSailBeam.InsertDXComponent: The beam already has a TJib child object.");
  }
  EXPECT_EQ(boom.Sail(), first);
}

TEST(SailShade, ASailBehindALargerOneIsFullyShadedAndOneApartNotAtAll) {
  TSailWorld w(4, 2);
  auto* big = new TMainSail(&w.Scene);
  std::vector<TD3DMeshVertex> v;
  std::vector<uint16_t> i;
  MakeTriangleSail(10, 6, 0, 0, 8, 4, v, i);
  big->SetSailMesh(v, i);
  auto* holder = new TD3DFrame(&w.Scene);
  holder->DefineRotation(raZ, rlNone, -4, 4, 2);
  holder->SetParent(&w.Scene);
  big->SetParent(holder);
  // The wind along −x: the silhouettes are seen across it, in y and z.
  w.Wind(6, static_cast<float>(kPi));
  w.Sail->SetHoist(1), big->SetHoist(1);
  // The small sail turned across the wind, inside the big one's outline.
  w.Holder->SetRz(kPi / 2);
  w.Holder->SetPosition({-5, -0.5, 1});
  holder->SetRz(kPi / 2);
  holder->SetPosition({0, 0, 0});
  w.Start();
  w.Pass();
  big->PreSimulate();
  big->ClearForce();
  big->CalcForces(w.Info);
  EXPECT_NEAR(SailShade(w.Sail, big), 1, 1e-4);
  EXPECT_LT(SailShade(big, w.Sail), 0.3f);
  // Moved aside, clear of the big sail's outline.
  w.Holder->SetPosition({-5, -20, 1});
  w.Pass();
  EXPECT_EQ(SailShade(w.Sail, big), 0);
  EXPECT_EQ(SailShade(w.Sail, nullptr), 0);
  // The wind factor of a fully shaded sail drifts towards 0.1.
  for (int n = 0; n < 200; ++n) w.Sail->AddWindFactor(0);
  EXPECT_NEAR(w.Sail->WindScale, 0.1f, 1e-3);
}

TEST(Jib, TrimFollowsTheBoomAndSheetingInCloseNarrowsTheChordAndTheClew) {
  RegisterBoatClasses();
  TBoat boat(nullptr);
  auto* parts = new TBoatFrames(&boat);
  parts->SetParent(&boat);
  auto* boom = new TBoom(&boat);
  boom->SetVirtual(true);
  boom->SetRzMin(-1.3), boom->SetRzMax(1.3);
  boom->SetParent(parts);
  auto* sheet = new TForeSheetS(&boat);
  sheet->Points()->Add();
  sheet->Point(0).SetFrame(boom);
  sheet->SetParent(parts);
  auto* jib = new TJib(&boat);
  std::vector<TD3DMeshVertex> v;
  std::vector<uint16_t> i;
  MakeTriangleSail(6, 2.5f, 0, 0.08f, 8, 4, v, i);
  jib->SetSailMesh(v, i);
  jib->StartScaleRz = 0.3f;
  jib->MinScaleFactor = 0.2f;
  jib->SetParent(boom);
  jib->SetHoist(1);
  ASSERT_EQ(jib->ForeSheetS, sheet) << "a raised jib binds the container's fore sheets";
  TSimInfo info{};
  info.DT = 0.02f, info.Rate = 50;
  struct {
    double Rz;
    float Shape, Chord;
  } cases[] = {{kPi / 6, 0.5f, 1}, {-kPi / 2, 0, 1}, {2.0, 0, 1}, {0, 1, 0.8f}, {0.15, 1 - std::sin(0.15f), 0.9f}};
  for (const auto& c : cases) {
    boom->SetRz(c.Rz);
    jib->Simulate(info);
    EXPECT_NEAR(jib->Shape(), c.Shape, 1e-5) << c.Rz;
    EXPECT_NEAR(jib->ChordFactor(), c.Chord, 1e-5) << c.Rz;
    EXPECT_NEAR(sheet->Point(0).Pos.x, jib->ShapeBox.Min.x * c.Chord, 1e-4) << c.Rz;
  }
}
