// Column filters with float kernels for 8u, 16s, 16u and 32f pixels: the front ends, their band
// workers, the hand-written column kernels, the 8u column drivers and their accumulation passes.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// ---- Front ends ------------------------------------------------------------------------------

// dst(x, y) = sum over j < kernelSize of pKernel[j] * src(x, y + yAnchor - j), each value of a
// pixel by itself; integer results rounded to nearest with ties to even and saturated, float
// results stored as summed. AC4R leaves the fourth value of every destination pixel alone. C3R
// and C4R test the width first (-6); then pointers (-8), sizes (-6) and the least steps (-14).
// Regions from 64 values (C3R, C4R) or pixels (others) by 64 rows are split into row bands.
template <class T>
using ColumnFilterOp = StatusCode(const T* pSrc, int srcStep, T* pDst, int dstStep,
                                  ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                  int yAnchor);

ColumnFilterOp<uint8_t> vyxiFilterColumn32f_8u_C1R, vyxiFilterColumn32f_8u_C3R,
    vyxiFilterColumn32f_8u_C4R, vyxiFilterColumn32f_8u_AC4R;
ColumnFilterOp<int16_t> vyxiFilterColumn32f_16s_C1R, vyxiFilterColumn32f_16s_C3R,
    vyxiFilterColumn32f_16s_C4R, vyxiFilterColumn32f_16s_AC4R;
ColumnFilterOp<uint16_t> vyxiFilterColumn32f_16u_C1R, vyxiFilterColumn32f_16u_C3R,
    vyxiFilterColumn32f_16u_C4R, vyxiFilterColumn32f_16u_AC4R;
ColumnFilterOp<float> vyxiFilterColumn_32f_C1R, vyxiFilterColumn_32f_C3R, vyxiFilterColumn_32f_C4R,
    vyxiFilterColumn_32f_AC4R;

// ---- Band workers (pSrc and pDst address the band's first rows) --------------------------------

// width: values per row (C1R workers) or pixels (AC4R). The fast path of the pixel type, else the
// plain loop over the whole band. pBuffer is the band's slice, or nullptr.
template <class T>
using ColumnBand = void(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                        const float* pKernel, int kernelSize, int yAnchor, float* pBuffer);

ColumnBand<uint8_t> piFilterColumn32f_8u_C1R;
ColumnBand<int16_t> piFilterColumn32f_16s_C1R, piFilterColumn32f_16s_AC4R;
ColumnBand<uint16_t> piFilterColumn32f_16u_C1R, piFilterColumn32f_16u_AC4R;
// No slice: the float band worker keeps its tap buffer in its frame, or allocates a longer one.
void piFilterColumn_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                            int height, const float* pKernel, int kernelSize, int yAnchor);

// ---- Hand-written column kernels: 1 when the band is written, 0 when declined ------------------

// pSrc is the window start of the band's first output row, pKernelLast the last tap (read
// backwards), width the values per row (the float AC4R kernel: pixels). pTaps holds the expanded
// taps, and for the 16-bit kernels the accumulator row after them. Decline below 3 taps; the
// float kernels also at a row whose window start is not on a float boundary.
template <class T>
using ColumnKernel = int(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                         const float* pKernelLast, int kernelLen, float* pTaps);

ColumnKernel<int16_t> owniFilterColumn32f_16s_C1R, owniFilterColumn32f_16s_AC4R;
ColumnKernel<uint16_t> owniFilterColumn32f_16u_C1R, owniFilterColumn32f_16u_AC4R;
ColumnKernel<float> owniFilterColumn_32f_C1R, owniFilterColumn_32f_AC4R;

// ---- 8u column drivers and their passes --------------------------------------------------------

// Three output rows at a time in three float accumulator rows of pBuffer, converted with one image
// conversion call. Refuse, writing nothing: kernelSize below 3 or roiSize.width below 16 (AC4R:
// 4 pixels) with vyxStsSizeErr, then no pBuffer with vyxStsNoMemErr.
using ColumnDriver8u = StatusCode(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                  ImageSize roiSize, const float* pKernel, int kernelSize,
                                  int yAnchor, float* pBuffer);
ColumnDriver8u ownCFilterColumn32f_8u_C1R, ownCFilterColumn32f_8u_AC4R;

// T0, T1, T2 are the broadcast taps at pTaps, pTaps + 4, pTaps + 8 (16-byte aligned); accumulator
// rows are 16-byte aligned with room for len rounded up to four floats.
// pAcc1 = s0 T0 + s1 T1, pAcc2 = s1 T0 (s1 srcStep bytes below s0).
void ownFirstFiltCol32f_8u(const uint8_t* pSrc, int srcStep, float* pAcc1, float* pAcc2, int len,
                           const float* pTaps);
// pAcc1 += s T2, pAcc2 += s T1, pAcc3 = s T0 (kernelRowIndex 2) or pAcc3 += s T0.
void ownBFilterColumn32f_8u_C1R(const uint8_t* pSrc, float* pAcc1, float* pAcc2, float* pAcc3,
                                int len, const float* pTaps, int kernelRowIndex);
// pAcc1 += s0 T1, pAcc2 = (pAcc2 + s0 T0) + s1 T1.
void ownLastFiltCol32f_8u(const uint8_t* pSrc, int srcStep, float* pAcc1, float* pAcc2, int len,
                          const float* pTaps);
// pAcc = s T0 (kernelRowIndex 0) or pAcc += s T0.
void ownOneFiltCol32f_8u(const uint8_t* pSrc, float* pAcc, int len, const float* pTap,
                         int kernelRowIndex);

}  // namespace torvel::TORVEL_PATH
