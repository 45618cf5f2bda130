// Pointer types of the straight-line transform kernels of 1 to 32 points and the size of their
// per-order tables, shared by every path.
#pragma once

#include "path/complex.h"

namespace torvel {

// One table slot per order 0 .. 5 (1 .. 32 points).
inline constexpr int kSmallFftSlots = 6;

using SmallFft_32fc = void (*)(const complex32f* src, complex32f* dst);
using SmallFftScale_32fc = void (*)(const complex32f* src, complex32f* dst, float scale);
using SmallFft_64fc = void (*)(const complex64f* src, complex64f* dst);
using SmallFftScale_64fc = void (*)(const complex64f* src, complex64f* dst, double scale);

using SmallFft_32f = void (*)(const float* src, float* dst);
using SmallFftScale_32f = void (*)(const float* src, float* dst, float scale);
using SmallFft_64f = void (*)(const double* src, double* dst);
using SmallFftScale_64f = void (*)(const double* src, double* dst, double scale);

}  // namespace torvel
