// Forward one-dimensional transforms of orders 6 to 16 on each path, beside FFTW plans of the same
// size when FFTW is installed: complex float, real float and real double through their transform
// records, and complex double through the 64-bit radix-4 kernel on the tables a real double
// record of twice the length holds (the library has no complex double record; this is the
// complex transform its real double transforms run).
//
// Every case times one transform per iteration, out of place, unscaled, with the caller's work
// buffer, on 64-byte-aligned buffers. With FFTW each case also times the FFTW plan of the same
// size and kind (FFTW_MEASURE, out of place, made once outside any timed loop) for the same number
// of calls right after its own loop, and reports fftw_ns and ratio = library time / FFTW time,
// both in thread CPU time. Orders whose band this library does not run yet (the threaded and
// large bands) are reported as not yet available. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving and read the medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/fft_route.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace torvel::bench {
namespace {

// A 64-byte-aligned block of bytes, filled with random values of T in [-1, 1).
struct Block {
  explicit Block(size_t bytes) : size(bytes) {
    p = static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
    std::memset(p, 0, bytes);
  }
  ~Block() { std::free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(p);
  }
  template <typename T>
  void Fill(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (size_t i = 0; i < size / sizeof(T); ++i) As<T>()[i] = T(dist(rng));
  }
  size_t size;
  unsigned char* p;
};

double ThreadNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

enum class Kind { kComplex32, kComplex64, kReal32, kReal64 };

#if TORVEL_HAVE_FFTW
// One FFTW plan per kind and size, made on its own buffers with FFTW_MEASURE (which overwrites
// them while planning) and run on the same buffers afterwards.
struct FftwCase {
  explicit FftwCase(size_t bytes) : in(bytes), out(bytes + 64) {}
  Block in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
};

void ExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
void ExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

FftwCase& Fftw(Kind kind, int n) {
  static std::map<std::tuple<Kind, int>, FftwCase> cases;
  const size_t bytes = size_t(n) * (kind == Kind::kComplex64   ? 16
                                    : kind == Kind::kComplex32 ? 8
                                    : kind == Kind::kReal64    ? 8
                                                               : 4);
  auto [it, fresh] = cases.try_emplace({kind, n}, bytes);
  FftwCase& c = it->second;
  if (!fresh) return c;
  switch (kind) {
    case Kind::kComplex32:
      c.plan = fftwf_plan_dft_1d(n, c.in.As<fftwf_complex>(), c.out.As<fftwf_complex>(),
                                 FFTW_FORWARD, FFTW_MEASURE);
      c.execute = ExecuteFloat;
      break;
    case Kind::kComplex64:
      c.plan = fftw_plan_dft_1d(n, c.in.As<fftw_complex>(), c.out.As<fftw_complex>(), FFTW_FORWARD,
                                FFTW_MEASURE);
      c.execute = ExecuteDouble;
      break;
    case Kind::kReal32:
      c.plan = fftwf_plan_dft_r2c_1d(n, c.in.As<float>(), c.out.As<fftwf_complex>(), FFTW_MEASURE);
      c.execute = ExecuteFloat;
      break;
    case Kind::kReal64:
      c.plan = fftw_plan_dft_r2c_1d(n, c.in.As<double>(), c.out.As<fftw_complex>(), FFTW_MEASURE);
      c.execute = ExecuteDouble;
      break;
  }
  if (kind == Kind::kComplex32 || kind == Kind::kReal32)
    c.in.Fill<float>(3);
  else
    c.in.Fill<double>(3);
  return c;
}

double FftwNanoseconds(Kind kind, int n, int64_t calls) {
  FftwCase& c = Fftw(kind, n);
  const double start = ThreadNanoseconds();
  for (int64_t i = 0; i < calls; ++i) {
    c.execute(c.plan);
    benchmark::ClobberMemory();
  }
  return (ThreadNanoseconds() - start) / double(calls);
}
#endif

// Times run() and, with FFTW, sets the neighbouring FFTW figure and the ratio.
template <typename Run>
void TimeTransform(benchmark::State& state, Kind kind, int n, Run run) {
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  const double own = (ThreadNanoseconds() - start) / double(state.iterations());
  state.counters["n"] = n;
  state.counters["ns"] = own;
#if TORVEL_HAVE_FFTW
  const double fftw = FftwNanoseconds(kind, n, state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = own / fftw;
#else
  (void)kind;
#endif
}

// What a path needs here: its record operations, its band of an order and its 64-bit kernel.
struct PathOps {
  int level;
  StatusCode (*getSize[3])(int, int, int, int*, int*, int*);
  StatusCode (*init[3])(FftSpec**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*fwdC)(const complex32f*, complex32f*, const FftSpec*, uint8_t*);
  StatusCode (*fwdR32)(const float*, float*, const FftSpec*, uint8_t*);
  StatusCode (*fwdR64)(const double*, double*, const FftSpec*, uint8_t*);
  void (*norm64)(const complex64f*, complex64f*, int64_t, const double*, const int*, void*);
  FftBand (*route)(FftKind, int, int, bool);
  bool (*built)(FftBand);
};
#define TORVEL_PATH_OPS(P, level)                                                        \
  PathOps {                                                                              \
    level, {P::vyxsFFTGetSize_C_32fc, P::vyxsFFTGetSize_R_32f, P::vyxsFFTGetSize_R_64f}, \
        {P::vyxsFFTInit_C_32fc, P::vyxsFFTInit_R_32f, P::vyxsFFTInit_R_64f},             \
        P::vyxsFFTFwd_CToC_32fc, P::vyxsFFTFwd_RToPerm_32f, P::vyxsFFTFwd_RToPerm_64f,   \
        P::vyxs_cRadix4FwdNorm_64fc, P::FftRoute, P::FftBandBuilt                        \
  }

const char* BandName(FftBand band) {
  switch (band) {
    case FftBand::kThreaded:
      return "not yet available: threaded band";
    case FftBand::kLarge:
      return "not yet available: large band";
    default:
      return "not available";
  }
}

// A record of one kind built by Init in memory of the reported sizes, with its work buffer.
struct BenchRecord {
  BenchRecord(const PathOps& ops, int kindIndex, int order) {
    int spec = 0, init = 0, work = 0;
    if (ops.getSize[kindIndex](order, FftNormNone, 0, &spec, &init, &work) != vyxStsNoErr) return;
    specMem = std::make_unique<Block>(size_t(spec));
    initMem = std::make_unique<Block>(size_t(init) + 64);
    workMem = std::make_unique<Block>(size_t(work) + 64);
    if (ops.init[kindIndex](&record, order, FftNormNone, 0, specMem->p, initMem->p) != vyxStsNoErr)
      record = nullptr;
  }
  FftSpec* record = nullptr;
  std::unique_ptr<Block> specMem, initMem, workMem;
};

void RunCase(benchmark::State& state, const PathOps& ops, Kind kind) {
  const int order = int(state.range(0));
  const int n = 1 << order;
  const bool threaded = TORVEL_THREADED != 0;
  // The record and the band: complex double runs on the tables of a real double record of
  // twice its length.
  const FftKind recordKind = kind == Kind::kComplex32 ? FftKindComplex32f
                             : kind == Kind::kReal32  ? FftKindReal32f
                                                      : FftKindReal64f;
  const int recordOrder = kind == Kind::kComplex64 ? order + 1 : order;
  const FftBand band = ops.route(recordKind, recordOrder, ops.level, threaded);
  if (!ops.built(band) || (kind == Kind::kComplex64 && band != FftBand::kRadix4)) {
    state.SkipWithError(BandName(band));
    return;
  }
  const int kindIndex = recordKind == FftKindComplex32f ? 0 : recordKind == FftKindReal32f ? 1 : 2;
  BenchRecord rec(ops, kindIndex, recordOrder);
  if (rec.record == nullptr) {
    state.SkipWithError("record not built");
    return;
  }
  uint8_t* work = rec.workMem->p;
  switch (kind) {
    case Kind::kComplex32: {
      Block src(size_t(n) * 8), dst(size_t(n) * 8);
      src.Fill<float>(1);
      TimeTransform(state, kind, n, [&] {
        ops.fwdC(src.As<complex32f>(), dst.As<complex32f>(), rec.record, work);
      });
      break;
    }
    case Kind::kReal32: {
      Block src(size_t(n) * 4), dst(size_t(n) * 4);
      src.Fill<float>(1);
      TimeTransform(state, kind, n,
                    [&] { ops.fwdR32(src.As<float>(), dst.As<float>(), rec.record, work); });
      break;
    }
    case Kind::kReal64: {
      Block src(size_t(n) * 8), dst(size_t(n) * 8);
      src.Fill<double>(1);
      TimeTransform(state, kind, n,
                    [&] { ops.fwdR64(src.As<double>(), dst.As<double>(), rec.record, work); });
      break;
    }
    case Kind::kComplex64: {
      Block src(size_t(n) * 16), dst(size_t(n) * 16);
      src.Fill<double>(1);
      void* buf =
          reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(work) + 31) & ~uintptr_t(31));
      TimeTransform(state, kind, n, [&] {
        ops.norm64(src.As<complex64f>(), dst.As<complex64f>(), n,
                   static_cast<const double*>(rec.record->stageTwd), rec.record->bitRevTab, buf);
      });
      break;
    }
  }
}

#define TORVEL_TRANSFORM_ORDERS ->DenseRange(6, 16, 2)

#define TORVEL_TRANSFORM_BENCH(Name, kind) \
  TORVEL_BENCH_PER_PATH(                   \
      Name, { RunCase(state, TORVEL_PATH_OPS(P, kLevel), kind); }, TORVEL_TRANSFORM_ORDERS)

TORVEL_TRANSFORM_BENCH(FftFwd_CToC_32fc, Kind::kComplex32)
TORVEL_TRANSFORM_BENCH(FftFwd_Radix4Norm_64fc, Kind::kComplex64)
TORVEL_TRANSFORM_BENCH(FftFwd_RToPerm_32f, Kind::kReal32)
TORVEL_TRANSFORM_BENCH(FftFwd_RToPerm_64f, Kind::kReal64)

}  // namespace
}  // namespace torvel::bench
