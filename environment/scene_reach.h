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

#include <cmath>

inline constexpr double kSceneReach = 1.0e6;        // |x| and |y|, m
inline constexpr double kSceneHeightReach = 1.0e4;  // |z|, m
inline constexpr double kTopBoatSpeed = 300;        // m/s
// The largest boats are about 100 m long (the sailing yacht Black Pearl,
// 106.7 m): nothing of a boat lies farther than that from her origin.
inline constexpr double kMaxBoatSize = 100;  // m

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
