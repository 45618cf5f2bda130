// Split-array complex radix-4 kernels, 32-bit and 64-bit, on each path: natural order to natural
// order, forward, 2^8 to 2^17 points, each beside the interleaved kernel of the same order and
// path (interleaved_ns, ratio_interleaved = split / interleaved) and, when FFTW is installed,
// FFTW's strongest split-array guru plan of the same size (support/fft_bench.h: FFTW_PATIENT, or
// FFTW_MEASURE where that plan runs faster; fftw_split_ns, ratio_fftw = split / FFTW, fftw_planner
// the rigor).
//
// The three are timed one after the other for the same number of calls, in thread CPU time, so
// each ratio compares neighbouring measurements of one run (see support/fft_bench.h); run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving and read the medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "path/complex.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"

#define TORVEL_PATH_DECLS "path/transform/split/split.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

template <typename R>
using Cplx = std::conditional_t<sizeof(R) == 4, complex32f, complex64f>;

// One path's forward split kernel, its interleaved twin and the table builders.
template <typename R>
struct SplitPath {
  void (*split)(const R*, const R*, R*, R*, int, const R*, const int*, R*);
  void (*interleaved)(const Cplx<R>*, Cplx<R>*, int64_t, const R*, const int*, void*);
  typename StageTables<R>::Builders builders;
};
#define TORVEL_SPLIT_BENCH_PATH(r, c)                                                      \
  SplitPath<decltype(P::fft_fix_twiddle_table_##r[0] + 0)> {                               \
    &P::vyxs_crRadix4FwdNorm_##r, &P::vyxs_cRadix4FwdNorm_##c, {                           \
      &P::vyxs_initTabTwdBase_##r, &P::vyxs_initTabBitRevNorm, &P::vyxs_initTabTwd_L1_##r, \
          P::fft_fix_twiddle_table_##r                                                     \
    }                                                                                      \
  }

template <typename Run>
double NanosecondsPerCall(int64_t calls, Run run) {
  const double start = ThreadNanoseconds();
  for (int64_t i = 0; i < calls; ++i) {
    run();
    benchmark::ClobberMemory();
  }
  return (ThreadNanoseconds() - start) / double(calls);
}

#if TORVEL_HAVE_FFTW
// FFTW's forward split-array plan of n points, out of place, planned with `flags` outside the timed
// loops (planning overwrites the arrays, so inputs go back after).
struct FftwSplit {
  FftwSplit(bool isFloat, int n, unsigned flags)
      : in(size_t(n) * 16 + 64), out(size_t(n) * 16 + 64), isFloat(isFloat), flags(flags) {
    const int64_t half = isFloat ? int64_t(n) * 4 : int64_t(n) * 8;  // bytes of one array
    unsigned char* i = in.As<unsigned char>();
    unsigned char* o = out.As<unsigned char>();
    FftwPlanning planning(flags, 1);
    plan = planning.Make([&]() -> void* {
      if (isFloat) {
        fftwf_iodim dim{n, 1, 1};
        return fftwf_plan_guru_split_dft(
            1, &dim, 0, nullptr, reinterpret_cast<float*>(i), reinterpret_cast<float*>(i + half),
            reinterpret_cast<float*>(o), reinterpret_cast<float*>(o + half), flags);
      }
      fftw_iodim dim{n, 1, 1};
      return fftw_plan_guru_split_dft(
          1, &dim, 0, nullptr, reinterpret_cast<double*>(i), reinterpret_cast<double*>(i + half),
          reinterpret_cast<double*>(o), reinterpret_cast<double*>(o + half), flags);
    });
    if (isFloat)
      in.FillAs<float>(7);
    else
      in.FillAs<double>(7);
  }
  void Run() {
    if (isFloat)
      fftwf_execute(static_cast<fftwf_plan>(plan));
    else
      fftw_execute(static_cast<fftw_plan>(plan));
  }
  std::string PlanText() const {
    return isFloat ? FftwPlanText(static_cast<fftwf_plan>(plan))
                   : FftwPlanText(static_cast<fftw_plan>(plan));
  }
  AlignedBlock in, out;
  bool isFloat;
  unsigned flags;
  void* plan = nullptr;
};

FftwSplit& FftwSplitCase(bool isFloat, int n) {
  static std::map<std::pair<bool, int>, std::unique_ptr<FftwSplit>> cases;
  std::unique_ptr<FftwSplit>& c = cases[{isFloat, n}];
  if (!c) {
    const auto make = [=](unsigned flags) { return std::make_unique<FftwSplit>(isFloat, n, flags); };
    c = StrongerPlan(make(FFTW_MEASURE), make, 1, [](FftwSplit& f) { f.Run(); });
  }
  return *c;
}
#endif

template <typename R>
void TimeSplit(benchmark::State& state, const SplitPath<R>& p) {
  StageTables<R> t(p.builders, int(state.range(0)));
  const int64_t n = t.n;
  const size_t bytes = size_t(n) * sizeof(R);
  AlignedBlock re(bytes), im(bytes), dre(bytes), dim(bytes), buf(2 * bytes);
  AlignedBlock src(2 * bytes), dst(2 * bytes);
  re.FillAs<R>(3);
  im.FillAs<R>(4);
  src.FillAs<R>(5);
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    p.split(re.As<R>(), im.As<R>(), dre.As<R>(), dim.As<R>(), int(n), t.Twd(), t.BitRev(),
            buf.As<R>());
    benchmark::ClobberMemory();
  }
  const double ns = (ThreadNanoseconds() - start) / double(state.iterations());
  const double interleaved = NanosecondsPerCall(state.iterations(), [&] {
    p.interleaved(src.As<Cplx<R>>(), dst.As<Cplx<R>>(), n, t.Twd(), t.BitRev(), buf.As<void>());
  });
  state.counters["n"] = double(n);
  state.counters["ns"] = ns;
  state.counters["interleaved_ns"] = interleaved;
  state.counters["ratio_interleaved"] = ns / interleaved;
#if TORVEL_HAVE_FFTW
  FftwSplit& f = FftwSplitCase(sizeof(R) == 4, int(n));
  const double fftw = NanosecondsPerCall(state.iterations(), [&] { f.Run(); });
  state.counters["fftw_split_ns"] = fftw;
  state.counters["ratio_fftw"] = ns / fftw;
  state.counters["fftw_planner"] = FftwPlannerNumber(f.flags);
#endif
}

TORVEL_BENCH_PER_PATH(
    SplitRadix4NormFwd_32f,
    { TimeSplit(state, TORVEL_SPLIT_BENCH_PATH(32f, 32fc)); }, ->DenseRange(8, 17))
TORVEL_BENCH_PER_PATH(
    SplitRadix4NormFwd_64f,
    { TimeSplit(state, TORVEL_SPLIT_BENCH_PATH(64f, 64fc)); }, ->DenseRange(8, 17))

}  // namespace
}  // namespace torvel::bench
