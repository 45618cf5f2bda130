// Row bands of the float filters: in the threaded library a region of at least 64 x 64 pixels is
// split over the thread team, one contiguous band of rows per thread; elsewhere the calling thread
// runs the whole region as one band.
#pragma once

#include "path/path.h"

#if TORVEL_THREADED
#include <omp.h>
#endif

namespace torvel::TORVEL_PATH::filter {

// Smaller regions are not worth a fork.
inline bool SplitIntoBands(int width, int height, int threads) {
  return width > 63 && height > 63 && threads > 1;
}

#if TORVEL_THREADED
// Forks a team of at most `threads` (the count the caller read once and sized its scratch for)
// and calls band(t, firstRow, rows) for thread t's rows: q = height / n rows each, the last thread
// also the height mod n rows after its own. n is the team the runtime actually gave, which is
// never more than asked for, so slice t of a block sized for `threads` always exists.
template <typename Band>
void RunBands(int threads, int height, const Band& band) {
  int n = 1, q = 0, r = 0;
#pragma omp parallel num_threads(threads)
  {
#pragma omp master
    {
      n = omp_get_num_threads();
      q = height / n;
      r = height % n;
    }
#pragma omp barrier
    const int t = omp_get_thread_num();
    const int rows = t == n - 1 ? q + r : q;
    if (rows > 0) band(t, int64_t(t) * q, rows);
  }
}
#endif

// The library's thread count, read once per call: the same value must size per-thread scratch
// and request the team, or a count raised in between would send threads past the scratch.
inline int ReadThreadCount() {
#if TORVEL_THREADED
  return ownGetNumThreads();
#else
  return 1;
#endif
}

// The whole region: split into bands on the team when it is large enough and there are threads,
// otherwise one band in the calling thread (always so in the single-threaded library).
template <typename Band>
void RunRegion(int width, int height, int threads, const Band& band) {
#if TORVEL_THREADED
  if (SplitIntoBands(width, height, threads)) {
    RunBands(threads, height, band);
    return;
  }
#else
  (void)width;
  (void)threads;
#endif
  band(0, int64_t(0), height);
}

}  // namespace torvel::TORVEL_PATH::filter
