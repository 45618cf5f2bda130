// Single-channel float row filter: the argument checks, the row bands, and the band worker that
// gives a band to the hand row kernel with a tap buffer of its own or runs the plain loop.
#include "path/filter/filter_32f.h"
#include "path/filter/float/bands_inl.h"
#include "path/filter/kernels/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"

namespace torvel::TORVEL_PATH {

int piFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                        int height, const float* pKernel, int K, int xAnchor) {
  const float* window = filter::ByteOffset(pSrc, 4 * (int64_t(xAnchor) - K + 1));
  const float* last = pKernel + (K - 1);
  if (K > 2 && width > 15) {
    // Up to 64 taps the buffer lives in this frame; longer kernels take a block of their own.
    alignas(32) float local[256];
    float* heap = nullptr;
    float* buffer = nullptr;
    if (int64_t(4) * K <= 256) {
      buffer = local;
    } else if (int64_t(4) * K <= INT32_MAX) {
      buffer = heap = vyxsMalloc_32f(4 * K);
    }
    if (buffer) {
      const int done =
          owniFilterRow_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, K, buffer);
      vyxsFree(heap);
      if (done) return 0;
    }
  }
  FilterPlainLoop_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, K, 1);
  return 0;
}

StatusCode vyxiFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor) {
  if (!pSrc || !pDst || !pKernel) return vyxStsNullPtrErr;
  const int width = dstRoiSize.width, height = dstRoiSize.height, K = kernelSize;
  if (width < 1 || height < 1 || K < 1) return vyxStsSizeErr;
  if (srcStep < 1 || dstStep < 1) return vyxStsStepErr;
  // The least steps in 64 bits: a row too long for any 32-bit step is refused, never wrapped.
  if (srcStep < (int64_t(width) + K - 1) * 4) return vyxStsStepErr;
  if (dstStep < int64_t(width) * 4) return vyxStsStepErr;

  filter::RunRegion(width, height, filter::ReadThreadCount(), [&](int, int64_t first, int rows) {
    piFilterRow_32f_C1R(filter::ByteOffset(pSrc, first * srcStep), srcStep,
                        filter::ByteOffset(pDst, first * dstStep), dstStep, width, rows, pKernel, K,
                        xAnchor);
  });
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
