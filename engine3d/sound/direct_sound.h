// The sound device object: one per simulation loop. It opens the sound
// output, fades the master volume in, keeps the master switch and the 32
// sound groups (optionally stored under "Devices" "ActiveSoundGroups" of
// the per-user program key), owns the wave cache and lists every sound
// made on it. Without a sound device the object stays uninitialized and
// every sound is silent; nothing fails.
//
// Each frame the loop calls Update with the scene's active camera: 3D
// sounds are placed relative to that camera, while the listener stays at
// the origin with its first orientation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/wave_files.h"
#include "foundation/interfaces.h"
#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/core/exceptions.h"
#include "platform/sound/sound_system.h"

KV_EXCEPTION(EDirectSoundError, Exception)

class TCamera;
class TDirectSound;
class TSound;
class T3DSound;

// "<operation>: <reason>"
[[noreturn]] void RaiseDirectSoundError(const std::string& operation, TSoundResult result);
// "<operation> with file "<file>": <reason>"
[[noreturn]] void RaiseDirectSoundFileError(const std::string& operation, const std::string& fileName,
                                            TSoundResult result);

class TLoadedWave;

// One play buffer of a sound, which owns it.
class TDirectSoundBuffer {
 public:
  TDirectSoundBuffer(TSound* sound, std::unique_ptr<TSoundBuffer> buffer);
  // Stops the buffer, then releases it.
  ~TDirectSoundBuffer();
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;

  // Looping for a looping sound; a lost buffer is restored, refilled and
  // played once more; other results are ignored.
  void Play();
  void Stop();
  // EDirectSoundError "TDirectSoundBuffer.IsPlaying(GetStatus) with file
  // ..." when the status cannot be read.
  bool IsPlaying();

  TSoundBuffer& Buffer() noexcept { return *FBuffer; }
  TSound* Sound() const noexcept { return FSound; }

 private:
  std::unique_ptr<TSoundBuffer> FBuffer;
  TSound* FSound;
};

// A wave file in the device's cache, shared by every sound that plays it.
// Sounds hold it through a shared pointer; when the last one lets go it
// leaves the cache and frees its samples.
class TLoadedWave : public std::enable_shared_from_this<TLoadedWave> {
 public:
  // Loads the file (its errors propagate).
  TLoadedWave(const std::string& fileName, const std::string& fileID);
  ~TLoadedWave();
  TLoadedWave(const TLoadedWave&) = delete;
  TLoadedWave& operator=(const TLoadedWave&) = delete;

  // A new filled buffer for Sound: volume and frequency control, and for a
  // 3D sound 3D control muted past its maximum distance.
  std::unique_ptr<TDirectSoundBuffer> CreateBuffer(TSound* sound);
  // Restores a lost buffer and refills it; false when it cannot be
  // restored.
  bool RestoreBuffer(TDirectSoundBuffer& buffer);

  const std::string& FileID() const noexcept { return FFileID; }
  const TWave& Wave() const noexcept { return FWave; }

 private:
  friend class TDirectSound;
  TDirectSound* FDirectSound = nullptr;
  std::string FFileID;
  TWave FWave;
};

using ILoadedWave = std::shared_ptr<TLoadedWave>;

// Buffer flags of the two kinds of sound.
inline constexpr uint32_t kPlainSoundFlags = sbLocDefer | sbGlobalFocus | sbCtrlVolume | sbCtrlFrequency;
inline constexpr uint32_t k3DSoundFlags = kPlainSoundFlags | sbCtrl3D | sbMute3DAtMaxDistance;
static_assert(kPlainSoundFlags == 0x480A0 && k3DSoundFlags == 0x680B0);

class TDirectSound : public TPersistent {
  KV_CLASS(TDirectSound, TPersistent)
 public:
  // Opens nothing. Owner's owner chain must lead to the view's form by the
  // time Initialize runs.
  TDirectSound(TComponent* owner, TNotifyEvent onSoundStart, TNotifyEvent onSoundStop);
  ~TDirectSound() override;

  // Opens the output, makes the primary buffer (3D and volume control when
  // Use3DSound), sets the format (PCM stereo 22050 Hz 16 bit), starts the
  // fade-in, loads the sounds of active groups and calls OnSoundStart.
  // Without an owner form: EDirectSoundError "TDirectSound.Initialize:
  // Form not found.". Without a sound device: returns, uninitialized.
  void Initialize();
  // Calls OnSoundStop, unloads every sound, closes the output.
  void Finalize();

  bool SoundEnabled() const noexcept { return FSoundEnabled; }
  void SetSoundEnabled(bool value);
  uint32_t ActiveSoundGroups() const noexcept { return FActiveSoundGroups; }
  void SetActiveSoundGroups(uint32_t value);
  bool UseRegistry() const noexcept { return FUseRegistry; }
  // When switched on (outside loading and design), reads the groups back.
  void SetUseRegistry(bool value);
  bool Use3DSound() const noexcept { return FUse3DSound; }
  void SetUse3DSound(bool value) { FUse3DSound = value; }

  void StartFadeIn();
  void UpdateAllSounds();
  // Every 3D sound takes its starting position (called when the
  // simulation starts, with the active camera or null).
  void StartListener(TCamera* camera);
  // Once per frame: the fade-in, then the 3D sounds relative to Camera
  // with one commit of their settings.
  void Update(TCamera* camera, const TSimInfo& simInfo);
  // The cached wave of the file, loaded when not cached yet. A file
  // changed on disk (other size or time) is loaded anew.
  ILoadedWave GetLoadedWave(const std::string& fileName);

  bool Initialized() const noexcept { return FInitialized; }
  bool Fading() const noexcept { return FFading; }
  TSoundDevice* Device() const noexcept { return FDevice.get(); }
  TComponent* Owner() const noexcept { return FOwner; }
  const TGUID& Algorithm3D() const noexcept { return FAlgorithm3D; }
  int32_t LoadedWaveCount() const noexcept { return int32_t(FLoadedWaves.size()); }
  const std::vector<TSound*>& AllSounds() const noexcept { return FAllSounds; }

  // The output to open: the default device unless set (tests give a
  // recording or loopback system).
  void SetSoundSystem(TSoundSystem* system) noexcept { FSoundSystem = system; }
  // The millisecond clock of the fade (timeGetTime unless set).
  void SetClock(uint32_t (*clock)()) noexcept { FClock = clock; }

  TNotifyEvent OnSoundStart;
  TNotifyEvent OnSoundStop;

  static constexpr uint32_t kFadeMilliseconds = 3000;

 private:
  friend class TSound;
  friend class T3DSound;
  friend class TLoadedWave;
  void CheckForm();
  void Register(TSound* sound, bool is3D);
  void Unregister(TSound* sound);
  void Register3D(T3DSound* sound) { FSounds3D.push_back(sound); }
  void Unregister3D(T3DSound* sound);

  std::vector<TSound*> FSounds;
  std::vector<T3DSound*> FSounds3D;
  bool FSoundEnabled = true;
  uint32_t FActiveSoundGroups = 0xFFFFFFFFu;
  std::unique_ptr<TSoundDevice> FDevice;
  uint32_t FFadeStart = 0;
  bool FFading = false;
  bool FInitialized = false;
  TComponent* FOwner;
  std::vector<TLoadedWave*> FLoadedWaves;
  TGUID FAlgorithm3D{};
  std::vector<TSound*> FAllSounds;
  bool FUse3DSound = true;
  bool FUseRegistry = false;
  TSoundSystem* FSoundSystem = nullptr;
  uint32_t (*FClock)() = nullptr;
};
