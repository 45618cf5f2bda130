// Dot products of float vectors, real and complex, in single and double precision.
#include "path/signal/dotprod.h"

#include "path/path.h"
#include "path/signal/dotprod_schemes.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

inline __m128d MulPairs(const double* f, const double* s) { return _mm_mul_pd(LoadU(f), LoadU(s)); }
inline __m128d MulLow(const double* f, const double* s) {
  return _mm_set_sd(LoadUnaligned(f) * LoadUnaligned(s));
}

// The head of the double dot product: the vector read as S is the one whose pairs can be loaded
// aligned (src2, unless only src1 is aligned to its element size); single products go to lane 0 of
// A, through addLow(f, s), until S reaches its 16-byte boundary, which takes every element when S
// is not aligned to its element size. Returns how many elements the head took; f and s are advanced
// past them.
template <typename T, typename AddLow>
int64_t DotProdHead(const T*& f, const T*& s, int64_t n, AddLow addLow) {
  if (!IsAligned<sizeof(T)>(s) && IsAligned<sizeof(T)>(f)) {
    const T* t = f;
    f = s;
    s = t;
  }
  int64_t k = 0;
  for (; !IsAligned(s) && k < n; ++k, ++f, ++s) addLow(f, s);
  return k;
}

}  // namespace

// Eight partial sums when both vectors can be read in aligned pairs, six when only S can
// (after the head); T = (A + B) + (C + D), then lane 0 plus lane 1.
void DotProd_64f(const double* src1, const double* src2, int len, double* pDp) {
  const double* f = src1;
  const double* s = src2;
  int64_t n = len;
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd(), c = _mm_setzero_pd(), d = _mm_setzero_pd();
  bool formX = true;
  if (!IsAligned(src1, src2)) {
    n -= DotProdHead(f, s, n,
                     [&](const double* x, const double* y) { a = _mm_add_sd(a, MulLow(x, y)); });
    formX = IsAligned(f);
  }
  if (formX) {
    for (; n >= 8; n -= 8, f += 8, s += 8) {
      a = _mm_add_pd(a, MulPairs(f, s));
      b = _mm_add_pd(b, MulPairs(f + 2, s + 2));
      c = _mm_add_pd(c, MulPairs(f + 4, s + 4));
      d = _mm_add_pd(d, MulPairs(f + 6, s + 6));
    }
    for (; n >= 2; n -= 2, f += 2, s += 2) a = _mm_add_pd(a, MulPairs(f, s));
    if (n == 1) a = _mm_add_sd(a, MulLow(f, s));
  } else {
    for (; n >= 6; n -= 6, f += 6, s += 6) {
      a = _mm_add_pd(a, MulPairs(f, s));
      b = _mm_add_pd(b, MulPairs(f + 2, s + 2));
      c = _mm_add_pd(c, MulPairs(f + 4, s + 4));
    }
    for (; n > 0; --n, ++f, ++s) a = _mm_add_sd(a, MulLow(f, s));
  }
  const __m128d t = _mm_add_pd(_mm_add_pd(a, b), _mm_add_pd(c, d));
  *pDp = Lane0(_mm_add_sd(t, HighToLow(t)));
}

// The six-product grouping, whatever the alignment.
void ownsDotProd_32f64f_M7(const float* src1, const float* src2, int len, double* pDp) {
  *pDp = DotProdSixGrouping(src1, src2, len);
}

StatusCode vyxsDotProd_64f(const double* src1, const double* src2, int len, double* pDp) {
  if (const StatusCode st = CheckVectorArgs(len, src1, src2, pDp); st != vyxStsNoErr) return st;
  DotProd_64f(src1, src2, len, pDp);
  return vyxStsNoErr;
}

StatusCode vyxsDotProd_32f64f(const float* src1, const float* src2, int len, double* pDp) {
  if (const StatusCode st = CheckVectorArgs(len, src1, src2, pDp); st != vyxStsNoErr) return st;
  ownsDotProd_32f64f_M7(src1, src2, len, pDp);
  return vyxStsNoErr;
}

// Single precision. Up to 15 elements: pairs of products into two lanes, then lane 1 (plus a
// last odd product) plus lane 0. Longer: the head of the double dot product into lane 0 of A,
// sixteen partial sums over blocks of 16, pairs into lanes 0 and 1 of A and a last product into
// lane 0; then (A + B) + (C + D), (lane 0 + lane 2, lane 1 + lane 3), and the second plus the
// first.
void DotProd_32f(const float* src1, const float* src2, int len, float* pDp) {
  int64_t n = len;
  if (n <= 15) {
    __m128 acc = _mm_setzero_ps();
    for (; n >= 2; n -= 2, src1 += 2, src2 += 2)
      acc = _mm_add_ps(acc, _mm_mul_ps(LoadTwo(src1), LoadTwo(src2)));
    float high = Lane1(acc);
    if (n == 1) high += LoadUnaligned(src1) * LoadUnaligned(src2);
    *pDp = high + Lane0(acc);
    return;
  }
  const float* f = src1;
  const float* s = src2;
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
  n -= DotProdHead(f, s, n, [&](const float* x, const float* y) {
    a = _mm_add_ss(a, _mm_set_ss(LoadUnaligned(x) * LoadUnaligned(y)));
  });
  for (; n >= 16; n -= 16, f += 16, s += 16) {
    a = _mm_add_ps(a, _mm_mul_ps(LoadU(f), LoadU(s)));
    b = _mm_add_ps(b, _mm_mul_ps(LoadU(f + 4), LoadU(s + 4)));
    c = _mm_add_ps(c, _mm_mul_ps(LoadU(f + 8), LoadU(s + 8)));
    d = _mm_add_ps(d, _mm_mul_ps(LoadU(f + 12), LoadU(s + 12)));
  }
  for (; n >= 2; n -= 2, f += 2, s += 2) a = _mm_add_ps(a, _mm_mul_ps(LoadTwo(f), LoadTwo(s)));
  if (n == 1) a = _mm_add_ss(a, _mm_set_ss(LoadUnaligned(f) * LoadUnaligned(s)));
  a = _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));
  a = _mm_add_ps(a, _mm_movehl_ps(a, a));
  *pDp = Lane1(a) + Lane0(a);
}

// Each real element times both parts of its complex partner, in single precision: per six
// elements three four-lane products, the first and third into A, the second into B; two left
// over go to A, a last one to the low half of B. The halves of A + B hold the two elements'
// sums of a step, added at the end.
void DotProd_32f32fc(const float* src1, const complex32f* src2, int len, complex32f* pDp) {
  const float* c = reinterpret_cast<const float*>(src2);
  int64_t n = len;
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
  for (; n >= 6; n -= 6, src1 += 6, c += 12) {
    const __m128 r = LoadU(src1), r45 = LoadTwo(src1 + 4);
    a = _mm_add_ps(a, _mm_mul_ps(LoadU(c), _mm_unpacklo_ps(r, r)));
    b = _mm_add_ps(b, _mm_mul_ps(LoadU(c + 4), _mm_unpackhi_ps(r, r)));
    a = _mm_add_ps(a, _mm_mul_ps(LoadU(c + 8), _mm_unpacklo_ps(r45, r45)));
  }
  for (; n >= 2; n -= 2, src1 += 2, c += 4) {
    const __m128 r = LoadTwo(src1);
    a = _mm_add_ps(a, _mm_mul_ps(LoadU(c), _mm_unpacklo_ps(r, r)));
  }
  if (n == 1) b = _mm_add_ps(b, _mm_mul_ps(LoadTwo(c), _mm_set1_ps(LoadUnaligned(src1))));
  a = _mm_add_ps(a, b);
  a = _mm_add_ps(a, _mm_movehl_ps(a, a));
  pDp->re = Lane0(a);
  pDp->im = Lane1(a);
}

// The two-sum scheme in single precision, two complex elements per register: first collects
// a.re * (b.re, b.im), second a.im * (b.re, b.im); the halves are added before the parts combine.
void DotProd_32fc(const complex32f* src1, const complex32f* src2, int len, complex32f* pDp) {
  const float* x = reinterpret_cast<const float*>(src1);
  const float* y = reinterpret_cast<const float*>(src2);
  int64_t n = len;
  __m128 first = _mm_setzero_ps(), second = _mm_setzero_ps();
  for (; n >= 2; n -= 2, x += 4, y += 4) {
    const __m128 a = LoadU(x), b = LoadU(y);
    first = _mm_add_ps(first, _mm_mul_ps(_mm_moveldup_ps(a), b));
    second = _mm_add_ps(second, _mm_mul_ps(_mm_movehdup_ps(a), b));
  }
  if (n == 1) {
    const __m128 a = LoadTwo(x), b = LoadTwo(y);
    first = _mm_add_ps(first, _mm_mul_ps(_mm_moveldup_ps(a), b));
    second = _mm_add_ps(second, _mm_mul_ps(_mm_movehdup_ps(a), b));
  }
  first = _mm_add_ps(first, _mm_movehl_ps(first, first));
  second = _mm_add_ps(second, _mm_movehl_ps(second, second));
  pDp->re = Lane0(first) - Lane1(second);
  pDp->im = Lane0(second) + Lane1(first);
}

// In double: a first element alone (into A) when src1 lies 4 past an 8-byte boundary, then
// blocks of four alternating between A and B, the rest into A; the result is A + B.
void ownsDotProd_32f32fc64fc_M7(const float* src1, const complex32f* src2, int len,
                                complex64f* pDp) {
  const float* c = reinterpret_cast<const float*>(src2);
  int64_t n = len;
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  auto product = [](const float* r, const float* z) {
    return _mm_mul_pd(_mm_set1_pd(LoadUnaligned(r)), LoadTwoAsDouble(z));
  };
  if (AddressOf(src1) & 4) {
    a = _mm_add_pd(a, product(src1, c));
    ++src1;
    c += 2;
    --n;
  }
  for (; n >= 4; n -= 4, src1 += 4, c += 8) {
    __m128d r01, r23, z0, z1, z2, z3;
    WidenFour(src1, r01, r23);
    WidenFour(c, z0, z1);
    WidenFour(c + 4, z2, z3);
    a = _mm_add_pd(a, _mm_mul_pd(_mm_unpacklo_pd(r01, r01), z0));
    b = _mm_add_pd(b, _mm_mul_pd(_mm_unpackhi_pd(r01, r01), z1));
    a = _mm_add_pd(a, _mm_mul_pd(_mm_unpacklo_pd(r23, r23), z2));
    b = _mm_add_pd(b, _mm_mul_pd(_mm_unpackhi_pd(r23, r23), z3));
  }
  for (; n > 0; --n, ++src1, c += 2) a = _mm_add_pd(a, product(src1, c));
  a = _mm_add_pd(a, b);
  pDp->re = Lane0(a);
  pDp->im = Lane1(a);
}

// The two-sum scheme in double over the widened parts.
void ownsDotProd_32fc64fc_M7(const complex32f* src1, const complex32f* src2, int len,
                             complex64f* pDp) {
  const float* x = reinterpret_cast<const float*>(src1);
  const float* y = reinterpret_cast<const float*>(src2);
  __m128d first = _mm_setzero_pd(), second = _mm_setzero_pd();
  for (int64_t n = len; n > 0; --n, x += 2, y += 2) {
    const __m128d a = LoadTwoAsDouble(x), b = LoadTwoAsDouble(y);
    first = _mm_add_pd(first, _mm_mul_pd(_mm_unpacklo_pd(a, a), b));
    second = _mm_add_pd(second, _mm_mul_pd(_mm_unpackhi_pd(a, a), b));
  }
  pDp->re = TwoSumReal(first, second);
  pDp->im = TwoSumImag(first, second);
}

// Products r * (c.re, c.im). src2 16-byte aligned: P1 to P4 take the first to fourth product
// of each block of four; otherwise blocks of three, P3 taking the first and third product and
// P4 the second. The rest go to P1; the result is (P1 + P2) + (P3 + P4).
void DotProd_64f64fc(const double* src1, const complex64f* src2, int len, complex64f* pDp) {
  const double* c = reinterpret_cast<const double*>(src2);
  int64_t n = len;
  auto product = [](const double* r, const double* z) {
    return _mm_mul_pd(_mm_set1_pd(LoadUnaligned(r)), LoadU(z));
  };
  __m128d p1 = _mm_setzero_pd(), p2 = _mm_setzero_pd(), p3 = _mm_setzero_pd(),
          p4 = _mm_setzero_pd();
  if (IsAligned(c)) {
    for (; n >= 4; n -= 4, src1 += 4, c += 8) {
      p1 = _mm_add_pd(p1, product(src1, c));
      p2 = _mm_add_pd(p2, product(src1 + 1, c + 2));
      p3 = _mm_add_pd(p3, product(src1 + 2, c + 4));
      p4 = _mm_add_pd(p4, product(src1 + 3, c + 6));
    }
  } else {
    for (; n >= 3; n -= 3, src1 += 3, c += 6) {
      p3 = _mm_add_pd(p3, product(src1, c));
      p4 = _mm_add_pd(p4, product(src1 + 1, c + 2));
      p3 = _mm_add_pd(p3, product(src1 + 2, c + 4));
    }
  }
  for (; n > 0; --n, ++src1, c += 2) p1 = _mm_add_pd(p1, product(src1, c));
  const __m128d t = _mm_add_pd(_mm_add_pd(p1, p2), _mm_add_pd(p3, p4));
  pDp->re = Lane0(t);
  pDp->im = Lane1(t);
}

// The two-sum scheme, two complex elements per step: even elements into one pair of sums, odd
// ones into another, the two pairs added before the parts combine.
void DotProd_64fc(const complex64f* src1, const complex64f* src2, int len, complex64f* pDp) {
  const double* x = reinterpret_cast<const double*>(src1);
  const double* y = reinterpret_cast<const double*>(src2);
  int64_t n = len;
  __m128d first = _mm_setzero_pd(), second = _mm_setzero_pd();
  __m128d firstOdd = _mm_setzero_pd(), secondOdd = _mm_setzero_pd();
  for (; n >= 2; n -= 2, x += 4, y += 4) {
    const __m128d b0 = LoadU(y), b1 = LoadU(y + 2);
    first = TwoSumStep(first, LoadUnaligned(x), b0);
    second = TwoSumStep(second, LoadUnaligned(x + 1), b0);
    firstOdd = TwoSumStep(firstOdd, LoadUnaligned(x + 2), b1);
    secondOdd = TwoSumStep(secondOdd, LoadUnaligned(x + 3), b1);
  }
  if (n == 1) {
    const __m128d b0 = LoadU(y);
    first = TwoSumStep(first, LoadUnaligned(x), b0);
    second = TwoSumStep(second, LoadUnaligned(x + 1), b0);
  }
  first = _mm_add_pd(first, firstOdd);
  second = _mm_add_pd(second, secondOdd);
  pDp->re = TwoSumReal(first, second);
  pDp->im = TwoSumImag(first, second);
}

}  // namespace torvel::TORVEL_PATH
