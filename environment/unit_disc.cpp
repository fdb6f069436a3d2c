/*
 * Builds each disc on the first call for its facing and hands out a reference to that one static
 * copy; both have the same points and differ only in the corner order of their triangles.
 */
#include "environment/unit_disc.h"

#include <cmath>
#include <numbers>

namespace {

TUnitDisc BuildUnitDisc(bool facingDown) {
  constexpr int kRings = 15, kSectors = 32;
  constexpr double kPi = std::numbers::pi;
  TUnitDisc disc;
  for (int i = 0; i < kRings; ++i) {
    // Steps of 6°: ring 14 stops at 84°, radius 0.105, which leaves the middle to the centre
    // point.
    const double lat = i * (kPi / 2) / kRings;
    for (int j = 0; j < kSectors; ++j) {
      const double lon = j * 2 * kPi / kSectors;
      disc.Points.push_back({static_cast<float>(std::cos(lat) * std::cos(lon)),
                             static_cast<float>(std::cos(lat) * std::sin(lon))});
    }
  }
  const uint16_t centre = static_cast<uint16_t>(disc.Points.size());
  disc.Points.push_back({0, 0});
  // The modulo closes each ring: sector 32 is sector 0 again.
  auto at = [](int i, int j) { return static_cast<uint16_t>(i * kSectors + j % kSectors); };
  auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
    if (facingDown)
      disc.Indices.insert(disc.Indices.end(), {a, c, b});
    else
      disc.Indices.insert(disc.Indices.end(), {a, b, c});
  };
  for (int i = 0; i + 1 < kRings; ++i)
    for (int j = 0; j < kSectors; ++j) {
      triangle(at(i, j), at(i, j + 1), at(i + 1, j));
      triangle(at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
    }
  for (int j = 0; j < kSectors; ++j) triangle(at(kRings - 1, j), at(kRings - 1, j + 1), centre);
  return disc;
}

}  // namespace

const TUnitDisc& UnitDiscFacingUp() {
  static const TUnitDisc disc = BuildUnitDisc(false);
  return disc;
}

const TUnitDisc& UnitDiscFacingDown() {
  static const TUnitDisc disc = BuildUnitDisc(true);
  return disc;
}
