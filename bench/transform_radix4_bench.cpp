// Complex radix-4 kernels, natural order to natural order (Norm), complex float and complex
// double, forward and inverse, 2^6 to 2^16 points on each path, beside FFTW plans of the same
// size and direction when FFTW is installed (support/fft_bench.h says how the ratio is timed).
//
// Each case runs out of place on 64-byte-aligned blocks with the tables a transform record of
// that order would hold (the fixed base sine table up to order 10), so the destination is the
// work area and the scratch buffer stays untouched, as in the library's transforms.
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

// One path's Norm kernel and table builders for complex C (real type R).
template <typename C, typename R>
struct NormKernel {
  void (*kernel)(const C*, C*, int64_t, const R*, const int*, void*);
  R* (*initBase)(int, R*);
  int* (*initBitRev)(int, int*);
  R* (*initTwd)(int, const R*, int, R*);
  const R* fixedBase;
};

template <typename C, typename R>
NormKernel<C, R> MakeNormKernel(void (*kernel)(const C*, C*, int64_t, const R*, const int*, void*),
                                R* (*initBase)(int, R*), int* (*initBitRev)(int, int*),
                                R* (*initTwd)(int, const R*, int, R*), const R* fixedBase) {
  return {kernel, initBase, initBitRev, initTwd, fixedBase};
}

// Times the kernel on 2^state.range(0) points with the tables a transform record of that order
// would hold: the fixed base sine table up to order 10, else one of the order itself.
template <typename C, typename R>
void TimeNorm(benchmark::State& state, FftKind kind, bool inverse, const NormKernel<C, R>& k) {
  const int order = int(state.range(0));
  const int64_t n = int64_t(1) << order;
  AlignedBlock src(size_t(n) * sizeof(C)), dst(size_t(n) * sizeof(C)), buf(size_t(n) * sizeof(C));
  AlignedBlock twd(size_t(n) * sizeof(C) + 64), bitRev(size_t(n / 4 + 16) * sizeof(int));
  AlignedBlock base(size_t(n / 4 + 16) * sizeof(R));
  src.FillAs<R>(3);
  const R* sines = k.fixedBase;
  int baseOrder = 10;
  if (order > 10) {
    k.initBase(order, base.As<R>());
    sines = base.As<R>();
    baseOrder = order;
  }
  k.initBitRev(order, bitRev.As<int>());
  k.initTwd(order, sines, baseOrder, twd.As<R>());
  TimeBesideFftw(state, kind, int(n), inverse, [&] {
    k.kernel(src.As<C>(), dst.As<C>(), n, twd.As<R>(), bitRev.As<int>(), buf.As<void>());
  });
}

#define TORVEL_RADIX4_ORDERS ->DenseRange(6, 16)

// The Norm kernel `kernel` of each path on complex C with the path's table builders for r (32f
// or 64f).
#define TORVEL_RADIX4_NORM_BENCH(Name, C, R, r, kind, inverse, kernel)                            \
  TORVEL_BENCH_PER_PATH(                                                                          \
      Name,                                                                                       \
      {                                                                                           \
        TimeNorm(                                                                                 \
            state, kind, inverse,                                                                 \
            NormKernel<C, R>{&P::kernel, &P::vyxs_initTabTwdBase_##r, &P::vyxs_initTabBitRevNorm, \
                             &P::vyxs_initTabTwd_L1_##r, P::fft_fix_twiddle_table_##r});          \
      },                                                                                          \
      TORVEL_RADIX4_ORDERS)

TORVEL_RADIX4_NORM_BENCH(Radix4NormFwd_32fc, complex32f, float, 32f, FftKind::kComplex32, false,
                         vyxs_cRadix4FwdNorm_32fc)
TORVEL_RADIX4_NORM_BENCH(Radix4NormInv_32fc, complex32f, float, 32f, FftKind::kComplex32, true,
                         vyxs_cRadix4InvNorm_32fc)
TORVEL_RADIX4_NORM_BENCH(Radix4NormFwd_64fc, complex64f, double, 64f, FftKind::kComplex64, false,
                         vyxs_cRadix4FwdNorm_64fc)
TORVEL_RADIX4_NORM_BENCH(Radix4NormInv_64fc, complex64f, double, 64f, FftKind::kComplex64, true,
                         vyxs_cRadix4InvNorm_64fc)

#if TORVEL_HAVE_FFTW
BENCHMARK(FftwAlone<FftKind::kComplex32, false>)->Name("FftwComplexFwd_32fc") TORVEL_RADIX4_ORDERS;
BENCHMARK(FftwAlone<FftKind::kComplex64, false>)->Name("FftwComplexFwd_64fc") TORVEL_RADIX4_ORDERS;
#endif

}  // namespace
}  // namespace torvel::bench
