// Shared by the float filter tests: which route a band takes (from the sizes, the buffer and the
// addresses) for one, three and four channels, the expected sums of each route, and test images
// and kernels.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/filter_models.h"
#include "support/guarded.h"
#include "support/image.h"

namespace torvel::test {

enum class Route { kPlain, kHand, kWidthUnrolled };

inline const char* RouteName(Route r) {
  return r == Route::kPlain ? "plain loop" : r == Route::kHand ? "hand kernel" : "width-unrolled";
}

inline unsigned Mod16(const uint8_t* p) { return unsigned(reinterpret_cast<uintptr_t>(p) & 15); }

// The 2D hand kernel declines a band whose step is off the float grid (from 4 taps a row), or
// that has a row whose window start fails its step variant's test: any start off the float grid
// when the step is a multiple of 16, a start 2 or 3 bytes past the grid otherwise.
inline bool HandDeclines2D(const FilterBand& b) {
  if (b.kw >= 4 && (b.srcStep & 3) != 0) return true;
  const bool alignedStep = (b.srcStep & 15) == 0;
  for (int y = 0; y < b.height; ++y) {
    const unsigned m = Mod16(b.Row(y, 0));
    if (alignedStep ? (m & 3) != 0 : (m & 2) != 0) return true;
  }
  return false;
}

// The row hand kernel declines a band with any window row off the float grid.
inline bool HandDeclinesRow(const FilterBand& b) {
  for (int y = 0; y < b.height; ++y)
    if (Mod16(b.Row(y, 0)) & 3) return true;
  return false;
}

// The 2D band worker: the width-unrolled driver (SSSE3 and SSE4.1, width > kw + 8), else the
// hand kernel (kw >= 3, width >= 16, a buffer, not declined), else the plain loop.
inline Route Route2D(int level, const FilterBand& b, bool buffer) {
  if (level >= 2 && b.width > b.kw + 8) return Route::kWidthUnrolled;
  if (b.kw > 2 && b.width > 15 && buffer && !HandDeclines2D(b)) return Route::kHand;
  return Route::kPlain;
}

inline float Route2DSum(Route route, const FilterBand& b, int x, int y) {
  switch (route) {
    case Route::kWidthUnrolled:
      return WidthUnrolledSum(b, x, y);
    case Route::kHand:
      return SequentialSum(b, x, y);
    default:
      return PlainLoopSum(b, x, y);
  }
}

// The row band worker: the hand row kernel (K >= 3, width >= 16, a buffer, not declined), else
// the plain loop.
inline Route RouteRow(const FilterBand& b, bool buffer) {
  return b.kw > 2 && b.width > 15 && buffer && !HandDeclinesRow(b) ? Route::kHand : Route::kPlain;
}

// The hand row kernel sums one product at a time; its 8-output body starts with the first
// product on the SSE3 path and for 3 taps, at +0 otherwise, as do the head and tail outputs.
inline float HandRowSum(int level, const FilterBand& b, int x, int y) {
  const unsigned m = Mod16(b.Row(y, 0));
  const int head = m ? 4 - int(m / 4) : 0;
  const int bodyEnd = head + (b.width - head) / 8 * 8;
  const bool body = x >= head && x < bodyEnd;
  return SequentialSum(b, x, y, body && (level < 2 || b.kw == 3));
}

inline float RouteRowSum(int level, Route route, const FilterBand& b, int x, int y) {
  return route == Route::kHand ? HandRowSum(level, b, x, y) : PlainLoopSum(b, x, y);
}

// ---- Three and four channels -----------------------------------------------------------------

// A multi-channel layout: floats a pixel, whether the fourth is the destination's own (AC4R), the
// width above which the 2D hand kernel runs, and whether the width-unrolled drivers serve it.
enum class Channels { kC3R, kC4R, kAC4R };
struct ChannelLayout {
  Channels id;
  const char* name;
  int floats;
  bool keepsAlpha;
  int handWidth;
  bool widthUnrolled;
};
inline constexpr ChannelLayout kC3R = {Channels::kC3R, "C3R", 3, false, 5, true};
inline constexpr ChannelLayout kC4R = {Channels::kC4R, "C4R", 4, false, 3, true};
inline constexpr ChannelLayout kAC4R = {Channels::kAC4R, "AC4R", 4, true, 3, false};
inline constexpr ChannelLayout kChannelLayouts[] = {kC3R, kC4R, kAC4R};

// Float x of a row is an alpha the filter leaves as it was.
inline bool IsAlpha(const ChannelLayout& l, int x) { return l.keepsAlpha && x % 4 == 3; }

// The multi-channel 2D band: the width-unrolled driver (SSSE3 and SSE4.1, C3R and C4R, width >
// kw), else the hand kernel (kw >= 3, width above the layout's threshold, a buffer; only C3R
// declines, by the single-channel kernel's rules), else the plain loop.
inline Route RouteMulti2D(int level, const ChannelLayout& l, const FilterBand& b, bool buffer) {
  if (level >= 2 && l.widthUnrolled && b.width > b.kw) return Route::kWidthUnrolled;
  const bool declines = l.id == Channels::kC3R && HandDeclines2D(b);
  if (b.kw > 2 && b.width > l.handWidth && buffer && !declines) return Route::kHand;
  return Route::kPlain;
}

// The multi-channel plain loop: tap by tap on the SSE3 and SSSE3 paths, four partial sums a
// kernel row on the SSE4.1 path.
inline float MultiPlainSum(int level, const FilterBand& b, int x, int y) {
  return level >= 3 ? FourLaneSum(b, x, y) : SequentialSum(b, x, y);
}

inline float RouteMulti2DSum(int level, const ChannelLayout& l, Route route, const FilterBand& b,
                             int x, int y) {
  switch (route) {
    case Route::kWidthUnrolled:
      return l.id == Channels::kC3R ? C3RUnrolledSum(b, x, y) : C4RUnrolledSum(b, x, y);
    case Route::kHand:
      return SequentialSum(b, x, y);
    default:
      return MultiPlainSum(level, b, x, y);
  }
}

// The multi-channel hand row kernel: one product at a time from +0, except that the 8-output body
// of a three-tap kernel starts with its first product. The body starts where the row's window
// reaches a 16-byte boundary and takes whole groups of 8 floats.
inline float HandRowMultiSum(const FilterBand& b, int x, int y) {
  const unsigned m = Mod16(b.Row(y, 0));
  const int head = m ? 4 - int(m / 4) : 0;
  const int floats = b.pixelFloats * b.width;
  const bool body = x >= head && x < head + (floats - head) / 8 * 8;
  return SequentialSum(b, x, y, body && b.kw == 3);
}

inline float RouteMultiRowSum(int level, Route route, const FilterBand& b, int x, int y) {
  return route == Route::kHand ? HandRowMultiSum(b, x, y) : MultiPlainSum(level, b, x, y);
}

// Source floats: colours of both signs over a wide range; the fourth float of an AC4R pixel any
// bits at all (NaN payloads, infinities), which must reach no colour.
inline void FillMultiSource(const ChannelLayout& l, TestImage& src, uint32_t seed) {
  src.Fill([&](int x, int y) {
    return IsAlpha(l, x) ? AnyBits(seed + 1, x, y) : FiniteBits(seed, x, y);
  });
}

// The destination before the call, and what the model says after it: every filtered float from
// the model of (float, row), every AC4R alpha its old bits.
inline void FillMultiDestination(TestImage& dst, uint32_t seed) {
  dst.Fill([&](int x, int y) { return AnyBits(seed, x, y); });
}
template <typename Model>
inline void FillMultiExpected(const ChannelLayout& l, TestImage& expected, uint32_t seed,
                              const Model& model) {
  expected.Fill(
      [&](int x, int y) { return IsAlpha(l, x) ? AnyBits(seed, x, y) : BitsOf(model(x, y)); });
}

// Finite values of both signs over a wide range of magnitudes, so that sums in different orders
// round differently.
inline float TestValue(uint32_t seed, int i, int j) {
  return FloatFromBits(FiniteBits(seed, i, j));
}

inline std::vector<float> MakeKernel(int kw, int kh, uint32_t seed) {
  std::vector<float> k(size_t(kw) * kh);
  for (size_t i = 0; i < k.size(); ++i) k[i] = TestValue(seed, int(i), 7);
  return k;
}

inline void FillSource(TestImage& src, uint32_t seed) {
  src.Fill([&](int x, int y) { return FiniteBits(seed, x, y); });
}

// Expected image from a model of (x, y).
template <typename Model>
void FillExpected(TestImage& expected, const Model& model) {
  expected.Fill([&](int x, int y) { return BitsOf(model(x, y)); });
}

// Test values into rows x columns of raw memory rows `step` bytes apart (mappings too large for a
// TestImage), and the float at a byte offset.
inline void WriteRows(uint8_t* base, int64_t step, int rows, int columns, uint32_t seed) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float v = TestValue(seed, c, r);
      std::memcpy(base + r * step + 4 * c, &v, 4);
    }
}
inline float FloatAt(const uint8_t* base, int64_t offset) {
  float v;
  std::memcpy(&v, base + offset, 4);
  return v;
}

// Every float of width x height at rows `step` bytes apart has the model's bits.
template <typename Model>
::testing::AssertionResult RowsMatch(const uint8_t* base, int64_t step, int width, int height,
                                     const Model& model) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float got = FloatAt(base, y * step + 4 * int64_t(x)), want = model(x, y);
      if (BitsOf(got) != BitsOf(want))
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << "): " << got << " for " << want;
    }
  return ::testing::AssertionSuccess();
}

// 16-byte aligned float storage for tap buffers (std::vector does not promise it), canaries
// around what a kernel may write.
struct AlignedTaps {
  explicit AlignedTaps(size_t taps) : raw(taps * 4 + 8, FloatFromBits(0xDEADBEEFu)) {}
  float* Data() {
    auto p = reinterpret_cast<uintptr_t>(raw.data());
    return reinterpret_cast<float*>((p + 15) & ~uintptr_t(15));
  }
  bool Untouched() const {
    for (float v : raw)
      if (BitsOf(v) != 0xDEADBEEFu) return false;
    return true;
  }
  std::vector<float> raw;
};

// The bytes between the rows of a destination (rows `step` bytes apart, `rowBytes` used) still
// hold what they held before.
inline ::testing::AssertionResult PaddingUntouched(const uint8_t* base, const uint8_t* before,
                                                   int64_t step, int64_t rowBytes, int rows) {
  for (int y = 0; y + 1 < rows; ++y)
    for (int64_t b = rowBytes; b < step; ++b)
      if (base[y * step + b] != before[y * step + b])
        return ::testing::AssertionFailure() << "padding byte " << b << " of row " << y;
  return ::testing::AssertionSuccess();
}

using FilterFn = StatusCode (*)(const float*, int, float*, int, ImageSize, const float*, ImageSize,
                                ImagePoint);
using RowFilterFn = StatusCode (*)(const float*, int, float*, int, ImageSize, const float*, int,
                                   int);

// The argument checks of a 2D filter on pixels of `floats` floats, in their order (pointers, then
// sizes, then the least steps P (width + kw - 1) and P width, P = 4 floats bytes), every refused
// call writing nothing; a least step that does not fit in 32 bits is refused, not wrapped into an
// accepted one.
inline void ExpectFilter2DChecks(FilterFn filter, int floats, const std::string& name) {
  const int px = 4 * floats;
  TestImage src(8 * floats, 8, 8 * px), dst(4 * floats, 4, 4 * px), untouched(dst.Geometry());
  const float kernel[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    bool nullSrc, nullDst, nullKernel;
    int width, height, kw, kh, srcStep, dstStep;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, false, 0, 4, 3, 3, 0, 0, vyxStsNullPtrErr},  // pointers before sizes
      {false, true, false, 4, 4, 3, 3, 8 * px, 4 * px, vyxStsNullPtrErr},
      {false, false, true, 4, 4, 3, 3, 8 * px, 4 * px, vyxStsNullPtrErr},
      {false, false, false, 0, 4, 3, 3, 4, 4 * px, vyxStsSizeErr},  // sizes before steps
      {false, false, false, 4, 0, 3, 3, 8 * px, 4 * px, vyxStsSizeErr},
      {false, false, false, 4, 4, 0, 3, 8 * px, 4 * px, vyxStsSizeErr},
      {false, false, false, 4, 4, 3, -1, 8 * px, 4 * px, vyxStsSizeErr},
      {false, false, false, 4, 4, 3, 3, 6 * px - 1, 4 * px, vyxStsStepErr},  // P (4 + 3 - 1) - 1
      {false, false, false, 4, 4, 3, 3, 8 * px, 4 * px - 1, vyxStsStepErr},  // P 4 - 1
      {false, false, false, 4, 4, 3, 3, -8 * px, 4 * px, vyxStsStepErr},
      {false, false, false, 4, 4, 3, 3, 8 * px, 0, vyxStsStepErr},
      {false, false, false, INT_MAX / px + 1, 1, 1, 1, INT_MAX, INT_MAX, vyxStsStepErr},
      {false, false, false, 4, 1, INT_MAX / px - 2, 1, INT_MAX, INT_MAX, vyxStsStepErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        filter(c.nullSrc ? nullptr : src.F(), c.srcStep, c.nullDst ? nullptr : dst.F(), c.dstStep,
               {c.width, c.height}, c.nullKernel ? nullptr : kernel, {c.kw, c.kh}, {1, 1}),
        c.status)
        << name << " " << c.width << "x" << c.height << " kernel " << c.kw << "x" << c.kh
        << " steps " << c.srcStep << ", " << c.dstStep;
    EXPECT_TRUE(SameBytes(dst, untouched)) << name;
  }
}

// The same for a row filter of pixels of `floats` floats: a zero step is refused too.
inline void ExpectFilterRowChecks(RowFilterFn filter, int floats, const std::string& name) {
  const int px = 4 * floats;
  TestImage src(8 * floats, 4, 8 * px), dst(4 * floats, 4, 4 * px), untouched(dst.Geometry());
  const float taps[3] = {1, 2, 3};
  struct Case {
    bool nullSrc, nullDst, nullTaps;
    int width, height, K, srcStep, dstStep;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, false, 0, 4, 3, 0, 0, vyxStsNullPtrErr},  // pointers before sizes
      {false, true, false, 4, 4, 3, 8 * px, 4 * px, vyxStsNullPtrErr},
      {false, false, true, 4, 4, 3, 8 * px, 4 * px, vyxStsNullPtrErr},
      {false, false, false, 0, 4, 3, 0, 4 * px, vyxStsSizeErr},  // sizes before steps
      {false, false, false, 4, -2, 3, 8 * px, 4 * px, vyxStsSizeErr},
      {false, false, false, 4, 4, 0, 8 * px, 4 * px, vyxStsSizeErr},
      {false, false, false, 4, 4, 3, 0, 4 * px, vyxStsStepErr},  // a zero step, all else valid
      {false, false, false, 4, 4, 3, 8 * px, 0, vyxStsStepErr},
      {false, false, false, 4, 4, 3, 6 * px - 1, 4 * px, vyxStsStepErr},  // P (4 + 3 - 1) - 1
      {false, false, false, 4, 4, 3, 6 * px, 4 * px - 1, vyxStsStepErr},
      {false, false, false, INT_MAX / px + 1, 1, 1, INT_MAX, INT_MAX, vyxStsStepErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter(c.nullSrc ? nullptr : src.F(), c.srcStep, c.nullDst ? nullptr : dst.F(),
                     c.dstStep, {c.width, c.height}, c.nullTaps ? nullptr : taps, c.K, 2),
              c.status)
        << name << " " << c.width << "x" << c.height << " taps " << c.K << " steps " << c.srcStep
        << ", " << c.dstStep;
    EXPECT_TRUE(SameBytes(dst, untouched)) << name;
  }
}

inline int RoundUp16(int n) { return (n + 15) & ~15; }

}  // namespace torvel::test
