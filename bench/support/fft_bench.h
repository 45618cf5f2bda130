// What the transform benchmarks share: thread CPU time, 64-byte-aligned blocks of random values,
// FFTW's planner rigor for the peers' plans, and FFTW plans of the same transforms beside the
// library's, made once outside every timed loop, with the neighbouring-measurement ratio.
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
#include <string>
#include <tuple>
#include <utility>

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
// FFTW's planner rigor for the peers' strongest plans: FFTW_PATIENT, or what TORVEL_FFTW_PLANNER
// names (measure, patient or exhaustive). FFTW_PATIENT searches more of FFTW's algorithms than
// FFTW_MEASURE: on this machine most of its plans of orders 14 to 20 took 10 to 43 % less time a
// call, at ten to twenty-five times the planning time (docs/BENCHMARKING.md). Plans that FFTW finds in wisdom
// of an equal or greater rigor are taken from there.
unsigned FftwPlanner();
// A rigor as the cases report it (counter fftw_planner): 1 FFTW_MEASURE, 2 FFTW_PATIENT,
// 3 FFTW_EXHAUSTIVE.
double FftwPlannerNumber(unsigned flags);

// FFTW's plans made from here on run on `threads` threads (with its threads library).
inline void FftwPlanThreads(int threads) {
#if TORVEL_HAVE_FFTW_THREADS
  fftw_plan_with_nthreads(threads);
  fftwf_plan_with_nthreads(threads);
#else
  (void)threads;
#endif
}

// The planning of one form's plans with `flags` on `threads` threads, for its lifetime: each
// Make(plan) runs plan() (an fftw_plan_... call with those flags) and returns its plan. Plans of
// more threads than one with more than FFTW_MEASURE may take TORVEL_FFTW_TEAM_PLAN_S seconds each
// (default 30): FFTW_PATIENT's search over the ways to split a transform among threads took ten
// times as long as a one-thread plan's here, over a minute from order 14. Where the time runs out FFTW
// keeps the FFTW_MEASURE plan it makes first (fftw_set_timelimit plans at rising rigor), and
// Rigor() says FFTW_MEASURE.
class FftwPlanning {
 public:
  FftwPlanning(unsigned flags, int threads)
      : flags_(flags),
        limit_(threads > 1 && (flags & (FFTW_PATIENT | FFTW_EXHAUSTIVE)) ? TeamSeconds()
                                                                         : FFTW_NO_TIMELIMIT) {
    FftwPlanThreads(threads);
    fftw_set_timelimit(limit_);
    fftwf_set_timelimit(limit_);
  }
  ~FftwPlanning() {
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
    FftwPlanThreads(1);
  }
  FftwPlanning(const FftwPlanning&) = delete;
  FftwPlanning& operator=(const FftwPlanning&) = delete;

  unsigned Rigor() const { return ranOut_ ? unsigned(FFTW_MEASURE) : flags_; }
  template <typename Plan>
  auto Make(Plan plan) {
    const double start = WallNanoseconds();
    auto made = plan();
    if (limit_ >= 0 && (WallNanoseconds() - start) * 1e-9 >= limit_) ranOut_ = true;
    return made;
  }

 private:
  static double TeamSeconds() {
    static const double seconds = [] {
      const char* v = std::getenv("TORVEL_FFTW_TEAM_PLAN_S");
      return v && std::atof(v) > 0 ? std::atof(v) : 30.0;
    }();
    return seconds;
  }
  unsigned flags_;
  double limit_;
  bool ranOut_ = false;
};

// FFTW's description of a plan (fftw_sprint_plan): two plans of one problem that print alike are
// the same plan.
std::string FftwPlanText(fftwf_plan plan);
std::string FftwPlanText(fftw_plan plan);

// FFTW's wisdom of both precisions as it stands (fftw_export_wisdom_to_string), and wisdom put
// back to such a state (forgetting what came since).
std::pair<std::string, std::string> FftwWisdom();
void FftwRestoreWisdom(const std::pair<std::string, std::string>& wisdom);

// FFTW's strongest plan of one form of a peer: of the form planned with FFTW_MEASURE and the same
// form planned with FftwPlanner() (make(flags) plans it), the faster on `threads` threads, run(form)
// running it once. Where both hold the same plans (Form::PlanText) the strong one is taken
// untimed, else FastestOf decides (interleaved batches of at least 20 ms each): FFTW's planner
// times its candidates in single runs, so its choice can lose to a plan that a less rigorous search
// found. Where the FFTW_MEASURE plan wins, FFTW's wisdom goes back to what it was before the strong
// plan, so that a later process that takes this one's wisdom finds the FFTW_MEASURE plan (wisdom
// of a stronger rigor would take its place) and compares the two again. Plan the FFTW_MEASURE form
// first: planned after the strong one, it would come from its wisdom.
template <typename Form, typename Make, typename Run>
std::unique_ptr<Form> StrongerPlan(std::unique_ptr<Form> measured, Make make, int threads,
                                   Run run) {
  if (FftwPlanner() == FFTW_MEASURE) return measured;
  const std::pair<std::string, std::string> before = FftwWisdom();
  std::unique_ptr<Form> strong = make(FftwPlanner());
  if (strong->PlanText() == measured->PlanText()) return strong;
  Form& a = *strong;
  Form& b = *measured;
  if (FastestOf({[&] { run(a); }, [&] { run(b); }}, threads) == 0) return strong;
  FftwRestoreWisdom(before);
  return measured;
}

// One FFTW plan per kind, size, direction and thread count, out of place on its own blocks (room
// for n complex values of the kind's precision), planned with `rigor` (FftwPlanning; FFTW_MEASURE
// and stronger overwrite the blocks while planning) and run on the same blocks afterwards. More
// than one thread needs FFTW's threads library.
struct FftwCase {
  FftwCase(FftKind kind, int n, bool inverse, int threads, unsigned rigor);
  std::unique_ptr<AlignedBlock> in, out;
  void (*execute)(void*) = nullptr;
  void* plan = nullptr;
  int threads = 1;
  unsigned flags = 0;  // the rigor that made the plan (FftwPlanning::Rigor)
  bool isFloat = true;
  void Run() { execute(plan); }
  std::string PlanText() const {
    return isFloat ? FftwPlanText(static_cast<fftwf_plan>(plan))
                   : FftwPlanText(static_cast<fftw_plan>(plan));
  }
};

inline void FftwExecuteFloat(void* plan) { fftwf_execute(static_cast<fftwf_plan>(plan)); }
inline void FftwExecuteDouble(void* plan) { fftw_execute(static_cast<fftw_plan>(plan)); }

inline FftwCase::FftwCase(FftKind kind, int n, bool inverse, int threads, unsigned rigor)
    : threads(threads), isFloat(IsFloatKind(kind)) {
  const size_t bytes = size_t(n + 2) * (IsFloatKind(kind) ? 8 : 16);
  in = std::make_unique<AlignedBlock>(bytes);
  out = std::make_unique<AlignedBlock>(bytes);
  const unsigned flags = rigor | (inverse ? FFTW_PRESERVE_INPUT : 0);
  const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
  FftwPlanning planning(rigor, threads);
  plan = planning.Make([&]() -> void* {
    switch (kind) {
      case FftKind::kComplex32:
        return fftwf_plan_dft_1d(n, in->As<fftwf_complex>(), out->As<fftwf_complex>(), sign, flags);
      case FftKind::kComplex64:
        return fftw_plan_dft_1d(n, in->As<fftw_complex>(), out->As<fftw_complex>(), sign, flags);
      case FftKind::kReal32:
        return inverse
                   ? fftwf_plan_dft_c2r_1d(n, in->As<fftwf_complex>(), out->As<float>(), flags)
                   : fftwf_plan_dft_r2c_1d(n, in->As<float>(), out->As<fftwf_complex>(), flags);
      case FftKind::kReal64:
        return inverse
                   ? fftw_plan_dft_c2r_1d(n, in->As<fftw_complex>(), out->As<double>(), flags)
                   : fftw_plan_dft_r2c_1d(n, in->As<double>(), out->As<fftw_complex>(), flags);
    }
    return nullptr;
  });
  this->flags = planning.Rigor();
  execute = IsFloatKind(kind) ? FftwExecuteFloat : FftwExecuteDouble;
  // Planning overwrote the blocks: put inputs of the usual range back.
  if (IsFloatKind(kind))
    in->FillAs<float>(7);
  else
    in->FillAs<double>(7);
}

// FFTW's strongest plan of the kind, size, direction and thread count (StrongerPlan), made once.
inline FftwCase& Fftw(FftKind kind, int n, bool inverse, int threads = 1) {
  static std::map<std::tuple<FftKind, int, bool, int>, std::unique_ptr<FftwCase>> cases;
  std::unique_ptr<FftwCase>& c = cases[{kind, n, inverse, threads}];
  if (!c) {
    const auto make = [=](unsigned flags) {
      return std::make_unique<FftwCase>(kind, n, inverse, threads, flags);
    };
    c = StrongerPlan(make(FFTW_MEASURE), make, threads, [](FftwCase& f) { f.Run(); });
  }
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
