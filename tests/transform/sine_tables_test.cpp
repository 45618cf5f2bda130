// Base sine tables: the fixed 257-entry tables against sines in quadruple precision with the
// listed moves of the 64-bit entries, and the builders against their formula, on every path.
#include <cmath>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#include "transform/table_model.h"

namespace torvel::test {
namespace {

template <typename T>
T StepUlps(T x, int ulps) {
  for (; ulps < 0; ++ulps) x = std::nextafter(x, T(-1));
  for (; ulps > 0; --ulps) x = std::nextafter(x, T(2));
  return x;
}

TORVEL_PATH_TEST(FftSineTables, FixedTablesAreTheListedBitPatterns, {
  for (int k = 0; k <= 256; ++k) {
    SCOPED_TRACE(k);
    const __float128 exact = SinTurnsQ(k, 1024);
    EXPECT_EQ(BitsOf(P::fft_fix_twiddle_table_32f[k]), BitsOf(NearestFloat(exact)));
    const double want = StepUlps(NearestDouble(exact), FixedTable64fUlpMove(k));
    EXPECT_EQ(BitsOf(P::fft_fix_twiddle_table_64f[k]), BitsOf(want));
  }
  EXPECT_EQ(BitsOf(P::fft_fix_twiddle_table_32f[0]), 0u);
  EXPECT_EQ(P::fft_fix_twiddle_table_64f[256], 1.0);
  // The moved entries are the ones listed, and the one-ulp moves stay next to the nearest value.
  EXPECT_EQ(BitsOf(P::fft_fix_twiddle_table_64f[41]),
            BitsOf(NearestDouble(SinTurnsQ(41, 1024))) - 2);
  EXPECT_EQ(BitsOf(P::fft_fix_twiddle_table_64f[7]), BitsOf(NearestDouble(SinTurnsQ(7, 1024))) + 1);
  // Every path holds the same values.
  EXPECT_EQ(std::memcmp(P::fft_fix_twiddle_table_64f, m7::fft_fix_twiddle_table_64f,
                        sizeof m7::fft_fix_twiddle_table_64f),
            0);
  EXPECT_EQ(std::memcmp(P::fft_fix_twiddle_table_32f, m7::fft_fix_twiddle_table_32f,
                        sizeof m7::fft_fix_twiddle_table_32f),
            0);
})

// T[m] = sin(m*h) up to N/8, cos((N/4 - m)*h) above, h = 2*pi/N, each rounded once from the
// platform's double sine or cosine; the result is the first 32-byte boundary after T[N/4].
template <typename T, typename Builder>
void CheckBaseBuilder(Builder build, int order) {
  SCOPED_TRACE(::testing::Message() << "order " << order);
  const int64_t n = int64_t(1) << order, quarter = n / 4;
  for (size_t offset : {size_t(0), size_t(8)}) {
    Guarded<T> table(quarter + 1 + 64 / sizeof(T), offset);
    const T* end = build(order, table.data());
    const uintptr_t last = reinterpret_cast<uintptr_t>(table.data() + quarter + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(end), (last + 31) & ~uintptr_t(31));
    const double h = 6.283185307179586 / double(n);
    bool formula = true, accurate = true;
    for (int64_t m = 0; m <= quarter; ++m) {
      const T want = T(m <= n / 8 ? std::sin(double(m) * h) : std::cos(double(quarter - m) * h));
      formula &= SameBits(table[m], want);
      // Within one unit of the element type of the exact sine (the double's error included);
      // a sample of the longer tables.
      if (quarter > 1024 && m % 61 != 0) continue;
      const long double exact = static_cast<long double>(SinTurnsQ(m, n));
      accurate &= std::fabs(static_cast<long double>(table[m]) - exact) <=
                  static_cast<long double>(std::numeric_limits<T>::epsilon());
    }
    EXPECT_TRUE(formula);
    EXPECT_TRUE(accurate);
    EXPECT_EQ(BitsOf(table[0]), BitsOf(T(0)));
    EXPECT_EQ(table[quarter], T(1));
    // Only T[0 .. N/4] was written.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table.data());
    for (size_t b = (quarter + 1) * sizeof(T); b < (quarter + 1) * sizeof(T) + 64; ++b)
      ASSERT_EQ(bytes[b], Guarded<T>::kPattern) << "byte " << b;
    EXPECT_TRUE(table.GuardsIntact());
  }
}

TORVEL_PATH_TEST(FftSineTables, BuildersFollowTheirFormula, {
  for (int order : {2, 3, 4, 5, 8, 10, 11, 12, 13, 16}) {
    CheckBaseBuilder<float>(P::vyxs_initTabTwdBase_32f, order);
    CheckBaseBuilder<double>(P::vyxs_initTabTwdBase_64f, order);
  }
})

// The paths build the same bits (the SSE4.1 path converts differently to the same values).
TORVEL_PATH_TEST(FftSineTables, BuildersAgreeAcrossPaths, {
  for (int order : {11, 14, 17}) {
    const size_t count = (size_t(1) << order) / 4 + 1;
    std::vector<float> mine32(count + 8), ref32(count + 8);
    std::vector<double> mine64(count + 4), ref64(count + 4);
    P::vyxs_initTabTwdBase_32f(order, mine32.data());
    m7::vyxs_initTabTwdBase_32f(order, ref32.data());
    P::vyxs_initTabTwdBase_64f(order, mine64.data());
    m7::vyxs_initTabTwdBase_64f(order, ref64.data());
    EXPECT_EQ(std::memcmp(mine32.data(), ref32.data(), count * sizeof(float)), 0) << order;
    EXPECT_EQ(std::memcmp(mine64.data(), ref64.data(), count * sizeof(double)), 0) << order;
  }
})

}  // namespace
}  // namespace torvel::test
