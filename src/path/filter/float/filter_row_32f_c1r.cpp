// Single-channel float row filter: the argument checks, the row bands, and the band worker that
// gives a band to the hand row kernel with a tap buffer of its own or runs the plain loop.
#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/row_band_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {

int piFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                        int height, const float* pKernel, int K, int xAnchor) {
  const float* window = filter::WindowStart(pSrc, srcStep, 4, {K, 1}, {xAnchor, 0});
  const float* last = pKernel + (K - 1);
  filter::RowBandWithTaps(
      K, width,
      [&](float* buffer) {
        return owniFilterRow_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, K,
                                     buffer);
      },
      [&] { FilterPlainLoop_32f_C1R(window, srcStep, pDst, dstStep, width, height, last, K, 1); });
  return 0;
}

StatusCode vyxiFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor) {
  const int width = dstRoiSize.width, K = kernelSize;
  // A step below 1 fails the least-step checks as well: the same -14 in the same cases.
  if (const StatusCode s =
          filter::CheckFilterArgs(pSrc, srcStep, 4, pDst, dstStep, 4, dstRoiSize, pKernel, {K, 1}))
    return s;
  // No block: a band's tap buffer is its own (RowBandWithTaps).
  filter::RunRowBands<1>(pSrc, srcStep, pDst, dstStep, dstRoiSize, 0, true,
                         [&](const float* src, float* dst, int rows, float*) {
                           piFilterRow_32f_C1R(src, srcStep, dst, dstStep, width, rows, pKernel, K,
                                               xAnchor);
                         });
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
