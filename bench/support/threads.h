// The thread count a benchmark runs with (threaded library only).
#pragma once

#include "core/core.h"

namespace torvel::bench {

// threads > 0: the library's count for the benchmark that follows (vyxStaticInit puts the count
// loading chose back); 0: the library's own count. The single-threaded library has none.
inline void UseThreadCount(int threads) {
#if TORVEL_THREADED
  if (threads > 0) vyxSetNumThreads(threads);
#else
  (void)threads;
#endif
}

}  // namespace torvel::bench
