// Straight-line transforms of 4 to 32 points (complex and real, float and double, forward and
// inverse) on each path, beside FFTW plans of the same size when FFTW is installed.
//
// Every case times one transform per iteration, out of place on 64-byte-aligned buffers that stay
// in the first-level cache. With FFTW the library cases also time the FFTW plan of the same size
// and direction for the same number of calls right after their own loop, and report it as
// fftw_ns with ratio = library time / FFTW time (both in thread CPU time), so each ratio compares
// two neighbouring measurements of one run. FFTW's strongest plans (support/fft_bench.h) are made
// once, outside any timed loop. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving and read the medians.
#include <benchmark/benchmark.h>

#include "support/bench_paths.h"
#include "support/fft_bench.h"

#define TORVEL_PATH_DECLS "path/transform/kernels/small_complex.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/kernels/small_real.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

// Room for 32 complex doubles and FFTW's n/2 + 1 complex outputs.
constexpr size_t kBlockBytes = 2048;

// Times kernel(src, dst) on blocks of values in [-1, 1) of T, beside FFTW.
template <typename T, typename Kernel>
void TimeKernel(benchmark::State& state, FftKind kind, bool inverse, Kernel kernel) {
  AlignedBlock src(kBlockBytes), dst(kBlockBytes);
  src.FillAs<T>(7);
  TimeBesideFftw(state, kind, 1 << state.range(0), inverse, [&] { kernel(src, dst); });
}

#define TORVEL_SMALL_ORDERS ->DenseRange(2, 5)

// One kernel table of the path, indexed by the order, on elements E.
#define TORVEL_SMALL_FFT_BENCH(Name, T, E, kind, inverse, table)                         \
  TORVEL_BENCH_PER_PATH(                                                                 \
      Name,                                                                              \
      {                                                                                  \
        TimeKernel<T>(state, kind, inverse, [&state](AlignedBlock& s, AlignedBlock& d) { \
          P::table[state.range(0)](s.As<E>(), d.As<E>());                                \
        });                                                                              \
      },                                                                                 \
      TORVEL_SMALL_ORDERS)

TORVEL_SMALL_FFT_BENCH(SmallComplexFwd_32fc, float, complex32f, FftKind::kComplex32, false,
                       tbl_cFFTfwd_small_32fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexInv_32fc, float, complex32f, FftKind::kComplex32, true,
                       tbl_cFFTinv_small_32fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexFwd_64fc, double, complex64f, FftKind::kComplex64, false,
                       tbl_cFFTfwd_small_64fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexInv_64fc, double, complex64f, FftKind::kComplex64, true,
                       tbl_cFFTinv_small_64fc)
TORVEL_SMALL_FFT_BENCH(SmallRealFwd_32f, float, float, FftKind::kReal32, false,
                       tbl_rFFTfwd_small_32f)
TORVEL_SMALL_FFT_BENCH(SmallRealInv_32f, float, float, FftKind::kReal32, true,
                       tbl_rFFTinv_small_32f)
TORVEL_SMALL_FFT_BENCH(SmallRealFwd_64f, double, double, FftKind::kReal64, false,
                       tbl_rFFTfwd_small_64f)
TORVEL_SMALL_FFT_BENCH(SmallRealInv_64f, double, double, FftKind::kReal64, true,
                       tbl_rFFTinv_small_64f)

#if TORVEL_HAVE_FFTW
BENCHMARK(FftwAlone<FftKind::kComplex32, false>)->Name("FftwComplexFwd_32fc") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kComplex32, true>)->Name("FftwComplexInv_32fc") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kComplex64, false>)->Name("FftwComplexFwd_64fc") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kComplex64, true>)->Name("FftwComplexInv_64fc") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kReal32, false>)->Name("FftwRealFwd_32f") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kReal32, true>)->Name("FftwRealInv_32f") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kReal64, false>)->Name("FftwRealFwd_64f") TORVEL_SMALL_ORDERS;
BENCHMARK(FftwAlone<FftKind::kReal64, true>)->Name("FftwRealInv_64f") TORVEL_SMALL_ORDERS;
#endif

}  // namespace
}  // namespace torvel::bench
