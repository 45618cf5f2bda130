// Copies between four-channel pixel runs: all channels but the fourth, and one channel into or out
// of the four. Declarations only, no include guard: included once per path namespace.
#include <cstddef>
#include <cstdint>

namespace torvel::TORVEL_PATH {

// Channels 0 to 2 of every pixel from pSrc to pDst; channel 3 of pDst keeps its value. len counts
// channel elements, four per pixel (at least one pixel).
void owniCopy8u_AC4_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len);
void owniCopy16s_AC4_M7(const int16_t* pSrc, int16_t* pDst, size_t len);

// One channel: pDst (insert) or pSrc (extract) points at the chosen channel of the first
// four-channel pixel; len counts pixels. The insert writes only that channel's bytes, the extract
// reads only that channel's bytes.
void owniCopy8u_C1C4_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len);
void owniCopy8u_C4C1_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len);

}  // namespace torvel::TORVEL_PATH
