// Gaussian random numbers: the two generators, the worked seeds and the seed rule.
#include <cmath>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/rand_gauss.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// One step of a 32-bit linear congruential recurrence that wraps mod 2^32; Lcg(0) is 1013904243,
// the v[1] checked for seed 0.
uint32_t Lcg(uint32_t x) { return 69069u * x + 1013904243u; }

// The generators written with explicit sequences: v[n + 2] holds v(n), from v(-2).
struct Streams {
  // v starts with slots for v(-2), v(-1) and v(0). c holds the borrow, with c(0) = 1. e is a
  // second stream, advanced only by Lcg from a fixed start.
  std::vector<uint32_t> v{0, 0, 0}, c{1}, e{1131199209u};
  // The seed becomes v(0), and the two earlier lags are Lcg(seed) and Lcg(Lcg(seed)), so a zero
  // seed still fills every lag.
  explicit Streams(uint32_t seed) {
    v[2] = seed;
    v[1] = Lcg(seed);
    v[0] = Lcg(v[1]);
  }
  // Takes step n = size so far and returns U(n).
  double Step() {
    const size_t n = c.size();  // the next step
    // Subtract with borrow: v(n) = v(n-2) - v(n-3) - c(n-1) mod 2^32, since v[n] holds v(n-2). For
    // seed 0 at n = 1 this is 1013904243 - 924302730 - 1 = 89601512.
    const uint32_t d = v[n] - v[n - 1] - c[n - 1];
    // A difference with its top bit set counts as a borrow: 18 more is subtracted and the next
    // borrow is 1. Otherwise the word is kept as it is and the borrow clears.
    const bool negative = static_cast<int32_t>(d) < 0;
    v.push_back(negative ? d - 18 : d);
    c.push_back(negative ? 1 : 0);
    e.push_back(Lcg(e.back()));
    const uint32_t u = v.back() + e.back();
    // The wrapped sum is read as a signed 32-bit integer before it is scaled, so U(n) takes either
    // sign.
    return static_cast<int32_t>(u) * DoubleFromBits(0x3DFFFFFFFFFFFD09);
  }
};

// Draws pairs (a, b) and rejects those outside the open unit disk or at its centre. Each kept pair
// becomes two normal values. On return *seed holds the last v word, which the next call starts
// from.
std::vector<double> ModelGauss(int len, double mean, double stdDev, uint32_t* seed) {
  Streams g(*seed);
  std::vector<double> out;
  std::vector<double> values;  // b, a of each accepted pair, in the order they are written
  // Counts kept pairs, not draws. Len 1 needs one pair, while len 4 and len 5 both need three, so
  // an even length leaves a whole pair unused.
  const int pairs = len / 2 + 1;
  for (int k = 0; k < pairs;) {
    const double a = g.Step(), b = g.Step();
    const double s = a * a + b * b;
    // A rejected pair still consumes two steps, so it moves the final seed without adding values.
    // At s == 0, f would not be finite.
    if (s >= 1.0 || s == 0.0) continue;
    const double f = std::sqrt((std::log(s) * -2.0) / s);
    // Both values share the factor f, which is finite for s in (0, 1), so a stdDev of 0 yields
    // exactly the mean in every slot.
    values.push_back(b * stdDev * f + mean);
    values.push_back(a * stdDev * f + mean);
    ++k;
  }
  out.assign(values.begin(), values.begin() + len);
  *seed = g.v.back();
  return out;
}

TEST(RandGauss, SeedZeroStartValues) {
  Streams g(0);
  EXPECT_EQ(g.v[1], 1013904243u);
  EXPECT_EQ(g.v[0], 924302730u);
  g.Step();
  EXPECT_EQ(g.v[3], 89601512u);
  EXPECT_EQ(g.e[1], 2061989128u);
  g.Step();
  EXPECT_EQ(g.e[2], 3720418011u);
}

TORVEL_PATH_TEST(RandGauss, WorkedSeeds, {
  struct Case {
    unsigned seed;
    int len;
    double mean, stdDev;
    std::vector<double> values;
    unsigned newSeed;
  };
  const Case cases[] = {
      {0, 1, 0.0, 1.0, {-0.448984260554821}, 3191461505u},
      {1,
       4,
       0.0,
       1.0,
       {0.0329574720785017, -0.948188191049842, 1.30843738337657, 1.96653593150061},
       2168518457u},
      {12345, 3, 10.0, 2.0, {10.8224486111003, 9.62201001898294, 11.8441557362977}, 1047462051u},
  };
  for (const Case& c : cases) {
    std::vector<double> out(c.len);
    unsigned seed = c.seed;
    // The call must fill out and also write the advanced seed back. The tolerance is relative to
    // each expected value.
    ASSERT_EQ(P::vyxsRandGauss_Direct_64f(out.data(), c.len, c.mean, c.stdDev, &seed), vyxStsNoErr);
    EXPECT_EQ(seed, c.newSeed) << "seed " << c.seed;
    for (int i = 0; i < c.len; ++i)
      EXPECT_NEAR(out[i], c.values[i], 1e-13 * std::fabs(c.values[i])) << c.seed << " " << i;
  }
})

TORVEL_PATH_TEST(RandGauss, MatchesTheModelBitForBit, {
  for (unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x80000000u, 987654321u}) {
    for (int len : {1, 2, 3, 4, 7, 64, 1001}) {
      unsigned got = seed, want = seed;
      Guarded<double> out(len, 8);
      ASSERT_EQ(P::vyxsRandGauss_Direct_64f(out.data(), len, -3.5, 0.25, &got), vyxStsNoErr);
      const std::vector<double> ref = ModelGauss(len, -3.5, 0.25, &want);
      EXPECT_EQ(got, want) << seed << " " << len;
      // The comparison is bit for bit rather than within a tolerance, so any change in the
      // kernel's order or fusing of arithmetic shows up here.
      for (int i = 0; i < len; ++i) ASSERT_EQ(BitsOf(out[i]), BitsOf(ref[i])) << i;
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
})

// Every call takes len / 2 + 1 pairs, so an even length spends one pair it does not use, and two
// calls continue the stream through the seed word but differ from one longer call.
TORVEL_PATH_TEST(RandGauss, EvenLengthSpendsOneMorePair, {
  unsigned evenSeed = 1, oddSeed = 1;
  double four[4], five[5];
  P::vyxsRandGauss_Direct_64f(four, 4, 0.0, 1.0, &evenSeed);
  P::vyxsRandGauss_Direct_64f(five, 5, 0.0, 1.0, &oddSeed);
  EXPECT_EQ(evenSeed, oddSeed) << "lengths 4 and 5 both take three pairs";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(BitsOf(four[i]), BitsOf(five[i]));

  unsigned split = 7, whole = 7;
  double a[8], b[16];
  P::vyxsRandGauss_Direct_64f(a, 8, 0.0, 1.0, &split);
  P::vyxsRandGauss_Direct_64f(a, 8, 0.0, 1.0, &split);
  P::vyxsRandGauss_Direct_64f(b, 16, 0.0, 1.0, &whole);
  EXPECT_NE(BitsOf(a[0]), BitsOf(b[8]));
})

TORVEL_PATH_TEST(RandGauss, ZeroDeviationGivesTheMeanAndAdvancesTheSeed, {
  unsigned seed = 99;
  double out[5];
  ASSERT_EQ(P::vyxsRandGauss_Direct_64f(out, 5, 4.25, 0.0, &seed), vyxStsNoErr);
  for (double v : out) EXPECT_EQ(v, 4.25);
  EXPECT_NE(seed, 99u);
})

TORVEL_DISPATCHED_TEST(RandGauss, DispatchedEntryPoint, {
  unsigned seed = 0;
  double out;
  ASSERT_EQ(vyxsRandGauss_Direct_64f(&out, 1, 0.0, 1.0, &seed), vyxStsNoErr);
  EXPECT_EQ(seed, 3191461505u);
  EXPECT_NEAR(out, -0.448984260554821, 1e-14);
})

}  // namespace
}  // namespace torvel::test
