// Straight-line complex transforms of 1 to 32 points, complex float and complex double, through
// their per-order tables on every path: against the long-double reference within the transform
// error bound, bit for bit against a scalar model of their fixed arithmetic (and so the same bits
// on every path), the place of the scaling, in place and at every alignment, and the exact
// cases (impulses, 1 and 2 points, the 8-point inverse as the reversed forward).
#include <cmath>
#include <vector>

#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "transform/small_fft_model.h"

#define TORVEL_PATH_DECLS "path/transform/kernels/small_complex.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The four tables of one element type on one path.
template <typename C>
struct ComplexTables {
  using R = decltype(C{}.re);
  using Plain = void (*)(const C*, C*);
  using Scaled = void (*)(const C*, C*, R);
  const Plain* fwd;
  const Scaled* fwdScale;
  const Plain* inv;
  const Scaled* invScale;
};
#define TORVEL_COMPLEX_TABLES(P, C, t)                                                  \
  ComplexTables<C> {                                                                    \
    P::tbl_cFFTfwd_small_##t, P::tbl_cFFTfwd_small_scale_##t, P::tbl_cFFTinv_small_##t, \
        P::tbl_cFFTinv_small_scale_##t                                                  \
  }
#define TORVEL_TABLES_32FC(P) TORVEL_COMPLEX_TABLES(P, complex32f, 32fc)
#define TORVEL_TABLES_64FC(P) TORVEL_COMPLEX_TABLES(P, complex64f, 64fc)

// One call: direction, and a scale for the scaled kernel (nullptr: the plain one).
template <typename C>
struct Call {
  const ComplexTables<C>& tables;
  int order;
  bool inv;
  const decltype(C{}.re) * scale;

  void operator()(const C* src, C* dst) const {
    if (scale)
      (inv ? tables.invScale : tables.fwdScale)[order](src, dst, *scale);
    else
      (inv ? tables.inv : tables.fwd)[order](src, dst);
  }
  // Out of place into a guarded buffer; fails the test if anything outside dst was written.
  std::vector<C> Run(const std::vector<C>& x) const {
    Guarded<C> src(x.size()), dst(x.size());
    for (size_t i = 0; i < x.size(); ++i) src[i] = x[i];
    (*this)(src.data(), dst.data());
    EXPECT_TRUE(dst.GuardsIntact() && src.GuardsIntact()) << "order " << order;
    return std::vector<C>(dst.data(), dst.data() + x.size());
  }
};

template <typename C>
std::string Describe(const Call<C>& c) {
  std::string s = (c.inv ? "inverse " : "forward ") + std::to_string(1 << c.order) + " points";
  if (c.scale) s += " scaled by " + std::to_string(double(*c.scale));
  return s;
}

// Random values of moderate and of widely spread magnitudes (finite, no zeros forced).
template <typename C>
std::vector<C> TestInput(int n, uint64_t seed) {
  if (seed % 2 == 0) return RandomComplex<C>(size_t(n), seed);
  using R = decltype(C{}.re);
  ValueSource<R> source(seed, /*specials=*/false);
  std::vector<C> x(n);
  for (C& v : x) v = C{R(source.Next() * R(1e-6)), R(source.Next() * R(1e-6))};
  return x;
}

template <typename C>
std::vector<decltype(C{}.re)> Scales(int n) {
  using R = decltype(C{}.re);
  return {R(1) / R(n), R(0.3), R(1) / std::sqrt(R(n)), R(1)};
}

// ---- against the reference ----

template <typename C>
void CheckAgainstReference(const ComplexTables<C>& t) {
  using R = decltype(C{}.re);
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true})
      for (int variant = -1; variant < 4; ++variant) {
        const R s = variant < 0 ? R(1) : Scales<C>(n)[variant];
        const Call<C> call{t, order, inv, variant < 0 ? nullptr : &s};
        SCOPED_TRACE(Describe(call));
        for (uint64_t seed = 0; seed < 3; ++seed) {
          const std::vector<C> x = RandomComplex<C>(size_t(n), 100 * order + seed);
          std::vector<ComplexL> want =
              ReferenceDft(ToLong(x.data(), x.size()), inv ? kInverse : kForward);
          for (ComplexL& v : want) v = {v.re * s, v.im * s};
          const std::vector<C> got = call.Run(x);
          // A scaled kernel adds one rounding per output, the 16-point float ones one more per
          // partial sum they scale before the last butterfly.
          const int extra = variant < 0 ? 0 : 2;
          EXPECT_TRUE(
              WithinFftBound<R>(CompareSpectra(want, ToLong(got.data(), got.size())), n, extra));
        }
      }
  }
}

TORVEL_PATH_TEST(FftSmallComplex, MatchesTheReferenceWithinTheErrorBound, {
  CheckAgainstReference(TORVEL_TABLES_32FC(P));
  CheckAgainstReference(TORVEL_TABLES_64FC(P));
})

// ---- the fixed arithmetic, bit for bit ----

template <typename C>
void CheckAgainstModel(const ComplexTables<C>& t) {
  using R = decltype(C{}.re);
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true})
      for (int variant = -1; variant < 4; ++variant) {
        const R s = variant < 0 ? R(1) : Scales<C>(n)[variant];
        const Call<C> call{t, order, inv, variant < 0 ? nullptr : &s};
        SCOPED_TRACE(Describe(call));
        for (uint64_t seed = 0; seed < 6; ++seed) {
          const std::vector<C> x = TestInput<C>(n, 7 * order + seed);
          const std::vector<C> got = call.Run(x);
          const std::vector<C> want = model::ComplexKernel(x, inv, variant < 0 ? nullptr : &s);
          EXPECT_TRUE(SameComplexBits(want.data(), got.data(), size_t(n))) << "seed " << seed;
        }
      }
  }
}

TORVEL_PATH_TEST(FftSmallComplex, FollowsTheFixedArithmeticBitForBit, {
  CheckAgainstModel(TORVEL_TABLES_32FC(P));
  CheckAgainstModel(TORVEL_TABLES_64FC(P));
})

// The same kernels give the same bits on every path: compared with the SSE3 path directly, besides
// each path's comparison with the model.
template <typename C>
void CheckSameAsFirstPath(const ComplexTables<C>& t, const ComplexTables<C>& first) {
  using R = decltype(C{}.re);
  for (int order = 0; order <= 5; ++order)
    for (bool inv : {false, true})
      for (bool scaled : {false, true}) {
        const R s = R(0.3);
        const Call<C> call{t, order, inv, scaled ? &s : nullptr};
        const Call<C> reference{first, order, inv, scaled ? &s : nullptr};
        SCOPED_TRACE(Describe(call));
        for (uint64_t seed = 0; seed < 4; ++seed) {
          const std::vector<C> x = TestInput<C>(1 << order, 31 * seed + order);
          const std::vector<C> want = reference.Run(x), got = call.Run(x);
          EXPECT_TRUE(SameComplexBits(want.data(), got.data(), want.size()));
        }
      }
}

TORVEL_PATH_TEST(FftSmallComplex, SameBitsAsTheSse3Path, {
  CheckSameAsFirstPath(TORVEL_TABLES_32FC(P), TORVEL_TABLES_32FC(m7));
  CheckSameAsFirstPath(TORVEL_TABLES_64FC(P), TORVEL_TABLES_64FC(m7));
})

// ---- the place of the scaling ----

// A scaled kernel equals the plain result times the scale, rounded once more, except the 16-point
// float kernels, which scale the partial sums of their last butterflies: for those some input
// must show a different last bit.
template <typename C>
void CheckScalingPlace(const ComplexTables<C>& t, bool floats) {
  using R = decltype(C{}.re);
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true}) {
      const bool scaledInside = floats && n == 16;
      int differing = 0;
      for (R s : {R(0.3), R(1) / std::sqrt(R(n)), R(1.7)}) {
        const Call<C> plain{t, order, inv, nullptr}, scaled{t, order, inv, &s};
        SCOPED_TRACE(Describe(scaled));
        for (uint64_t seed = 0; seed < 8; ++seed) {
          const std::vector<C> x = TestInput<C>(n, 13 * seed + order);
          std::vector<C> want = plain.Run(x);
          for (C& v : want) v = C{v.re * s, v.im * s};
          const std::vector<C> got = scaled.Run(x);
          const bool same = SameComplexBits(want.data(), got.data(), size_t(n));
          if (!scaledInside) {
            EXPECT_TRUE(same) << "seed " << seed;
          }
          differing += !same;
        }
      }
      if (scaledInside) {
        EXPECT_GT(differing, 0) << (inv ? "inverse" : "forward") << " 16 points";
      }
    }
  }
}

TORVEL_PATH_TEST(FftSmallComplex, ScalesLastExceptInsideTheSixteenPointFloatKernels, {
  CheckScalingPlace(TORVEL_TABLES_32FC(P), true);
  CheckScalingPlace(TORVEL_TABLES_64FC(P), false);
})

// ---- in place and alignment ----

template <typename C>
void CheckPlacement(const ComplexTables<C>& t, std::initializer_list<size_t> offsets) {
  using R = decltype(C{}.re);
  const R s = R(0.3);
  for (int order = 0; order <= 5; ++order)
    for (bool inv : {false, true})
      for (bool scaled : {false, true}) {
        const int n = 1 << order;
        const Call<C> call{t, order, inv, scaled ? &s : nullptr};
        SCOPED_TRACE(Describe(call));
        const std::vector<C> x = TestInput<C>(n, 5 + order);
        const std::vector<C> want = call.Run(x);
        for (size_t os : offsets)
          for (size_t od : offsets) {
            Guarded<C> src(size_t(n), os), dst(size_t(n), od);
            for (int i = 0; i < n; ++i) std::memcpy(&src[i], &x[i], sizeof(C));
            call(src.data(), dst.data());
            EXPECT_TRUE(SameComplexBits(want.data(), dst.data(), size_t(n)))
                << "offsets " << os << "/" << od;
            EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact());
          }
        for (size_t o : offsets) {
          Guarded<C> data(size_t(n), o);
          for (int i = 0; i < n; ++i) std::memcpy(&data[i], &x[i], sizeof(C));
          call(data.data(), data.data());
          EXPECT_TRUE(SameComplexBits(want.data(), data.data(), size_t(n))) << "in place at " << o;
          EXPECT_TRUE(data.GuardsIntact());
        }
      }
}

TORVEL_PATH_TEST(FftSmallComplex, InPlaceAndAtEveryAlignmentGiveTheSameBits, {
  CheckPlacement(TORVEL_TABLES_32FC(P), {0, 4, 8, 12});
  CheckPlacement(TORVEL_TABLES_64FC(P), {0, 8});
})

// ---- exact cases ----

// An impulse at 0 gives 1 in every bin (the scale in the scaled kernels); an impulse at 1 gives
// the twiddles exp(-+2*pi*i*k/N), exactly up to 4 points and to the constants' rounding above.
template <typename C>
void CheckImpulses(const ComplexTables<C>& t) {
  using R = decltype(C{}.re);
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true}) {
      for (R s : {R(1), R(0.3)}) {
        const Call<C> call{t, order, inv, s == R(1) ? nullptr : &s};
        SCOPED_TRACE(Describe(call));
        const std::vector<C> x = FromLong<C>(Impulse(size_t(n), 0));
        for (const C& v : call.Run(x)) {
          EXPECT_EQ(v.re, s);
          EXPECT_EQ(v.im, R(0));
        }
      }
      if (n == 1) continue;
      const Call<C> call{t, order, inv, nullptr};
      const std::vector<C> got = call.Run(FromLong<C>(Impulse(size_t(n), 1)));
      const std::vector<ComplexL> want = ImpulseSpectrum(size_t(n), 1, inv ? kInverse : kForward);
      const long double tol = n <= 4 ? 0 : std::numeric_limits<R>::epsilon();
      for (int k = 0; k < n; ++k) {
        EXPECT_LE(std::fabs(got[k].re - want[k].re), tol) << "bin " << k << " of " << n;
        EXPECT_LE(std::fabs(got[k].im - want[k].im), tol) << "bin " << k << " of " << n;
      }
    }
  }
}

TORVEL_PATH_TEST(FftSmallComplex, ImpulsesGiveOnesAndTwiddles, {
  CheckImpulses(TORVEL_TABLES_32FC(P));
  CheckImpulses(TORVEL_TABLES_64FC(P));
})

// One point copies the element bit for bit (a NaN payload, a negative zero); two points are their
// own inverse up to the factor 2.
template <typename C>
void CheckOneAndTwoPoints(const ComplexTables<C>& t) {
  using R = decltype(C{}.re);
  // A signalling NaN with a payload in the real part and a negative zero in the imaginary one.
  C odd[1];
  if constexpr (sizeof(R) == 4)
    odd[0].re = FloatFromBits(0x7F812345u);
  else
    odd[0].re = DoubleFromBits(0x7FF0000000012345ull);
  odd[0].im = -R(0);
  for (auto* table : {t.fwd, t.inv}) {
    C out[1];
    table[0](odd, out);
    EXPECT_TRUE(SameComplexBits(odd, out, 1));
  }
  const C x[1] = {{R(3), R(-5)}};
  C y[1];
  t.fwdScale[0](x, y, R(0.25));
  EXPECT_EQ(y[0].re, R(0.75));
  EXPECT_EQ(y[0].im, R(-1.25));

  const std::vector<C> two = {{R(1.5), R(-2)}, {R(4), R(0.25)}};
  std::vector<C> back(2);
  const std::vector<C> f = Call<C>{t, 1, false, nullptr}.Run(two);
  EXPECT_EQ(t.fwd[1], t.inv[1]);
  EXPECT_EQ(t.fwdScale[1], t.invScale[1]);
  t.inv[1](f.data(), back.data());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].re, 2 * two[i].re);
    EXPECT_EQ(back[i].im, 2 * two[i].im);
  }
}

TORVEL_PATH_TEST(FftSmallComplex, OnePointCopiesBitsAndTwoPointsAreTheirOwnInverse, {
  CheckOneAndTwoPoints(TORVEL_TABLES_32FC(P));
  CheckOneAndTwoPoints(TORVEL_TABLES_64FC(P));
})

// The inverse kernels that are the forward computation stored at (N - k) mod N: the 8-point ones
// of both types and the 16-point complex double ones.
template <typename C>
void CheckReversedForward(const ComplexTables<C>& t, int order) {
  using R = decltype(C{}.re);
  const int n = 1 << order;
  for (bool scaled : {false, true}) {
    const R s = R(0.3);
    const Call<C> fwd{t, order, false, scaled ? &s : nullptr},
        inv{t, order, true, scaled ? &s : nullptr};
    for (uint64_t seed = 0; seed < 4; ++seed) {
      const std::vector<C> x = TestInput<C>(n, seed + 40);
      const std::vector<C> f = fwd.Run(x), i = inv.Run(x);
      for (int k = 0; k < n; ++k)
        EXPECT_TRUE(SameComplexBits(&f[k], &i[(n - k) % n], 1)) << Describe(inv) << " bin " << k;
    }
  }
}

TORVEL_PATH_TEST(FftSmallComplex, EightPointInverseIsTheForwardReversed, {
  CheckReversedForward(TORVEL_TABLES_32FC(P), 3);
  CheckReversedForward(TORVEL_TABLES_64FC(P), 3);
  CheckReversedForward(TORVEL_TABLES_64FC(P), 4);
})

// ---- round trips, conjugation and linearity ----

template <typename C>
ComplexTransform Through(const Call<C>& call) {
  return [call](const std::vector<ComplexL>& x) {
    const std::vector<C> y = call.Run(FromLong<C>(x));
    return ToLong(y.data(), y.size());
  };
}

template <typename C>
void CheckIdentities(const ComplexTables<C>& t) {
  using R = decltype(C{}.re);
  for (int order = 1; order <= 5; ++order) {
    const int n = 1 << order;
    SCOPED_TRACE(::testing::Message() << n << " points");
    const R s = R(1) / R(n);
    const ComplexTransform fwd = Through(Call<C>{t, order, false, nullptr});
    const ComplexTransform inv = Through(Call<C>{t, order, true, nullptr});
    const ComplexTransform fwdScaled = Through(Call<C>{t, order, false, &s});
    const std::vector<C> xs = RandomComplex<C>(size_t(n), 900 + order);
    const std::vector<C> ys = RandomComplex<C>(size_t(n), 950 + order);
    const std::vector<ComplexL> x = ToLong(xs.data(), xs.size()), y = ToLong(ys.data(), ys.size());
    // Two transforms in turn: twice the bound (and one scaling).
    const FftError plain = RoundTripError(fwd, inv, x, n);
    EXPECT_LE(plain.relRms, 2 * FftErrorBound<R>(n));
    const FftError scaled = RoundTripError(fwdScaled, inv, x, 1);
    EXPECT_LE(scaled.relRms, 2 * FftErrorBound<R>(n, 2));
    EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(InverseViaForward(fwd, x), inv(x)), n))
        << "inverse against conj(forward(conj x))";
    EXPECT_LE(LinearityError(fwd, x, y, 0.5L, -2).relRms, 2 * FftErrorBound<R>(n, 2));
  }
}

TORVEL_PATH_TEST(FftSmallComplex, RoundTripsConjugationAndLinearity, {
  CheckIdentities(TORVEL_TABLES_32FC(P));
  CheckIdentities(TORVEL_TABLES_64FC(P));
})

// ---- tables ----

TORVEL_PATH_TEST(FftSmallComplex, TablesHoldTheKernelsOfEachOrder, {
  ExpectTableSlots<SmallFft_32fc>(
      P::tbl_cFFTfwd_small_32fc,
      {P::vyxs_cFFT_1_32fc, P::vyxs_cFFT_2_32fc, P::vyxs_cFFTfwd_4_32fc, P::vyxs_cFFTfwd_8_32fc,
       P::vyxs_cFFTfwd_16_32fc, P::vyxs_cFFTfwd_32_32fc},
      "fwd 32fc");
  ExpectTableSlots<SmallFftScale_32fc>(
      P::tbl_cFFTfwd_small_scale_32fc,
      {P::vyxs_cFFT_1_scale_32fc, P::vyxs_cFFT_2_scale_32fc, P::vyxs_cFFTfwd_4_scale_32fc,
       P::vyxs_cFFTfwd_8_scale_32fc, P::vyxs_cFFTfwd_16_scale_32fc, P::vyxs_cFFTfwd_32_scale_32fc},
      "fwd scaled 32fc");
  ExpectTableSlots<SmallFft_32fc>(
      P::tbl_cFFTinv_small_32fc,
      {P::vyxs_cFFT_1_32fc, P::vyxs_cFFT_2_32fc, P::vyxs_cFFTinv_4_32fc, P::vyxs_cFFTinv_8_32fc,
       P::vyxs_cFFTinv_16_32fc, P::vyxs_cFFTinv_32_32fc},
      "inv 32fc");
  ExpectTableSlots<SmallFftScale_32fc>(
      P::tbl_cFFTinv_small_scale_32fc,
      {P::vyxs_cFFT_1_scale_32fc, P::vyxs_cFFT_2_scale_32fc, P::vyxs_cFFTinv_4_scale_32fc,
       P::vyxs_cFFTinv_8_scale_32fc, P::vyxs_cFFTinv_16_scale_32fc, P::vyxs_cFFTinv_32_scale_32fc},
      "inv scaled 32fc");
  ExpectTableSlots<SmallFft_64fc>(
      P::tbl_cFFTfwd_small_64fc,
      {P::vyxs_cFFT_1_64fc, P::vyxs_cFFT_2_64fc, P::vyxs_cFFTfwd_4_64fc, P::vyxs_cFFTfwd_8_64fc,
       P::vyxs_cFFTfwd_16_64fc, P::vyxs_cFFTfwd_32_64fc},
      "fwd 64fc");
  ExpectTableSlots<SmallFftScale_64fc>(
      P::tbl_cFFTfwd_small_scale_64fc,
      {P::vyxs_cFFT_1_scale_64fc, P::vyxs_cFFT_2_scale_64fc, P::vyxs_cFFTfwd_4_scale_64fc,
       P::vyxs_cFFTfwd_8_scale_64fc, P::vyxs_cFFTfwd_16_scale_64fc, P::vyxs_cFFTfwd_32_scale_64fc},
      "fwd scaled 64fc");
  ExpectTableSlots<SmallFft_64fc>(
      P::tbl_cFFTinv_small_64fc,
      {P::vyxs_cFFT_1_64fc, P::vyxs_cFFT_2_64fc, P::vyxs_cFFTinv_4_64fc, P::vyxs_cFFTinv_8_64fc,
       P::vyxs_cFFTinv_16_64fc, P::vyxs_cFFTinv_32_64fc},
      "inv 64fc");
  ExpectTableSlots<SmallFftScale_64fc>(
      P::tbl_cFFTinv_small_scale_64fc,
      {P::vyxs_cFFT_1_scale_64fc, P::vyxs_cFFT_2_scale_64fc, P::vyxs_cFFTinv_4_scale_64fc,
       P::vyxs_cFFTinv_8_scale_64fc, P::vyxs_cFFTinv_16_scale_64fc, P::vyxs_cFFTinv_32_scale_64fc},
      "inv scaled 64fc");
})

}  // namespace
}  // namespace torvel::test
