// Unit conversion and display text, as every instrument calls them each
// frame. Reports calls per second.
#include <benchmark/benchmark.h>

#include "kvlib/kvlib.h"

namespace {

// Each benchmark calls this before its loop, so the set-up stays out of the measured time.
void Setup() { kvlib::UnitsInitialize(); }

// Factor units (knots to km/h) and function units (Celsius to Fahrenheit).
void BM_UnitConvertFactor(benchmark::State& state) {
  Setup();
  double v = 12.5;
  for (auto _ : state) {
    // The factor is 1 / 1.852 and undoes the conversion: 12.5 knots become 23.15 km/h, then 12.5
    // again. Each pass feeds on the last result, yet the value does not drift away.
    v = kvlib::UnitConvert(v, kvlib::ucKnot, kvlib::ucKilometrePerHour) * 0.5399568034557235;
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitConvertFactor);

void BM_UnitConvertFunction(benchmark::State& state) {
  Setup();
  double v = 21.0;
  for (auto _ : state) benchmark::DoNotOptimize(kvlib::UnitConvert(v, kvlib::ucCelsius, kvlib::ucFahrenheit));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitConvertFunction);

void BM_UnitConvertArray(benchmark::State& state) {
  Setup();
  double values[64];
  for (int i = 0; i < 64; ++i) values[i] = i;
  for (auto _ : state) {
    // Converting in place to feet and back keeps the values near 0 to 63 from pass to pass.
    kvlib::UnitConvert(values, values, 64, kvlib::ucMetre, kvlib::ucFoot);
    kvlib::UnitConvert(values, values, 64, kvlib::ucFoot, kvlib::ucMetre);
    benchmark::ClobberMemory();
  }
  // Two calls of 64 values make 128 conversions a pass.
  state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_UnitConvertArray);

void BM_UnitToStr(benchmark::State& state) {
  Setup();
  const kvlib::TUnitCode codes[4] = {kvlib::ucKnot, kvlib::ucKilometre, kvlib::ucCelsius, kvlib::ucMillibar};
  unsigned i = 0;
  for (auto _ : state) {
    kvlib::CStr* text = nullptr;
    // The mask steps through the four codes in turn, also when the counter wraps.
    kvlib::_UnitToStr(codes[i++ & 3], text);
    benchmark::DoNotOptimize(text->GetText());
    text->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitToStr);

}  // namespace
