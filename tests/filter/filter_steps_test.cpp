// Row steps off the element grid, for every filter family (float and integer; 2D, row and column;
// every layout): source and destination flush against inaccessible pages before and after them,
// one table of odd byte steps, anchors inside and outside the kernel, 1 x 1 kernels and kernels
// as wide or as tall as the region. Every call must stay inside the rows its arguments describe,
// write nothing but the region, give the defining sum of the pixels at those byte addresses, and
// give the same bits by its other route (the plain loop, or the hand kernel where the front end
// runs the plain loop).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/test_hooks.h"
#include "support/guarded.h"
#include "support/int_filter_models.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/integer/filter_row_int.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/column/filter_column.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// One case in the terms of a 2D filter: a row filter takes the kernel width and x anchor (one
// kernel row, y anchor 0), a column filter the kernel height and y anchor (one kernel column, x
// anchor 0). The steps are the least ones plus the pads, so that rows start off the element grid
// (odd pads; 2 for floats) and wherever the step takes them.
struct OffGrid {
  int width, height, kw, kh, ax, ay;
  int srcPad, dstPad;  // bytes past the least steps
  int threads;         // thread count of the call (threaded library)
  const char* what;
};

constexpr OffGrid kOffGrid[] = {
    {37, 9, 5, 4, 3, 2, 3, 1, 1, "anchor inside the kernel"},
    {20, 7, 3, 3, 0, 0, 1, 5, 1, "anchor at the first tap: window above and left of pSrc"},
    {24, 6, 4, 3, -2, 5, 7, 3, 1, "anchor left of and below the kernel"},
    {26, 5, 6, 3, 8, -2, 5, 2, 1, "anchor right of and above the kernel"},
    {19, 5, 1, 1, 0, 1, 5, 7, 1, "1 x 1 kernel, anchor a row below it"},
    {17, 6, 17, 6, 8, 2, 9, 1, 1, "kernel as wide and as tall as the region"},
    {18, 1, 3, 5, 1, 4, 2, 6, 1, "one row"},
    {21, 3, 20, 2, 19, 1, 2, 6, 1, "long kernel rows"},
    {23, 9, 15, 15, 11, 11, 1, 3, 1, "15 taps, anchor 11"},
    {64, 66, 3, 2, 1, 0, 3, 5, 2, "row bands on two threads"},
};

enum class Shape { k2D, kRow, kColumn };

// One call: the region, the kernel and anchor as the filter takes them, and the steps.
struct Call {
  int width, height, kw, kh, ax, ay;
  int srcStep, dstStep;
};

// An operation as data. run calls the front end; other, where there is one, filters the same
// region by the other route (true when that route wrote it all); expect writes the defining sums
// of the region into a copy of the destination bytes.
struct StepOp {
  std::string name;
  Shape shape;
  int channels, srcBytes, dstBytes;
  std::function<StatusCode(const uint8_t*, uint8_t*, const Call&, const float*)> run;
  std::function<bool(const uint8_t*, uint8_t*, const Call&, const float*)> other;
  std::function<void(uint8_t*, std::mt19937&)> sample;
  std::function<void(const uint8_t*, const Call&, const float*, uint8_t*)> expect;
};

// Samples whose sums under the taps below are exact in single precision in any order: whole
// numbers (floats nonzero, so that no sum is a negative zero), 16-bit ones within 13 bits, 32s
// ones within 21.
template <class T>
void WriteSample(uint8_t* at, std::mt19937& rng) {
  const auto in = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  T v;
  if constexpr (std::is_same_v<T, float>) {
    const int64_t i = in(-9, 8);
    v = float(i >= 0 ? i + 1 : i);
  } else if constexpr (sizeof(T) == 1) {
    v = T(in(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  } else if constexpr (sizeof(T) == 2) {
    v = std::is_signed_v<T> ? T(in(-4095, 4095)) : T(in(0, 8191));
  } else {
    v = T(in(-(1 << 20), 1 << 20));
  }
  std::memcpy(at, &v, sizeof v);
}

// Nonzero eighths in [-1, 1].
std::vector<float> EighthsKernel(int taps, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> k(static_cast<size_t>(taps));
  for (float& t : k) {
    const int i = std::uniform_int_distribution<int>(-8, 7)(rng);
    t = float(i >= 0 ? i + 1 : i) / 8.0f;
  }
  return k;
}

// The defining sum of every value of the region, read from the bytes the arguments describe (rows
// srcStep bytes apart), rounded and saturated to an integer pixel or stored as a float. Four
// values a pixel with three stored leave the fourth alone.
template <class Src, class Dst>
void ExpectRegion(const uint8_t* pSrc, const Call& c, int channels, int stored, const float* k,
                  uint8_t* pDst) {
  const IntBand<Src> band{pSrc, c.srcStep, c.width, c.height, channels, k, c.kw, c.kh, c.ax, c.ay};
  for (int y = 0; y < c.height; ++y)
    for (int64_t v = 0; v < band.Len(); ++v) {
      if (stored < channels && v % 4 == 3) continue;
      const auto s = PlainSum(band, y, v);
      Dst d;
      if constexpr (std::is_same_v<Dst, float>) {
        d = s;
      } else {
        d = RoundRule<Dst>(double(s));
      }
      std::memcpy(pDst + int64_t(y) * c.dstStep + v * int64_t(sizeof(Dst)), &d, sizeof d);
    }
}

template <class Src, class Dst>
StepOp MakeOp(std::string name, Shape shape, int channels, int stored) {
  StepOp op;
  op.name = std::move(name);
  op.shape = shape;
  op.channels = channels;
  op.srcBytes = int(sizeof(Src));
  op.dstBytes = int(sizeof(Dst));
  op.sample = WriteSample<Src>;
  op.expect = [=](const uint8_t* src, const Call& c, const float* k, uint8_t* dst) {
    ExpectRegion<Src, Dst>(src, c, channels, stored, k, dst);
  };
  return op;
}

template <class Src, class Dst>
using Filter2DFn = StatusCode (*)(const Src*, int, Dst*, int, ImageSize, const float*, ImageSize,
                                  ImagePoint);
template <class T>
using FilterLineFn = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);

template <class Src, class Dst>
StepOp Op2D(std::string name, Filter2DFn<Src, Dst> fn, int channels, int stored) {
  StepOp op = MakeOp<Src, Dst>(std::move(name), Shape::k2D, channels, stored);
  op.run = [=](const uint8_t* src, uint8_t* dst, const Call& c, const float* k) {
    return fn(reinterpret_cast<const Src*>(src), c.srcStep, reinterpret_cast<Dst*>(dst), c.dstStep,
              {c.width, c.height}, k, {c.kw, c.kh}, {c.ax, c.ay});
  };
  return op;
}

template <class T>
StepOp OpLine(std::string name, Shape shape, FilterLineFn<T> fn, int channels, int stored) {
  StepOp op = MakeOp<T, T>(std::move(name), shape, channels, stored);
  op.run = [=](const uint8_t* src, uint8_t* dst, const Call& c, const float* k) {
    const bool row = shape == Shape::kRow;
    return fn(reinterpret_cast<const T*>(src), c.srcStep, reinterpret_cast<T*>(dst), c.dstStep,
              {c.width, c.height}, k, row ? c.kw : c.kh, row ? c.ax : c.ay);
  };
  return op;
}

// The other route of the integer filters: the front end without its work block, which sends
// every band to the plain loop.
StepOp WithoutBlock(StepOp op) {
  op.other = [run = op.run](const uint8_t* src, uint8_t* dst, const Call& c, const float* k) {
    test_hooks::Reset();
    test_hooks::FailAllocation(1);
    const StatusCode st = run(src, dst, c, k);
    test_hooks::Reset();
    return st == vyxStsNoErr;
  };
  return op;
}

// The window start of a call: the pixel that meets the kernel's last tap for output (0, 0).
const uint8_t* WindowOf(const uint8_t* src, const Call& c, int pixelBytes) {
  return src + (int64_t(c.ax) - c.kw + 1) * pixelBytes - (int64_t(c.kh) - 1 - c.ay) * c.srcStep;
}

// The other route of the float 2D and row filters: their plain loop over the whole region.
using FloatPlainLoop = void (*)(const float*, int, float*, int, int, int, const float*, int, int);
StepOp WithPlainLoop(StepOp op, FloatPlainLoop plain) {
  const int pixelBytes = 4 * op.channels;
  op.other = [=](const uint8_t* src, uint8_t* dst, const Call& c, const float* k) {
    plain(reinterpret_cast<const float*>(WindowOf(src, c, pixelBytes)), c.srcStep,
          reinterpret_cast<float*>(dst), c.dstStep, c.width, c.height,
          k + (int64_t(c.kw) * c.kh - 1), c.kw, c.kh);
    return true;
  };
  return op;
}

// The other route of the float column filters, whose front end leaves a band with a window row
// off the float grid to the plain loop: their hand kernel, where it takes the region. values: the
// count the kernel takes for a row (values, or pixels for the four-channel kernel).
using FloatColumnKernel = int (*)(const float*, int, float*, int, int, int, const float*, int,
                                  float*);
StepOp WithColumnKernel(StepOp op, FloatColumnKernel kernel, int perPixel) {
  const int pixelBytes = 4 * op.channels;
  op.other = [=](const uint8_t* src, uint8_t* dst, const Call& c, const float* k) {
    std::vector<float> taps(16 * size_t(c.kh) + 4);
    float* aligned =
        reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(taps.data()) + 15) & ~uintptr_t(15));
    return kernel(reinterpret_cast<const float*>(WindowOf(src, c, pixelBytes)), c.srcStep,
                  reinterpret_cast<float*>(dst), c.dstStep, perPixel * c.width, c.height,
                  k + (c.kh - 1), c.kh, aligned) != 0;
  };
  return op;
}

// The case as the operation's shape takes it.
Call CallOf(const StepOp& op, const OffGrid& g) {
  Call c{g.width, g.height, g.kw, g.kh, g.ax, g.ay, 0, 0};
  if (op.shape == Shape::kRow) c.kh = 1, c.ay = 0;
  if (op.shape == Shape::kColumn) c.kw = 1, c.ax = 0;
  c.srcStep = int((int64_t(c.width) + c.kw - 1) * op.channels * op.srcBytes + g.srcPad);
  c.dstStep = int(int64_t(c.width) * op.channels * op.dstBytes + g.dstPad);
  return c;
}

::testing::AssertionResult SameSpan(const uint8_t* got, const uint8_t* want, size_t n,
                                    int64_t step) {
  for (size_t i = 0; i < n; ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "byte " << i << " (row " << int64_t(i) / step
                                           << ", byte " << int64_t(i) % step << ")";
  return ::testing::AssertionSuccess();
}

// Every case of the table, with both buffers flush against the page after them and then against
// the page before them.
void RunOffGrid(const StepOp& op) {
  ChangesLibraryState(kThreadCount);
  uint32_t seed = 1;
  for (const OffGrid& g : kOffGrid) {
    const Call c = CallOf(op, g);
    SCOPED_TRACE(op.name + ": " + g.what + ", steps " + std::to_string(c.srcStep) + " and " +
                 std::to_string(c.dstStep));
    const int64_t srcPixel = int64_t(op.channels) * op.srcBytes;
    const int64_t srcRow = (int64_t(c.width) + c.kw - 1) * srcPixel;
    const int rows = c.height + c.kh - 1;
    const size_t srcSpan = size_t((rows - 1) * int64_t(c.srcStep) + srcRow);
    const size_t dstSpan =
        size_t((c.height - 1) * int64_t(c.dstStep) + int64_t(c.width) * op.channels * op.dstBytes);
    const std::vector<float> kernel = EighthsKernel(c.kw * c.kh, seed);
    (void)vyxSetNumThreads(g.threads);
    for (FencedBytes::Fence fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
      FencedBytes src(srcSpan, fence), dst(dstSpan, fence), other(dstSpan, fence);
      ASSERT_TRUE(src.Data() && dst.Data() && other.Data());
      // The described rows hold test samples at the places the steps give them, whatever lies
      // between the rows is any byte, and so is the destination before the call.
      std::mt19937 rng(seed++);
      for (size_t i = 0; i < srcSpan; ++i) src.Data()[i] = uint8_t(rng());
      for (int r = 0; r < rows; ++r)
        for (int64_t e = 0; e < srcRow / op.srcBytes; ++e)
          op.sample(src.Data() + int64_t(r) * c.srcStep + e * op.srcBytes, rng);
      std::vector<uint8_t> expected(dstSpan);
      for (uint8_t& b : expected) b = uint8_t(rng());
      std::memcpy(dst.Data(), expected.data(), dstSpan);
      std::memcpy(other.Data(), expected.data(), dstSpan);
      const uint8_t* pSrc = src.Data() + (int64_t(c.kw) - 1 - c.ax) * srcPixel +
                            (int64_t(c.kh) - 1 - c.ay) * c.srcStep;
      op.expect(pSrc, c, kernel.data(), expected.data());

      ASSERT_EQ(op.run(pSrc, dst.Data(), c, kernel.data()), vyxStsNoErr);
      EXPECT_TRUE(SameSpan(dst.Data(), expected.data(), dstSpan, c.dstStep)) << "front end";
      if (op.other && op.other(pSrc, other.Data(), c, kernel.data())) {
        EXPECT_TRUE(SameSpan(other.Data(), dst.Data(), dstSpan, c.dstStep)) << "other route";
      }
    }
  }
}

}  // namespace

TORVEL_PATH_TEST(FilterSteps, Float2DAndRow, {
  const StepOp ops[] = {
      WithPlainLoop(Op2D<float, float>("32f_C1R", P::vyxiFilter_32f_C1R, 1, 1),
                    P::FilterPlainLoop_32f_C1R),
      WithPlainLoop(Op2D<float, float>("32f_C3R", P::vyxiFilter_32f_C3R, 3, 3),
                    P::FilterPlainLoop_32f_C3R),
      WithPlainLoop(Op2D<float, float>("32f_C4R", P::vyxiFilter_32f_C4R, 4, 4),
                    P::FilterPlainLoop_32f_C4R),
      WithPlainLoop(Op2D<float, float>("32f_AC4R", P::vyxiFilter_32f_AC4R, 4, 3),
                    P::FilterPlainLoop_32f_AC4R),
      WithPlainLoop(OpLine<float>("Row_32f_C1R", Shape::kRow, P::vyxiFilterRow_32f_C1R, 1, 1),
                    P::FilterPlainLoop_32f_C1R),
      WithPlainLoop(OpLine<float>("Row_32f_C3R", Shape::kRow, P::vyxiFilterRow_32f_C3R, 3, 3),
                    P::FilterPlainLoop_32f_C3R),
      WithPlainLoop(OpLine<float>("Row_32f_C4R", Shape::kRow, P::vyxiFilterRow_32f_C4R, 4, 4),
                    P::FilterPlainLoop_32f_C4R),
      WithPlainLoop(OpLine<float>("Row_32f_AC4R", Shape::kRow, P::vyxiFilterRow_32f_AC4R, 4, 3),
                    P::FilterPlainLoop_32f_AC4R),
  };
  for (const StepOp& op : ops) RunOffGrid(op);
})

TORVEL_PATH_TEST(FilterSteps, FloatColumn, {
  const auto column = [](const char* name, FilterLineFn<float> fn, int channels, int stored) {
    return OpLine<float>(name, Shape::kColumn, fn, channels, stored);
  };
  const StepOp ops[] = {
      WithColumnKernel(column("Column_32f_C1R", P::vyxiFilterColumn_32f_C1R, 1, 1),
                       P::owniFilterColumn_32f_C1R, 1),
      WithColumnKernel(column("Column_32f_C3R", P::vyxiFilterColumn_32f_C3R, 3, 3),
                       P::owniFilterColumn_32f_C1R, 3),
      WithColumnKernel(column("Column_32f_C4R", P::vyxiFilterColumn_32f_C4R, 4, 4),
                       P::owniFilterColumn_32f_C1R, 4),
      WithColumnKernel(column("Column_32f_AC4R", P::vyxiFilterColumn_32f_AC4R, 4, 3),
                       P::owniFilterColumn_32f_AC4R, 1),
  };
  for (const StepOp& op : ops) RunOffGrid(op);
})

TORVEL_PATH_TEST(FilterSteps, Integer2D, {
  const StepOp ops[] = {
      WithoutBlock(Op2D<uint8_t, uint8_t>("8u_C1R", P::vyxiFilter32f_8u_C1R, 1, 1)),
      WithoutBlock(Op2D<uint8_t, uint8_t>("8u_C3R", P::vyxiFilter32f_8u_C3R, 3, 3)),
      WithoutBlock(Op2D<uint8_t, uint8_t>("8u_C4R", P::vyxiFilter32f_8u_C4R, 4, 4)),
      WithoutBlock(Op2D<uint8_t, uint8_t>("8u_AC4R", P::vyxiFilter32f_8u_AC4R, 4, 3)),
      WithoutBlock(Op2D<int16_t, int16_t>("16s_C1R", P::vyxiFilter32f_16s_C1R, 1, 1)),
      WithoutBlock(Op2D<int16_t, int16_t>("16s_C3R", P::vyxiFilter32f_16s_C3R, 3, 3)),
      WithoutBlock(Op2D<int16_t, int16_t>("16s_C4R", P::vyxiFilter32f_16s_C4R, 4, 4)),
      WithoutBlock(Op2D<int16_t, int16_t>("16s_AC4R", P::vyxiFilter32f_16s_AC4R, 4, 3)),
      WithoutBlock(Op2D<uint16_t, uint16_t>("16u_C1R", P::vyxiFilter32f_16u_C1R, 1, 1)),
      WithoutBlock(Op2D<uint16_t, uint16_t>("16u_C3R", P::vyxiFilter32f_16u_C3R, 3, 3)),
      WithoutBlock(Op2D<uint16_t, uint16_t>("16u_C4R", P::vyxiFilter32f_16u_C4R, 4, 4)),
      WithoutBlock(Op2D<uint16_t, uint16_t>("16u_AC4R", P::vyxiFilter32f_16u_AC4R, 4, 3)),
      WithoutBlock(Op2D<uint8_t, int16_t>("8u16s_C1R", P::vyxiFilter32f_8u16s_C1R, 1, 1)),
      WithoutBlock(Op2D<uint8_t, int16_t>("8u16s_C3R", P::vyxiFilter32f_8u16s_C3R, 3, 3)),
      WithoutBlock(Op2D<uint8_t, int16_t>("8u16s_C4R", P::vyxiFilter32f_8u16s_C4R, 4, 4)),
      Op2D<int8_t, int16_t>("8s16s_C1R", P::vyxiFilter32f_8s16s_C1R, 1, 1),
      Op2D<int8_t, int16_t>("8s16s_C3R", P::vyxiFilter32f_8s16s_C3R, 3, 3),
      Op2D<int8_t, int16_t>("8s16s_C4R", P::vyxiFilter32f_8s16s_C4R, 4, 4),
      Op2D<int8_t, int8_t>("8s_C1R", P::vyxiFilter32f_8s_C1R, 1, 1),
      Op2D<int8_t, int8_t>("8s_C3R", P::vyxiFilter32f_8s_C3R, 3, 3),
      Op2D<int8_t, int8_t>("8s_C4R", P::vyxiFilter32f_8s_C4R, 4, 4),
      Op2D<int32_t, int32_t>("32s_C1R", P::vyxiFilter32f_32s_C1R, 1, 1),
      Op2D<int32_t, int32_t>("32s_C3R", P::vyxiFilter32f_32s_C3R, 3, 3),
      Op2D<int32_t, int32_t>("32s_C4R", P::vyxiFilter32f_32s_C4R, 4, 4),
  };
  for (const StepOp& op : ops) RunOffGrid(op);
})

// Row and column filters of one pixel type and layout.
#define TORVEL_STEP_LINE_OPS(P, kind, T, t, layout, channels, stored) \
  WithoutBlock(OpLine<T>(#kind "_" #t "_" #layout, Shape::k##kind,    \
                         P::vyxiFilter##kind##32f_##t##_##layout, channels, stored))

TORVEL_PATH_TEST(FilterSteps, IntegerRowAndColumn, {
  const StepOp ops[] = {
      TORVEL_STEP_LINE_OPS(P, Row, uint8_t, 8u, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Row, uint8_t, 8u, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Row, uint8_t, 8u, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Row, uint8_t, 8u, AC4R, 4, 3),
      TORVEL_STEP_LINE_OPS(P, Row, int16_t, 16s, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Row, int16_t, 16s, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Row, int16_t, 16s, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Row, int16_t, 16s, AC4R, 4, 3),
      TORVEL_STEP_LINE_OPS(P, Row, uint16_t, 16u, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Row, uint16_t, 16u, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Row, uint16_t, 16u, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Row, uint16_t, 16u, AC4R, 4, 3),
      TORVEL_STEP_LINE_OPS(P, Column, uint8_t, 8u, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Column, uint8_t, 8u, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Column, uint8_t, 8u, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Column, uint8_t, 8u, AC4R, 4, 3),
      TORVEL_STEP_LINE_OPS(P, Column, int16_t, 16s, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Column, int16_t, 16s, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Column, int16_t, 16s, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Column, int16_t, 16s, AC4R, 4, 3),
      TORVEL_STEP_LINE_OPS(P, Column, uint16_t, 16u, C1R, 1, 1),
      TORVEL_STEP_LINE_OPS(P, Column, uint16_t, 16u, C3R, 3, 3),
      TORVEL_STEP_LINE_OPS(P, Column, uint16_t, 16u, C4R, 4, 4),
      TORVEL_STEP_LINE_OPS(P, Column, uint16_t, 16u, AC4R, 4, 3),
  };
  for (const StepOp& op : ops) RunOffGrid(op);
})

#undef TORVEL_STEP_LINE_OPS

}  // namespace torvel::test
