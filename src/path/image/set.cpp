// Image fill: one 32-bit pattern into every pixel of a region, by rows or as one run.
#include "path/image/moves_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {

int owniSetNonTemporal(int64_t totalBytes) {
  if (totalBytes <= 524288) return 0;
  int cache = 0;
  if (vyxGetMaxCacheSizeB(&cache) != vyxStsNoErr) return 0;
  return totalBytes >= cache;
}

void owniSet_8u_C4_M7(const uint8_t* pPattern, uint8_t* d, size_t n, int nonTemporal) {
  uint8_t* const end = d + n;
  __m128i v = LoadU(pPattern);
  if (n >= 64) {
    if (const unsigned mis = Mod16(d)) {
      StoreU(d, v);
      const unsigned k = 16 - mis;
      d += k, n -= k;
      // The pattern read from offset k keeps the aligned stores in phase with the run's start.
      v = LoadU(pPattern + k);
    }
    if (nonTemporal) {
      for (; n >= 64; n -= 64, d += 64)
        StoreNT(d, v), StoreNT(d + 16, v), StoreNT(d + 32, v), StoreNT(d + 48, v);
      _mm_sfence();
    } else {
      for (; n >= 64; n -= 64, d += 64)
        StoreA(d, v), StoreA(d + 16, v), StoreA(d + 32, v), StoreA(d + 48, v);
    }
  }
  if (n >= 16) StoreU(d, v), d += 16;
  if (n > 32) StoreU(d, v), d += 16;
  if (n > 48) StoreU(d, v), d += 16;
  // The run's length is a multiple of 4, so every 4-byte slot counted back from its end starts
  // a period of the pattern; the last slot may reach back over bytes already written.
  const uint32_t first = Load32(pPattern);
  for (uint8_t* p = end; p > d;) p -= 4, Store32(p, first);
}

StatusCode vyxiSet_32f_C1R(float value, float* pDst, int dstStep, ImageSize roiSize) {
  if (!pDst) return vyxStsNullPtrErr;
  if (roiSize.width < 1 || roiSize.height < 1) return vyxStsSizeErr;
  // Byte counts in 64 bits: a region of 2 GiB or more is filled whole.
  const int64_t rowBytes = int64_t(roiSize.width) * 4;
  const int64_t total = rowBytes * roiSize.height;
  const int nonTemporal = owniSetNonTemporal(total);
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  alignas(16) uint32_t pattern[8];
  for (uint32_t& p : pattern) p = bits;
  const auto* pat = reinterpret_cast<const uint8_t*>(pattern);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  if (dstStep == rowBytes) {
    owniSet_8u_C4_M7(pat, d, size_t(total), nonTemporal);
  } else {
    for (int y = 0; y < roiSize.height; ++y)
      owniSet_8u_C4_M7(pat, RowAt(d, y, dstStep), size_t(rowBytes), nonTemporal);
  }
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
