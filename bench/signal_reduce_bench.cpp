// Reductions: sums, means, extrema with indices and dot products on each path, beside plain
// loops of the same reduction compiled for each level and a streaming read that marks the memory
// bandwidth. Sizes: 1 Ki to 4 Mi elements; bytes/s counts the bytes read.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/dotprod.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/minmax.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/sum.h"
#include "support/path_decls.h"

namespace {

// Vectors filled once per size and kept: two of each type, so that a dot product reads two
// streams.
template <typename T>
const T* Data(int64_t n, int which) {
  static std::map<std::pair<int64_t, int>, std::vector<T>> cache;
  auto& v = cache[{n, which}];
  if (v.empty()) {
    std::mt19937 gen(static_cast<uint32_t>(n * 2 + which));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    v.resize(n);
    for (auto& x : v) x = static_cast<T>(dist(gen));
  }
  return v.data();
}

void Sizes(benchmark::internal::Benchmark* b) { torvel::bench::VectorSizes(b); }

template <typename T>
void Report(benchmark::State& state, int streams) {
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * streams *
                          int64_t(sizeof(T)));
}

// ---- Memory bandwidth: a read with no dependency chains worth noting, and memcpy's read side --

void BM_StreamRead(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto* p = reinterpret_cast<const __m128i*>(Data<double>(n, 0));
  for (auto _ : state) {
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (int64_t i = 0; i + 8 <= n; i += 8) {
      a = _mm_xor_si128(a, _mm_loadu_si128(p + i / 2));
      b = _mm_xor_si128(b, _mm_loadu_si128(p + i / 2 + 1));
      c = _mm_xor_si128(c, _mm_loadu_si128(p + i / 2 + 2));
      d = _mm_xor_si128(d, _mm_loadu_si128(p + i / 2 + 3));
    }
    benchmark::DoNotOptimize(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
  }
  Report<double>(state, 1);
}
BENCHMARK(BM_StreamRead)->Apply(Sizes);

void BM_MemcpyRead(benchmark::State& state) {
  const int64_t n = state.range(0);
  const double* src = Data<double>(n, 0);
  std::vector<double> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src, n * sizeof(double));
    benchmark::ClobberMemory();
  }
  Report<double>(state, 1);  // the bytes read
}
BENCHMARK(BM_MemcpyRead)->Apply(Sizes);

// ---- Plain loops of each level (their own rounding; for speed only) ----------------------------

TORVEL_BENCH_LOOPS(Sum_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  for (auto _ : state) benchmark::DoNotOptimize(L.sum(x, int(state.range(0))));
  Report<double>(state, 1);
})

TORVEL_BENCH_LOOPS(Max_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  for (auto _ : state) benchmark::DoNotOptimize(L.max(x, int(state.range(0))));
  Report<double>(state, 1);
})

TORVEL_BENCH_LOOPS(MaxIndx_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  double m;
  for (auto _ : state) {
    benchmark::DoNotOptimize(L.maxIndx(x, int(state.range(0)), &m));
    benchmark::DoNotOptimize(m);
  }
  Report<double>(state, 1);
})

TORVEL_BENCH_LOOPS(MinMax_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  double lo, hi;
  for (auto _ : state) {
    L.minMax(x, int(state.range(0)), &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  Report<double>(state, 1);
})

TORVEL_BENCH_LOOPS(MinMaxIndx_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  int lo, hi;
  for (auto _ : state) {
    L.minMaxIndx(x, int(state.range(0)), &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  Report<double>(state, 1);
})

TORVEL_BENCH_LOOPS(DotProd_64f, Sizes, {
  const double* x = Data<double>(state.range(0), 0);
  const double* y = Data<double>(state.range(0), 1);
  for (auto _ : state) benchmark::DoNotOptimize(L.dot(x, y, int(state.range(0))));
  Report<double>(state, 2);
})

TORVEL_BENCH_LOOPS(DotProd_32f64f, Sizes, {
  const float* x = Data<float>(state.range(0), 0);
  const float* y = Data<float>(state.range(0), 1);
  for (auto _ : state) benchmark::DoNotOptimize(L.dot32f64f(x, y, int(state.range(0))));
  Report<float>(state, 2);
})

// ---- The library, per path
// ------------------------------------------------------------------------

using Unary = StatusCode (*)(const double*, int, double*);

void RunUnary(benchmark::State& state, Unary fn) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  double r;
  for (auto _ : state) {
    fn(x, n, &r);
    benchmark::DoNotOptimize(r);
  }
  Report<double>(state, 1);
}

// With misaligned, the vector starts 4 bytes past an 8-byte boundary (the compare-and-track
// loop of the maximum with index).
void RunMaxIndx(benchmark::State& state, StatusCode (*fn)(const double*, int, double*, int*),
                bool misaligned) {
  const int n = static_cast<int>(state.range(0));
  std::vector<char> bytes((n + 2) * sizeof(double));
  char* start = bytes.data() + ((8 - reinterpret_cast<uintptr_t>(bytes.data())) & 7) + 4;
  std::memcpy(start, Data<double>(n, 0), n * sizeof(double));
  const double* x = misaligned ? reinterpret_cast<const double*>(start) : Data<double>(n, 0);
  double m;
  int at;
  for (auto _ : state) {
    fn(x, n, &m, &at);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(at);
  }
  Report<double>(state, 1);
}

void RunMinMax(benchmark::State& state, StatusCode (*fn)(const double*, int, double*, double*)) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  double lo, hi;
  for (auto _ : state) {
    fn(x, n, &lo, &hi);
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  Report<double>(state, 1);
}

void RunMinMaxIndx(benchmark::State& state,
                   StatusCode (*fn)(const double*, int, double*, int*, double*, int*)) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  double lo, hi;
  int li, hiAt;
  for (auto _ : state) {
    fn(x, n, &lo, &li, &hi, &hiAt);
    benchmark::DoNotOptimize(li);
    benchmark::DoNotOptimize(hiAt);
  }
  Report<double>(state, 1);
}

template <typename T>
void RunDotProd(benchmark::State& state, StatusCode (*fn)(const T*, const T*, int, double*)) {
  const int n = static_cast<int>(state.range(0));
  const T* x = Data<T>(n, 0);
  const T* y = Data<T>(n, 1);
  double s;
  for (auto _ : state) {
    fn(x, y, n, &s);
    benchmark::DoNotOptimize(s);
  }
  Report<T>(state, 2);
}

TORVEL_BENCH_PER_PATH(
    Sum_64f, { RunUnary(state, P::vyxsSum_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    Mean_64f, { RunUnary(state, P::vyxsMean_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    Max_64f, { RunUnary(state, P::vyxsMax_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    MaxIndx_64f, { RunMaxIndx(state, P::vyxsMaxIndx_64f, false); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    MaxIndx_64f_Misaligned, { RunMaxIndx(state, P::vyxsMaxIndx_64f, true); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    MinMax_64f, { RunMinMax(state, P::vyxsMinMax_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    MinMaxIndx_64f, { RunMinMaxIndx(state, P::vyxsMinMaxIndx_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    DotProd_64f, { RunDotProd<double>(state, P::vyxsDotProd_64f); }, ->Apply(Sizes))
TORVEL_BENCH_PER_PATH(
    DotProd_32f64f, { RunDotProd<float>(state, P::vyxsDotProd_32f64f); }, ->Apply(Sizes))

}  // namespace
