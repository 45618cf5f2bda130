// Transforms of the large orders on each path beside FFTW: complex float and real float forward
// through their records and operations (whatever band the order falls in on the path), and
// complex double forward through the large-order driver (there is no complex double record).
//
// Every case times one forward transform per iteration, out of place, on 64-byte-aligned buffers
// of 2^order values (8 to 64 MiB at the larger orders: the transform runs from memory, not from
// the caches), with the caller's work buffer. With FFTW the case also times the FFTW plan of the
// same size (FFTW_MEASURE, planned once outside any timed loop, out of place on its own buffers)
// for the same number of calls right after its own loop, and reports fftw_ns and ratio = library
// time / FFTW time (both in thread CPU time), so each ratio compares two neighbouring
// measurements. large = 1 marks the orders the large-order driver runs. Run with
// --benchmark_repetitions and read the medians.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "path/transform/fft_record.h"
#include "path/transform/fft_route.h"
#include "support/bench_paths.h"
#include "transform/large_record.h"

#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/fft.h"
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

enum class Kind { kComplex32, kComplex64, kReal32 };

#if TORVEL_HAVE_FFTW
// One FFTW plan per kind and order, on its own buffers.
struct FftwCase {
  Block in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
};
void ExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
void ExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

FftwCase& Fftw(Kind kind, int order) {
  static std::map<std::pair<Kind, int>, FftwCase> cases;
  auto [it, fresh] = cases.try_emplace({kind, order});
  FftwCase& c = it->second;
  if (!fresh) return c;
  const int n = 1 << order;
  const size_t bytes = size_t(n) * (kind == Kind::kComplex64 ? 16 : 8) + 64;
  c.in = AllocateBlock(bytes);
  c.out = AllocateBlock(bytes);
  switch (kind) {
    case Kind::kComplex32:
      c.plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(c.in.get()),
                                 reinterpret_cast<fftwf_complex*>(c.out.get()), FFTW_FORWARD,
                                 FFTW_MEASURE);
      c.execute = ExecuteFloat;
      break;
    case Kind::kComplex64:
      c.plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(c.in.get()),
                                reinterpret_cast<fftw_complex*>(c.out.get()), FFTW_FORWARD,
                                FFTW_MEASURE);
      c.execute = ExecuteDouble;
      break;
    case Kind::kReal32:
      c.plan = fftwf_plan_dft_r2c_1d(n, reinterpret_cast<float*>(c.in.get()),
                                     reinterpret_cast<fftwf_complex*>(c.out.get()), FFTW_MEASURE);
      c.execute = ExecuteFloat;
      break;
  }
  // Planning overwrote the input.
  if (kind == Kind::kComplex64)
    FillRandom<double>(c.in.get(), 2 * size_t(n), 1);
  else
    FillRandom<float>(c.in.get(), (kind == Kind::kReal32 ? 1 : 2) * size_t(n), 1);
  return c;
}
#endif

// Times `run` (one forward transform) and, with FFTW, the FFTW plan of the kind and order.
template <typename Run>
void Time(benchmark::State& state, Kind kind, int order, bool large, Run run) {
  run();  // first touch of the destination and the tables
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  const double own = (ThreadNanoseconds() - start) / double(state.iterations());
  state.counters["ns"] = own;
  state.counters["large"] = large;
#if TORVEL_HAVE_FFTW
  FftwCase& f = Fftw(kind, order);
  f.execute(f.plan);
  const double fstart = ThreadNanoseconds();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    f.execute(f.plan);
    benchmark::ClobberMemory();
  }
  const double fftw = (ThreadNanoseconds() - fstart) / double(state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = own / fftw;
#else
  (void)kind;
  (void)order;
#endif
}

// A record of the kind and order in a block of its own (FftNormInv: the forward transform is
// unscaled, as FFTW's), and the caller's work buffer.
struct Record {
  template <typename GetSize, typename Init>
  Record(GetSize getSize, Init init, int order) {
    int spec = 0, initBytes = 0, work = 0;
    status = getSize(order, FftNormInv, 0, &spec, &initBytes, &work);
    if (status != vyxStsNoErr) return;
    block = AllocateBlock(size_t(spec));
    initBuf = AllocateBlock(size_t(initBytes) + 64);
    workBuf = AllocateBlock(size_t(work) + 64);
    status = init(&record, order, FftNormInv, 0, block.get(), initBuf.get());
  }
  StatusCode status = vyxStsNoErr;
  FftSpec* record = nullptr;
  Block block, initBuf, workBuf;
};

// One kind's forward transform through a record of this path: the record's size and build
// operations, the transform, and where the path routes the order.
template <typename T, typename GetSize, typename Init, typename Fwd>
void TimeRecordForward(benchmark::State& state, Kind kind, FftKind recordKind, GetSize getSize,
                       Init init, Fwd fwd, int level) {
  const int order = int(state.range(0));
  Record rec(getSize, init, order);
  if (rec.status != vyxStsNoErr) {
    state.SkipWithError("no record of this order on this path in this library");
    return;
  }
  const size_t values = (kind == Kind::kReal32 ? 1 : 2) * (size_t(1) << order);
  Block src = AllocateBlock(values * 4);
  Block dst = AllocateBlock(values * 4);
  FillRandom<float>(src.get(), values, 7);
  const T* s = reinterpret_cast<const T*>(src.get());
  T* d = reinterpret_cast<T*>(dst.get());
  Time(state, kind, order,
       FftRoute(recordKind, order, level, TORVEL_THREADED != 0) == FftBand::kLarge,
       [&] { fwd(s, d, rec.record, rec.workBuf.get()); });
}

// Complex doubles: the large-order driver on a record of its own tables (orders 17 to 22 are in
// the band on every path).
void TimeDriver64fc(benchmark::State& state, const test::LargePathFns<complex64f>& fns) {
  const int order = int(state.range(0));
  test::LargeRecord<complex64f> rec(fns, order);
  const size_t n = size_t(1) << order;
  Block src = AllocateBlock(n * 16);
  Block dst = AllocateBlock(n * 16);
  FillRandom<double>(src.get(), 2 * n, 7);
  const auto* s = reinterpret_cast<const complex64f*>(src.get());
  auto* d = reinterpret_cast<complex64f*>(dst.get());
  Time(state, Kind::kComplex64, order, true, [&] { fns.fwd(rec.spec, s, d, order, rec.Work()); });
}

#define TORVEL_LARGE_ORDERS ->DenseRange(17, 22)->Unit(benchmark::kMillisecond)

TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_32fc,
    {
      TimeRecordForward<complex32f>(state, Kind::kComplex32, FftKindComplex32f,
                                    P::vyxsFFTGetSize_C_32fc, P::vyxsFFTInit_C_32fc,
                                    P::vyxsFFTFwd_CToC_32fc, kLevel);
    },
    TORVEL_LARGE_ORDERS)
TORVEL_BENCH_PER_PATH(
    LargeRealFwd_32f,
    {
      TimeRecordForward<float>(state, Kind::kReal32, FftKindReal32f, P::vyxsFFTGetSize_R_32f,
                               P::vyxsFFTInit_R_32f, P::vyxsFFTFwd_RToPerm_32f, kLevel);
    },
    TORVEL_LARGE_ORDERS)
TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_64fc, { TimeDriver64fc(state, TORVEL_LARGE_64FC(P, kLevel)); },
    TORVEL_LARGE_ORDERS)

}  // namespace
}  // namespace torvel::bench
