// The spinnaker on its pole: the fitting to the rig, raising from the bag
// with the pole rigged out on the side the wind asks for, the trim scales
// and the trim that never jumps, the swing across to the pole's side, the
// state bytes with the pole's side in the flag word and a remote
// spinnaker following them, a mesh the fitting refuses, a replayed hoist
// and pole, and the pole drawn turning across during a gybe.
#include "boat/spinnakers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/interpolators.h"
#include "boat/replay_channels.h"
#include "boat/sail_meshes.h"
#include "boat/spars.h"
#include "boat/spinnaker_poles.h"
#include "boat/stays_sheets.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/number_packing.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A mast with its pole's heel 1 m and the spinnaker's head 7 m up, a pole
// of 2.4 m, a spinnaker of 6 m luff and 1.5 m half foot, both spinnaker
// sheets led from the deck.
struct TSpinnakerRig {
  TSpinnakerRig() {
    RegisterBoatClasses();
    Parts = new TBoatFrames(&Boat);
    Parts->SetParent(&Boat);
    Mast = new TMast(&Boat);
    Mast->SetHeight(8);
    Mast->SpinnakerPolePosZ = 1;
    Mast->SpinnakerTopPosZ = 7;
    Mast->SetParent(Parts);
    Port = AddSheet(new TSpinSheetP(&Boat));
    Starboard = AddSheet(new TSpinSheetS(&Boat));
    Pole = new TSpinnakerPole(&Boat);
    Pole->SetTopZ(2.4f);
    Pole->SetParent(Mast);
    Sail = new TSpinnaker(&Boat);
    Sail->DeckPos = {1, 0, 0.3f};
    std::vector<TD3DMeshVertex> v;
    std::vector<uint16_t> i;
    MakeSpinnakerSail(6, 1.5f, 0.15f, 8, 6, v, i);
    Sail->SetSailMesh(v, i);
    Sail->SetParent(Pole);
    Mast->UpdateDerivedParams();
    Info.DT = 0.05f, Info.Rate = 20;
  }
  TSheet* AddSheet(TSheet* Sheet) {
    for (int n = 0; n < 2; ++n) Sheet->Points()->Add();
    Sheet->Point(0).SetFrame(Parts);
    Sheet->Point(1).SetFrame(Parts);
    Sheet->Point(1).Pos = {-2, 0, 0.5f};
    Sheet->HandIndex = 1;
    Sheet->SetParent(Parts);
    return Sheet;
  }
  TBoat Boat{nullptr};
  TBoatFrames* Parts = nullptr;
  TMast* Mast = nullptr;
  TSheet *Port = nullptr, *Starboard = nullptr;
  TSpinnakerPole* Pole = nullptr;
  TSpinnaker* Sail = nullptr;
  TSimInfo Info{};
};

}  // namespace

TEST(Spinnaker, FitsItsMeshBetweenThePolesEndAndTheMastsSpinnakerTop) {
  TSpinnakerRig r;
  TSpinnaker& s = *r.Sail;
  // The pole's heel and the head on the mast.
  EXPECT_FLOAT_EQ(r.Pole->Position().z, 1);
  EXPECT_FLOAT_EQ(s.Position().z, 6);
  // From the pole's end to the head: √(6² + 2.4²).
  const double length = std::sqrt(36 + 2.4 * 2.4);
  EXPECT_NEAR(s.SpinLength, length, 1e-5);
  ASSERT_GE(s.Corner, 0);
  ASSERT_GE(s.ClewVertex, 0);
  const TCoord3D& corner = s.ShapeVertices[static_cast<size_t>(s.Corner)].Base;
  EXPECT_NEAR(std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z), length, 1e-4);
  EXPECT_NEAR(s.Tilt, -std::asin(2.4 / length), 1e-6);
  EXPECT_NEAR(s.Ry(), s.Tilt, 1e-6);
  EXPECT_NEAR(s.HalfSpread, std::asin(corner.x / length), 1e-6);
  EXPECT_NEAR(s.SwingAngle, 2 * std::asin(corner.x / 2.4), 1e-5);
  EXPECT_NEAR(s.SpinChord, 4.0 / 3 * s.FullArea / length, 1e-4);
  EXPECT_NEAR(s.HoistLength, (1 - 0.3) * 0.75 + length, 1e-4);
  EXPECT_FLOAT_EQ(s.Trim, 0.5f);
  // A mesh on one side of x = 0 only has no corners to fit.
  TSpinnakerRig bad;
  std::vector<TD3DMeshVertex> v;
  std::vector<uint16_t> i;
  MakeTriangleSail(6, 2, 0, 0.1f, 4, 4, v, i);
  try {
    bad.Sail->SetSailMesh(v, i);
    bad.Sail->UpdateDerivedParams();
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TSpinnaker.UpdateDerivedParams: The sail mesh needs vertices on both sides of x = 0.");
  }
}

TEST(Spinnaker, RisesFromTheBagInOneSecondWithThePoleRiggedOutOnItsSide) {
  TSpinnakerRig r;
  r.Sail->StartSimulation(r.Info);
  r.Pole->StartSimulation(r.Info);
  EXPECT_EQ(r.Sail->Hoist, 0);
  EXPECT_EQ(r.Pole->PoleSide, 0);
  EXPECT_FALSE(r.Pole->GetVisible());
  r.Sail->SetSpinRaised(true);
  for (int n = 1; n <= 20; ++n) {
    r.Sail->Simulate(r.Info);
    ASSERT_NEAR(r.Sail->Hoist, 0.05 * n, 1e-5) << n;
  }
  EXPECT_EQ(r.Sail->Hoist, 1);
  EXPECT_TRUE(r.Sail->GetVisible());
  EXPECT_NEAR(r.Sail->Area, r.Sail->FullArea, 1e-3);
  EXPECT_GT(r.Sail->MeanChord, 0);
  // No relative wind: side 1, the pole within its port range, the
  // working sheet on the clew and the other through the pole's end, both
  // let go as the pole is rigged out.
  EXPECT_EQ(r.Pole->PoleSide, 1);
  EXPECT_TRUE(r.Pole->GetVisible());
  EXPECT_GE(r.Pole->Rz(), r.Pole->RzForeStay - 1e-6);
  EXPECT_EQ(r.Port->Point(0).Frame(), r.Sail);
  EXPECT_EQ(r.Starboard->Point(0).Frame(), r.Pole);
  EXPECT_EQ(r.Port->PullState(), psReleased);
  EXPECT_EQ(r.Starboard->PullState(), psReleased);
  EXPECT_FLOAT_EQ(r.Starboard->Point(0).Pos.x, 2.4f);
  // The working sheet follows the clew.
  const TCoord3D clew = r.Sail->GetClewPoint();
  EXPECT_EQ(r.Port->Point(0).Pos.x, clew.x);
  EXPECT_EQ(r.Port->Point(0).Pos.z, clew.z);
  // Starboard: the pole within its starboard range, the starboard sheet
  // cleated on the corner, the port one released through the pole's end.
  r.Pole->SetPoleSide(2);
  EXPECT_DOUBLE_EQ(r.Pole->RzMin(), -r.Pole->RzShroud);
  EXPECT_NEAR(r.Pole->RzMax(), -r.Pole->RzForeStay, 1e-7);
  EXPECT_LE(r.Pole->Rz(), -r.Pole->RzForeStay + 1e-6);
  EXPECT_EQ(r.Starboard->Point(0).Frame(), r.Sail);
  EXPECT_EQ(r.Starboard->PullState(), psCleated);
  EXPECT_EQ(r.Port->Point(0).Frame(), r.Pole);
  EXPECT_EQ(r.Port->PullState(), psReleased);
  r.Pole->SetPoleSide(1);
  // Lowered: back in the bag in one second, the pole stowed.
  r.Sail->SetSpinRaised(false);
  for (int n = 0; n < 20; ++n) r.Sail->Simulate(r.Info);
  EXPECT_EQ(r.Sail->Hoist, 0);
  EXPECT_EQ(r.Sail->Area, 0);
  EXPECT_FALSE(r.Sail->GetVisible());
  EXPECT_EQ(r.Pole->PoleSide, 0);
  EXPECT_FALSE(r.Pole->GetVisible());
  EXPECT_EQ(r.Port->Point(0).Frame(), r.Parts);
  EXPECT_EQ(r.Port->PullState(), psReleased);
}

TEST(Spinnaker, TrimScalesAndATrimThatNeverJumps) {
  TSpinnakerRig r;
  TSpinnaker& s = *r.Sail;
  struct {
    float Trim, X, Y;
  } cases[] = {{0, 1.15f, 0.4f}, {1, 0.9f, 2.0f}, {0.5f, 1.025f, 1.2f}};
  for (const auto& c : cases) {
    s.Trim = c.Trim;
    s.SpinState = ssTrimScales;
    s.Simulate(r.Info);
    EXPECT_NEAR(s.XScale, c.X, 1e-6) << c.Trim;
    EXPECT_NEAR(s.YScale, c.Y, 1e-6) << c.Trim;
  }
  s.Trim = 0.5f;
  s.SetTrim(1);
  EXPECT_NEAR(s.Trim, 0.6f, 1e-6);
  s.SetTrim(1);
  EXPECT_NEAR(s.Trim, 0.68f, 1e-6);
}

TEST(Spinnaker, SwingsAcrossToItsPoleSideAndEndsOnTheTarget) {
  TSpinnakerRig r;
  r.Sail->SetSpinRaised(true);
  r.Sail->StartSimulation(r.Info);
  r.Pole->StartSimulation(r.Info);
  ASSERT_EQ(r.Pole->PoleSide, 1);
  r.Sail->SetRz(0);
  r.Sail->StartSwing(0.5f);
  r.Sail->Simulate(r.Info);
  EXPECT_NEAR(r.Sail->RzRate, 0.07, 1e-6);
  for (int n = 0; n < 2000 && r.Sail->Gybing; ++n) r.Sail->Simulate(r.Info);
  EXPECT_FALSE(r.Sail->Gybing);
  EXPECT_DOUBLE_EQ(r.Sail->Rz(), 0.5);
  EXPECT_EQ(r.Sail->RzRate, 0);
}

TEST(Spinnaker, StateBytesCarryTheSailAndThePolesSideToARemoteRig) {
  TSpinnakerRig r;
  r.Sail->SetSpinRaised(true);
  r.Sail->StartSimulation(r.Info);
  r.Pole->StartSimulation(r.Info);
  r.Sail->SetRz(0.75);
  r.Sail->LuffTarget = 0.25f, r.Sail->ApparentWindSpeed = 6.5f, r.Sail->Trim = 0.4f, r.Sail->SwingTarget = 1.2f;
  uint8_t buffer[16]{};
  TNetWriteCursor out{buffer, buffer + sizeof buffer};
  uint32_t flags = 0;
  r.Mast->WriteNetState(out, flags, 0);
  // 8 sail bytes, then the pole's angle.
  ASSERT_EQ(out.Pos - buffer, 10);
  EXPECT_EQ(flags & kSpinnakerNetMask, kSpinnakerNetMask);
  EXPECT_EQ((flags >> 11) & 3u, 1u);
  EXPECT_EQ(flags & 0x400u, 0u);
  TSpinnakerRig remote;
  remote.Boat.SetSimMode(smRemote);
  TNetReadCursor in{buffer, buffer + sizeof buffer};
  TNetReceiveInfo info;
  info.Flags = flags, info.EndTime = 10;
  remote.Mast->ReadNetState(in, info);
  EXPECT_EQ(in.Pos - buffer, 10);
  TSpinnaker& s = *remote.Sail;
  EXPECT_TRUE(s.SpinRaised);
  EXPECT_EQ(remote.Pole->PoleSide, 1);
  EXPECT_NEAR(s.LuffTarget, 0.25f, 1.0 / 127);
  EXPECT_NEAR(s.RemoteWindSpeed, 6.5f, 6.5 / 256);
  EXPECT_NEAR(s.Trim, 0.2 * 0.4 + 0.8 * 0.5, 1.0 / 255);
  EXPECT_NEAR(s.SwingTarget, 1.2f, 1e-3);
  EXPECT_NEAR(s.RzRate, AngleRate(0, UnpackAngle(PackAngle(0.75f))), 1e-6);
  // The remote sail rises and turns at the received rate.
  remote.Info.Time = 0;
  s.Simulate(remote.Info);
  EXPECT_GT(s.Hoist, 0);
  const double rz = s.Rz();
  s.Simulate(remote.Info);
  EXPECT_NEAR(s.Rz() - rz, s.RzRate * remote.Info.DT, 1e-6);
  // A lowered spinnaker sends nothing, and the receiver lowers it.
  r.Sail->SetSpinRaised(false);
  TNetWriteCursor out2{buffer, buffer + sizeof buffer};
  flags = 0;
  r.Sail->WriteNetState(out2, flags, 0);
  EXPECT_EQ(out2.Pos, buffer);
  EXPECT_EQ(flags & kSpinnakerNetMask, 0u);
  TNetReadCursor in2{buffer, buffer + sizeof buffer};
  info.Flags = flags;
  s.ReadNetState(in2, info);
  EXPECT_EQ(in2.Pos, buffer);
  EXPECT_FALSE(s.SpinRaised);
}

// Channel 10 raises the spinnaker over the second after each recorded
// change, however densely it is sampled; channel 11 turns the pole, which
// goes over to the other side once past ±15°.
TEST(Spinnaker, AReplayedSpinnakerRisesAndItsPoleTurnsFromTheirChannels) {
  for (float interval : {1.0f, 0.25f}) {
    SCOPED_TRACE(interval);
    TScene scene(nullptr);
    TSpinnakerRig r;
    TReplayChannels channels;
    TReplayChannel raised;
    raised.Id = rcSpinnakerRaised;
    raised.Interval = interval;
    // Up from 2 s to 6 s.
    for (int i = 0; i * interval < 9; ++i) raised.Bytes.push_back(i * interval >= 2 && i * interval < 6);
    TReplayChannel pole;
    pole.Id = rcSpinnakerPole;
    pole.Interval = 1;
    pole.Singles = {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f};
    channels.Channels = {raised, pole};
    r.Boat.SetReplayChannels(&channels);
    r.Boat.SetSimMode(smReplay);
    r.Boat.SetParent(&scene);
    r.Sail->StartSimulation(r.Info);
    r.Pole->StartSimulation(r.Info);
    ASSERT_EQ(r.Pole->ReplayTrack().GetPointCount(), 10);
    const double S = r.Sail->SwingAngle;
    auto at = [&](int Frame) {
      r.Info.Time = Frame * 0.05;
      r.Sail->SimulateReplay(r.Info);
      r.Pole->SimulateReplay(r.Info);
      r.Pole->Simulate(r.Info);
      r.Sail->Simulate(r.Info);
    };
    struct {
      int Frame;
      float Hoist;
      uint8_t Side;
      double PoleRz;
    } cases[] = {
        {20, 0, 0, 0},
        {50, 0.5f, 2, std::clamp(0.3 - S / 2, -double(r.Pole->RzShroud), -double(r.Pole->RzForeStay))},
        {60, 1, 2, std::clamp(0.3 - S / 2, -double(r.Pole->RzShroud), -double(r.Pole->RzForeStay))},
        {120, 1, 1, std::clamp(-0.3 + S / 2, double(r.Pole->RzForeStay), double(r.Pole->RzShroud))},
        {125, 0.75f, 1, std::clamp(-0.3 + S / 2, double(r.Pole->RzForeStay), double(r.Pole->RzShroud))},
        {150, 0, 0, 0},
    };
    int frame = 0;
    for (const auto& c : cases) {
      while (frame < c.Frame) at(++frame);
      SCOPED_TRACE(c.Frame * 0.05);
      EXPECT_NEAR(r.Sail->ReplayHoist, c.Hoist, 1e-4);
      EXPECT_NEAR(r.Sail->Hoist, c.Hoist, 1e-4);
      EXPECT_EQ(r.Sail->GetVisible(), c.Hoist > 0);
      EXPECT_EQ(r.Pole->PoleSide, c.Side);
      EXPECT_EQ(r.Pole->GetVisible(), c.Side != 0);
      if (c.Side == 0) continue;
      EXPECT_NEAR(r.Pole->Rz(), c.PoleRz, 1e-4);
      // The sail hangs between the pole's end and the head.
      const double a = r.Pole->ReplayRz;
      const double plane = c.Side == 1 ? r.Pole->PlaneAngle(r.Pole->Rz(), a / 2 - S / 2)
                                       : -r.Pole->PlaneAngle(r.Pole->Rz(), a / 2 + S / 2);
      EXPECT_NEAR(r.Sail->Rz(), plane, 1e-4);
      EXPECT_NE(r.Sail->Rz(), 0);
    }
  }
}

// ------------------------------------------------------------ the gybing pole

// The rig's pole, 0.6 m thick, drawn alone on the off-screen OpenGL device
// seen from 6 m above the mast's foot: +x up the picture, +y to the right.
class GybingPoleGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 96;
  static constexpr uint32_t kClear = 0xFF00FF00u;
  static constexpr double kEyeZ = 6;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&GybingPoleGL::Render3D>(this));
    D3D->Camera().SetFOV(float(kPi / 2));
    D3D->Camera().SetCameraMatrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, kEyeZ, 1});
    Rig.Pole->SetRadii(0.3f, 0.3f, 0.3f, 0.3f);
    Rig.Pole->SetDiffuseColor(0xFFFF0000u);
    Rig.Pole->SetDirect3D(D3D.get());
  }
  void TearDown() override {
    Rig.Pole->SetDirect3D(nullptr);
    CloseOffscreenDevice();
  }
  void Render3D(TObject*) {
    D3D->SetLighting(true);
    D3D->SetAmbient(0xFFFFFFFFu);
    Rig.Pole->RenderOpaque();
  }
  // Whether the pole covers the point 1.6 m out from its heel (1 m up the
  // mast) at Angle (rad, the mast's axes).
  bool CoveredAt(double Angle) {
    D3D->Render();
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    const TD3DMatrixDbl& p = D3D->Camera().Projection();
    const double x = 1.6 * std::cos(Angle), y = 1.6 * std::sin(Angle), depth = kEyeZ - 1.3;
    const int px = int(std::floor(kSize * (1 + y / depth * p._11) / 2));
    const int py = int(std::floor(kSize * (1 - x / depth * p._22) / 2));
    return (pixels.at(size_t(py) * w + size_t(px)) & 0xFFFFFFu) != (kClear & 0xFFFFFFu);
  }
  TSpinnakerRig Rig;
};

TEST_F(GybingPoleGL, ThePoleIsDrawnTurningAcrossWhileItsFrameKeepsItsAngle) {
  TSpinnakerRig& r = Rig;
  r.Sail->SetSpinRaised(true);
  r.Sail->StartSimulation(r.Info);
  r.Pole->StartSimulation(r.Info);
  ASSERT_EQ(r.Pole->PoleSide, 1);
  const double frameRz = r.Pole->Rz();
  EXPECT_TRUE(CoveredAt(frameRz)) << "before the gybe the pole lies along its frame";
  r.Pole->GybeRequest = true;
  // The drawn pole swings towards the other side until it is 0.8 rad off
  // its frame.
  for (int n = 0; n < 400; ++n) {
    r.Pole->Simulate(r.Info);
    if (!r.Pole->Gybing || r.Pole->SideRz - r.Pole->Rz() < -0.8) break;
  }
  ASSERT_TRUE(r.Pole->Gybing);
  EXPECT_EQ(r.Pole->Rz(), frameRz) << "the frame keeps its angle";
  const double turned = r.Pole->SideRz - r.Pole->Rz();
  ASSERT_LT(turned, -0.8);
  // The copy is the beam turned about z: its tip lies at the drawn angle.
  const auto& beam = r.Pole->Vertices();
  const auto& copy = r.Pole->GybeVertices();
  ASSERT_EQ(copy.size(), beam.size());
  for (size_t i = 0; i < beam.size(); ++i) {
    const TCoord3D &b = beam[i].Position, &c = copy[i].Position;
    EXPECT_NEAR(c.x, b.x * std::cos(turned) - b.y * std::sin(turned), 1e-5) << i;
    EXPECT_NEAR(c.y, b.x * std::sin(turned) + b.y * std::cos(turned), 1e-5) << i;
    EXPECT_EQ(c.z, b.z) << i;
    EXPECT_NEAR(copy[i].Normal.x * copy[i].Normal.x + copy[i].Normal.y * copy[i].Normal.y +
                    copy[i].Normal.z * copy[i].Normal.z,
                beam[i].Normal.x * beam[i].Normal.x + beam[i].Normal.y * beam[i].Normal.y +
                    beam[i].Normal.z * beam[i].Normal.z,
                1e-5)
        << i;
  }
  EXPECT_TRUE(CoveredAt(r.Pole->SideRz)) << "drawn at its turning angle";
  EXPECT_FALSE(CoveredAt(frameRz)) << "not along its frame";
  // The box holds the drawn pole.
  TBox3DDbl box;
  r.Pole->GetLocalBox(box);
  EXPECT_LE(box.Min.y, 2.4 * std::sin(turned) + 0.01);
  // The gybe ends on the other side: the frame takes the drawn angle and
  // the pole is drawn along it again.
  for (int n = 0; n < 2000 && r.Pole->Gybing; ++n) {
    r.Pole->Simulate(r.Info);
    r.Sail->Simulate(r.Info);
  }
  ASSERT_FALSE(r.Pole->Gybing);
  EXPECT_EQ(r.Pole->PoleSide, 2);
  EXPECT_TRUE(CoveredAt(r.Pole->Rz()));
  EXPECT_FALSE(CoveredAt(frameRz));
}

// Set, the balloon is a deep cloth sail: its entry angle is the slope of
// its belly's arc at the luff (capped at 30°), and at some 30° of attack
// in a 4 m/s apparent wind it draws with a force coefficient of a
// spinnaker's (the wind-tunnel spinnakers of Marchaj, Aero-hydrodynamics
// of Sailing: a resultant coefficient of 1.2-1.6 across 25-90° of
// attack). Streaming at 3° it luffs, as a sailor sees before he trims it;
// a flat plate there would neither draw nor show a luff. Backed it
// collapses and luffs.
TEST(Spinnaker, SetItDrawsAsADeepClothSailAndLuffsWhenItStreams) {
  TSpinnakerRig r;
  r.Sail->StartSimulation(r.Info);
  r.Pole->StartSimulation(r.Info);
  r.Sail->SetSpinRaised(true);
  for (int n = 0; n < 25; ++n) r.Sail->Simulate(r.Info);
  TSpinnaker& s = *r.Sail;
  ASSERT_EQ(s.Hoist, 1);
  float depth = 0;
  for (const TD3DMeshVertex& v : s.FrontVertices) depth = std::max(depth, std::fabs(v.Position.y));
  const double entry = std::min(2 * std::atan(2.0 * depth / (s.SpinChord * s.XScale)), kPi / 6);
  EXPECT_GT(entry, 15 * kPi / 180) << "a spinnaker's belly is some 15-25 % of its chord";
  EXPECT_NEAR(s.Cloth.EntryAngle, entry, 1e-4);
  const float chord = s.SpinChord, span = static_cast<float>(s.MeshBox.Max.z - s.MeshBox.Min.z);
  const struct {
    double Attack;
    double MinCoefficient, MaxCoefficient;
    bool Luffs;
  } cases[] = {{30, 1.2, 1.7, false}, {60, 1.2, 1.7, false}, {3, 0, 0.6, true},
               // Backed, the wind on the face away from the pole's side: the
               // cloth collapses and gives its drag only.
               {-30, 0, 0.6, true}};
  for (const auto& c : cases) {
    // The air coming at the sail's luff (+x) Attack degrees off its chord,
    // from the side the belly opens to (a negative Attack: from the other).
    const double a = c.Attack * kPi / 180, v = 4;
    const TCoord3D flow{static_cast<float>(-v * std::cos(a)), static_cast<float>(-v * std::sin(a)), 0};
    s.SetFlowVelocities({flow, flow, flow});
    const TFoilForce f = s.CalcFoilForce({0, 0, 0}, static_cast<float>(-a), 0.02f, 1.225f, s.Cloth, chord, span, s.Area);
    const double q = 0.5 * 1.225 * v * v * s.Area;
    const double coefficient = std::hypot(f.Wrench[0], f.Wrench[1]) / q;
    EXPECT_GT(coefficient, c.MinCoefficient) << c.Attack << "°";
    EXPECT_LT(coefficient, c.MaxCoefficient) << c.Attack << "°";
    EXPECT_EQ(f.Flapping > 0.5f, c.Luffs) << c.Attack << "°: flapping " << f.Flapping;
  }
}
