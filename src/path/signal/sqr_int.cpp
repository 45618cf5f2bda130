// Squares of integer vectors with a scale factor (uint8, int16, uint16, complex int16), one
// implementation for every path.
//
// The exact value v (a square, or a part of a complex square) is formed in a 32-bit lane, then
// multiplied by 2^-scaleFactor, rounded to nearest with ties to even and saturated:
//   scaleFactor > 0: q = v >> s (rounding down) plus one when the dropped bits r exceed half of
//                    2^s, or equal it and q is odd;
//   scaleFactor = 0: v;
//   scaleFactor < 0: v saturated to 16 bits, shifted left by -s (at most 16, which already
//                    saturates every non-zero value), saturated again.
// The rounding parameters are chosen once per call; the loop itself has no branches.
#include <cstring>

#include "path/path.h"
#include "path/signal/sqr.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

struct IntScale {
  bool allZero;        // every result is 0 (shift past the largest possible value)
  __m128i count;       // right shift
  __m128i mask;        // the bits the right shift drops
  __m128i half;        // 2^(s-1); all ones when nothing is dropped
  __m128i halfBiased;  // half with the sign bit flipped, for unsigned comparison
  __m128i left;        // left shift
};

// zeroFrom: the scale factor from which every result of this element type is 0.
IntScale MakeIntScale(int s, int zeroFrom) {
  IntScale p;
  p.allZero = s >= zeroFrom;
  uint32_t mask = 0, half = 0xFFFFFFFFu;
  int right = 0, left = 0;
  if (s > 0 && !p.allZero) {
    right = s;
    mask = s >= 32 ? 0xFFFFFFFFu : (1u << s) - 1;
    half = 1u << (s - 1);
  } else if (s < 0) {
    left = s < -16 ? 16 : -s;
  }
  p.count = _mm_cvtsi32_si128(right);
  p.mask = _mm_set1_epi32(int32_t(mask));
  p.half = _mm_set1_epi32(int32_t(half));
  p.halfBiased = _mm_set1_epi32(int32_t(half ^ 0x80000000u));
  p.left = _mm_cvtsi32_si128(left);
  return p;
}

// Round half to even by the right shift; kSigned selects the arithmetic shift (signed v) or the
// logical one (unsigned v up to 2^32 - 1). The dropped bits and half compare as unsigned.
template <bool kSigned>
inline __m128i RoundRight(__m128i v, const IntScale& p) {
  const __m128i one = _mm_set1_epi32(1);
  const __m128i q = kSigned ? _mm_sra_epi32(v, p.count) : _mm_srl_epi32(v, p.count);
  const __m128i r = _mm_and_si128(v, p.mask);
  const __m128i above =
      _mm_cmpgt_epi32(_mm_xor_si128(r, _mm_set1_epi32(int32_t(0x80000000u))), p.halfBiased);
  const __m128i tie = _mm_cmpeq_epi32(r, p.half);
  const __m128i up =
      _mm_or_si128(_mm_and_si128(above, one), _mm_and_si128(tie, _mm_and_si128(q, one)));
  return _mm_add_epi32(q, up);
}

// Signed lanes: saturate to 16 bits (keeping 32-bit lanes), then the left shift; the final pack
// saturates once more.
inline __m128i SaturateShiftLeft(__m128i q, const IntScale& p) {
  const __m128i packed = _mm_packs_epi32(q, q);
  const __m128i clamped = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
  return _mm_sll_epi32(clamped, p.left);
}

// Unsigned lanes to 0..65535.
inline __m128i SaturateU16(__m128i q) {
  const __m128i fits = _mm_cmpeq_epi32(_mm_srli_epi32(q, 16), _mm_setzero_si128());
  return Select(fits, q, _mm_set1_epi32(0xFFFF));
}

inline __m128i ScaleSigned(__m128i v, const IntScale& p) {
  return SaturateShiftLeft(RoundRight<true>(v, p), p);
}

// 16 bytes per group: the 16-bit squares (exact below 65536) widened to 32-bit lanes.
void SquareGroup8u(const uint8_t* in, uint8_t* out, const IntScale& p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i x = LoadU(in);
  const __m128i lo = _mm_unpacklo_epi8(x, zero), hi = _mm_unpackhi_epi8(x, zero);
  const __m128i sl = _mm_mullo_epi16(lo, lo), sh = _mm_mullo_epi16(hi, hi);
  const __m128i q0 = ScaleSigned(_mm_unpacklo_epi16(sl, zero), p);
  const __m128i q1 = ScaleSigned(_mm_unpackhi_epi16(sl, zero), p);
  const __m128i q2 = ScaleSigned(_mm_unpacklo_epi16(sh, zero), p);
  const __m128i q3 = ScaleSigned(_mm_unpackhi_epi16(sh, zero), p);
  StoreU(out, _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)));
}

// 8 elements per group: low and high halves of the 32-bit squares interleaved.
void SquareGroup16s(const int16_t* in, int16_t* out, const IntScale& p) {
  const __m128i x = LoadU(in);
  const __m128i lo = _mm_mullo_epi16(x, x), hi = _mm_mulhi_epi16(x, x);
  const __m128i q0 = ScaleSigned(_mm_unpacklo_epi16(lo, hi), p);
  const __m128i q1 = ScaleSigned(_mm_unpackhi_epi16(lo, hi), p);
  StoreU(out, _mm_packs_epi32(q0, q1));
}

// 8 elements per group; squares up to 4294836225 need the full unsigned 32-bit lane.
void SquareGroup16u(const uint16_t* in, uint16_t* out, const IntScale& p) {
  const __m128i x = LoadU(in);
  const __m128i lo = _mm_mullo_epi16(x, x), hi = _mm_mulhi_epu16(x, x);
  __m128i q0 = SaturateU16(RoundRight<false>(_mm_unpacklo_epi16(lo, hi), p));
  __m128i q1 = SaturateU16(RoundRight<false>(_mm_unpackhi_epi16(lo, hi), p));
  q0 = SaturateU16(_mm_sll_epi32(q0, p.left));
  q1 = SaturateU16(_mm_sll_epi32(q1, p.left));
  StoreU(out, PackLow16(q0, q1));
}

// 4 complex elements per vector, two vectors per group. With x = {a, b} in each 32-bit lane:
// a*a and b*b come from multiply-adds against {a, 0} and {0, b}, so their difference is exact;
// 2ab could reach 2^31, so the lane holds a*b and the factor 2 moves into its scale (pim).
void SquareGroup16sc(const complex16s* in, complex16s* out, const IntScale& pre,
                     const IntScale& pim) {
  const __m128i lowHalf = _mm_set1_epi32(0x0000FFFF);
  for (int g = 0; g < 2; ++g) {
    const __m128i x = LoadU(in + 4 * g);
    const __m128i aa = _mm_madd_epi16(x, _mm_and_si128(x, lowHalf));
    const __m128i bb = _mm_madd_epi16(x, _mm_andnot_si128(lowHalf, x));
    const __m128i ab = _mm_madd_epi16(x, _mm_srli_epi32(x, 16));
    const __m128i re = ScaleSigned(_mm_sub_epi32(aa, bb), pre);
    const __m128i im = ScaleSigned(ab, pim);
    StoreU(out + 4 * g, _mm_packs_epi32(_mm_unpacklo_epi32(re, im), _mm_unpackhi_epi32(re, im)));
  }
}

// Whole groups straight from the vectors; the last few elements go through the same group
// routine on a local copy, so every element gets the same arithmetic.
template <int kGroup, typename T, typename Fn>
void ForEachGroup(const T* src, T* dst, int len, Fn&& group) {
  const int64_t n = len;
  int64_t i = 0;
  for (; i + kGroup <= n; i += kGroup) group(src + i, dst + i);
  if (i < n) {
    T buf[kGroup];
    std::memset(static_cast<void*>(buf), 0, sizeof(buf));
    std::memcpy(static_cast<void*>(buf), src + i, size_t(n - i) * sizeof(T));
    group(buf, buf);
    std::memcpy(static_cast<void*>(dst + i), buf, size_t(n - i) * sizeof(T));
  }
}

template <typename T>
void StoreZeros(T* dst, int len) {
  if (len > 0) std::memset(static_cast<void*>(dst), 0, size_t(len) * sizeof(T));
}

}  // namespace

void ownvyxsSqr_8u(const uint8_t* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  const IntScale p = MakeIntScale(scaleFactor, 32);
  if (p.allZero) return StoreZeros(pDst, len);
  ForEachGroup<16>(pSrc, pDst, len,
                   [&p](const uint8_t* in, uint8_t* out) { SquareGroup8u(in, out, p); });
}

void ownvyxsSqr_16s_ASM(const int16_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  const IntScale p = MakeIntScale(scaleFactor, 32);
  if (p.allZero) return StoreZeros(pDst, len);
  ForEachGroup<8>(pSrc, pDst, len,
                  [&p](const int16_t* in, int16_t* out) { SquareGroup16s(in, out, p); });
}

// The one type whose square reaches 2^31: at scale factor 32 the squares above 2^31 (from 46341
// on) are more than half of 2^32 and round to 1; from 33 on every result is 0.
void ownvyxsSqr_16u(const uint16_t* pSrc, uint16_t* pDst, int len, int scaleFactor) {
  const IntScale p = MakeIntScale(scaleFactor, 33);
  if (p.allZero) return StoreZeros(pDst, len);
  ForEachGroup<8>(pSrc, pDst, len,
                  [&p](const uint16_t* in, uint16_t* out) { SquareGroup16u(in, out, p); });
}

// The imaginary part 2ab is scaled as ab with one less; from scale factor 32 on both parts of
// every element round to 0 (|a*a - b*b| <= 2^30 and |ab| <= 2^30).
void ownvyxsSqr_16sc_ASM(const complex16s* pSrc, complex16s* pDst, int len, int scaleFactor) {
  const IntScale pre = MakeIntScale(scaleFactor, 32);
  if (pre.allZero) return StoreZeros(pDst, len);
  const IntScale pim = MakeIntScale(scaleFactor < -16 ? -17 : scaleFactor - 1, 32);
  ForEachGroup<8>(pSrc, pDst, len, [&pre, &pim](const complex16s* in, complex16s* out) {
    SquareGroup16sc(in, out, pre, pim);
  });
}

}  // namespace torvel::TORVEL_PATH
