// Shared by the float filter tests: which route a band takes (from the sizes, the buffer and the
// addresses), the expected sums of each route, and test images and kernels.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/filter_models.h"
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

// `bytes` of readable memory with an inaccessible page right after them (kEnd) or right before
// them (kStart): a kernel that reads one byte past its last window pixel, or before its first,
// faults.
class FencedBytes {
 public:
  enum Fence { kStart, kEnd };
  FencedBytes(size_t bytes, Fence fence) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page - 1) / page * page;
    size_ = pages_ + 2 * page;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + pages_, page, PROT_NONE);
    data_ = fence == kStart ? base_ + page : base_ + page + pages_ - bytes;
  }
  ~FencedBytes() {
    if (base_) munmap(base_, size_);
  }
  FencedBytes(const FencedBytes&) = delete;
  FencedBytes& operator=(const FencedBytes&) = delete;
  uint8_t* Data() { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t pages_ = 0, size_ = 0;
};

inline int RoundUp16(int n) { return (n + 15) & ~15; }

}  // namespace torvel::test
