// Fill, zero and copy of vectors: front ends and the byte copy, byte zero and fill kernels.
// Declarations only (included once per path; see decls.h).
#include <cstdint>

#include "path/signal/complex_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len);
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len);
StatusCode vyxsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int len);
StatusCode vyxsZero_32f(float* pDst, int len);
StatusCode vyxsZero_64f(double* pDst, int len);
StatusCode vyxsZero_8u(uint8_t* pDst, int len);
StatusCode vyxsSet_32f(float val, float* pDst, int len);
StatusCode vyxsSet_64f(double val, double* pDst, int len);

// Kernels without checks; each returns its destination. Byte counts are 64-bit, so a front end
// never has to form len x element size in 32 bits.
uint8_t* ownsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int64_t bytes);  // bytes >= 0
uint8_t* ownsZero_8u(uint8_t* pDst, int64_t bytes);                       // bytes >= 0
int32_t* ownsSet_32s(int32_t value, int32_t* pDst, int len);
int64_t* ownsSet_64s(int64_t value, int64_t* pDst, int len);
uint16_t* ownsSet_16u_M7(const uint16_t* pVal, uint16_t* pDst, int len);
int32_t* ownsSet_32s_M7(const int32_t* pVal, int32_t* pDst, int len);
int64_t* ownsSet_64s_M7(const int64_t* pVal, int64_t* pDst, int len);
complex64f* ownsSet_64sc_M7(const complex64f* pVal, complex64f* pDst, int len);

// Whether a kernel with this much left to write bypasses the cache: each asks the leaf-2 cache
// probe only past its own threshold, so smaller requests never execute CPUID.
bool ownsCopyStreams(int64_t remainingBytes);
bool ownsZeroStreams(int64_t remainingBytes);
bool ownsSetStreams(int64_t remainingElements, int elementBytes);

}  // namespace torvel::TORVEL_PATH
