// Image fill: one 32-bit pattern into every pixel of a region, by rows or as one run of the run
// fill kernel (path/memory/fill.cpp).
#include "path/image/set.h"

#include <cstring>

#include "path/memory/fill.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiSet_32f_C1R(float value, float* pDst, int dstStep, ImageSize roiSize) {
  if (const StatusCode st = CheckImageArgs(roiSize, pDst); st != vyxStsNoErr) return st;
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
