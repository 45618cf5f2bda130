// Reciprocal: worked values, the grouped and element steps against a model, accuracy, zeros and
// MXCSR.
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/inv.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

bool InRange(double x) {
  const uint32_t h = static_cast<uint32_t>(BitsOf(x) >> 32) & 0x7FFFFFFF;
  return h >= 0x2FF6A09F && h < 0x4FEFFFFF;
}

double ModelElement(double x) {
  if (!InRange(x)) return 1.0 / x;
  const double x2 = x * x;
  return ((1.0 / (x2 * x2)) * x2) * x;
}

// The whole operation in round to nearest: groups of eight that lie in range share one division,
// pairing elements 0-2, 4-6 (and 1-3, 5-7); everything else goes element by element.
std::vector<double> ModelInv(const std::vector<double>& x, bool* zero) {
  std::vector<double> y(x.size());
  *zero = false;
  size_t i = 0;
  for (; i + 8 <= x.size(); i += 8) {
    bool all = true;
    for (size_t j = i; j < i + 8; ++j) all = all && InRange(x[j]);
    if (all) {
      for (size_t lane = 0; lane < 2; ++lane) {
        const double x0 = x[i + lane], x2 = x[i + 2 + lane];
        const double x4 = x[i + 4 + lane], x6 = x[i + 6 + lane];
        const double pa = x0 * x2, pc = x4 * x6;
        const double r = 1.0 / (pa * pc);
        const double ia = pc * r, ic = pa * r;
        y[i + lane] = x2 * ia;
        y[i + 2 + lane] = x0 * ia;
        y[i + 4 + lane] = x6 * ic;
        y[i + 6 + lane] = x4 * ic;
      }
      continue;
    }
    for (size_t j = i; j < i + 8; ++j) y[j] = ModelElement(x[j]);
  }
  for (; i < x.size(); ++i) y[i] = ModelElement(x[i]);
  for (double v : x) *zero = *zero || v == 0.0;
  return y;
}

void ExpectBits(const double* got, const std::vector<double>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(BitsOf(got[i]), BitsOf(want[i])) << "element " << i;
}

TORVEL_PATH_TEST(Inv, OneToEightThroughTheGroupedStep, {
  const double src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const double want[8] = {
      1.0, 0.5, 0.33333333333333337, 0.25, 0.2, 0.16666666666666666, 0.14285714285714288, 0.125};
  double dst[8];
  ASSERT_EQ(P::vyxsInv_64f_A26(src, dst, 8), vyxStsNoErr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(BitsOf(dst[i]), BitsOf(want[i])) << i;
})

TORVEL_PATH_TEST(Inv, SingleElements, {
  struct Case {
    double x, want;
  };
  const Case cases[] = {{3.0, 0.3333333333333333},  // element step in range
                        {7.0, 0.14285714285714288},
                        {1e300, 1e-300},  // out of range: one correctly rounded division
                        {INFINITY, 0.0},
                        {-INFINITY, -0.0},
                        {DoubleFromBits(1), INFINITY}};  // denormals are divided as they are
  for (const Case& c : cases) {
    double y;
    ASSERT_EQ(P::vyxsInv_64f_A26(&c.x, &y, 1), vyxStsNoErr);
    EXPECT_EQ(BitsOf(y), BitsOf(c.want)) << c.x;
  }
  const double nan = std::nan("");
  double y;
  P::vyxsInv_64f_A26(&nan, &y, 1);
  EXPECT_TRUE(std::isnan(y));
})

// The range test works on the upper 32 bits: both ends of the range, just inside and outside.
TORVEL_PATH_TEST(Inv, RangeBoundariesDecideTheStep, {
  const uint64_t patterns[] = {0x2FF6A09F00000000, 0x2FF6A09EFFFFFFFF, 0x4FEFFFFEFFFFFFFF,
                               0x4FEFFFFF00000000, 0xAFF6A09F00000000, 0xCFEFFFFF00000000};
  std::vector<double> x;
  for (uint64_t p : patterns) {
    // The boundary element inside a group of seven ordinary elements, and alone.
    std::vector<double> group = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5};
    group[3] = DoubleFromBits(p);
    x.insert(x.end(), group.begin(), group.end());
  }
  for (uint64_t p : patterns) x.push_back(DoubleFromBits(p));
  bool zero;
  const std::vector<double> want = ModelInv(x, &zero);
  EXPECT_TRUE(InRange(DoubleFromBits(0x2FF6A09F00000000)));
  EXPECT_FALSE(InRange(DoubleFromBits(0x2FF6A09EFFFFFFFF)));
  EXPECT_FALSE(InRange(DoubleFromBits(0x4FEFFFFF00000000)));
  std::vector<double> y(x.size());
  ASSERT_EQ(P::vyxsInv_64f_A26(x.data(), y.data(), static_cast<int>(x.size())), vyxStsNoErr);
  ExpectBits(y.data(), want);
})

TORVEL_PATH_TEST(Inv, ZeroInAGroupIsAWarningAndEveryElementIsWritten, {
  const double src[8] = {1, 2, 0.0, 4, -0.0, 6, 7, 8};
  double dst[8] = {};
  ASSERT_EQ(P::vyxsInv_64f_A26(src, dst, 8), vyxStsSingularity);
  EXPECT_EQ(dst[2], INFINITY);
  EXPECT_EQ(dst[4], -INFINITY);
  for (int i : {0, 1, 3, 5, 6, 7}) EXPECT_EQ(BitsOf(dst[i]), BitsOf(ModelElement(src[i]))) << i;
  EXPECT_EQ(dst[6], 0.14285714285714288);
  const double tailZero[9] = {1, 2, 3, 4, 5, 6, 7, 8, -0.0};
  double out[9];
  EXPECT_EQ(P::vyxsInv_64f_A26(tailZero, out, 9), vyxStsSingularity);
  EXPECT_EQ(out[8], -INFINITY);
})

TORVEL_PATH_TEST(Inv, MatchesModelOnRandomInputs, {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mantissa(0.5, 2.0);
  std::vector<double> x(3001);
  for (size_t i = 0; i < x.size(); ++i) {
    const double sign = rng() & 1 ? -1.0 : 1.0;
    // Mostly in range, so that most groups take the grouped step, some far outside.
    const int exponent =
        i % 29 == 0 ? static_cast<int>(rng() % 2000) - 1000 : static_cast<int>(rng() % 500) - 250;
    x[i] = sign * std::ldexp(mantissa(rng), exponent);
    if (i % 97 == 0) x[i] = RandomDoublePattern(rng);
  }
  bool zero;
  const std::vector<double> want = ModelInv(x, &zero);
  for (size_t offset : {0, 8, 24}) {
    Guarded<double> y(x.size(), offset);
    EXPECT_EQ(P::vyxsInv_64f_A26(x.data(), y.data(), static_cast<int>(x.size())),
              zero ? vyxStsSingularity : vyxStsNoErr);
    ExpectBits(y.data(), want);
    EXPECT_TRUE(y.GuardsIntact());
  }
  std::vector<double> inPlace(x);
  P::vyxsInv_64f_A26(inPlace.data(), inPlace.data(), static_cast<int>(x.size()));
  ExpectBits(inPlace.data(), want);
  // Every normal result within 2^-50 of 1 / x, relative: five roundings in the middle range, one
  // correctly rounded division outside it.
  for (size_t i = 0; i < x.size(); ++i) {
    const long double exact = 1.0L / x[i];
    if (!std::isfinite(exact) || std::fabs(exact) < DBL_MIN || std::fabs(exact) > DBL_MAX) continue;
    EXPECT_LE(std::fabs((inPlace[i] - exact) / exact), 0x1p-50L) << "1 / " << x[i];
  }
})

// Under flush-to-zero, denormals-are-zero and another rounding mode the results are those of
// round to nearest without flushing, and the caller's MXCSR comes back exactly, flags included.
TORVEL_PATH_TEST(InvFlags, CallersControlStateIsSwitchedOffAndRestored, {
  std::vector<double> x = {
      1,   2,      3,     4,     5,        6,   7,  8, 3.0, 7.0, DoubleFromBits(0x000FFFFFFFFFFFFF),
      0.0, 1e-310, 1e300, 1e308, -1.5e308, 0.1, 0.3};
  bool zero;
  const std::vector<double> want = ModelInv(x, &zero);
  for (uint32_t state :
       {0x1F80u | 0x8000u, 0x1F80u | 0x40u, 0x1F80u | 0x2000u, 0x1F80u | 0xE040u | 0x1u}) {
    std::vector<double> y(x.size());
    uint32_t after;
    {
      ScopedMxcsr scoped(state);
      EXPECT_EQ(P::vyxsInv_64f_A26(x.data(), y.data(), static_cast<int>(x.size())),
                vyxStsSingularity);
      after = _mm_getcsr();
    }
    EXPECT_EQ(after, state) << std::hex << state;
    ExpectBits(y.data(), want);
  }
  // In the default state MXCSR is left alone: the flags the call raised stay.
  ScopedMxcsr scoped(kMxcsrDefault);
  double y[2];
  const double z[2] = {0.0, 3.0};
  P::vyxsInv_64f_A26(z, y, 2);
  EXPECT_NE(_mm_getcsr() & 0x4u, 0u) << "division by zero flag";
})

TORVEL_DISPATCHED_TEST(Inv, DispatchedEntryPoint, {
  const double src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0.0};
  double dst[9];
  EXPECT_EQ(vyxsInv_64f_A26(src, dst, 9), vyxStsSingularity);
  EXPECT_EQ(dst[2], 0.33333333333333337);
  EXPECT_EQ(dst[8], INFINITY);
})

}  // namespace
}  // namespace torvel::test
