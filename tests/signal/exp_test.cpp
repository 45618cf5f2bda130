// Exponent: worked values, an independent scalar model, range boundaries, NaNs and MXCSR flags.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/exp.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr double kUnderflowLimit = -708.3964185322641;  // -1022 ln 2, rounded up
constexpr double kOverflowLimit = 709.782712893383;
const uint64_t kDefaultNaN = 0x7FF8000000000000;

// The computation written out element by element: k taken from kf itself and the scale applied
// by ldexp (one rounding), both independent of the kernel's bit manipulations.
double ModelExp(double x) {
  if (std::isnan(x)) return DoubleFromBits(kDefaultNaN);
  if (x > kOverflowLimit) return std::numeric_limits<double>::infinity();
  if (x < kUnderflowLimit) return 0.0;
  const double invln2 = DoubleFromBits(0x3FF71547652B82FE);
  const double ln2hi = DoubleFromBits(0x3FE62E42FEE00000);
  const double ln2lo = DoubleFromBits(0x3DEA39EF35793C76);
  const double dp[5] = {DoubleFromBits(0x3FC555555555553E), DoubleFromBits(0xBF66C16C16BEBD93),
                        DoubleFromBits(0x3F11566AAF25DE2C), DoubleFromBits(0xBEBBBD41C5D26BF1),
                        DoubleFromBits(0x3E66376972BEA4D0)};
  const double s = std::copysign(4503599627370496.0, x);
  const double t = x * invln2 + s;
  const double kf = t - s;
  const double hi = x - kf * ln2hi;
  const double lo = kf * ln2lo;
  const double r = hi - lo;
  const double z = r * r;
  double p = dp[4];
  for (int i = 3; i >= 0; --i) p = p * z + dp[i];
  p = p * z;
  const double w = r - p;
  const double num = r * w;
  const double q = num / (2.0 - w);
  const double y = 1.0 - ((lo - q) - hi);
  if (num == 0.0) return 1.0;
  return std::ldexp(y, static_cast<int>(kf));
}

double Ulp(double x) { return std::nextafter(std::fabs(x), INFINITY) - std::fabs(x); }

TORVEL_PATH_TEST(Exp, WorkedValues, {
  struct Case {
    double x, expected;
  };
  const Case cases[] = {
      {0.0, 1.0},
      {-0.0, 1.0},
      {1.0, 2.7182818284590455},  // one unit in the last place above the nearest double
      {-1.0, 0.36787944117144233},
      {10.0, 22026.465794806718},
      {709.0, 8.218407461554972e+307},
      {-708.3939, 2.230684841564861e-308},
      {-INFINITY, 0.0},
      {INFINITY, INFINITY},
      {710.0, INFINITY},
  };
  for (const Case& c : cases) {
    double y = -1.0;
    P::ownsExp64f_M7(&c.x, &y, 1);
    EXPECT_EQ(BitsOf(y), BitsOf(c.expected)) << "e^" << c.x;
  }
})

TORVEL_PATH_TEST(Exp, QuietNaNOfEitherSignGivesTheDefaultNaN, {
  const double in[4] = {DoubleFromBits(0x7FF8000000000000), DoubleFromBits(0xFFF8000000000001),
                        DoubleFromBits(0x7FFFFFFFFFFFFFFF), DoubleFromBits(0xFFFC000000000000)};
  double out[4];
  P::ownsExp64f_M7(in, out, 4);
  for (double y : out) EXPECT_EQ(BitsOf(y), kDefaultNaN);
})

// A signaling NaN is a NaN like any other: the quiet default NaN, not +Inf.
TORVEL_PATH_TEST(Exp, SignalingNaNGivesTheDefaultNaN, {
  const double in[3] = {DoubleFromBits(0x7FF0000000000001), DoubleFromBits(0xFFF4000000000000),
                        DoubleFromBits(0x7FF7FFFFFFFFFFFF)};
  double out[3];
  P::ownsExp64f_M7(in, out, 3);
  for (double y : out) EXPECT_EQ(BitsOf(y), kDefaultNaN);
})

// Below -1022 ln 2 every true result is subnormal and gives +0; from there on the result is the
// computed normal value, so e^-708.394 (about 2.2304e-308) is no longer 0.
TORVEL_PATH_TEST(Exp, UnderflowBoundaryIsMinus1022Ln2, {
  const double below = std::nextafter(kUnderflowLimit, -INFINITY);
  double y;
  P::ownsExp64f_M7(&below, &y, 1);
  EXPECT_EQ(BitsOf(y), BitsOf(0.0));
  for (double x : {kUnderflowLimit, -708.394, -708.3939, -708.0}) {
    P::ownsExp64f_M7(&x, &y, 1);
    EXPECT_EQ(BitsOf(y), BitsOf(ModelExp(x))) << x;
    EXPECT_GT(y, 0.0) << x;
    EXPECT_LE(std::fabs(y - std::exp(x)), 2 * Ulp(std::exp(x))) << x;
  }
})

// Where x / ln 2 rounds to 1024 the result is still finite, up to the overflow threshold.
TORVEL_PATH_TEST(Exp, LargestInputsStayFinite, {
  std::vector<double> xs = {709.436139303104, 709.5, 709.7, 709.78, kOverflowLimit};
  for (double x = 709.4361; x < kOverflowLimit; x += 0.00917) xs.push_back(x);
  std::vector<double> ys(xs.size());
  P::ownsExp64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
  for (size_t i = 0; i < xs.size(); ++i) {
    ASSERT_TRUE(std::isfinite(ys[i])) << xs[i];
    EXPECT_EQ(BitsOf(ys[i]), BitsOf(ModelExp(xs[i]))) << xs[i];
    EXPECT_LE(std::fabs(ys[i] - std::exp(xs[i])), 2 * Ulp(std::exp(xs[i]))) << xs[i];
  }
  const double above = std::nextafter(kOverflowLimit, INFINITY);
  double y;
  P::ownsExp64f_M7(&above, &y, 1);
  EXPECT_EQ(y, INFINITY);
})

// Bit for bit against the model on random inputs over the whole computed range and beyond, at
// every length from 1 to 41 (odd lengths end with a lone element) and in place.
TORVEL_PATH_TEST(Exp, MatchesModelOnRandomInputs, {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-760.0, 760.0);
  std::uniform_real_distribution<double> narrow(-2.0, 2.0);
  std::vector<double> xs(4001);
  for (size_t i = 0; i < xs.size(); ++i) {
    switch (i % 4) {
      case 0:
        xs[i] = wide(rng);
        break;
      case 1:
        xs[i] = narrow(rng);
        break;
      case 2:
        xs[i] = std::ldexp(narrow(rng), -static_cast<int>(rng() % 1100));
        break;
      default:
        xs[i] = RandomDoublePattern(rng);
        break;
    }
  }
  Guarded<double> out(xs.size(), 8);
  P::ownsExp64f_M7(xs.data(), out.data(), static_cast<int>(xs.size()));
  for (size_t i = 0; i < xs.size(); ++i)
    ASSERT_EQ(BitsOf(out[i]), BitsOf(ModelExp(xs[i]))) << "x = " << xs[i];
  EXPECT_TRUE(out.GuardsIntact());
  for (int len = 1; len <= 41; ++len) {
    Guarded<double> part(len, 8 * (len % 3));
    P::ownsExp64f_M7(xs.data() + 100, part.data(), len);
    for (int i = 0; i < len; ++i) ASSERT_EQ(BitsOf(part[i]), BitsOf(out[100 + i])) << len;
    EXPECT_TRUE(part.GuardsIntact()) << len;
  }
  std::vector<double> inPlace(xs);
  ASSERT_EQ(P::vyxsExp_64f_I(inPlace.data(), static_cast<int>(inPlace.size())), vyxStsNoErr);
  for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(BitsOf(inPlace[i]), BitsOf(out[i]));
})

// Vectors need not be aligned to their element: sources and destinations 1 to 7 bytes past a
// 64-byte boundary, in every pairing with each other and with aligned ones, and in place, give the
// model's bits, as aligned vectors do. The lengths reach the blocks of eight, the pairs and the
// lone last element.
TORVEL_PATH_TEST(Exp, ElementMisalignedVectors, {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> dist(-745.0, 712.0);
  std::vector<double> xs(19);
  for (double& x : xs) x = dist(rng);
  xs[2] = std::numeric_limits<double>::quiet_NaN();
  xs[6] = 1.0;
  xs[10] = -INFINITY;
  std::vector<double> want(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) want[i] = ModelExp(xs[i]);
  // The first element whose bits differ from the model's, or -1; read byte-wise, as the vector
  // need not be aligned.
  const auto firstDifference = [&](const double* got, int len) {
    for (int i = 0; i < len; ++i) {
      double y;
      std::memcpy(&y, reinterpret_cast<const unsigned char*>(got) + 8 * i, 8);
      if (BitsOf(y) != BitsOf(want[i])) return i;
    }
    return -1;
  };
  for (int len : {1, 2, 3, 7, 8, 9, 10, 17, 19}) {
    for (size_t srcOffset = 0; srcOffset < 8; ++srcOffset) {
      for (size_t dstOffset = 0; dstOffset < 8; ++dstOffset) {
        Guarded<double> src(len, srcOffset), dst(len, dstOffset);
        std::memcpy(static_cast<void*>(src.data()), xs.data(), 8 * size_t(len));
        ASSERT_EQ(P::vyxsExp_64f(src.data(), dst.data(), len), vyxStsNoErr);
        EXPECT_EQ(firstDifference(dst.data(), len), -1)
            << len << " elements, source +" << srcOffset << ", destination +" << dstOffset;
        EXPECT_TRUE(dst.GuardsIntact() && src.GuardsIntact());
      }
      Guarded<double> buf(len, srcOffset);
      std::memcpy(static_cast<void*>(buf.data()), xs.data(), 8 * size_t(len));
      ASSERT_EQ(P::vyxsExp_64f_I(buf.data(), len), vyxStsNoErr);
      EXPECT_EQ(firstDifference(buf.data(), len), -1) << len << " elements in place +" << srcOffset;
      EXPECT_TRUE(buf.GuardsIntact());
    }
  }
})

// Inputs that all take the common case: bit for bit with the model, within 2 ulps of libm.
TORVEL_PATH_TEST(Exp, AccurateToTwoUlpsAgainstLibm, {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> dist(-708.0, 709.7);
  std::vector<double> xs(20000), ys(xs.size());
  for (double& x : xs) x = dist(rng);
  P::ownsExp64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
  for (size_t i = 0; i < xs.size(); ++i) {
    const double ref = std::exp(xs[i]);
    ASSERT_LE(std::fabs(ys[i] - ref), 2 * Ulp(ref)) << xs[i];
    ASSERT_EQ(BitsOf(ys[i]), BitsOf(ModelExp(xs[i]))) << xs[i];
  }
})

// The kernel takes sixteen elements a step by the common case and sends a step with any lane
// outside it (a NaN, an input beyond either threshold or above 709, one whose r x w is 0) through
// the general path: each such value at every place of two steps, a pair and a lone element, and
// a NaN beside an input below the threshold in one step (the running minimum and maximum of the
// range test pass over the NaN), give the model's bits for every element.
TORVEL_PATH_TEST(Exp, OneUncommonLaneSendsItsStepThroughTheGeneralPath, {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> common(-700.0, 700.0);
  std::vector<double> base(35);
  for (double& x : base) x = common(rng);
  const double uncommon[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             DoubleFromBits(0x7FF0000000000001),  // signaling
                             0.0,
                             -0.0,
                             1e-300,  // r x w underflows to 0: exactly 1
                             std::nextafter(709.0, INFINITY),
                             kOverflowLimit,
                             std::nextafter(kUnderflowLimit, -INFINITY),
                             INFINITY,
                             -INFINITY};
  const auto check = [&](const std::vector<double>& xs, const char* what) {
    std::vector<double> ys(xs.size());
    P::ownsExp64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i)
      if (BitsOf(ys[i]) != BitsOf(ModelExp(xs[i])))
        return ::testing::AssertionFailure() << what << i;
    return ::testing::AssertionSuccess();
  };
  for (double v : uncommon)
    for (size_t at = 0; at < base.size(); ++at) {
      std::vector<double> xs = base;
      xs[at] = v;
      ASSERT_TRUE(check(xs, "element ")) << v << " at " << at;
    }
  for (size_t a = 0; a < 16; ++a)
    for (size_t b = 0; b < 16; ++b) {
      if (a == b) continue;
      std::vector<double> xs = base;
      xs[a] = std::numeric_limits<double>::quiet_NaN();
      xs[b] = -800.0;
      ASSERT_TRUE(check(xs, "element ")) << "NaN at " << a << ", -800 at " << b;
    }
})

// The kernel runs under the caller's rounding mode and leaves it in force.
TORVEL_PATH_TEST(Exp, FollowsTheCallersRoundingMode, {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> dist(-720.0, 712.0);
  std::vector<double> xs(2000);
  for (double& x : xs) x = dist(rng);
  xs[0] = 709.0;
  xs[1] = 709.7;
  xs[2] = kUnderflowLimit;
  for (uint32_t mode : {0x2000u, 0x4000u, 0x6000u}) {
    std::vector<double> ys(xs.size()), want(xs.size());
    {
      ScopedMxcsr state(kMxcsrDefault | mode);
      P::ownsExp64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
      for (size_t i = 0; i < xs.size(); ++i) want[i] = ModelExp(xs[i]);
      EXPECT_EQ(_mm_getcsr() & 0x6000u, mode);
    }
    for (size_t i = 0; i < xs.size(); ++i)
      ASSERT_EQ(BitsOf(ys[i]), BitsOf(want[i])) << "mode " << std::hex << mode << " x " << xs[i];
  }
})

// x / ln 2 is rounded to the integer kf in the caller's mode: inputs whose x / ln 2 is exactly
// half way between two integers (ties), exactly an integer, or below 1 in magnitude (kf = 0 from
// either side), in every rounding mode and with denormals flushed, give the model's bits and
// leave MXCSR as the model's arithmetic does, less the invalid and underflow flags.
TORVEL_PATH_TEST(Exp, RoundsXOverLn2InTheCallersModeAtTiesAndZero, {
  const double invln2 = DoubleFromBits(0x3FF71547652B82FE);
  std::vector<double> xs;
  for (int m = -1020; m <= 1020; m += 7)
    for (double frac : {0.5, 0.0}) {
      // The doubles nearest (m + frac) ln 2 whose product with 1 / ln 2 rounds to m + frac.
      double x = (m + frac) * 0.6931471805599453;
      for (int i = 0; i < 64; ++i, x = std::nextafter(x, -INFINITY)) {
      }
      for (int i = 0; i < 128; ++i, x = std::nextafter(x, INFINITY))
        if (x * invln2 == m + frac) xs.push_back(x);
    }
  for (double x : {0.3, -0.3, 1e-5, -1e-5, 0.69, -0.69, 1e-150, -1e-150}) xs.push_back(x);
  std::erase_if(xs, [](double x) { return x < kUnderflowLimit || x > 709.0; });
  ASSERT_GT(xs.size(), 300u);
  for (uint32_t mode : {0x0000u, 0x2000u, 0x4000u, 0x6000u, 0x8040u}) {
    std::vector<double> ys(xs.size()), want(xs.size());
    uint32_t kernelFlags, modelFlags;
    {
      ScopedMxcsr state(kMxcsrDefault | mode);
      P::ownsExp64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
      kernelFlags = _mm_getcsr() & 0x3Fu;
      _mm_setcsr(kMxcsrDefault | mode);
      for (size_t i = 0; i < xs.size(); ++i) want[i] = ModelExp(xs[i]);
      modelFlags = _mm_getcsr() & 0x3Fu & ~0x11u;
    }
    EXPECT_EQ(kernelFlags, modelFlags) << "mode " << std::hex << mode;
    for (size_t i = 0; i < xs.size(); ++i)
      ASSERT_EQ(BitsOf(ys[i]), BitsOf(want[i])) << "mode " << std::hex << mode << " x " << xs[i];
  }
})

TORVEL_PATH_TEST(Exp, FloatKernelWidensThenComputes, {
  std::mt19937_64 rng(3);
  std::vector<float> xs(301);
  for (float& x : xs) x = RandomFloatPattern(rng);
  xs[0] = 1.0f;
  xs[1] = -88.5f;
  std::vector<double> ys(xs.size());
  P::ownsExp32f64f_M7(xs.data(), ys.data(), static_cast<int>(xs.size()));
  for (size_t i = 0; i < xs.size(); ++i)
    ASSERT_EQ(BitsOf(ys[i]), BitsOf(ModelExp(static_cast<double>(xs[i])))) << xs[i];
})

TORVEL_DISPATCHED_TEST(Exp, DispatchedEntryPoints, {
  const double xs[5] = {0.0, 1.0, -1.0, 10.0, 710.0};
  double ys[5];
  ASSERT_EQ(vyxsExp_64f(xs, ys, 5), vyxStsNoErr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BitsOf(ys[i]), BitsOf(ModelExp(xs[i])));
  ASSERT_EQ(vyxsExp_64f_I(ys, 5), vyxStsNoErr);
  EXPECT_EQ(BitsOf(ys[0]), BitsOf(ModelExp(1.0)));
})

// The invalid-operation and underflow flags that the call raised are cleared; the caller's own
// flags, the other flags the computation raised and the control bits stay.
TORVEL_PATH_TEST(ExpFlags, ClearsOnlyTheInvalidAndUnderflowFlagsItRaised, {
  const double raising[4] = {std::numeric_limits<double>::quiet_NaN(), -708.39,
                             DoubleFromBits(0x7FF0000000000001), 1e-300};
  double out[4];
  {
    ScopedMxcsr state(kMxcsrDefault);
    P::ownsExp64f_M7(raising, out, 4);
    const uint32_t after = _mm_getcsr();
    EXPECT_EQ(after & 0x11u, 0u) << std::hex << after;
    EXPECT_EQ(after & ~0x3Fu, kMxcsrDefault) << std::hex << after;
    EXPECT_NE(after & 0x20u, 0u) << "the inexact flag the computation raised stays";
  }
  for (uint32_t callerFlags : {0x01u, 0x10u, 0x11u}) {
    ScopedMxcsr state(kMxcsrDefault | callerFlags);
    P::ownsExp64f_M7(raising, out, 4);
    EXPECT_EQ(_mm_getcsr() & 0x11u, callerFlags) << "caller's flags survive";
  }
  // Round toward zero stays in force; nothing of the control state changes.
  ScopedMxcsr state(0x7F80 | 0x8);
  const double one = 1.0;
  P::ownsExp64f_M7(&one, out, 1);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x7F80u);
  EXPECT_NE(_mm_getcsr() & 0x8u, 0u) << "the caller's overflow flag stays";
})

TORVEL_PATH_TEST(ExpFlags, NoFlagRaisedMeansMxcsrUntouched, {
  ScopedMxcsr state(kMxcsrDefault);
  const double zero[2] = {0.0, -0.0};
  double out[2];
  P::ownsExp64f_M7(zero, out, 2);
  EXPECT_EQ(_mm_getcsr(), kMxcsrDefault);
})

}  // namespace
}  // namespace torvel::test
