// Integer-pixel row filters (8u, 16s, 16u in C1R, C3R, C4R, AC4R) and their hand-written kernels:
// every band bit for bit against the model of its route (the kernel's heads, eight-element steps
// and tails with the build's summation order and the caller's rounding mode; the plain loop's
// reference order with ties to even) over kernel lengths, widths, window alignments, anchors and
// steps; the kernels called directly (declines, the tap buffer, heads 0 to 7, bands of no rows);
// the four-channel summation orders of each build; saturation of sums beyond 2^31, 2^63 and
// infinity and of NaN; rounding modes; the checks; the kernel gate; row bands and thread counts;
// the builds alike where they should be.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/test_hooks.h"
#include "filter/filter_int_util.h"
#include "support/bits.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_row_int.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// ---- Models
// --------------------------------------------------------------------------------------

// The MXCSR rounding field.
enum class Mode { kNearest = 0, kDown = 1, kUp = 2, kZero = 3 };

Mode CurrentMode() { return Mode((_mm_getcsr() >> 13) & 3); }

double RoundBy(double x, Mode m) {
  switch (m) {
    case Mode::kDown:
      return std::floor(x);
    case Mode::kUp:
      return std::ceil(x);
    case Mode::kZero:
      return std::trunc(x);
    default: {
      const double f = std::floor(x), d = x - f;
      if (d > 0.5) return f + 1;
      if (d < 0.5) return f;
      return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
    }
  }
}

// A kernel's conversion: rounded in the caller's mode and saturated; NaN gives 0, or -32768 for
// 16s.
template <class T>
T KernelConvert(float s, Mode m) {
  constexpr double lo = double(std::numeric_limits<T>::min());
  constexpr double hi = double(std::numeric_limits<T>::max());
  if (std::isnan(s)) return std::numeric_limits<T>::min();
  const double r = RoundBy(double(s), m);
  return T(r <= lo ? lo : r >= hi ? hi : r);
}

// A row filter as data: front end, band worker's kernel, channels and channels written, the bound
// on the sum of |taps| (0: none), and whether it forms row bands on threads.
template <class T>
struct RowOp {
  using Fn = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);
  using Kernel = int (*)(const T*, int, T*, int, int, int, const float*, int, float*);
  const char* name;
  Fn filter;
  Kernel kernel;
  int channels, stored;
  float sumLimit;
  bool banded;
  bool AC4() const { return channels == 4 && stored == 3; }
};

#define TORVEL_ROW_OP(P, T, name, ch, stored, limit, banded)                                 \
  RowOp<T> {                                                                                 \
#name, P::vyxiFilterRow32f_##name, P::owniFilterRow32f_##name, ch, stored, limit, banded \
  }

#define TORVEL_FOR_EACH_ROW_OP(P, f)                             \
  f(TORVEL_ROW_OP(P, uint8_t, 8u_C1R, 1, 1, 0.0f, true));        \
  f(TORVEL_ROW_OP(P, uint8_t, 8u_C3R, 3, 3, 0.0f, true));        \
  f(TORVEL_ROW_OP(P, uint8_t, 8u_C4R, 4, 4, 0.0f, true));        \
  f(TORVEL_ROW_OP(P, uint8_t, 8u_AC4R, 4, 3, 0.0f, true));       \
  f(TORVEL_ROW_OP(P, int16_t, 16s_C1R, 1, 1, 32767.0f, true));   \
  f(TORVEL_ROW_OP(P, int16_t, 16s_C3R, 3, 3, 32767.0f, false));  \
  f(TORVEL_ROW_OP(P, int16_t, 16s_C4R, 4, 4, 32767.0f, true));   \
  f(TORVEL_ROW_OP(P, int16_t, 16s_AC4R, 4, 3, 32767.0f, false)); \
  f(TORVEL_ROW_OP(P, uint16_t, 16u_C1R, 1, 1, 65535.0f, true));  \
  f(TORVEL_ROW_OP(P, uint16_t, 16u_C3R, 3, 3, 65535.0f, false)); \
  f(TORVEL_ROW_OP(P, uint16_t, 16u_C4R, 4, 4, 65535.0f, true));  \
  f(TORVEL_ROW_OP(P, uint16_t, 16u_AC4R, 4, 3, 65535.0f, false))

// The order in which a kernel element adds the products of the last three taps (0, 1, 2 relative
// to K - 3): position -1 is a single-element step, 0 to 7 the place in an eight-element step.
// 8u four-channel, elements 4 to 7: SSE3 K - 3, K - 1, K - 2 for K mod 4 = 3; SSSE3 and SSE4.1
// K - 1, K - 3, K - 2 for K mod 4 = 3 from K = 7. 16-bit four-channel, K = 3, elements 0 to 3:
// 2, 0, 1.
template <class T>
std::vector<int> LastThreeOrder(int channels, int K, int level, int pos) {
  if (channels == 4 && pos >= 0) {
    if constexpr (sizeof(T) == 1) {
      if (pos >= 4 && K % 4 == 3 && level == 1) return {0, 2, 1};
      if (pos >= 4 && K % 4 == 3 && K >= 7 && level >= 2) return {2, 0, 1};
    } else {
      if (pos < 4 && K == 3) return {2, 0, 1};
    }
  }
  return {0, 1, 2};
}

// One band of a row filter: the 2D model's band with a kernel of one row and the anchor (ax, 0).
template <class T>
IntBand<T> RowBand1(const void* pSrc, int64_t srcStep, int width, int height, int channels,
                    const std::vector<float>& k, int ax) {
  return {static_cast<const uint8_t*>(pSrc),
          srcStep,
          width,
          height,
          channels,
          k.data(),
          int(k.size()),
          1,
          ax,
          0};
}

// The float sum of element e of a row that starts (window start) at `row`, in the kernel's
// order for step position pos.
template <class T>
float KernelSum(const IntBand<T>& b, const uint8_t* row, int64_t e, int level, int pos,
                bool exceptions = true) {
  const auto product = [&](int i) {
    const T s = LoadAt<T>(row + (e + int64_t(i) * b.channels) * int64_t(sizeof(T)));
    if constexpr (std::is_same_v<T, int16_t>)
      return float(int32_t(s) * 65536) * (b.kernel[b.kw - 1 - i] * (1.0f / 65536.0f));
    return float(s) * b.kernel[b.kw - 1 - i];
  };
  float sum = 0.0f;
  for (int i = 0; i < b.kw - 3; ++i) sum = sum + product(i);
  const std::vector<int> order =
      exceptions ? LastThreeOrder<T>(b.channels, b.kw, level, pos) : std::vector<int>{0, 1, 2};
  for (int j : order) sum = sum + product(b.kw - 3 + j);
  return sum;
}

// The window start of row y, and its head: 8u up to the next 8-byte boundary; 16-bit none at 0,
// else 4 - a / 2 elements for an address a mod 8 (odd a only in four channels). -1: declines.
template <class T>
int64_t HeadOf(const uint8_t* row, int channels) {
  const int a = int(reinterpret_cast<uintptr_t>(row) & 7);
  if constexpr (sizeof(T) == 1) return (8 - a) & 7;
  if (channels != 4 && (a & 1)) return -1;
  return a == 0 ? 0 : 4 - a / 2;
}

// The kernel's pixels of a band into dst (rows dstStep bytes apart); false when it declines.
template <class T>
bool ExpectKernel(const IntBand<T>& b, bool ac4, int level, Mode mode, uint8_t* dst,
                  int64_t dstStep, bool exceptions = true) {
  const int64_t n = int64_t(b.channels) * b.width;
  const auto rowOf = [&](int y) {
    return b.pSrc + y * b.srcStep + (int64_t(b.ax) - b.kw + 1) * b.channels * int64_t(sizeof(T));
  };
  for (int y = 0; y < b.height; ++y)
    if (HeadOf<T>(rowOf(y), b.channels) < 0) return false;
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* row = rowOf(y);
    const int64_t h = HeadOf<T>(row, b.channels), body = (n - h) / 8 * 8;
    for (int64_t e = 0; e < n; ++e) {
      if (ac4 && e % 4 == 3) continue;
      const int pos = e >= h && e < h + body ? int((e - h) % 8) : -1;
      const T d = KernelConvert<T>(KernelSum(b, row, e, level, pos, exceptions), mode);
      std::memcpy(dst + y * dstStep + e * int64_t(sizeof(T)), &d, sizeof d);
    }
  }
  return true;
}

// The plain loop's pixels of a band (rows dstStep bytes apart).
template <class T>
void ExpectPlain(const IntBand<T>& b, bool ac4, uint8_t* dst, int64_t dstStep) {
  for (int y = 0; y < b.height; ++y)
    for (int64_t v = 0; v < b.Len(); ++v) {
      if (ac4 && v % 4 == 3) continue;
      const T d = RoundRule<T>(PlainSum(b, y, v));
      std::memcpy(dst + y * dstStep + v * int64_t(sizeof(T)), &d, sizeof d);
    }
}

// The band worker's gate, the 2D fast path's with 16 pixels as the narrowest band: 3 taps or
// more, the sum of |taps| within the bound (a NaN sum passes), and a slice.
template <class T>
bool TakesKernel(const RowOp<T>& op, int width, const std::vector<float>& k, bool slice) {
  const IntOp<T, T> gate{op.name, nullptr, op.channels, op.stored, 16, op.sumLimit, op.banded};
  return TakesFastPath(gate, width, k, int(k.size()), slice);
}

struct RowRun {
  int threads = 1;
  bool slices = true;
};

// Filters through the front end and compares the destination storage with the route models.
template <class T>
::testing::AssertionResult RunRow(const RowOp<T>& op, int level, const IntShape& s,
                                  const IntSource<T>& src, const std::vector<float>& k,
                                  const RowRun& o = {}) {
  const int64_t pixel = int64_t(op.channels) * int64_t(sizeof(T));
  const int64_t dstStep = s.width * pixel + s.dstPad;
  ByteImage dst(s.width * pixel, s.height, dstStep, s.dstOffset);
  ByteImage expected(dst);
  const StatusCode st = op.filter(src.pSrc, src.step, dst.As<T>(), int(dstStep),
                                  {s.width, s.height}, k.data(), int(k.size()), s.ax);
  if (st != vyxStsNoErr) return ::testing::AssertionFailure() << op.name << ": status " << st;
  const bool kernel = TakesKernel(op, s.width, k, o.slices);
  const Mode mode = CurrentMode();
  int planned = 0;
  for (const RowBand& rb : RowBands(s.width, s.height, o.threads, ThreadedLibrary() && op.banded)) {
    if (rb.rows == 0) continue;
    const IntBand<T> b =
        RowBand1<T>(reinterpret_cast<const uint8_t*>(src.pSrc) + int64_t(rb.first) * src.step,
                    src.step, s.width, rb.rows, op.channels, k, s.ax);
    if (kernel && ExpectKernel(b, op.AC4(), level, mode, expected.Row(rb.first), dstStep)) {
      ++planned;
      continue;
    }
    ExpectPlain(b, op.AC4(), expected.Row(rb.first), dstStep);
  }
  ::testing::AssertionResult same = SameStorage(dst, expected);
  if (!same)
    same << "\n"
         << op.name << " " << s.width << "x" << s.height << " K " << k.size() << " anchor " << s.ax
         << (planned ? " kernel" : " plain loop") << " src step " << src.step << " dst step "
         << dstStep << " src offset " << s.srcOffset << " threads " << o.threads;
  return same;
}

template <class T>
IntShape RowShape(int width, int height, int K, int ax, int srcPad = 0, int dstPad = 0,
                  int srcOffset = 0, int dstOffset = 0) {
  return IntShape{width, height, K, 1, ax, 0, srcPad, dstPad, srcOffset, dstOffset};
}

// ---- Routes -------------------------------------------------------------------------------------

// Kernel lengths 1 to 8 and longer ones, widths around 16 and with every tail, 1 to 3 rows, window
// starts at every address mod 8 (the offset and the anchor move together), padded and odd steps.
template <class T>
void SweepRoutes(const RowOp<T>& op, int level, const std::vector<int>& lengths) {
  int n = 0, kernel = 0, cases = 0;
  for (int K : lengths)
    for (int width : {1, 7, 15, 16, 17, 19, 22, 23, 40}) {
      const int c = n++;
      const IntShape s = RowShape<T>(width, 1 + c % 3, K, (c * 7) % (K + 4) - 2, (c % 3) * 3,
                                     (c % 4) * 2, c % 8, (c * 3) % 16);
      const std::vector<float> k = RandomKernel(K, 1, 100 + c);
      const IntSource<T> src = MakeSource<T>(s, op.channels, 200 + c);
      kernel += TakesKernel(op, width, k, true);
      ++cases;
      ASSERT_TRUE(RunRow(op, level, s, src, k));
    }
  EXPECT_GT(kernel, 0) << op.name;
  EXPECT_LT(kernel, cases) << op.name;
}

TORVEL_PATH_TEST(FilterRowInt, RoutesMatchTheirModels, {
  TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) {
    SweepRoutes(op, kLevel, {1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 31});
  });
})

// Window starts at every address mod 8 (source offsets 0 to 7), odd steps moving it from row to
// row, heads of 0 to 7 elements and every tail length.
template <class T>
void AlignmentCases(const RowOp<T>& op, int level) {
  int n = 0;
  for (int K : {3, 4, 7})
    for (int offset = 0; offset < 8; ++offset)
      for (int width : {16, 18, 21}) {
        const IntShape s = RowShape<T>(width, 4, K, K - 1, offset % 2 ? 1 : 0, 0, offset, 5);
        const std::vector<float> k = RandomKernel(K, 1, 300 + n);
        const IntSource<T> src = MakeSource<T>(s, op.channels, 400 + n++);
        ASSERT_TRUE(RunRow(op, level, s, src, k));
      }
}

TORVEL_PATH_TEST(FilterRowInt, EveryWindowAlignmentHeadAndTail, {
  TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { AlignmentCases(op, kLevel); });
})

// ---- The kernels called directly ----------------------------------------------------------------

// Lengths 1 and 2 decline before touching the destination or the tap buffer; from 3 the buffer
// holds the taps reversed and broadcast (16s scaled by 2^-16) and a band of no rows writes no
// pixel; the 16-bit C1R and C3R kernels decline at the first row whose window starts at an odd
// address, after the rows before it.
template <class T>
void KernelCallCases(const RowOp<T>& op) {
  alignas(16) float taps[4 * 10];
  const float k[9] = {0.5f, -1.25f, 2.0f, 0.75f, 3.0f, -0.5f, 1.0f, 0.25f, -2.0f};
  const int64_t rowBytes = 20 * int64_t(op.channels) * int64_t(sizeof(T));
  ByteImage src(rowBytes + 16 * op.channels * int64_t(sizeof(T)), 3, 512, 8);
  ByteImage dst(rowBytes, 3, rowBytes + 7, 8);
  const ByteImage dstBefore(dst);
  for (int K : {1, 2}) {
    std::fill(std::begin(taps), std::end(taps), -7.0f);
    EXPECT_EQ(op.kernel(src.As<T>(), 512, dst.As<T>(), int(dst.Step()), 20, 3, k + K - 1, K, taps),
              0)
        << op.name << " K " << K;
    EXPECT_TRUE(SameStorage(dst, dstBefore)) << op.name;
    EXPECT_TRUE(std::all_of(std::begin(taps), std::end(taps), [](float t) { return t == -7.0f; }));
  }
  for (int K : {3, 9}) {
    std::fill(std::begin(taps), std::end(taps), -7.0f);
    EXPECT_EQ(op.kernel(src.As<T>(), 512, dst.As<T>(), int(dst.Step()), 20, 0, k + K - 1, K, taps),
              1)
        << op.name;
    EXPECT_TRUE(SameStorage(dst, dstBefore)) << op.name << ": no rows, no pixel";
    const float scale = std::is_same_v<T, int16_t> ? 1.0f / 65536.0f : 1.0f;
    for (int i = 0; i < K; ++i)
      for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(taps[4 * i + lane], k[K - 1 - i] * scale) << op.name << " tap " << i;
    EXPECT_EQ(taps[4 * K], -7.0f) << op.name << ": nothing past the taps";
  }
  if constexpr (sizeof(T) == 2) {
    // Row 0 even, row 1 odd (step 513): C1R and C3R decline having written row 0; the
    // four-channel kernels filter every row.
    const int declines = op.channels == 4 ? 1 : 0;
    EXPECT_EQ(op.kernel(src.As<T>(), 513, dst.As<T>(), int(dst.Step()), 20, 3, k + 2, 3, taps),
              declines)
        << op.name;
    EXPECT_FALSE(SameStorage(dst, dstBefore)) << op.name << ": row 0 written";
    EXPECT_EQ(op.kernel(reinterpret_cast<const T*>(src.First() + 1), 512, dst.As<T>(),
                        int(dst.Step()), 20, 3, k + 2, 3, taps),
              declines)
        << op.name;
  }
}

TORVEL_PATH_TEST(FilterRowInt, KernelDeclinesTapBufferAndEmptyBands,
                 { TORVEL_FOR_EACH_ROW_OP(P, [](const auto& op) { KernelCallCases(op); }); })

// Called directly at window starts 0 to 7 past an 8-byte boundary, widths 16 to 24 and lengths 3
// to 9: each row against the kernel model, the destination at odd offsets.
template <class T>
void KernelHeadCases(const RowOp<T>& op, int level) {
  alignas(16) float taps[4 * 9];
  int n = 0;
  for (int K = 3; K <= 9; ++K)
    for (int offset = 0; offset < 8; ++offset) {
      const int width = 16 + (n % 9), height = 2;
      const bool odd = sizeof(T) == 2 && offset % 2 == 1;
      if (odd && op.channels != 4) continue;
      const IntShape s = RowShape<T>(width, height, K, K - 1, 0, 3, offset, n % 5);
      const std::vector<float> k = RandomKernel(K, 1, 500 + n);
      const IntSource<T> src = MakeSource<T>(s, op.channels, 600 + n++);
      const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(T));
      ByteImage dst(rowBytes, height, rowBytes + 3, s.dstOffset);
      ByteImage expected(dst);
      ASSERT_EQ(op.kernel(src.pSrc, src.step, dst.As<T>(), int(dst.Step()), width, height,
                          k.data() + K - 1, K, taps),
                1);
      const IntBand<T> b = RowBand1<T>(src.pSrc, src.step, width, height, op.channels, k, K - 1);
      ASSERT_TRUE(ExpectKernel(b, op.AC4(), level, Mode::kNearest, expected.First(), dst.Step()));
      ASSERT_TRUE(SameStorage(dst, expected)) << op.name << " K " << K << " offset " << offset;
    }
}

TORVEL_PATH_TEST(FilterRowInt, KernelHeadsZeroToSeven, {
  TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { KernelHeadCases(op, kLevel); });
})

// ---- Summation orders of the four-channel kernels ---------------------------------------------

// Constant samples and taps whose products of the last three taps are x, y and -x (or -x, x, y,
// or x, -x, y) with x so large that y is lost beside it: each order of the three gives 0 or y,
// so the pixels show which order an element took. Window starts 0 to 7 move the step positions;
// the model must match, and the orders must differ somewhere for the builds that have them.
template <class T>
int OrderCases(const RowOp<T>& op, int level) {
  int shown = 0;
  const T sample = std::numeric_limits<T>::max();
  // Taps as products over the sample: large enough to swamp the small one, within the 16-bit gates.
  const float big = sizeof(T) == 1 ? 1e6f : std::is_same_v<T, int16_t> ? 16000.0f : 30000.0f;
  const float small = sizeof(T) == 1 ? 5.0f / float(sample) : 10.0f / float(sample);
  const float patterns[3][3] = {{big, small, -big}, {big, -big, small}, {-big, small, big}};
  for (int K : {3, 7, 11})
    for (const auto& last : patterns)
      for (int offset = 0; offset < 8; ++offset) {
        // Taps in the caller's order: k[K - 1 - i] meets element i of the window.
        std::vector<float> k(size_t(K), 0.0f);
        for (int j = 0; j < 3; ++j) k[size_t(2 - j)] = last[j];
        const IntShape s = RowShape<T>(24, 2, K, K - 1, 0, 0, offset, 0);
        const IntSource<T> src =
            MakeSource<T>(s, op.channels, 1, [&](std::mt19937&) { return sample; });
        EXPECT_TRUE(RunRow(op, level, s, src, k)) << "offset " << offset;
        // Where this build's order shows in the pixels: the model with and without it.
        const IntBand<T> b = RowBand1<T>(src.pSrc, src.step, 24, 2, op.channels, k, K - 1);
        const int64_t rowBytes = 24 * int64_t(op.channels) * int64_t(sizeof(T));
        ByteImage ordered(rowBytes, 2, rowBytes, 0), inTapOrder(ordered);
        ExpectKernel(b, op.AC4(), level, Mode::kNearest, ordered.First(), rowBytes);
        ExpectKernel(b, op.AC4(), level, Mode::kNearest, inTapOrder.First(), rowBytes, false);
        shown += !SameStorage(ordered, inTapOrder);
      }
  return shown;
}

// The four-channel kernels of every build show their order (8u SSE3 from K = 3, 8u SSSE3 and
// SSE4.1 from K = 7, 16-bit at K = 3); the others add in tap order everywhere.
TORVEL_PATH_TEST(FilterRowInt, FourChannelSummationOrderOfEachBuild, {
  TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) {
    const int shown = OrderCases(op, kLevel);
    if (op.channels == 4) {
      EXPECT_GT(shown, 0) << op.name;
    } else {
      EXPECT_EQ(shown, 0) << op.name;
    }
  });
})
// ---- Saturation, NaN and rounding
// ------------------------------------------------------------------

// Filters a constant source with the taps {tap, 0, 0} (sum tap x sample, or tap alone carrying
// NaN or infinity) on the kernel route (21 pixels at window starts 0 to 7: heads, steps and tails)
// and on the plain loop (15 pixels), and checks every stored value.
template <class T>
void ConstantCase(const RowOp<T>& op, const std::vector<float>& k, T sample, T wantKernel,
                  T wantPlain) {
  for (const int width : {21, 15})
    for (int offset = 0; offset < (width == 21 ? 8 : 1); ++offset) {
      const int K = int(k.size());
      const IntShape s = RowShape<T>(width, 2, K, K - 1, 0, 0, offset, 0);
      const IntSource<T> src =
          MakeSource<T>(s, op.channels, 1, [&](std::mt19937&) { return sample; });
      const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(T));
      ByteImage dst(rowBytes, 2, rowBytes, 0);
      ByteImage expected(dst);
      ASSERT_EQ(
          op.filter(src.pSrc, src.step, dst.As<T>(), int(rowBytes), {width, 2}, k.data(), K, K - 1),
          vyxStsNoErr);
      // The 16-bit C1R and C3R kernels leave windows at odd addresses to the plain loop.
      const bool declines = sizeof(T) == 2 && op.channels != 4 && offset % 2 == 1;
      const T want = width == 21 && !declines ? wantKernel : wantPlain;
      for (int y = 0; y < 2; ++y)
        for (int64_t v = 0; v < int64_t(width) * op.channels; ++v)
          if (!op.AC4() || v % 4 != 3)
            std::memcpy(expected.Row(y) + v * int64_t(sizeof(T)), &want, sizeof want);
      EXPECT_TRUE(SameStorage(dst, expected))
          << op.name << (width == 21 ? " kernel" : " plain loop") << " offset " << offset
          << ": taps " << k[0] << ", " << k[1] << ", " << k[2] << " over " << double(sample)
          << " should give " << double(want);
    }
}

template <class T>
void SaturationCases(const RowOp<T>& op) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    std::vector<float> k;
    T sample, kernel, plain;
  };
  std::vector<Case> cases;
  if constexpr (std::is_same_v<T, uint8_t>)
    cases = {{{1e7f, 0, 0}, 255, 255, 255},   // 2.55e9: beyond 2^31
             {{1e17f, 0, 0}, 255, 255, 255},  // 2.55e19: beyond 2^63
             {{inf, 0, 0}, 1, 255, 255},      //
             {{-1e17f, 0, 0}, 255, 0, 0},     //
             {{-inf, 0, 0}, 1, 0, 0},         //
             {{nan, 1, 1}, 9, 0, 0},          //
             {{300.0f, 0, 0}, 1, 255, 255},   //
             {{-7.2f, 0, 0}, 1, 0, 0}};       //
  if constexpr (std::is_same_v<T, uint16_t>)
    cases = {{{-20000, -20000, -10000}, 65535, 0, 0},       // near -3.28e9
             {{20000, 20000, 10000}, 65535, 65535, 65535},  // near 3.28e9
             {{nan, 1, 1}, 9, 0, 0},
             {{-1.0f, 0, 0}, 9, 0, 0},
             {{2.0f, 0, 0}, 40000, 65535, 65535}};
  if constexpr (std::is_same_v<T, int16_t>)
    cases = {{{nan, 1, 1}, 9, -32768, 0},
             {{16000, 16000, 700}, 32767, 32767, 32767},
             {{16000, 16000, 700}, -32768, -32768, -32768},
             {{-40000.0f, 0, 0}, 1, -32768, -32768}};
  for (const Case& c : cases) ConstantCase(op, c.k, c.sample, c.kernel, c.plain);
}

TORVEL_PATH_TEST(FilterRowInt, SaturationBeyondIntegerRangesInfinityAndNan,
                 { TORVEL_FOR_EACH_ROW_OP(P, [](const auto& op) { SaturationCases(op); }); })

// Ties in the default mode: to even on both routes.
template <class T>
void TieCases(const RowOp<T>& op) {
  struct Case {
    float tap;
    T sample, want;
  };
  std::vector<Case> cases;
  if constexpr (std::is_same_v<T, uint8_t>)
    cases = {{0.5f, 5, 2}, {0.5f, 7, 4}, {0.5f, 1, 0}, {254.5f, 1, 254}, {0.5f, 255, 128}};
  if constexpr (std::is_same_v<T, int16_t>)
    cases = {{0.5f, 5, 2}, {0.5f, 7, 4}, {-0.5f, 5, -2}, {-0.5f, 7, -4}, {32766.5f, 1, 32766}};
  if constexpr (std::is_same_v<T, uint16_t>)
    cases = {{0.5f, 1, 0}, {1.5f, 1, 2}, {65534.5f, 1, 65534}};
  for (const Case& c : cases) ConstantCase(op, {c.tap, 0.0f, 0.0f}, c.sample, c.want, c.want);
}

TORVEL_PATH_TEST(FilterRowInt, TiesToEvenInTheDefaultMode,
                 { TORVEL_FOR_EACH_ROW_OP(P, [](const auto& op) { TieCases(op); }); })

// The kernels round in the caller's mode, the plain loops to nearest whatever it is: 0.9 x 3 over
// 1 is 2.7, which gives 2 under round-toward-zero on the kernel route and 3 on the plain loop.
// The whole route sweep again under each directed mode, and the caller's MXCSR is left alone.
TORVEL_PATH_TEST(FilterRowInt, KernelsRoundInTheCallersMode, {
  struct ModeCase {
    uint32_t mxcsr;
    int kernel27, kernelMinus27;
  };
  for (const ModeCase& m : {ModeCase{0x7F80u, 2, -2}, ModeCase{0x3F80u, 2, -3},
                            ModeCase{0x5F80u, 3, -2}, ModeCase{0x1F80u, 3, -3}}) {
    const ScopedMxcsr scoped(m.mxcsr);
    const std::vector<float> k = {0.9f, 0.9f, 0.9f};
    ConstantCase(TORVEL_ROW_OP(P, uint8_t, 8u_C1R, 1, 1, 0.0f, true), k, uint8_t(1),
                 uint8_t(m.kernel27), uint8_t(3));
    ConstantCase(TORVEL_ROW_OP(P, uint8_t, 8u_AC4R, 4, 3, 0.0f, true), k, uint8_t(1),
                 uint8_t(m.kernel27), uint8_t(3));
    ConstantCase(TORVEL_ROW_OP(P, int16_t, 16s_C3R, 3, 3, 32767.0f, false), k, int16_t(-1),
                 int16_t(m.kernelMinus27), int16_t(-3));
    ConstantCase(TORVEL_ROW_OP(P, int16_t, 16s_C4R, 4, 4, 32767.0f, true), k, int16_t(1),
                 int16_t(m.kernel27), int16_t(3));
    ConstantCase(TORVEL_ROW_OP(P, uint16_t, 16u_C1R, 1, 1, 65535.0f, true), k, uint16_t(1),
                 uint16_t(m.kernel27), uint16_t(3));
    ConstantCase(TORVEL_ROW_OP(P, uint16_t, 16u_AC4R, 4, 3, 65535.0f, false), k, uint16_t(1),
                 uint16_t(m.kernel27), uint16_t(3));
    TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { SweepRoutes(op, kLevel, {3, 4, 7, 9}); });
    EXPECT_EQ(_mm_getcsr() & 0xFFC0u, m.mxcsr & 0xFFC0u) << "the caller's MXCSR is as it was";
  }
})

// ---- Checks
// ----------------------------------------------------------------------------------------

template <class T>
void CheckCases(const RowOp<T>& op) {
  const int P = op.channels * int(sizeof(T));
  std::vector<uint8_t> src(4096, 7);
  ByteImage dst(4 * int64_t(P), 4, 4 * int64_t(P), 0);
  const ByteImage untouched(dst);
  const float k[5] = {1, 2, 3, 4, 5};
  const int leastSrc = (4 + 5 - 1) * P, leastDst = 4 * P;
  struct Case {
    bool nullSrc, nullDst, nullKernel;
    int width, height, K, srcStep, dstStep;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, false, 0, 4, 5, 0, 0, vyxStsNullPtrErr},  // pointers before sizes
      {false, true, false, 4, 4, 5, leastSrc, leastDst, vyxStsNullPtrErr},
      {false, false, true, 0, 4, 5, leastSrc, leastDst, vyxStsNullPtrErr},
      {false, false, false, 0, 4, 5, 0, 0, vyxStsSizeErr},  // sizes before steps
      {false, false, false, 4, 0, 5, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, -3, 5, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, 0, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, -1, leastSrc, leastDst, vyxStsSizeErr},
      {false, false, false, 4, 4, 5, leastSrc - 1, leastDst, vyxStsStepErr},
      {false, false, false, 4, 4, 5, leastSrc, leastDst - 1, vyxStsStepErr},
      {false, false, false, 4, 4, 5, -leastSrc, leastDst, vyxStsStepErr},
      {false, false, false, 4, 4, 5, leastSrc, -leastDst, vyxStsStepErr},
      // No least source step fits in 32 bits: refused, not wrapped into an accepted one.
      {false, false, false, INT_MAX / P, 1, 2, INT_MAX, INT_MAX, vyxStsStepErr},
      {false, false, false, 4, 1, INT_MAX - 2, INT_MAX, INT_MAX, vyxStsStepErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op.filter(c.nullSrc ? nullptr : reinterpret_cast<const T*>(src.data() + 64),
                        c.srcStep, c.nullDst ? nullptr : dst.As<T>(), c.dstStep,
                        {c.width, c.height}, c.nullKernel ? nullptr : k, c.K, 2),
              c.status)
        << op.name << " " << c.width << "x" << c.height << " K " << c.K << " steps " << c.srcStep
        << ", " << c.dstStep;
    EXPECT_TRUE(SameStorage(dst, untouched)) << op.name;
  }
  // The least steps pass (the anchor inside the kernel keeps the source at its least step), and
  // so does any anchor.
  for (int ax : {-9, 0, 4, 30}) {
    const IntShape s = RowShape<T>(4, 4, 5, ax);
    const IntSource<T> img = MakeSource<T>(s, op.channels, 3);
    if (ax >= 0 && ax <= 4) {
      EXPECT_EQ(img.step, leastSrc);
    }
    EXPECT_TRUE(RunRow(op, 1, s, img, std::vector<float>(k, k + 5))) << "anchor " << ax;
  }
}

TORVEL_PATH_TEST(FilterRowInt, ChecksInOrderAndWriteNothing,
                 { TORVEL_FOR_EACH_ROW_OP(P, [](const auto& op) { CheckCases(op); }); })

// ---- The gate and the routes
// ------------------------------------------------------------------------

// Which route a call took, told apart under round-toward-zero, where the two routes round their
// fractional sums differently: 'K' the kernel, 'L' the plain loop, '?' neither.
template <class T>
char RouteTaken(const RowOp<T>& op, int level, int width, const std::vector<float>& k,
                bool failBlock = false) {
  const ScopedMxcsr scoped(0x7F80u);
  const int K = int(k.size());
  const IntShape s = RowShape<T>(width, 3, K, K / 2, 2, 0, 0, 0);
  // Samples 0 and 1: sums with fractions, and a large tap that saturates only where it meets a 1.
  const IntSource<T> src = MakeSource<T>(
      s, op.channels, 17, [](std::mt19937& rng) { return RandomPixel<T>(rng, 0, 1); });
  const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(T));
  ByteImage dst(rowBytes, 3, rowBytes, 0);
  ByteImage kernel(dst), plain(dst);
  test_hooks::Reset();
  if (failBlock) test_hooks::FailAllocation(1);
  EXPECT_EQ(
      op.filter(src.pSrc, src.step, dst.As<T>(), int(rowBytes), {width, 3}, k.data(), K, s.ax),
      vyxStsNoErr);
  test_hooks::Reset();
  const IntBand<T> b = RowBand1<T>(src.pSrc, src.step, width, 3, op.channels, k, s.ax);
  const bool canKernel =
      K >= 3 && ExpectKernel(b, op.AC4(), level, Mode::kZero, kernel.First(), rowBytes);
  ExpectPlain(b, op.AC4(), plain.First(), rowBytes);
  EXPECT_FALSE(SameStorage(kernel, plain)) << op.name << ": the routes must differ here";
  if (canKernel && SameStorage(dst, kernel)) return 'K';
  if (SameStorage(dst, plain)) return 'L';
  return '?';
}

// Kernels of 3 taps and 16 pixels take the kernel; 1 or 2 taps, 15 pixels, a missing buffer take
// the plain loop; a 16s tap sum of 32767.0 passes and 32767.5 does not, a 16u sum of 65535.0
// passes and 65535.5 does not; 8u has no bound. (A NaN sum passes: the 16s NaN case of the
// saturation test shows the kernel's -32768.)
template <class T>
void GateCases(const RowOp<T>& op, int level) {
  const std::vector<float> k3 = {0.3f, 0.45f, 0.35f};
  EXPECT_EQ(RouteTaken(op, level, 16, k3), 'K') << op.name;
  EXPECT_EQ(RouteTaken(op, level, 15, k3), 'L') << op.name;
  EXPECT_EQ(RouteTaken(op, level, 16, {0.3f, 0.45f}), 'L') << op.name;
  EXPECT_EQ(RouteTaken(op, level, 16, {0.35f}), 'L') << op.name;
  EXPECT_EQ(RouteTaken(op, level, 40, k3, true), 'L') << op.name << ": no tap buffer";
  const float bound = op.sumLimit > 0.0f ? op.sumLimit : 32767.0f;
  // |taps| adding up, from the first, to the bound and to half a unit above it; the large tap
  // meets samples too, so use small ones.
  EXPECT_EQ(RouteTaken(op, level, 20, {0.25f, -(bound - 0.75f), 0.5f}), 'K')
      << op.name << ": the bound passes";
  EXPECT_EQ(RouteTaken(op, level, 20, {0.25f, -(bound - 0.25f), 0.5f}),
            op.sumLimit > 0.0f ? 'L' : 'K')
      << op.name;
}

TORVEL_PATH_TEST(FilterRowInt, KernelGateAndDeclines,
                 { TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { GateCases(op, kLevel); }); })

// AC4R: the source's fourth channel changes no output, the destination's keeps its value (the
// canaries of every run compare whole storage).
template <class T>
void FourthChannelCases(const RowOp<T>& op) {
  if (!op.AC4()) return;
  for (const int width : {15, 16, 29})
    for (int offset = 0; offset < 8; offset += 3) {
      const IntShape s = RowShape<T>(width, 2, 5, 2, 4, 0, offset, 0);
      IntSource<T> src = MakeSource<T>(s, 4, 21);
      const std::vector<float> k = RandomKernel(5, 1, 22);
      const int64_t rowBytes = int64_t(width) * 4 * int64_t(sizeof(T));
      ByteImage first(rowBytes, 2, rowBytes, 0), second(first);
      ASSERT_EQ(
          op.filter(src.pSrc, src.step, first.As<T>(), int(rowBytes), {width, 2}, k.data(), 5, 2),
          vyxStsNoErr);
      for (int y = 0; y < 2; ++y) {
        // Rows may start at odd addresses: each alpha sample moves through memcpy.
        uint8_t* row =
            const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(src.pSrc)) + y * src.step;
        for (int64_t px = 2 - 5 + 1; px <= width - 1 + 2; ++px) {  // the windows' columns
          uint8_t* alpha = row + (4 * px + 3) * int64_t(sizeof(T));
          T v;
          std::memcpy(&v, alpha, sizeof(T));
          v = T(v ^ T(0x5A5A));
          std::memcpy(alpha, &v, sizeof(T));
        }
      }
      ASSERT_EQ(
          op.filter(src.pSrc, src.step, second.As<T>(), int(rowBytes), {width, 2}, k.data(), 5, 2),
          vyxStsNoErr);
      EXPECT_TRUE(SameStorage(first, second)) << op.name << " width " << width;
    }
}

TORVEL_PATH_TEST(FilterRowInt, AC4RFourthChannelNeitherReadNorWritten,
                 { TORVEL_FOR_EACH_ROW_OP(P, [](const auto& op) { FourthChannelCases(op); }); })

// ---- Bands and threads
// ----------------------------------------------------------------------------

// Bands of the team (64 -> 32 + 32, 65 -> 32 + 33, 63 -> one band, more threads than rows) against
// the model, one allocation a call; every thread count gives the same bits, odd steps included (an
// odd 16-bit step sends the C1R and C3R bands to the plain loop, which reads the same bytes).
template <class T>
void BandCases(const RowOp<T>& op, int level) {
  ChangesLibraryState(kThreadCount);
  struct Case {
    int width, height, srcPad;
  };
  for (const Case& c : {Case{64, 64, 0}, Case{64, 65, 1}, Case{63, 100, 0}, Case{100, 63, 3}}) {
    const IntShape s = RowShape<T>(c.width, c.height, 5, 2, c.srcPad, 0, 0, 0);
    const std::vector<float> k = RandomKernel(5, 1, 31 + c.width);
    const IntSource<T> src = MakeSource<T>(s, op.channels, 32 + c.height);
    const int64_t rowBytes = int64_t(c.width) * op.channels * int64_t(sizeof(T));
    const ByteImage blank(rowBytes, c.height, rowBytes, 0);
    std::vector<ByteImage> results;
    // More threads than rows once: a team of 80 is slow to fork under emulation.
    const std::vector<int> counts =
        c.height == 64 ? std::vector<int>{1, 2, 3, 4, 80} : std::vector<int>{1, 2, 3, 4};
    for (int threads : counts) {
      (void)vyxSetNumThreads(threads);
      test_hooks::Reset();
      EXPECT_TRUE(RunRow(op, level, s, src, k, {threads, true})) << threads << " threads";
      EXPECT_EQ(test_hooks::AllocationCount(), 1) << "one tap buffer a call, for every thread";
      test_hooks::Reset();
      results.push_back(blank);  // copies compare byte for byte
      ASSERT_EQ(op.filter(src.pSrc, src.step, results.back().template As<T>(), int(rowBytes),
                          {c.width, c.height}, k.data(), 5, 2),
                vyxStsNoErr);
      EXPECT_TRUE(SameStorage(results.back(), results.front())) << op.name << " " << threads;
    }
  }
}

TORVEL_PATH_TEST(FilterRowInt, BandsAndThreadCounts,
                 { TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { BandCases(op, kLevel); }); })

// Without a tap buffer every band on every thread runs the plain loop, and the call succeeds.
template <class T>
void NoBufferCases(const RowOp<T>& op, int level) {
  ChangesLibraryState(kThreadCount);
  for (int threads : {1, 3}) {
    const IntShape s = RowShape<T>(70, 66, 4, 1, 2, 0, 0, 0);
    const std::vector<float> k = RandomKernel(4, 1, 41);
    const IntSource<T> src = MakeSource<T>(s, op.channels, 42);
    (void)vyxSetNumThreads(threads);
    test_hooks::Reset();
    test_hooks::FailAllocation(1);
    EXPECT_TRUE(RunRow(op, level, s, src, k, {threads, false}));
    EXPECT_EQ(test_hooks::AllocationCount(), 1);
  }
}

TORVEL_PATH_TEST(FilterRowInt, AllocationFailureRunsThePlainLoop,
                 { TORVEL_FOR_EACH_ROW_OP(P, [&](const auto& op) { NoBufferCases(op, kLevel); }); })

// ---- The builds alike ---------------------------------------------------------------------------

template <class T>
std::vector<uint8_t> FilterOnce(const RowOp<T>& op, int K, int width, int offset, uint32_t seed) {
  const IntShape s = RowShape<T>(width, 3, K, K / 2, 2, 0, offset, 0);
  const std::vector<float> k = RandomKernel(K, 1, seed);
  const IntSource<T> src = MakeSource<T>(s, op.channels, seed + 1);
  const int64_t rowBytes = int64_t(width) * op.channels * int64_t(sizeof(T));
  std::vector<uint8_t> dst(size_t(rowBytes) * 3, 0x3C);
  EXPECT_EQ(op.filter(src.pSrc, src.step, reinterpret_cast<T*>(dst.data()), int(rowBytes),
                      {width, 3}, k.data(), K, s.ax),
            vyxStsNoErr);
  return dst;
}

// Every operation on every path this processor runs, on the same pixels: the same bits, except
// that the 8u four-channel kernels of the SSE3 build order kernels of K mod 4 = 3 their own way.
struct PathRun {
  std::vector<uint8_t> pixels;
  bool sse3Order;  // may differ between the SSE3 build and the others
};

template <class T>
void AddRuns(std::vector<PathRun>& runs, const RowOp<T>& op) {
  uint32_t seed = 0;
  for (int K : {2, 3, 4, 5, 7, 9, 12})
    for (int width : {15, 16, 37})
      for (int offset : {0, 3, 6}) {
        const bool sse3Order = sizeof(T) == 1 && op.channels == 4 && K % 4 == 3;
        runs.push_back({FilterOnce(op, K, width, offset, 1300 + seed++), sse3Order});
      }
}

TEST(FilterRowIntPaths, SameBitsOnEveryPathButTheNamedOrder) {
  std::vector<PathRun> runs[3];
  const auto add = [&](int path) { return [&, path](const auto& op) { AddRuns(runs[path], op); }; };
  if (PathRunsHere(1)) {
    TORVEL_FOR_EACH_ROW_OP(torvel::m7, add(0));
  }
  if (PathRunsHere(2)) {
    TORVEL_FOR_EACH_ROW_OP(torvel::u8, add(1));
  }
  if (PathRunsHere(3)) {
    TORVEL_FOR_EACH_ROW_OP(torvel::y8, add(2));
  }
  int compared = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (!runs[a].empty() && !runs[b].empty()) {
        ++compared;
        ASSERT_EQ(runs[a].size(), runs[b].size());
        for (size_t i = 0; i < runs[a].size(); ++i)
          if (a > 0 || !runs[a][i].sse3Order) {
            EXPECT_EQ(runs[a][i].pixels, runs[b][i].pixels)
                << PathName(a + 1) << " and " << PathName(b + 1) << " run " << i;
          }
      }
  if (compared == 0) GTEST_SKIP() << "fewer than two paths run here";
}

}  // namespace
}  // namespace torvel::test
