// Direct convolution kernels: the accumulating linear convolution of float and double runs that
// the one-dimensional convolution's direct road calls, and three fixed-size cyclic convolutions.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/complex.h"

namespace torvel::TORVEL_PATH {

// dst[i + j] += x[i] * h[j] for every i < nx and j < nh (nx, nh >= 1; dst holds nx + nh - 1
// values and overlaps neither input). Every output receives its products in tap order, one
// rounding per product and per addition, whichever road the kernel takes; the inputs and dst
// need no alignment.
void ownConv_32f(const float* x, int64_t nx, const float* h, int64_t nh, float* dst);
void ownConv_64f(const double* x, int64_t nx, const double* h, int64_t nh, double* dst);

// Cyclic convolutions of fixed size, dst[k] = sum over i of a[i] * b[(k - i) mod n]; nothing in
// the library calls them.
void ownConvCyclic8x8_32f(const float* a, const float* b, float* dst);
// The real factor a[i] scales both parts of the complex b.
void ownConvCyclic4x4_32f32fc(const float* a, const complex32f* b, complex32f* dst);
// Sums wrap in 32 bits; then scaled by 2^-scaleFactor (a shift either way) and saturated.
void ownConvCyclic8x8_16s_Sfs(const int16_t* a, const int16_t* b, int16_t* dst, int scaleFactor);

}  // namespace torvel::TORVEL_PATH
