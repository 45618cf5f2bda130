// The transform test toolkit checked against itself and against closed forms: the fast
// reference against the direct one, exact impulse spectra, real spectra round trips, and the
// helpers' identities on an exactly known transform.
#include "support/fft_reference.h"

#include <cmath>
#include <numbers>

namespace torvel::test {
namespace {

// Draws n complex64f values from the seed and widens them to long double, so each seed gives the
// same input on every run and the two precisions hold the same values.
std::vector<ComplexL> LongRandom(size_t n, uint64_t seed) {
  const std::vector<complex64f> v = RandomComplex<complex64f>(n, seed);
  return ToLong(v.data(), n);
}

TEST(FftReference, FastTransformMatchesDirectOne) {
  // Orders 0 to 10 give sizes 1 to 1024, each with its own seed. The allowed relative RMS grows
  // with the order: order 10 allows 1.1e-15.
  for (int order = 0; order <= 10; ++order) {
    const size_t n = size_t(1) << order;
    const std::vector<ComplexL> x = LongRandom(n, 17 + order);
    for (int sign : {kForward, kInverse}) {
      const FftError e = CompareSpectra(ReferenceDft(x, sign), ReferenceFft(x, sign));
      EXPECT_LT(e.relRms, 1e-16L * (order + 1)) << "order " << order;
    }
  }
}

TEST(FftReference, UnitRootsAreExactAtQuarterTurnsAndAccurateElsewhere) {
  // Index 3 of 12 is a quarter turn, where the forward root is exactly -i, so exact equality is
  // required rather than a tolerance.
  EXPECT_EQ(UnitRoot(3, 12, kForward).re, 0.0L);
  EXPECT_EQ(UnitRoot(3, 12, kForward).im, -1.0L);
  // A negative index is accepted. Index -6 of 12 is a half turn, which is exactly -1 in either
  // direction.
  EXPECT_EQ(UnitRoot(-6, 12, kInverse).re, -1.0L);
  const ComplexL w = UnitRoot(1, 8, kForward);
  // An eighth turn has no exact value, so it is checked in double against sqrt(0.5) with a
  // tolerance.
  EXPECT_NEAR(double(w.re), std::sqrt(0.5), 1e-17);
  EXPECT_NEAR(double(w.im), -std::sqrt(0.5), 1e-17);
  // Index 33 of 32 wraps past a full turn to the angle pi/16. The inverse sign gives a positive
  // imaginary part, so it must match sin(pi/16).
  EXPECT_LT(
      std::fabs(UnitRoot(33, 32, kInverse).im - std::sin(std::numbers::pi_v<long double> / 16)),
      1e-18L);
}

TEST(FftReference, ImpulseSpectrumIsTheTransformOfAnImpulse) {
  // The sizes include 12, which is not a power of two, and 1, where n / 2 and n - 1 both put the
  // impulse at 0. The direct DFT serves as reference because it takes any n.
  for (size_t n : {1u, 2u, 8u, 12u, 32u})
    for (size_t pos : {size_t(0), n / 2, n - 1})
      for (int sign : {kForward, kInverse}) {
        const FftError e =
            CompareSpectra(ImpulseSpectrum(n, pos, sign), ReferenceDft(Impulse(n, pos), sign));
        // The closed form is exact, so even the largest relative error must stay below 1e-18.
        EXPECT_LT(e.relMax, 1e-18L) << "n " << n << " pos " << pos;
      }
}

TEST(FftReference, RealSpectrumAndItsInverseReturnNTimesTheSignal) {
  for (int64_t n : {2, 4, 16, 64}) {
    const std::vector<double> v = RandomReals<double>(size_t(n), uint64_t(n));
    const std::vector<long double> x = ToLongReal(v.data(), v.size());
    const std::vector<ComplexL> half = ReferenceRealSpectrum(x);
    // Only the n / 2 + 1 bins of the half spectrum are kept; for n = 16 that is 9.
    ASSERT_EQ(half.size(), size_t(n / 2 + 1));
    std::vector<long double> want(x);
    // The inverse is unnormalised, so a round trip returns n times the signal, and the expected
    // result is x scaled by n.
    for (long double& t : want) t *= n;
    EXPECT_LT(CompareReal(want, ReferenceRealInverse(half, n)).relRms, 1e-17L);
  }
}

// The helpers on the reference itself: the round trip gives n x, conjugation turns the forward
// into the inverse, linearity holds, and the norms see an error of known size.
TEST(FftReference, HelpersAgreeOnTheReferenceTransform) {
  const ComplexTransform fwd = [](const std::vector<ComplexL>& x) {
    return ReferenceDft(x, kForward);
  };
  const ComplexTransform inv = [](const std::vector<ComplexL>& x) {
    return ReferenceDft(x, kInverse);
  };
  const std::vector<ComplexL> x = LongRandom(16, 3), y = LongRandom(16, 4);
  // The round trip through the direct forward and inverse transforms must return 16 x.
  EXPECT_LT(RoundTripError(fwd, inv, x, 16).relRms, 1e-17L);
  // InverseViaForward builds the inverse from the forward transform alone. It must agree with the
  // direct inverse.
  EXPECT_LT(CompareSpectra(inv(x), InverseViaForward(fwd, x)).relMax, 1e-17L);
  // Linearity is checked with the coefficients 0.75 and -3.
  EXPECT_LT(LinearityError(fwd, x, y, 0.75L, -3).relRms, 1e-17L);

  std::vector<ComplexL> off = fwd(x);
  const std::vector<ComplexL> ref = off;
  // Offsetting one bin of 16 by 1e-3 gives an error of known size that sits in a single place.
  off[5].re += 1e-3L;
  const FftError e = CompareSpectra(ref, off);
  EXPECT_GT(e.relRms, 0);
  // With the whole error in one bin, the largest relative error is expected to exceed the RMS one.
  EXPECT_GT(e.relMax, e.relRms);
}

TEST(FftReference, BoundGrowsWithTheOrderAndTheExtraRoundings) {
  EXPECT_EQ(FftErrorBound<float>(1), 0);
  EXPECT_LT(FftErrorBound<float>(4), FftErrorBound<float>(32));
  EXPECT_LT(FftErrorBound<double>(32), FftErrorBound<float>(32));
  // A second argument of 1 adds one extra rounding, which must raise the bound.
  EXPECT_GT(FftErrorBound<float>(4, 1), FftErrorBound<float>(4));
  // For size 32 the bound is pinned to 5 x 3.35 x 2^-23.
  EXPECT_NEAR(double(FftErrorBound<float>(32)), 5 * 3.35 * 0x1p-23, 1e-9);
}

TEST(FftReference, ComplexBitsTellSignedZerosApart) {
  // 0.0f and -0.0f compare equal as floats but differ in their sign bit, so a bitwise comparison
  // must tell the two arrays apart.
  const complex32f a[2] = {{1.0f, 0.0f}, {2.0f, 3.0f}};
  const complex32f b[2] = {{1.0f, -0.0f}, {2.0f, 3.0f}};
  EXPECT_TRUE(SameComplexBits(a, a, 2));
  EXPECT_FALSE(SameComplexBits(a, b, 2));
}

}  // namespace
}  // namespace torvel::test
