// Complex radix-4 kernels, complex float and complex double, on each path: natural order to
// natural order (Norm), forward and inverse, 2^6 to 2^16 points; in place on bit-reversed input
// (forward, results left in blocks), 2^12 to 2^17 points. Beside FFTW plans of the same size and
// direction (out of place, natural order) when FFTW is installed; support/fft_bench.h says how
// the ratio is timed.
//
// Each case runs on 64-byte-aligned blocks with the tables a transform record of that order
// would hold (the fixed base sine table up to order 10), so the destination is the work area and
// the scratch buffer stays untouched, as in the library's transforms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "path/complex.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"

#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

// One path's kernels and table builders for complex C (real type R).
template <typename C, typename R>
struct Radix4Path {
  void (*norm)(const C*, C*, int64_t, const R*, const int*, void*);
  void (*inPlace)(C*, int64_t, const R*, void*, int);
  R* (*initBase)(int, R*);
  int* (*initBitRev)(int, int*);
  R* (*initTwd)(int, const R*, int, R*);
  const R* fixedBase;
};

// The tables a transform record of 2^order points would hold.
template <typename C, typename R>
struct Radix4Tables : StageTables<R> {
  Radix4Tables(const Radix4Path<C, R>& p, int order)
      : StageTables<R>({p.initBase, p.initBitRev, p.initTwd, p.fixedBase}, order) {}
};

// The Norm kernel of 2^state.range(0) points, out of place.
template <typename C, typename R>
void TimeNorm(benchmark::State& state, FftKind kind, bool inverse, const Radix4Path<C, R>& p) {
  Radix4Tables<C, R> t(p, int(state.range(0)));
  const size_t bytes = size_t(t.n) * sizeof(C);
  AlignedBlock src(bytes), dst(bytes), buf(bytes);
  src.FillAs<R>(3);
  TimeBesideFftw(state, kind, int(t.n), inverse, [&] {
    p.norm(src.As<C>(), dst.As<C>(), t.n, t.Twd(), t.BitRev(), buf.As<void>());
  });
}

// The in-place kernel on data already in bit-reversed order, leaving the result in blocks (the
// large drivers' use); the data is not refreshed between calls, so its values grow without
// bound, which costs these instructions nothing.
template <typename C, typename R>
void TimeInPlace(benchmark::State& state, FftKind kind, const Radix4Path<C, R>& p) {
  Radix4Tables<C, R> t(p, int(state.range(0)));
  AlignedBlock data(size_t(t.n) * sizeof(C)), buf(size_t(t.n) * sizeof(C));
  data.FillAs<R>(3);
  TimeBesideFftw(state, kind, int(t.n), false,
                 [&] { p.inPlace(data.As<C>(), t.n, t.Twd(), buf.As<void>(), 0); });
}

// Each path's kernels of one direction (Fwd, Inv) on complex C (c: 32fc, 64fc) with the table
// builders of r (32f, 64f).
#define TORVEL_RADIX4_PATH(Dir, C, R, c, r)                                                    \
  Radix4Path<C, R> {                                                                           \
    &P::vyxs_cRadix4##Dir##Norm_##c, &P::vyxs_cRadix4##Dir##_##c, &P::vyxs_initTabTwdBase_##r, \
        &P::vyxs_initTabBitRevNorm, &P::vyxs_initTabTwd_L1_##r, P::fft_fix_twiddle_table_##r   \
  }

// The Norm kernels from 2^6 to 2^16 points.
#define TORVEL_RADIX4_NORM_BENCH(Dir, C, R, c, r, kind, inverse)                \
  TORVEL_BENCH_PER_PATH(                                                        \
      Radix4Norm##Dir##_##c,                                                    \
      { TimeNorm(state, kind, inverse, TORVEL_RADIX4_PATH(Dir, C, R, c, r)); }, \
          ->DenseRange(6, 16))

TORVEL_RADIX4_NORM_BENCH(Fwd, complex32f, float, 32fc, 32f, FftKind::kComplex32, false)
TORVEL_RADIX4_NORM_BENCH(Inv, complex32f, float, 32fc, 32f, FftKind::kComplex32, true)
TORVEL_RADIX4_NORM_BENCH(Fwd, complex64f, double, 64fc, 64f, FftKind::kComplex64, false)
TORVEL_RADIX4_NORM_BENCH(Inv, complex64f, double, 64fc, 64f, FftKind::kComplex64, true)

// The forward in-place kernels from 2^12 to 2^17 points, where the large drivers call them.
TORVEL_BENCH_PER_PATH(
    Radix4InPlaceFwd_32fc,
    {
      TimeInPlace(state, FftKind::kComplex32,
                  TORVEL_RADIX4_PATH(Fwd, complex32f, float, 32fc, 32f));
    },
        ->DenseRange(12, 17))
TORVEL_BENCH_PER_PATH(
    Radix4InPlaceFwd_64fc,
    {
      TimeInPlace(state, FftKind::kComplex64,
                  TORVEL_RADIX4_PATH(Fwd, complex64f, double, 64fc, 64f));
    },
        ->DenseRange(12, 17))

#if TORVEL_HAVE_FFTW
BENCHMARK(FftwAlone<FftKind::kComplex32, false>)->Name("FftwComplexFwd_32fc")->DenseRange(6, 16);
BENCHMARK(FftwAlone<FftKind::kComplex64, false>)->Name("FftwComplexFwd_64fc")->DenseRange(6, 16);
#endif

}  // namespace
}  // namespace torvel::bench
