// The kernel as the fast kernels take it: the gate on the sum of |taps| of the 16-bit kernels, the
// tap buffer of a band that has no slice of its own, and the table of taps, each broadcast to four
// lanes, walked backwards from the kernel's last tap.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "path/filter/common/pixel_lanes_inl.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// The bound on the sum of |taps| under which the fast kernels of 16-bit samples keep their sums
// inside the range it stands for; 8-bit samples have none (0).
template <class T>
inline constexpr float kTapSumLimit = sizeof(T) == 1
                                          ? 0.0f
                                          : (std::is_same_v<T, int16_t> ? 32767.0f : 65535.0f);

// Whether the fast kernels of samples T may take the kernel: the sum of |taps| in single
// precision from 0 in index order, taps read at any address, is within kTapSumLimit<T> (a NaN sum
// compares false and passes); always where T has no bound.
template <class T>
inline bool TapSumWithin(const float* pKernel, int64_t taps) {
  static_assert(sizeof(T) <= 2, "8- and 16-bit samples");
  if constexpr (kTapSumLimit<T> == 0.0f) {
    return true;
  } else {
    float sum = 0.0f;
    for (int64_t e = 0; e < taps; ++e) sum = sum + std::fabs(LoadUnaligned(pKernel + e));
    return !(sum > kTapSumLimit<T>);
  }
}

// hand(buffer) with a tap buffer of `count` floats, 16-byte aligned: in this frame up to 256
// floats (64 four-float entries), else a block of its own, released as soon as hand returns.
// Returns what hand returns, or 0 when the block cannot be had. The frame belongs to the band
// that calls, so each thread of a region has its own.
template <class Hand>
inline int WithTapBuffer(int64_t count, const Hand& hand) {
  alignas(32) float frame[256];
  float* heap = count > 256 ? MallocElements<float>(count) : nullptr;
  float* buffer = count > 256 ? heap : frame;
  if (!buffer) return 0;
  const int done = hand(buffer);
  vyxsFree(heap);
  return done;
}

// Entry t of the table at pTable (four floats, 16-byte aligned) holds the tap at pKernelLast - t
// in all four lanes: the kernel reversed, so that entry t meets window sample t. Taps are read at
// any address. Taps for 16s samples, which the kernels widen to sample x 65536, are scaled by
// 2^-16 to meet them (kHigh16s); every other sample type takes the taps as they are.
template <class Sample = float>
inline void FillTaps(float* pTable, const float* pKernelLast, int64_t count) {
  for (int64_t t = 0; t < count; ++t) {
    float tap = LoadUnaligned(pKernelLast - t);
    if constexpr (kHigh16s<Sample>) tap = tap * SCALE[0];
    StoreA(pTable + 4 * t, Splat(tap));
  }
}

}  // namespace torvel::TORVEL_PATH::filter
