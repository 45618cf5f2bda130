// Byte zero and fill kernels: vector zero and element fills, and the image run fill.
// Declarations only, no include guard: included once per path namespace.
#include <cstddef>
#include <cstdint>

#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// Vectors. Each kernel returns its destination; bytes >= 0, len >= 1 (the fills do nothing for
// len < 1).
uint8_t* ownsZero_8u(uint8_t* pDst, int64_t bytes);
int32_t* ownsSet_32s(int32_t value, int32_t* pDst, int len);
int64_t* ownsSet_64s(int64_t value, int64_t* pDst, int len);
uint16_t* ownsSet_16u_M7(const uint16_t* pVal, uint16_t* pDst, int len);
int32_t* ownsSet_32s_M7(const int32_t* pVal, int32_t* pDst, int len);
int64_t* ownsSet_64s_M7(const int64_t* pVal, int64_t* pDst, int len);
complex64f* ownsSet_64sc_M7(const complex64f* pVal, complex64f* pDst, int len);

// Whether a kernel with this much left to write bypasses the cache: past its own threshold each
// reads the leaf-2 cache probe's answer, which the core keeps.
bool ownsZeroStreams(int64_t remainingBytes);
bool ownsSetStreams(int64_t remainingElements, int elementBytes);

// Images. Fills n bytes (a multiple of 4) with the 32-byte pattern, whose bytes repeat with a
// period of 4; with nonTemporal the 64-byte blocks bypass the cache. The pattern fills of the
// other pixel layouts are in path/image/pattern_set.h.
void owniSet_8u_C4_M7(const uint8_t* pPattern, uint8_t* pDst, size_t n, int nonTemporal);

// 1 when an image fill of this many bytes uses non-temporal stores; asks for the cache size only
// above 512 KiB.
int owniSetNonTemporal(int64_t totalBytes);

}  // namespace torvel::TORVEL_PATH
