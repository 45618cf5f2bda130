// Element-wise squares: the exported in-place square of doubles and the kernels for float,
// complex and scaled integer vectors.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsSqr_64f_I(double* pSrcDst, int len);

// Kernels: no checks, len >= 0; source and destination may be the same vector.
void ownvyxsSqr_64f(const double* pSrc, double* pDst, int len);
void ownvyxsSqr_32f(const float* pSrc, float* pDst, int len);
void ownvyxsSqr_64fc(const complex64f* pSrc, complex64f* pDst, int len);
void ownvyxsSqr_32fc(const complex32f* pSrc, complex32f* pDst, int len);

// Integer squares: the exact square times 2^-scaleFactor, rounded to nearest with ties to even,
// saturated to the element type.
void ownvyxsSqr_8u(const uint8_t* pSrc, uint8_t* pDst, int len, int scaleFactor);
void ownvyxsSqr_16u(const uint16_t* pSrc, uint16_t* pDst, int len, int scaleFactor);
void ownvyxsSqr_16s_ASM(const int16_t* pSrc, int16_t* pDst, int len, int scaleFactor);
void ownvyxsSqr_16sc_ASM(const complex16s* pSrc, complex16s* pDst, int len, int scaleFactor);

}  // namespace torvel::TORVEL_PATH
