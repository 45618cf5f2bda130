// Reductions: sums, means, extrema with indices and dot products on each path, side by side
// (support/side_by_side.h) with their plain loops, and a streaming read that marks the memory
// bandwidth. Sizes: 1 Ki to 4 Mi elements. The peers:
// - loop: one accumulator in index order, as the operation is written in C; the compiler cannot
//   vectorise it without reassociating the additions (it does not without -ffast-math);
// - loop_acc<K>: K independent accumulators, element i into partial i mod K and the partials
//   combined pairwise at the end, which the compiler vectorises as written where it can (K = 8,
//   16 or 32, the fastest for the case);
// - sse_acc<V>: the reduction written with SSE intrinsics in V independent 128-bit accumulators a
//   side (V = 2, 4 or 6, the fastest for the case; loops/sse_reductions.cpp), the maximum with
//   index and the minimum and maximum with indices in two passes (the extremes, then a scan for
//   the first element holding each): the strongest 128-bit peer where the compiler leaves the
//   loops above scalar (the extremes in 8 or 16 partials, every index-tracking loop) or spills
//   their partials (32);
// - sse_block<B>_acc<V> (the maximum with index and the minimum and maximum with indices): the
//   extremes in one pass of V = 4, 6 or 8 accumulators a side that notes, per block of B = 512 or
//   2048 elements, where each extreme last moved, then a scan for the first element holding it
//   from that block on, as the library's index reductions take it: their strongest 128-bit peer,
//   whose second pass reads part of a block where sse_acc<V> reads the vector up to the extreme.
// loop and loop_acc<K> are compiled for the path's own level (same-width runs) and for the build
// machine (`_native`, machine-width runs), sse_acc<V> and sse_block<B>_acc<V> for the path's level
// (same-width runs). Which K, which V and which B: FastestOf (interleaved batches of at least 20 ms
// each).
// The index reductions' second passes take a time that depends on where the extremes lie: from
// the start of the vector to the extreme (sse_acc<V>), from the start of the block (of 4096
// elements in the library) in which the running extreme last moved, or none (the one-pass loops
// and the library's compare-and-track loop off an 8-byte boundary). Their cases therefore put the
// maximum (and the minimum just after it) at 3 %, 50 % and 97 % of the vector (argument at%).
// Before timing every peer is held to the operation's contract on short vectors of ties, signed
// zeros and NaNs at every alignment, and on vectors of a few blocks whose extremes move, tie and
// meet signed zeros and NaNs near the blocks' boundaries (ContractBreak), and its result on the
// case's vector to the library's: extremes and their indices exactly; sums, means and dot
// products, whose operation orders differ (a reassociated sum gives other bits), within the error
// bound of summation, 2 n u times the sum of the terms' magnitudes (u = 2^-53). Where the contract
// leaves a choice (which zero of a +0/-0 tie, whether a NaN is reported or passed over) a peer may
// choose otherwise than the library; the case's vectors hold neither.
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
#include "support/state_probes.h"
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

// A case's vector: Data(n, which) copied where buffer `index` of the case lies
// (support/bench_paths.h), `offset` bytes further, so that the library and every loop read the
// same placed memory.
template <typename T>
struct PlacedData : torvel::bench::PlacedBuffer<T> {
  PlacedData(int64_t n, int which, int index, size_t offset = 0)
      : torvel::bench::PlacedBuffer<T>(Data<T>(n, which), size_t(n), index, offset) {}
};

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

// ---- The latency bound of an extreme in one accumulator: MAXPD chained over the vector ---------

// Two dependent MAXPD per four elements, as the library's minimum and maximum each take them:
// where MinMax_64f runs in about this time, the chains' latency bounds it. The same chain is one
// of the machine-state probes of every process (support/state_probes.h).
void BM_MaxpdChain(benchmark::State& state) {
  const int64_t n = state.range(0);
  const double* p = Data<double>(n, 0);
  for (auto _ : state) benchmark::DoNotOptimize(torvel::bench::MaxpdChain(p, n));
  Report<double>(state, 1);
}
BENCHMARK(BM_MaxpdChain)->Apply(Sizes);

// ---- The library, per path, beside its plain loops ----------------------------------------------

using torvel::bench::Peer;
using torvel::bench::PeerWidth;
using torvel::bench::PlainLoops;
using torvel::bench::ReductionLoops;
using torvel::bench::SseBlockReductionsAt;
using torvel::bench::SseReductionsAt;

// What a reduction gives: a value, or a value and an index, or two values or two indices.
struct Out {
  double a = 0, b = 0;
};

// One reduction: the library's call, a plain loop's of some accumulator count, and whether a
// peer's result agrees with the library's; with blocks, an index reduction, which the intrinsics
// forms that note blocks meet too.
struct Reduction {
  std::function<Out()> library;
  std::function<Out(const ReductionLoops&)> loop;
  std::function<bool(const Out& theirs, const Out& ours)> agree;
  bool blocks = false;
};

// The fastest of `forms` (the loops of one compilation in 8, 16 and 32 accumulators, the
// intrinsics forms in 2, 4 and 6, or those that note blocks) for this reduction.
const ReductionLoops& Fastest(const ReductionLoops* forms, int count, const Reduction& r) {
  std::vector<std::function<void()>> runs;
  for (int k = 0; k < count; ++k) runs.push_back([&r, l = &forms[k]] { r.loop(*l); });
  return forms[torvel::bench::FastestOf(runs, 1)];
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Vectors to hold a peer to the operation's contract, of elements from {-2, -1, -0, +0, 1, 2}
// (every sum and dot product exact in any order) and NaNs, copied `offset` bytes past a 16-byte
// boundary. Short ones (1 to 40 elements, Short) draw every element; long ones (Long) span a few
// blocks of the largest block size of the intrinsics forms that note blocks, one value but for a
// few marks: there each side's extreme may rise in any block, tie with an earlier one, or be a
// zero of either sign or a NaN, near the blocks' boundaries and within the lanes of one another.
struct EdgeCase {
  static constexpr double kValues[] = {-2.0, -1.0, -0.0, 0.0, 1.0, 2.0};

  // n elements drawn from kValues, `nans` of them then made NaNs.
  static EdgeCase Short(std::mt19937& gen, int n, int offset, int nans) {
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
      x.push_back(kValues[gen() % 6]);
      y.push_back(kValues[gen() % 6]);
    }
    for (int k = 0; k < nans; ++k) x[gen() % unsigned(n)] = Nan(k);
    return EdgeCase(std::move(x), std::move(y), offset);
  }

  // Up to three blocks of `block` elements and 64 more, all -1 or all 1 but for 1 to 12 marks from
  // kValues or NaNs (one in eight), each at a place drawn anywhere, within 3 of a multiple of 512
  // (from either the first element or the second, where an aligned pass starts 8 bytes past a
  // 16-byte boundary) or within 24 of the mark before.
  static EdgeCase Long(std::mt19937& gen, int block, int offset) {
    const int n = 1 + int(gen() % unsigned(3 * block + 64));
    std::vector<double> x(size_t(n), gen() % 2 ? 1.0 : -1.0), y;
    for (int i = 0; i < n; ++i) y.push_back(kValues[gen() % 6]);
    int at = 0;
    for (int k = 0, marks = 1 + int(gen() % 12); k < marks; ++k) {
      switch (gen() % 3) {
        case 0:
          at = int(gen() % unsigned(n));
          break;
        case 1:
          at = int(gen() % unsigned(n / 512 + 1)) * 512 + int(gen() % 2) + int(gen() % 7) - 3;
          break;
        default:
          at += int(gen() % 49) - 24;
      }
      at = std::clamp(at, 0, n - 1);
      x[size_t(at)] = gen() % 8 == 0 ? Nan(int(gen() % 2)) : kValues[gen() % 6];
    }
    return EdgeCase(std::move(x), std::move(y), offset);
  }

  static double Nan(int which) { return which == 0 ? std::nan("1") : -std::nan("2"); }

  EdgeCase(std::vector<double> xs, std::vector<double> ys, int offset)
      : n(int(xs.size())),
        offset(offset),
        x(std::move(xs)),
        y(std::move(ys)),
        xb(size_t(n) * 8 + 16),
        yb(size_t(n) * 8 + 16),
        xfb(size_t(n) * 4 + 16),
        yfb(size_t(n) * 4 + 16) {
    nan = std::any_of(x.begin(), x.end(), [](double v) { return v != v; });
    lo = hi = x[0];
    for (int i = 0; i < n; ++i) {
      const float a = float(x[size_t(i)]), b = float(y[size_t(i)]);
      std::memcpy(X() + i, &x[size_t(i)], 8);
      std::memcpy(Y() + i, &y[size_t(i)], 8);
      std::memcpy(XF() + i, &a, 4);
      std::memcpy(YF() + i, &b, 4);
      sum += x[size_t(i)];
      dot += x[size_t(i)] * y[size_t(i)];
      lo = std::min(lo, x[size_t(i)]);
      hi = std::max(hi, x[size_t(i)]);
    }
  }
  // `offset` bytes past the first 16-byte boundary of a buffer.
  char* At(std::vector<char>& b) const {
    const auto address = reinterpret_cast<uintptr_t>(b.data());
    return b.data() + ((16 - address % 16) % 16) + offset;
  }
  double* X() { return reinterpret_cast<double*>(At(xb)); }
  double* Y() { return reinterpret_cast<double*>(At(yb)); }
  float* XF() { return reinterpret_cast<float*>(At(xfb)); }
  float* YF() { return reinterpret_cast<float*>(At(yfb)); }

  // A sum's exact value, or a NaN where a NaN is among the elements.
  bool Exact(double got, double want) const { return nan ? got != got : got == want; }
  // An extreme: always an element, and the extreme (either zero of a tie) where there is no NaN.
  bool Extreme(double got, double want) const {
    const bool element =
        std::any_of(x.begin(), x.end(), [&](double e) { return Bits(e) == Bits(got); });
    return element && (nan || got == want);
  }
  // Whether `at` is the first index of an element holding x[at]: bit for bit with bitwise, else
  // equal to it (bit for bit where it is a NaN).
  bool First(int at, bool bitwise) const {
    if (at < 0 || at >= n) return false;
    const double key = x[size_t(at)];
    for (int i = 0; i < at; ++i)
      if ((bitwise || key != key) ? Bits(x[size_t(i)]) == Bits(key) : x[size_t(i)] == key)
        return false;
    return true;
  }

  // What of the contract the reductions of L (those it holds) break on this vector, or "".
  std::string Break(const ReductionLoops& L) {
    double m, l, h;
    int lAt, hAt;
    if (L.sum && !Exact(L.sum(X(), n), sum)) return "sum";
    if (L.dot && !Exact(L.dot(X(), Y(), n), dot)) return "dot product";
    if (L.dot32f64f && !Exact(L.dot32f64f(XF(), YF(), n), dot)) return "float dot product";
    if (L.max && !Extreme(L.max(X(), n), hi)) return "maximum";
    if (L.minMax) {
      L.minMax(X(), n, &l, &h);
      if (!Extreme(l, lo) || !Extreme(h, hi)) return "minimum and maximum";
    }
    if (L.maxIndx) {
      const int at = L.maxIndx(X(), n, &m);
      if (!Extreme(m, hi) || !First(at, true) || Bits(x[size_t(at)]) != Bits(m))
        return "maximum with index";
    }
    if (L.minMaxIndx) {
      L.minMaxIndx(X(), n, &lAt, &hAt);
      if (!First(lAt, false) || !First(hAt, false) || !Extreme(x[size_t(lAt)], lo) ||
          !Extreme(x[size_t(hAt)], hi))
        return "minimum and maximum with indices";
    }
    return "";
  }

  int n, offset;
  std::vector<double> x, y;
  bool nan = false;
  double sum = 0, dot = 0, lo = 0, hi = 0;
  std::vector<char> xb, yb, xfb, yfb;
};

// Where the reductions of L break the operation's contract, or "" where they keep it, at 0, 4
// and 8 bytes past a 16-byte boundary: on short vectors of 1 to 40 elements, and on long ones of
// up to three blocks of the largest block size of the intrinsics forms that note blocks; checked
// once per table.
std::string ContractBreak(const ReductionLoops& L) {
  static std::map<const ReductionLoops*, std::string> found;
  if (auto it = found.find(&L); it != found.end()) return it->second;
  int largest = 0;
  for (int k = 0; k < torvel::bench::kSseBlockForms; ++k)
    largest = std::max(largest, SseBlockReductionsAt(3)[k].block);
  std::mt19937 gen(7);
  std::string why;
  const auto check = [&](EdgeCase c) {
    if (const std::string what = c.Break(L); !what.empty())
      why = what + " (" + std::to_string(c.n) + (c.n == 1 ? " element " : " elements ") +
            std::to_string(c.offset) + " bytes past a 16-byte boundary" +
            (c.nan ? ", a NaN among them)" : ")");
  };
  for (int trial = 0; trial < 3000 && why.empty(); ++trial)
    check(EdgeCase::Short(gen, 1 + trial % 40, (trial / 40) % 3 * 4,
                          trial % 7 == 0 ? 2 : trial % 5 == 0));
  for (int trial = 0; trial < 900 && why.empty(); ++trial)
    check(EdgeCase::Long(gen, largest, trial % 3 * 4));
  return found[&L] = why;
}

// The library of the path at `level` beside the peers of this run's width: the loops of that
// level in one accumulator and in the fastest K, and the fastest intrinsics form of that level
// (same width); the loops of the build machine in one accumulator and in the fastest K (machine
// width).
void TimeReduction(benchmark::State& state, int level, const Reduction& r) {
  const Out ours = r.library();
  struct Contender {
    std::string name;
    const ReductionLoops* loops;
  };
  const auto named = [](const char* family, const ReductionLoops& l, const char* suffix) {
    return Contender{std::string(family) + (l.block ? std::to_string(l.block) : "") +
                         (l.accumulators == 1 ? "" : "_acc" + std::to_string(l.accumulators)) +
                         suffix,
                     &l};
  };
  const bool same = torvel::bench::SameWidthRun();
  const PlainLoops& loops = torvel::bench::PlainLoopsAt(same ? level : 0);
  const char* suffix = same ? "" : "_native";
  std::vector<Contender> contenders = {named("loop", loops.reductions[0], suffix),
                                       named("loop", Fastest(&loops.reductions[1], 3, r), suffix)};
  if (same) {
    contenders.push_back(named("sse", Fastest(SseReductionsAt(level), 3, r), ""));
    if (r.blocks)
      contenders.push_back(named(
          "sse_block", Fastest(SseBlockReductionsAt(level), torvel::bench::kSseBlockForms, r), ""));
  }
  std::vector<Peer> peers;
  auto sink = std::make_shared<Out>();
  for (const Contender& c : contenders) {
    if (const std::string why = ContractBreak(*c.loops); !why.empty()) {
      state.SkipWithError((c.name + " breaks the operation's contract: " + why).c_str());
      return;
    }
    if (!r.agree(r.loop(*c.loops), ours)) {
      state.SkipWithError((c.name + "'s result differs from the library's").c_str());
      return;
    }
    peers.push_back({c.name, [&r, l = c.loops, sink] { *sink = r.loop(*l); },
                     same ? PeerWidth::kSame : PeerWidth::kMachine});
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
  const PlacedData<double> data(n, 0, 0);
  const double* x = data.data();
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
  const PlacedData<T> xs(n, 0, 0), ys(n, 1, 1);
  const T* x = xs.data();
  const T* y = ys.data();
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
  const PlacedData<double> data(n, 0, 0);
  const double* x = data.data();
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

// The case's vector with its extremes placed: at p = len * at% / 100, x[p] = 2 and x[p + 1] = -2,
// beyond the range (-1, 1) of the other elements, so that the maximum lies at p and the minimum at
// p + 1, each once; `offset` bytes past where the case's first buffer lies (on a 16-byte boundary
// or more).
struct Placed {
  Placed(benchmark::State& state, int offset)
      : n(int(state.range(0))), at(int(state.range(1) * n / 100)), data(n, 0, 0, offset) {
    char* start = reinterpret_cast<char*>(data.data());
    const double hi = 2.0, lo = -2.0;
    std::memcpy(start + size_t(at) * 8, &hi, 8);
    std::memcpy(start + size_t(at + 1) * 8, &lo, 8);
    x = reinterpret_cast<const double*>(start);
  }
  int n, at;
  PlacedData<double> data;
  const double* x;
};

// The maximum with index; with offset 4 the vector starts 4 bytes past an 8-byte boundary (the
// compare-and-track loop of the library), with 0 on a 16-byte boundary. The loops read the same
// vector.
void TimeMaxIndx(benchmark::State& state, int level,
                 StatusCode (*fn)(const double*, int, double*, int*), int offset) {
  const Placed v(state, offset);
  const double* x = v.x;
  const int n = v.n;
  Reduction r{.library =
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
              .agree = Exactly,
              .blocks = true};
  if (!Exactly(r.library(), Out{2.0, double(v.at)})) {
    state.SkipWithError("the library's maximum is not the one the case placed");
    return;
  }
  TimeReduction(state, level, r);
}

void TimeMinMax(benchmark::State& state, int level,
                StatusCode (*fn)(const double*, int, double*, double*)) {
  const int n = static_cast<int>(state.range(0));
  const PlacedData<double> data(n, 0, 0);
  const double* x = data.data();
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

// The indices of the minimum and the maximum (the loops give indices only), on a vector on a
// 16-byte boundary.
void TimeMinMaxIndx(benchmark::State& state, int level,
                    StatusCode (*fn)(const double*, int, double*, int*, double*, int*)) {
  const Placed v(state, 0);
  const double* x = v.x;
  const int n = v.n;
  Reduction r{.library =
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
              .agree = Exactly,
              .blocks = true};
  if (!Exactly(r.library(), Out{double(v.at + 1), double(v.at)})) {
    state.SkipWithError("the library's extremes are not the ones the case placed");
    return;
  }
  TimeReduction(state, level, r);
}

// The index reductions' arguments: every size, with the extremes at 3 %, 50 % and 97 % of it.
void SizesAndPlaces(benchmark::internal::Benchmark* b) {
  for (const int64_t n : torvel::bench::kVectorSizes)
    for (const int64_t at : {3, 50, 97}) b->Args({n, at});
  b->ArgNames({"len", "at%"});
}

#define TORVEL_REDUCTION(Name, call) \
  TORVEL_BENCH_PER_PATH(             \
      Name, { call; }, ->Apply(Sizes)->ArgName("len") TORVEL_SIDE_BY_SIDE)
#define TORVEL_INDEX_REDUCTION(Name, call) \
  TORVEL_BENCH_PER_PATH(Name, { call; }, ->Apply(SizesAndPlaces) TORVEL_SIDE_BY_SIDE)

TORVEL_REDUCTION(Sum_64f, TimeSum(state, kLevel, P::vyxsSum_64f, false))
TORVEL_REDUCTION(Mean_64f, TimeSum(state, kLevel, P::vyxsMean_64f, true))
TORVEL_REDUCTION(Max_64f, TimeMax(state, kLevel, P::vyxsMax_64f))
TORVEL_INDEX_REDUCTION(MaxIndx_64f, TimeMaxIndx(state, kLevel, P::vyxsMaxIndx_64f, 0))
TORVEL_INDEX_REDUCTION(MaxIndx_64f_Misaligned, TimeMaxIndx(state, kLevel, P::vyxsMaxIndx_64f, 4))
TORVEL_REDUCTION(MinMax_64f, TimeMinMax(state, kLevel, P::vyxsMinMax_64f))
TORVEL_INDEX_REDUCTION(MinMaxIndx_64f, TimeMinMaxIndx(state, kLevel, P::vyxsMinMaxIndx_64f))
TORVEL_REDUCTION(DotProd_64f, TimeDotProd<double>(state, kLevel, P::vyxsDotProd_64f))
TORVEL_REDUCTION(DotProd_32f64f, TimeDotProd<float>(state, kLevel, P::vyxsDotProd_32f64f))

}  // namespace
