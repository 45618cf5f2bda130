// Natural exponent of double vectors.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsExp_64f(const double* pSrc, double* pDst, int len);
StatusCode vyxsExp_64f_I(double* pSrcDst, int len);
void ownsExp64f_M7(const double* src, double* dst, int len);
void ownsExp32f64f_M7(const float* src, double* dst, int len);

}  // namespace torvel::TORVEL_PATH
