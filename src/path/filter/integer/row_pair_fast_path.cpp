// The row-pair fast paths of the integer-pixel 2D filters: the tests that decline a band, the
// kernel expanded into broadcast taps, the output rows computed two at a time with the row-pair
// kernels, and the accumulator rows converted back to pixels.
#include <cstdint>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/integer/filter_int.h"
#include "path/image/convert_32f.h"
#include "path/image/image_types.h"
#include "path/path.h"
#include "path/signal/convert_int.h"

namespace torvel::TORVEL_PATH {
namespace {

using filter::ByteOffset;

// Accumulator rows back to pixels: rounded to nearest with ties to even and saturated (round
// mode 1, no scaling). A row of values, where a NaN gives 0; or, for AC4R, rows of four-float
// pixels of which channels 0 to 2 are converted (a NaN giving the upper bound) and the fourth
// destination channel is kept. With these arguments the conversions cannot fail.
inline void ConvertRow(const float* acc, uint8_t* dst, int len) {
  vyxsConvert_32f8u_Sfs(acc, dst, len, RoundNearestEven, 0);
}
inline void ConvertRow(const float* acc, int16_t* dst, int len) {
  vyxsConvert_32f16s_Sfs(acc, dst, len, RoundNearestEven, 0);
}
inline void ConvertRow(const float* acc, uint16_t* dst, int len) {
  vyxsConvert_32f16u_Sfs(acc, dst, len, RoundNearestEven, 0);
}
inline void ConvertPixelsAC4(const float* acc, int accStep, uint8_t* dst, int dstStep,
                             ImageSize size) {
  vyxiConvert_32f8u_AC4R(acc, accStep, dst, dstStep, size, RoundNearestEven);
}
inline void ConvertPixelsAC4(const float* acc, int accStep, int16_t* dst, int dstStep,
                             ImageSize size) {
  vyxiConvert_32f16s_AC4R(acc, accStep, dst, dstStep, size, RoundNearestEven);
}
inline void ConvertPixelsAC4(const float* acc, int accStep, uint16_t* dst, int dstStep,
                             ImageSize size) {
  vyxiConvert_32f16u_AC4R(acc, accStep, dst, dstStep, size, RoundNearestEven);
}

// The row-pair kernels of one fast path.
template <class Src>
struct RowPairKernels {
  RowPairKernelA<Src>* a;
  RowPairKernelB<Src>* b;
};

// The narrowest band each layout takes: the kernels need at least 4 values and the fast path
// pays off from a row of 16 values.
constexpr int MinWidth(int channels) { return channels == 1 ? 16 : channels == 3 ? 6 : 4; }

template <class Src, class Dst, int kCh, bool kAC4>
StatusCode RowPairBand(const Src* pSrc, int srcStep, Dst* pDst, int dstStep, ImageSize roiSize,
                       const float* pKernel, ImageSize kernelSize, ImagePoint anchor,
                       float* pBuffer, RowPairKernels<Src> kernels) {
  const int width = roiSize.width, height = roiSize.height;
  const int kw = kernelSize.width, kh = kernelSize.height;
  const int64_t taps = int64_t(kw) * kh;
  if (kw < 3 || width < MinWidth(kCh)) return vyxStsSizeErr;
  if (!filter::TapSumWithin<Src>(pKernel, taps)) return vyxStsSizeErr;
  if (!pBuffer) return vyxStsNoMemErr;

  // The kernel turned by a half turn: broadcast row j is kernel row kh - 1 - j reversed, so the
  // kernels' correlation is the filter's convolution.
  filter::FillTaps<Src>(pBuffer, pKernel + (taps - 1), taps);
  const auto broadcastRow = [&](int j) { return pBuffer + 4 * int64_t(kw) * j; };
  const int64_t len = int64_t(kCh) * width, padded = (len + 3) & ~int64_t(3);
  float* accA = pBuffer + 4 * taps;
  float* accB = accA + padded;

  const Src* window =
      filter::WindowStart(pSrc, srcStep, kCh * int64_t(sizeof(Src)), kernelSize, anchor);
  const auto sourceRow = [&](int64_t r) { return filter::WindowRow(window, srcStep, r); };

  Dst* dst = pDst;
  const int64_t pairedRows = height & ~1;
  for (int64_t i = 0; i < pairedRows; i += 2, dst = ByteOffset(dst, 2 * int64_t(dstStep))) {
    // Window rows 1 to kh - 1 of output i are rows 0 to kh - 2 of output i + 1: the B kernel
    // widens each once for both.
    kernels.a(sourceRow(i), accA, int(len), broadcastRow(0), kw, 0);
    for (int j = 1; j < kh; ++j)
      kernels.b(sourceRow(i + j), accA, accB, int(len), broadcastRow(j), broadcastRow(j - 1), kw,
                j);
    kernels.a(sourceRow(i + kh), accB, int(len), broadcastRow(kh - 1), kw, kh - 1);
    if constexpr (kAC4) {
      // Rows A and B lie back to back: one two-row image of 16 x width bytes a row.
      ConvertPixelsAC4(accA, int(16 * int64_t(width)), dst, dstStep, {width, 2});
    } else {
      ConvertRow(accA, dst, int(len));
      ConvertRow(accB, ByteOffset(dst, dstStep), int(len));
    }
  }
  if (height & 1) {
    for (int j = 0; j < kh; ++j)
      kernels.a(sourceRow(pairedRows + j), accA, int(len), broadcastRow(j), kw, j);
    if constexpr (kAC4) {
      ConvertPixelsAC4(accA, int(16 * int64_t(width)), dst, dstStep, {width, 1});
    } else {
      ConvertRow(accA, dst, int(len));
    }
  }
  return vyxStsNoErr;
}

}  // namespace

int64_t RowPairSliceFloats(int channels, int width, int kw, int kh) {
  const int64_t taps = int64_t(kw) * kh;
  if (taps > INT32_MAX) return INT64_MAX;
  const int64_t kernel = 4 * taps, rows = 2 * int64_t(channels) * width;
  return channels == 4 ? kernel + rows : (kernel + rows + 10) & ~int64_t(3);
}

// One fast path per pixel type pair and layout, by its kernels (the AC4R members run the C4R
// ones); the tap-sum gate follows the source type.
#define TORVEL_ROW_PAIR_FAST_PATH(name, Src, Dst, ch, ac4, kernelName)                           \
  StatusCode ownCFilter32f_##name(const Src* pSrc, int srcStep, Dst* pDst, int dstStep,          \
                                  ImageSize roiSize, const float* pKernel, ImageSize kernelSize, \
                                  ImagePoint anchor, float* pBuffer) {                           \
    return RowPairBand<Src, Dst, ch, ac4>(                                                       \
        pSrc, srcStep, pDst, dstStep, roiSize, pKernel, kernelSize, anchor, pBuffer,             \
        {ownAFilterRow32f_##kernelName, ownBFilterRow32f_##kernelName});                         \
  }

TORVEL_ROW_PAIR_FAST_PATH(8u_C1R, uint8_t, uint8_t, 1, false, 8u_C1R)
TORVEL_ROW_PAIR_FAST_PATH(8u_C3R, uint8_t, uint8_t, 3, false, 8u_C3R)
TORVEL_ROW_PAIR_FAST_PATH(8u_C4R, uint8_t, uint8_t, 4, false, 8u_C4R)
TORVEL_ROW_PAIR_FAST_PATH(8u_AC4R, uint8_t, uint8_t, 4, true, 8u_C4R)
TORVEL_ROW_PAIR_FAST_PATH(16s_C1R, int16_t, int16_t, 1, false, 16s_C1R)
TORVEL_ROW_PAIR_FAST_PATH(16s_C3R, int16_t, int16_t, 3, false, 16s_C3R)
TORVEL_ROW_PAIR_FAST_PATH(16s_C4R, int16_t, int16_t, 4, false, 16s_C4R)
TORVEL_ROW_PAIR_FAST_PATH(16s_AC4R, int16_t, int16_t, 4, true, 16s_C4R)
TORVEL_ROW_PAIR_FAST_PATH(16u_C1R, uint16_t, uint16_t, 1, false, 16u_C1R)
TORVEL_ROW_PAIR_FAST_PATH(16u_C3R, uint16_t, uint16_t, 3, false, 16u_C3R)
TORVEL_ROW_PAIR_FAST_PATH(16u_C4R, uint16_t, uint16_t, 4, false, 16u_C4R)
TORVEL_ROW_PAIR_FAST_PATH(16u_AC4R, uint16_t, uint16_t, 4, true, 16u_C4R)
TORVEL_ROW_PAIR_FAST_PATH(8u16s_C1R, uint8_t, int16_t, 1, false, 8u_C1R)
TORVEL_ROW_PAIR_FAST_PATH(8u16s_C3R, uint8_t, int16_t, 3, false, 8u_C3R)
TORVEL_ROW_PAIR_FAST_PATH(8u16s_C4R, uint8_t, int16_t, 4, false, 8u_C4R)

#undef TORVEL_ROW_PAIR_FAST_PATH

}  // namespace torvel::TORVEL_PATH
