/*
 * Holds what the sound systems share: result texts, the format check, the volume curve and the
 * default system. The real and the recording device both use the same format check, so they agree
 * on which formats are playable.
 */
#include "platform/sound/sound_system.h"

#include <cmath>
#include <cstring>

#include "platform/sound/openal_sound.h"

const char* SoundResultText(TSoundResult result) noexcept {
  switch (result) {
    case TSoundResult::srOk: return "The function completed successfully";
    case TSoundResult::srNoDriver: return "No sound driver is available for use";
    case TSoundResult::srBufferLost: return "The buffer memory has been lost, and must be restored";
    case TSoundResult::srBadFormat: return "The specified wave format is not supported";
    case TSoundResult::srInvalidParam: return "An invalid parameter was passed to the returning function";
    case TSoundResult::srControlUnavailable: return "The control (vol, pan, etc.) requested by the caller is not available";
    case TSoundResult::srOutOfMemory: return "Not enough free memory is available to complete the operation";
    case TSoundResult::srAllocated: return "The call failed because resources (such as a priority level) were already being used by another caller";
    // Leaves the switch for the general text below, which also serves values outside the enum.
    case TSoundResult::srGeneric: break;
  }
  return "An undetermined error occurred inside the sound subsystem";
}

TSoundResult CheckPlayableFormat(const void* format, uint32_t formatSize, TWaveFormat& out) noexcept {
  if (!format || formatSize < sizeof(TWaveFormat)) return TSoundResult::srInvalidParam;
  // Copied because the pointer may not be aligned for the struct. On srBadFormat, out is already
  // overwritten.
  std::memcpy(&out, format, sizeof out);
  if (out.FormatTag != kWaveFormatPCM) return TSoundResult::srBadFormat;
  if (out.Channels != 1 && out.Channels != 2) return TSoundResult::srBadFormat;
  if (out.BitsPerSample != 8 && out.BitsPerSample != 16) return TSoundResult::srBadFormat;
  // 16-bit stereo needs 2 * 16 / 8 = 4. A passed BlockAlign is never zero, so callers can divide
  // by it.
  if (out.SamplesPerSec == 0 || out.BlockAlign != out.Channels * out.BitsPerSample / 8)
    return TSoundResult::srBadFormat;
  return TSoundResult::srOk;
}

// 0 gives 1.0 and -2000 gives 0.1; the lowest level is tiny but not zero.
float VolumeToGain(int32_t hundredthsDb) noexcept {
  if (hundredthsDb < kSoundVolumeMin) hundredthsDb = kSoundVolumeMin;
  if (hundredthsDb > kSoundVolumeMax) hundredthsDb = kSoundVolumeMax;
  return std::pow(10.0f, float(hundredthsDb) / 2000.0f);
}

// Built on the first call and shared by all callers.
TSoundSystem& DefaultSoundSystem() {
  static TOpenALSoundSystem system;
  return system;
}
