// Kernels of the three- and four-channel float filters called directly: the plain loops of each
// path, the hand 2D and row kernels (their sums equal to the SSE3 plain loop's, their decline
// rules, the AC4R alpha kept), and the width-unrolled members (both families, both modes), block
// passes, tables and drivers of C3R and C4R, each against an independent model; the aligned and
// unaligned families bitwise equal; banding invariant; kernels of fewer than four floats read
// from their first tap on, in every layout.
#include <vector>

#include "filter/filter_test_util.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

using Loop = void (*)(const float*, int, float*, int, int, int, const float*, int, int);
using Hand2D = int (*)(const float*, int, float*, int, int, int, const float*, int, int, float*);
using HandRow = int (*)(const float*, int, float*, int, int, int, const float*, int, float*);

#define TORVEL_MULTI_KERNELS(P)                                                                  \
  const Loop loops[] = {P::FilterPlainLoop_32f_C3R, P::FilterPlainLoop_32f_C4R,                  \
                        P::FilterPlainLoop_32f_AC4R};                                            \
  const Loop sse3Loops[] = {torvel::m7::FilterPlainLoop_32f_C3R,                                 \
                            torvel::m7::FilterPlainLoop_32f_C4R,                                 \
                            torvel::m7::FilterPlainLoop_32f_AC4R};                               \
  const Hand2D hands[] = {P::owniFilter_32f_C3R, P::owniFilter_32f_C4R, P::owniFilter_32f_AC4R}; \
  const HandRow rowHands[] = {P::owniFilterRow_32f_C3R, P::owniFilterRow_32f_C4R,                \
                              P::owniFilterRow_32f_AC4R};                                        \
  (void)loops, (void)sse3Loops, (void)hands, (void)rowHands

// A band of width x height pixels over a window at srcOffset from a 64-byte boundary, rows
// srcStep bytes apart; the destination starts with any bits.
struct Band {
  Band(const ChannelLayout& l, int width, int height, int kw, int kh, int srcStep, int srcOffset,
       int dstStep, int dstOffset, uint32_t seed)
      : l(l),
        width(width),
        height(height),
        kw(kw),
        kh(kh),
        src(l.floats * (width + kw - 1), height + kh - 1, srcStep, srcOffset),
        dst(l.floats * width, height, dstStep, dstOffset),
        expected(dst.Geometry()),
        kernel(MakeKernel(kw, kh, seed + 1)) {
    FillMultiSource(l, src, seed);
    FillMultiDestination(dst, seed + 2);
    this->seed = seed + 2;
  }
  FilterBand Model() const {
    return {src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh, l.floats};
  }
  template <typename Sum>
  ::testing::AssertionResult Matches(const Sum& sum) {
    FillMultiExpected(l, expected, seed, sum);
    return SameBytes(dst, expected);
  }
  const ChannelLayout& l;
  int width, height, kw, kh;
  uint32_t seed;
  TestImage src, dst, expected;
  std::vector<float> kernel;
};

// ---- Plain loops ------------------------------------------------------------------------------

// One product at a time on the SSE3 and SSSE3 paths; on SSE4.1 four partial sums per kernel row
// of four or more taps, which shows in the bits. Windows at every float alignment and off the
// float grid, steps of any byte count: rows lie at their exact byte offsets.
TORVEL_PATH_TEST(FilterMultiPlainLoop, SumsInThePathsOrder, {
  TORVEL_MULTI_KERNELS(P);
  int differ = 0;
  for (int li = 0; li < 3; ++li)
    for (int kw : {1, 3, 4, 5, 8, 11})
      for (int kh : {1, 2})
        for (int offset : {0, 4, 8, 12, 2})
          for (int stepPad : {0, 4, 3}) {
            const ChannelLayout& l = kChannelLayouts[li];
            const int width = 3;
            Band b(l, width, 2, kw, kh, 4 * l.floats * (width + kw - 1) + stepPad, offset,
                   4 * l.floats * width + 4, offset, uint32_t(kw * 7 + kh));
            loops[li](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, 2, &b.kernel.back(),
                      kw, kh);
            const FilterBand m = b.Model();
            ASSERT_TRUE(b.Matches([&](int x, int y) { return MultiPlainSum(kLevel, m, x, y); }))
                << l.name << " kw " << kw << " kh " << kh << " offset " << offset;
            for (int x = 0; x < l.floats * width; ++x)
              differ += BitsOf(FourLaneSum(m, x, 0)) != BitsOf(SequentialSum(m, x, 0));
          }
  EXPECT_GT(differ, 50);  // the two orders are told apart
})

// ---- Hand 2D kernels --------------------------------------------------------------------------

// Every float summed one product at a time from +0, so equal bit for bit to the SSE3 plain loop
// on the same band; AC4R keeps every alpha and gives C4R's colours.
TORVEL_PATH_TEST(FilterMultiHandKernel, EqualTheSse3PlainLoop, {
  TORVEL_MULTI_KERNELS(P);
  for (int li = 0; li < 3; ++li)
    for (int kw : {3, 4, 5, 6, 7, 8, 11})
      for (int kh : {1, 3})
        for (int offset : {0, 4, 8, 12})
          for (int stepPad : {0, 4, 8})
            for (int width : {4, 6, 7, 16, 17}) {
              const ChannelLayout& l = kChannelLayouts[li];
              if (width <= l.handWidth) continue;
              const int height = 3, px = 4 * l.floats;
              Band b(l, width, height, kw, kh, RoundUp16(px * (width + kw - 1)) + stepPad, offset,
                     px * width + 4, (offset + 8) % 16, uint32_t(kw * 13 + kh));
              AlignedTaps buffer{size_t(kw) * kh};
              ASSERT_EQ(hands[li](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, height,
                                  &b.kernel.back(), kw, kh, buffer.Data()),
                        1)
                  << l.name << " kw " << kw << " offset " << offset << " pad " << stepPad;
              const FilterBand m = b.Model();
              ASSERT_TRUE(b.Matches([&](int x, int y) { return SequentialSum(m, x, y); }))
                  << l.name << " kw " << kw << " kh " << kh << " width " << width << " offset "
                  << offset << " pad " << stepPad;
              // The SSE3 plain loop on a copy of the destination gives the same floats.
              TestImage plain(b.dst.Geometry());
              FillMultiDestination(plain, b.seed);
              sse3Loops[li](b.src.F(), b.src.Step(), plain.F(), plain.Step(), width, height,
                            &b.kernel.back(), kw, kh);
              ASSERT_TRUE(SameBytes(b.dst, plain)) << l.name << " kw " << kw;
            }
})

// A kernel of two taps a row declines at once and touches nothing; C3R from four taps declines a
// step off the float grid before any row, after filling the buffer, and a window off the float
// grid at the first row; C4R and AC4R never decline, whatever the step and alignment.
TORVEL_PATH_TEST(FilterMultiHandKernel, DeclineRules, {
  TORVEL_MULTI_KERNELS(P);
  struct Case {
    int layout, kw, srcOffset, stepPad;
    int result;
    bool bufferUntouched;
  };
  const Case cases[] = {
      {0, 2, 0, 0, 0, true},  {1, 2, 0, 0, 0, true},  {2, 2, 0, 0, 0, true},
      {0, 4, 0, 2, 0, false}, {0, 9, 0, 1, 0, false}, {0, 4, 2, 0, 0, false},
      {0, 3, 6, 4, 0, false}, {1, 4, 2, 1, 1, false}, {2, 5, 6, 3, 1, false},
      {1, 3, 1, 2, 1, false}, {2, 4, 0, 6, 1, false},
  };
  for (const Case& c : cases) {
    const ChannelLayout& l = kChannelLayouts[c.layout];
    const int width = 9, height = 3, kh = 2, px = 4 * l.floats;
    Band b(l, width, height, c.kw, kh, RoundUp16(px * (width + c.kw - 1)) + c.stepPad, c.srcOffset,
           px * width, 0, 5);
    TestImage untouched(b.dst.Geometry());
    FillMultiDestination(untouched, b.seed);
    AlignedTaps buffer{size_t(c.kw) * kh};
    EXPECT_EQ(hands[c.layout](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, height,
                              &b.kernel.back(), c.kw, kh, buffer.Data()),
              c.result)
        << l.name << " kw " << c.kw << " offset " << c.srcOffset << " pad " << c.stepPad;
    EXPECT_EQ(buffer.Untouched(), c.bufferUntouched) << l.name << " kw " << c.kw;
    const FilterBand m = b.Model();
    if (c.result == 1)
      EXPECT_TRUE(b.Matches([&](int x, int y) { return SequentialSum(m, x, y); })) << l.name;
    else
      EXPECT_TRUE(SameBytes(b.dst, untouched)) << l.name << " kw " << c.kw;
  }
})

// C3R with three taps takes a step off the float grid row by row at exact byte offsets: rows up to
// the first whose window start is 2 or 3 bytes past the grid are written, then it declines.
TORVEL_PATH_TEST(FilterMultiHandKernel, ThreeTapsDeclineAtTheFailingRow, {
  TORVEL_MULTI_KERNELS(P);
  struct Case {
    int stepRemainder, writtenRows;  // step mod 4; rows before the first start with bit 1 set
  };
  for (const Case& c : {Case{2, 1}, Case{1, 2}, Case{3, 1}}) {
    const int width = 8, height = 4, kw = 3, kh = 2;
    Band b(kC3R, width, height, kw, kh, RoundUp16(12 * (width + kw - 1)) + 16 + c.stepRemainder, 0,
           12 * width, 0, 9);
    AlignedTaps buffer{size_t(kw) * kh};
    EXPECT_EQ(hands[0](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, height,
                       &b.kernel.back(), kw, kh, buffer.Data()),
              0);
    const FilterBand m = b.Model();
    EXPECT_TRUE(b.Matches([&](int x, int y) {
      return y < c.writtenRows ? SequentialSum(m, x, y) : FloatFromBits(AnyBits(b.seed, x, y));
    })) << "step mod 4 = "
        << c.stepRemainder;
  }
})

// ---- Hand row kernels -------------------------------------------------------------------------

// Every float one product at a time from +0, except the 8-float body of a three-tap kernel,
// which starts with its first product (all-negative-zero products show it); AC4R keeps every
// alpha. Windows 0, 4, 8 and 12 bytes past a boundary, steps of 16s and of 4s.
TORVEL_PATH_TEST(FilterMultiHandRowKernel, SumsWithTheirStartValues, {
  TORVEL_MULTI_KERNELS(P);
  for (int li = 0; li < 3; ++li)
    for (int K : {3, 4, 5, 6, 7, 8, 12})
      for (int offset : {0, 4, 8, 12})
        for (int stepPad : {0, 4})
          for (int width : {16, 17, 22})
            for (bool negativeZeros : {false, true}) {
              const ChannelLayout& l = kChannelLayouts[li];
              const int px = 4 * l.floats;
              Band b(l, width, 3, K, 1, RoundUp16(px * (width + K - 1)) + stepPad, offset,
                     px * width + 8, 8, uint32_t(K));
              if (negativeZeros) {
                b.kernel.assign(size_t(K), -0.0f);
                b.src.Fill([&](int x, int y) { return FiniteBits(9, x, y) & 0x7FFFFFFFu; });
              }
              AlignedTaps buffer{size_t(K)};
              ASSERT_EQ(rowHands[li](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, 3,
                                     &b.kernel.back(), K, buffer.Data()),
                        1);
              const FilterBand m = b.Model();
              ASSERT_TRUE(b.Matches([&](int x, int y) { return HandRowMultiSum(m, x, y); }))
                  << l.name << " K " << K << " offset " << offset << " width " << width;
            }
})

// Fewer than three taps decline at once; a window off the float grid declines at its row, the rows
// above it written, the buffer filled.
TORVEL_PATH_TEST(FilterMultiHandRowKernel, Declines, {
  TORVEL_MULTI_KERNELS(P);
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    const int width = 16, px = 4 * l.floats;
    struct Case {
      int K, offset, stepPad, writtenRows;
    };
    for (const Case& c : {Case{2, 0, 0, 0}, Case{5, 2, 0, 0}, Case{3, 0, 2, 1}, Case{8, 4, 1, 1}}) {
      Band b(l, width, 3, c.K, 1, RoundUp16(px * (width + c.K - 1)) + c.stepPad, c.offset,
             px * width, 0, 11);
      AlignedTaps buffer{size_t(c.K)};
      EXPECT_EQ(rowHands[li](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), width, 3,
                             &b.kernel.back(), c.K, buffer.Data()),
                0);
      EXPECT_EQ(buffer.Untouched(), c.K < 3) << l.name;
      const FilterBand m = b.Model();
      EXPECT_TRUE(b.Matches([&](int x, int y) {
        return y < c.writtenRows ? HandRowMultiSum(m, x, y) : FloatFromBits(AnyBits(b.seed, x, y));
      })) << l.name
          << " K " << c.K << " offset " << c.offset;
    }
  }
})

// ---- Width-unrolled members, passes, tables and drivers (SSSE3 and SSE4.1 paths) -------------

using Member = void (*)(const float*, int, float*, int, ImageSize, const float*, ptrdiff_t, int,
                        ImageSize, int);

// A member's result for output float x of destination row y: the destination's value (init 0) or
// nothing (init 1) first, then kernel rows kh - 1 down to 0 from window rows y to y + kh - 1,
// window float x + floats * i meeting kernel[tail + 3 - i - u * stride].
template <typename Piece>
float MemberModel(const TestImage& src, int floats, const float* kernel, ptrdiff_t tail, int stride,
                  int n, int kh, int x, int y, bool init, float d, const Piece& piece) {
  float p[8];
  for (int u = 0; u < kh; ++u) {
    for (int i = 0; i < n; ++i)
      p[i] = src.GetF(x + floats * i, y + u) * kernel[tail + 3 - i - ptrdiff_t(u) * stride];
    d = piece(p, n, init && u == 0, d);
  }
  return d;
}

// The piece of a layout at output float x of a row of `width` pixels.
float LayoutPiece(const ChannelLayout& l, int width, int x, const float* p, int n, bool store,
                  float d) {
  if (l.id != Channels::kC3R) return C4RPiece(p, n, store, d);
  if (store) return C3RSegment(p, n);
  const bool lastOfOdd = width % 2 == 1 && x / 3 == width - 1;
  return lastOfOdd ? d + C3RSegment(p, n) : C3RVectorAdd(p, n, d);
}

TORVEL_SSSE3_PATH_TEST(FilterMultiWidthUnrolled, MembersInBothFamiliesAndModes, {
  const Member* tables[2][2] = {{P::filterTable_C3R, P::filterTable_C3RNA},
                                {P::filterTable_C4R, P::filterTable_C4RNA}};
  for (int li = 0; li < 2; ++li)
    for (int n = 1; n <= 7; ++n)
      for (bool aligned : {true, false})
        for (int init : {1, 0})
          for (int kh : {1, 3})
            for (int width : {1, 2, 3, 5, 7, 8, 15, 17, 23})
              for (int height : {1, 2, 5}) {
                const ChannelLayout& l = kChannelLayouts[li];
                const int stride = n + 3;  // kernel rows hold more taps than the member reads
                const std::vector<float> kernel = MakeKernel(stride, kh, 40 + n);
                const ptrdiff_t tail = ptrdiff_t(kernel.size()) - 4 - (aligned ? 0 : 1);
                const int px = 4 * l.floats;
                const int srcStep = RoundUp16(px * (width + n - 1)) + (aligned ? 32 : 4);
                const int dstStep = RoundUp16(px * width) + (aligned ? 0 : 8);
                TestImage src(l.floats * (width + n - 1), height + kh - 1, srcStep,
                              aligned ? 0 : 4);
                TestImage dst(l.floats * width, height, dstStep, aligned ? 0 : 12);
                TestImage expected(dst.Geometry());
                FillMultiSource(l, src, 70 + n);
                dst.Fill([](int x, int y) { return FiniteBits(71, x, y); });
                expected.Fill([](int x, int y) { return FiniteBits(71, x, y); });
                FillExpected(expected, [&](int x, int y) {
                  return MemberModel(src, l.floats, kernel.data(), tail, stride, n, kh, x, y, init,
                                     expected.GetF(x, y),
                                     [&](const float* p, int m, bool store, float d) {
                                       return LayoutPiece(l, width, x, p, m, store, d);
                                     });
                });
                tables[li][aligned ? 0 : 1][n](src.F(), srcStep, dst.F(), dstStep, {width, height},
                                               kernel.data(), tail, stride, {n, kh}, init);
                ASSERT_TRUE(SameBytes(dst, expected))
                    << l.name << " N " << n << (aligned ? "" : " NA") << " init " << init << " kh "
                    << kh << " " << width << "x" << height;
              }
})

// The unaligned block passes: the kw & ~7 last taps of every row in blocks of 8, the first
// stored, the destination's entry bits (NaNs among them) never read.
TORVEL_SSSE3_PATH_TEST(FilterMultiWidthUnrolled, BlockPasses, {
  using Pass =
      void (*)(const float*, int, float*, int, ImageSize, const float*, ptrdiff_t, int, ImageSize);
  const Pass passes[] = {P::owniFilter_32f_C3R_v8u8_8NA, P::owniFilter_32f_C4R_v8u8_8NA};
  for (int li = 0; li < 2; ++li)
    for (int kw : {8, 16, 24})
      for (int kh : {1, 2, 5})
        for (int width : {1, 7, 9, 15, 17, 23}) {
          const ChannelLayout& l = kChannelLayouts[li];
          const int height = 3, px = 4 * l.floats;
          Band b(l, width, height, kw, kh, px * (width + kw - 1) + 4, 8, px * width + 4, 4,
                 uint32_t(kw + kh));
          passes[li](b.src.F(), b.src.Step(), b.dst.F(), b.dst.Step(), {width, height},
                     b.kernel.data(), ptrdiff_t(b.kernel.size()) - 4, kw, {kw, kh});
          const FilterBand m = b.Model();
          ASSERT_TRUE(b.Matches([&](int x, int y) {
            return l.id == Channels::kC3R ? C3RUnrolledSum(m, x, y) : C4RUnrolledSum(m, x, y);
          })) << l.name
              << " " << kw << "x" << kh << " width " << width;
        }
})

TORVEL_SSSE3_PATH_TEST(FilterMultiWidthUnrolled, TablesBySlot, {
  const Member c3[8] = {P::owniFilter_32f_C3R_v8u8_1, P::owniFilter_32f_C3R_v8u8_1,
                        P::owniFilter_32f_C3R_v8u8_2, P::owniFilter_32f_C3R_v8u8_3,
                        P::owniFilter_32f_C3R_v8u8_4, P::owniFilter_32f_C3R_v8u8_5,
                        P::owniFilter_32f_C3R_v8u8_6, P::owniFilter_32f_C3R_v8u8_7};
  const Member c3na[8] = {P::owniFilter_32f_C3R_v8u8_1NA, P::owniFilter_32f_C3R_v8u8_1NA,
                          P::owniFilter_32f_C3R_v8u8_2NA, P::owniFilter_32f_C3R_v8u8_3NA,
                          P::owniFilter_32f_C3R_v8u8_4NA, P::owniFilter_32f_C3R_v8u8_5NA,
                          P::owniFilter_32f_C3R_v8u8_6NA, P::owniFilter_32f_C3R_v8u8_7NA};
  const Member c4[8] = {P::owniFilter_32f_C4R_v8u8_1, P::owniFilter_32f_C4R_v8u8_1,
                        P::owniFilter_32f_C4R_v8u8_2, P::owniFilter_32f_C4R_v8u8_3,
                        P::owniFilter_32f_C4R_v8u8_4, P::owniFilter_32f_C4R_v8u8_5,
                        P::owniFilter_32f_C4R_v8u8_6, P::owniFilter_32f_C4R_v8u8_7};
  const Member c4na[8] = {P::owniFilter_32f_C4R_v8u8_1NA, P::owniFilter_32f_C4R_v8u8_1NA,
                          P::owniFilter_32f_C4R_v8u8_2NA, P::owniFilter_32f_C4R_v8u8_3NA,
                          P::owniFilter_32f_C4R_v8u8_4NA, P::owniFilter_32f_C4R_v8u8_5NA,
                          P::owniFilter_32f_C4R_v8u8_6NA, P::owniFilter_32f_C4R_v8u8_7NA};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(P::filterTable_C3R[slot], c3[slot]) << slot;
    EXPECT_EQ(P::filterTable_C3RNA[slot], c3na[slot]) << slot;
    EXPECT_EQ(P::filterTable_C4R[slot], c4[slot]) << slot;
    EXPECT_EQ(P::filterTable_C4RNA[slot], c4na[slot]) << slot;
  }
})

using Driver = void (*)(const float*, int, ImageSize, const float*, ptrdiff_t, int, ImageSize,
                        float*, int);

// The drivers for every kernel width 1 to 24: the same data through the aligned family (window,
// destination and steps on 16-byte boundaries) and the unaligned one (each moved or padded by 4
// bytes in turn) give the same bits, the model's. A window or destination off the float grid
// takes the unaligned family too.
TORVEL_SSSE3_PATH_TEST(FilterMultiWidthUnrolled, DriversAlignedAndUnalignedAlike, {
  const Driver drivers[] = {P::ownFilter_32f_C3R_v8u8, P::ownFilter_32f_C4R_v8u8};
  struct Placement {
    int srcOffset, srcPad, dstOffset, dstPad;
  };
  const Placement placements[] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0},
                                  {0, 0, 4, 0}, {0, 0, 0, 4}, {2, 0, 6, 1}};
  for (int li = 0; li < 2; ++li)
    for (int kw = 1; kw <= 24; ++kw)
      for (int width : {kw + 1, kw + 8}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int height = 3, kh = 1 + kw % 3, px = 4 * l.floats;
        TestImage first(l.floats * width, height, RoundUp16(px * width));
        for (const Placement& pl : placements) {
          Band b(l, width, height, kw, kh, RoundUp16(px * (width + kw - 1)) + pl.srcPad,
                 pl.srcOffset, RoundUp16(px * width) + pl.dstPad, pl.dstOffset, uint32_t(kw * 3));
          drivers[li](b.src.F(), b.src.Step(), {width, height}, b.kernel.data(),
                      ptrdiff_t(kw) * kh - 4, kw, {kw, kh}, b.dst.F(), b.dst.Step());
          const FilterBand m = b.Model();
          ASSERT_TRUE(b.Matches([&](int x, int y) {
            return l.id == Channels::kC3R ? C3RUnrolledSum(m, x, y) : C4RUnrolledSum(m, x, y);
          })) << l.name
              << " kw " << kw << " width " << width << " placement " << pl.srcOffset << ","
              << pl.srcPad << "," << pl.dstOffset << "," << pl.dstPad;
          if (&pl == placements) first.Fill([&](int x, int y) { return b.dst.Get(x, y); });
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < l.floats * width; ++x)
              ASSERT_EQ(b.dst.Get(x, y), first.Get(x, y)) << l.name << " kw " << kw;
        }
      }
})

// Every destination float gets its contributions in the same order whatever the height of the
// call: two bands of 3 rows give the bits of one band of 6; a band of fewer rows than the kernel
// still gets every kernel row; a band of none changes nothing.
TORVEL_SSSE3_PATH_TEST(FilterMultiWidthUnrolled, BandsGiveTheSameBits, {
  const Driver drivers[] = {P::ownFilter_32f_C3R_v8u8, P::ownFilter_32f_C4R_v8u8};
  for (int li = 0; li < 2; ++li)
    for (int kw : {3, 9, 16})
      for (int kh : {1, 4, 7}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int width = kw + 5, px = 4 * l.floats;
        Band b(l, width, 6, kw, kh, RoundUp16(px * (width + kw - 1)), 0, RoundUp16(px * width), 0,
               uint32_t(kw + kh));
        TestImage whole(b.dst.Geometry());
        FillMultiDestination(whole, 1);
        drivers[li](b.src.F(), b.src.Step(), {width, 6}, b.kernel.data(), ptrdiff_t(kw) * kh - 4,
                    kw, {kw, kh}, whole.F(), whole.Step());
        for (int first : {0, 3})
          drivers[li](reinterpret_cast<const float*>(b.src.Bytes() + first * b.src.Step()),
                      b.src.Step(), {width, 3}, b.kernel.data(), ptrdiff_t(kw) * kh - 4, kw,
                      {kw, kh}, reinterpret_cast<float*>(b.dst.Bytes() + first * b.dst.Step()),
                      b.dst.Step());
        EXPECT_TRUE(SameBytes(b.dst, whole)) << l.name << " " << kw << "x" << kh;
        // A band of no rows reads and writes nothing.
        drivers[li](b.src.F(), b.src.Step(), {width, 0}, b.kernel.data(), ptrdiff_t(kw) * kh - 4,
                    kw, {kw, kh}, b.dst.F(), b.dst.Step());
        EXPECT_TRUE(SameBytes(b.dst, whole)) << l.name << " " << kw << "x" << kh << ", no rows";
      }
})

// Kernels of fewer than four floats (1x1, 2x1, 3x1, 1x2, 1x3) start a page that follows an
// inaccessible one: the drivers of every layout address them from their first tap on (a base
// pointer and a signed offset to the last four floats, never a pointer before the kernel) and
// read nothing before it.
TORVEL_SSSE3_PATH_TEST(FilterWidthUnrolled, SmallKernelsFromTheirFirstTap, {
  const Driver drivers[] = {P::ownFilter_32f_C1R_v8u8, P::ownFilter_32f_C3R_v8u8,
                            P::ownFilter_32f_C4R_v8u8};
  const int floatsOf[] = {1, 3, 4};
  struct Size {
    int kw, kh;
  };
  for (int d = 0; d < 3; ++d)
    for (const Size& k : {Size{1, 1}, Size{2, 1}, Size{3, 1}, Size{1, 2}, Size{1, 3}})
      for (int width : {k.kw + 1, 13}) {
        const int floats = floatsOf[d], height = 4, taps = k.kw * k.kh;
        FencedBytes fenced(size_t(taps) * 4, FencedBytes::kStart);
        ASSERT_NE(fenced.Data(), nullptr);
        float* kernel = reinterpret_cast<float*>(fenced.Data());
        for (int i = 0; i < taps; ++i) kernel[i] = 0.75f - 0.5f * float(i);
        const int px = 4 * floats;
        TestImage src(floats * (width + k.kw - 1), height + k.kh - 1,
                      RoundUp16(px * (width + k.kw - 1)), 4);
        TestImage dst(floats * width, height, px * width), expected(dst.Geometry());
        FillSource(src, 3);
        drivers[d](src.F(), src.Step(), {width, height}, kernel, ptrdiff_t(taps) - 4, k.kw,
                   {k.kw, k.kh}, dst.F(), dst.Step());
        const FilterBand m{src.Bytes(),         src.Step(), width, height,
                           kernel + (taps - 1), k.kw,       k.kh,  floats};
        FillExpected(expected, [&](int x, int y) {
          return d == 0   ? WidthUnrolledSum(m, x, y)
                 : d == 1 ? C3RUnrolledSum(m, x, y)
                          : C4RUnrolledSum(m, x, y);
        });
        EXPECT_TRUE(SameBytes(dst, expected))
            << "layout " << floats << " kernel " << k.kw << "x" << k.kh << " width " << width;
      }
})

// The AC4R lane masks: entry e keeps every lane but e, entry 4 + e only lane e; the row kernels'
// name reads the same table.
TORVEL_PATH_TEST(FilterMultiHandKernel, AlphaMasks, {
  for (int e = 0; e < 4; ++e)
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(P::MASK_AC4[4 * e + lane], lane == e ? 0u : ~0u) << e << " " << lane;
      EXPECT_EQ(P::MASK_AC4[16 + 4 * e + lane], lane == e ? ~0u : 0u) << e << " " << lane;
    }
  EXPECT_EQ(&P::AS_MASK_D[0], &P::MASK_AC4[0]);
})

}  // namespace
}  // namespace torvel::test
