// Squares of float and complex float vectors, and the exported in-place square of doubles
// (one implementation for every path).
#include "path/signal/sqr.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/elementwise.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// (a, b)^2 = (a*a - b*b, a*b + a*b): each product rounded, then the difference, and the
// rounded product doubled.
template <typename C>
inline void SquareScalar(const C* px, C* out) {
  const C x = LoadUnaligned(px);
  const auto aa = x.re * x.re, bb = x.im * x.im, ab = x.re * x.im;
  StoreUnaligned(out, C{aa - bb, ab + ab});
}

// Two vectors of interleaved elements are split into their real and imaginary parts, squared
// lane by lane and interleaved again.
inline void SquareVectors(__m128d& x0, __m128d& x1) {
  const __m128d a = _mm_unpacklo_pd(x0, x1), b = _mm_unpackhi_pd(x0, x1);
  const __m128d re = _mm_sub_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b));
  const __m128d ab = _mm_mul_pd(a, b);
  const __m128d im = _mm_add_pd(ab, ab);
  x0 = _mm_unpacklo_pd(re, im);
  x1 = _mm_unpackhi_pd(re, im);
}
inline void SquareVectors(__m128& x0, __m128& x1) {
  const __m128 a = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 b = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128 re = _mm_sub_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
  const __m128 ab = _mm_mul_ps(a, b);
  const __m128 im = _mm_add_ps(ab, ab);
  x0 = _mm_unpacklo_ps(re, im);
  x1 = _mm_unpackhi_ps(re, im);
}

template <bool kAligned, typename C>
int64_t SquareBlocks(const C* src, C* dst, int64_t n) {
  constexpr int64_t kPer = kLanes<C>;
  int64_t k = 0;
  for (; k + 2 * kPer <= n; k += 2 * kPer) {
    auto x0 = Load<kAligned>(src + k);
    auto x1 = Load<kAligned>(src + k + kPer);
    SquareVectors(x0, x1);
    Store<kAligned>(dst + k, x0);
    Store<kAligned>(dst + k + kPer, x1);
  }
  return k;
}

template <typename C>
void SquareComplex(const C* src, C* dst, int len) {
  const int64_t n = len;
  int64_t k = 0;
  // A complex float destination 8 bytes off a 16-byte boundary takes one element first.
  constexpr bool kTwoPerVector = kLanes<C> == 2;
  if (kTwoPerVector && n > 0 && !IsAligned(dst) && IsAligned<8>(dst)) {
    SquareScalar(src, dst);
    k = 1;
  }
  k += IsAligned(src + k, dst + k) ? SquareBlocks<true>(src + k, dst + k, n - k)
                                   : SquareBlocks<false>(src + k, dst + k, n - k);
  for (; k < n; ++k) SquareScalar(src + k, dst + k);
}

}  // namespace

// One load per vector, multiplied by itself (a binary map over the source twice would load every
// vector twice: nothing tells the compiler the two operands are one).
void ownvyxsSqr_64f(const double* pSrc, double* pDst, int len) {
  MapVectors(pSrc, pDst, len, [](auto x) { return MulOp::Do(x, x); });
}
void ownvyxsSqr_32f(const float* pSrc, float* pDst, int len) {
  MapVectors(pSrc, pDst, len, [](auto x) { return MulOp::Do(x, x); });
}
void ownvyxsSqr_64fc(const complex64f* pSrc, complex64f* pDst, int len) {
  SquareComplex(pSrc, pDst, len);
}
void ownvyxsSqr_32fc(const complex32f* pSrc, complex32f* pDst, int len) {
  SquareComplex(pSrc, pDst, len);
}

// No status besides the checks: overflow gives +Inf, NaN stays NaN, -0 gives +0.
StatusCode vyxsSqr_64f_I(double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  ownvyxsSqr_64f(pSrcDst, pSrcDst, len);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
