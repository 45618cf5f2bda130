// Maxima, minima and their indices: the exported front ends and the kernels for every element
// type. Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsMax_64f(const double* src, int len, double* pMax);
StatusCode vyxsMaxIndx_64f(const double* src, int len, double* pMax, int* pIndx);
StatusCode vyxsMinMax_64f(const double* src, int len, double* pMin, double* pMax);
StatusCode vyxsMinMaxIndx_64f(const double* src, int len, double* pMin, int* pMinIndx, double* pMax,
                              int* pMaxIndx);

// Floating-point kernels: no checks, len >= 1.
void ownvyxsMax_64f(const double* src, int len, double* pMax);
void ownsMaxIndx_64f_M7(const double* src, int len, double* pMax, int* pIndx);
void ownsMinIndx_64f_M7(const double* src, int len, double* pMin, int* pIndx);
void MiniMax_64f_M7(const double* src, int len, double* pMin, double* pMax);
void ownvyxsMax_32f(const float* src, int len, float* pMax);
void MiniMax_32f_M7(const float* src, int len, float* pMin, float* pMax);
// src 16-byte aligned, len a positive multiple of 8.
void ownsMaxFind_32f_M7(const float* src, unsigned len, float* pResult);
void ownsMinFind_32f_M7(const float* src, unsigned len, float* pResult);
// Index of the first of the len elements whose bit pattern equals *pValue, -1 when none does.
// src 16-byte aligned.
int ownsIndx_32f_M7(const float* src, int len, const float* pValue);

// Integer kernels: exact, no checks, len >= 1.
void ownvyxsMax_16s(const int16_t* src, int len, int16_t* pMax);
void MiniMax_16s_M7(const int16_t* src, int len, int16_t* pMin, int16_t* pMax);
void MiniMax_8u_M7(const uint8_t* src, int len, uint8_t* pMin, uint8_t* pMax);
void MiniMax_16u_M7(const uint16_t* src, int len, uint16_t* pMin, uint16_t* pMax);
void MiniMax_32s_M7(const int32_t* src, int len, int32_t* pMin, int32_t* pMax);
// src 16-byte aligned, len a positive multiple of 16.
int16_t ownsMaxFind_16s_M7(const int16_t* src, unsigned len);
int16_t ownsMinFind_16s_M7(const int16_t* src, unsigned len);
// Index of the first of the len elements equal to value, -1 when none is. src 16-byte aligned.
int ownsIndx_16s_M7(const int16_t* src, int len, int value);

}  // namespace torvel::TORVEL_PATH
