// The two-sided double threshold in bytes per second beside plain loops of each level, 1 Ki to
// 4 Mi elements.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/threshold.h"
#include "support/path_decls.h"

namespace {

// The fixed seed gives every case of a size the same values, uniform over (-2, 2), so about a
// quarter fall below -1 and a quarter above 1.
std::vector<double> Values(int64_t n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> dist(-2.0, 2.0);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

template <typename Fn>
void Run(benchmark::State& state, Fn fn) {
  const torvel::bench::BenchBuffer<double> src(Values(state.range(0)));
  const torvel::bench::BenchBuffer<double> dst(src.size());
  torvel::bench::TimeCall(
      state, [&] { fn(src.data(), dst.data(), static_cast<int>(src.size())); },
      [&dst] { return dst.Values(); });
  // 16 bytes per element: one 8-byte read from src and one 8-byte write to dst.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 16);
}

#define TORVEL_SIZES ->Apply(::torvel::bench::VectorSizes)

// The plain loops get the same bounds and values as the library's call below, so their outputs can
// be compared element for element.
TORVEL_BENCH_LOOPS(Threshold_LTValGTVal_64f, ::torvel::bench::VectorSizes, {
  Run(state,
      [&L](const double* s, double* d, int n) { L.threshold(s, d, n, -1.0, -10.0, 1.0, 10.0); });
})

TORVEL_BENCH_PER_PATH(
    Threshold_LTValGTVal_64f,
    {
      Run(state, [](const double* s, double* d, int n) {
        P::vyxsThreshold_LTValGTVal_64f(s, d, n, -1.0, -10.0, 1.0, 10.0);
      });
    },
    TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    Thresh_LTValue_16s,
    {
      std::vector<int16_t> src(state.range(0));
      std::vector<int16_t> dst(src.size());
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>(i * 40503u);
      for (auto _ : state) {
        // src holds i * 40503 cut to 16 bits, which spreads values of both signs over the range;
        // the rate below counts 4 bytes per element, a 2-byte read and a 2-byte write.
        P::ownvyxsThreshLTValue_16s(src.data(), dst.data(), static_cast<int>(src.size()), 0, 5);
        benchmark::DoNotOptimize(dst.data());
        // Forces dst's stores to count as done, so the compiler cannot drop the call's writes.
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
    },
    TORVEL_SIZES)

}  // namespace
