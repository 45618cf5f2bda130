// Copy into a larger destination with a constant or a wrap-around border: the exported float
// entries and the 32-bit forms that do the work.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiCopyConstBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                       float* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, float value);
StatusCode vyxiCopyConstBorder_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize,
                                       int32_t* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, int32_t value);
StatusCode vyxiCopyWrapBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                      float* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth);
StatusCode vyxiCopyWrapBorder_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize,
                                      int32_t* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth);

}  // namespace torvel::TORVEL_PATH
