// Three- and four-channel float 2D filters (C3R, C4R, AC4R): the route every band takes, bit for
// bit against a model of that route's order of additions per channel, at the widths where the
// routes switch, over kernel sizes and window alignments; the alpha of AC4R kept to the bit with
// no source alpha reaching a colour; the checks and their order with nothing written; the anchor;
// the fallback without a tap buffer; row bands on 1, 2, 3 and all threads with the count read
// once per call; reads and writes fenced to the images; offsets beyond 2 GiB.
#include <algorithm>
#include <climits>
#include <cmath>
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

// The path's filter of a layout.
#define TORVEL_MULTI_FILTERS(P) \
  const FilterFn filters[] = {P::vyxiFilter_32f_C3R, P::vyxiFilter_32f_C4R, P::vyxiFilter_32f_AC4R}

struct Memory {
  int srcOffset, srcPad;  // first source pixel past a 64-byte boundary; bytes past the row
  int dstOffset, dstPad;
  bool round16;  // steps rounded up to 16 bytes before the pads
};

// Windows 0, 4, 8 and 12 bytes past a 16-byte boundary with steps of 16s, of 4s only, and off the
// float grid.
constexpr Memory kMemories[] = {
    {0, 0, 0, 0, true},    {4, 16, 8, 16, true}, {8, 4, 4, 8, true},
    {12, 32, 12, 0, true}, {4, 1, 0, 3, false},  {0, 2, 8, 6, false},
};

struct Outcome {
  ::testing::AssertionResult same = ::testing::AssertionSuccess();
  Route route = Route::kPlain;
  bool differsFromOthers = false;  // some other route's model gives other bits here
};

// Filters a width x height region through the front end with anchor (kw - 1, kh - 1), so that the
// window starts at the source's first pixel, and compares every byte of the destination storage
// with the model of the route this band takes.
Outcome RunMulti(int level, FilterFn filter, const ChannelLayout& l, int width, int height, int kw,
                 int kh, const Memory& m, uint32_t seed) {
  const int px = 4 * l.floats;
  const int srcRow = px * (width + kw - 1), dstRow = px * width;
  const int srcStep = (m.round16 ? RoundUp16(srcRow) : srcRow) + m.srcPad;
  const int dstStep = (m.round16 ? RoundUp16(dstRow) : dstRow) + m.dstPad;
  TestImage src(l.floats * (width + kw - 1), height + kh - 1, srcStep, m.srcOffset);
  TestImage dst(l.floats * width, height, dstStep, m.dstOffset), expected(dst.Geometry());
  FillMultiSource(l, src, seed);
  FillMultiDestination(dst, seed + 2);
  const std::vector<float> kernel = MakeKernel(kw, kh, seed + 3);
  Outcome out;
  const StatusCode status = filter(src.F(), srcStep, dst.F(), dstStep, {width, height},
                                   kernel.data(), {kw, kh}, {kw - 1, kh - 1});
  if (status != vyxStsNoErr) {
    out.same = ::testing::AssertionFailure() << "status " << status;
    return out;
  }
  const FilterBand band{src.Bytes(), srcStep, width, height, &kernel.back(), kw, kh, l.floats};
  out.route = RouteMulti2D(level, l, band, true);
  const auto model = [&](Route r, int x, int y) {
    return RouteMulti2DSum(level, l, r, band, x, y);
  };
  for (int y = 0; y < height && !out.differsFromOthers; ++y)
    for (int x = 0; x < l.floats * width; ++x) {
      if (IsAlpha(l, x)) continue;
      const uint32_t mine = BitsOf(model(out.route, x, y));
      for (Route other : {Route::kPlain, Route::kHand, Route::kWidthUnrolled})
        if (other != out.route && BitsOf(model(other, x, y)) != mine) out.differsFromOthers = true;
    }
  FillMultiExpected(l, expected, seed + 2, [&](int x, int y) { return model(out.route, x, y); });
  out.same = SameBytes(dst, expected);
  if (!out.same)
    out.same << "\n"
             << l.name << " " << width << "x" << height << " kernel " << kw << "x" << kh
             << " route " << RouteName(out.route) << " src step " << srcStep << " offset "
             << m.srcOffset << " dst step " << dstStep << " offset " << m.dstOffset;
  return out;
}

// Widths on both sides of every switch: the hand kernel's 6 (C3R) or 4 (C4R, AC4R), the driver's
// kw + 1, and widths that leave every tail of the driver's steps (odd ones for the last C3R
// pixel).
std::vector<int> WidthsFor(const ChannelLayout& l, int kw) {
  std::vector<int> w = {1, 2, l.handWidth, l.handWidth + 1, kw, kw + 1, kw + 6, kw + 15};
  std::sort(w.begin(), w.end());
  w.erase(std::unique(w.begin(), w.end()), w.end());
  return w;
}

void SweepRoutes(int level, const FilterFn (&filters)[3], const std::vector<int>& kws,
                 const std::vector<int>& khs, int memories) {
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    std::map<Route, int> runs, distinguished;
    for (int kw : kws)
      for (int kh : khs)
        for (int width : WidthsFor(l, kw))
          for (int mi = 0; mi < memories; ++mi) {
            const int height = 1 + (kw + kh + width) % 3;  // 1 to 3 rows, some below kh
            const Outcome o = RunMulti(level, filters[li], l, width, height, kw, kh, kMemories[mi],
                                       uint32_t(kw * 31 + kh + li));
            ASSERT_TRUE(o.same);
            ++runs[o.route];
            distinguished[o.route] += o.differsFromOthers;
          }
    // Each route was taken, and on many of its runs some other route's order gives other bits,
    // so a band routed wrongly would have failed above.
    for (Route r : {Route::kPlain, Route::kHand, Route::kWidthUnrolled}) {
      if (r == Route::kWidthUnrolled && (level < 2 || !l.widthUnrolled)) {
        EXPECT_EQ(runs[r], 0) << l.name;
        continue;
      }
      EXPECT_GT(runs[r], 0) << l.name << " " << RouteName(r);
      EXPECT_GT(distinguished[r], runs[r] / 4) << l.name << " " << RouteName(r);
    }
  }
}

TORVEL_PATH_TEST(FilterMulti2D, RoutesAtTheirSwitches, {
  TORVEL_MULTI_FILTERS(P);
  SweepRoutes(kLevel, filters, {1, 2, 3, 4, 5, 8, 9, 13}, {1, 3}, 4);
})

TORVEL_PATH_TEST(FilterMulti2D, SlowRoutesEveryKernelSize, {
  TORVEL_MULTI_FILTERS(P);
  std::vector<int> kws, khs;
  for (int kw = 1; kw <= 24; ++kw) kws.push_back(kw);
  for (int kh = 1; kh <= 9; ++kh) khs.push_back(kh);
  SweepRoutes(kLevel, filters, kws, khs, int(std::size(kMemories)));
})

// Larger regions and kernels against the defining sum in double, within the error bound of any
// order of additions.
TORVEL_PATH_TEST(FilterMulti2D, CloseToTheDefiningSum, {
  TORVEL_MULTI_FILTERS(P);
  struct Shape {
    int width, height, kw, kh;
  };
  const Shape shapes[] = {{61, 7, 15, 14}, {37, 20, 3, 3}, {18, 9, 10, 20}, {5, 4, 6, 6}};
  for (int li = 0; li < 3; ++li)
    for (const Shape& s : shapes) {
      const ChannelLayout& l = kChannelLayouts[li];
      TestImage src(l.floats * (s.width + s.kw - 1), s.height + s.kh - 1,
                    4 * l.floats * (s.width + s.kw - 1) + 20, 8);
      TestImage dst(l.floats * s.width, s.height, 4 * l.floats * s.width, 0);
      FillMultiSource(l, src, 5);
      const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 6);
      ASSERT_EQ(filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {s.width, s.height},
                            kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1}),
                vyxStsNoErr);
      const FilterBand band{src.Bytes(),    src.Step(), s.width, s.height,
                            &kernel.back(), s.kw,       s.kh,    l.floats};
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < l.floats * s.width; ++x)
          if (!IsAlpha(l, x)) {
            ASSERT_NEAR(dst.GetF(x, y), ExactSum(band, x, y), ErrorBound(band, x, y))
                << l.name << " " << x << "," << y << " kernel " << s.kw << "x" << s.kh;
          }
    }
})

TORVEL_PATH_TEST(FilterMulti2D, ChecksInOrderAndWriteNothing, {
  TORVEL_MULTI_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    ExpectFilter2DChecks(filters[li], kChannelLayouts[li].floats, kChannelLayouts[li].name);
})

// The least steps are accepted: P (width + kw - 1) and P width bytes.
TORVEL_PATH_TEST(FilterMulti2D, LeastStepsAccepted, {
  TORVEL_MULTI_FILTERS(P);
  const Memory tight = {0, 0, 0, 0, false};
  for (int li = 0; li < 3; ++li)
    for (int kw : {1, 3, 8})
      for (int width : {3, 21})
        EXPECT_TRUE(
            RunMulti(kLevel, filters[li], kChannelLayouts[li], width, 4, kw, 2, tight, 3).same);
})

// The anchor only moves the window: (kw + 2, kh + 1) starts it 3 pixels right and 2 rows below
// the start for (kw - 1, kh - 1); unchecked, the call succeeds.
TORVEL_PATH_TEST(FilterMulti2D, AnchorMovesTheWindow, {
  TORVEL_MULTI_FILTERS(P);
  for (int li = 0; li < 3; ++li)
    for (int width : {4, 30}) {
      const ChannelLayout& l = kChannelLayouts[li];
      const int height = 3, kw = 5, kh = 3, px = 4 * l.floats;
      TestImage src(l.floats * (width + kw + 2), height + kh + 1, px * (width + kw + 2) + 16, 0);
      FillMultiSource(l, src, 77);
      const std::vector<float> kernel = MakeKernel(kw, kh, 78);
      TestImage moved(l.floats * width, height, px * width), shifted(moved.Geometry()),
          expected(moved.Geometry());
      FillMultiDestination(moved, 79);
      FillMultiDestination(shifted, 79);
      ASSERT_EQ(filters[li](src.F(), src.Step(), moved.F(), moved.Step(), {width, height},
                            kernel.data(), {kw, kh}, {kw + 2, kh + 1}),
                vyxStsNoErr);
      const uint8_t* start = src.Bytes() + 3 * px + 2 * int64_t(src.Step());
      ASSERT_EQ(
          filters[li](reinterpret_cast<const float*>(start), src.Step(), shifted.F(),
                      shifted.Step(), {width, height}, kernel.data(), {kw, kh}, {kw - 1, kh - 1}),
          vyxStsNoErr);
      const FilterBand band{start, src.Step(), width, height, &kernel.back(), kw, kh, l.floats};
      const Route route = RouteMulti2D(kLevel, l, band, true);
      FillMultiExpected(l, expected, 79, [&](int x, int y) {
        return RouteMulti2DSum(kLevel, l, route, band, x, y);
      });
      EXPECT_TRUE(SameBytes(moved, expected)) << l.name << " " << width;
      EXPECT_TRUE(SameBytes(shifted, expected)) << l.name << " " << width;
    }
})

// AC4R: whichever route runs, every destination alpha keeps its bits (NaN payloads, -0.0, ...)
// and a NaN or infinity in every source alpha reaches no colour; C4R on the same data filters
// the alpha like the colours and gives the same colours. Widths 3 (plain loop), 4 and 40 (hand
// kernel), with and without a tap buffer, windows at every float alignment.
TORVEL_PATH_TEST(FilterMulti2D, AlphaKeptAndNeverRead, {
  for (int width : {3, 4, 40})
    for (int offset : {0, 4, 8, 12})
      for (bool fail : {false, true}) {
        const int height = 3, kw = 5, kh = 2;
        TestImage src(4 * (width + kw - 1), height + kh - 1, 16 * (width + kw - 1) + 4, offset);
        // Every source alpha a NaN or an infinity: any that reached a colour would show.
        src.Fill([&](int x, int y) {
          return x % 4 == 3 ? (0x7F800000u | (FiniteBits(3, x, y) & 0x80400001u))
                            : FiniteBits(4, x, y);
        });
        const std::vector<float> kernel = MakeKernel(kw, kh, 5);
        TestImage dst(4 * width, height, 16 * width + 8, 4), expected(dst.Geometry());
        TestImage all(dst.Geometry());
        FillMultiDestination(dst, 6);
        test_hooks::Reset();
        if (fail) test_hooks::FailAllocation(1);
        ASSERT_EQ(P::vyxiFilter_32f_AC4R(src.F(), src.Step(), dst.F(), dst.Step(), {width, height},
                                         kernel.data(), {kw, kh}, {kw - 1, kh - 1}),
                  vyxStsNoErr);
        test_hooks::Reset();
        ASSERT_EQ(P::vyxiFilter_32f_C4R(src.F(), src.Step(), all.F(), all.Step(), {width, height},
                                        kernel.data(), {kw, kh}, {kw - 1, kh - 1}),
                  vyxStsNoErr);
        const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh, 4};
        const Route route = RouteMulti2D(kLevel, kAC4R, band, !fail);
        FillMultiExpected(kAC4R, expected, 6, [&](int x, int y) {
          return RouteMulti2DSum(kLevel, kAC4R, route, band, x, y);
        });
        EXPECT_TRUE(SameBytes(dst, expected))
            << width << " wide, " << RouteName(route) << ", offset " << offset;
        // C4R filters the fourth floats too (the NaNs and infinities show), and where it takes
        // the same route its colours are AC4R's.
        const bool sameRoute = RouteMulti2D(kLevel, kC4R, band, true) == route;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < 4 * width; ++x) {
            if (x % 4 == 3) {
              EXPECT_FALSE(std::isfinite(all.GetF(x, y))) << x << "," << y;
            } else if (sameRoute) {
              EXPECT_EQ(BitsOf(all.GetF(x, y)), BitsOf(dst.GetF(x, y))) << x << "," << y;
            }
          }
      }
})

// The tap-buffer block cannot be had: every band runs without the hand kernel (the
// width-unrolled driver where it applies, else the plain loop) and the call succeeds. One block
// is asked for per call, before the bands, however many there are, also when the bands then take
// the width-unrolled driver.
TORVEL_PATH_TEST(FilterMulti2D, AllocationFailureFallsBack, {
  ChangesLibraryState(kThreadCount);
  TORVEL_MULTI_FILTERS(P);
  struct Shape {
    int width, height, kw, kh, threads;
  };
  const Shape shapes[] = {{24, 3, 20, 2, 1}, {70, 66, 7, 2, 3}, {64, 64, 70, 1, 2}};
  for (int li = 0; li < 3; ++li)
    for (const Shape& s : shapes)
      for (bool fail : {false, true}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int px = 4 * l.floats;
        TestImage src(l.floats * (s.width + s.kw - 1), s.height + s.kh - 1,
                      RoundUp16(px * (s.width + s.kw - 1)), 40);
        FillMultiSource(l, src, 25);
        const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 26);
        TestImage dst(l.floats * s.width, s.height, px * s.width), expected(dst.Geometry());
        FillMultiDestination(dst, 27);
        (void)vyxSetNumThreads(s.threads);
        test_hooks::Reset();
        if (fail) test_hooks::FailAllocation(1);
        const StatusCode status =
            filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {s.width, s.height},
                        kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1});
        const int allocations = test_hooks::AllocationCount();
        test_hooks::Reset();
        ASSERT_EQ(status, vyxStsNoErr);
        EXPECT_EQ(allocations, 1);
        const FilterBand band{src.Bytes(),    src.Step(), s.width, s.height,
                              &kernel.back(), s.kw,       s.kh,    l.floats};
        const Route route = RouteMulti2D(kLevel, l, band, !fail);
        FillMultiExpected(l, expected, 27, [&](int x, int y) {
          return RouteMulti2DSum(kLevel, l, route, band, x, y);
        });
        EXPECT_TRUE(SameBytes(dst, expected)) << l.name << " " << s.width << "x" << s.height << " "
                                              << RouteName(route) << (fail ? ", no block" : "");
      }
})

// A tap-buffer block whose size does not fit the allocator's length is no block (formed in 64
// bits, not wrapped): the bands run without the hand kernel and the call still succeeds. The
// call asks for the team ceiling of the largest machine, and the kernel is the least height that
// takes that many slices of kw * 4 * kh floats past 2^31 - 1 bytes.
TORVEL_PATH_TEST(FilterMulti2D, BlockTooLargeForTheThreadCountFallsBack, {
  ChangesLibraryState(kThreadCount | kHooks);
  TORVEL_MULTI_FILTERS(P);
  constexpr int64_t kSlices = TeamCeiling(kLargestMachine);
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    const int width = 24, height = 3, kw = 128;  // below 64 x 64: no fork
    const int kh = int(INT32_MAX / (kSlices * kw * 4 * int64_t(sizeof(float)))) + 1;
    TestImage src(l.floats * (width + kw - 1), height + kh - 1,
                  RoundUp16(4 * l.floats * (width + kw - 1)), 40);
    FillMultiSource(l, src, 23);
    const std::vector<float> kernel = MakeKernel(kw, kh, 24);
    TestImage dst(l.floats * width, height, 4 * l.floats * width), expected(dst.Geometry());
    FillMultiDestination(dst, 28);
    AskForTheTeamCeilingOf(kLargestMachine);
    const StatusCode status = filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {width, height},
                                          kernel.data(), {kw, kh}, {kw - 1, kh - 1});
    ASSERT_EQ(status, vyxStsNoErr);
    const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh, l.floats};
    const Route route = RouteMulti2D(kLevel, l, band, !ThreadedLibrary());
    FillMultiExpected(l, expected, 28,
                      [&](int x, int y) { return RouteMulti2DSum(kLevel, l, route, band, x, y); });
    EXPECT_TRUE(SameBytes(dst, expected)) << l.name << " " << RouteName(route);
  }
})

// The thread count is read once per call and that one value sizes the tap-buffer block and asks
// for the team: here it grows to 64 right after the filter's first read, and a team of 64 on a
// block of one or two slices would write far past it.
TORVEL_PATH_TEST(FilterMulti2D, ThreadCountReadOncePerCall, {
  ChangesLibraryState(kThreadCount);
  TORVEL_MULTI_FILTERS(P);
  for (int li = 0; li < 3; ++li) {
    const ChannelLayout& l = kChannelLayouts[li];
    const int width = 70, height = 96, kw = 70, kh = 2;  // the hand kernel on every path
    TestImage src(l.floats * (width + kw - 1), height + kh - 1,
                  RoundUp16(4 * l.floats * (width + kw - 1)), 0);
    FillMultiSource(l, src, 27);
    const std::vector<float> kernel = MakeKernel(kw, kh, 28);
    const FilterBand band{src.Bytes(), src.Step(), width, height, &kernel.back(), kw, kh, l.floats};
    const Route route = RouteMulti2D(kLevel, l, band, true);
    ASSERT_EQ(route, Route::kHand);
    TestImage expected(l.floats * width, height, 4 * l.floats * width);
    FillMultiExpected(l, expected, 29,
                      [&](int x, int y) { return RouteMulti2DSum(kLevel, l, route, band, x, y); });
    for (int first : {1, 2}) {
      TestImage dst(expected.Geometry());
      FillMultiDestination(dst, 29);
      (void)vyxSetNumThreads(first);
      test_hooks::Reset();
      test_hooks::ChangeThreadCountAfterReads(1, 64);
      const StatusCode status =
          filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {width, height}, kernel.data(),
                      {kw, kh}, {kw - 1, kh - 1});
      const int allocations = test_hooks::AllocationCount();
      test_hooks::Reset();
      ASSERT_EQ(status, vyxStsNoErr);
      EXPECT_EQ(allocations, 1);
      EXPECT_TRUE(SameBytes(dst, expected)) << l.name << " " << first << " thread(s) first";
    }
  }
})

int AllThreads() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Regions of 64 x 64 and more are split into row bands on the team; every row is computed from
// the same addresses in the same way, so 1, 2, 3 and all threads give the same bits (height 100
// on 3 threads: bands of 33, 33 and 34 rows).
TORVEL_PATH_TEST(FilterMulti2D, ThreadCountDoesNotChangeTheBits, {
  ChangesLibraryState(kThreadCount);
  TORVEL_MULTI_FILTERS(P);
  struct Shape {
    int width, height, kw, kh, srcPad;
  };
  // The width-unrolled driver (hand kernel on SSE3, AC4R); the hand kernel on every path; the
  // plain loop (two taps a row); an odd step through the driver or the hand kernel.
  const Shape shapes[] = {
      {100, 100, 5, 5, 16}, {64, 70, 64, 1, 0}, {64, 67, 2, 2, 3}, {90, 64, 11, 3, 1}};
  for (int li = 0; li < 3; ++li)
    for (const Shape& s : shapes) {
      const ChannelLayout& l = kChannelLayouts[li];
      TestImage src(l.floats * (s.width + s.kw - 1), s.height + s.kh - 1,
                    4 * l.floats * (s.width + s.kw - 1) + s.srcPad, 4);
      FillMultiSource(l, src, 31);
      const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 32);
      const FilterBand band{src.Bytes(),    src.Step(), s.width, s.height,
                            &kernel.back(), s.kw,       s.kh,    l.floats};
      const Route route = RouteMulti2D(kLevel, l, band, true);
      TestImage expected(l.floats * s.width, s.height, 4 * l.floats * s.width + 4, 12);
      FillMultiExpected(l, expected, 33, [&](int x, int y) {
        return RouteMulti2DSum(kLevel, l, route, band, x, y);
      });
      for (int threads : {1, 2, 3, AllThreads()}) {
        (void)vyxSetNumThreads(threads);
        TestImage dst(expected.Geometry());
        FillMultiDestination(dst, 33);
        ASSERT_EQ(filters[li](src.F(), src.Step(), dst.F(), dst.Step(), {s.width, s.height},
                              kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1}),
                  vyxStsNoErr);
        EXPECT_TRUE(SameBytes(dst, expected))
            << l.name << " " << threads << " threads, " << RouteName(route);
      }
    }
})

// Every route reads only its outputs' windows and writes only the region: the source's rows
// 0 .. height + kh - 2 and pixels 0 .. width + kw - 2, and the destination, each fenced by an
// inaccessible page right after its last byte, and in a second run right before its first.
TORVEL_PATH_TEST(FilterMulti2D, ReadsAndWritesOnlyTheImages, {
  TORVEL_MULTI_FILTERS(P);
  struct Shape {
    int width, height, kw, kh, srcPad, dstPad;
  };
  const Shape shapes[] = {{17, 3, 8, 2, 16, 0}, {23, 2, 13, 3, 4, 4}, {15, 3, 7, 1, 0, 8},
                          {9, 2, 1, 1, 0, 0},   {8, 2, 2, 2, 0, 0},   {6, 3, 3, 2, 12, 4},
                          {5, 2, 9, 2, 1, 2},   {4, 2, 20, 2, 0, 0},  {31, 2, 17, 2, 0, 0}};
  for (int li = 0; li < 3; ++li)
    for (const Shape& s : shapes)
      for (auto fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
        const ChannelLayout& l = kChannelLayouts[li];
        const int px = 4 * l.floats, columns = s.width + s.kw - 1, rows = s.height + s.kh - 1;
        const int srcStep = px * columns + s.srcPad, dstStep = px * s.width + s.dstPad;
        const size_t dstBytes = size_t(s.height - 1) * dstStep + size_t(px) * s.width;
        FencedBytes src(size_t(rows - 1) * srcStep + size_t(px) * columns, fence);
        FencedBytes dst(dstBytes, fence);
        ASSERT_NE(src.Data(), nullptr);
        ASSERT_NE(dst.Data(), nullptr);
        WriteRows(src.Data(), srcStep, rows, l.floats * columns, 13);
        std::vector<uint8_t> before(dstBytes);
        for (size_t i = 0; i < dstBytes; ++i) before[i] = dst.Data()[i] = uint8_t(i * 7 + 1);
        const std::vector<float> kernel = MakeKernel(s.kw, s.kh, 14);
        ASSERT_EQ(filters[li](reinterpret_cast<const float*>(src.Data()), srcStep,
                              reinterpret_cast<float*>(dst.Data()), dstStep, {s.width, s.height},
                              kernel.data(), {s.kw, s.kh}, {s.kw - 1, s.kh - 1}),
                  vyxStsNoErr);
        const FilterBand band{src.Data(),     srcStep, s.width, s.height,
                              &kernel.back(), s.kw,    s.kh,    l.floats};
        const Route route = RouteMulti2D(kLevel, l, band, true);
        EXPECT_TRUE(RowsMatch(dst.Data(), dstStep, l.floats * s.width, s.height,
                              [&](int x, int y) {
                                return IsAlpha(l, x)
                                           ? FloatAt(before.data(), y * int64_t(dstStep) + 4 * x)
                                           : RouteMulti2DSum(kLevel, l, route, band, x, y);
                              }))
            << l.name << " " << s.width << "x" << s.height << " " << RouteName(route);
        EXPECT_TRUE(PaddingUntouched(dst.Data(), before.data(), dstStep, px * s.width, s.height))
            << l.name;
      }
})

// Band starts and window offsets are formed in pointer width: rows 32 MiB apart put the second
// band of 2 threads, and a window 72 rows above the source pointer, more than 2 GiB away.
TORVEL_PATH_TEST(FilterMulti2D, OffsetsBeyondTwoGiB, {
  ChangesLibraryState(kThreadCount);
  TORVEL_MULTI_FILTERS(P);
  const int step = 1 << 25, width = 64, kw = 3, kh = 3;
  struct Run {
    int layout, height, anchorY, srcRow;  // srcRow: the source pointer's row in the mapping
  };
  for (const Run& run : {Run{0, 130, kh - 1, 0}, Run{1, 6, kh - 1 - 72, 72}, Run{2, 66, 2, 0}}) {
    const ChannelLayout& l = kChannelLayouts[run.layout];
    const int windowRows = run.height + kh - 1;
    const int mappedRows = std::max(windowRows, run.srcRow + 1);
    SparseMapping srcMap(size_t(step) * size_t(mappedRows));
    SparseMapping dstMap(size_t(step) * size_t(run.height));
    if (!srcMap.Ok() || !dstMap.Ok()) GTEST_SKIP() << "no address space for 4 GiB mappings";
    const uint8_t* window = srcMap.Data();  // in both runs the window starts at the first row
    WriteRows(srcMap.Data(), step, windowRows, l.floats * (width + kw - 1), 41);
    const float* pSrc = reinterpret_cast<const float*>(srcMap.Data() + int64_t(run.srcRow) * step);
    const std::vector<float> kernel = MakeKernel(kw, kh, 42);
    (void)vyxSetNumThreads(2);
    ASSERT_EQ(
        filters[run.layout](pSrc, step, reinterpret_cast<float*>(dstMap.Data()), step,
                            {width, run.height}, kernel.data(), {kw, kh}, {kw - 1, run.anchorY}),
        vyxStsNoErr);
    const FilterBand band{window, step, width, run.height, &kernel.back(), kw, kh, l.floats};
    const Route route = RouteMulti2D(kLevel, l, band, true);
    EXPECT_TRUE(RowsMatch(dstMap.Data(), step, l.floats * width, run.height, [&](int x, int y) {
      return IsAlpha(l, x) ? 0.0f : RouteMulti2DSum(kLevel, l, route, band, x, y);
    })) << l.name;
  }
})

}  // namespace
}  // namespace torvel::test
