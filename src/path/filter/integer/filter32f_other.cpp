// The 2D filters with float kernels of the other pixel type pairs (8u to 16s, 8s to 16s, 8s, 32s):
// the checks, and the whole region in the calling thread, by the row-pair fast path (8u to 16s)
// or the plain loop.
#include <cstdint>

#include "path/filter/common/filter_args.h"
#include "path/filter/common/plain_loop_inl.h"
#include "path/filter/integer/filter_int.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"

namespace torvel::TORVEL_PATH {
namespace {

// fastPath nullptr: the plain loop alone. With a fast path, one work block is asked for on every
// call, and the plain loop fills the region where the fast path declines.
template <class Src, class Dst, int kChannels>
StatusCode FilterWhole(RowPairFilter<Src, Dst>* fastPath, const Src* pSrc, int srcStep, Dst* pDst,
                       int dstStep, ImageSize roi, const float* pKernel, ImageSize kernelSize,
                       ImagePoint anchor) {
  if (const StatusCode st =
          filter::CheckFilterArgs(pSrc, srcStep, kChannels * int(sizeof(Src)), pDst, dstStep,
                                  kChannels * int(sizeof(Dst)), roi, pKernel, kernelSize);
      st != vyxStsNoErr)
    return st;
  float* block = nullptr;
  if (fastPath)
    block = MallocElements<float>(
        RowPairSliceFloats(kChannels, roi.width, kernelSize.width, kernelSize.height));
  if (!fastPath ||
      fastPath(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, anchor, block) < 0)
    filter::FilterPlainLoop(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, kChannels,
                            kChannels, pKernel, kernelSize.width, kernelSize.height, anchor.x,
                            anchor.y);
  vyxsFree(block);
  return vyxStsNoErr;
}

}  // namespace

#define TORVEL_OTHER_FILTER(name, Src, Dst, channels, fastPath)                                \
  StatusCode vyxiFilter32f_##name(const Src* pSrc, int srcStep, Dst* pDst, int dstStep,        \
                                  ImageSize dstRoiSize, const float* pKernel,                  \
                                  ImageSize kernelSize, ImagePoint anchor) {                   \
    return FilterWhole<Src, Dst, channels>(fastPath, pSrc, srcStep, pDst, dstStep, dstRoiSize, \
                                           pKernel, kernelSize, anchor);                       \
  }

TORVEL_OTHER_FILTER(8u16s_C1R, uint8_t, int16_t, 1, ownCFilter32f_8u16s_C1R)
TORVEL_OTHER_FILTER(8u16s_C3R, uint8_t, int16_t, 3, ownCFilter32f_8u16s_C3R)
TORVEL_OTHER_FILTER(8u16s_C4R, uint8_t, int16_t, 4, ownCFilter32f_8u16s_C4R)
TORVEL_OTHER_FILTER(8s16s_C1R, int8_t, int16_t, 1, nullptr)
TORVEL_OTHER_FILTER(8s16s_C3R, int8_t, int16_t, 3, nullptr)
TORVEL_OTHER_FILTER(8s16s_C4R, int8_t, int16_t, 4, nullptr)
TORVEL_OTHER_FILTER(8s_C1R, int8_t, int8_t, 1, nullptr)
TORVEL_OTHER_FILTER(8s_C3R, int8_t, int8_t, 3, nullptr)
TORVEL_OTHER_FILTER(8s_C4R, int8_t, int8_t, 4, nullptr)
TORVEL_OTHER_FILTER(32s_C1R, int32_t, int32_t, 1, nullptr)
TORVEL_OTHER_FILTER(32s_C3R, int32_t, int32_t, 3, nullptr)
TORVEL_OTHER_FILTER(32s_C4R, int32_t, int32_t, 4, nullptr)

#undef TORVEL_OTHER_FILTER

}  // namespace torvel::TORVEL_PATH
