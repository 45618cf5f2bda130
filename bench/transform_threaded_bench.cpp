// The threaded transform band's drivers (threaded library, SSSE3 and SSE4.1 paths), forward,
// complex float 2^13 to 2^17 points and complex double 2^12 to 2^16, on one thread and on two,
// beside FFTW plans of the same size with the same number of threads (Debian's threaded FFTW).
//
// Two threads are about elapsed time, so these cases time wall-clock nanoseconds (not the thread
// CPU time of the other transform benchmarks): each case times its own calls, then the FFTW plan
// for the same number of calls right after, and reports ns, fftw_ns and ratio = library time /
// FFTW time. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving and
// read the medians. The record of a two-thread case is built as on a two-processor machine
// (through the processor-count test hook), since the band forks only there. On a machine with
// more runnable threads than processors, libgomp's workers spin between regions, lose their time
// slice and come back a scheduler period later (milliseconds per transform): time the two-thread
// cases there with OMP_WAIT_POLICY=passive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <tuple>

#include "core/core.h"
#include "core/test_hooks.h"
#include "path/complex.h"
#include "path/transform/fft_record.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"

#define TORVEL_PATH_DECLS "path/transform/threaded/threaded.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW_THREADS
#include <fftw3.h>
#endif

#if TORVEL_THREADED

namespace torvel::bench {
namespace {

inline double WallNanoseconds() {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}

template <typename C, typename R>
struct ThreadedPath {
  void (*forward)(const FftSpec*, const C*, C*, int, uint8_t*);
  void (*sizes)(int, int*, int*, int*);
  void* (*init)(FftSpec*, int, const R*, int, void*);
  R* (*initBase)(int, R*);
};

// A band record of 2^order points for `threads` threads (1 or 2), in a block of its own.
template <typename C, typename R>
struct ThreadedRecord {
  ThreadedRecord(const ThreadedPath<C, R>& p, int order, int threads)
      : n(int64_t(1) << order), base(size_t(n / 4 + 16) * sizeof(R)) {
    int specBytes = 0, init = 0, work = 0;
    p.sizes(order, &specBytes, &init, &work);
    mem = std::make_unique<AlignedBlock>(size_t(kFftSpecHeaderBytes + specBytes) +
                                         size_t(n / 32 + 16) * sizeof(int));
    workBytes = work;
    spec = new (mem->As<void>()) FftSpec{};
    spec->bitRevTab = reinterpret_cast<int*>(mem->As<uint8_t>() + kFftSpecHeaderBytes);
    p.initBase(order, base.As<R>());
    // The band forks only where the runtime reports at most two processors.
    test_hooks::SetProcessorCount(threads > 1 ? 2 : 64);
    p.init(spec, order, base.As<R>(), order, spec->bitRevTab);
    test_hooks::SetProcessorCount(0);
  }
  int64_t n;
  AlignedBlock base;
  std::unique_ptr<AlignedBlock> mem;
  FftSpec* spec = nullptr;
  int workBytes = 0;
};

#if TORVEL_HAVE_FFTW_THREADS
// FFTW plans of forward complex transforms on `threads` threads, made once with FFTW_MEASURE.
struct FftwThreadedCase {
  FftwThreadedCase(bool wide, int n, int threads)
      : in(size_t(n) * (wide ? 16 : 8)), out(size_t(n) * (wide ? 16 : 8)) {
    if (wide) {
      fftw_plan_with_nthreads(threads);
      plan = fftw_plan_dft_1d(n, in.As<fftw_complex>(), out.As<fftw_complex>(), FFTW_FORWARD,
                              FFTW_MEASURE);
      fftw_plan_with_nthreads(1);
      execute = [](void* p) { fftw_execute(static_cast<fftw_plan>(p)); };
      in.FillAs<double>(7);
    } else {
      fftwf_plan_with_nthreads(threads);
      plan = fftwf_plan_dft_1d(n, in.As<fftwf_complex>(), out.As<fftwf_complex>(), FFTW_FORWARD,
                               FFTW_MEASURE);
      fftwf_plan_with_nthreads(1);
      execute = [](void* p) { fftwf_execute(static_cast<fftwf_plan>(p)); };
      in.FillAs<float>(7);
    }
  }
  AlignedBlock in, out;
  void* plan = nullptr;
  void (*execute)(void*) = nullptr;
};

FftwThreadedCase& FftwThreaded(bool wide, int n, int threads) {
  static const bool ready = [] {
    fftw_init_threads();
    fftwf_init_threads();
    return true;
  }();
  (void)ready;
  static std::map<std::tuple<bool, int, int>, std::unique_ptr<FftwThreadedCase>> cases;
  auto& c = cases[{wide, n, threads}];
  if (!c) c = std::make_unique<FftwThreadedCase>(wide, n, threads);
  return *c;
}
#endif

// The forward transform of 2^state.range(0) points on state.range(1) threads, out of place on
// 64-byte-aligned blocks (the sub-spectra in the destination, as the band runs for a caller).
template <typename C, typename R>
void TimeThreaded(benchmark::State& state, const ThreadedPath<C, R>& p) {
  const int order = int(state.range(0)), threads = int(state.range(1));
  ThreadedRecord<C, R> rec(p, order, threads);
  if (rec.spec->mtThreads != threads) {
    state.SkipWithError("the record does not run on the threads asked for");
    return;
  }
  const size_t bytes = size_t(rec.n) * sizeof(C);
  AlignedBlock src(bytes), dst(bytes), work(size_t(rec.workBytes));
  src.FillAs<R>(3);
  const double start = WallNanoseconds();
  for (auto _ : state) {
    p.forward(rec.spec, src.As<C>(), dst.As<C>(), order, work.As<uint8_t>());
    benchmark::ClobberMemory();
  }
  const double ns = (WallNanoseconds() - start) / double(state.iterations());
  state.counters["n"] = double(rec.n);
  state.counters["threads"] = threads;
  state.counters["ns"] = ns;
#if TORVEL_HAVE_FFTW_THREADS
  FftwThreadedCase& f = FftwThreaded(sizeof(R) == 8, int(rec.n), threads);
  const double fftwStart = WallNanoseconds();
  for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
    f.execute(f.plan);
    benchmark::ClobberMemory();
  }
  const double fftw = (WallNanoseconds() - fftwStart) / double(state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = ns / fftw;
#endif
}

#define TORVEL_THREADED_PATH(C, R, c, r)                                              \
  ThreadedPath<C, R> {                                                                \
    &P::vyxs_cFftFwd_MT_##c, &P::vyxs_getSizesTwd_MT_##r, &P::vyxs_initTabTwd_MT_##r, \
        &P::vyxs_initTabTwdBase_##r                                                   \
  }

// Only the SSSE3 and SSE4.1 paths have the band.
#define TORVEL_THREADED_BENCH(Name, C, R, c, r, first, last)                                \
  TORVEL_BENCH_CASE_(                                                                       \
      Name, u8, 2, { TimeThreaded(state, TORVEL_THREADED_PATH(C, R, c, r)); },              \
                       ->ArgsProduct({benchmark::CreateDenseRange(first, last, 1), {1, 2}}) \
                       ->UseRealTime())                                                     \
  TORVEL_BENCH_CASE_(                                                                       \
      Name, y8, 3, { TimeThreaded(state, TORVEL_THREADED_PATH(C, R, c, r)); },              \
                       ->ArgsProduct({benchmark::CreateDenseRange(first, last, 1), {1, 2}}) \
                       ->UseRealTime())

TORVEL_THREADED_BENCH(ThreadedFwd_32fc, complex32f, float, 32fc, 32f, 13, 17)
TORVEL_THREADED_BENCH(ThreadedFwd_64fc, complex64f, double, 64fc, 64f, 12, 16)

}  // namespace
}  // namespace torvel::bench

#endif  // TORVEL_THREADED
