// One-dimensional convolution (vyxsConv_32f, vyxsConv_64f) at (1e6, 31), (1e5, 1e3), (1e6, 1e3),
// (1e6, 1e5), (4096, 4096) and (1e5, 1e5) on each path, on one thread and (threaded library) on
// all threads, each timed beside the comparator of its road: a plain direct loop for the direct
// road, and for the transform roads an FFTW convolution with the same transform length (one
// transform, or overlap-save blocks of the same M and step S), single-threaded, its plans made
// with FFTW_MEASURE outside the timed loop.
//
// A case times its own calls, then the comparator for the same number of calls right after, and
// reports ns, cmp_ns and ratio = ns / cmp_ns; one-thread cases count thread CPU time, all-thread
// cases wall time. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving
// and read the medians; on a shared machine set OMP_WAIT_POLICY=passive, so that idle team
// threads sleep. A case whose transform order this library cannot run yet stops with the status.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "support/bench_paths.h"
#include "support/fft_bench.h"

#define TORVEL_PATH_DECLS "path/conv/conv_1d.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

inline double WallNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The road and transform length the library picks for the lengths (the comparator follows it).
struct Road {
  bool direct = true, single = false;
  int64_t M = 0, S = 0;
};
Road RoadFor(int64_t nx, int64_t ny) {
  Road r;
  const int64_t n = nx + ny - 1;
  if (n < 512 || ny < 64) return r;
  r.direct = false;
  r.single = nx < 3 * ny;
  int k = 2;
  while ((int64_t(1) << k) < (r.single ? n : 2 * ny)) ++k;
  r.M = int64_t(1) << (r.single ? k : k + 1);
  r.S = r.M - ny + 1;
  return r;
}

// Inputs of random values uniform in [-1, 1), made once per lengths and type.
template <typename T>
struct Signals {
  Signals(int64_t nx, int64_t ny) : x(size_t(nx)), y(size_t(ny)), dst(size_t(nx + ny - 1)) {
    std::mt19937_64 rng(uint64_t(nx * 31 + ny));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (T& v : x) v = T(dist(rng));
    for (T& v : y) v = T(dist(rng));
  }
  std::vector<T> x, y, dst;
};
template <typename T>
Signals<T>& SignalsFor(int64_t nx, int64_t ny) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Signals<T>>> made;
  std::unique_ptr<Signals<T>>& s = made[{nx, ny}];
  if (!s) s = std::make_unique<Signals<T>>(nx, ny);
  return *s;
}

// The plain loop: clear, then every product added where it lands.
template <typename T>
void PlainConv(const T* x, int64_t nx, const T* y, int64_t ny, T* dst) {
  for (int64_t k = 0; k < nx + ny - 1; ++k) dst[k] = 0;
  for (int64_t i = 0; i < nx; ++i)
    for (int64_t j = 0; j < ny; ++j) dst[i + j] += x[i] * y[j];
}

#if TORVEL_HAVE_FFTW
// FFTW's real transforms of one precision under one set of names.
template <typename T>
struct Fftw;
template <>
struct Fftw<float> {
  using Complex = fftwf_complex;
  using Plan = fftwf_plan;
  static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
  static void Free(void* p) { fftwf_free(p); }
  static Plan Forward(int n, float* in, Complex* out) {
    return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  }
  static Plan Inverse(int n, Complex* in, float* out) {
    return fftwf_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
  }
  static void RunForward(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void RunInverse(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
};
template <>
struct Fftw<double> {
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
  static void Free(void* p) { fftw_free(p); }
  static Plan Forward(int n, double* in, Complex* out) {
    return fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  }
  static Plan Inverse(int n, Complex* in, double* out) {
    return fftw_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
  }
  static void RunForward(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void RunInverse(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
};

// The same convolution through FFTW, block for block as the library's road: the spectrum of y
// once per call, then per block a copy with zero padding, a forward transform, the spectrum
// product, an inverse transform and the scaled copy of the block's valid outputs.
template <typename T>
struct FftwConv {
  using F = Fftw<T>;
  explicit FftwConv(int64_t m) : M(m) {
    block = static_cast<T*>(F::Malloc(size_t(M) * sizeof(T)));
    spectrum = static_cast<typename F::Complex*>(F::Malloc(size_t(M / 2 + 1) * 2 * sizeof(T)));
    kernel = static_cast<typename F::Complex*>(F::Malloc(size_t(M / 2 + 1) * 2 * sizeof(T)));
    forward = F::Forward(int(M), block, spectrum);
    inverse = F::Inverse(int(M), spectrum, block);
  }
  ~FftwConv() {
    F::Free(block);
    F::Free(spectrum);
    F::Free(kernel);
  }
  FftwConv(const FftwConv&) = delete;
  FftwConv& operator=(const FftwConv&) = delete;

  void Run(const T* x, int64_t nx, const T* y, int64_t ny, T* dst, const Road& road) {
    const int64_t n = nx + ny - 1;
    std::memcpy(block, y, size_t(ny) * sizeof(T));
    std::memset(block + ny, 0, size_t(M - ny) * sizeof(T));
    F::RunForward(forward, block, kernel);
    const T scale = T(1) / T(M);
    const int64_t step = road.single ? n : road.S;
    for (int64_t pos = 0; pos < n; pos += step) {
      const int64_t overlap = pos == 0 ? 0 : ny - 1;
      const int64_t first = pos - overlap;
      const int64_t taken = std::min(road.single ? nx : overlap + step, nx - first);
      std::memcpy(block, x + first, size_t(taken) * sizeof(T));
      std::memset(block + taken, 0, size_t(M - taken) * sizeof(T));
      F::RunForward(forward, block, spectrum);
      for (int64_t k = 0; k <= M / 2; ++k) {
        const T re = spectrum[k][0] * kernel[k][0] - spectrum[k][1] * kernel[k][1];
        const T im = spectrum[k][0] * kernel[k][1] + spectrum[k][1] * kernel[k][0];
        spectrum[k][0] = re;
        spectrum[k][1] = im;
      }
      F::RunInverse(inverse, spectrum, block);
      const int64_t outputs = std::min(step, n - pos);
      for (int64_t k = 0; k < outputs; ++k) dst[pos + k] = block[overlap + k] * scale;
    }
  }

  int64_t M;
  T* block;
  typename Fftw<T>::Complex* spectrum;
  typename Fftw<T>::Complex* kernel;
  typename Fftw<T>::Plan forward, inverse;
};

template <typename T>
FftwConv<T>& FftwFor(int64_t m) {
  static std::map<int64_t, std::unique_ptr<FftwConv<T>>> made;
  std::unique_ptr<FftwConv<T>>& c = made[m];
  if (!c) c = std::make_unique<FftwConv<T>>(m);
  return *c;
}
#endif

// Nanoseconds per comparator call (thread CPU time) over `calls` calls.
template <typename T>
double ComparatorNanoseconds(Signals<T>& s, const Road& road, int64_t calls) {
  const int64_t nx = int64_t(s.x.size()), ny = int64_t(s.y.size());
  std::vector<T> out(s.dst.size());
#if TORVEL_HAVE_FFTW
  FftwConv<T>* fftw = road.direct ? nullptr : &FftwFor<T>(road.M);
#else
  if (!road.direct) return 0;
#endif
  const double start = ThreadNanoseconds();
  for (int64_t i = 0; i < calls; ++i) {
    if (road.direct) {
      PlainConv(s.x.data(), nx, s.y.data(), ny, out.data());
    } else {
#if TORVEL_HAVE_FFTW
      fftw->Run(s.x.data(), nx, s.y.data(), ny, out.data(), road);
#endif
    }
    benchmark::ClobberMemory();
  }
  return (ThreadNanoseconds() - start) / double(calls);
}

// The library on `threads` threads (0: all, the count loading set; the single-threaded library
// runs in the calling thread either way), then its comparator for as many calls.
template <typename T>
void TimeConv(benchmark::State& state, StatusCode (*conv)(const T*, int, const T*, int, T*)) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const int threads = int(state.range(2));
  Signals<T>& s = SignalsFor<T>(nx, ny);
#if TORVEL_THREADED
  if (threads > 0) vyxSetNumThreads(threads);
#endif
  const StatusCode st = conv(s.x.data(), int(nx), s.y.data(), int(ny), s.dst.data());
  if (st != vyxStsNoErr) {
    vyxStaticInit();
    state.SkipWithError(vyxGetStatusString(st));
    return;
  }
  const bool wall = threads != 1;
  const double start = wall ? WallNanoseconds() : ThreadNanoseconds();
  for (auto _ : state) {
    conv(s.x.data(), int(nx), s.y.data(), int(ny), s.dst.data());
    benchmark::ClobberMemory();
  }
  const double ns =
      ((wall ? WallNanoseconds() : ThreadNanoseconds()) - start) / double(state.iterations());
  vyxStaticInit();
  const Road road = RoadFor(nx, ny);
  state.counters["ns"] = ns;
  const double cmp = ComparatorNanoseconds(s, road, state.iterations());
  if (cmp > 0) {
    state.counters["cmp_ns"] = cmp;
    state.counters["ratio"] = ns / cmp;
  }
  state.SetLabel(road.direct   ? "direct, plain loop beside"
                 : road.single ? "one transform, FFTW beside"
                               : "overlap-save, FFTW beside");
}

#define TORVEL_CONV_SIZES(threads)            \
  ->Args({1000000, 31, threads})              \
      ->Args({100000, 1000, threads})         \
      ->Args({1000000, 1000, threads})        \
      ->Args({1000000, 100000, threads})      \
      ->Args({4096, 4096, threads})           \
      ->Args({100000, 100000, threads})       \
      ->ArgNames({"len1", "len2", "threads"}) \
      ->Unit(benchmark::kMillisecond)         \
      ->UseRealTime()

TORVEL_BENCH_PER_PATH(
    Conv1D_32f, { TimeConv<float>(state, P::vyxsConv_32f); }, TORVEL_CONV_SIZES(1))
TORVEL_BENCH_PER_PATH(
    Conv1D_64f, { TimeConv<double>(state, P::vyxsConv_64f); }, TORVEL_CONV_SIZES(1))
#if TORVEL_THREADED
TORVEL_BENCH_PER_PATH(
    Conv1D_32f_AllThreads, { TimeConv<float>(state, P::vyxsConv_32f); }, TORVEL_CONV_SIZES(0))
TORVEL_BENCH_PER_PATH(
    Conv1D_64f_AllThreads, { TimeConv<double>(state, P::vyxsConv_64f); }, TORVEL_CONV_SIZES(0))
#endif

}  // namespace
}  // namespace torvel::bench
