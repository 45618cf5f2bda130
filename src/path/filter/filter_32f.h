// Single-channel 32-bit float filters: the 2D and row filter front ends, their band workers, the
// plain loop, the hand-written kernels and the width-unrolled driver with its kernels.
// Declarations only, no include guard: included once per path namespace.
#include "torvel.h"

namespace torvel::TORVEL_PATH {

// ---- Front ends ------------------------------------------------------------------------------

// dst(x, y) = sum over j < kh, i < kw of pKernel[j * kw + i] * src(x + anchor.x - i,
// y + anchor.y - j): a dense row-major kernel applied reversed. Returns 0, -6, -8 or -14.
StatusCode vyxiFilter_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor);

// dst(x, y) = sum over k < kernelSize of pKernel[k] * src(x + xAnchor - k, y).
StatusCode vyxiFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor);

// ---- Band workers (one band of rows; pSrc and pDst address the band's first rows) ------------

// pBuffer: kw * kh four-float tap entries, 16-byte aligned, or nullptr. Always returns 0.
int piFilter_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                     int height, const float* pKernel, int kw, int kh, int ax, int ay,
                     float* pBuffer);
int piFilterRow_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                        int height, const float* pKernel, int K, int xAnchor);

// The loop every band can fall back on: pWindow is the window start of the band's first row,
// pKernelLast the kernel's last element; rows are addressed by exact byte offsets.
void FilterPlainLoop_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh);

// ---- Hand-written kernels: 1 when the band is written, 0 when declined ------------------------

int owniFilter_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer);
int owniFilterRow_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer);

// ---- Width-unrolled path (SSSE3 and SSE4.1 paths only; the SSE3 path defines none of these) ---

// Steps are in bytes. pKernelTail addresses the kernel's last four floats; kernelStride is the
// distance between kernel rows in floats.
void ownFilter_32f_C1R_v8u8(const float* pSrc, int srcStep, ImageSize roiSize,
                            const float* pKernelTail, int kernelStride, ImageSize kernelSize,
                            float* pDst, int dstStep);

// Members adding N taps of every kernel row (init 1: the first contribution is stored). One
// function type declares all fourteen, so their signatures cannot drift apart.
using FilterMember_32f_C1R_v8u8 = void(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                       ImageSize roiSize, const float* pKernelTail,
                                       int kernelStride, ImageSize kernelSize, int init);
using FilterKernel_32f_C1R_v8u8 = FilterMember_32f_C1R_v8u8*;
FilterMember_32f_C1R_v8u8 owniFilter_32f_C1R_v8u8_1, owniFilter_32f_C1R_v8u8_2,
    owniFilter_32f_C1R_v8u8_3, owniFilter_32f_C1R_v8u8_4, owniFilter_32f_C1R_v8u8_5,
    owniFilter_32f_C1R_v8u8_6, owniFilter_32f_C1R_v8u8_7;
FilterMember_32f_C1R_v8u8 owniFilter_32f_C1R_v8u8_1NA, owniFilter_32f_C1R_v8u8_2NA,
    owniFilter_32f_C1R_v8u8_3NA, owniFilter_32f_C1R_v8u8_4NA, owniFilter_32f_C1R_v8u8_5NA,
    owniFilter_32f_C1R_v8u8_6NA, owniFilter_32f_C1R_v8u8_7NA;

// The unaligned 8-tap block pass over the last kw & ~7 taps of every kernel row.
void owniFilter_32f_C1R_v8u8_8NA(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize roiSize, const float* pKernelTail, int kernelStride,
                                 ImageSize kernelSize);

extern const FilterKernel_32f_C1R_v8u8 filterTable_C1R[];
extern const FilterKernel_32f_C1R_v8u8 filterTable_C1RNA[];

}  // namespace torvel::TORVEL_PATH
