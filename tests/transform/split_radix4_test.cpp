// Split-array complex radix-4 kernels, 32-bit and 64-bit, on every path: against the long-double
// reference within the transform error bound, the round trip, the exact impulse, the inverse as the
// conjugated forward, the in-place kernels against the Norm kernels, the interleaved kernels bit
// for bit where the operation orders agree, the SSE3 and SSSE3 builds where their plans agree, and
// every placement of the arrays.
#include <bit>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "support/split_data.h"
#include "transform/table_model.h"

#define TORVEL_PATH_DECLS "path/transform/split/split.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename R>
using Cplx = std::conditional_t<sizeof(R) == 4, complex32f, complex64f>;

// One path's split kernels, their interleaved twins and the table builders, for one element type.
template <typename R>
struct SplitPath {
  using C = Cplx<R>;
  int level;
  void (*fwdNorm)(const R*, const R*, R*, R*, int, const R*, const int*, R*);
  void (*invNorm)(const R*, const R*, R*, R*, int, const R*, const int*, R*);
  void (*fwd)(R*, R*, int64_t, const R*, R*);
  void (*inv)(R*, R*, int64_t, const R*, R*);
  void (*cFwdNorm)(const C*, C*, int64_t, const R*, const int*, void*);
  void (*cInvNorm)(const C*, C*, int64_t, const R*, const int*, void*);
  void (*cFwd)(C*, int64_t, const R*, void*, int);
  void (*cInv)(C*, int64_t, const R*, void*, int);
  R* (*initTwd)(int, const R*, int, R*);
  R* (*initBase)(int, R*);
  const R* fixedBase;
  int* (*initBitRev)(int, int*);
  PassPlan (*plan)(int);
  int minInPlaceOrder;
};
#define TORVEL_SPLIT_PATH(ns, level, r, c, minInPlace)                                            \
  SplitPath<decltype(ns::fft_fix_twiddle_table_##r[0] + 0)> {                                     \
    level, &ns::vyxs_crRadix4FwdNorm_##r, &ns::vyxs_crRadix4InvNorm_##r,                          \
        &ns::vyxs_crRadix4Fwd_##r, &ns::vyxs_crRadix4Inv_##r, &ns::vyxs_cRadix4FwdNorm_##c,       \
        &ns::vyxs_cRadix4InvNorm_##c, &ns::vyxs_cRadix4Fwd_##c, &ns::vyxs_cRadix4Inv_##c,         \
        &ns::vyxs_initTabTwd_L1_##r, &ns::vyxs_initTabTwdBase_##r, ns::fft_fix_twiddle_table_##r, \
        &ns::vyxs_initTabBitRevNorm, &ns::StagePassPlan_##r, minInPlace                           \
  }
#define TORVEL_SPLIT_32F(ns, level) TORVEL_SPLIT_PATH(ns, level, 32f, 32fc, 6)
#define TORVEL_SPLIT_64F(ns, level) TORVEL_SPLIT_PATH(ns, level, 64f, 64fc, 4)

// The tables a complex transform record of this order holds.
template <typename R>
struct Tables : StageTables<R> {
  Tables(const SplitPath<R>& path, int order)
      : StageTables<R>({path.initTwd, path.initBase, path.fixedBase, path.initBitRev}, order,
                       order) {}
};

// x in bit-reversed order, by the definition of the reversal.
template <typename R>
SplitData<R> BitReversed(const SplitData<R>& x) {
  const int bits = std::countr_zero(x.re.size());
  SplitData<R> y{std::vector<R>(x.re.size()), std::vector<R>(x.re.size())};
  for (size_t i = 0; i < x.re.size(); ++i) {
    y.re[Rev(uint32_t(i), bits)] = x.re[i];
    y.im[Rev(uint32_t(i), bits)] = x.im[i];
  }
  return y;
}

// Where a Norm call reads and writes: byte offsets from a 64-byte boundary of each array, and the
// destination the source arrays themselves.
struct Placement {
  size_t reOffset = 0, imOffset = 0, dstOffset = 0;
  bool same = false;
};
std::string Describe(const Placement& p) {
  return "offsets re " + std::to_string(p.reOffset) + ", im " + std::to_string(p.imOffset) +
         ", dst " + std::to_string(p.dstOffset) + (p.same ? ", in place" : "");
}

// One Norm call on guarded arrays; n = 8 gets no tables and no buffer.
template <typename R>
SplitData<R> RunNorm(const SplitPath<R>& k, const Tables<R>* t, const SplitData<R>& x, bool inv,
                     const Placement& place = {}) {
  const size_t n = x.re.size();
  Guarded<R> re(n, place.reOffset), im(n, place.imOffset), dre(n, place.dstOffset),
      dim(n, place.dstOffset), buf(2 * n);
  std::memcpy(re.data(), x.re.data(), n * sizeof(R));
  std::memcpy(im.data(), x.im.data(), n * sizeof(R));
  R* outRe = place.same ? re.data() : dre.data();
  R* outIm = place.same ? im.data() : dim.data();
  (inv ? k.invNorm : k.fwdNorm)(re.data(), im.data(), outRe, outIm, int(n),
                                t ? t->twd.data() : nullptr, t ? t->bitRev.data() : nullptr,
                                t ? buf.data() : nullptr);
  EXPECT_TRUE(re.GuardsIntact() && im.GuardsIntact() && dre.GuardsIntact() && dim.GuardsIntact() &&
              buf.GuardsIntact())
      << Describe(place);
  if (!place.same) {
    EXPECT_TRUE(SameBits(x.re.data(), re.data(), n) && SameBits(x.im.data(), im.data(), n))
        << "source written, " << Describe(place);
  }
  return {std::vector<R>(outRe, outRe + n), std::vector<R>(outIm, outIm + n)};
}

// One in-place call on data already in bit-reversed order.
template <typename R>
SplitData<R> RunInPlace(const SplitPath<R>& k, const Tables<R>& t, const SplitData<R>& x, bool inv,
                        size_t offset = 0) {
  const size_t n = x.re.size();
  Guarded<R> re(n, offset), im(n, offset), buf(2 * n);
  std::memcpy(re.data(), x.re.data(), n * sizeof(R));
  std::memcpy(im.data(), x.im.data(), n * sizeof(R));
  (inv ? k.inv : k.fwd)(re.data(), im.data(), int64_t(n), t.twd.data(), buf.data());
  EXPECT_TRUE(re.GuardsIntact() && im.GuardsIntact() && buf.GuardsIntact()) << "offset " << offset;
  return {std::vector<R>(re.data(), re.data() + n), std::vector<R>(im.data(), im.data() + n)};
}

std::unique_ptr<Tables<float>> TablesFor(const SplitPath<float>& k, int order) {
  return order > 3 ? std::make_unique<Tables<float>>(k, order) : nullptr;
}
std::unique_ptr<Tables<double>> TablesFor(const SplitPath<double>& k, int order) {
  return order > 3 ? std::make_unique<Tables<double>>(k, order) : nullptr;
}

// Both directions of the Norm kernels, and of the in-place kernels where the order allows, against
// the long-double reference; the in-place kernels on bit-reversed input against the Norm kernels
// bit for bit where their first passes compute the same (everywhere in 32-bit; in 64-bit where
// the first pass is radix 4: the in-place radix-8 first pass rotates with the sum-first forms).
template <typename R>
void CheckAccuracy(const SplitPath<R>& k, int order) {
  const int64_t n = int64_t(1) << order;
  const auto t = TablesFor(k, order);
  const SplitData<R> x = RandomSplit<R>(n, 7 + order);
  for (const bool inv : {false, true}) {
    const SplitData<R> got = RunNorm(k, t.get(), x, inv);
    const std::vector<ComplexL> ref = ReferenceFft(ToLong(x), inv ? kInverse : kForward);
    EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(ref, ToLong(got)), n))
        << "Norm, order " << order << (inv ? " inverse" : " forward");
    if (order < k.minInPlaceOrder) continue;
    const SplitData<R> inPlace = RunInPlace(k, *t, BitReversed(x), inv);
    EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(ref, ToLong(inPlace)), n))
        << "in place, order " << order << (inv ? " inverse" : " forward");
    if (sizeof(R) == 4 || k.plan(order).firstBits == 2) {
      EXPECT_TRUE(SameSplitBits(got, inPlace))
          << "in place against Norm, order " << order << (inv ? " inverse" : " forward");
    }
  }
  // No scaling: the inverse of the forward result is n times the input, within the bound of the
  // two transforms together (twice the levels of one).
  std::vector<ComplexL> scaled = ToLong(x);
  for (ComplexL& v : scaled) v = {v.re * n, v.im * n};
  const SplitData<R> back = RunNorm(k, t.get(), RunNorm(k, t.get(), x, false), true);
  EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(scaled, ToLong(back)), n * n))
      << "round trip, order " << order;
}

template <typename R>
void CheckAccuracyOrders(const SplitPath<R>& k, int from, int to) {
  for (int order = from; order <= to; ++order) CheckAccuracy(k, order);
}

// A unit impulse gives exactly 1 + 0i in every bin, every form and direction.
template <typename R>
void CheckImpulse(const SplitPath<R>& k) {
  for (int order = 3; order <= 12; ++order) {
    const int64_t n = int64_t(1) << order;
    const auto t = TablesFor(k, order);
    SplitData<R> x{std::vector<R>(size_t(n)), std::vector<R>(size_t(n))};
    x.re[0] = 1;
    const SplitData<R> ones{std::vector<R>(size_t(n), R(1)), std::vector<R>(size_t(n), R(0))};
    for (const bool inv : {false, true}) {
      EXPECT_TRUE(SameSplitBits(ones, RunNorm(k, t.get(), x, inv)))
          << "Norm, order " << order << (inv ? " inverse" : " forward");
      if (order >= k.minInPlaceOrder) {
        EXPECT_TRUE(
            SameSplitBits(ones, RunInPlace(k, *t, x, inv)))  // the impulse is its own reversal
            << "in place, order " << order << (inv ? " inverse" : " forward");
      }
    }
  }
}

// The inverse kernels are the forward ones with every sign of i reversed: inv(x) is
// conj(fwd(conj x)) bit for bit.
template <typename R>
void CheckInverseIsConjugatedForward(const SplitPath<R>& k) {
  for (int order = 3; order <= 13; ++order) {
    const int64_t n = int64_t(1) << order;
    const auto t = TablesFor(k, order);
    const SplitData<R> x = RandomSplit<R>(n, 31 + order);
    EXPECT_TRUE(
        SameSplitBits(RunNorm(k, t.get(), x, true), Conj(RunNorm(k, t.get(), Conj(x), false))))
        << "Norm, order " << order;
    if (order >= k.minInPlaceOrder) {
      const SplitData<R> r = BitReversed(x);
      EXPECT_TRUE(
          SameSplitBits(RunInPlace(k, *t, r, true), Conj(RunInPlace(k, *t, Conj(r), false))))
          << "in place, order " << order;
    }
  }
}

// Arrays aligned to their element only, the two arrays at different offsets, and the destination
// the source arrays: the same bits as aligned distinct arrays.
template <typename R>
void CheckPlacements(const SplitPath<R>& k) {
  const size_t e = sizeof(R);
  const Placement places[] = {{e, e, e, false}, {0, e, 0, false}, {e, 0, 3 * e, false},
                              {0, 0, 0, true},  {e, e, 0, true},  {16, 16, 2 * e, false}};
  for (int order = 3; order <= 12; ++order) {
    const int64_t n = int64_t(1) << order;
    const auto t = TablesFor(k, order);
    const SplitData<R> x = RandomSplit<R>(n, 57 + order);
    for (const bool inv : {false, true}) {
      const SplitData<R> expected = RunNorm(k, t.get(), x, inv);
      for (const Placement& p : places) {
        EXPECT_TRUE(SameSplitBits(expected, RunNorm(k, t.get(), x, inv, p)))
            << "order " << order << ", " << Describe(p);
      }
      if (order >= k.minInPlaceOrder) {
        const SplitData<R> r = BitReversed(x);
        EXPECT_TRUE(SameSplitBits(RunInPlace(k, *t, r, inv), RunInPlace(k, *t, r, inv, e)))
            << "in place, order " << order;
      }
    }
  }
}

// The split kernels against the interleaved kernels of the same order and path on the same
// values: equal bits wherever both compute the same operations, which is every case but the
// 64-bit Norm kernels with a radix-8 first pass (split products rounded before the sums there,
// sums first in the interleaved kernels).
template <typename R>
void CheckAgainstInterleaved(const SplitPath<R>& k, int from, int to) {
  using C = Cplx<R>;
  for (int order = from; order <= to; ++order) {
    const int64_t n = int64_t(1) << order;
    const auto t = TablesFor(k, order);
    const SplitData<R> x = RandomSplit<R>(n, 71 + order);
    std::vector<C> xc(static_cast<size_t>(n));
    for (size_t i = 0; i < size_t(n); ++i) xc[i] = C{x.re[i], x.im[i]};
    const auto splitOf = [n](const std::vector<C>& v) {
      SplitData<R> s{std::vector<R>(size_t(n)), std::vector<R>(size_t(n))};
      for (size_t i = 0; i < size_t(n); ++i) s.re[i] = v[i].re, s.im[i] = v[i].im;
      return s;
    };
    const bool sameFirstPass = sizeof(R) == 4 || order == 3 || k.plan(order).firstBits == 2;
    Guarded<C> buf(static_cast<size_t>(n));
    for (const bool inv : {false, true}) {
      std::vector<C> yc(static_cast<size_t>(n));
      (inv ? k.cInvNorm : k.cFwdNorm)(xc.data(), yc.data(), n, t ? t->twd.data() : nullptr,
                                      t ? t->bitRev.data() : nullptr, buf.data());
      const SplitData<R> y = RunNorm(k, t.get(), x, inv);
      if (sameFirstPass) {
        EXPECT_TRUE(SameSplitBits(splitOf(yc), y))
            << "Norm, order " << order << (inv ? " inverse" : " forward");
      }
      if (order < k.minInPlaceOrder) continue;
      const SplitData<R> r = BitReversed(x);
      std::vector<C> rc(static_cast<size_t>(n));
      for (size_t i = 0; i < size_t(n); ++i) rc[i] = C{r.re[i], r.im[i]};
      (inv ? k.cInv : k.cFwd)(rc.data(), n, t->twd.data(), buf.data(), 1);
      EXPECT_TRUE(SameSplitBits(splitOf(rc), RunInPlace(k, *t, r, inv)))
          << "in place, order " << order << (inv ? " inverse" : " forward");
    }
  }
}

TORVEL_PATH_TEST(SplitRadix4, MatchesReference32f,
                 { CheckAccuracyOrders(TORVEL_SPLIT_32F(P, kLevel), 3, 12); })
TORVEL_PATH_TEST(SplitRadix4, MatchesReference64f,
                 { CheckAccuracyOrders(TORVEL_SPLIT_64F(P, kLevel), 3, 12); })
TORVEL_PATH_TEST(SlowSplitRadix4, MatchesReferenceLong32f,
                 { CheckAccuracyOrders(TORVEL_SPLIT_32F(P, kLevel), 13, 17); })
TORVEL_PATH_TEST(SlowSplitRadix4, MatchesReferenceLong64f,
                 { CheckAccuracyOrders(TORVEL_SPLIT_64F(P, kLevel), 13, 17); })

TORVEL_PATH_TEST(SplitRadix4, ImpulseIsExact, {
  CheckImpulse(TORVEL_SPLIT_32F(P, kLevel));
  CheckImpulse(TORVEL_SPLIT_64F(P, kLevel));
})

TORVEL_PATH_TEST(SplitRadix4, InverseIsConjugatedForward, {
  CheckInverseIsConjugatedForward(TORVEL_SPLIT_32F(P, kLevel));
  CheckInverseIsConjugatedForward(TORVEL_SPLIT_64F(P, kLevel));
})

TORVEL_PATH_TEST(SplitRadix4, PlacementsGiveTheSameBits, {
  CheckPlacements(TORVEL_SPLIT_32F(P, kLevel));
  CheckPlacements(TORVEL_SPLIT_64F(P, kLevel));
})

TORVEL_PATH_TEST(SplitRadix4, InterleavedKernelsGiveTheSameBits, {
  CheckAgainstInterleaved(TORVEL_SPLIT_32F(P, kLevel), 3, 12);
  CheckAgainstInterleaved(TORVEL_SPLIT_64F(P, kLevel), 3, 12);
})
TORVEL_PATH_TEST(SlowSplitRadix4, InterleavedKernelsGiveTheSameBitsLong, {
  CheckAgainstInterleaved(TORVEL_SPLIT_32F(P, kLevel), 13, 17);
  CheckAgainstInterleaved(TORVEL_SPLIT_64F(P, kLevel), 13, 17);
})

// Two paths' builds where their pass plans agree (first pass included): the same bits, the SSE3
// 64-bit copy of a final radix-8 pass through the buffer included. The orders where the plans
// agree are listed by hand as well where given, so a plan that drifts shows here.
template <typename R>
void CheckBuildsAgree(const SplitPath<R>& one, const SplitPath<R>& other,
                      const std::set<int>& expectedOrders) {
  std::set<int> agreeing;
  for (int order = 3; order <= 17; ++order) {
    const PassPlan a = one.plan(order), b = other.plan(order);
    const bool same = order == 3 || (a.firstBits == b.firstBits && a.passCount == b.passCount &&
                                     std::memcmp(a.passBits, b.passBits, size_t(a.passCount)) == 0);
    if (!same) continue;
    agreeing.insert(order);
    const int64_t n = int64_t(1) << order;
    const auto ta = TablesFor(one, order), tb = TablesFor(other, order);
    const SplitData<R> x = RandomSplit<R>(n, 91 + order);
    for (const bool inv : {false, true}) {
      EXPECT_TRUE(SameSplitBits(RunNorm(one, ta.get(), x, inv), RunNorm(other, tb.get(), x, inv)))
          << "Norm, order " << order;
      if (order >= one.minInPlaceOrder) {
        const SplitData<R> r = BitReversed(x);
        EXPECT_TRUE(SameSplitBits(RunInPlace(one, *ta, r, inv), RunInPlace(other, *tb, r, inv)))
            << "in place, order " << order;
      }
    }
  }
  if (!expectedOrders.empty()) {
    EXPECT_EQ(agreeing, expectedOrders);
  }
}

TEST(SlowSplitRadix4Builds, Sse3AndSsse3AgreeWhereTheirPlansDo) {
  if (!PathRunsHere(2)) GTEST_SKIP() << PathSkipReason(2);
  CheckBuildsAgree(TORVEL_SPLIT_32F(::torvel::m7, 1), TORVEL_SPLIT_32F(::torvel::u8, 2),
                   {3, 4, 5, 6, 11, 14, 16});
  CheckBuildsAgree(TORVEL_SPLIT_64F(::torvel::m7, 1), TORVEL_SPLIT_64F(::torvel::u8, 2), {});
}

// The SSE4.1 path runs the SSSE3 build's plans and operations: the same bits at every order.
TEST(SlowSplitRadix4Builds, Ssse3AndSse41AgreeEverywhere) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  const std::set<int> every = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  CheckBuildsAgree(TORVEL_SPLIT_32F(::torvel::u8, 2), TORVEL_SPLIT_32F(::torvel::y8, 3), every);
  CheckBuildsAgree(TORVEL_SPLIT_64F(::torvel::u8, 2), TORVEL_SPLIT_64F(::torvel::y8, 3), every);
}

}  // namespace
}  // namespace torvel::test
