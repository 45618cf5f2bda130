// Forward one-dimensional transforms through their records, complex float, real float and real
// double, at orders 6 to 16 on each path, beside FFTW plans of the same size and kind when FFTW is
// installed (support/fft_bench.h says how the ratio is timed). There is no complex double record:
// the complex double transform that the real double transforms run is benchmarked as the radix-4
// kernel in transform_radix4_bench.cpp (Radix4NormFwd_64fc).
//
// Every case runs out of place, unscaled, with the caller's work buffer, on 64-byte-aligned
// blocks. Orders whose band this library does not run yet (the threaded and large bands) are
// reported as not yet available.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "path/transform/fft_route.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"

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

// Times the forward transform of 2^state.range(0) values of the record kind on a record built
// by Init in memory of the reported sizes.
template <typename T>
void TimeForward(benchmark::State& state, FftKind fftwKind, const RecordOps<T>& ops) {
  const int order = int(state.range(0));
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
  AlignedBlock spec(static_cast<size_t>(specBytes)), init(size_t(initBytes) + 64),
      work(size_t(workBytes) + 64);
  if (ops.init(&record, order, FftNormNone, 0, spec.As<uint8_t>(), init.As<uint8_t>()) !=
      vyxStsNoErr) {
    state.SkipWithError("record not built");
    return;
  }
  const int n = 1 << order;
  AlignedBlock src(size_t(n) * sizeof(T)), dst(size_t(n) * sizeof(T));
  if constexpr (sizeof(T) == sizeof(double))
    src.FillAs<double>(1);
  else
    src.FillAs<float>(1);
  TimeBesideFftw(state, fftwKind, n, false,
                 [&] { ops.forward(src.As<T>(), dst.As<T>(), record, work.As<uint8_t>()); });
}

#define TORVEL_TRANSFORM_ORDERS ->DenseRange(6, 16, 2)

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
