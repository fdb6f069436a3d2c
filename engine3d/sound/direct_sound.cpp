/*
 * Opens the sound output, fades its master volume in and tracks the sounds and waves made on it.
 * Initialize and Finalize change FInitialized and then run UpdateState on the listed sounds, and
 * each sound loads or drops its wave by that flag, the master switch and its group. The lists hold
 * plain pointers: sounds own their buffers and share the waves, and destructors take entries out
 * again. Once initialized, Update must run each frame, or the volume stays at the minimum where
 * StartFadeIn put it.
 */
#include "engine3d/sound/direct_sound.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d3d_viewer.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/sound/sounds.h"
#include "foundation/registry_settings.h"
#include "foundation/rounding.h"
#include "foundation/system_info.h"
#include "platform/core/clocks.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

namespace {
const TPropList* DirectSoundProps() {
  static const TPropList list{
      Prop::Bool("Use3DSound", &TDirectSound::Use3DSound, &TDirectSound::SetUse3DSound, true),
      Prop::Bool("UseRegistry", &TDirectSound::UseRegistry, &TDirectSound::SetUseRegistry, false),
  };
  return &list;
}
}  // namespace
KV_IMPLEMENT_CLASS_PROPS(TDirectSound, TPersistent, &DirectSoundProps)

void RaiseDirectSoundError(const std::string& operation, TSoundResult result) {
  throw EDirectSoundError(operation + ": " + SoundResultText(result));
}

void RaiseDirectSoundFileError(const std::string& operation, const std::string& fileName, TSoundResult result) {
  throw EDirectSoundError(operation + " with file \"" + fileName + "\": " + SoundResultText(result));
}

// ---- TDirectSoundBuffer

TDirectSoundBuffer::TDirectSoundBuffer(TSound* sound, std::unique_ptr<TSoundBuffer> buffer)
    : FBuffer(std::move(buffer)), FSound(sound) {}

TDirectSoundBuffer::~TDirectSoundBuffer() { FBuffer->Stop(); }

void TDirectSoundBuffer::Play() {
  const bool looping = FSound->Looping();
  // The second Play depends on a successful refill; without a wave there are no samples to restore
  // from, and the lost buffer stays silent.
  if (FBuffer->Play(looping) == TSoundResult::srBufferLost && FSound->Wave() &&
      FSound->Wave()->RestoreBuffer(*this))
    FBuffer->Play(looping);
}

void TDirectSoundBuffer::Stop() { FBuffer->Stop(); }

bool TDirectSoundBuffer::IsPlaying() {
  bool playing = false;
  const TSoundResult r = FBuffer->GetPlaying(playing);
  if (!Succeeded(r)) RaiseDirectSoundFileError("TDirectSoundBuffer.IsPlaying(GetStatus)", FSound->FileName(), r);
  return playing;
}

// ---- TLoadedWave

TLoadedWave::TLoadedWave(const std::string& fileName, const std::string& fileID)
    : FFileID(fileID), FWave(fileName) {}

TLoadedWave::~TLoadedWave() {
  // FDirectSound is null when the device object was destroyed first; its list is then gone and
  // must not be touched.
  if (FDirectSound) std::erase(FDirectSound->FLoadedWaves, this);
}

std::unique_ptr<TDirectSoundBuffer> TLoadedWave::CreateBuffer(TSound* sound) {
  const bool is3D = dynamic_cast<T3DSound*>(sound) != nullptr;
  static constexpr TGUID kDefaultAlgorithm{};
  std::unique_ptr<TSoundBuffer> buffer;
  // Needs FDirectSound set and its device open. Sounds meet this by taking a wave only while
  // Initialized() is true and dropping it in Finalize before the device closes.
  FWave.CreateBuffer(*FDirectSound->Device(), is3D ? k3DSoundFlags : kPlainSoundFlags, buffer,
                     is3D ? FDirectSound->Algorithm3D() : kDefaultAlgorithm);
  return std::make_unique<TDirectSoundBuffer>(sound, std::move(buffer));
}

bool TLoadedWave::RestoreBuffer(TDirectSoundBuffer& buffer) {
  if (!Succeeded(buffer.Buffer().Restore())) return false;
  FWave.FillBuffer(buffer.Buffer());
  return true;
}

// ---- TDirectSound

TDirectSound::TDirectSound(TComponent* owner, TNotifyEvent onSoundStart, TNotifyEvent onSoundStop)
    : OnSoundStart(onSoundStart), OnSoundStop(onSoundStop), FOwner(owner) {}

TDirectSound::~TDirectSound() {
  // Must come first, while the lists are intact, so that sounds give up buffers and waves before
  // the device goes. Clearing the back pointers afterwards lets surviving sounds and waves be
  // destroyed later without reaching into this object.
  Finalize();
  for (TLoadedWave* w : FLoadedWaves) w->FDirectSound = nullptr;
  for (TSound* s : FAllSounds) s->FDirectSound = nullptr;
  FAllSounds.clear();
  FSounds.clear();
  FSounds3D.clear();
}

void TDirectSound::CheckForm() {
  // The walk starts at the owner itself; a null owner ends in the exception too.
  for (TComponent* c = FOwner; c; c = c->Owner())
    if (dynamic_cast<TD3DViewerForm*>(c)) return;
  throw EDirectSoundError("TDirectSound.Initialize: Form not found.");
}

void TDirectSound::Initialize() {
  if (FInitialized) return;
  CheckForm();
  TSoundSystem& system = FSoundSystem ? *FSoundSystem : DefaultSoundSystem();
  TSoundResult r = system.OpenDevice(FDevice);
  if (r == TSoundResult::srNoDriver) return;
  if (!Succeeded(r)) RaiseDirectSoundError("TDirectSound.Initialize(DirectSoundCreate8)", r);
  // Set before the sounds are updated, since UpdateState loads nothing while it is false, and
  // before the try block, since Finalize would return at once and leave the device open.
  FInitialized = true;
  try {
    // The flags are fixed here: SetUse3DSound only changes the field, so the primary buffer keeps
    // its controls until the next Initialize.
    const uint32_t primary = sbPrimaryBuffer | (FUse3DSound ? sbCtrl3D | sbCtrlVolume : 0);
    r = FDevice->CreatePrimaryBuffer(primary);
    if (r == TSoundResult::srControlUnavailable || r == TSoundResult::srAllocated ||
        r == TSoundResult::srBadFormat) {
      // These three results count as having no usable output: the device is closed again and no
      // exception is thrown.
      Finalize();
      return;
    }
    if (!Succeeded(r)) RaiseDirectSoundError("DirectSound.Initialize(CreateSoundBuffer)", r);
    // The listener keeps the back end's fixed place and orientation; 3D
    // sounds are given relative to the camera.
    const TWaveFormat format{kWaveFormatPCM, 2, 22050, 88200, 4, 16};
    // The format's numbers depend on each other: 2 channels of 16 bits make 4 bytes a frame, and
    // 22050 frames of 4 bytes make 88200 bytes a second.
    r = FDevice->SetPrimaryFormat(format);
    if (!Succeeded(r)) RaiseDirectSoundError("DirectSound.Initialize(SetFormat)", r);
    // The volume drops to the minimum before the sounds update, as a loop already requested starts
    // playing in UpdateAllSounds.
    StartFadeIn();
    UpdateAllSounds();
    if (OnSoundStart) OnSoundStart(this);
  } catch (...) {
    Finalize();
    throw;
  }
}

void TDirectSound::Finalize() {
  if (!FInitialized) return;
  // Cleared first, so that UpdateState below takes its unloading branch and a nested Finalize
  // returns at once.
  FInitialized = false;
  if (OnSoundStop) OnSoundStop(this);
  // The size is read again each time because the list may shrink during a call: if three entries
  // become one while i is 2, index 1 is skipped.
  for (size_t i = FAllSounds.size(); i-- > 0;)
    if (i < FAllSounds.size()) FAllSounds[i]->UpdateState();
  FFading = false;
  // Goes last: buffers are stopped as they are destroyed, which the loop above has done while the
  // device was still open.
  FDevice.reset();
}

void TDirectSound::SetSoundEnabled(bool value) {
  if (value == FSoundEnabled) return;
  FSoundEnabled = value;
  if (value) StartFadeIn();
  UpdateAllSounds();
}

void TDirectSound::SetActiveSoundGroups(uint32_t value) {
  if (value == FActiveSoundGroups) return;
  FActiveSoundGroups = value;
  UpdateAllSounds();
  // The mask is stored as a signed number: all 32 groups on, 0xFFFFFFFF, is written as -1, the
  // same value SetUseRegistry uses as its default.
  if (FUseRegistry) RegWriteInteger(rsUserProgram, "Devices", "ActiveSoundGroups", int32_t(value));
}

void TDirectSound::SetUseRegistry(bool value) {
  if (value == FUseRegistry) return;
  FUseRegistry = value;
  if (FOwner && (FOwner->ComponentState().Contains(csLoading) || FOwner->ComponentState().Contains(csDesigning)))
    return;
  // With nothing stored, -1 turns every group on. FUseRegistry is already true, so a mask that
  // differs from the current one is also written back.
  SetActiveSoundGroups(uint32_t(RegReadInteger(rsUserProgram, "Devices", "ActiveSoundGroups", -1)));
}

void TDirectSound::StartFadeIn() {
  if (FDevice) FDevice->SetMasterVolume(kSoundVolumeMin);
  FFading = true;
  FFadeStart = FClock ? FClock() : timeGetTime();
}

void TDirectSound::UpdateAllSounds() {
  for (size_t i = FAllSounds.size(); i-- > 0;)
    if (i < FAllSounds.size()) FAllSounds[i]->UpdateState();
}

void TDirectSound::StartListener(TCamera* camera) {
  (void)camera;  // each sound finds the active camera of its own scene
  if (!FUse3DSound) return;
  for (size_t i = FSounds3D.size(); i-- > 0;) FSounds3D[i]->StartPosition();
}

void TDirectSound::Update(TCamera* camera, const TSimInfo& simInfo) {
  if (!FInitialized) return;
  if (FFading) {
    const uint32_t t = TickDiff(FClock ? FClock() : timeGetTime(), FFadeStart);
    // 1 - 10001^(1 - t/3000): from -10000 at t = 0 to 0 at t = 3000 ms.
    int32_t v = FastRound(Extended(1) - std::exp((Extended(1) - Extended(t) / kFadeMilliseconds) *
                                                 Extended(9.210440367)));
    // Halfway, at 1500 ms, the curve gives 1 - 10001^0.5, about -99. Past 3000 ms it rises above
    // 0, for example to 0.9999 at 6000 ms, which rounds to 1 and is cut to 0 here.
    if (v > 0) v = 0;
    FDevice->SetMasterVolume(v);
    // Tested after the volume is sent, so the last step of the fade still sets 0.
    FFading = v < 0;
  }
  if (FUse3DSound && camera) {
    for (size_t i = FSounds3D.size(); i-- > 0;)
      if (i < FSounds3D.size()) FSounds3D[i]->Update(camera, simInfo);
    // The sounds send their 3D settings deferred; this one call makes them take effect together.
    FDevice->CommitDeferred();
  }
}

ILoadedWave TDirectSound::GetLoadedWave(const std::string& fileName) {
  const std::string id = GetUniqueFileID(fileName);
  for (size_t i = FLoadedWaves.size(); i-- > 0;)
    if (SameText(FLoadedWaves[i]->FileID(), id)) return FLoadedWaves[i]->shared_from_this();
  // A load that throws leaves the cache unchanged, because the wave is listed only once it is
  // complete.
  auto wave = std::make_shared<TLoadedWave>(fileName, id);
  wave->FDirectSound = this;
  FLoadedWaves.push_back(wave.get());
  return wave;
}

void TDirectSound::Register(TSound* sound, bool is3D) {
  // A 3D sound enters FSounds3D through its own constructor, which calls Register3D after this.
  if (!is3D) FSounds.push_back(sound);
  FAllSounds.push_back(sound);
}

void TDirectSound::Unregister(TSound* sound) {
  std::erase(FSounds, sound);
  std::erase(FAllSounds, sound);
}

void TDirectSound::Unregister3D(T3DSound* sound) { std::erase(FSounds3D, sound); }
