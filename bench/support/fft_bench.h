// What the transform benchmarks share: thread CPU time, 64-byte-aligned blocks of random values,
// and FFTW plans of the same transforms beside the library's, made once with FFTW_MEASURE outside
// every timed loop, with the neighbouring-measurement ratio.
//
// A library case times its own calls in thread CPU time, then (with FFTW) the FFTW plan of the
// same kind, size and direction for the same number of calls right after, and reports fftw_ns and
// ratio = library time / FFTW time: each ratio compares two neighbouring measurements of one run,
// so a busy shared machine slows both alike. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving and read the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "support/side_by_side.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace torvel::bench {

// A 64-byte-aligned block of `bytes` bytes.
class AlignedBlock {
 public:
  explicit AlignedBlock(size_t bytes)
      : bytes_((bytes + 63) & ~size_t(63)),
        p_(static_cast<unsigned char*>(std::aligned_alloc(64, bytes_))) {
    FillAs<double>(42);
  }
  ~AlignedBlock() { std::free(p_); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;

  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(p_);
  }
  // The whole block as values of T, uniform in [-1, 1).
  template <typename T>
  void FillAs(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (size_t i = 0; i < bytes_ / sizeof(T); ++i) As<T>()[i] = T(dist(rng));
  }
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_;
  unsigned char* p_;
};

enum class FftKind { kComplex32, kComplex64, kReal32, kReal64 };

inline bool IsFloatKind(FftKind kind) {
  return kind == FftKind::kComplex32 || kind == FftKind::kReal32;
}

#if TORVEL_HAVE_FFTW
// One FFTW plan per kind, size, direction and thread count, out of place on its own blocks (room
// for n complex values of the kind's precision), made with FFTW_MEASURE (which overwrites the
// blocks while planning) and run on the same blocks afterwards. More than one thread needs FFTW's
// threads library.
struct FftwCase {
  FftwCase(FftKind kind, int n, bool inverse, int threads = 1);
  std::unique_ptr<AlignedBlock> in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
  int threads = 1;
};

inline void FftwExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
inline void FftwExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

// FFTW's plans made from here on run on `threads` threads (with its threads library).
inline void FftwPlanThreads(int threads) {
#if TORVEL_HAVE_FFTW_THREADS
  fftw_plan_with_nthreads(threads);
  fftwf_plan_with_nthreads(threads);
#else
  (void)threads;
#endif
}

inline FftwCase::FftwCase(FftKind kind, int n, bool inverse, int threads) : threads(threads) {
  const size_t bytes = size_t(n + 2) * (IsFloatKind(kind) ? 8 : 16);
  in = std::make_unique<AlignedBlock>(bytes);
  out = std::make_unique<AlignedBlock>(bytes);
  const unsigned flags = FFTW_MEASURE | (inverse ? FFTW_PRESERVE_INPUT : 0);
  const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
  FftwPlanThreads(threads);
  switch (kind) {
    case FftKind::kComplex32:
      plan = fftwf_plan_dft_1d(n, in->As<fftwf_complex>(), out->As<fftwf_complex>(), sign, flags);
      break;
    case FftKind::kComplex64:
      plan = fftw_plan_dft_1d(n, in->As<fftw_complex>(), out->As<fftw_complex>(), sign, flags);
      break;
    case FftKind::kReal32:
      plan = inverse ? fftwf_plan_dft_c2r_1d(n, in->As<fftwf_complex>(), out->As<float>(), flags)
                     : fftwf_plan_dft_r2c_1d(n, in->As<float>(), out->As<fftwf_complex>(), flags);
      break;
    case FftKind::kReal64:
      plan = inverse ? fftw_plan_dft_c2r_1d(n, in->As<fftw_complex>(), out->As<double>(), flags)
                     : fftw_plan_dft_r2c_1d(n, in->As<double>(), out->As<fftw_complex>(), flags);
      break;
  }
  FftwPlanThreads(1);
  execute = IsFloatKind(kind) ? FftwExecuteFloat : FftwExecuteDouble;
  // Planning overwrote the blocks: put inputs of the usual range back.
  if (IsFloatKind(kind))
    in->FillAs<float>(7);
  else
    in->FillAs<double>(7);
}

inline FftwCase& Fftw(FftKind kind, int n, bool inverse, int threads = 1) {
  static std::map<std::tuple<FftKind, int, bool, int>, std::unique_ptr<FftwCase>> cases;
  std::unique_ptr<FftwCase>& c = cases[{kind, n, inverse, threads}];
  if (!c) c = std::make_unique<FftwCase>(kind, n, inverse, threads);
  return *c;
}

// Nanoseconds per FFTW transform over `calls` calls.
inline double FftwNanoseconds(FftKind kind, int n, bool inverse, int64_t calls) {
  FftwCase& c = Fftw(kind, n, inverse);
  const double start = ThreadNanoseconds();
  for (int64_t i = 0; i < calls; ++i) {
    c.execute(c.plan);
    benchmark::ClobberMemory();
  }
  return (ThreadNanoseconds() - start) / double(calls);
}

// FFTW alone, for its own line in the listing.
template <FftKind kKind, bool kInverse>
void FftwAlone(benchmark::State& state) {
  const int n = 1 << state.range(0);
  FftwCase& c = Fftw(kKind, n, kInverse);
  for (auto _ : state) {
    c.execute(c.plan);
    benchmark::ClobberMemory();
  }
  state.counters["n"] = n;
}
#endif

// The tables a complex transform record of 2^order points would hold for its radix-4 kernels,
// built by one path's builders: the fixed base sine table up to order 10, else one of the order
// itself; the bit-reversal index table; the stage twiddles.
template <typename R>
struct StageTables {
  struct Builders {
    R* (*initBase)(int, R*);
    int* (*initBitRev)(int, int*);
    R* (*initTwd)(int, const R*, int, R*);
    const R* fixedBase;
  };
  StageTables(const Builders& p, int order)
      : n(int64_t(1) << order),
        twd(size_t(n) * 2 * sizeof(R) + 64),
        bitRev(size_t(n / 4 + 16) * sizeof(int)),
        base(size_t(n / 4 + 16) * sizeof(R)) {
    const R* sines = p.fixedBase;
    int baseOrder = 10;
    if (order > 10) {
      p.initBase(order, base.As<R>());
      sines = base.As<R>();
      baseOrder = order;
    }
    p.initBitRev(order, bitRev.As<int>());
    p.initTwd(order, sines, baseOrder, twd.As<R>());
  }
  const R* Twd() { return twd.As<R>(); }
  const int* BitRev() { return bitRev.As<int>(); }

  int64_t n;
  AlignedBlock twd, bitRev, base;
};

// Times run() once per iteration (thread CPU time) and reports n and, with FFTW, fftw_ns and
// the ratio against the FFTW plan of the same kind, size and direction.
template <typename Run>
void TimeBesideFftw(benchmark::State& state, FftKind kind, int n, bool inverse, Run run) {
  const double start = ThreadNanoseconds();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  const double spent = ThreadNanoseconds() - start;
  state.counters["n"] = n;
  state.counters["ns"] = spent / double(state.iterations());
#if TORVEL_HAVE_FFTW
  const double fftw = FftwNanoseconds(kind, n, inverse, state.iterations());
  state.counters["fftw_ns"] = fftw;
  state.counters["ratio"] = spent / double(state.iterations()) / fftw;
#else
  (void)kind;
  (void)inverse;
#endif
}

}  // namespace torvel::bench
