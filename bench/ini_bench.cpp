// Reading an INI file of 100 000 names in one section, in ascending and in
// descending order of the names (the order a writer that appends new
// buoys or settings at the front would leave). Reports the time of one
// read of the whole file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/ini_file.h"

namespace {

std::string WriteIni(bool descending) {
  constexpr int kNames = 100000;
  const std::string path = (std::filesystem::temp_directory_path() /
                            (std::string("ini_bench_") + (descending ? "descending" : "ascending") + ".ini"))
                               .string();
  std::string text = "[Buoys]\r\n";
  char line[64];
  for (int i = 0; i < kNames; ++i) {
    const int n = descending ? kNames - 1 - i : i;
    std::snprintf(line, sizeof line, "Key%06d=%d\r\n", n, n);
    text += line;
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ReadIni100k(benchmark::State& state) {
  const bool descending = state.range(0) != 0;
  const std::string path = WriteIni(descending);
  for (auto _ : state) {
    TKorvaalIniFile ini(path, true);
    benchmark::DoNotOptimize(ini.ReadInteger("Buoys", "Key050000", -1));
  }
  state.SetLabel(descending ? "descending" : "ascending");
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadIni100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
