// Accumulation schemes shared by the float and the integer dot products (inline helpers of this
// family, included once per file).
#pragma once

#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {

// Four elements at any address widened exactly to two pairs of doubles, and one element alone.
inline void WidenFour(const float* p, __m128d& lo, __m128d& hi) {
  const __m128 v = LoadU(p);
  lo = _mm_cvtps_pd(v);
  hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
inline void WidenFour(const int32_t* p, __m128d& lo, __m128d& hi) {
  const __m128i v = LoadU(p);
  lo = _mm_cvtepi32_pd(v);
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
}
inline void WidenFour(const int16_t* p, __m128d& lo, __m128d& hi) {
  const __m128i v = LoadLow64(p);
  const __m128i words = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  lo = _mm_cvtepi32_pd(words);
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2)));
}
template <typename T>
inline double WidenOne(const T* p) {
  return double(LoadUnaligned(p));
}

// The six-product grouping of the widened dot products: per six elements A += p(next two),
// B += p(next two), A += p(next two); the 0 to 5 products left go to lane 0 of B one by one;
// then T = A + B and the result is lane 0 of T plus lane 1. Each product is one IEEE
// multiplication of two exactly widened values.
template <typename T1, typename T2>
double DotProdSixGrouping(const T1* src1, const T2* src2, int64_t n) {
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  // Two six-element steps per iteration, so that whole registers of each type are loaded.
  for (; n >= 12; n -= 12, src1 += 12, src2 += 12) {
    __m128d x0, x1, x2, x3, x4, x5, y0, y1, y2, y3, y4, y5;
    WidenFour(src1, x0, x1);
    WidenFour(src1 + 4, x2, x3);
    WidenFour(src1 + 8, x4, x5);
    WidenFour(src2, y0, y1);
    WidenFour(src2 + 4, y2, y3);
    WidenFour(src2 + 8, y4, y5);
    a = _mm_add_pd(a, _mm_mul_pd(x0, y0));
    b = _mm_add_pd(b, _mm_mul_pd(x1, y1));
    a = _mm_add_pd(a, _mm_mul_pd(x2, y2));
    a = _mm_add_pd(a, _mm_mul_pd(x3, y3));
    b = _mm_add_pd(b, _mm_mul_pd(x4, y4));
    a = _mm_add_pd(a, _mm_mul_pd(x5, y5));
  }
  if (n >= 6) {
    __m128d x0, x1, y0, y1;
    WidenFour(src1, x0, x1);
    WidenFour(src2, y0, y1);
    const __m128d x2 = _mm_set_pd(WidenOne(src1 + 5), WidenOne(src1 + 4));
    const __m128d y2 = _mm_set_pd(WidenOne(src2 + 5), WidenOne(src2 + 4));
    a = _mm_add_pd(a, _mm_mul_pd(x0, y0));
    b = _mm_add_pd(b, _mm_mul_pd(x1, y1));
    a = _mm_add_pd(a, _mm_mul_pd(x2, y2));
    n -= 6;
    src1 += 6;
    src2 += 6;
  }
  for (; n > 0; --n, ++src1, ++src2)
    b = _mm_add_sd(b, _mm_mul_sd(_mm_set_sd(WidenOne(src1)), _mm_set_sd(WidenOne(src2))));
  const __m128d t = _mm_add_pd(a, b);
  return Lane0(_mm_add_sd(t, HighToLow(t)));
}

// The two-sum scheme of the complex products: first = sum of (a.re * b.re, a.re * b.im) and
// second = sum of (a.im * b.re, a.im * b.im); the product's real part is first.re - second.im,
// its imaginary part second.re + first.im.
inline __m128d TwoSumStep(__m128d acc, double part, __m128d b) {
  return _mm_add_pd(acc, _mm_mul_pd(_mm_set1_pd(part), b));
}
inline double TwoSumReal(__m128d first, __m128d second) { return Lane0(first) - Lane1(second); }
inline double TwoSumImag(__m128d first, __m128d second) { return Lane0(second) + Lane1(first); }

}  // namespace torvel::TORVEL_PATH
