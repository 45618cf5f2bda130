// Two-dimensional real transforms of 32-bit float images: the record's construction, size query
// and release, the forward transform into the two-dimensional Pack layout and the inverse, the
// column block moves they share, and the product of two Pack spectra.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/image/fft2d_record.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// Builds a record for 2^orderX x 2^orderY; flag reaches the row and column records unchanged, so
// a whole transform is scaled by the product of their factors. Returns 0, -8, -9, -15 or -16 (the
// last two from the one-dimensional records); on failure nothing stays allocated.
StatusCode vyxiFFTInitAlloc_R_32f(Fft2dRealSpec** ppSpec, int orderX, int orderY, int flag,
                                  int hint);
// Bytes of work buffer a transform with the record takes (its slices, status slots and 16 bytes
// for aligning the caller's pointer).
StatusCode vyxiFFTGetBufSize_R_32f(const Fft2dRealSpec* pSpec, int* pSize);
StatusCode vyxiFFTFree_R_32f(Fft2dRealSpec* pSpec);

// The spectrum of the image in the two-dimensional Pack layout: rows transformed into
// one-dimensional Pack, then column 0 and (W even) column W - 1 as real columns, and each column
// pair (2k - 1, 2k) as one complex column. pDst may equal pSrc with equal steps. pBuffer: the
// reported size, or null for a block of the transform's own.
StatusCode vyxiFFTFwd_RToPack_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                      const Fft2dRealSpec* pSpec, uint8_t* pBuffer);
// The inverse: columns from pSrc into pDst, then the rows of pDst in place.
StatusCode vyxiFFTInv_PackToR_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                      const Fft2dRealSpec* pSpec, uint8_t* pBuffer);

// The eight complex columns of a 16-float-wide block of n rows to and from eight contiguous
// vectors of n complex values (vector k at float 2 * k * n holds columns 2k and 2k + 1). Merge
// needs n >= 2, split any n >= 1.
void vyxi_cDftMerge_32fc(const float* pSrc, int srcStep, float* pVec, int n);
void vyxi_cDftSplit_32fc(float* pDst, int dstStep, const float* pVec, int n);

// pSrcDst = pSrc * pSrcDst entry by entry over a roiSize Pack spectrum of any size: real entries
// as real products, the pairs of the layout as complex products. Returns 0, -8, -14 or -6.
StatusCode vyxiMulPack_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst, int srcDstStep,
                                ImageSize roiSize);

}  // namespace torvel::TORVEL_PATH
