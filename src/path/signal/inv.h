// Reciprocal of double vectors.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsInv_64f_A26(const double* pSrc, double* pDst, int len);

}  // namespace torvel::TORVEL_PATH
