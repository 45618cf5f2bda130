// Byte copy kernels: the vector copy and the image row and region copies.
// Declarations only, no include guard: included once per path namespace.
#include <cstddef>
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// Vectors: bytes >= 0 bytes from pSrc to pDst; returns pDst. One form for SSE3, one for SSSE3 and
// up. The byte count is 64-bit, so a front end never forms len x element size in 32 bits.
uint8_t* ownsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int64_t bytes);

// Whether the vector copy, with this much left to write, bypasses the cache: past its own
// threshold it reads the leaf-2 cache probe's answer, which the core keeps.
bool ownsCopyStreams(int64_t remainingBytes);

// Images. One run of n bytes; with nonTemporal the 64-byte blocks bypass the cache. The SSE3
// path's row kernel.
void owniCopy_8u_C1_M7(const uint8_t* pSrc, uint8_t* pDst, size_t n, int nonTemporal);

// A whole region of rows of rowBytes bytes. The SSSE3 and SSE4.1 paths' kernel.
void owniCopy8uas(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int64_t rowBytes,
                  int rows);

// 1 when owniCopy8uas streams a region with this row length (after merging one-span regions)
// and total; reads the leaf-2 cache probe's answer when the total is large enough to ask.
int owniCopy8uasStreams(int64_t rowBytes, int64_t total);

}  // namespace torvel::TORVEL_PATH
