// The sound device on OpenAL Soft.
//
// How the device's terms map onto OpenAL's:
// - a level V (hundredths of a dB, clamped to -10000..0) is the gain
//   10^(V/2000); the master volume is the listener's gain;
// - a frequency f is the pitch f / the format's rate, f clamped to
//   100..100000 Hz, 0 being the format's own rate;
// - 3D buffers use the inverse-distance-clamped model with the reference
//   distance at the minimum distance; past the maximum distance OpenAL
//   would keep the level it has there, so the source is muted in code;
// - the listener stays at the origin, facing OpenAL's -z with +y up, and a
//   position in the listener axes (x ahead, y right, z up) becomes
//   (y, z, -x); velocities the same, for Doppler;
// - stereo samples on a 3D buffer are spatialised (AL_SOFT_source_spatialize)
//   or refused with srBadFormat;
// - deferred settings are held with AL_SOFT_deferred_updates until
//   CommitDeferred.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_system.h"


class TOpenALSoundSystem : public TSoundSystem {
 public:
  // The default output device.
  TOpenALSoundSystem();
  // A loopback device (ALC_SOFT_loopback) that renders into memory: float
  // samples at Rate with Channels interleaved, 2 (stereo) or 4 (quad:
  // front left, front right, back left, back right).
  TOpenALSoundSystem(int channels, int rate);
  ~TOpenALSoundSystem() override;

  TSoundResult OpenDevice(std::unique_ptr<TSoundDevice>& device) override;

  // Loopback only: renders Frames sample frames of the device opened last
  // (which must still exist). Returns interleaved samples.
  std::vector<float> Render(int frames);
  int Channels() const noexcept { return FChannels; }
  int Rate() const noexcept { return FRate; }

 private:
  bool FLoopback = false;
  int FChannels = 2;
  int FRate = 44100;
  void* FLastDevice = nullptr;  // ALCdevice
  friend class TOpenALDevice;
};
