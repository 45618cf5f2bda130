// What the integer-pixel filter front ends share: the argument checks, the work block of one
// slice per thread, and the row-band runner that hands each band its rows and slice.
// The row and column filters of these pixel types run on the same pieces.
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

// A filter after its checks: one work block of `threads` slices of sliceFloats floats, asked for
// before the thread decision (none for sliceFloats 0), then band(src, dst, rows, slice) for every
// band of rows: in the threaded library, where mayFork holds, from 64 x 64 (split.width x
// split.height) and two threads one band per thread of the team the runtime granted; otherwise
// the whole region in the calling thread with slice 0. src and dst are at the band's first rows
// (byte offsets in pointer width); slice is nullptr without a block. split.width is the width the
// split tests (pixels, or values where a filter counts its rows in values); split.height is the
// row count. The thread count is read once: the value that sizes the block is the one that asks
// for the team, and the team is never larger. The 2D, row and column filters of the integer
// pixel types all run on this. Every band but the last begins and ends on an even row of the
// region, so the row-pair fast paths pair the rows one band over the whole region pairs, and
// every team gives the same bits.
template <class Src, class Dst, class Band>
void RunRowBands(const Src* pSrc, int srcStep, Dst* pDst, int dstStep, ImageSize split,
                 int64_t sliceFloats, bool mayFork, const Band& band) {
  const int threads = ReadThreadCount();
  // 32-byte aligned, so every slice (a multiple of 4 floats) is 16-byte aligned.
  float* block = MallocSlices<float>(threads, sliceFloats);
  RunRegion<2>(split.width, split.height, mayFork ? threads : 1,
               [&](int t, int64_t first, int rows) {
                 band(ByteOffset(pSrc, first * srcStep), ByteOffset(pDst, first * dstStep), rows,
                      block ? block + int64_t(t) * sliceFloats : nullptr);
               });
  vyxsFree(block);
}

}  // namespace torvel::TORVEL_PATH::filter
