// Exponent against the C library's exp in a loop; reciprocal against a plain division loop (both
// loops compiled for each level); the Gaussian generator. Sizes 1 Ki to 4 Mi elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/exp.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/inv.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/rand_gauss.h"
#include "support/path_decls.h"

namespace {

void Report(benchmark::State& state, int64_t bytesPerElement) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * bytesPerElement);
}

// fn(src, dst, n) over sources uniform in [lo, hi); 16 bytes an element (read and written).
template <typename Fn>
void Run(benchmark::State& state, double lo, double hi, Fn fn) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> src(state.range(0));
  for (double& x : src) x = dist(rng);
  std::vector<double> dst(src.size());
  for (auto _ : state) {
    fn(src.data(), dst.data(), static_cast<int>(src.size()));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Report(state, 16);
}

#define TORVEL_SIZES ->Apply(::torvel::bench::VectorSizes)

TORVEL_BENCH_LOOPS(Exp_64f, ::torvel::bench::VectorSizes, { Run(state, -20.0, 20.0, L.exp); })

TORVEL_BENCH_PER_PATH(
    Exp_64f, { Run(state, -20.0, 20.0, P::vyxsExp_64f); }, TORVEL_SIZES)

TORVEL_BENCH_LOOPS(Inv_64f_A26, ::torvel::bench::VectorSizes, { Run(state, 0.5, 1000.0, L.inv); })

TORVEL_BENCH_PER_PATH(
    Inv_64f_A26, { Run(state, 0.5, 1000.0, P::vyxsInv_64f_A26); }, TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    RandGauss_Direct_64f,
    {
      std::vector<double> dst(state.range(0));
      unsigned seed = 1;
      for (auto _ : state) {
        P::vyxsRandGauss_Direct_64f(dst.data(), static_cast<int>(dst.size()), 0.0, 1.0, &seed);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      }
      Report(state, 8);
    },
    TORVEL_SIZES)

}  // namespace
