// Forward one-dimensional transforms through their records, complex float, real float and real
// double, at orders 6 to 20 on each path on one thread, and from order 12 on four threads in the
// threaded library, beside FFTW's strongest plans of the same size, kind and thread count (its
// threads library; support/fft_bench.h: FFTW_PATIENT, or FFTW_MEASURE where that plan runs
// faster, the rigor in the counter fftw_planner): what a caller gets, whichever band the order
// runs in. There is no complex double record: the complex double transform that the real double
// transforms run is benchmarked as the radix-4 kernel in transform_radix4_bench.cpp
// (Radix4NormFwd_64fc).
//
// Every case runs out of place, unscaled, with the caller's work buffer, on 64-byte-aligned
// blocks, checks its spectrum against FFTW's, and times both in interleaved rounds
// (support/side_by_side.h). Build with -DTORVEL_FFTW_PREFIX for the SSE2-only FFTW.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "path/transform/fft_route.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"
#include "support/side_by_side.h"

#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

using RecordKind = ::torvel::FftKind;

// One path's record operations of one kind, and its routing.
template <typename T>
struct RecordOps {
  RecordKind kind;
  int level;
  StatusCode (*getSize)(int, int, int, int*, int*, int*);
  StatusCode (*init)(FftSpec**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*forward)(const T*, T*, const FftSpec*, uint8_t*);
};

#if TORVEL_HAVE_FFTW
// Whether the library's spectrum of n values (complex, or real in the Perm layout: R0, R(n/2),
// then Re and Im of 1 .. n/2 - 1) is FFTW's, to a small part of its largest value.
template <typename R>
bool SameSpectrum(const void* mine, const void* fftwOut, bool complex, int n, double tol) {
  const R* ours = static_cast<const R*>(mine);
  const R* theirs = static_cast<const R*>(fftwOut);
  if (complex) return Agree(ours, theirs, size_t(n) * 2, tol);
  std::vector<R> perm(static_cast<size_t>(n));
  perm[0] = theirs[0];
  perm[1] = theirs[n];
  for (int k = 1; k < n / 2; ++k) {
    perm[size_t(2 * k)] = theirs[2 * k];
    perm[size_t(2 * k + 1)] = theirs[2 * k + 1];
  }
  return Agree(ours, perm.data(), size_t(n), tol);
}
bool SameSpectrum(const void* mine, const void* fftwOut, FftKind kind, int n) {
  const bool complex = kind == FftKind::kComplex32 || kind == FftKind::kComplex64;
  return IsFloatKind(kind) ? SameSpectrum<float>(mine, fftwOut, complex, n, 1e-5)
                           : SameSpectrum<double>(mine, fftwOut, complex, n, 1e-12);
}

// FFTW's faster plan on up to `threads` threads: the strongest plan made for them (Fftw), or where
// that runs slower (threads cost more than they save at small orders, more so on a busy machine),
// the strongest one-thread plan; FastestOf decides (interleaved batches of at least 20 ms each).
FftwCase& FastestFftw(FftKind kind, int n, int threads) {
  FftwCase& team = Fftw(kind, n, false, threads);
  if (threads == 1) return team;
  FftwCase& one = Fftw(kind, n, false, 1);
  return FastestOf({[&team] { team.Run(); }, [&one] { one.Run(); }}, threads) == 0
             ? team
             : one;
}
#endif

// Times the forward transform of 2^state.range(0) values of the record kind on
// state.range(1) threads, on a record built by Init in memory of the reported sizes, beside FFTW.
template <typename T>
void TimeForward(benchmark::State& state, FftKind fftwKind, const RecordOps<T>& ops) {
  const int order = int(state.range(0)), threads = int(state.range(1));
  const FftBand band = FftRoute(ops.kind, order, ops.level, TORVEL_THREADED != 0);
  if (band == FftBand::kNone) {
    state.SkipWithError("no transform of this order");
    return;
  }
  int specBytes = 0, initBytes = 0, workBytes = 0;
  FftSpec* record = nullptr;
  if (ops.getSize(order, FftNormNone, 0, &specBytes, &initBytes, &workBytes) != vyxStsNoErr) {
    state.SkipWithError("no record of this order");
    return;
  }
  SetLibraryThreads(threads);
  AlignedBlock spec(static_cast<size_t>(specBytes)), init(size_t(initBytes) + 64),
      work(size_t(workBytes) + 64);
  if (ops.init(&record, order, FftNormNone, 0, spec.As<uint8_t>(), init.As<uint8_t>()) !=
      vyxStsNoErr) {
    RestoreLibraryThreads();
    state.SkipWithError("record not built");
    return;
  }
  const int n = 1 << order;
  AlignedBlock src(size_t(n) * sizeof(T)), dst(size_t(n) * sizeof(T));
  if (IsFloatKind(fftwKind))
    src.FillAs<float>(1);
  else
    src.FillAs<double>(1);
  const auto library = [&] { ops.forward(src.As<T>(), dst.As<T>(), record, work.As<uint8_t>()); };
  std::vector<Peer> peers;
#if TORVEL_HAVE_FFTW
  FftwCase& f = FastestFftw(fftwKind, n, threads);
  if (threads > 1) state.SetLabel(f.threads > 1 ? "fftw on the threads" : "fftw on one thread");
  std::memcpy(f.in->As<void>(), src.As<void>(), size_t(n) * sizeof(T));
  f.execute(f.plan);
  library();
  if (!SameSpectrum(dst.As<void>(), f.out->As<void>(), fftwKind, n)) {
    RestoreLibraryThreads();
    state.SkipWithError("the spectrum differs from FFTW's");
    return;
  }
  peers.push_back({"fftw", [&f] { f.Run(); }});
#else
  (void)fftwKind;
#endif
  RunSideBySide(state, threads, library, peers);
  RestoreLibraryThreads();
  state.counters["n"] = n;
#if TORVEL_HAVE_FFTW
  state.counters["fftw_planner"] = FftwPlannerNumber(f.flags);
#endif
}

// Orders 6 to 20 on one thread; in the threaded library 12 to 20 on four as well.
void TransformOrders(benchmark::internal::Benchmark* b) {
  for (int order = 6; order <= 20; order += 2) b->Args({order, 1});
#if TORVEL_THREADED
  for (int order = 12; order <= 20; order += 2) b->Args({order, 4});
#endif
  b->ArgNames({"order", "threads"});
}
#define TORVEL_TRANSFORM_ORDERS ->Apply(TransformOrders) TORVEL_SIDE_BY_SIDE

#define TORVEL_TRANSFORM_BENCH(Name, T, kind, suffix, forward, fftwKind)    \
  TORVEL_BENCH_PER_PATH(                                                    \
      Name,                                                                 \
      {                                                                     \
        TimeForward(state, fftwKind,                                        \
                    RecordOps<T>{kind, kLevel, &P::vyxsFFTGetSize_##suffix, \
                                 &P::vyxsFFTInit_##suffix, &P::forward});   \
      },                                                                    \
      TORVEL_TRANSFORM_ORDERS)

TORVEL_TRANSFORM_BENCH(FftFwd_CToC_32fc, complex32f, FftKindComplex32f, C_32fc,
                       vyxsFFTFwd_CToC_32fc, FftKind::kComplex32)
TORVEL_TRANSFORM_BENCH(FftFwd_RToPerm_32f, float, FftKindReal32f, R_32f, vyxsFFTFwd_RToPerm_32f,
                       FftKind::kReal32)
TORVEL_TRANSFORM_BENCH(FftFwd_RToPerm_64f, double, FftKindReal64f, R_64f, vyxsFFTFwd_RToPerm_64f,
                       FftKind::kReal64)

}  // namespace
}  // namespace torvel::bench
