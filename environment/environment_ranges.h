// The ranges of the environment's values: what the environment settings
// windows let a user set (the simulator's and the session server's
// environment page: their sliders, tables and wave editors, in every unit
// they offer; where the two differ, the wider). Values from outside (the session's environment block, a
// situation file) are refused outside them: a wind variation of 1e5 m/s or
// a current of 1e9 m/s throws boats out of the water.
#pragma once

#include <numbers>

struct TValueRange {
  float Lo, Hi;
  bool Holds(float V) const noexcept { return V >= Lo && V <= Hi; }
};

namespace environment_range {
inline constexpr float kPi = std::numbers::pi_v<float>;
// ±4 mbar in the simulator, ±200 mbar on the server's page, Pa.
inline constexpr TValueRange AirPressureDelta{-20000, 20000};
// -20 to 50 °C in the simulator, -50 to 50 °C on the server's page, K.
inline constexpr TValueRange AirTemperature{223, 324};
// 0.05 statute miles to 55 nautical miles, m.
inline constexpr TValueRange AirVisibility{80, 101860};
inline constexpr TValueRange WindSpeed{0, 36};                   // m/s
inline constexpr TValueRange WindSpeedVar{0, 10};                // m/s
inline constexpr TValueRange WindTimeScale{10, 600};             // s, both periods
inline constexpr TValueRange WindRzVar{0, kPi / 2};              // rad
inline constexpr TValueRange CurrentSpeed{0, 5};                 // m/s
// 0 to 25 °C, K.
inline constexpr TValueRange WaterTemperature{273, 299};
inline constexpr TValueRange Breaking{0.25f, 1};
inline constexpr TValueRange WaveAutoAngle{0, kPi / 3};          // rad
inline constexpr TValueRange WaveAutoDev{0, 1};
inline constexpr TValueRange WaveAutoSlope{0, 0.15f};
inline constexpr TValueRange WaveHeight{0, 25};                  // m
inline constexpr TValueRange WaveLength{1, 1000};                // m
// Directions are kept to a few turns either way: the angle functions
// count whole turns in integers.
inline constexpr TValueRange Direction{-8 * kPi, 8 * kPi};       // rad
}  // namespace environment_range
