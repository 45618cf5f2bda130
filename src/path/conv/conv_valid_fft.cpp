// The transform road of the valid convolution: overlap-save tiles, each a zero-padded piece of
// the source convolved circularly with the zero-padded kernel through two-dimensional real
// transforms of power-of-two size, of which the part that does not wrap is the valid result.
// The threaded library deals the tiles out to its team, the single-threaded one walks them in
// order; every result value comes from exactly one tile, so the team size never changes it.
#include <algorithm>

#include "path/conv/conv_valid.h"
#include "path/image/copy.h"
#include "path/image/fft2d.h"
#include "path/image/set.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/signal/fill_copy.h"
#include "path/simd/address.h"
#include "path/simd/team.h"
#include "path/transform/fft_types.h"

namespace torvel::TORVEL_PATH {
namespace {

// The transform order of one side: the smallest n >= 1 with 2^n >= 2 * kernel side, doubled once
// more while below 256 and below the result side (fewer, larger tiles). In 64 bits: a side near
// 2^31 needs an order of 32, which the record then refuses.
int TileOrder(int64_t kernelSide, int64_t resultSide) {
  int order = 1;
  while ((int64_t(1) << order) < 2 * kernelSide) ++order;
  if (order < 8 && (int64_t(1) << order) < resultSide) ++order;
  return order;
}

// What every tile shares: the geometry, the images and the kernel's spectrum.
struct TileJob {
  ConvTiles g;
  const float* pSrc;
  int srcStep;
  ImageSize srcSize;
  float* pDst;
  int dstStep;
  ImageSize dstSize;
  int kw, kh;
  const float* kernelSpectrum;
  const Fft2dRealSpec* spec;
};

// Tile n in `tile` with `work` as the transforms' buffer, each transform's status recorded in
// `status`. The tile's results are written only once both transforms succeeded; true when one
// failed, which leaves them as they were.
bool ProcessTile(const TileJob& j, int64_t n, float* tile, float* work, StepStatus& status) {
  const int64_t x0 = (n % j.g.tx) * j.g.sx, y0 = (n / j.g.tx) * j.g.sy;
  const int step = j.g.nx * 4;
  const auto* src = reinterpret_cast<const uint8_t*>(j.pSrc) + 4 * x0;
  const ImageSize piece = {int(std::min<int64_t>(j.g.nx, j.srcSize.width - x0)),
                           int(std::min<int64_t>(j.g.ny, j.srcSize.height - y0))};
  owniClipRectZeroTail_32f_C1R(reinterpret_cast<const float*>(RowAt(src, y0, j.srcStep)), j.srcStep,
                               piece, tile, {j.g.nx, j.g.ny});
  auto* buffer = reinterpret_cast<uint8_t*>(work);
  if (status.Record(vyxiFFTFwd_RToPack_32f_C1R(tile, step, tile, step, j.spec, buffer)) <
      vyxStsNoErr)
    return true;
  vyxiMulPack_32f_C1IR(j.kernelSpectrum, step, tile, step, {j.g.nx, j.g.ny});
  if (status.Record(vyxiFFTInv_PackToR_32f_C1R(tile, step, tile, step, j.spec, buffer)) <
      vyxStsNoErr)
    return true;
  // Tile values from row kh - 1 and column kw - 1 on did not wrap: the valid result.
  const ImageSize out = {int(std::min<int64_t>(j.g.sx, j.dstSize.width - x0)),
                         int(std::min<int64_t>(j.g.sy, j.dstSize.height - y0))};
  auto* dst = reinterpret_cast<uint8_t*>(j.pDst) + 4 * x0;
  vyxiCopy_32f_C1R(tile + int64_t(j.kh - 1) * j.g.nx + (j.kw - 1), step,
                   reinterpret_cast<float*>(RowAt(dst, y0, j.dstStep)), j.dstStep, out);
  return false;
}

// The kernel zero-padded to a tile and transformed in place.
StatusCode KernelSpectrum(const float* pKernel, int kernelStep, ImageSize kernelSize,
                          const TileJob& j, float* spectrum, float* work) {
  owniClipRectZeroTail_32f_C1R(pKernel, kernelStep, kernelSize, spectrum, {j.g.nx, j.g.ny});
  const int step = j.g.nx * 4;
  return vyxiFFTFwd_RToPack_32f_C1R(spectrum, step, spectrum, step, j.spec,
                                    reinterpret_cast<uint8_t*>(work));
}

#if TORVEL_THREADED
// One region: the master allocates the block for the team it got and transforms the kernel; after
// the barrier thread t takes tiles t, t + T, ... with its own tile and buffer, recording the
// smaller of its slot and each transform's status, and running on past a tile that failed. A
// kernel transform that failed stops every thread before its first tile, as the serial walk
// stops, so that nothing is written. The block: the kernel spectrum (A floats), 4T + 16 status
// slots (slot 0 the kernel's transform, slot 1 + t thread t's), then per thread a tile (A)
// followed by its buffer (B). Returns the minimum of 0 and the slots, or -9.
StatusCode RunTiles(TileJob& j, const float* pKernel, int kernelStep, ImageSize kernelSize,
                    int64_t a, int64_t b, int threads) {
  float* block = nullptr;
  int team = 1;
  int64_t tiles = 0;
  RunTeam(
      threads,
      [&](int got) {
        team = got;
        const int64_t slots = 4 * int64_t(team) + 16;
        block = MallocElements<float>(a + slots + team * (a + b));
        if (block) {
          auto* status = reinterpret_cast<int32_t*>(block + a);
          j.kernelSpectrum = block;
          status[0] = KernelSpectrum(pKernel, kernelStep, kernelSize, j, block, block + a + slots);
          tiles = int64_t(j.g.tx) * j.g.ty;
        }
      },
      [&](int t, int) {
        if (!block) return;
        const int64_t slots = 4 * int64_t(team) + 16;
        auto* status = reinterpret_cast<int32_t*>(block + a);
        float* tile = block + a + slots + t * (a + b);
        int32_t mine = vyxStsNoErr;
        StepStatus steps{&mine};
        if (status[0] >= vyxStsNoErr)
          for (int64_t n = t; n < tiles; n += team) ProcessTile(j, n, tile, tile + a, steps);
        status[1 + t] = mine;
      });
  if (!block) return vyxStsMemAllocErr;
  const StatusCode st = LeastStatus(reinterpret_cast<const int32_t*>(block + a), 1 + team);
  vyxsFree(block);
  return st;
}
#else
// The tiles in order in one tile section: block = kernel spectrum, tile, buffer. The first
// negative transform status stops the walk before its tile is written; otherwise the last
// inverse's status is kept.
StatusCode RunTiles(TileJob& j, const float* pKernel, int kernelStep, ImageSize kernelSize,
                    int64_t a, int64_t b) {
  float* block = MallocElements<float>(2 * a + b);
  if (!block) return vyxStsMemAllocErr;
  j.kernelSpectrum = block;
  float* tile = block + a;
  float* work = tile + a;
  StatusCode st = KernelSpectrum(pKernel, kernelStep, kernelSize, j, block, work);
  if (st >= vyxStsNoErr) {
    const int64_t tiles = int64_t(j.g.tx) * j.g.ty;
    StepStatus steps;
    for (int64_t n = 0; n < tiles; ++n)
      if (ProcessTile(j, n, tile, work, steps)) break;
    st = steps.last;
  }
  vyxsFree(block);
  return st;
}
#endif

}  // namespace

ConvTiles owniConvTileGeometry(ImageSize kernelSize, ImageSize dstSize) {
  ConvTiles g = {};
  g.orderX = TileOrder(kernelSize.width, dstSize.width);
  g.orderY = TileOrder(kernelSize.height, dstSize.height);
  if (g.orderX > 30 || g.orderY > 30) return g;
  g.nx = 1 << g.orderX;
  g.ny = 1 << g.orderY;
  g.sx = g.nx - kernelSize.width + 1;
  g.sy = g.ny - kernelSize.height + 1;
  g.tx = int((int64_t(dstSize.width) + g.sx - 1) / g.sx);
  g.ty = int((int64_t(dstSize.height) + g.sy - 1) / g.sy);
  return g;
}

void owniClipRectZeroTail_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize, float* pDst,
                                  ImageSize dstSize) {
  const int w = srcSize.width, h = srcSize.height, nw = dstSize.width, nh = dstSize.height;
  vyxiCopy_32f_C1R(pSrc, srcStep, pDst, nw * 4, srcSize);
  if (nw > w) vyxiSet_32f_C1R(0.0f, pDst + w, nw * 4, {nw - w, h});
  if (h < nh) vyxsZero_32f(pDst + int64_t(h) * nw, int(int64_t(nw) * (nh - h)));
}

StatusCode owniFftValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                const float* pKernel, int kernelStep, ImageSize kernelSize,
                                float* pDst, int dstStep) {
  const ImageSize dstSize = {srcSize.width - kernelSize.width + 1,
                             srcSize.height - kernelSize.height + 1};
  TileJob j = {};
  j.g = owniConvTileGeometry(kernelSize, dstSize);
  if (j.g.orderX > 30 || j.g.orderY > 30) return vyxStsFftOrderErr;
  Fft2dRealSpec* spec = nullptr;
  StatusCode st = vyxiFFTInitAlloc_R_32f(&spec, j.g.orderX, j.g.orderY, FftNormInv, 0);
  if (st != vyxStsNoErr) return st;
  int bytes = 0;
  st = vyxiFFTGetBufSize_R_32f(spec, &bytes);
  if (st != vyxStsNoErr) {
    vyxiFFTFree_R_32f(spec);
    return st;
  }
  j.pSrc = pSrc;
  j.srcStep = srcStep;
  j.srcSize = srcSize;
  j.pDst = pDst;
  j.dstStep = dstStep;
  j.dstSize = dstSize;
  j.kw = kernelSize.width;
  j.kh = kernelSize.height;
  j.spec = spec;
  const int64_t a = int64_t(j.g.nx) * j.g.ny;
  const int64_t b = ((int64_t(bytes) + 15) & ~int64_t(15)) / 4;
#if TORVEL_THREADED
  // Result rows that overlap one another (a step below the row's bytes) are written by one
  // thread, so that the result does not depend on which tile lands last.
  const bool rowsOverlap = int64_t(dstStep) < int64_t(dstSize.width) * 4;
  st = RunTiles(j, pKernel, kernelStep, kernelSize, a, b, rowsOverlap ? 1 : ReadThreadCount());
#else
  st = RunTiles(j, pKernel, kernelStep, kernelSize, a, b);
#endif
  vyxiFFTFree_R_32f(spec);
  return st;
}

}  // namespace torvel::TORVEL_PATH
