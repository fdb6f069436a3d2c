// Settings records shared by the situation file, the environment block of
// the join acknowledgement, the root scene, the wave engine and the clouds.
#pragma once

#include <cstdint>

// One cloud layer as handed over (four slots).
struct TCloudLayerSlot {
  // Altitude above the water surface, m.
  float Altitude = 0;
  uint8_t CloudType = 0;
  // Non-zero when the slot holds a layer.
  uint8_t Present = 0;
};

inline constexpr int32_t kCloudLayerSlots = 4;

// One given wave of the "Wave0" to "Wave4" sections.
struct TWaveSlot {
  // Crest-to-trough height, m ("Height").
  float Height = 0;
  // m ("Length").
  float Length = 10;
  // Direction of travel, rad ("Rz").
  float Rz = 0;
  // "Active".
  uint8_t Present = 0;
};

// A wave steeper than height / length = 1/7 breaks: no given wave is
// higher than that.
inline constexpr float kBreakingSteepness = 1.0f / 7;
inline float BreakingWaveHeight(float Length) { return Length * kBreakingSteepness; }

inline constexpr int32_t kWaveSlots = 5;

// Wave modes of TWaveRecord.
inline constexpr uint8_t wmNone = 0;
inline constexpr uint8_t wmAutomatic = 1;
inline constexpr uint8_t wmGiven = 2;

// The water settings: the situation's "Water" section, the environment
// block's water part and the wave engine's parameters. The defaults are
// those of a situation without the section.
struct TWaveRecord {
  // Direction the current flows towards, rad ("Rz").
  float CurrentRz = 0;
  // m/s ("Speed").
  float CurrentSpeed = 0;
  // K ("Temperature").
  float WaterTemperature = 285.16f;
  // Breaking factor of the waves ("Breaking").
  float Breaking = 0.5f;
  // "WaveMode": wmNone, wmAutomatic or wmGiven.
  uint8_t WaveMode = wmAutomatic;
  // Angle between the two automatic waves, rad ("WaveAutoAngle").
  float WaveAutoAngle = 0.2617994f;
  float WaveAutoDev1 = 0.65f;
  float WaveAutoDev2 = 0.6f;
  float WaveAutoSlope1 = 0.02f;
  float WaveAutoSlope2 = 0.01f;
  TWaveSlot Waves[kWaveSlots] = {{0.25f, 15, 0, 1}, {0.25f, 20, 0.3490658f, 1}, {}, {}, {}};
};

// The clock's settings as the situation keeps them.
struct TTimeSettings {
  // The clock's mode: 0 simulated, 1 computer, 2 frozen.
  uint8_t TimeMode = 0;
  // TDateTime, UTC.
  double DateTimeUTC = 0;
};
