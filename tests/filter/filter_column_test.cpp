// Column filters (8u, 16s, 16u, 32f in C1R, C3R, C4R, AC4R): the checks and their order with
// nothing written on error; every band bit for bit against the model of its route (the 8u
// three-row driver, the hand-written kernels' pass schedules and heads, the plain loop's reference
// order) over kernel lengths, anchors, widths at the fast paths' limits, heights and offsets; the
// kernels alone at every address residue; the 16-bit conversions (16u NaN and sums below -2^31
// giving 0); the 8u passes and driver with their refusals and rounding; reads fenced by
// inaccessible pages; the float tap buffer in the frame or allocated; the work block missing;
// row bands on threads equal to one band.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/test_hooks.h"
#include "filter/filter_int_util.h"
#include "filter/filter_test_util.h"
#include "support/column_filter_models.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/column/filter_column.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

const bool kThreaded = ThreadedLibrary();

// The kernel and driver types are the same function types on every path.
template <class T>
using ColumnKernel = m7::ColumnKernel<T>;
using ColumnDriver8u = m7::ColumnDriver8u;

// An operation as data: values a pixel, AC4R (channels 0 to 2 written), and the bound on the sum
// of |taps| of its hand-written kernel (0: none).
template <class T>
struct ColumnOp {
  using Fn = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);
  const char* name;
  Fn filter;
  int channels;
  bool ac4;
  float sumLimit;

  // The width the fast-path gate and the band split test: values for C3R and C4R, else pixels.
  int GateWidth(int width) const { return channels > 1 && !ac4 ? channels * width : width; }
  int PixelBytes() const { return channels * int(sizeof(T)); }
};

#define TORVEL_FOR_EACH_COLUMN_OP(P, f)                                                  \
  f(ColumnOp<uint8_t>{"8u_C1R", P::vyxiFilterColumn32f_8u_C1R, 1, false, 0.0f});         \
  f(ColumnOp<uint8_t>{"8u_C3R", P::vyxiFilterColumn32f_8u_C3R, 3, false, 0.0f});         \
  f(ColumnOp<uint8_t>{"8u_C4R", P::vyxiFilterColumn32f_8u_C4R, 4, false, 0.0f});         \
  f(ColumnOp<uint8_t>{"8u_AC4R", P::vyxiFilterColumn32f_8u_AC4R, 4, true, 0.0f});        \
  f(ColumnOp<int16_t>{"16s_C1R", P::vyxiFilterColumn32f_16s_C1R, 1, false, 32767.0f});   \
  f(ColumnOp<int16_t>{"16s_C3R", P::vyxiFilterColumn32f_16s_C3R, 3, false, 32767.0f});   \
  f(ColumnOp<int16_t>{"16s_C4R", P::vyxiFilterColumn32f_16s_C4R, 4, false, 32767.0f});   \
  f(ColumnOp<int16_t>{"16s_AC4R", P::vyxiFilterColumn32f_16s_AC4R, 4, true, 32767.0f});  \
  f(ColumnOp<uint16_t>{"16u_C1R", P::vyxiFilterColumn32f_16u_C1R, 1, false, 65535.0f});  \
  f(ColumnOp<uint16_t>{"16u_C3R", P::vyxiFilterColumn32f_16u_C3R, 3, false, 65535.0f});  \
  f(ColumnOp<uint16_t>{"16u_C4R", P::vyxiFilterColumn32f_16u_C4R, 4, false, 65535.0f});  \
  f(ColumnOp<uint16_t>{"16u_AC4R", P::vyxiFilterColumn32f_16u_AC4R, 4, true, 65535.0f}); \
  f(ColumnOp<float>{"32f_C1R", P::vyxiFilterColumn_32f_C1R, 1, false, 0.0f});            \
  f(ColumnOp<float>{"32f_C3R", P::vyxiFilterColumn_32f_C3R, 3, false, 0.0f});            \
  f(ColumnOp<float>{"32f_C4R", P::vyxiFilterColumn_32f_C4R, 4, false, 0.0f});            \
  f(ColumnOp<float>{"32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, true, 0.0f})

template <class T>
T RandomValue(std::mt19937& rng) {
  if constexpr (std::is_same_v<T, float>) {
    return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
  } else {
    return RandomPixel<T>(rng);
  }
}

// What the caller offers a band: its work block (integer members) and allocations in general.
struct Offer {
  int threads = 1;
  bool allocations = true;
};

// Writes the model's values of the whole region into `expected`: band by band (the split the
// front end makes), each by its route. src is the source pixel of output row 0, column 0.
template <class T>
void ExpectColumn(const ColumnOp<T>& op, const uint8_t* src, int srcStep, uint8_t* expected,
                  int dstStep, int width, int height, const std::vector<float>& kernel, int ya,
                  const Offer& o) {
  const int K = int(kernel.size());
  const int gate = op.GateWidth(width);
  float sum = 0.0f;
  for (float t : kernel) sum = sum + std::fabs(t);
  bool fast = K > 2 && gate > (op.ac4 ? 3 : 15);
  if constexpr (std::is_same_v<T, float>) {
    fast = fast && ((op.ac4 ? 16 : 4) * K <= 256 || o.allocations);
  } else {
    fast = fast && o.allocations && !(op.sumLimit > 0.0f && sum > op.sumLimit);
  }
  const int64_t size = sizeof(T);
  for (const RowBand& rb : RowBands(gate, height, o.threads, kThreaded)) {
    if (rb.rows == 0) continue;
    const uint8_t* bandSrc = src + int64_t(rb.first) * srcStep;
    uint8_t* bandDst = expected + int64_t(rb.first) * dstStep;
    if (fast && !std::is_same_v<T, uint8_t>) {
      const uint8_t* win = bandSrc - (int64_t(K) - 1 - ya) * srcStep;
      const int64_t n = op.ac4 ? 4 * int64_t(width) : int64_t(op.channels) * width;
      if (ModelColumnKernel<T>(win, srcStep, bandDst, dstStep, n, rb.rows, kernel.data(), K,
                               op.ac4))
        continue;
    }
    const IntBand<T> band{bandSrc,       srcStep, width, rb.rows, op.channels,
                          kernel.data(), 1,       K,     0,       ya};
    const int64_t rowBytes = dstStep;
    for (int y = 0; y < rb.rows; ++y)
      for (int64_t v = 0; v < band.Len(); ++v) {
        if (op.ac4 && v % 4 == 3) continue;
        const float s = PlainSum(band, y, v);
        T d;
        if constexpr (std::is_same_v<T, float>) {
          d = s;
        } else if constexpr (std::is_same_v<T, uint8_t>) {
          d = fast ? DriverRound(s) : RoundRule<T>(s);
        } else {
          d = RoundRule<T>(s);
        }
        std::memcpy(bandDst + y * rowBytes + v * size, &d, sizeof d);
      }
  }
}

// NaNs of float images compare by kind only: the payload a sum passes on is not part of the
// contract.
void CanonicalNaNs(uint8_t* first, int64_t step, int64_t values, int rows) {
  for (int y = 0; y < rows; ++y)
    for (int64_t v = 0; v < values; ++v) {
      float f;
      std::memcpy(&f, first + y * step + 4 * v, 4);
      if (std::isnan(f)) {
        const uint32_t q = 0x7FC00000u;
        std::memcpy(first + y * step + 4 * v, &q, 4);
      }
    }
}

struct ColumnShape {
  int width, height, K, ya;
  int srcPad = 0, dstPad = 0, srcOffset = 0, dstOffset = 0;
};

template <class T, class Fill>
IntSource<T> MakeColumnSource(const ColumnOp<T>& op, const ColumnShape& s, uint32_t seed,
                              const Fill& fill) {
  return MakeSource<T>(
      IntShape{s.width, s.height, 1, s.K, 0, s.ya, s.srcPad, s.dstPad, s.srcOffset, s.dstOffset},
      op.channels, seed, fill);
}

template <class T>
::testing::AssertionResult RunColumn(const ColumnOp<T>& op, const ColumnShape& s,
                                     const IntSource<T>& src, const std::vector<float>& kernel,
                                     const Offer& o = {}) {
  const int64_t rowBytes = int64_t(s.width) * op.PixelBytes();
  const int64_t dstStep = rowBytes + s.dstPad;
  ByteImage dst(rowBytes, s.height, dstStep, s.dstOffset);
  ByteImage expected(dst);
  const StatusCode st = op.filter(src.pSrc, src.step, dst.As<T>(), int(dstStep),
                                  {s.width, s.height}, kernel.data(), int(kernel.size()), s.ya);
  if (st != vyxStsNoErr) return ::testing::AssertionFailure() << op.name << ": status " << st;
  ExpectColumn(op, reinterpret_cast<const uint8_t*>(src.pSrc), src.step, expected.First(),
               int(dstStep), s.width, s.height, kernel, s.ya, o);
  if constexpr (std::is_same_v<T, float>) {
    const int64_t values = int64_t(s.width) * op.channels;
    CanonicalNaNs(dst.First(), dstStep, values, s.height);
    CanonicalNaNs(expected.First(), dstStep, values, s.height);
  }
  ::testing::AssertionResult same = SameStorage(dst, expected);
  if (!same)
    same << "\n"
         << op.name << " " << s.width << "x" << s.height << " K " << kernel.size() << " anchor "
         << s.ya << " src step " << src.step << " dst step " << dstStep << " threads " << o.threads;
  return same;
}

// ---- Checks ------------------------------------------------------------------------------------

template <class T>
void CheckOrder(const ColumnOp<T>& op) {
  SCOPED_TRACE(op.name);
  std::vector<T> src(4096), dst(4096, T(7));
  const std::vector<T> untouched = dst;
  const float k[3] = {1, 2, 1};
  const int least = 5 * op.PixelBytes();
  const bool widthFirst = op.channels > 1 && !op.ac4;
  struct Case {
    const T* s;
    int srcStep;
    T* d;
    int dstStep;
    ImageSize roi;
    const float* k;
    int K;
    StatusCode want;
  };
  const T* S = src.data() + 512;
  T* D = dst.data() + 512;
  const Case cases[] = {
      {nullptr, least, D, least, {0, 4}, k, 3, widthFirst ? vyxStsSizeErr : vyxStsNullPtrErr},
      {nullptr, least, D, least, {5, 4}, k, 3, vyxStsNullPtrErr},
      {S, least, nullptr, least, {5, 4}, k, 3, vyxStsNullPtrErr},
      {S, least, D, least, {5, 4}, nullptr, 3, vyxStsNullPtrErr},
      {S, least, D, least, {-1, 4}, k, 3, vyxStsSizeErr},
      {S, least, D, least, {5, 0}, k, 3, vyxStsSizeErr},
      {S, least, D, least, {5, 4}, k, 0, vyxStsSizeErr},
      {S, least, D, least, {5, 4}, k, -2, vyxStsSizeErr},
      {S, least - 1, D, least, {5, 4}, k, 3, vyxStsStepErr},
      {S, least, D, least - 1, {5, 4}, k, 3, vyxStsStepErr},
      {S, 0, D, least, {5, 4}, k, 3, vyxStsStepErr},
      {S, -least, D, least, {5, 4}, k, 3, vyxStsStepErr},
      {S, least, D, 0, {5, 4}, k, 3, vyxStsStepErr},
      {S, least, D, -least, {5, 4}, k, 3, vyxStsStepErr},
      // Rows no 32-bit step can hold (pixels of two bytes or more): the least step is formed in
      // 64 bits (a 32-bit 3 x width or 4 x width would wrap negative and report a size error).
      {S, INT_MAX, D, INT_MAX, {0x40000000, 4}, k, 3, vyxStsStepErr},
      {S, INT_MAX, D, INT_MAX, {0x7FFFFFFF, 4}, k, 3, vyxStsStepErr},
  };
  for (const Case& c : cases) {
    if (c.srcStep == INT_MAX && op.PixelBytes() == 1) continue;
    EXPECT_EQ(op.filter(c.s, c.srcStep, c.d, c.dstStep, c.roi, c.k, c.K, 1), c.want)
        << c.roi.width << "x" << c.roi.height << " K " << c.K << " steps " << c.srcStep << ", "
        << c.dstStep;
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), untouched.begin())) << "written on error";
  }
  // The least steps themselves are accepted.
  EXPECT_EQ(op.filter(S, least, D, least, {5, 4}, k, 3, 1), vyxStsNoErr);
}

TORVEL_PATH_TEST(FilterColumn, ChecksInOrderNothingWritten,
                 { TORVEL_FOR_EACH_COLUMN_OP(P, CheckOrder); })

// ---- Routes ------------------------------------------------------------------------------------

// Kernel lengths around the fast paths' limit and their pass schedules, anchors inside, at the
// ends and outside the kernel, widths either side of each gate, heights around a group of three,
// offsets and padded steps.
template <class T>
void RouteCases(const ColumnOp<T>& op) {
  const int gate = op.channels > 1 && !op.ac4 ? (16 + op.channels - 1) / op.channels
                   : op.ac4                   ? 4
                                              : 16;
  const int widths[] = {gate - 1, gate, gate + 5, 37};
  const int lengths[] = {1, 2, 3, 4, 5, 6, 8, 11, 13};
  uint32_t seed = 1;
  for (int K : lengths)
    for (int w : widths) {
      const int anchors[] = {K - 1, 0, K / 2, -2, K + 1};
      const int ya = anchors[seed % 5];
      const int size = int(sizeof(T));
      const ColumnShape s{w,
                          int(1 + seed % 8),
                          K,
                          ya,
                          int(seed % 3) * size,
                          size * 2,
                          int(seed * 7 % 16),
                          int(seed * 5 % 16)};
      const IntSource<T> src = MakeColumnSource(op, s, seed, RandomValue<T>);
      std::vector<float> kernel = RandomKernel(1, K, seed);
      ++seed;
      EXPECT_TRUE(RunColumn(op, s, src, kernel));
    }
}

TORVEL_PATH_TEST(FilterColumn, EveryRouteMatchesItsModel, {
  ChangesLibraryState(kThreadCount);
  (void)vyxSetNumThreads(1);
  TORVEL_FOR_EACH_COLUMN_OP(P, RouteCases);
})

// Float NaN and infinities pass through every route; the AC4R fourth channel keeps its value
// whatever the source's fourth channel holds.
template <class T>
void SpecialValues(const ColumnOp<T>& op) {
  for (int K : {2, 3, 7}) {
    const ColumnShape s{21, 6, K, 1, 4, 0, 4, 8};
    uint32_t n = 0;
    const IntSource<T> src = MakeColumnSource(op, s, 77, [&](std::mt19937& rng) {
      ++n;
      if (n % 37 == 5) return std::numeric_limits<float>::quiet_NaN();
      if (n % 41 == 9)
        return n % 2 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
      return RandomValue<float>(rng);
    });
    EXPECT_TRUE(RunColumn(op, s, src, RandomKernel(1, K, 5 + K)));
  }
}

TORVEL_PATH_TEST(FilterColumn, FloatSpecialValuesPassThrough, {
  SpecialValues(ColumnOp<float>{"32f_C1R", P::vyxiFilterColumn_32f_C1R, 1, false, 0.0f});
  SpecialValues(ColumnOp<float>{"32f_C3R", P::vyxiFilterColumn_32f_C3R, 3, false, 0.0f});
  SpecialValues(ColumnOp<float>{"32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, true, 0.0f});
})

// The gate of the 16-bit kernels: a sum of |taps| at the bound takes the kernel, just above it
// the plain loop (a NaN tap passes the gate); the routes show in the pixels through the NaN
// conversions (kernel: lower bound of 16s; plain loop: 0).
TORVEL_PATH_TEST(FilterColumn, SixteenBitGateAtTheBound, {
  const ColumnOp<int16_t> s16{"16s_C1R", P::vyxiFilterColumn32f_16s_C1R, 1, false, 32767.0f};
  const ColumnOp<uint16_t> u16{"16u_AC4R", P::vyxiFilterColumn32f_16u_AC4R, 4, true, 65535.0f};
  const ColumnShape s{20, 3, 3, 1};
  const IntSource<int16_t> a = MakeColumnSource(s16, s, 3, RandomValue<int16_t>);
  const IntSource<uint16_t> b = MakeColumnSource(u16, s, 4, RandomValue<uint16_t>);
  for (const std::vector<float>& k :
       std::vector<std::vector<float>>{{16383.5f, 16383.5f, 0.0f},
                                       {16383.5f, 16384.0f, 0.0f},
                                       {0.25f, std::numeric_limits<float>::quiet_NaN(), 0.5f}})
    EXPECT_TRUE(RunColumn(s16, s, a, k));
  for (const std::vector<float>& k :
       std::vector<std::vector<float>>{{32767.5f, 32767.5f, 0.0f}, {32767.5f, 32768.0f, 0.0f}})
    EXPECT_TRUE(RunColumn(u16, s, b, k));
})

// ---- Hand-written kernels alone
// ------------------------------------------------------------------

// Every kernel length from 3 to 12 at all 16 residues of the window start, rows a step apart
// that moves the residue, against the schedule model. Float kernels decline at a window start
// off a float boundary and write nothing of that row.
template <class T>
void ScheduleCases(const char* name, ColumnKernel<T>* kernel, bool ac4, uint32_t seed) {
  SCOPED_TRACE(name);
  const int64_t n = ac4 ? 48 : 45;  // values a row (4 x 12 pixels for AC4R)
  const int height = 3;
  std::mt19937 rng(seed);
  for (int K = 1; K <= 12; ++K)
    for (int r = 0; r < 16; ++r) {
      const int64_t size = sizeof(T);
      const int64_t srcStep = n * size + (std::is_same_v<T, float> ? 4 : 6);
      const int64_t dstStep = n * size + 2 * size;
      const int rows = height + K - 1;
      ByteImage src(srcStep, rows, srcStep, r);
      for (int y = 0; y < rows; ++y)
        for (int64_t v = 0; v < n; ++v) {
          const T x = RandomValue<T>(rng);
          std::memcpy(src.Row(y) + v * size, &x, sizeof x);
        }
      ByteImage dst(n * size, height, dstStep, int((r * 6) % 16 / size * size));
      ByteImage expected(dst);
      std::vector<float> k = RandomKernel(1, K, seed + K);
      for (float& t : k) t *= 3.0f;  // some sums beyond the pixel range
      std::vector<float> store(16 * 12 + n + 16);
      float* taps = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 15) &
                                             ~uintptr_t(15));
      const int width = std::is_same_v<T, float> && ac4 ? int(n / 4) : int(n);
      const int got = kernel(reinterpret_cast<const T*>(src.First()), int(srcStep),
                             reinterpret_cast<T*>(dst.First()), int(dstStep), width, height,
                             k.data() + K - 1, K, taps);
      bool want = K >= 3;
      if (want)
        want = ModelColumnKernel<T>(src.First(), srcStep, expected.First(), dstStep, n, height,
                                    k.data(), K, ac4);
      EXPECT_EQ(got != 0, want) << "K " << K << " residue " << r;
      if (!want && K >= 3) continue;  // a declined float band is the caller's to redo
      EXPECT_TRUE(SameStorage(dst, expected)) << "K " << K << " residue " << r;
    }
}

TORVEL_PATH_TEST(ColumnKernels, PassSchedulesAtEveryResidue, {
  ScheduleCases<int16_t>("16s_C1R", P::owniFilterColumn32f_16s_C1R, false, 10);
  ScheduleCases<int16_t>("16s_AC4R", P::owniFilterColumn32f_16s_AC4R, true, 20);
  ScheduleCases<uint16_t>("16u_C1R", P::owniFilterColumn32f_16u_C1R, false, 30);
  ScheduleCases<uint16_t>("16u_AC4R", P::owniFilterColumn32f_16u_AC4R, true, 40);
  ScheduleCases<float>("32f_C1R", P::owniFilterColumn_32f_C1R, false, 50);
  ScheduleCases<float>("32f_AC4R", P::owniFilterColumn_32f_AC4R, true, 60);
})

// Conversions of the 16-bit kernels in head, group, body and tail positions alike: ties to even,
// saturation, NaN (16s: lower bound; 16u: 0) and 16u sums far below -2^31 giving 0.
template <class T>
void ConversionCase(ColumnKernel<T>* kernel, T sample, std::vector<float> taps, T want) {
  const int n = 45, height = 2, K = int(taps.size());
  const int64_t step = n * 2 + 4;
  ByteImage src(step, height + K - 1, step, 2);  // a head of 7 values: a group and three singles
  for (int y = 0; y < height + K - 1; ++y)
    for (int v = 0; v < n; ++v) std::memcpy(src.Row(y) + 2 * v, &sample, 2);
  std::vector<T> dst(size_t(n) * height, T(123));
  std::vector<float> store(4 * K + n + 8);
  float* buf =
      reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 15) & ~uintptr_t(15));
  ASSERT_EQ(kernel(reinterpret_cast<const T*>(src.First()), int(step), dst.data(), n * 2, n, height,
                   taps.data() + K - 1, K, buf),
            1);
  for (int i = 0; i < n * height; ++i) ASSERT_EQ(dst[size_t(i)], want) << "value " << i;
}

TORVEL_PATH_TEST(ColumnKernels, SixteenBitConversions, {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, 5, {0.25f, 0.25f, 0.0f}, 2);
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, -5, {0.25f, 0.25f, 0.0f}, -2);
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, 7, {0.25f, 0.25f, 0.0f}, 4);
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, 32767, {1.0f, 1.0f, 1.0f, 0.5f}, 32767);
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, 32767, {-1.0f, -1.0f, 0.5f}, -32768);
  ConversionCase<int16_t>(P::owniFilterColumn32f_16s_C1R, 9, {1.0f, nan, 1.0f}, -32768);
  ConversionCase<uint16_t>(P::owniFilterColumn32f_16u_C1R, 1, {0.25f, 0.25f, 0.0f}, 0);
  ConversionCase<uint16_t>(P::owniFilterColumn32f_16u_C1R, 65535, {1.0f, 1.0f, 0.5f}, 65535);
  ConversionCase<uint16_t>(P::owniFilterColumn32f_16u_C1R, 65535, {-20000.0f, -15000.0f, -15000.0f},
                           0);
  ConversionCase<uint16_t>(P::owniFilterColumn32f_16u_C1R, 65535, {-0.5f, -0.25f, 0.0f}, 0);
  ConversionCase<uint16_t>(P::owniFilterColumn32f_16u_C1R, 9, {1.0f, nan, 1.0f}, 0);
})

// ---- 8u passes and driver --------------------------------------------------------------------

// Every pass at lengths that give each mix of the eight-value steps, the four-value block and the
// partial block, against a per-value model; the rows that read the four bytes ending at their last
// sample sit right before an inaccessible page, the started rows begin full of NaN.
TORVEL_PATH_TEST(ColumnPasses8u, EveryLengthAgainstPerValueModel, {
  std::mt19937 rng(8);
  alignas(16) float taps[12];
  for (int i = 0; i < 3; ++i)
    for (int l = 0; l < 4; ++l) taps[4 * i + l] = float(i + 1) * 0.37f - 0.5f;
  const float T0 = taps[0], T1 = taps[4], T2 = taps[8];
  for (int len : {16, 17, 18, 19, 20, 21, 23, 24, 25, 31}) {
    SCOPED_TRACE(len);
    const int room = (len + 3) & ~3;
    // rows[i]: three rows of len bytes, len bytes apart, ending at the fence.
    FencedBytes bytes(size_t(3 * len), FencedBytes::kEnd);
    uint8_t* r = bytes.Data();
    for (int i = 0; i < 3 * len; ++i) r[i] = uint8_t(rng());
    const uint8_t* last = r + 2 * len;  // the row that ends at the fence
    std::vector<float> store(4 * room + 8);
    float* a1 =
        reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 15) & ~uintptr_t(15));
    float* a2 = a1 + room;
    float* a3 = a2 + room;
    std::vector<float> o1(static_cast<size_t>(room)), o2(o1), o3(o1);
    const auto reset = [&](float fill) {
      for (int x = 0; x < room; ++x) {
        o1[x] = a1[x] = float(x) * 0.5f;
        o2[x] = a2[x] = float(x) * -0.25f;
        o3[x] = a3[x] = fill;
      }
    };
    const auto s = [&](const uint8_t* row, int x) { return float(row[x]); };
    // First: rows 1 and 2 (the second may read past itself only into... nothing: it is the last,
    // so use rows 0 and 1, whose over-reads stay inside row 2).
    reset(0.0f);
    for (int x = 0; x < room; ++x) a1[x] = a2[x] = std::numeric_limits<float>::quiet_NaN();
    P::ownFirstFiltCol32f_8u(r, len, a1, a2, len, taps);
    for (int x = 0; x < len; ++x) {
      ASSERT_EQ(BitsOf(a1[x]), BitsOf(s(r, x) * T0 + s(r + len, x) * T1)) << "first " << x;
      ASSERT_EQ(BitsOf(a2[x]), BitsOf(s(r + len, x) * T0)) << "first " << x;
    }
    for (int start : {2, 3}) {
      reset(std::numeric_limits<float>::quiet_NaN());
      if (start == 3)
        for (int x = 0; x < room; ++x) o3[x] = a3[x] = float(x);
      P::ownBFilterColumn32f_8u_C1R(last, a1, a2, a3, len, taps, start);
      for (int x = 0; x < len; ++x) {
        ASSERT_EQ(BitsOf(a1[x]), BitsOf(o1[x] + s(last, x) * T2)) << "B " << x;
        ASSERT_EQ(BitsOf(a2[x]), BitsOf(o2[x] + s(last, x) * T1)) << "B " << x;
        const float c = start == 2 ? s(last, x) * T0 : o3[x] + s(last, x) * T0;
        ASSERT_EQ(BitsOf(a3[x]), BitsOf(c)) << "B " << x << " index " << start;
      }
    }
    reset(0.0f);
    P::ownLastFiltCol32f_8u(r + len, len, a1, a2, len, taps);
    for (int x = 0; x < len; ++x) {
      ASSERT_EQ(BitsOf(a1[x]), BitsOf(o1[x] + s(r + len, x) * T1)) << "last " << x;
      ASSERT_EQ(BitsOf(a2[x]), BitsOf((o2[x] + s(r + len, x) * T0) + s(last, x) * T1))
          << "last " << x;
    }
    for (int index : {0, 1}) {
      reset(0.0f);
      if (index == 0)
        for (int x = 0; x < room; ++x) a1[x] = std::numeric_limits<float>::quiet_NaN();
      const uint8_t* row = index == 0 ? r + len : last;
      P::ownOneFiltCol32f_8u(row, a1, len, taps + 4, index);
      for (int x = 0; x < len; ++x) {
        const float want = index == 0 ? s(row, x) * T1 : o1[x] + s(row, x) * T1;
        ASSERT_EQ(BitsOf(a1[x]), BitsOf(want)) << "one " << x << " index " << index;
      }
    }
  }
})

// The driver over band heights with no group, groups and leftover rows, kernel lengths from 3, the
// row lengths of every block mix; each pixel as the plain loop's sum, NaN giving 255. Refusals
// write nothing.
TORVEL_PATH_TEST(ColumnDriver8u, HeightsLengthsAndRefusals, {
  std::mt19937 rng(81);
  for (bool ac4 : {false, true})
    for (int K : {3, 4, 7})
      for (int height : {1, 2, 3, 4, 5, 6, 7, 8})
        for (int width : ac4 ? std::vector<int>{4, 5, 7} : std::vector<int>{16, 19, 25}) {
          const ColumnOp<uint8_t> op{ac4 ? "8u_AC4R" : "8u_C1R", nullptr, ac4 ? 4 : 1, ac4, 0};
          const ColumnShape s{width, height, K, K / 2, 3, 1, 5, 0};
          const IntSource<uint8_t> src =
              MakeColumnSource(op, s, uint32_t(rng()), RandomValue<uint8_t>);
          const std::vector<float> k = RandomKernel(1, K, uint32_t(rng()));
          const int64_t rowBytes = int64_t(width) * op.channels, dstStep = rowBytes + 1;
          ByteImage dst(rowBytes, height, dstStep, 3);
          ByteImage expected(dst);
          std::vector<float> store(4 * 8 + 3 * (rowBytes + 4) + 16,
                                   std::numeric_limits<float>::quiet_NaN());
          float* buf = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(store.data()) + 15) &
                                                ~uintptr_t(15));
          ColumnDriver8u* driver =
              ac4 ? P::ownCFilterColumn32f_8u_AC4R : P::ownCFilterColumn32f_8u_C1R;
          ASSERT_EQ(driver(src.pSrc, src.step, dst.First(), int(dstStep), {width, height}, k.data(),
                           K, s.ya, buf),
                    vyxStsNoErr);
          ExpectColumn(op, src.pSrc, src.step, expected.First(), int(dstStep), width, height, k,
                       s.ya, Offer{});
          ASSERT_TRUE(SameStorage(dst, expected))
              << (ac4 ? "AC4R" : "C1R") << " K " << K << " height " << height << " width " << width;
        }
  // Refusals, in order, with nothing written.
  std::vector<uint8_t> src(64 * 8, 9), dst(64 * 8, 5);
  alignas(16) float buf[256];
  const float k3[3] = {1, 1, 1};
  struct Refusal {
    ColumnDriver8u* driver;
    int width, K;
    float* buf;
    StatusCode want;
  };
  const Refusal refusals[] = {
      {P::ownCFilterColumn32f_8u_C1R, 16, 2, buf, vyxStsSizeErr},
      {P::ownCFilterColumn32f_8u_C1R, 15, 3, buf, vyxStsSizeErr},
      {P::ownCFilterColumn32f_8u_C1R, 15, 3, nullptr, vyxStsSizeErr},
      {P::ownCFilterColumn32f_8u_C1R, 16, 3, nullptr, vyxStsNoMemErr},
      {P::ownCFilterColumn32f_8u_AC4R, 3, 3, buf, vyxStsSizeErr},
      {P::ownCFilterColumn32f_8u_AC4R, 4, 2, buf, vyxStsSizeErr},
      {P::ownCFilterColumn32f_8u_AC4R, 4, 3, nullptr, vyxStsNoMemErr},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.driver(src.data() + 128, 64, dst.data(), 64, {r.width, 2}, k3, r.K, 1, r.buf),
              r.want);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 5; }));
  }
})

// Sums at 254.5 and 255.5 give 254 and 255, a NaN sum 255, negative sums 0, through the driver;
// the plain loop (two taps) gives 0 for the NaN.
TORVEL_PATH_TEST(ColumnDriver8u, RoundingAndNaN, {
  struct Case {
    uint8_t sample;
    std::vector<float> taps;
    uint8_t want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {1, {127.25f, 127.25f, 0.0f}, 254}, {2, {63.625f, 63.625f, 0.0f, 0.0f}, 254},
      {1, {127.75f, 127.75f, 0.0f}, 255}, {9, {1.0f, nan, 1.0f}, 255},
      {9, {1.0f, -3.0f, 1.0f}, 0},        {9, {nan, 1.0f}, 0}};
  for (const Case& c : cases) {
    const int width = 19, height = 4, K = int(c.taps.size());
    std::vector<uint8_t> src(size_t(width) * (height + K), c.sample), dst(size_t(width) * height);
    const StatusCode st = P::vyxiFilterColumn32f_8u_C1R(src.data(), width, dst.data(), width,
                                                        {width, height}, c.taps.data(), K, K - 1);
    ASSERT_EQ(st, vyxStsNoErr);
    for (uint8_t v : dst) ASSERT_EQ(v, c.want) << "sample " << int(c.sample) << " K " << K;
  }
})

// ---- Fenced reads ------------------------------------------------------------------------------

// The window's first row begins at an inaccessible page (kStart) or its last row ends at one
// (kEnd): neither the fast paths nor the plain loops read outside the window rows.
template <class T>
void FencedCase(const ColumnOp<T>& op, int width, int K, FencedBytes::Fence fence) {
  const int height = 5, rows = height + K - 1;
  const int64_t rowBytes = int64_t(width) * op.PixelBytes();
  FencedBytes bytes(size_t(rowBytes * rows), fence);
  std::mt19937 rng(uint32_t(width * 31 + K));
  for (int64_t i = 0; i < rowBytes * rows / int64_t(sizeof(T)); ++i) {
    const T v = RandomValue<T>(rng);
    std::memcpy(bytes.Data() + i * int64_t(sizeof(T)), &v, sizeof v);
  }
  const int ya = 1;
  const T* pSrc = reinterpret_cast<const T*>(bytes.Data() + (K - 1 - ya) * rowBytes);
  ByteImage dst(rowBytes, height, rowBytes, 4), expected(dst);
  const std::vector<float> k = RandomKernel(1, K, 3);
  ASSERT_EQ(
      op.filter(pSrc, int(rowBytes), dst.As<T>(), int(rowBytes), {width, height}, k.data(), K, ya),
      vyxStsNoErr);
  ExpectColumn(op, reinterpret_cast<const uint8_t*>(pSrc), int(rowBytes), expected.First(),
               int(rowBytes), width, height, k, ya, Offer{});
  EXPECT_TRUE(SameStorage(dst, expected)) << op.name << " width " << width << " K " << K;
}

TORVEL_PATH_TEST(FilterColumn, ReadsStayInsideTheWindowRows, {
  ChangesLibraryState(kThreadCount);
  (void)vyxSetNumThreads(1);
  for (FencedBytes::Fence f : {FencedBytes::kStart, FencedBytes::kEnd})
    for (int K : {2, 3, 4, 6}) {
      FencedCase(ColumnOp<uint8_t>{"8u_C1R", P::vyxiFilterColumn32f_8u_C1R, 1, false, 0}, 19, K, f);
      FencedCase(ColumnOp<uint8_t>{"8u_C3R", P::vyxiFilterColumn32f_8u_C3R, 3, false, 0}, 7, K, f);
      FencedCase(ColumnOp<uint8_t>{"8u_AC4R", P::vyxiFilterColumn32f_8u_AC4R, 4, true, 0}, 5, K, f);
      FencedCase(ColumnOp<int16_t>{"16s_C1R", P::vyxiFilterColumn32f_16s_C1R, 1, false, 32767.0f},
                 21, K, f);
      FencedCase(ColumnOp<uint16_t>{"16u_AC4R", P::vyxiFilterColumn32f_16u_AC4R, 4, true, 65535.0f},
                 5, K, f);
      FencedCase(ColumnOp<float>{"32f_C1R", P::vyxiFilterColumn_32f_C1R, 1, false, 0}, 21, K, f);
      FencedCase(ColumnOp<float>{"32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, true, 0}, 5, K, f);
    }
})

// ---- Buffers -----------------------------------------------------------------------------------

// The float tap buffer: 4K floats (AC4R 16K) in the frame up to 256 floats, allocated above; a
// failed allocation sends the band to the plain loop.
TORVEL_PATH_TEST(FilterColumn, FloatTapBufferFrameOrHeap, {
  ChangesLibraryState(kThreadCount);
  (void)vyxSetNumThreads(1);
  const ColumnOp<float> c1{"32f_C1R", P::vyxiFilterColumn_32f_C1R, 1, false, 0.0f};
  const ColumnOp<float> ac4{"32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, true, 0.0f};
  struct Case {
    const ColumnOp<float>* op;
    int K;
    bool fail;
    int allocations;
  };
  const Case cases[] = {{&c1, 64, false, 0},  {&c1, 65, false, 1},  {&c1, 65, true, 1},
                        {&ac4, 16, false, 0}, {&ac4, 17, false, 1}, {&ac4, 17, true, 1}};
  for (const Case& c : cases) {
    const ColumnShape s{20, 3, c.K, c.K / 2, 0, 0, 0, 0};
    const IntSource<float> src = MakeColumnSource(*c.op, s, uint32_t(c.K), RandomValue<float>);
    test_hooks::Reset();
    if (c.fail) test_hooks::FailAllocation(1);
    EXPECT_TRUE(RunColumn(*c.op, s, src, RandomKernel(1, c.K, 9), Offer{1, !c.fail}));
    EXPECT_EQ(test_hooks::AllocationCount(), c.allocations) << c.op->name << " K " << c.K;
  }
})

// A work block that cannot be had: every band runs its plain loop and the call succeeds. The NaN
// tap shows the route (the 8u driver and the 16s kernel would give 255 and -32768). The float
// members ask for no block.
template <class T>
void MissingBlock(const ColumnOp<T>& op) {
  ChangesLibraryState(kThreadCount);
  if constexpr (std::is_same_v<T, float>) return;
  for (int threads : {1, 2}) {
    (void)vyxSetNumThreads(threads);
    const ColumnShape s{70, 66, 5, 2, 2, 0, 0, 0};
    const IntSource<T> src = MakeColumnSource(op, s, 12, RandomValue<T>);
    std::vector<float> k = RandomKernel(1, 5, 13);
    k[2] = std::numeric_limits<float>::quiet_NaN();
    test_hooks::Reset();
    test_hooks::FailAllocation(1);
    EXPECT_TRUE(RunColumn(op, s, src, k, Offer{threads, false}));
  }
}

TORVEL_PATH_TEST(FilterColumn, MissingWorkBlockRunsPlainLoops,
                 { TORVEL_FOR_EACH_COLUMN_OP(P, MissingBlock); })

// ---- Row bands ---------------------------------------------------------------------------------

// Every member on several teams gives the one-band result.
template <class T>
void BandsEqualSerial(const ColumnOp<T>& op) {
  ChangesLibraryState(kThreadCount);
  const ColumnShape s{op.ac4 || op.channels == 1 ? 64 : 22, 65, 7, 3, 0, 0, 0, 0};
  const IntSource<T> src = MakeColumnSource(op, s, 21, RandomValue<T>);
  const std::vector<float> k = RandomKernel(1, 7, 22);
  const int64_t rowBytes = int64_t(s.width) * op.PixelBytes();
  const ByteImage blank(rowBytes, s.height, rowBytes, 0);
  ByteImage serial(blank);
  (void)vyxSetNumThreads(1);
  ASSERT_EQ(op.filter(src.pSrc, src.step, serial.As<T>(), int(rowBytes), {s.width, s.height},
                      k.data(), 7, 3),
            vyxStsNoErr);
  for (int threads : {2, 3, 4, 80}) {
    ByteImage dst(blank);
    (void)vyxSetNumThreads(threads);
    ASSERT_EQ(op.filter(src.pSrc, src.step, dst.As<T>(), int(rowBytes), {s.width, s.height},
                        k.data(), 7, 3),
              vyxStsNoErr);
    EXPECT_TRUE(SameStorage(dst, serial)) << op.name << " threads " << threads;
  }
}

TORVEL_PATH_TEST(FilterColumn, SlowThreadedEqualsSerial,
                 { TORVEL_FOR_EACH_COLUMN_OP(P, BandsEqualSerial); })

// The split tests the values of a C3R row (22 pixels: 66 values, split) and the pixels of an AC4R
// row (63: not split). A float member of 65 taps (AC4R: 17) allocates its tap buffer in every band
// it runs, so the allocations count the bands; every band's pixels match the model, the source
// step off the float grid sending each to the plain loop after its buffer is had.
TORVEL_PATH_TEST(FilterColumn, SplitTestsValuesOrPixels, {
  ChangesLibraryState(kThreadCount);
  const ColumnOp<float> c3{"32f_C3R", P::vyxiFilterColumn_32f_C3R, 3, false, 0.0f};
  const ColumnOp<float> ac4{"32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, true, 0.0f};
  struct Case {
    int width, height, threads;
  };
  const Case cases[] = {{22, 64, 2}, {21, 64, 2}, {22, 63, 2}, {22, 65, 3}, {40, 64, 80}};
  for (const Case& c : cases) {
    (void)vyxSetNumThreads(c.threads);
    const auto bandsOf = [&](const ColumnOp<float>& op, int width, int K) {
      const ColumnShape s{width, c.height, K, K / 2, 1, 0, 0, 0};  // a source step off the grid
      const IntSource<float> src = MakeColumnSource(op, s, uint32_t(width + K), RandomValue<float>);
      int bands = 0;
      for (const RowBand& rb : RowBands(op.GateWidth(width), c.height, c.threads, kThreaded))
        bands += rb.rows > 0;
      test_hooks::Reset();
      EXPECT_TRUE(RunColumn(op, s, src, RandomKernel(1, K, 6), Offer{c.threads, true}));
      EXPECT_EQ(test_hooks::AllocationCount(), bands)
          << op.name << " " << width << "x" << c.height << " threads " << c.threads;
      test_hooks::Reset();
    };
    bandsOf(c3, c.width, 65);
    bandsOf(ac4, c.width * 3 - 3, 17);  // 63 pixels and around
  }
})

// The thread count is read once: a count that grows after the first read changes neither the
// block nor the team.
TORVEL_PATH_TEST(FilterColumn, ThreadCountReadOncePerCall, {
  ChangesLibraryState(kThreadCount | kHooks);
  const ColumnOp<uint16_t> op{"16u_C1R", P::vyxiFilterColumn32f_16u_C1R, 1, false, 65535.0f};
  const ColumnShape s{64, 64, 2, 1, 1, 0, 0, 0};
  const IntSource<uint16_t> src = MakeColumnSource(op, s, 31, RandomValue<uint16_t>);
  (void)vyxSetNumThreads(2);
  test_hooks::Reset();
  test_hooks::ChangeThreadCountAfterReads(1, 64);
  EXPECT_TRUE(RunColumn(op, s, src, RandomKernel(1, 2, 32), Offer{2, true}));
})

}  // namespace
}  // namespace torvel::test
