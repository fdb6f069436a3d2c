// A recorder for the replay tests: it samples a scripted run into channel
// records, as a recording loader would supply them, and switches a boat to
// replay them. Nothing in the programs records or loads channels yet.
#pragma once

#include <functional>

#include "boat/boats.h"
#include "boat/replay_channels.h"
#include "environment/ext_scene.h"
#include "kvlib/geodesy/geodetic_conversions.h"

namespace replay_testing {

// One sample of a scripted run: scene x, y (m) and the boat's angles (rad).
struct TScriptedState {
  double X = 0, Y = 0;
  float Rx = 0, Ry = 0, Rz = 0;
};

class TChannelRecorder {
 public:
  // StartTime: the date-time of sample 0 (days); Interval in s.
  TChannelRecorder(double StartTime, float Interval) {
    for (int32_t id : {rcPosition, rcRoll, rcPitch, rcHeading}) {
      TReplayChannel c;
      c.Id = id;
      c.StartTime = StartTime;
      c.Interval = Interval;
      Channels.Channels.push_back(c);
    }
  }
  // Appends one sample of each channel; positions go out through WGS84.
  void Record(const TScriptedState& S, const kvlib::SGeodeticRef& Ref) {
    kvlib::SGeoCoord3D geo{};
    kvlib::SceneToGeoWGS84(geo, kvlib::SCoord3DDbl{S.X, S.Y, 0}, Ref);
    Channels.Channels[0].Positions.push_back(geo);
    Channels.Channels[1].Singles.push_back(S.Rx);
    Channels.Channels[2].Singles.push_back(S.Ry);
    Channels.Channels[3].Singles.push_back(S.Rz);
  }
  // Samples Count states of the script at i × Interval (local time).
  void RecordRun(int32_t Count, const std::function<TScriptedState(double)>& Script, const kvlib::SGeodeticRef& Ref) {
    for (int32_t i = 0; i < Count; ++i) Record(Script(i * static_cast<double>(Channels.Channels[0].Interval)), Ref);
  }
  // The channels, replay mode and the replay start for a boat that is then
  // placed in a scene (which fills its interpolators and its parts' tracks).
  void Play(TBoat& Boat, double ReplayStart) {
    Boat.SetReplayChannels(&Channels);
    Boat.SetSimMode(smReplay);
    Boat.SetReplayStartTime(ReplayStart);
  }
  // Adds a channel of Singles.
  TReplayChannel& AddChannel(int32_t Id, std::vector<float> Singles) {
    TReplayChannel c = Channels.Channels[0];
    c.Id = Id;
    c.Positions.clear();
    c.Singles = std::move(Singles);
    Channels.Channels.push_back(std::move(c));
    return Channels.Channels.back();
  }

  TReplayChannels Channels;
};

}  // namespace replay_testing
