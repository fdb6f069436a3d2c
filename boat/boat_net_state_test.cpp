// The boat's network state: its bytes, the part states that follow, the
// states a remote boat keeps or drops, and how smoothly it follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "boat/boat_testing.h"
#include "environment/scene_reach.h"
#include "foundation/number_packing.h"
#include "platform/core/typinfo.h"


namespace {

using boat_testing::TBargeSetup;
using boat_testing::TBargeWorld;

constexpr double kPi = std::numbers::pi;

// The 24 bytes after the session's header, packed here by hand.
std::vector<uint8_t> Body(double X, double Y, double Z, float Rx, float Ry, float Rz) {
  std::vector<uint8_t> b(24);
  const float p[3] = {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)};
  std::memcpy(b.data(), p, 12);
  const uint16_t a[6] = {PackAngle(Rx), PackAngle(Ry), PackAngle(Rz), 0, 0, 0};
  std::memcpy(b.data() + 12, a, 12);
  return b;
}

// A barge that others simulate: it follows the states it is handed.
struct TRemoteBarge : TBargeWorld {
  TRemoteBarge() : TBargeWorld(TBargeSetup{}) { Boat->SetRemotePlayer("other", 2); }
  // Received when the receiver's clock reads Now: by default the stamp,
  // as between simulators on the session's clock.
  bool Receive(const std::vector<uint8_t>& Bytes, double Stamp, uint32_t Flags = 0,
               std::optional<double> Now = std::nullopt) {
    TNetReadCursor c{Bytes.data(), Bytes.data() + Bytes.size()};
    TNetReceiveInfo info{Stamp, Now.value_or(Stamp) + 8 * SendPeriod(), Flags};
    return Boat->ReadNetBody(c, info) == TNetStateResult::Accepted;
  }
};

struct TSendRate {
  explicit TSendRate(float Period) { SetSendPeriod(Period); }
  ~TSendRate() { ResetSendTiming(); }
};

}  // namespace

TEST(BoatNetState, GoldenBytesOfAKnownState) {
  TBoat boat(nullptr);
  auto* parts = new TBoatFrames(&boat);
  parts->SetParent(&boat);
  boat.SetPosition({1.5, -2.25, 0.125});
  boat.SetRy(0.1);
  boat.SetRz(-3.0);
  parts->SetPosition({-0.25, 0, -0.5});
  uint8_t buf[40];
  std::memset(buf, 0xAA, sizeof buf);
  buf[0] = 10, buf[1] = 3;  // the client's header bytes
  TNetWriteCursor c{buf, buf + 38};
  uint32_t flags = 0;
  boat.WriteNetState(c, flags, 12.5);
  EXPECT_EQ(c.Pos, buf + 38);
  EXPECT_EQ(flags, 0u);
  const uint8_t expected[38] = {
      10,   3,                                               // type, user: the client's
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,        // 12.5
      0xAA, 0xAA, 0xAA, 0xAA,                                // flags: the client's
      0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0xC0,        // 1.5, −2.25
      0x00, 0x00, 0x00, 0x3E,                                // 0.125
      0x00, 0x80, 0x09, 0x82, 0xE2, 0x42,                    // 0, 0.1, −3.0 rad
      0x00, 0xBC, 0x00, 0x00, 0x00, 0xBE,                    // −0.25, 0, −0.5
  };
  for (size_t i = 0; i < 38; ++i) EXPECT_EQ(buf[i], expected[i]) << i;
  EXPECT_EQ(buf[38], 0xAA);
  // Too small a buffer: nothing written.
  TNetWriteCursor small{buf, buf + 37};
  boat.WriteNetState(small, flags, 1);
  EXPECT_EQ(small.Pos, buf);
}

TEST(BoatNetState, FirstFourStatesAfterAStartAskForAReset) {
  TBargeWorld w{TBargeSetup{}};
  uint8_t buf[38];
  for (int i = 0; i < 6; ++i) {
    TNetWriteCursor c{buf, buf + sizeof buf};
    uint32_t flags = 0;
    w.Boat->WriteNetState(c, flags, i);
    EXPECT_EQ((flags & kNetBoatReset) != 0, i < 4) << i;
  }
}

TEST(BoatNetState, OnlyTheFirstOfARunOfResetStatesSnaps) {
  TRemoteBarge w;
  const bool snaps[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(w.Receive(Body(10.0 * (i + 1), 0, 0, 0, 0, 0), 1.0 + i, kNetBoatReset));
    if (snaps[i]) EXPECT_DOUBLE_EQ(w.Boat->Position().x, 10.0 * (i + 1)) << i;
    else EXPECT_DOUBLE_EQ(w.Boat->Position().x, 10.0 * i) << i;
  }
}

TEST(BoatNetState, TargetInterpolatesExtrapolatesAndTurnsTheShortWay) {
  TSendRate rate(0.2f);  // G = 5
  TRemoteBarge w;
  ASSERT_TRUE(w.Receive(Body(0, 0, 0, 0, 0, 3.1f), 10.0));
  // One state only: the boat sits on it.
  EXPECT_DOUBLE_EQ(w.Boat->RemoteTargetAt(10.5).Position.x, 0);
  ASSERT_TRUE(w.Receive(Body(1, 2, 1, 0, 0.2f, -3.1f), 10.2));
  const TRemoteState t = w.Boat->RemoteTargetAt(10.3);
  EXPECT_NEAR(t.Position.x, 1.5, 1e-9);
  EXPECT_NEAR(t.Position.y, 3.0, 1e-9);
  EXPECT_NEAR(t.Position.z, 0.75, 1e-9);  // z and pitch at half the factor at G = 5
  EXPECT_NEAR(t.Ry, 0.15, 1e-4);
  // 3.1 to −3.1 rad is 0.083 rad the short way, across ±π.
  const TRemoteState mid = w.Boat->RemoteTargetAt(10.1);
  EXPECT_GT(std::fabs(mid.Rz), 3.1);
  EXPECT_NEAR(std::fabs(mid.Rz), kPi, 2e-4);
  // Before A: A.
  EXPECT_DOUBLE_EQ(w.Boat->RemoteTargetAt(9.0).Position.x, 0);
}

TEST(BoatNetState, BadLateOrRepeatedStatesAreDropped) {
  TRemoteBarge w;
  ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 2.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<uint8_t> Bytes;
    double Stamp;
    uint32_t Flags;
  };
  std::vector<uint8_t> shortBody = Body(9, 0, 0, 0, 0, 0);
  shortBody.pop_back();
  const Case cases[] = {
      {shortBody, 3.0, 0},                      // one byte short
      {Body(9, 0, 0, 0, 0, 0), 3.0, kNetPartsFollow},  // parts announced, none there
      {Body(nan, 0, 0, 0, 0, 0), 3.0, 0},       // not a number
      {Body(9, 0, 0, 0, 0, 0), nan, 0},
      {Body(9, 0, 0, 0, 0, 0), 2.0, 0},         // not newer
      {Body(9, 0, 0, 0, 0, 0), 1.5, 0},         // late
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(w.Receive(c.Bytes, c.Stamp, c.Flags));
    EXPECT_DOUBLE_EQ(w.Boat->RemoteStateB().Position.x, 5);
    EXPECT_DOUBLE_EQ(w.Boat->RemoteStateB().Time, 2.0);
    EXPECT_DOUBLE_EQ(w.Boat->RemoteStateA().Time, 0);
  }
}
// A state 1e12 m away froze every receiver (its flag's phase loop never
// ended): positions beyond any scenery's reach, and moves faster than any
// boat goes, are refused; a reset may place the boat anew within reach.
TEST(BoatNetState, StatesBeyondReachOrFasterThanABoatAreRefused) {
  TRemoteBarge w;
  ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 2.0));
  struct Case {
    const char* Name;
    double X, Y, Z, Stamp;
    uint32_t Flags;
    bool Accepted;
  };
  const Case cases[] = {
      {"1e12 m east", 1e12, 0, 0, 3.0, 0, false},
      {"1e12 m on a reset", 1e12, 0, 0, 3.0, kNetBoatReset, false},
      {"2000 km north", 5, 2e6, 0, 3.0, 0, false},
      {"100 km up", 5, 0, 1e5, 3.0, 0, false},
      {"3 km in a second", 3005, 0, 0, 3.0, 0, false},
      {"20 m in a second", 25, 0, 0, 3.0, 0, true},
      {"50 km on a reset", 5e4, 0, 0, 4.0, kNetBoatReset, true},
      {"back 50 km in a second", 25, 0, 0, 5.0, 0, false},
  };
  for (const Case& c : cases) {
    const TRemoteState before = w.Boat->RemoteStateB();
    TNetReadCursor cursor{nullptr, nullptr};
    const std::vector<uint8_t> body = Body(c.X, c.Y, c.Z, 0, 0, 0);
    cursor = {body.data(), body.data() + body.size()};
    const TNetReceiveInfo info{c.Stamp, c.Stamp + 1, c.Flags};
    const TNetStateResult r = w.Boat->ReadNetBody(cursor, info);
    EXPECT_EQ(r, c.Accepted ? TNetStateResult::Accepted : TNetStateResult::Implausible) << c.Name;
    if (!c.Accepted) {
      EXPECT_EQ(w.Boat->RemoteStateB().Time, before.Time) << c.Name;
      EXPECT_EQ(w.Boat->RemoteStateB().Position.x, before.Position.x) << c.Name;
    }
  }
  // The boat and its flag go on.
  w.Run(1);
  EXPECT_TRUE(std::isfinite(w.Boat->Position().x));
  EXPECT_LT(std::fabs(w.Boat->Position().x), 1e6);
}

// One state whose parts' offset was about 4e9 m put the peer's whole
// visible boat 4 million km from her position on every other simulator:
// an offset beyond her own size (the barge is 10 m long) is refused.
TEST(BoatNetState, APartsOffsetBeyondHerOwnSizeIsRefused) {
  TRemoteBarge w;
  ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 2.0));
  struct Case {
    const char* Name;
    float X, Y, Z;
    bool Accepted;
  } const cases[] = {
      {"4e9 m ahead", 4e9f, 0, 0, false},
      {"30 m to port", 0, 30, 0, false},
      {"12 m down", 0, 0, -12, false},
      {"her centre of gravity", 0.25f, 0, 1.0f, true},
  };
  double stamp = 2.0;
  for (const Case& c : cases) {
    std::vector<uint8_t> body = Body(5, 0, 0, 0, 0, 0);
    const uint16_t offset[3] = {Pack16Float(c.X), Pack16Float(c.Y), Pack16Float(c.Z)};
    std::memcpy(body.data() + 18, offset, 6);
    EXPECT_EQ(w.Receive(body, stamp += 0.1), c.Accepted) << c.Name;
  }
  w.Run(1);
  EXPECT_LT(std::fabs(w.Parts->Position().x), 10);
}

// One state stamped far in the future (a corrupt or hostile one: the
// fuzzing of the states found it) made every later state of that boat
// older than the newest kept, and the boat stood still until the sender's
// clock came round: the receiver judges a stamp by its own clock, which
// the session keeps with the sender's, and refuses one ahead of it by more
// than a round trip. The honest states after it are followed at once.
TEST(BoatNetState, AStampAheadOfTheReceiversClockIsRefusedAndHoldsTheBoatNotAtAll) {
  struct Case {
    const char* Name;
    double Ahead;  // of the receiver's clock, s
    bool Accepted;
  } const cases[] = {
      {"1.4e308 s", 1.4022e308, false},
      {"a year", 3.2e7, false},
      {"3000 s", 3000, false},
      {"a minute", 60, false},
      {"the jitter of a round trip", 0.5, true},
  };
  for (const Case& c : cases) {
    TRemoteBarge w;
    ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 2.0)) << c.Name;
    EXPECT_EQ(w.Receive(Body(5.05, 0, 0, 0, 0, 0), 2.1 + c.Ahead, 0, 2.1), c.Accepted) << c.Name;
    if (c.Accepted) continue;
    // The sender goes on at 10 states a second: every one is followed.
    double stamp = 2.0;
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(w.Receive(Body(5 + 0.1 * i, 0, 0, 0, 0, 0), stamp += 0.1)) << c.Name;
    EXPECT_DOUBLE_EQ(w.Boat->RemoteStateB().Time, stamp) << c.Name;
  }
  // A state that crossed a newer one is still dropped, however many came
  // in order before it.
  TRemoteBarge w;
  double stamp = 2.0;
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(w.Receive(Body(5 + 0.1 * i, 0, 0, 0, 0, 0), stamp += 0.1));
  EXPECT_FALSE(w.Receive(Body(8, 0, 0, 0, 0, 0), stamp - 0.05, 0, stamp));
  EXPECT_DOUBLE_EQ(w.Boat->RemoteStateB().Time, stamp);
}

// The time between two states that bounds how far the boat may have gone
// is the receiver's as much as the sender's: stamps that claim hours
// between two states a moment apart, or a long run of older stamps, do not
// let a peer jump her boat. A run of older stamps that stay near her (the
// sender's clock went back) is followed again.
TEST(BoatNetState, NeitherStampsFarApartNorARunOfOldOnesLetABoatJump) {
  {
    // Stamped an hour back, then now, 900 km away a tenth of a second later.
    TRemoteBarge w;
    ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 2.0 - 3600, 0, 2.0));
    EXPECT_FALSE(w.Receive(Body(9e5, 0, 0, 0, 0, 0), 2.1, 0, 2.1));
    EXPECT_TRUE(w.Receive(Body(6, 0, 0, 0, 0, 0), 2.2, 0, 2.2));
  }
  struct Case {
    const char* Name;
    double X;  // of every old state, m; the boat is at 5
    bool Followed;
  } const cases[] = {
      {"900 km away", 9e5, false},
      {"10 km away", 10005, false},
      {"where she is", 5.5, true},
  };
  for (const Case& c : cases) {
    TRemoteBarge w;
    ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 100.0)) << c.Name;
    // Thirty states a tenth of a second apart, stamped a minute back.
    int accepted = 0;
    for (int i = 1; i <= 30; ++i) accepted += w.Receive(Body(c.X, 0, 0, 0, 0, 0), 40.0 + 0.1 * i, 0, 100.0 + 0.1 * i);
    EXPECT_EQ(accepted > 0, c.Followed) << c.Name;
    EXPECT_EQ(w.Boat->RemoteStateB().Position.x, c.Followed ? c.X : 5) << c.Name;
  }
}

// A reset (the sender's boat placed anew) may jump: back to where the
// session placed her at any time, elsewhere a few times at once and then
// one every 15 s of the receiver's clock. A peer that set the flag on
// every state could otherwise move her anywhere at will.
TEST(BoatNetState, ResetsJumpWithinABudgetAndAlwaysBackToHerPlacement) {
  TRemoteBarge w;
  w.Boat->PlaceInScene(&w.Scene, 50, 60, 0);
  double t = 10;
  ASSERT_TRUE(w.Receive(Body(50, 60, 0, 0, 0, 0), t));
  int jumps = 0;
  for (int i = 1; i <= 10; ++i) jumps += w.Receive(Body(1e4 * i, 0, 0, 0, 0, 0), t += 0.1, kNetBoatReset);
  EXPECT_EQ(jumps, 4);
  // Without the flag, no jump at all.
  EXPECT_FALSE(w.Receive(Body(9e5, 0, 0, 0, 0, 0), t += 0.1));
  // Her placement is always in reach of a reset.
  EXPECT_TRUE(w.Receive(Body(51, 59, 0, 0, 0, 0), t += 0.1, kNetBoatReset));
  EXPECT_FALSE(w.Receive(Body(7e5, 0, 0, 0, 0, 0), t += 0.1, kNetBoatReset));
  // Fifteen seconds on, one more.
  EXPECT_TRUE(w.Receive(Body(7e5, 0, 0, 0, 0, 0), t += 15.1, kNetBoatReset));
  EXPECT_FALSE(w.Receive(Body(-7e5, 0, 0, 0, 0, 0), t += 0.1, kNetBoatReset));
  // A boat that sails on from where a reset put her is followed.
  EXPECT_TRUE(w.Receive(Body(7e5 + 1, 0, 0, 0, 0, 0), t += 0.1));
}

// Two states within reach and within a boat's speed, 0.1 ms apart and
// stamped long before the receiver's clock, are followed by extrapolating
// their step over the whole gap: the longer fuzzing of the states found a
// remote boat 60 km up that way. The boat stops at the edge of the reach.
TEST(BoatNetState, AnExtrapolatedBoatStaysWithinReach) {
  TRemoteBarge w;
  w.Run(100);
  ASSERT_TRUE(w.Receive(Body(5, 0, 0, 0, 0, 0), 1.0));
  ASSERT_TRUE(w.Receive(Body(5, 0, 0.029, 0, 0, 0), 1.0001));
  double highest = 0;
  for (int i = 0; i < 100; ++i) {
    w.Run(0.02);
    highest = std::max(highest, std::fabs(w.Boat->Position().z));
  }
  EXPECT_LE(highest, kSceneHeightReach);
  EXPECT_TRUE(WithinSceneReach(w.Boat->Position().x, w.Boat->Position().y, w.Boat->Position().z));
}

TEST(BoatNetState, OvershootOnATargetJumpIsTheSmoothingsOwn) {
  // The target steps at once (two states of the new value arrive
  // together, so nothing is extrapolated); frames of 0.02 s. The velocity
  // and rate smoothing then ring like a damped spring whose damping grows
  // with the send rate.
  struct Case {
    float Period;
    double Position, Angle;  // overshoot, share of the jump
  };
  const Case cases[] = {{1.0f / 15, 0.53, 0.35}, {0.2f, 0.70, 0.57}};
  for (const Case& c : cases) {
    TSendRate rate(c.Period);
    TRemoteBarge w;
    const double z = w.Boat->Position().z;
    double stamp = w.Info.Time;
    ASSERT_TRUE(w.Receive(Body(0, 0, z, 0, 0, 0), stamp));
    ASSERT_TRUE(w.Receive(Body(0, 0, z, 0, 0, 0), stamp += 1e-3));
    w.Run(1);
    ASSERT_NEAR(w.Boat->Position().x, 0, 1e-9);
    ASSERT_TRUE(w.Receive(Body(1, 0, z, 0, 0, 0.5f), stamp = w.Info.Time));
    ASSERT_TRUE(w.Receive(Body(1, 0, z, 0, 0, 0.5f), stamp += 1e-3));
    double maxX = 0, maxR = 0, next = w.Info.Time + c.Period;
    for (int n = 0; n < 300; ++n) {
      if (w.Info.Time >= next) w.Receive(Body(1, 0, z, 0, 0, 0.5f), next), next += c.Period;
      w.Step();
      maxX = std::max(maxX, w.Boat->Position().x);
      maxR = std::max(maxR, w.Boat->Rz());
    }
    EXPECT_NEAR(maxX - 1, c.Position, 0.03) << c.Period;
    EXPECT_NEAR(maxR / 0.5 - 1, c.Angle, 0.03) << c.Period;
    EXPECT_NEAR(w.Boat->Position().x, 1, 1e-3);
    EXPECT_NEAR(w.Boat->Rz(), 0.5, 1e-3);
  }
}

TEST(BoatNetState, FollowsJitteredStatesWithoutJumpingBack) {
  // A boat at 4 m/s sends at 15 Hz; each state arrives 50 to 150 ms
  // later, so some overtake others and come late.
  TSendRate rate(1.0f / 15);
  TRemoteBarge w;
  const double v = 4, z = w.Boat->Position().z, start = w.Info.Time;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> delay(0.05, 0.15);
  struct TPending {
    double Arrival, Stamp;
  };
  std::vector<TPending> pending;
  for (int i = 0; i < 150; ++i) {
    const double stamp = start + i / 15.0;
    pending.push_back({stamp + delay(random), stamp});
  }
  std::sort(pending.begin(), pending.end(), [](const TPending& a, const TPending& b) { return a.Arrival < b.Arrival; });
  size_t next = 0;
  int dropped = 0;
  double last = 0, worst = 0;
  while (w.Info.Time < start + 10) {
    while (next < pending.size() && pending[next].Arrival <= w.Info.Time) {
      const double s = pending[next].Stamp;
      dropped += !w.Receive(Body(v * (s - start), 0, z, 0, 0, 0), s);
      ++next;
    }
    w.Step();
    const double x = w.Boat->Position().x;
    if (w.Info.Time > start + 1) {
      EXPECT_GE(x, last - 1e-9) << w.Info.Time;
      worst = std::max(worst, std::fabs(x - v * (w.Info.Time - start)));
    }
    last = x;
  }
  EXPECT_GT(dropped, 0);  // the late ones
  EXPECT_LT(worst, 0.5);
}

TEST(BoatNetState, StopsExtrapolatingEightSendPeriodsAfterTheLastState) {
  TSendRate rate(0.2f);
  TRemoteBarge w;
  const double z = w.Boat->Position().z, v = 2;
  double stamp = w.Info.Time;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(w.Receive(Body(v * 0.2 * i, 0, z, 0, 0, 0), stamp));
    w.Run(0.2);
    stamp += 0.2;
  }
  // The last state: x = 3.6 at the stamp; the end time lies 1.6 s on.
  const double end = w.Boat->RemoteEndTime();
  EXPECT_NEAR(end - w.Info.Time, 8 * 0.2 - 0.2, 0.03);
  w.Run(end - w.Info.Time + 0.1);
  const double frozen = w.Boat->Position().x;
  w.Run(2);
  EXPECT_DOUBLE_EQ(w.Boat->Position().x, frozen);
  // No further than the boat went in those eight periods, and a little
  // ringing.
  EXPECT_LT(frozen, 3.6 + v * 8 * 0.2 * 1.3);
  EXPECT_GT(frozen, 3.6);
}

TEST(BoatNetState, PartStatesTravelAndAHullOnlyStateIsThirtyEightBytes) {
  TBargeWorld sender{TBargeSetup{}}, receiver{TBargeSetup{}};
  receiver.Boat->SetRemotePlayer("other", 2);
  uint8_t buf[256];
  for (uint32_t type : {9u, 10u}) {
    uint32_t flags = type == 9 ? kNetPartsFollow : 0;
    TNetWriteCursor c{buf, buf + sizeof buf};
    sender.Boat->WriteNetState(c, flags, 5.0 + type);
    const size_t n = static_cast<size_t>(c.Pos - buf);
    // The container's 10 bytes and the hull's 4 follow a type 9 record.
    EXPECT_EQ(n, type == 9 ? 38u + 10 + 4 : 38u);
    TNetReadCursor r{buf, buf + n};
    // Received when the receiver's clock reads the stamp.
    receiver.Boat->ReadNetState(r, TNetReceiveInfo{5.0 + type, 5.0 + type + 1.6, flags});
    EXPECT_EQ(r.Pos, buf + n) << type;
  }
}
