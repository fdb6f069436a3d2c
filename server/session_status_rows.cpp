/*
 * Orders the player list and words its texts; the functions share no state, so they can be called
 * in any order.
 */
#include "server/session_status_rows.h"

#include <algorithm>

#include "multiplayer/race_time_text.h"
#include "server/server_texts.h"

bool StatusRowBefore(const TStatusRow& A, const TStatusRow& B) noexcept {
  if (A.Spectator != B.Spectator) return !A.Spectator;
  if (!A.Spectator) {
    if (A.Progress != B.Progress) return A.Progress > B.Progress;
    if (A.RaceTime != B.RaceTime) return A.RaceTime < B.RaceTime;
  }
  // Spectators come straight here, so their progress and time never count; for players the id only
  // breaks exact ties.
  return A.Id < B.Id;
}

void SortStatusRows(std::vector<TStatusRow>& Rows) { std::stable_sort(Rows.begin(), Rows.end(), StatusRowBefore); }

std::string MatchStateText(uint8_t RaceState, int32_t Progress, double RaceTime) {
  const std::string t = RaceTimeText(RaceTime);
  switch (RaceState) {
    case 1: return LangText(StrServer::Countdown);
    case 2: {
      if (Progress == 0) return LangText(StrServer::StartedIn) + " " + t;
      std::string s = LangText(StrServer::PassedBuoyIn);
      // Only the first "%s" gives way to the number; a text without it stays as it is.
      if (const auto at = s.find("%s"); at != std::string::npos) s.replace(at, 2, std::to_string(Progress));
      return s + " " + t;
    }
    case 3: return LangText(StrServer::FinishedIn) + " " + t;
    default: return LangText(StrServer::Idle);
  }
}

std::string ShowableText(const std::string& Text) {
  std::string s = Text;
  // Without the cast, a signed char such as 0xE7 would be negative and turn blank.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}
