// The part base and the boat root: boat assignment over the part tree, the
// integrator's limits and guards, sounds, placement and capsize recovery.
#include "boat/boats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "boat/boat_testing.h"
#include "engine3d/scenegraph/lights.h"
#include "environment/scenery_link.h"
#include "foundation/file_helpers.h"
#include "engine3d/input/input_controllers.h"
#include "platform/core/folders.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

constexpr double kPi = std::numbers::pi;

// One log for the whole process: the function-local static outlives each test, so a test clears it
// right before the call whose notifications it compares.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Turns the two boat notifications into text, each entry being the part's name and what it was
// told, so that a whole tree walk can be compared as one list of strings.
class TLoggingPart : public TBoatFrame {
  KV_CLASS(TLoggingPart, TBoatFrame)
 public:
  explicit TLoggingPart(TComponent* AOwner) : TBoatFrame(AOwner) {}
  void BoatAssigned() override { Log().push_back(Name() + " assigned"); }
  void BoatUnassigning() override { Log().push_back(Name() + " unassigning"); }
};

// The name is set before the parent, because joining a tree that already has a boat sends
// BoatAssigned at once and the log entry is built from Name(). Without a Parent the part belongs
// to its owner only and has no boat yet.
TLoggingPart* Part(TComponent* Owner, const char* Name, TD3DFrame* Parent) {
  auto* p = new TLoggingPart(Owner);
  p->SetName(Name);
  if (Parent) p->SetParent(Parent);
  return p;
}

}  // namespace

KV_IMPLEMENT_CLASS(TLoggingPart, TBoatFrame)

TEST(BoatFrame, InsertionTellsTheSubtreeItsBoatParentsFirstSiblingsLastToFirst) {
  TBoat boat(nullptr);
  auto* parts = new TBoatFrames(&boat);
  parts->SetParent(&boat);
  // A part tree built first, attached later.
  TLoggingPart* a = Part(&boat, "A", nullptr);
  // B and C are children of A, and D is a child of C. A walk that visits the parent first and then
  // its children from last to first therefore gives A, C, D, B.
  TLoggingPart* b = Part(&boat, "B", a);
  TLoggingPart* c = Part(&boat, "C", a);
  TLoggingPart* d = Part(&boat, "D", c);
  EXPECT_EQ(a->Boat(), nullptr);
  Log().clear();
  // Only A is attached by hand; B, C and D must learn of the boat through the walk that this one
  // call starts.
  a->SetParent(parts);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A assigned", "C assigned", "D assigned", "B assigned"}));
  for (TBoatFrame* f : {static_cast<TBoatFrame*>(parts), static_cast<TBoatFrame*>(a), static_cast<TBoatFrame*>(b),
                        static_cast<TBoatFrame*>(d)})
    EXPECT_EQ(f->Boat(), &boat);
  Log().clear();
  // Detaching walks in the same order as attaching, parent before children, and must reach D two
  // levels down, whose boat is null afterwards.
  a->SetParent(nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A unassigning", "C unassigning", "D unassigning", "B unassigning"}));
  EXPECT_EQ(d->Boat(), nullptr);
  // Setting the same value does nothing.
  Log().clear();
  // The detachment above already left A without a boat, so this assignment changes nothing and
  // must not send a second round of unassigning calls.
  a->SetBoat(nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST(BoatFrame, AFrameOfAnotherClassBreaksTheChain) {
  TBoat boat(nullptr);
  auto* parts = new TBoatFrames(&boat);
  parts->SetParent(&boat);
  auto* plain = new TD3DFrame(&boat);
  plain->SetParent(parts);
  // The boat is an ancestor of this part, but the way up leads through a plain TD3DFrame, which
  // cannot pass the boat on. Neither that frame nor the part below it counts as a boat child of
  // the container.
  TLoggingPart* below = Part(&boat, "Below", plain);
  EXPECT_EQ(below->Boat(), nullptr);
  EXPECT_EQ(parts->GetBoatChildCount(), 0);
  // Replay channels come from the boat through boat frames only.
  EXPECT_EQ(parts->GetReplayChannels(), boat.GetReplayChannels());
  EXPECT_EQ(below->GetReplayChannels(), nullptr);
}

TEST(Boat, ASecondContainerIsRefusedAndStaysInserted) {
  TBoat boat(nullptr);
  auto* first = new TBoatFrames(&boat);
  first->SetParent(&boat);
  auto* second = new TBoatFrames(&boat);
  try {
    second->SetParent(&boat);
    // Reached only when the insertion did not throw; the catch below takes ED3DFrameError alone,
    // so an exception of another type fails the test too.
    FAIL();
  } catch (const ED3DFrameError& e) {
    EXPECT_EQ(e.Message(), "TBoat.InsertDXComponent: The boat already has a TBoatFrames child object.");
  }
  EXPECT_EQ(boat.Parts(), first);
  // The error does not undo the insertion: the second container keeps its parent and its boat,
  // while Parts() still names the first. A caller that catches the error has to remove the refused
  // container itself.
  EXPECT_EQ(second->Parent(), &boat);
  EXPECT_EQ(second->Boat(), &boat);
  // Light groups are listed in insertion order.
  auto* g1 = new TLightGroup(&boat);
  g1->SetParent(&boat);
  auto* g2 = new TLightGroup(&boat);
  g2->SetParent(&boat);
  // An assertion that ends the test, since GetLightGroup uses the list without checking that it
  // exists or is long enough.
  ASSERT_EQ(boat.GetLightGroupCount(), 2);
  EXPECT_EQ(boat.GetLightGroup(1), g2);
  g1->SetParent(nullptr);
  EXPECT_EQ(boat.GetLightGroupCount(), 1);
  delete g1;
}

TEST(Boat, ResourceFoldersFollowTheKind) {
  TBoat boat(nullptr);
  boat.Folder = "/boats/Barge/";
  struct Case {
    int32_t Kind;
    std::string Style, Path;
  };
  // Without a style, kinds 0 and 2 lead to the same folder. With one, kind 2 gets the style file's
  // folder: the file name is cut off and the slash stays, so "/styles/Red/Red.style" gives
  // "/styles/Red/".
  const Case cases[] = {
      {1, "", "/boats/Barge/Sounds/"},     {0, "", "/boats/Barge/3DObjects/"},
      {2, "", "/boats/Barge/3DObjects/"},  {2, "/styles/Red/Red.style", "/styles/Red/"},
      {3, "", "/boats/Barge/"},
  };
  for (const Case& c : cases) {
    boat.VisualStyle = c.Style;
    std::string path;
    boat.GetResourcePath(&boat, c.Kind, path);
    EXPECT_EQ(path, c.Path) << c.Kind;
  }
}

TEST(Boat, RelaxationWeightsFollowTheFrameRateAndSpeed) {
  TBargeSetup s;
  TBargeWorld w(s);
  struct Case {
    float Rate;
    double Speed, W, W2;
  };
  // Each row fits W = Rate / (50 + 10 · Speed), capped at 0.5, and W2 = 2 · W with the same cap.
  // At 50 frames a second and 10 m/s that is 50 / 150 = 1/3, and 2/3 is cut to 0.5; at 100 and 45
  // m/s it is 100 / 500 = 0.2, and W2 is 0.4.
  const Case cases[] = {{50, 0, 0.5, 0.5}, {50, 10, 1.0 / 3, 0.5}, {10, 0, 0.2, 0.4}, {25, 0, 0.5, 0.5}, {100, 45, 0.2, 0.4}};
  for (const Case& c : cases) {
    w.Boat->SetMotion({c.Speed, 0, 0}, {0, 0, 0});
    // A copy, so the world's own frame data keep their rate. Rate and DT describe the same frame
    // and are changed together: 10 frames a second means 0.1 s.
    TSimInfo info = w.Info;
    info.Rate = c.Rate;
    info.DT = 1 / c.Rate;
    w.Boat->BeginPhysicsStep(info);
    EXPECT_NEAR(w.Boat->Relax(), c.W, 1e-6) << c.Rate << " " << c.Speed;
    EXPECT_NEAR(w.Boat->Relax2(), c.W2, 1e-6) << c.Rate << " " << c.Speed;
  }
}

TEST(Boat, APushAcceleratesAtMostTwoGAndToTwentyFiveMetresASecond) {
  TBargeSetup s;
  TBargeWorld w(s);
  w.Push->Push = {1e8, 0, 0};
  double prev = w.Boat->Velocity().x;
  // Two g over a frame of 0.02 s add at most 19.62 · 0.02 = 0.3924 m/s, so reaching 25 m/s takes
  // at least 64 frames; 100 leave time to run into the limit and stay there.
  for (int k = 0; k < 100; ++k) {
    w.Step();
    const double v = w.Boat->Velocity().x;
    EXPECT_LE(v - prev, 19.62 * 0.02 + 1e-5);
    EXPECT_LE(v, 25 + 1e-5);
    prev = v;
  }
  // The loop checks only upper bounds, which a boat at rest would meet as well; this shows that
  // the limit was really reached.
  EXPECT_NEAR(prev, 25, 1e-5);
}

TEST(Boat, FrozenDegreesKeepTheirValues) {
  TBargeSetup s;
  s.Z0 = 0.2f;  // too shallow: it would sink if it could
  s.Rx0 = 0.1f;
  TBargeWorld w(s);
  const double z = w.Boat->Position().z;
  // Clears heave and roll and leaves the other four degrees free: 63 − 4 − 8 = 51.
  w.Boat->SetFreedoms(63 & ~bfZ & ~bfRoll);
  w.Run(2);
  EXPECT_DOUBLE_EQ(w.Boat->Position().z, z);
  EXPECT_NEAR(w.Boat->Rx(), 0.1, 1e-6);
  // A frozen degree must not gather speed either, or the boat would jump off with it once the bit
  // is set again.
  EXPECT_EQ(w.Boat->Velocity().z, 0);
}

TEST(Boat, PitchIsClampedAndHeadingWrapsWithoutAJump) {
  TBargeSetup s;
  TBargeWorld w(s);
  // Out of the water: nothing damps the turn.
  delete w.Hull;
  w.Boat->SetFreedoms(bfHeading);
  // Close below π, so the wrap falls inside the run: at 1 rad/s each frame adds 0.02 rad, and the
  // eighth frame passes from 3.14 to 3.16, which has to appear as about −3.12.
  w.Boat->SetRz(3.0);
  w.Boat->PreSimulate();
  w.Boat->SetMotion({0, 0, 0}, {0, 0, 1});
  double prev = w.Boat->Rz();
  bool wrapped = false;
  for (int k = 0; k < 40; ++k) {
    w.Step();
    double d = w.Boat->Rz() - prev;
    // On the frame of the wrap the plain difference is 0.02 − 2π, about −6.26; adding a full turn
    // gives back the true step, which has to be 0.02 like the others.
    if (d < -kPi) {
      d += 2 * kPi;
      wrapped = true;
    }
    EXPECT_NEAR(d, 0.02, 1e-6);
    EXPECT_GE(w.Boat->Rz(), -kPi);
    EXPECT_LT(w.Boat->Rz(), kPi);
    prev = w.Boat->Rz();
  }
  EXPECT_TRUE(wrapped);
  // 1 rad is about 57°, so the value read back is the limit of 30°, 0.5236 rad, without a
  // simulation step in between.
  w.Boat->SetRy(1.0);
  EXPECT_NEAR(w.Boat->Ry(), 0.5236, 1e-6);
}

TEST(Boat, InertiaGivenAboutTheCentreOfGravityIsFlooredWithAReport) {
  TBargeSetup s;
  // The small heel gives the roll something to integrate, so the floored inertia is used in the
  // division.
  s.Rx0 = 0.05f;
  TBargeWorld w(s);
  // The inertia about the centre of gravity instead of the keel: less
  // than m·KG² about the origin.
  w.Parts->SetInertia({1000, 1000, 1000});
  w.Run(5);
  EXPECT_TRUE(w.Boat->InertiaFloored());
  EXPECT_FALSE(w.Boat->Warning().empty());
  EXPECT_GT(w.Boat->InertiaCG().x, 0);
  EXPECT_TRUE(std::isfinite(w.Boat->Rx()));
  EXPECT_LE(std::fabs(w.Boat->Rates().x), 3.0);
}

TEST(Boat, ABoatWithoutMassDoesNotAccelerate) {
  TBoat* boat = new TBoat(nullptr);
  auto* parts = new TBoatFrames(boat);
  // With no mass, the push of 500 N would give an infinite acceleration if the force were divided
  // by it.
  parts->SetMass(0);
  parts->SetParent(boat);
  auto* push = new TPushPart(boat);
  push->Push = {500, 0, 0};
  push->SetParent(parts);
  TExtScene scene(nullptr);
  scene.SetPhysicsEnabled(true);
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  // The scene is already running when the list adds the boat, so the boat has to start its own
  // simulation on joining.
  scene.StartSimulationTree(info);
  TBoatList list;
  list.AddBoat(&scene, boat, 0, 0, 0);
  for (int k = 0; k < 10; ++k) {
    info.Time += info.DT;
    scene.PreSimulateTree();
    scene.SimulateTree(info);
  }
  EXPECT_EQ(boat->Velocity().x, 0);
  EXPECT_TRUE(std::isfinite(boat->Position().x));
}

TEST(Boat, ACapsizedBoatIsPutUprightAfterFifteenSeconds) {
  TBargeSetup s;
  TBargeWorld w(s);
  // With every degree frozen no force can turn the boat, so a change of roll can come only from
  // the capsize recovery.
  w.Boat->SetFreedoms(0);
  // 1.6 rad is about 92°, just past lying on her side.
  w.Boat->SetRx(1.6);
  w.Boat->PreSimulate();
  // The two runs enclose the limit: still capsized after 14 s, upright after 16 s.
  w.Run(14);
  EXPECT_NEAR(w.Boat->Rx(), 1.6, 1e-9);
  w.Run(2);
  EXPECT_NEAR(w.Boat->Rx(), 0, 1e-9);
}

TEST(Boat, TheIdleMaximumStartsAtZeroAndTheSteeringRangeIsTheRudders) {
  TBoatFrames parts(nullptr);
  // Called by hand because these parts do not come from a boat file. There is no rudder among
  // them, so the steering range shrinks to 0 to 0 and is not reversed.
  parts.Loaded();
  EXPECT_EQ(parts.IdleAbsController().Max(), 0);
  EXPECT_EQ(parts.SteeringController().Min(), 0);
  EXPECT_EQ(parts.SteeringController().Max(), 0);
  EXPECT_FALSE(parts.SteeringController().Reverse());
}

// ---------------------------------------------------------------- sounds

namespace {

// Remembers the path it was made for, which shows the file the boat picked, and ignores volume,
// frequency and position.
struct TFakeSound final : IBoatSound {
  explicit TFakeSound(std::string File) : File(std::move(File)) {}
  void Play() override { IsPlaying = true, ++Plays; }
  void Stop() override { IsPlaying = false; }
  bool Playing() override { return IsPlaying; }
  void SetVolume(int32_t) override {}
  void SetFrequency(int32_t) override {}
  void SetPosition(const TCoord3DDbl&) override {}
  std::string File;
  bool IsPlaying = false;
  int Plays = 0;
};

// Plays the session's part for a local boat and keeps the sound events in the order they were
// sent.
struct TEvents final : IBoatClient {
  std::vector<uint8_t> Sent;
  void SendSoundEvent(uint8_t Event) override { Sent.push_back(Event); }
};

}  // namespace

TEST(Boat, SoundsComeFromTheSoundFolderAndMissingFilesAreSilent) {
  // This factory makes a sound for whatever path it is given, so the null wind and collision
  // sounds below are due to the missing files and not to the factory.
  SetBoatSoundFactory([](TDirectSound*, const std::string& File, bool, float) {
    return std::make_unique<TFakeSound>(File);
  });
  std::string dir;
  KvCreateTempDir("boat_sounds", dir);
  // The folder on disk is spelled "sounds" while GetResourcePath says "Sounds", and the sound must
  // be found all the same, under the spelling on disk.
  ForceDirectories(dir + "sounds");
  std::ofstream(dir + "sounds/HORN.wav") << "RIFF";
  // Only its address is used, as a device that is not null; the factory above ignores the pointer.
  static char device;
  TBoat boat(nullptr);
  boat.Folder = dir;
  boat.SetDirectSound(reinterpret_cast<TDirectSound*>(&device));
  ASSERT_NE(boat.HornSound(), nullptr);
  EXPECT_EQ(static_cast<TFakeSound*>(boat.HornSound())->File, dir + "sounds/HORN.wav");
  EXPECT_EQ(boat.WindSound(), nullptr);
  EXPECT_EQ(boat.CollisionSound(), nullptr);
  // The horn event goes out for a local boat only.
  TEvents events;
  boat.SetLocalPlayer(&events, "Me", 1);
  boat.HornOn();
  // The horn is already on, so the second call sends nothing: the list below holds one on and one
  // off event.
  boat.HornOn();
  EXPECT_EQ(boat.SoundFlags(), 2);
  boat.HornOff();
  EXPECT_EQ(events.Sent, (std::vector<uint8_t>{seHornOn, seHornOff}));
  boat.SetRemotePlayer("Other", 2);
  boat.HornOn();
  EXPECT_EQ(events.Sent.size(), 2u);
  // Collision without a sound still reports the event when local.
  boat.SetLocalPlayer(&events, "Me", 1);
  boat.PlayCollisionSound();
  EXPECT_EQ(events.Sent.back(), seCollision);
  // Losing the device frees the sounds, so a pointer taken from HornSound() earlier is no longer
  // valid.
  boat.SetDirectSound(nullptr);
  EXPECT_EQ(boat.HornSound(), nullptr);
  // The factory is global; left in place, it would hand fake sounds to the tests that follow.
  SetBoatSoundFactory(nullptr);
}

// ---------------------------------------------------------------- instruments

namespace {
// Keeps the last reading of each kind that the tests compare. The readings start at −1, which none
// of them expects, so one that is never delivered fails its check.
struct TPanel final : IBoatInstrumentPanel {
  bool Positions = false;
  float Depth = -1, Log = -1, Heading = -1, GPSSpeed = -1, GPSCourse = -1;
  TCoord3D Vector1{};
  int Updates = 0;
  void SetDepth(float D, float) override { Depth = D; }
  void SetLogSpeed(float S, float) override { Log = S; }
  void SetHeading(float H, float) override { Heading = H; }
  void SetWind(const TCoord3D&, float) override {}
  void SetApparentWind(const TCoord3D&, float) override {}
  void SetAirPressure(float) override {}
  void SetTemperature(float) override {}
  bool GPSPositionMode() override { return Positions; }
  void SetGPSScenePosition(const TCoord3DDbl&) override {}
  void SetGPSGeoPosition(const kvlib::SGeoCoord3D&) override {}
  void SetGPSSpeed(float S) override { GPSSpeed = S; }
  void SetGPSCourse(float C) override { GPSCourse = C; }
  void SetVector(int32_t Index, const TCoord3D& V, float) override {
    if (Index == 1) Vector1 = V;
  }
  void SetChartTime(const TCoord3D&, float) override {}
  void SetChartBoatPosition(const TCoord3DDbl&) override {}
  void UpdateFromBoat() override { ++Updates; }
};
}  // namespace

TEST(Boat, TheUsersBoatFeedsItsInstrumentsEveryFrame) {
  TBargeSetup s;
  s.Damping = 0;
  s.AirDrag = false;
  TBargeWorld w(s);
  TPanel panel;
  w.Boat->SetInstrumentPanel(&panel);
  // Placed before the motion is set, because under an environment scene this call restarts the
  // simulation.
  w.Boat->SetPositionAndHeading(0, 0, 0.5);
  // 3 m/s exactly along the heading of 0.5 rad, about (2.63, 1.44) in the world. With no sideways
  // speed the course over ground equals the heading, which the GPS check relies on.
  w.Boat->SetMotion({3 * std::cos(0.5), 3 * std::sin(0.5), 0}, {0, 0, 0});
  w.Run(0.2);
  // 0.2 s are ten frames of 0.02 s, with one update each.
  EXPECT_EQ(panel.Updates, 10);
  // No scenery: 25 m of water.
  EXPECT_EQ(panel.Depth, 25);
  EXPECT_NEAR(panel.Log, w.Boat->BoatVelocity().x, 1e-4);
  EXPECT_NEAR(panel.Vector1.y, w.Boat->BoatVelocity().y, 1e-4);
  EXPECT_NEAR(panel.Heading, w.Boat->Rz(), 1e-6);
  EXPECT_NEAR(panel.GPSSpeed, std::hypot(w.Boat->Velocity().x, w.Boat->Velocity().y), 1e-4);
  EXPECT_NEAR(panel.GPSCourse, w.Boat->Rz(), 1e-6);
  // The boat holds a bare pointer to the panel, a local that is destroyed before the world, so it
  // is taken back before the test ends.
  w.Boat->SetInstrumentPanel(nullptr);
  w.Run(0.1);
  EXPECT_EQ(panel.Updates, 10);
}

namespace {
// A flat sea floor 14 m below the still water, with a magnetic variation.
class TFloorScenery final : public TD3DFrame, public ISceneryLink {
 public:
  TFloorScenery() : TD3DFrame(nullptr) {}
  ~TFloorScenery() override { DestroyTree(); }
  bool FindGridTriangle(double, double, int32_t&, double&, double&) override { return false; }
  int32_t GridRowLength() override { return 0; }
  int32_t GridNodeCount() override { return 0; }
  float GetHeight(double, double) override { return -14; }
  float GetMeanDepth() override { return 14; }
  void CalcAttenuation(std::vector<uint8_t>& Map, float, float, float) override { Map.clear(); }
  void CalcWindShelter(std::vector<float>& Table, float, float) override { Table.clear(); }
  void SetViewDistance(float) override {}
  float WaterLevel() override { return 0; }
  float AirPressure() override { return 101325; }
  int32_t TimeZone() override { return 16; }
  float MgnVariation() const override { return 0.05f; }
  kvlib::SGeoCoord3D GeoOrigin() override { return {1.0, 0.1, 0}; }
  std::string WaterTextureFile() override { return ""; }
};
}  // namespace

TEST(Boat, OverASceneryTheCompassGetsTheMagneticVariationAndTheSounderTheDepth) {
  TBargeSetup s;
  TBargeWorld w(s);
  auto* scenery = new TFloorScenery;
  scenery->SetParent(&w.Scene);
  TPanel panel;
  w.Boat->SetInstrumentPanel(&panel);
  w.Boat->SetPositionAndHeading(0, 0, 0.5);
  w.Run(0.1);
  // Without a recognised scenery the sounder would show the 25 m of open water and the compass no
  // variation, so the checks below would mean nothing.
  ASSERT_EQ(w.Scene.Scenery(), scenery);
  // The variation is added to the heading: 0.5 + 0.05 = 0.55 rad.
  EXPECT_NEAR(panel.Heading, w.Boat->Rz() + 0.05, 1e-6);
  EXPECT_NEAR(panel.Depth, 14, 0.2);
  w.Boat->SetInstrumentPanel(nullptr);
  // Detached before it is deleted, so the scene, which lives on until the end of the test, keeps
  // no pointer to it.
  scenery->SetParent(nullptr);
  delete scenery;
}

TEST(BoatFrames, WithoutAMastTheMastheadIsTheTopOfTheBoxAndTheWindFollowsTheMotion) {
  TBargeSetup s;
  s.Damping = 0;
  s.AirDrag = false;
  TBargeWorld w(s);
  // Only surge is free, so the boat keeps her height, trim and heading and the wind she feels
  // comes from her forward speed alone.
  w.Boat->SetFreedoms(bfX);
  w.Boat->SetMotion({3, 0, 0}, {0, 0, 0});
  w.Run(3);
  // The hull box's top, 2 m above the keel.
  TD3DMatrixDbl m;
  w.Parts->GetWorldMatrix(m);
  EXPECT_NEAR(w.Parts->MastheadPos().z - m._43, 2, 1e-6);
  const double v = w.Boat->Velocity().x;
  EXPECT_NEAR(w.Parts->ApparentWind().x, -v, 0.02);
  EXPECT_NEAR(w.Parts->ApparentWind().y, 0, 1e-4);
  // Smoothed: after 150 passes it has reached the relative wind.
  EXPECT_NEAR(w.Parts->RelativeWind().x, -v, 0.05);
  // The relative wind points straight aft, where the angle may come out as π or −π depending on
  // the sign of a tiny y; hence the absolute value.
  EXPECT_NEAR(std::fabs(w.Parts->RelativeWindAngle()), kPi, 1e-3);
}

TEST(BoatFrames, TheContainersStateIsTenBytesFollowedByTheHulls) {
  TBargeSetup s;
  TBargeWorld sender(s), receiver(s);
  sender.Boat->SetMotion({4, 0, 0}, {0, 0, 0});
  sender.Run(1);
  uint8_t buffer[32] = {};
  TNetWriteCursor out{buffer, buffer + sizeof buffer};
  uint32_t flags = 0;
  sender.Parts->WriteNetState(out, flags, 1);
  // Ten bytes for the container and four for its hull.
  EXPECT_EQ(out.Pos - buffer, 10 + 4);
  // The reader is given all 32 bytes, so stopping at 14 shows that it takes exactly what the
  // writer wrote and not whatever is there.
  TNetReadCursor in{buffer, buffer + sizeof buffer};
  receiver.Parts->ReadNetState(in, {1, 2, 0});
  EXPECT_EQ(in.Pos - buffer, 14);
  EXPECT_NEAR(receiver.Parts->RelativeWind().x, sender.Parts->RelativeWind().x,
              std::fabs(sender.Parts->RelativeWind().x) / 256);
  // A buffer too short for the container's share moves nothing.
  TNetWriteCursor tight{buffer, buffer + 9};
  sender.Parts->WriteNetState(tight, flags, 1);
  EXPECT_EQ(tight.Pos, buffer);
}
