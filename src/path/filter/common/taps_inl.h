// The kernel as the fast kernels read it: a table of taps, each broadcast to four lanes, walked
// backwards from the kernel's last tap.
#pragma once

#include <cstdint>

#include "path/filter/common/int_lanes_inl.h"
#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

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
