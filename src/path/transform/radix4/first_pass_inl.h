// Butterflies of the first pass of the complex float radix-4 transforms (no twiddles), which leave
// their results in blocks of four: shared by the radix-4 kernels and by the threaded band's core
// kernel, which feeds them straight from its interleaved rows. (The complex double first pass's
// butterflies are in radix4_inl.h.)
#pragma once

#include "path/path.h"
#include "path/simd/load_store.h"
#include "path/transform/kernels/small_fft_inl.h"
#include "path/transform/radix4/radix4_inl.h"

namespace torvel::TORVEL_PATH {
namespace radix4 {

// ---- Complex floats ---------------------------------------------------------------------------

// The 4-point butterflies of two groups at once: x[r] holds the input of exponent r of group A
// in its low half and of group B in its high half. One 4 x 4 transpose turns the four output
// pairs into the blocks of A and B.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterflies(__m128 x0, __m128 x1, __m128 x2, __m128 x3,
                                           Split<float>& a, Split<float>& b) {
  __m128 y[4];
  Butterfly4<kInv>(x0, x1, x2, x3, y);
  _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
  a = {y[0], y[1]};
  b = {y[2], y[3]};
}

TORVEL_RADIX4_INLINE void PutBlock(float* work, int64_t at, Split<float> v) {
  BlockSink<float, true>{work}.Put(at, v);
}

}  // namespace radix4
}  // namespace torvel::TORVEL_PATH
