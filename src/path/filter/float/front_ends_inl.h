// What the float filter front ends of every layout share: the window start of a band, and the tap
// buffer of a row band (on the stack up to 64 taps, else a block of its own).
#pragma once

#include <cstdint>

#include "path/filter/common/filter_simd_inl.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"

namespace torvel::TORVEL_PATH::filter {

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
