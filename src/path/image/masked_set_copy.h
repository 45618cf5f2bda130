// Masked fills and copies of pixel runs: a pixel is written where its mask byte is not zero.
// Declarations only, no include guard: included once per path namespace.
//
// len counts pixels (at least 1) and the mask holds one byte per pixel, also for three-channel
// pixels. The fills write the first pixel of the value buffer, whose block stores read more of it:
// 16 bytes (8u C1, the value 16 times), 48 (8u C3, the pixel 16 times), 8 (16s C1, the value 4
// times), 48 (16s C3, the pixel 8 times), 4 (32f C1) or 24 (32f C3, the pixel twice). A copy
// takes the source pixel at the destination's position. Elements are moved as bit patterns.
//
// The 16-bit and 32-bit members exist in the SSE3 path only; the SSSE3 and SSE4.1 paths hold the
// 8-bit ones.
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

void owniSet_8u_C1M_M7(const uint8_t* pValue, uint8_t* pDst, size_t len, const uint8_t* pMask);
void owniSet_8u_C3M_M7(const uint8_t* pValue, uint8_t* pDst, size_t len, const uint8_t* pMask);
void owniCopy_8u_C1M_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len, const uint8_t* pMask);
void owniCopy_8u_C3M_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len, const uint8_t* pMask);

// SSE3 path only.
void owniSet_16s_C1M_M7(const int16_t* pValue, int16_t* pDst, size_t len, const uint8_t* pMask);
void owniSet_16s_C3M_M7(const int16_t* pValue, int16_t* pDst, size_t len, const uint8_t* pMask);
void owniSet_32f_C1M_M7(const float* pValue, float* pDst, size_t len, const uint8_t* pMask);
void owniSet_32f_C3M_M7(const float* pValue, float* pDst, size_t len, const uint8_t* pMask);
void owniCopy_16s_C1M_M7(const int16_t* pSrc, int16_t* pDst, size_t len, const uint8_t* pMask);
void owniCopy_16s_C3M_M7(const int16_t* pSrc, int16_t* pDst, size_t len, const uint8_t* pMask);
void owniCopy_32f_C1M_M7(const float* pSrc, float* pDst, size_t len, const uint8_t* pMask);
void owniCopy_32f_C3M_M7(const float* pSrc, float* pDst, size_t len, const uint8_t* pMask);

}  // namespace torvel::TORVEL_PATH
