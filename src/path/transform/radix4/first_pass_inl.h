// Butterflies of the first pass of the complex radix-4 transforms (no twiddles), which leave
// their results in blocks (the quad layout of complex floats, the paired layout of complex
// doubles): shared by the radix-4 kernels and by the threaded band's core kernel, which feeds them
// straight from its interleaved rows.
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

// ---- Complex doubles --------------------------------------------------------------------------

// The rotations R1 and R3 of the first pass's 8-point butterflies, on one complex value: one sum
// and one difference, then one product each (C = cos(pi/4) one ulp low, S = -C). Forward
// R1 = ((re + im)*C, (im - re)*C), R3 = ((re - im)*S, (im + re)*S); inverse R1 = ((re - im)*C,
// (im + re)*C), R3 = ((re + im)*S, (im - re)*S). The twiddle passes round the four products
// first instead (RotateR1, RotateR3).
TORVEL_RADIX4_INLINE __m128d DifferenceAndSum(__m128d v) {  // (re - im, im + re)
  return _mm_addsub_pd(v, small_fft::SwapReIm(v));
}
TORVEL_RADIX4_INLINE __m128d SumAndDifference(__m128d v) {  // (re + im, im - re)
  const __m128d swapped = small_fft::SwapReIm(v);
  return small_fft::SwapReIm(_mm_addsub_pd(swapped, v));
}
template <bool kInv>
TORVEL_RADIX4_INLINE __m128d FirstRotateR1(__m128d v) {
  const __m128d c = _mm_set1_pd(Rotation<double>::kC);
  return Mul(kInv ? DifferenceAndSum(v) : SumAndDifference(v), c);
}
template <bool kInv>
TORVEL_RADIX4_INLINE __m128d FirstRotateR3(__m128d v) {
  const __m128d s = _mm_set1_pd(Rotation<double>::kS);
  return Mul(kInv ? SumAndDifference(v) : DifferenceAndSum(v), s);
}

// The first pass's 8-point butterfly on t[r] (exponent r), one complex value per vector.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterfly8(const __m128d* t, __m128d* y) {
  Butterfly8<kInv>(t, y, FirstRotateR1<kInv>, FirstRotateR3<kInv>);
}

// The butterfly of one group of the first pass on its inputs t (exponent order), its results to
// the group's kRadix elements of the work area in the paired layout.
template <bool kInv, int kRadix>
TORVEL_RADIX4_INLINE void FirstGroup(const __m128d* t, double* out) {
  __m128d y[kRadix];
  if constexpr (kRadix == 4)
    Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
  else
    FirstButterfly8<kInv>(t, y);
#pragma GCC unroll 4
  for (int h = 0; h < kRadix / 2; ++h) {
    StoreA(out + 4 * h, _mm_unpacklo_pd(y[2 * h], y[2 * h + 1]));
    StoreA(out + 4 * h + 2, _mm_unpackhi_pd(y[2 * h], y[2 * h + 1]));
  }
}

}  // namespace radix4
}  // namespace torvel::TORVEL_PATH
