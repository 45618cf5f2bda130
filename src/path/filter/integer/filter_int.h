// Integer-pixel 2D filters with float kernels: the front ends for 8u, 16s and 16u pixels (C1R,
// C3R, C4R, AC4R) and for 8u16s, 8s16s, 8s and 32s pixels (C1R, C3R, C4R), their band workers,
// the row-pair fast paths and the row-pair accumulation kernels.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// ---- Front ends ------------------------------------------------------------------------------

// dst(x, y)[k] = sum over j < kh, i < kw of pKernel[j * kw + i] * src(x + ax - i, y + ay - j)[k],
// rounded to nearest with ties to even and saturated to the destination type. Checks pointers
// (-8), sizes (-6), then the least steps (-14); the anchor and the taps are not checked. The 8u,
// 16s and 16u members split regions from 64 x 64 into row bands on threads; the others run in
// the calling thread.
template <class Src, class Dst>
using IntFilterOp = StatusCode(const Src* pSrc, int srcStep, Dst* pDst, int dstStep,
                               ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                               ImagePoint anchor);

IntFilterOp<uint8_t, uint8_t> vyxiFilter32f_8u_C1R, vyxiFilter32f_8u_C3R, vyxiFilter32f_8u_C4R,
    vyxiFilter32f_8u_AC4R;
IntFilterOp<int16_t, int16_t> vyxiFilter32f_16s_C1R, vyxiFilter32f_16s_C3R, vyxiFilter32f_16s_C4R,
    vyxiFilter32f_16s_AC4R;
IntFilterOp<uint16_t, uint16_t> vyxiFilter32f_16u_C1R, vyxiFilter32f_16u_C3R, vyxiFilter32f_16u_C4R,
    vyxiFilter32f_16u_AC4R;
IntFilterOp<uint8_t, int16_t> vyxiFilter32f_8u16s_C1R, vyxiFilter32f_8u16s_C3R,
    vyxiFilter32f_8u16s_C4R;
IntFilterOp<int8_t, int16_t> vyxiFilter32f_8s16s_C1R, vyxiFilter32f_8s16s_C3R,
    vyxiFilter32f_8s16s_C4R;
IntFilterOp<int8_t, int8_t> vyxiFilter32f_8s_C1R, vyxiFilter32f_8s_C3R, vyxiFilter32f_8s_C4R;
IntFilterOp<int32_t, int32_t> vyxiFilter32f_32s_C1R, vyxiFilter32f_32s_C3R, vyxiFilter32f_32s_C4R;

// ---- Band workers (one band of rows; pSrc and pDst address the band's first rows) ------------

// The row-pair fast path with the band's slice (or nullptr), else the plain loop. Returns 0.
template <class T>
using IntFilterBand = int(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                          const float* pKernel, int kernelWidth, int kernelHeight, int anchorX,
                          int anchorY, float* pBuffer);

IntFilterBand<uint8_t> piFilter32f_8u_C1R, piFilter32f_8u_C3R, piFilter32f_8u_C4R,
    piFilter32f_8u_AC4R;
IntFilterBand<int16_t> piFilter32f_16s_C1R, piFilter32f_16s_C3R, piFilter32f_16s_C4R,
    piFilter32f_16s_AC4R;
IntFilterBand<uint16_t> piFilter32f_16u_C1R, piFilter32f_16u_C3R, piFilter32f_16u_C4R,
    piFilter32f_16u_AC4R;

// ---- Row-pair fast paths ---------------------------------------------------------------------

// Two output rows at a time in two float accumulator rows of pBuffer, after the kernel expanded
// there as broadcast taps. Declines, writing nothing: kernelSize.width below 3 or the band
// narrower than 16 (C1R), 6 (C3R) or 4 (C4R, AC4R) pixels with vyxStsSizeErr, then (16s, 16u) a
// sum of |taps| above 32767.0 or 65535.0 with vyxStsSizeErr, then no pBuffer with vyxStsNoMemErr.
// Otherwise writes every pixel of the band and returns vyxStsNoErr. pSrc is the band's first
// source pixel, not its window start.
template <class Src, class Dst>
using RowPairFilter = StatusCode(const Src* pSrc, int srcStep, Dst* pDst, int dstStep,
                                 ImageSize roiSize, const float* pKernel, ImageSize kernelSize,
                                 ImagePoint anchor, float* pBuffer);

// Floats of the pBuffer a fast path takes: the kernel as kw * kh broadcast taps of four floats,
// and two accumulator rows of `channels` x width floats, each rounded up to a multiple of 4
// (rounded down again for one and three channels, whose slack of 10 floats leaves room for it). A
// kernel of more than 2^31 taps gives a size beyond every block.
int64_t RowPairSliceFloats(int channels, int width, int kw, int kh);

RowPairFilter<uint8_t, uint8_t> ownCFilter32f_8u_C1R, ownCFilter32f_8u_C3R, ownCFilter32f_8u_C4R,
    ownCFilter32f_8u_AC4R;
RowPairFilter<int16_t, int16_t> ownCFilter32f_16s_C1R, ownCFilter32f_16s_C3R, ownCFilter32f_16s_C4R,
    ownCFilter32f_16s_AC4R;
RowPairFilter<uint16_t, uint16_t> ownCFilter32f_16u_C1R, ownCFilter32f_16u_C3R,
    ownCFilter32f_16u_C4R, ownCFilter32f_16u_AC4R;
RowPairFilter<uint8_t, int16_t> ownCFilter32f_8u16s_C1R, ownCFilter32f_8u16s_C3R,
    ownCFilter32f_8u16s_C4R;

// ---- Row-pair accumulation kernels -----------------------------------------------------------

// S(x) = sum over k < kernelWidth of tap k * sample(x + k * channels), x < len, with tap k the
// float at pKernelRow[4 * k] (written four times, 16-byte aligned); 16s samples are widened to
// sample * 65536, for taps scaled by 2^-16. The A kernel stores S into pAcc when kernelRowIndex
// is 0 and adds it otherwise. The B kernel adds S1 (pKernelRow1) to pAcc1, and stores S2
// (pKernelRow2) into pAcc2 when kernelRowIndex is 1, adding it otherwise. Accumulator rows are
// 16-byte aligned; len >= 4, kernelWidth >= 3. Values are taken four at a time in passes of 2 to
// 5 taps, then the len mod 4 last ones each over all taps.
template <class T>
using RowPairKernelA = void(const T* pSrc, float* pAcc, int len, const float* pKernelRow,
                            int kernelWidth, int kernelRowIndex);
template <class T>
using RowPairKernelB = void(const T* pSrc, float* pAcc1, float* pAcc2, int len,
                            const float* pKernelRow1, const float* pKernelRow2, int kernelWidth,
                            int kernelRowIndex);

RowPairKernelA<uint8_t> ownAFilterRow32f_8u_C1R, ownAFilterRow32f_8u_C3R, ownAFilterRow32f_8u_C4R;
RowPairKernelA<int16_t> ownAFilterRow32f_16s_C1R, ownAFilterRow32f_16s_C3R,
    ownAFilterRow32f_16s_C4R;
RowPairKernelA<uint16_t> ownAFilterRow32f_16u_C1R, ownAFilterRow32f_16u_C3R,
    ownAFilterRow32f_16u_C4R;
RowPairKernelB<uint8_t> ownBFilterRow32f_8u_C1R, ownBFilterRow32f_8u_C3R, ownBFilterRow32f_8u_C4R;
RowPairKernelB<int16_t> ownBFilterRow32f_16s_C1R, ownBFilterRow32f_16s_C3R,
    ownBFilterRow32f_16s_C4R;
RowPairKernelB<uint16_t> ownBFilterRow32f_16u_C1R, ownBFilterRow32f_16u_C3R,
    ownBFilterRow32f_16u_C4R;

}  // namespace torvel::TORVEL_PATH
