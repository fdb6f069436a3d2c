// A boat of the boat model through the session's boat state messages.
#include "multiplayer/boat_net_link.h"

#include <gtest/gtest.h>

#include "boat/boat_testing.h"
#include "platform/core/typinfo.h"


namespace {

using boat_testing::TBargeSetup;
using boat_testing::TBargeWorld;

struct TPair {
  TBargeWorld Sender{TBargeSetup{}}, Receiver{TBargeSetup{}};
  TBoatNetLink Out{*Sender.Boat}, In{*Receiver.Boat};
  TPair() {
    Receiver.Boat->SetRemotePlayer("sender", 1);
    Sender.Boat->SetPosition({12.5, -3.25, Sender.Boat->Position().z});
    Sender.Boat->SetRz(1.0);
  }
  size_t Write(uint8_t* Buffer, size_t Size, TMessageType Type, double Time) {
    TWireWriter w(Buffer, Size);
    TSimInfo info{};
    info.Time = Time;
    return WriteBoatStateMessage(w, Type, 1, Out, info);
  }
};

}  // namespace

TEST(BoatNetLink, FullAndHullOnlyStatesReachTheRemoteBoat) {
  TPair p;
  uint8_t buf[512];
  struct Case {
    TMessageType Type;
    size_t Length;
  };
  // 38 bytes; a full state adds the container's 10 and the hull's 4.
  const Case cases[] = {{TMessageType::BoatStateHull, 38}, {TMessageType::BoatStateFull, 52}};
  double time = 3;
  for (const Case& c : cases) {
    const size_t n = p.Write(buf, sizeof buf, c.Type, time);
    EXPECT_EQ(n, c.Length);
    TWireReader r(buf, n);
    const TBoatStateHeader h = ReadBoatStateMessage(r, p.In, 10.0);
    EXPECT_EQ(h.Time, time);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(p.In.LastResult(), TNetStateResult::Accepted);
    const TRemoteState& b = p.Receiver.Boat->RemoteStateB();
    EXPECT_EQ(b.Time, time);
    EXPECT_FLOAT_EQ(static_cast<float>(b.Position.x), 12.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(b.Position.y), -3.25f);
    EXPECT_NEAR(b.Rz, 1.0, 2e-4);
    EXPECT_EQ(p.Receiver.Boat->RemoteEndTime(), 10.0);
    time += 0.2;
  }
}

TEST(BoatNetLink, ShortStatesAreRejectedAndLateOnesDroppedQuietly) {
  TPair p;
  uint8_t buf[512];
  const size_t n = p.Write(buf, sizeof buf, TMessageType::BoatStateFull, 5);
  for (size_t cut : {n - 14, n - 15, size_t{37}, size_t{20}}) {
    TWireReader r(buf, cut);
    EXPECT_THROW(ReadBoatStateMessage(r, p.In, 10), EWireFormatError) << cut;
  }
  TWireReader ok(buf, n);
  ReadBoatStateMessage(ok, p.In, 10);
  ASSERT_EQ(p.In.LastResult(), TNetStateResult::Accepted);
  const size_t late = p.Write(buf, sizeof buf, TMessageType::BoatStateFull, 4);
  TWireReader r(buf, late);
  EXPECT_NO_THROW(ReadBoatStateMessage(r, p.In, 10));
  EXPECT_EQ(p.In.LastResult(), TNetStateResult::Stale);
  EXPECT_EQ(p.Receiver.Boat->RemoteStateB().Time, 5);
  // No room for the record: the writer's error.
  EXPECT_THROW(p.Write(buf, 30, TMessageType::BoatStateHull, 6), EWireFormatError);
}

// The client reads every received state through the link: a state that puts
// the remote boat 1e12 m away (it froze every receiver's main thread) or
// moves it faster than a boat can go is refused as the short ones are, so
// that the client counts and drops it; the boat keeps the state it had.
TEST(BoatNetLink, StatesBeyondReachOrTooFastAreRefusedAndLeaveTheBoat) {
  TPair p;
  uint8_t buf[512];
  const size_t n = p.Write(buf, sizeof buf, TMessageType::BoatStateHull, 5);
  TWireReader ok(buf, n);
  ReadBoatStateMessage(ok, p.In, 10);
  ASSERT_EQ(p.In.LastResult(), TNetStateResult::Accepted);
  // Past the first four states, which ask for a reset.
  for (int i = 0; i < 4; ++i) p.Write(buf, sizeof buf, TMessageType::BoatStateHull, 5);
  for (const double x : {1e12, 1e7, 2000.0}) {
    p.Sender.Boat->SetPosition({x, 0, p.Sender.Boat->Position().z});
    const size_t m = p.Write(buf, sizeof buf, TMessageType::BoatStateHull, 6);
    TWireReader r(buf, m);
    EXPECT_THROW(ReadBoatStateMessage(r, p.In, 10), EWireFormatError) << x;
    EXPECT_EQ(p.In.LastResult(), TNetStateResult::Implausible) << x;
    EXPECT_FLOAT_EQ(static_cast<float>(p.Receiver.Boat->RemoteStateB().Position.x), 12.5f) << x;
  }
}
