// Sums and means of float vectors (real and complex, 64-bit and 32-bit) and exact 16-bit sums.
#include "path/signal/sum.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// The fast float sums widen their single-precision block sums once per this many floats.
constexpr int kFastChunkFloats = 32768;
// The 16-bit sums widen their 32-bit lanes once per this many elements, before they can overflow:
// a lane then holds at most 16384 values of magnitude 32768 or less.
constexpr int64_t kIntChunk = 65536;

// Lane 1 plus lane 0, and lane 0 plus lane 1 (the first named is the first operand).
inline double HighPlusLow(__m128d v) { return Lane0(_mm_add_sd(HighToLow(v), v)); }
inline double LowPlusHigh(__m128d v) { return Lane0(_mm_add_sd(v, HighToLow(v))); }

// Whole complex elements (pairs of doubles) at d into P, Q, R, S in turn while four remain, then
// P = (P + R) + (Q + S); the zero to three left over go to P one by one. d is 16-byte aligned.
__m128d SumPairsInFour(const double* d, int64_t n, __m128d p) {
  if (n >= 4) {
    __m128d q = _mm_setzero_pd(), r = _mm_setzero_pd(), s = _mm_setzero_pd();
    do {
      p = _mm_add_pd(p, LoadA(d));
      q = _mm_add_pd(q, LoadA(d + 2));
      r = _mm_add_pd(r, LoadA(d + 4));
      s = _mm_add_pd(s, LoadA(d + 6));
      d += 8;
      n -= 4;
    } while (n >= 4);
    p = _mm_add_pd(_mm_add_pd(p, r), _mm_add_pd(q, s));
  }
  for (; n > 0; --n, d += 2) p = _mm_add_pd(p, LoadA(d));
  return p;
}

// Every pair at d into one accumulator, in turn (any alignment).
__m128d SumPairsSerial(const double* d, int64_t n, __m128d p) {
  for (; n > 0; --n, d += 2) p = _mm_add_pd(p, LoadU(d));
  return p;
}

// The block routine of the fast float sums, in single precision: four four-lane accumulators
// over blocks of 16, folded as (A + C) + (B + D), then blocks of 4 into A, then a last two and a
// last one into lanes 0 and 1 of A; the result is (A0 + A2, A1 + A3).
template <bool kAligned>
void SumFloatBlock(const float** pSrc, int len, float pSums[2]) {
  const float* p = *pSrc;
  int64_t n = len;
  auto load = [](const float* q) { return Load<kAligned>(q); };
  __m128 a = _mm_setzero_ps();
  if (n >= 16) {
    __m128 b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
    do {
      a = _mm_add_ps(a, load(p));
      b = _mm_add_ps(b, load(p + 4));
      c = _mm_add_ps(c, load(p + 8));
      d = _mm_add_ps(d, load(p + 12));
      p += 16;
      n -= 16;
    } while (n >= 16);
    a = _mm_add_ps(_mm_add_ps(a, c), _mm_add_ps(b, d));
  }
  for (; n >= 4; n -= 4, p += 4) a = _mm_add_ps(a, load(p));
  if (n >= 2) {
    // (x0, x1, +0, +0): adding +0 leaves lanes 2 and 3 as they are (they hold a sum or +0,
    // never a signalling NaN, and -0 + +0 is -0 in the one mode where a sum can be -0).
    a = _mm_add_ps(a, LoadTwo(p));
    p += 2;
    n -= 2;
  }
  if (n == 1) {
    a = _mm_add_ss(a, LoadOne(p));
    ++p;
  }
  const __m128 folded = _mm_add_ps(a, _mm_movehl_ps(a, a));
  pSums[0] = Lane0(folded);
  pSums[1] = Lane1(folded);
  *pSrc = p;
}

// The fast float sum of n floats into a pair of doubles. Head floats up to the 16-byte boundary
// go to lane 0 one by one; with kSplitParts (complex data) the lanes are exchanged after each of
// them, so that every float reaches the lane of its own part, and put back at the end.
template <bool kSplitParts>
__m128d SumFloatsFast(const float* src, int64_t n) {
  void (*const block)(const float**, int, float[2]) = IsAligned<4>(src) ? ownsSumAlg : ownsSumNoAlg;
  __m128d t = _mm_setzero_pd();
  bool exchanged = false;
  while ((AddressOf(src) & 0xC) != 0 && n > 0) {
    t = _mm_add_sd(t, LoadOneAsDouble(src));
    ++src;
    --n;
    if constexpr (kSplitParts) {
      t = _mm_shuffle_pd(t, t, 1);
      exchanged = !exchanged;
    }
  }
  // Full chunks, then one chunk of what is left (possibly none).
  for (;;) {
    const int chunk = n >= kFastChunkFloats ? kFastChunkFloats : static_cast<int>(n);
    float sums[2];
    block(&src, chunk, sums);
    t = _mm_add_pd(t, _mm_cvtps_pd(_mm_setr_ps(sums[0], sums[1], 0.0f, 0.0f)));
    n -= chunk;
    if (chunk < kFastChunkFloats) break;
  }
  if (exchanged) t = _mm_shuffle_pd(t, t, 1);
  return t;
}

// Four 32-bit lanes widened exactly and added to a pair of doubles.
inline __m128d AddLanesWidened(__m128d total, __m128i lanes) {
  total = _mm_add_pd(total, _mm_cvtepi32_pd(lanes));
  return _mm_add_pd(total, _mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2))));
}

// Scaling of an integer sum: 2^-scaleFactor as a double built from its exponent field (+0 and +Inf
// at the ends), times the sum, clamped to the int32 range and converted in the current rounding
// mode. The clamps keep a NaN (from +Inf times 0), which the conversion turns into -2^31.
int32_t ScaleSumToInt32(double sum, int scaleFactor) {
  int64_t exponent = 1023 - static_cast<int64_t>(scaleFactor);
  exponent = exponent < 0 ? 0 : (exponent > 2047 ? 2047 : exponent);
  const __m128d factor = _mm_castsi128_pd(_mm_cvtsi64_si128(exponent << 52));
  __m128d x = _mm_mul_sd(factor, _mm_set_sd(sum));
  x = _mm_min_sd(_mm_set_sd(2147483647.0), x);
  x = _mm_max_sd(_mm_set_sd(-2147483648.0), x);
  return _mm_cvtsd_si32(x);
}

}  // namespace

// Eight partial sums in four pairs. From an address 8 to 15 bytes past a 16-byte boundary (any
// byte offset: only bit 3 of the address is tested) src[0] starts lane 0 of P by itself; the pairs
// are read whole from there on, and the last zero to seven elements go to P's lanes 0, 1, 0, ...
void ownvyxsSum_64f(const double* src, int len, double* pSum) {
  int64_t n = len;
  __m128d p = _mm_setzero_pd();
  if (AddressOf(src) & 8) {
    p = LoadOne(src);
    ++src;
    --n;
  }
  if (n >= 8) {
    __m128d q = _mm_setzero_pd(), r = _mm_setzero_pd(), s = _mm_setzero_pd();
    do {
      p = _mm_add_pd(p, LoadU(src));
      q = _mm_add_pd(q, LoadU(src + 2));
      r = _mm_add_pd(r, LoadU(src + 4));
      s = _mm_add_pd(s, LoadU(src + 6));
      src += 8;
      n -= 8;
    } while (n >= 8);
    p = _mm_add_pd(_mm_add_pd(p, q), _mm_add_pd(r, s));
  }
  if (n >= 4) {
    p = _mm_add_pd(p, LoadU(src));
    p = _mm_add_pd(p, LoadU(src + 2));
    src += 4;
    n -= 4;
  }
  if (n >= 2) {
    p = _mm_add_pd(p, LoadU(src));
    src += 2;
    n -= 2;
  }
  if (n == 1) p = _mm_add_sd(p, LoadOne(src));
  *pSum = HighPlusLow(p);
}

double ownvyxsMean_64f(const double* src, int len) {
  double sum;
  ownvyxsSum_64f(src, len, &sum);
  return sum / static_cast<double>(len);
}

StatusCode vyxsSum_64f(const double* src, int len, double* pSum) {
  if (const StatusCode st = CheckVectorArgs(len, src, pSum); st != vyxStsNoErr) return st;
  ownvyxsSum_64f(src, len, pSum);
  return vyxStsNoErr;
}

StatusCode vyxsMean_64f(const double* src, int len, double* pMean) {
  if (const StatusCode st = CheckVectorArgs(len, src, pMean); st != vyxStsNoErr) return st;
  *pMean = ownvyxsMean_64f(src, len);
  return vyxStsNoErr;
}

// Lane 0 real, lane 1 imaginary. A start at an odd multiple of 8 is read from the next 16-byte
// boundary as the pairs (im[k], re[k+1]), with re[0] in lane 1 up front and the last imaginary
// part added to lane 0 at the end, so the lanes' roles are exchanged.
void ownvyxsSum_64fc(const complex64f* src, int len, double pSum[2]) {
  const double* d = reinterpret_cast<const double*>(src);
  const uintptr_t address = AddressOf(src);
  if (IsAligned(src)) {
    const __m128d p = SumPairsInFour(d, len, _mm_setzero_pd());
    pSum[0] = Lane0(p);
    pSum[1] = Lane1(p);
  } else if (address & 8) {
    const double* shifted = d + 1;
    __m128d p = _mm_set_pd(LoadUnaligned(d), 0.0);
    p = IsAligned(shifted) ? SumPairsInFour(shifted, len - 1, p)
                           : SumPairsSerial(shifted, len - 1, p);
    p = _mm_add_sd(p, LoadOne(d + 2 * static_cast<int64_t>(len) - 1));
    pSum[0] = Lane1(p);
    pSum[1] = Lane0(p);
  } else {
    const __m128d p = SumPairsSerial(d, len, _mm_setzero_pd());
    pSum[0] = Lane0(p);
    pSum[1] = Lane1(p);
  }
}

namespace {

// The body of the accurate float sums on n floats, widened exactly: while eight remain, P, Q,
// R, S each take the next two; then P += R and Q += S; a last four go to P and Q, a last two to
// P, a last one to lane 0 of P; the result is P + Q. On complex data (an even count) the lanes
// stay the real and imaginary parts.
__m128d SumWidenedInEight(const float* src, int64_t n, __m128d p) {
  __m128d q = _mm_setzero_pd(), r = _mm_setzero_pd(), s = _mm_setzero_pd();
  for (; n >= 8; n -= 8, src += 8) {
    const __m128 lo = LoadU(src), hi = LoadU(src + 4);
    p = _mm_add_pd(p, _mm_cvtps_pd(lo));
    q = _mm_add_pd(q, _mm_cvtps_pd(_mm_movehl_ps(lo, lo)));
    r = _mm_add_pd(r, _mm_cvtps_pd(hi));
    s = _mm_add_pd(s, _mm_cvtps_pd(_mm_movehl_ps(hi, hi)));
  }
  p = _mm_add_pd(p, r);
  q = _mm_add_pd(q, s);
  if (n >= 4) {
    p = _mm_add_pd(p, LoadTwoAsDouble(src));
    q = _mm_add_pd(q, LoadTwoAsDouble(src + 2));
    src += 4;
    n -= 4;
  }
  if (n >= 2) {
    p = _mm_add_pd(p, LoadTwoAsDouble(src));
    src += 2;
    n -= 2;
  }
  if (n == 1) p = _mm_add_sd(p, LoadOneAsDouble(src));
  return _mm_add_pd(p, q);
}

}  // namespace

// A float before the 8-byte boundary starts lane 0 of P by itself.
void ownvyxsSum_32f_Accur(const float* src, int len, double* pSum) {
  int64_t n = len;
  __m128d p = _mm_setzero_pd();
  if (AddressOf(src) & 4) {
    p = _mm_add_sd(p, LoadOneAsDouble(src));
    ++src;
    --n;
    if (n == 0) {
      *pSum = Lane0(p);
      return;
    }
  }
  *pSum = LowPlusHigh(SumWidenedInEight(src, n, p));
}

// Each complex element widened to (re, im): the same additions as the real sum without its head.
void ownvyxsSum_32fc_Accur(const complex32f* src, int len, double pSum[2]) {
  const __m128d p = SumWidenedInEight(reinterpret_cast<const float*>(src),
                                      2 * static_cast<int64_t>(len), _mm_setzero_pd());
  pSum[0] = Lane0(p);
  pSum[1] = Lane1(p);
}

void ownsSumAlg(const float** pSrc, int len, float pSums[2]) {
  SumFloatBlock<true>(pSrc, len, pSums);
}

void ownsSumNoAlg(const float** pSrc, int len, float pSums[2]) {
  SumFloatBlock<false>(pSrc, len, pSums);
}

void ownvyxsSum_32f_Fast(const float* src, int len, double* pSum) {
  *pSum = LowPlusHigh(SumFloatsFast<false>(src, len));
}

// The fast scheme over the 2 * len floats; the two lanes stay the real and imaginary sums.
void ownvyxsSum_32fc_Fast(const complex32f* src, int len, double pSum[2]) {
  const __m128d t =
      SumFloatsFast<true>(reinterpret_cast<const float*>(src), 2 * static_cast<int64_t>(len));
  pSum[0] = Lane0(t);
  pSum[1] = Lane1(t);
}

// Neighbours summed in pairs into 32-bit lanes (PMADDWD against ones), widened per chunk; every
// partial sum is an exact integer far below 2^53, so the result is exact.
void ownvyxsSum_16s64f(const int16_t* src, double* pSum, int len) {
  int64_t n = len;
  const __m128i ones = _mm_set1_epi16(1);
  __m128d total = _mm_setzero_pd();
  while (n > 0) {
    int64_t chunk = n < kIntChunk ? n : kIntChunk;
    n -= chunk;
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (; chunk >= 16; chunk -= 16, src += 16) {
      a = _mm_add_epi32(a, _mm_madd_epi16(LoadU(src), ones));
      b = _mm_add_epi32(b, _mm_madd_epi16(LoadU(src + 8), ones));
    }
    int32_t tail = 0;
    for (; chunk > 0; --chunk, ++src) tail += LoadUnaligned(src);
    a = _mm_add_epi32(a, _mm_cvtsi32_si128(tail));
    total = AddLanesWidened(AddLanesWidened(total, a), b);
  }
  *pSum = LowPlusHigh(total);
}

// Real parts (the low halves of the 32-bit words) and imaginary parts (the high halves) are
// sign-extended into lanes of their own, so the start's alignment does not matter.
void ownvyxsSum_16sc64fc(const complex16s* src, double pSum[2], int len) {
  const int16_t* s = reinterpret_cast<const int16_t*>(src);
  int64_t n = len;
  __m128d totalRe = _mm_setzero_pd(), totalIm = _mm_setzero_pd();
  while (n > 0) {
    int64_t chunk = n < kIntChunk ? n : kIntChunk;
    n -= chunk;
    __m128i re = _mm_setzero_si128(), im = _mm_setzero_si128();
    for (; chunk >= 4; chunk -= 4, s += 8) {
      const __m128i v = LoadU(s);
      re = _mm_add_epi32(re, _mm_srai_epi32(_mm_slli_epi32(v, 16), 16));
      im = _mm_add_epi32(im, _mm_srai_epi32(v, 16));
    }
    int32_t tailRe = 0, tailIm = 0;
    for (; chunk > 0; --chunk, s += 2) {
      tailRe += LoadUnaligned(s);
      tailIm += LoadUnaligned(s + 1);
    }
    totalRe = AddLanesWidened(totalRe, _mm_add_epi32(re, _mm_cvtsi32_si128(tailRe)));
    totalIm = AddLanesWidened(totalIm, _mm_add_epi32(im, _mm_cvtsi32_si128(tailIm)));
  }
  pSum[0] = LowPlusHigh(totalRe);
  pSum[1] = LowPlusHigh(totalIm);
}

int32_t ownvyxsSum_16s32s_ASM(const double* pSum, int scaleFactor) {
  return ScaleSumToInt32(*pSum, scaleFactor);
}

void ownvyxsSum_16sc32sc_ASM(const double pSum[2], complex32s* dst, int scaleFactor) {
  dst->re = ScaleSumToInt32(pSum[0], scaleFactor);
  dst->im = ScaleSumToInt32(pSum[1], scaleFactor);
}

}  // namespace torvel::TORVEL_PATH
