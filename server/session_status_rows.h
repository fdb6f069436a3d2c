// The rows of the server's player list, apart from the window that shows
// them: their order, their match texts, and names and chat made safe to
// show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TStatusRow {
  uint8_t Id = 0;  // the user's session id
  uint32_t Generation = 0;  // of the id, so that a kick never hits a newcomer
  std::string Name;
  std::string StateText;
  bool Spectator = false;
  int32_t Progress = 0;  // the match progress last shown
  double RaceTime = 0;   // s
};

// Players before spectators; players by progress (higher first), then race
// time (smaller first), then id; spectators by id.
bool StatusRowBefore(const TStatusRow& A, const TStatusRow& B) noexcept;
void SortStatusRows(std::vector<TStatusRow>& Rows);

// The state text of a user's match: race state 0 "Idle", 1 "Countdown",
// 2 "Started in t" (progress 0) or "Passed Buoy n in t", 3 "Finished in t",
// in the current language, t the race-time text.
std::string MatchStateText(uint8_t RaceState, int32_t Progress, double RaceTime);

// The text with every control character (below 32, and 127) shown as a
// blank, so that a name or chat line cannot start a line of its own.
std::string ShowableText(const std::string& Text);
