// Image add in place: the rows of one image added into another.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiAdd_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst, int srcDstStep,
                            ImageSize roiSize);

}  // namespace torvel::TORVEL_PATH
