// Geodetic conversions over one million points; reports ns per point. The
// GPS and the chart call these every frame and on every mouse move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kvlib/kvlib.h"

namespace {

using namespace kvlib;

constexpr int Points = 1000000;
constexpr double Deg = M_PI / 180;

// Positions spread over the North Sea and the Netherlands.
const std::vector<SGeoCoord3D>& Positions() {
  static const std::vector<SGeoCoord3D> positions = [] {
    std::vector<SGeoCoord3D> v(Points);
    for (int i = 0; i < Points; ++i)
      v[i] = {(50 + 5.0 * (i % 1000) / 1000) * Deg, (2 + 6.0 * (i / 1000) / 1000) * Deg, 10.0 * (i % 7)};
    return v;
  }();
  return positions;
}

const SGeodeticDatum* Datum(const char* code) {
  GeodeticsInitialize();
  const SGeodeticDatum* d = nullptr;
  GeodeticDatumCreate(code, d);
  return d;
}

// Runs convert over every input each iteration (summing what it answers
// so that the work is kept) and reports the time per point.
template <class TInput, class TConvert>
void RunPerPoint(benchmark::State& state, const std::vector<TInput>& in, TConvert convert) {
  for (auto _ : state) {
    double sum = 0;
    for (const TInput& p : in) sum += convert(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Points);
  // Seconds per point, shown with an SI prefix ("98n" is 98 ns).
  state.counters["per_point"] = benchmark::Counter(
      Points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GeoToGlobalToGeo(benchmark::State& state) {
  const SGeodeticEllipsoid* we = Datum("WGE")->Ellipsoid;
  RunPerPoint(state, Positions(), [we](const SGeoCoord3D& p) {
    SCoord3DDbl g;
    GeoToGlobal(g, p, we);
    SGeoCoord3D back;
    GlobalToGeo(back, g, we);
    return back.Lat;
  });
}
BENCHMARK(BM_GeoToGlobalToGeo)->Unit(benchmark::kMillisecond);

void BM_GeodeticDatumTransform(benchmark::State& state) {
  const SGeodeticDatum *wge = Datum("WGE"), *rd = Datum("RD");
  RunPerPoint(state, Positions(), [wge, rd](const SGeoCoord3D& p) {
    SGeoCoord3D out;
    GeodeticDatumTransform(out, rd, p, wge);
    return out.Lat;
  });
}
BENCHMARK(BM_GeodeticDatumTransform)->Unit(benchmark::kMillisecond);

void BM_SceneToGeoWGS84(benchmark::State& state) {
  Datum("WGE");
  SGeodeticRef scene;
  GeodeticRefInitScene(scene, SGeoCoord3D{52.4 * Deg, 4.9 * Deg, 0});
  std::vector<SCoord3DDbl> in(Points);
  for (int i = 0; i < Points; ++i)
    in[i] = {-20000.0 + 40.0 * (i % 1000), -20000.0 + 40.0 * (i / 1000), 2.0 * (i % 5)};
  RunPerPoint(state, in, [&scene](const SCoord3DDbl& s) {
    SGeoCoord3D out;
    SceneToGeoWGS84(out, s, scene);
    return out.Long;
  });
}
BENCHMARK(BM_SceneToGeoWGS84)->Unit(benchmark::kMillisecond);

}  // namespace
