// Pass plans and stage twiddle tables of the radix-4 kernels, 32-bit and 64-bit: the plans
// against the listed ones of each path, the tables rebuilt from the plan and the quarter-wave
// fold, checked entry by entry and against the exact twiddles.
#include <cmath>
#include <numbers>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#include "transform/table_model.h"

namespace torvel::test {
namespace {

std::vector<int> PlanBits(const PassPlan& plan) {
  return std::vector<int>(plan.passBits, plan.passBits + plan.passCount);
}

TORVEL_PATH_TEST(FftPassPlans, FollowTheListedPlans, {
  for (int order = 4; order <= 17; ++order) {
    SCOPED_TRACE(order);
    const ListedPlan want32 = ListedPlan32f(order, kLevel == 1);
    const PassPlan got32 = P::StagePassPlan_32f(order);
    EXPECT_EQ(got32.firstBits, 2);
    EXPECT_EQ(PlanBits(got32), want32.twiddleBits);
    const ListedPlan want64 = ListedPlan64f(order, kLevel == 1);
    const PassPlan got64 = P::StagePassPlan_64f(order);
    EXPECT_EQ(got64.firstBits, want64.firstBits);
    EXPECT_EQ(PlanBits(got64), want64.twiddleBits);
  }
  for (int order = 0; order <= 3; ++order) {
    EXPECT_EQ(P::StagePassPlan_32f(order).passCount, 0);
    EXPECT_EQ(P::StagePassPlan_64f(order).passCount, 0);
  }
})

// The SSE3 and SSSE3 plans agree exactly at the listed orders (32-bit 4, 5, 6, 11, 14, 16;
// 64-bit 4, 9, 12, 15), and the SSE4.1 path follows the SSSE3 plans everywhere.
TEST(FftPassPlans, PathsAgreeOnlyWhereListed) {
  if (!PathRunsHere(2)) GTEST_SKIP() << "no SSSE3 path";
  auto same = [](const PassPlan& a, const PassPlan& b) {
    return a.firstBits == b.firstBits && PlanBits(a) == PlanBits(b);
  };
  for (int order = 4; order <= 17; ++order) {
    SCOPED_TRACE(order);
    const bool same32 =
        order == 4 || order == 5 || order == 6 || order == 11 || order == 14 || order == 16;
    const bool same64 = order == 4 || order == 9 || order == 12 || order == 15;
    EXPECT_EQ(same(m7::StagePassPlan_32f(order), u8::StagePassPlan_32f(order)), same32);
    EXPECT_EQ(same(m7::StagePassPlan_64f(order), u8::StagePassPlan_64f(order)), same64);
    if (PathRunsHere(3)) {
      EXPECT_TRUE(same(y8::StagePassPlan_32f(order), u8::StagePassPlan_32f(order)));
      EXPECT_TRUE(same(y8::StagePassPlan_64f(order), u8::StagePassPlan_64f(order)));
    }
  }
}

// The table of one order as the layout describes it, from the listed plan: per twiddle pass of
// span e and radix R, groups of `lanes` butterflies j, per k = 1 .. R-1 the lanes' cosines then
// their negated sines of the angle index k*j (base units k*j*2^(b - log2 e)).
template <typename T>
std::vector<T> ModelStageTable(const ListedPlan& plan, int lanes, const T* base, int baseOrder) {
  std::vector<T> out;
  const int64_t q = int64_t(1) << (baseOrder - 2);
  int done = plan.firstBits;
  for (int bits : plan.twiddleBits) {
    done += bits;
    const int64_t span = int64_t(1) << done, radix = int64_t(1) << bits;
    const int64_t stride = int64_t(1) << (baseOrder - done);
    for (int64_t j0 = 0; j0 < span / radix; j0 += lanes)
      for (int64_t k = 1; k < radix; ++k) {
        std::vector<T> negSins;
        for (int64_t j = j0; j < j0 + lanes; ++j) {
          const auto [c, s] = FoldedCosNegSin(base, k * j * stride, q);
          out.push_back(c);
          negSins.push_back(s);
        }
        out.insert(out.end(), negSins.begin(), negSins.end());
      }
  }
  return out;
}

// Checks one built table: the entries, the exact twiddles to within the base table's own error,
// the bytes after the entries untouched up to the reserved region's end, and the result.
template <typename T, typename Build>
void CheckStageTable(Build build, const ListedPlan& plan, int lanes, int order, const T* base,
                     int baseOrder) {
  SCOPED_TRACE(::testing::Message() << "order " << order << ", base order " << baseOrder);
  const int64_t n = int64_t(1) << order;
  const size_t reserved = size_t(2 * n);  // 8N bytes of floats, 16N of doubles
  Guarded<T> table(reserved + 32 / sizeof(T), 0);
  T* end = build(order, base, baseOrder, table.data());
  EXPECT_EQ(end, table.data() + reserved);  // the start is 64-byte aligned
  const std::vector<T> want = ModelStageTable(plan, lanes, base, baseOrder);
  ASSERT_LE(want.size(), reserved);
  bool same = true;
  for (size_t i = 0; i < want.size(); ++i) same &= SameBits(table[i], want[i]);
  EXPECT_TRUE(same);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table.data());
  for (size_t b = want.size() * sizeof(T); b < (reserved + 32 / sizeof(T)) * sizeof(T); ++b)
    ASSERT_EQ(bytes[b], Guarded<T>::kPattern) << "byte " << b;
  EXPECT_TRUE(table.GuardsIntact());
  // The same entries against the exact twiddles, pass by pass (every group of the tables up to
  // 8192 entries, a sample of the larger ones).
  const int64_t sample = std::max<int64_t>(1, int64_t(want.size()) / 8192);
  int done = plan.firstBits;
  size_t at = 0;
  long double worst = 0;
  for (int bits : plan.twiddleBits) {
    done += bits;
    const int64_t span = int64_t(1) << done, radix = int64_t(1) << bits;
    for (int64_t j0 = 0; j0 < span / radix; j0 += lanes, at += 2 * lanes * (radix - 1))
      for (int64_t k = 1; k < radix && (j0 / lanes) % sample == 0; ++k)
        for (int lane = 0; lane < lanes; ++lane) {
          const long double a = 2 * std::numbers::pi_v<long double> * (k * (j0 + lane)) / span;
          const size_t re = at + 2 * lanes * (k - 1) + lane;
          worst = std::max(worst, std::fabs(table[re] - std::cos(a)));
          worst = std::max(worst, std::fabs(table[re + lanes] + std::sin(a)));
        }
  }
  EXPECT_EQ(at, want.size());
  // The 64-bit fixed table moves entries by up to two units.
  EXPECT_LE(worst, 2 * std::numeric_limits<T>::epsilon());
}

// The base sine table a transform of this order reads: the fixed table up to order 10, else one
// of the order itself (real kinds: one order more).
template <typename T>
struct BaseTable {
  std::vector<T> own;
  const T* data;
  int order;
};
template <typename T, typename BuildBase>
BaseTable<T> BaseFor(int order, const T* fixed, BuildBase build) {
  BaseTable<T> b;
  if (order <= 10) {
    b.data = fixed;
    b.order = 10;
  } else {
    b.own.resize((size_t(1) << order) / 4 + 8);
    build(order, b.own.data());
    b.data = b.own.data();
    b.order = order;
  }
  return b;
}

TORVEL_PATH_TEST(FftStageTwiddle, TablesMatchTheirModelForOrdersFourToSeventeen, {
  for (int order = 4; order <= 17; ++order) {
    for (int extra : {0, 1}) {  // complex kind, real kind (base one order higher)
      const auto base32 =
          BaseFor(order + extra, P::fft_fix_twiddle_table_32f, P::vyxs_initTabTwdBase_32f);
      CheckStageTable<float>(P::vyxs_initTabTwd_L1_32f, ListedPlan32f(order, kLevel == 1), 4, order,
                             base32.data, base32.order);
      const auto base64 =
          BaseFor(order + extra, P::fft_fix_twiddle_table_64f, P::vyxs_initTabTwdBase_64f);
      CheckStageTable<double>(P::vyxs_initTabTwd_L1_64f, ListedPlan64f(order, kLevel == 1), 2,
                              order, base64.data, base64.order);
    }
  }
})

TORVEL_PATH_TEST(FftStageTwiddle, OrdersUpToThreeWriteNothing, {
  for (int order = 0; order <= 3; ++order) {
    Guarded<float> t32(64, 8);
    Guarded<double> t64(64, 8);
    EXPECT_EQ(P::vyxs_initTabTwd_L1_32f(order, P::fft_fix_twiddle_table_32f, 10, t32.data()),
              t32.data());
    EXPECT_EQ(P::vyxs_initTabTwd_L1_64f(order, P::fft_fix_twiddle_table_64f, 10, t64.data()),
              t64.data());
    const unsigned char* b32 = reinterpret_cast<const unsigned char*>(t32.data());
    const unsigned char* b64 = reinterpret_cast<const unsigned char*>(t64.data());
    for (size_t b = 0; b < 64 * sizeof(float); ++b) ASSERT_EQ(b32[b], Guarded<float>::kPattern);
    for (size_t b = 0; b < 64 * sizeof(double); ++b) ASSERT_EQ(b64[b], Guarded<double>::kPattern);
  }
})

TORVEL_PATH_TEST(FftStageTwiddle, WorkedExamples, {
  const float* f = P::fft_fix_twiddle_table_32f;
  const double* d = P::fft_fix_twiddle_table_64f;
  alignas(32) float t32[2 * 1024 + 8];
  alignas(32) double t64[2 * 1024 + 8];
  // Order 4: W^j of span 16 for j = 0 .. 3, read at stride 64 from the order-10 table.
  EXPECT_EQ(P::vyxs_initTabTwd_L1_32f(4, f, 10, t32), t32 + 32);  // out + 128 bytes
  const float want4[8] = {1, f[192], f[128], f[64], 0, -f[64], -f[128], -f[192]};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameBits(t32[i], want4[i])) << i;
  EXPECT_EQ(BitsOf(t32[4]), 0u);  // +0, not -0
  // Span 16, k = 3, j = 3 (t = 9): cos entry 0 - T[3s] = -sin(3pi/8), -sin entry T[s].
  EXPECT_TRUE(SameBits(t32[16 + 3], -f[192]));
  EXPECT_TRUE(SameBits(t32[20 + 3], f[64]));
  // j = 0 of every k: cos = T[N/4] = 1, -sin = +0.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(t32[8 * k] == 1 && BitsOf(t32[8 * k + 4]) == 0u);
  EXPECT_EQ(P::vyxs_initTabTwd_L1_32f(5, f, 10, t32), t32 + 64);  // out + 256 bytes
  // Order 7: 992 bytes on both paths (one radix-8 group then eight radix-4 groups on the SSE3
  // path, one radix-4 group then four radix-8 groups on the others).
  const ListedPlan plan7 = ListedPlan32f(7, kLevel == 1);
  EXPECT_EQ(ModelStageTable(plan7, 4, f, 10).size() * sizeof(float), 992u);

  EXPECT_EQ(P::vyxs_initTabTwd_L1_64f(4, d, 10, t64), t64 + 32);
  EXPECT_TRUE(t64[0] == 1 && SameBits(t64[1], d[192]) && BitsOf(t64[2]) == 0u &&
              SameBits(t64[3], -d[64]));
  // Doubles filled per order: 5 -> 48 (SSE3) or 56; 6 -> 24 + 96 or 112; 9 -> 1008 on both;
  // 10 -> 2032 or 2040 of the 2048 reserved.
  const struct {
    int order;
    size_t sse3, ssse3;
  } kFilled[] = {{4, 24, 24}, {5, 48, 56}, {6, 120, 112}, {9, 1008, 1008}, {10, 2032, 2040}};
  for (const auto& c : kFilled) {
    const size_t want = kLevel == 1 ? c.sse3 : c.ssse3;
    EXPECT_EQ(ModelStageTable(ListedPlan64f(c.order, kLevel == 1), 2, d, 10).size(), want);
    std::fill(std::begin(t64), std::end(t64), 7.0);
    P::vyxs_initTabTwd_L1_64f(c.order, d, 10, t64);
    EXPECT_NE(t64[want - 1], 7.0) << c.order;
    EXPECT_EQ(t64[want], 7.0) << c.order;
  }
})

// A base table of a higher order is read at a stride: the order-6 table built on the order-10
// fixed table equals the one built on its every 16th entry as a table of order 6.
TORVEL_PATH_TEST(FftStageTwiddle, BaseTablesOfHigherOrderAreReadAtAStride, {
  for (int order = 4; order <= 9; ++order) {
    const int shift = 10 - order;
    std::vector<float> sub32((size_t(1) << order) / 4 + 1);
    std::vector<double> sub64(sub32.size());
    for (size_t m = 0; m < sub32.size(); ++m) {
      sub32[m] = P::fft_fix_twiddle_table_32f[m << shift];
      sub64[m] = P::fft_fix_twiddle_table_64f[m << shift];
    }
    const size_t n2 = size_t(2) << order;
    std::vector<float> a32(n2 + 8), b32(n2 + 8);
    std::vector<double> a64(n2 + 4), b64(n2 + 4);
    P::vyxs_initTabTwd_L1_32f(order, P::fft_fix_twiddle_table_32f, 10, a32.data());
    P::vyxs_initTabTwd_L1_32f(order, sub32.data(), order, b32.data());
    P::vyxs_initTabTwd_L1_64f(order, P::fft_fix_twiddle_table_64f, 10, a64.data());
    P::vyxs_initTabTwd_L1_64f(order, sub64.data(), order, b64.data());
    EXPECT_EQ(std::memcmp(a32.data(), b32.data(), (n2 - 8) * sizeof(float)), 0) << order;
    EXPECT_EQ(std::memcmp(a64.data(), b64.data(), (n2 - 16) * sizeof(double)), 0) << order;
  }
})

}  // namespace
}  // namespace torvel::test
