// A sound system that plays nothing and records what it is asked, for
// tests of the layers above: every call is logged as one line of text, and
// the state of each buffer (playing, position, level, 3D settings) can be
// read back. Results of the device calls can be set to simulate a machine
// without a sound device, a refused primary buffer or a lost buffer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound_system.h"

class TRecordingSoundSystem;

// One buffer's state as the fake keeps it. A one-shot stays playing until
// the test calls FinishOneShots.
struct TRecordedBuffer {
  int Id = 0;
  bool Alive = true;
  uint32_t Flags = 0;
  TWaveFormat Format{};
  uint32_t Bytes = 0;
  uint32_t Written = 0;
  bool Playing = false;
  bool Looping = false;
  uint32_t Position = 0;
  int32_t Volume = 0;
  uint32_t Frequency = 0;
  TSound3DParams Params;
  TSound3DParams Pending;  // deferred, not yet committed
  bool HasPending = false;
  bool Lost = false;
  int Plays = 0;
};

class TRecordingSoundSystem : public TSoundSystem {
 public:
  TSoundResult OpenDevice(std::unique_ptr<TSoundDevice>& device) override;

  // Results to answer.
  TSoundResult OpenResult = TSoundResult::srOk;
  TSoundResult PrimaryResult = TSoundResult::srOk;
  TSoundResult CreateBufferResult = TSoundResult::srOk;
  TSoundResult WriteResult = TSoundResult::srOk;  // for buffers not lost

  std::vector<std::string> Log;
  // Buffers by creation, destroyed ones included (Alive false).
  std::vector<TRecordedBuffer> Buffers;
  int32_t MasterVolume = 0;
  std::vector<int32_t> MasterVolumes;  // every value set, in order
  uint32_t PrimaryFlags = 0;
  bool DeviceOpen = false;

  int LiveBufferCount() const;
  void FinishOneShots();
  // Lines of the log that start with Prefix.
  int CountLog(const std::string& prefix) const;
  void ClearLog() { Log.clear(); }
};
