// The cooling-water squirt and the jet stream: how many particles a frame
// emits, that they stop with the jet or a paused step, fly, land and die,
// and the pools' limits, and that a frame allocates nothing once warm.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "boat/boat_testing.h"
#include "boat/effect_support.h"
#include "boat/jet_streams.h"
#include "boat/water_squirts.h"
#include "engine3d/formats/allocation_meter_test_support.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

template <typename T>
struct TEffectWorld {
  TEffectWorld() {
    W.Boat->SetFreedoms(0);
    Effect = new T(W.Boat);
    Effect->SetPosition({-4, 2, 2.5});
    Effect->SetParent(W.Parts);
    W.Scene.StartSimulationTree(W.Info);
  }
  void Frame(float DT) {
    W.Info.DT = DT;
    W.Info.Rate = DT > 0 ? 1 / DT : 0;
    W.Info.Time += DT;
    W.Scene.PreSimulateTree();
    W.Scene.SimulateTree(W.Info);
  }
  TBargeWorld W{TBargeSetup{}};
  T* Effect;
};

TEST(WaterSquirt, EmitsByTheFrameRateAndOnlyWhileItHasSpeed) {
  EffectRandom().Seed(1);
  EXPECT_EQ(TWaterSquirt::EmissionCount(1.0f / 60), 2);
  EXPECT_EQ(TWaterSquirt::EmissionCount(1.0f / 400), 1);
  EXPECT_EQ(TWaterSquirt::EmissionCount(0), 0);
  TEffectWorld<TWaterSquirt> s;
  s.Frame(1.0f / 60);
  EXPECT_EQ(s.Effect->AliveCount(), 0);
  s.Effect->SetSpeed(3);
  s.Frame(1.0f / 60);
  EXPECT_EQ(s.Effect->AliveCount(), 2);
  s.Frame(1.0f / 400);
  EXPECT_EQ(s.Effect->AliveCount(), 3);
  // A paused frame adds nothing.
  for (int i = 0; i < 10; ++i) s.Frame(0);
  EXPECT_EQ(s.Effect->AliveCount(), 3);
  // The last droplet of a frame leaves from the nozzle, the earlier ones
  // between it and the previous frame's last.
  ASSERT_NE(s.Effect->LastEmitted(), nullptr);
  s.Effect->SetSpeed(0);
  s.Frame(1.0f / 60);
  EXPECT_EQ(s.Effect->LastEmitted(), nullptr);
  EXPECT_EQ(s.Effect->AliveCount(), 3);
}

TEST(WaterSquirt, DropletsFlyLandFloatAndDie) {
  EffectRandom().Seed(2);
  TEffectWorld<TWaterSquirt> s;
  s.Effect->SetSpeed(2);
  s.Frame(0.02f);
  s.Effect->SetSpeed(0);
  // Falling 2.5 m takes about 0.7 s; the life only runs on the water.
  double landed = -1;
  for (int i = 1; i <= 200 && s.Effect->AliveCount() > 0; ++i) {
    s.Frame(0.02f);
    for (int32_t k = 0; k < TWaterSquirt::Capacity; ++k) {
      const TSquirtDroplet& d = s.Effect->Droplet(k);
      if (!d.Alive) continue;
      if (d.Airborne) {
        EXPECT_GT(d.Position.z, 0);
        EXPECT_GE(d.Life, 0.5f);
      } else {
        EXPECT_NEAR(d.Position.z, 0, 1e-4);
        if (landed < 0) landed = i * 0.02;
      }
    }
  }
  EXPECT_GT(landed, 0.5);
  EXPECT_LT(landed, 0.9);
  EXPECT_EQ(s.Effect->AliveCount(), 0);
}

TEST(WaterSquirt, DrawsSixVerticesPerDropletFadingWithLife) {
  EffectRandom().Seed(3);
  TEffectWorld<TWaterSquirt> s;
  s.Effect->SetSpeed(1);
  s.Frame(0.02f);
  std::vector<TEffectVertex> v(TWaterSquirt::VertexCapacity);
  ASSERT_EQ(s.Effect->BuildVertices(v.data()), 2);
  const TCoord3D& top = v[0].Position;
  EXPECT_NEAR(top.z - v[3].Position.z, 0.05 * (1 + std::sin(20 * std::numbers::pi / 180)), 1e-5);
  EXPECT_EQ(v[0].Color >> 24, 255u);
}

TEST(JetStream, EmitsSixOrSevenAFrameAtFullCapacityAndNoneWhenFull) {
  EffectRandom().Seed(4);
  TEffectWorld<TJetStream> j;
  j.Effect->Speed = 20;
  j.Effect->Radius = 0.05f;
  EXPECT_NEAR(j.Effect->EmissionRate() * 0.02, 6.6667, 1e-4);
  int sevens = 0, before = 0;
  for (int i = 0; i < 300; ++i) {
    j.Frame(0.02f);
    const int now = j.Effect->ActiveCount();
    // Particles live at least 0.3 s: in the first 15 frames none dies.
    if (i < 15) {
      const int emitted = now - before;
      EXPECT_TRUE(emitted == 6 || emitted == 7) << emitted;
      sevens += emitted == 7;
    }
    before = now;
  }
  EXPECT_LE(j.Effect->ActiveCount(), 500);
  // A seven in two thirds of the frames (10 of 15 expected):
  EXPECT_GE(sevens, 5);
  EXPECT_LE(sevens, 14);
  // A change of capacity kills every particle; a long frame fills all
  // records, and with all alive (every life above 0.3 s) nothing more comes.
  j.Effect->SetCapacity(10);
  EXPECT_EQ(j.Effect->ActiveCount(), 0);
  j.Frame(1.5f);
  EXPECT_EQ(j.Effect->ActiveCount(), 10);
  j.Frame(0.2f);
  EXPECT_EQ(j.Effect->ActiveCount(), 10);
}

TEST(JetStream, EmitsNothingAtTheLimitsAndParticlesRideTheWater) {
  for (auto [speed, radius] : {std::pair{1e-7f, 0.05f}, std::pair{20.0f, 0.002f}}) {
    TEffectWorld<TJetStream> j;
    j.Effect->Speed = speed;
    j.Effect->Radius = radius;
    for (int i = 0; i < 10; ++i) j.Frame(0.02f);
    EXPECT_EQ(j.Effect->ActiveCount(), 0);
  }
  EffectRandom().Seed(5);
  TEffectWorld<TJetStream> j;
  j.Effect->Speed = 8;
  j.Effect->SetRz(0.3);
  j.Frame(0.02f);
  j.Effect->Speed = 0;
  bool onWater = false;
  for (int i = 0; i < 150; ++i) {
    j.Frame(0.02f);
    for (int32_t k = 0; k < j.Effect->Capacity(); ++k) {
      const TJetParticle& p = j.Effect->Particle(k);
      if (!p.Alive || !p.OnWater) continue;
      onWater = true;
      EXPECT_NEAR(p.Position.z + p.Offset.z, 0, 1e-4);
      EXPECT_GE(p.ScaleZ, p.Growth - 1e-6);
    }
  }
  EXPECT_TRUE(onWater);
  EXPECT_EQ(j.Effect->ActiveCount(), 0);
}

TEST(WaterEffects, AFrameOfEitherEffectAllocatesNothingOnceWarm) {
  // Both run every frame while an engine or a jet drive runs: their pools
  // and vertex storage are fixed, so emitting, flying, landing, dying and
  // building the vertices take no heap memory.
  EffectRandom().Seed(6);
  TEffectWorld<TWaterSquirt> s;
  TEffectWorld<TJetStream> j;
  s.Effect->SetSpeed(3);
  j.Effect->Speed = 20;
  for (int i = 0; i < 30; ++i) s.Frame(1.0f / 60), j.Frame(1.0f / 60);
  std::vector<TEffectVertex> squirtVertices(TWaterSquirt::VertexCapacity);
  std::vector<TEffectVertex> jetVertices(4 * static_cast<size_t>(j.Effect->Capacity()));
  s.W.Info.DT = j.W.Info.DT = 1.0f / 60;
  allocation_meter::TPeakMeter meter;
  int32_t drawn = 0;
  for (int i = 0; i < 120; ++i) {
    s.W.Info.Time += 1.0f / 60;
    j.W.Info.Time += 1.0f / 60;
    s.Effect->PreSimulate();
    s.Effect->Simulate(s.W.Info);
    j.Effect->PreSimulate();
    j.Effect->Simulate(j.W.Info);
    drawn += s.Effect->BuildVertices(squirtVertices.data()) + j.Effect->BuildVertices(jetVertices.data());
  }
  EXPECT_EQ(meter.Peak(), 0) << "bytes taken from the heap in 120 frames";
  EXPECT_GT(drawn, 0);
  EXPECT_GT(s.Effect->AliveCount(), 0);
  EXPECT_GT(j.Effect->ActiveCount(), 0);
}

}  // namespace
