// Pattern fills of pixel runs: one or more channels of 8-bit, 16-bit or 32-bit elements.
// Declarations only, no include guard: included once per path namespace.
//
// Each fills `bytes` bytes, a whole number of pixels, from a buffer that holds the pixel repeated;
// with nonTemporal the aligned blocks bypass the cache and a store fence follows them. The buffer
// holds the pattern for 16 bytes (8u C1), 31 bytes (pixels of 2, 4, 8 and 16 bytes) or 63 bytes
// (pixels of 3, 6 and 12 bytes). The four-channel 8-bit member, the image fill's run kernel, is
// owniSet_8u_C4_M7 in path/memory/fill.h.
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

void owniSet_8u_C1_M7(const uint8_t* pPattern, uint8_t* pDst, size_t bytes, int nonTemporal);
void owniSet_8u_C3_M7(const uint8_t* pPattern, uint8_t* pDst, size_t bytes, int nonTemporal);
void owniSet_16s_C1_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal);
void owniSet_16s_C3_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal);
void owniSet_16s_C4_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal);
void owniSet_32f_C3_M7(const float* pPattern, float* pDst, size_t bytes, int nonTemporal);
void owniSet_32f_C4_M7(const float* pPattern, float* pDst, size_t bytes, int nonTemporal);

}  // namespace torvel::TORVEL_PATH
