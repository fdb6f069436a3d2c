/*
 * Decides whether a join request fits a running session, and hands out the ids its users carry.
 * The check compares the request with the session's rules and with the joined users' own requests,
 * and changes nothing. Ids are separate state: taking one yields a ticket with the id's
 * generation, and releasing it makes that ticket stale.
 */
#include "server/join_admission.h"

namespace {

// Letters outside A to Z are compared byte for byte, so accented letters in different case count
// as different.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The user's own boat entry, or null for a spectator or a bad index.
const TBoatTableEntry* OwnBoat(const TClientReqJoin& join) {
  if (join.OwnBoatIndex == kNoOwnBoat || join.OwnBoatIndex >= join.Boats.size()) return nullptr;
  return &join.Boats[join.OwnBoatIndex];
}

// 0 when the table has the boat at that version, else the missing code or
// the version code. Searched from the last entry.
uint16_t CheckTable(const std::vector<TBoatTableEntry>& table, const TBoatTableEntry& boat, uint16_t missing,
                    uint16_t otherVersion) {
  // Where a boat is listed twice, the later entry decides, even if an earlier one has the right
  // version.
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (it->Boat == boat.Boat) return it->Version == boat.Version ? uint16_t{JoinAccepted} : otherVersion;
  return missing;
}

}  // namespace

uint16_t ValidateJoin(const TClientReqJoin& request, const std::vector<const TClientReqJoin*>& joined,
                      const TJoinRules& rules) {
  if (request.ProtocolVersion != kProtocolVersion || !(request.ProductGUID == rules.ProductGUID))
    return JoinWrongProtocol;
  int others = 0;
  for (const TClientReqJoin* user : joined) {
    if (user->SystemGUID == request.SystemGUID) continue;
    ++others;
    if (SameNameIgnoringCase(user->UserName, request.UserName)) return JoinNameTaken;
  }
  // Tested after the whole name scan, so a taken name is reported first. With two users joined and
  // MaxPlayers 2 a newcomer counts 2 others and is refused, while one of the two rejoining counts
  // 1 and passes.
  if (others >= rules.MaxPlayers) return JoinSessionFull;
  if (!(request.SceneryGUID == rules.SceneryGUID)) return JoinOtherScenery;
  if (request.SceneryVersion != rules.SceneryVersion) return JoinOtherSceneryVersion;
  const TBoatTableEntry* own = OwnBoat(request);
  if (!own) return JoinAccepted;
  for (const TClientReqJoin* user : joined) {
    if (user->SystemGUID == request.SystemGUID) continue;
    // Accepted is 0, so the condition holds only for a refusal. The first user with a conflict, in
    // the order of joined, decides the code.
    if (uint16_t code = CheckTable(user->Boats, *own, JoinUserLacksBoat, JoinUserHasOtherBoatVersion)) return code;
    if (const TBoatTableEntry* theirs = OwnBoat(*user))
      if (uint16_t code = CheckTable(request.Boats, *theirs, JoinNewcomerLacksBoat, JoinNewcomerHasOtherBoatVersion))
        return code;
  }
  return JoinAccepted;
}

std::optional<TSessionIds::TTicket> TSessionIds::Acquire() {
  for (int id = 0; id < Count; ++id)
    if (!FTaken[static_cast<size_t>(id)]) {
      FTaken[static_cast<size_t>(id)] = true;
      ++FInUse;
      return TTicket{static_cast<uint8_t>(id), FGeneration[static_cast<size_t>(id)]};
    }
  return std::nullopt;
}

void TSessionIds::Release(uint8_t id) {
  // Without this test a second release would lower FInUse twice and advance the generation again.
  if (id >= Count || !FTaken[id]) return;
  FTaken[id] = false;
  // A ticket {2, 0} goes stale here; the next user of id 2 gets {2, 1}.
  ++FGeneration[id];
  --FInUse;
}

bool TSessionIds::IsCurrent(const TTicket& ticket) const noexcept {
  // The range test must come first, because id 255 would index past both arrays.
  return ticket.Id < Count && FTaken[ticket.Id] && FGeneration[ticket.Id] == ticket.Generation;
}
