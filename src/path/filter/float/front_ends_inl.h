// What the float filter front ends of every layout share: the argument checks scaled to the pixel
// size, the one tap-buffer block of a 2D filter for the whole team, the row bands, and the tap
// buffer of a row band (on the stack up to 64 taps, else a block of its own).
#pragma once

#include <cstdint>

#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH::filter {

// A 2D filter after its checks: one slice of kw * kh four-float tap entries per thread, all in one
// block asked for before the thread decision, then band(src, dst, rows, slice) for every band
// (src and dst at the band's first rows; slice null without a block). A block whose float count
// does not fit the allocator's length is no block. The thread count is read once: the value
// that sizes the block is the one that asks for the team.
template <typename Band>
void RunFilter2D(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi, int kw,
                 int kh, const Band& band) {
  const int threads = ReadThreadCount();
  const int64_t slice = int64_t(kw) * 4 * kh;
  float* block = MallocSlices<float>(threads, slice);
  RunRegion(roi.width, roi.height, threads, [&](int t, int64_t first, int rows) {
    band(ByteOffset(pSrc, first * srcStep), ByteOffset(pDst, first * dstStep), rows,
         block ? block + t * slice : nullptr);
  });
  vyxsFree(block);
}

// A row filter after its checks: band(src, dst, rows) for every band.
template <typename Band>
void RunFilterRow(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                  const Band& band) {
  RunRegion(roi.width, roi.height, ReadThreadCount(), [&](int, int64_t first, int rows) {
    band(ByteOffset(pSrc, first * srcStep), ByteOffset(pDst, first * dstStep), rows);
  });
}

// The window start of a band: the pixel that meets the kernel's last element for its first
// output, at an exact byte offset in pointer width.
inline const float* WindowStart(const float* pSrc, int srcStep, int pixelBytes, int ax, int ay,
                                int kw, int kh) {
  return ByteOffset(
      pSrc, pixelBytes * (int64_t(ax) - kw + 1) - (int64_t(kh) - 1 - ay) * int64_t(srcStep));
}

// A row band of K taps and width pixels: hand(buffer) with a tap buffer of K four-float entries
// when K > 2 and width > 15 (in this frame up to 64 taps, else a block of its own, released as
// soon as the kernel returns), and plain() when there is none or the kernel declined.
template <typename Hand, typename Plain>
void RowBandWithTaps(int K, int width, const Hand& hand, const Plain& plain) {
  if (K > 2 && width > 15) {
    alignas(32) float local[256];
    float* heap = nullptr;
    float* buffer = nullptr;
    if (int64_t(4) * K <= 256) {
      buffer = local;
    } else {
      buffer = heap = MallocElements<float>(int64_t(4) * K);
    }
    if (buffer) {
      const int done = hand(buffer);
      vyxsFree(heap);
      if (done) return;
    }
  }
  plain();
}

}  // namespace torvel::TORVEL_PATH::filter
