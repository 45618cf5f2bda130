// Valid two-dimensional convolution: each road against a naive double-precision convolution at
// and around the road boundaries, with both argument orders, padded and odd steps; the road the
// front end takes; the tile geometry's worked examples; the checks and statuses in order; the
// steps each road accepts; result rows that overlap on each road; which results follow the
// images' addresses; failing transforms; allocation failures (nothing leaked); results
// independent of the team.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/test_hooks.h"
#include "support/fft_reference.h"
#include "support/image.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/conv/conv_valid.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The library's blocks in use: a leak shows as one more after the call than before it.
long BlocksInUse() { return test_hooks::LiveBlocks(); }

enum class Road { kDirect, kRows, kTiles };
const char* RoadName(Road r) {
  return r == Road::kDirect ? "direct" : r == Road::kRows ? "rows" : "tiles";
}

struct Shape {
  int w, h, kw, kh;
  Road road;
};
std::string Name(const Shape& s) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + " * " + std::to_string(s.kw) + "x" +
         std::to_string(s.kh) + " (" + RoadName(s.road) + ")";
}

// The road boundaries: kernel area 224/225, result area 143/144, equal sizes, a 1 x 1 kernel, and
// the worked tile shapes.
const Shape kShapes[] = {
    {20, 20, 1, 1, Road::kDirect},    {40, 30, 14, 16, Road::kDirect},
    {16, 16, 14, 16, Road::kDirect},  {14, 16, 14, 16, Road::kDirect},
    {15, 15, 15, 15, Road::kRows},    {25, 27, 15, 15, Road::kRows},
    {30, 20, 20, 20, Road::kRows},    {26, 26, 15, 15, Road::kTiles},
    {26, 27, 15, 15, Road::kTiles},   {400, 20, 15, 15, Road::kTiles},
    {1000, 50, 100, 3, Road::kTiles}, {50, 400, 1, 300, Road::kTiles},
    {70, 45, 30, 10, Road::kTiles},
};
const Shape kSlowShapes[] = {{1000, 800, 20, 20, Road::kTiles}, {300, 300, 64, 64, Road::kTiles}};

void FillRandom(TestImage& img, uint64_t seed) {
  const std::vector<float> v = RandomReals<float>(size_t(img.Width()) * img.Height(), seed);
  img.Fill([&](int x, int y) { return BitsOf(v[size_t(y) * img.Width() + x]); });
}

// The defining sum in double, and beside it the sum of the terms' magnitudes.
struct Reference {
  std::vector<double> value, magnitude;
};
Reference NaiveConv(const TestImage& s, const TestImage& k) {
  const int dw = s.Width() - k.Width() + 1, dh = s.Height() - k.Height() + 1;
  Reference r{std::vector<double>(size_t(dw) * dh), std::vector<double>(size_t(dw) * dh)};
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      double sum = 0, mag = 0;
      for (int j = 0; j < k.Height(); ++j)
        for (int i = 0; i < k.Width(); ++i) {
          const double t =
              double(k.GetF(i, j)) * s.GetF(x + k.Width() - 1 - i, y + k.Height() - 1 - j);
          sum += t;
          mag += std::fabs(t);
        }
      r.value[size_t(y) * dw + x] = sum;
      r.magnitude[size_t(y) * dw + x] = mag;
    }
  return r;
}

// Error allowed at each result value. A direct road sums kw * kh rounded products: gamma_n times
// the magnitudes. A tile is a forward transform, a product and an inverse of A = Nx * Ny points:
// in the 2-norm the error is at most (2 L eta + 3 u) |K|_1 |P|_2 with L = log2 A and eta the
// per-level bound of the transforms, and |P|_2 <= sqrt(A) max |S|.
struct Allowance {
  double perMagnitude = 0;  // times the sum of the terms' magnitudes
  double absolute = 0;      // the tile road's bound
};
Allowance AllowanceFor(const Shape& s, const TestImage& src, const TestImage& kernel) {
  const double eps = std::numeric_limits<float>::epsilon();
  if (s.road != Road::kTiles) return {(s.kw * s.kh + 1) * eps, 0};
  double k1 = 0, smax = 0;
  for (int j = 0; j < kernel.Height(); ++j)
    for (int i = 0; i < kernel.Width(); ++i) k1 += std::fabs(kernel.GetF(i, j));
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) smax = std::max(smax, double(std::fabs(src.GetF(x, y))));
  const ConvTiles g =
      torvel::m7::owniConvTileGeometry({s.kw, s.kh}, {s.w - s.kw + 1, s.h - s.kh + 1});
  const double a = double(g.nx) * g.ny, levels = std::log2(a);
  return {0, (2 * levels * 3.35 + 3) * eps * k1 * std::sqrt(a) * smax};
}

::testing::AssertionResult MatchesReference(const Shape& s, const TestImage& src,
                                            const TestImage& kernel, const Reference& ref,
                                            const TestImage& dst) {
  const Allowance allowance = AllowanceFor(s, src, kernel);
  const int dw = dst.Width();
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dw; ++x) {
      const size_t i = size_t(y) * dw + x;
      const double err = std::fabs(double(dst.GetF(x, y)) - ref.value[i]);
      const double allowed = allowance.perMagnitude * ref.magnitude[i] + allowance.absolute;
      if (!(err <= allowed))
        return ::testing::AssertionFailure()
               << Name(s) << ": at (" << x << ", " << y << ") " << dst.GetF(x, y) << " against "
               << ref.value[i] << ", allowed " << allowed;
    }
  return ::testing::AssertionSuccess();
}

// Each shape through the stub with both argument orders and three step kinds, against the naive
// sum; the stub's result has the bits of the expected road's own function.
template <typename Roads>
void CheckShapes(const Shape* shapes, size_t count, const Roads& roads, int pathLevel) {
  for (size_t n = 0; n < count; ++n) {
    const Shape& s = shapes[n];
    const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
    for (StepKind kind : {StepKind::kTight, StepKind::kPad12, StepKind::kOdd}) {
      TestImage src(s.w, s.h, StepFor(kind, 4 * s.w), 4 * pathLevel);
      TestImage kernel(s.kw, s.kh, StepFor(kind, 4 * s.kw), 8);
      FillRandom(src, n * 13 + 1);
      FillRandom(kernel, n * 13 + 2);
      // The values do not depend on the steps or the path: one reference per shape.
      static std::map<std::string, Reference> references;
      auto found = references.find(Name(s));
      if (found == references.end())
        found = references.emplace(Name(s), NaiveConv(src, kernel)).first;
      const Reference& ref = found->second;
      const int dstStep = StepFor(kind, 4 * dw);
      TestImage viaRoad(dw, dh, dstStep, 12);
      ASSERT_EQ(roads(s.road, src, kernel, viaRoad), vyxStsNoErr) << Name(s);
      EXPECT_TRUE(MatchesReference(s, src, kernel, ref, viaRoad)) << StepName(kind);
      // Equal sizes make the first image the source whichever it is.
      TestImage viaRoadSwapped(dw, dh, dstStep, 12);
      const bool equal = s.w == s.kw && s.h == s.kh;
      if (equal) {
        ASSERT_EQ(roads(s.road, kernel, src, viaRoadSwapped), vyxStsNoErr) << Name(s);
      }
      for (bool swapped : {false, true}) {
        TestImage dst(dw, dh, dstStep, 12);
        const TestImage& first = swapped ? kernel : src;
        const TestImage& second = swapped ? src : kernel;
        ASSERT_EQ(vyxiConvValid_32f_C1R(first.F(), first.Step(), first.Size(), second.F(),
                                        second.Step(), second.Size(), dst.F(), dst.Step()),
                  vyxStsNoErr)
            << Name(s);
        EXPECT_TRUE(SameBytes(dst, swapped && equal ? viaRoadSwapped : viaRoad))
            << Name(s) << " " << StepName(kind) << (swapped ? " swapped" : "");
      }
    }
  }
}

#define TORVEL_CONV_ROADS                                                             \
  [&](Road road, const TestImage& s, const TestImage& k, TestImage& d) {              \
    auto fn = road == Road::kDirect ? &P::owniFirstValid_32f_C1R                      \
              : road == Road::kRows ? &P::owniLastValid_32f_C1R                       \
                                    : &P::owniFftValid_32f_C1R;                       \
    return fn(s.F(), s.Step(), s.Size(), k.F(), k.Step(), k.Size(), d.F(), d.Step()); \
  }

TORVEL_DISPATCHED_TEST(ConvValid, EveryRoadMatchesTheNaiveSum,
                       { CheckShapes(kShapes, std::size(kShapes), TORVEL_CONV_ROADS, kLevel); })
TORVEL_DISPATCHED_TEST(ConvValid, SlowLargeTilesMatchTheNaiveSum, {
  CheckShapes(kSlowShapes, std::size(kSlowShapes), TORVEL_CONV_ROADS, kLevel);
})

// The worked tile geometries, the doubling rule's edges and an order beyond any transform.
TORVEL_PATH_TEST(ConvValid, TileGeometry, {
  struct Case {
    int w, h, kw, kh;
    ConvTiles expected;
  };
  const Case cases[] = {
      {1000, 800, 20, 20, {7, 7, 128, 128, 109, 109, 9, 8}},
      {400, 20, 15, 15, {6, 5, 64, 32, 50, 18, 8, 1}},
      {1000, 50, 100, 3, {8, 4, 256, 16, 157, 14, 6, 4}},
      {50, 400, 1, 300, {2, 10, 4, 1024, 4, 725, 13, 1}},
      {300, 300, 64, 64, {8, 8, 256, 256, 193, 193, 2, 2}},
      {26, 26, 15, 15, {5, 5, 32, 32, 18, 18, 1, 1}},
      {2, 3, 1, 1, {1, 2, 2, 4, 2, 4, 1, 1}},               // side 1: 2, or 4 above a result of 2
      {192, 191, 64, 64, {8, 7, 256, 128, 193, 65, 1, 2}},  // 64: order 7, raised above 128
      {1000, 1000, 65, 65, {8, 8, 256, 256, 192, 192, 5, 5}},  // 65: order 8, never raised
  };
  for (const Case& c : cases) {
    const ConvTiles g = P::owniConvTileGeometry({c.kw, c.kh}, {c.w - c.kw + 1, c.h - c.kh + 1});
    const ConvTiles& e = c.expected;
    EXPECT_TRUE(g.orderX == e.orderX && g.orderY == e.orderY && g.nx == e.nx && g.ny == e.ny &&
                g.sx == e.sx && g.sy == e.sy && g.tx == e.tx && g.ty == e.ty)
        << c.w << "x" << c.h << " * " << c.kw << "x" << c.kh << ": orders " << g.orderX << ","
        << g.orderY << " tile " << g.nx << "x" << g.ny << " step " << g.sx << "x" << g.sy
        << " count " << g.tx << "x" << g.ty;
  }
  // A kernel side of 2^30 needs 2^31 points, an order the records refuse: searched in 64 bits.
  const ConvTiles huge = P::owniConvTileGeometry({1, 1 << 30}, {1, 1});
  EXPECT_EQ(huge.orderY, 31);
  EXPECT_EQ(huge.ny, 0);
})

// ---- Checks -----------------------------------------------------------------------------------

TORVEL_DISPATCHED_TEST(ConvValid, ChecksInOrderAndWriteNothing, {
  TestImage a(20, 10, 80), b(20, 20, 80), dst(20, 20, 80);
  FillRandom(a, 1);
  FillRandom(b, 2);
  const TestImage untouched(dst.Geometry());
  auto conv = [&](const float* p1, int s1, ImageSize z1, const float* p2, int s2, ImageSize z2,
                  float* pd,
                  int sd) { return vyxiConvValid_32f_C1R(p1, s1, z1, p2, s2, z2, pd, sd); };
  const ImageSize za = a.Size(), zb = b.Size();
  EXPECT_EQ(conv(nullptr, 80, {0, 0}, b.F(), 0, zb, dst.F(), 80), vyxStsNullPtrErr);
  EXPECT_EQ(conv(a.F(), 80, za, nullptr, 80, zb, dst.F(), 80), vyxStsNullPtrErr);
  EXPECT_EQ(conv(a.F(), 80, za, b.F(), 80, zb, nullptr, 80), vyxStsNullPtrErr);
  EXPECT_EQ(conv(a.F(), 0, {0, 10}, b.F(), 80, zb, dst.F(), 80), vyxStsSizeErr);
  EXPECT_EQ(conv(a.F(), 80, za, b.F(), 80, {20, -1}, dst.F(), 0), vyxStsSizeErr);
  EXPECT_EQ(conv(a.F(), 0, za, b.F(), 80, zb, dst.F(), 80), vyxStsStepErr);
  EXPECT_EQ(conv(a.F(), 80, za, b.F(), -80, zb, dst.F(), 80), vyxStsStepErr);
  EXPECT_EQ(conv(a.F(), 80, za, b.F(), 80, zb, dst.F(), 0), vyxStsStepErr);
  // Neither image holds the other: 10 x 20 against 20 x 10.
  EXPECT_EQ(conv(a.F(), 80, {10, 20}, b.F(), 80, {20, 10}, dst.F(), 80), vyxStsSizeErr);
  EXPECT_EQ(conv(a.F(), 80, {20, 10}, b.F(), 80, {10, 20}, dst.F(), 80), vyxStsSizeErr);
  // The tile road (144 results) with a kernel side no transform holds, refused before any image
  // is read: above 2^29 by the tile geometry, above 2^28 by the transform records.
  const int longSide = (1 << 29) + 1;
  EXPECT_EQ(conv(a.F(), 80, {144, longSide}, b.F(), 80, {1, longSide}, dst.F(), 80),
            vyxStsFftOrderErr);
  EXPECT_EQ(conv(a.F(), 80, {(1 << 28) + 1, 144}, b.F(), 80, {(1 << 28) + 1, 1}, dst.F(), 80),
            vyxStsFftOrderErr);
  EXPECT_TRUE(SameBytes(dst, untouched));
  // 20 x 10 first, 20 x 20 second: the first is lower, so the second is the source; 1 x 11.
  TestImage out(1, 11, 4);
  ASSERT_EQ(conv(a.F(), 80, za, b.F(), 80, zb, out.F(), 4), vyxStsNoErr);
  const Reference ref = NaiveConv(b, a);
  const Shape s = {20, 20, 20, 10, Road::kDirect};
  EXPECT_TRUE(MatchesReference(s, b, a, ref, out));
})

// A source step below the source's row: refused with nothing written on the direct and row
// roads; the tile road reads the rows where the step puts them. A destination step below the
// result's row: refused on the direct road only; what the other roads write into the overlapping
// rows is held below (OverlappingResultRowsAreSummedOrOverwritten).
TORVEL_DISPATCHED_TEST(ConvValid, StepsEachRoadAccepts, {
  struct Case {
    Shape s;
    bool shortSrc;  // else a short destination step
    StatusCode expected;
  };
  const Case cases[] = {{{30, 30, 10, 10, Road::kDirect}, true, vyxStsStepErr},
                        {{30, 30, 10, 10, Road::kDirect}, false, vyxStsStepErr},
                        {{25, 27, 15, 15, Road::kRows}, true, vyxStsStepErr},
                        {{25, 27, 15, 15, Road::kRows}, false, vyxStsNoErr},
                        {{70, 45, 30, 10, Road::kTiles}, true, vyxStsNoErr},
                        {{70, 45, 30, 10, Road::kTiles}, false, vyxStsNoErr}};
  for (const Case& c : cases) {
    const Shape& s = c.s;
    const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
    // A short source step: rows 8 floats apart, overlapping; the source is seen through it.
    const int srcStep = c.shortSrc ? 32 : 4 * s.w;
    // Large enough for the rows through either step: 8 floats apart, or a whole row apart.
    const int floats = c.shortSrc ? s.w + 8 * s.h : s.w * s.h;
    TestImage storage(floats, 1, 4 * floats);
    FillRandom(storage, 77);
    TestImage kernel(s.kw, s.kh, 4 * s.kw);
    FillRandom(kernel, 78);
    const int dstStep = c.shortSrc ? 4 * dw : 4 * dw - 8;
    TestImage dst(dw, dh, dstStep);
    const TestImage before(dst.Geometry());
    const StatusCode st = vyxiConvValid_32f_C1R(storage.F(), srcStep, {s.w, s.h}, kernel.F(),
                                                kernel.Step(), kernel.Size(), dst.F(), dstStep);
    ASSERT_EQ(st, c.expected) << Name(s) << (c.shortSrc ? " short source" : " short dest");
    if (st == vyxStsStepErr) {
      EXPECT_TRUE(SameBytes(dst, before)) << Name(s);
    } else if (c.shortSrc) {
      TestImage seen(s.w, s.h, 4 * s.w);
      seen.Fill([&](int x, int y) { return storage.Get(x + 8 * y, 0); });
      TestImage result(dw, dh, 4 * dw);
      result.Fill([&](int x, int y) { return dst.Get(x, y); });
      EXPECT_TRUE(MatchesReference(s, seen, kernel, NaiveConv(seen, kernel), result));
    }
  }
})

// ---- Result rows that overlap ----------------------------------------------------------------

// Integers in [-4, 4]: every sum the convolution forms of them is exact in float.
void FillSmallIntegers(TestImage& img, uint64_t seed) {
  std::mt19937_64 rng(seed);
  img.Fill([&](int, int) { return BitsOf(float(int(rng() % 9) - 4)); });
}

// The thread counts a test runs on: teams of 1, 2 and 8 in libtorvel_t, the calling thread in
// libtorvel.
#if TORVEL_THREADED
constexpr int kTeams[] = {1, 2, 8};
void UseThreads(int threads) { (void)vyxSetNumThreads(threads); }
#else
constexpr int kTeams[] = {1};
void UseThreads(int) {}
#endif

// Result rows that overlap (a destination step below the row; the direct road refuses it). The
// row-filter road zeroes the rows and adds every filtered row in: of small integers every sum is
// exact, so each float rows share holds the exact sum of the results that fall on it, and with a
// step off the float grid each float no other row touches holds its own result. The tile road
// copies each tile's piece of the rows, tiles row by row from the top left and each piece's rows
// top to bottom, so each byte holds what the last piece put there: modelled from the same call's
// results with the rows apart (the first shape's later tile writes row y's last floats over row
// y + 1's first). Every byte outside the rows keeps its canary.
TORVEL_DISPATCHED_TEST(ConvValid, OverlappingResultRowsAreSummedOrOverwritten, {
  ChangesLibraryState(kThreadCount);
  const Shape shapes[] = {{17, 17, 15, 15, Road::kRows},
                          {25, 27, 15, 15, Road::kRows},
                          {70, 45, 30, 10, Road::kTiles},
                          {1000, 50, 100, 3, Road::kTiles}};
  for (int threads : kTeams) {
    UseThreads(threads);
    for (const Shape& s : shapes) {
      const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
      TestImage src(s.w, s.h, 4 * s.w), kernel(s.kw, s.kh, 4 * s.kw);
      FillSmallIntegers(src, 21);
      FillSmallIntegers(kernel, 22);
      auto run = [&](TestImage& out) {
        return vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(), kernel.Step(),
                                     kernel.Size(), out.F(), out.Step());
      };
      const Reference ref = NaiveConv(src, kernel);
      TestImage apart(dw, dh, 4 * dw);
      ASSERT_EQ(run(apart), vyxStsNoErr) << Name(s);
      for (int step : {4, 4 * ((dw + 1) / 2), 4 * dw - 8, 4 * dw - 6}) {
        TestImage dst(dw, dh, step, 20);
        ASSERT_EQ(run(dst), vyxStsNoErr) << Name(s) << " step " << step;
        TestImage expected(dst.Geometry());
        if (s.road == Road::kTiles) {
          const ConvTiles g = P::owniConvTileGeometry({s.kw, s.kh}, {dw, dh});
          for (int n = 0; n < g.tx * g.ty; ++n) {
            const int x0 = n % g.tx * g.sx, y0 = n / g.tx * g.sy;
            for (int y = y0; y < std::min(dh, y0 + g.sy); ++y)
              for (int x = x0; x < std::min(dw, x0 + g.sx); ++x)
                expected.Set(x, y, apart.Get(x, y));
          }
        } else if (step % 4 == 0) {
          std::map<int64_t, double> sums;  // by byte offset from the first result
          for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
              sums[int64_t(y) * step + 4 * x] += ref.value[size_t(y) * dw + x];
          for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
              expected.SetF(x, y, float(sums[int64_t(y) * step + 4 * x]));
        } else {
          // A float whose bytes meet another row's: no value promised, its bytes taken as found.
          auto shared = [&](int x, int y) {
            const int64_t at = int64_t(y) * step + 4 * x;
            for (int v = 0; v < dh; ++v) {
              const int64_t row = int64_t(v) * step;
              if (v != y && at < row + 4 * dw && row < at + 4) return true;
            }
            return false;
          };
          for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
              if (!shared(x, y)) expected.SetF(x, y, float(ref.value[size_t(y) * dw + x]));
          for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
              if (shared(x, y)) expected.Set(x, y, dst.Get(x, y));
        }
        EXPECT_TRUE(SameBytes(dst, expected))
            << Name(s) << " step " << step << ", " << threads << " threads";
      }
    }
  }
})

// ---- Where the data lies ----------------------------------------------------------------------

// Region bits equal, whatever the two images' geometries.
::testing::AssertionResult SameResults(const TestImage& actual, const TestImage& expected) {
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      if (actual.Get(x, y) != expected.Get(x, y))
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << ") " << actual.GetF(x, y) << " against "
               << expected.GetF(x, y);
  return ::testing::AssertionSuccess();
}

// The source, the kernel and the destination at many offsets from a 64-byte boundary (of 4 bytes
// and off the float grid), with other steps. The filter roads may split part of a result into
// lanes by the source rows' addresses: for results fewer than 16 wide from a kernel of 8 columns
// or more, and for every result when the source step is no multiple of 4, each run need only stay
// within the bound. Every other result, and every result of the tile road, has the first run's
// bits (source steps 4 x width plus 0, 4, 12 or 64 bytes, or off the float grid on the tile road).
// On one thread: the team changes no bit (ResultDoesNotDependOnTheTeam), and the row-filter
// road's adds of a few rows each would wait for a team of many threads hundreds of times.
TORVEL_DISPATCHED_TEST(ConvValid, WhereTheDataLies, {
  ChangesLibraryState(kThreadCount);
  UseThreads(1);
  struct Case {
    Shape s;
    bool offGridStep;  // a source step that is no multiple of 4
    bool mayDepend;
  };
  const Case cases[] = {
      {{40, 20, 20, 11, Road::kDirect}, false, false},  // 21 wide: the hand-written kernel
      {{60, 20, 20, 11, Road::kDirect}, false, false},  // 41 wide: from SSSE3 the unrolled one
      {{16, 40, 7, 30, Road::kDirect}, false, false},   // 10 wide, 7 columns: the plain loop
      {{31, 22, 15, 15, Road::kRows}, false, false},    // 17 wide: the hand-written row kernel
      {{14, 59, 5, 50, Road::kRows}, false, false},     // 10 wide, 5 columns: the plain loop
      {{70, 45, 30, 10, Road::kTiles}, false, false},
      {{70, 45, 30, 10, Road::kTiles}, true, false},
      {{30, 20, 20, 11, Road::kDirect}, false, true},  // 11 wide, 20 columns
      {{30, 30, 20, 20, Road::kRows}, false, true},    // 11 wide, 20 columns
      {{40, 20, 20, 11, Road::kDirect}, true, true},
      {{31, 22, 15, 15, Road::kRows}, true, true},
  };
  const int offsets[] = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40,
                         44, 48, 52, 56, 60, 1,  2,  3,  6,  37};
  const int gridPads[] = {0, 4, 12, 64}, offGridPads[] = {1, 2, 3, 7};
  for (const Case& c : cases) {
    const Shape& s = c.s;
    const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
    std::unique_ptr<TestImage> first;
    std::unique_ptr<Reference> ref;
    for (size_t i = 0; i < std::size(offsets); ++i) {
      const int o = offsets[i];
      const int srcStep = 4 * s.w + (c.offGridStep ? offGridPads : gridPads)[i % 4];
      TestImage src(s.w, s.h, srcStep, o);
      TestImage kernel(s.kw, s.kh, 4 * s.kw + 4 * int(i / 2 % 2), (o * 5 + 12) % 64);
      auto dst = std::make_unique<TestImage>(dw, dh, 4 * dw + 4 * int(i % 3), (o * 3 + 8) % 64);
      FillRandom(src, 41);
      FillRandom(kernel, 42);
      if (!ref) ref = std::make_unique<Reference>(NaiveConv(src, kernel));
      ASSERT_EQ(vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(), kernel.Step(),
                                      kernel.Size(), dst->F(), dst->Step()),
                vyxStsNoErr)
          << Name(s);
      const std::string where =
          Name(s) + ", source at " + std::to_string(o) + " step " + std::to_string(srcStep);
      EXPECT_TRUE(MatchesReference(s, src, kernel, *ref, *dst)) << where;
      if (!first) {
        first = std::move(dst);
      } else if (!c.mayDepend) {
        EXPECT_TRUE(SameResults(*dst, *first)) << where;
      }
    }
  }
})

// ---- Failing transforms -----------------------------------------------------------------------

// The kernel's own transform failing (the core's hook fails the k-th step a run records; the
// kernel is transformed before any tile, first its rows): its first step and the last of its
// rows. The failure's status and nothing written, in libtorvel and in libtorvel_t on teams of 1,
// 2 and 8, whose threads then run no tile either.
TORVEL_DISPATCHED_TEST(ConvValid, KernelTransformFailingWritesNothing, {
  ChangesLibraryState(kThreadCount);
  const Shape s = {200, 100, 15, 15, Road::kTiles};
  const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
  const ConvTiles g = P::owniConvTileGeometry({s.kw, s.kh}, {dw, dh});
  ASSERT_GT(g.tx * g.ty, 1);
  TestImage src(s.w, s.h, 4 * s.w), kernel(s.kw, s.kh, 4 * s.kw);
  FillRandom(src, 51);
  FillRandom(kernel, 52);
  for (int threads : kTeams) {
    UseThreads(threads);
    for (int k : {1, g.ny}) {
      TestImage dst(dw, dh, 4 * dw);
      const TestImage untouched(dst.Geometry());
      test_hooks::Reset();
      test_hooks::FailStep(k, vyxStsMemAllocErr);
      const StatusCode st =
          vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(), kernel.Step(),
                                kernel.Size(), dst.F(), dst.Step());
      test_hooks::Reset();
      EXPECT_EQ(st, vyxStsMemAllocErr) << threads << " threads, step " << k;
      EXPECT_TRUE(SameBytes(dst, untouched)) << threads << " threads, step " << k;
    }
  }
})

// A transform failing inside a tile, the failing step spread over the whole call (its steps
// counted first: the least k whose failure is never reached). The failure's status; every tile
// holds either all of its results, the bits of a run without the failure, or none of them; at
// least one holds none. libtorvel stops at the failing tile: the tiles that hold results come
// first, and the last step leaves the last tile alone without results. libtorvel_t, on teams of
// 1, 2 and 8, runs every other tile: one tile holds none, or none holds any when the step was
// the kernel's.
TORVEL_DISPATCHED_TEST(ConvValid, TileTransformFailingLeavesItsTileAsItWas, {
  ChangesLibraryState(kThreadCount);
  const Shape s = {200, 100, 15, 15, Road::kTiles};
  const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
  const ConvTiles g = P::owniConvTileGeometry({s.kw, s.kh}, {dw, dh});
  const int tiles = g.tx * g.ty;
  ASSERT_GT(g.ty, 1);
  TestImage src(s.w, s.h, 4 * s.w), kernel(s.kw, s.kh, 4 * s.kw);
  FillRandom(src, 61);
  FillRandom(kernel, 62);
  auto run = [&](TestImage& out, int failingStep) {
    test_hooks::Reset();
    test_hooks::FailStep(failingStep, vyxStsMemAllocErr);
    const StatusCode st = vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(),
                                                kernel.Step(), kernel.Size(), out.F(), out.Step());
    test_hooks::Reset();
    return st;
  };
  for (int threads : kTeams) {
    UseThreads(threads);
    TestImage whole(dw, dh, 4 * dw);
    ASSERT_EQ(run(whole, 0), vyxStsNoErr);
    // The steps of the call: a failure at step k is reached exactly when k <= steps.
    int past = 1;
    while (past < (1 << 24)) {
      TestImage out(whole.Geometry());
      if (run(out, past) == vyxStsNoErr) break;
      past *= 2;
    }
    int reached = past / 2;
    while (past - reached > 1) {
      const int mid = reached + (past - reached) / 2;
      TestImage out(whole.Geometry());
      (run(out, mid) == vyxStsNoErr ? past : reached) = mid;
    }
    const int steps = reached;
    ASSERT_GT(steps, tiles) << threads << " threads";
    for (int part = 1; part <= 8; ++part) {
      const int k = std::max(1, steps * part / 8);
      const std::string what = std::to_string(threads) + " threads, step " + std::to_string(k) +
                               " of " + std::to_string(steps);
      TestImage out(whole.Geometry());
      const TestImage untouched(whole.Geometry());
      ASSERT_EQ(run(out, k), vyxStsMemAllocErr) << what;
      std::vector<bool> written(static_cast<size_t>(tiles));
      int empty = 0;
      for (int n = 0; n < tiles; ++n) {
        const int x0 = n % g.tx * g.sx, y0 = n / g.tx * g.sy;
        int same = 0, kept = 0, pixels = 0;
        for (int y = y0; y < std::min(dh, y0 + g.sy); ++y)
          for (int x = x0; x < std::min(dw, x0 + g.sx); ++x, ++pixels) {
            same += out.Get(x, y) == whole.Get(x, y);
            kept += out.Get(x, y) == untouched.Get(x, y);
          }
        EXPECT_TRUE(same == pixels || kept == pixels)
            << what << ": tile " << n << " partly written (" << same << " results, " << kept
            << " untouched of " << pixels << ")";
        written[size_t(n)] = same == pixels;
        empty += !written[size_t(n)];
      }
      EXPECT_GE(empty, 1) << what;
      if (ThreadedLibrary()) {
        EXPECT_TRUE(empty == 1 || empty == tiles) << what << ": " << empty << " tiles left alone";
      } else {
        for (int n = 1; n < tiles; ++n)
          EXPECT_FALSE(written[size_t(n)] && !written[size_t(n - 1)])
              << what << ": tile " << n << " written after tile " << n - 1 << " was not";
        if (k == steps) {
          EXPECT_TRUE(empty == 1 && !written.back()) << what;
        }
      }
    }
  }
})

// ---- Allocations ------------------------------------------------------------------------------

// Each allocation of a call failing in turn: a failure of the convolution's own memory is -9
// with the result untouched, a failure inside the filters only slows them; nothing stays
// allocated either way.
TORVEL_DISPATCHED_TEST(ConvValid, AllocationFailuresLeakNothing, {
  const Shape shapes[] = {{30, 30, 10, 10, Road::kDirect},
                          {25, 27, 15, 15, Road::kRows},
                          {70, 45, 30, 10, Road::kTiles}};
  for (const Shape& s : shapes) {
    const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
    TestImage src(s.w, s.h, 4 * s.w), kernel(s.kw, s.kh, 4 * s.kw + 4), dst(dw, dh, 4 * dw);
    FillRandom(src, 3);
    FillRandom(kernel, 4);
    const Reference ref = NaiveConv(src, kernel);
    auto run = [&](TestImage& out) {
      return vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(), kernel.Step(),
                                   kernel.Size(), out.F(), out.Step());
    };
    test_hooks::Reset();
    ASSERT_EQ(run(dst), vyxStsNoErr);
    const int allocations = test_hooks::AllocationCount();
    EXPECT_GE(allocations, 1) << Name(s);
    int refused = 0;
    for (int k = 1; k <= allocations; ++k) {
      TestImage out(dst.Geometry());
      const TestImage untouched(dst.Geometry());
      // Once before measuring: the first fork of a new kind of team lets the OpenMP runtime
      // keep memory of its own.
      test_hooks::Reset();
      test_hooks::FailAllocation(k);
      (void)run(out);
      out.Reset();
      const long before = BlocksInUse();
      test_hooks::Reset();
      test_hooks::FailAllocation(k);
      const StatusCode st = run(out);
      test_hooks::Reset();
      EXPECT_EQ(BlocksInUse(), before) << Name(s) << " allocation " << k << " failing leaked";
      if (st == vyxStsNoErr) {  // a filter without its tap block: another summation route
        EXPECT_TRUE(MatchesReference(s, src, kernel, ref, out)) << "allocation " << k;
        continue;
      }
      ASSERT_EQ(st, vyxStsMemAllocErr) << Name(s) << " allocation " << k;
      ++refused;
      EXPECT_TRUE(SameBytes(out, untouched)) << Name(s) << " allocation " << k;
    }
    EXPECT_GE(refused, 1) << Name(s);
  }
})

#if TORVEL_THREADED
// Teams of 1, 2, 3 and 8, and a team that changes between the record and the region: the same
// bits, also with result rows that overlap (a destination step below the row).
TORVEL_DISPATCHED_TEST(ConvValid, ResultDoesNotDependOnTheTeam, {
  ChangesLibraryState(kThreadCount);
  const Shape shapes[] = {{70, 45, 30, 10, Road::kTiles},
                          {400, 20, 15, 15, Road::kTiles},
                          {600, 560, 40, 40, Road::kTiles},
                          {25, 27, 15, 15, Road::kRows}};
  for (const Shape& s : shapes)
    for (int overlap : {0, 8}) {
      const int dw = s.w - s.kw + 1, dh = s.h - s.kh + 1;
      TestImage src(s.w, s.h, 4 * s.w), kernel(s.kw, s.kh, 4 * s.kw);
      FillRandom(src, 5);
      FillRandom(kernel, 6);
      const int dstStep = 4 * dw - overlap;
      auto run = [&](int threads, int changeTo) {
        auto out = std::make_unique<TestImage>(dw, dh, dstStep);
        (void)vyxSetNumThreads(threads);
        if (changeTo) test_hooks::ChangeThreadCountAfterReads(1, changeTo);
        EXPECT_EQ(vyxiConvValid_32f_C1R(src.F(), src.Step(), src.Size(), kernel.F(), kernel.Step(),
                                        kernel.Size(), out->F(), dstStep),
                  vyxStsNoErr);
        test_hooks::Reset();
        return out;
      };
      const auto one = run(1, 0);
      for (auto [threads, changeTo] : {std::pair{2, 0}, {3, 0}, {8, 0}, {4, 2}, {2, 6}})
        EXPECT_TRUE(SameBytes(*run(threads, changeTo), *one))
            << Name(s) << " overlap " << overlap << ", " << threads << " -> " << changeTo;
    }
})
#endif

}  // namespace
}  // namespace torvel::test
