/*
 * Plays sound through OpenAL Soft: the system opens a device with its context, the device sets up
 * the listener and creates buffers, and each buffer pairs one AL buffer with one source. A
 * device's buffers share its TContextRef by pointer, so they must be destroyed before the device,
 * and the device before the system. OpenAL calls act on the current context, so methods switch to
 * their own context before touching its state. Formats are checked before a buffer is made, and
 * the buffer code relies on that.
 */
#include "platform/sound/openal_sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace {

using TDeferProc = void(AL_APIENTRY*)();
using TLoopbackOpenProc = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using TRenderProc = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// The one context that is current; each device makes its own current
// before it touches OpenAL state.
ALCcontext* CurrentContext = nullptr;

// Skips the switch when the context is already current, which holds only while nothing else
// changes it behind CurrentContext.
void MakeCurrent(ALCcontext* context) {
  if (CurrentContext != context) {
    alcMakeContextCurrent(context);
    CurrentContext = context;
  }
}

// Needs a format passed by CheckPlayableFormat: anything but 8 bits is taken as 16, anything but
// one channel as stereo.
ALenum FormatOf(const TWaveFormat& f) {
  if (f.BitsPerSample == 8) return f.Channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
  return f.Channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// Listener axes (x ahead, y right, z up) to OpenAL's (x right, y up, -z
// ahead).
void ToAL(const TSoundVector& v, ALfloat (&out)[3]) {
  // A point 3 ahead, 1 right and 2 up, (3, 1, 2), becomes (1, 2, -3).
  out[0] = v.y;
  out[1] = v.z;
  out[2] = -v.x;
}

// Defer and Process are either both set or both null. Deferring is true from the first deferred
// setting until CommitDeferred.
struct TContextRef {
  ALCcontext* Context = nullptr;
  TDeferProc Defer = nullptr;
  TDeferProc Process = nullptr;
  bool Deferring = false;
  bool Spatialize = false;
};

class TOpenALBuffer : public TSoundBuffer {
 public:
  // The size is rounded down to whole frames: 1001 bytes at BlockAlign 4 give 1000.
  TOpenALBuffer(TContextRef* ctx, const TWaveFormat& format, uint32_t flags, uint32_t bytes)
      : FCtx(ctx), FFormat(format), FFlags(flags), FBytes(bytes - bytes % format.BlockAlign) {
    MakeCurrent(FCtx->Context);
    alGenBuffers(1, &FBuffer);
    alGenSources(1, &FSource);
    alSourcei(FSource, AL_SOURCE_RELATIVE, AL_TRUE);
    if (Is3D()) {
      alSourcef(FSource, AL_ROLLOFF_FACTOR, 1.0f);
      // OpenAL does not position stereo by default. CreateBuffer has already refused this case if
      // the extension is missing.
      if (format.Channels == 2) alSourcei(FSource, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
      Apply3D(FParams);
    } else {
      alSourcef(FSource, AL_ROLLOFF_FACTOR, 0.0f);
      alSource3f(FSource, AL_POSITION, 0, 0, 0);
    }
    ApplyGain();
  }
  ~TOpenALBuffer() override {
    MakeCurrent(FCtx->Context);
    alSourceStop(FSource);
    alSourcei(FSource, AL_BUFFER, 0);
    alDeleteSources(1, &FSource);
    alDeleteBuffers(1, &FBuffer);
  }

  // Replaces the whole content and leaves the source stopped. The source must be stopped and
  // detached first, because OpenAL refuses new data for a buffer that a source still holds.
  TSoundResult Write(const void* data, uint32_t size) override {
    size = std::min(size, FBytes);
    size -= size % FFormat.BlockAlign;
    MakeCurrent(FCtx->Context);
    alSourceStop(FSource);
    alSourcei(FSource, AL_BUFFER, 0);
    // Clears any older error, so that the check below speaks for alBufferData alone.
    alGetError();
    alBufferData(FBuffer, FormatOf(FFormat), data, ALsizei(size), ALsizei(FFormat.SamplesPerSec));
    if (alGetError() != AL_NO_ERROR) return TSoundResult::srOutOfMemory;
    alSourcei(FSource, AL_BUFFER, ALint(FBuffer));
    return TSoundResult::srOk;
  }
  TSoundResult Restore() override { return TSoundResult::srOk; }
  TSoundResult Play(bool looping) override {
    MakeCurrent(FCtx->Context);
    alSourcei(FSource, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    ALint state = 0;
    alGetSourcei(FSource, AL_SOURCE_STATE, &state);
    // alSourcePlay on a playing source would start it again from the beginning, so then only the
    // looping flag changes.
    if (state != AL_PLAYING) alSourcePlay(FSource);
    return TSoundResult::srOk;
  }
  TSoundResult Stop() override {
    MakeCurrent(FCtx->Context);
    ALint state = 0;
    alGetSourcei(FSource, AL_SOURCE_STATE, &state);
    // Pausing keeps the position, so the next Play goes on from there; alSourceStop would lose it.
    if (state == AL_PLAYING) alSourcePause(FSource);
    return TSoundResult::srOk;
  }
  TSoundResult SetCurrentPosition(uint32_t bytes) override {
    MakeCurrent(FCtx->Context);
    bytes -= bytes % FFormat.BlockAlign;
    alSourcei(FSource, AL_BYTE_OFFSET, ALint(std::min(bytes, FBytes)));
    return TSoundResult::srOk;
  }
  TSoundResult GetPlaying(bool& playing) override {
    MakeCurrent(FCtx->Context);
    ALint state = 0;
    alGetSourcei(FSource, AL_SOURCE_STATE, &state);
    playing = state == AL_PLAYING;
    return TSoundResult::srOk;
  }
  TSoundResult SetVolume(int32_t v) override {
    if (!(FFlags & sbCtrlVolume)) return TSoundResult::srControlUnavailable;
    FVolume = std::clamp(v, kSoundVolumeMin, kSoundVolumeMax);
    MakeCurrent(FCtx->Context);
    ApplyGain();
    return TSoundResult::srOk;
  }
  TSoundResult SetFrequency(uint32_t f) override {
    if (!(FFlags & sbCtrlFrequency)) return TSoundResult::srControlUnavailable;
    float pitch = 1.0f;
    // At a format rate of 44100, f = 22050 gives pitch 0.5.
    if (f != 0) pitch = float(std::clamp(f, kSoundFrequencyMin, kSoundFrequencyMax)) / float(FFormat.SamplesPerSec);
    MakeCurrent(FCtx->Context);
    alSourcef(FSource, AL_PITCH, pitch);
    return TSoundResult::srOk;
  }
  TSoundResult Set3DParams(const TSound3DParams& p, bool deferred) override {
    if (!Is3D()) return TSoundResult::srControlUnavailable;
    // The negated comparisons also refuse NaN, which fails every ordered comparison.
    if (!(p.MinDistance > 0) || !(p.MaxDistance >= p.MinDistance)) return TSoundResult::srInvalidParam;
    MakeCurrent(FCtx->Context);
    // The first deferred call starts holding updates for the whole context and later ones join it.
    // Without the extension the settings take effect at once.
    if (deferred && FCtx->Defer && !FCtx->Deferring) {
      FCtx->Defer();
      FCtx->Deferring = true;
    }
    // Stored before ApplyGain, which reads the position and maximum distance from FParams.
    FParams = p;
    Apply3D(p);
    ApplyGain();
    return TSoundResult::srOk;
  }

 private:
  bool Is3D() const noexcept { return (FFlags & sbCtrl3D) != 0; }
  void Apply3D(const TSound3DParams& p) {
    ALfloat v[3];
    ToAL(p.Position, v);
    alSourcefv(FSource, AL_POSITION, v);
    ToAL(p.Velocity, v);
    alSourcefv(FSource, AL_VELOCITY, v);
    alSourcef(FSource, AL_REFERENCE_DISTANCE, p.MinDistance);
    alSourcef(FSource, AL_MAX_DISTANCE, p.MaxDistance);
  }
  // Combines the volume with the mute past the maximum distance, so it must run after either
  // changes. Squares are compared to avoid a root: with a maximum of 100, (60, 80, 0) gives 10000
  // and is heard, (60, 80, 1) gives 10001 and is muted.
  void ApplyGain() {
    float gain = VolumeToGain(FVolume);
    if (Is3D()) {
      const TSoundVector& r = FParams.Position;
      const double d2 = double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z;
      if (d2 > double(FParams.MaxDistance) * FParams.MaxDistance) gain = 0.0f;
    }
    alSourcef(FSource, AL_GAIN, gain);
  }

  TContextRef* FCtx;
  TWaveFormat FFormat;
  uint32_t FFlags;
  uint32_t FBytes;
  ALuint FBuffer = 0;
  ALuint FSource = 0;
  int32_t FVolume = 0;
  TSound3DParams FParams;
};

}  // namespace

class TOpenALDevice : public TSoundDevice {
 public:
  TOpenALDevice(TOpenALSoundSystem* system, ALCdevice* device, ALCcontext* context)
      : FSystem(system), FDevice(device) {
    FCtx.Context = context;
    MakeCurrent(context);
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      FCtx.Defer = reinterpret_cast<TDeferProc>(alGetProcAddress("alDeferUpdatesSOFT"));
      FCtx.Process = reinterpret_cast<TDeferProc>(alGetProcAddress("alProcessUpdatesSOFT"));
      // Holding updates without a way to release them would freeze the settings, so one missing
      // function drops both.
      if (!FCtx.Defer || !FCtx.Process) FCtx.Defer = FCtx.Process = nullptr;
    }
    FCtx.Spatialize = alIsExtensionPresent("AL_SOFT_source_spatialize");
    // With a minimum distance of 10, a source at 40 has gain 10 / 40 = 0.25, and one nearer than
    // 10 keeps full level.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(343.3f);
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, 1.0f);
  }
  ~TOpenALDevice() override {
    // A context must not be current when destroyed. This also clears CurrentContext, so a new
    // context at the same address is not mistaken for the old one.
    MakeCurrent(nullptr);
    alcDestroyContext(FCtx.Context);
    alcCloseDevice(FDevice);
    // Keeps Render from using a closed device, but leaves the entry alone if another device was
    // opened later.
    if (FSystem->FLastDevice == FDevice) FSystem->FLastDevice = nullptr;
  }

  // Creates nothing in OpenAL; the flags only decide whether SetMasterVolume is allowed.
  TSoundResult CreatePrimaryBuffer(uint32_t flags) override {
    if (!(flags & sbPrimaryBuffer)) return TSoundResult::srInvalidParam;
    FPrimaryFlags = flags;
    return TSoundResult::srOk;
  }
  TSoundResult SetPrimaryFormat(const TWaveFormat& format) override {
    TWaveFormat checked;
    return CheckPlayableFormat(&format, sizeof format, checked);
  }
  TSoundResult SetMasterVolume(int32_t v) override {
    if (!(FPrimaryFlags & sbCtrlVolume)) return TSoundResult::srControlUnavailable;
    MakeCurrent(FCtx.Context);
    alListenerf(AL_GAIN, VolumeToGain(v));
    return TSoundResult::srOk;
  }
  TSoundResult CreateBuffer(const TSoundBufferDesc& desc, std::unique_ptr<TSoundBuffer>& buffer) override {
    buffer.reset();
    TWaveFormat format;
    const TSoundResult checked = CheckPlayableFormat(desc.Format, desc.FormatSize, format);
    if (!Succeeded(checked)) return checked;
    // Less than one frame would round down to an empty buffer.
    if (desc.BufferBytes < format.BlockAlign) return TSoundResult::srInvalidParam;
    if ((desc.Flags & sbCtrl3D) && format.Channels == 2 && !FCtx.Spatialize) return TSoundResult::srBadFormat;
    buffer = std::make_unique<TOpenALBuffer>(&FCtx, format, desc.Flags, desc.BufferBytes);
    return TSoundResult::srOk;
  }
  TSoundResult CommitDeferred() override {
    if (FCtx.Deferring) {
      MakeCurrent(FCtx.Context);
      FCtx.Process();
      FCtx.Deferring = false;
    }
    return TSoundResult::srOk;
  }

 private:
  TOpenALSoundSystem* FSystem;
  ALCdevice* FDevice;
  TContextRef FCtx;
  uint32_t FPrimaryFlags = 0;
};

TOpenALSoundSystem::TOpenALSoundSystem() = default;

// Any channel count but 4 becomes 2.
TOpenALSoundSystem::TOpenALSoundSystem(int channels, int rate)
    : FLoopback(true), FChannels(channels == 4 ? 4 : 2), FRate(rate) {}

TOpenALSoundSystem::~TOpenALSoundSystem() = default;

TSoundResult TOpenALSoundSystem::OpenDevice(std::unique_ptr<TSoundDevice>& device) {
  device.reset();
  ALCdevice* dev = nullptr;
  ALCcontext* ctx = nullptr;
  if (FLoopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return TSoundResult::srNoDriver;
    auto open = reinterpret_cast<TLoopbackOpenProc>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open) return TSoundResult::srNoDriver;
    dev = open(nullptr);
    if (!dev) return TSoundResult::srNoDriver;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, FChannels == 4 ? ALC_QUAD_SOFT : ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, FRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    ctx = alcCreateContext(dev, attrs);
  } else {
    dev = alcOpenDevice(nullptr);
    if (!dev) return TSoundResult::srNoDriver;
    ctx = alcCreateContext(dev, nullptr);
  }
  if (!ctx) {
    // No TOpenALDevice owns the handle yet, so it must be closed here.
    alcCloseDevice(dev);
    return TSoundResult::srNoDriver;
  }
  FLastDevice = dev;
  device = std::make_unique<TOpenALDevice>(this, dev, ctx);
  return TSoundResult::srOk;
}

// Returns frames * FChannels samples, so 100 stereo frames give 200 floats. They stay zero if
// nothing can be rendered, and a negative count gives an empty vector.
std::vector<float> TOpenALSoundSystem::Render(int frames) {
  std::vector<float> out(size_t(std::max(frames, 0)) * size_t(FChannels));
  if (!FLoopback || !FLastDevice || frames <= 0) return out;
  auto render = reinterpret_cast<TRenderProc>(alcGetProcAddress(static_cast<ALCdevice*>(FLastDevice), "alcRenderSamplesSOFT"));
  if (render) render(static_cast<ALCdevice*>(FLastDevice), out.data(), frames);
  return out;
}
