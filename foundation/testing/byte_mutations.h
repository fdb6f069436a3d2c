// Mutations of a seed input, for the bounded fuzz tests of the readers of
// outside data. Each run draws a new seed for its mutators, so that runs
// go on finding new inputs; the seed is printed, and setting KV_FUZZ_SEED
// to it makes the same inputs again, so a failure repeats. A mutation
// flips bits, sets bytes to the values that break readers most (0, 0xFF,
// 0x7F, 0x80), copies, drops or repeats a run of bytes, or writes an
// extreme number (as text in text inputs).
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fuzz_testing {

// How long a fuzz loop runs. By default its own count of runs, a second or
// so under the sanitizers as CI runs it; with KV_FUZZ_SECONDS set in the
// environment, that many seconds of mutations (shared by a test's loops by
// their Share), for a longer search by hand. Under one seed the mutations
// stay the same sequence either way: a longer run only goes further along
// it.
class TFuzzBudget {
 public:
  explicit TFuzzBudget(int Runs, double Share = 1.0) : FRuns(Runs) {
    const char* seconds = std::getenv("KV_FUZZ_SECONDS");
    const double s = seconds ? std::atof(seconds) : 0.0;
    if (s > 0)
      FEnd = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s * Share));
  }

  // True while another run is due; counts it.
  bool Next() {
    const bool due = FEnd ? std::chrono::steady_clock::now() < *FEnd : FDone < FRuns;
    if (due) ++FDone;
    return due;
  }
  int Done() const { return FDone; }
  bool Timed() const { return FEnd.has_value(); }

 private:
  int FRuns;
  int FDone = 0;
  std::optional<std::chrono::steady_clock::time_point> FEnd;
};

// Writes Data to the file that KV_FUZZ_INPUT names, when it is set: a fuzz
// loop keeps each input there before it is tried, so that the one a run
// crashed, hung or ran out of memory on is left behind.
inline void KeepInput(const void* Data, size_t Size) {
  static const char* const path = std::getenv("KV_FUZZ_INPUT");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(Data, 1, Size, f);
    std::fclose(f);
  }
}
inline void KeepInput(const std::string& Data) { KeepInput(Data.data(), Data.size()); }
inline void KeepInput(const std::vector<uint8_t>& Data) { KeepInput(Data.data(), Data.size()); }

// The seed of this run's mutations: KV_FUZZ_SEED when set, a fresh one
// otherwise, printed once so that a failing run can be repeated.
inline uint32_t RunSeed() {
  static const uint32_t seed = [] {
    const char* given = std::getenv("KV_FUZZ_SEED");
    const uint32_t s = given && *given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("fuzz seed %u (KV_FUZZ_SEED=%u repeats this run's inputs)\n", s, s);
    return s;
  }();
  return seed;
}

class TByteMutator {
 public:
  // Loop tells one fuzz loop's sequence from another's under the run's
  // seed.
  explicit TByteMutator(uint32_t Loop) : FRandom(RunSeed() ^ (Loop * 2654435761u)) {}

  size_t Below(size_t N) { return N ? std::uniform_int_distribution<size_t>(0, N - 1)(FRandom) : 0; }

  // One to Count mutations of Seed.
  std::vector<uint8_t> Mutate(const std::vector<uint8_t>& Seed, int Count = 4) {
    std::vector<uint8_t> b = Seed;
    const int n = 1 + static_cast<int>(Below(static_cast<size_t>(Count)));
    for (int i = 0; i < n; ++i) MutateOnce(b);
    return b;
  }

  // Text inputs: also numbers replaced by extreme ones, so that the
  // mutations reach the values and not only the syntax.
  std::string MutateText(const std::string& Seed, int Count = 3) {
    std::string t = Seed;
    const int n = 1 + static_cast<int>(Below(static_cast<size_t>(Count)));
    for (int i = 0; i < n; ++i) {
      if (Below(3) != 0) {
        ReplaceNumber(t);
      } else {
        std::vector<uint8_t> b(t.begin(), t.end());
        MutateOnce(b);
        t.assign(b.begin(), b.end());
      }
    }
    return t;
  }

 private:
  void MutateOnce(std::vector<uint8_t>& B) {
    static const uint8_t kBytes[] = {0, 0xFF, 0x7F, 0x80, 1, 0xFE};
    if (B.empty()) {
      B.push_back(static_cast<uint8_t>(Below(256)));
      return;
    }
    const size_t at = Below(B.size());
    switch (Below(6)) {
      case 0: B[at] ^= static_cast<uint8_t>(1u << Below(8)); break;
      case 1: B[at] = kBytes[Below(sizeof kBytes)]; break;
      case 2: {  // drop a run
        const size_t n = std::min(B.size() - at, 1 + Below(16));
        B.erase(B.begin() + static_cast<ptrdiff_t>(at), B.begin() + static_cast<ptrdiff_t>(at + n));
        break;
      }
      case 3: {  // repeat a run
        const size_t n = std::min(B.size() - at, 1 + Below(64));
        const std::vector<uint8_t> run(B.begin() + static_cast<ptrdiff_t>(at),
                                       B.begin() + static_cast<ptrdiff_t>(at + n));
        B.insert(B.begin() + static_cast<ptrdiff_t>(at), run.begin(), run.end());
        break;
      }
      case 4: {  // copy a run elsewhere
        const size_t n = std::min(B.size() - at, 1 + Below(8));
        const size_t to = Below(B.size() - n + 1);
        std::copy(B.begin() + static_cast<ptrdiff_t>(at), B.begin() + static_cast<ptrdiff_t>(at + n),
                  B.begin() + static_cast<ptrdiff_t>(to));
        break;
      }
      default: B.resize(Below(B.size() + 1)); break;  // truncate
    }
  }

  void ReplaceNumber(std::string& T) {
    static const char* const kNumbers[] = {"0",     "-1",    "1e38",        "-1e38",      "1e39", "65536",
                                           "1e300", "-2147483648", "2147483647", "1e-40", "nan",  "1000",
                                           "-1e9",  "4294967296",  "0.5",        "100000"};
    // A digit, walked back and forth to the whole number around it.
    const size_t at = Below(T.size());
    const size_t digit = T.find_first_of("0123456789", at);
    if (digit == std::string::npos) return;
    size_t begin = digit, end = digit;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(T[begin - 1])) || T[begin - 1] == '.' ||
                         T[begin - 1] == '-'))
      --begin;
    while (end < T.size() && (std::isdigit(static_cast<unsigned char>(T[end])) || T[end] == '.' || T[end] == 'e'))
      ++end;
    T.replace(begin, end - begin, kNumbers[Below(sizeof kNumbers / sizeof *kNumbers)]);
  }

  std::mt19937 FRandom;
};

}  // namespace fuzz_testing
