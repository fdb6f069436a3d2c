// The autopilot: the error the short way round, the averaging window and
// band with their figures, the helm's rate and the steering target's
// side, the limits, the trim's fade, the hold button across north,
// settings out of range, and one closed loop on the Skiff turned across
// north towards a course 90° off.
#include "instruments/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "engine3d/input/input_controllers.h"
#include "environment/ext_scene.h"
#include "instruments/compass.h"
#include "instruments/gps.h"
#include "instruments/instrument_testing.h"
#include "instruments/meteo.h"

using namespace instrument_testing;

namespace {

constexpr float kDT = 0.02f;

// An autopilot with its three instruments and a boat whose steering input
// spans ±35°.
struct Pilot {
  std::unique_ptr<TAutopilot> A = Make<TAutopilot>();
  std::unique_ptr<TCompass> C = Make<TCompass>();
  std::unique_ptr<TGPS> G = Make<TGPS>();
  std::unique_ptr<TMeteo> M = Make<TMeteo>();
  TBoat* Boat = new TBoat(nullptr);
  TBoatFrames* Parts = new TBoatFrames(Boat);
  Pilot(uint8_t Mode, double CourseDeg, double DesiredDeg) {
    RegisterBoatClasses();
    Parts->SetParent(Boat);
    Parts->SteeringController().SetMax(float(35 * kDeg));
    Parts->SteeringController().SetMin(float(-35 * kDeg));
    A->Compass = C.get();
    A->GPS = G.get();
    A->Meteo = M.get();
    A->Boat = Boat;
    A->SetLockMode(Mode);
    A->SetDesiredAngle(float(DesiredDeg * kDeg));
    SetCourse(CourseDeg);
    A->SetEngaged(true);
  }
  ~Pilot() { delete Boat; }
  void SetCourse(double Deg) {
    C->SetHeading(float(Deg * kDeg), 0);
    G->Course = float(Deg * kDeg);
    M->ApparentAngle = float(Deg * kDeg);
  }
  void Run(double Seconds) {
    for (int n = int(std::lround(Seconds / kDT)); n > 0; --n) A->Simulate(Frame(kDT));
  }
  double Steering() const { return Parts->SteeringController().Value() / kDeg; }
};

TEST(Autopilot, ErrorIsTakenTheShortWayRound) {
  Pilot p(0, 10, 350);
  p.Run(0.52);
  EXPECT_NEAR(p.A->Command / kDeg, 0.25 * -20, 1e-4);
  Pilot far(0, 10, 0);
  far.A->SetDesiredAngle(1e9f);  // any finite angle wraps in one step
  EXPECT_GE(far.A->DesiredAngle, 0);
  EXPECT_LT(far.A->DesiredAngle, 6.2832f);
}

struct WindowCase {
  uint8_t mode;
  double command, steeringSide;
};

TEST(Autopilot, AQuarterOfTheErrorOverHalfASecondThenHalfInsideTheBand) {
  const WindowCase cases[] = {{0, 1.25, -1}, {1, 1.25, -1}, {2, 1.25, +1}};
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Pilot p(c.mode, 0, 5);
    p.Run(0.52);
    EXPECT_NEAR(p.A->Command / kDeg, c.command, 1e-3);
    p.Run(0.0625);  // 20°/s
    EXPECT_NEAR(p.A->Helm / kDeg, 1.25, 1e-3);
    if (c.mode != 2) {
      // The steering settles on trim − helm (trim + helm in the wind vane).
      p.Run(6);
      EXPECT_NEAR(p.Steering(), c.steeringSide * 1.25, 0.05);
    }
  }
}

TEST(Autopilot, BackInsideTheBandTheOffsetHalvesOnItsSide) {
  const WindowCase cases[] = {{0, 0.625, 0}, {3, 0.625, 0}, {2, -0.625, 0}};
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Pilot p(c.mode, 0, 5);
    if (c.mode == 3) p.A->DesiredAngle = float(5 * kDeg);  // no destination: kept
    p.Run(0.3);
    p.SetCourse(4.5);  // 0.5° to go: inside
    p.Run(kDT);
    EXPECT_NEAR(p.A->Command / kDeg, c.command, 1e-3);
    EXPECT_EQ(p.A->ErrorWindowCount, 0);
  }
  Pilot exact(0, 0, 1);  // exactly 1° counts as inside
  exact.Run(1);
  EXPECT_EQ(exact.A->ErrorWindowCount, 0);
}

TEST(Autopilot, OffsetAndTrimStayWithinTheirLimits) {
  Pilot p(0, 0, 179);
  p.Run(1);
  EXPECT_NEAR(p.A->Command / kDeg, 30, 1e-4);
  p.A->SetTrimAngle(float(40 * kDeg));
  EXPECT_NEAR(p.A->TrimAngle / kDeg, 15, 1e-4);
  p.A->SetTrimAngle(float(-40 * kDeg));
  EXPECT_NEAR(p.A->TrimAngle / kDeg, -15, 1e-4);
}

TEST(Autopilot, TrimCreepsTowardsTheHeldSteeringAndFadesBeyondTenDegrees) {
  struct Case {
    double helm, rate;  // degrees, degrees per second
  } cases[] = {{5, 5 * 0.5 / 15}, {-5, -5 * 0.5 / 15}, {12, 0}, {-12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helm);
    Pilot p(0, 0, 0);
    p.A->SetTrimAuto(true);
    p.Parts->SteeringController().SetValue(float(c.helm * kDeg));
    p.A->Simulate(Frame(0.1f));
    EXPECT_NEAR(p.A->TrimAngle / kDeg, c.rate * 0.1, 1e-5);
  }
}

TEST(Autopilot, HoldButtonAveragesTheCourseAcrossNorth) {
  Pilot p(0, 359, 90);
  p.A->HoldButtonMouseDown();
  for (int i = 0; i < 10; ++i) {
    p.SetCourse(i % 2 ? 359 : 1);
    p.A->Simulate(Frame(kDT));
  }
  p.A->HoldButtonMouseUp();
  const double d = p.A->DesiredAngle / kDeg;
  EXPECT_LT(std::min(d, 360 - d), 0.5);
  Pilot waypoint(3, 10, 90);
  waypoint.A->HoldButtonMouseDown();
  waypoint.A->HoldButtonMouseUp();
  EXPECT_NEAR(waypoint.A->DesiredAngle / kDeg, 90, 1e-4);
  EXPECT_FALSE(waypoint.A->HoldButton->Enabled());
}

TEST(Autopilot, SettingsOutOfRangeReadSafely) {
  TIniFixture file("[Autopilot]\nActive=1\nLockMode=7\nDesiredAngle=1e9\nTrimAngle=nan\nTrimAuto=1\n");
  TKorvaalIniFile ini(file.Path(), true);
  Pilot p(3, 0, 0);
  p.A->SetActive(false);
  p.A->LoadSettings(ini, "Autopilot");
  EXPECT_EQ(p.A->LockMode, 0);
  EXPECT_TRUE(p.A->Engaged);
  EXPECT_GE(p.A->DesiredAngle, 0);
  EXPECT_LT(p.A->DesiredAngle, 6.2832f);
  EXPECT_EQ(p.A->TrimAngle, 0);
  p.Run(2);  // a hundred frames, and no hang
  auto other = Make<TAutopilot>();
  RoundTrip(*p.A, *other, "Autopilot");
  EXPECT_EQ(other->DesiredAngle, p.A->DesiredAngle);
  EXPECT_TRUE(other->TrimAuto);
}

TEST(Autopilot, TurnsTheSkiffAcrossNorthToACourseNinetyDegreesOff) {
  RegisterBoatClasses();
  TExtScene scene(nullptr);
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  scene.WaveEngine().SetWaveParams(calm);
  scene.SetWindSpeed(0);
  scene.SetPhysicsEnabled(true);
  TBoat* boat = TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp");
  TBoatList list;
  TSimInfo info{};
  info.DT = kDT;
  info.Rate = 1 / kDT;
  info.RealDT = kDT;
  scene.StartSimulationTree(info);
  list.AddBoat(&scene, boat, 0, 0, 30 * kDeg);
  auto step = [&] {
    info.Time += kDT;
    scene.PreSimulateTree();
    scene.SimulateTree(info);
  };
  TFuelEngine* engine = boat->Parts()->GetEngine(0);
  engine->StartEngine(0);
  for (int i = 0; i < 150; ++i) step();
  engine->SetThrottle(0.6f);
  for (int i = 0; i < 500; ++i) step();

  auto compass = Make<TCompass>();
  auto pilot = Make<TAutopilot>();
  pilot->Compass = compass.get();
  pilot->Boat = boat;
  pilot->SetLockMode(0);
  pilot->SetDesiredAngle(float(300 * kDeg));
  pilot->SetEngaged(true);
  auto error = [&] { return std::fabs(WrapAnglePi(pilot->DesiredAngle - compass->Course)) / kDeg; };
  compass->SetHeading(float(boat->Rz()), kDT);
  const double start = error();
  EXPECT_NEAR(start, 90, 10);
  double after10 = 0, best = start;
  for (int i = 1; i <= 3000; ++i) {  // 60 s
    step();
    compass->SetHeading(float(boat->Rz()), kDT);
    pilot->Simulate(info);
    best = std::min(best, error());
    if (i == 500) after10 = error();
  }
  EXPECT_LT(after10, start - 20);  // it turned the right way
  EXPECT_LT(best, 5);
  EXPECT_LT(error(), 15);
}

}  // namespace
