// Valid two-dimensional convolution: the front end's checks, the choice of source and kernel and
// of road, and the two direct roads (the 2D filter for small kernels, summed row filters for
// small results).
#include "path/conv/conv_valid.h"

#include "path/filter/float/filter_32f.h"
#include "path/image/add.h"
#include "path/image/copy.h"
#include "path/image/set.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/signal/arith.h"
#include "path/simd/address.h"

namespace torvel::TORVEL_PATH {
namespace {

// Road thresholds: below 225 kernel values the direct filter is cheaper than any transform; below
// 144 result values the kh row filters are.
constexpr int64_t kDirectKernelArea = 225;
constexpr int64_t kRowResultArea = 144;

}  // namespace

StatusCode owniFirstValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                  const float* pKernel, int kernelStep, ImageSize kernelSize,
                                  float* pDst, int dstStep) {
  const int kw = kernelSize.width, kh = kernelSize.height;
  const ImageSize dstSize = {srcSize.width - kw + 1, srcSize.height - kh + 1};
  float* dense = nullptr;
  if (int64_t(kernelStep) != int64_t(kw) * 4) {
    dense = MallocElements<float>(int64_t(kw) * kh);
    if (!dense) return vyxStsMemAllocErr;
    vyxiCopy_32f_C1R(pKernel, kernelStep, dense, kw * 4, kernelSize);
  }
  const StatusCode st = vyxiFilter_32f_C1R(pSrc, srcStep, pDst, dstStep, dstSize,
                                           dense ? dense : pKernel, kernelSize, {kw - 1, kh - 1});
  vyxsFree(dense);
  return st;
}

StatusCode owniLastValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                 const float* pKernel, int kernelStep, ImageSize kernelSize,
                                 float* pDst, int dstStep) {
  const int kw = kernelSize.width, kh = kernelSize.height;
  const ImageSize dstSize = {srcSize.width - kw + 1, srcSize.height - kh + 1};
  // Temporary rows padded to whole four-float groups.
  const int wt = (dstSize.width + 3) & ~3;
  float* tmp = MallocElements<float>(int64_t(dstSize.height) * wt);
  if (!tmp) return vyxStsMemAllocErr;
  // Result rows that overlap one another are summed in one thread, so that the result does not
  // depend on which thread's add lands last.
  const bool rowsOverlap = int64_t(dstStep) < int64_t(dstSize.width) * 4;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  const auto* k = reinterpret_cast<const uint8_t*>(pKernel);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  StatusCode st = vyxStsNoErr;
  // Kernel rows from the last to the first: dst = ((0 + r(kh - 1)) + r(kh - 2)) + ... + r(0).
  for (int i = 0; i < kh; ++i) {
    st = vyxiFilterRow_32f_C1R(
        reinterpret_cast<const float*>(RowAt(s, i, srcStep)), srcStep, tmp, wt * 4, dstSize,
        reinterpret_cast<const float*>(RowAt(k, kh - 1 - i, kernelStep)), kw, kw - 1);
    // Every call refuses alike (the same steps and sizes), so a refusal comes from the first
    // row, before the result is touched: it is zeroed only once there is a row to add to it.
    if (st != vyxStsNoErr) break;
    if (i == 0) vyxiSet_32f_C1R(0.0f, pDst, dstStep, dstSize);
    if (rowsOverlap) {
      for (int y = 0; y < dstSize.height; ++y)
        ownsAdd_32f_I(tmp + int64_t(y) * wt, reinterpret_cast<float*>(RowAt(d, y, dstStep)),
                      dstSize.width);
    } else {
      vyxiAdd_32f_C1IR(tmp, wt * 4, pDst, dstStep, dstSize);
    }
  }
  vyxsFree(tmp);
  return st;
}

StatusCode vyxiConvValid_32f_C1R(const float* pSrc1, int src1Step, ImageSize src1Size,
                                 const float* pSrc2, int src2Step, ImageSize src2Size, float* pDst,
                                 int dstStep) {
  if (!pSrc1 || !pSrc2 || !pDst) return vyxStsNullPtrErr;
  if (src1Size.width < 1 || src1Size.height < 1 || src2Size.width < 1 || src2Size.height < 1)
    return vyxStsSizeErr;
  if (src1Step < 1 || src2Step < 1 || dstStep < 1) return vyxStsStepErr;
  const bool secondIsSource = src1Size.width < src2Size.width || src1Size.height < src2Size.height;
  const float* pSrc = secondIsSource ? pSrc2 : pSrc1;
  const int srcStep = secondIsSource ? src2Step : src1Step;
  const ImageSize srcSize = secondIsSource ? src2Size : src1Size;
  const float* pKernel = secondIsSource ? pSrc1 : pSrc2;
  const int kernelStep = secondIsSource ? src1Step : src2Step;
  const ImageSize kernelSize = secondIsSource ? src1Size : src2Size;
  const int64_t dstW = int64_t(srcSize.width) - kernelSize.width + 1;
  const int64_t dstH = int64_t(srcSize.height) - kernelSize.height + 1;
  if (dstW < 1 || dstH < 1) return vyxStsSizeErr;

  if (int64_t(kernelSize.width) * kernelSize.height < kDirectKernelArea)
    return owniFirstValid_32f_C1R(pSrc, srcStep, srcSize, pKernel, kernelStep, kernelSize, pDst,
                                  dstStep);
  if (dstW * dstH < kRowResultArea)
    return owniLastValid_32f_C1R(pSrc, srcStep, srcSize, pKernel, kernelStep, kernelSize, pDst,
                                 dstStep);
  return owniFftValid_32f_C1R(pSrc, srcStep, srcSize, pKernel, kernelStep, kernelSize, pDst,
                              dstStep);
}

}  // namespace torvel::TORVEL_PATH
