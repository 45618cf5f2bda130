// A cache-blocked direct one-dimensional convolution, the direct peer of vyxsConv_32f/_64f:
// compiled once for SSE4.1 (the library's widest path) and once for the build machine.
#pragma once

#include <cstdint>

namespace torvel::bench {

struct ConvLoops {
  // dst[k] = sum over i + j = k of x[i] * y[j], nx + ny - 1 outputs, on `threads` OpenMP threads.
  void (*conv32f)(const float* x, int64_t nx, const float* y, int64_t ny, float* dst, int threads);
  void (*conv64f)(const double* x, int64_t nx, const double* y, int64_t ny, double* dst,
                  int threads);
};

extern const ConvLoops kConvLoops_y8, kConvLoops_native;

}  // namespace torvel::bench
