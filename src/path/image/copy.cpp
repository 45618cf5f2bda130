// Image copy: the front end, which hands the region to the SSE3 run kernel row by row or to the
// SSSE3/SSE4.1 region kernel (both in path/memory/copy.cpp).
#include "path/image/copy.h"

#include "path/memory/copy.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"

namespace torvel::TORVEL_PATH {
namespace {

constexpr int64_t kNonTemporalTotal = 1048576;  // run kernel: stream above 1 MiB

}  // namespace

StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize) {
  if (const StatusCode st = CheckImageArgs(roiSize, pSrc, pDst); st != vyxStsNoErr) return st;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  // Byte counts in 64 bits: a region of 2 GiB or more is copied whole.
  const int64_t rowBytes = int64_t(roiSize.width) * 4;
  if constexpr (kPathLevel >= 2) {
    owniCopy8uas(s, srcStep, d, dstStep, rowBytes, roiSize.height);
  } else {
    const int64_t total = rowBytes * roiSize.height;
    const int nonTemporal = total > kNonTemporalTotal;
    if (srcStep == rowBytes && dstStep == rowBytes) {
      owniCopy_8u_C1_M7(s, d, size_t(total), nonTemporal);
    } else {
      for (int y = 0; y < roiSize.height; ++y)
        owniCopy_8u_C1_M7(RowAt(s, y, srcStep), RowAt(d, y, dstStep), size_t(rowBytes),
                          nonTemporal);
    }
  }
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
