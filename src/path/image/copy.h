// Image copy: the exported front end (its kernels are in path/memory/copy.h).
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize);

}  // namespace torvel::TORVEL_PATH
