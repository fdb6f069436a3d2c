// The sound device as the 3D engine's sound layer sees it: a device with a
// primary (mixing) buffer and master volume, and secondary buffers that
// each hold one copy of a sound's samples and play it, plain or placed in
// 3D around a listener that stays at the origin.
//
// Levels are hundredths of a decibel (0 full, -10000 silent), frequencies
// samples per second. 3D positions are in the listener's own axes: +x
// ahead, +y to the right, +z up, in metres; velocities in m/s in the same
// axes.
//
// Operations answer a TSoundResult rather than raising: the caller decides
// which failures matter. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

enum class TSoundResult : int32_t {
  srOk = 0,
  srNoDriver,            // no sound device on this machine
  srBufferLost,          // the buffer's memory was taken away; restore it
  srBadFormat,           // a wave format the device does not play
  srInvalidParam,        // a size, flag or value out of range
  srControlUnavailable,  // the buffer was made without that control
  srOutOfMemory,
  srAllocated,           // the device is used by another program
  srGeneric,
};

// A short English description, as error messages quote it.
const char* SoundResultText(TSoundResult result) noexcept;
inline bool Succeeded(TSoundResult result) noexcept { return result == TSoundResult::srOk; }

// Buffer capability flags (the values the sound files' owners have always
// used for them).
inline constexpr uint32_t sbPrimaryBuffer = 0x00000001;
inline constexpr uint32_t sbCtrl3D = 0x00000010;
inline constexpr uint32_t sbCtrlFrequency = 0x00000020;
inline constexpr uint32_t sbCtrlVolume = 0x00000080;
inline constexpr uint32_t sbGlobalFocus = 0x00008000;
inline constexpr uint32_t sbMute3DAtMaxDistance = 0x00020000;
inline constexpr uint32_t sbLocDefer = 0x00040000;

inline constexpr int32_t kSoundVolumeMin = -10000;
inline constexpr int32_t kSoundVolumeMax = 0;
inline constexpr uint32_t kSoundFrequencyMin = 100;
inline constexpr uint32_t kSoundFrequencyMax = 100000;

// The fixed 16-byte head of a wave format block.
struct TWaveFormat {
  uint16_t FormatTag;  // 1 = PCM
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;  // bytes per sample frame
  uint16_t BitsPerSample;
};
static_assert(sizeof(TWaveFormat) == 16);
inline constexpr uint16_t kWaveFormatPCM = 1;

// Checks a format block of FormatSize bytes: PCM, 8 or 16 bits, mono or
// stereo, a non-zero rate and a block align that matches. A block shorter
// than 16 bytes is refused without being read past its end.
TSoundResult CheckPlayableFormat(const void* format, uint32_t formatSize, TWaveFormat& out) noexcept;

struct TSoundVector {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const TSoundVector&, const TSoundVector&) = default;
};

// The 3D settings of one buffer.
struct TSound3DParams {
  TSoundVector Position;  // m, listener axes
  TSoundVector Velocity;  // m/s, listener axes
  float MinDistance = 1;  // m: full level up to here
  float MaxDistance = 33; // m: no further attenuation (and muted past it)
  friend bool operator==(const TSound3DParams&, const TSound3DParams&) = default;
};

struct TSoundBufferDesc {
  uint32_t Flags = 0;
  uint32_t BufferBytes = 0;
  const void* Format = nullptr;  // wave format block
  uint32_t FormatSize = 0;
};

class TSoundBuffer {
 public:
  virtual ~TSoundBuffer() = default;
  // Replaces the samples from offset 0 with Size bytes (cut to whole
  // frames and to the buffer's size).
  virtual TSoundResult Write(const void* data, uint32_t size) = 0;
  virtual TSoundResult Restore() = 0;
  // Plays from the current position, once or looping.
  virtual TSoundResult Play(bool looping) = 0;
  // Stops where it is: a later Play goes on from there unless the
  // position is set. A one-shot that reached its end starts again from the
  // beginning.
  virtual TSoundResult Stop() = 0;
  virtual TSoundResult SetCurrentPosition(uint32_t bytes) = 0;
  virtual TSoundResult GetPlaying(bool& playing) = 0;
  // Clamped to -10000..0.
  virtual TSoundResult SetVolume(int32_t hundredthsDb) = 0;
  // 0: the format's own rate; otherwise clamped to 100..100000.
  virtual TSoundResult SetFrequency(uint32_t samplesPerSec) = 0;
  // Deferred settings take effect at the device's CommitDeferred.
  virtual TSoundResult Set3DParams(const TSound3DParams& params, bool deferred) = 0;
};

class TSoundDevice {
 public:
  virtual ~TSoundDevice() = default;
  // Makes the primary buffer with sbPrimaryBuffer and optionally sbCtrl3D
  // and sbCtrlVolume.
  virtual TSoundResult CreatePrimaryBuffer(uint32_t flags) = 0;
  virtual TSoundResult SetPrimaryFormat(const TWaveFormat& format) = 0;
  // srControlUnavailable when the primary buffer has no volume control.
  virtual TSoundResult SetMasterVolume(int32_t hundredthsDb) = 0;
  virtual TSoundResult CreateBuffer(const TSoundBufferDesc& desc, std::unique_ptr<TSoundBuffer>& buffer) = 0;
  virtual TSoundResult CommitDeferred() = 0;
};

class TSoundSystem {
 public:
  virtual ~TSoundSystem() = default;
  // srNoDriver when there is no output device.
  virtual TSoundResult OpenDevice(std::unique_ptr<TSoundDevice>& device) = 0;
};

// OpenAL Soft on the default output device; lives for the process.
TSoundSystem& DefaultSoundSystem();

// Level of a volume in hundredths of a decibel as an amplitude factor,
// after clamping to -10000..0: 10^(V / 2000).
float VolumeToGain(int32_t hundredthsDb) noexcept;
