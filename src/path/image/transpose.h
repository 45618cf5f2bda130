// Image transpose: the exported front end, its 32-bit form, the choice of method, and the band,
// tile, four-channel and in-place kernels.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/image/image_types.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiTranspose_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize roiSize);
StatusCode vyxiTranspose_32s_C1R(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                 ImageSize roiSize);

// The method and band height the front end takes for a region that passed its checks (asks for
// the cache size where the choice depends on it).
TransposePlan owniTransposePlan(const void* pSrc, int srcStep, const void* pDst, int dstStep,
                                ImageSize roiSize);

// Band kernels: bandHeight source rows (at least 1) by width columns into width destination
// rows by bandHeight columns; steps in bytes.
void owniTranspose_32s_C1R_M7(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                              unsigned width, unsigned bandHeight);
void owniTranspose_32s_C1R_M7_NT(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                 unsigned width, unsigned bandHeight);
void owniTranspose_32s_C4R_M7(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                              unsigned width, unsigned bandHeight);

// Tile driver and kernel; steps in elements. The kernel wants width a multiple of 4 and height
// a multiple of 16, 16-byte aligned source rows and 64-byte aligned destination rows; it
// returns the OR of the elements its touch pass read.
void owniTranspose32s_C1R_mirx2(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                int width, int height);
int32_t owniTransposeWxH_32sC1(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                               int width, int height);

// Exchange of block A (m rows by n columns) with the transpose of block B (n rows by m
// columns), both with the same byte step; one- and four-channel elements.
void owniTranspose_32s_C1IR_M7(int32_t* pA, int32_t* pB, int step, int n, int m);
void owniTranspose_32s_C4IR_M7(int32_t* pA, int32_t* pB, int step, int n, int m);

}  // namespace torvel::TORVEL_PATH
