// Sums and means: the exported front ends and the kernels for every element type.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsSum_64f(const double* src, int len, double* pSum);
StatusCode vyxsMean_64f(const double* src, int len, double* pMean);

// Kernels: no checks, len >= 1.
void ownvyxsSum_64f(const double* src, int len, double* pSum);
double ownvyxsMean_64f(const double* src, int len);
void ownvyxsSum_64fc(const complex64f* src, int len, double pSum[2]);
void ownvyxsSum_32f_Accur(const float* src, int len, double* pSum);
void ownvyxsSum_32fc_Accur(const complex32f* src, int len, double pSum[2]);
void ownvyxsSum_32f_Fast(const float* src, int len, double* pSum);
void ownvyxsSum_32fc_Fast(const complex32f* src, int len, double pSum[2]);
// Block routines of the fast float sums: len floats from *pSrc (16-byte aligned for
// ownsSumAlg) into two single-precision partial sums; *pSrc is advanced past the block.
void ownsSumAlg(const float** pSrc, int len, float pSums[2]);
void ownsSumNoAlg(const float** pSrc, int len, float pSums[2]);
void ownvyxsSum_16s64f(const int16_t* src, double* pSum, int len);
void ownvyxsSum_16sc64fc(const complex16s* src, double pSum[2], int len);
// An integer sum held as a double, times 2^-scaleFactor, saturated and rounded to int32.
int32_t ownvyxsSum_16s32s_ASM(const double* pSum, int scaleFactor);
void ownvyxsSum_16sc32sc_ASM(const double pSum[2], complex32s* dst, int scaleFactor);

}  // namespace torvel::TORVEL_PATH
