// Image copy: the exported front end and its row and region kernels.
// Declarations only (included once per path; see decls.h).
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize);

// One run of n bytes; with nonTemporal the 64-byte blocks bypass the cache. The SSE3 path's
// row kernel.
void owniCopy_8u_C1_M7(const uint8_t* pSrc, uint8_t* pDst, size_t n, int nonTemporal);

// A whole region of rows of rowBytes bytes. The SSSE3 and SSE4.1 paths' kernel.
void owniCopy8uas(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int64_t rowBytes,
                  int rows);

// 1 when owniCopy8uas streams a region with this row length (after merging one-span regions)
// and total; runs the uncached leaf-2 cache probe when the total is large enough to ask.
int owniCopy8uasStreams(int64_t rowBytes, int64_t total);

}  // namespace torvel::TORVEL_PATH
