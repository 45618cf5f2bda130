// Large-order complex transforms on each path, complex float and complex double, forward, out of
// place, beside FFTW plans of the same size when FFTW is installed.
//
// Every case times one transform per iteration on 64-byte-aligned buffers of 2^order elements
// (8 to 64 MiB at the larger orders: the transform runs from memory, not from the caches). With
// FFTW the case also times the FFTW plan of the same size (FFTW_MEASURE, planned once outside
// any timed loop, out of place on its own buffers) for the same number of calls right after its
// own loop, and reports fftw_ns and ratio = library time / FFTW time (both in thread CPU time).
// Run with --benchmark_repetitions and read the medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "support/bench_paths.h"
#include "transform/large_record.h"

#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace torvel::bench {
namespace {

using test::AllocateBlock;
using test::Block;

double ThreadNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

template <typename R>
void FillRandom(uint8_t* block, size_t values, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  R* p = reinterpret_cast<R*>(block);
  for (size_t i = 0; i < values; ++i) p[i] = R(dist(rng));
}

#if TORVEL_HAVE_FFTW
// One FFTW plan per element type and order, on its own buffers.
struct FftwCase {
  Block in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
};
void ExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
void ExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

template <typename R>
FftwCase& Fftw(int order) {
  static std::map<int, FftwCase> cases;
  auto [it, fresh] = cases.try_emplace(order);
  FftwCase& c = it->second;
  if (!fresh) return c;
  const int n = 1 << order;
  c.in = AllocateBlock(2 * size_t(n) * sizeof(R));
  c.out = AllocateBlock(2 * size_t(n) * sizeof(R));
  if constexpr (sizeof(R) == 4) {
    c.plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(c.in.get()),
                               reinterpret_cast<fftwf_complex*>(c.out.get()), FFTW_FORWARD,
                               FFTW_MEASURE);
    c.execute = ExecuteFloat;
  } else {
    c.plan =
        fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(c.in.get()),
                         reinterpret_cast<fftw_complex*>(c.out.get()), FFTW_FORWARD, FFTW_MEASURE);
    c.execute = ExecuteDouble;
  }
  // Planning overwrote the input.
  FillRandom<R>(c.in.get(), 2 * size_t(n), 1);
  return c;
}
#endif

// Times the large driver of one path and element type at state.range(0).
template <typename C>
void TimeLarge(benchmark::State& state, const test::LargePathFns<C>& fns) {
  using R = decltype(C{}.re);
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  test::LargeRecord<C> rec(fns, order);
  Block src = AllocateBlock(n * sizeof(C)), dst = AllocateBlock(n * sizeof(C));
  FillRandom<R>(src.get(), 2 * n, 7);
  const C* s = reinterpret_cast<const C*>(src.get());
  C* d = reinterpret_cast<C*>(dst.get());
  fns.fwd(rec.spec, s, d, order, rec.Work());  // first touch of dst and of the tables
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    fns.fwd(rec.spec, s, d, order, rec.Work());
    benchmark::ClobberMemory();
  }
  const double own = (ThreadNanoseconds() - start) / double(state.iterations());
  state.counters["ns"] = own;
#if TORVEL_HAVE_FFTW
  FftwCase& f = Fftw<R>(order);
  f.execute(f.plan);
  const double fstart = ThreadNanoseconds();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    f.execute(f.plan);
    benchmark::ClobberMemory();
  }
  const double fftw = (ThreadNanoseconds() - fstart) / double(state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = own / fftw;
#endif
}

TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_32fc,
    {
      if (state.range(0) < (kLevel == 1 ? 17 : 18)) {
        state.SkipWithError("below the large band of this path");
        return;
      }
      TimeLarge(state, TORVEL_LARGE_32FC(P, kLevel));
    },
        ->DenseRange(17, 22)
        ->Unit(benchmark::kMillisecond))
TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_64fc, { TimeLarge(state, TORVEL_LARGE_64FC(P, kLevel)); },
                              ->DenseRange(17, 22)
                              ->Unit(benchmark::kMillisecond))

}  // namespace
}  // namespace torvel::bench
