// The cache-blocked direct convolution, compiled under the name TORVEL_CONV_LOOPS with the level's
// flags: outputs in blocks whose sums stay in the first-level cache, each block adding one tap's
// products over the whole block at a time (a loop the compiler vectorises), blocks shared out over
// an OpenMP team.
#include "loops/conv_loop.h"

#include <algorithm>

namespace torvel::bench {
namespace {

template <typename T>
void ConvBlocked(const T* x, int64_t nx, const T* y, int64_t ny, T* dst, int threads) {
  constexpr int64_t kBlock = 1024;
  const int64_t n = nx + ny - 1;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t first = b * kBlock, end = std::min(n, first + kBlock);
    alignas(64) T acc[kBlock];
    for (int64_t k = 0; k < end - first; ++k) acc[k] = T(0);
    const int64_t tapFirst = std::max<int64_t>(0, first - (nx - 1)), tapEnd = std::min(ny, end);
    for (int64_t j = tapFirst; j < tapEnd; ++j) {
      const T tap = y[j];
      const T* shifted = x - j + first;
      const int64_t lo = std::max(first, j) - first, hi = std::min(end, j + nx) - first;
      for (int64_t k = lo; k < hi; ++k) acc[k] += shifted[k] * tap;
    }
    for (int64_t k = 0; k < end - first; ++k) dst[first + k] = acc[k];
  }
}

}  // namespace

extern const ConvLoops TORVEL_CONV_LOOPS;
const ConvLoops TORVEL_CONV_LOOPS = {&ConvBlocked<float>, &ConvBlocked<double>};

}  // namespace torvel::bench
