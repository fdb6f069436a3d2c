/*
 * Converts to whole tenths first and derives minutes, seconds and tenths from that one integer,
 * cutting off the rest.
 */
#include "multiplayer/race_time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

std::string RaceTimeText(double Seconds) {
  const double tenths = std::trunc(std::fabs(Seconds) * 10);
  // Must precede the cast, which is undefined for a double outside the 32-bit range.
  if (!std::isfinite(tenths) || tenths > double(UINT32_MAX)) return "--:--:--";
  const uint32_t n = static_cast<uint32_t>(tenths);
  const uint32_t s = n / 10;
  char text[48];
  std::snprintf(text, sizeof text, "%s%02u:%02u:%02u", Seconds < 0 ? "- " : "", s / 60, s % 60, n % 10);
  return text;
}
