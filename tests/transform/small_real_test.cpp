// Straight-line real transforms of 1 to 32 points (forward into Perm, inverse from Perm), float
// and double, through their per-order tables on every path: against the long-double reference
// within the transform error bound, bit for bit against a scalar model of their fixed arithmetic
// (scaling of the first level included), in place and at every element alignment, and the exact
// cases (constants, single bins, 1 and 2 points, round trips).
//
// The Perm layout is read here through the model's BinsOfPerm: position 0 X_0, position 1
// X_(N/2), then Re and Im of X_1 .. X_(N/2 - 1).
#include <cmath>
#include <vector>

#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "transform/small_fft_model.h"

// The header named here is read by support/path_decls.h, included next, which supplies the P::
// kernel tables used by every test below.
#define TORVEL_PATH_DECLS "path/transform/kernels/small_real.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Four function tables indexed by order 0..5, where the slot for order o handles 1 << o points.
// Plain kernels take source and destination; scaled ones also take the scale as a third argument.
// Call picks one slot per run.
template <typename T>
struct RealTables {
  using Plain = void (*)(const T*, T*);
  using Scaled = void (*)(const T*, T*, T);
  const Plain* fwd;
  const Scaled* fwdScale;
  const Plain* inv;
  const Scaled* invScale;
};
// Token pasting gives the table names from the type suffix, so TORVEL_TABLES_32F(P) yields a
// RealTables<float> of P::tbl_rFFTfwd_small_32f, P::tbl_rFFTfwd_small_scale_32f,
// P::tbl_rFFTinv_small_32f and P::tbl_rFFTinv_small_scale_32f.
#define TORVEL_REAL_TABLES(P, T, t)                                                     \
  RealTables<T> {                                                                       \
    P::tbl_rFFTfwd_small_##t, P::tbl_rFFTfwd_small_scale_##t, P::tbl_rFFTinv_small_##t, \
        P::tbl_rFFTinv_small_scale_##t                                                  \
  }
#define TORVEL_TABLES_32F(P) TORVEL_REAL_TABLES(P, float, 32f)
#define TORVEL_TABLES_64F(P) TORVEL_REAL_TABLES(P, double, 64f)

// Binds one kernel: a table set held by reference, an order, a direction and an optional scale.
// The RealTables must outlive the Call; the temporaries passed to the Check functions do, since
// they last for the whole call.
template <typename T>
struct Call {
  const RealTables<T>& tables;
  int order;
  bool inv;
  // Null selects the plain table; otherwise the pointed value is passed to the scaled kernel, so
  // it must stay alive while the Call is used.
  const T* scale;

  void operator()(const T* src, T* dst) const {
    // The direction picks the table and the order picks the slot, e.g. inv with order 3 calls
    // inv[3] on 8 points.
    if (scale)
      (inv ? tables.invScale : tables.fwdScale)[order](src, dst, *scale);
    else
      (inv ? tables.inv : tables.fwd)[order](src, dst);
  }
  // Runs out of place between fresh guarded buffers of x.size() elements, so x must hold exactly 1
  // << order values. A write past either buffer fails the guard check, labelled with the order.
  std::vector<T> Run(const std::vector<T>& x) const {
    Guarded<T> src(x.size()), dst(x.size());
    for (size_t i = 0; i < x.size(); ++i) src[i] = x[i];
    (*this)(src.data(), dst.data());
    EXPECT_TRUE(dst.GuardsIntact() && src.GuardsIntact()) << "order " << order;
    return std::vector<T>(dst.data(), dst.data() + x.size());
  }
};

template <typename T>
std::string Describe(const Call<T>& c) {
  std::string s = (c.inv ? "inverse " : "forward ") + std::to_string(1 << c.order) + " points";
  if (c.scale) s += " scaled by " + std::to_string(double(*c.scale));
  return s;
}

// Even seeds give RandomReals values; odd seeds draw from ValueSource without specials and
// multiply by 1e-6. The loops below step the seed by one, so each order sees both kinds.
template <typename T>
std::vector<T> TestInput(int n, uint64_t seed) {
  if (seed % 2 == 0) return RandomReals<T>(size_t(n), seed);
  ValueSource<T> source(seed, /*specials=*/false);
  std::vector<T> x(n);
  for (T& v : x) v = T(source.Next() * T(1e-6));
  return x;
}

template <typename T>
std::vector<T> Scales(int n) {
  return {T(1) / T(n), T(0.3), T(1) / std::sqrt(T(n)), T(1)};
}

// The half spectrum X_0 .. X_(N/2) of a Perm array, in long double.
template <typename T>
std::vector<ComplexL> HalfOfPerm(const std::vector<T>& perm) {
  const int n = int(perm.size());
  // A single point has only X_0, stored at position 0, so BinsOfPerm is bypassed.
  if (n == 1) return {{perm[0], 0}};
  std::vector<ComplexL> out;
  for (const auto& b : model::BinsOfPerm(perm.data(), n)) out.push_back({b.re, b.im});
  return out;
}

// ---- against the reference ----

template <typename T>
void CheckAgainstReference(const RealTables<T>& t) {
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (int variant = -1; variant < 4; ++variant) {
      // Variant -1 runs the plain kernel with s = 1, so the reference multiplied by s below stays
      // unchanged. Variants 0..3 scale, and the bound then gets 2 extra units.
      const T s = variant < 0 ? T(1) : Scales<T>(n)[variant];
      const T* scale = variant < 0 ? nullptr : &s;
      const int extra = variant < 0 ? 0 : 2;
      for (uint64_t seed = 0; seed < 3; ++seed) {
        // Seeds depend on order and seed only, e.g. order 2, seed 1 gives 321. The same input then
        // feeds both directions.
        const std::vector<T> x = RandomReals<T>(size_t(n), 300 + 10 * order + seed);
        const Call<T> fwd{t, order, false, scale};
        SCOPED_TRACE(Describe(fwd));
        std::vector<ComplexL> want = ReferenceRealSpectrum(ToLongReal(x.data(), x.size()));
        for (ComplexL& v : want) v = {v.re * s, v.im * s};
        EXPECT_TRUE(WithinFftBound<T>(CompareSpectra(want, HalfOfPerm(fwd.Run(x))), n, extra));

        // The same values read as a Perm spectrum for the inverse.
        const Call<T> inv{t, order, true, scale};
        // The same x, read as a Perm spectrum through HalfOfPerm, gives the long-double inverse of
        // N real values. It is scaled by s just as the kernel output is.
        std::vector<long double> back = ReferenceRealInverse(HalfOfPerm(x), n);
        for (long double& v : back) v *= s;
        const std::vector<T> got = inv.Run(x);
        EXPECT_TRUE(
            WithinFftBound<T>(CompareReal(back, ToLongReal(got.data(), got.size())), n, extra))
            << Describe(inv);
      }
    }
  }
}

TORVEL_PATH_TEST(FftSmallReal, MatchesTheReferenceWithinTheErrorBound, {
  CheckAgainstReference(TORVEL_TABLES_32F(P));
  CheckAgainstReference(TORVEL_TABLES_64F(P));
})

// ---- the fixed arithmetic, bit for bit ----

template <typename T>
void CheckAgainstModel(const RealTables<T>& t) {
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true})
      for (int variant = -1; variant < 4; ++variant) {
        const T s = variant < 0 ? T(1) : Scales<T>(n)[variant];
        const T* scale = variant < 0 ? nullptr : &s;
        const Call<T> call{t, order, inv, scale};
        SCOPED_TRACE(Describe(call));
        // Six consecutive seeds cover both input kinds of TestInput for every order, e.g. order 1
        // uses 11..16.
        for (uint64_t seed = 0; seed < 6; ++seed) {
          const std::vector<T> x = TestInput<T>(n, 11 * order + seed);
          const std::vector<T> want =
              inv ? model::RealInverse(x, scale) : model::RealForward(x, scale);
          const std::vector<T> got = call.Run(x);
          // Exact equality of every bit, not a tolerance.
          EXPECT_TRUE(SameBits(want.data(), got.data(), size_t(n))) << "seed " << seed;
        }
      }
  }
}

TORVEL_PATH_TEST(FftSmallReal, FollowsTheFixedArithmeticBitForBit, {
  CheckAgainstModel(TORVEL_TABLES_32F(P));
  CheckAgainstModel(TORVEL_TABLES_64F(P));
})

template <typename T>
void CheckSameAsFirstPath(const RealTables<T>& t, const RealTables<T>& first) {
  // Each path's tables are compared with those of namespace m7 on identical inputs. The comparison
  // covers both directions, unscaled and with scale 0.3.
  for (int order = 0; order <= 5; ++order)
    for (bool inv : {false, true})
      for (bool scaled : {false, true}) {
        const T s = T(0.3);
        const Call<T> call{t, order, inv, scaled ? &s : nullptr};
        const Call<T> reference{first, order, inv, scaled ? &s : nullptr};
        SCOPED_TRACE(Describe(call));
        for (uint64_t seed = 0; seed < 4; ++seed) {
          const std::vector<T> x = TestInput<T>(1 << order, 17 * seed + order);
          const std::vector<T> want = reference.Run(x), got = call.Run(x);
          EXPECT_TRUE(SameBits(want.data(), got.data(), want.size()));
        }
      }
}

TORVEL_PATH_TEST(FftSmallReal, SameBitsAsTheSse3Path, {
  CheckSameAsFirstPath(TORVEL_TABLES_32F(P), TORVEL_TABLES_32F(m7));
  CheckSameAsFirstPath(TORVEL_TABLES_64F(P), TORVEL_TABLES_64F(m7));
})

// ---- the place of the scaling ----

// From 4 points the scale enters at the first level, so some input gives other last bits than
// the plain result times the scale; at 1 and 2 points the scale is the last product. Scale 1
// gives the plain result exactly everywhere.
template <typename T>
void CheckScalingPlace(const RealTables<T>& t) {
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    for (bool inv : {false, true}) {
      // Counts, over 8 seeds times the 2 scales, how often the scaled kernel differs in any bit
      // from the plain result times the scale.
      int differing = 0;
      const T one = T(1);
      for (uint64_t seed = 0; seed < 8; ++seed) {
        const std::vector<T> x = TestInput<T>(n, 23 * seed + order);
        const std::vector<T> plain = Call<T>{t, order, inv, nullptr}.Run(x);
        const std::vector<T> unit = Call<T>{t, order, inv, &one}.Run(x);
        // Scale 1 must reproduce the plain kernel bit for bit at every order.
        EXPECT_TRUE(SameBits(plain.data(), unit.data(), size_t(n))) << "scale 1, " << n;
        for (T s : {T(0.3), T(1.7)}) {
          std::vector<T> want = plain;
          for (T& v : want) v *= s;
          const std::vector<T> got = Call<T>{t, order, inv, &s}.Run(x);
          const bool same = SameBits(want.data(), got.data(), size_t(n));
          // With 1 or 2 points the scale is the final product, so plain times s must match
          // exactly.
          if (n <= 2) {
            EXPECT_TRUE(same) << n << " points";
          }
          differing += !same;
        }
      }
      // At least one of the 16 comparisons must differ. That shows the scale is applied inside the
      // transform rather than as a final multiply.
      if (n >= 4) {
        EXPECT_GT(differing, 0) << (inv ? "inverse " : "forward ") << n << " points";
      }
    }
  }
}

TORVEL_PATH_TEST(FftSmallReal, ScalesTheFirstLevelFromFourPoints, {
  CheckScalingPlace(TORVEL_TABLES_32F(P));
  CheckScalingPlace(TORVEL_TABLES_64F(P));
})

// ---- in place and alignment ----

template <typename T>
void CheckPlacement(const RealTables<T>& t, std::initializer_list<size_t> offsets) {
  const T s = T(0.3);
  for (int order = 0; order <= 5; ++order)
    for (bool inv : {false, true})
      for (bool scaled : {false, true}) {
        const int n = 1 << order;
        const Call<T> call{t, order, inv, scaled ? &s : nullptr};
        SCOPED_TRACE(Describe(call));
        const std::vector<T> x = TestInput<T>(n, 3 + order);
        // The reference result comes from Run's default placement. Every pair of source and
        // destination offsets, and each in-place offset, must then give the same bits.
        const std::vector<T> want = call.Run(x);
        for (size_t os : offsets)
          for (size_t od : offsets) {
            Guarded<T> src(size_t(n), os), dst(size_t(n), od);
            for (int i = 0; i < n; ++i) src[i] = x[i];
            call(src.data(), dst.data());
            EXPECT_TRUE(SameBits(want.data(), dst.data(), size_t(n)))
                << "offsets " << os << "/" << od;
            EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact());
          }
        for (size_t o : offsets) {
          Guarded<T> data(size_t(n), o);
          for (int i = 0; i < n; ++i) data[i] = x[i];
          // In place: the kernel gets the same pointer as source and destination.
          call(data.data(), data.data());
          EXPECT_TRUE(SameBits(want.data(), data.data(), size_t(n))) << "in place at " << o;
          EXPECT_TRUE(data.GuardsIntact());
        }
      }
}

TORVEL_PATH_TEST(FftSmallReal, InPlaceAndAtEveryAlignmentGiveTheSameBits, {
  CheckPlacement(TORVEL_TABLES_32F(P), {0, 4, 8, 12});
  CheckPlacement(TORVEL_TABLES_64F(P), {0, 8});
})

// ---- exact cases ----

template <typename T>
void CheckExactCases(const RealTables<T>& t) {
  for (int order = 0; order <= 5; ++order) {
    const int n = 1 << order;
    SCOPED_TRACE(::testing::Message() << n << " points");
    // A constant c gives R0 = N*c and zero in every other Perm position.
    const T c = T(-0.375);
    // A constant input gives X_0 = N*c, e.g. 8 points give 8 * -0.375 = -3, exact in both types.
    // Every other Perm position must be exactly zero.
    const std::vector<T> spectrum = Call<T>{t, order, false, nullptr}.Run(std::vector<T>(n, c));
    EXPECT_EQ(spectrum[0], T(n) * c);
    for (int i = 1; i < n; ++i) EXPECT_EQ(spectrum[i], T(0)) << "position " << i;
    // One point is the identity both ways, and a scale multiplies the value once. The continue
    // skips the single-bin checks, since rHalf[1] would be out of range.
    if (n == 1) {
      const T s = T(0.3);
      const std::vector<T> one = {c};
      EXPECT_EQ((Call<T>{t, 0, true, nullptr}.Run(one)[0]), c);
      EXPECT_EQ((Call<T>{t, 0, false, &s}.Run(one)[0]), c * s);
      EXPECT_EQ((Call<T>{t, 0, true, &s}.Run(one)[0]), c * s);
      continue;
    }
    // Only R0 = 1: all ones; only R_(N/2) = 1: alternating signs.
    std::vector<T> r0(n, T(0)), rHalf(n, T(0));
    // Perm position 0 is X_0 and position 1 is X_(N/2). The unnormalized inverse of X_0 = 1 is 1
    // everywhere, and X_(N/2) = 1 gives (-1)^i.
    r0[0] = 1;
    rHalf[1] = 1;
    const std::vector<T> ones = Call<T>{t, order, true, nullptr}.Run(r0);
    const std::vector<T> signs = Call<T>{t, order, true, nullptr}.Run(rHalf);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(ones[i], T(1)) << i;
      EXPECT_EQ(signs[i], i % 2 ? T(-1) : T(1)) << i;
    }
  }
  // Two points: the same kernel both ways, [x0 + x1, x0 - x1], and twice the input back.
  EXPECT_EQ(t.fwd[0], t.inv[0]);
  EXPECT_EQ(t.fwd[1], t.inv[1]);
  EXPECT_EQ(t.fwdScale[1], t.invScale[1]);
  // The forward gives 1.5 + -4 = -2.5 and 1.5 - -4 = 5.5. The inverse of that gives -2.5 + 5.5 = 3
  // and -2.5 - 5.5 = -8, twice the input, all exact.
  const std::vector<T> two = Call<T>{t, 1, false, nullptr}.Run({T(1.5), T(-4)});
  EXPECT_EQ(two[0], T(-2.5));
  EXPECT_EQ(two[1], T(5.5));
  const std::vector<T> back = Call<T>{t, 1, true, nullptr}.Run(two);
  EXPECT_EQ(back[0], T(3));
  EXPECT_EQ(back[1], T(-8));
}

TORVEL_PATH_TEST(FftSmallReal, ConstantsSingleBinsAndTwoPointsAreExact, {
  CheckExactCases(TORVEL_TABLES_32F(P));
  CheckExactCases(TORVEL_TABLES_64F(P));
})

// Forward then inverse gives N times the input; the scaled forward with 1/N, then the plain
// inverse, the input itself.
template <typename T>
void CheckRoundTrips(const RealTables<T>& t) {
  // Order 0 is left out, and the 1-point cases are covered in CheckExactCases.
  for (int order = 1; order <= 5; ++order) {
    const int n = 1 << order;
    // s must stay alive while the scaled transform built from its address is used; that transform
    // is used only within this iteration.
    const T s = T(1) / T(n);
    // Wraps a kernel as a RealTransform. The wrapper rounds the long-double input to T, runs it
    // through Call::Run with its guard checks, and widens the result back.
    const auto through = [&t, order](bool inv, const T* scale) -> RealTransform {
      return [&t, order, inv, scale](const std::vector<long double>& x) {
        std::vector<T> v(x.begin(), x.end());
        const std::vector<T> y = Call<T>{t, order, inv, scale}.Run(v);
        return ToLongReal(y.data(), y.size());
      };
    };
    const std::vector<T> xs = RandomReals<T>(size_t(n), 500 + order);
    const std::vector<long double> x = ToLongReal(xs.data(), xs.size());
    // The last argument is the factor the round trip is expected to give: N for plain forward then
    // plain inverse, and 1 after the forward scaled by 1/N. The bound is twice the
    // single-transform bound, with 2 extra units for the scaled forward.
    EXPECT_LE(RoundTripError(through(false, nullptr), through(true, nullptr), x, n).relRms,
              2 * FftErrorBound<T>(n))
        << n << " points";
    EXPECT_LE(RoundTripError(through(false, &s), through(true, nullptr), x, 1).relRms,
              2 * FftErrorBound<T>(n, 2))
        << n << " points, scaled forward";
  }
}

TORVEL_PATH_TEST(FftSmallReal, RoundTripsReturnTheInput, {
  CheckRoundTrips(TORVEL_TABLES_32F(P));
  CheckRoundTrips(TORVEL_TABLES_64F(P));
})

// ---- tables ----

TORVEL_PATH_TEST(FftSmallReal, TablesHoldTheKernelsOfEachOrder, {
  ExpectTableSlots<SmallFft_32f>(
      P::tbl_rFFTfwd_small_32f,
      {P::vyxs_rFFT_1_32f, P::vyxs_rFFT_2_32f, P::vyxs_rFFTfwd_4_32f, P::vyxs_rFFTfwd_8_32f,
       P::vyxs_rFFTfwd_16_32f, P::vyxs_rFFTfwd_32_32f},
      "fwd 32f");
  ExpectTableSlots<SmallFftScale_32f>(
      P::tbl_rFFTfwd_small_scale_32f,
      {P::vyxs_rFFT_1_scale_32f, P::vyxs_rFFT_2_scale_32f, P::vyxs_rFFTfwd_4_scale_32f,
       P::vyxs_rFFTfwd_8_scale_32f, P::vyxs_rFFTfwd_16_scale_32f, P::vyxs_rFFTfwd_32_scale_32f},
      "fwd scaled 32f");
  ExpectTableSlots<SmallFft_32f>(
      P::tbl_rFFTinv_small_32f,
      {P::vyxs_rFFT_1_32f, P::vyxs_rFFT_2_32f, P::vyxs_rFFTinv_4_32f, P::vyxs_rFFTinv_8_32f,
       P::vyxs_rFFTinv_16_32f, P::vyxs_rFFTinv_32_32f},
      "inv 32f");
  ExpectTableSlots<SmallFftScale_32f>(
      P::tbl_rFFTinv_small_scale_32f,
      {P::vyxs_rFFT_1_scale_32f, P::vyxs_rFFT_2_scale_32f, P::vyxs_rFFTinv_4_scale_32f,
       P::vyxs_rFFTinv_8_scale_32f, P::vyxs_rFFTinv_16_scale_32f, P::vyxs_rFFTinv_32_scale_32f},
      "inv scaled 32f");
  ExpectTableSlots<SmallFft_64f>(
      P::tbl_rFFTfwd_small_64f,
      {P::vyxs_rFFT_1_64f, P::vyxs_rFFT_2_64f, P::vyxs_rFFTfwd_4_64f, P::vyxs_rFFTfwd_8_64f,
       P::vyxs_rFFTfwd_16_64f, P::vyxs_rFFTfwd_32_64f},
      "fwd 64f");
  ExpectTableSlots<SmallFftScale_64f>(
      P::tbl_rFFTfwd_small_scale_64f,
      {P::vyxs_rFFT_1_scale_64f, P::vyxs_rFFT_2_scale_64f, P::vyxs_rFFTfwd_4_scale_64f,
       P::vyxs_rFFTfwd_8_scale_64f, P::vyxs_rFFTfwd_16_scale_64f, P::vyxs_rFFTfwd_32_scale_64f},
      "fwd scaled 64f");
  ExpectTableSlots<SmallFft_64f>(
      P::tbl_rFFTinv_small_64f,
      {P::vyxs_rFFT_1_64f, P::vyxs_rFFT_2_64f, P::vyxs_rFFTinv_4_64f, P::vyxs_rFFTinv_8_64f,
       P::vyxs_rFFTinv_16_64f, P::vyxs_rFFTinv_32_64f},
      "inv 64f");
  ExpectTableSlots<SmallFftScale_64f>(
      P::tbl_rFFTinv_small_scale_64f,
      {P::vyxs_rFFT_1_scale_64f, P::vyxs_rFFT_2_scale_64f, P::vyxs_rFFTinv_4_scale_64f,
       P::vyxs_rFFTinv_8_scale_64f, P::vyxs_rFFTinv_16_scale_64f, P::vyxs_rFFTinv_32_scale_64f},
      "inv scaled 64f");
})

}  // namespace
}  // namespace torvel::test
