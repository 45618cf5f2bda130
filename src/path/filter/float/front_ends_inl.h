// What the float row filters of every layout share: the tap buffer of a row band (on the stack up
// to 64 taps, else a block of its own).
#pragma once

#include <cstdint>

#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"

namespace torvel::TORVEL_PATH::filter {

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
