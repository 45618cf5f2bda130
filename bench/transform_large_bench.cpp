// Transforms of the large orders on each path beside FFTW: complex float and real float forward
// through their records and operations (whatever band the order falls in on the path), and
// complex double forward through the large-order driver (there is no complex double record).
//
// Every case times one forward transform per iteration, out of place, on 64-byte-aligned buffers
// of 2^order values (8 to 64 MiB at the larger orders: the transform runs from memory, not from
// the caches), with the caller's work buffer, beside the FFTW plan of the same size and kind
// (support/fft_bench.h says how the ratio is timed). large = 1 marks the orders the large-order
// driver runs. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving and
// read the medians. At 2^17 and 2^18 points the data stay in the caches and the transform is
// bound by arithmetic, where an FFTW built with its AVX codelets works on vectors twice as wide
// as these SSE paths; from 2^19 points on both run at the speed of memory.
#include <benchmark/benchmark.h>

#include "path/transform/fft_record.h"
#include "path/transform/fft_route.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"
#include "transform/large_record.h"

#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

using test::AllocateBlock;
using test::Block;

// Times `run` (one forward transform of 2^order points) beside FFTW, after one call that touches
// the destination and the tables first.
template <typename Run>
void Time(benchmark::State& state, FftKind kind, int order, bool large, Run run) {
  run();
  TimeBesideFftw(state, kind, 1 << order, false, run);
  state.counters["large"] = large;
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
void TimeRecordForward(benchmark::State& state, FftKind kind, ::torvel::FftKind recordKind,
                       GetSize getSize, Init init, Fwd fwd, int level) {
  const int order = int(state.range(0));
  Record rec(getSize, init, order);
  if (rec.status != vyxStsNoErr) {
    state.SkipWithError("no record of this order on this path in this library");
    return;
  }
  const size_t values = (kind == FftKind::kReal32 ? 1 : 2) * (size_t(1) << order);
  AlignedBlock src(values * 4), dst(values * 4);
  src.FillAs<float>(7);
  const T* s = src.As<const T>();
  T* d = dst.As<T>();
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
  AlignedBlock src(n * 16), dst(n * 16);
  src.FillAs<double>(7);
  const auto* s = src.As<const complex64f>();
  auto* d = dst.As<complex64f>();
  Time(state, FftKind::kComplex64, order, true,
       [&] { fns.fwd(rec.spec, s, d, order, rec.Work()); });
}

#define TORVEL_LARGE_ORDERS ->DenseRange(17, 22)->Unit(benchmark::kMillisecond)

TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_32fc,
    {
      TimeRecordForward<complex32f>(state, FftKind::kComplex32, FftKindComplex32f,
                                    P::vyxsFFTGetSize_C_32fc, P::vyxsFFTInit_C_32fc,
                                    P::vyxsFFTFwd_CToC_32fc, kLevel);
    },
    TORVEL_LARGE_ORDERS)
TORVEL_BENCH_PER_PATH(
    LargeRealFwd_32f,
    {
      TimeRecordForward<float>(state, FftKind::kReal32, FftKindReal32f, P::vyxsFFTGetSize_R_32f,
                               P::vyxsFFTInit_R_32f, P::vyxsFFTFwd_RToPerm_32f, kLevel);
    },
    TORVEL_LARGE_ORDERS)
TORVEL_BENCH_PER_PATH(
    LargeComplexFwd_64fc, { TimeDriver64fc(state, TORVEL_LARGE_64FC(P, kLevel)); },
    TORVEL_LARGE_ORDERS)

}  // namespace
}  // namespace torvel::bench
