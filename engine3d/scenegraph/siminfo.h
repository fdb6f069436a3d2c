// The simulation information record: filled once per frame by the
// simulation loop and handed by const reference to every simulate,
// start-simulation and frame event. Receivers treat it as read-only; a
// component without a running loop above it sees an all-zero record.
//
// 72 bytes in this order; the field offsets are fixed because the record is
// copied whole between the loop, the scene and the devices.
#pragma once

#include <cstddef>
#include <type_traits>

struct TSimInfo {
  // Simulated time of this frame, s, from the simulation clock; kept while
  // paused.
  double Time = 0;
  // Simulated step of this frame, s: the clamped real step times the time
  // factor; kept while paused. May be 0 (time factor 0).
  float DT = 0;
  // DT of the previous frame and of the one before that, s.
  float DT1 = 0;
  float DT2 = 0;
  // 1/DT, 1/s; 0 when DT is 0.
  float Rate = 0;
  // Real seconds since the clock was created, ignoring pause and time
  // factor; advances every frame.
  double WallTime = 0;
  // Real time since the previous frame, s, at most 0.5; every frame.
  float RealDT = 0;
  // RealDT of the previous frame and of the one before that, s.
  float RealDT1 = 0;
  float RealDT2 = 0;
  // 1/RealDT, 1/s, so never below 2.
  float RealRate = 0;
  // The clock's time factor used for this frame's DT.
  float TimeFactor = 0;
  // Average frames per second, updated about once a second; 0 until first
  // computed.
  float FrameRate = 0;
  // Simulated calendar date and time in days (the runtime's date-time
  // value, days since 30 December 1899), from the clock.
  double DateTime = 0;
  // The clock's pause state at this frame.
  bool Paused = false;

  // Field by field: the padding after Paused holds whatever was there.
  friend bool operator==(const TSimInfo&, const TSimInfo&) = default;
};

static_assert(sizeof(TSimInfo) == 72);
static_assert(std::is_standard_layout_v<TSimInfo> && std::is_trivially_copyable_v<TSimInfo>);
static_assert(offsetof(TSimInfo, Time) == 0);
static_assert(offsetof(TSimInfo, DT) == 8);
static_assert(offsetof(TSimInfo, DT1) == 12);
static_assert(offsetof(TSimInfo, DT2) == 16);
static_assert(offsetof(TSimInfo, Rate) == 20);
static_assert(offsetof(TSimInfo, WallTime) == 24);
static_assert(offsetof(TSimInfo, RealDT) == 32);
static_assert(offsetof(TSimInfo, RealDT1) == 36);
static_assert(offsetof(TSimInfo, RealDT2) == 40);
static_assert(offsetof(TSimInfo, RealRate) == 44);
static_assert(offsetof(TSimInfo, TimeFactor) == 48);
static_assert(offsetof(TSimInfo, FrameRate) == 52);
static_assert(offsetof(TSimInfo, DateTime) == 56);
static_assert(offsetof(TSimInfo, Paused) == 64);
