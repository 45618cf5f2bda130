// The route of a float row band, for every layout: the hand-written row kernel with a tap buffer
// of its own, else the plain loop.
#pragma once

#include <cstdint>

#include "path/filter/common/taps_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH::filter {

// A row band of K taps and width pixels: hand(buffer) with a tap buffer of K four-float entries
// (WithTapBuffer) when K > 2 and width > 15, and plain() when there is none or the kernel
// declined.
template <typename Hand, typename Plain>
void RowBandWithTaps(int K, int width, const Hand& hand, const Plain& plain) {
  if (K > 2 && width > 15 && WithTapBuffer(4 * int64_t(K), hand)) return;
  plain();
}

}  // namespace torvel::TORVEL_PATH::filter
