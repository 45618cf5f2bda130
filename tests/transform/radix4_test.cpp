// Complex radix-4 kernels, complex float and complex double, on every path: bit for bit against a
// scalar model of their arithmetic (pass plan, twiddles, butterflies, the rotation constant one
// ulp off), against the long-double reference within the transform error bound, the in-place
// kernels as the Norm kernels on bit-reversed input, the quad and paired layouts, the work area
// and every alignment, the exact cases, and which paths must and must not give the same bits.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "transform/radix4_model.h"
#include "transform/table_model.h"

#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename C>
using Real = decltype(C{}.re);

// One path's kernels and table builders for one element type.
template <typename C>
struct Radix4Path {
  using R = Real<C>;
  int level;
  void (*fwdNorm)(const C*, C*, int64_t, const R*, const int*, void*);
  void (*invNorm)(const C*, C*, int64_t, const R*, const int*, void*);
  void (*fwd)(C*, int64_t, const R*, void*, int);
  void (*inv)(C*, int64_t, const R*, void*, int);
  R* (*initTwd)(int, const R*, int, R*);
  R* (*initBase)(int, R*);
  const R* fixedBase;
  void (*bitRev2)(const C*, C*, int, const int*);
  int* (*initBitRev)(int, int*);
};
#define TORVEL_RADIX4_PATH(ns, level, C, t, r, z)                                                \
  Radix4Path<C> {                                                                                \
    level, &ns::vyxs_cRadix4FwdNorm_##t, &ns::vyxs_cRadix4InvNorm_##t, &ns::vyxs_cRadix4Fwd_##t, \
        &ns::vyxs_cRadix4Inv_##t, &ns::vyxs_initTabTwd_L1_##r, &ns::vyxs_initTabTwdBase_##r,     \
        ns::fft_fix_twiddle_table_##r, &ns::vyxs_BitRev2_##z, &ns::vyxs_initTabBitRevNorm        \
  }
#define TORVEL_RADIX4_32FC(ns, level) TORVEL_RADIX4_PATH(ns, level, complex32f, 32fc, 32f, C)
#define TORVEL_RADIX4_64FC(ns, level) TORVEL_RADIX4_PATH(ns, level, complex64f, 64fc, 64f, Z)

// The tables a transform record of this order would hold: the base sine table (the fixed one up
// to order 10), the bit-reversal index table and the path's stage twiddle table.
template <typename C>
struct Tables {
  using R = Real<C>;
  Tables(const Radix4Path<C>& path, int order)
      : order(order),
        n(int64_t(1) << order),
        bitRev(size_t(n / 4 + 8), -1),
        base(size_t(n / 4 + 8)),
        twd(size_t(2 * n + 8)) {
    baseTable = path.fixedBase;
    if (order > 10) {
      path.initBase(order, base.data());
      baseTable = base.data();
      baseOrder = order;
    }
    path.initBitRev(order, bitRev.data());
    path.initTwd(order, baseTable, baseOrder, twd.data());
  }

  int order;
  int64_t n;
  std::vector<int> bitRev;
  Guarded<R> base, twd;
  const R* baseTable = nullptr;
  int baseOrder = 10;
};

// The kernels' results through the scalar model.
template <typename C>
std::vector<C> Model(const Radix4Path<C>& path, const Tables<C>& t, const std::vector<C>& x,
                     bool inv) {
  using R = Real<C>;
  constexpr bool kDouble = sizeof(R) == 8;
  ListedPlan plan{};
  if (t.order >= 4)
    plan =
        kDouble ? ListedPlan64f(t.order, path.level == 1) : ListedPlan32f(t.order, path.level == 1);
  return model::Narrow<C>(
      radix4_model::Transform(model::Widen(x), inv, &plan, t.baseTable, t.baseOrder, kDouble));
}

bool Touched(const unsigned char* p, size_t bytes, unsigned char pattern) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != pattern) return true;
  return false;
}

// Where a Norm call reads and writes: offsets from a 64-byte boundary, and dst = src.
struct Placement {
  size_t srcOffset = 0, dstOffset = 0;
  bool sameBuffer = false;
};
std::string Describe(const Placement& p) {
  if (p.sameBuffer) return "in place at offset " + std::to_string(p.srcOffset);
  return "src offset " + std::to_string(p.srcOffset) + ", dst offset " +
         std::to_string(p.dstOffset);
}

template <typename C>
struct Result {
  std::vector<C> out;
  bool bufTouched = false;
};

// One Norm call on guarded buffers; fails the test if anything outside dst and buf was written
// or if an out-of-place call wrote its source.
template <typename C>
Result<C> RunNorm(const Radix4Path<C>& path, const Tables<C>& t, const std::vector<C>& x, bool inv,
                  const Placement& place = {}) {
  const size_t n = x.size();
  Guarded<C> src(n, place.srcOffset), dst(n, place.dstOffset), buf(n);
  std::memcpy(src.data(), x.data(), n * sizeof(C));
  C* d = place.sameBuffer ? src.data() : dst.data();
  (inv ? path.invNorm : path.fwdNorm)(src.data(), d, int64_t(n), t.twd.data(), t.bitRev.data(),
                                      buf.data());
  EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact() && buf.GuardsIntact()) << Describe(place);
  if (!place.sameBuffer) {
    EXPECT_TRUE(SameComplexBits(x.data(), src.data(), n)) << "source written, " << Describe(place);
  }
  Result<C> r{std::vector<C>(d, d + n), false};
  r.bufTouched =
      Touched(reinterpret_cast<const unsigned char*>(buf.data()), n * sizeof(C), buf.kPattern);
  return r;
}

// One in-place call on data (already in bit-reversed order) at the given offset.
template <typename C>
Result<C> RunInPlace(const Radix4Path<C>& path, const Tables<C>& t, const std::vector<C>& data,
                     bool inv, int interleave, size_t offset = 0) {
  const size_t n = data.size();
  Guarded<C> d(n, offset), buf(n);
  std::memcpy(d.data(), data.data(), n * sizeof(C));
  (inv ? path.inv : path.fwd)(d.data(), int64_t(n), t.twd.data(), buf.data(), interleave);
  EXPECT_TRUE(d.GuardsIntact() && buf.GuardsIntact()) << "offset " << offset;
  Result<C> r{std::vector<C>(d.data(), d.data() + n), false};
  r.bufTouched =
      Touched(reinterpret_cast<const unsigned char*>(buf.data()), n * sizeof(C), buf.kPattern);
  return r;
}

// x in bit-reversed order, by the definition of the reversal.
template <typename C>
std::vector<C> BitReversed(const std::vector<C>& x) {
  const int bits = std::countr_zero(x.size());
  std::vector<C> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[Rev(uint32_t(i), bits)] = x[i];
  return y;
}

// The interleaved elements of a result left in blocks of `lanes` elements (quad: 4, paired: 2),
// each block its real parts then its imaginary parts.
template <typename C>
std::vector<C> FromBlocks(const std::vector<C>& raw, size_t lanes) {
  using R = Real<C>;
  const R* p = &raw[0].re;
  std::vector<C> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t block = i / lanes, lane = i % lanes;
    out[i] = C{p[2 * lanes * block + lane], p[2 * lanes * block + lanes + lane]};
  }
  return out;
}

// ---- The error bound ----

// Relative RMS error bound c * L * eps / (1 - c * L * eps), L = log2 n. Per radix-2 level the
// computed transform's error is eta = mu + gamma_4 * (sqrt(2) + mu) (Higham, Accuracy and
// Stability of Numerical Algorithms, Thm 24.2), mu the twiddles' error: the rotation constant
// sits one ulp off the nearest value (1.13u as a complex twiddle in float, 0.8u in double), the
// table twiddles are rounded sines (within 1.5u each part, the 64-bit fixed table's moved entries
// included), so mu <= 2.5u and eta <= 2.5u + 4u * 1.4143 = 8.2u, c = 4.1 (u = eps/2). Radix-4
// and radix-8 steps only drop roundings (exact products by i). The maximum error follows:
// max |e_k| <= ||e||_2 and ||y||_2 <= sqrt(n) max |y_k|.
constexpr long double kRadix4C = 4.1L;

template <typename R>
::testing::AssertionResult WithinRadix4Bound(const FftError& e, int64_t n) {
  const long double eps = std::numeric_limits<R>::epsilon();
  const long double level = kRadix4C * std::log2(static_cast<long double>(n)) * eps;
  const long double rms = level / (1 - level);
  const long double max = rms * std::sqrt(static_cast<long double>(n));
  if (e.relRms <= rms && e.relMax <= max) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "relative RMS error " << double(e.relRms) << " (bound " << double(rms)
         << "), relative max error " << double(e.relMax) << " (bound " << double(max) << ")";
}

// ---- Norm kernels: model and reference ----

template <typename C>
void CheckNormAgainstModelAndReference(const Radix4Path<C>& path, int firstOrder, int lastOrder) {
  using R = Real<C>;
  for (int order = firstOrder; order <= lastOrder; ++order) {
    const Tables<C> t(path, order);
    for (bool inv : {false, true}) {
      SCOPED_TRACE(std::string(inv ? "inverse, " : "forward, ") + std::to_string(t.n) + " points");
      for (uint64_t seed = 0; seed < 2; ++seed) {
        const std::vector<C> x = RandomComplex<C>(size_t(t.n), 1000 * order + seed);
        const Result<C> got = RunNorm(path, t, x, inv);
        EXPECT_FALSE(got.bufTouched) << "the destination is the work area";
        const std::vector<C> model = Model(path, t, x, inv);
        EXPECT_TRUE(SameComplexBits(model.data(), got.out.data(), x.size()));
        const std::vector<ComplexL> want =
            ReferenceFft(ToLong(x.data(), x.size()), inv ? kInverse : kForward);
        EXPECT_TRUE(
            WithinRadix4Bound<R>(CompareSpectra(want, ToLong(got.out.data(), x.size())), t.n));
      }
    }
  }
}

TORVEL_PATH_TEST(FftRadix4, NormFollowsTheModelAndMatchesTheReference, {
  CheckNormAgainstModelAndReference(TORVEL_RADIX4_32FC(P, kLevel), 3, 12);
  CheckNormAgainstModelAndReference(TORVEL_RADIX4_64FC(P, kLevel), 3, 12);
})

TORVEL_PATH_TEST(FftRadix4, SlowNormFollowsTheModelAndMatchesTheReferenceToOrder17, {
  CheckNormAgainstModelAndReference(TORVEL_RADIX4_32FC(P, kLevel), 13, 17);
  CheckNormAgainstModelAndReference(TORVEL_RADIX4_64FC(P, kLevel), 13, 17);
})

// Every product and sum is rounded on its own in the caller's rounding mode: the model holds in
// the directed modes too (tables and inputs made in round to nearest, as a caller would).
template <typename C>
void CheckDirectedRounding(const Radix4Path<C>& path, int firstOrder, int lastOrder) {
  for (int order = firstOrder; order <= lastOrder; ++order) {
    const Tables<C> t(path, order);
    const std::vector<C> x = RandomComplex<C>(size_t(t.n), 500 + order);
    for (uint32_t mode :
         {kMxcsrDefault | 0x2000u, kMxcsrDefault | 0x4000u, kMxcsrDefault | 0x6000u})
      for (bool inv : {false, true}) {
        std::vector<C> got, model;
        {
          const ScopedMxcsr rounding(mode);
          got = RunNorm(path, t, x, inv).out;
          model = Model(path, t, x, inv);
        }
        EXPECT_TRUE(SameComplexBits(model.data(), got.data(), x.size()))
            << t.n << " points, MXCSR " << std::hex << mode << (inv ? ", inverse" : ", forward");
      }
  }
}

TORVEL_PATH_TEST(FftRadix4, FollowsTheModelInTheDirectedRoundingModes, {
  CheckDirectedRounding(TORVEL_RADIX4_32FC(P, kLevel), 3, 10);
  CheckDirectedRounding(TORVEL_RADIX4_64FC(P, kLevel), 3, 10);
})

// ---- In-place kernels: the Norm kernels on bit-reversed input, and the block layouts ----

// The in-place kernel on the tables' bit-reversal permutation of x gives the Norm kernel's bits
// (interleave 1), and the same values left in blocks (interleave 0), at either alignment; an
// aligned call leaves buf alone.
template <typename C>
void CheckInPlace(const Radix4Path<C>& path, int firstOrder, int lastOrder) {
  constexpr size_t kLanesOf = sizeof(Real<C>) == 4 ? 4 : 2;
  for (int order = firstOrder; order <= lastOrder; ++order) {
    const Tables<C> t(path, order);
    const size_t n = size_t(t.n);
    const std::vector<C> x = RandomComplex<C>(n, 77 * order);
    std::vector<C> reversed(n);
    path.bitRev2(x.data(), reversed.data(), int(n), t.bitRev.data());
    ASSERT_TRUE(SameComplexBits(BitReversed(x).data(), reversed.data(), n));
    for (bool inv : {false, true}) {
      SCOPED_TRACE(std::string(inv ? "inverse, " : "forward, ") + std::to_string(n) + " points");
      const std::vector<C> norm = RunNorm(path, t, x, inv).out;
      for (size_t offset : {size_t(0), size_t(8)}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const Result<C> interleaved = RunInPlace(path, t, reversed, inv, 1, offset);
        EXPECT_TRUE(SameComplexBits(norm.data(), interleaved.out.data(), n));
        const Result<C> blocks = RunInPlace(path, t, reversed, inv, 0, offset);
        EXPECT_TRUE(SameComplexBits(norm.data(), FromBlocks(blocks.out, kLanesOf).data(), n));
        if (offset == 0) {
          EXPECT_FALSE(interleaved.bufTouched || blocks.bufTouched);
        }
      }
      // Any interleave other than 1 means the block layout.
      EXPECT_TRUE(SameComplexBits(RunInPlace(path, t, reversed, inv, 0).out.data(),
                                  RunInPlace(path, t, reversed, inv, 7).out.data(), n));
    }
  }
}

// The complex float in-place kernels are called from 64 points on; 16 and 32 points work too and
// stay within the n elements.
TORVEL_PATH_TEST(FftRadix4, InPlaceIsTheNormKernelOnBitReversedInput, {
  CheckInPlace(TORVEL_RADIX4_32FC(P, kLevel), 4, 12);
  CheckInPlace(TORVEL_RADIX4_64FC(P, kLevel), 4, 12);
})

TORVEL_PATH_TEST(FftRadix4, SlowInPlaceIsTheNormKernelOnBitReversedInputToOrder17, {
  CheckInPlace(TORVEL_RADIX4_32FC(P, kLevel), 13, 17);
  CheckInPlace(TORVEL_RADIX4_64FC(P, kLevel), 13, 17);
})

// The smallest block layouts element by element: complex float n = 64 starts with re X0 .. re X3,
// im X0 .. im X3; complex double n = 16 with re X0, re X1, im X0, im X1.
template <typename C>
void CheckFirstBlock(const Radix4Path<C>& path, int order, size_t lanes) {
  const Tables<C> t(path, order);
  const std::vector<C> x = RandomComplex<C>(size_t(t.n), 5);
  const std::vector<C> want = RunNorm(path, t, x, false).out;
  const std::vector<C> blocks = RunInPlace(path, t, BitReversed(x), false, 0).out;
  const Real<C>* p = &blocks[0].re;
  for (size_t k = 0; k < lanes; ++k) {
    EXPECT_EQ(BitsOf(p[k]), BitsOf(want[k].re)) << "re X" << k;
    EXPECT_EQ(BitsOf(p[lanes + k]), BitsOf(want[k].im)) << "im X" << k;
  }
}

TORVEL_PATH_TEST(FftRadix4, FirstBlockOfTheQuadAndPairedLayouts, {
  CheckFirstBlock(TORVEL_RADIX4_32FC(P, kLevel), 6, 4);
  CheckFirstBlock(TORVEL_RADIX4_64FC(P, kLevel), 4, 2);
})

// ---- Work area and alignment ----

// Every placement of src and dst gives the bits of the aligned out-of-place call; buf is left
// alone exactly where the destination can be the work area (16-byte aligned and not the source).
template <typename C>
void CheckPlacements(const Radix4Path<C>& path, std::initializer_list<int> orders) {
  const Placement placements[] = {{0, 8, false},  {8, 0, false}, {8, 8, false},
                                  {8, 24, false}, {0, 0, true},  {8, 8, true}};
  for (int order : orders) {
    const Tables<C> t(path, order);
    const std::vector<C> x = RandomComplex<C>(size_t(t.n), 31 * order);
    for (bool inv : {false, true}) {
      SCOPED_TRACE(std::string(inv ? "inverse, " : "forward, ") + std::to_string(t.n) + " points");
      const std::vector<C> want = RunNorm(path, t, x, inv).out;
      for (const Placement& place : placements) {
        const Result<C> got = RunNorm(path, t, x, inv, place);
        EXPECT_TRUE(SameComplexBits(want.data(), got.out.data(), x.size())) << Describe(place);
        const bool dstIsWork = !place.sameBuffer && place.dstOffset % 16 == 0;
        if (dstIsWork || t.n == 8) {
          EXPECT_FALSE(got.bufTouched) << Describe(place);
        }
      }
    }
  }
}

TORVEL_PATH_TEST(FftRadix4, EveryPlacementGivesTheSameBits, {
  CheckPlacements(TORVEL_RADIX4_32FC(P, kLevel), {3, 4, 5, 6, 7, 10, 11});
  CheckPlacements(TORVEL_RADIX4_64FC(P, kLevel), {3, 4, 5, 6, 7, 9, 10});
})

// n = 8 reads neither table nor buf: all three may be null.
template <typename C>
void CheckEightPoints(const Radix4Path<C>& path) {
  const Tables<C> t(path, 3);
  const std::vector<C> x = RandomComplex<C>(8, 8);
  for (bool inv : {false, true}) {
    std::vector<C> got(8);
    (inv ? path.invNorm : path.fwdNorm)(x.data(), got.data(), 8, nullptr, nullptr, nullptr);
    EXPECT_TRUE(SameComplexBits(Model(path, t, x, inv).data(), got.data(), 8));
  }
}

TORVEL_PATH_TEST(FftRadix4, EightPointsNeedNoTables, {
  CheckEightPoints(TORVEL_RADIX4_32FC(P, kLevel));
  CheckEightPoints(TORVEL_RADIX4_64FC(P, kLevel));
})

// ---- Exact cases and symmetries ----

// An impulse at 0 gives 1 in every bin, one at n/2 gives (-1)^k, all ones give n at bin 0 and 0
// elsewhere, exactly, in both directions, from the Norm and the in-place kernels.
template <typename C>
void CheckExactCases(const Radix4Path<C>& path, int firstOrder, int lastOrder) {
  using R = Real<C>;
  for (int order = firstOrder; order <= lastOrder; ++order) {
    const Tables<C> t(path, order);
    const size_t n = size_t(t.n);
    std::vector<C> first(n, C{0, 0}), middle(n, C{0, 0}), ones(n, C{1, 1});
    first[0] = C{1, 0};
    middle[n / 2] = C{1, 0};
    const auto expectExact = [&](const std::vector<C>& got, auto want, const char* what) {
      for (size_t k = 0; k < n; ++k) {
        const C w = want(k);
        ASSERT_TRUE(got[k].re == w.re && got[k].im == w.im)
            << what << ", " << n << " points, bin " << k << ": " << got[k].re << " + " << got[k].im
            << "i";
      }
    };
    for (bool inv : {false, true}) {
      const auto unit = [](size_t) { return C{1, 0}; };
      const auto alternating = [](size_t k) { return C{k % 2 ? R(-1) : R(1), 0}; };
      const auto sum = [n](size_t k) { return k == 0 ? C{R(n), R(n)} : C{0, 0}; };
      expectExact(RunNorm(path, t, first, inv).out, unit, "impulse at 0");
      expectExact(RunNorm(path, t, middle, inv).out, alternating, "impulse at n/2");
      expectExact(RunNorm(path, t, ones, inv).out, sum, "all ones");
      if (n >= 16) {
        expectExact(RunInPlace(path, t, BitReversed(first), inv, 1).out, unit, "in place, 0");
        expectExact(RunInPlace(path, t, BitReversed(middle), inv, 1).out, alternating,
                    "in place, n/2");
        expectExact(RunInPlace(path, t, ones, inv, 1).out, sum, "in place, all ones");
      }
    }
  }
}

TORVEL_PATH_TEST(FftRadix4, ImpulsesAndOnesAreExact, {
  CheckExactCases(TORVEL_RADIX4_32FC(P, kLevel), 3, 12);
  CheckExactCases(TORVEL_RADIX4_64FC(P, kLevel), 3, 12);
})

// In round to nearest the inverse of x is, bit for bit, the conjugate of the forward transform of
// the conjugate of x (the inverse kernels are the forward ones with the conjugated rotations);
// and forward then inverse gives n times x within twice the bound.
template <typename C>
void CheckConjugationAndRoundTrip(const Radix4Path<C>& path, int firstOrder, int lastOrder) {
  using R = Real<C>;
  for (int order = firstOrder; order <= lastOrder; ++order) {
    const Tables<C> t(path, order);
    const size_t n = size_t(t.n);
    SCOPED_TRACE(std::to_string(n) + " points");
    const std::vector<C> x = RandomComplex<C>(n, 3 * order + 1);
    std::vector<C> conj = x;
    for (C& v : conj) v.im = -v.im;
    std::vector<C> viaForward = RunNorm(path, t, conj, false).out;
    for (C& v : viaForward) v.im = -v.im;
    EXPECT_TRUE(SameComplexBits(viaForward.data(), RunNorm(path, t, x, true).out.data(), n));

    const std::vector<C> back = RunNorm(path, t, RunNorm(path, t, x, false).out, true).out;
    std::vector<ComplexL> want = ToLong(x.data(), n);
    for (ComplexL& v : want) v = {v.re * n, v.im * n};
    FftError e = CompareSpectra(want, ToLong(back.data(), n));
    e.relRms /= 2;
    e.relMax /= 2;
    EXPECT_TRUE(WithinRadix4Bound<R>(e, t.n));
  }
}

TORVEL_PATH_TEST(FftRadix4, InverseIsTheConjugatedForwardAndRoundTrips, {
  CheckConjugationAndRoundTrip(TORVEL_RADIX4_32FC(P, kLevel), 3, 12);
  CheckConjugationAndRoundTrip(TORVEL_RADIX4_64FC(P, kLevel), 3, 12);
})

// ---- Which paths give the same bits ----

// Every kernel's results on two paths, all at once: Norm forward and inverse, in place forward
// and inverse with either layout.
template <typename C>
bool SameOnBothPaths(const Radix4Path<C>& a, const Radix4Path<C>& b, int order, uint64_t seed) {
  const Tables<C> ta(a, order), tb(b, order);
  const std::vector<C> x = RandomComplex<C>(size_t(ta.n), seed);
  const size_t n = x.size();
  bool same = true;
  for (bool inv : {false, true}) {
    same &= bool(
        SameComplexBits(RunNorm(a, ta, x, inv).out.data(), RunNorm(b, tb, x, inv).out.data(), n));
    if (n < 16) continue;
    for (int interleave : {0, 1})
      same &= bool(SameComplexBits(RunInPlace(a, ta, x, inv, interleave).out.data(),
                                   RunInPlace(b, tb, x, inv, interleave).out.data(), n));
  }
  return same;
}

// The SSE4.1 path runs the SSSE3 kernels: the same bits at every order.
TEST(FftRadix4Paths, Sse41GivesTheBitsOfSsse3) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  for (int order = 3; order <= 17; ++order) {
    SCOPED_TRACE(order);
    EXPECT_TRUE(SameOnBothPaths(TORVEL_RADIX4_32FC(u8, 2), TORVEL_RADIX4_32FC(y8, 3), order, 9));
    EXPECT_TRUE(SameOnBothPaths(TORVEL_RADIX4_64FC(u8, 2), TORVEL_RADIX4_64FC(y8, 3), order, 9));
  }
}

// The SSE3 and SSSE3 kernels agree bit for bit where their plans agree (complex float 8, 16, 32,
// 64, 2^11, 2^14, 2^16 points; complex double 8, 16, 2^9, 2^12, 2^15) and differ in the last bits
// at the other orders.
TEST(FftRadix4Paths, Sse3AndSsse3AgreeExactlyWhereTheirPlansAgree) {
  if (!PathRunsHere(2)) GTEST_SKIP() << PathSkipReason(2);
  for (int order = 3; order <= 17; ++order) {
    SCOPED_TRACE(order);
    const bool same32 = order <= 6 || order == 11 || order == 14 || order == 16;
    const bool same64 = order <= 4 || order == 9 || order == 12 || order == 15;
    EXPECT_EQ(SameOnBothPaths(TORVEL_RADIX4_32FC(m7, 1), TORVEL_RADIX4_32FC(u8, 2), order, 4),
              same32);
    EXPECT_EQ(SameOnBothPaths(TORVEL_RADIX4_64FC(m7, 1), TORVEL_RADIX4_64FC(u8, 2), order, 4),
              same64);
  }
}

}  // namespace
}  // namespace torvel::test
