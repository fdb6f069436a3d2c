// Sound effects: TSound plays a wave file on the sound device, as
// one-shots (each play takes a free buffer from a small pool) or as one
// continuous loop; T3DSound sits on a scene component, is placed relative
// to the active camera every frame and, when looping, starts only when the
// camera comes within its range and stops again beyond it, with a margin.
//
// A sound plays only while the device is initialized, its master switch is
// on and the sound's group (0..31) is active; otherwise it holds no wave
// and no buffers. Creators free their sounds; the device only lists them.
//
// A one-shot always plays from its start, also when a buffer is taken
// from the pool while playing or was stopped halfway.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/sound/direct_sound.h"
#include "foundation/math_types.h"

class TD3DComponent;

class TSound {
 public:
  // Makes the sound and loads it when its group plays. A missing file
  // raises from here (or from whichever later call loads it).
  static std::unique_ptr<TSound> CreateSound(TDirectSound* directSound, const std::string& fileName, bool looping,
                                             int32_t maxBuffers);
  virtual ~TSound();
  TSound(const TSound&) = delete;
  TSound& operator=(const TSound&) = delete;

  // True for a plain sound; a 3D sound within its maximum distance of the
  // active camera.
  virtual bool IsAudible();

  void Play();
  void Stop();
  // A loop: whether it was asked to play; a one-shot: whether any buffer
  // plays.
  bool IsPlaying();
  int32_t Volume() const noexcept { return FVolume; }
  void SetVolume(int32_t hundredthsDb);
  uint32_t Frequency() const noexcept { return FFrequency; }
  // 0: the file's own rate.
  void SetFrequency(uint32_t samplesPerSec);
  uint8_t SoundGroup() const noexcept { return FSoundGroup; }
  void SetSoundGroup(uint8_t value);
  // Loads or unloads to match the device's state and the group.
  void UpdateState();

  const std::string& FileName() const noexcept { return FFileName; }
  bool Looping() const noexcept { return FLooping; }
  bool Loaded() const noexcept { return FWave != nullptr; }
  bool LoopRequested() const noexcept { return FLoopRequested; }
  bool LoopPlaying() const noexcept { return FLoopPlaying; }
  int32_t BufferCount() const noexcept { return int32_t(FBuffers.size()); }
  int32_t MaxBuffers() const noexcept { return FMaxBuffers; }
  TDirectSound* DirectSound() const noexcept { return FDirectSound; }
  const ILoadedWave& Wave() const noexcept { return FWave; }

 protected:
  friend class TDirectSound;
  TSound(TDirectSound* directSound, const std::string& fileName, bool is3D);
  void PlayOneShot();
  void StartLooping();
  void StopLoopBuffer();
  void FreeBuffers();
  TDirectSoundBuffer& AddBuffer();
  // The settings every new buffer gets; a 3D sound adds its own.
  virtual void InitBuffer(TDirectSoundBuffer& buffer);

  TDirectSound* FDirectSound;
  std::string FFileName;
  uint32_t FFrequency = 0;
  uint8_t FSoundGroup = 0;
  bool FLooping = false;
  int32_t FMaxBuffers = 0;
  std::vector<std::unique_ptr<TDirectSoundBuffer>> FBuffers;
  bool FLoopRequested = false;
  bool FLoopPlaying = false;
  int32_t FVolume = 0;
  ILoadedWave FWave;
};

class T3DSound : public TSound {
 public:
  static std::unique_ptr<T3DSound> CreateSound(TDirectSound* directSound, const std::string& fileName,
                                               bool looping, TD3DComponent* component, int32_t maxBuffers);
  ~T3DSound() override;

  // Audible within the maximum distance of the active camera of the
  // component's scene; never without a scene or an active camera.
  bool IsAudible() override;
  // The maximum distance follows as 33 x the minimum.
  void SetMinDistance(float metres);
  float MinDistance() const noexcept { return FParams.MinDistance; }
  float MaxDistance() const noexcept { return FParams.MaxDistance; }

  // The starting position: the camera-relative position when the scene
  // has an active camera (else the world position), at rest. The next
  // update takes the position again without deriving a velocity from it.
  void StartPosition();
  // Per frame: the position relative to Camera and the velocity from its
  // change, handed to the buffers as deferred settings; a requested loop
  // starts within the maximum distance and stops beyond the maximum plus
  // the minimum.
  void Update(TCamera* camera, const TSimInfo& simInfo);

  TD3DComponent* Component() const noexcept { return FComponent; }
  // Position and velocity as last handed on, in the camera's axes (x
  // ahead, y right, z up).
  const TCoord3DDbl& Position() const noexcept { return FPosition; }
  const TCoord3DDbl& Velocity() const noexcept { return FVelocity; }
  TCoord3DDbl Offset{0, 0, 0};

 protected:
  void InitBuffer(TDirectSoundBuffer& buffer) override;

 private:
  T3DSound(TDirectSound* directSound, const std::string& fileName, TD3DComponent* component);
  TCoord3DDbl WorldPosition();
  TCamera* ActiveCamera() const;
  TSound3DParams ParamsToSend() const;

  TD3DComponent* FComponent;
  double FMaxDistanceSqr = 0;
  double FStopDistanceSqr = 0;
  TSound3DParams FParams;
  TCoord3DDbl FPosition{0, 0, 0};
  TCoord3DDbl FVelocity{0, 0, 0};
  bool FChanged = true;
  bool FFreshStart = true;
};
