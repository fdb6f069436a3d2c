// Keels and boards: the hull-bottom clipping at any heading, the side
// force of a keel held at a leeway against the foil model, the boards'
// state bytes, inputs and remote motion, and the stored clipping line.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boat_testing.h"
#include "boat/box_meshes.h"
#include "boat/keels.h"
#include "engine3d/input/input_controllers.h"
#include "foundation/number_packing.h"
#include "platform/core/objtext.h"


namespace {

constexpr double kPi = std::numbers::pi;

TSimInfo FixedStep() {
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  return info;
}

struct TKeelWorld {
  TKeelWorld() {
    RegisterBoatClasses();
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Hull = new TBoatFrame(&Scene);
    Hull->DefineRotation(raZ, rlNone, 0, 0, 2);
    Hull->SetParent(&Scene);
  }
  // A fin of Chord × 0.04 m × Depth with its top at z = 0 of the keel.
  template <class K>
  K* AddKeel(float Chord = 0.6f, float Depth = 1.0f) {
    auto* keel = new K(&Scene);
    std::vector<TCoord3D> v;
    std::vector<uint16_t> i;
    MakeBoxMesh(-Chord / 2, -0.02f, -Depth, Chord / 2, 0.02f, 0, 2, v, i);
    keel->SetHydroMesh(v, i);
    keel->SetParent(Hull);
    return keel;
  }
  TExtScene Scene{nullptr};
  TBoatFrame* Hull = nullptr;
  TSimInfo Info = FixedStep();
};

double LineHeight(const float (&L)[6], double X) { return L[2] + (X - L[0]) * (L[5] - L[2]) / (L[3] - L[0]); }

}  // namespace

TEST(Keel, HullClippingFollowsTheLineAlongTheHullAtAnyHeading) {
  for (double heading : {0.0, 89.0, 90.0, 200.0}) {
    TKeelWorld w;
    w.Hull->SetRz(heading * kPi / 180);
    w.Hull->SetPosition({3, -2, 0});
    TKeel* keel = w.AddKeel<TKeel>();
    keel->HullClippingDefined = true;
    const float line[6] = {-1.0f, 0.1f, -0.2f, 1.5f, 0.1f, -0.45f};
    std::copy(line, line + 6, keel->HullClipping);
    keel->StartSimulation(w.Info);
    double mean = 0;
    ISurfaceHeights* surface = keel->SampleSurface(mean);
    ASSERT_NE(surface, &w.Scene.WaveEngine()) << heading;
    EXPECT_NEAR(mean, (line[2] + line[5]) / 2, 1e-6);
    // Samples along the hull's x, at the line and off to the side of it,
    // get the line's height at their place along the hull.
    TD3DMatrixDbl W;
    w.Hull->GetWorldMatrix(W);
    for (double x : {-1.0, 0.0, 0.7, 1.5, 2.5}) {
      for (double y : {0.1, -0.6}) {
        TCoord3DDbl p;
        Multiply4Fast(p, TCoord3DDbl{x, y, -0.5}, W);
        TWaterSample s;
        s.x = p.x, s.y = p.y, s.z = p.z;
        surface->GetHeights(1, &s);
        EXPECT_NEAR(s.Height, LineHeight(line, x), 1e-5) << heading << " " << x << " " << y;
      }
    }
    // The keel sees water only up to the hull bottom: its submerged depth is
    // that of the line's mean, not the sea's.
    keel->ClearForce();
    keel->CalcForces(w.Info);
    EXPECT_NEAR(keel->SubmergedDepth(), 1.0 + (line[2] + line[5]) / 2, 1e-3) << heading;
    // The line bounds the wetted fin, but the pressure on it is the level
    // sea's: the fin under the tilted line gets its buoyancy ρ·g·V straight
    // up and nothing along the line (Archimedes), where a pressure measured
    // from the line would press it along at ρ·g·V·tan(slope). Wetted: the
    // 0.6 × 0.04 m fin from z = −1 up to the line.
    const double volume = 0.6 * 0.04 * (1 + LineHeight(line, 0));
    const double buoyancy = 1011 * 9.81 * volume;
    TCoord3DDbl world;
    Multiply3(world, keel->Force(), W);
    EXPECT_NEAR(world.z, buoyancy, 0.01 * buoyancy) << heading;
    EXPECT_NEAR(world.x, 0, 1e-3 * buoyancy) << heading;
    EXPECT_NEAR(world.y, 0, 1e-3 * buoyancy) << heading;
  }
}

// A fin wholly under the hull bottom of a hull trimmed by the bow or the
// stern, or heeled, in calm water: its buoyancy only, straight up.
TEST(Keel, AFinUnderATrimmedOrHeeledHullBottomGetsOnlyItsBuoyancy) {
  for (double pitch : {-5.0, -2.0, 2.0, 5.0}) {
    for (double heel : {0.0, 15.0}) {
      TKeelWorld w;
      w.Hull->DefineRotation(raY, rlNone, 0, 0, 1);
      w.Hull->DefineRotation(raX, rlNone, 0, 0, 0);
      w.Hull->SetRy(pitch * kPi / 180);
      w.Hull->SetRx(heel * kPi / 180);
      w.Hull->SetPosition({0, 0, -0.3});
      TKeel* keel = w.AddKeel<TKeel>(0.6f, 1.0f);
      keel->HullClippingDefined = true;
      // The hull bottom along the fin's top.
      const float line[6] = {-0.3f, 0, 0, 0.3f, 0, 0};
      std::copy(line, line + 6, keel->HullClipping);
      keel->StartSimulation(w.Info);
      keel->ClearForce();
      keel->CalcForces(w.Info);
      TD3DMatrixDbl W;
      keel->GetWorldMatrix(W);
      TCoord3DDbl world;
      Multiply3(world, keel->Force(), W);
      const double buoyancy = 1011 * 9.81 * 0.6 * 0.04 * 1.0;
      EXPECT_NEAR(world.z, buoyancy, 0.01 * buoyancy) << pitch << " " << heel;
      EXPECT_NEAR(std::hypot(world.x, world.y), 0, 1e-3 * buoyancy) << pitch << " " << heel;
    }
  }
}

TEST(Keel, ClippingLineAboveTheWaterOrWithoutLengthOrUndefined) {
  TKeelWorld w;
  TKeel* keel = w.AddKeel<TKeel>();
  w.Hull->SetPosition({0, 0, -0.1});
  keel->StartSimulation(w.Info);
  double mean = 1;
  // Undefined: both points are the hull's origin, which lies under the
  // water, so every sample gets the origin's height.
  ISurfaceHeights* surface = keel->SampleSurface(mean);
  ASSERT_NE(surface, &w.Scene.WaveEngine());
  TWaterSample s;
  s.x = 5, s.y = 7, s.z = -1;
  surface->GetHeights(1, &s);
  EXPECT_NEAR(s.Height, -0.1, 1e-6);
  // A vertical line (no horizontal extent) gives its mean everywhere.
  const float vertical[6] = {0.2f, 0, -0.2f, 0.2f, 0, -0.4f};
  std::copy(vertical, vertical + 6, keel->HullClipping);
  surface = keel->SampleSurface(mean);
  surface->GetHeights(1, &s);
  EXPECT_NEAR(s.Height, -0.3 - 0.1, 1e-6);
  // A line above the water hands back the sea.
  w.Hull->SetPosition({0, 0, 1});
  surface = keel->SampleSurface(mean);
  EXPECT_EQ(surface, &w.Scene.WaveEngine());
  EXPECT_NEAR(mean, 0, 1e-6);
  // Only a defined line is stored.
  EXPECT_EQ(ComponentToText(keel).find("HullClipping ="), std::string::npos);
  keel->HullClippingDefined = true;
  EXPECT_NE(ComponentToText(keel).find("HullClipping = ("), std::string::npos);
}

TEST(Keel, StoredClippingLineComesBackAndAShortListIsRefused) {
  RegisterBoatClasses();
  TKeel keel(nullptr);
  keel.HullClippingDefined = true;
  const float line[6] = {-1, 0.5f, -0.2f, 2, -0.5f, -0.3f};
  std::copy(line, line + 6, keel.HullClipping);
  const std::string text = ComponentToText(&keel);
  TKeel back(nullptr);
  ReadComponentFromText(text, &back);
  EXPECT_TRUE(back.HullClippingDefined);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(back.HullClipping[i], line[i]) << i;
  TKeel bad(nullptr);
  try {
    ReadComponentFromText("object TKeel\n  HullClippingDefined = True\n  HullClipping = (\n    1.0\n    2.0)\nend\n",
                          &bad);
    FAIL() << "a list of two values was taken";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("HullClipping list holds 2 values instead of six"), std::string::npos)
        << e.what();
  }
}

TEST(Keel, SideForceAtAHeldLeewayIsTheFoilModelsLift) {
  // A 1 m deep fin of 0.6 m chord under a hull moving at 3 m/s with a
  // small leeway: lift = ½ρU²A · s·α with the lift slope
  // s = 5.6/(5.6/(π·AR) + 1), AR = ARCorrection · span²/area.
  const double U = 3, rho = 1011;
  for (double leeway : {0.03, -0.05}) {
    TKeelWorld w;
    TKeel* keel = w.AddKeel<TKeel>(0.6f, 1.0f);
    w.Hull->SetPosition({0, 0, 0.0});
    keel->StartSimulation(w.Info);
    keel->PreSimulate();
    // The hull moves ahead and sideways: the flow meets the fin at leeway.
    w.Hull->SetPosition({U * std::cos(leeway) * w.Info.DT, -U * std::sin(leeway) * w.Info.DT, 0});
    keel->ClearForce();
    keel->CalcForces(w.Info);
    const double area = keel->FoilArea(), span = keel->SubmergedDepth();
    EXPECT_NEAR(area, 0.6, 1e-3);
    const double ar = keel->ARCorrection * span * span / area;
    const double s = 5.6 / (5.6 / (kPi * ar) + 1);
    const double lift = 0.5 * rho * U * U * area * s * leeway;
    // Lift across the flow: the flow comes from ahead at the leeway.
    const TFoilForce& f = keel->LastFoilForce();
    const double across = f.Wrench[0] * std::sin(leeway) + f.Wrench[1] * std::cos(leeway);
    EXPECT_NEAR(across, lift, 2e-3 * std::fabs(lift)) << leeway;
    // It pushes against the sideways motion.
    EXPECT_GT(keel->Force().y * leeway, 0);
  }
}

TEST(Boards, StateBytesRoundTripAndMoveTheRemoteCopyUntilTheEndTime) {
  TKeelWorld w;
  auto* rot = w.AddKeel<TRotatingBoard>();
  rot->SetRyMin(0);
  rot->SetRyMax(1.2);
  auto* tr = w.AddKeel<TTranslatingBoard>();
  tr->ZMin = -0.8f, tr->ZMax = 0.2f;
  auto* remoteRot = w.AddKeel<TRotatingBoard>();
  remoteRot->SetRyMin(0);
  remoteRot->SetRyMax(1.2);
  auto* remoteTr = w.AddKeel<TTranslatingBoard>();
  remoteTr->ZMin = -0.8f, remoteTr->ZMax = 0.2f;
  remoteRot->SetSimMode(smRemote);
  remoteTr->SetSimMode(smRemote);
  // The inputs: the rotating board turns by its input within its range,
  // the translating one moves within its.
  rot->BoardController().SetActive(true);
  tr->BoardController().SetActive(true);
  rot->BoardController().Input(0.7f);
  EXPECT_NEAR(rot->Ry(), 0.7, 1e-6);
  rot->BoardController().Input(5);
  EXPECT_NEAR(rot->Ry(), 1.2, 1e-6);
  rot->BoardController().Input(-0.4f);
  tr->BoardController().Input(-0.5f);
  EXPECT_NEAR(tr->Position().z, -0.5, 1e-6);
  tr->BoardController().Input(-5);
  EXPECT_NEAR(tr->Position().z, -0.8, 1e-6);
  tr->BoardController().Input(0.3f);
  // The board's matrix turns by Ry once.
  TD3DMatrixDbl m;
  rot->GetLocalMatrix(m);
  EXPECT_NEAR(std::atan2(m._13, m._11), -0.8, 1e-6);
  EXPECT_NEAR(std::hypot(m._13, m._11), 1, 1e-9);

  uint8_t buf[8]{};
  TNetWriteCursor out{buf, buf + sizeof buf};
  uint32_t flags = 0;
  rot->WriteNetState(out, flags, 0);
  tr->WriteNetState(out, flags, 0);
  ASSERT_EQ(out.Pos - buf, 3);
  EXPECT_EQ(buf[2], std::lround(255 * (-0.5 + 0.8) / 1.0));
  // A short buffer writes nothing.
  TNetWriteCursor tight{buf, buf + 1};
  rot->WriteNetState(tight, flags, 0);
  EXPECT_EQ(tight.Pos, buf);

  TNetReadCursor in{buf, buf + 3};
  TNetReceiveInfo info;
  // The rates reach the received values in two send periods.
  info.EndTime = 2 * SendPeriod();
  remoteRot->ReadNetState(in, info);
  remoteTr->ReadNetState(in, info);
  EXPECT_EQ(in.Pos, buf + 3);
  TSimInfo sim = FixedStep();
  const int steps = static_cast<int>(std::ceil(info.EndTime / 0.02));
  for (int i = 0; i < steps; ++i) {
    sim.Time = i * 0.02;
    remoteRot->Simulate(sim);
    remoteTr->Simulate(sim);
  }
  const double ryAtEnd = remoteRot->Ry(), zAtEnd = remoteTr->Position().z;
  // Within one step's motion of the received values.
  EXPECT_NEAR(ryAtEnd, 0.8, 0.06 * 0.8);
  EXPECT_NEAR(zAtEnd, -0.5, 0.06 * 0.5 + 1.0 / 255);
  for (int i = steps; i < steps + 50; ++i) {
    sim.Time = i * 0.02;
    remoteRot->Simulate(sim);
    remoteTr->Simulate(sim);
  }
  EXPECT_EQ(remoteRot->Ry(), ryAtEnd);
  EXPECT_EQ(remoteTr->Position().z, zAtEnd);

  // Without a range the translating board writes 0.
  tr->ZMax = tr->ZMin;
  TNetWriteCursor one{buf, buf + 1};
  tr->WriteNetState(one, flags, 0);
  EXPECT_EQ(buf[0], 0);
}

TEST(Boards, TheContainerListsKeelsAndFindsItsBoards) {
  boat_testing::TBargeWorld w{boat_testing::TBargeSetup{}};
  auto add = [&](TKeel* k) {
    k->SetParent(w.Hull);
    return k;
  };
  add(new TKeel(w.Boat));
  auto* fixed = static_cast<TRotatingBoard*>(add(new TRotatingBoard(w.Boat)));
  auto* dagger = add(new TTranslatingBoard(w.Boat));
  auto* sliding = static_cast<TRotatingBoard*>(add(new TRotatingBoard(w.Boat)));
  sliding->XMin = -0.3f, sliding->XMax = 0.3f;
  EXPECT_EQ(w.Hull->GetKeelCount(), 4);
  EXPECT_EQ(w.Parts->GetKeelCount(), 4);
  EXPECT_EQ(w.Parts->GetBoard(0), fixed);
  EXPECT_EQ(w.Parts->GetBoard(1), dagger);
  EXPECT_EQ(w.Parts->GetBoard(2), sliding);
  EXPECT_EQ(w.Parts->GetBoard(3), nullptr);
  EXPECT_EQ(w.Parts->GetRotatingBoard(0), sliding);
  EXPECT_EQ(w.Parts->GetRotatingBoard(1), nullptr);
  EXPECT_EQ(w.Boat->Features()[2] & 0x30, 0x30);
  delete dagger;
  EXPECT_EQ(w.Hull->GetKeelCount(), 3);
  EXPECT_EQ(w.Parts->GetKeelCount(), 3);
  EXPECT_EQ(w.Parts->GetBoard(1), sliding);
}
