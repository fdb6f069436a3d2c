// The default keelboat under sail on a flat sea in a constant wind: steady
// beam reaches with their force balance, close-hauled and luffing, a tack
// and a gybe, eased sheets, the booms and sails of a replayed run, the
// flapping sound, the wind the sails of another boat induce, the wake
// track a boat lays and the wind its wake takes from the sails behind it,
// her polar against real keelboats, her drawn spars, her crew sitting out
// and her spinnaker on a broad reach.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boat/elliptic_beams.h"
#include "boat/hulls.h"
#include "boat/interpolators.h"
#include "boat/keels.h"
#include "boat/replay_testing.h"
#include "boat/ropes.h"
#include "boat/sail_interaction.h"
#include "boat/sailing_testing.h"
#include "boat/sheet_trim.h"
#include "boat/spinnaker_poles.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/matrices.h"
#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "foundation/number_packing.h"

using sailing_testing::TKeelboatWorld;
using sailing_testing::SailCourse;
using sailing_testing::TCourse;

namespace {

constexpr double kPi = std::numbers::pi;

// The force of one sail in the container's axes and its moment about the
// boat's x axis through the container origin.
void SailLoad(TAeroFoil& Sail, TBoatFrames& Parts, TCoord3DDbl& Force, double& HeelMoment) {
  TD3DMatrixDbl sw, pi;
  Sail.GetWorldMatrix(sw);
  Parts.GetInverseWorldMatrix(pi);
  const double* f = Sail.LastForce().Wrench;
  TCoord3DDbl world, local, at, atLocal;
  Multiply3(world, TCoord3DDbl{f[0], f[1], f[2]}, sw);
  Multiply3(local, world, pi);
  Multiply4Fast(at, Sail.FoilPoints()[0], sw);
  Multiply4Fast(atLocal, at, pi);
  Force = local;
  HeelMoment = atLocal.y * local.z - atLocal.z * local.y;
}

struct TReach {
  double Speed, Heel, Leeway, Drive, Side, Heeling;
  // Residuals of the steady state: mass × acceleration along x and y, roll
  // inertia × roll acceleration.
  double ResidualX, ResidualY, ResidualRoll;
};

// A beam reach at the given wind, heading held, measured after it settles.
TReach BeamReach(float Wind) {
  TKeelboatWorld w(Wind, kPi / 2);
  w.HoldHeading = true;
  w.HelmGain = -1;
  // Trimmed as a sailor trims, then cleated for the steady state.
  w.SailorTrims = true;
  w.GatherWay(20);
  w.Run(50);
  w.SailorTrims = false;
  w.Run(20);
  TReach r{};
  const TCoord3DDbl v0 = w.Boat->BoatVelocity();
  const double rx0 = w.Heel();
  w.Run(1);
  const TCoord3DDbl v1 = w.Boat->BoatVelocity();
  const double rx1 = w.Heel();
  const double rate0 = w.Boat->Rates().x;
  w.Run(1);
  const double rate1 = w.Boat->Rates().x;
  const TCoord3DDbl v2 = w.Boat->BoatVelocity();
  r.Speed = v2.x;
  r.Heel = w.Heel();
  r.Leeway = std::atan2(v2.y, v2.x);
  TCoord3DDbl fm, fj;
  double mm = 0, mj = 0;
  SailLoad(*w.Main, *w.Parts, fm, mm);
  SailLoad(*w.Jib, *w.Parts, fj, mj);
  r.Drive = fm.x + fj.x;
  r.Side = fm.y + fj.y;
  r.Heeling = mm + mj;
  const double m = w.Parts->GetTotalMass();
  r.ResidualX = m * (v2.x - v0.x) / 2;
  r.ResidualY = m * (v2.y - v0.y) / 2;
  r.ResidualRoll = w.Boat->InertiaCG().x * (rate1 - rate0) / 1;
  (void)v1, (void)rx0, (void)rx1;
  return r;
}

}  // namespace

TEST(Keelboat, BeamReachesSettleHeelingAndDriftingToLeewardWithTheForcesInBalance) {
  const TReach light = BeamReach(5), fresh = BeamReach(8);
  for (const TReach& r : {light, fresh}) {
    // The wind comes from port: the boat heels and drifts to starboard, at
    // the 4-7 kn of a small keelboat's beam reach in 10-16 kn of wind (ORC
    // velocity predictions), under 1.3 times her hull speed of 3.1 m/s, and
    // heeled less than close-hauled (under 20°).
    EXPECT_GT(r.Speed, 4.0 * 1852 / 3600);
    EXPECT_LT(r.Speed, 1.3 * 3.06);
    EXPECT_GT(r.Heel, 0.005);
    EXPECT_LT(r.Heel, 20 * kPi / 180);
    EXPECT_LT(r.Leeway, 0);
    EXPECT_GT(r.Drive, 0);
    EXPECT_LT(r.Side, 0);
    // Steady: what the sails give, the water and the hull take.
    EXPECT_LT(std::fabs(r.ResidualX), 0.03 * r.Drive);
    EXPECT_LT(std::fabs(r.ResidualY), 0.03 * std::fabs(r.Side));
    EXPECT_LT(std::fabs(r.ResidualRoll), 0.03 * std::fabs(r.Heeling));
  }
  EXPECT_GT(fresh.Heel, light.Heel);
  EXPECT_GT(fresh.Speed, light.Speed);
}

// With the sheets in she sails close-hauled at 45° to the true wind; pinched
// to 20° she makes less good to windward (a keelboat's sails cannot draw
// at the apparent 12-15° that leaves them: best made good near 40° true,
// ORC velocity predictions of small keelboats), and at 10° the sails luff.
TEST(Keelboat, SailsCloseHauledAt45DegreesAndStopsWhenPointedTooHigh) {
  auto closeHauled = [](double TrueWindAngle, double& Speed, double& MadeGood) {
    TKeelboatWorld w(6, TrueWindAngle);
    w.HoldHeading = true;
    w.HelmGain = -1;
    TrimMainsheet(*w.Parts, -10);
    TrimJibSheet(*w.Parts, -10);
    w.Run(2);
    TrimJibSheet(*w.Parts, -10);
    w.Run(88);
    Speed = w.Speed();
    const TCoord3DDbl v = w.Boat->Velocity();
    MadeGood = v.x * std::cos(TrueWindAngle) + v.y * std::sin(TrueWindAngle);
    return w.Main->Luff;
  };
  double speed45 = 0, vmg45 = 0, speed20 = 0, vmg20 = 0, speedHigh = 0, vmgHigh = 0;
  const float luff45 = closeHauled(kPi / 4, speed45, vmg45);
  closeHauled(20 * kPi / 180, speed20, vmg20);
  const float luffHigh = closeHauled(10 * kPi / 180, speedHigh, vmgHigh);
  // 6 m/s (12 kn): 4.5-6 kn close-hauled for a 6-7 m keelboat.
  EXPECT_GT(speed45, 4.5 * 1852 / 3600);
  EXPECT_LT(speed45, 6.5 * 1852 / 3600);
  EXPECT_GT(vmg45, 0.6 * speed45);
  // The main draws, backwinded a little at its luff by the jib.
  EXPECT_LT(luff45, 0.4f);
  EXPECT_LT(vmg20, vmg45);
  EXPECT_GT(luffHigh, 0.1f);
  EXPECT_LT(speedHigh, 0.5 * speed45);
}

TEST(Keelboat, TacksAndGybesWithTheRudderHeldOver) {
  for (bool gybe : {false, true}) {
    TKeelboatWorld w(6, gybe ? 0.65 * kPi : 0.3 * kPi);
    w.HoldHeading = true;
    w.HelmGain = -1;
    // The sailor trims as she sails, through the tack and the gybe too.
    w.SailorTrims = true;
    TrimMainsheet(*w.Parts, gybe ? 10 : -10);
    TrimJibSheet(*w.Parts, gybe ? 10 : -10);
    w.GatherWay(20);
    w.Run(20);
    const double mainBefore = w.MainBoom(), jibBefore = w.JibBoom();
    ASSERT_GT(w.Speed(), 0.5) << gybe;
    // Through the wind: the bow turns towards it for a tack, away for a gybe,
    // to the same angle off the wind on the other side: the wind from 0.3π
    // puts her from 0 to 0.6π through it; from 0.65π it puts her from 0
    // through dead downwind (−0.35π) to −0.7π.
    w.Heading = gybe ? (0.65 - 1.35) * kPi : 0.3 * kPi * 2;
    double worstHeel = 0;
    for (int i = 0; i < 60 * 50; ++i) {
      w.Step();
      worstHeel = std::max(worstHeel, std::fabs(w.Heel()));
      ASSERT_TRUE(std::isfinite(w.Speed()) && std::isfinite(w.MainBoom()) && std::isfinite(w.JibBoom())) << i;
    }
    EXPECT_LT(worstHeel, kPi / 2) << gybe;
    EXPECT_LT(w.MainBoom() * mainBefore, 0) << gybe;
    EXPECT_LT(w.JibBoom() * jibBefore, 0) << gybe;
    // Sailing on at her old angle off the wind on the new side: a 6-7 m
    // keelboat makes 4.5-6 kn close-hauled and reaching in 12 kn of wind
    // (as the polar above), so 4 kn is a floor well inside it; one left
    // head to wind makes under 1 kn.
    EXPECT_GT(w.Speed(), 4.0 * 1852 / 3600) << gybe;
  }
}

TEST(Keelboat, EasedSheetsLuffTheSailsAndTheBoatSlows) {
  TKeelboatWorld w(6, kPi / 2);
  w.HoldHeading = true;
  w.HelmGain = -1;
  w.Run(60);
  const double trimmed = w.Speed();
  TrimMainsheet(*w.Parts, 10);
  TrimJibSheet(*w.Parts, 10);
  w.Run(60);
  EXPECT_GT(w.Main->Luff, 0.1f);
  EXPECT_LT(w.Speed(), 0.5 * trimmed);
}


TEST(Keelboat, RigStateBytesRoundTripAndARemoteRigFollows) {
  TKeelboatWorld local(6, kPi / 2), remote(6, kPi / 2);
  local.Run(20);
  uint8_t buffer[256]{};
  TNetWriteCursor out{buffer, buffer + sizeof buffer};
  uint32_t flags = 0;
  local.Parts->WriteNetState(out, flags, local.Info.Time);
  // The container's 10 bytes, then the main sail's 4 and its boom's 2, the
  // masthead vane's 1, the jib's 4 and the jib boom's 2; the hull's bytes
  // follow.
  EXPECT_EQ(flags & 0x1E0u, 0x20u | 0x80u | 0x40u | 0x100u) << std::hex << flags;
  ASSERT_GE(out.Pos - buffer, 23);
  EXPECT_EQ(buffer[10], 255);
  EXPECT_EQ(buffer[17], 255);
  remote.Boat->SetSimMode(smRemote);
  remote.Main->SetHoist(0);
  TNetReadCursor in{buffer, out.Pos};
  TNetReceiveInfo info;
  info.Flags = flags, info.TimeStamp = local.Info.Time, info.EndTime = remote.Info.Time + 1;
  remote.Parts->ReadNetState(in, info);
  EXPECT_EQ(in.Pos, out.Pos);
  EXPECT_EQ(remote.Main->Side, local.Main->Side);
  EXPECT_EQ(remote.Jib->Side, local.Jib->Side);
  EXPECT_NEAR(remote.Main->ApparentWindSpeed, local.Main->ApparentWindSpeed, 0.02);
  TBoom* boom = remote.Parts->Mast()->Boom();
  EXPECT_NEAR(boom->RzRate, AngleRate(static_cast<float>(boom->Rz()), static_cast<float>(local.MainBoom())), 1e-3);
  // The remote boom swings towards the sender's and the sail rises.
  const double before = std::fabs(boom->Rz() - local.MainBoom());
  for (int i = 0; i < 10; ++i) remote.Step();
  EXPECT_LT(std::fabs(boom->Rz() - local.MainBoom()), before);
  EXPECT_GT(remote.Main->Hoist, 0);
}

// Switches the world's keelboat to replay the recorder's channels; answers
// the simulated time of sample 0.
double ReplayIn(TKeelboatWorld& W, replay_testing::TChannelRecorder& Recorder) {
  W.List.RemoveBoat(W.Boat);
  W.Boat->SetParent(nullptr);
  Recorder.Play(*W.Boat, 0);
  W.List.AddBoat(&W.Scene, W.Boat, 0, 0, 0);
  return ReplayStartSimTime(Recorder.Channels.Channels[0], &W.Scene);
}

TEST(Keelboat, ReplayedBoomsFollowTheirChannelsWithinTheirLimitsAndSetTheSailsSides) {
  TKeelboatWorld w(6, kPi / 2);
  replay_testing::TChannelRecorder rec(0, 1.0f);
  // The main boom (±1.4 rad) and the jib's virtual boom (±1.3 rad); the
  // last samples lie beyond the limits.
  rec.AddChannel(rcMainBoom, {0.5f, -0.8f, 2.0f});
  rec.AddChannel(rcBoom, {-0.3f, 0.4f, -2.0f});
  const double start = ReplayIn(w, rec);
  TBoom* main = w.Parts->Mast()->Boom();
  TBoom* jib = w.Parts->JibBoom();
  ASSERT_EQ(main->ReplayTrack().GetPointCount(), 3);
  ASSERT_EQ(jib->ReplayTrack().GetPointCount(), 3);
  struct {
    double T, MainRz, JibRz;
    uint8_t MainSide, JibSide;
  } cases[] = {{0, 0.5, -0.3, 1, 0}, {1, -0.8, 0.4, 0, 1}, {2, 1.4, -1.3, 1, 0}, {5, 1.4, -1.3, 1, 0}};
  for (const auto& c : cases) {
    w.Info.Time = start + c.T - w.Info.DT;
    w.Step();
    EXPECT_NEAR(w.MainBoom(), c.MainRz, 1e-4) << c.T;
    EXPECT_NEAR(w.JibBoom(), c.JibRz, 1e-4) << c.T;
    EXPECT_EQ(w.Main->Side, c.MainSide) << c.T;
    EXPECT_EQ(w.Jib->Side, c.JibSide) << c.T;
  }
  // Between the samples the boom passes through the recorded angles.
  w.Info.Time = start + 0.5 - w.Info.DT;
  w.Step();
  EXPECT_LT(w.MainBoom(), 0.5);
  EXPECT_GT(w.MainBoom(), -0.8);
  EXPECT_TRUE(rec.Channels.Reports.empty());
}

// No force runs in replay mode: a replayed sail luffs from the wind at a
// third of the mast's height, when it runs along the cloth.
TEST(Keelboat, AReplayedSailLuffsWhenTheWindRunsAlongIt) {
  struct {
    const char* what;
    double WindFrom;
    bool Luffs;
  } cases[] = {{"head to wind", 0, true}, {"wind on the beam", kPi / 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TKeelboatWorld w(6, c.WindFrom);
    replay_testing::TChannelRecorder rec(0, 1.0f);
    rec.AddChannel(rcMainBoom, {0, 0});
    rec.AddChannel(rcBoom, {0, 0});
    const double start = ReplayIn(w, rec);
    w.Info.Time = start;
    w.Run(3);
    // The boat stands still: the apparent wind is the true one up there.
    EXPECT_GT(w.Main->ApparentWindSpeed, 4);
    EXPECT_LT(w.Main->ApparentWindSpeed, 9);
    for (TSail* sail : {static_cast<TSail*>(w.Main), static_cast<TSail*>(w.Jib)}) {
      EXPECT_EQ(sail->Luffing, c.Luffs) << sail->Name();
      if (c.Luffs)
        EXPECT_GT(sail->Luff, 0.9f) << sail->Name();
      else
        EXPECT_LT(sail->Luff, 0.01f) << sail->Name();
      EXPECT_EQ(sail->LastForce().Wrench[0], 0) << "no force in replay mode";
    }
  }
}

namespace {

struct TFlapSound final : IBoatSound {
  explicit TFlapSound(std::string File) : File(std::move(File)) {}
  void Play() override { IsPlaying = true; }
  void Stop() override { IsPlaying = false; }
  bool Playing() override { return IsPlaying; }
  void SetVolume(int32_t V) override { Volume = V; }
  void SetFrequency(int32_t F) override { Frequency = F; }
  void SetPosition(const TCoord3DDbl&) override {}
  std::string File;
  bool IsPlaying = false;
  int32_t Volume = 1, Frequency = 0;
};

// A sailing boat with the flapping sound of her own Sounds folder, played
// by fakes.
struct TSoundedKeelboat {
  TSoundedKeelboat(float Wind, double WindFrom, bool Battens, const std::string& File = sailing_testing::kKeelboatFile)
      : World(Wind, WindFrom, false, File) {
    SetBoatSoundFactory([](TDirectSound*, const std::string& File, bool, float) {
      return std::make_unique<TFlapSound>(File);
    });
    Folder = World.Boat->Folder;
    World.Main->SailBattens = Battens;
    static char device;
    World.Boat->SetDirectSound(reinterpret_cast<TDirectSound*>(&device));
  }
  ~TSoundedKeelboat() {
    World.Boat->SetDirectSound(nullptr);
    SetBoatSoundFactory(nullptr);
  }
  TFlapSound* Sound() const { return static_cast<TFlapSound*>(World.Main->FlapSound()); }
  TKeelboatWorld World;
  std::string Folder;
};

}  // namespace

// The sound's loudness rises with the apparent wind and the luffing; its
// pitch with the wind and as the luffing eases.
TEST(Keelboat, TheMainSailFlapsAudiblyWhileItLuffsAndFallsSilentWhenItFills) {
  struct {
    const char* what;
    float Wind;
    bool Battens;
    bool Plays;
  } cases[] = {{"head to wind at 4 m/s", 4, false, true},
               {"head to wind at 8 m/s", 8, false, true},
               {"a battened sail head to wind", 8, true, false}};
  int32_t volume4 = 0, volume8 = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSoundedKeelboat k(c.Wind, 0, c.Battens);
    ASSERT_NE(k.Sound(), nullptr);
    EXPECT_EQ(k.Sound()->File, k.Folder + "Sounds/klapperen.wav");
    k.World.Run(3);
    TMainSail& main = *k.World.Main;
    EXPECT_EQ(k.Sound()->Playing(), c.Plays);
    EXPECT_EQ(main.Luffing, c.Plays);
    if (!c.Plays) {
      EXPECT_EQ(k.Sound()->Volume, 1) << "never set";
      continue;
    }
    ASSERT_GT(main.Luff, 0.1f);
    const double v = main.ApparentWindSpeed;
    EXPECT_NEAR(k.Sound()->Frequency, v * 500 + 6000 + (1 - main.Luff) * 20000, 1);
    EXPECT_LE(k.Sound()->Volume, 0);
    EXPECT_GE(k.Sound()->Volume, -10000);
    (c.Wind < 5 ? volume4 : volume8) = k.Sound()->Volume;
    // Off the wind with the sheets in the sail fills and the sound stops.
    k.World.SetWind(c.Wind, kPi / 2);
    TrimMainsheet(*k.World.Parts, -10);
    k.World.Run(10);
    EXPECT_FALSE(main.Luffing);
    EXPECT_FALSE(k.Sound()->Playing());
  }
  EXPECT_GT(volume8, volume4) << "louder in the stronger wind";
}

// Every shipped sailing boat's sails flap audibly: each sail finds the
// flapping sound in her own Sounds folder.
TEST(SailingBoats, EachSailOfEveryShippedSailingBoatHasItsFlappingSound) {
  for (const char* boat : {"Kittiwake", "Petrel", "Shearwater", "Puffin"}) {
    SCOPED_TRACE(boat);
    const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/" + boat + "/" + boat + ".shp";
    TSoundedKeelboat k(4, 0, false, file);
    ASSERT_NE(k.Sound(), nullptr);
    EXPECT_EQ(k.Sound()->File, k.Folder + "Sounds/klapperen.wav");
    if (k.World.Jib) {
      ASSERT_NE(k.World.Jib->FlapSound(), nullptr);
      EXPECT_EQ(static_cast<TFlapSound*>(k.World.Jib->FlapSound())->File, k.Folder + "Sounds/klapperen.wav");
    }
  }
}

// Going about, the old leeward fore-sail sheet is let go and runs out
// through its block as the sail crosses: its sound ticks, once every few
// centimetres of sheet; the sheet cleated on the new side is still.
TEST(SailingBoats, ALetGoForeSheetTicksThroughItsBlockAsTheSailCrosses) {
  for (const char* boat : {"Kittiwake", "Shearwater"}) {
    SCOPED_TRACE(boat);
    const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/" + boat + "/" + boat + ".shp";
    TKeelboatWorld w(5, 45 * kPi / 180, false, file);
    w.HoldHeading = true;
    w.SailorTrims = true;
    TrimMainsheet(*w.Parts, -10);
    TrimJibSheet(*w.Parts, -10);
    w.GatherWay(20);
    TSheet* sheets[] = {w.Parts->ForeSheetP(), w.Parts->ForeSheetS()};
    int before[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(sheets[i], nullptr);
      ASSERT_EQ(sheets[i]->Sounds()->Count(), 1);
      before[i] = static_cast<TRopeSound*>(sheets[i]->Sounds()->Items(0))->Ticks;
    }
    // The wind from the other bow, as after a tack.
    w.SetWind(5, -45 * kPi / 180);
    w.Run(15);
    int ticked = 0;
    for (int i = 0; i < 2; ++i) ticked += static_cast<TRopeSound*>(sheets[i]->Sounds()->Items(0))->Ticks - before[i];
    EXPECT_GT(ticked, 10) << "no sheet ran through its block";
  }
}

// Another boat's sails induce a wind at the boat: a sail without other
// sails of its own set takes it once in every force pass (the force passes
// use the wind of the frame before).
TEST(Keelboat, TheWindInducedByAnotherBoatsSailsCountsOncePerSail) {
  for (bool mainUp : {true, false}) {
    SCOPED_TRACE(mainUp ? "the main sail alone" : "the jib alone");
    TKeelboatWorld w(6, kPi / 2);
    TSail* set = mainUp ? static_cast<TSail*>(w.Main) : static_cast<TSail*>(w.Jib);
    (mainUp ? static_cast<TSail*>(w.Jib) : static_cast<TSail*>(w.Main))->SetHoist(0);
    TBoat* other = TBoat::CreateFromFile(nullptr, sailing_testing::kKeelboatFile);
    static_cast<TSail*>(other->Parts()->MainSail())->SetHoist(1);
    static_cast<TSail*>(other->Parts()->JibSail())->SetHoist(1);
    // To leeward.
    w.List.AddBoat(&w.Scene, other, 0, -25, 0);
    w.Run(5);
    const TCoord2D induced = w.Parts->InducedWind();
    w.Step();
    ASSERT_GT(std::fabs(other->Parts()->TotalCirculation()), 1.0);
    ASSERT_GT(std::hypot(induced.x, induced.y), 1e-3);
    EXPECT_FLOAT_EQ(set->WindOffset.x, induced.x);
    EXPECT_FLOAT_EQ(set->WindOffset.y, induced.y);
  }
}

namespace {

// Two keelboats held still (no freedom) in a beam wind of 6 m/s blowing
// towards −y: the own boat at the origin, the other at (X, Y).
struct TTwoBoats {
  TTwoBoats(double X, double Y) : W(6, kPi / 2) {
    Other = TBoat::CreateFromFile(nullptr, sailing_testing::kKeelboatFile);
    static_cast<TMainSail*>(Other->Parts()->MainSail())->SetShape(0.5f);
    static_cast<TSail*>(Other->Parts()->MainSail())->SetHoist(1);
    static_cast<TSail*>(Other->Parts()->JibSail())->SetHoist(1);
    W.List.AddBoat(&W.Scene, Other, X, Y, 0);
    W.Boat->SetFreedoms(0);
    Other->SetFreedoms(0);
  }
  // The wind Other's wake takes from the own main sail, and the wind at
  // the sail's reference point.
  void Shade(TCoord2D& Shade, double& Wind) {
    Shade = {0, 0};
    WakeShade(*Other, W.Boat->Position(), *W.Main, Shade);
    const TCoord3DDbl& at = W.Main->FoilPointsWorld()[0];
    const TCoord3D wind = W.Scene.GetWindVector(at, W.Info.Time);
    Wind = std::hypot(wind.x, wind.y);
  }
  TKeelboatWorld W;
  TBoat* Other = nullptr;
};

}  // namespace

TEST(Keelboat, LaysAWakeTrackThatTheWindCarriesDownwindUpTo22MastLengths) {
  TKeelboatWorld w(6, kPi / 2);
  w.HoldHeading = true;
  const double L = w.Parts->Mast()->Height();
  ASSERT_GT(L, 1);
  w.Step();
  ASSERT_EQ(w.Boat->GetWakePointCount(), 2);
  int32_t grown = 0;
  for (int second = 0; second < 60; ++second) {
    w.Run(1);
    const int32_t n = w.Boat->GetWakePointCount();
    grown = std::max(grown, n);
    // Point 0 rides with the sails; the rest lie downwind, farther along
    // the track one after another (point 1 may be the one just laid at
    // point 0), and the track ends near 22 mast lengths.
    ASSERT_GE(n, 2);
    const TWakePoint& head = w.Boat->GetWakePoint(0);
    EXPECT_NEAR(head.Position.x, w.Boat->Position().x, 3);
    EXPECT_NEAR(head.Position.y, w.Boat->Position().y, 3);
    EXPECT_FLOAT_EQ(head.Distance, 0);
    for (int32_t i = 1; i < n; ++i) {
      const TWakePoint& p = w.Boat->GetWakePoint(i);
      const TWakePoint& prev = w.Boat->GetWakePoint(i - 1);
      if (i == 1) {
        EXPECT_GE(p.Distance, prev.Distance);
        EXPECT_LE(p.Position.y, head.Position.y);
      } else {
        EXPECT_GT(p.Distance, prev.Distance) << "point " << i;
        EXPECT_LT(p.Position.y, head.Position.y) << "point " << i;
      }
      EXPECT_GT(p.Width, 0.5f);
      EXPECT_GT(p.Height, 2.0f);
    }
    if (n > 2) {
      EXPECT_LE(w.Boat->GetWakePoint(n - 2).Distance, 22 * L + 0.5) << "at " << second << " s";
    }
  }
  // 60 s of wind carry the air about 360 m: the track reached its full
  // length, a point every 1.1 mast lengths.
  EXPECT_GE(grown, 15);
  EXPECT_LE(grown, 23);
  EXPECT_GT(w.Boat->GetWakePoint(w.Boat->GetWakePointCount() - 1).Distance, 20 * L);
}

TEST(Keelboat, ASailInAnotherBoatsWakeLosesAtMostAllItsWindAndOneOutOfItLosesNone) {
  struct TCase {
    const char* Name;
    double X, Y;
    // Lost share of the wind: at least, at most.
    double Least, Most;
  } cases[] = {
      // Close behind the loss would exceed the wind itself: it is held at all of it.
      {"close behind", 0, 12, 1 - 1e-4, 1 + 1e-4},
      {"far behind", 0, 80, 0.2, 0.9},
      {"abeam of the wake", 60, 20, 0, 0},
      {"downwind of the own boat", 0, -30, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTwoBoats b(c.X, c.Y);
    b.W.Run(25);
    ASSERT_GT(b.Other->GetWakePointCount(), 5);
    TCoord2D shade{};
    double wind = 0;
    b.Shade(shade, wind);
    // Less than 6 m/s low over the water.
    ASSERT_GT(wind, 3);
    const double share = std::hypot(shade.x, shade.y) / wind;
    EXPECT_GE(share, c.Least);
    EXPECT_LE(share, c.Most);
    if (share > 0) {
      // The shade takes wind away: it points against the wind.
      EXPECT_GT(shade.y, 0);
    }
  }
}

TEST(Keelboat, TheWakeOfABoatCloseUpwindTakesTheWindOutOfTheSails) {
  double force[2] = {0, 0};
  for (int shaded = 0; shaded < 2; ++shaded) {
    TTwoBoats b(shaded ? 0 : 60, 12);
    b.W.Run(25);
    const double* f = b.W.Main->LastForce().Wrench;
    force[shaded] = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  }
  ASSERT_GT(force[0], 50);
  EXPECT_LT(force[1], 0.1 * force[0]);
}

TEST(Keelboat, MergedSilhouettesShrinkTheirBoundsByTheShareTheyCover) {
  struct TCase {
    const char* Name;
    TSilhouette A, B;
    // Expected width, height, centre x and z.
    float Width, Height;
    double CentreX, CentreZ;
  } cases[] = {
      {"the same rectangle", {{0, 0}, {2, 4}, {-1, 0, 2}}, {{0, 0}, {2, 4}, {-1, 0, 2}}, 2, 4, -1, 2},
      {"one inside the other", {{0, 0}, {4, 4}, {-2, 0, 2}}, {{1, 1}, {3, 3}, {-2, 0, 2}}, 4, 4, -2, 2},
      // Side by side: two of three squares covered.
      {"side by side", {{0, 0}, {1, 1}, {-0.5, 0, 0.5}}, {{2, 0}, {3, 1}, {-2.5, 0, 0.5}}, 2, 2.0f / 3, -1.5, 0.5},
      {"both empty", {{0, 0}, {0, 0}, {1, 0, 1}}, {{0, 0}, {0, 0}, {3, 0, 3}}, 0, 0, 2, 2},
  };
  // Seen across a wind towards −y: across is world x.
  const float S = -1, C = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSilhouette m = c.A;
    TBoat::MergeSilhouette(m, c.B, S, C);
    EXPECT_NEAR(m.Max.x - m.Min.x, c.Width, 1e-5);
    EXPECT_NEAR(m.Max.y - m.Min.y, c.Height, 1e-5);
    EXPECT_NEAR(m.Centre.x, c.CentreX, 1e-9);
    EXPECT_NEAR(m.Centre.z, c.CentreZ, 1e-9);
    EXPECT_NEAR((m.Min.x + m.Max.x) / 2, c.CentreX, 1e-5);
    EXPECT_NEAR((m.Min.y + m.Max.y) / 2, c.CentreZ, 1e-5);
  }
}

// ---------------------------------------------------------------- against real keelboats

namespace {

constexpr double kKnot = 1852.0 / 3600;
// Hull speed of her 6 m waterline: 1.34·√(LWL in ft) knots, the
// speed-length ratio where the bow wave's length equals the waterline
// (Marchaj, Sailing Theory and Practice; Gerr, Propeller Handbook).
const double kHullSpeed = 1.34 * std::sqrt(6 / 0.3048) * kKnot;

// Sets her off close-hauled from rest, both sheets hauled in and then
// trimmed as a sailor trims them, the heading held, and sails on for
// Seconds once she has gathered way.
void SailCloseHauled(TKeelboatWorld& W, double Seconds) {
  W.HoldHeading = true;
  W.SailorTrims = true;
  TrimMainsheet(*W.Parts, -10);
  TrimJibSheet(*W.Parts, -10);
  W.GatherWay(20);
  W.Run(Seconds);
}

}  // namespace

// In a dead calm with the sails up nothing drives her, whatever her trim:
// a body wholly under a level water surface gets only its buoyancy,
// straight up (Archimedes), so the ballast fin under a hull trimmed by the
// bow or the stern pushes her neither way.
TEST(Keelboat, InACalmSheLiesStillAtAnyTrim) {
  for (double trim : {0.0, 2.0, -2.0, 5.0, -5.0}) {
    TKeelboatWorld w(0, 0);
    w.Boat->SetRy(trim * kPi / 180);
    w.Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfPitch));
    w.Run(60);
    EXPECT_LT(std::hypot(w.Boat->Velocity().x, w.Boat->Velocity().y), 0.05) << trim << "°";
  }
  // Free to settle at her own trim.
  TKeelboatWorld w(0, 0);
  w.Run(60);
  EXPECT_LT(std::hypot(w.Boat->Velocity().x, w.Boat->Velocity().y), 0.05) << "her own trim";
}

// Her polar against the velocity predictions of 6-7 m one-design
// keelboats (ORC and US Sailing VPP certificates of the J/22, J/24 and
// Sonar, 1.4-1.8 t): close-hauled near 45° true at 3-6 kn, reaching at
// 3-7.5 kn, the best made good to windward at 38-45° true, and pinched to
// 20° she makes less good to windward than at 45°. One wind a case.
class KeelboatPolar : public testing::TestWithParam<int> {};

TEST_P(KeelboatPolar, IsThatOfASmallKeelboat) {
  struct TRange {
    double Twa, Low[3], High[3];  // knots at 3, 5 and 8 m/s
  } const table[] = {
      {30, {0, 0, 0}, {4.0, 5.2, 5.8}},        {40, {1.5, 3.0, 4.0}, {4.6, 5.8, 6.4}},
      {45, {2.0, 3.5, 4.5}, {4.8, 6.0, 6.6}},  {60, {2.5, 4.0, 5.0}, {5.3, 6.6, 7.2}},
      {90, {2.8, 4.3, 5.3}, {5.6, 7.0, 7.8}},  {120, {2.2, 4.0, 5.0}, {5.5, 7.0, 7.8}},
      {150, {1.5, 3.2, 4.5}, {4.6, 6.2, 7.5}},
  };
  const int k = GetParam();
  const float wind = std::array<float, 3>{3, 5, 8}[static_cast<size_t>(k)];
  double bestVmg = -1, bestAngle = 0, vmg45 = 0;
  for (const TRange& r : table) {
    const TCourse c = SailCourse(wind, r.Twa * kPi / 180);
    const double knots = c.Speed / kKnot;
    EXPECT_GE(knots, r.Low[k]) << wind << " m/s at " << r.Twa << "°";
    EXPECT_LE(knots, r.High[k]) << wind << " m/s at " << r.Twa << "°";
    if (c.MadeGood > bestVmg) bestVmg = c.MadeGood, bestAngle = r.Twa;
    if (r.Twa == 45) vmg45 = c.MadeGood;
  }
  EXPECT_GE(bestAngle, 35) << wind << " m/s";
  EXPECT_LE(bestAngle, 50) << wind << " m/s";
  const TCourse pinched = SailCourse(wind, 20 * kPi / 180);
  EXPECT_LT(pinched.MadeGood, vmg45) << wind << " m/s";
}

INSTANTIATE_TEST_SUITE_P(InTrueWinds3To8, KeelboatPolar, testing::Values(0, 1, 2));

// A ballasted displacement hull does not plane: in 12 m/s on a beam reach
// on flat water she stays under 1.3 times her hull speed (speed-length
// ratio 1.74; Marchaj).
TEST(Keelboat, ABeamReachInAStrongWindKeepsHerNearHullSpeed) {
  const TCourse c = SailCourse(12, kPi / 2);
  EXPECT_GT(c.Speed, 0.8 * kHullSpeed);
  EXPECT_LT(c.Speed, 1.3 * kHullSpeed);
}

// Close-hauled in 5 m/s (10 kn) a 6-7 m keelboat heels 8-15° (Larsson &
// Eliasson, Principles of Yacht Design: design heel for the beat near
// 15-20° in a fresh breeze), and let go from heel in a calm she rolls with
// a period of 2.5-3.5 s (roll periods of small keelboats: the natural
// period T = 2π·√(I/(Δ·g·GM)) with a radius of gyration near 40 % of the
// beam).
TEST(Keelboat, CloseHauledSheHeelsAndRollsAsAKeelboatOfHerSize) {
  const TCourse c = SailCourse(5, 45 * kPi / 180);
  EXPECT_GT(c.Heel, 6 * kPi / 180);
  EXPECT_LT(c.Heel, 20 * kPi / 180);
  // Roll decay in a calm: the time between the first and the third upward
  // crossings of her mean heel is two periods.
  TKeelboatWorld w(0, 0);
  w.Run(20);
  const double rest = w.Heel();
  w.Boat->SetRx(rest + 10 * kPi / 180);
  double last = w.Heel() - rest, firstUp = -1, period = 0;
  int ups = 0;
  for (int i = 0; i < 20 * 50 && ups < 3; ++i) {
    w.Step();
    const double h = w.Heel() - rest;
    if (last < 0 && h >= 0) {
      ++ups;
      if (ups == 1) firstUp = w.Info.Time;
      if (ups == 3) period = (w.Info.Time - firstUp) / 2;
    }
    last = h;
  }
  ASSERT_EQ(ups, 3);
  EXPECT_GT(period, 2.5);
  EXPECT_LT(period, 3.5);
}

// The keel's trailing vortices turn the water behind it against her
// leeway, so her rudder blade, helm amidships, meets a smaller angle of
// attack than the keel: about half of it (Larsson & Eliasson, Principles
// of Yacht Design: the rudder works in the keel's downwash). The keel,
// leading, meets the whole leeway; going astern the two change places.
TEST(KeelboatRudder, BehindHerKeelTheBladeMeetsLessThanHerLeewayAndAsternTheKeelDoes) {
  TKeelboatWorld w(5, 45 * kPi / 180);
  SailCloseHauled(w, 40);
  // Helm amidships with her heading held fast, so that no turn adds to the
  // blade's flow.
  w.HoldHeading = false;
  w.Parts->SetSteering(0);
  w.GatherWay(2);
  auto* keel = static_cast<THydroFoil*>(w.Boat->FindComponent("KittiwakeKeel"));
  ASSERT_NE(keel, nullptr);
  TRudderFoil* blade = w.Parts->GetRudder(0)->Foil();
  auto wash = [](THydroFoil& Foil) {
    TD3DMatrixDbl m, inv;
    Foil.GetWorldMatrix(m);
    Foil.GetInverseWorldMatrix(inv);
    return Foil.WashFromFoilsAhead(m, inv);
  };
  const double leeway = std::fabs(keel->LastFoilForce().Alpha1);
  EXPECT_GT(leeway, 0.5 * kPi / 180);
  const double bladeAngle = std::fabs(blade->LastFoilForce().Alpha1);
  EXPECT_GT(bladeAngle, 0.3 * leeway);
  EXPECT_LT(bladeAngle, 0.8 * leeway);
  EXPECT_EQ(wash(*keel).y, 0);
  EXPECT_NE(wash(*blade).y, 0);

  // Astern in a calm, drifting: now the blade leads.
  TKeelboatWorld astern(0, 0);
  astern.Boat->SetMotion({-1.5, 0.1, 0}, {0, 0, 0});
  astern.Run(0.5);
  auto* keelAstern = static_cast<THydroFoil*>(astern.Boat->FindComponent("KittiwakeKeel"));
  EXPECT_NE(wash(*keelAstern).y, 0);
  EXPECT_EQ(wash(*astern.Parts->GetRudder(0)->Foil()).y, 0);
}

// A sailing boat is balanced with a little weather helm: close-hauled with
// the helm let go she rounds up into the wind, never bears away (Larsson &
// Eliasson, Principles of Yacht Design: a few degrees of weather helm, the
// centre of effort placed a lead of 5-15 % of the waterline before the
// centre of lateral resistance; a catboat, her sail's centre far aft, is
// known for it). Each shipped sailing boat from her own file in 5 m/s, her
// crew aboard where she has one (the keelboat also without them), held
// at 45° to the true wind at her sailor's trim for 40 s, then let go for
// 20 s.
struct THelmCase {
  const char* File;
  bool Crew;
};

class SailingBoatHelm : public testing::TestWithParam<THelmCase> {};

TEST_P(SailingBoatHelm, WithTheHelmLetGoCloseHauledSheRoundsUp) {
  TKeelboatWorld w(5, 45 * kPi / 180,
                   {.Crew = GetParam().Crew, .File = std::string(KV_SOURCE_DIR) + "/content/boats/" + GetParam().File});
  SailCloseHauled(w, 40);
  w.HoldHeading = false;
  w.SailorTrims = false;
  w.Parts->SetSteering(0);
  w.Run(20);
  // The wind comes from +y: rounding up turns her towards it.
  const double turned = std::remainder(w.Boat->Rz() - w.Heading, 2 * kPi);
  EXPECT_GT(turned, 1 * kPi / 180) << GetParam().File;
}

INSTANTIATE_TEST_SUITE_P(EveryShippedSailingBoat, SailingBoatHelm,
                         testing::Values(THelmCase{"Kittiwake/Kittiwake.shp", false},
                                         THelmCase{"Kittiwake/Kittiwake.shp", true},
                                         THelmCase{"Petrel/Petrel.shp", true},
                                         THelmCase{"Shearwater/Shearwater.shp", true},
                                         THelmCase{"Puffin/Puffin.shp", true}));

// Sheeted hard in close-hauled, a sail set at a sound angle of attack
// stands full: the wind meets its luff along the cloth and the luff does
// not lift (sailors haul in "till it stops luffing"), and the rig's lift
// coefficient is that of soft sails drawing to windward, some 1.2-1.5
// (Marchaj, Aero-Hydrodynamics of Sailing; the rating offices' sail
// coefficients). Each shipped sailing boat from her own file in 5 m/s, her
// crew aboard, at 45° to the true wind with both sheets hauled home.
class SailingBoatSails : public testing::TestWithParam<const char*> {};

TEST_P(SailingBoatSails, HauledInCloseHauledTheyDrawWithoutLuffing) {
  TKeelboatWorld w(5, 45 * kPi / 180, {.Crew = true, .File = std::string(KV_SOURCE_DIR) + "/content/boats/" + GetParam()});
  SailCloseHauled(w, 40);
  w.SailorTrims = false;
  TrimMainsheet(*w.Parts, -10);
  TrimJibSheet(*w.Parts, -10);
  w.Run(20);
  double luff = 0, lift = 0, qa = 0;
  std::vector<TSail*> sails{w.Main};
  if (w.Jib) sails.push_back(w.Jib);
  for (int i = 0; i < 50; ++i) {
    w.Step();
    for (TSail* s : sails) {
      const TFoilForce& f = s->LastForce();
      luff = std::max(luff, double(s->Luff));
      // The force across the apparent wind at the sail's luff.
      lift += std::fabs(f.Wrench[0] * std::sin(f.Alpha1) + f.Wrench[1] * std::cos(f.Alpha1));
      qa += 0.5 * AirDensity * f.Speed * f.Speed * s->Area;
    }
  }
  EXPECT_LT(luff, 0.05) << "a luff still lifts";
  EXPECT_GT(lift / qa, 1.15);
  EXPECT_LT(lift / qa, 1.6);
}

INSTANTIATE_TEST_SUITE_P(EveryShippedSailingBoat, SailingBoatSails,
                         testing::Values("Kittiwake/Kittiwake.shp", "Petrel/Petrel.shp", "Shearwater/Shearwater.shp",
                                         "Puffin/Puffin.shp"));

// A keelboat tacks in 5-10 s and is at speed again within half a minute
// (seamanship practice; a 6-7 m keelboat loses a boat length or two in a
// tack). With her crew aboard, close-hauled at 45° to the true wind in
// 5 m/s at her sailor's trim, her helmsman brings her to 45° on the other
// bow and holds her there while the sheets are worked on the new side.
TEST(KeelboatCrew, SheTacksWithinTenSecondsAndIsAtSpeedAgainWithinHalfAMinute) {
  TKeelboatWorld w(5, 45 * kPi / 180, {.Crew = true});
  SailCloseHauled(w, 40);
  const double before = w.Speed(), jibBefore = w.JibBoom();
  w.Heading = kPi / 2;
  double settled = -1;
  for (int i = 1; i <= 30 * 50; ++i) {
    w.Step();
    const bool within = std::fabs(std::remainder(w.Boat->Rz() - w.Heading, 2 * kPi)) < 5 * kPi / 180;
    if (!within) settled = -1;
    else if (settled < 0) settled = i * 0.02;
  }
  EXPECT_GT(settled, 0);
  EXPECT_LT(settled, 10);
  EXPECT_GT(w.Speed(), 0.85 * before);
  EXPECT_LT(w.JibBoom() * jibBefore, 0) << "the jib drawing on the new side";
}

// Steered on a beam reach in 5 m/s (10 kn) true with her crew aboard she
// makes the 5-6.7 kn of 6-7 m keelboats there (ORC certificates: the J/70
// 6.6 kn at 90° in 10 kn, US Sailing VPP polars of the J/22 and J/24 some
// 5.5-6 kn).
TEST(KeelboatCrew, OnABeamReachIn5MetresASecondSheMakesASmallKeelboatsSpeed) {
  const TCourse c = SailCourse(5, kPi / 2, 70, 6, {.Crew = true});
  EXPECT_GT(c.Speed / kKnot, 5.0);
  EXPECT_LT(c.Speed / kKnot, 6.7);
}

// A sail that luffs gives drag and no drive: close-hauled with both sheets
// let fully out the sails stream like flags (Marchaj, Aero-hydrodynamics
// of Sailing: a luffing sail's lift vanishes).
TEST(Keelboat, WithBothSheetsLetFullyOutTheSailsGiveNoDrive) {
  TKeelboatWorld w(6, 45 * kPi / 180);
  TrimMainsheet(*w.Parts, 10);
  TrimJibSheet(*w.Parts, 10);
  // Held on her close-hauled heading (with no way on her the rudder could
  // not hold it).
  w.GatherWay(60);
  TCoord3DDbl fm, fj;
  double mm = 0, mj = 0;
  SailLoad(*w.Main, *w.Parts, fm, mm);
  SailLoad(*w.Jib, *w.Parts, fj, mj);
  EXPECT_LE(fm.x + fj.x, 0);
  EXPECT_LT(w.Speed(), 0.1);
}

// ---------------------------------------------------------------- her rig, crew and spinnaker

namespace {

// The extent of a frame's drawn mesh along each of its axes, m; zero
// without one.
TCoord3DDbl DrawnExtent(TD3DObject& Look) {
  TD3DVisual* visual = Look.Visual();
  ID3DMesh* mesh = visual ? visual->Mesh() : nullptr;
  TD3DMeshLOD* lod = mesh && mesh->GetLODCount() > 0 ? mesh->GetLOD(0) : nullptr;
  if (!lod || lod->Vertices.empty() || lod->Faces.empty()) return {0, 0, 0};
  TCoord3DDbl lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (const TD3DMeshVertex& v : lod->Vertices) {
    lo = {std::min(lo.x, double(v.Position.x)), std::min(lo.y, double(v.Position.y)),
          std::min(lo.z, double(v.Position.z))};
    hi = {std::max(hi.x, double(v.Position.x)), std::max(hi.y, double(v.Position.y)),
          std::max(hi.z, double(v.Position.z))};
  }
  return {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
}

// The look a spar wears: its own beam unless hidden, else the mesh of its
// first 3D-object child.
TD3DObject* SparLook(TEllipticBeam& Spar) {
  for (int32_t i = 0; i < Spar.GetFrameCount(); ++i)
    if (auto* look = DynamicCast<TD3DObject>(Spar.GetFrame(i))) return look;
  return nullptr;
}

}  // namespace

// Every spar a sailor sees is drawn, along its own length: the mast, the
// boom and the spreader bar carry the rig's places and drag as hidden
// beams, so each wears a round mesh of its size; the tiller and the
// spinnaker pole draw their own beams.
TEST(Keelboat, EverySparOfHerRigIsDrawnAlongItsLength) {
  TKeelboatWorld w(0, 0);
  TMast* mast = w.Parts->Mast();
  ASSERT_NE(mast, nullptr);
  ASSERT_GE(mast->GetSpreaderCount(), 1);
  struct TCase {
    const char* Name;
    TEllipticBeam* Spar;
    double Length;
    int Axis;  // 0 x, 1 y, 2 z of the spar's frame
  } const cases[] = {
      {"mast", mast, mast->Height(), 2},
      {"boom", mast->Boom(), mast->Boom()->TopZ(), 0},
      {"spreader", mast->GetSpreader(0), mast->GetSpreader(0)->TopZ() - mast->GetSpreader(0)->BottomZ(), 1},
  };
  for (const TCase& c : cases) {
    ASSERT_NE(c.Spar, nullptr) << c.Name;
    if (!c.Spar->IsHidden()) continue;
    TD3DObject* look = SparLook(*c.Spar);
    ASSERT_NE(look, nullptr) << "the hidden " << c.Name << " has no look of its own";
    const TCoord3DDbl e = DrawnExtent(*look);
    const double along = c.Axis == 0 ? e.x : c.Axis == 1 ? e.y : e.z;
    EXPECT_NEAR(along, c.Length, 0.05 * c.Length) << c.Name;
    // A spar is slender: its section under a fifth of a metre.
    for (int a = 0; a < 3; ++a)
      if (a != c.Axis) EXPECT_LT(a == 0 ? e.x : a == 1 ? e.y : e.z, 0.2) << c.Name << " axis " << a;
  }
  TEllipticBeam* pole = mast->SpinnakerPole();
  ASSERT_NE(pole, nullptr) << "she carries a spinnaker pole";
  EXPECT_FALSE(pole->IsHidden());
}

// Her crew of two comes aboard from her boat file: the helmsman within
// reach of the tiller's end, the hand forward of him. Seated, each one's
// eyes are some 0.8 m over the seat (sitting eye height of adults,
// Pheasant, Bodyspace: 0.74-0.84 m), and sitting out each leans out over
// the side he sits on.
TEST(KeelboatCrew, TwoSailAboardFromHerBoatFileAndLeanOutOverTheSideTheySitOn) {
  TKeelboatWorld w(0, 0, {.Crew = true});
  ASSERT_TRUE(w.Parts->HasCrew());
  TCrew& crew = *w.Parts->Crew();
  ASSERT_EQ(crew.GetMemberCount(), 2);
  // The tiller's end: the rudder stock plus the tiller's length forward.
  const double tillerEnd = -3.05 + 1.1;
  TCrewMember& helm = *crew.GetMember(0);
  EXPECT_NEAR(helm.Position().x, tillerEnd, 0.5);
  EXPECT_GT(crew.GetMember(1)->Position().x, helm.Position().x + 0.5);
  for (int32_t i = 0; i < 2; ++i) {
    TCrewMember& m = *crew.GetMember(i);
    EXPECT_GT(m.Mass(), 60) << i;
    m.SetHikePos(0);
    EXPECT_NEAR(m.Posture(), 0.5, 1e-6) << i << ": the centre line sits him upright";
    const TD3DMatrixDbl& head = m.Part(bpHead).MemberMatrix;
    const TD3DMatrixDbl& pelvis = m.Part(bpRoot).MemberMatrix;
    const TBodyPart& h = m.Part(bpHead);
    TCoord3DDbl eye;
    Multiply4Fast(eye, h.Centre, head);
    EXPECT_GT(eye.z, 0.7) << i;
    EXPECT_LT(eye.z, 0.95) << i;
    EXPECT_NEAR(eye.y, 0, 0.02) << i;
    for (const float side : {1.0f, -1.0f}) {
      m.SetHikePos(side * m.HikeMax());
      TCoord3DDbl out;
      Multiply4Fast(out, h.Centre, head);
      // The pelvis out on that side, the head farther out still.
      EXPECT_GT(side * pelvis._42, 0.4) << i << " side " << side;
      EXPECT_GT(side * out.y, side * pelvis._42 + 0.05) << i << " side " << side;
    }
  }
}

namespace {

// The half-breadth of her drawn hull at its sheer near the station x
// (container axes), m.
double SheerHalfBreadth(TBoatFrames& Parts, double X) {
  THull* hull = Parts.GetHull(0);
  double half = 0;
  for (int32_t i = 0; hull && i < hull->GetFrameCount(); ++i) {
    auto* look = DynamicCast<TD3DObject>(hull->GetFrame(i));
    TD3DVisual* visual = look ? look->Visual() : nullptr;
    ID3DMesh* mesh = visual ? visual->Mesh() : nullptr;
    TD3DMeshLOD* lod = mesh && mesh->GetLODCount() > 0 ? mesh->GetLOD(0) : nullptr;
    if (!lod) continue;
    // Her sheer rises towards the bow: its height at this station.
    double top = -1e9;
    for (const TD3DMeshVertex& v : lod->Vertices)
      if (std::fabs(v.Position.x - X) < 0.1) top = std::max(top, double(v.Position.z));
    for (const TD3DMeshVertex& v : lod->Vertices)
      if (std::fabs(v.Position.x - X) < 0.1 && v.Position.z > top - 0.01)
        half = std::max(half, std::fabs(double(v.Position.y)));
  }
  return half;
}

}  // namespace

// The automatic hiking takes each member's hiking position for the arm of
// his weight: anywhere between sitting out to port and to starboard, the
// offset of his centre of gravity from the centre line is his hiking
// position in metres. Out at the end of his range he sits on her deck's
// edge, his pelvis over the deck within a quarter of a metre of the
// sheer, his weight 1.0-1.2 m out on her 2.4 m beam (half the beam less
// half a sitting hip breadth of 0.36 m, and the lean of his body over the
// side; Pheasant & Haslegrave, Bodyspace).
TEST(KeelboatCrew, EachMembersHikingPositionIsTheArmOfHisWeightInMetres) {
  TKeelboatWorld w(0, 0, {.Crew = true});
  TCrew& crew = *w.Parts->Crew();
  ASSERT_EQ(crew.GetMemberCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TCrewMember& m = *crew.GetMember(i);
    EXPECT_GE(m.HikeMax(), 1.0);
    EXPECT_LE(m.HikeMax(), 1.2);
    EXPECT_FLOAT_EQ(m.HikeMin(), -m.HikeMax());
    for (const double share : {-1.0, -0.6, -0.3, 0.0, 0.3, 0.6, 1.0}) {
      const float pos = static_cast<float>(share * m.HikeMax());
      m.SetHikePos(pos);
      m.CalcForces(w.Info);
      EXPECT_NEAR(m.CG().y, pos, 0.03) << "at " << pos << " m";
    }
    const double sheer = SheerHalfBreadth(*w.Parts, m.Position().x);
    ASSERT_GT(sheer, 0.8);
    for (const float side : {1.0f, -1.0f}) {
      m.SetHikePos(side * m.HikeMax());
      const double pelvis = side * m.Part(bpRoot).MemberMatrix._42;
      EXPECT_LT(pelvis, sheer) << "side " << side;
      EXPECT_GT(pelvis, sheer - 0.25) << "side " << side;
    }
  }
}

// With her crew aboard she heels as a small keelboat does: close-hauled in
// a moderate 5 m/s (10 kn) by 6-20° (6-7 m keelboats heel some 8-15° there
// with their crew sitting out, and roll in 2.5-3.5 s), near the 15-20°
// design heel of a beat in a fresh 8 m/s (Larsson & Eliasson, Principles
// of Yacht Design); on a beam reach less than close-hauled in the same
// wind; always to leeward. Her crew holds her at a keelboat's working heel
// of 10° (Sailing World, "Heel for Speed": keelboats 10-30°, dinghies
// flat): where she heels past it without them their weight takes at least
// 2° off (two sailors of 75-80 kg a metre out right her by some 1.6 kN·m,
// against her 13-15 kN·m a radian) and leaves her no flatter than it; where
// she heels less they sit on the centre line and her heel is hers.
struct TCrewedCourse {
  double Twa;
  float Wind;
  double Low, High;  // heel, degrees
};

class KeelboatCrewHeel : public testing::TestWithParam<TCrewedCourse> {};

TEST_P(KeelboatCrewHeel, IsThatOfASmallKeelboatWithHerCrewHoldingHerAtHerWorkingHeel) {
  const TCrewedCourse& c = GetParam();
  const TCourse crewed = SailCourse(c.Wind, c.Twa * kPi / 180, 70, 6, {.Crew = true});
  const TCourse alone = SailCourse(c.Wind, c.Twa * kPi / 180, 70, 6);
  const double heel = crewed.Heel * 180 / kPi, without = alone.Heel * 180 / kPi;
  const double working = crewed.WorkingHeel * 180 / kPi;
  EXPECT_GT(heel, c.Low) << c.Wind << " m/s at " << c.Twa << "°";
  EXPECT_LT(heel, c.High) << c.Wind << " m/s at " << c.Twa << "°";
  if (without > working + 3) {
    EXPECT_LT(heel, without - 2) << c.Wind << " m/s at " << c.Twa << "°, " << without << "° without her crew";
    EXPECT_GT(heel, working - 1.5) << c.Wind << " m/s at " << c.Twa << "°, " << without << "° without her crew";
  } else if (without < working - 1.5) {
    EXPECT_NEAR(heel, without, 1) << c.Wind << " m/s at " << c.Twa << "°";
  }
}

INSTANTIATE_TEST_SUITE_P(CloseHauledAndOnABeamReachIn5And8MetresASecond, KeelboatCrewHeel,
                         testing::Values(TCrewedCourse{45, 5, 6, 20}, TCrewedCourse{45, 8, 10, 22},
                                         TCrewedCourse{90, 5, 0.5, 10}, TCrewedCourse{90, 8, 2, 15}));

// Her working heel is her own, not a class she falls into: 16 kg (1 % of
// her mass) moved from her hull into her ballast keel makes her a little
// stiffer, and her heel with her crew aboard, close-hauled and on a reach
// in 5 m/s, moves by less than a degree (it went from 5.5° to 10.1° when
// her keels' share of her mass decided how her crew sailed her).
TEST(KeelboatCrew, HerHeelBarelyMovesForOnePerCentOfHerMassMovedIntoHerKeel) {
  for (const double twa : {45.0, 90.0}) {
    SCOPED_TRACE(twa);
    double heel[2] = {0, 0};
    for (int moved = 0; moved < 2; ++moved) {
      heel[moved] = SailCourse(5, twa * kPi / 180, 70, 6, {.Crew = true}, [&](TBoat& Boat) {
                      if (!moved) return;
                      TBoatFrames& parts = *Boat.Parts();
                      ASSERT_GT(parts.GetKeelCount(), 0);
                      TKeel& keel = *parts.GetKeel(0);
                      parts.SetMass(parts.Mass() - 16);
                      keel.SetMass(keel.Mass() + 16);
                    }).Heel;
    }
    EXPECT_NEAR(heel[1] * 180 / kPi, heel[0] * 180 / kPi, 1.0);
    EXPECT_LE(heel[1], heel[0] + 0.1 * kPi / 180) << "the ballast made her tender";
  }
}

// Close-hauled in a fresh breeze, heeling past her working heel, the crew
// sits out to windward by themselves and their weight rights her: she
// heels less than with the same crew kept on the centre line (Larsson &
// Eliasson, Principles of Yacht Design: the crew's weight to windward
// counts in the righting moment at working heel), and still heels to
// leeward.
TEST(KeelboatCrew, CloseHauledTheCrewSitsOutToWindwardAndHerHeelEases) {
  auto heel = [](bool Hiking) {
    TKeelboatWorld w(8, 45 * kPi / 180, {.Crew = true});
    if (!Hiking) w.Parts->Crew()->SetAutomatic(false);
    SailCloseHauled(w, 50);
    double sum = 0, out = 0;
    for (int i = 0; i < 5; ++i) {
      w.Run(1);
      sum += w.Heel() / 5;
      out += w.Parts->Crew()->GetMember(1)->HikePos() / 5;
    }
    return std::pair{sum, out};
  };
  const auto [sitting, centred] = heel(false);
  const auto [hiking, out] = heel(true);
  // The wind comes from +y: she heels to −y (positive Rx), the crew sits
  // out on +y (a positive hiking position).
  EXPECT_NEAR(centred, 0, 1e-6);
  EXPECT_GT(out, 0.5);
  EXPECT_LT(hiking, sitting - 1.0 * kPi / 180) << "hiking " << hiking * 180 / kPi << "°, sitting "
                                               << sitting * 180 / kPi << "°";
  EXPECT_GT(hiking, 2 * kPi / 180);
}

// In a gentle breeze, short of her working heel, her crew sit as a
// keelboat's crew sits: the helmsman to windward beside the tiller, the
// hand forward of him to leeward, giving her heel; from the helmsman's
// eyes the line ahead passes clear of the hand's head and shoulders (half
// a shoulder breadth, some 0.23 m, and a head's, 0.08 m; Pheasant &
// Haslegrave, Bodyspace), so that his view looks past him and not into
// the back of his head.
TEST(KeelboatCrew, ShortOfHerWorkingHeelTheHelmsmanSitsToWindwardAndSeesPastTheHand) {
  TKeelboatWorld w(4, 45 * kPi / 180, {.Crew = true});
  SailCloseHauled(w, 50);
  ASSERT_LT(w.Heel(), w.Parts->WorkingHeel());
  TCrewMember& helm = *w.Parts->Crew()->GetMember(0);
  TCrewMember& hand = *w.Parts->Crew()->GetMember(1);
  // The wind comes from +y.
  EXPECT_GT(helm.HikePos(), 0.15) << "the helmsman sits to windward";
  EXPECT_LT(hand.HikePos(), -0.15) << "the hand sits to leeward";
  auto head = [](TCrewMember& M) {
    TCoord3DDbl p;
    Multiply4Fast(p, M.Part(bpHead).Centre, M.Part(bpHead).MemberMatrix);
    return p.y + M.Position().y;
  };
  EXPECT_GT(std::fabs(head(helm) - head(hand)), 0.23 + 0.08) << "the hand sits in the helmsman's line of sight";
  // Their weights all but balance: she heels as she would with them on
  // the centre line, within half a degree (80 kg against 75 kg).
  const double arm = helm.Mass() * helm.HikePos() + hand.Mass() * hand.HikePos();
  EXPECT_LT(std::fabs(arm), 10) << arm << " kg·m";
}

// The spinnaker set on a broad reach: the situation's key raises it and
// the pole goes out to windward, and the fore-sail hands (the jib keys)
// cleat and trim its working sheet on the clew; trimmed, the sheet holds
// the sail to the wind and it drives her forward.
TEST(KeelboatSpinnaker, OnABroadReachItIsSetAndTrimmedWithTheForeSailKeysAndDrives) {
  TKeelboatWorld w(5, 150 * kPi / 180, {.Spinnaker = true});
  ASSERT_NE(w.Spinnaker, nullptr);
  w.HoldHeading = true;
  TrimMainsheet(*w.Parts, 10);
  w.GatherWay(5);
  EXPECT_FLOAT_EQ(w.Spinnaker->Hoist, 1);
  EXPECT_TRUE(w.Spinnaker->GetVisible());
  ASSERT_NE(w.Spinnaker->Pole(), nullptr);
  // The wind comes from +y: the pole goes out on that side.
  EXPECT_EQ(w.Spinnaker->Pole()->PoleSide, 1);
  TSheet* sheet = SpinnakerWorkingSheet(*w.Parts);
  ASSERT_EQ(sheet, w.Parts->SpinSheetP()) << "the sheet on the clew, away from the pole";
  EXPECT_EQ(sheet->PullState(), psReleased) << "the rig lets both sheets run as the pole goes out";
  EXPECT_FLOAT_EQ(TrimJibSheet(*w.Parts, -1), -1);
  EXPECT_EQ(sheet->PullState(), psCleated);
  EXPECT_EQ(w.Parts->SpinSheetS()->PullState(), psReleased) << "the guy on the pole's end runs free";
  // Cleated once, the sheet would let the sail luff as she gathers way and
  // her apparent wind draws forward: the hands keep trimming it.
  w.SailorTrims = true;
  w.GatherWay(35);
  TCoord3DDbl f;
  double m = 0;
  SailLoad(*w.Spinnaker, *w.Parts, f, m);
  EXPECT_GT(sheet->Tension(), 0) << "the sheet holds the sail";
  EXPECT_GT(f.x, 20) << "the spinnaker drives her (N)";
}

// Set as the run starts, the spinnaker's pole goes out to windward, square
// to the wind she feels (its end and the clew either side of the air's
// direction by half the sail's swing), whichever quarter the wind comes
// over: the rig reads the wind of the first step, not the still air it
// knew before the run.
TEST(KeelboatSpinnaker, SetAsTheRunStartsItsPoleGoesOutToWindwardSquareToTheWind) {
  struct TCase {
    const char* Name;
    double WindFrom;
    uint8_t Side;
  } const cases[] = {{"over the port quarter", 150 * kPi / 180, 1}, {"over the starboard quarter", -150 * kPi / 180, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKeelboatWorld w(5, c.WindFrom, {.Spinnaker = true});
    w.Run(1);
    TSpinnakerPole* pole = w.Spinnaker->Pole();
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->PoleSide, c.Side);
    // At rest she feels the true wind: the air moves towards WindFrom + π.
    const double air = std::remainder(c.WindFrom + kPi, 2 * kPi);
    const double half = w.Spinnaker->SwingAngle / 2;
    EXPECT_NEAR(pole->Rz(), c.Side == 1 ? air + half : air - half, 2 * kPi / 180);
  }
}

namespace {

// Her boat file with the named objects (each with all it holds) taken
// out, written with a copy of her meshes into a folder of its own.
std::string KeelboatFileWithout(const std::vector<std::string>& Names) {
  std::string folder;
  KvCreateTempDir("keelboat_without", folder);
  const std::string from = sailing_testing::kKeelboatFile.substr(0, sailing_testing::kKeelboatFile.rfind('/') + 1);
  std::filesystem::copy(from + "3DObjects", folder + "3DObjects", std::filesystem::copy_options::recursive);
  std::ifstream in(sailing_testing::kKeelboatFile);
  std::ofstream out(folder + "Kittiwake.shp");
  std::string line, skipTo;
  while (std::getline(in, line)) {
    if (!skipTo.empty()) {
      if (line.substr(0, line.find_last_not_of('\r') + 1) == skipTo) skipTo.clear();
      continue;
    }
    const size_t indent = line.find_first_not_of(' ');
    for (const std::string& n : Names)
      if (indent != std::string::npos && line.compare(indent, 7 + n.size() + 1, "object " + n + ":") == 0)
        skipTo = std::string(indent, ' ') + "end";
    if (skipTo.empty()) out << line << '\n';
  }
  return folder + "Kittiwake.shp";
}

}  // namespace

// Bagged on deck with its pole stowed along the centre line, the
// spinnaker and its rig take nothing from her: on a beam reach she keeps
// the speed she makes with neither in her boat file, in a light wind and
// in a strong one. In the strong one the sailor's trims step the jib
// sheet in a cycle of about 12 s and her heel swings with it by a degree
// or so either way, so both runs are measured over a whole cycle once
// they have settled into it.
TEST(KeelboatSpinnaker, StowedItChangesNothingOnABeamReach) {
  ASSERT_NE(TKeelboatWorld(0, 0).Parts->SpinnakerSail(), nullptr) << "her boat file carries a spinnaker";
  const std::string without = KeelboatFileWithout({"KittiwakeSpinnakerPole", "KittiwakeSpinSheetP", "KittiwakeSpinSheetS"});
  for (const float wind : {5.0f, 12.0f}) {
    const TCourse stowed = SailCourse(wind, kPi / 2, 80, 12);
    const TCourse none = SailCourse(wind, kPi / 2, 80, 12, {.File = without});
    EXPECT_NEAR(stowed.Speed, none.Speed, 0.02 * none.Speed) << wind << " m/s";
    EXPECT_NEAR(stowed.Heel, none.Heel, 0.5 * kPi / 180) << wind << " m/s";
  }
}

// On a broad reach she runs faster under spinnaker and main than under
// main and jib. Downwind the sails drive more by their drag the farther
// off the wind she sails, so the drive grows with the area set: the
// spinnaker (about 23 m², set from its pole to windward of the main's
// shade) and main against main and jib (about 22 m²) give her about a
// third more drive, and at her 4-5 kn, a speed-length ratio under 1, a
// displacement hull's resistance is still mostly friction and rises about
// as v² (Marchaj, Sailing Theory and Practice; Larsson & Eliasson's
// resistance curves), so her speed gains 15-35 %; and under her hull
// speed.
TEST(KeelboatSpinnaker, OnABroadReachSheRunsFasterUnderSpinnakerThanUnderMainAndJib) {
  const double twa = 150 * kPi / 180;
  const TCourse plain = SailCourse(5, twa);
  TKeelboatWorld w(5, twa, {.Spinnaker = true});
  w.HoldHeading = true;
  w.SailorTrims = true;
  TrimMainsheet(*w.Parts, 10);
  w.GatherWay(5);
  TrimJibSheet(*w.Parts, -1);
  w.GatherWay(15);
  w.Run(50);
  double speed = 0;
  for (int i = 0; i < 6; ++i) {
    w.Run(1);
    speed += w.Speed() / 6;
  }
  EXPECT_GT(speed, 1.15 * plain.Speed) << speed << " m/s against " << plain.Speed;
  EXPECT_LT(speed, 1.35 * plain.Speed) << speed << " m/s against " << plain.Speed;
  EXPECT_LT(speed, kHullSpeed);
}

