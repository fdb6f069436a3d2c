// LoadBitmapFile32 on 4096 x 4096 files of 8 bits (palette), 24 bits and
// RLE8, from a file in the temporary folder (the page cache holds it after
// the first run). Reported: MB/s of file bytes read and decoded, and MB/s of
// 32-bit pixels produced (which compares RLE8 with the plain files).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/bitmap_files.h"
#include "foundation/testing/bmp_files.h"

namespace {

constexpr int kSide = 4096;

// Runs of 1 to 64 pixels of random colours, every row ending with an end
// of line and the picture with an end of picture.
std::string Rle8Rows(uint32_t seed) {
  std::mt19937 rng(seed);
  std::string data;
  for (int y = 0; y < kSide; ++y) {
    int x = 0;
    while (x < kSide) {
      const int n = std::min<int>(1 + static_cast<int>(rng() % 64), kSide - x);
      data.push_back(static_cast<char>(n));
      data.push_back(static_cast<char>(rng() & 0xFF));
      x += n;
    }
    data.push_back(0);
    data.push_back(y + 1 == kSide ? 1 : 0);
  }
  return data;
}

std::string MakeFile(int bits, uint32_t compression) {
  const std::string path = std::filesystem::temp_directory_path().string() + "/bitmap_bench_" +
                           std::to_string(::getpid()) + "_" + std::to_string(bits) + "_" + std::to_string(compression) +
                           ".bmp";
  TBmpFile f;
  f.Width = kSide;
  f.Height = kSide;
  f.Bits = bits;
  f.Compression = compression;
  if (bits == 8) f.Palette = RandomPalette(256, 1);
  f.Pixels = compression == 1 ? Rle8Rows(2) : RandomRows(kSide, kSide, bits, 256, 3);
  std::ofstream(path, std::ios::binary) << BuildBmp(f);
  return path;
}

void LoadBitmap(benchmark::State& state, int bits, uint32_t compression) {
  const std::string path = MakeFile(bits, compression);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  TBitmap32 bitmap;
  for (auto _ : state) {
    LoadBitmapFile32(path, bitmap);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["pixel_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide * 4, benchmark::Counter::kIsRate,
                         benchmark::Counter::kIs1024);
  std::filesystem::remove(path);
}

void BM_LoadBitmapFile32_8Bit(benchmark::State& state) { LoadBitmap(state, 8, 0); }
void BM_LoadBitmapFile32_24Bit(benchmark::State& state) { LoadBitmap(state, 24, 0); }
void BM_LoadBitmapFile32_Rle8(benchmark::State& state) { LoadBitmap(state, 8, 1); }

BENCHMARK(BM_LoadBitmapFile32_8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBitmapFile32_24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBitmapFile32_Rle8)->Unit(benchmark::kMillisecond);

}  // namespace
