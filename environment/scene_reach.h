// How far anything in a scene can be from its origin, and how fast a boat
// can go: the bounds against which positions from outside (a peer's boat
// state, a situation file) are checked before they move a boat.
//
// A scenery is a grid of patches around the origin with open water around
// it; none reaches 1000 km. The fastest boat on record, Spirit of Australia,
// did 511 km/h (142 m/s, the water speed record of 8 October 1978); twice
// that leaves room for the jitter of single-precision positions between
// two states.
#pragma once

#include <algorithm>
#include <cmath>

inline constexpr double kSceneReach = 1.0e6;        // |x| and |y|, m
inline constexpr double kSceneHeightReach = 1.0e4;  // |z|, m
inline constexpr double kTopBoatSpeed = 300;        // m/s
// The largest boats are about 100 m long (the sailing yacht Black Pearl,
// 106.7 m): nothing of a boat lies farther than that from her origin.
inline constexpr double kMaxBoatSize = 100;  // m

// Whether an offset of a boat's parts from her origin lies within Size.
inline bool WithinBoatSize(double X, double Y, double Z, double Size = kMaxBoatSize) noexcept {
  return std::fabs(X) <= Size && std::fabs(Y) <= Size && std::fabs(Z) <= Size;
}

// False for a position that is not finite or lies beyond the reach.
inline bool WithinSceneReach(double X, double Y, double Z = 0) noexcept {
  return std::fabs(X) <= kSceneReach && std::fabs(Y) <= kSceneReach && std::fabs(Z) <= kSceneHeightReach;
}

// Whether a boat could have moved from A to B in Seconds (positions
// within reach assumed).
inline bool WithinBoatSpeed(double Ax, double Ay, double Az, double Bx, double By, double Bz,
                            double Seconds) noexcept {
  const double d = std::hypot(Bx - Ax, By - Ay, Bz - Az);
  return d <= kTopBoatSpeed * Seconds;
}

// Every simulator of a session runs on the session's clock, set by the
// server and corrected every few tens of seconds: a peer's state stamp
// lies behind the receiver's clock by the trip, never ahead by more than a
// round trip and the last correction. A stamp ahead by more is no time
// the peer has lived: a peer could otherwise hold its boat still on every
// other simulator until the stamp came round, or claim hours between two
// states to jump anywhere.
inline constexpr double kStateStampLead = 2.0;  // s
// Resets (the sender's boat placed anew: a situation started, the boat
// moved on the chart) may jump: a few at once, then one every 15 s.
inline constexpr double kResetJumpBurst = 4;
inline constexpr double kResetJumpRate = 1.0 / 15;  // per s

// False for a stamp that is not finite or lies ahead of the receiver's
// clock Now by more than the lead.
inline bool StampPlausible(double Stamp, double Now) noexcept {
  return std::isfinite(Stamp) && Stamp <= Now + kStateStampLead;
}

// The time a boat may have moved between two of her states: the
// difference of their stamps, but never more than the receiver saw pass
// between receiving them (and the lead); stamps that are not in order
// count the receiver's time alone.
inline double StateInterval(double StampA, double StampB, double ReceivedA, double ReceivedB) noexcept {
  const double seen = std::max(0.0, ReceivedB - ReceivedA) + kStateStampLead;
  return StampB > StampA ? std::min(StampB - StampA, seen) : seen;
}
