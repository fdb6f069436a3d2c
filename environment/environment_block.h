// The environment block: the compact binary form in which the session
// server hands its session's clouds, water current, waves, weather and wind
// to a simulator that joins (behind the fixed part of the join
// acknowledgement).
//
// Wire format (little-endian, packed; "f16" and "angle" are the 16-bit
// float and packed angle of foundation/number_packing.h):
//   n (u8, 0..4), n × {altitude f32 m, cloud type u8}  — present slots 3..0
//   current direction angle, current speed f16 m/s, water temperature f16 K,
//   breaking f16
//   k (i8): −1 automatic waves, 0 none, 1..5 given waves
//   k = −1: spread angle, dev1, dev2, slope1, slope2 (f16)
//   k ≥ 1:  k × {height f16 m, length f16 m, direction angle} — slots 4..0
//   the nine weather values (f16 each, the two directions as angles).
// 28 bytes without clouds and waves, at most 78.
//
// One writer and one reader, with no device and no Qt, so that simulator and
// server produce and accept the same bytes. The reader refuses a short or
// inconsistent block whole (EWireFormatError) before anything is applied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "environment/environment_records.h"

class TWireReader;
class TWireWriter;

inline constexpr size_t kEnvironmentBlockMaxBytes = 78;
// Cloud types index a six-row table.
inline constexpr uint8_t kCloudTypeCount = 6;
// Layers nearer the water than this have no usable texture scale, m.
inline constexpr float kMinCloudAltitude = 1.0f;

// The weather and wind values of the root scene the block carries.
struct TEnvironmentWeather {
  float AirPressureDelta = 0;      // Pa
  float AirTemperature = 288.16f;  // K
  float AirVisibility = 3000;      // m
  float WindSpeed = 6.4f;          // m/s
  float WindSpeedTimeScale = 60;   // s
  float WindSpeedVar = 0;          // m/s
  float WindRz = 1.5707963f;       // rad
  float WindRzTimeScale = 60;      // s
  float WindRzVar = 0;             // rad
};

// The block's contents as both sides hold them.
struct TEnvironmentBlock {
  TCloudLayerSlot Clouds[kCloudLayerSlots] = {};
  TWaveRecord Water;
  TEnvironmentWeather Weather;
};

// Appends the block; returns the number of bytes written. Raises
// EWireFormatError when the writer's buffer is too small.
size_t WriteEnvironmentBlock(TWireWriter& Writer, const TCloudLayerSlot (&Clouds)[kCloudLayerSlots],
                             const TWaveRecord& Water, const TEnvironmentWeather& Weather);
// Into a buffer of at least kEnvironmentBlockMaxBytes.
size_t WriteEnvironmentBlock(void* Buffer, size_t Capacity, const TEnvironmentBlock& Block);

// Reads one block from the reader's position and returns the bytes consumed.
// Slot i receives the i-th layer (and wave) of the stream; the slots and
// the wave fields the block does not carry are zeroed. Raises
// EWireFormatError on a short block, a count outside its range, a cloud
// type outside 0..5 or a value that is not finite or out of range; Out is
// then left as it was.
size_t ReadEnvironmentBlock(TWireReader& Reader, TEnvironmentBlock& Out);
