// Single-channel float row filter: the checks and their order with nothing written on error, the
// route of every band (hand row kernel with its start values, or the plain loop with its lane
// sums) bit for bit over tap counts, widths, alignments and steps, reads fenced to the windows,
// the stack and heap tap buffers (a failed heap buffer falls back), row bands on 1, 2, 3 and all
// threads, and band offsets beyond 2 GiB.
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

struct RowLayout {
  int srcOffset, srcPad, dstOffset, dstPad;
};

// Window rows on and off 16-byte boundaries, steps that are multiples of 16, of 4 only, and off
// the float grid (the hand kernel then declines at the first row off the grid).
constexpr RowLayout kRowLayouts[] = {{0, 0, 0, 0},   {4, 4, 8, 8},  {12, 16, 4, 0},
                                     {52, 64, 0, 4}, {8, 1, 12, 3}, {0, 2, 0, 6}};

struct RowRun {
  int width, height, K;
  RowLayout layout;
};

// Filters with xAnchor = K - 1 (the window starts at the source's first pixel) and compares the
// whole destination storage with the model of the route taken; returns that route.
::testing::AssertionResult RunRow(int level, RowFilterFn filter, const RowRun& run,
                                  const std::vector<float>& taps, Route* taken = nullptr,
                                  bool positive = false, bool buffer = true) {
  const RowLayout& l = run.layout;
  const int srcStep = RoundUp16(4 * (run.width + run.K - 1)) + l.srcPad;
  const int dstStep = 4 * run.width + l.dstPad;
  TestImage src(run.width + run.K - 1, run.height, srcStep, l.srcOffset);
  TestImage dst(run.width, run.height, dstStep, l.dstOffset), expected(dst.Geometry());
  src.Fill([&](int x, int y) { return FiniteBits(1, x, y) & (positive ? 0x7FFFFFFFu : ~0u); });
  const StatusCode status = filter(src.F(), srcStep, dst.F(), dstStep, {run.width, run.height},
                                   taps.data(), run.K, run.K - 1);
  if (status != vyxStsNoErr) return ::testing::AssertionFailure() << "status " << status;
  const FilterBand band{src.Bytes(), srcStep, run.width, run.height, &taps.back(), run.K, 1};
  const Route route = RouteRow(band, buffer);
  if (taken) *taken = route;
  FillExpected(expected, [&](int x, int y) { return RouteRowSum(level, route, band, x, y); });
  ::testing::AssertionResult same = SameBytes(dst, expected);
  if (!same)
    same << "\nwidth " << run.width << " rows " << run.height << " taps " << run.K << " route "
         << RouteName(route) << " src step " << srcStep << " offset " << l.srcOffset;
  return same;
}

TORVEL_PATH_TEST(FilterRow, RoutesAtTheirSwitches, {
  int hand = 0, plain = 0;
  std::vector<int> counts;
  for (int K = 1; K <= 24; ++K) counts.push_back(K);
  for (int K : {31, 64, 65, 70}) counts.push_back(K);
  for (int K : counts)
    for (int width : {1, 6, 15, 16, 17, 23, 24, 40})
      for (const RowLayout& l : kRowLayouts) {
        Route route;
        const std::vector<float> taps = MakeKernel(K, 1, K + 100);
        ASSERT_TRUE(RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {width, 1 + (K + width) % 3, K, l},
                           taps, &route));
        (route == Route::kHand ? hand : plain)++;
      }
  EXPECT_GT(hand, 0);
  EXPECT_GT(plain, 0);
})

// Long rows: the plain loop's lane sums and the hand kernel's one-by-one sums differ, so the
// route is visible in the bits. 64 taps use the stack buffer, 65 a heap block.
TORVEL_PATH_TEST(FilterRow, LongRowsOnBothBuffers, {
  for (int K : {40, 64, 65}) {
    const std::vector<float> taps = MakeKernel(K, 1, 9);
    for (const RowLayout& l : {RowLayout{0, 0, 0, 0}, RowLayout{8, 1, 0, 0}}) {
      Route route;
      ASSERT_TRUE(RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {33, 4, K, l}, taps, &route));
      // On the float grid the hand kernel runs; a byte step declines it from the second row.
      EXPECT_EQ(route, l.srcPad == 0 ? Route::kHand : Route::kPlain) << K;
    }
  }
})

// Up to 64 taps the band worker's tap buffer lives in its frame; from 65 on it asks for a heap
// block, and without one the band goes to the plain loop, whose lane sums differ here from the
// hand kernel's one-by-one sums. The call succeeds either way.
TORVEL_PATH_TEST(FilterRow, HeapTapBufferFailureFallsBack, {
  for (int K : {64, 65}) {
    const std::vector<float> taps = MakeKernel(K, 1, 19);
    for (bool fail : {false, true}) {
      test_hooks::Reset();
      if (fail) test_hooks::FailAllocation(1);
      Route route;
      const bool heap = K > 64;
      const ::testing::AssertionResult same =
          RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {40, 3, K, {0, 0, 0, 0}}, taps, &route, false,
                 !(fail && heap));
      const int allocations = test_hooks::AllocationCount();
      test_hooks::Reset();
      EXPECT_TRUE(same) << K << (fail ? " taps, failing allocation" : " taps");
      EXPECT_EQ(allocations, heap ? 1 : 0) << K;
      EXPECT_EQ(route, fail && heap ? Route::kPlain : Route::kHand) << K;
    }
  }
})

// Products that are all negative zero show each sum's start value: +0 (head, tail, plain loop,
// SSSE3 body from 4 taps) or the first product (SSE3 body, and every 3-tap body).
TORVEL_PATH_TEST(FilterRow, StartValuesShowInNegativeZeroSums, {
  for (int K : {3, 4, 9}) {
    const std::vector<float> taps(size_t(K), -0.0f);
    for (int width : {15, 16, 29})
      for (int offset : {0, 4, 12}) {
        const RowLayout l = {offset, 0, 0, 0};
        ASSERT_TRUE(
            RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {width, 2, K, l}, taps, nullptr, true));
      }
    // The model tells the body apart: a width-16 row on a boundary is one 8-output body.
    TestImage src(16 + K - 1, 1, RoundUp16(4 * (16 + K - 1)), 0);
    src.Fill([](int x, int y) { return FiniteBits(3, x, y) & 0x7FFFFFFFu; });
    const FilterBand band{src.Bytes(), src.Step(), 16, 1, &taps.back(), K, 1};
    const bool fromFirst = kLevel < 2 || K == 3;
    EXPECT_EQ(BitsOf(HandRowSum(kLevel, band, 0, 0)), fromFirst ? 0x80000000u : 0u);
  }
})

TORVEL_PATH_TEST(FilterRow, OneTapScales, {
  const float k = 3.25f;
  for (int width : {5, 16, 37}) {
    TestImage src(width, 3, 4 * width + 8, 4), dst(width, 3, 4 * width, 0);
    TestImage expected(dst.Geometry());
    FillSource(src, 11);
    ASSERT_EQ(
        P::vyxiFilterRow_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(), &k, 1, 0),
        vyxStsNoErr);
    FillExpected(expected, [&](int x, int y) { return src.GetF(x, y) * k; });
    EXPECT_TRUE(SameBytes(dst, expected));
  }
})

TORVEL_PATH_TEST(FilterRow, ChecksInOrderAndWriteNothing, {
  ExpectFilterRowChecks(P::vyxiFilterRow_32f_C1R, 1, "C1R");
  // The least steps are accepted.
  EXPECT_TRUE(RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {5, 2, 3, {0, 0, 0, 0}}, {1.5f, -2, 3}));
})

// Sums against the defining formula in double, for widths and tap counts the bitwise tests do not
// reach.
TORVEL_PATH_TEST(FilterRow, CloseToTheDefiningSum, {
  for (int K : {5, 17, 120, 300}) {
    const int width = 130;
    TestImage src(width + K - 1, 3, 4 * (width + K - 1) + 4, 8), dst(width, 3, 4 * width);
    FillSource(src, 17);
    const std::vector<float> taps = MakeKernel(K, 1, 18);
    ASSERT_EQ(P::vyxiFilterRow_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(),
                                       taps.data(), K, K - 1),
              vyxStsNoErr);
    const FilterBand band{src.Bytes(), src.Step(), width, 3, &taps.back(), K, 1};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_NEAR(dst.GetF(x, y), ExactSum(band, x, y), ErrorBound(band, x, y)) << x << " " << K;
  }
})

// Each route reads only the window pixels: columns 0 .. width + K - 2 of every row, fenced by an
// inaccessible page right after the last one, and in a second run right before the first.
TORVEL_PATH_TEST(FilterRow, ReadsOnlyTheWindows, {
  struct Shape {
    int width, height, K, pad;
  };
  const Shape shapes[] = {{16, 3, 3, 0},  {23, 2, 4, 4},  {31, 2, 7, 12}, {17, 1, 65, 0},
                          {15, 2, 20, 0}, {40, 2, 18, 1}, {9, 3, 1, 0},   {29, 2, 2, 8}};
  for (const Shape& s : shapes)
    for (auto fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
      const int columns = s.width + s.K - 1, srcStep = 4 * columns + s.pad;
      FencedBytes src(size_t(s.height - 1) * srcStep + 4 * size_t(columns), fence);
      ASSERT_NE(src.Data(), nullptr);
      WriteRows(src.Data(), srcStep, s.height, columns, 15);
      const std::vector<float> taps = MakeKernel(s.K, 1, 16);
      TestImage dst(s.width, s.height, 4 * s.width), expected(dst.Geometry());
      ASSERT_EQ(
          P::vyxiFilterRow_32f_C1R(reinterpret_cast<const float*>(src.Data()), srcStep, dst.F(),
                                   dst.Step(), dst.Size(), taps.data(), s.K, s.K - 1),
          vyxStsNoErr);
      const FilterBand band{src.Data(), srcStep, s.width, s.height, &taps.back(), s.K, 1};
      const Route route = RouteRow(band, true);
      FillExpected(expected, [&](int x, int y) { return RouteRowSum(kLevel, route, band, x, y); });
      EXPECT_TRUE(SameBytes(dst, expected)) << s.width << " taps " << s.K;
    }
})

TORVEL_PATH_TEST(FilterRow, ThreadCountDoesNotChangeTheBits, {
  ChangesLibraryState(kThreadCount);
  const int all = std::max(1, int(std::thread::hardware_concurrency()));
  for (int K : {5, 70}) {
    const std::vector<float> taps = MakeKernel(K, 1, 23);
    for (const RowLayout& l : {RowLayout{4, 16, 0, 0}, RowLayout{0, 1, 8, 4}})
      for (int threads : {1, 2, 3, all}) {
        (void)vyxSetNumThreads(threads);
        ASSERT_TRUE(RunRow(kLevel, P::vyxiFilterRow_32f_C1R, {80, 100, K, l}, taps))
            << threads << " threads";
      }
  }
})

TORVEL_PATH_TEST(FilterRow, BandOffsetsBeyondTwoGiB, {
  ChangesLibraryState(kThreadCount);
  const int step = 1 << 25, width = 64, height = 130, K = 5;
  SparseMapping srcMap(size_t(step) * height), dstMap(size_t(step) * height);
  if (!srcMap.Ok() || !dstMap.Ok()) GTEST_SKIP() << "no address space for 4 GiB mappings";
  WriteRows(srcMap.Data(), step, height, width + K - 1, 51);
  const std::vector<float> taps = MakeKernel(K, 1, 52);
  (void)vyxSetNumThreads(2);
  ASSERT_EQ(P::vyxiFilterRow_32f_C1R(reinterpret_cast<const float*>(srcMap.Data()), step,
                                     reinterpret_cast<float*>(dstMap.Data()), step, {width, height},
                                     taps.data(), K, K - 1),
            vyxStsNoErr);
  const FilterBand band{srcMap.Data(), step, width, height, &taps.back(), K, 1};
  EXPECT_TRUE(RowsMatch(dstMap.Data(), step, width, height,
                        [&](int x, int y) { return HandRowSum(kLevel, band, x, y); }));
})

}  // namespace
}  // namespace torvel::test
