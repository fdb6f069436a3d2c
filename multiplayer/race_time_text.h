// The race-time text both programs show: the server's player list and the
// simulator's match clock and results.
#pragma once

#include <string>

// "- " before a negative time, then minutes, seconds and tenths, each
// with at least two digits, joined by ":" (125.3 s gives "02:05:03",
// 0.05 s "00:00:00"). The count of seconds is a 32-bit number, so times
// up to 429 496 729 s read right (70 000 s gives "1166:40:00"); larger or
// non-finite times give "--:--:--".
std::string RaceTimeText(double Seconds);
