/*
 * Plays a wave file through one or more buffers, either plain or placed relative to the scene's
 * active camera. UpdateState decides whether a sound holds its wave, and without a wave nothing
 * plays. For loops, FLoopRequested records what the caller asked for and FLoopPlaying whether the
 * buffer was started, so a loop can fall silent and come back without a new Play. The device
 * object calls UpdateState when the switch, the groups or its own state change, and
 * T3DSound::Update each frame to move 3D sounds and start or stop their loops by distance.
 */
#include "engine3d/sound/sounds.h"

#include <algorithm>
#include <cstring>

#include "engine3d/scenegraph/d3d_components.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"

namespace {

// Compares bytes, not values: a NaN equals itself when its bits match, while 0.0 and -0.0 differ.
bool SameBits(const TCoord3DDbl& a, const TCoord3DDbl& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// ---- TSound

TSound::TSound(TDirectSound* directSound, const std::string& fileName, bool is3D)
    : FDirectSound(directSound), FFileName(fileName) {
  if (FDirectSound) FDirectSound->Register(this, is3D);
}

TSound::~TSound() {
  // Buffers go before the wave they were filled from; releasing the last share of the wave also
  // removes it from the device's cache.
  FreeBuffers();
  FWave.reset();
  if (FDirectSound) FDirectSound->Unregister(this);
}

std::unique_ptr<TSound> TSound::CreateSound(TDirectSound* directSound, const std::string& fileName, bool looping,
                                            int32_t maxBuffers) {
  std::unique_ptr<TSound> sound(new TSound(directSound, fileName, false));
  sound->FLooping = looping;
  sound->FMaxBuffers = maxBuffers;
  // Loads the wave now if the device is open; otherwise Initialize does it later through
  // UpdateAllSounds.
  sound->UpdateState();
  return sound;
}

bool TSound::IsAudible() { return true; }

void TSound::FreeBuffers() {
  while (!FBuffers.empty()) FBuffers.pop_back();
}

void TSound::InitBuffer(TDirectSoundBuffer& buffer) {
  buffer.Buffer().SetVolume(FVolume);
  buffer.Buffer().SetFrequency(FFrequency);
}

// Needs FWave. The buffer gets its volume, frequency and, for a 3D sound, its position before it
// is listed or played.
TDirectSoundBuffer& TSound::AddBuffer() {
  std::unique_ptr<TDirectSoundBuffer> buffer = FWave->CreateBuffer(this);
  InitBuffer(*buffer);
  FBuffers.push_back(std::move(buffer));
  return *FBuffers.back();
}

void TSound::Play() {
  if (FLooping) {
    if (FLoopRequested) return;
    FLoopRequested = true;
    // When the loop cannot start yet, the request stays, and UpdateState or T3DSound::Update
    // starts it later.
    if (FWave && IsAudible()) StartLooping();
  } else {
    PlayOneShot();
  }
}

void TSound::PlayOneShot() {
  // Unlike a loop, a one-shot that cannot be heard now is dropped, not kept for later.
  if (!FWave || !IsAudible()) return;
  if (FBuffers.empty()) AddBuffer();
  TDirectSoundBuffer* chosen = nullptr;
  for (auto& b : FBuffers)
    if (!b->IsPlaying()) {
      chosen = b.get();
      break;
    }
  if (!chosen) {
    // A limit of 0 means no limit: a new buffer is added whenever all are busy.
    if (FMaxBuffers != 0 && int32_t(FBuffers.size()) >= FMaxBuffers) {
      // Reuses buffers in turn while all are busy: with a limit of 3, A B C becomes B C A and A
      // restarts, then the next call takes B.
      std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
      chosen = FBuffers.back().get();
    } else {
      chosen = &AddBuffer();
    }
  }
  chosen->Stop();
  chosen->Buffer().SetCurrentPosition(0);
  chosen->Play();
}

// Loops use only the front buffer, the one StopLoopBuffer stops. Calling this while the loop plays
// starts it again from the beginning.
void TSound::StartLooping() {
  if (FBuffers.empty()) AddBuffer();
  TDirectSoundBuffer& b = *FBuffers.front();
  b.Stop();
  b.Buffer().SetCurrentPosition(0);
  b.Play();
  FLoopPlaying = true;
}

void TSound::StopLoopBuffer() {
  if (!FBuffers.empty()) FBuffers.front()->Stop();
  // FLoopRequested stays set, so T3DSound::Update can start the loop again when the camera
  // returns.
  FLoopPlaying = false;
}

void TSound::Stop() {
  for (size_t i = FBuffers.size(); i-- > 0;) FBuffers[i]->Stop();
  FLoopRequested = false;
  FLoopPlaying = false;
}

bool TSound::IsPlaying() {
  // Answers by the request, so a loop that is out of range or unloaded still counts as playing.
  if (FLooping) return FLoopRequested;
  for (size_t i = FBuffers.size(); i-- > 0;)
    if (FBuffers[i]->IsPlaying()) return true;
  return false;
}

void TSound::SetVolume(int32_t hundredthsDb) {
  if (hundredthsDb == FVolume) return;
  // Kept in the field as well, for buffers that AddBuffer makes later.
  FVolume = hundredthsDb;
  for (size_t i = FBuffers.size(); i-- > 0;) FBuffers[i]->Buffer().SetVolume(FVolume);
}

void TSound::SetFrequency(uint32_t samplesPerSec) {
  if (samplesPerSec == FFrequency) return;
  FFrequency = samplesPerSec;
  for (size_t i = FBuffers.size(); i-- > 0;) FBuffers[i]->Buffer().SetFrequency(FFrequency);
}

void TSound::SetSoundGroup(uint8_t value) {
  if (value == FSoundGroup) return;
  FSoundGroup = value;
  UpdateState();
}

void TSound::UpdateState() {
  TDirectSound* ds = FDirectSound;
  // The range test must precede the shift, which is undefined for 32 or more; such a group is
  // silent. With mask 5 (binary 101), group 2 gives 1 and loads, group 1 gives 0 and unloads.
  if (ds && ds->Initialized() && ds->SoundEnabled() && FSoundGroup < 32 &&
      (ds->ActiveSoundGroups() >> FSoundGroup & 1u)) {
    if (!FWave) FWave = ds->GetLoadedWave(FFileName);
    if (FLoopRequested && IsAudible()) StartLooping();
  } else {
    // FLoopRequested is left alone, so the loop resumes when the sound is allowed again.
    FreeBuffers();
    FLoopPlaying = false;
    FWave.reset();
  }
}

// ---- T3DSound

T3DSound::T3DSound(TDirectSound* directSound, const std::string& fileName, TD3DComponent* component)
    : TSound(directSound, fileName, true), FComponent(component) {
  if (FDirectSound) FDirectSound->Register3D(this);
  FParams.MinDistance = 0;  // so that SetMinDistance(1) derives the rest
  SetMinDistance(1);
}

T3DSound::~T3DSound() {
  if (FDirectSound) FDirectSound->Unregister3D(this);
}

std::unique_ptr<T3DSound> T3DSound::CreateSound(TDirectSound* directSound, const std::string& fileName,
                                                bool looping, TD3DComponent* component, int32_t maxBuffers) {
  std::unique_ptr<T3DSound> sound(new T3DSound(directSound, fileName, component));
  sound->FLooping = looping;
  sound->FMaxBuffers = maxBuffers;
  // Sets the position before a buffer can exist, since InitBuffer sends whatever FPosition holds.
  sound->StartPosition();
  sound->UpdateState();
  return sound;
}

TCamera* T3DSound::ActiveCamera() const {
  TScene* scene = FComponent ? FComponent->Scene() : nullptr;
  return scene ? scene->ActiveCamera() : nullptr;
}

// Needs FComponent; callers check it, IsAudible by way of ActiveCamera, which is null without a
// component.
TCoord3DDbl T3DSound::WorldPosition() {
  TD3DMatrixDbl world;
  FComponent->GetWorldMatrix(world);
  TCoord3DDbl w;
  Multiply4Fast(w, Offset, world);
  return w;
}

bool T3DSound::IsAudible() {
  TCamera* camera = ActiveCamera();
  if (!camera) return false;
  return DistanceSqr3D(WorldPosition(), camera->Position()) < FMaxDistanceSqr;
}

void T3DSound::SetMinDistance(float metres) {
  if (metres == FParams.MinDistance) return;
  FChanged = true;
  FParams.MinDistance = metres;
  FParams.MaxDistance = 33 * metres;
  FMaxDistanceSqr = double(FParams.MaxDistance) * FParams.MaxDistance;
  // The stop distance lies one minimum distance beyond the maximum, so a loop does not flicker at
  // the edge. For 1 metre the maximum is 33: loops start below 33 (squared 1089) and stop beyond
  // 34 (squared 1156).
  FStopDistanceSqr = (double(FParams.MaxDistance) + metres) * (double(FParams.MaxDistance) + metres);
}

TSound3DParams T3DSound::ParamsToSend() const {
  TSound3DParams p = FParams;
  p.Position = {float(FPosition.x), float(FPosition.y), float(FPosition.z)};
  p.Velocity = {float(FVelocity.x), float(FVelocity.y), float(FVelocity.z)};
  return p;
}

void T3DSound::InitBuffer(TDirectSoundBuffer& buffer) {
  TSound::InitBuffer(buffer);
  // Sent at once, not deferred, because the buffer may be played before the next commit.
  buffer.Buffer().Set3DParams(ParamsToSend(), false);
}

void T3DSound::StartPosition() {
  if (!FComponent) return;
  TCoord3DDbl p = WorldPosition();
  if (TCamera* camera = ActiveCamera()) {
    TD3DMatrixDbl inverse;
    camera->GetInverseWorldMatrix(inverse);
    // The input is a copy because p is also the output, which would be overwritten while being
    // read.
    Multiply4Fast(p, TCoord3DDbl(p), inverse);
  }
  FPosition = p;
  FVelocity = {0, 0, 0};
  FChanged = true;
  FFreshStart = true;
}

void T3DSound::Update(TCamera* camera, const TSimInfo& simInfo) {
  if (!FComponent || !camera) return;
  const TCoord3DDbl w = WorldPosition();
  TD3DMatrixDbl inverse;
  camera->GetInverseWorldMatrix(inverse);
  TCoord3DDbl r;
  Multiply4Fast(r, w, inverse);
  TCoord3DDbl velocity{0, 0, 0};
  if (!SameBits(r, FPosition)) {
    // A start stores a position that the camera may since have left: no
    // velocity is derived across it.
    if (!FFreshStart) {
      const double rate = simInfo.Rate;
      // Movement per frame times Rate: a step of 0.2 at a Rate of 50 gives 10.
      velocity = {(r.x - FPosition.x) * rate, (r.y - FPosition.y) * rate, (r.z - FPosition.z) * rate};
    }
    FPosition = r;
    FChanged = true;
  }
  FFreshStart = false;
  // A sound that comes to rest has zero velocity here, which differs from the stored one and is
  // sent once more.
  if (!SameBits(velocity, FVelocity)) {
    FVelocity = velocity;
    FChanged = true;
  }
  if (FChanged) {
    const TSound3DParams p = ParamsToSend();
    for (size_t i = FBuffers.size(); i-- > 0;) FBuffers[i]->Buffer().Set3DParams(p, true);
    // Cleared even with no buffers, as later ones get the current values from InitBuffer.
    FChanged = false;
  }
  if (FLooping && FLoopRequested && FWave) {
    // Measured in world coordinates, as in IsAudible. Between the two limits the loop stays as it
    // is.
    const double d = DistanceSqr3D(w, camera->Position());
    if (d < FMaxDistanceSqr && !FLoopPlaying)
      StartLooping();
    else if (d > FStopDistanceSqr && FLoopPlaying)
      StopLoopBuffer();
  }
}
