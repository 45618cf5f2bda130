// Kernels of the single-channel float filters called directly: the plain loop's lane sums at
// every window alignment, the hand kernels' sums and decline rules, and the width-unrolled
// members (both families, both init modes) and tables, each against an independent model.
#include <vector>

#include "filter/filter_test_util.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// ---- Plain loop ------------------------------------------------------------------------------

// Every window alignment on and off the float grid: the lane part of a group starts where its
// fourth output's window meets a 64-byte boundary, that of a single output at 16 bytes.
TORVEL_PATH_TEST(FilterPlainLoop, LaneSumsFollowTheWindowAddress, {
  int laneRuns = 0;
  for (int kw : {1, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20, 24, 31, 32, 33, 47})
    for (int offset = 0; offset < 64; offset += (offset < 8 ? 1 : 4)) {
      const int width = 7, height = 2, kh = 2;
      // Rows 20 bytes apart modulo 64, so the second row has an alignment of its own.
      const int step = (4 * (width + kw - 1) + 63) / 64 * 64 + 20;
      TestImage src(width + kw - 1, height + kh - 1, step, offset);
      TestImage dst(width, height, 4 * width + 4, 4), expected(dst.Geometry());
      FillSource(src, kw + offset);
      const std::vector<float> kernel = MakeKernel(kw, kh, 5);
      P::FilterPlainLoop_32f_C1R(src.F(), step, dst.F(), dst.Step(), width, height, &kernel.back(),
                                 kw, kh);
      const FilterBand band{src.Bytes(), step, width, height, &kernel.back(), kw, kh};
      FillExpected(expected, [&](int x, int y) { return PlainLoopSum(band, x, y); });
      ASSERT_TRUE(SameBytes(dst, expected)) << "kw " << kw << " offset " << offset;
      for (int x = 0; x < width; ++x)
        laneRuns += BitsOf(PlainLoopSum(band, x, 0)) != BitsOf(SequentialSum(band, x, 0));
    }
  EXPECT_GT(laneRuns, 100);  // the lane sums are exercised, not only the tap-by-tap sums
})

// A group with 20 taps whose fourth output's window lies 52 bytes past a boundary adds taps 3 to
// 18 in lanes; with 18 taps the row goes tap by tap. A single output with 10 taps 8 bytes past a
// 16-byte boundary adds taps 2 to 9 in two lane vectors; with 9 taps tap by tap.
TORVEL_PATH_TEST(FilterPlainLoop, LaneSplitThresholds, {
  struct Example {
    int kw, width, offset;  // offset of output 0's window from a 64-byte boundary
    bool lanes;
  };
  const Example examples[] = {
      {20, 4, 40, true}, {18, 4, 40, false}, {10, 1, 8, true}, {9, 1, 8, false}};
  for (const Example& e : examples) {
    TestImage src(e.width + e.kw - 1, 1, 256, e.offset);
    TestImage dst(e.width, 1, 4 * e.width);
    FillSource(src, 61);
    const std::vector<float> kernel = MakeKernel(e.kw, 1, 62);
    P::FilterPlainLoop_32f_C1R(src.F(), 256, dst.F(), dst.Step(), e.width, 1, &kernel.back(), e.kw,
                               1);
    const FilterBand band{src.Bytes(), 256, e.width, 1, &kernel.back(), e.kw, 1};
    bool anyLaneDifference = false;
    for (int x = 0; x < e.width; ++x) {
      EXPECT_EQ(BitsOf(dst.GetF(x, 0)), BitsOf(PlainLoopSum(band, x, 0))) << e.kw;
      anyLaneDifference |= BitsOf(dst.GetF(x, 0)) != BitsOf(SequentialSum(band, x, 0));
    }
    EXPECT_EQ(anyLaneDifference, e.lanes) << e.kw;
  }
})

// ---- Hand 2D kernel --------------------------------------------------------------------------

struct HandRun {
  int width, height, kw, kh, srcOffset, srcStep, dstOffset;
};

// Calls the 2D hand kernel on a window at the source's first pixel; the result and the bytes
// written are checked by the caller.
int CallHand2D(decltype(&torvel::m7::owniFilter_32f_C1R) hand, const HandRun& r, TestImage& src,
               TestImage& dst, const std::vector<float>& kernel, float* buffer) {
  return hand(src.F(), r.srcStep, dst.F(), dst.Step(), r.width, r.height, &kernel.back(), r.kw,
              r.kh, buffer);
}

TORVEL_PATH_TEST(FilterHandKernel, SumsOneProductAtATime, {
  for (int kw : {3, 4, 5, 6, 7, 8, 11})
    for (int kh : {1, 3})
      for (int srcOffset : {0, 4, 8, 12})
        for (int stepPad : {0, 4, 8})
          for (int dstOffset : {0, 8})
            for (int width : {16, 21, 35}) {
              const HandRun r = {width,    3,         kw,
                                 kh,       srcOffset, RoundUp16(4 * (width + kw - 1)) + stepPad,
                                 dstOffset};
              TestImage src(width + kw - 1, r.height + kh - 1, r.srcStep, srcOffset);
              TestImage dst(width, r.height, 4 * width + 4, dstOffset), expected(dst.Geometry());
              FillSource(src, 7 * kw + kh);
              const std::vector<float> kernel = MakeKernel(kw, kh, 8);
              AlignedTaps buffer{size_t(kw) * kh};
              ASSERT_EQ(CallHand2D(P::owniFilter_32f_C1R, r, src, dst, kernel, buffer.Data()), 1);
              const FilterBand band{src.Bytes(),    r.srcStep, width, r.height,
                                    &kernel.back(), kw,        kh};
              FillExpected(expected, [&](int x, int y) { return SequentialSum(band, x, y); });
              ASSERT_TRUE(SameBytes(dst, expected))
                  << "kw " << kw << " kh " << kh << " offset " << srcOffset << " pad " << stepPad;
            }
})

TORVEL_PATH_TEST(FilterHandKernel, DeclinesBeforeWriting, {
  struct Case {
    HandRun run;
    bool bufferUntouched;  // declined before the taps were expanded
  };
  const Case cases[] = {
      {{16, 2, 2, 2, 0, 96, 0}, true},   // fewer than 3 taps per row
      {{16, 2, 4, 2, 0, 97, 0}, false},  // a step off the float grid, 4 taps and more
      {{16, 2, 9, 1, 0, 102, 0}, false},
      {{16, 2, 3, 2, 2, 96, 0}, false},   // step of 16s: the first window is off the grid
      {{16, 2, 5, 2, 6, 100, 0}, false},  // other steps: the first window 2 bytes past the grid
  };
  for (const Case& c : cases) {
    const HandRun& r = c.run;
    TestImage src(r.width + r.kw - 1, r.height + r.kh - 1, r.srcStep, r.srcOffset);
    TestImage dst(r.width, r.height, 4 * r.width), untouched(dst.Geometry());
    FillSource(src, 1);
    const std::vector<float> kernel = MakeKernel(r.kw, r.kh, 2);
    AlignedTaps buffer{size_t(r.kw) * r.kh};
    EXPECT_EQ(CallHand2D(P::owniFilter_32f_C1R, r, src, dst, kernel, buffer.Data()), 0) << r.kw;
    EXPECT_TRUE(SameBytes(dst, untouched)) << r.kw;
    EXPECT_EQ(buffer.Untouched(), c.bufferUntouched) << r.kw;
  }
})

// Three taps with a byte step: rows are read at their exact byte offsets until a row whose window
// is 2 or 3 bytes past the float grid declines the band; the rows above it stay written.
TORVEL_PATH_TEST(FilterHandKernel, DeclinesAtTheFailingRow, {
  struct Case {
    int stepRemainder, writtenRows;  // step mod 4; rows before the first start with bit 1 set
  };
  for (const Case& c : {Case{2, 1}, Case{1, 2}, Case{3, 1}}) {
    const HandRun r = {20, 4, 3, 2, 0, 96 + c.stepRemainder, 0};
    TestImage src(r.width + r.kw - 1, r.height + r.kh - 1, r.srcStep, 0);
    TestImage dst(r.width, r.height, 4 * r.width), expected(dst.Geometry());
    FillSource(src, 3);
    const std::vector<float> kernel = MakeKernel(r.kw, r.kh, 4);
    AlignedTaps buffer{size_t(r.kw) * r.kh};
    EXPECT_EQ(CallHand2D(P::owniFilter_32f_C1R, r, src, dst, kernel, buffer.Data()), 0);
    const FilterBand band{src.Bytes(), r.srcStep, r.width, r.height, &kernel.back(), r.kw, r.kh};
    for (int y = 0; y < c.writtenRows; ++y)
      for (int x = 0; x < r.width; ++x) expected.SetF(x, y, SequentialSum(band, x, y));
    EXPECT_TRUE(SameBytes(dst, expected)) << "step mod 4 = " << c.stepRemainder;
  }
})

// ---- Hand row kernel -------------------------------------------------------------------------

TORVEL_PATH_TEST(FilterHandRowKernel, SumsWithTheirStartValues, {
  for (int K : {3, 4, 5, 6, 7, 12})
    for (int offset : {0, 4, 8, 12})
      for (int stepPad : {0, 4, 16})
        for (int width : {16, 19, 32})
          for (bool negativeZeros : {false, true}) {
            const int step = RoundUp16(4 * (width + K - 1)) + stepPad;
            TestImage src(width + K - 1, 3, step, offset);
            TestImage dst(width, 3, 4 * width + 8, 8), expected(dst.Geometry());
            // All-negative-zero products show whether a sum began at +0 or at its first product.
            src.Fill([&](int x, int y) {
              return FiniteBits(9, x, y) & (negativeZeros ? 0x7FFFFFFFu : ~0u);
            });
            std::vector<float> taps = MakeKernel(K, 1, 10);
            if (negativeZeros) taps.assign(size_t(K), -0.0f);
            AlignedTaps buffer{size_t(K)};
            ASSERT_EQ(P::owniFilterRow_32f_C1R(src.F(), step, dst.F(), dst.Step(), width, 3,
                                               &taps.back(), K, buffer.Data()),
                      1);
            const FilterBand band{src.Bytes(), step, width, 3, &taps.back(), K, 1};
            FillExpected(expected, [&](int x, int y) { return HandRowSum(kLevel, band, x, y); });
            ASSERT_TRUE(SameBytes(dst, expected)) << "K " << K << " offset " << offset;
          }
})

TORVEL_PATH_TEST(FilterHandRowKernel, Declines, {
  for (int K : {2, 3, 8})
    for (int offset : {0, 2}) {
      if (K > 2 && offset == 0) continue;  // accepted
      TestImage src(16 + K - 1, 2, 128, offset), dst(16, 2, 64), untouched(dst.Geometry());
      FillSource(src, 5);
      const std::vector<float> taps = MakeKernel(K, 1, 6);
      AlignedTaps buffer{size_t(K)};
      EXPECT_EQ(P::owniFilterRow_32f_C1R(src.F(), 128, dst.F(), dst.Step(), 16, 2, &taps.back(), K,
                                         buffer.Data()),
                0);
      EXPECT_TRUE(SameBytes(dst, untouched));
      EXPECT_EQ(buffer.Untouched(), K < 3);
    }
})

// ---- Width-unrolled members and tables (SSSE3 and SSE4.1 paths) -----------------------------

// A member's result: each destination pixel starts from its value (init 0) or from the first
// contribution (init 1), then receives kernel rows kh - 1 down to 0 from window rows d to
// d + kh - 1. Taps: window column x + i of window row d + u meets tail[3 - i - u * stride].
float MemberModel(const TestImage& src, const float* tail, int stride, int n, int kh, int x, int y,
                  bool init, float d) {
  float p[8];
  for (int u = 0; u < kh; ++u) {
    for (int i = 0; i < n; ++i) p[i] = src.GetF(x + i, y + u) * tail[3 - i - u * stride];
    d = UnrolledPiece(p, n, init && u == 0, d);
  }
  return d;
}

TORVEL_SSSE3_PATH_TEST(FilterWidthUnrolled, MembersInBothFamiliesAndModes, {
  for (int n = 1; n <= 7; ++n)
    for (bool aligned : {true, false})
      for (int init : {1, 0})
        for (int kh : {1, 3, 4})
          for (int width : {1, 2, 3, 5, 8, 14, 15, 17, 23, 40})
            for (int height : {1, 2, 5}) {
              const int stride = n + 3;  // kernel rows hold more taps than the member reads
              std::vector<float> kernel = MakeKernel(stride, kh, 40 + n);
              const ptrdiff_t tailAt = ptrdiff_t(kernel.size()) - 4 - (aligned ? 0 : 1);
              const float* tail = kernel.data() + tailAt;
              const int srcStep = RoundUp16(4 * (width + n - 1)) + (aligned ? 32 : 4);
              const int dstStep = RoundUp16(4 * width) + (aligned ? 0 : 8);
              TestImage src(width + n - 1, height + kh - 1, srcStep, aligned ? 0 : 4);
              TestImage dst(width, height, dstStep, aligned ? 0 : 12), expected(dst.Geometry());
              FillSource(src, 70 + n);
              dst.Fill([](int x, int y) { return FiniteBits(71, x, y); });
              expected.Fill([](int x, int y) { return FiniteBits(71, x, y); });
              FillExpected(expected, [&](int x, int y) {
                return MemberModel(src, tail, stride, n, kh, x, y, init, expected.GetF(x, y));
              });
              const auto member = (aligned ? P::filterTable_C1R : P::filterTable_C1RNA)[n];
              member(src.F(), srcStep, dst.F(), dstStep, {width, height}, kernel.data(), tailAt,
                     stride, {n, kh}, init);
              ASSERT_TRUE(SameBytes(dst, expected))
                  << "N " << n << (aligned ? "" : " NA") << " init " << init << " kh " << kh << " "
                  << width << "x" << height;
            }
})

// The unaligned block pass: kw & ~7 taps of every row in blocks of 8, the first stored.
TORVEL_SSSE3_PATH_TEST(FilterWidthUnrolled, BlockPass, {
  for (int kw : {8, 16, 24})
    for (int kh : {1, 2, 5})
      for (int width : {1, 7, 9, 17, 23, 31}) {
        const int height = 3;
        TestImage src(width + kw - 1, height + kh - 1, 4 * (width + kw - 1) + 4, 8);
        TestImage dst(width, height, 4 * width + 4, 4), expected(dst.Geometry());
        FillSource(src, kw + kh);
        const std::vector<float> kernel = MakeKernel(kw, kh, 3);
        P::owniFilter_32f_C1R_v8u8_8NA(src.F(), src.Step(), dst.F(), dst.Step(), {width, height},
                                       kernel.data(), ptrdiff_t(kernel.size()) - 4, kw, {kw, kh});
        const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh};
        FillExpected(expected, [&](int x, int y) { return WidthUnrolledSum(band, x, y); });
        ASSERT_TRUE(SameBytes(dst, expected)) << kw << "x" << kh << " width " << width;
      }
})

TORVEL_SSSE3_PATH_TEST(FilterWidthUnrolled, TablesBySlot, {
  using Member = P::FilterKernel_32f_v8u8;
  const Member aligned[8] = {P::owniFilter_32f_C1R_v8u8_1, P::owniFilter_32f_C1R_v8u8_1,
                             P::owniFilter_32f_C1R_v8u8_2, P::owniFilter_32f_C1R_v8u8_3,
                             P::owniFilter_32f_C1R_v8u8_4, P::owniFilter_32f_C1R_v8u8_5,
                             P::owniFilter_32f_C1R_v8u8_6, P::owniFilter_32f_C1R_v8u8_7};
  const Member unaligned[8] = {P::owniFilter_32f_C1R_v8u8_1NA, P::owniFilter_32f_C1R_v8u8_1NA,
                               P::owniFilter_32f_C1R_v8u8_2NA, P::owniFilter_32f_C1R_v8u8_3NA,
                               P::owniFilter_32f_C1R_v8u8_4NA, P::owniFilter_32f_C1R_v8u8_5NA,
                               P::owniFilter_32f_C1R_v8u8_6NA, P::owniFilter_32f_C1R_v8u8_7NA};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(P::filterTable_C1R[slot], aligned[slot]) << slot;
    EXPECT_EQ(P::filterTable_C1RNA[slot], unaligned[slot]) << slot;
  }
})

}  // namespace
}  // namespace torvel::test
