// Fill, zero and copy of vectors: the front ends (the byte engines are in path/memory/).
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len);
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len);
StatusCode vyxsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int len);
StatusCode vyxsZero_32f(float* pDst, int len);
StatusCode vyxsZero_64f(double* pDst, int len);
StatusCode vyxsZero_8u(uint8_t* pDst, int len);
StatusCode vyxsSet_32f(float val, float* pDst, int len);
StatusCode vyxsSet_64f(double val, double* pDst, int len);

}  // namespace torvel::TORVEL_PATH
