// What the integer-pixel filter front ends share besides the band runner: the tap-sum gate of the
// 16-bit kernels and the slice of the row-pair fast paths.
#pragma once

#include <cmath>
#include <cstdint>

#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// Sum of |taps| in single precision from 0 in index order; above the limit the 16-bit fast
// paths' sums could leave the range the limit stands for. A NaN sum compares false and passes.
inline bool KernelSumAbove(const float* pKernel, int64_t taps, float limit) {
  float sum = 0.0f;
  for (int64_t e = 0; e < taps; ++e) sum = sum + std::fabs(LoadUnaligned(pKernel + e));
  return sum > limit;
}

// Floats of one slice of a row-pair filter: the kernel as kw * kh broadcast taps of four floats,
// and two accumulator rows of `channels` x width floats, each rounded up to a multiple of 4
// (rounded down again for one and three channels, whose slack of 10 floats leaves room for it).
// A kernel of more than 2^31 taps gives a size beyond every block.
inline int64_t RowPairSliceFloats(int channels, int width, int kw, int kh) {
  const int64_t taps = int64_t(kw) * kh;
  if (taps > INT32_MAX) return INT64_MAX;
  const int64_t kernel = 4 * taps, rows = 2 * int64_t(channels) * width;
  return channels == 4 ? kernel + rows : (kernel + rows + 10) & ~int64_t(3);
}

}  // namespace torvel::TORVEL_PATH::filter
