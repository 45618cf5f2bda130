// Integer-pixel 2D filters (8u, 16s, 16u in C1R, C3R, C4R, AC4R): the checks and their order with
// nothing written on error; every band bit for bit against the model of its route (the fast
// path's row-pair order, the plain loop's reference order) over kernel sizes, widths at the fast
// path's limits, heights around a row pair, anchors inside, at the corners and outside the
// kernel, offsets and padded, odd and least steps; whole-number taps against exact arithmetic on
// every route; the rounding table and NaN per route; the fast path's declines, their order and
// gates; row bands (64 -> 32/32, 65 -> 32/33, 63 -> one band, more threads than rows, nested and
// concurrent calls), the thread count read once per call, the work block missing or too large;
// the three paths bit for bit alike.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/test_hooks.h"
#include "filter/filter_int_util.h"
#include "support/bits.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace torvel::test {
namespace {

// Calls f(op) for each of the twelve operations of a path.
#define TORVEL_FOR_EACH_INT_OP(P, f)                                                           \
  f(IntOp<uint8_t, uint8_t>{"8u_C1R", P::vyxiFilter32f_8u_C1R, 1, 1, 16, 0.0f, true});         \
  f(IntOp<uint8_t, uint8_t>{"8u_C3R", P::vyxiFilter32f_8u_C3R, 3, 3, 6, 0.0f, true});          \
  f(IntOp<uint8_t, uint8_t>{"8u_C4R", P::vyxiFilter32f_8u_C4R, 4, 4, 4, 0.0f, true});          \
  f(IntOp<uint8_t, uint8_t>{"8u_AC4R", P::vyxiFilter32f_8u_AC4R, 4, 3, 4, 0.0f, true});        \
  f(IntOp<int16_t, int16_t>{"16s_C1R", P::vyxiFilter32f_16s_C1R, 1, 1, 16, 32767.0f, true});   \
  f(IntOp<int16_t, int16_t>{"16s_C3R", P::vyxiFilter32f_16s_C3R, 3, 3, 6, 32767.0f, true});    \
  f(IntOp<int16_t, int16_t>{"16s_C4R", P::vyxiFilter32f_16s_C4R, 4, 4, 4, 32767.0f, true});    \
  f(IntOp<int16_t, int16_t>{"16s_AC4R", P::vyxiFilter32f_16s_AC4R, 4, 3, 4, 32767.0f, true});  \
  f(IntOp<uint16_t, uint16_t>{"16u_C1R", P::vyxiFilter32f_16u_C1R, 1, 1, 16, 65535.0f, true}); \
  f(IntOp<uint16_t, uint16_t>{"16u_C3R", P::vyxiFilter32f_16u_C3R, 3, 3, 6, 65535.0f, true});  \
  f(IntOp<uint16_t, uint16_t>{"16u_C4R", P::vyxiFilter32f_16u_C4R, 4, 4, 4, 65535.0f, true});  \
  f(IntOp<uint16_t, uint16_t>{"16u_AC4R", P::vyxiFilter32f_16u_AC4R, 4, 3, 4, 65535.0f, true})

// The twelve operations of the other pixel type pairs: never in bands, the 8u16s ones with a fast
// path.
#define TORVEL_FOR_EACH_OTHER_OP(P, f)                                                        \
  f(IntOp<uint8_t, int16_t>{"8u16s_C1R", P::vyxiFilter32f_8u16s_C1R, 1, 1, 16, 0.0f, false}); \
  f(IntOp<uint8_t, int16_t>{"8u16s_C3R", P::vyxiFilter32f_8u16s_C3R, 3, 3, 6, 0.0f, false});  \
  f(IntOp<uint8_t, int16_t>{"8u16s_C4R", P::vyxiFilter32f_8u16s_C4R, 4, 4, 4, 0.0f, false});  \
  f(IntOp<int8_t, int16_t>{"8s16s_C1R", P::vyxiFilter32f_8s16s_C1R, 1, 1, 0, 0.0f, false});   \
  f(IntOp<int8_t, int16_t>{"8s16s_C3R", P::vyxiFilter32f_8s16s_C3R, 3, 3, 0, 0.0f, false});   \
  f(IntOp<int8_t, int16_t>{"8s16s_C4R", P::vyxiFilter32f_8s16s_C4R, 4, 4, 0, 0.0f, false});   \
  f(IntOp<int8_t, int8_t>{"8s_C1R", P::vyxiFilter32f_8s_C1R, 1, 1, 0, 0.0f, false});          \
  f(IntOp<int8_t, int8_t>{"8s_C3R", P::vyxiFilter32f_8s_C3R, 3, 3, 0, 0.0f, false});          \
  f(IntOp<int8_t, int8_t>{"8s_C4R", P::vyxiFilter32f_8s_C4R, 4, 4, 0, 0.0f, false});          \
  f(IntOp<int32_t, int32_t>{"32s_C1R", P::vyxiFilter32f_32s_C1R, 1, 1, 0, 0.0f, false});      \
  f(IntOp<int32_t, int32_t>{"32s_C3R", P::vyxiFilter32f_32s_C3R, 3, 3, 0, 0.0f, false});      \
  f(IntOp<int32_t, int32_t>{"32s_C4R", P::vyxiFilter32f_32s_C4R, 4, 4, 0, 0.0f, false})

// A fast path as data: the function, its channels, narrowest band and tap-sum limit.
template <class Src, class Dst>
struct FastPath {
  using Fn = StatusCode (*)(const Src*, int, Dst*, int, ImageSize, const float*, ImageSize,
                            ImagePoint, float*);
  const char* name;
  Fn run;
  int channels, minWidth;
  float sumLimit;
};

#define TORVEL_FOR_EACH_FAST_PATH(P, f)                                                   \
  f(FastPath<uint8_t, uint8_t>{"8u_C1R", P::ownCFilter32f_8u_C1R, 1, 16, 0.0f});          \
  f(FastPath<uint8_t, uint8_t>{"8u_C3R", P::ownCFilter32f_8u_C3R, 3, 6, 0.0f});           \
  f(FastPath<uint8_t, uint8_t>{"8u_C4R", P::ownCFilter32f_8u_C4R, 4, 4, 0.0f});           \
  f(FastPath<uint8_t, uint8_t>{"8u_AC4R", P::ownCFilter32f_8u_AC4R, 4, 4, 0.0f});         \
  f(FastPath<int16_t, int16_t>{"16s_C1R", P::ownCFilter32f_16s_C1R, 1, 16, 32767.0f});    \
  f(FastPath<int16_t, int16_t>{"16s_C3R", P::ownCFilter32f_16s_C3R, 3, 6, 32767.0f});     \
  f(FastPath<int16_t, int16_t>{"16s_C4R", P::ownCFilter32f_16s_C4R, 4, 4, 32767.0f});     \
  f(FastPath<int16_t, int16_t>{"16s_AC4R", P::ownCFilter32f_16s_AC4R, 4, 4, 32767.0f});   \
  f(FastPath<uint16_t, uint16_t>{"16u_C1R", P::ownCFilter32f_16u_C1R, 1, 16, 65535.0f});  \
  f(FastPath<uint16_t, uint16_t>{"16u_C3R", P::ownCFilter32f_16u_C3R, 3, 6, 65535.0f});   \
  f(FastPath<uint16_t, uint16_t>{"16u_C4R", P::ownCFilter32f_16u_C4R, 4, 4, 65535.0f});   \
  f(FastPath<uint16_t, uint16_t>{"16u_AC4R", P::ownCFilter32f_16u_AC4R, 4, 4, 65535.0f}); \
  f(FastPath<uint8_t, int16_t>{"8u16s_C1R", P::ownCFilter32f_8u16s_C1R, 1, 16, 0.0f});    \
  f(FastPath<uint8_t, int16_t>{"8u16s_C3R", P::ownCFilter32f_8u16s_C3R, 3, 6, 0.0f});     \
  f(FastPath<uint8_t, int16_t>{"8u16s_C4R", P::ownCFilter32f_8u16s_C4R, 4, 4, 0.0f})

// Widths on both sides of the fast path's limit, around groups of four values, and longer.
std::vector<int> WidthsAround(int minWidth) {
  std::vector<int> w;
  for (int x : {1, 3, minWidth - 1, minWidth, minWidth + 1, minWidth + 3, 37})
    if (x >= 1) w.push_back(x);
  std::sort(w.begin(), w.end());
  w.erase(std::unique(w.begin(), w.end()), w.end());
  return w;
}

// Every kernel width in kws and height in khs, the widths around the fast path's limit, 1 to 5
// rows (a lone row, one pair, a pair and a lone row, ...), the anchor moving with the case, and
// source and destination offsets and pads (odd ones included; pad 0 is the least step).
template <class Src, class Dst>
void SweepRoutes(const IntOp<Src, Dst>& op, const std::vector<int>& kws,
                 const std::vector<int>& khs) {
  int cases = 0, fast = 0;
  for (int kw : kws)
    for (int kh : khs)
      for (int width : WidthsAround(op.minWidth)) {
        const int n = cases++;
        IntShape s{width, 1 + n % 5, kw, kh, (n * 7) % (kw + 2) - 1, (n * 5) % (kh + 2) - 1};
        s.srcPad = (n % 3) * 5;
        s.dstPad = (n % 4) * 3;
        s.srcOffset = (n * 13) % 64;
        s.dstOffset = (n * 11) % 64;
        const std::vector<float> kernel = RandomKernel(kw, kh, 100 + n);
        const IntSource<Src> src = MakeSource<Src>(s, op.channels, 200 + n);
        fast += TakesFastPath(op, width, kernel, kw, true);
        ASSERT_TRUE(RunAndCompare(op, s, src, kernel));
      }
  if (op.minWidth > 0) {
    EXPECT_GT(fast, 0) << op.name;
  }
  EXPECT_LT(fast, cases) << op.name;
}

TORVEL_PATH_TEST(FilterInt, RoutesMatchTheirModels, {
  const auto sweep = [](const auto& op) { SweepRoutes(op, {1, 2, 3, 5, 6, 9}, {1, 2, 3}); };
  TORVEL_FOR_EACH_INT_OP(P, sweep);
  TORVEL_FOR_EACH_OTHER_OP(P, sweep);
})

TORVEL_PATH_TEST(FilterInt, SlowRoutesEveryKernelSize, {
  std::vector<int> kws, khs = {1, 2, 3, 4, 5, 7};
  for (int kw = 1; kw <= 14; ++kw) kws.push_back(kw);
  const auto sweep = [&](const auto& op) { SweepRoutes(op, kws, khs); };
  TORVEL_FOR_EACH_INT_OP(P, sweep);
  TORVEL_FOR_EACH_OTHER_OP(P, sweep);
})

// Anchors inside the kernel, at its four corners and outside it on every side: the window moves
// with the anchor and the caller's border pixels are read, on both routes.
template <class Src, class Dst>
void AnchorCases(const IntOp<Src, Dst>& op) {
  const int kw = 4, kh = 3;
  const int anchors[][2] = {{1, 1},           {0, 0},   {kw - 1, 0}, {0, kh - 1},
                            {kw - 1, kh - 1}, {-3, 1},  {kw + 2, 1}, {2, -2},
                            {2, kh + 3},      {-5, -4}, {9, 7}};
  int n = 0;
  for (const auto& a : anchors)
    for (int width : {std::max(op.minWidth - 1, 5), op.minWidth + 2}) {
      const IntShape s{width, 3, kw, kh, a[0], a[1]};
      const std::vector<float> kernel = RandomKernel(kw, kh, 300 + n);
      const IntSource<Src> src = MakeSource<Src>(s, op.channels, 400 + n++);
      ASSERT_TRUE(RunAndCompare(op, s, src, kernel)) << "anchor " << a[0] << ", " << a[1];
    }
}

TORVEL_PATH_TEST(FilterInt, AnchorsInsideAtTheCornersAndOutside, {
  TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { AnchorCases(op); });
  TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { AnchorCases(op); });
})

// Whole-number taps and pixels small enough that every sum is exact: the fast path, the plain
// loop (kernels of 1 and 2 columns, narrow bands) and bands without a work block all give the
// exactly rounded, saturated sum.
template <class Src, class Dst>
void ExactCases(const IntOp<Src, Dst>& op) {
  const int64_t lo = std::max<int64_t>(std::numeric_limits<Src>::min(), -2000);
  const int64_t hi = std::min<int64_t>(std::numeric_limits<Src>::max(), 4000);
  struct Case {
    int width, height, kw, kh;
    bool failBlock;
  };
  const int w = std::max(op.minWidth, 6);
  const Case cases[] = {{w + 5, 5, 3, 3, false}, {w, 4, 7, 2, false},     {w + 1, 3, 5, 4, true},
                        {w + 3, 4, 2, 3, false}, {w - 1, 3, 3, 3, false}, {9, 2, 1, 5, false}};
  int n = 0;
  for (const Case& c : cases) {
    // Steps of any byte count: every route reads and writes rows at their exact byte offsets.
    const IntShape s{c.width, c.height, c.kw, c.kh, c.kw / 2, c.kh / 2, 7, 3, 8, 4};
    const std::vector<float> kernel = IntegerKernel(c.kw, c.kh, 500 + n);
    const IntSource<Src> src = MakeSource<Src>(s, op.channels, 600 + n++, [&](std::mt19937& rng) {
      return RandomPixel<Src>(rng, lo, hi);
    });
    const int64_t dstStep = int64_t(c.width) * op.channels * int64_t(sizeof(Dst)) + s.dstPad;
    ByteImage dst(int64_t(c.width) * op.channels * int64_t(sizeof(Dst)), c.height, dstStep, 4);
    ByteImage expected(dst);
    test_hooks::Reset();
    if (c.failBlock) test_hooks::FailAllocation(1);
    ASSERT_EQ(op.filter(src.pSrc, src.step, dst.As<Dst>(), int(dstStep), {c.width, c.height},
                        kernel.data(), {c.kw, c.kh}, {s.ax, s.ay}),
              vyxStsNoErr);
    test_hooks::Reset();
    const auto* base = reinterpret_cast<const uint8_t*>(src.pSrc);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < op.stored; ++ch) {
          int64_t sum = 0;
          for (int j = 0; j < c.kh; ++j)
            for (int i = 0; i < c.kw; ++i) {
              const int64_t px = x + s.ax - i, py = y + s.ay - j;
              sum += int64_t(kernel[size_t(j) * c.kw + i]) *
                     int64_t(LoadAt<Src>(base + py * src.step +
                                         (px * op.channels + ch) * int64_t(sizeof(Src))));
            }
          const Dst d = RoundRule<Dst>(double(sum));
          std::memcpy(expected.Row(y) + (int64_t(x) * op.channels + ch) * int64_t(sizeof(Dst)), &d,
                      sizeof d);
        }
    EXPECT_TRUE(SameStorage(dst, expected))
        << op.name << " " << c.width << "x" << c.height << " kernel " << c.kw << "x" << c.kh;
  }
}

TORVEL_PATH_TEST(FilterInt, WholeNumberTapsExactOnEveryRoute, {
  TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { ExactCases(op); });
  TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { ExactCases(op); });
})

// One tap a (the others 0) over a constant source s: the sum is a * s exactly, on the fast path
// (width at its limit, 3 x 1 kernel) and on the plain loop (one pixel narrower). A NaN sum gives
// 0, except on the AC4R fast paths, whose image conversion gives the upper bound.
template <class Src, class Dst>
void RoundingCases(const IntOp<Src, Dst>& op) {
  struct Sum {
    float tap;
    Src sample;
    Dst want;
  };
  std::vector<Sum> sums;
  if constexpr (std::is_same_v<Src, uint8_t>)
    sums = {{0.5f, 5, 2},     {0.5f, 7, 4},     {0.5f, 1, 0},     {-0.9f, 8, 0},
            {254.5f, 1, 254}, {2.0f, 150, 255}, {0.5f, 255, 128}, {253.5f, 1, 254}};
  if constexpr (std::is_same_v<Src, int16_t>)
    sums = {{-0.5f, 5, -2}, {-0.5f, 7, -4}, {32766.5f, 1, 32766}, {40000.0f, -1, -32768},
            {0.5f, -1, 0},  {-0.5f, -1, 0}, {1.5f, 30000, 32767}, {0.5f, 3, 2}};
  if constexpr (std::is_same_v<Src, uint16_t>)
    sums = {{65534.5f, 1, 65534}, {0.5f, 5, 2}, {0.5f, 7, 4}, {-1.0f, 9, 0}, {2.0f, 40000, 65535}};
  if constexpr (std::is_same_v<Src, uint8_t> && std::is_same_v<Dst, int16_t>)
    sums = {{0.5f, 5, 2},           {-0.5f, 7, -4}, {200.0f, 255, 32767},
            {-200.0f, 255, -32768}, {-0.5f, 1, 0},  {32766.5f, 1, 32766}};
  if constexpr (std::is_same_v<Src, int8_t> && std::is_same_v<Dst, int16_t>)
    sums = {{-0.5f, 5, -2}, {-0.5f, 7, -4}, {300.0f, -128, -32768}, {0.5f, 1, 0}, {-2.5f, -1, 2}};
  if constexpr (std::is_same_v<Dst, int8_t>)
    sums = {{127.5f, 1, 127}, {-128.5f, 1, -128}, {2.5f, 1, 2},     {-2.5f, 1, -2},
            {0.5f, -1, 0},    {0.5f, 3, 2},       {2.0f, 100, 127}, {2.0f, -100, -128}};
  if constexpr (std::is_same_v<Src, int32_t>)
    sums = {{0.5f, 33554433, 16777216},
            {0.5f, 33554435, 16777218},
            {1.0f, INT32_MAX, INT32_MAX},
            {4.0f, 1 << 30, INT32_MAX},
            {-4.0f, 1 << 30, INT32_MIN},
            {-1.0f, INT32_MIN, INT32_MAX},
            {0.5f, -1, 0},
            {0.5f, 1, 0},
            {-0.5f, 2147483645, -1073741822}};
  for (const bool fast : {true, false}) {
    if (fast && op.minWidth == 0) continue;
    const int width = fast ? op.minWidth : op.minWidth > 0 ? op.minWidth - 1 : 5;
    for (const Sum& c : sums) {
      const IntShape s{width, 3, 3, 1, 2, 0};
      const IntSource<Src> src =
          MakeSource<Src>(s, op.channels, 1, [&](std::mt19937&) { return c.sample; });
      const float kernel[3] = {c.tap, 0.0f, 0.0f};
      const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(Dst));
      ByteImage dst(rowBytes, 3, rowBytes, 0);
      ByteImage expected(dst);
      ASSERT_EQ(op.filter(src.pSrc, src.step, dst.As<Dst>(), int(rowBytes), {width, 3}, kernel,
                          {3, 1}, {2, 0}),
                vyxStsNoErr);
      for (int y = 0; y < 3; ++y)
        for (int64_t v = 0; v < int64_t(width) * op.channels; ++v)
          if (!op.AC4() || v % 4 != 3)
            std::memcpy(expected.Row(y) + v * int64_t(sizeof(Dst)), &c.want, sizeof(Dst));
      EXPECT_TRUE(SameStorage(dst, expected))
          << op.name << (fast ? " fast path" : " plain loop") << ": " << c.tap << " x "
          << double(c.sample) << " should give " << double(c.want);
    }
    // A NaN tap makes every sum a NaN.
    const IntShape s{width, 2, 3, 1, 2, 0};
    const IntSource<Src> src = MakeSource<Src>(s, op.channels, 2);
    const float kernel[3] = {std::nanf(""), 1.0f, 0.0f};
    const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(Dst));
    ByteImage dst(rowBytes, 2, rowBytes, 0);
    ByteImage expected(dst);
    ASSERT_EQ(op.filter(src.pSrc, src.step, dst.As<Dst>(), int(rowBytes), {width, 2}, kernel,
                        {3, 1}, {2, 0}),
              vyxStsNoErr);
    const Dst nan = fast && op.AC4() ? std::numeric_limits<Dst>::max() : Dst(0);
    for (int y = 0; y < 2; ++y)
      for (int64_t v = 0; v < int64_t(width) * op.channels; ++v)
        if (!op.AC4() || v % 4 != 3)
          std::memcpy(expected.Row(y) + v * int64_t(sizeof(Dst)), &nan, sizeof(Dst));
    EXPECT_TRUE(SameStorage(dst, expected))
        << op.name << (fast ? " fast path" : " plain loop") << ": NaN sums";
  }
}

TORVEL_PATH_TEST(FilterInt, RoundingTableAndNanPerRoute, {
  TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { RoundingCases(op); });
  TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { RoundingCases(op); });
})

// The caller's rounding mode changes nothing: the plain loops round ties to even by themselves,
// and the fast paths' conversions set nearest for their work and put the caller's MXCSR back.
TORVEL_PATH_TEST(FilterInt, RoundingIgnoresTheCallersRoundingField, {
  for (const uint32_t mxcsr : {0x7F80u, 0x5F80u, 0x3F80u}) {  // toward zero, up, down
    const ScopedMxcsr scoped(mxcsr);
    TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { RoundingCases(op); });
    TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { RoundingCases(op); });
    EXPECT_EQ(_mm_getcsr() & 0x7F80u, mxcsr) << "the caller's rounding field and masks are back";
  }
})

template <class Src, class Dst>
void CheckCases(const IntOp<Src, Dst>& op) {
  const int64_t sp = int64_t(op.channels) * sizeof(Src), dp = int64_t(op.channels) * sizeof(Dst);
  std::vector<uint8_t> src(4096, 7);
  ByteImage dst(4 * dp, 4, 4 * dp, 0);
  const ByteImage untouched(dst);
  const float kernel[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int leastSrc = int((4 + 3 - 1) * sp), leastDst = int(4 * dp);
  struct Case {
    bool nullSrc, nullDst, nullKernel;
    int width, height, kw, kh, srcStep, dstStep;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, false, 0, 4, 3, 3, 0, 0, vyxStsNullPtrErr},  // pointers before sizes
      {false, true, false, 4, 4, 3, 3, leastSrc, leastDst, vyxStsNullPtrErr},
      {false, false, true, 0, 4, 3, 3, leastSrc, leastDst, vyxStsNullPtrErr},
      {false, false, false, 0, 4, 3, 3, 0, 0, vyxStsSizeErr},  // sizes before steps
      {false, false, false, 4, -1, 3, 3, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, 0, 3, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, 3, 0, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, 3, 3, leastSrc - 1, leastDst, vyxStsStepErr},
      {false, false, false, 4, 4, 3, 3, leastSrc, leastDst - 1, vyxStsStepErr},
      {false, false, false, 4, 4, 3, 3, -leastSrc, leastDst, vyxStsStepErr},
      {false, false, false, 4, 4, 3, 3, leastSrc, -leastDst, vyxStsStepErr},
      // No least step fits in 32 bits: refused, not wrapped into an accepted one.
      {false, false, false, int(INT_MAX / sp), 1, 2, 1, INT_MAX, INT_MAX, vyxStsStepErr},
      {false, false, false, 4, 1, INT_MAX - 2, 1, INT_MAX, INT_MAX, vyxStsStepErr},
      // Only the destination's least step beyond 32 bits (wider destination pixels).
      {false, false, false, int(dp > 1 ? INT_MAX / dp + 1 : INT_MAX / sp), 1, dp > 1 ? 1 : 2, 1,
       INT_MAX, INT_MAX, vyxStsStepErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op.filter(c.nullSrc ? nullptr : reinterpret_cast<const Src*>(src.data() + 64),
                        c.srcStep, c.nullDst ? nullptr : dst.As<Dst>(), c.dstStep,
                        {c.width, c.height}, c.nullKernel ? nullptr : kernel, {c.kw, c.kh}, {1, 1}),
              c.status)
        << op.name << " " << c.width << "x" << c.height << " kernel " << c.kw << "x" << c.kh
        << " steps " << c.srcStep << ", " << c.dstStep;
    EXPECT_TRUE(SameStorage(dst, untouched)) << op.name;
  }
}

TORVEL_PATH_TEST(FilterInt, ChecksInOrderAndWriteNothing, {
  TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { CheckCases(op); });
  TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { CheckCases(op); });
})

// The fast path's declines, in order, each writing neither the destination nor the slice: kernel
// width below 3, band below the narrowest width, (16-bit) sum of |taps| above the limit, then no
// slice. The gates: the limit itself passes and so does a NaN sum; 8u has no limit.
template <class Src, class Dst>
void DeclineCases(const FastPath<Src, Dst>& fp) {
  const int kh = 2;
  alignas(16) static float slice[4096];
  const auto run = [&](int width, int kw, std::vector<float> kernel, bool withSlice) {
    const IntShape s{width, 3, kw, kh, kw - 1, kh - 1};
    const IntSource<Src> src = MakeSource<Src>(s, fp.channels, 9);
    const int64_t rowBytes = int64_t(width) * fp.channels * int64_t(sizeof(Dst));
    ByteImage dst(rowBytes, 3, rowBytes, 0);
    const ByteImage before(dst);
    std::fill(std::begin(slice), std::end(slice), -1.0f);
    const StatusCode st =
        fp.run(src.pSrc, src.step, dst.As<Dst>(), int(rowBytes), {width, 3}, kernel.data(),
               {kw, kh}, {kw - 1, kh - 1}, withSlice ? slice : nullptr);
    const bool untouched =
        bool(SameStorage(dst, before)) &&
        std::all_of(std::begin(slice), std::end(slice), [](float f) { return f == -1.0f; });
    if (st < 0) {
      EXPECT_TRUE(untouched) << fp.name << " wrote on a decline";
    }
    if (st == 0) {
      EXPECT_FALSE(untouched) << fp.name << " wrote nothing";
    }
    return st;
  };
  const std::vector<float> k3(3 * kh, 0.25f), k2(2 * kh, 0.25f);
  const int w = fp.minWidth;
  EXPECT_EQ(run(w, 3, k3, true), vyxStsNoErr) << fp.name;
  EXPECT_EQ(run(w, 2, k2, true), vyxStsSizeErr) << fp.name;
  EXPECT_EQ(run(w - 1, 3, k3, true), vyxStsSizeErr) << fp.name;
  EXPECT_EQ(run(w, 3, k3, false), vyxStsNoMemErr) << fp.name;
  EXPECT_EQ(run(w, 2, k2, false), vyxStsSizeErr) << fp.name << ": sizes before the slice";
  EXPECT_EQ(run(w - 1, 3, k3, false), vyxStsSizeErr) << fp.name << ": sizes before the slice";
  // Six taps whose magnitudes add up, in index order, to the limit and to half a unit above it.
  const float limit = fp.sumLimit > 0.0f ? fp.sumLimit : 32767.0f;
  std::vector<float> at = {limit - 7.0f, -3.0f, 1.0f, -2.0f, 0.5f, -0.5f};
  std::vector<float> above = at;
  above[5] = -1.0f;
  std::vector<float> nan = at;
  nan[2] = std::nanf("");
  EXPECT_EQ(run(w, 3, at, true), vyxStsNoErr) << fp.name << ": a sum at the limit passes";
  EXPECT_EQ(run(w, 3, above, true), fp.sumLimit > 0.0f ? vyxStsSizeErr : vyxStsNoErr) << fp.name;
  EXPECT_EQ(run(w, 3, above, false), fp.sumLimit > 0.0f ? vyxStsSizeErr : vyxStsNoMemErr)
      << fp.name << ": the sum before the slice";
  EXPECT_EQ(run(w, 3, nan, true), vyxStsNoErr) << fp.name << ": a NaN sum passes";
  EXPECT_EQ(run(w, 3, std::vector<float>(3 * kh, 1e30f), true),
            fp.sumLimit > 0.0f ? vyxStsSizeErr : vyxStsNoErr)
      << fp.name;
}

TORVEL_PATH_TEST(FilterInt, FastPathDeclinesInOrderAtItsGates,
                 { TORVEL_FOR_EACH_FAST_PATH(P, [](const auto& fp) { DeclineCases(fp); }); })

// A band of no rows: the fast path accepts, expands the kernel into the slice and writes no
// pixel.
TORVEL_PATH_TEST(FilterInt, FastPathBandOfNoRows, {
  alignas(16) static float slice[64];
  std::fill(std::begin(slice), std::end(slice), -1.0f);
  const uint8_t src[64] = {};
  uint8_t dst[32];
  std::fill(std::begin(dst), std::end(dst), uint8_t(0x5A));
  const float kernel[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(P::ownCFilter32f_8u_C1R(src + 8, 32, dst, 32, {16, 0}, kernel, {3, 2}, {0, 0}, slice),
            vyxStsNoErr);
  EXPECT_TRUE(std::all_of(std::begin(dst), std::end(dst), [](uint8_t b) { return b == 0x5A; }));
  for (int e = 0; e < 6; ++e)
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(slice[4 * e + lane], kernel[5 - e]) << e;
})

// The fast path's rows over heights that end on a pair and on a lone row, kernels of one to four
// rows, and the widths (5, 9, 13) whose B-kernel passes group differently from the A kernel's:
// called directly, bit for bit against the model (a decline would have been seen as a status).
template <class Src, class Dst>
void PairPositionCases(const FastPath<Src, Dst>& fp) {
  alignas(16) static float slice[8192];
  const IntOp<Src, Dst> op{fp.name,     nullptr,     fp.channels, fp.channels,
                           fp.minWidth, fp.sumLimit, false};
  int n = 0;
  for (int kw : {3, 5, 9, 13})
    for (int kh : {1, 2, 4})
      for (int height : {1, 2, 3, 4, 7}) {
        const int width = fp.minWidth + n % 5;
        const IntShape s{width, height, kw, kh, kw / 2, kh - 1, 3, 5, 12, 6};
        const std::vector<float> kernel = RandomKernel(kw, kh, 700 + n);
        const IntSource<Src> src = MakeSource<Src>(s, fp.channels, 800 + n++);
        const int64_t dstStep = int64_t(width) * fp.channels * int64_t(sizeof(Dst)) + s.dstPad;
        ByteImage dst(int64_t(width) * fp.channels * int64_t(sizeof(Dst)), height, dstStep, 6);
        ByteImage expected(dst);
        ASSERT_EQ(fp.run(src.pSrc, src.step, dst.As<Dst>(), int(dstStep), {width, height},
                         kernel.data(), {kw, kh}, {s.ax, s.ay}, slice),
                  vyxStsNoErr);
        const IntBand<Src> band{reinterpret_cast<const uint8_t*>(src.pSrc),
                                src.step,
                                width,
                                height,
                                fp.channels,
                                kernel.data(),
                                kw,
                                kh,
                                s.ax,
                                s.ay};
        ExpectBand(op, band, true, expected.First(), int(dstStep));
        ASSERT_TRUE(SameStorage(dst, expected))
            << fp.name << " " << width << "x" << height << " kernel " << kw << "x" << kh;
      }
}

TORVEL_PATH_TEST(FilterInt, FastPathRowsAtEveryPairPosition, {
  TORVEL_FOR_EACH_FAST_PATH(P, [](const auto& fp) {
    if (std::string(fp.name).find("AC4R") == std::string::npos) PairPositionCases(fp);
  });
})

// ---- Row bands, threads and the work block ------------------------------------------------------

// Each band against the model, the plain loops (16u with a 2-column kernel, 16s AC4R with one
// column) at odd source steps; the fast path (8u, a 5-column kernel) pairs rows from each band's
// first row, so where a band starts shows in its pixels.
struct BandCase {
  int width, height, threads;
};

template <class Src, class Dst>
void BandCases(const IntOp<Src, Dst>& op, int kw, int srcPad) {
  ChangesLibraryState(kThreadCount);
  const BandCase cases[] = {{64, 64, 2}, {64, 65, 2},  {63, 100, 2}, {100, 63, 2},
                            {64, 64, 3}, {70, 100, 4}, {64, 64, 80}};
  int n = 0;
  for (const BandCase& c : cases) {
    const IntShape s{c.width, c.height, kw, 3, kw - 1, 1, srcPad, 2, 4, 8};
    const std::vector<float> kernel = RandomKernel(kw, 3, 900 + n);
    const IntSource<Src> src = MakeSource<Src>(s, op.channels, 1000 + n++);
    (void)vyxSetNumThreads(c.threads);
    test_hooks::Reset();
    EXPECT_TRUE(RunAndCompare(op, s, src, kernel, {c.threads, true}));
    EXPECT_EQ(test_hooks::AllocationCount(), 1) << "one work block per call, for every thread";
  }
}

TORVEL_PATH_TEST(FilterInt, BandsSplitByTheTeam, {
  // The model splits as the threaded library should: 64 -> 32 + 32, 65 -> 32 + 33, 63 -> one
  // band, 80 threads on 64 rows -> all rows in the last band.
  EXPECT_EQ(RowBands(64, 64, 2, true).back().rows, 32);
  EXPECT_EQ(RowBands(64, 65, 2, true).back().rows, 33);
  EXPECT_EQ(RowBands(63, 100, 2, true).size(), 1u);
  EXPECT_EQ(RowBands(64, 64, 80, true).back().rows, 64);
  BandCases(
      IntOp<uint16_t, uint16_t>{"16u_C1R", P::vyxiFilter32f_16u_C1R, 1, 1, 16, 65535.0f, true}, 2,
      1);
  BandCases(IntOp<int16_t, int16_t>{"16s_AC4R", P::vyxiFilter32f_16s_AC4R, 4, 3, 4, 32767.0f, true},
            1, 3);
  BandCases(IntOp<uint8_t, uint8_t>{"8u_C1R", P::vyxiFilter32f_8u_C1R, 1, 1, 16, 0.0f, true}, 5, 0);
  BandCases(IntOp<uint8_t, uint8_t>{"8u_C3R", P::vyxiFilter32f_8u_C3R, 3, 3, 6, 0.0f, true}, 9, 0);
})

// Where the bands start on a pair (64 rows on 2 threads) the threaded result is the serial one
// bit for bit, also for kernel widths whose B-kernel passes group differently.
TORVEL_PATH_TEST(FilterInt, ThreadedEqualsSerialWhereBandsStartOnAPair, {
  ChangesLibraryState(kThreadCount);
  const IntShape s{80, 64, 5, 4, 2, 2, 16, 0, 0, 0};
  const std::vector<float> kernel = RandomKernel(5, 4, 77);
  const IntSource<uint8_t> src = MakeSource<uint8_t>(s, 1, 78);
  std::vector<std::vector<uint8_t>> results;
  for (int threads : {1, 2, 4}) {
    (void)vyxSetNumThreads(threads);
    std::vector<uint8_t> dst(80 * 64);
    ASSERT_EQ(P::vyxiFilter32f_8u_C1R(src.pSrc, src.step, dst.data(), 80, {80, 64}, kernel.data(),
                                      {5, 4}, {2, 2}),
              vyxStsNoErr);
    results.push_back(dst);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
})

// Every pixel type and layout, kernel widths 5 to 17, on 75 rows, which an even split would cut
// into bands of odd length (37 + 38 on two threads, 25 each on three, 9 a thread on eight): the
// bands begin on even rows, the fast path pairs the rows one band over the region pairs, and
// every team gives the single thread's bits.
template <class Src, class Dst>
void SameBitsOnEveryTeam(const IntOp<Src, Dst>& op) {
  ChangesLibraryState(kThreadCount);
  int n = 0;
  for (int kw : {5, 9, 13, 17}) {
    const IntShape s{64 + n, 75, kw, 5, -1, 3, 3 * n, 0, 4 * n, 0};
    const std::vector<float> kernel = RandomKernel(kw, 5, 1100 + n);
    const IntSource<Src> src = MakeSource<Src>(s, op.channels, 1200 + n++);
    const int64_t rowBytes = int64_t(s.width) * op.channels * int64_t(sizeof(Dst));
    const ByteImage blank(rowBytes, s.height, rowBytes, 0);
    std::vector<ByteImage> results;
    for (int threads : {1, 2, 3, 8}) {
      (void)vyxSetNumThreads(threads);
      results.push_back(blank);
      ASSERT_EQ(op.filter(src.pSrc, src.step, results.back().template As<Dst>(), int(rowBytes),
                          {s.width, s.height}, kernel.data(), {kw, 5}, {s.ax, s.ay}),
                vyxStsNoErr);
      EXPECT_TRUE(SameStorage(results.back(), results.front()))
          << op.name << " kernel width " << kw << ", " << threads << " threads";
    }
  }
}

TORVEL_PATH_TEST(FilterInt, SameBitsOnEveryTeamWherePlainBandsWouldBeOdd,
                 { TORVEL_FOR_EACH_INT_OP(P, [](const auto& op) { SameBitsOnEveryTeam(op); }); })

// The work block cannot be had: every band on every thread runs its plain loop and the call
// succeeds; one block was asked for.
TORVEL_PATH_TEST(FilterInt, AllocationFailureRunsThePlainLoop, {
  ChangesLibraryState(kThreadCount);
  const IntOp<uint8_t, uint8_t> op{"8u_C4R", P::vyxiFilter32f_8u_C4R, 4, 4, 4, 0.0f, true};
  for (const BandCase& c : {BandCase{20, 5, 1}, BandCase{70, 66, 3}}) {
    const IntShape s{c.width, c.height, 3, 3, 1, 1, 8, 4, 0, 0};
    const std::vector<float> kernel = RandomKernel(3, 3, 31);
    const IntSource<uint8_t> src = MakeSource<uint8_t>(s, 4, 32);
    (void)vyxSetNumThreads(c.threads);
    test_hooks::Reset();
    test_hooks::FailAllocation(1);
    EXPECT_TRUE(RunAndCompare(op, s, src, kernel, {c.threads, false}));
    EXPECT_EQ(test_hooks::AllocationCount(), 1);
  }
})

// A block of more than 2^31 - 1 bytes for the team (the slices are sized in 64 bits, never
// wrapped) is no block: the plain loop runs and the call succeeds, without asking the allocator.
// The call asks for the team ceiling of the largest machine, and the image is so wide that the
// two rows of floats each slice holds alone take that many slices past 2^31 - 1 bytes. The
// single-threaded library has one slice, which fits.
TORVEL_PATH_TEST(FilterInt, BlockTooLargeForTheTeamRunsThePlainLoop, {
  ChangesLibraryState(kThreadCount | kHooks);
  const IntOp<uint16_t, uint16_t> op{"16u_C1R", P::vyxiFilter32f_16u_C1R, 1, 1, 16, 65535.0f, true};
  constexpr int64_t kSlices = TeamCeiling(kLargestMachine);
  const int width = int(INT32_MAX / (kSlices * 2 * int64_t(sizeof(float)))) + 1;
  const IntShape s{width, 5, 3, 3, 1, 1};  // below 64 x 64: no fork
  const std::vector<float> kernel = RandomKernel(3, 3, 33);
  const IntSource<uint16_t> src = MakeSource<uint16_t>(s, 1, 34);
  test_hooks::Reset();
  AskForTheTeamCeilingOf(kLargestMachine);
  EXPECT_TRUE(RunAndCompare(op, s, src, kernel, {1, !TORVEL_THREADED}));
  EXPECT_EQ(test_hooks::AllocationCount(), TORVEL_THREADED ? 0 : 1);
})

// The thread count is read once per call: it grows to 64 right after the filter's read, and the
// team still comes from the first value, which sized the block.
TORVEL_PATH_TEST(FilterInt, ThreadCountReadOncePerCall, {
  ChangesLibraryState(kThreadCount | kHooks);
  const IntOp<int16_t, int16_t> op{"16s_C3R", P::vyxiFilter32f_16s_C3R, 3, 3, 6, 32767.0f, true};
  const IntShape s{64, 96, 3, 3, 1, 1, 6, 0, 0, 0};
  const std::vector<float> kernel = RandomKernel(3, 3, 35);
  const IntSource<int16_t> src = MakeSource<int16_t>(s, 3, 36);
  for (int first : {1, 2, 3}) {
    (void)vyxSetNumThreads(first);
    test_hooks::Reset();
    test_hooks::ChangeThreadCountAfterReads(1, 64);
    EXPECT_TRUE(RunAndCompare(op, s, src, kernel, {first, true}));
    EXPECT_EQ(test_hooks::AllocationCount(), 1);
  }
})

// Calls from several threads at once, each forking its own team: every call uses its own block
// and writes its own rows.
template <class Src, class Dst>
void ConcurrentCalls(const IntOp<Src, Dst>& op) {
  ChangesLibraryState(kThreadCount);
  (void)vyxSetNumThreads(2);
  std::vector<std::thread> callers;
  std::vector<int> ok(4, 0);
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&, c] {
      const IntShape s{64 + c, 66, 3 + c, 2, 1, 1, 4 * c, 0, 0, 0};
      const std::vector<float> kernel = RandomKernel(3 + c, 2, 40 + c);
      const IntSource<Src> src = MakeSource<Src>(s, op.channels, 50 + c);
      ok[c] = bool(RunAndCompare(op, s, src, kernel, {2, true}));
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1)) << op.name;
}

// Calls from inside another team's region: the library's region nests (a team of one where the
// runtime runs nested regions serialized), and a 64-row region gives the same pixels as one band
// or as two bands of 32 rows, whose pairs fall alike.
template <class Src, class Dst>
void NestedCalls(const IntOp<Src, Dst>& op) {
  ChangesLibraryState(kThreadCount);
#if defined(_OPENMP)
  (void)vyxSetNumThreads(2);
  std::vector<int> nested(2, 0);
#pragma omp parallel num_threads(2)
  {
    const int c = omp_get_thread_num();
    const IntShape s{64, 64, 3, 3, 1, 1};
    const std::vector<float> kernel = RandomKernel(3, 3, 60 + c);
    const IntSource<Src> src = MakeSource<Src>(s, op.channels, 70 + c);
    nested[c] = bool(RunAndCompare(op, s, src, kernel, {2, true}));
  }
  EXPECT_EQ(nested, std::vector<int>(2, 1)) << op.name;
#else
  (void)op;
#endif
}

TORVEL_PATH_TEST(FilterInt, ConcurrentAndNestedCalls, {
  const IntOp<uint8_t, uint8_t> op{"8u_AC4R", P::vyxiFilter32f_8u_AC4R, 4, 3, 4, 0.0f, true};
  ConcurrentCalls(op);
  NestedCalls(op);
})

// The other pixel types never form bands: a region of 64 x 64 on four threads is one band (the
// 8u16s plain loop's odd destination step would show a band start), the 8u16s operations ask for
// their one block on every call (their fast path declining or not), the others for none; without
// the block the 8u16s plain loop fills the region.
template <class Src, class Dst>
void UnbandedCases(const IntOp<Src, Dst>& op) {
  ChangesLibraryState(kThreadCount | kHooks);
  for (int kw : {2, 3})
    for (bool fail : {false, true}) {
      const IntShape s{64, 64, kw, 3, 1, 1, 2, 1, 0, 0};
      const std::vector<float> kernel = RandomKernel(kw, 3, 80 + kw);
      const IntSource<Src> src = MakeSource<Src>(s, op.channels, 90 + kw);
      (void)vyxSetNumThreads(4);
      test_hooks::Reset();
      if (fail) test_hooks::FailAllocation(1);
      EXPECT_TRUE(RunAndCompare(op, s, src, kernel, {1, !fail}));
      EXPECT_EQ(test_hooks::AllocationCount(), op.minWidth > 0 ? 1 : 0) << op.name;
    }
}

TORVEL_PATH_TEST(FilterInt, OtherTypesRunInTheCallingThread,
                 { TORVEL_FOR_EACH_OTHER_OP(P, [](const auto& op) { UnbandedCases(op); }); })

// ---- The three paths alike --------------------------------------------------------------------

template <class Src, class Dst>
std::vector<uint8_t> FilterOnce(typename IntOp<Src, Dst>::Fn filter, int channels, int kw,
                                int width, uint32_t seed) {
  const IntShape s{width, 7, kw, 3, 1, 2, 2, 0, 3, 0};
  const std::vector<float> kernel = RandomKernel(kw, 3, seed);
  const IntSource<Src> src = MakeSource<Src>(s, channels, seed + 1);
  std::vector<uint8_t> dst(size_t(width) * channels * sizeof(Dst) * 7, 0x3C);
  EXPECT_EQ(filter(src.pSrc, src.step, reinterpret_cast<Dst*>(dst.data()),
                   width * channels * int(sizeof(Dst)), {width, 7}, kernel.data(), {kw, 3}, {1, 2}),
            vyxStsNoErr);
  return dst;
}

template <class Src, class Dst>
void AddRuns(std::vector<std::vector<uint8_t>>& runs, const IntOp<Src, Dst>& op) {
  uint32_t seed = 0;
  for (int kw : {2, 5, 9})
    for (int width : {op.minWidth - 1, op.minWidth + 7})
      runs.push_back(
          FilterOnce<Src, Dst>(op.filter, op.channels, kw, std::max(width, 3), 1200 + seed++));
}

// Every operation on every path this processor runs, on the same pixels: the same bits.
TEST(FilterIntPaths, SameBitsOnEveryPath) {
  std::vector<std::vector<uint8_t>> runs[3];
  const auto add = [&](int path) { return [&, path](const auto& op) { AddRuns(runs[path], op); }; };
  if (PathRunsHere(1)) {
    TORVEL_FOR_EACH_INT_OP(torvel::m7, add(0));
    TORVEL_FOR_EACH_OTHER_OP(torvel::m7, add(0));
  }
  if (PathRunsHere(2)) {
    TORVEL_FOR_EACH_INT_OP(torvel::u8, add(1));
    TORVEL_FOR_EACH_OTHER_OP(torvel::u8, add(1));
  }
  if (PathRunsHere(3)) {
    TORVEL_FOR_EACH_INT_OP(torvel::y8, add(2));
    TORVEL_FOR_EACH_OTHER_OP(torvel::y8, add(2));
  }
  int compared = 0;
  for (int path = 1; path < 3; ++path)
    if (!runs[path].empty() && !runs[0].empty()) {
      ++compared;
      ASSERT_EQ(runs[path].size(), runs[0].size());
      for (size_t i = 0; i < runs[0].size(); ++i)
        EXPECT_EQ(runs[path][i], runs[0][i]) << PathName(path + 1) << " run " << i;
    }
  if (compared == 0) GTEST_SKIP() << "fewer than two paths run here";
}

}  // namespace
}  // namespace torvel::test
