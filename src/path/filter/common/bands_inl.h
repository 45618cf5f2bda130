// Row bands of the filters: in the threaded library a region of at least 64 x 64 pixels is split
// over the thread team, one contiguous band of rows per thread; elsewhere the calling thread runs
// the whole region as one band. Every filter front end runs its bands through RunRowBands.
#pragma once

#include <cstdint>

#include "path/filter/common/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/simd/team.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH::filter {

// Smaller regions are not worth a fork.
inline bool SplitIntoBands(int width, int height, int threads) {
  return width > 63 && height > 63 && threads > 1;
}

#if TORVEL_THREADED
// Forks a team of at most `threads` (the count the caller read once and sized its scratch for)
// and calls band(t, firstRow, rows) for thread t's rows: q = height / n rounded down to a
// multiple of kRowUnit rows each, the last thread also the rows after its own. n is the team the
// runtime actually gave, which is never more than asked for, so slice t of a block sized for
// `threads` always exists. With a unit of 2 every band begins on an even row of the region.
template <int kRowUnit, typename Band>
void RunBands(int threads, int height, const Band& band) {
  TeamShares rows{};
  RunTeam(
      threads, [&](int n) { rows = ShareOut(height, n, kRowUnit); },
      [&](int t, int) {
        if (const int64_t count = rows.Count(t); count > 0) band(t, rows.First(t), int(count));
      });
}
#endif

// The whole region: split into bands on the team when it is large enough and there are threads,
// otherwise one band in the calling thread (always so in the single-threaded library). Bands hold
// whole multiples of kRowUnit rows but the last: a band worker that computes rows in pairs then
// pairs the rows the calling thread would, and gives the same bits on every team.
template <int kRowUnit = 1, typename Band>
void RunRegion(int width, int height, int threads, const Band& band) {
#if TORVEL_THREADED
  if (SplitIntoBands(width, height, threads)) {
    RunBands<kRowUnit>(threads, height, band);
    return;
  }
#else
  (void)width;
  (void)threads;
#endif
  band(0, int64_t(0), height);
}

// A filter after its checks: one work block of `threads` slices of sliceFloats floats, asked for
// before the thread decision (none for sliceFloats 0), then band(src, dst, rows, slice) for every
// band of rows: in the threaded library, where mayFork holds, from 64 x 64 (split.width x
// split.height) and two threads one band per thread of the team the runtime granted; otherwise
// the whole region in the calling thread with slice 0. src and dst are at the band's first rows
// (byte offsets in pointer width); slice is nullptr without a block. split.width is the width the
// split tests (pixels, or values where a filter counts its rows in values); split.height is the
// row count. The thread count is read once: the value that sizes the block is the one that asks
// for the team, and the team is never larger. Every band but the last holds a whole number of
// kRowUnit rows (RunRegion): the integer-pixel filters band by pairs of rows, so the row-pair fast
// paths pair the rows one band over the whole region pairs and every team gives the same bits;
// the float filters band by single rows.
template <int kRowUnit, class Src, class Dst, class Band>
void RunRowBands(const Src* pSrc, int srcStep, Dst* pDst, int dstStep, ImageSize split,
                 int64_t sliceFloats, bool mayFork, const Band& band) {
  const int threads = ReadThreadCount();
  // 32-byte aligned, so every slice (a multiple of 4 floats) is 16-byte aligned.
  float* block = MallocSlices<float>(threads, sliceFloats);
  RunRegion<kRowUnit>(split.width, split.height, mayFork ? threads : 1,
                      [&](int t, int64_t first, int rows) {
                        band(ByteOffset(pSrc, first * srcStep), ByteOffset(pDst, first * dstStep),
                             rows, block ? block + int64_t(t) * sliceFloats : nullptr);
                      });
  vyxsFree(block);
}

}  // namespace torvel::TORVEL_PATH::filter
