// Integer-pixel row filters with float kernels: the front ends for 8u, 16s and 16u pixels (C1R,
// C3R, C4R, AC4R), their band workers and the hand-written row kernels they hand bands to.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// ---- Front ends ------------------------------------------------------------------------------

// dst(x, y)[c] = sum over i < kernelSize of pKernel[i] * src(x + xAnchor - i, y)[c], in single
// precision, rounded to nearest with ties to even and saturated to the pixel type; AC4R leaves
// the fourth destination channel as it was. Checks pointers (-8), sizes (-6), then the least
// steps (-14); the anchor and the taps are not checked. All 8u members and the 16s and 16u C1R
// and C4R members split regions from 64 x 64 into row bands on threads.
template <class T>
using IntFilterRowOp = StatusCode(const T* pSrc, int srcStep, T* pDst, int dstStep,
                                  ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                  int xAnchor);

IntFilterRowOp<uint8_t> vyxiFilterRow32f_8u_C1R, vyxiFilterRow32f_8u_C3R, vyxiFilterRow32f_8u_C4R,
    vyxiFilterRow32f_8u_AC4R;
IntFilterRowOp<int16_t> vyxiFilterRow32f_16s_C1R, vyxiFilterRow32f_16s_C3R,
    vyxiFilterRow32f_16s_C4R, vyxiFilterRow32f_16s_AC4R;
IntFilterRowOp<uint16_t> vyxiFilterRow32f_16u_C1R, vyxiFilterRow32f_16u_C3R,
    vyxiFilterRow32f_16u_C4R, vyxiFilterRow32f_16u_AC4R;

// ---- Band workers (one band of rows; pSrc and pDst address the band's first rows) ------------

// The hand-written kernel of the same layout when the kernel has 3 taps or more, the band 16
// pixels or more, (16s, 16u) the sum of |taps| is within 32767.0 or 65535.0 and pBuffer (4 *
// kernelSize floats, 16-byte aligned) is given; the plain loop otherwise or when it declines.
template <class T>
using IntFilterRowBand = void(const T* pSrc, int srcStep, T* pDst, int dstStep, int width,
                              int height, const float* pKernel, int kernelSize, int xAnchor,
                              float* pBuffer);

IntFilterRowBand<uint8_t> piFilterRow32f_8u_C1R, piFilterRow32f_8u_C3R, piFilterRow32f_8u_C4R,
    piFilterRow32f_8u_AC4R;
IntFilterRowBand<int16_t> piFilterRow32f_16s_C1R, piFilterRow32f_16s_C3R, piFilterRow32f_16s_C4R,
    piFilterRow32f_16s_AC4R;
IntFilterRowBand<uint16_t> piFilterRow32f_16u_C1R, piFilterRow32f_16u_C3R, piFilterRow32f_16u_C4R,
    piFilterRow32f_16u_AC4R;

// ---- Hand-written row kernels ----------------------------------------------------------------

// Output element e of a row (n = width x channels elements) is the single-precision sum over
// i < kernelLen of pKernelLast[-i] * s[e + i * channels], s the row from its window start pSrc;
// 16s taps are stored scaled by 2^-16 for samples widened to sample * 65536. pTaps (4 *
// kernelLen floats, 16-byte aligned) receives the taps reversed and broadcast. Each row: single
// elements up to the first 8-byte aligned source address, steps of eight elements, single
// elements for the rest; sums rounded in the caller's MXCSR rounding mode and saturated, NaN
// giving 0 (8u, 16u) or -32768 (16s). Returns 0, having touched nothing, for kernelLen below 3;
// the 16-bit C1R and C3R kernels also return 0 at a row whose window starts at an odd address.
// Returns 1 when every row is done. Needs width >= 16 (height 0 writes no pixel).
template <class T>
using IntRowKernel = int(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                         const float* pKernelLast, int kernelLen, float* pTaps);

IntRowKernel<uint8_t> owniFilterRow32f_8u_C1R, owniFilterRow32f_8u_C3R, owniFilterRow32f_8u_C4R,
    owniFilterRow32f_8u_AC4R;
IntRowKernel<int16_t> owniFilterRow32f_16s_C1R, owniFilterRow32f_16s_C3R, owniFilterRow32f_16s_C4R,
    owniFilterRow32f_16s_AC4R;
IntRowKernel<uint16_t> owniFilterRow32f_16u_C1R, owniFilterRow32f_16u_C3R, owniFilterRow32f_16u_C4R,
    owniFilterRow32f_16u_AC4R;

}  // namespace torvel::TORVEL_PATH
