// The input object's per-frame poll with full keyboard and mouse buffers,
// the per-frame update of 3D sounds, and loading a wave file from memory.
// Reports events, sounds or bytes per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine3d/device/d3d_viewer.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/sound/sounds.h"
#include "engine3d/sound/wave_files.h"
#include "platform/sound/recording_sound.h"
#include "platform/core/classes.h"

namespace {

// Times input polling, 3D sound updates and wave loading without a window, joystick or sound
// hardware. TBenchForm gives the engine objects a form with fixed answers and no window handle.
// Key and mouse events pass from a sink into TDirectInput's poll, while sounds go from a small
// temporary file through TDirectSound to a recording system. The wave data is assembled in memory
// with U32 and string pieces.
class TBenchForm : public TComponent, public TD3DViewerForm {
 public:
  TBenchForm() : TComponent(nullptr) {}
  TD3DViewerControl* ParentControl() const override { return nullptr; }
  int32_t ClientWidth() const override { return 800; }
  int32_t ClientHeight() const override { return 600; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }
  TD3DWindowState WindowState() const override { return TD3DWindowState::wsNormal; }
  void SetWindowState(TD3DWindowState) override {}
  TD3DWindowRect NormalRect() const override { return {}; }
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  uint32_t WindowStyle() const override { return 0; }
  void SetWindowStyle(uint32_t) override {}
  TD3DWindowRect Bounds() const override { return {}; }
};

// Little-endian bytes, as RIFF files need, whatever the host's order: 22050 is 0x5622 and gives 22
// 56 00 00.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i) & 0xFF);
  return s;
}

std::string MonoWave(size_t samples) {
  // The explicit length of 4 is needed because the literals contain zero bytes, where a plain
  // conversion to a string would stop. The byte rate is 22050 samples x 2 bytes = 44100.
  const std::string fmt = std::string("\x01\x00\x01\x00", 4) + U32(22050) + U32(44100) + std::string("\x02\x00\x10\x00", 4);
  const std::string data(samples * 2, '\x22');
  const std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(uint32_t(data.size())) + data;
  // The RIFF size counts the four letters of WAVE and the chunks, but not its own 8-byte header.
  return "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// Reports no joysticks, so the poll measures keyboard and mouse alone and does not depend on the
// machine.
class TNoSticks : public TJoystickProvider {
 public:
  std::vector<TJoystickInfo> Enumerate() override { return {}; }
  std::unique_ptr<TJoystickDevice> Open(const TJoystickInfo&) override { return nullptr; }
};

// Sixteen key records and sixteen mouse records merged and dispatched.
void BM_InputPollFullBuffers(benchmark::State& state) {
  // form, sink and sticks are declared before di, which is given pointers to them, so they are
  // destroyed after it.
  TBenchForm form;
  TKeyboardMouseSink sink;
  TNoSticks sticks;
  TDirectInput di(&form);
  di.SetKeyboardMouse(&sink);
  di.SetJoystickProvider(&sticks);
  di.Initialize();
  // Keys 0x10 to 0x17, the same codes the loop sends, so each key event belongs to a button
  // source.
  for (int i = 0; i < 8; ++i) di.AddButtonSource()->SetKeys(uint16_t(0x10 + i), {}, 0, {});
  TSimInfo info{};
  info.RealDT = 0.016f;
  uint32_t t = 0;
  for (auto _ : state) {
    // Filling the sink is kept out of the measured time. The events of one round share the time t,
    // so key and mouse records have equal times when they are merged.
    state.PauseTiming();
    for (int i = 0; i < 8; ++i) {
      sink.KeyCodeEvent(uint8_t(0x10 + i), true, t);
      sink.KeyCodeEvent(uint8_t(0x10 + i), false, t);
      sink.MouseMove(1, -1, t);
    }
    ++t;
    state.ResumeTiming();
    di.Poll(info);
  }
  // 16 key records (8 down, 8 up) plus 8 mouse moves counted as two records each.
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_InputPollFullBuffers);

// 64 looping 3D sounds on frames around a moving camera: placement,
// velocity, deferred settings and the range checks, on the recording
// device (so the figure is the engine's own work).
void BM_Sound3DUpdate(benchmark::State& state) {
  // The process id keeps simultaneous runs from sharing a file.
  const std::string file = "/tmp/kv_bench_engine_" + std::to_string(::getpid()) + ".wav";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // CreateSound reads it.
  std::ofstream(file, std::ios::binary) << MonoWave(2205);
  TBenchForm form;
  TRecordingSoundSystem system;
  TDirectSound ds(&form, TNotifyEvent(), TNotifyEvent());
  ds.SetSoundSystem(&system);
  ds.Initialize();
  TScene scene(nullptr);
  // Declared after ds and scene, so the sounds are destroyed while the objects they were created
  // with still exist.
  std::vector<std::unique_ptr<T3DSound>> sounds;
  for (int i = 0; i < 64; ++i) {
    auto* frame = new TD3DFrame(&scene);
    frame->SetParent(&scene);
    // An 8 x 8 grid with a spacing of 10: sound 9 is at (10, 10, 0).
    frame->SetPosition({double(i % 8) * 10, double(i / 8) * 10, 0});
    sounds.push_back(T3DSound::CreateSound(&ds, file, true, frame, 0));
    sounds.back()->SetMinDistance(2);
    sounds.back()->Play();
  }
  TSimInfo info{};
  info.Rate = 60;
  double x = 0;
  for (auto _ : state) {
    // The camera moves each frame along the middle of the grid (y = 35), so no update sees
    // unchanged distances.
    x += 0.1;
    scene.ActiveCamera()->SetPosition({x, 35, 1});
    ds.Update(scene.ActiveCamera(), info);
    // Bounds the memory the recorded calls take during a long run.
    if (system.Log.size() > 100000) system.Log.clear();
  }
  state.SetItemsProcessed(state.iterations() * 64);
  sounds.clear();
  std::remove(file.c_str());
}
BENCHMARK(BM_Sound3DUpdate);


// A one-second stereo 16-bit file at 44100 Hz with a list chunk before
// the samples.
void BM_WaveLoad(benchmark::State& state) {
  const std::string fmt = std::string("\x01\x00\x02\x00", 4) + U32(44100) + U32(176400) + std::string("\x04\x00\x10\x00", 4);
  const std::string data(176400, '\x11');
  // The LIST chunk has an odd size of 9, so RIFF adds a zero byte that the size does not count. A
  // reader that fails to skip it would look for the data chunk one byte early.
  const std::string chunks = "fmt " + U32(16) + fmt + "LIST" + U32(9) + "INFOabcde" + '\0' + "data" + U32(uint32_t(data.size())) + data;
  const std::string bytes = "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
  for (auto _ : state) {
    // A new stream each round starts reading at the first byte again.
    TStringStream stream(bytes);
    TWave wave;
    wave.LoadFromStream(stream);
    benchmark::DoNotOptimize(wave.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WaveLoad);

}  // namespace
