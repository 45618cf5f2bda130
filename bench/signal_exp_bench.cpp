// Exponent against libm's exp in a loop; reciprocal against a plain division loop; the Gaussian
// generator. Sizes 1 Ki, 64 Ki and 1 Mi elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/bench_paths.h"

namespace {

std::vector<double> Uniform(int64_t n, double lo, double hi) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

void Report(benchmark::State& state, int64_t bytesPerElement) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * bytesPerElement);
}

#define TORVEL_SIZES ->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)

void BM_LibmExpLoop(benchmark::State& state) {
  const std::vector<double> src = Uniform(state.range(0), -20.0, 20.0);
  std::vector<double> dst(src.size());
  for (auto _ : state) {
    for (size_t i = 0; i < src.size(); ++i) dst[i] = std::exp(src[i]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Report(state, 16);
}
BENCHMARK(BM_LibmExpLoop) TORVEL_SIZES;

TORVEL_BENCH_PER_PATH(
    Exp_64f,
    {
      const std::vector<double> src = Uniform(state.range(0), -20.0, 20.0);
      std::vector<double> dst(src.size());
      for (auto _ : state) {
        P::vyxsExp_64f(src.data(), dst.data(), static_cast<int>(src.size()));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      }
      Report(state, 16);
    },
    TORVEL_SIZES)

void BM_DivisionLoop(benchmark::State& state) {
  const std::vector<double> src = Uniform(state.range(0), 0.5, 1000.0);
  std::vector<double> dst(src.size());
  for (auto _ : state) {
    for (size_t i = 0; i < src.size(); ++i) dst[i] = 1.0 / src[i];
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Report(state, 16);
}
BENCHMARK(BM_DivisionLoop) TORVEL_SIZES;

TORVEL_BENCH_PER_PATH(
    Inv_64f_A26,
    {
      const std::vector<double> src = Uniform(state.range(0), 0.5, 1000.0);
      std::vector<double> dst(src.size());
      for (auto _ : state) {
        P::vyxsInv_64f_A26(src.data(), dst.data(), static_cast<int>(src.size()));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      }
      Report(state, 16);
    },
    TORVEL_SIZES)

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
