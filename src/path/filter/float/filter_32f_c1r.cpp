// Single-channel float 2D filter: the argument checks, one tap-buffer block for the whole team,
// the row bands, and the band worker that routes a band to the width-unrolled driver, the hand
// kernel or the plain loop.
#include "path/filter/filter_32f.h"
#include "path/filter/float/bands_inl.h"
#include "path/filter/kernels/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"

namespace torvel::TORVEL_PATH {

int piFilter_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                     int height, const float* pKernel, int kw, int kh, int ax, int ay,
                     float* pBuffer) {
  // The pixel that meets the kernel's last element for output (0, 0), at an exact byte offset.
  const float* window = filter::ByteOffset(
      pSrc, 4 * (int64_t(ax) - kw + 1) - (int64_t(kh) - 1 - ay) * int64_t(srcStep));
  const int64_t taps = int64_t(kw) * kh;
  if constexpr (kPathLevel >= 2) {
    // Wide enough for at least one 8-output step past the kernel: the driver takes the band.
    if (width > int64_t(kw) + 8) {
      ownFilter_32f_C1R_v8u8(window, srcStep, {width, height}, pKernel + (taps - 4), kw, {kw, kh},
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
  if (!pSrc || !pDst || !pKernel) return vyxStsNullPtrErr;
  const int width = dstRoiSize.width, height = dstRoiSize.height;
  const int kw = kernelSize.width, kh = kernelSize.height;
  if (width < 1 || height < 1 || kw < 1 || kh < 1) return vyxStsSizeErr;
  // The least steps in 64 bits: a row too long for any 32-bit step is refused, never wrapped.
  if (srcStep < (int64_t(width) + kw - 1) * 4) return vyxStsStepErr;
  if (dstStep < int64_t(width) * 4) return vyxStsStepErr;

  // One slice of kw * kh four-float tap entries per thread, all in one block. A block whose
  // float count does not fit the allocator's length is no block: the bands then run without
  // the hand kernel. After the step check kw < 2^29, so neither product below leaves 64 bits.
  const int threads = filter::ReadThreadCount();
  const int64_t slice = int64_t(kw) * 4 * kh;
  float* block = nullptr;
  if (threads > 0 && slice <= INT32_MAX && slice * threads <= INT32_MAX)
    block = vyxsMalloc_32f(int(slice * threads));
  filter::RunRegion(width, height, threads, [&](int t, int64_t first, int rows) {
    piFilter_32f_C1R(filter::ByteOffset(pSrc, first * srcStep), srcStep,
                     filter::ByteOffset(pDst, first * dstStep), dstStep, width, rows, pKernel, kw,
                     kh, anchor.x, anchor.y, block ? block + t * slice : nullptr);
  });
  vyxsFree(block);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
