// Reductions: sums, means, extrema with indices and dot products on each path, side by side
// (support/side_by_side.h) with their plain loops, and a streaming read that marks the memory
// bandwidth. Sizes: 1 Ki to 4 Mi elements. The peers, each compiled for the path's own level
// (same-width runs) and for the build machine (`_native`, machine-width runs):
// - loop: one accumulator in index order, as the operation is written in C; the compiler cannot
//   vectorise it without reassociating the additions (it does not without -ffast-math);
// - loop_acc<K>: K independent accumulators, element i into partial i mod K and the partials
//   combined pairwise at the end, which the compiler vectorises as written: the strongest plain
//   loop, K (8, 16 or 32) the fastest for the operation, chosen per case by timing.
// Before timing every peer's result is checked against the library's: extremes and their indices
// exactly; sums, means and dot products, whose operation orders differ (a reassociated sum gives
// other bits), within the error bound of summation, 2 n u times the sum of the terms' magnitudes
// (u = 2^-53).
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/bench_paths.h"
#include "support/side_by_side.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/dotprod.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/minmax.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/sum.h"
#include "support/path_decls.h"

namespace {

// Vectors filled once per size and kept: two of each type, so that a dot product reads two
// streams.
template <typename T>
const T* Data(int64_t n, int which) {
  static std::map<std::pair<int64_t, int>, std::vector<T>> cache;
  auto& v = cache[{n, which}];
  if (v.empty()) {
    std::mt19937 gen(static_cast<uint32_t>(n * 2 + which));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    v.resize(n);
    for (auto& x : v) x = static_cast<T>(dist(gen));
  }
  return v.data();
}

void Sizes(benchmark::internal::Benchmark* b) { torvel::bench::VectorSizes(b); }

template <typename T>
void Report(benchmark::State& state, int streams) {
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * streams *
                          int64_t(sizeof(T)));
}

// ---- Memory bandwidth: a read with no dependency chains worth noting, and memcpy's read side --

void BM_StreamRead(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto* p = reinterpret_cast<const __m128i*>(Data<double>(n, 0));
  for (auto _ : state) {
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (int64_t i = 0; i + 8 <= n; i += 8) {
      a = _mm_xor_si128(a, _mm_loadu_si128(p + i / 2));
      b = _mm_xor_si128(b, _mm_loadu_si128(p + i / 2 + 1));
      c = _mm_xor_si128(c, _mm_loadu_si128(p + i / 2 + 2));
      d = _mm_xor_si128(d, _mm_loadu_si128(p + i / 2 + 3));
    }
    benchmark::DoNotOptimize(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
  }
  Report<double>(state, 1);
}
BENCHMARK(BM_StreamRead)->Apply(Sizes);

void BM_MemcpyRead(benchmark::State& state) {
  const int64_t n = state.range(0);
  const double* src = Data<double>(n, 0);
  std::vector<double> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src, n * sizeof(double));
    benchmark::ClobberMemory();
  }
  Report<double>(state, 1);  // the bytes read
}
BENCHMARK(BM_MemcpyRead)->Apply(Sizes);

// ---- The library, per path, beside its plain loops ----------------------------------------------

using torvel::bench::Peer;
using torvel::bench::PeerWidth;
using torvel::bench::PlainLoops;
using torvel::bench::ReductionLoops;

// What a reduction gives: a value, or a value and an index, or two values or two indices.
struct Out {
  double a = 0, b = 0;
};

// One reduction: the library's call, a plain loop's of some accumulator count, and whether a
// peer's result agrees with the library's.
struct Reduction {
  std::function<Out()> library;
  std::function<Out(const ReductionLoops&)> loop;
  std::function<bool(const Out& theirs, const Out& ours)> agree;
};

// The fastest of the loops of one compilation in 8, 16 and 32 accumulators for this reduction:
// the least wall time of a few milliseconds of calls each.
const ReductionLoops& FastestAcc(const PlainLoops& loops, const Reduction& r, int64_t n) {
  const int calls = int(std::max<int64_t>(5, std::min<int64_t>(1000, (int64_t{2} << 20) / n)));
  const ReductionLoops* fastest = nullptr;
  double least = 0;
  for (const ReductionLoops& acc : loops.reductions) {
    if (acc.accumulators == 1) continue;
    const double t = torvel::bench::LeastWallNanoseconds([&] { r.loop(acc); }, calls);
    if (!fastest || t < least) fastest = &acc, least = t;
  }
  return *fastest;
}

// The library of the path at `level` beside the loops of that level and of the build machine.
void TimeReduction(benchmark::State& state, int level, const Reduction& r) {
  const Out ours = r.library();
  struct Contender {
    std::string name;
    std::function<Out()> run;
    PeerWidth width;
  };
  std::vector<Contender> contenders;
  for (const auto& [loops, width, suffix] :
       {std::tuple{&torvel::bench::PlainLoopsAt(level), PeerWidth::kSame, ""},
        std::tuple{&torvel::bench::PlainLoopsAt(0), PeerWidth::kMachine, "_native"}}) {
    for (const ReductionLoops* l : {&loops->reductions[0], &FastestAcc(*loops, r, state.range(0))})
      contenders.push_back({(l->accumulators == 1 ? std::string("loop")
                                                  : "loop_acc" + std::to_string(l->accumulators)) +
                                suffix,
                            [&r, l] { return r.loop(*l); }, width});
  }
  std::vector<Peer> peers;
  auto sink = std::make_shared<Out>();
  for (const Contender& c : contenders) {
    if (!r.agree(c.run(), ours)) {
      state.SkipWithError((c.name + "'s result differs from the library's").c_str());
      return;
    }
    peers.push_back({c.name, [run = c.run, sink] { *sink = run(); }, c.width});
  }
  torvel::bench::RunSideBySide(
      state, 1, [&r, sink] { *sink = r.library(); }, peers);
  benchmark::DoNotOptimize(sink->a + sink->b);
}

// Whether two sums of n terms whose magnitudes add up to `magnitude` agree within the error
// bound of either order of additions (n u magnitude each).
bool SumsAgree(double theirs, double ours, int64_t n, double magnitude) {
  return std::fabs(theirs - ours) <= 2.0 * double(n) * 0x1p-53 * magnitude;
}

template <typename T>
double Magnitude(const T* x, const T* y, int64_t n) {
  double m = 0;
  for (int64_t i = 0; i < n; ++i) m += std::fabs(double(x[i]) * (y ? double(y[i]) : 1.0));
  return m;
}

bool Exactly(const Out& theirs, const Out& ours) {
  return theirs.a == ours.a && theirs.b == ours.b;
}

using Unary = StatusCode (*)(const double*, int, double*);

// The sum (mean = false) or the mean; the loops' mean is their sum over n, which adds one
// rounding to the bound.
void TimeSum(benchmark::State& state, int level, Unary fn, bool mean) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  const double magnitude = Magnitude<double>(x, nullptr, n) / (mean ? n : 1);
  TimeReduction(
      state, level,
      {.library =
           [=] {
             Out o;
             fn(x, n, &o.a);
             return o;
           },
       .loop = [=](const ReductionLoops& L) { return Out{mean ? L.sum(x, n) / n : L.sum(x, n)}; },
       .agree =
           [=](const Out& t, const Out& o) {
             return SumsAgree(t.a, o.a, n + 1, magnitude + std::fabs(o.a));
           }});
}

template <typename T>
void TimeDotProd(benchmark::State& state, int level,
                 StatusCode (*fn)(const T*, const T*, int, double*)) {
  const int n = static_cast<int>(state.range(0));
  const T* x = Data<T>(n, 0);
  const T* y = Data<T>(n, 1);
  const double magnitude = Magnitude(x, y, n);
  TimeReduction(
      state, level,
      {.library =
           [=] {
             Out o;
             fn(x, y, n, &o.a);
             return o;
           },
       .loop =
           [=](const ReductionLoops& L) {
             if constexpr (sizeof(T) == 8)
               return Out{L.dot(x, y, n)};
             else
               return Out{L.dot32f64f(x, y, n)};
           },
       .agree = [=](const Out& t, const Out& o) { return SumsAgree(t.a, o.a, n, magnitude); }});
}

void TimeMax(benchmark::State& state, int level, Unary fn) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  TimeReduction(state, level,
                {.library =
                     [=] {
                       Out o;
                       fn(x, n, &o.a);
                       return o;
                     },
                 .loop = [=](const ReductionLoops& L) { return Out{L.max(x, n)}; },
                 .agree = Exactly});
}

// With misaligned, the vector starts 4 bytes past an 8-byte boundary (the compare-and-track
// loop of the maximum with index); the loops read the same vector.
void TimeMaxIndx(benchmark::State& state, int level,
                 StatusCode (*fn)(const double*, int, double*, int*), bool misaligned) {
  const int n = static_cast<int>(state.range(0));
  std::vector<char> bytes((n + 2) * sizeof(double));
  char* start = bytes.data() + ((8 - reinterpret_cast<uintptr_t>(bytes.data())) & 7) + 4;
  std::memcpy(start, Data<double>(n, 0), n * sizeof(double));
  const double* x = misaligned ? reinterpret_cast<const double*>(start) : Data<double>(n, 0);
  TimeReduction(state, level,
                {.library =
                     [=] {
                       Out o;
                       int at;
                       fn(x, n, &o.a, &at);
                       o.b = at;
                       return o;
                     },
                 .loop =
                     [=](const ReductionLoops& L) {
                       Out o;
                       o.b = L.maxIndx(x, n, &o.a);
                       return o;
                     },
                 .agree = Exactly});
}

void TimeMinMax(benchmark::State& state, int level,
                StatusCode (*fn)(const double*, int, double*, double*)) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  TimeReduction(state, level,
                {.library =
                     [=] {
                       Out o;
                       fn(x, n, &o.a, &o.b);
                       return o;
                     },
                 .loop =
                     [=](const ReductionLoops& L) {
                       Out o;
                       L.minMax(x, n, &o.a, &o.b);
                       return o;
                     },
                 .agree = Exactly});
}

// The indices of the minimum and the maximum (the loops give indices only).
void TimeMinMaxIndx(benchmark::State& state, int level,
                    StatusCode (*fn)(const double*, int, double*, int*, double*, int*)) {
  const int n = static_cast<int>(state.range(0));
  const double* x = Data<double>(n, 0);
  TimeReduction(state, level,
                {.library =
                     [=] {
                       double lo, hi;
                       int l, h;
                       fn(x, n, &lo, &l, &hi, &h);
                       return Out{double(l), double(h)};
                     },
                 .loop =
                     [=](const ReductionLoops& L) {
                       int l, h;
                       L.minMaxIndx(x, n, &l, &h);
                       return Out{double(l), double(h)};
                     },
                 .agree = Exactly});
}

#define TORVEL_REDUCTION(Name, call) \
  TORVEL_BENCH_PER_PATH(             \
      Name, { call; }, ->Apply(Sizes)->ArgName("len") TORVEL_SIDE_BY_SIDE)

TORVEL_REDUCTION(Sum_64f, TimeSum(state, kLevel, P::vyxsSum_64f, false))
TORVEL_REDUCTION(Mean_64f, TimeSum(state, kLevel, P::vyxsMean_64f, true))
TORVEL_REDUCTION(Max_64f, TimeMax(state, kLevel, P::vyxsMax_64f))
TORVEL_REDUCTION(MaxIndx_64f, TimeMaxIndx(state, kLevel, P::vyxsMaxIndx_64f, false))
TORVEL_REDUCTION(MaxIndx_64f_Misaligned, TimeMaxIndx(state, kLevel, P::vyxsMaxIndx_64f, true))
TORVEL_REDUCTION(MinMax_64f, TimeMinMax(state, kLevel, P::vyxsMinMax_64f))
TORVEL_REDUCTION(MinMaxIndx_64f, TimeMinMaxIndx(state, kLevel, P::vyxsMinMaxIndx_64f))
TORVEL_REDUCTION(DotProd_64f, TimeDotProd<double>(state, kLevel, P::vyxsDotProd_64f))
TORVEL_REDUCTION(DotProd_32f64f, TimeDotProd<float>(state, kLevel, P::vyxsDotProd_32f64f))

}  // namespace
