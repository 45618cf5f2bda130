// Image add in place, row by row with the vector add kernel; the threaded library spreads the
// rows over its team.
#include "path/image/add.h"

#include "path/path.h"
#include "path/signal/arith.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/team.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiAdd_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst, int srcDstStep,
                            ImageSize roiSize) {
  if (const StatusCode st = CheckImageArgs(roiSize, pSrc, pSrcDst); st != vyxStsNoErr) return st;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pSrcDst);
  const int width = roiSize.width, height = roiSize.height;
  const auto row = [&](int y) {
    ownsAdd_32f_I(reinterpret_cast<const float*>(RowAt(s, y, srcStep)),
                  reinterpret_cast<float*>(RowAt(d, y, srcDstStep)), width);
  };
  // Each row is one thread's, dealt by a static worksharing loop (a thread leaves it without
  // waiting; the join ends the region): every sum is the same single addition whatever the team.
#if TORVEL_THREADED
  RunTeam(ReadThreadCount(), [&](int, int) {
#pragma omp for schedule(static) nowait
    for (int y = 0; y < height; ++y) row(y);
  });
#else
  for (int y = 0; y < height; ++y) row(y);
#endif
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
