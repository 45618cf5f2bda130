// Pattern fills of pixel runs, on the pattern run of the byte engines (path/memory/blocks.h).
#include "path/image/pattern_set.h"

#include "path/memory/blocks.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

// Views the typed pattern and destination as bytes and passes the byte count on as a signed 64-bit
// value; kBlock is 48 for the pixel sizes 3, 6 and 12, each of which divides 48, and 64 for the
// pixel sizes that are powers of two.
template <int kPixel, int kBlock, typename T>
inline void FillRun(const T* pattern, T* d, size_t bytes, int nonTemporal) {
  FillPatternRun<kPixel, kBlock>(reinterpret_cast<const uint8_t*>(pattern),
                                 reinterpret_cast<uint8_t*>(d), int64_t(bytes), nonTemporal);
}

}  // namespace

void owniSet_8u_C1_M7(const uint8_t* pPattern, uint8_t* pDst, size_t bytes, int nonTemporal) {
  FillRun<1, 64>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_8u_C3_M7(const uint8_t* pPattern, uint8_t* pDst, size_t bytes, int nonTemporal) {
  FillRun<3, 48>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_16s_C1_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal) {
  FillRun<2, 64>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_16s_C3_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal) {
  // A 6-byte pixel fits exactly eight times into a 48-byte block.
  FillRun<6, 48>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_16s_C4_M7(const int16_t* pPattern, int16_t* pDst, size_t bytes, int nonTemporal) {
  FillRun<8, 64>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_32f_C3_M7(const float* pPattern, float* pDst, size_t bytes, int nonTemporal) {
  // A 12-byte pixel fits exactly four times into a 48-byte block.
  FillRun<12, 48>(pPattern, pDst, bytes, nonTemporal);
}
void owniSet_32f_C4_M7(const float* pPattern, float* pDst, size_t bytes, int nonTemporal) {
  // The 16-byte pixel fills a 64-byte block exactly four times.
  FillRun<16, 64>(pPattern, pDst, bytes, nonTemporal);
}

}  // namespace torvel::TORVEL_PATH
