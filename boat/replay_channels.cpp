#include "boat/replay_channels.h"

#include <cmath>

#include "boat/interpolators.h"
#include "environment/ext_scene.h"
#include "environment/sim_clock.h"

KV_IMPLEMENT_CLASS(TReplayChannels, TObject)

const TReplayChannel* TReplayChannels::Find(int32_t Id) const noexcept {
  for (auto it = Channels.rbegin(); it != Channels.rend(); ++it)
    if (it->Id == Id) return &*it;
  return nullptr;
}

void TReplayChannels::NoteSkipped(int32_t Id, int32_t Count, const char* Reason) const {
  if (Count <= 0) return;
  Reports.push_back("Replay channel " + std::to_string(Id) + ": " + std::to_string(Count) + " sample" +
                    (Count == 1 ? "" : "s") + " skipped (" + Reason + ").");
}

double ReplayStartSimTime(const TReplayChannel& Channel, TScene* Scene) {
  auto* ext = Scene && Scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(Scene) : nullptr;
  if (ext && ext->Clock()) return ext->Clock()->DateTimeToSimTime(Channel.StartTime);
  return Channel.StartTime * 86400.0;
}

namespace {

template <typename TTrack, typename TSample>
void Fill(const TReplayChannels& List, const TReplayChannel& Channel, double T0, TTrack& Track,
          const std::vector<TSample>& Samples) {
  int32_t repeated = 0, invalid = 0;
  for (size_t i = 0; i < Samples.size(); ++i) {
    const double t = T0 + static_cast<double>(i) * Channel.Interval;
    if (!std::isfinite(t) || !std::isfinite(static_cast<double>(Samples[i]))) {
      ++invalid;
    } else if (Track.IndexOfTime(t) >= 0) {
      ++repeated;
    } else if constexpr (std::is_same_v<TSample, uint8_t>) {
      Track.AddValue(t, Samples[i] != 0);
    } else {
      Track.AddValue(t, Samples[i]);
    }
  }
  List.NoteSkipped(Channel.Id, repeated, "repeated time");
  List.NoteSkipped(Channel.Id, invalid, "not a finite number");
}

}  // namespace

void FillReplayTrack(const TReplayChannels& List, const TReplayChannel& Channel, double T0,
                     TValueInterpolator& Track) {
  Fill(List, Channel, T0, Track, Channel.Singles);
}

void FillReplayTrack(const TReplayChannels& List, const TReplayChannel& Channel, double T0,
                     TBoolInterpolator& Track) {
  Fill(List, Channel, T0, Track, Channel.Bytes);
}
