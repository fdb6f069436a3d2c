// Bounded fuzzing of the environment block a joining simulator reads:
// mutations of the blocks of the shipped situations are
// refused whole with the reader's error, or give a scene whose values lie
// within what the environment settings window allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "environment/environment_block.h"
#include "environment/environment_ranges.h"
#include "environment/ext_scene.h"
#include "environment/situation_settings.h"
#include "foundation/ini_file.h"
#include "foundation/testing/byte_mutations.h"
#include "foundation/wire_io.h"

namespace {

namespace fs = std::filesystem;

// The block a server would send for a situation's environment.
std::vector<uint8_t> BlockOf(const fs::path& Situation) {
  // The file is opened by path and both the weather and the water settings are read from the same
  // ini object.
  TKorvaalIniFile ini(Situation.string(), true);
  TExtScene scene(nullptr);
  ReadWeatherSettings(ini, scene);
  TEnvironmentBlock b;
  b.Water = ReadWaveRecord(ini);
  b.Weather = {scene.AirPressureDelta(), scene.AirTemperature(),     scene.AirVisibility(),
               scene.WindSpeed(),        scene.WindSpeedTimeScale(), scene.WindSpeedVar(),
               scene.WindRz(),           scene.WindRzTimeScale(),    scene.WindRzVar()};
  // Clouds are fixed here rather than read from the situation, so each seed has cloud bytes to
  // mutate; slots 0 and 2 leave a gap between them.
  b.Clouds[0] = {800, 2, 1};
  b.Clouds[2] = {2500, 4, 1};
  std::vector<uint8_t> out(kEnvironmentBlockMaxBytes);
  out.resize(WriteEnvironmentBlock(out.data(), out.size(), b));
  return out;
}

void ExpectWithin(float V, const TValueRange& R, const char* Name) {
  // Written so that NaN fails: both comparisons are false for it.
  EXPECT_TRUE(V >= R.Lo && V <= R.Hi) << Name << " " << V;
}

}  // namespace

TEST(EnvironmentBlockFuzz, MutatedBlocksAreRefusedOrGiveValuesTheWindowAllows) {
  namespace er = environment_range;
  // Prints the seed with a failure, so that the same mutations can be run again.
  SCOPED_TRACE("KV_FUZZ_SEED=" + std::to_string(fuzz_testing::RunSeed()));
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "content/data/situations/predefined"))
    seeds.push_back(BlockOf(e.path()));
  ASSERT_FALSE(seeds.empty());
  fuzz_testing::TByteMutator mutator(2718);
  int refused = 0, taken = 0;
  int runs = 0;
  for (const std::vector<uint8_t>& seed : seeds) {
    // One scene serves all mutations of a seed, so its values come from the last block taken; a
    // refusal that left unsound fields behind would show in the checks below.
    TExtScene scene(nullptr);
    // The unchanged block must be taken to its last byte, or the mutations would start from
    // something already unsound.
    ASSERT_EQ(scene.ApplyEnvironmentBlock(seed.data(), seed.size()), seed.size());
    fuzz_testing::TFuzzBudget budget(800, 1.0 / double(seeds.size()));
    while (budget.Next()) {
      ++runs;
      const std::vector<uint8_t> block = mutator.Mutate(seed);
      // Kept before the block is applied: after a crash in the reader it would be too late.
      fuzz_testing::KeepInput(block);
      try {
        scene.ApplyEnvironmentBlock(block.data(), block.size());
        ++taken;
      } catch (const EWireFormatError& e) {
        ++refused;
        // rfind with position 0 is a starts-with test. Another exception type is not caught here
        // and fails the test.
        ASSERT_EQ(std::string(e.what()).rfind("Environment block", 0), 0u) << e.what();
      }
      // Refused or taken, what the scene holds is a sound environment.
      ExpectWithin(scene.WindSpeed(), er::WindSpeed, "wind speed");
      ExpectWithin(scene.WindSpeedVar(), er::WindSpeedVar, "wind speed variation");
      ExpectWithin(scene.AirVisibility(), er::AirVisibility, "visibility");
      ExpectWithin(scene.AirTemperature(), er::AirTemperature, "air temperature");
      const TWaveRecord& w = scene.WaveEngine().WaveParams();
      ExpectWithin(w.CurrentSpeed, er::CurrentSpeed, "current");
      for (const TWaveSlot& slot : w.Waves)
        if (slot.Present) ExpectWithin(slot.Height, er::WaveHeight, "wave height");
      // Stops at the first bad block, so the input kept last is the one that failed.
      if (HasFailure()) return;
    }
  }
  std::printf("%d blocks: %d refused, %d taken\n", runs, refused, taken);
  // Both outcomes must occur: a reader that refused or took all mutations could still pass the
  // checks above.
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}
