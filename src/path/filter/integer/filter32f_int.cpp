// The 8u, 16s and 16u 2D filters with float kernels: the front ends (checks, one work block of a
// slice per thread, row bands) and the band workers (the row-pair fast path, else the plain loop).
#include <cstdint>

#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/plain_loop_inl.h"
#include "path/filter/integer/filter_int.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

// kChannels values a pixel, kStored of them written (3 of 4 for AC4R).
template <class T, int kChannels, int kStored>
int FilterBand(RowPairFilter<T, T>* fastPath, const T* pSrc, int srcStep, T* pDst, int dstStep,
               int width, int height, const float* pKernel, int kw, int kh, int ax, int ay,
               float* pBuffer) {
  // A non-negative status means the fast path wrote every pixel of the band. When it declines it
  // writes nothing, so the plain loop below can fill the whole band without mixing in partial
  // results. It declines for a kernel narrower than 3, a band too narrow, a 16s or 16u tap sum too
  // large, or no pBuffer.
  if (fastPath(pSrc, srcStep, pDst, dstStep, {width, height}, pKernel, {kw, kh}, {ax, ay},
               pBuffer) >= 0)
    return 0;
  // This uses the same window and anchor as the fast path. It takes kChannels values a pixel but
  // writes kStored, so an AC4R destination keeps its fourth channel on either path.
  filter::FilterPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, kChannels, kStored, pKernel,
                          kw, kh, ax, ay);
  // Both paths always fill the band, so the worker reports no failure, and the front end drops
  // this value.
  return 0;
}

template <class T, int kChannels>
StatusCode FilterImage(IntFilterBand<T>* band, const T* pSrc, int srcStep, T* pDst, int dstStep,
                       ImageSize roi, const float* pKernel, ImageSize kernelSize,
                       ImagePoint anchor) {
  // This is the least number of bytes a row step must cover per pixel, and it is the same for
  // source and destination here; for example, 16u C3R gives 3 * 2 = 6.
  constexpr int kPixelBytes = kChannels * int(sizeof(T));
  // The first failing status is returned before any slice is asked for or any band runs.
  if (const StatusCode st = filter::CheckFilterArgs(pSrc, srcStep, kPixelBytes, pDst, dstStep,
                                                    kPixelBytes, roi, pKernel, kernelSize);
      st != vyxStsNoErr)
    return st;
  // These are the floats one fast path call needs. For C4R, a 3 x 3 kernel and width 100, that is
  // 9 * 4 tap floats plus two accumulator rows of 400, 836 in all.
  const int64_t slice =
      RowPairSliceFloats(kChannels, roi.width, kernelSize.width, kernelSize.height);
  // Each band gets its thread's own slice, because the fast path expands its taps and accumulator
  // rows into pBuffer on every call.
  filter::RunRowBands<2>(pSrc, srcStep, pDst, dstStep, roi, slice, true,
                         [&](const T* src, T* dst, int rows, float* pBuffer) {
                           band(src, srcStep, dst, dstStep, roi.width, rows, pKernel,
                                kernelSize.width, kernelSize.height, anchor.x, anchor.y, pBuffer);
                         });
  return vyxStsNoErr;
}

}  // namespace

// The band worker and the front end of one pixel type and layout.
#define TORVEL_INT_FILTER(name, T, channels, stored)                                              \
  int piFilter32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height, \
                         const float* pKernel, int kernelWidth, int kernelHeight, int anchorX,    \
                         int anchorY, float* pBuffer) {                                           \
    return FilterBand<T, channels, stored>(ownCFilter32f_##name, pSrc, srcStep, pDst, dstStep,    \
                                           width, height, pKernel, kernelWidth, kernelHeight,     \
                                           anchorX, anchorY, pBuffer);                            \
  }                                                                                               \
  StatusCode vyxiFilter32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep,               \
                                  ImageSize dstRoiSize, const float* pKernel,                     \
                                  ImageSize kernelSize, ImagePoint anchor) {                      \
    return FilterImage<T, channels>(piFilter32f_##name, pSrc, srcStep, pDst, dstStep, dstRoiSize, \
                                    pKernel, kernelSize, anchor);                                 \
  }

// The AC4R instances read four channels and write three; each instance pairs its band worker with
// the fast path of the same name.
TORVEL_INT_FILTER(8u_C1R, uint8_t, 1, 1)
TORVEL_INT_FILTER(8u_C3R, uint8_t, 3, 3)
TORVEL_INT_FILTER(8u_C4R, uint8_t, 4, 4)
TORVEL_INT_FILTER(8u_AC4R, uint8_t, 4, 3)
TORVEL_INT_FILTER(16s_C1R, int16_t, 1, 1)
TORVEL_INT_FILTER(16s_C3R, int16_t, 3, 3)
TORVEL_INT_FILTER(16s_C4R, int16_t, 4, 4)
TORVEL_INT_FILTER(16s_AC4R, int16_t, 4, 3)
TORVEL_INT_FILTER(16u_C1R, uint16_t, 1, 1)
TORVEL_INT_FILTER(16u_C3R, uint16_t, 3, 3)
TORVEL_INT_FILTER(16u_C4R, uint16_t, 4, 4)
TORVEL_INT_FILTER(16u_AC4R, uint16_t, 4, 3)

#undef TORVEL_INT_FILTER

}  // namespace torvel::TORVEL_PATH
