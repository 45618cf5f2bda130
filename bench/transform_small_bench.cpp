// Straight-line transforms of 4 to 32 points (complex and real, float and double, forward and
// inverse) on each path, beside FFTW plans of the same size when FFTW is installed.
//
// Every case times one transform per iteration, out of place on 64-byte-aligned buffers that stay
// in the first-level cache. With FFTW the library cases also time the FFTW plan of the same size
// and direction for the same number of calls right after their own loop, and report it as
// fftw_ns with ratio = library time / FFTW time (both in thread CPU time), so each ratio compares
// two neighbouring measurements of one run. FFTW plans are made with FFTW_MEASURE, once, outside
// any timed loop. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving and
// read the medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/transform/kernels/small_complex.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/kernels/small_real.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace torvel::bench {
namespace {

// A 64-byte-aligned block of random values in [-1, 1), large enough for 32 complex doubles and
// FFTW's n/2 + 1 complex outputs.
struct Block {
  Block() : p(static_cast<unsigned char*>(std::aligned_alloc(64, kBytes))) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (size_t i = 0; i < kBytes / sizeof(double); ++i)
      reinterpret_cast<double*>(p)[i] = dist(rng);
  }
  ~Block() { std::free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(p);
  }
  static constexpr size_t kBytes = 2048;
  unsigned char* p;
};

// Floats hold values in [-1, 1) too: refill the block as floats when the case works in float.
template <typename T>
void FillAs(Block& b) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (size_t i = 0; i < Block::kBytes / sizeof(T); ++i) b.As<T>()[i] = T(dist(rng));
}

// CPU time of this thread: on a shared machine the ratio compares work done, not waiting.
double ThreadNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

enum class Kind { kComplex32, kComplex64, kReal32, kReal64 };

#if TORVEL_HAVE_FFTW
// One FFTW plan per kind, size and direction, made on its own buffers with FFTW_MEASURE (which
// overwrites them while planning) and run on the same buffers afterwards.
struct FftwCase {
  Block in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
};

void ExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
void ExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

FftwCase& Fftw(Kind kind, int n, bool inverse) {
  static std::map<std::tuple<Kind, int, bool>, FftwCase> cases;
  auto [it, fresh] = cases.try_emplace({kind, n, inverse});
  FftwCase& c = it->second;
  if (!fresh) return c;
  const unsigned flags = FFTW_MEASURE | (inverse ? FFTW_PRESERVE_INPUT : 0);
  const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
  switch (kind) {
    case Kind::kComplex32:
      c.plan =
          fftwf_plan_dft_1d(n, c.in.As<fftwf_complex>(), c.out.As<fftwf_complex>(), sign, flags);
      c.execute = ExecuteFloat;
      break;
    case Kind::kComplex64:
      c.plan = fftw_plan_dft_1d(n, c.in.As<fftw_complex>(), c.out.As<fftw_complex>(), sign, flags);
      c.execute = ExecuteDouble;
      break;
    case Kind::kReal32:
      c.plan = inverse
                   ? fftwf_plan_dft_c2r_1d(n, c.in.As<fftwf_complex>(), c.out.As<float>(), flags)
                   : fftwf_plan_dft_r2c_1d(n, c.in.As<float>(), c.out.As<fftwf_complex>(), flags);
      c.execute = ExecuteFloat;
      break;
    case Kind::kReal64:
      c.plan = inverse
                   ? fftw_plan_dft_c2r_1d(n, c.in.As<fftw_complex>(), c.out.As<double>(), flags)
                   : fftw_plan_dft_r2c_1d(n, c.in.As<double>(), c.out.As<fftw_complex>(), flags);
      c.execute = ExecuteDouble;
      break;
  }
  // Planning overwrote the buffers: put inputs of the usual range back.
  if (kind == Kind::kComplex32 || kind == Kind::kReal32)
    FillAs<float>(c.in);
  else
    FillAs<double>(c.in);
  return c;
}

// Nanoseconds per FFTW transform over `calls` calls.
double FftwNanoseconds(Kind kind, int n, bool inverse, int64_t calls) {
  FftwCase& c = Fftw(kind, n, inverse);
  const double start = ThreadNanoseconds();
  for (int64_t i = 0; i < calls; ++i) {
    c.execute(c.plan);
    benchmark::ClobberMemory();
  }
  return (ThreadNanoseconds() - start) / double(calls);
}
#endif

// Times kernel(src, dst) and, with FFTW, sets the neighbouring FFTW figure and the ratio (both in
// thread CPU time).
template <typename T, typename Kernel>
void TimeKernel(benchmark::State& state, Kind kind, bool inverse, Kernel kernel) {
  const int n = 1 << state.range(0);
  Block src, dst;
  FillAs<T>(src);
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    kernel(src, dst);
    benchmark::ClobberMemory();
  }
  const double spent = ThreadNanoseconds() - start;
  state.counters["n"] = n;
#if TORVEL_HAVE_FFTW
  const double own = spent / double(state.iterations());
  const double fftw = FftwNanoseconds(kind, n, inverse, state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = own / fftw;
#else
  (void)spent;
  (void)kind;
  (void)inverse;
#endif
}

#define TORVEL_SMALL_ORDERS ->DenseRange(2, 5)

// One kernel table of the path, indexed by the order, on elements E.
#define TORVEL_SMALL_FFT_BENCH(Name, T, E, kind, inverse, table)           \
  TORVEL_BENCH_PER_PATH(                                                   \
      Name,                                                                \
      {                                                                    \
        TimeKernel<T>(state, kind, inverse, [&state](Block& s, Block& d) { \
          P::table[state.range(0)](s.As<E>(), d.As<E>());                  \
        });                                                                \
      },                                                                   \
      TORVEL_SMALL_ORDERS)

TORVEL_SMALL_FFT_BENCH(SmallComplexFwd_32fc, float, complex32f, Kind::kComplex32, false,
                       tbl_cFFTfwd_small_32fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexInv_32fc, float, complex32f, Kind::kComplex32, true,
                       tbl_cFFTinv_small_32fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexFwd_64fc, double, complex64f, Kind::kComplex64, false,
                       tbl_cFFTfwd_small_64fc)
TORVEL_SMALL_FFT_BENCH(SmallComplexInv_64fc, double, complex64f, Kind::kComplex64, true,
                       tbl_cFFTinv_small_64fc)
TORVEL_SMALL_FFT_BENCH(SmallRealFwd_32f, float, float, Kind::kReal32, false, tbl_rFFTfwd_small_32f)
TORVEL_SMALL_FFT_BENCH(SmallRealInv_32f, float, float, Kind::kReal32, true, tbl_rFFTinv_small_32f)
TORVEL_SMALL_FFT_BENCH(SmallRealFwd_64f, double, double, Kind::kReal64, false,
                       tbl_rFFTfwd_small_64f)
TORVEL_SMALL_FFT_BENCH(SmallRealInv_64f, double, double, Kind::kReal64, true, tbl_rFFTinv_small_64f)

#if TORVEL_HAVE_FFTW
// FFTW alone, for its own line in the listing.
template <Kind kKind, bool kInverse>
void BM_FftwSmall(benchmark::State& state) {
  FftwCase& c = Fftw(kKind, 1 << state.range(0), kInverse);
  for (auto _ : state) {
    c.execute(c.plan);
    benchmark::ClobberMemory();
  }
  state.counters["n"] = 1 << state.range(0);
}
BENCHMARK(BM_FftwSmall<Kind::kComplex32, false>)->Name("FftwComplexFwd_32fc") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kComplex32, true>)->Name("FftwComplexInv_32fc") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kComplex64, false>)->Name("FftwComplexFwd_64fc") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kComplex64, true>)->Name("FftwComplexInv_64fc") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kReal32, false>)->Name("FftwRealFwd_32f") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kReal32, true>)->Name("FftwRealInv_32f") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kReal64, false>)->Name("FftwRealFwd_64f") TORVEL_SMALL_ORDERS;
BENCHMARK(BM_FftwSmall<Kind::kReal64, true>)->Name("FftwRealInv_64f") TORVEL_SMALL_ORDERS;
#endif

}  // namespace
}  // namespace torvel::bench
