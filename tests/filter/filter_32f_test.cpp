// Single-channel float 2D filter: the checks and their order with nothing written on error, the
// route every band takes (bit for bit against a model of that route's order of additions) over
// kernel sizes, widths, alignments and steps, reads fenced to the windows, anchors, the fallback
// without a tap buffer (failed or oversized), row bands on 1, 2, 3 and all threads with the count
// read once per call, and row offsets beyond 2 GiB.
#include <algorithm>
#include <climits>
#include <map>
#include <thread>
#include <vector>

#include "core/test_hooks.h"
#include "filter/filter_test_util.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

struct Layout {
  int srcOffset, srcPad;  // first source pixel past a 64-byte boundary; bytes past the row
  int dstOffset, dstPad;
  bool round16;  // steps rounded up to 16 bytes before the pads
};

// Source and destination placements that move the routes: aligned and misaligned windows with
// steps that are multiples of 16, of 4 only, and off the float grid.
constexpr Layout kLayouts[] = {
    {0, 0, 0, 0, true},   {32, 32, 16, 16, true}, {4, 4, 8, 8, true},   {12, 16, 0, 4, true},
    {52, 64, 4, 0, true}, {8, 1, 0, 3, false},    {0, 2, 12, 6, false},
};

struct Outcome {
  ::testing::AssertionResult same = ::testing::AssertionSuccess();
  Route route = Route::kPlain;
  bool differsFromOthers = false;  // the route's model is not the other routes' models
};

// Filters a width x height region through the front end with anchor (kw - 1, kh - 1), so that the
// window starts at the source's first pixel, and compares every byte of the destination storage
// with the model of the route this band takes.
Outcome RunAndCompare(int level, FilterFn filter, int width, int height, int kw, int kh,
                      const Layout& l, uint32_t seed) {
  const int srcRow = 4 * (width + kw - 1), dstRow = 4 * width;
  const int srcStep = (l.round16 ? RoundUp16(srcRow) : srcRow) + l.srcPad;
  const int dstStep = (l.round16 ? RoundUp16(dstRow) : dstRow) + l.dstPad;
  TestImage src(width + kw - 1, height + kh - 1, srcStep, l.srcOffset);
  TestImage dst(width, height, dstStep, l.dstOffset), expected(dst.Geometry());
  FillSource(src, seed);
  const std::vector<float> kernel = MakeKernel(kw, kh, seed + 1);
  Outcome out;
  const StatusCode status = filter(src.F(), srcStep, dst.F(), dstStep, {width, height},
                                   kernel.data(), {kw, kh}, {kw - 1, kh - 1});
  if (status != vyxStsNoErr) {
    out.same = ::testing::AssertionFailure() << "status " << status;
    return out;
  }
  const FilterBand band{src.Bytes(), srcStep, width, height, &kernel.back(), kw, kh};
  out.route = Route2D(level, band, true);
  for (int y = 0; y < height && !out.differsFromOthers; ++y)
    for (int x = 0; x < width; ++x) {
      const float mine = Route2DSum(out.route, band, x, y);
      for (Route other : {Route::kPlain, Route::kHand, Route::kWidthUnrolled})
        if (other != out.route && BitsOf(Route2DSum(other, band, x, y)) != BitsOf(mine))
          out.differsFromOthers = true;
    }
  FillExpected(expected, [&](int x, int y) { return Route2DSum(out.route, band, x, y); });
  out.same = SameBytes(dst, expected);
  if (!out.same)
    out.same << "\n"
             << width << "x" << height << " kernel " << kw << "x" << kh << " route "
             << RouteName(out.route) << " src step " << srcStep << " offset " << l.srcOffset
             << " dst step " << dstStep << " offset " << l.dstOffset;
  return out;
}

// Widths on both sides of every switch: the hand kernel's 16, the driver's kw + 9, and widths
// with every remainder modulo 4 and 8 for the steps of each route.
std::vector<int> WidthsFor(int kw) {
  std::vector<int> w = {1, 6, 15, 16, 17, kw + 8, kw + 9, kw + 14, kw + 23};
  std::sort(w.begin(), w.end());
  w.erase(std::unique(w.begin(), w.end()), w.end());
  return w;
}

void SweepRoutes(int level, FilterFn filter, const std::vector<int>& kws,
                 const std::vector<int>& khs) {
  std::map<Route, int> runs, distinguished;
  for (int kw : kws)
    for (int kh : khs)
      for (int width : WidthsFor(kw))
        for (const Layout& l : kLayouts) {
          const int height = 1 + (kw + kh + width) % 3;  // 1 to 3 rows, some below kh
          const Outcome o = RunAndCompare(level, filter, width, height, kw, kh, l, kw * 31 + kh);
          ASSERT_TRUE(o.same);
          ++runs[o.route];
          distinguished[o.route] += o.differsFromOthers;
        }
  // Each route was taken, and on many of its runs no other route's order gives its bits, so a
  // band routed wrongly would have failed above.
  const Route routes[] = {Route::kPlain, Route::kHand, Route::kWidthUnrolled};
  for (Route r : routes) {
    if (r == Route::kWidthUnrolled && level < 2) {
      EXPECT_EQ(runs[r], 0);
      continue;
    }
    EXPECT_GT(runs[r], 0) << RouteName(r);
    EXPECT_GT(distinguished[r], runs[r] / 4) << RouteName(r);
  }
}

TORVEL_PATH_TEST(Filter2D, RoutesAtTheirSwitches, {
  SweepRoutes(kLevel, P::vyxiFilter_32f_C1R, {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 24},
              {1, 2, 3, 9});
})

TORVEL_PATH_TEST(Filter2D, SlowRoutesEveryKernelSize, {
  std::vector<int> kws, khs;
  for (int kw = 1; kw <= 24; ++kw) kws.push_back(kw);
  for (int kh = 1; kh <= 9; ++kh) khs.push_back(kh);
  SweepRoutes(kLevel, P::vyxiFilter_32f_C1R, kws, khs);
})

// Larger regions and kernels against the defining sum in double, within the error bound of any
// order of additions.
TORVEL_PATH_TEST(Filter2D, CloseToTheDefiningSum, {
  struct Shape {
    int width, height, kw, kh;
  };
  const Shape shapes[] = {{61, 7, 15, 14}, {200, 5, 11, 11}, {37, 40, 3, 3}, {18, 9, 10, 20}};
  for (const Shape& s : shapes) {
    TestImage src(s.width + s.kw - 1, s.height + s.kh - 1, 4 * (s.width + s.kw - 1) + 20, 8);
    TestImage dst(s.width, s.height, 4 * s.width, 0);
    FillSource(src, 5);
    const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 6);
    ASSERT_EQ(P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(),
                                    kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1}),
              vyxStsNoErr);
    const FilterBand band{src.Bytes(), src.Step(), s.width, s.height, &kernel.back(), s.kw, s.kh};
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        ASSERT_NEAR(dst.GetF(x, y), ExactSum(band, x, y), ErrorBound(band, x, y))
            << x << "," << y << " kernel " << s.kw << "x" << s.kh;
  }
})

TORVEL_PATH_TEST(Filter2D, ChecksInOrderAndWriteNothing,
                 { ExpectFilter2DChecks(P::vyxiFilter_32f_C1R, 1, "C1R"); })

// The least steps are accepted: (width + kw - 1) * 4 and width * 4 bytes.
TORVEL_PATH_TEST(Filter2D, LeastStepsAccepted, {
  const Layout tight = {0, 0, 0, 0, false};
  for (int kw : {1, 3, 8})
    EXPECT_TRUE(RunAndCompare(kLevel, P::vyxiFilter_32f_C1R, 21, 4, kw, 2, tight, 3).same);
})

// The anchor only moves the window: (kw + 2, kh + 1) starts it 3 pixels right and 2 rows below
// the start for (kw - 1, kh - 1); unchecked, the call succeeds.
TORVEL_PATH_TEST(Filter2D, AnchorMovesTheWindow, {
  const int width = 30, height = 3, kw = 5, kh = 3;
  TestImage src(width + kw + 2, height + kh + 1, 4 * (width + kw + 2) + 16, 0);
  FillSource(src, 77);
  const std::vector<float> kernel = MakeKernel(kw, kh, 78);
  TestImage moved(width, height, 4 * width), shifted(moved.Geometry()), expected(moved.Geometry());
  ASSERT_EQ(P::vyxiFilter_32f_C1R(src.F(), src.Step(), moved.F(), moved.Step(), moved.Size(),
                                  kernel.data(), {kw, kh}, {kw + 2, kh + 1}),
            vyxStsNoErr);
  const uint8_t* start = src.Bytes() + 12 + 2 * int64_t(src.Step());
  ASSERT_EQ(P::vyxiFilter_32f_C1R(reinterpret_cast<const float*>(start), src.Step(), shifted.F(),
                                  shifted.Step(), shifted.Size(), kernel.data(), {kw, kh},
                                  {kw - 1, kh - 1}),
            vyxStsNoErr);
  const FilterBand band{start, src.Step(), width, height, &kernel.back(), kw, kh};
  const Route route = Route2D(kLevel, band, true);
  FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
  EXPECT_TRUE(SameBytes(moved, expected));
  EXPECT_TRUE(SameBytes(shifted, expected));
})

// A one-tap kernel scales the source, on every route (the driver takes widths above 9).
TORVEL_PATH_TEST(Filter2D, OneTapScales, {
  const float k = -1.75f;
  for (int width : {9, 10, 33}) {
    TestImage src(width, 5, 4 * width + 4, 4), dst(width, 5, 4 * width + 8, 8);
    TestImage expected(dst.Geometry());
    FillSource(src, 9);
    ASSERT_EQ(P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(), &k,
                                    {1, 1}, {0, 0}),
              vyxStsNoErr);
    FillExpected(expected, [&](int x, int y) { return src.GetF(x, y) * k; });
    EXPECT_TRUE(SameBytes(dst, expected)) << width;
  }
})

// Without a tap buffer the band worker runs the width-unrolled driver where it applies, else the
// plain loop: here a 20-tap row 52 bytes past a boundary that the plain loop adds in lanes.
TORVEL_PATH_TEST(Filter2D, BandWorkerWithoutBufferFallsBack, {
  const int width = 24, height = 3, kw = 20, kh = 2;
  TestImage src(width + kw - 1, height + kh - 1, RoundUp16(4 * (width + kw - 1)), 40);
  FillSource(src, 21);
  const std::vector<float> kernel = MakeKernel(kw, kh, 22);
  alignas(16) static float buffer[kw * kh * 4];
  for (bool withBuffer : {false, true}) {
    TestImage dst(width, height, 4 * width), expected(dst.Geometry());
    EXPECT_EQ(
        P::piFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), width, height, kernel.data(),
                            kw, kh, kw - 1, kh - 1, withBuffer ? buffer : nullptr),
        0);
    const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh};
    const Route route = Route2D(kLevel, band, withBuffer);
    EXPECT_EQ(route, withBuffer ? Route::kHand : Route::kPlain);
    FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
    EXPECT_TRUE(SameBytes(dst, expected)) << RouteName(route);
    // The lane sums make the plain loop's bits differ from the hand kernel's here.
    EXPECT_NE(BitsOf(PlainLoopSum(band, 0, 0)), BitsOf(SequentialSum(band, 0, 0)));
  }
})

// Every route reads only the pixels of its outputs' windows: with anchor (kw - 1, kh - 1), source
// rows 0 .. height + kh - 2 and columns 0 .. width + kw - 2, fenced here by an inaccessible page
// right after the last of them, and in a second run right before the first.
TORVEL_PATH_TEST(Filter2D, ReadsOnlyTheWindows, {
  struct Shape {
    int width, height, kw, kh, pad;
  };
  const Shape shapes[] = {{17, 3, 8, 2, 16}, {23, 2, 13, 3, 4}, {14, 5, 5, 2, 0},
                          {30, 2, 7, 1, 12},  // driver
                          {16, 2, 9, 2, 0},  {21, 3, 3, 3, 8},  {40, 2, 4, 2, 0},
                          {19, 2, 14, 2, 4},  // hand kernel
                          {7, 3, 20, 2, 0},  {5, 2, 2, 2, 0},   {24, 2, 3, 2, 1},
                          {40, 2, 10, 2, 2},  // plain, byte steps
                          {26, 2, 17, 1, 0}, {9, 1, 1, 1, 0},   {33, 2, 24, 2, 6}};
  for (const Shape& s : shapes)
    for (auto fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
      const int columns = s.width + s.kw - 1, rows = s.height + s.kh - 1;
      const int srcStep = 4 * columns + s.pad;
      FencedBytes src(size_t(rows - 1) * srcStep + 4 * size_t(columns), fence);
      ASSERT_NE(src.Data(), nullptr);
      WriteRows(src.Data(), srcStep, rows, columns, 13);
      const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 14);
      TestImage dst(s.width, s.height, 4 * s.width), expected(dst.Geometry());
      ASSERT_EQ(P::vyxiFilter_32f_C1R(reinterpret_cast<const float*>(src.Data()), srcStep, dst.F(),
                                      dst.Step(), dst.Size(), kernel.data(), {s.kw, s.kh},
                                      {s.kw - 1, s.kh - 1}),
                vyxStsNoErr);
      const FilterBand band{src.Data(), srcStep, s.width, s.height, &kernel.back(), s.kw, s.kh};
      const Route route = Route2D(kLevel, band, true);
      FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
      EXPECT_TRUE(SameBytes(dst, expected))
          << s.width << "x" << s.height << " " << RouteName(route);
    }
})

// A tap-buffer block of kw * 4 * kh floats per thread whose size does not fit the allocator's
// length is no block (the product is formed in 64 bits, not wrapped): the bands run without the
// hand kernel, and the call still succeeds. The call asks for the team ceiling of the largest
// machine, and the kernel is the least height that takes that many slices past 2^31 - 1 bytes.
// The single-threaded library has one slice only.
TORVEL_PATH_TEST(Filter2D, BlockTooLargeForTheThreadCountFallsBack, {
  ChangesLibraryState(kThreadCount | kHooks);
  constexpr int64_t kSlices = TeamCeiling(kLargestMachine);
  const int width = 24, height = 3, kw = 128;  // below 64 x 64: no fork
  const int kh = int(INT32_MAX / (kSlices * kw * 4 * int64_t(sizeof(float)))) + 1;
  TestImage src(width + kw - 1, height + kh - 1, RoundUp16(4 * (width + kw - 1)), 40);
  FillSource(src, 23);
  const std::vector<float> kernel = MakeKernel(kw, kh, 24);
  TestImage dst(width, height, 4 * width), expected(dst.Geometry());
  AskForTheTeamCeilingOf(kLargestMachine);
  const StatusCode status =
      P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(), kernel.data(),
                            {kw, kh}, {kw - 1, kh - 1});
  ASSERT_EQ(status, vyxStsNoErr);
  const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh};
  const Route route = Route2D(kLevel, band, !ThreadedLibrary());
  EXPECT_EQ(route, ThreadedLibrary() ? Route::kPlain : Route::kHand);
  FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
  EXPECT_TRUE(SameBytes(dst, expected)) << RouteName(route);
})

// The tap-buffer block cannot be had: every band runs without the hand kernel (the
// width-unrolled driver where it applies, else the plain loop) and the call succeeds. One block
// is asked for per call, before the bands, however many there are.
TORVEL_PATH_TEST(Filter2D, AllocationFailureFallsBack, {
  ChangesLibraryState(kThreadCount);
  struct Shape {
    int width, height, kw, kh, threads;
  };
  const Shape shapes[] = {{24, 3, 20, 2, 1}, {70, 66, 20, 2, 3}, {100, 64, 94, 2, 2}};
  for (const Shape& s : shapes)
    for (bool fail : {false, true}) {
      TestImage src(s.width + s.kw - 1, s.height + s.kh - 1, RoundUp16(4 * (s.width + s.kw - 1)),
                    40);
      FillSource(src, 25);
      const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 26);
      TestImage dst(s.width, s.height, 4 * s.width), expected(dst.Geometry());
      (void)vyxSetNumThreads(s.threads);
      test_hooks::Reset();
      if (fail) test_hooks::FailAllocation(1);
      const StatusCode status =
          P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(), kernel.data(),
                                {s.kw, s.kh}, {s.kw - 1, s.kh - 1});
      const int allocations = test_hooks::AllocationCount();
      test_hooks::Reset();
      ASSERT_EQ(status, vyxStsNoErr);
      EXPECT_EQ(allocations, 1);
      const FilterBand band{src.Bytes(), src.Step(), s.width, s.height, &kernel.back(), s.kw, s.kh};
      const Route route = Route2D(kLevel, band, !fail);
      FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
      EXPECT_TRUE(SameBytes(dst, expected))
          << s.width << "x" << s.height << " " << RouteName(route) << (fail ? ", no block" : "");
    }
})

// The thread count is read once per call and that one value sizes the tap-buffer block and asks
// for the team, so a count that grows in between (a client re-initialising the library) sends no
// thread past the block. Here it grows to 64 right after the filter's first read: a team of 64
// on a block of one or two slices would write far past it.
TORVEL_PATH_TEST(Filter2D, ThreadCountReadOncePerCall, {
  ChangesLibraryState(kThreadCount);
  const int width = 100, height = 96, kw = 94, kh = 2;  // the hand kernel on every path
  TestImage src(width + kw - 1, height + kh - 1, RoundUp16(4 * (width + kw - 1)), 0);
  FillSource(src, 27);
  const std::vector<float> kernel = MakeKernel(kw, kh, 28);
  const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh};
  const Route route = Route2D(kLevel, band, true);
  ASSERT_EQ(route, Route::kHand);
  TestImage expected(width, height, 4 * width);
  FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
  for (int first : {1, 2}) {
    TestImage dst(expected.Geometry());
    (void)vyxSetNumThreads(first);
    test_hooks::Reset();
    test_hooks::ChangeThreadCountAfterReads(1, 64);
    const StatusCode status =
        P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(), kernel.data(),
                              {kw, kh}, {kw - 1, kh - 1});
    const int allocations = test_hooks::AllocationCount();
    test_hooks::Reset();
    ASSERT_EQ(status, vyxStsNoErr);
    EXPECT_EQ(allocations, 1);
    EXPECT_TRUE(SameBytes(dst, expected)) << first << " thread(s) at the first read";
  }
})

int AllThreads() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Regions of 64 x 64 and more are split into row bands on the team; every row is computed from
// the same addresses in the same way, so 1, 2, 3 and all threads give the same bits (height 100
// on 3 threads: bands of 33, 33 and 34 rows).
TORVEL_PATH_TEST(Filter2D, ThreadCountDoesNotChangeTheBits, {
  ChangesLibraryState(kThreadCount);
  struct Shape {
    int width, height, kw, kh, srcPad;
  };
  // Driver (or hand kernel on SSE3); hand kernel on every path; plain loop (hand kernel declines
  // a step off the float grid and the driver needs width > kw + 8); odd step through the driver.
  const Shape shapes[] = {
      {100, 100, 5, 5, 16}, {100, 70, 94, 2, 0}, {64, 67, 60, 2, 3}, {90, 64, 7, 3, 1}};
  for (const Shape& s : shapes) {
    TestImage src(s.width + s.kw - 1, s.height + s.kh - 1, 4 * (s.width + s.kw - 1) + s.srcPad, 4);
    FillSource(src, 31);
    const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 32);
    const FilterBand band{src.Bytes(), src.Step(), s.width, s.height, &kernel.back(), s.kw, s.kh};
    const Route route = Route2D(kLevel, band, true);
    TestImage expected(s.width, s.height, 4 * s.width + 4, 12);
    FillExpected(expected, [&](int x, int y) { return Route2DSum(route, band, x, y); });
    for (int threads : {1, 2, 3, AllThreads()}) {
      (void)vyxSetNumThreads(threads);
      TestImage dst(expected.Geometry());
      ASSERT_EQ(P::vyxiFilter_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), dst.Size(),
                                      kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1}),
                vyxStsNoErr);
      EXPECT_TRUE(SameBytes(dst, expected)) << threads << " threads, " << RouteName(route);
    }
  }
})

// Band starts and window offsets are formed in pointer width: rows 32 MiB apart put the second
// band of 2 threads, and a window 72 rows above the source pointer, more than 2 GiB away.
TORVEL_PATH_TEST(Filter2D, OffsetsBeyondTwoGiB, {
  ChangesLibraryState(kThreadCount);
  const int step = 1 << 25, width = 64, kw = 3, kh = 3;
  struct Run {
    int height, anchorY, srcRow;  // srcRow: the source pointer's row in the mapping
  };
  for (const Run& run : {Run{130, kh - 1, 0}, Run{6, kh - 1 - 72, 72}}) {
    const int windowRows = run.height + kh - 1;
    const int mappedRows = std::max(windowRows, run.srcRow + 1);
    SparseMapping srcMap(size_t(step) * size_t(mappedRows));
    SparseMapping dstMap(size_t(step) * size_t(run.height));
    if (!srcMap.Ok() || !dstMap.Ok()) GTEST_SKIP() << "no address space for 4 GiB mappings";
    // In both runs the window starts at the mapping's first row.
    const uint8_t* window = srcMap.Data();
    WriteRows(srcMap.Data(), step, windowRows, width + kw - 1, 41);
    const float* pSrc = reinterpret_cast<const float*>(srcMap.Data() + int64_t(run.srcRow) * step);
    float* pDst = reinterpret_cast<float*>(dstMap.Data());
    const std::vector<float> kernel = MakeKernel(kw, kh, 42);
    (void)vyxSetNumThreads(2);
    ASSERT_EQ(P::vyxiFilter_32f_C1R(pSrc, step, pDst, step, {width, run.height}, kernel.data(),
                                    {kw, kh}, {kw - 1, run.anchorY}),
              vyxStsNoErr);
    const FilterBand band{window, step, width, run.height, &kernel.back(), kw, kh};
    const Route route = Route2D(kLevel, band, true);
    EXPECT_TRUE(RowsMatch(dstMap.Data(), step, width, run.height,
                          [&](int x, int y) { return Route2DSum(route, band, x, y); }));
  }
})

}  // namespace
}  // namespace torvel::test
