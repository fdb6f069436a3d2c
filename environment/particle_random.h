// The random source of the foam and spray particles: uniform numbers in
// [0, 1) from a fixed-seed generator, so that a run repeats frame for
// frame. A test may script the sequence instead; a scripted sequence
// repeats from its start once used up.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

class TParticleRandom {
 public:
  explicit TParticleRandom(uint32_t Seed = 1) : FEngine(Seed) {}

  // In [0, 1).
  float Next() {
    if (!FScript.empty()) {
      const float v = FScript[FNext];
      FNext = (FNext + 1) % FScript.size();
      return v;
    }
    const double d = double(FEngine() - FEngine.min()) / (double(FEngine.max() - FEngine.min()) + 1.0);
    const float f = static_cast<float>(d);
    // Rounding to single precision may reach 1.
    return f < 1.0f ? f : 0x1.fffffep-1f;
  }

  // Three random bits (0..7) from one number.
  uint32_t Bits3() { return static_cast<uint32_t>(Next() * 8.0f) & 7u; }

  // Values in [0, 1) handed out in order instead of the generator's;
  // empty returns to the generator.
  void Script(std::vector<float> Values) {
    FScript = std::move(Values);
    FNext = 0;
  }

 private:
  std::minstd_rand FEngine;
  std::vector<float> FScript;
  size_t FNext = 0;
};
