// Floating-point control helpers: MXCSR, the x87 words and the portable translation.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/paths.h"

namespace torvel::test {
namespace {

// Restores the caller's MXCSR and x87 control word whatever a test changed.
class FpControl : public ::testing::Test {
 protected:
  void SetUp() override {
    mxcsr_ = ps_get_ssx();
    cw_ = ps_get_cw_fpu();
  }
  void TearDown() override {
    vyx_set_cw_ssx(mxcsr_);
    vyx_set_cw_fpu(cw_);
    ps_clear_fpu();
  }
  int mxcsr_ = 0, cw_ = 0;
};

TEST_F(FpControl, SetRoundingSwitchesOnlyWhenTheFieldDiffers) {
  vyx_set_cw_ssx(0x1F80);
  EXPECT_EQ(ps_get_ssx(), 0x1F80);
  EXPECT_EQ(vyx_set_rc_ssx(0x6000), 0x1F80);
  EXPECT_EQ(ps_get_ssx(), 0x7F80);
  EXPECT_EQ(vyx_set_rc_ssx(0x6000), 0x7F80);
  EXPECT_EQ(ps_get_ssx(), 0x7F80);
  // The hardware really rounds toward zero now.
  volatile float a = 1.0f, b = 3.0f;
  EXPECT_EQ(a / b, std::nextafter(1.0f / 3.0f, 0.0f));
  // Restoring by the whole saved value.
  EXPECT_EQ(vyx_set_rc_ssx(0x1F80) & ~0x3F, 0x7F80);  // the division raised inexact
  EXPECT_EQ(ps_get_ssx() & 0x6000, 0);
}

TEST_F(FpControl, MxcsrSetAndClear) {
  vyx_set_cw_ssx(0x1F80 | 0x4000 | 0x8040 | 0x3F);  // up, FTZ and DAZ, every flag
  EXPECT_EQ(ps_set_ssx(0x2000, 0x6000), 0x1F80 | 0x4000 | 0x8040 | 0x3F);
  EXPECT_EQ(ps_get_ssx(), 0x1F80 | 0x2000 | 0x8040 | 0x3F);
  EXPECT_EQ(ps_set_ssx(0, 0x3F) & 0x3F, 0x3F);
  EXPECT_EQ(ps_get_ssx(), 0x1F80 | 0x2000 | 0x8040);
  EXPECT_EQ(vyx_clear_ssx(), 0x1F80 | 0x2000 | 0x8040);
  EXPECT_EQ(ps_get_ssx(), 0x1F80);
}

// A worker of a parallel region: the caller's control bits (toward zero, FTZ and DAZ, a mask
// cleared) without the caller's flags, then back to its own word, handing over the flags it
// raised; the caller gains those flags and keeps its own.
TEST_F(FpControl, RegionWorkerTakesTheCallersControlAndHandsBackItsFlags) {
  const int caller = 0x1F80 - 0x200 + 0x6000 + 0x8040 + 0x4;  // zero divide unmasked and raised
  const int own = 0x1F80 + 0x2000 + 0x10;                     // down, underflow raised
  vyx_set_cw_ssx(caller);
  EXPECT_EQ(ownRegionCallerMxcsr(), uint32_t(caller));
  vyx_set_cw_ssx(own);
  EXPECT_EQ(ownRegionWorkerBegin(uint32_t(caller)), uint32_t(own));
  EXPECT_EQ(ps_get_ssx(), caller & ~0x3F);
  volatile float a = 1.0f, b = 3.0f;
  EXPECT_EQ(a / b, std::nextafter(1.0f / 3.0f, 0.0f));  // toward zero, raising inexact
  EXPECT_EQ(ownRegionWorkerEnd(uint32_t(own)), 0x20u);
  EXPECT_EQ(ps_get_ssx(), own);
  vyx_set_cw_ssx(0x1F80 + 0x4);
  ownRegionMergeFlags(0x20 | 0x8);
  EXPECT_EQ(ps_get_ssx(), 0x1F80 + 0x4 + 0x20 + 0x8);
  ownRegionMergeFlags(0);
  EXPECT_EQ(ps_get_ssx(), 0x1F80 + 0x4 + 0x20 + 0x8);
}

TEST_F(FpControl, DenormalsAreZeroIsOffered) {
  // Every 64-bit processor has the control; loading it must then be accepted.
  EXPECT_EQ(vyx_tst_daz_ssx(), 1);
  vyx_set_cw_ssx(0x1F80 | 0x40);
  EXPECT_EQ(ps_get_ssx() & 0x40, 0x40);
}

TEST_F(FpControl, X87ControlWordToPortableBits) {
  struct Case {
    int cw;
    uint64_t portable;
  };
  const Case cases[] = {
      {0x007F, 0xA001F}, {0x027F, 0x9001F}, {0x037F, 0x8001F}, {0x017F, 0x8001F},
      {0x0F7F, 0x8031F}, {0x077F, 0x8011F}, {0x0B40, 0x00200}, {0x1340, 0x40000},
      {0x0361, 0x00011}, {0x0342, 0x80000},
  };
  for (const Case& c : cases) {
    vyx_set_cw_fpu(c.cw);
    EXPECT_EQ(vyx_control87(0, 0), c.portable) << std::hex << c.cw;
    // Loaded back: the same masks, precision, rounding and infinity control (the reserved
    // precision 0x100 reads as 64-bit and is written back as such).
    const int expected = (c.cw & 0x300) == 0x100 ? (c.cw | 0x300) : c.cw;
    EXPECT_EQ(ps_get_cw_fpu() & 0x1F3F, expected & 0x1F3F) << std::hex << c.cw;
  }
}

TEST_F(FpControl, X87ControlChangesOnlyTheMaskedBits) {
  vyx_set_cw_fpu(0x037F);
  // Round toward zero, 53-bit precision, invalid unmasked.
  const uint64_t bits = vyx_control87(0x300 | 0x10000, 0x300 | 0x30000 | 0x10);
  EXPECT_EQ(bits, 0x8000Fu | 0x300 | 0x10000);
  EXPECT_EQ(ps_get_cw_fpu() & 0x1F3F, 0x0E3E);
  // 0x20000 and 0x30000 both load 24-bit precision.
  vyx_control87(0x30000, 0x30000);
  EXPECT_EQ(ps_get_cw_fpu() & 0x300, 0);
}

TEST_F(FpControl, X87WordHelpers) {
  vyx_set_cw_fpu(0x037F);
  EXPECT_EQ(ps_set_cw_fpu(0x0C00, 0x0C00), 0x037F);
  EXPECT_EQ(ps_get_cw_fpu(), 0x0F7F);
  vyx_set_rcpc_fpu(0x0C00, 0x0F00);  // already 0xF00 & 0xF00 != 0xC00: replaced
  EXPECT_EQ(ps_get_cw_fpu(), 0x0C7F);
  vyx_set_rcpc_fpu(0x0C00, 0x0F00);  // equal now: left alone
  EXPECT_EQ(ps_get_cw_fpu(), 0x0C7F);
}

TEST_F(FpControl, X87StatusFlags) {
  ps_clear_fpu();
  EXPECT_EQ(vyx_status87(), 0u);
  // Raise invalid and inexact through x87 arithmetic: 0/0 (masked), then 1/3.
  long double zero = 0.0L, one = 1.0L, three = 3.0L;
  __asm__ volatile("" : "+m"(zero), "+m"(one), "+m"(three));
  volatile long double q = zero / zero;
  volatile long double r = one / three;
  (void)q;
  (void)r;
  const uint64_t status = vyx_status87();
  EXPECT_EQ(status & 0x11, 0x11u);
  EXPECT_EQ(ps_get_sw_fpu() & 0x21, 0x21);
  EXPECT_EQ(vyx_clear87(), status);
  EXPECT_EQ(vyx_status87(), 0u);
  EXPECT_EQ(ps_get_sw_fpu() & 0x3F, 0);
}

TEST(FpClassify, NanAndFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  const double snan = std::numeric_limits<double>::signaling_NaN();
  const double denorm = std::numeric_limits<double>::denorm_min();
  uint64_t bits = 0x7FF0000000000001ull;
  double tiny_nan;
  std::memcpy(&tiny_nan, &bits, 8);
  for (double x : {qnan, -qnan, snan, tiny_nan}) {
    EXPECT_EQ(vyx_isnan(x), 1);
    EXPECT_EQ(vyx_finite(x), 0);
  }
  for (double x : {inf, -inf}) {
    EXPECT_EQ(vyx_isnan(x), 0);
    EXPECT_EQ(vyx_finite(x), 0);
  }
  for (double x : {0.0, -0.0, denorm, -denorm, 1.0, -std::numeric_limits<double>::max()}) {
    EXPECT_EQ(vyx_isnan(x), 0);
    EXPECT_EQ(vyx_finite(x), 1);
  }
}

}  // namespace
}  // namespace torvel::test
