// The column filters of 8u, 16s, 16u and 32f pixels: the front ends (checks, one work block of a
// slice per thread, row bands) and the band workers (the fast path of the pixel type, else the
// plain loop).
#include "path/filter/column/filter_column.h"

#include <cstdint>
#include <type_traits>

#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/plain_loop_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

// A column filter is the 2D plain loop with a one-column kernel anchored at column 0; `channels`
// values a pixel of which `stored` are written.
template <class T>
void ColumnPlainLoop(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                     int channels, int stored, const float* pKernel, int K, int yAnchor) {
  filter::FilterPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, channels, stored, pKernel, 1,
                          K, 0, yAnchor);
}

// The 16s and 16u band work: the hand-written kernel when the kernel has three taps or more, the
// row more than 15 values (AC4R: 3 pixels), the slice exists and the taps pass the type's tap-sum
// gate (TapSumWithin).
template <class T, bool kAC4>
void Column16Band(ColumnKernel<T>* kernel, const T* pSrc, int srcStep, T* pDst, int dstStep,
                  int width, int height, const float* pKernel, int K, int yAnchor, float* pBuffer) {
  if (K > 2 && width > (kAC4 ? 3 : 15) && pBuffer && filter::TapSumWithin<T>(pKernel, K)) {
    if (kernel(filter::WindowStart(pSrc, srcStep, sizeof(T), {1, K}, {0, yAnchor}), srcStep, pDst,
               dstStep, kAC4 ? 4 * width : width, height, pKernel + (K - 1), K, pBuffer))
      return;
  }
  ColumnPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, kAC4 ? 4 : 1, kAC4 ? 3 : 1, pKernel,
                  K, yAnchor);
}

// The float band work: the hand-written kernel with a tap buffer of 4K floats (AC4R: 16K) of its
// own (WithTapBuffer); the plain loop when the kernel is too short, the row too narrow, the
// buffer missing or the kernel declines.
template <bool kAC4>
void Column32fBand(const float* pSrc, int srcStep, float* pDst, int dstStep, int width, int height,
                   const float* pKernel, int K, int yAnchor) {
  ColumnKernel<float>* kernel = kAC4 ? owniFilterColumn_32f_AC4R : owniFilterColumn_32f_C1R;
  if (K > 2 && width > (kAC4 ? 3 : 15) &&
      filter::WithTapBuffer((kAC4 ? 16 : 4) * int64_t(K), [&](float* taps) {
        return kernel(filter::WindowStart(pSrc, srcStep, sizeof(float), {1, K}, {0, yAnchor}),
                      srcStep, pDst, dstStep, width, height, pKernel + (K - 1), K, taps);
      }))
    return;
  ColumnPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, kAC4 ? 4 : 1, kAC4 ? 3 : 1, pKernel,
                  K, yAnchor);
}

// The 8u band work: the three-row driver, else the plain loop.
template <bool kAC4>
void Column8uBand(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width,
                  int height, const float* pKernel, int K, int yAnchor, float* pBuffer) {
  ColumnDriver8u* driver = kAC4 ? ownCFilterColumn32f_8u_AC4R : ownCFilterColumn32f_8u_C1R;
  if (driver(pSrc, srcStep, pDst, dstStep, {width, height}, pKernel, K, yAnchor, pBuffer) >= 0)
    return;
  ColumnPlainLoop(pSrc, srcStep, pDst, dstStep, width, height, kAC4 ? 4 : 1, kAC4 ? 3 : 1, pKernel,
                  K, yAnchor);
}

// Floats of one band's slice: the 8u driver's taps (an even count of four-float entries) and
// three accumulator rows; the 16-bit kernels' taps and one accumulator row; none for floats.
// values: the values a band's row holds (4 x width for AC4R).
template <class T>
int64_t ColumnSliceFloats(int64_t values, int K, bool ac4) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const int64_t Ke = (int64_t(K) + 1) & ~int64_t(1);
    return (4 * Ke + 3 * values + 14) & ~int64_t(3);
  } else if constexpr (std::is_same_v<T, float>) {
    return 0;
  } else {
    return 4 * int64_t(K) + (ac4 ? values : (values + 3) & ~int64_t(3));
  }
}

// A front end: kChannels values a pixel, AC4R when kAC4 (channels 0 to 2 written). band(src, dst,
// bandWidth, rows, slice) filters one band.
template <class T, int kChannels, bool kAC4, class Band>
StatusCode FilterColumnImage(const T* pSrc, int srcStep, T* pDst, int dstStep, ImageSize roi,
                             const float* pKernel, int K, const Band& band) {
  constexpr bool kMultiC = kChannels > 1 && !kAC4;
  constexpr int kPixelBytes = kChannels * int(sizeof(T));
  if (kMultiC && roi.width < 1) return vyxStsSizeErr;
  // A one-column kernel: both steps at least the row's bytes.
  if (const StatusCode st = filter::CheckFilterArgs(pSrc, srcStep, kPixelBytes, pDst, dstStep,
                                                    kPixelBytes, roi, pKernel, {1, K});
      st != vyxStsNoErr)
    return st;
  // Values a row of a C3R or C4R band holds, in 64 bits: the step test above keeps them in int.
  const int64_t values = int64_t(roi.width) * kChannels;
  const int bandWidth = kMultiC ? int(values) : roi.width;
  const int64_t slice = ColumnSliceFloats<T>(values, K, kAC4);
  filter::RunRowBands<2>(pSrc, srcStep, pDst, dstStep, {bandWidth, roi.height}, slice, true,
                         [&](const T* src, T* dst, int rows, float* pBuffer) {
                           band(src, dst, bandWidth, rows, pBuffer);
                         });
  return vyxStsNoErr;
}

}  // namespace

// ---- Band workers ----------------------------------------------------------------------------

void piFilterColumn32f_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                              int width, int height, const float* pKernel, int kernelSize,
                              int yAnchor, float* pBuffer) {
  Column8uBand<false>(pSrc, srcStep, pDst, dstStep, width, height, pKernel, kernelSize, yAnchor,
                      pBuffer);
}

#define TORVEL_COLUMN_BAND16(name, T, ac4)                                                        \
  void piFilterColumn32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep, int width,      \
                                int height, const float* pKernel, int kernelSize, int yAnchor,    \
                                float* pBuffer) {                                                 \
    Column16Band<T, ac4>(owniFilterColumn32f_##name, pSrc, srcStep, pDst, dstStep, width, height, \
                         pKernel, kernelSize, yAnchor, pBuffer);                                  \
  }
TORVEL_COLUMN_BAND16(16s_C1R, int16_t, false)
TORVEL_COLUMN_BAND16(16s_AC4R, int16_t, true)
TORVEL_COLUMN_BAND16(16u_C1R, uint16_t, false)
TORVEL_COLUMN_BAND16(16u_AC4R, uint16_t, true)
#undef TORVEL_COLUMN_BAND16

void piFilterColumn_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                            int height, const float* pKernel, int kernelSize, int yAnchor) {
  Column32fBand<false>(pSrc, srcStep, pDst, dstStep, width, height, pKernel, kernelSize, yAnchor);
}

// ---- Front ends ------------------------------------------------------------------------------

// name, pixel type, values a pixel, AC4R, and the band work as a call on (src, dst, w, rows, buf).
#define TORVEL_COLUMN_FILTER(op, T, channels, ac4, call)                                \
  StatusCode op(const T* pSrc, int srcStep, T* pDst, int dstStep, ImageSize dstRoiSize, \
                const float* pKernel, int kernelSize, int yAnchor) {                    \
    return FilterColumnImage<T, channels, ac4>(                                         \
        pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,                  \
        [&](const T* src, T* dst, int w, int rows, [[maybe_unused]] float* buf) {       \
          call(src, srcStep, dst, dstStep, w, rows, pKernel, kernelSize, yAnchor, buf); \
        });                                                                             \
  }
#define TORVEL_NO_SLICE_C1R(s, ss, d, ds, w, r, k, K, a, buf) \
  piFilterColumn_32f_C1R(s, ss, d, ds, w, r, k, K, a)
#define TORVEL_NO_SLICE_AC4R(s, ss, d, ds, w, r, k, K, a, buf) \
  Column32fBand<true>(s, ss, d, ds, w, r, k, K, a)

TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_8u_C1R, uint8_t, 1, false, piFilterColumn32f_8u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_8u_C3R, uint8_t, 3, false, piFilterColumn32f_8u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_8u_C4R, uint8_t, 4, false, piFilterColumn32f_8u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_8u_AC4R, uint8_t, 4, true, Column8uBand<true>)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16s_C1R, int16_t, 1, false, piFilterColumn32f_16s_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16s_C3R, int16_t, 3, false, piFilterColumn32f_16s_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16s_C4R, int16_t, 4, false, piFilterColumn32f_16s_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16s_AC4R, int16_t, 4, true, piFilterColumn32f_16s_AC4R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16u_C1R, uint16_t, 1, false, piFilterColumn32f_16u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16u_C3R, uint16_t, 3, false, piFilterColumn32f_16u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16u_C4R, uint16_t, 4, false, piFilterColumn32f_16u_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn32f_16u_AC4R, uint16_t, 4, true, piFilterColumn32f_16u_AC4R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn_32f_C1R, float, 1, false, TORVEL_NO_SLICE_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn_32f_C3R, float, 3, false, TORVEL_NO_SLICE_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn_32f_C4R, float, 4, false, TORVEL_NO_SLICE_C1R)
TORVEL_COLUMN_FILTER(vyxiFilterColumn_32f_AC4R, float, 4, true, TORVEL_NO_SLICE_AC4R)

#undef TORVEL_NO_SLICE_C1R
#undef TORVEL_NO_SLICE_AC4R
#undef TORVEL_COLUMN_FILTER

}  // namespace torvel::TORVEL_PATH
