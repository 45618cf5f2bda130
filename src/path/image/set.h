// Image fill: the front end and its run kernel.
// Declarations only (included once per path; see decls.h).
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

StatusCode vyxiSet_32f_C1R(float value, float* pDst, int dstStep, ImageSize roiSize);

// Fills n bytes (a multiple of 4) with the 32-byte pattern, whose bytes repeat with a period
// of 4; with nonTemporal the 64-byte blocks bypass the cache.
void owniSet_8u_C4_M7(const uint8_t* pPattern, uint8_t* pDst, size_t n, int nonTemporal);

// 1 when a fill of this many bytes uses non-temporal stores; asks for the cache size only
// above 512 KiB.
int owniSetNonTemporal(int64_t totalBytes);

}  // namespace torvel::TORVEL_PATH
