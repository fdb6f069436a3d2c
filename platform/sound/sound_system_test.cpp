// The OpenAL Soft device through its loopback output: levels, pitch,
// Doppler, direction and the distance limits are measured on the rendered
// samples, against values computed from the physics, not from the code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/sound/openal_sound.h"
#include "platform/sound/sound_system.h"

namespace {

// The render rate is twice the file rate, so one file sample spans two output frames. 441 Hz makes
// a period exactly 50 samples at 22050, so a tone of whole seconds loops without a jump that would
// add false crossings.
constexpr int kFileRate = 22050;
constexpr int kRenderRate = 44100;
constexpr double kToneHz = 441.0;

std::vector<int16_t> Tone(int seconds) {
  std::vector<int16_t> s(size_t(kFileRate * seconds));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * kToneHz * double(i) / kFileRate)));
  return s;
}

TWaveFormat Mono16() { return {kWaveFormatPCM, 1, uint32_t(kFileRate), uint32_t(kFileRate * 2), 2, 16}; }

// Gives a test its own four-channel device. Device stays null when OpenDevice fails, which
// REQUIRE_LOOPBACK turns into a skip. System is declared before Device, so the device is destroyed
// while its system still exists.
struct TLoopback {
  TOpenALSoundSystem System{4, kRenderRate};
  std::unique_ptr<TSoundDevice> Device;
  std::vector<int16_t> Samples = Tone(2);

  TLoopback() {
    if (!Succeeded(System.OpenDevice(Device))) return;
    Device->CreatePrimaryBuffer(sbPrimaryBuffer | sbCtrl3D | sbCtrlVolume);
  }
  // The buffer is sized from Samples at the time of the call, 88200 bytes for the default tone, so
  // a test wanting another signal must change Samples first. The description points at the
  // parameter's own copy of the format, which ends with this call.
  std::unique_ptr<TSoundBuffer> Make(uint32_t flags, TWaveFormat format = Mono16()) {
    std::unique_ptr<TSoundBuffer> b;
    TSoundBufferDesc d{flags, uint32_t(Samples.size() * 2), &format, sizeof format};
    EXPECT_TRUE(Succeeded(Device->CreateBuffer(d, b)));
    if (b) b->Write(Samples.data(), uint32_t(Samples.size() * 2));
    return b;
  }
};

// Root mean square of channel c (or of all channels for c < 0), skipping
// the first 0.1 s while the mixer settles.
double Rms(const std::vector<float>& s, int channels, int c) {
  // Samples are interleaved, so the index modulo the channel count is the channel. With four
  // channels the sum starts at index 17640, frame 4410.
  double sum = 0;
  size_t n = 0;
  for (size_t i = size_t(kRenderRate / 10) * size_t(channels); i < s.size(); ++i)
    if (c < 0 || int(i % size_t(channels)) == c) {
      sum += double(s[i]) * s[i];
      ++n;
    }
  // A render of 0.1 s or less leaves nothing to measure and answers 0 instead of dividing by zero.
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Frequency of the strongest channel by counting rising zero crossings.
double Frequency(const std::vector<float>& s, int channels) {
  // Starting below zero lets channel 0 win even on silence; on equal levels the lower channel
  // stays chosen.
  int best = 0;
  double bestRms = -1;
  for (int c = 0; c < channels; ++c)
    if (Rms(s, channels, c) > bestRms) {
      bestRms = Rms(s, channels, c);
      best = c;
    }
  const size_t start = size_t(kRenderRate / 10);
  const size_t frames = s.size() / size_t(channels);
  int crossings = 0;
  // One period gives one step from negative to non-negative. A half-second render leaves 0.4 s to
  // count in, so a single crossing is worth 2.5 Hz, and the tests' tolerances have to allow for
  // that.
  for (size_t f = start + 1; f < frames; ++f)
    if (s[(f - 1) * channels + best] < 0 && s[f * channels + best] >= 0) ++crossings;
  return crossings / (double(frames - start) / kRenderRate);
}

constexpr uint32_t kPlain = sbCtrlVolume | sbCtrlFrequency;
constexpr uint32_t k3D = kPlain | sbCtrl3D | sbMute3DAtMaxDistance;
// Positions of the speakers within one rendered four-channel frame: front left, front right, back
// left, back right.
constexpr int kFL = 0, kFR = 1, kBL = 2, kBR = 3;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would end the helper and let the test run on with a null Device.
#define REQUIRE_LOOPBACK(lb) \
  if (!(lb).Device) GTEST_SKIP() << "OpenAL Soft without a loopback device"

}  // namespace

TEST(SoundLevels, VolumeIsHundredthsOfADecibelClamped) {
  // By 10^(V / 2000), -600 gives 10^-0.3 = 0.501187. The last two rows lie outside the range and
  // must match its ends. The tolerance scales with the expected gain, so 1e-5 is checked as
  // strictly as 1.
  const struct { int32_t v; double gain; } cases[] = {
      {0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-10000, 1e-5}, {-20000, 1e-5}, {500, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(VolumeToGain(c.v), c.gain, c.gain * 1e-4) << c.v;
}

TEST(SoundFormats, OnlyPcm8And16MonoOrStereo) {
  // Fields run tag, channels, rate, bytes per second, block align, bits. The 18-byte row shows
  // that extra bytes after the 16-byte head are accepted. In the last row 16-bit stereo needs an
  // align of 4, not 2.
  const struct { TWaveFormat f; uint32_t size; TSoundResult r; } cases[] = {
      {{1, 1, 22050, 44100, 2, 16}, 16, TSoundResult::srOk},
      {{1, 2, 44100, 88200, 2, 8}, 18, TSoundResult::srOk},
      {{1, 1, 22050, 44100, 2, 16}, 14, TSoundResult::srInvalidParam},  // short block
      {{2, 1, 22050, 44100, 2, 16}, 16, TSoundResult::srBadFormat},     // ADPCM
      {{1, 3, 22050, 44100, 6, 16}, 16, TSoundResult::srBadFormat},     // three channels
      {{1, 1, 22050, 66150, 3, 24}, 16, TSoundResult::srBadFormat},     // 24 bit
      {{1, 1, 0, 0, 2, 16}, 16, TSoundResult::srBadFormat},             // no rate
      {{1, 2, 22050, 44100, 2, 16}, 16, TSoundResult::srBadFormat},     // wrong block align
  };
  for (const auto& c : cases) {
    // The block is exactly c.size bytes long, so a read past it shows up
    // under the address sanitizer.
    std::vector<uint8_t> block(c.size);
    // For the 14-byte block this leaves out BitsPerSample, the last two bytes of the head.
    std::memcpy(block.data(), &c.f, std::min<size_t>(c.size, sizeof c.f));
    TWaveFormat out;
    EXPECT_EQ(CheckPlayableFormat(block.data(), c.size, out), c.r);
  }
}

TEST(OpenALLoopback, VolumeScalesTheLevel) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  auto b = lb.Make(kPlain);
  b->Play(true);
  const double full = Rms(lb.System.Render(kRenderRate / 2), 4, -1);
  b->SetVolume(-600);
  const double lower = Rms(lb.System.Render(kRenderRate / 2), 4, -1);
  // Guards the ratios: with no sound at all, the division would be meaningless and the silence
  // check below could not tell anything.
  ASSERT_GT(full, 0.01);
  EXPECT_NEAR(lower / full, 0.501187, 0.02);
  b->SetVolume(-10000);
  // The lowest volume is a gain of 1e-5, so the limit of 2e-4 of the full level lies twenty times
  // above it.
  EXPECT_LT(Rms(lb.System.Render(kRenderRate / 4), 4, -1), full * 2e-4);
}

TEST(OpenALLoopback, MasterVolumeNeedsTheVolumeControl) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  auto b = lb.Make(kPlain);
  b->Play(true);
  const double full = Rms(lb.System.Render(kRenderRate / 2), 4, -1);
  ASSERT_TRUE(Succeeded(lb.Device->SetMasterVolume(-2000)));
  EXPECT_NEAR(Rms(lb.System.Render(kRenderRate / 2), 4, -1) / full, 0.1, 0.01);
  // Making the primary buffer again without sbCtrlVolume takes the control away from a device that
  // had it, so the next call must be refused.
  lb.Device->CreatePrimaryBuffer(sbPrimaryBuffer);
  EXPECT_EQ(lb.Device->SetMasterVolume(0), TSoundResult::srControlUnavailable);
}

TEST(OpenALLoopback, FrequencyIsPitchAgainstTheFileRate) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  auto b = lb.Make(kPlain);
  b->Play(true);
  EXPECT_NEAR(Frequency(lb.System.Render(kRenderRate / 2), 4), kToneHz, 5);
  b->SetFrequency(kFileRate * 2);
  // Renders 0.05 s and throws it away, so the measurement starts clear of the change of rate.
  lb.System.Render(kRenderRate / 20);
  EXPECT_NEAR(Frequency(lb.System.Render(kRenderRate / 2), 4), 2 * kToneHz, 8);
  b->SetFrequency(0);
  lb.System.Render(kRenderRate / 20);
  EXPECT_NEAR(Frequency(lb.System.Render(kRenderRate / 2), 4), kToneHz, 5);
  b->SetFrequency(10);  // below the lowest rate: 100 Hz
  lb.System.Render(kRenderRate / 20);
  // The expected pitch is 441 * 100 / 22050 = 2 Hz. That is less than one period in the measured
  // 0.4 s, so the count comes to 0 or 1, read as 0 or 2.5 Hz.
  EXPECT_NEAR(Frequency(lb.System.Render(kRenderRate / 2), 4), kToneHz * 100 / kFileRate, 2);
}

TEST(OpenALLoopback, DirectionInTheListenerAxes) {
  // The points are all 5 m away, so distance affects them alike and the difference between
  // speakers comes from direction. Ahead and behind compare front with back on both sides; right
  // compares the sides in front and at the back.
  const struct { const char* name; TSoundVector at; int louder; int quieter; } cases[] = {
      {"ahead", {5, 0, 0}, kFL, kBL},   {"ahead", {5, 0, 0}, kFR, kBR},
      {"behind", {-5, 0, 0}, kBL, kFL}, {"behind", {-5, 0, 0}, kBR, kFR},
      {"right", {0, 5, 0}, kFR, kFL},   {"right", {0, 5, 0}, kBR, kBL},
      {"left", {0, -5, 0}, kFL, kFR},
  };
  for (const auto& c : cases) {
    TLoopback lb;
    REQUIRE_LOOPBACK(lb);
    auto b = lb.Make(k3D);
    TSound3DParams p;
    p.Position = c.at;
    p.MinDistance = 2;
    p.MaxDistance = 66;
    b->Set3DParams(p, false);
    b->Play(true);
    const auto s = lb.System.Render(kRenderRate / 2);
    EXPECT_GT(Rms(s, 4, c.louder), 1.5 * Rms(s, 4, c.quieter)) << c.name;
  }
}

TEST(OpenALLoopback, InverseDistanceUpToTheMaximumThenSilence) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  auto b = lb.Make(k3D);
  TSound3DParams p;
  p.MinDistance = 1;
  p.MaxDistance = 33;
  // Moves the source, discards 0.05 s, then renders 0.25 s, of which Rms measures the last 0.15 s.
  auto levelAt = [&](float ahead) {
    p.Position = {ahead, 0, 0};
    b->Set3DParams(p, false);
    lb.System.Render(kRenderRate / 20);
    return Rms(lb.System.Render(kRenderRate / 4), 4, -1);
  };
  b->Play(true);
  const double at1 = levelAt(1);
  ASSERT_GT(at1, 0.01);
  // The level falls as MinDistance over distance: a quarter at 4 m and a thirtieth at 30 m. At 34
  // m the source is past MaxDistance, and the mute flag in k3D makes it silent instead of holding
  // the level.
  EXPECT_NEAR(levelAt(4) / at1, 0.25, 0.02);
  EXPECT_NEAR(levelAt(30) / at1, 1.0 / 30, 0.005);
  EXPECT_LT(levelAt(34), at1 * 1e-4);
}

TEST(OpenALLoopback, DeferredSettingsWaitForTheCommit) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  auto b = lb.Make(k3D);
  TSound3DParams p;
  p.Position = {1, 0, 0};
  b->Set3DParams(p, false);
  b->Play(true);
  const double near = Rms(lb.System.Render(kRenderRate / 4), 4, -1);
  // 40 m lies beyond the default MaxDistance of 33, so the commit turns a clear tone into silence,
  // and a setting applied too early could not go unnoticed.
  p.Position = {40, 0, 0};
  b->Set3DParams(p, true);
  EXPECT_NEAR(Rms(lb.System.Render(kRenderRate / 4), 4, -1), near, near * 0.05);
  lb.Device->CommitDeferred();
  lb.System.Render(kRenderRate / 20);
  EXPECT_LT(Rms(lb.System.Render(kRenderRate / 4), 4, -1), near * 1e-3);
}

TEST(OpenALLoopback, DopplerRaisesAnApproachingSoundAndLowersAReceding) {
  // At 343.3 m/s for sound, approaching at 50 gives 343.3 / 293.3 = 1.170, about 516 Hz; receding
  // gives 343.3 / 393.3 = 0.873, about 385 Hz. Velocity affects pitch without moving the source,
  // which stays at 10 m.
  const double c = 343.3, v = 50.0;
  const struct { float vx; double factor; } cases[] = {
      {float(-v), c / (c - v)},  // ahead, moving towards the listener
      {float(v), c / (c + v)},   // ahead, moving away
  };
  for (const auto& k : cases) {
    TLoopback lb;
    REQUIRE_LOOPBACK(lb);
    auto b = lb.Make(k3D);
    TSound3DParams p;
    p.Position = {10, 0, 0};
    p.Velocity = {k.vx, 0, 0};
    p.MaxDistance = 1000;
    b->Set3DParams(p, false);
    b->Play(true);
    EXPECT_NEAR(Frequency(lb.System.Render(kRenderRate / 2), 4), kToneHz * k.factor, 6) << k.vx;
  }
}

TEST(OpenALLoopback, BuffersOutOfFormatOrSizeAreRefused) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  std::unique_ptr<TSoundBuffer> b;
  TWaveFormat f = Mono16();
  TSoundBufferDesc empty{kPlain, 0, &f, sizeof f};
  EXPECT_EQ(lb.Device->CreateBuffer(empty, b), TSoundResult::srInvalidParam);
  TWaveFormat adpcm = f;
  adpcm.FormatTag = 2;
  TSoundBufferDesc bad{kPlain, 100, &adpcm, sizeof adpcm};
  EXPECT_EQ(lb.Device->CreateBuffer(bad, b), TSoundResult::srBadFormat);
  // Neither refusal may leave a buffer behind in the caller's pointer.
  EXPECT_FALSE(b);
  // Stereo on a 3D buffer is spatialised, not refused, on OpenAL Soft.
  TWaveFormat stereo{kWaveFormatPCM, 2, uint32_t(kFileRate), uint32_t(kFileRate * 4), 4, 16};
  TSoundBufferDesc st{k3D, 4000, &stereo, sizeof stereo};
  EXPECT_TRUE(Succeeded(lb.Device->CreateBuffer(st, b)));
  // An odd byte count is cut to whole frames.
  auto mono = lb.Make(kPlain);
  // 2001 bytes hold 1000 whole two-byte frames; the last byte is dropped and the write still
  // succeeds.
  EXPECT_TRUE(Succeeded(mono->Write(lb.Samples.data(), 2001)));
}

TEST(OpenALLoopback, StoppedBuffersGoOnUnlessRewound) {
  TLoopback lb;
  REQUIRE_LOOPBACK(lb);
  // A constant level rather than a tone, so a single output sample tells sound from silence. It is
  // set before Make, which sizes the buffer to these 2205 samples, or 4410 output frames.
  lb.Samples.assign(size_t(kFileRate / 10), 12000);  // 0.1 s of signal
  auto b = lb.Make(kPlain);
  b->Play(false);
  lb.System.Render(kRenderRate / 20);
  b->Stop();
  bool playing = true;
  b->GetPlaying(playing);
  EXPECT_FALSE(playing);
  EXPECT_LT(Rms(lb.System.Render(kRenderRate / 5), 4, -1), 1e-6);
  // Going on: the remaining half, then silence.
  b->Play(false);
  // After the first 2205 frames another 2205 remain, so frame 4010 is already silent. Index size -
  // 4 is the front left sample of the last frame.
  auto s = lb.System.Render(kRenderRate / 10 - 400);
  EXPECT_LT(std::abs(s[s.size() - 4]), 1e-6f);
  // Rewound: a full 0.1 s again.
  b->Stop();
  b->SetCurrentPosition(0);
  b->Play(false);
  // From the beginning the signal lasts 4410 frames, so this render stops 400 frames short of the
  // end: its last frame still sounds and the buffer still reports playing.
  s = lb.System.Render(kRenderRate / 10 - 400);
  EXPECT_GT(std::abs(s[s.size() - 4]), 0.1f);
  b->GetPlaying(playing);
  EXPECT_TRUE(playing);
}
