// Image fill: the front end (its run kernel is in path/memory/fill.h).
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiSet_32f_C1R(float value, float* pDst, int dstStep, ImageSize roiSize);

}  // namespace torvel::TORVEL_PATH
