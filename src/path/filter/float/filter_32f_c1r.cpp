// Single-channel float 2D filter: the argument checks, one tap-buffer block for the whole team,
// the row bands, and the band worker that routes a band to the width-unrolled driver, the hand
// kernel or the plain loop.
#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {

int piFilter_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                     int height, const float* pKernel, int kw, int kh, int ax, int ay,
                     float* pBuffer) {
  const float* window = filter::WindowStart(pSrc, srcStep, 4, {kw, kh}, {ax, ay});
  const int64_t taps = int64_t(kw) * kh;
  if constexpr (kPathLevel >= 2) {
    // Wide enough for at least one 8-output step past the kernel: the driver takes the band.
    if (width > int64_t(kw) + 8) {
      ownFilter_32f_C1R_v8u8(window, srcStep, {width, height}, pKernel, taps - 4, kw, {kw, kh},
                             pDst, dstStep);
      return 0;
    }
  }
  const float* last = pKernel + (taps - 1);
  if (kw > 2 && width > 15 && pBuffer &&
      owniFilter_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, kw, kh, pBuffer))
    return 0;
  FilterPlainLoop_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, kw, kh);
  return 0;
}

StatusCode vyxiFilter_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor) {
  const int width = dstRoiSize.width;
  const int kw = kernelSize.width, kh = kernelSize.height;
  if (const StatusCode s = filter::CheckFilterArgs(pSrc, srcStep, 4, pDst, dstStep, 4, dstRoiSize,
                                                   pKernel, kernelSize))
    return s;
  // One slice of kw * kh four-float tap entries per thread.
  filter::RunRowBands<1>(pSrc, srcStep, pDst, dstStep, dstRoiSize, 4 * int64_t(kw) * kh, true,
                         [&](const float* src, float* dst, int rows, float* buffer) {
                           piFilter_32f_C1R(src, srcStep, dst, dstStep, width, rows, pKernel, kw,
                                            kh, anchor.x, anchor.y, buffer);
                         });
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
