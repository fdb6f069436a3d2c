#include "server/join_admission.h"

#include <gtest/gtest.h>

namespace {

TGUID Guid(uint32_t n) { return TGUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

const TGUID Product = Guid(0xA0);
const TGUID Scenery = Guid(0xB0);
const TGUID BoatA = Guid(1), BoatB = Guid(2), BoatC = Guid(3);

// A joiner from installation `system` sailing `own` (or a spectator when
// own is null) with the given boat table.
TClientReqJoin Joiner(uint32_t system, const char* name, std::vector<TBoatTableEntry> boats, int ownIndex) {
  TClientReqJoin j;
  j.ProductGUID = Product;
  j.SystemGUID = Guid(system);
  j.UserName = name;
  j.SceneryGUID = Scenery;
  j.SceneryVersion = 7;
  j.Boats = std::move(boats);
  j.OwnBoatIndex = ownIndex < 0 ? kNoOwnBoat : static_cast<uint8_t>(ownIndex);
  return j;
}

TJoinRules Rules(int maxPlayers) { return TJoinRules{Product, maxPlayers, Scenery, 7}; }

}  // namespace

TEST(ValidateJoin, CodesAsTheFirstFailingRule) {
  const TClientReqJoin alice = Joiner(100, "Alice", {{BoatA, 1}, {BoatB, 1}}, 0);
  // A spectator still carries a boat table; only its own boat is missing.
  const TClientReqJoin bobSpectator = Joiner(101, "Bob", {{BoatA, 1}, {BoatB, 1}}, -1);

  struct Case {
    const char* what;
    TClientReqJoin request;
    int maxPlayers;
    uint16_t code;
  } cases[] = {
      {"plain join", Joiner(200, "Carl", {{BoatA, 1}}, 0), 4, JoinAccepted},
      {"protocol", [] { auto j = Joiner(200, "Carl", {{BoatA, 1}}, 0); j.ProtocolVersion = 0x02000000; return j; }(), 4,
       JoinWrongProtocol},
      {"product", [] { auto j = Joiner(200, "Carl", {}, -1); j.ProductGUID = Guid(0xA1); return j; }(), 4,
       JoinWrongProtocol},
      {"name in other case", Joiner(200, "aLICE", {{BoatA, 1}}, 0), 4, JoinNameTaken},
      {"name before room", Joiner(200, "alice", {{BoatA, 1}}, 0), 2, JoinNameTaken},
      {"full", Joiner(200, "Carl", {{BoatA, 1}}, 0), 2, JoinSessionFull},
      {"scenery", [] { auto j = Joiner(200, "Carl", {}, -1); j.SceneryGUID = Guid(0xB1); return j; }(), 4,
       JoinOtherScenery},
      {"scenery version", [] { auto j = Joiner(200, "Carl", {}, -1); j.SceneryVersion = 8; return j; }(), 4,
       JoinOtherSceneryVersion},
      {"spectator needs no boats", Joiner(200, "Carl", {}, -1), 4, JoinAccepted},
      {"user lacks my boat", Joiner(200, "Carl", {{BoatA, 1}, {BoatC, 1}}, 1), 4, JoinUserLacksBoat},
      {"user has other version", Joiner(200, "Carl", {{BoatA, 1}, {BoatB, 2}}, 1), 4, JoinUserHasOtherBoatVersion},
      {"I lack the user's boat", Joiner(200, "Carl", {{BoatB, 1}}, 0), 4, JoinNewcomerLacksBoat},
      {"I have the user's boat at another version", Joiner(200, "Carl", {{BoatB, 1}, {BoatA, 3}}, 0), 4,
       JoinNewcomerHasOtherBoatVersion},
      // The last entry of a table is the one that counts.
      {"last entry wins", Joiner(200, "Carl", {{BoatB, 1}, {BoatA, 3}, {BoatA, 1}}, 0), 4, JoinAccepted},
      // Same installation as Alice: her name and her place do not count.
      {"rejoin under the same name", Joiner(100, "Alice", {{BoatA, 1}}, 0), 4, JoinAccepted},
      {"rejoin into a full session", Joiner(100, "Zed", {}, -1), 2, JoinAccepted},
  };
  const std::vector<const TClientReqJoin*> joined{&bobSpectator, &alice};
  for (const auto& c : cases) EXPECT_EQ(ValidateJoin(c.request, joined, Rules(c.maxPlayers)), c.code) << c.what;
}

TEST(ValidateJoin, BadOwnIndexOfAJoinedUserIsTakenAsASpectator) {
  TClientReqJoin odd = Joiner(100, "Odd", {{BoatA, 1}}, 0);
  odd.OwnBoatIndex = 5;  // beyond its table
  const std::vector<const TClientReqJoin*> joined{&odd};
  EXPECT_EQ(ValidateJoin(Joiner(200, "Carl", {{BoatA, 1}}, 0), joined, Rules(4)), JoinAccepted);
}

TEST(SessionIds, LowestFreeIdAndGenerations) {
  TSessionIds ids;
  auto a = ids.Acquire(), b = ids.Acquire(), c = ids.Acquire(), d = ids.Acquire();
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(int(d->Id), 3);
  ids.Release(2);
  ids.Release(2);  // twice: ignored
  EXPECT_EQ(ids.InUse(), 3);
  auto e = ids.Acquire();
  ASSERT_TRUE(e);
  EXPECT_EQ(int(e->Id), 2);
  // A kick chosen before id 2 was reused does not hit the newcomer.
  EXPECT_FALSE(ids.IsCurrent(*c));
  EXPECT_TRUE(ids.IsCurrent(*e));
  EXPECT_TRUE(ids.IsCurrent(*a));
}

TEST(SessionIds, ExhaustedAfterTwoHundredFiftyFive) {
  TSessionIds ids;
  for (int i = 0; i < TSessionIds::Count; ++i) ASSERT_TRUE(ids.Acquire());
  EXPECT_FALSE(ids.Acquire());
  ids.Release(254);
  auto last = ids.Acquire();
  ASSERT_TRUE(last);
  EXPECT_EQ(int(last->Id), 254);
  ids.Release(255);  // the server's own id is never handed out
  EXPECT_EQ(ids.InUse(), TSessionIds::Count);
}
