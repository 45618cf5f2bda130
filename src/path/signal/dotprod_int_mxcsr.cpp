// Dot products of integer vectors: scaled 32-bit results rounded to nearest, exact 64-bit ones.
//
// The scaled kernels run under round-to-nearest whatever the caller's mode. This file is built
// with -frounding-math, and the switch and its undoing are calls of the core's control helpers,
// which the optimiser cannot look into, so no arithmetic of the kernel can move to either side of
// them: every load comes after the switch (the call might have written memory) and every result is
// stored through the caller's pointer before the mode is put back (the call might read it).
#include "path/path.h"
#include "path/signal/dotprod.h"
#include "path/signal/dotprod_schemes.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/mxcsr.h"

namespace torvel::TORVEL_PATH {
namespace {

// Sets round to nearest, changing nothing else, when the caller runs another mode; returns
// the caller's MXCSR. The core helpers are out-of-line calls the optimiser cannot see into.
unsigned EnterRoundToNearest() { return SetRoundingField(0); }

// Puts back exactly the MXCSR the caller had, if it was changed.
void LeaveRoundToNearest(unsigned saved) {
  if ((saved & kMxcsrRoundingField) != 0) WriteMxcsr(saved);
}

// The scaled result: the sum times the scale, saturated to int32 and otherwise converted to the
// nearest integer (the mode is round to nearest here). A NaN passes both tests and converts to
// -2^31.
int32_t ScaleToInt32(double sum, double scale) {
  const double x = sum * scale;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483648.0) return -2147483647 - 1;
  return _mm_cvtsd_si32(_mm_set_sd(x));
}

// Products of the widened parts r * (c.re, c.im) in double, per three elements A, B, A; the
// rest go to B; the result is A + B, lane 0 real and lane 1 imaginary.
__m128d DotProdRealComplex(const int32_t* src1, const complex32s* src2, int64_t n) {
  const int32_t* c = reinterpret_cast<const int32_t*>(src2);
  auto product = [](const int32_t* r, const int32_t* z) {
    return _mm_mul_pd(_mm_set1_pd(LoadUnaligned(r)), _mm_cvtepi32_pd(LoadLow64(z)));
  };
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  for (; n >= 3; n -= 3, src1 += 3, c += 6) {
    a = _mm_add_pd(a, product(src1, c));
    b = _mm_add_pd(b, product(src1 + 1, c + 2));
    a = _mm_add_pd(a, product(src1 + 2, c + 4));
  }
  for (; n > 0; --n, ++src1, c += 2) b = _mm_add_pd(b, product(src1, c));
  return _mm_add_pd(a, b);
}

// A complex32s element as the pair (re, im) of doubles.
inline __m128d WidenComplex(const complex32s* p) { return _mm_cvtepi32_pd(LoadLow64(p)); }

// Four 32-bit lanes added to two 64-bit lanes, sign-extended.
inline __m128i AddWidened(__m128i acc, __m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(v, sign));
  return _mm_add_epi64(acc, _mm_unpackhi_epi32(v, sign));
}

// A PMADDWD result may hold 2^31 (both products -32768 * -32768), which wraps to -2^31; every
// other pair sum lies above -2^31 + 2^16. Taking 1 off each lane (with wrap-around) therefore
// gives the exact pair sum minus 1 in range; the caller adds the ones back at the end.
inline __m128i PairSumsLessOne(__m128i madd) { return _mm_add_epi32(madd, _mm_set1_epi32(-1)); }

inline int64_t SumLanes(__m128i v) {
  return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v));
}

}  // namespace

// The products of the widened values in double (rounded where they pass 2^53) summed by the
// six-product grouping, then scaled and rounded to nearest.
void ownsDotProd_32s_M7(const int32_t* src1, const int32_t* src2, int len, int32_t* pDp,
                        const double* pScale) {
  const unsigned saved = EnterRoundToNearest();
  *pDp = ScaleToInt32(DotProdSixGrouping(src1, src2, len), *pScale);
  LeaveRoundToNearest(saved);
}

void ownsDotProd_32s32sc_M7(const int32_t* src1, const complex32s* src2, int len, complex32s* pDp,
                            const double* pScale) {
  const unsigned saved = EnterRoundToNearest();
  const __m128d sum = DotProdRealComplex(src1, src2, len);
  pDp->re = ScaleToInt32(Lane0(sum), *pScale);
  pDp->im = ScaleToInt32(Lane1(sum), *pScale);
  LeaveRoundToNearest(saved);
}

void ownsDotProd_32sc_M7(const complex32s* src1, const complex32s* src2, int len, complex32s* pDp,
                         const double* pScale) {
  const unsigned saved = EnterRoundToNearest();
  __m128d first = _mm_setzero_pd(), second = _mm_setzero_pd();
  for (int64_t k = 0; k < len; ++k) {
    const __m128d a = WidenComplex(src1 + k), b = WidenComplex(src2 + k);
    first = _mm_add_pd(first, _mm_mul_pd(_mm_unpacklo_pd(a, a), b));
    second = _mm_add_pd(second, _mm_mul_pd(_mm_unpackhi_pd(a, a), b));
  }
  pDp->re = ScaleToInt32(TwoSumReal(first, second), *pScale);
  pDp->im = ScaleToInt32(TwoSumImag(first, second), *pScale);
  LeaveRoundToNearest(saved);
}

// Products of a 16-bit and a 32-bit integer are exact in double; the sums follow the
// six-product grouping.
void ownsDotProd_16s32s32s_M7(const int16_t* src1, const int32_t* src2, int len, int32_t* pDp,
                              const double* pScale) {
  const unsigned saved = EnterRoundToNearest();
  *pDp = ScaleToInt32(DotProdSixGrouping(src1, src2, len), *pScale);
  LeaveRoundToNearest(saved);
}

// Short vectors: four products per step (PMADDWD on the low halves), then one by one.
void ownsDotProd_16s64s_SrtLn_M7(const int16_t* src1, const int16_t* src2, int len, int64_t* pDp) {
  int64_t n = len;
  __m128i acc = _mm_setzero_si128();
  int64_t ones = 0;
  for (; n >= 4; n -= 4, src1 += 4, src2 += 4) {
    const __m128i m = PairSumsLessOne(_mm_madd_epi16(LoadLow64(src1), LoadLow64(src2)));
    acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(m, _mm_srai_epi32(m, 31)));
    ones += 2;
  }
  int64_t sum = SumLanes(acc) + ones;
  for (; n > 0; --n, ++src1, ++src2) sum += int64_t{LoadUnaligned(src1)} * LoadUnaligned(src2);
  *pDp = sum;
}

// Pair sums of neighbouring products in 32-bit lanes, each lowered by 1 and widened to 64
// bits; the ones are added back at the end, and the last few elements go to the short kernel.
void DotProd_16s64s(const int16_t* src1, const int16_t* src2, int len, int64_t* pDp) {
  int64_t n = len;
  __m128i acc = _mm_setzero_si128();
  int64_t ones = 0;
  for (; n >= 16; n -= 16, src1 += 16, src2 += 16) {
    const __m128i m0 = PairSumsLessOne(_mm_madd_epi16(LoadU(src1), LoadU(src2)));
    const __m128i m1 = PairSumsLessOne(_mm_madd_epi16(LoadU(src1 + 8), LoadU(src2 + 8)));
    acc = AddWidened(AddWidened(acc, m0), m1);
    ones += 8;
  }
  int64_t tail = 0;
  if (n > 0) ownsDotProd_16s64s_SrtLn_M7(src1, src2, static_cast<int>(n), &tail);
  *pDp = SumLanes(acc) + ones + tail;
}

// Four elements per step: the complex vector's words reordered to (re0..re3, im0..im3) and
// multiplied by (r0..r3, r0..r3) with PMADDWD, giving pair sums of the real products in the low
// lanes and of the imaginary products in the high lanes.
void DotProd_16s16sc64sc(const int16_t* src1, const complex16s* src2, int len, complex64s* pDp) {
  const int16_t* c = reinterpret_cast<const int16_t*>(src2);
  int64_t n = len;
  __m128i accRe = _mm_setzero_si128(), accIm = _mm_setzero_si128();
  int64_t ones = 0;
  for (; n >= 4; n -= 4, src1 += 4, c += 8) {
    __m128i z = LoadU(c);
    z = _mm_shufflehi_epi16(_mm_shufflelo_epi16(z, _MM_SHUFFLE(3, 1, 2, 0)),
                            _MM_SHUFFLE(3, 1, 2, 0));
    z = _mm_shuffle_epi32(z, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i r = LoadLow64(src1);
    const __m128i m = PairSumsLessOne(_mm_madd_epi16(z, _mm_unpacklo_epi64(r, r)));
    const __m128i sign = _mm_srai_epi32(m, 31);
    accRe = _mm_add_epi64(accRe, _mm_unpacklo_epi32(m, sign));
    accIm = _mm_add_epi64(accIm, _mm_unpackhi_epi32(m, sign));
    ones += 2;
  }
  int64_t re = SumLanes(accRe) + ones, im = SumLanes(accIm) + ones;
  for (; n > 0; --n, ++src1, c += 2) {
    const int64_t r = LoadUnaligned(src1);
    re += r * LoadUnaligned(c);
    im += r * LoadUnaligned(c + 1);
  }
  pDp->re = re;
  pDp->im = im;
}

// re = sum of a.re * b.re minus sum of a.im * b.im, from single products (masked words, so
// PMADDWD adds a zero) that cannot overflow and whose difference fits 32 bits; im = sum of
// a.re * b.im + a.im * b.re, pair sums against the swapped b.
void DotProd_16sc64sc(const complex16s* src1, const complex16s* src2, int len, complex64s* pDp) {
  const int16_t* x = reinterpret_cast<const int16_t*>(src1);
  const int16_t* y = reinterpret_cast<const int16_t*>(src2);
  int64_t n = len;
  const __m128i lowWords = _mm_set1_epi32(0xFFFF);
  __m128i accRe = _mm_setzero_si128(), accIm = _mm_setzero_si128();
  int64_t ones = 0;
  for (; n >= 4; n -= 4, x += 8, y += 8) {
    const __m128i a = LoadU(x), b = LoadU(y);
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(2, 3, 0, 1)),
                                                _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i reRe = _mm_madd_epi16(_mm_and_si128(a, lowWords), b);
    const __m128i imIm = _mm_madd_epi16(_mm_andnot_si128(lowWords, a), b);
    accRe = AddWidened(accRe, _mm_sub_epi32(reRe, imIm));
    accIm = AddWidened(accIm, PairSumsLessOne(_mm_madd_epi16(a, swapped)));
    ones += 4;
  }
  int64_t re = SumLanes(accRe), im = SumLanes(accIm) + ones;
  for (; n > 0; --n, x += 2, y += 2) {
    const int64_t ar = LoadUnaligned(x), ai = LoadUnaligned(x + 1), br = LoadUnaligned(y),
                  bi = LoadUnaligned(y + 1);
    re += ar * br - ai * bi;
    im += ar * bi + ai * br;
  }
  pDp->re = re;
  pDp->im = im;
}

}  // namespace torvel::TORVEL_PATH
