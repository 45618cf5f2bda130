// Shared by the integer-pixel filter tests: guarded images of any pixel type, test pixels and
// kernels, the operations described as data, and a runner that filters through a front end and
// compares every byte of the destination storage with the model of the route each band takes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "support/int_filter_models.h"
#include "support/library.h"
#include "torvel.h"

namespace torvel::test {

// Rows of rowBytes bytes, step bytes apart (step >= rowBytes), the first byte `offset` bytes past
// a 64-byte boundary, inside storage whose every other byte holds a canary. Two images of one
// shape have the same canaries, so comparing their storage compares the region and its guards.
class ByteImage {
 public:
  ByteImage(int64_t rowBytes, int rows, int64_t step, int offset) : step_(step) {
    const int64_t span = rows > 0 ? (rows - 1) * step + rowBytes : 0;
    storage_.resize(size_t(span + offset + 128));
    const uintptr_t base = (reinterpret_cast<uintptr_t>(storage_.data()) + 63) & ~uintptr_t(63);
    first_ = size_t(base - reinterpret_cast<uintptr_t>(storage_.data())) + size_t(offset);
    // Canaries placed from the first pixel, so they do not depend on where the storage landed.
    for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = uint8_t(0xA5 ^ ((i - first_) * 29));
  }
  // The same bytes at the same places (the copy's own alignment does not matter: it is only
  // compared with).
  ByteImage(const ByteImage&) = default;
  ByteImage& operator=(const ByteImage&) = delete;

  uint8_t* First() { return storage_.data() + first_; }
  const uint8_t* First() const { return storage_.data() + first_; }
  uint8_t* Row(int64_t y) { return First() + y * step_; }
  int64_t Step() const { return step_; }
  template <class T>
  T* As() {
    return reinterpret_cast<T*>(First());
  }

  friend ::testing::AssertionResult SameStorage(const ByteImage& got, const ByteImage& want) {
    for (size_t i = 0; i < got.storage_.size(); ++i)
      if (got.storage_[i] != want.storage_[i]) {
        const int64_t at = int64_t(i) - int64_t(got.first_);
        return ::testing::AssertionFailure()
               << "byte " << at << " from the first pixel (row " << (at >= 0 ? at / got.step_ : -1)
               << ", byte " << (at >= 0 ? at % got.step_ : at) << "): " << int(got.storage_[i])
               << " for " << int(want.storage_[i]);
      }
    return ::testing::AssertionSuccess();
  }

 private:
  int64_t step_;
  std::vector<uint8_t> storage_;
  size_t first_ = 0;
};

// Pixels spread over the type's whole range, or within [lo, hi].
template <class T>
T RandomPixel(std::mt19937& rng, int64_t lo = std::numeric_limits<T>::min(),
              int64_t hi = std::numeric_limits<T>::max()) {
  return T(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
}

// Taps of both signs whose sum of magnitudes keeps most sums of full-range pixels inside the
// type's range, with fractions that make the rounding matter.
inline std::vector<float> RandomKernel(int kw, int kh, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.6f, 1.4f);
  std::vector<float> k(size_t(kw) * kh);
  for (float& t : k) t = u(rng) / float(kw * kh);
  return k;
}

// Whole-number taps in [-3, 3]: with small pixels every order of additions is exact.
inline std::vector<float> IntegerKernel(int kw, int kh, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> k(size_t(kw) * kh);
  for (float& t : k) t = float(std::uniform_int_distribution<int>(-3, 3)(rng));
  return k;
}

// An operation as data: its front end, channels (values a pixel) and channels written, the
// narrowest band its fast path takes (0: no fast path), the bound on the sum of |taps| of its
// fast path (0: none), and whether it forms row bands on threads.
template <class Src, class Dst>
struct IntOp {
  using Fn = StatusCode (*)(const Src*, int, Dst*, int, ImageSize, const float*, ImageSize,
                            ImagePoint);
  const char* name;
  Fn filter;
  int channels, stored;
  int minWidth;
  float sumLimit;
  bool banded;

  // Four values a pixel, the fourth left as it was.
  bool AC4() const { return channels == 4 && stored == 3; }
};

// The band's route: the fast path when its tests pass and the band has a slice.
template <class Src, class Dst>
bool TakesFastPath(const IntOp<Src, Dst>& op, int width, const std::vector<float>& kernel, int kw,
                   bool slice) {
  if (op.minWidth == 0 || kw < 3 || width < op.minWidth) return false;
  if (op.sumLimit > 0.0f) {
    float sum = 0.0f;
    for (float t : kernel) sum = sum + std::fabs(t);
    if (sum > op.sumLimit) return false;
  }
  return slice;
}

// One filter call: a width x height region of pixels from a source whose storage covers every
// window (the anchor anywhere), steps padded past their least values, at chosen offsets.
struct IntShape {
  int width, height, kw, kh, ax, ay;
  int srcPad = 0, dstPad = 0;  // bytes past the least steps
  int srcOffset = 0, dstOffset = 0;
};

template <class Src>
struct IntSource {
  ByteImage image;
  const Src* pSrc;
  int step;
};

// Source storage from column min(0, ax - kw + 1) to max(0, width - 1 + ax) and the like rows,
// filled by fill(rng) pixel value by pixel value (pads included).
template <class Src, class Fill>
IntSource<Src> MakeSource(const IntShape& s, int channels, uint32_t seed, const Fill& fill) {
  const int c0 = std::min(0, s.ax - s.kw + 1), c1 = std::max(0, s.width - 1 + s.ax);
  const int r0 = std::min(0, s.ay - s.kh + 1), r1 = std::max(0, s.height - 1 + s.ay);
  const int64_t pixel = int64_t(channels) * int64_t(sizeof(Src));
  const int64_t least = (int64_t(s.width) + s.kw - 1) * pixel;
  const int64_t rowBytes = std::max<int64_t>((c1 - c0 + 1) * pixel, least);
  const int64_t step = rowBytes + s.srcPad;
  IntSource<Src> src{ByteImage(rowBytes, r1 - r0 + 1, step, s.srcOffset), nullptr, int(step)};
  std::mt19937 rng(seed);
  for (int r = 0; r <= r1 - r0; ++r) {
    const int64_t bytes = r < r1 - r0 ? step : rowBytes;
    int64_t b = 0;
    for (; b + int64_t(sizeof(Src)) <= bytes; b += int64_t(sizeof(Src))) {
      const Src v = fill(rng);
      std::memcpy(src.image.Row(r) + b, &v, sizeof v);
    }
    for (; b < bytes; ++b) src.image.Row(r)[b] = uint8_t(rng());  // a pad of part of a pixel
  }
  src.pSrc = reinterpret_cast<const Src*>(src.image.Row(-r0) - c0 * pixel);
  return src;
}

template <class Src>
IntSource<Src> MakeSource(const IntShape& s, int channels, uint32_t seed) {
  return MakeSource<Src>(s, channels, seed,
                         [](std::mt19937& rng) { return RandomPixel<Src>(rng); });
}

// Writes the model's pixels of one band into `expected` (at the band's first destination row):
// the fast path's sums (AC4R: a NaN gives the upper bound), or the plain loop's; rows dstStep
// bytes apart on both routes.
template <class Src, class Dst>
void ExpectBand(const IntOp<Src, Dst>& op, const IntBand<Src>& band, bool fast, uint8_t* dstBand,
                int dstStep) {
  const NanTo nan = fast && op.AC4() ? NanTo::kUpper : NanTo::kZero;
  const int64_t rowBytes = dstStep;
  std::vector<std::vector<float>> sums;
  if (fast) sums = FastPathSums(band);
  for (int y = 0; y < band.height; ++y)
    for (int64_t v = 0; v < band.Len(); ++v) {
      if (op.AC4() && v % 4 == 3) continue;
      const Dst d = fast ? RoundRule<Dst>(sums[y][v], nan) : RoundRule<Dst>(PlainSum(band, y, v));
      std::memcpy(dstBand + y * rowBytes + v * int64_t(sizeof(Dst)), &d, sizeof d);
    }
}

struct RunOptions {
  int threads = 1;     // the thread count the model splits by (threaded library only)
  bool slices = true;  // false: the work block is not to be had
};

// Filters through the front end and compares the destination storage with the model.
template <class Src, class Dst>
::testing::AssertionResult RunAndCompare(const IntOp<Src, Dst>& op, const IntShape& s,
                                         const IntSource<Src>& src,
                                         const std::vector<float>& kernel,
                                         const RunOptions& o = {}) {
  const int64_t dstPixel = int64_t(op.channels) * int64_t(sizeof(Dst));
  const int64_t dstStep = s.width * dstPixel + s.dstPad;
  ByteImage dst(s.width * dstPixel, s.height, dstStep, s.dstOffset);
  ByteImage expected(dst);
  const StatusCode st = op.filter(src.pSrc, src.step, dst.As<Dst>(), int(dstStep),
                                  {s.width, s.height}, kernel.data(), {s.kw, s.kh}, {s.ax, s.ay});
  if (st != vyxStsNoErr) return ::testing::AssertionFailure() << op.name << ": status " << st;
  const bool threaded = ThreadedLibrary() && op.banded;
  const bool fastTaken = TakesFastPath(op, s.width, kernel, s.kw, o.slices);
  for (const RowBand& rb : RowBands(s.width, s.height, o.threads, threaded)) {
    if (rb.rows == 0) continue;
    const IntBand<Src> band{
        reinterpret_cast<const uint8_t*>(src.pSrc) + int64_t(rb.first) * src.step,
        src.step,
        s.width,
        rb.rows,
        op.channels,
        kernel.data(),
        s.kw,
        s.kh,
        s.ax,
        s.ay};
    ExpectBand(op, band, fastTaken, expected.Row(rb.first), int(dstStep));
  }
  ::testing::AssertionResult same = SameStorage(dst, expected);
  if (!same)
    same << "\n"
         << op.name << " " << s.width << "x" << s.height << " kernel " << s.kw << "x" << s.kh
         << " anchor (" << s.ax << ", " << s.ay << ") " << (fastTaken ? "fast path" : "plain loop")
         << " src step " << src.step << " dst step " << dstStep << " threads " << o.threads;
  return same;
}

}  // namespace torvel::test
