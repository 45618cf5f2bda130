// Three- and four-channel float row filters (C3R, C4R, AC4R): the route of every band (hand row
// kernel with its start values, or the plain loop of the path) bit for bit per channel over tap
// counts, widths at the switches, window alignments and steps; the alpha of AC4R kept to the bit;
// the stack and heap tap buffers (a failed heap buffer falls back); the checks and their order;
// row bands on 1, 2, 3 and all threads; reads and writes fenced to the images; band offsets beyond
// 2 GiB.
#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include "core/test_hooks.h"
#include "filter/filter_test_util.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

#define TORVEL_MULTI_ROW_FILTERS(P)                                                  \
  const RowFilterFn filters[] = {P::vyxiFilterRow_32f_C3R, P::vyxiFilterRow_32f_C4R, \
                                 P::vyxiFilterRow_32f_AC4R}

struct RowMemory {
  int srcOffset, srcPad, dstOffset, dstPad;
};

// Windows 0, 4, 8 and 12 bytes past a 16-byte boundary, steps that are multiples of 16, of 4 only,
// and off the float grid (the hand kernel then declines at the first row off the grid), and a
// window off the float grid (declined at once).
constexpr RowMemory kRowMemories[] = {{0, 0, 0, 0},   {4, 4, 8, 8},  {12, 16, 4, 0},
                                      {8, 32, 12, 4}, {8, 1, 12, 3}, {2, 0, 0, 6}};

struct RowRun {
  int width, height, K;
  RowMemory memory;
};

// Filters with xAnchor = K - 1 (the window starts at the source's first pixel) and compares the
// whole destination storage with the model of the route taken; returns that route.
::testing::AssertionResult RunRow(int level, RowFilterFn filter, const ChannelLayout& l,
                                  const RowRun& run, const std::vector<float>& taps,
                                  Route* taken = nullptr, bool buffer = true) {
  const RowMemory& m = run.memory;
  const int px = 4 * l.floats;
  const int srcStep = RoundUp16(px * (run.width + run.K - 1)) + m.srcPad;
  const int dstStep = px * run.width + m.dstPad;
  TestImage src(l.floats * (run.width + run.K - 1), run.height, srcStep, m.srcOffset);
  TestImage dst(l.floats * run.width, run.height, dstStep, m.dstOffset), expected(dst.Geometry());
  FillMultiSource(l, src, uint32_t(run.K));
  FillMultiDestination(dst, 2);
  const StatusCode status = filter(src.F(), srcStep, dst.F(), dstStep, {run.width, run.height},
                                   taps.data(), run.K, run.K - 1);
  if (status != vyxStsNoErr) return ::testing::AssertionFailure() << "status " << status;
  const FilterBand band{src.Bytes(),  srcStep, run.width, run.height,
                        &taps.back(), run.K,   1,         l.floats};
  const Route route = RouteRow(band, buffer);
  if (taken) *taken = route;
  FillMultiExpected(l, expected, 2,
                    [&](int x, int y) { return RouteMultiRowSum(level, route, band, x, y); });
  ::testing::AssertionResult same = SameBytes(dst, expected);
  if (!same)
    same << "\n"
         << l.name << " width " << run.width << " rows " << run.height << " taps " << run.K
         << " route " << RouteName(route) << " src step " << srcStep << " offset " << m.srcOffset;
  return same;
}

void SweepRoutes(int level, const RowFilterFn (&filters)[3], const std::vector<int>& counts,
                 int memories) {
  for (int li = 0; li < 3; ++li) {
    int hand = 0, plain = 0;
    for (int K : counts)
      for (int width : {1, 6, 15, 16, 17, 23, 40})
        for (int mi = 0; mi < memories; ++mi) {
          Route route;
          const std::vector<float> taps = MakeKernel(K, 1, K + 100);
          ASSERT_TRUE(RunRow(level, filters[li], kChannelLayouts[li],
                             {width, 1 + (K + width) % 3, K, kRowMemories[mi]}, taps, &route));
          (route == Route::kHand ? hand : plain)++;
        }
    EXPECT_GT(hand, 0);
    EXPECT_GT(plain, 0);
  }
}

TORVEL_PATH_TEST(FilterMultiRow, RoutesAtTheirSwitches, {
  TORVEL_MULTI_ROW_FILTERS(P);
  SweepRoutes(kLevel, filters, {1, 2, 3, 4, 5, 7, 8, 13}, int(std::size(kRowMemories)));
})

TORVEL_PATH_TEST(FilterMultiRow, SlowRoutesEveryTapCount, {
  TORVEL_MULTI_ROW_FILTERS(P);
  std::vector<int> counts;
  for (int K = 1; K <= 24; ++K) counts.push_back(K);
  for (int K : {31, 64, 65, 70}) counts.push_back(K);
  SweepRoutes(kLevel, filters, counts, int(std::size(kRowMemories)));
})

// The hand kernel and the SSE3 and SSSE3 plain loops add one product at a time, the SSE4.1 plain
// loop in four partial sums: with long rows the two orders show in the bits, so the route is
// visible. 64 taps use the stack buffer, 65 a heap block; on a source step off the float grid
// the hand kernel declines at the second row and the plain loop does the band.
TORVEL_PATH_TEST(FilterMultiRow, LongRowsOnBothBuffers, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    for (int K : {40, 64, 65}) {
      const std::vector<float> taps = MakeKernel(K, 1, 9);
      for (const RowMemory& m : {RowMemory{0, 0, 0, 0}, RowMemory{8, 1, 0, 0}}) {
        Route route;
        ASSERT_TRUE(RunRow(kLevel, filters[li], kChannelLayouts[li], {33, 4, K, m}, taps, &route));
        EXPECT_EQ(route, m.srcPad == 0 ? Route::kHand : Route::kPlain) << K;
      }
    }
})

// Up to 64 taps the band's tap buffer lives in its frame; from 65 on it asks for a heap block
// (vyxsMalloc_32f(4 K)), and without one the band goes to the plain loop. The call succeeds
// either way.
TORVEL_PATH_TEST(FilterMultiRow, HeapTapBufferFailureFallsBack, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    for (int K : {64, 65}) {
      const std::vector<float> taps = MakeKernel(K, 1, 19);
      for (bool fail : {false, true}) {
        test_hooks::Reset();
        if (fail) test_hooks::FailAllocation(1);
        Route route;
        const bool heap = K > 64;
        const ::testing::AssertionResult same =
            RunRow(kLevel, filters[li], kChannelLayouts[li], {40, 3, K, {0, 0, 0, 0}}, taps, &route,
                   !(fail && heap));
        const int allocations = test_hooks::AllocationCount();
        test_hooks::Reset();
        EXPECT_TRUE(same) << K << (fail ? " taps, failing allocation" : " taps");
        EXPECT_EQ(allocations, heap ? 1 : 0) << K;
        EXPECT_EQ(route, fail && heap ? Route::kPlain : Route::kHand) << K;
      }
    }
})

// Products that are all negative zero show each sum's start value: the three-tap body starts with
// its first product (-0), every other sum at +0.
TORVEL_PATH_TEST(FilterMultiRow, StartValuesShowInNegativeZeroSums, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    for (int K : {3, 4, 9}) {
      const std::vector<float> taps(size_t(K), -0.0f);
      for (int width : {15, 16, 29})
        for (int offset : {0, 4, 12}) {
          const int px = 4 * l.floats, srcStep = RoundUp16(px * (width + K - 1));
          TestImage src(l.floats * (width + K - 1), 2, srcStep, offset);
          src.Fill([](int x, int y) { return FiniteBits(3, x, y) & 0x7FFFFFFFu; });
          TestImage dst(l.floats * width, 2, px * width), expected(dst.Geometry());
          FillMultiDestination(dst, 4);
          ASSERT_EQ(
              filters[li](src.F(), srcStep, dst.F(), dst.Step(), {width, 2}, taps.data(), K, K - 1),
              vyxStsNoErr);
          const FilterBand band{src.Bytes(), srcStep, width, 2, &taps.back(), K, 1, l.floats};
          const Route route = RouteRow(band, true);
          FillMultiExpected(l, expected, 4, [&](int x, int y) {
            return RouteMultiRowSum(kLevel, route, band, x, y);
          });
          ASSERT_TRUE(SameBytes(dst, expected)) << l.name << " K " << K << " width " << width;
          // The model tells the body apart: a row on a boundary starts its body at float 0.
          if (route == Route::kHand && offset == 0) {
            EXPECT_EQ(BitsOf(dst.GetF(0, 0)), K == 3 ? 0x80000000u : 0u) << l.name << " " << K;
          }
        }
    }
  }
})

TORVEL_PATH_TEST(FilterMultiRow, ChecksInOrderAndWriteNothing, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    ExpectFilterRowChecks(filters[li], l.floats, l.name);
    const int px = 4 * l.floats;
    // The least steps are accepted (a source pad that takes the rounding to 16 bytes back).
    const int tight = 6 * px - RoundUp16(6 * px);
    EXPECT_TRUE(RunRow(kLevel, filters[li], l, {5, 2, 3, {0, tight, 0, 0}}, {1.5f, -2, 3}));
  }
})

// A window whose pixels are off the float grid (pSrc 2 bytes past it, steps of whole floats):
// the hand kernel declines at the first row and the plain loop reads every float unaligned.
TORVEL_PATH_TEST(FilterMultiRow, WindowOffTheFloatGrid, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    for (int K : {3, 6}) {
      Route route;
      ASSERT_TRUE(RunRow(kLevel, filters[li], kChannelLayouts[li], {20, 3, K, {6, 4, 2, 0}},
                         MakeKernel(K, 1, 7), &route));
      EXPECT_EQ(route, Route::kPlain);
    }
})

// Sums against the defining formula in double, for tap counts the bitwise tests do not reach.
TORVEL_PATH_TEST(FilterMultiRow, CloseToTheDefiningSum, {
  TORVEL_MULTI_ROW_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    for (int K : {5, 17, 120}) {
      const ChannelLayout& l = kChannelLayouts[li];
      const int width = 70, px = 4 * l.floats;
      TestImage src(l.floats * (width + K - 1), 3, px * (width + K - 1) + 4, 8);
      TestImage dst(l.floats * width, 3, px * width);
      FillMultiSource(l, src, 17);
      const std::vector<float> taps = MakeKernel(K, 1, 18);
      ASSERT_EQ(
          filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {width, 3}, taps.data(), K, K - 1),
          vyxStsNoErr);
      const FilterBand band{src.Bytes(), src.Step(), width, 3, &taps.back(), K, 1, l.floats};
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < l.floats * width; ++x)
          if (!IsAlpha(l, x)) {
            ASSERT_NEAR(dst.GetF(x, y), ExactSum(band, x, y), ErrorBound(band, x, y))
                << l.name << " " << x << " " << K;
          }
    }
})

// Each route reads only the window pixels (pixels 0 .. width + K - 2 of every row) and writes
// only the region, source and destination fenced by an inaccessible page right after their last
// byte, and in a second run right before their first.
TORVEL_PATH_TEST(FilterMultiRow, ReadsAndWritesOnlyTheImages, {
  TORVEL_MULTI_ROW_FILTERS(P);
  struct Shape {
    int width, height, K, srcPad, dstPad;
  };
  const Shape shapes[] = {{16, 3, 3, 0, 0},  {23, 2, 4, 4, 4},  {31, 2, 7, 12, 0},
                          {17, 1, 65, 0, 8}, {15, 2, 20, 0, 0}, {40, 2, 18, 1, 0},
                          {9, 3, 1, 0, 4},   {29, 2, 2, 8, 0}};
  for (int li = 0; li < 3; ++li)
    for (const Shape& s : shapes)
      for (auto fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int px = 4 * l.floats, columns = s.width + s.K - 1;
        const int srcStep = px * columns + s.srcPad, dstStep = px * s.width + s.dstPad;
        const size_t dstBytes = size_t(s.height - 1) * dstStep + size_t(px) * s.width;
        FencedBytes src(size_t(s.height - 1) * srcStep + size_t(px) * columns, fence);
        FencedBytes dst(dstBytes, fence);
        ASSERT_NE(src.Data(), nullptr);
        ASSERT_NE(dst.Data(), nullptr);
        WriteRows(src.Data(), srcStep, s.height, l.floats * columns, 15);
        std::vector<uint8_t> before(dstBytes);
        for (size_t i = 0; i < dstBytes; ++i) before[i] = dst.Data()[i] = uint8_t(i * 5 + 3);
        const std::vector<float> taps = MakeKernel(s.K, 1, 16);
        ASSERT_EQ(filters[li](reinterpret_cast<const float*>(src.Data()), srcStep,
                              reinterpret_cast<float*>(dst.Data()), dstStep, {s.width, s.height},
                              taps.data(), s.K, s.K - 1),
                  vyxStsNoErr);
        const FilterBand band{src.Data(),   srcStep, s.width, s.height,
                              &taps.back(), s.K,     1,       l.floats};
        const Route route = RouteRow(band, true);
        EXPECT_TRUE(RowsMatch(dst.Data(), dstStep, l.floats * s.width, s.height,
                              [&](int x, int y) {
                                return IsAlpha(l, x)
                                           ? FloatAt(before.data(), y * int64_t(dstStep) + 4 * x)
                                           : RouteMultiRowSum(kLevel, route, band, x, y);
                              }))
            << l.name << " " << s.width << " taps " << s.K;
        EXPECT_TRUE(PaddingUntouched(dst.Data(), before.data(), dstStep, px * s.width, s.height))
            << l.name;
      }
})

// Regions of 64 x 64 and more are split into row bands, each with its own tap buffer (on the
// stack, or a heap block of its own for 70 taps); 1, 2, 3 and all threads give the same bits.
TORVEL_PATH_TEST(FilterMultiRow, ThreadCountDoesNotChangeTheBits, {
  ChangesLibraryState(kThreadCount);
  TORVEL_MULTI_ROW_FILTERS(P);
  const int all = std::max(1, int(std::thread::hardware_concurrency()));
  for (int li = 0; li < 3; ++li)
    for (int K : {5, 70})
      for (const RowMemory& m : {RowMemory{4, 16, 0, 0}, RowMemory{0, 1, 8, 4}}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int width = 64, height = 100, px = 4 * l.floats;
        TestImage src(l.floats * (width + K - 1), height,
                      RoundUp16(px * (width + K - 1)) + m.srcPad, m.srcOffset);
        FillMultiSource(l, src, 21);
        const std::vector<float> taps = MakeKernel(K, 1, 23);
        const FilterBand band{src.Bytes(), src.Step(), width, height, &taps.back(), K, 1, l.floats};
        const Route route = RouteRow(band, true);
        TestImage expected(l.floats * width, height, px * width + m.dstPad, m.dstOffset);
        FillMultiExpected(l, expected, 22, [&](int x, int y) {
          return RouteMultiRowSum(kLevel, route, band, x, y);
        });
        for (int threads : {1, 2, 3, all}) {
          (void)vyxSetNumThreads(threads);
          TestImage dst(expected.Geometry());
          FillMultiDestination(dst, 22);
          ASSERT_EQ(filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {width, height},
                                taps.data(), K, K - 1),
                    vyxStsNoErr);
          EXPECT_TRUE(SameBytes(dst, expected))
              << l.name << " " << K << " taps, " << threads << " threads, " << RouteName(route);
        }
      }
})

TORVEL_PATH_TEST(FilterMultiRow, BandOffsetsBeyondTwoGiB, {
  ChangesLibraryState(kThreadCount);
  const int step = 1 << 25, width = 64, height = 130, K = 5;
  SparseMapping srcMap(size_t(step) * height), dstMap(size_t(step) * height);
  if (!srcMap.Ok() || !dstMap.Ok()) GTEST_SKIP() << "no address space for 4 GiB mappings";
  WriteRows(srcMap.Data(), step, height, 3 * (width + K - 1), 51);
  const std::vector<float> taps = MakeKernel(K, 1, 52);
  (void)vyxSetNumThreads(2);
  ASSERT_EQ(P::vyxiFilterRow_32f_C3R(reinterpret_cast<const float*>(srcMap.Data()), step,
                                     reinterpret_cast<float*>(dstMap.Data()), step, {width, height},
                                     taps.data(), K, K - 1),
            vyxStsNoErr);
  const FilterBand band{srcMap.Data(), step, width, height, &taps.back(), K, 1, 3};
  EXPECT_TRUE(RowsMatch(dstMap.Data(), step, 3 * width, height,
                        [&](int x, int y) { return HandRowMultiSum(band, x, y); }));
})

}  // namespace
}  // namespace torvel::test
