// Row bands of the filters: in the threaded library a region of at least 64 x 64 pixels is split
// over the thread team, one contiguous band of rows per thread; elsewhere the calling thread runs
// the whole region as one band.
#pragma once

#include <cstdint>

#include "path/path.h"
#include "path/simd/team.h"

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

}  // namespace torvel::TORVEL_PATH::filter
