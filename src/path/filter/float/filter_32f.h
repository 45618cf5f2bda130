// 32-bit float filters of one, three and four channels: the 2D and row filter front ends, the
// single-channel band workers, the plain loops, the hand-written kernels and the width-unrolled
// drivers with their kernels. Declarations only, no include guard: included once per path
// namespace.
#include <cstddef>
#include <cstdint>

#include "torvel_types.h"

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

// The kernel is read backwards from its last four floats, at pKernel + kernelTail: kernelTail is
// a signed float offset (kw * kh - 4 for a dense kernel, negative below 4 taps), so no pointer
// before the kernel is ever formed. kernelStride is the distance between kernel rows in floats.
// Steps are in bytes and address rows exactly.
void ownFilter_32f_C1R_v8u8(const float* pSrc, int srcStep, ImageSize roiSize, const float* pKernel,
                            ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize,
                            float* pDst, int dstStep);
void ownFilter_32f_C3R_v8u8(const float* pSrc, int srcStep, ImageSize roiSize, const float* pKernel,
                            ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize,
                            float* pDst, int dstStep);
void ownFilter_32f_C4R_v8u8(const float* pSrc, int srcStep, ImageSize roiSize, const float* pKernel,
                            ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize,
                            float* pDst, int dstStep);

// Members adding N taps of every kernel row (init 1: the first contribution is stored), the
// segment's last four floats at pKernel + kernelTail. One function type declares all fourteen
// of every layout, so their signatures cannot drift apart.
using FilterMember_32f_v8u8 = void(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                   ImageSize roiSize, const float* pKernel, ptrdiff_t kernelTail,
                                   int kernelStride, ImageSize kernelSize, int init);
using FilterKernel_32f_v8u8 = FilterMember_32f_v8u8*;
// The block pass over the last kw & ~7 taps of every kernel row, 8 taps a block, block 0 first.
using FilterBlockPass_32f_v8u8 = void(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                      ImageSize roiSize, const float* pKernel, ptrdiff_t kernelTail,
                                      int kernelStride, ImageSize kernelSize);

FilterMember_32f_v8u8 owniFilter_32f_C1R_v8u8_1, owniFilter_32f_C1R_v8u8_2,
    owniFilter_32f_C1R_v8u8_3, owniFilter_32f_C1R_v8u8_4, owniFilter_32f_C1R_v8u8_5,
    owniFilter_32f_C1R_v8u8_6, owniFilter_32f_C1R_v8u8_7;
FilterMember_32f_v8u8 owniFilter_32f_C1R_v8u8_1NA, owniFilter_32f_C1R_v8u8_2NA,
    owniFilter_32f_C1R_v8u8_3NA, owniFilter_32f_C1R_v8u8_4NA, owniFilter_32f_C1R_v8u8_5NA,
    owniFilter_32f_C1R_v8u8_6NA, owniFilter_32f_C1R_v8u8_7NA;
FilterBlockPass_32f_v8u8 owniFilter_32f_C1R_v8u8_8NA;
extern const FilterKernel_32f_v8u8 filterTable_C1R[];
extern const FilterKernel_32f_v8u8 filterTable_C1RNA[];

// Three channels: a row is a run of 3 * width floats, float f meeting window floats f + 3i.
FilterMember_32f_v8u8 owniFilter_32f_C3R_v8u8_1, owniFilter_32f_C3R_v8u8_2,
    owniFilter_32f_C3R_v8u8_3, owniFilter_32f_C3R_v8u8_4, owniFilter_32f_C3R_v8u8_5,
    owniFilter_32f_C3R_v8u8_6, owniFilter_32f_C3R_v8u8_7;
FilterMember_32f_v8u8 owniFilter_32f_C3R_v8u8_1NA, owniFilter_32f_C3R_v8u8_2NA,
    owniFilter_32f_C3R_v8u8_3NA, owniFilter_32f_C3R_v8u8_4NA, owniFilter_32f_C3R_v8u8_5NA,
    owniFilter_32f_C3R_v8u8_6NA, owniFilter_32f_C3R_v8u8_7NA;
FilterBlockPass_32f_v8u8 owniFilter_32f_C3R_v8u8_8NA;
extern const FilterKernel_32f_v8u8 filterTable_C3R[];
extern const FilterKernel_32f_v8u8 filterTable_C3RNA[];

// Four channels: a pixel is one vector.
FilterMember_32f_v8u8 owniFilter_32f_C4R_v8u8_1, owniFilter_32f_C4R_v8u8_2,
    owniFilter_32f_C4R_v8u8_3, owniFilter_32f_C4R_v8u8_4, owniFilter_32f_C4R_v8u8_5,
    owniFilter_32f_C4R_v8u8_6, owniFilter_32f_C4R_v8u8_7;
FilterMember_32f_v8u8 owniFilter_32f_C4R_v8u8_1NA, owniFilter_32f_C4R_v8u8_2NA,
    owniFilter_32f_C4R_v8u8_3NA, owniFilter_32f_C4R_v8u8_4NA, owniFilter_32f_C4R_v8u8_5NA,
    owniFilter_32f_C4R_v8u8_6NA, owniFilter_32f_C4R_v8u8_7NA;
FilterBlockPass_32f_v8u8 owniFilter_32f_C4R_v8u8_8NA;
extern const FilterKernel_32f_v8u8 filterTable_C4R[];
extern const FilterKernel_32f_v8u8 filterTable_C4RNA[];

// ---- Multi-channel front ends ----------------------------------------------------------------

// Three (C3R) or four (C4R) interleaved channels, each filtered alike with the same kernel;
// AC4R filters channels 0 to 2 of four and leaves every destination pixel's fourth float as it
// was (the source's fourth float never contributes). Arguments and sums as the C1R filters.
StatusCode vyxiFilter_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor);
StatusCode vyxiFilter_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor);
StatusCode vyxiFilter_32f_AC4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                               ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                               ImagePoint anchor);
StatusCode vyxiFilterRow_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor);
StatusCode vyxiFilterRow_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor);
StatusCode vyxiFilterRow_32f_AC4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                  ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                  int xAnchor);

// The plain loops of the multi-channel filters, 2D and row (kh = 1): one pixel at a time with
// one running sum per channel, window and destination rows at exact byte offsets. On the SSE4.1
// path a kernel row of four or more taps is summed in four partial sums.
void FilterPlainLoop_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh);
void FilterPlainLoop_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh);
void FilterPlainLoop_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep,
                              int width, int height, const float* pKernelLast, int kw, int kh);

// Hand-written multi-channel kernels: 1 when the band is written, 0 when declined. A row is one
// run of floats; pBuffer takes kw * kh (K) four-float tap entries, 16-byte aligned.
int owniFilter_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer);
int owniFilter_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer);
int owniFilter_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                        int height, const float* pKernelLast, int kw, int kh, float* pBuffer);
int owniFilterRow_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer);
int owniFilterRow_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer);
int owniFilterRow_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                           int height, const float* pKernelLast, int K, float* pBuffer);

// The AC4R lane masks, eight entries of four 32-bit lanes: entry e (0 to 3) keeps every lane but
// e, entry 4 + e only lane e. The 2D kernel knows the table as MASK_AC4, the row kernel as
// AS_MASK_D; both names read the one table.
extern const uint32_t MASK_AC4[32];
extern const uint32_t (&AS_MASK_D)[32];

}  // namespace torvel::TORVEL_PATH
