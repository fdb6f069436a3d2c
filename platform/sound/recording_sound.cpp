/*
 * Keeps a record of sound calls in place of playing them. Devices and buffers are thin handles
 * that write into the log, buffer records and flags of one TRecordingSoundSystem, which must
 * outlive them because their destructors write there too. Records stay after a buffer is
 * destroyed, so tests can still inspect them. The result fields are read at each call, so a test
 * can change them midway.
 */
#include "platform/sound/recording_sound.h"

#include <algorithm>

#include "platform/core/format.h"

namespace {

class TRecBuffer : public TSoundBuffer {
 public:
  TRecBuffer(TRecordingSoundSystem* s, int index) : S(s), Index(index) {}
  // The record is marked, not erased: erasing it would shift the indexes held by other buffers.
  ~TRecBuffer() override {
    B().Alive = false;
    B().Playing = false;
    S->Log.push_back(Format("Release %d", B().Id));
  }
  // Looked up afresh each time, since a push_back to Buffers may move the records and leave a
  // stored pointer dangling.
  TRecordedBuffer& B() { return S->Buffers[size_t(Index)]; }

  // A lost buffer answers srBufferLost whatever WriteResult says, and failed writes are not
  // logged. The data is ignored; 500 bytes into a 300-byte buffer record 300.
  TSoundResult Write(const void*, uint32_t size) override {
    if (B().Lost) return TSoundResult::srBufferLost;
    if (!Succeeded(S->WriteResult)) return S->WriteResult;
    B().Written = std::min(size, B().Bytes);
    S->Log.push_back(Format("Write %d %u", B().Id, B().Written));
    return TSoundResult::srOk;
  }
  TSoundResult Restore() override {
    B().Lost = false;
    S->Log.push_back(Format("Restore %d", B().Id));
    return TSoundResult::srOk;
  }
  TSoundResult Play(bool looping) override {
    if (B().Lost) return TSoundResult::srBufferLost;
    // A stopped buffer at or past its end starts over: position 1000 of 1000 becomes 0, while 500
    // is kept.
    if (!B().Playing && B().Position >= B().Bytes) B().Position = 0;
    B().Playing = true;
    B().Looping = looping;
    ++B().Plays;
    S->Log.push_back(Format("Play %d %s pos=%u", B().Id, looping ? "loop" : "once", B().Position));
    return TSoundResult::srOk;
  }
  // Nothing really plays: a buffer stopped while playing is taken to have
  // got halfway.
  TSoundResult Stop() override {
    // Only the first Stop moves the position; stopping again leaves it, even if SetCurrentPosition
    // has changed it since.
    if (B().Playing) B().Position = B().Bytes / 2;
    B().Playing = false;
    S->Log.push_back(Format("Stop %d", B().Id));
    return TSoundResult::srOk;
  }
  TSoundResult SetCurrentPosition(uint32_t bytes) override {
    B().Position = bytes;
    S->Log.push_back(Format("SetPosition %d %u", B().Id, bytes));
    return TSoundResult::srOk;
  }
  TSoundResult GetPlaying(bool& playing) override {
    playing = B().Playing;
    return TSoundResult::srOk;
  }
  // The level is kept as given, with no clamping, so tests see exactly what the caller passed.
  TSoundResult SetVolume(int32_t v) override {
    B().Volume = v;
    S->Log.push_back(Format("SetVolume %d %d", B().Id, v));
    return TSoundResult::srOk;
  }
  TSoundResult SetFrequency(uint32_t f) override {
    B().Frequency = f;
    S->Log.push_back(Format("SetFrequency %d %u", B().Id, f));
    return TSoundResult::srOk;
  }
  TSoundResult Set3DParams(const TSound3DParams& p, bool deferred) override {
    if (!(B().Flags & sbCtrl3D)) return TSoundResult::srControlUnavailable;
    if (deferred) {
      // Params keeps the old values until CommitDeferred, and a second deferred call replaces the
      // first.
      B().Pending = p;
      B().HasPending = true;
    } else {
      B().Params = p;
    }
    S->Log.push_back(Format("Set3D %d %s (%g %g %g) v(%g %g %g) min=%g max=%g", B().Id,
                            deferred ? "deferred" : "now", p.Position.x, p.Position.y, p.Position.z,
                            p.Velocity.x, p.Velocity.y, p.Velocity.z, p.MinDistance, p.MaxDistance));
    return TSoundResult::srOk;
  }

 private:
  TRecordingSoundSystem* S;
  int Index;
};

class TRecDevice : public TSoundDevice {
 public:
  explicit TRecDevice(TRecordingSoundSystem* s) : S(s) { S->DeviceOpen = true; }
  ~TRecDevice() override {
    S->DeviceOpen = false;
    S->Log.push_back("CloseDevice");
  }
  TSoundResult CreatePrimaryBuffer(uint32_t flags) override {
    // Logged before the result is known, so refused attempts show up too. A refusal leaves
    // PrimaryFlags as they were.
    S->Log.push_back(Format("CreatePrimary %X", flags));
    if (Succeeded(S->PrimaryResult)) S->PrimaryFlags = flags;
    return S->PrimaryResult;
  }
  TSoundResult SetPrimaryFormat(const TWaveFormat& f) override {
    S->Log.push_back(Format("SetFormat %u %u %u %u %u", unsigned(f.Channels), f.SamplesPerSec,
                            unsigned(f.BitsPerSample), unsigned(f.BlockAlign), f.AvgBytesPerSec));
    return TSoundResult::srOk;
  }
  // Values go to MasterVolumes rather than to Log, and refused ones are not recorded.
  TSoundResult SetMasterVolume(int32_t v) override {
    if (!(S->PrimaryFlags & sbCtrlVolume)) return TSoundResult::srControlUnavailable;
    S->MasterVolume = v;
    S->MasterVolumes.push_back(v);
    return TSoundResult::srOk;
  }
  TSoundResult CreateBuffer(const TSoundBufferDesc& desc, std::unique_ptr<TSoundBuffer>& buffer) override {
    buffer.reset();
    TWaveFormat format{};
    TSoundResult r = CheckPlayableFormat(desc.Format, desc.FormatSize, format);
    if (Succeeded(r) && desc.BufferBytes < format.BlockAlign) r = TSoundResult::srInvalidParam;
    // The caller's own mistakes are reported ahead of the result set by the test.
    if (Succeeded(r)) r = S->CreateBufferResult;
    if (!Succeeded(r)) {
      S->Log.push_back(Format("CreateBuffer failed %X", desc.Flags));
      return r;
    }
    TRecordedBuffer b;
    // Ids start at 1 while indexes start at 0, so the first buffer has Id 1 and index 0.
    b.Id = int(S->Buffers.size()) + 1;
    b.Flags = desc.Flags;
    b.Format = format;
    b.Bytes = desc.BufferBytes;
    S->Buffers.push_back(b);
    S->Log.push_back(Format("CreateBuffer %d %X %u", b.Id, desc.Flags, desc.BufferBytes));
    buffer = std::make_unique<TRecBuffer>(S, int(S->Buffers.size()) - 1);
    return TSoundResult::srOk;
  }
  // Logs the commit even when no buffer has pending settings.
  TSoundResult CommitDeferred() override {
    for (TRecordedBuffer& b : S->Buffers)
      if (b.HasPending) {
        b.Params = b.Pending;
        b.HasPending = false;
      }
    S->Log.push_back("Commit");
    return TSoundResult::srOk;
  }

 private:
  TRecordingSoundSystem* S;
};

}  // namespace

TSoundResult TRecordingSoundSystem::OpenDevice(std::unique_ptr<TSoundDevice>& device) {
  device.reset();
  Log.push_back("OpenDevice");
  if (!Succeeded(OpenResult)) return OpenResult;
  device = std::make_unique<TRecDevice>(this);
  return TSoundResult::srOk;
}

int TRecordingSoundSystem::LiveBufferCount() const {
  return int(std::count_if(Buffers.begin(), Buffers.end(), [](const TRecordedBuffer& b) { return b.Alive; }));
}

// Looping buffers play on. Position is not moved, so the next Play starts from the same place.
void TRecordingSoundSystem::FinishOneShots() {
  for (TRecordedBuffer& b : Buffers)
    if (b.Playing && !b.Looping) b.Playing = false;
}

// rfind from 0 can match only at the start of a line. The prefix "Play 1" also counts "Play 10
// ..."; a trailing space limits it to buffer 1.
int TRecordingSoundSystem::CountLog(const std::string& prefix) const {
  return int(std::count_if(Log.begin(), Log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}
