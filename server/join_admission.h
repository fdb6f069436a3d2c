// Who may join a running session: the join checks and the session ids.
//
// A user rejoining from the same installation (same SystemGUID) is left out
// of every check, so a rejoin under the same name and a rejoin into a full
// session both succeed; the caller replaces the old user only once the new
// join is accepted, so a refused request cannot evict anyone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "multiplayer/session_messages.h"

// Refusal codes of ServerNackJoin; 0 accepts.
enum : uint16_t {
  JoinAccepted = 0,
  JoinWrongProtocol = 3,
  JoinSessionFull = 4,
  JoinNameTaken = 5,
  JoinOtherScenery = 7,
  JoinOtherSceneryVersion = 8,
  JoinUserLacksBoat = 9,
  JoinUserHasOtherBoatVersion = 10,
  JoinNewcomerLacksBoat = 11,
  JoinNewcomerHasOtherBoatVersion = 12,
};

struct TJoinRules {
  TGUID ProductGUID{};
  int MaxPlayers = 16;
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;
};

// Joined users newest first, as their join requests. First failing rule
// wins: protocol and product (3), name (5, ignoring ASCII letter case),
// room (4), scenery (7, 8), then, unless the newcomer is a spectator, the
// boats both ways (9 to 12).
uint16_t ValidateJoin(const TClientReqJoin& request, const std::vector<const TClientReqJoin*>& joined,
                      const TJoinRules& rules);

// Session ids 0 to 254 (255 is the server), the lowest free one first. A
// released id gets a new generation, so that a choice made from an older
// list (a kick) never hits a newcomer that reuses the id.
class TSessionIds {
 public:
  static constexpr int Count = 255;
  struct TTicket {
    uint8_t Id;
    uint32_t Generation;
  };
  // None when all ids are taken.
  std::optional<TTicket> Acquire();
  // Ignored for an id that is not taken.
  void Release(uint8_t id);
  bool IsCurrent(const TTicket& ticket) const noexcept;
  int InUse() const noexcept { return FInUse; }

 private:
  std::array<bool, Count> FTaken{};
  std::array<uint32_t, Count> FGeneration{};
  int FInUse = 0;
};
