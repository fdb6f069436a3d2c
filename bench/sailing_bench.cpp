// One full frame of the default sailing boat (a 1998-triangle vee hull with
// its ballast keel and rudder, mast, boom, headstay, jib boom, main sail,
// jib and three sheets) on a beam reach in 6 m/s of wind over a three-wave
// sea: trimmed (the sails full, the shape steps idle) and with the sheets
// eased out (the sails flapping, their meshes animated every frame). Run
// beside the motor boats' frames of motor_bench for the comparison.
#include <benchmark/benchmark.h>

#include "boat/genakers.h"
#include "boat/hulls.h"
#include "boat/sailing_testing.h"
#include "boat/sheet_trim.h"

namespace {

// Argument: 0 trimmed, 1 flapping.
void BM_SailingBoatFrame(benchmark::State& state) {
  sailing_testing::TKeelboatWorld world(6, std::numbers::pi / 2, true);
  world.HoldHeading = true;
  // Trimmed: both sheets hauled in, so that the sails stand full (the jib's
  // again once the leeward sheet has taken over).
  TrimMainsheet(*world.Parts, -10);
  TrimJibSheet(*world.Parts, -10);
  world.Run(2);
  TrimJibSheet(*world.Parts, -10);
  world.Run(18);
  if (state.range(0) == 1) {
    TrimMainsheet(*world.Parts, 10);
    TrimJibSheet(*world.Parts, 10);
    world.Run(10);
  }
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Parts->GetHull(0)->HullEngine()->TriangleCount();
  state.counters["speed_m_s"] = world.Speed();
  state.counters["luff"] = world.Main->Luff;
}

}  // namespace

BENCHMARK(BM_SailingBoatFrame)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

namespace {

// One full frame of the trapeze dinghy (her vee hull, daggerboard and
// rudder, mast, boom, forestay, shrouds, main, jib and genaker on its
// bowsprit, five sheets and her crew of two hiking, one on the trapeze)
// on a broad reach in 7 m/s over the three-wave sea, the sails trimmed.
// Beside motor_bench's BM_SkiffBoatFrame for the comparison.
void BM_PetrelBoatFrame(benchmark::State& state) {
  sailing_testing::TKeelboatWorld world(7, 2.4, true, sailing_testing::kDinghyFile, [](TBoat& Boat) {
    sailing_testing::CrewAboard(Boat);
    static_cast<TGenaker*>(Boat.Parts()->GenakerSail())->SetGenakerRaised(true);
  });
  world.HoldHeading = true;
  world.SailorTrims = true;
  world.GatherWay(10);
  world.Run(10);
  for (auto _ : state) world.Step();
  state.counters["speed_m_s"] = world.Speed();
  state.counters["heel_rad"] = world.Heel();
}

// The trailer-sailer (a 6.8 m sloop with her four ballast tanks, here
// full, 3330 triangles of hull), the catboat (a 5.5 m gaff cat) and the
// keelboat, each trimmed on the same reach over the same sea.
void SmallSailingBoatFrame(benchmark::State& state, const std::string& File) {
  sailing_testing::TKeelboatWorld world(6, std::numbers::pi / 2, true, File);
  world.HoldHeading = true;
  TrimMainsheet(*world.Parts, -10);
  if (world.Jib) TrimJibSheet(*world.Parts, -10);
  world.Run(2);
  if (world.Jib) TrimJibSheet(*world.Parts, -10);
  world.Run(18);
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Parts->GetHull(0)->HullEngine()->TriangleCount();
  state.counters["speed_m_s"] = world.Speed();
}

void BM_ShearwaterBoatFrame(benchmark::State& state) {
  SmallSailingBoatFrame(state, std::string(KV_SOURCE_DIR) + "/content/boats/Shearwater/Shearwater.shp");
}

void BM_PuffinBoatFrame(benchmark::State& state) {
  SmallSailingBoatFrame(state, std::string(KV_SOURCE_DIR) + "/content/boats/Puffin/Puffin.shp");
}

// The keelboat from her own file, as the program loads her, on the same
// reach.
void BM_KittiwakeBoatFrame(benchmark::State& state) {
  SmallSailingBoatFrame(state, std::string(KV_SOURCE_DIR) + "/content/boats/Kittiwake/Kittiwake.shp");
}

}  // namespace

BENCHMARK(BM_PetrelBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShearwaterBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PuffinBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KittiwakeBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
