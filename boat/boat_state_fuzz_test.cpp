// Bounded fuzzing of the boat state reader: mutations of the states a
// sailing dinghy with her crew of two sends (full states with the part,
// sail and crew states, and hull-only ones) are refused or taken, and the
// remote dinghy that follows them, her crew aboard, stays finite and within
// reach while it is simulated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "boat/sailing_testing.h"
#include "environment/scene_reach.h"
#include "foundation/testing/byte_mutations.h"

namespace {

using sailing_testing::TKeelboatRig;
using sailing_testing::TKeelboatWorld;

// The dinghy sailed by her crew on a beam reach in 6 m/s.
TKeelboatWorld Dinghy() {
  return TKeelboatWorld(6, 1.57, TKeelboatRig{.Crew = true, .File = sailing_testing::kDinghyFile});
}

// The states of the dinghy under way: the session header and the boat's
// record, as the sender writes them.
std::vector<std::vector<uint8_t>> SentStates() {
  TKeelboatWorld sender = Dinghy();
  sender.Boat->SetPosition({120, -40, sender.Boat->Position().z});
  std::vector<std::vector<uint8_t>> states;
  for (int i = 0; i < 8; ++i) {
    sender.Run(0.25);
    std::vector<uint8_t> b(512);
    TNetWriteCursor c{b.data(), b.data() + b.size()};
    uint32_t flags = i % 2 ? kNetPartsFollow : 0;
    sender.Boat->WriteNetState(c, flags, sender.Info.Time);
    b.resize(static_cast<size_t>(c.Pos - b.data()));
    std::memcpy(&b[10], &flags, 4);
    states.push_back(b);
  }
  return states;
}

}  // namespace

TEST(BoatStateFuzz, MutatedStatesLeaveTheRemoteBoatFiniteAndWithinReach) {
  SCOPED_TRACE("KV_FUZZ_SEED=" + std::to_string(fuzz_testing::RunSeed()));
  const std::vector<std::vector<uint8_t>> seeds = SentStates();
  TKeelboatWorld receiver = Dinghy();
  ASSERT_TRUE(receiver.Parts->HasCrew());
  receiver.Boat->SetRemotePlayer("fuzz", 3);
  fuzz_testing::TByteMutator mutator(31415);
  int refused = 0, taken = 0;
  double stamp = 0;
  fuzz_testing::TFuzzBudget budget(12000);
  while (budget.Next()) {
    const int i = budget.Done();
    std::vector<uint8_t> m = mutator.Mutate(seeds[mutator.Below(seeds.size())]);
    // The header's stamp mostly newer, so that the mutations reach the
    // record and not only the staleness check.
    if (m.size() >= 10 && mutator.Below(4) != 0) {
      stamp += 0.05;
      std::memcpy(&m[2], &stamp, 8);
    }
    fuzz_testing::KeepInput(m);
    TNetReadCursor c{m.data(), m.data() + m.size()};
    TNetReceiveInfo info;
    if (m.size() >= 14) {
      std::memcpy(&info.TimeStamp, &m[2], 8);
      std::memcpy(&info.Flags, &m[10], 4);
    }
    info.EndTime = receiver.Info.Time + 1;
    const uint8_t* before = c.Pos;
    receiver.Boat->ReadNetState(c, info);
    (c.Pos == before ? refused : taken) += 1;
    if (i % 8 == 0) receiver.Step();
    const TCoord3DDbl p = receiver.Boat->Position();
    ASSERT_TRUE(WithinSceneReach(p.x, p.y, p.z)) << i << ": " << p.x << " " << p.y << " " << p.z;
  }
  std::printf("%d states: %d refused, %d taken\n", budget.Done(), refused, taken);
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}
