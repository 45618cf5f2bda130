// Work within registers: broadcasts, lane reads and moves, selects and blends, the extrema
// instructions, and the float/double forms that let one kernel body serve both precisions.
#pragma once

#include "path/path.h"

// The float/double arithmetic below is inlined wherever it is called: the straight-line transform
// kernels are written in it and must stay single blocks whose values live in registers.
#define TORVEL_LANES_INLINE inline __attribute__((always_inline))

namespace torvel::TORVEL_PATH {

// ---- Broadcasts ------------------------------------------------------------------------------

inline __m128 Splat(float v) { return _mm_set1_ps(v); }
inline __m128d Splat(double v) { return _mm_set1_pd(v); }
inline __m128i Splat(int32_t v) { return _mm_set1_epi32(v); }
inline __m128i Splat(int16_t v) { return _mm_set1_epi16(v); }

// ---- Lanes -----------------------------------------------------------------------------------

inline double Lane0(__m128d v) { return _mm_cvtsd_f64(v); }
inline double Lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
inline float Lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float Lane1(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The upper lane in both lanes, for combining the two halves of an accumulator.
inline __m128d HighToLow(__m128d v) { return _mm_unpackhi_pd(v, v); }

// The low 16 bits of each 32-bit lane of a and then of b, as eight words (the upper bits of each
// lane do not matter).
inline __m128i PackLow16(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// ---- Selects and blends ----------------------------------------------------------------------

// Bit by bit: a where the mask bit is set, b where it is clear.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lane by lane for masks whose lanes are all ones or all zeros (comparison results): the same
// choice as Select, in one instruction from SSE4.1 on. BLENDVPS reads only the sign bit of each
// 32-bit lane, and a 64-bit comparison result has it set in both halves or in neither, so double
// and integer lanes are chosen through the same instruction.
inline __m128 Blend(__m128 mask, __m128 a, __m128 b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_blendv_ps(b, a, mask);
#else
  return Select(mask, a, b);
#endif
}
inline __m128d Blend(__m128d mask, __m128d a, __m128d b) {
  return _mm_castps_pd(Blend(_mm_castpd_ps(mask), _mm_castpd_ps(a), _mm_castpd_ps(b)));
}
inline __m128i Blend(__m128d mask, __m128i a, __m128i b) {
  return _mm_castpd_si128(Blend(mask, _mm_castsi128_pd(a), _mm_castsi128_pd(b)));
}

// ---- Extrema ---------------------------------------------------------------------------------

// MAXPS/MAXPD (MINPS/MINPD) keep the first operand only where it is strictly greater (smaller):
// an equal value (+0 against -0) or a NaN on either side yields the second operand, bit for bit.
// That is `a > b ? a : b` with the element as b; std::max, fmax and friends differ.
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128d Max(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
inline __m128 Min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128d Min(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
// Lane 0 only; the other lanes of the first operand pass through.
inline __m128 MaxLow(__m128 a, __m128 b) { return _mm_max_ss(a, b); }
inline __m128d MaxLow(__m128d a, __m128d b) { return _mm_max_sd(a, b); }
inline __m128 MinLow(__m128 a, __m128 b) { return _mm_min_ss(a, b); }
inline __m128d MinLow(__m128d a, __m128d b) { return _mm_min_sd(a, b); }

// Signed 32-bit and unsigned 16-bit lanes: single SSE4.1 instructions; below that level the
// 32-bit forms select by a comparison and the 16-bit ones run the signed instructions with the
// sign bit flipped.
inline __m128i MinI32(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_min_epi32(a, b);
#else
  return Select(_mm_cmpgt_epi32(a, b), b, a);
#endif
}
inline __m128i MaxI32(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_max_epi32(a, b);
#else
  return Select(_mm_cmpgt_epi32(a, b), a, b);
#endif
}
inline __m128i MinU16(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_min_epu16(a, b);
#else
  const __m128i flip = _mm_set1_epi16(-32768);
  return _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip)), flip);
#endif
}
inline __m128i MaxU16(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_max_epu16(a, b);
#else
  const __m128i flip = _mm_set1_epi16(-32768);
  return _mm_xor_si128(_mm_max_epi16(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip)), flip);
#endif
}

// ---- Float and double under one name ---------------------------------------------------------

TORVEL_LANES_INLINE __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
TORVEL_LANES_INLINE __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
TORVEL_LANES_INLINE __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
TORVEL_LANES_INLINE __m128d Sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
TORVEL_LANES_INLINE __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
TORVEL_LANES_INLINE __m128d Mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
inline __m128 CmpLe(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
inline __m128d CmpLe(__m128d a, __m128d b) { return _mm_cmple_pd(a, b); }
inline __m128 CmpLt(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
inline __m128d CmpLt(__m128d a, __m128d b) { return _mm_cmplt_pd(a, b); }
inline __m128 CmpNotLt(__m128 a, __m128 b) { return _mm_cmpnlt_ps(a, b); }
inline __m128d CmpNotLt(__m128d a, __m128d b) { return _mm_cmpnlt_pd(a, b); }
inline __m128 CmpNotLe(__m128 a, __m128 b) { return _mm_cmpnle_ps(a, b); }
inline __m128d CmpNotLe(__m128d a, __m128d b) { return _mm_cmpnle_pd(a, b); }
inline __m128 And(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128d And(__m128d a, __m128d b) { return _mm_and_pd(a, b); }
inline __m128 AndNot(__m128 a, __m128 b) { return _mm_andnot_ps(a, b); }
inline __m128d AndNot(__m128d a, __m128d b) { return _mm_andnot_pd(a, b); }
inline __m128 Or(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128d Or(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
TORVEL_LANES_INLINE __m128 Xor(__m128 a, __m128 b) { return _mm_xor_ps(a, b); }
TORVEL_LANES_INLINE __m128d Xor(__m128d a, __m128d b) { return _mm_xor_pd(a, b); }

}  // namespace torvel::TORVEL_PATH
