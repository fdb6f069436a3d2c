// The recorded channels a boat in replay mode is placed from.
//
// A channel is one time series: sample i holds at StartTime + i × Interval.
// The list is supplied from outside the boat model (a recording loader) and
// outlives the boat's use of it; the boat and its parts only read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvlib/geodesy/geo_records.h"
#include "platform/core/classes.h"

// Channel numbers and what they carry.
inline constexpr int32_t rcPosition = 0;         // geographic positions (WGS84): the boat's x and y
inline constexpr int32_t rcRoll = 2;             // Singles, rad: the boat's Rx
inline constexpr int32_t rcPitch = 3;            // Singles, rad: the boat's Ry
inline constexpr int32_t rcHeading = 4;          // Singles, rad: the boat's Rz
inline constexpr int32_t rcMainBoom = 6;         // Singles, rad: the main sail's boom
inline constexpr int32_t rcBoom = 7;             // Singles, rad: the other booms
inline constexpr int32_t rcCrewHike = 8;         // Singles: the crew's hiking position
inline constexpr int32_t rcVane = 9;             // Singles, rad: the masthead vane
inline constexpr int32_t rcSpinnakerRaised = 10; // bytes, 0 or 1: the spinnaker raised
inline constexpr int32_t rcSpinnakerPole = 11;   // Singles, rad: the spinnaker pole

struct TReplayChannel {
  // Seconds between two samples.
  float Interval = 0;
  int32_t Id = 0;
  // Date and time of sample 0 (days, the clock's date-time).
  double StartTime = 0;
  // The samples of the channel's kind; the others stay empty.
  std::vector<kvlib::SGeoCoord3D> Positions;
  std::vector<float> Singles;
  std::vector<double> Doubles;
  std::vector<uint8_t> Bytes;
};

class TReplayChannels : public TObject {
  KV_CLASS(TReplayChannels, TObject)
 public:
  // The last channel with that number, or null.
  const TReplayChannel* Find(int32_t Id) const noexcept;
  // Notes that Count samples of channel Id were not used (Reason says why),
  // for the loader to show; readers of a const list may note.
  void NoteSkipped(int32_t Id, int32_t Count, const char* Reason) const;
  std::vector<TReplayChannel> Channels;
  mutable std::vector<std::string> Reports;
};

class TScene;
class TValueInterpolator;
class TBoolInterpolator;

// The simulated time of sample 0, s: StartTime converted by the clock of
// Scene when it is an environment root scene with a clock, otherwise the
// date-time in seconds.
double ReplayStartSimTime(const TReplayChannel& Channel, TScene* Scene);
// Adds sample i of the channel's Singles at T0 + i × Interval. A sample
// that is not finite, or whose time is taken already (repeated times,
// Interval 0), is skipped and noted in List; the rest still fill the track.
void FillReplayTrack(const TReplayChannels& List, const TReplayChannel& Channel, double T0,
                     TValueInterpolator& Track);
// The same for on/off samples from the channel's Bytes (not 0: on).
void FillReplayTrack(const TReplayChannels& List, const TReplayChannel& Channel, double T0,
                     TBoolInterpolator& Track);
