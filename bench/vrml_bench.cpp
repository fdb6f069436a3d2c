// VRML parse rate on a generated world of IndexedFaceSet shapes (about
// 20 MB of text), from memory, from a plain file and from a gzip file; the
// gzip reader's inflate rate beside zlib's own gzread; and the DEF name
// table, whose time per name must stay flat from 10k to 100k names.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "engine3d/formats/vrml_nodes.h"
#include "foundation/gzip_stream.h"

namespace {

// Shapes of 2000 points and 4000 triangles each, numbers written the way
// modelling tools write them (six decimals), until the text reaches Bytes.
std::string GenerateWorld(size_t Bytes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-50, 50);
  std::string text = "#VRML V2.0 utf8\n# generated world\nGroup { children [\n";
  char buf[96];
  int shape = 0;
  while (text.size() < Bytes) {
    text += "DEF Part" + std::to_string(shape++) +
            " Transform { translation 1 2 3 children Shape {\n"
            "  appearance Appearance { material Material { diffuseColor 0.8 0.4 0.2 } }\n"
            "  geometry IndexedFaceSet {\n    coord Coordinate { point [\n";
    for (int i = 0; i < 2000; ++i) {
      std::snprintf(buf, sizeof buf, "      %.6f %.6f %.6f,\n", coord(rng), coord(rng), coord(rng));
      text += buf;
    }
    text += "    ] }\n    coordIndex [\n";
    for (int i = 0; i < 4000; ++i) {
      std::snprintf(buf, sizeof buf, "      %d, %d, %d, -1,\n", int(rng() % 2000), int(rng() % 2000),
                    int(rng() % 2000));
      text += buf;
    }
    text += "    ]\n  }\n} }\n";
  }
  text += "] }\n";
  return text;
}

const std::string& World() {
  static const std::string world = GenerateWorld(20u << 20);
  return world;
}

std::string TempFile(const char* name) { return "/tmp/vrml_bench_" + std::to_string(getpid()) + name; }

void BM_VrmlParseMemory(benchmark::State& state) {
  const std::string& world = World();
  for (auto _ : state) {
    TVRMLReader reader(TVRMLSource{world, "bench"});
    benchmark::DoNotOptimize(reader.NodeCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world.size()));
}
BENCHMARK(BM_VrmlParseMemory)->Unit(benchmark::kMillisecond);

void BM_VrmlParsePlainFile(benchmark::State& state) {
  const std::string path = TempFile(".wrl");
  std::ofstream(path, std::ios::binary) << World();
  for (auto _ : state) {
    TVRMLReader reader(path);
    benchmark::DoNotOptimize(reader.NodeCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(World().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_VrmlParsePlainFile)->Unit(benchmark::kMillisecond);

// Bytes processed counts the decompressed text.
void BM_VrmlParseGzipFile(benchmark::State& state) {
  const std::string path = TempFile("z.wrl");
  gzFile gz = gzopen(path.c_str(), "wb6");
  gzwrite(gz, World().data(), unsigned(World().size()));
  gzclose(gz);
  for (auto _ : state) {
    TVRMLReader reader(path);
    benchmark::DoNotOptimize(reader.NodeCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(World().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_VrmlParseGzipFile)->Unit(benchmark::kMillisecond);

std::string GzipWorldFile() {
  const std::string path = TempFile("i.wrl.gz");
  gzFile gz = gzopen(path.c_str(), "wb6");
  gzwrite(gz, World().data(), unsigned(World().size()));
  gzclose(gz);
  return path;
}

// The whole file inflated into memory; bytes processed counts the output.
void BM_GZipFileToBytes(benchmark::State& state) {
  const std::string path = GzipWorldFile();
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    GZipFileToBytes(path, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(World().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_GZipFileToBytes)->Unit(benchmark::kMillisecond);

// zlib's own reader into a new buffer of the known size, reading input in
// blocks of the same 16 KB: the rate to match.
void BM_ZlibGzread(benchmark::State& state) {
  const std::string path = GzipWorldFile();
  for (auto _ : state) {
    std::vector<uint8_t> bytes(World().size());
    gzFile gz = gzopen(path.c_str(), "rb");
    gzbuffer(gz, 16384);
    benchmark::DoNotOptimize(gzread(gz, bytes.data(), unsigned(bytes.size())));
    gzclose(gz);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(World().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_ZlibGzread)->Unit(benchmark::kMillisecond);

// N DEF names in descending order (each new name sorts before all others,
// the worst case for a sorted list) and a USE of each.
void BM_VrmlDefNames(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string text = "#VRML V2.0 utf8\n";
  char buf[64];
  for (int i = n; i > 0; --i) {
    std::snprintf(buf, sizeof buf, "DEF N%07d Group {}\n", i);
    text += buf;
  }
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "USE n%07d\n", i);
    text += buf;
  }
  for (auto _ : state) {
    TVRMLReader reader(TVRMLSource{text, "bench"});
    benchmark::DoNotOptimize(reader.NodeCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
// The lookups alone: every name of a read file found once, spelled in
// the other letter case.
void BM_VrmlDefLookup(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string text = "#VRML V2.0 utf8\n";
  char buf[64];
  for (int i = n; i > 0; --i) {
    std::snprintf(buf, sizeof buf, "DEF N%07d Group {}\n", i);
    text += buf;
  }
  TVRMLReader reader(TVRMLSource{text, "bench"});
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "n%07d", i);
    names.push_back(buf);
  }
  for (auto _ : state)
    for (const std::string& name : names) benchmark::DoNotOptimize(reader.FindDefNode(name));
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_VrmlDefLookup)->RangeMultiplier(10)->Range(10000, 100000)->Arg(20000)->Arg(50000);

BENCHMARK(BM_VrmlDefNames)->RangeMultiplier(10)->Range(10000, 100000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
