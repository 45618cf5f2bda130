// Conversions between floating-point formats and from integers to floating point.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsConvert_32f64f(const float* pSrc, double* pDst, int len);
StatusCode vyxsConvert_64f32f(const double* pSrc, float* pDst, int len);

void ownsConvert_32f64f_M7(const float* src, double* dst, int len);
void ownsConvert_64f32f_M7(const double* src, float* dst, int len);
void ownsConvert_16s64f_M7(const int16_t* src, double* dst, int len);
void ownsConvert_16s64f_Sfs_M7(const int16_t* src, double* dst, int len, const double* factor);
void ownsConvert_16s32f_M7(const int16_t* src, float* dst, int len);
void ownsConvert_16s32f_Sfs_M7(const int16_t* src, float* dst, int len, const float* factor);

void ownvyxsCnvrt_8s32f(const int8_t* src, float* dst, int len);
void ownvyxsCnvrt_8u32f(const uint8_t* src, float* dst, int len);
void ownvyxsCnvrt_16s32f(const int16_t* src, float* dst, int len);
void ownvyxsCnvrt_16u32f(const uint16_t* src, float* dst, int len);
void ownvyxsCnvrt_32s64f(const int32_t* src, double* dst, int len);
void ownvyxsCnvrt_32s32f(const int32_t* src, float* dst, int len);

// Half precision (binary16 in a 16-bit word).
void ownvyxsCnvrt_16s16f(const int16_t* src, uint16_t* dst, int len, int roundMode);
// Exact for every binary16 input: subnormals become normal floats, exponent 31 gives infinity or
// NaN, and a signaling NaN comes out quiet.
void ownvyxsCnvrt_16f32f(const uint16_t* src, float* dst, int len);
// roundMode 0 truncates toward zero and holds finite values at 65504; any other value rounds to
// nearest even, sends magnitudes past the half range to infinity, and gives NaNs 0x7FFF with their
// sign.
void ownvyxsCnvrt_32f16f_Asm(const float* src, uint16_t* dst, int len, int roundMode);
// Gives saturate16(round(half x 2^-scaleFactor)) with NaNs as 0; roundMode 0 truncates, others
// follow the MXCSR rounding field; above 16 every finite half gives 0.
void ownvyxsCnvrt_16f16s_Asm(const uint16_t* src, int16_t* dst, int len, int roundMode,
                             int scaleFactor);

}  // namespace torvel::TORVEL_PATH
