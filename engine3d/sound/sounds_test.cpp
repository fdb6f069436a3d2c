// The sound device and its sounds on the recording sound system (what is
// asked of the device, buffer by buffer) and, for direction, on OpenAL
// Soft's loopback output with four channels.
#include "engine3d/sound/sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine3d/device/device_test_support.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/registry_settings.h"
#include "platform/core/testing/test_folders.h"
#include "platform/sound/openal_sound.h"
#include "platform/sound/recording_sound.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds as the device sees them through SetClock. Tests move the value by hand, so a fade
// can be checked at exact instants without waiting.
uint32_t gNow = 0;
uint32_t FakeClock() { return gNow; }

// The view's form as the owner chain meets it.
class TOwnerForm : public TComponent, public TFakeForm {
 public:
  TOwnerForm() : TComponent(nullptr) {}
  // While csLoading is set, the device skips the stored sound groups, which one of the tests below
  // relies on.
  void SetLoading(bool on) { on ? IncludeState(csLoading) : ExcludeState(csLoading); }
};

// Lays the value out low byte first, as RIFF headers need it whatever the host's byte order: 22050
// is 0x5622 and becomes 22 56 00 00.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i) & 0xFF);
  return s;
}

// A mono 16-bit wave at 22050 Hz: a tone, or steady samples.
std::string WaveBytes(size_t samples, bool tone = true) {
  std::string data;
  for (size_t i = 0; i < samples; ++i) {
    // 441 Hz at 22050 samples per second gives 50 samples per period. The lengths used here (300,
    // 500, 900, 22050) are whole periods, so a loop joins without a click.
    const double v = tone ? 12000.0 * std::sin(2 * 3.14159265358979 * 441.0 * double(i) / 22050.0) : 12000.0;
    const int16_t s = int16_t(std::lround(v));
    data.push_back(char(s & 0xFF));
    data.push_back(char((s >> 8) & 0xFF));
  }
  // The explicit length 4 is needed because the literals contain zero bytes, at which a plain C
  // string would end. The fields are PCM, one channel, 22050 samples and 44100 bytes per second, 2
  // bytes per sample frame, 16 bits.
  const std::string fmt = std::string("\x01\x00\x01\x00", 4) + U32(22050) + U32(44100) + std::string("\x02\x00\x10\x00", 4);
  const std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(uint32_t(data.size())) + data;
  // The RIFF size counts what follows it, hence the 4 for "WAVE". With 500 samples the chunks take
  // 24 + 8 + 1000 = 1032 bytes, the size field holds 1036 and the file has 1044 bytes.
  return "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// Gives each test a fresh folder with two wave files and a device on the recording system and the
// fake clock. The device is left uninitialized, so a test can first choose the results the system
// reports or change the device's settings.
class Sounds : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = FreshTestFolder("sounds_");
    fs::create_directories(FFolder + "machine");
    ::setenv("KV_MACHINE_CONFIG", (FFolder + "machine").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
    SetMainRegistryKeys("Product", "1");
    Wav = FFolder + "engine.wav";
    Wav2 = FFolder + "horn.wav";
    // The lengths differ on purpose: this file holds 1000 bytes of samples, the other 600. The
    // 1000 turns up again in the log when a buffer is refilled.
    WriteFileBytes(Wav, WaveBytes(500));
    WriteFileBytes(Wav2, WaveBytes(300));
    gNow = 1000;
    DS = std::make_unique<TDirectSound>(&Form, TNotifyEvent(), TNotifyEvent());
    DS->SetSoundSystem(&System);
    DS->SetClock(&FakeClock);
  }
  void TearDown() override {
    // Sounds made by a test are locals of its body and are gone by now, so their raw pointer to
    // the device does not outlive it.
    DS.reset();
    fs::remove_all(FFolder);
  }
  // A maxBuffers of 0 sets no cap, so the pool grows whenever no finished buffer can be reused.
  std::unique_ptr<TSound> OneShot(int32_t maxBuffers = 0) { return TSound::CreateSound(DS.get(), Wav, false, maxBuffers); }
  std::unique_ptr<TSound> Loop() { return TSound::CreateSound(DS.get(), Wav, true, 0); }

  std::string FFolder, Wav, Wav2;
  TOwnerForm Form;
  TRecordingSoundSystem System;
  std::unique_ptr<TDirectSound> DS;
};

}  // namespace

TEST_F(Sounds, WithoutASoundDeviceEverythingIsSilentAndNothingFails) {
  // A missing driver is the quiet kind of failure: Initialize returns normally and leaves the
  // device off. Other results raise, as InitializeFailuresAndTheirMessages shows.
  System.OpenResult = TSoundResult::srNoDriver;
  EXPECT_NO_THROW(DS->Initialize());
  EXPECT_FALSE(DS->Initialized());
  auto shot = OneShot();
  auto loop = Loop();
  shot->Play();
  loop->Play();
  // Update has to cope with both an uninitialized device and a null camera.
  DS->Update(nullptr, TSimInfo{});
  EXPECT_FALSE(shot->IsPlaying());
  EXPECT_TRUE(loop->IsPlaying());  // it was asked to
  loop->Stop();
  EXPECT_FALSE(loop->IsPlaying());
  EXPECT_TRUE(System.Buffers.empty());
  EXPECT_FALSE(shot->Loaded());
}

TEST_F(Sounds, TheDefaultOutputPlaysOrStaysSilent) {
  // This machine has no audio device; one with a device plays. Neither
  // may fail.
  TDirectSound ds(&Form, TNotifyEvent(), TNotifyEvent());
  // No SetSoundSystem call was made, so this device runs on its default system, and with the real
  // clock.
  EXPECT_NO_THROW(ds.Initialize());
  auto shot = TSound::CreateSound(&ds, Wav, false, 0);
  EXPECT_NO_THROW(shot->Play());
  EXPECT_NO_THROW(ds.Update(nullptr, TSimInfo{}));
  shot.reset();
  ds.Finalize();
}

TEST_F(Sounds, InitializeFailuresAndTheirMessages) {
  TComponent lone(nullptr);
  // The owner is a bare component with no form in its chain, which Initialize reports before the
  // sound system matters.
  TDirectSound formless(&lone, TNotifyEvent(), TNotifyEvent());
  formless.SetSoundSystem(&System);
  try {
    formless.Initialize();
    // Reached only when Initialize did not raise; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE();
  } catch (const EDirectSoundError& e) {
    EXPECT_EQ(e.Message(), "TDirectSound.Initialize: Form not found.");
  }
  System.OpenResult = TSoundResult::srGeneric;
  try {
    DS->Initialize();
    ADD_FAILURE();
  } catch (const EDirectSoundError& e) {
    EXPECT_EQ(e.Message(), std::string("TDirectSound.Initialize(DirectSoundCreate8): ") +
                               SoundResultText(TSoundResult::srGeneric));
  }
  System.OpenResult = TSoundResult::srOk;
  // A primary buffer refused as busy: no sound, no error, device closed.
  System.PrimaryResult = TSoundResult::srAllocated;
  EXPECT_NO_THROW(DS->Initialize());
  EXPECT_FALSE(DS->Initialized());
  EXPECT_FALSE(System.DeviceOpen);
  System.PrimaryResult = TSoundResult::srOutOfMemory;
  // Unlike the busy case this one raises, yet the device that was already opened must still be
  // closed again, as the next two checks show.
  EXPECT_THROW(DS->Initialize(), EDirectSoundError);
  EXPECT_FALSE(DS->Initialized());
  EXPECT_FALSE(System.DeviceOpen);
}

TEST_F(Sounds, PrimaryBufferAndFormat) {
  int started = 0, stopped = 0;
  // DS outlives these counters and keeps delegates to them. The test therefore finalizes it before
  // returning, and the repeated Finalize shows that no further stop event is sent.
  struct TCounter {
    int* N;
    void Count(TObject*) { ++*N; }
  } onStart{&started}, onStop{&stopped};
  DS->OnSoundStart = MakeDelegate<&TCounter::Count>(&onStart);
  DS->OnSoundStop = MakeDelegate<&TCounter::Count>(&onStop);
  DS->Initialize();
  ASSERT_TRUE(DS->Initialized());
  // The 3D and volume controls are requested because 3D sound is on by default; with it off only
  // the first flag remains.
  EXPECT_EQ(System.PrimaryFlags, sbPrimaryBuffer | sbCtrl3D | sbCtrlVolume);
  // Stereo, 22050 Hz, 16 bits: a sample frame takes 2 x 2 = 4 bytes, and 22050 x 4 = 88200 bytes
  // pass per second.
  EXPECT_EQ(System.CountLog("SetFormat 2 22050 16 4 88200"), 1);
  EXPECT_EQ(started, 1);
  DS->Initialize();  // once only
  EXPECT_EQ(started, 1);
  DS->Finalize();
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(System.DeviceOpen);
  DS->Finalize();
  EXPECT_EQ(stopped, 1);
}

TEST_F(Sounds, FadeInFollowsTheExponentialCurveOver3000ms) {
  DS->Initialize();
  // Initialize has just started the fade at this clock value, so the times below count from here.
  const uint32_t start = gNow;
  for (uint32_t t : {0u, 750u, 1500u, 2999u, 3000u}) {
    gNow = start + t;
    DS->Update(nullptr, TSimInfo{});
    // In hundredths of a decibel: t = 0 gives 1 - 10001 = -10000, t = 1500 gives about 1 - 100 =
    // -99, and t = 3000 gives 0. Most of the rise thus falls in the first half.
    const double expected = 1.0 - std::pow(10001.0, 1.0 - t / 3000.0);
    EXPECT_NEAR(System.MasterVolume, std::min(0.0, expected), 0.5) << t;
  }
  EXPECT_FALSE(DS->Fading());
  // Once the fade has ended, later updates must not send the master volume again, so the count has
  // to stay as it is here.
  const size_t sets = System.MasterVolumes.size();
  gNow += 5000;
  DS->Update(nullptr, TSimInfo{});
  EXPECT_EQ(System.MasterVolumes.size(), sets);
  EXPECT_EQ(System.MasterVolumes.front(), -10000);  // the start of the fade
}

TEST_F(Sounds, MasterSwitchReleasesAndReloads) {
  DS->Initialize();
  auto shot = OneShot();
  shot->Play();
  EXPECT_EQ(System.LiveBufferCount(), 1);
  EXPECT_EQ(DS->LoadedWaveCount(), 1);
  // Switching off frees both the buffers and the shared wave; the sound object stays and loads the
  // file again when the switch returns.
  DS->SetSoundEnabled(false);
  EXPECT_EQ(System.LiveBufferCount(), 0);
  EXPECT_EQ(DS->LoadedWaveCount(), 0);
  EXPECT_FALSE(shot->Loaded());
  // This is well past the 3000 ms of the first fade, so the fade seen below can only be one that
  // switching on has started.
  gNow += 10000;
  DS->SetSoundEnabled(true);
  EXPECT_TRUE(shot->Loaded());
  EXPECT_TRUE(DS->Fading());
  EXPECT_EQ(System.MasterVolume, -10000);
}

TEST_F(Sounds, SoundGroupsMuteTogetherAndAreStored) {
  DS->Initialize();
  auto g0 = OneShot();
  auto g5 = OneShot();
  // Group 5 is bit 5 of the mask (value 32), so the mask 1 set below leaves only group 0 active.
  g5->SetSoundGroup(5);
  auto high = OneShot();
  high->SetSoundGroup(40);  // beyond the 32 groups: never plays
  EXPECT_FALSE(high->Loaded());
  // Set before the groups change, because the change is stored only while the registry is in use.
  // The default of -1 in the read below would reveal a missing entry.
  DS->SetUseRegistry(true);
  DS->SetActiveSoundGroups(1);
  EXPECT_TRUE(g0->Loaded());
  EXPECT_FALSE(g5->Loaded());
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Devices", "ActiveSoundGroups", -1), 1);
  // A fresh device reads the stored groups when told to use the registry.
  TDirectSound other(&Form, TNotifyEvent(), TNotifyEvent());
  other.SetUseRegistry(true);
  EXPECT_EQ(other.ActiveSoundGroups(), 1u);
  // While the owner is loading nothing is read.
  Form.SetLoading(true);
  TDirectSound loading(&Form, TNotifyEvent(), TNotifyEvent());
  loading.SetUseRegistry(true);
  // The stored value is still 1, so a full mask proves that nothing was read and the default of 32
  // active groups stands.
  EXPECT_EQ(loading.ActiveSoundGroups(), 0xFFFFFFFFu);
  Form.SetLoading(false);
}

TEST_F(Sounds, MutedOneShotPlaysNothingAndMutedLoopStartsWhenUnmuted) {
  DS->Initialize();
  // Clears bit 0, the group that new sounds belong to, so both sounds below are created without
  // loading.
  DS->SetActiveSoundGroups(0xFFFFFFFEu);
  auto shot = OneShot();
  auto loop = Loop();
  shot->Play();
  loop->Play();
  EXPECT_TRUE(System.Buffers.empty());
  System.ClearLog();
  // Changing the mask reloads the sounds of the group and starts loops whose request is still
  // standing. A one-shot's Play leaves no request behind, so it is lost when muted.
  DS->SetActiveSoundGroups(0xFFFFFFFFu);
  EXPECT_TRUE(shot->Loaded());
  EXPECT_TRUE(loop->LoopPlaying());
  // Only the loop's buffer plays; the one-shot waits for its next Play.
  EXPECT_EQ(System.CountLog("Play "), 1);
  EXPECT_TRUE(System.Buffers.back().Looping);
  EXPECT_FALSE(shot->IsPlaying());
}

TEST_F(Sounds, OneShotPoolReusesTheOldestOrGrows) {
  DS->Initialize();
  auto capped = OneShot(3);
  // Three plays fill the pool; none has finished, so the fourth must take the buffer that was
  // started longest ago.
  for (int i = 0; i < 4; ++i) capped->Play();
  EXPECT_EQ(capped->BufferCount(), 3);
  // The fourth play restarted buffer 1 from its start.
  EXPECT_EQ(System.Log.back(), "Play 1 once pos=0");
  // The log counts buffers from 1 and the vector from 0, so this is the log's buffer 1.
  EXPECT_EQ(System.Buffers[0].Plays, 2);
  // Buffer 1 moved to the end: the next play takes buffer 2.
  capped->Play();
  EXPECT_EQ(System.Log.back(), "Play 2 once pos=0");
  // With no cap, four overlapping plays need four buffers and none is cut off.
  auto open = TSound::CreateSound(DS.get(), Wav2, false, 0);
  for (int i = 0; i < 4; ++i) open->Play();
  EXPECT_EQ(open->BufferCount(), 4);
  // Finished buffers are used again, first one first.
  System.FinishOneShots();
  EXPECT_FALSE(open->IsPlaying());
  open->Play();
  EXPECT_EQ(open->BufferCount(), 4);
  EXPECT_TRUE(open->IsPlaying());
}

TEST_F(Sounds, AStoppedOneShotPlaysAgainFromItsStart) {
  DS->Initialize();
  auto shot = OneShot();
  shot->Play();
  shot->Stop();
  // Stop leaves the play position where it was, so Play itself must rewind the buffer it takes.
  EXPECT_NE(System.Buffers[0].Position, 0u);  // stopped halfway
  shot->Play();
  EXPECT_EQ(System.Log.back(), "Play 1 once pos=0");
}

TEST_F(Sounds, ALostBufferIsRestoredRefilledAndPlayed) {
  DS->Initialize();
  auto shot = OneShot();
  shot->Play();
  // Finishing the first play makes the pool offer buffer 1 again instead of adding a second one,
  // so the loss is met on a reused buffer.
  System.FinishOneShots();
  System.Buffers[0].Lost = true;
  System.ClearLog();
  shot->Play();
  // The buffer is stopped and rewound before the loss is dealt with. It must be restored before it
  // can be written, and its content is gone, so the whole wave is copied again: 500 samples x 2
  // bytes = 1000.
  EXPECT_EQ(System.Log, (std::vector<std::string>{"Stop 1", "SetPosition 1 0", "Restore 1", "Write 1 1000",
                                                  "Play 1 once pos=0"}));
  // A refill that fails otherwise raises the fill's error.
  System.Buffers[0].Lost = true;
  System.FinishOneShots();
  // Only srBufferLost is passed over by TWave::FillBuffer; this result raises from there and comes
  // out of Play.
  System.WriteResult = TSoundResult::srOutOfMemory;
  try {
    shot->Play();
    ADD_FAILURE();
  } catch (const EWaveError& e) {
    EXPECT_EQ(e.Message(), std::string("TWave.FillBuffer: ") + SoundResultText(TSoundResult::srOutOfMemory));
  }
}

TEST_F(Sounds, LoopsPlayThroughOneBufferFromTheStart) {
  DS->Initialize();
  auto loop = Loop();
  loop->Play();
  loop->Play();  // already requested: left alone
  EXPECT_EQ(System.CountLog("Play "), 1);
  EXPECT_EQ(loop->BufferCount(), 1);
  EXPECT_TRUE(System.Buffers[0].Looping);
  loop->Stop();
  EXPECT_FALSE(loop->IsPlaying());
  EXPECT_FALSE(System.Buffers[0].Playing);
}

TEST_F(Sounds, VolumeAndFrequencyReachEveryBufferOnlyWhenChanged) {
  DS->Initialize();
  auto shot = OneShot();
  // No buffer exists yet, so the sound keeps both values and hands them to each buffer it adds
  // later.
  shot->SetVolume(-500);
  shot->SetFrequency(11025);
  shot->Play();
  // The first play is still running, so this one adds the second buffer that is checked below.
  shot->Play();
  EXPECT_EQ(System.Buffers[1].Volume, -500);
  EXPECT_EQ(System.Buffers[1].Frequency, 11025u);
  System.ClearLog();
  shot->SetVolume(-500);
  shot->SetFrequency(11025);
  EXPECT_TRUE(System.Log.empty());
  shot->SetVolume(-100);
  // One call for each of the two buffers.
  EXPECT_EQ(System.CountLog("SetVolume"), 2);
}

TEST_F(Sounds, SoundsOfOneFileShareOneLoadedWave) {
  DS->Initialize();
  auto a = OneShot();
  auto b = OneShot();
  EXPECT_EQ(a->Wave(), b->Wave());
  EXPECT_EQ(DS->LoadedWaveCount(), 1);
  // The same file changed on disk is a wave of its own.
  WriteFileBytes(Wav, WaveBytes(900));
  auto c = OneShot();
  // The first two sounds still hold the old wave, so the old and the new content of the file are
  // loaded side by side until their last users go.
  EXPECT_NE(c->Wave(), a->Wave());
  EXPECT_EQ(DS->LoadedWaveCount(), 2);
  a.reset();
  b.reset();
  c.reset();
  EXPECT_EQ(DS->LoadedWaveCount(), 0);
}

TEST_F(Sounds, MissingFileRaisesFromTheOperationThatLoads) {
  DS->Initialize();
  EXPECT_THROW(TSound::CreateSound(DS.get(), FFolder + "none.wav", false, 0), EConvertError);
  // With no group active the file is not touched at creation, so the missing file goes unnoticed
  // until a group change loads it.
  DS->SetActiveSoundGroups(0);
  auto later = TSound::CreateSound(DS.get(), FFolder + "none.wav", false, 0);
  EXPECT_THROW(DS->SetActiveSoundGroups(1), EConvertError);
}

TEST_F(Sounds, WithoutUse3DSoundNoVolumeControlAndNo3DUpdate) {
  // Must come before Initialize, which picks the primary buffer's flags from this setting.
  DS->SetUse3DSound(false);
  DS->Initialize();
  EXPECT_EQ(System.PrimaryFlags, sbPrimaryBuffer);
  // Without volume control on the primary buffer there is nothing to fade, so not even the
  // starting volume is sent.
  EXPECT_TRUE(System.MasterVolumes.empty());
  TScene scene(nullptr);
  auto* frame = new TD3DFrame(&scene);
  frame->SetParent(&scene);
  frame->SetPosition({5, 0, 0});
  auto s3 = T3DSound::CreateSound(DS.get(), Wav, true, frame, 0);
  s3->Play();
  System.ClearLog();
  TSimInfo info{};
  info.Rate = 50;
  // Moves the camera so that the sound's relative position changes; otherwise the missing Set3D
  // could be due to having nothing new to send.
  scene.DefaultCamera()->SetPosition({1, 0, 0});
  DS->Update(scene.ActiveCamera(), info);
  EXPECT_EQ(System.CountLog("Set3D"), 0);
  EXPECT_EQ(System.CountLog("Commit"), 0);
}

namespace {

// Adds an initialized device and a scene holding one frame at the origin. Info.Rate is 50 updates
// per second, so a change of position between two updates is multiplied by 50 to give the
// velocity.
class Sounds3D : public Sounds {
 protected:
  void SetUp() override {
    Sounds::SetUp();
    DS->Initialize();
    Scene = std::make_unique<TScene>(nullptr);
    Frame = new TD3DFrame(Scene.get());
    Frame->SetParent(Scene.get());
    Camera = Scene->ActiveCamera();
    Info.Rate = 50;
  }
  void TearDown() override {
    Scene.reset();
    Sounds::TearDown();
  }
  // Runs one frame with the camera on the world x axis. While the sound's frame is at the origin,
  // the distance is simply the absolute value of cameraX.
  void Frame_(double cameraX) {
    Camera->SetPosition({cameraX, 0, 0});
    DS->Update(Camera, Info);
  }
  std::unique_ptr<TScene> Scene;
  TD3DFrame* Frame = nullptr;
  TCamera* Camera = nullptr;
  TSimInfo Info{};
};

}  // namespace

TEST_F(Sounds3D, LoopStartsWithinTheMaximumAndStopsBeyondTheMargin) {
  auto loop = T3DSound::CreateSound(DS.get(), Wav, true, Frame, 0);
  loop->SetMinDistance(2);
  // 33 x 2 = 66 m is where the loop starts; it stops beyond 66 + 2 = 68 m.
  EXPECT_EQ(loop->MaxDistance(), 66.0f);
  Frame_(-70);
  loop->Play();
  EXPECT_FALSE(loop->LoopPlaying());
  // -67 comes up three times because between 66 and 68 m the loop keeps its state: silent before
  // it has come closer, playing after -65.9, silent again after -68.1. Without this margin a
  // camera near 66 m would switch the loop on and off constantly.
  const struct { double x; bool playing; } steps[] = {
      {-67, false}, {-65.9, true}, {-67, true}, {-67.9, true}, {-68.1, false}, {-67, false}, {-10, true}};
  for (const auto& s : steps) {
    Frame_(s.x);
    EXPECT_EQ(loop->LoopPlaying(), s.playing) << s.x;
    EXPECT_TRUE(loop->IsPlaying());  // requested throughout
  }
}

TEST_F(Sounds3D, PositionsAreCameraRelativeAndVelocityStartsAtRest) {
  Frame->SetPosition({10, 0, 0});
  Camera->SetPosition({0, 0, 0});
  auto s = T3DSound::CreateSound(DS.get(), Wav, true, Frame, 0);
  s->Play();
  // The camera moved since the start: no velocity is made of that.
  Frame_(-2);
  // The frame at 10 seen from the camera at -2 is 12 m ahead.
  EXPECT_DOUBLE_EQ(s->Position().x, 12);
  EXPECT_DOUBLE_EQ(s->Velocity().x, 0);
  // 0.1 m back per 1/50 s: receding at 5 m/s along the camera's forward.
  Frame_(-2.1);
  // (12.1 - 12) x 50 = 5.
  EXPECT_NEAR(s->Velocity().x, 5.0, 1e-9);
  EXPECT_EQ(System.Buffers[0].Params.Position.x, 12.1f);
  EXPECT_EQ(System.Buffers[0].Params.Velocity.x, 5.0f);
  // At rest again: the velocity returns to zero once, then nothing is sent.
  Frame_(-2.1);
  EXPECT_EQ(System.Buffers[0].Params.Velocity.x, 0.0f);
  System.ClearLog();
  Frame_(-2.1);
  EXPECT_EQ(System.CountLog("Set3D"), 0);
  // Positions are deferred settings, so the device commits once per update even when this sound
  // has sent nothing.
  EXPECT_EQ(System.CountLog("Commit"), 1);
}

TEST_F(Sounds3D, StartingTheListenerTakesThePositionAtRest) {
  Frame->SetPosition({10, 0, 0});
  auto s = T3DSound::CreateSound(DS.get(), Wav, true, Frame, 0);
  s->Play();
  // Uses up the fresh start of Play, so an ordinary update would now derive a velocity.
  Frame_(0);
  // The simulation starts again with the camera elsewhere.
  Camera->SetPosition({-20, 0, 0});
  // Without this restart the jump from 10 to 30 m would count as one frame's movement and give (30
  // - 10) x 50 = 1000 m/s.
  DS->StartListener(Camera);
  EXPECT_DOUBLE_EQ(s->Position().x, 30);
  DS->Update(Camera, Info);
  EXPECT_DOUBLE_EQ(s->Velocity().x, 0);
}

TEST_F(Sounds3D, TurnedCameraHearsItsOwnAxes) {
  // Camera facing world +y: its forward (x) axis row is (0, 1, 0), its
  // right (y) axis row (-1, 0, 0)... world +y ahead, world -x to the right.
  TD3DMatrixDbl m{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Camera->SetLocalMatrix(m);
  Frame->SetPosition({0, 10, 0});
  auto s = T3DSound::CreateSound(DS.get(), Wav, true, Frame, 0);
  s->Play();
  DS->Update(Camera, Info);
  // The offset (0, 10, 0) projected on the forward row (0, 1, 0) gives 10, and on the right row
  // (-1, 0, 0) gives 0.
  EXPECT_NEAR(s->Position().x, 10, 1e-9);
  EXPECT_NEAR(s->Position().y, 0, 1e-9);
  EXPECT_NEAR(s->Position().z, 0, 1e-9);
}

TEST_F(Sounds3D, WithoutSceneOrCameraNothingIsAudible) {
  TD3DFrame lone(nullptr);
  auto s = T3DSound::CreateSound(DS.get(), Wav, false, &lone, 0);
  EXPECT_FALSE(s->IsAudible());
  s->Play();
  // The device is running and the group active, so distance is the only reason why no buffer is
  // taken.
  EXPECT_EQ(s->BufferCount(), 0);
  auto far = T3DSound::CreateSound(DS.get(), Wav, false, Frame, 0);
  Frame->SetPosition({40, 0, 0});  // maximum 33 m
  // No Update runs between the moves: IsAudible works from the current positions, not from those
  // last sent.
  EXPECT_FALSE(far->IsAudible());
  Frame->SetPosition({30, 0, 0});
  EXPECT_TRUE(far->IsAudible());
}

TEST(SoundsLoopback, ASoundAheadOfTheCameraIsHeardAheadAndBehindIsBehind) {
  const std::string folder = FreshTestFolder("soundsal_");
  const std::string wav = folder + "tone.wav";
  WriteFileBytes(wav, WaveBytes(22050));
  TOwnerForm form;
  TOpenALSoundSystem loopback(4, 44100);
  TDirectSound ds(&form, TNotifyEvent(), TNotifyEvent());
  ds.SetSoundSystem(&loopback);
  ds.Initialize();
  if (!ds.Initialized()) GTEST_SKIP() << "no loopback device";
  ds.SetUse3DSound(true);
  gNow = 0;
  ds.SetClock(&FakeClock);
  // Initialize ran on the real clock, so the fade is started again at fake time 0. The jump to
  // 5000 then puts it past its 3000 ms, and the measurements run at full volume.
  ds.StartFadeIn();
  gNow = 5000;
  TScene scene(nullptr);
  auto* frame = new TD3DFrame(&scene);
  frame->SetParent(&scene);
  // The camera faces world +y.
  TD3DMatrixDbl m{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  scene.ActiveCamera()->SetLocalMatrix(m);
  auto sound = T3DSound::CreateSound(&ds, wav, true, frame, 0);
  sound->SetMinDistance(2);
  sound->Play();
  TSimInfo info{};
  info.Rate = 50;
  // Places the sound on the world y axis and returns the energy heard in the front and rear
  // channels. The loop keeps playing from one call to the next.
  auto energy = [&](double worldY) {
    frame->SetPosition({0, worldY, 0});
    ds.Update(scene.ActiveCamera(), info);
    ds.Update(scene.ActiveCamera(), info);  // at rest: no Doppler
    // Rendered and thrown away, so that the change from the previous position does not enter the
    // measurement.
    loopback.Render(2205);
    const std::vector<float> s = loopback.Render(22050);
    double front = 0, back = 0;
    // Samples are interleaved in fours, front left and right first, then rear left and right.
    for (size_t i = 0; i + 3 < s.size(); i += 4) {
      front += double(s[i]) * s[i] + double(s[i + 1]) * s[i + 1];
      back += double(s[i + 2]) * s[i + 2] + double(s[i + 3]) * s[i + 3];
    }
    return std::pair{front, back};
  };
  const auto [aheadFront, aheadBack] = energy(5);
  EXPECT_GT(aheadFront, 2 * aheadBack);
  const auto [behindFront, behindBack] = energy(-5);
  EXPECT_GT(behindBack, 2 * behindFront);
  // At 67 m the loop is still inside its stopping margin, which ends at 68 m. The silence must
  // therefore come from the buffer's own maximum distance and not from Update stopping it.
  const auto [farFront, farBack] = energy(67);  // beyond 66 m
  EXPECT_LT(farFront + farBack, 1e-6 * (aheadFront + aheadBack));
  sound.reset();
  fs::remove_all(folder);
}
