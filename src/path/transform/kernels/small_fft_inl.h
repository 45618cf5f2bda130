// Building blocks of the straight-line transforms of 1 to 32 points: the rounded constants, the
// twiddles folded out of them, and the vector butterflies on complex float pairs (two complex
// values per vector) and complex doubles (one per vector), written in the vocabulary's
// float/double arithmetic (simd/lanes.h) so that one butterfly serves both. Included once per
// path file.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>

#include "path/complex.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

// The kernels are single straight blocks: every helper is inlined and every loop over a fixed
// count below is unrolled completely.
#define TORVEL_SMALL_FFT_INLINE inline __attribute__((always_inline))

namespace torvel::TORVEL_PATH {
namespace small_fft {

// The rounded constants, by bit pattern. Each is the exact value rounded to nearest, except the
// double sin(pi/16), which sits one unit in the last place below it (0x...A60B would be nearest):
// the transforms of these lengths have always been computed with it, and results are kept bit
// for bit.
template <typename T>
struct Constants;
template <>
struct Constants<float> {
  static constexpr float kC = std::bit_cast<float>(0x3F3504F3u);  // cos(pi/4) = sqrt(1/2)
  static constexpr float kSqrt2 = std::bit_cast<float>(0x3FB504F3u);
  static constexpr float kCos8 = std::bit_cast<float>(0x3F6C835Eu);    // cos(pi/8)
  static constexpr float kSin8 = std::bit_cast<float>(0x3EC3EF15u);    // sin(pi/8)
  static constexpr float kCos16 = std::bit_cast<float>(0x3F7B14BEu);   // cos(pi/16)
  static constexpr float kSin16 = std::bit_cast<float>(0x3E47C5C2u);   // sin(pi/16)
  static constexpr float kCos316 = std::bit_cast<float>(0x3F54DB31u);  // cos(3*pi/16)
  static constexpr float kSin316 = std::bit_cast<float>(0x3F0E39DAu);  // sin(3*pi/16)
};
template <>
struct Constants<double> {
  static constexpr double kC = std::bit_cast<double>(0x3FE6A09E667F3BCDull);
  static constexpr double kSqrt2 = std::bit_cast<double>(0x3FF6A09E667F3BCDull);
  static constexpr double kCos8 = std::bit_cast<double>(0x3FED906BCF328D46ull);
  static constexpr double kSin8 = std::bit_cast<double>(0x3FD87DE2A6AEA963ull);
  static constexpr double kCos16 = std::bit_cast<double>(0x3FEF6297CFF75CB0ull);
  static constexpr double kSin16 = std::bit_cast<double>(0x3FC8F8B83C69A60Aull);  // one ulp low
  static constexpr double kCos316 = std::bit_cast<double>(0x3FEA9B66290EA1A3ull);
  static constexpr double kSin316 = std::bit_cast<double>(0x3FE1C73B39AE68C8ull);
};

// cos(m*pi/16) for any m, by symmetry from the constants above: no twiddle of these lengths is
// computed at run time, and cos(7*pi/16) is the same (one-ulp-low in double) value as
// sin(pi/16).
template <typename T>
constexpr T CosPi16(int m) {
  using K = Constants<T>;
  constexpr T kFirstQuadrant[9] = {T(1),       K::kCos16, K::kCos8,  K::kCos316, K::kC,
                                   K::kSin316, K::kSin8,  K::kSin16, T(0)};
  m &= 31;
  if (m > 16) m = 32 - m;
  return m <= 8 ? kFirstQuadrant[m] : -kFirstQuadrant[16 - m];
}
template <typename T>
constexpr T SinPi16(int m) {
  return CosPi16<T>(8 - m);
}

// The generic product's constants for W_n^m = exp(-2*pi*i*m/n) (forward) or its conjugate
// (inverse): c = cos(2*pi*m/n), s = -sin(2*pi*m/n) or +sin.
template <typename T, bool kInv>
constexpr T TwiddleCos(int n, int m) {
  return CosPi16<T>(m * (32 / n));
}
template <typename T, bool kInv>
constexpr T TwiddleSin(int n, int m) {
  const T s = SinPi16<T>(m * (32 / n));
  return kInv ? s : -s;
}

// Real and imaginary parts of every complex value exchanged.
TORVEL_SMALL_FFT_INLINE __m128 SwapReIm(__m128 x) {
  return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
}
TORVEL_SMALL_FFT_INLINE __m128d SwapReIm(__m128d x) { return _mm_shuffle_pd(x, x, 1); }

// Sign bits of the real (even) or imaginary (odd) lanes.
TORVEL_SMALL_FFT_INLINE __m128 SignMask(__m128, bool imaginary) {
  return imaginary ? _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN))
                   : _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));
}
TORVEL_SMALL_FFT_INLINE __m128d SignMask(__m128d, bool imaginary) {
  return imaginary ? _mm_castsi128_pd(_mm_set_epi64x(INT64_MIN, 0))
                   : _mm_castsi128_pd(_mm_set_epi64x(0, INT64_MIN));
}
// J*x with J = -i in the forward transforms ((re, im) -> (im, -re)) and +i in the inverse ones
// ((re, im) -> (-im, re)): an exchange and a sign change, exact.
template <bool kInv, typename V>
TORVEL_SMALL_FFT_INLINE V MulJ(V x) {
  return Xor(SwapReIm(x), SignMask(x, !kInv));
}

// J applied to the upper complex value of a pair of floats only: -i gives (im, -re), +i gives
// (-im, re).
template <bool kInv>
TORVEL_SMALL_FFT_INLINE __m128 MulJUpper(__m128 x) {
  const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 1, 0));
  const __m128i sign =
      kInv ? _mm_setr_epi32(0, 0, INT32_MIN, 0) : _mm_setr_epi32(0, 0, 0, INT32_MIN);
  return _mm_xor_ps(swapped, _mm_castsi128_ps(sign));
}

// The generic product by w = c + i*s, with c and s repeated over each complex value's two lanes:
// re = x.re*c - x.im*s, im = x.im*c + x.re*s (four products, then the alternating
// subtraction and addition).
TORVEL_SMALL_FFT_INLINE __m128 MulTwiddle(__m128 x, __m128 c, __m128 s) {
  return _mm_addsub_ps(_mm_mul_ps(x, c), _mm_mul_ps(SwapReIm(x), s));
}
TORVEL_SMALL_FFT_INLINE __m128d MulTwiddle(__m128d x, __m128d c, __m128d s) {
  return _mm_addsub_pd(_mm_mul_pd(x, c), _mm_mul_pd(SwapReIm(x), s));
}

// B4(a0, a1, a2, a3): s = a0 + a2, d = a0 - a2, t = a1 + a3, e = J*(a1 - a3); then s + t, d + e,
// s - t, d - e. With kScaled, s, t, d and e are multiplied by the scale before the last level.
template <bool kInv, bool kScaled = false, typename V>
TORVEL_SMALL_FFT_INLINE void B4(V a0, V a1, V a2, V a3, V* y, V scale = V{}) {
  V s = Add(a0, a2), d = Sub(a0, a2), t = Add(a1, a3), e = MulJ<kInv>(Sub(a1, a3));
  if constexpr (kScaled) {
    s = Mul(s, scale);
    t = Mul(t, scale);
    d = Mul(d, scale);
    e = Mul(e, scale);
  }
  y[0] = Add(s, t);
  y[1] = Add(d, e);
  y[2] = Sub(s, t);
  y[3] = Sub(d, e);
}

// Form B of an 8-point transform of t[0..7] into y[0..7]: radix 2 first, then B4 on the sums
// and the odd outputs from C*d1 and C*d3 (c holds C in every lane).
template <bool kInv, typename V>
TORVEL_SMALL_FFT_INLINE void FormB(const V* t, V* y, V c) {
  V s[4], d[4];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    s[r] = Add(t[r], t[r + 4]);
    d[r] = Sub(t[r], t[r + 4]);
  }
  const V s02 = Add(s[0], s[2]), s13 = Add(s[1], s[3]);
  const V e02 = Sub(s[0], s[2]), j13 = MulJ<kInv>(Sub(s[1], s[3]));
  y[0] = Add(s02, s13);
  y[4] = Sub(s02, s13);
  y[2] = Add(e02, j13);
  y[6] = Sub(e02, j13);
  const V a = Mul(c, d[1]), b = Mul(c, d[3]);
  const V u = Sub(a, b), v = Add(a, b);
  const V m0 = Add(d[0], u), m1 = Sub(d[0], u);
  const V q0 = MulJ<kInv>(Add(v, d[2])), q1 = MulJ<kInv>(Sub(v, d[2]));
  y[1] = Add(m0, q0);
  y[7] = Sub(m0, q0);
  y[3] = Add(m1, q1);
  y[5] = Sub(m1, q1);
}

}  // namespace small_fft
}  // namespace torvel::TORVEL_PATH

// Name<kInv, kScaled>(src, dst, scale) running body<kInv, kScaled, kAligned> with aligned vector
// access when both arrays allow it; both ways compute the same values.
#define TORVEL_SMALL_FFT_ALIGNED_RUN(Name, body, E, R)               \
  template <bool kInv, bool kScaled>                                 \
  TORVEL_SMALL_FFT_INLINE void Name(const E* src, E* dst, R scale) { \
    if (::torvel::TORVEL_PATH::IsAligned(src, dst))                  \
      body<kInv, kScaled, true>(src, dst, scale);                    \
    else                                                             \
      body<kInv, kScaled, false>(src, dst, scale);                   \
  }

// The direction-free complex kernels of 1 and 2 points from Fft1<kScaled> and Fft2<kScaled>.
#define TORVEL_SMALL_CFFT_SHORT_KERNELS(E, R, suffix)                                             \
  void vyxs_cFFT_1_##suffix(const E* src, E* dst) { Fft1<false>(src, dst, R(1)); }                \
  void vyxs_cFFT_1_scale_##suffix(const E* src, E* dst, R scale) { Fft1<true>(src, dst, scale); } \
  void vyxs_cFFT_2_##suffix(const E* src, E* dst) { Fft2<false>(src, dst, R(1)); }                \
  void vyxs_cFFT_2_scale_##suffix(const E* src, E* dst, R scale) { Fft2<true>(src, dst, scale); }

// The forward and inverse, plain and scaled complex kernels of N points from body<kInv, kScaled>.
#define TORVEL_SMALL_CFFT_KERNELS(N, body, E, R, suffix)                                         \
  void vyxs_cFFTfwd_##N##_##suffix(const E* src, E* dst) { body<false, false>(src, dst, R(1)); } \
  void vyxs_cFFTfwd_##N##_scale_##suffix(const E* src, E* dst, R scale) {                        \
    body<false, true>(src, dst, scale);                                                          \
  }                                                                                              \
  void vyxs_cFFTinv_##N##_##suffix(const E* src, E* dst) { body<true, false>(src, dst, R(1)); }  \
  void vyxs_cFFTinv_##N##_scale_##suffix(const E* src, E* dst, R scale) {                        \
    body<true, true>(src, dst, scale);                                                           \
  }

// The four per-order tables of one kind (c complex, r real) and element type: slots 0 and 1 hold
// the direction-free 1- and 2-point kernels, slots 2 to 5 the 4- to 32-point kernels.
#define TORVEL_SMALL_FFT_TABLES(kind, suffix)                                           \
  extern constexpr SmallFft_##suffix tbl_##kind##FFTfwd_small_##suffix[] = {            \
      vyxs_##kind##FFT_1_##suffix,     vyxs_##kind##FFT_2_##suffix,                     \
      vyxs_##kind##FFTfwd_4_##suffix,  vyxs_##kind##FFTfwd_8_##suffix,                  \
      vyxs_##kind##FFTfwd_16_##suffix, vyxs_##kind##FFTfwd_32_##suffix};                \
  extern constexpr SmallFftScale_##suffix tbl_##kind##FFTfwd_small_scale_##suffix[] = { \
      vyxs_##kind##FFT_1_scale_##suffix,     vyxs_##kind##FFT_2_scale_##suffix,         \
      vyxs_##kind##FFTfwd_4_scale_##suffix,  vyxs_##kind##FFTfwd_8_scale_##suffix,      \
      vyxs_##kind##FFTfwd_16_scale_##suffix, vyxs_##kind##FFTfwd_32_scale_##suffix};    \
  extern constexpr SmallFft_##suffix tbl_##kind##FFTinv_small_##suffix[] = {            \
      vyxs_##kind##FFT_1_##suffix,     vyxs_##kind##FFT_2_##suffix,                     \
      vyxs_##kind##FFTinv_4_##suffix,  vyxs_##kind##FFTinv_8_##suffix,                  \
      vyxs_##kind##FFTinv_16_##suffix, vyxs_##kind##FFTinv_32_##suffix};                \
  extern constexpr SmallFftScale_##suffix tbl_##kind##FFTinv_small_scale_##suffix[] = { \
      vyxs_##kind##FFT_1_scale_##suffix,     vyxs_##kind##FFT_2_scale_##suffix,         \
      vyxs_##kind##FFTinv_4_scale_##suffix,  vyxs_##kind##FFTinv_8_scale_##suffix,      \
      vyxs_##kind##FFTinv_16_scale_##suffix, vyxs_##kind##FFTinv_32_scale_##suffix};    \
  static_assert(std::size(tbl_##kind##FFTfwd_small_##suffix) == kSmallFftSlots);        \
  static_assert(std::size(tbl_##kind##FFTfwd_small_scale_##suffix) == kSmallFftSlots);  \
  static_assert(std::size(tbl_##kind##FFTinv_small_##suffix) == kSmallFftSlots);        \
  static_assert(std::size(tbl_##kind##FFTinv_small_scale_##suffix) == kSmallFftSlots);
