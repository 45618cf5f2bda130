// Pieces the split-array kernels share, inline: the first-pass butterflies that turn one group per
// lane into blocks of the split layout, and the sink that writes a pass's blocks to a pair of real
// and imaginary arrays, aligned or not.
#pragma once

#include <cstdint>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/radix4_inl.h"

namespace torvel::TORVEL_PATH {
namespace split {

using radix4::Split;

// Four blocks of the quad layout from four vectors of one value per group each: the 4 x 4
// transposes turn "output m of groups 0..3" into "outputs 0..3 of group q".
TORVEL_RADIX4_INLINE void TransposeBlocks(Split<float>* y) {
  _MM_TRANSPOSE4_PS(y[0].re, y[1].re, y[2].re, y[3].re);
  _MM_TRANSPOSE4_PS(y[0].im, y[1].im, y[2].im, y[3].im);
}

// The R-point butterflies of two groups on split vectors of doubles, t[r] holding input r
// (exponent order) of group A in lane 0 and of group B in lane 1; the outputs go to the paired
// layout, group A's R elements from a on, group B's from b on. The radix-8 rotations round the
// four products before the sums.
template <bool kInv, int kRadix>
TORVEL_RADIX4_INLINE void PairedGroups(Split<double>* t, double* a, double* b) {
  Split<double> y[kRadix];
  if constexpr (kRadix == 4) {
    radix4::Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
  } else {
    const __m128d c = Splat(radix4::Rotation<double>::kC), s = Splat(radix4::Rotation<double>::kS);
    radix4::Butterfly8<kInv>(
        t, y, [c](Split<double> v) { return radix4::RotateR1<kInv>(v, c); },
        [s](Split<double> v) { return radix4::RotateR3<kInv>(v, s); });
  }
#pragma GCC unroll 4
  for (int h = 0; h < kRadix / 2; ++h) {
    const Split<double> u = y[2 * h], v = y[2 * h + 1];
    radix4::BlockSink<double, true>{a}.Put(
        2 * h, {_mm_unpacklo_pd(u.re, v.re), _mm_unpacklo_pd(u.im, v.im)});
    radix4::BlockSink<double, true>{b}.Put(
        2 * h, {_mm_unpackhi_pd(u.re, v.re), _mm_unpackhi_pd(u.im, v.im)});
  }
}

// Elements i .. i + kLanes - 1 to the two arrays: the real parts of a block to re, the imaginary
// parts to im. i is a multiple of the block, so the stores are aligned when both arrays are.
template <typename T, bool kAligned>
struct SplitSink {
  T* re;
  T* im;
  TORVEL_RADIX4_INLINE void Put(int64_t i, Split<T> v) const {
    Store<kAligned>(re + i, v.re);
    Store<kAligned>(im + i, v.im);
  }
};

// f(sink) with the aligned sink when both arrays are 16-byte aligned, else the unaligned one;
// the values written are the same.
template <typename T, typename F>
TORVEL_RADIX4_INLINE void WithSplitSink(T* re, T* im, F&& f) {
  if (IsAligned(re) && IsAligned(im))
    f(SplitSink<T, true>{re, im});
  else
    f(SplitSink<T, false>{re, im});
}

// The same choice for loads from a pair of source arrays.
template <typename T>
TORVEL_RADIX4_INLINE bool BothAligned(const T* re, const T* im) {
  return IsAligned(re) && IsAligned(im);
}

}  // namespace split
}  // namespace torvel::TORVEL_PATH
