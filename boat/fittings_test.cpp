// The small fittings: wheels steered by the container, the radar's turn,
// the vane along the apparent wind with its network byte and replay
// channel, and the antenna's bending.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/antennas.h"
#include "boat/boat_testing.h"
#include "boat/radars.h"
#include "boat/replay_testing.h"
#include "boat/spars.h"
#include "boat/vanes.h"
#include "boat/wheels.h"
#include "engine3d/input/input_controllers.h"
#include "foundation/number_packing.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

constexpr double kPi = std::numbers::pi;

TEST(Wheel, TurnsByItsFactorWithTheContainersSteeringAndReversesTheController) {
  TBargeWorld w(TBargeSetup{});
  EXPECT_FALSE(w.Parts->SteeringController().Reverse());
  auto* wheel = new TWheel(w.Boat);
  wheel->SetRzFactor(3);
  wheel->SetParent(w.Hull);
  ASSERT_EQ(w.Parts->GetWheelCount(), 1);
  EXPECT_EQ(w.Parts->GetWheel(0), wheel);
  EXPECT_TRUE(w.Parts->SteeringController().Reverse());
  w.Parts->SetSteering(0.2f);
  EXPECT_NEAR(wheel->Rx(), 0.6, 1e-6);
  EXPECT_FLOAT_EQ(wheel->Turn(), 0.6f);
  // Wrapped into [−π, π).
  w.Parts->SetSteering(1.2f);
  EXPECT_NEAR(wheel->Rx(), 3.6 - 2 * kPi, 1e-6);
  delete wheel;
  EXPECT_EQ(w.Parts->GetWheelCount(), 0);
  EXPECT_FALSE(w.Parts->SteeringController().Reverse());
}

TEST(Radar, TurnsAtOmegaAndWraps) {
  TBargeWorld w(TBargeSetup{});
  auto* radar = new TRadar(w.Boat);
  radar->SetOmega(2);
  radar->SetParent(w.Parts);
  EXPECT_EQ(w.Parts->Radar(), radar);
  w.Run(0.5);
  EXPECT_NEAR(radar->Rz(), 1.0, 1e-5);
  w.Run(1.1);
  EXPECT_NEAR(radar->Rz(), 3.2 - 2 * kPi, 1e-5);
  // A second radar is refused; the first keeps the slot.
  auto* second = new TRadar(w.Boat);
  EXPECT_THROW(second->SetParent(w.Parts), ED3DFrameError);
  EXPECT_EQ(w.Parts->Radar(), radar);
  delete second;
}

struct TVaneWorld {
  TVaneWorld() {
    Mast = new TMast(W.Boat);
    Mast->SetHeight(8);
    Mast->SetParent(W.Parts);
    Vane = new TVane(W.Boat);
    Vane->SetPosition({0, 0, 8});
    Vane->SetParent(Mast);
  }
  TBargeWorld W{TBargeSetup{}};
  TMast* Mast;
  TVane* Vane;
};

TEST(Vane, PointsAlongTheApparentWind) {
  TVaneWorld v;
  // The air moves towards +y.
  v.W.Scene.SetWindSpeedVar(0);
  v.W.Scene.SetWindRzVar(0);
  v.W.Scene.SetWindSpeed(6);
  v.W.Scene.SetWindRz(static_cast<float>(kPi / 2));
  v.W.Boat->SetFreedoms(0);
  v.W.Run(2);
  EXPECT_NEAR(v.Vane->Rz(), kPi / 2, 0.02);
  EXPECT_EQ(v.Mast->Vane(), v.Vane);
}

TEST(Vane, IsRefusedOutsideAMastAndOnAMastThatHasOne) {
  TVaneWorld v;
  auto* stray = new TVane(v.W.Boat);
  try {
    stray->SetParent(v.W.Parts);
    FAIL() << "a vane was taken outside a mast";
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TVane.SetParent: A vane must be a child of a TMast, not of a TBoatFrames.");
  }
  EXPECT_EQ(stray->Parent(), nullptr);
  EXPECT_THROW(stray->SetParent(v.Mast), ED3DFrameError);
  EXPECT_EQ(v.Mast->Vane(), v.Vane);
  delete stray;
}

TEST(Vane, SendsItsAngleInOneByteAndTurnsTowardsTheReceivedOne) {
  TVaneWorld v;
  struct TCase {
    double Rz;
    uint8_t Byte;
    double Received;
  };
  for (const TCase& c : {TCase{0, 128, 128 * 2 * kPi / 255 - kPi}, TCase{-kPi, 0, -kPi}, TCase{1.0, 168, 0}}) {
    v.Vane->SetRz(c.Rz);
    uint8_t buffer[2] = {0, 0};
    TNetWriteCursor out{buffer, buffer + 2};
    uint32_t flags = 0;
    v.Vane->WriteNetState(out, flags, 0);
    EXPECT_EQ(out.Pos, buffer + 1);
    EXPECT_EQ(buffer[0], c.Byte) << c.Rz;
    EXPECT_EQ(flags, 0u);
  }
  EXPECT_NEAR(128 * 2 * kPi / 255 - kPi, 0.0123, 1e-4);
  // A remote vane turns from 0 to the received byte in two send periods
  // and stops at the end time.
  v.W.Boat->SetSimMode(smRemote);
  v.Vane->SetRz(0);
  const uint8_t byte = 191;
  TNetReadCursor in{&byte, &byte + 1};
  TNetReceiveInfo info;
  info.EndTime = v.W.Info.Time + 2 * SendPeriod();
  v.Vane->ReadNetState(in, info);
  EXPECT_EQ(in.Pos, &byte + 1);
  v.W.Run(2);
  EXPECT_NEAR(v.Vane->Rz(), 191 * 2 * kPi / 255 - kPi, 0.05);
  const double stopped = v.Vane->Rz();
  v.W.Run(1);
  EXPECT_EQ(v.Vane->Rz(), stopped);
}

TEST(Vane, ReplaysItsChannel) {
  TBargeWorld w(TBargeSetup{});
  auto* mast = new TMast(w.Boat);
  mast->SetParent(w.Parts);
  replay_testing::TChannelRecorder rec(0, 1.0f);
  rec.AddChannel(rcVane, {3.0f, -3.0f});
  w.List.RemoveBoat(w.Boat);
  w.Boat->SetParent(nullptr);
  rec.Play(*w.Boat, 100);
  auto* vane = new TVane(w.Boat);
  vane->SetParent(mast);
  w.List.AddBoat(&w.Scene, w.Boat, 0, 0, 0);
  ASSERT_EQ(vane->ReplayTrack().GetPointCount(), 2);
  auto at = [&](double T) {
    w.Info.Time = T;
    w.Scene.PreSimulateTree();
    w.Scene.SimulateTree(w.Info);
    return vane->Rz();
  };
  EXPECT_FLOAT_EQ(static_cast<float>(at(100)), 3.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(at(101)), -3.0f);
  // Through ±π, not through 0.
  EXPECT_NEAR(std::fabs(at(100.5)), kPi, 1e-6);
}

TEST(Antenna, BendsToLeewardUnderASteadyWindAndStaysStraightWithoutEigenfrequency) {
  for (float f : {2.0f, 0.0f}) {
    TBargeWorld w(TBargeSetup{});
    w.Scene.SetWindSpeedVar(0);
    w.Scene.SetWindRzVar(0);
    w.Scene.SetWindSpeed(10);
    w.Scene.SetWindRz(0);  // towards +x
    w.Boat->SetFreedoms(0);
    auto* antenna = new TAntenna(w.Boat);
    std::vector<TAntennaVertex> v;
    TAntenna::MakeVertices({{0, -0.015f, 0}, {0, 0.015f, 0}, {0, 0, 3}}, {}, 3, v);
    antenna->SetGeometry(v, {0, 1, 2}, {{0, -0.015, 0}, {0, 0.015, 3}});
    antenna->SetMass(2);
    antenna->SetEigenFrequency(f);
    antenna->SetPosition({0, 0, 2});
    antenna->SetParent(w.Parts);
    w.Scene.StartSimulationTree(w.Info);
    w.Run(10);
    if (f == 0) {
      EXPECT_EQ(antenna->AngleX(), 0);
      EXPECT_EQ(antenna->AngleY(), 0);
      continue;
    }
    // Statics: K θ = drag × h (upright, the weight does not bend it), with
    // the wind at the tip's height.
    const double h = antenna->TipHeight(), m = 2;
    const double K = std::pow(2 * kPi * f, 2) * h * h * m;
    TD3DMatrixDbl world;
    antenna->GetWorldMatrix(world);
    const TCoord3D wind = w.Scene.GetWindVector({world._41, world._42, world._43 + h}, w.Info.Time);
    const double drag = 0.5 * AirDensity * (wind.x * wind.x + wind.y * wind.y) * antenna->Width() * antenna->Length();
    EXPECT_NEAR(antenna->AngleY(), drag * h / K, 0.05 * drag * h / K);
    EXPECT_NEAR(antenna->AngleX(), 0, 1e-4);
    EXPECT_GT(antenna->AngleY(), 0);
  }
}

TEST(Antenna, BlendWeightsHoldTheFootAndFreeTheTip) {
  std::vector<TAntennaVertex> v;
  TAntenna::MakeVertices({{0, 0, 0}, {0, 0, 1.5f}, {0, 0, 3}}, {}, 3, v);
  EXPECT_EQ(v[0].Weight, 1);
  EXPECT_FLOAT_EQ(v[1].Weight, 0.75f);
  EXPECT_EQ(v[2].Weight, 0);
  EXPECT_EQ(v[0].Indices, 256u);
  TAntenna a(nullptr);
  EXPECT_THROW(a.SetGeometry(v, {0, 1, 3}, {}), EAntennaError);
}

}  // namespace
