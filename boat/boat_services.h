// What the boat needs of the layers above it: the instrument panel it
// feeds, the multiplayer client it reports its sound events to, and the
// sound objects it plays. The boat owns these interfaces; the instruments,
// the network client and the sound layer implement them.
//
// Units: m, m/s, rad, Pa, K, s; world axes x north, y east, z up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/math_types.h"
#include "kvlib/geodesy/geodetic_ref.h"

class TDirectSound;

// The panel the user's boat feeds every frame. A value handed in with a
// step dt is smoothed by the instrument.
class IBoatInstrumentPanel {
 public:
  virtual ~IBoatInstrumentPanel() = default;
  virtual void SetDepth(float Depth, float DT) = 0;
  virtual void SetLogSpeed(float Speed, float DT) = 0;
  virtual void SetHeading(float Heading, float DT) = 0;
  virtual void SetWind(const TCoord3D& Wind, float DT) = 0;
  virtual void SetApparentWind(const TCoord3D& Wind, float DT) = 0;
  virtual void SetAirPressure(float Pa) = 0;
  virtual void SetTemperature(float Kelvin) = 0;
  // True when the GPS shows positions rather than speed and course.
  virtual bool GPSPositionMode() = 0;
  virtual void SetGPSScenePosition(const TCoord3DDbl& Position) = 0;
  virtual void SetGPSGeoPosition(const kvlib::SGeoCoord3D& Position) = 0;
  virtual void SetGPSSpeed(float Speed) = 0;
  virtual void SetGPSCourse(float Course) = 0;
  // Vector instrument: 1 water speed, 2 ground-track wind plus water speed,
  // 3 wind relative to the ground track; boat axes.
  virtual void SetVector(int32_t Index, const TCoord3D& Vector, float DT) = 0;
  virtual void SetChartTime(const TCoord3D& Wind, float DT) = 0;
  virtual void SetChartBoatPosition(const TCoord3DDbl& Position) = 0;
  // The per-frame hook after the feed.
  virtual void UpdateFromBoat() = 0;
};

// Sound events of the boat, sent reliably to the session.
inline constexpr uint8_t seHornOn = 0;
inline constexpr uint8_t seHornOff = 1;
inline constexpr uint8_t seCollision = 2;

class IBoatClient {
 public:
  virtual ~IBoatClient() = default;
  virtual void SendSoundEvent(uint8_t Event) = 0;
};

// One positional sound of a boat. Volume in hundredths of a decibel
// (−10000 silent .. 0), frequency in Hz.
class IBoatSound {
 public:
  virtual ~IBoatSound() = default;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool Playing() = 0;
  virtual void SetVolume(int32_t Volume) = 0;
  virtual void SetFrequency(int32_t Frequency) = 0;
  virtual void SetPosition(const TCoord3DDbl& WorldPosition) = 0;
};

// Makes a sound from an existing file; null when the device cannot.
using TBoatSoundFactory = std::function<std::unique_ptr<IBoatSound>(
    TDirectSound* Device, const std::string& FileName, bool Looping, float MinDistance)>;

// The factory the sound layer installs; none installed means no sounds.
void SetBoatSoundFactory(TBoatSoundFactory Factory);
// A sound for FileName, or null: without a device, without a factory, or
// when the file does not exist (a boat without that sound file is silent,
// it does not fail to load).
std::unique_ptr<IBoatSound> CreateBoatSound(TDirectSound* Device, const std::string& FileName, bool Looping,
                                            float MinDistance);
