// The argument checks every filter front end makes, for pixels of any type and size.
#pragma once

#include <cstdint>

#include "path/path.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH::filter {

// Pointers (source, destination, kernel), then sizes (width, height, kernel width and height),
// then the least steps: width + kernel width - 1 source pixels of srcPixelBytes and width
// destination pixels of dstPixelBytes. The products are formed in 64 bits, so a row no 32-bit
// step can hold is refused, never wrapped into an accepted one; a negative step always fails.
inline StatusCode CheckFilterArgs(const void* pSrc, int srcStep, int srcPixelBytes,
                                  const void* pDst, int dstStep, int dstPixelBytes, ImageSize roi,
                                  const float* pKernel, ImageSize kernelSize) {
  if (!pSrc || !pDst || !pKernel) return vyxStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1 || kernelSize.width < 1 || kernelSize.height < 1)
    return vyxStsSizeErr;
  if (srcStep < (int64_t(roi.width) + kernelSize.width - 1) * srcPixelBytes) return vyxStsStepErr;
  if (dstStep < int64_t(roi.width) * dstPixelBytes) return vyxStsStepErr;
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH::filter
