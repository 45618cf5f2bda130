// Real-spectrum recombinations and bit-reversal permutations on each path: the recombinations
// at real orders 10 to 21 (one- and two-level forms on the paths that switch), the permutations
// of 2^15 to 2^18 complex floats in place and out of place beside a plain indexed loop.
// items/s counts real values (recombination) or elements (bit reversal).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "path/complex.h"
#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/real_spectrum.h"
#include "support/path_decls.h"

namespace {

// A 64-byte aligned block of n values of T, filled with uniform values in [-1, 1).
template <typename T>
struct Block {
  std::vector<T> storage;
  T* data;
  explicit Block(size_t n, uint32_t seed = 1) : storage(n + 64 / sizeof(T)) {
    data =
        reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<T>(dist(gen));
  }
};

void RealOrders(benchmark::internal::Benchmark* b) {
  for (int order : {10, 14, 17, 18, 19, 21}) b->Arg(order);
}
void BitRevOrders(benchmark::internal::Benchmark* b) {
  for (int order : {15, 16, 17, 18}) b->Arg(order);
}

// Forward recombination in place, or inverse into a second array, with the table the set-up
// would build for the real order (base sine table of the order itself).
using torvel::RecombineTable;
template <typename T, typename Run>
void RunRecombine(benchmark::State& state, T* (*buildBase)(int, T*),
                  void* (*build)(int, const T*, int, void*), Run run) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  Block<T> base(n / 4 + 8), table(n / 2 + 4096), data(n), out(n);
  buildBase(order, base.data);
  build(order, base.data, order, table.data);
  const auto* tab = reinterpret_cast<const RecombineTable*>(table.data);
  for (auto _ : state) {
    run(data.data, out.data, int(n / 2), tab);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

TORVEL_BENCH_PER_PATH(
    RealRecombine_32f,
    {
      RunRecombine(state, P::vyxs_initTabTwdBase_32f, P::vyxs_initTabTwdRealRec_32f,
                   [](float* d, float*, int L, const RecombineTable* t) {
                     P::vyxs_cRealRecombine_32f(d, L, t);
                   });
    },
        ->Apply(RealOrders))
TORVEL_BENCH_PER_PATH(
    CcsRecombine_32f,
    {
      RunRecombine(state, P::vyxs_initTabTwdBase_32f, P::vyxs_initTabTwdCcsRec_32f,
                   [](float* s, float* d, int L, const RecombineTable* t) {
                     P::vyxs_cCcsRecombine_32f(s, d, L, t);
                   });
    },
        ->Apply(RealOrders))
TORVEL_BENCH_PER_PATH(
    RealRecombine_64f,
    {
      RunRecombine(state, P::vyxs_initTabTwdBase_64f, P::vyxs_initTabTwdRealRec_64f,
                   [](double* d, double*, int L, const RecombineTable* t) {
                     P::vyxs_cRealRecombine_64f(d, L, t);
                   });
    },
        ->Apply(RealOrders))
TORVEL_BENCH_PER_PATH(
    CcsRecombine_64f,
    {
      RunRecombine(state, P::vyxs_initTabTwdBase_64f, P::vyxs_initTabTwdCcsRec_64f,
                   [](double* s, double* d, int L, const RecombineTable* t) {
                     P::vyxs_cCcsRecombine_64f(s, d, L, t);
                   });
    },
        ->Apply(RealOrders))

// Complex floats into bit-reversed order, in place (src alone) or out of place.
template <typename Run>
void RunBitRev(benchmark::State& state, int* (*buildIndex)(int, int*), Run run) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  std::vector<int> index(n / 4 + 16);
  buildIndex(order, index.data());
  Block<float> src(2 * n), dst(2 * n);
  auto* s = reinterpret_cast<torvel::complex32f*>(src.data);
  auto* d = reinterpret_cast<torvel::complex32f*>(dst.data);
  for (auto _ : state) {
    run(s, d, int(n), index.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

using torvel::complex32f;
TORVEL_BENCH_PER_PATH(
    BitRev2_C,
    {
      RunBitRev(
          state, P::vyxs_initTabBitRevNorm,
          [](complex32f* s, complex32f* d, int n, const int* t) { P::vyxs_BitRev2_C(s, d, n, t); });
    },
        ->Apply(BitRevOrders))
TORVEL_BENCH_PER_PATH(
    BitRev1_C,
    {
      RunBitRev(
          state, P::vyxs_initTabBitRevNorm,
          [](complex32f* s, complex32f*, int n, const int* t) { P::vyxs_BitRev1_C(s, n, t); });
    },
        ->Apply(BitRevOrders))

// The same permutation as a plain loop over a precomputed index.
void BM_BitRevPlainLoop_C(benchmark::State& state) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  std::vector<uint32_t> rev(n);
  for (size_t j = 0; j < n; ++j) {
    uint32_t r = 0;
    for (int b = 0; b < order; ++b) r |= uint32_t((j >> b) & 1) << (order - 1 - b);
    rev[j] = r;
  }
  std::vector<torvel::complex32f> s(n), d(n);
  for (auto _ : state) {
    for (size_t j = 0; j < n; ++j) d[rev[j]] = s[j];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_BitRevPlainLoop_C)->Apply(BitRevOrders);

}  // namespace
