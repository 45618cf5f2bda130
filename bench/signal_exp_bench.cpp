// Exponent beside glibc's vector exp (libmvec) and the C library's exp in a loop, side by side;
// reciprocal against a plain division loop (compiled for each level); the Gaussian generator.
// Sizes 1 Ki to 4 Mi elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "loops/mvec_exp.h"
#include "support/bench_paths.h"
#include "support/side_by_side.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/exp.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/inv.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/rand_gauss.h"
#include "support/path_decls.h"

namespace {

void Report(benchmark::State& state, int64_t bytesPerElement) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * bytesPerElement);
}

// n values uniform in [lo, hi).
std::vector<double> Uniform(size_t n, double lo, double hi) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

// fn(src, dst, n) over sources uniform in [lo, hi); 16 bytes an element (read and written).
template <typename Fn>
void Run(benchmark::State& state, double lo, double hi, Fn fn) {
  const torvel::bench::BenchBuffer<double> src(Uniform(size_t(state.range(0)), lo, hi));
  const torvel::bench::BenchBuffer<double> dst(src.size());
  torvel::bench::TimeCall(
      state, [&] { fn(src.data(), dst.data(), static_cast<int>(src.size())); },
      [&dst] { return dst.Values(); });
  Report(state, 16);
}

#define TORVEL_SIZES ->Apply(::torvel::bench::VectorSizes)

// The library's exponent of the path at `level` beside, at the same width, libmvec's SSE exp
// (libmvec) and the C library's exp in a loop compiled for the path's level (loop), and at the
// machine's width libmvec's AVX-512 exp where this processor runs it (libmvec_avx512) and the loop
// compiled for the build machine (loop_native). Neither libmvec nor the C library's exp gives the
// bits of the library's operation order: every peer's output is checked within 4 ulps of the
// library's before timing.
template <typename Exp>
void TimeExp(benchmark::State& state, int level, Exp exp) {
  using torvel::bench::Peer;
  using torvel::bench::PeerWidth;
  const int n = int(state.range(0));
  // The source and the destination every contender writes, placed as the case's buffers 0 and 1
  // (support/bench_paths.h); each peer's output is checked in a vector of its own first.
  const std::vector<double> values = Uniform(size_t(n), -20.0, 20.0);
  const torvel::bench::PlacedBuffer<double> srcBuffer(values.data(), values.size(), 0);
  const torvel::bench::PlacedBuffer<double> dstBuffer(values.size(), 1);
  double* const src = srcBuffer.data();
  double* const dst = dstBuffer.data();
  const auto library = [&] { exp(src, dst, n); };
  library();
  const std::vector<double> ours(dst, dst + n);
  struct Contender {
    const char* name;
    torvel::bench::ExpLoop fn;
    PeerWidth width;
  };
  std::vector<Contender> contenders = {
      {"loop", torvel::bench::PlainLoopsAt(level).exp, PeerWidth::kSame},
      {"loop_native", torvel::bench::PlainLoopsAt(0).exp, PeerWidth::kMachine}};
#if TORVEL_HAVE_LIBMVEC
  contenders.push_back({"libmvec", torvel::bench::MvecExpSse, PeerWidth::kSame});
  if (const torvel::bench::ExpLoop wide = torvel::bench::MvecExpAvx512IfRuns())
    contenders.push_back({"libmvec_avx512", wide, PeerWidth::kMachine});
#endif
  std::vector<Peer> peers;
  std::vector<double> out(values.size());
  for (const Contender& c : contenders) {
    c.fn(src, out.data(), n);
    if (!torvel::bench::WithinUlps(out.data(), ours.data(), out.size(), 4.0)) {
      state.SkipWithError(
          (std::string(c.name) + "'s exp differs from the library's by more than 4 ulps").c_str());
      return;
    }
    peers.push_back({c.name, [fn = c.fn, src, dst, n] { fn(src, dst, n); }, c.width});
  }
  torvel::bench::RunSideBySide(state, 1, library, peers);
}

TORVEL_BENCH_PER_PATH(
    Exp_64f, { TimeExp(state, kLevel, P::vyxsExp_64f); },
    TORVEL_SIZES->ArgName("len") TORVEL_SIDE_BY_SIDE)

TORVEL_BENCH_LOOPS(Inv_64f_A26, ::torvel::bench::VectorSizes, { Run(state, 0.5, 1000.0, L.inv); })

TORVEL_BENCH_PER_PATH(
    Inv_64f_A26, { Run(state, 0.5, 1000.0, P::vyxsInv_64f_A26); }, TORVEL_SIZES)

TORVEL_BENCH_PER_PATH(
    RandGauss_Direct_64f,
    {
      std::vector<double> dst(state.range(0));
      unsigned seed = 1;
      for (auto _ : state) {
        P::vyxsRandGauss_Direct_64f(dst.data(), static_cast<int>(dst.size()), 0.0, 1.0, &seed);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      }
      Report(state, 8);
    },
    TORVEL_SIZES)

}  // namespace
