// How the server's environment page puts the session's SI values on its
// integer sliders and back: the steps, tables and roundings of each
// slider, every position clamped into its slider's range so that a value
// out of range (a hand-edited file) shows its nearest end.
#pragma once

#include <array>
#include <cstdint>

namespace EnvironmentSteps {

// Unit codes the page knows.
inline constexpr uint32_t kKilometre = 0x6800E, kStatuteMile = 0x60005, kNauticalMile = 0x60006, kMetre = 0x6800B,
                          kFoot = 0x60002, kMetresPerSecond = 0x9800B, kCelsius = 0x110000, kFahrenheit = 0x110001;

// Wave periods and wind changes, s (31 steps).
extern const std::array<float, 31> kTimeScales;
// Visibility steps in metres, statute miles and nautical miles (40 each);
// kilometres use the metres / 1000.
extern const std::array<float, 40> kVisibilityMetres, kVisibilityMiles, kVisibilityNauticalMiles;

// Into [0, 2π).
double WrapAngle(double Radians);

// Wind direction slider 0..179: the direction the wind comes from,
// 180° + 2p°, stored as where it blows to.
int WindDirPosition(double WindRzAvg);
double WindRzFromPosition(int Position);
// Wind speed slider 0..36: e^(p/10) − 1 m/s.
int WindSpeedPosition(double Speed);
double WindSpeedFromPosition(int Position);
// The first table entry at or above Seconds, 30 when none.
int TimeScalePosition(double Seconds);
// Degrees sliders: round(deg) clamped.
int DegreesPosition(double Radians, int Max);
// The visibility in the distance unit: the first step at or above it (the
// last step above them all); the step's value back in that unit. Units
// other than km, mi and nm give position 0 and value 0.
int VisibilityPosition(double VisibilityInUnit, uint32_t DistanceUnit);
double VisibilityStep(int Position, uint32_t DistanceUnit);
// Air pressure slider 0..80: 5p − 200 mbar of the session's delta (Pa).
int AirPressurePosition(double DeltaPascal);
double AirPressureFromPosition(int Position);
// Temperature sliders: round(T − 273.16) °C within Min..Max.
int TemperaturePosition(double Kelvin, int Min, int Max);
// Clamped round to nearest (ties to even) of a value, for the other sliders.
int RoundClamped(double Value, int Min, int Max);

}  // namespace EnvironmentSteps
