// Split-array stages of the threaded middle-order transform, 32-bit and 64-bit, on the SSSE3 and
// SSE4.1 paths, through a test driver of their protocol (groups of subsequences in a first phase,
// column ranges in a second, the scaling between them) with tables the test builds itself: the
// DFT against the long-double reference, the inverse as the conjugated forward, and the same bits
// whatever the split between threads, the order of the groups, the placement of the arrays and
// whether the destination is the source.
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "support/split_data.h"

#define TORVEL_PATH_DECLS "path/transform/split/split.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename R>
struct BandPath {
  void (*coreFwd)(const R*, const R*, R*, int64_t, const R*, const int*);
  void (*coreInv)(const R*, const R*, R*, int64_t, const R*, const int*);
  void (*lastFwd)(const R*, R*, R*, int64_t, int, const R*);
  void (*lastInv)(const R*, R*, R*, int64_t, int, const R*);
  R* (*initTwd)(int, const R*, int, R*);
  R* (*initBase)(int, R*);
  const R* fixedBase;
  int* (*initBitRev)(int, int*);
};
#define TORVEL_BAND_PATH(ns, r)                                                                   \
  BandPath<decltype(ns::fft_fix_twiddle_table_##r[0] + 0)> {                                      \
    &ns::vyxs_crFftFwd_CoreMT_##r, &ns::vyxs_crFftInv_CoreMT_##r,                                 \
        &ns::vyxs_crFftFwd_Fact8_Last_##r, &ns::vyxs_crFftInv_Fact8_Last_##r,                     \
        &ns::vyxs_initTabTwd_L1_##r, &ns::vyxs_initTabTwdBase_##r, ns::fft_fix_twiddle_table_##r, \
        &ns::vyxs_initTabBitRevNorm                                                               \
  }

// What the threaded set-up of a complex transform of 2^order points would hold: the index table
// and the stage twiddle table of order - 3, and the last-pass table of 2^order points (each W
// columns, each power p = 1..7: W real parts of w^(p*k), then W imaginary parts), rounded from
// long double.
template <typename R>
struct BandTables : StageTables<R> {
  static constexpr int64_t kW = 16 / sizeof(R);
  BandTables(const BandPath<R>& path, int order)
      : StageTables<R>({path.initTwd, path.initBase, path.fixedBase, path.initBitRev}, order,
                       order - 3),
        n(int64_t(1) << order),
        b(n / 8),
        last(size_t(14 * b)) {
    R* w = last.data();
    for (int64_t k = 0; k < b; k += kW)
      for (int64_t p = 1; p < 8; ++p, w += 2 * kW)
        for (int64_t lane = 0; lane < kW; ++lane) {
          const ComplexL t = UnitRoot(p * (k + lane), n, kForward);
          w[lane] = R(t.re);
          w[kW + lane] = R(t.im);
        }
  }
  int64_t n, b;
  Guarded<R> last;
};

// How the driver shares the work: n threads (1 or 2, the second a real thread), the groups of
// phase 1 in reverse order, or a phase-2 split at a chosen column instead of the protocol's.
struct Shares {
  int threads = 1;
  bool groupsReversed = false;
  int64_t firstColumns = 0;  // 0: the protocol's shares
};

template <typename R>
struct BandRun {
  const BandPath<R>& path;
  const BandTables<R>& t;
  bool inv;
  R scale;  // 0: no scaling between the phases

  // The protocol: phase 1 gives thread k the groups from k*floor(G/n) on (the last thread also
  // the remainder), each group's core stage followed by its scaling; phase 2 gives thread k the
  // columns from k*per on, per = floor(b/n) with its two low bits cleared, the last thread also
  // the rest. Every phase-1 share completes before phase 2 starts.
  void operator()(const R* re, const R* im, R* dre, R* dim, const Shares& s) const {
    constexpr int64_t w = BandTables<R>::kW;
    const int64_t b = t.b, groups = 8 / w;
    Guarded<R> work(size_t(2 * t.n));
    const auto group = [&](int64_t q) {
      const int64_t j0 = q * w;
      R* at = work.data() + 2 * j0 * b;
      (inv ? path.coreInv : path.coreFwd)(re + j0, im + j0, at, b, t.twd.data(), t.bitRev.data());
      if (scale != 0)
        for (int64_t i = 0; i < 2 * w * b; ++i) at[i] *= scale;
    };
    const auto groupShare = [&](int k, int n) {
      const int64_t per = groups / n, first = k * per, count = k == n - 1 ? groups - first : per;
      for (int64_t i = 0; i < count; ++i)
        group(s.groupsReversed ? groups - 1 - first - i : first + i);
    };
    const auto columns = [&](int64_t c0, int64_t count) {
      (inv ? path.lastInv : path.lastFwd)(work.data() + 2 * c0, dre + c0, dim + c0, b, int(count),
                                          t.last.data() + 14 * c0);
    };
    const auto columnShare = [&](int k, int n) {
      const int64_t per = s.firstColumns != 0 ? s.firstColumns : (b / n) & ~int64_t(3);
      const int64_t c0 = k * per, count = k == n - 1 ? b - c0 : per;
      columns(c0, count);
    };
    const auto phase = [&](auto share) {
      if (s.threads == 1) return share(0, 1);
      std::thread other(share, 1, 2);
      share(0, 2);
      other.join();
    };
    phase(groupShare);
    phase(columnShare);
    EXPECT_TRUE(work.GuardsIntact());
  }
};

template <typename R>
SplitData<R> Run(const BandRun<R>& run, const SplitData<R>& x, const Shares& s = {},
                 size_t offset = 0, bool same = false) {
  const size_t n = x.re.size();
  Guarded<R> re(n, offset), im(n, offset), dre(n, offset), dim(n, offset);
  std::memcpy(re.data(), x.re.data(), n * sizeof(R));
  std::memcpy(im.data(), x.im.data(), n * sizeof(R));
  R* outRe = same ? re.data() : dre.data();
  R* outIm = same ? im.data() : dim.data();
  run(re.data(), im.data(), outRe, outIm, s);
  EXPECT_TRUE(re.GuardsIntact() && im.GuardsIntact() && dre.GuardsIntact() && dim.GuardsIntact());
  if (!same) {
    EXPECT_TRUE(SameBits(x.re.data(), re.data(), n) && SameBits(x.im.data(), im.data(), n));
  }
  return {std::vector<R>(outRe, outRe + n), std::vector<R>(outIm, outIm + n)};
}

// Both directions against the reference, unscaled and scaled by 1/N (the scaled reference is
// the unscaled one divided by N in long double; the scaling adds one rounding per value).
template <typename R>
void CheckReference(const BandPath<R>& path, int from, int to) {
  for (int order = from; order <= to; ++order) {
    const BandTables<R> t(path, order);
    const SplitData<R> x = RandomSplit<R>(t.n, 13 + order);
    for (const bool inv : {false, true}) {
      std::vector<ComplexL> ref = ReferenceFft(ToLong(x), inv ? kInverse : kForward);
      EXPECT_TRUE(
          WithinFftBound<R>(CompareSpectra(ref, ToLong(Run(BandRun<R>{path, t, inv, 0}, x))), t.n))
          << "order " << order << (inv ? " inverse" : " forward");
      for (ComplexL& v : ref) v = {v.re / t.n, v.im / t.n};
      const R scale = R(1) / R(t.n);
      EXPECT_TRUE(WithinFftBound<R>(
          CompareSpectra(ref, ToLong(Run(BandRun<R>{path, t, inv, scale}, x))), t.n, 1))
          << "scaled, order " << order << (inv ? " inverse" : " forward");
    }
  }
}

// The same bits however the work is shared and wherever the arrays lie; the inverse is the
// conjugated forward bit for bit.
template <typename R>
void CheckSharesAndPlacements(const BandPath<R>& path, int from, int to) {
  for (int order = from; order <= to; ++order) {
    const BandTables<R> t(path, order);
    const SplitData<R> x = RandomSplit<R>(t.n, 41 + order);
    for (const bool inv : {false, true}) {
      const BandRun<R> run{path, t, inv, R(0.5)};
      const SplitData<R> expected = Run(run, x);
      const Shares shares[] = {{2, false, 0}, {1, true, 0},        {2, true, 0},
                               {1, false, 4}, {2, false, t.b - 4}, {2, false, t.b / 2 + 4}};
      for (const Shares& s : shares) {
        EXPECT_TRUE(SameSplitBits(expected, Run(run, x, s)))
            << "order " << order << ", threads " << s.threads << ", groups reversed "
            << s.groupsReversed << ", first columns " << s.firstColumns;
      }
      EXPECT_TRUE(SameSplitBits(expected, Run(run, x, {}, 0, true))) << "in place, order " << order;
      EXPECT_TRUE(SameSplitBits(expected, Run(run, x, {}, sizeof(R))))
          << "unaligned, order " << order;
      EXPECT_TRUE(SameSplitBits(expected, Run(run, x, {}, sizeof(R), true)))
          << "unaligned in place, order " << order;
    }
    EXPECT_TRUE(SameSplitBits(Run(BandRun<R>{path, t, true, 0}, x),
                              Conj(Run(BandRun<R>{path, t, false, 0}, Conj(x)))))
        << "inverse against conjugated forward, order " << order;
  }
}

// The stages exist on the SSSE3 and SSE4.1 paths only.
#define TORVEL_BAND_TEST(Suite, Name, Body)                  \
  TEST(Suite##_u8, Name) {                                   \
    if (!PathRunsHere(2)) GTEST_SKIP() << PathSkipReason(2); \
    namespace P = ::torvel::u8;                              \
    Body                                                     \
  }                                                          \
  TEST(Suite##_y8, Name) {                                   \
    if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3); \
    namespace P = ::torvel::y8;                              \
    Body                                                     \
  }

// Plan boundaries of the core stage: 64-bit b = 16, 32, 64 (radix-8 first pass), 512, 1024;
// 32-bit b = 64, 128, 256, 512, 4096.
TORVEL_BAND_TEST(SplitBand, MatchesReference, {
  CheckReference(TORVEL_BAND_PATH(P, 64f), 7, 13);
  CheckReference(TORVEL_BAND_PATH(P, 32f), 9, 13);
})
TORVEL_BAND_TEST(SlowSplitBand, MatchesReferenceLong, {
  CheckReference(TORVEL_BAND_PATH(P, 64f), 14, 16);
  CheckReference(TORVEL_BAND_PATH(P, 32f), 14, 17);
})
TORVEL_BAND_TEST(SplitBand, SharesAndPlacementsGiveTheSameBits, {
  CheckSharesAndPlacements(TORVEL_BAND_PATH(P, 64f), 7, 12);
  CheckSharesAndPlacements(TORVEL_BAND_PATH(P, 32f), 9, 12);
})

}  // namespace
}  // namespace torvel::test
