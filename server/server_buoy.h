// One buoy of a session's match course.
#pragma once

#include <cstdint>

// Kinds as stored in session files and sent on the wire.
enum : uint8_t { BuoyKindStart = 0, BuoyKindFinish = 1, BuoyKindBlue = 2, BuoyKindYellow = 3 };

struct TServerBuoy {
  // 0 start, 1 finish, 2 blue (port-hand mark), 3 yellow (starboard-hand).
  uint8_t Kind = BuoyKindStart;
  // Scene coordinates, m.
  double X = 0;
  double Y = 0;
};
