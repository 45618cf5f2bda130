// One-dimensional linear convolution of float and double signals: the exported front ends.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// pDst[k] = sum over i of pSrc1[i] * pSrc2[k - i], k = 0 .. src1Len + src2Len - 2: directly for
// short results and short inputs, else through real transforms (one over the whole result, or
// overlap-save blocks of the longer input, on the thread team in the threaded library).
StatusCode vyxsConv_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len,
                        float* pDst);
StatusCode vyxsConv_64f(const double* pSrc1, int src1Len, const double* pSrc2, int src2Len,
                        double* pDst);

}  // namespace torvel::TORVEL_PATH
