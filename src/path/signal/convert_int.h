// Float-to-integer conversions with a scale factor, and 64-bit to 32-bit integer scaling.
// Declarations only, no include guard: included once per path namespace.
//
// The front ends check their arguments; the kernels check nothing and need len >= 1. Round mode
// 0 truncates, 1 rounds to nearest even, every other value rounds half away from zero. The
// half-away kernels (Fin) other than the 32s one expect the MXCSR rounding field to be toward
// zero when they are called.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsConvert_32f8u_Sfs(const float* src, uint8_t* dst, int len, int roundMode,
                                 int scaleFactor);
StatusCode vyxsConvert_32f16s_Sfs(const float* src, int16_t* dst, int len, int roundMode,
                                  int scaleFactor);
StatusCode vyxsConvert_32f16u_Sfs(const float* src, uint16_t* dst, int len, int roundMode,
                                  int scaleFactor);

// Mode kernels: mode 0 truncates, any other mode rounds to nearest even.
void ownvyxsCnvrt_32f8s_Sfs(const float* src, int8_t* dst, int len, int mode, int scaleFactor);
void ownvyxsCnvrt_32f8u_Sfs(const float* src, uint8_t* dst, int len, int mode, int scaleFactor);
void ownvyxsCnvrt_32f16s_Sfs(const float* src, int16_t* dst, int len, int mode, int scaleFactor);
void ownvyxsCnvrt_32f16u_Sfs(const float* src, uint16_t* dst, int len, int mode, int scaleFactor);
void ownvyxsCnvrt_32f32s_Sfs(const float* src, int32_t* dst, int len, int mode, int scaleFactor);
void ownvyxsCnvrt_64f32s_Sfs(const double* src, int32_t* dst, int len, int mode, int scaleFactor);

// Half-away kernels.
void ownvyxsCnvrtFin_32f8s_Sfs(const float* src, int8_t* dst, int len, int scaleFactor);
void ownvyxsCnvrtFin_32f8u_Sfs(const float* src, uint8_t* dst, int len, int scaleFactor);
void ownvyxsCnvrtFin_32f16s_Sfs(const float* src, int16_t* dst, int len, int scaleFactor);
void ownvyxsCnvrtFin_32f16u_Sfs(const float* src, uint16_t* dst, int len, int scaleFactor);
void ownvyxsCnvrtFin_32f32s_Sfs(const float* src, int32_t* dst, int len, int scaleFactor);
void ownvyxsCnvrtFin_64f32s_Sfs(const double* src, int32_t* dst, int len, int scaleFactor);

// v / 2^scaleFactor rounded half away from zero and saturated; 1 <= scaleFactor <= 32.
void ownsConvert_64s32s_SfPosFin_M7(const int64_t* src, int32_t* dst, int len, int scaleFactor);

}  // namespace torvel::TORVEL_PATH
