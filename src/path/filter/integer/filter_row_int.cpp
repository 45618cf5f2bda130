// The 8u, 16s and 16u row filters with float kernels: the front ends (checks, one tap buffer of a
// slice per thread, row bands) and the band workers (the hand-written kernel, else the plain loop).
#include "path/filter/integer/filter_row_int.h"

#include <cstdint>

#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/plain_loop_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

// The hand-written kernels pay off from 16 pixels a row and need three taps.
template <class T, int kChannels, int kStored>
void FilterRowBand(IntRowKernel<T>* kernel, const T* pSrc, int srcStep, T* pDst, int dstStep,
                   int width, int height, const float* pKernel, int kernelSize, int xAnchor,
                   float* pBuffer) {
  // The pixel size is held in 64 bits so that the window offset is computed in 64 bits.
  constexpr int64_t kPixelBytes = kChannels * int64_t(sizeof(T));
  // Each condition matches a need of the hand-written kernels: 3 taps or more, width 16 or more, a
  // tap sum the 16-bit conversion can hold, and a tap buffer. For example, a 16s kernel {20000,
  // 20000, -1} has an absolute sum of 40001, above 32767, and goes straight to the plain loop.
  if (kernelSize > 2 && width > 15 && filter::TapSumWithin<T>(pKernel, kernelSize) && pBuffer) {
    // The kernel reads each output from its window start onward, so the window must begin at src(x
    // + xAnchor - (kernelSize - 1)). With kernelSize 5 and xAnchor 2, it begins two pixels left of
    // pSrc.
    const T* window =
        filter::WindowStart(pSrc, srcStep, kPixelBytes, {kernelSize, 1}, {xAnchor, 0});
    // The kernel walks the taps backwards from the last one and returns 0 when it declines. One
    // case is a 16-bit C1R or C3R row whose window starts at an odd address; any rows it finished
    // before that are rewritten by the plain loop over the whole band.
    if (kernel(window, srcStep, pDst, dstStep, width, height, pKernel + (kernelSize - 1),
               kernelSize, pBuffer))
      return;
  }
  // This is one kernel row with vertical anchor 0, writing kStored of kChannels values so that
  // AC4R keeps the destination's fourth channel.
  filter::FilterPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, kChannels, kStored, pKernel,
                          kernelSize, 1, xAnchor, 0);
}

// One tap buffer slice of 4 * kernelSize floats per thread, asked for on every call.
template <class T, int kChannels>
StatusCode FilterRowImage(IntFilterRowBand<T>* band, bool banded, const T* pSrc, int srcStep,
                          T* pDst, int dstStep, ImageSize roi, const float* pKernel, int kernelSize,
                          int xAnchor) {
  constexpr int kPixelBytes = kChannels * int(sizeof(T));
  // The row kernel is checked as a kernelSize x 1 kernel, and the first failing status returns
  // before any band runs.
  if (const StatusCode st = filter::CheckFilterArgs(pSrc, srcStep, kPixelBytes, pDst, dstStep,
                                                    kPixelBytes, roi, pKernel, {kernelSize, 1});
      st != vyxStsNoErr)
    return st;
  // The slice of 4 * kernelSize floats holds each tap broadcast four times; banded is false only
  // for the 16s and 16u C3R and AC4R instances.
  filter::RunRowBands<2>(pSrc, srcStep, pDst, dstStep, roi, 4 * int64_t(kernelSize), banded,
                         [&](const T* src, T* dst, int rows, float* pBuffer) {
                           // Each band gets its own thread's slice because the row kernel refills
                           // the taps in it on every call.
                           band(src, srcStep, dst, dstStep, roi.width, rows, pKernel, kernelSize,
                                xAnchor, pBuffer);
                         });
  return vyxStsNoErr;
}

}  // namespace

// The band worker and the front end of one pixel type and layout.
#define TORVEL_INT_FILTER_ROW(name, T, channels, stored, banded)                                 \
  void piFilterRow32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep, int width,        \
                             int height, const float* pKernel, int kernelSize, int xAnchor,      \
                             float* pBuffer) {                                                   \
    FilterRowBand<T, channels, stored>(owniFilterRow32f_##name, pSrc, srcStep, pDst, dstStep,    \
                                       width, height, pKernel, kernelSize, xAnchor, pBuffer);    \
  }                                                                                              \
  StatusCode vyxiFilterRow32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep,           \
                                     ImageSize dstRoiSize, const float* pKernel, int kernelSize, \
                                     int xAnchor) {                                              \
    return FilterRowImage<T, channels>(piFilterRow32f_##name, banded, pSrc, srcStep, pDst,       \
                                       dstStep, dstRoiSize, pKernel, kernelSize, xAnchor);       \
  }

TORVEL_INT_FILTER_ROW(8u_C1R, uint8_t, 1, 1, true)
TORVEL_INT_FILTER_ROW(8u_C3R, uint8_t, 3, 3, true)
TORVEL_INT_FILTER_ROW(8u_C4R, uint8_t, 4, 4, true)
TORVEL_INT_FILTER_ROW(8u_AC4R, uint8_t, 4, 3, true)
TORVEL_INT_FILTER_ROW(16s_C1R, int16_t, 1, 1, true)
TORVEL_INT_FILTER_ROW(16s_C3R, int16_t, 3, 3, false)
TORVEL_INT_FILTER_ROW(16s_C4R, int16_t, 4, 4, true)
TORVEL_INT_FILTER_ROW(16s_AC4R, int16_t, 4, 3, false)
TORVEL_INT_FILTER_ROW(16u_C1R, uint16_t, 1, 1, true)
TORVEL_INT_FILTER_ROW(16u_C3R, uint16_t, 3, 3, false)
TORVEL_INT_FILTER_ROW(16u_C4R, uint16_t, 4, 4, true)
TORVEL_INT_FILTER_ROW(16u_AC4R, uint16_t, 4, 3, false)

#undef TORVEL_INT_FILTER_ROW

}  // namespace torvel::TORVEL_PATH
