// Chart engine throughput: tiles decoded per second on one core (worst-case
// tiles: every block its own local palette of 253 colours, or per-pixel
// colours without a palette) and DrawTo in megapixels per second (a full
// 1024 x 768 view at 60 frames per second needs 47).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kvlib/charts/bmp.h"
#include "kvlib/charts/tile_codec.h"

namespace {

using namespace kvlib;

// A paletteless record: every block in mode 255, 256 colours of 24 bits
// each, and a transparency run per 2 pixels: the most bits per pixel the
// format has.
std::vector<uint8_t> WorstCaseTile() {
  std::vector<uint8_t> r = {0, 0};
  uint32_t seed = 12345;
  for (int b = 0; b < 256; ++b) {
    r.push_back(255);
    // 256 x 24 bits = 192 words.
    for (int w = 0; w < 192; ++w) {
      seed = seed * 1664525u + 1013904223u;
      for (int i = 0; i < 4; ++i) r.push_back(uint8_t(seed >> (8 * i)));
    }
  }
  for (int i = 0; i < 32768; ++i) {
    uint16_t v = (i & 1) ? uint16_t(0x8001) : uint16_t(1);
    r.push_back(uint8_t(v));
    r.push_back(uint8_t(v >> 8));
  }
  return r;
}

void BM_DecodeWorstCaseTile(benchmark::State& state) {
  std::vector<uint8_t> rec = WorstCaseTile();
  CBmp32 bmp(256, 256);
  SQNC2DecodeResult r;
  for (auto _ : state) {
    bool ok = QNC2DecodeTile(rec.data(), rec.size(), true, bmp, r);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["tiles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeWorstCaseTile);

void BM_DrawToView(benchmark::State& state) {
  const int mode = int(state.range(0));
  CBmp32 tile(256, 256), view(1024, 768);
  tile.Fill(0xFF336699u);
  for (auto _ : state) {
    // A full view of 4 x 3 tiles at scale 1 (mode 0 copy, 2 keyed copy).
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        tile.DrawTo(view, {c * 256 - 0.5, r * 256 - 0.5, c * 256 + 255.5, r * 256 + 255.5}, {-0.5, -0.5, 255.5, 255.5},
                    mode);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(state.iterations()) * 1024 * 768 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawToView)->Arg(bmCopy)->Arg(bmKeyed);

void BM_DrawToViewScaled(benchmark::State& state) {
  CBmp32 tile(256, 256), view(1024, 768);
  tile.Fill(0xFF336699u);
  for (auto _ : state) {
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c)
        tile.DrawTo(view, {c * 384 - 0.5, r * 384 - 0.5, c * 384 + 383.5, r * 384 + 383.5}, {-0.5, -0.5, 255.5, 255.5},
                    bmCopy);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(state.iterations()) * 1152 * 768 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawToViewScaled);

}  // namespace
