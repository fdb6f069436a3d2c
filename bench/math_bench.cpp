// Cost of Extended (x87 80-bit) against Double intermediates in the math
// kernels the frame tree runs every frame: mesh vertex transforms, bounding
// box transforms and matrix products. Each benchmark reports "time/elem", the
// time per vertex, box or product.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/boxes.h"
#include "foundation/matrices.h"

namespace {

constexpr int kVertices = 1'000'000;
constexpr int kBoxes = 10'000;
constexpr int kMatrices = 10'000;

TD3DMatrixDbl SampleTransform(double angle) {
  TD3DMatrixDbl m;
  RotationAxisMatrix(m, {0.3, -1, 2}, std::sin(angle), std::cos(angle));
  m._41 = 12.5, m._42 = -7, m._43 = 0.25;
  return m;
}

// Time per element: the counter is the rate of elements per second,
// inverted, which the report prints as a time ("6.8ns").
void SetPerElement(benchmark::State& state, int count) {
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["time/elem"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

template <class Acc>
void BM_Multiply4FastArray(benchmark::State& state) {
  std::vector<TCoord3D> src(kVertices), dst(kVertices);
  for (int i = 0; i < kVertices; ++i)
    src[i] = {static_cast<float>(i % 1000) * 0.01f, static_cast<float>(i % 777) * -0.02f,
              static_cast<float>(i % 313) * 0.05f};
  const TD3DMatrixDbl m = SampleTransform(0.7);
  for (auto _ : state) {
    kvmath::Multiply4FastArray<Acc>(kVertices, dst.data(), src.data(), m);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetPerElement(state, kVertices);
}

template <class Acc>
void BM_TransformBox(benchmark::State& state) {
  std::vector<TBox3DDbl> boxes(kBoxes), out(kBoxes);
  for (int i = 0; i < kBoxes; ++i) {
    const double s = 1 + i % 17;
    boxes[i] = {{-s, -0.5 * s, i * 0.1}, {s, 2 * s, i * 0.1 + 3}};
  }
  const TD3DMatrixDbl m = SampleTransform(1.3);
  for (auto _ : state) {
    for (int i = 0; i < kBoxes; ++i) kvmath::TransformBox<Acc>(out[i], boxes[i], m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetPerElement(state, kBoxes);
}

template <class Acc>
void BM_MatrixMultiply(benchmark::State& state) {
  std::vector<TD3DMatrixDbl> locals(kMatrices), world(kMatrices);
  for (int i = 0; i < kMatrices; ++i) locals[i] = SampleTransform(i * 0.001);
  const TD3DMatrixDbl parent = SampleTransform(2.1);
  for (auto _ : state) {
    for (int i = 0; i < kMatrices; ++i) kvmath::MatrixMultiply<Acc>(world[i], locals[i], parent);
    benchmark::DoNotOptimize(world.data());
    benchmark::ClobberMemory();
  }
  SetPerElement(state, kMatrices);
}

BENCHMARK_TEMPLATE(BM_Multiply4FastArray, long double)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Multiply4FastArray, double)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TransformBox, long double)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TransformBox, double)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MatrixMultiply, long double)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_MatrixMultiply, double)->Unit(benchmark::kMicrosecond);

}  // namespace
