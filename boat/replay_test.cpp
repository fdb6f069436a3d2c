// A boat in replay mode placed from recorded channels: positions through
// WGS84 and angles, at sample times and between them, early and late in
// simulated time, and channels with repeated times or bad samples.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boat_testing.h"
#include "boat/replay_testing.h"

using namespace boat_testing;
using namespace replay_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

constexpr double kPi = std::numbers::pi;

// A turning circle of 60 m at 6 m/s, rolling and pitching a little.
TScriptedState Circle(double T) {
  const double w = 0.1, a = w * T;
  TScriptedState s;
  s.X = 60 * std::sin(a);
  s.Y = 60 * (1 - std::cos(a));
  s.Rx = static_cast<float>(0.1 * std::sin(0.5 * T));
  s.Ry = static_cast<float>(0.02 * std::cos(T));
  s.Rz = static_cast<float>(std::remainder(a, 2 * kPi));
  return s;
}

class ReplayedBoat : public testing::TestWithParam<double> {};

TEST_P(ReplayedBoat, FollowsTheRecordedRun) {
  const double t0 = GetParam();
  TBargeWorld w(TBargeSetup{});
  // Without a clock the channels' date-time counts from day 0.
  TChannelRecorder rec(t0 / 86400.0, 0.5f);
  rec.RecordRun(200, Circle, w.Scene.GeodeticRef());
  rec.Play(*w.Boat, 0);
  w.Boat->LoadReplayChannels();
  const double start = ReplayStartSimTime(rec.Channels.Channels[0], &w.Scene);
  ASSERT_NEAR(start, t0, 1e-6);
  auto placeAt = [&](double T) {
    w.Info.Time = start + T;
    w.Scene.PreSimulateTree();
    w.Scene.SimulateTree(w.Info);
  };
  for (int i = 0; i < 200; i += 7) {
    const double t = i * 0.5;
    placeAt(t);
    const TScriptedState s = Circle(t);
    EXPECT_NEAR(w.Boat->Position().x, s.X, 1e-3) << t;
    EXPECT_NEAR(w.Boat->Position().y, s.Y, 1e-3) << t;
    EXPECT_EQ(w.Boat->Rx(), static_cast<double>(s.Rx)) << t;
    EXPECT_EQ(w.Boat->Ry(), static_cast<double>(s.Ry)) << t;
    EXPECT_EQ(w.Boat->Rz(), static_cast<double>(s.Rz)) << t;
  }
  // Between the samples: the blended parabolas' error on this track is
  // under a millimetre (a chord would be off by 19 mm).
  for (double t = 1.1; t < 98; t += 3.3) {
    placeAt(t);
    const TScriptedState s = Circle(t);
    EXPECT_NEAR(w.Boat->Position().x, s.X, 2e-3) << t;
    EXPECT_NEAR(w.Boat->Position().y, s.Y, 2e-3) << t;
    EXPECT_NEAR(std::remainder(w.Boat->Rz() - 0.1 * t, 2 * kPi), 0, 1e-4) << t;
  }
  // The replayed boat floats at the mean water level by its Z0.
  EXPECT_NEAR(w.Boat->Position().z + w.Parts->Position().z, -w.Boat->Z0(), 1e-9);
  EXPECT_TRUE(rec.Channels.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(EarlyAndLate, ReplayedBoat, testing::Values(100.0, 1e5));

TEST(Replay, ChannelsWithRepeatedTimesOrBadSamplesStillPlaceTheBoat) {
  TBargeWorld w(TBargeSetup{});
  TChannelRecorder rec(0, 0);  // Interval 0: every sample at the same time
  rec.RecordRun(5, Circle, w.Scene.GeodeticRef());
  rec.Channels.Channels[3].Singles = {0.5f, 0.6f, 0.7f};
  rec.Play(*w.Boat, -10);
  ASSERT_NO_THROW(w.Boat->LoadReplayChannels());
  w.Info.Time = 0;
  w.Scene.PreSimulateTree();
  w.Scene.SimulateTree(w.Info);
  EXPECT_NEAR(w.Boat->Position().x, 0, 1e-3);
  EXPECT_FLOAT_EQ(static_cast<float>(w.Boat->Rz()), 0.5f);
  ASSERT_FALSE(rec.Channels.Reports.empty());
  EXPECT_EQ(rec.Channels.Reports[0], "Replay channel 0: 4 samples skipped (repeated time).");

  TChannelRecorder bad(0, 1);
  bad.RecordRun(3, Circle, w.Scene.GeodeticRef());
  bad.Channels.Channels[3].Singles[1] = NAN;
  bad.Channels.Channels[0].Positions[2].Lat = INFINITY;
  bad.Play(*w.Boat, 0);
  w.Boat->LoadReplayChannels();
  EXPECT_EQ(w.Boat->ReplayX().GetPointCount(), 2);
  EXPECT_EQ(w.Boat->ReplayRz().GetPointCount(), 2);
  w.Info.Time = 1.5;
  w.Scene.PreSimulateTree();
  w.Scene.SimulateTree(w.Info);
  EXPECT_TRUE(std::isfinite(w.Boat->Position().x) && std::isfinite(w.Boat->Rz()));
  EXPECT_EQ(bad.Channels.Reports.size(), 2u);
}

TEST(Replay, WithoutChannelsTheBoatKeepsItsPlaceAndFollowsTheWater) {
  TBargeWorld w(TBargeSetup{});
  w.Boat->SetPositionAndHeading(5, 7, 1);
  w.Boat->SetSimMode(smReplay);
  w.Boat->LoadReplayChannels();
  w.Scene.WaveEngine().SetWaterLevel(0.5f);
  w.Step();
  EXPECT_DOUBLE_EQ(w.Boat->Position().x, 5);
  EXPECT_DOUBLE_EQ(w.Boat->Position().y, 7);
  EXPECT_DOUBLE_EQ(w.Boat->Rz(), 1);
  EXPECT_NEAR(w.Boat->Position().z + w.Parts->Position().z, 0.5 - w.Boat->Z0(), 1e-6);
}

}  // namespace
