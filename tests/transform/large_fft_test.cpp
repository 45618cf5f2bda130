// The large-order transform drivers, on records built around each path's own tables: the plain
// transform at the lowest orders and wherever a method changes (bit reversal, plan), against the
// long-double reference in full or at sampled bins; the exact spectrum of an impulse; round trip
// and linearity; in place against out of place and every alignment; the scaling switches; and
// the paths agreeing bit for bit exactly where their plans do.
#include <cmath>
#include <cstring>
#include <vector>

#include "support/fft_reference.h"
#include "support/paths.h"
#include "transform/large_model.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Equal values, the sign of a zero aside.
template <typename C>
::testing::AssertionResult SameValues(const C* a, const C* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i].re != b[i].re || a[i].im != b[i].im)
      return ::testing::AssertionFailure() << "element " << i << ": (" << a[i].re << ", " << a[i].im
                                           << ") against (" << b[i].re << ", " << b[i].im << ")";
  return ::testing::AssertionSuccess();
}

template <typename C>
void Conjugate(C* x, size_t n) {
  for (size_t i = 0; i < n; ++i) x[i].im = -x[i].im;
}

// The transform of the hashed signal at `order` out of place, checked against the long-double
// reference in full (up to 2^18 points) or at 2^9 sampled bins of two residues; the inverse
// against the conjugate of the forward transform of the conjugate (the passes and the row
// kernels are each that, operation for operation); in place and from an 8-byte-aligned source
// into an 8-byte-aligned destination, bit for bit the same.
template <typename C>
void CheckOrder(const LargePathFns<C>& fns, int order) {
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc"));
  const size_t n = size_t(1) << order;
  LargeRecord<C> rec(fns, order);
  LargeArray<C> x(n, 0), y(n, 0), z(n, 0);
  FillHashed(x.data(), n, uint64_t(order));
  RunLarge(fns, rec, x.data(), y.data(), kForward);
  if (order <= 18) {
    std::vector<ComplexL> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = {x.data()[i].re, x.data()[i].im};
    const FftError e = CompareSpectra(ReferenceFft(in, kForward), ToLong(y.data(), n));
    EXPECT_TRUE(WithinFftBound<Real<C>>(e, int64_t(n)));
  } else {
    for (int64_t c : {int64_t(0), int64_t(n / 2 + 12345)}) {
      const FftError e = CompareSpectra(SampledSpectrum(x.data(), order, kForward, c % (n >> 9), 9),
                                        SampledBins(y.data(), order, c % (n >> 9), 9));
      EXPECT_TRUE(WithinFftBound<Real<C>>(e, int64_t(n))) << "bins from " << c % (n >> 9);
    }
  }
  // Inverse: conj(forward(conj x)).
  std::copy(x.data(), x.data() + n, z.data());
  Conjugate(z.data(), n);
  RunLarge(fns, rec, z.data(), z.data(), kForward);
  Conjugate(z.data(), n);
  LargeArray<C> inv(n, 0);
  RunLarge(fns, rec, x.data(), inv.data(), kInverse);
  EXPECT_TRUE(SameValues(z.data(), inv.data(), n)) << "inverse";
  // In place, and both arrays 8 bytes off a 16-byte boundary.
  std::copy(x.data(), x.data() + n, z.data());
  RunLarge(fns, rec, z.data(), z.data(), kForward);
  EXPECT_TRUE(SameElementBits(y.data(), z.data(), n)) << "in place";
  LargeArray<C> xs(n, 8), ys(n, 8);
  std::copy(x.data(), x.data() + n, xs.data());
  RunLarge(fns, rec, xs.data(), ys.data(), kForward);
  EXPECT_TRUE(SameElementBits(y.data(), ys.data(), n)) << "8-byte aligned, out of place";
  RunLarge(fns, rec, xs.data(), xs.data(), kForward);
  EXPECT_TRUE(SameElementBits(y.data(), xs.data(), n)) << "8-byte aligned, in place";
}

// The orders where a path's method changes, up to 2^22 points: the lowest order of the band;
// the bit reversal from the source, after a copy, tile by tile from the source, tile by tile
// after a chunked copy; and the changes of the plan (rows, tile).
std::vector<int> SwitchOrders32fc(int level) {
  if (level == 1) return {17, 18, 20, 21, 22};
  return {18, 19, 20, 22};
}
std::vector<int> SwitchOrders64fc(int level) {
  if (level == 1) return {15, 16, 17, 19, 21, 22};
  if (level == 2) return {17, 18, 19, 20, 21, 22};
  return {17, 18, 19, 22};
}

TORVEL_PATH_TEST(LargeFft, SlowMatchTheReferenceWhereMethodsChange, {
  for (int order : SwitchOrders32fc(kLevel)) CheckOrder(TORVEL_LARGE_32FC(P, kLevel), order);
  for (int order : SwitchOrders64fc(kLevel)) CheckOrder(TORVEL_LARGE_64FC(P, kLevel), order);
})

// An impulse at position p has the spectrum W^(k*p) exactly; forward then inverse with the
// inverse switch on (factor 1/N) gives the impulse back; short enough for the emulated
// processors at the lowest order of each band.
template <typename C>
void CheckImpulseAndRoundTrip(const LargePathFns<C>& fns, int order, size_t pos) {
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc")
                                    << ", impulse at " << pos);
  const size_t n = size_t(1) << order;
  LargeRecord<C> rec(fns, order);
  rec.SetNorm(false, true, Real<C>(1) / Real<C>(n));
  LargeArray<C> x(n, 0), y(n, 0);
  std::memset(static_cast<void*>(x.data()), 0, n * sizeof(C));
  x.data()[pos] = C{1, 0};
  RunLarge(fns, rec, x.data(), y.data(), kForward);
  const UnitRoots w(order, kForward);
  ErrorSums spectrum;
  for (size_t k = 0; k < n; ++k)
    spectrum.Add(w(int64_t(k * pos)), ComplexL{y.data()[k].re, y.data()[k].im});
  EXPECT_TRUE(WithinFftBound<Real<C>>(spectrum.Error(), int64_t(n))) << "impulse spectrum";
  RunLarge(fns, rec, y.data(), y.data(), kInverse);
  ErrorSums back;
  for (size_t k = 0; k < n; ++k)
    back.Add(ComplexL{x.data()[k].re, x.data()[k].im}, ComplexL{y.data()[k].re, y.data()[k].im});
  EXPECT_TRUE(WithinTwoTransforms<Real<C>>(back.Error(), int64_t(n))) << "round trip";
}

TORVEL_PATH_TEST(LargeFft, LowestOrderImpulseAndRoundTrip, {
  const int low32 = kLevel == 1 ? 17 : 18, low64 = kLevel == 1 ? 15 : 17;
  CheckImpulseAndRoundTrip(TORVEL_LARGE_32FC(P, kLevel), low32, 12345);
  CheckImpulseAndRoundTrip(TORVEL_LARGE_64FC(P, kLevel), low64, (size_t(1) << low64) - 3);
})

// The scaling: with the forward switch on and a factor 2^-order the forward result is the
// unscaled one times the factor bit for bit (every row is scaled before any column pass, and a
// power of two scales exactly); the inverse driver reads only the inverse switch and the forward
// driver only the forward one; any other factor gives the scaled transform within the bound.
template <typename C>
void CheckScaling(const LargePathFns<C>& fns, int order) {
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc"));
  using R = Real<C>;
  const size_t n = size_t(1) << order;
  LargeRecord<C> rec(fns, order);
  LargeArray<C> x(n, 0), plain(n, 0), plainInv(n, 0), y(n, 0);
  FillHashed(x.data(), n, 77);
  RunLarge(fns, rec, x.data(), plain.data(), kForward);
  RunLarge(fns, rec, x.data(), plainInv.data(), kInverse);
  const R factor = R(1) / R(n);
  rec.SetNorm(true, false, factor);
  RunLarge(fns, rec, x.data(), y.data(), kForward);
  std::vector<C> want(plain.data(), plain.data() + n);
  for (C& v : want) v = C{v.re * factor, v.im * factor};
  EXPECT_TRUE(SameElementBits(want.data(), y.data(), n)) << "forward scaled by 2^-order";
  RunLarge(fns, rec, x.data(), y.data(), kInverse);
  EXPECT_TRUE(SameElementBits(plainInv.data(), y.data(), n))
      << "inverse with the forward switch on";
  rec.SetNorm(false, true, factor);
  RunLarge(fns, rec, x.data(), y.data(), kForward);
  EXPECT_TRUE(SameElementBits(plain.data(), y.data(), n)) << "forward with the inverse switch on";
  const R odd = R(0.3);
  rec.SetNorm(true, true, odd);
  RunLarge(fns, rec, x.data(), y.data(), kInverse);
  std::vector<ComplexL> in(n);
  for (size_t i = 0; i < n; ++i) in[i] = {x.data()[i].re, x.data()[i].im};
  std::vector<ComplexL> ref = ReferenceFft(in, kInverse);
  for (ComplexL& v : ref) v = {v.re * odd, v.im * odd};
  EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(ref, ToLong(y.data(), n)), int64_t(n), 1))
      << "inverse scaled by 0.3";
}

TORVEL_PATH_TEST(LargeFft, SlowScalingSwitches, {
  CheckScaling(TORVEL_LARGE_32FC(P, kLevel), kLevel == 1 ? 17 : 18);
  CheckScaling(TORVEL_LARGE_64FC(P, kLevel), kLevel == 1 ? 15 : 17);
})

// F(a x + b y) against a F(x) + b F(y) and a round trip at the highest orders of the default
// run.
template <typename C>
void CheckLinearity(const LargePathFns<C>& fns, int order) {
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc"));
  using R = Real<C>;
  const size_t n = size_t(1) << order;
  LargeRecord<C> rec(fns, order);
  LargeArray<C> x(n, 0), y(n, 0), s(n, 0);
  FillHashed(x.data(), n, 1);
  FillHashed(y.data(), n, 2);
  const R a = R(0.75), b = R(-1.5);  // a x + b y is exact in R
  for (size_t i = 0; i < n; ++i)
    s.data()[i] =
        C{a * x.data()[i].re + b * y.data()[i].re, a * x.data()[i].im + b * y.data()[i].im};
  RunLarge(fns, rec, x.data(), x.data(), kForward);
  RunLarge(fns, rec, y.data(), y.data(), kForward);
  RunLarge(fns, rec, s.data(), s.data(), kForward);
  ErrorSums lin;
  for (size_t i = 0; i < n; ++i) {
    const ComplexL want = {(long double)a * x.data()[i].re + (long double)b * y.data()[i].re,
                           (long double)a * x.data()[i].im + (long double)b * y.data()[i].im};
    lin.Add(want, ComplexL{s.data()[i].re, s.data()[i].im});
  }
  EXPECT_TRUE(WithinTwoTransforms<R>(lin.Error(), int64_t(n))) << "linearity";
  rec.SetNorm(false, true, R(1) / R(n));
  RunLarge(fns, rec, x.data(), x.data(), kInverse);
  ErrorSums back;
  for (size_t i = 0; i < n; ++i) {
    const C v = HashedComplex<C>(1, i);
    back.Add(ComplexL{v.re, v.im}, ComplexL{x.data()[i].re, x.data()[i].im});
  }
  EXPECT_TRUE(WithinTwoTransforms<R>(back.Error(), int64_t(n))) << "round trip";
}

TORVEL_PATH_TEST(LargeFft, SlowLinearityAndRoundTripAtTheHighestDefaultOrders, {
  CheckLinearity(TORVEL_LARGE_32FC(P, kLevel), 22);
  CheckLinearity(TORVEL_LARGE_64FC(P, kLevel), 22);
})

// The SSSE3 and SSE4.1 paths run the same row kernels and passes; their results differ only where
// their plans do: complex doubles at orders 19 and 20 (256 rows on SSE4.1, 64 and 128 on SSSE3).
TEST(LargeFftPaths, SlowSsse3AndSse41AgreeWhereTheirPlansDo) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  for (int order = 18; order <= 22; ++order) {
    SCOPED_TRACE(::testing::Message() << "32fc order " << order);
    const size_t n = size_t(1) << order;
    LargeRecord<complex32f> ru(TORVEL_LARGE_32FC(u8, 2), order),
        ry(TORVEL_LARGE_32FC(y8, 3), order);
    LargeArray<complex32f> x(n, 0), a(n, 0), b(n, 0);
    FillHashed(x.data(), n, 5);
    u8::vyxs_cFftFwd_Large_32fc(ru.spec, x.data(), a.data(), order, ru.Work());
    y8::vyxs_cFftFwd_Large_32fc(ry.spec, x.data(), b.data(), order, ry.Work());
    EXPECT_TRUE(SameElementBits(a.data(), b.data(), n));
  }
  for (int order = 17; order <= 22; ++order) {
    SCOPED_TRACE(::testing::Message() << "64fc order " << order);
    const size_t n = size_t(1) << order;
    LargeRecord<complex64f> ru(TORVEL_LARGE_64FC(u8, 2), order),
        ry(TORVEL_LARGE_64FC(y8, 3), order);
    LargeArray<complex64f> x(n, 0), a(n, 0), b(n, 0);
    FillHashed(x.data(), n, 6);
    u8::vyxs_cFftFwd_Large_64fc(ru.spec, x.data(), a.data(), order, ru.Work());
    y8::vyxs_cFftFwd_Large_64fc(ry.spec, x.data(), b.data(), order, ry.Work());
    const bool planDiffers = order == 19 || order == 20;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(complex64f)) == 0, !planDiffers);
    if (planDiffers) {
      ErrorSums d;
      for (size_t i = 0; i < n; ++i)
        d.Add(ComplexL{a.data()[i].re, a.data()[i].im}, ComplexL{b.data()[i].re, b.data()[i].im});
      EXPECT_TRUE(WithinTwoTransforms<double>(d.Error(), int64_t(n)));
    }
  }
}

}  // namespace
}  // namespace torvel::test
