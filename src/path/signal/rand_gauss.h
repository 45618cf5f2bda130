// Normally distributed pseudo-random doubles.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsRandGauss_Direct_64f(double* pDst, int len, double mean, double stdDev,
                                    unsigned int* pSeed);

}  // namespace torvel::TORVEL_PATH
