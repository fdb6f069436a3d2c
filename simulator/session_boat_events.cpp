#include "simulator/session_boat_events.h"

#include <cmath>

#include "boat/boat_services.h"
#include "boat/boats.h"
#include "engine3d/scenegraph/lights.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "simulator/d2d_frm_ranking.h"
#include "simulator/match_race.h"

namespace {

// The most light groups a state byte names.
constexpr int32_t kStateGroups = 8;
constexpr uint8_t kServerId = 255;

}  // namespace

uint8_t BoatLightState(const TBoat& Boat) {
  uint8_t state = 0;
  for (int32_t i = 0; i < Boat.GetLightGroupCount() && i < kStateGroups; ++i)
    if (Boat.GetLightGroup(i)->Active()) state |= uint8_t(1u << i);
  return state;
}

void ApplyBoatLightState(TBoat& Boat, uint8_t State) {
  for (int32_t i = Boat.GetLightGroupCount() - 1; i >= 0; --i)
    Boat.GetLightGroup(i)->SetActive(i < kStateGroups && (State >> i & 1) != 0);
}

void ApplyBoatSoundEvent(TBoat& Boat, uint8_t Event) {
  switch (Event) {
    case seHornOn: Boat.HornOn(); break;
    case seHornOff: Boat.HornOff(); break;
    case seCollision: Boat.PlayCollisionSound(); break;
    default: break;
  }
}

std::string ChatSenderName(uint8_t SenderId, const std::string& UserName) {
  return SenderId == kServerId ? LangText(StrClient::ChatServer) : UserName;
}

std::string MatchResultsLine(const std::vector<std::unique_ptr<TParticipant>>& Participants) {
  std::string line = "Match results:";
  int32_t place = 0;
  bool first = true;
  for (const auto& p : Participants) {
    line += first ? " " : ", ";
    first = false;
    const bool finished = p->FinishTime < kNotFinished && std::isfinite(p->FinishTime);
    if (finished) line += std::to_string(++place) + ". ";
    line += p->Name + " " + ParticipantTimeText(p->FinishTime);
  }
  return line;
}
