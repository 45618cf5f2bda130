// Conversions in bytes per second (source plus destination) beside plain loops of each level,
// 1 Ki to 4 Mi elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/convert.h"
#include "support/path_decls.h"

namespace {

template <typename T>
std::vector<T> Values(int64_t n) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
  std::vector<T> v(n);
  for (T& x : v) x = static_cast<T>(dist(rng));
  return v;
}

// Halves of normal values (exponent field 1 to 30): half subnormals would become float
// subnormals on the way and measure the processor's denormal assists instead.
template <>
std::vector<uint16_t> Values<uint16_t>(int64_t n) {
  std::mt19937_64 rng(2);
  std::vector<uint16_t> v(n);
  for (uint16_t& h : v) {
    const uint64_t r = rng();
    h = static_cast<uint16_t>((r & 0x83FF) | ((1 + (r >> 16) % 30) << 10));
  }
  return v;
}

template <typename S, typename D>
void Report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<int64_t>(sizeof(S) + sizeof(D)));
}

// Runs fn(src, dst, n) over a fresh source and destination of the benchmark's size.
template <typename R, typename S, typename D>
void Run(benchmark::State& state, R (*fn)(const S*, D*, int)) {
  const torvel::bench::BenchBuffer<S> src(Values<S>(state.range(0)));
  const torvel::bench::BenchBuffer<D> dst(src.size());
  torvel::bench::TimeCall(
      state, [&] { fn(src.data(), dst.data(), static_cast<int>(src.size())); },
      [&dst] { return dst.Values(); });
  Report<S, D>(state);
}

#define TORVEL_SIZES ->Apply(::torvel::bench::VectorSizes)

TORVEL_BENCH_LOOPS(Convert_32f64f, ::torvel::bench::VectorSizes, { Run(state, L.cvt32f64f); })
TORVEL_BENCH_LOOPS(Convert_64f32f, ::torvel::bench::VectorSizes, { Run(state, L.cvt64f32f); })

void BM_PlainLoop_16s64f(benchmark::State& state) {
  Run(
      state, +[](const int16_t* s, double* d, int n) {
        for (int i = 0; i < n; ++i) d[i] = s[i];
      });
}
BENCHMARK(BM_PlainLoop_16s64f) TORVEL_SIZES;

TORVEL_BENCH_PER_PATH(
    Convert_32f64f, { Run(state, P::vyxsConvert_32f64f); }, TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_64f32f, { Run(state, P::vyxsConvert_64f32f); }, TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_16s64f, { Run(state, P::ownsConvert_16s64f_M7); }, TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    Cnvrt_32f16f,
    {
      Run(
          state,
          +[](const float* s, uint16_t* d, int n) { P::ownvyxsCnvrt_32f16f_Asm(s, d, n, 1); });
    },
    TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    Cnvrt_16f32f, { Run(state, P::ownvyxsCnvrt_16f32f); }, TORVEL_SIZES)

}  // namespace
