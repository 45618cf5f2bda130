// Conversion row kernels between pixel element types: float to 8u, 8s, 16s and 16u under the
// MXCSR rounding field, 32-bit integers to 8s and 8u and 16s to 8u with saturation, and the exact
// widenings. Declarations only, no include guard: included once per path namespace.
//
// count is the number of elements (not pixels), at least 1; in the AC4 kernels a multiple of 4,
// of which channels 0 to 2 are converted and the fourth destination element is left as it was.
// A float source is limited to the destination's range first (NaN gives the upper bound) and then
// converted by the caller's rounding field. The one-channel widening kernels take nonTemporal:
// when not 0 their block stores bypass the caches, and a store fence follows them. The kernels
// check nothing and never change MXCSR.
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

void owniConvert_32s8s_M7(const int32_t* pSrc, int8_t* pDst, size_t count);
void owniConvert_32s8s_AC4_M7(const int32_t* pSrc, int8_t* pDst, size_t count);
void owniConvert_8s32s_M7(const int8_t* pSrc, int32_t* pDst, size_t count, int nonTemporal);
void owniConvert_8s32s_AC4_M7(const int8_t* pSrc, int32_t* pDst, size_t count);
void owniConvert_32s8u_M7(const int32_t* pSrc, uint8_t* pDst, size_t count);
void owniConvert_32s8u_AC4_M7(const int32_t* pSrc, uint8_t* pDst, size_t count);
void owniConvert_8u32s_M7(const uint8_t* pSrc, int32_t* pDst, size_t count, int nonTemporal);
// Not in the SSE4.1 path.
void owniConvert_8u32s_AC4_M7(const uint8_t* pSrc, int32_t* pDst, size_t count);
void owniConvert_32f16u_M7(const float* pSrc, uint16_t* pDst, size_t count);
void owniConvert_32f16u_AC4_M7(const float* pSrc, uint16_t* pDst, size_t count);
void owniConvert_16u32f_M7(const uint16_t* pSrc, float* pDst, size_t count, int nonTemporal);
void owniConvert_16u32f_AC4_M7(const uint16_t* pSrc, float* pDst, size_t count);
void owniConvert_32f8s_M7(const float* pSrc, int8_t* pDst, size_t count);
void owniConvert_32f8s_AC4_M7(const float* pSrc, int8_t* pDst, size_t count);
void owniConvert_8s32f_M7(const int8_t* pSrc, float* pDst, size_t count, int nonTemporal);
void owniConvert_8s32f_AC4_M7(const int8_t* pSrc, float* pDst, size_t count);
void owniConvert_32f16s_M7(const float* pSrc, int16_t* pDst, size_t count);
void owniConvert_32f16s_AC4_M7(const float* pSrc, int16_t* pDst, size_t count);
void owniConvert_16s32f_M7(const int16_t* pSrc, float* pDst, size_t count, int nonTemporal);
void owniConvert_16s32f_AC4_M7(const int16_t* pSrc, float* pDst, size_t count);
void owniConvert_32f8u_M7(const float* pSrc, uint8_t* pDst, size_t count);
void owniConvert_32f8u_AC4_M7(const float* pSrc, uint8_t* pDst, size_t count);
void owniConvert_8u32f_M7(const uint8_t* pSrc, float* pDst, size_t count, int nonTemporal);
void owniConvert_8u32f_AC4_M7(const uint8_t* pSrc, float* pDst, size_t count);
void owniConvert_8u16s_M7(const uint8_t* pSrc, int16_t* pDst, size_t count, int nonTemporal);
void owniConvert_16s8u_M7(const int16_t* pSrc, uint8_t* pDst, size_t count);

}  // namespace torvel::TORVEL_PATH
