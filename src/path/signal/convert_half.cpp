// Half-precision conversions: int16 and float to binary16, binary16 to float and to int16.
//
// binary16: sign bit 15, exponent bits 10-14 with bias 15, fraction bits 0-9. Placed in the upper
// half of a 32-bit word with the other 31 bits shifted right by 3, a half lands in a float's
// fields with the half's bias; multiplying by 2^112 (or adding 112 << 23 to the bits of a normal
// number) moves the bias from 15 to 127, and multiplying by 2^-112 moves it back.
#include "path/path.h"
#include "path/signal/convert.h"
#include "path/simd/elementwise.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

inline __m128i I32(int32_t v) { return _mm_set1_epi32(v); }
inline __m128 F32Bits(int32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(bits)); }

constexpr int32_t kTwoPow112 = 0x77800000;
constexpr int32_t kTwoPowMinus112 = 0x07800000;
constexpr int32_t kFloat65536 = 0x47800000;
constexpr int32_t kFloatBelow65536 = 0x477FFFFF;  // 65535.996, the largest float below 65536
constexpr int32_t kRebias = 112 << 23;            // 0x38000000

// Half words (lanes 0-3 or 4-7) in the upper halves of dwords, with the lower halves zero.
inline __m128i HalvesHighLow(__m128i v) { return _mm_unpacklo_epi16(_mm_setzero_si128(), v); }
inline __m128i HalvesHighHigh(__m128i v) { return _mm_unpackhi_epi16(_mm_setzero_si128(), v); }

// The sign stays in bit 31, the rest moves right by 3: exponent and fraction in the float's
// fields, with the half's bias.
inline __m128i PlaceHalf(__m128i upper) {
  const __m128i sign = _mm_and_si128(upper, I32(INT32_MIN));
  return _mm_or_si128(sign, _mm_srli_epi32(_mm_and_si128(upper, I32(0x7FFFFFFF)), 3));
}

// ---- int16 to half -----------------------------------------------------------------------------

// Four magnitudes (uint32 lanes) to half magnitude bits, rounded on the float's pattern: add just
// under half a unit of the 13 bits that go (plus the lowest kept bit, for ties to even), remove
// the bias difference from the upper 16 bits with saturation at 0, shift the fraction into place.
inline __m128i MagnitudeToHalf(__m128i magnitude, bool nearest) {
  __m128i b = _mm_castps_si128(_mm_cvtepi32_ps(magnitude));
  if (nearest) {
    const __m128i keptLowest = _mm_and_si128(_mm_srli_epi32(b, 13), I32(1));
    b = _mm_add_epi32(b, _mm_add_epi32(keptLowest, I32(0xFFF)));
  }
  b = _mm_subs_epu16(b, I32(0x38000000));
  return _mm_srli_epi32(b, 13);
}

inline __m128i Int16ToHalf(__m128i v, bool nearest) {
  const __m128i sign = _mm_srai_epi16(v, 15);
  // |v| as an unsigned word: -32768 gives 0x8000, which widens to 32768.
#if TORVEL_PATH_LEVEL >= 2
  const __m128i magnitude = _mm_abs_epi16(v);
#else
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
#endif
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = MagnitudeToHalf(_mm_unpacklo_epi16(magnitude, zero), nearest);
  const __m128i hi = MagnitudeToHalf(_mm_unpackhi_epi16(magnitude, zero), nearest);
  return _mm_or_si128(_mm_packs_epi32(lo, hi), _mm_and_si128(sign, _mm_set1_epi16(INT16_MIN)));
}

// ---- half to float -----------------------------------------------------------------------------

// Exact for every half: exponent 31 becomes the float's all-ones exponent (infinity, NaN), then
// the product with 2^112 rebiases, turns half subnormals into normal floats and quiets a
// signaling NaN.
inline __m128 HalfToFloat(__m128i upper) {
  __m128i w = PlaceHalf(upper);
  const __m128i halfExponent = I32(0x1F << 23);
  const __m128i maxExponent = _mm_cmpeq_epi32(_mm_and_si128(w, halfExponent), halfExponent);
  w = _mm_or_si128(w, _mm_and_si128(maxExponent, I32(0x7F800000)));
  return _mm_mul_ps(_mm_castsi128_ps(w), F32Bits(kTwoPow112));
}

// ---- float to half -----------------------------------------------------------------------------

// The float's sign moved to bit 15 of each dword.
inline __m128i SignToBit15(__m128 x) {
  return _mm_srli_epi32(_mm_and_si128(_mm_castps_si128(x), I32(INT32_MIN)), 16);
}

// Each dword's low 16 bits hold its half. Round to nearest even: magnitudes above 65536 (and
// infinity) become 65536, which gives the half infinity; the product with 2^-112 rounds half
// subnormals to multiples of 2^-149; then the pattern is rounded at bit 13. NaNs pass through the
// minimum and saturate to 0x7FFF.
inline __m128i FloatToHalfNearest(__m128 x) {
  const __m128 magnitude = _mm_andnot_ps(F32Bits(INT32_MIN), x);
  const __m128 m = _mm_min_ps(F32Bits(kFloat65536), magnitude);
  const __m128i p = _mm_castps_si128(_mm_mul_ps(m, F32Bits(kTwoPowMinus112)));
  const __m128i keptLowest = _mm_and_si128(_mm_srli_epi32(p, 13), I32(1));
  const __m128i q = _mm_add_epi32(p, _mm_add_epi32(keptLowest, I32(0xFFF)));
  return _mm_or_si128(MinI32(_mm_srli_epi32(q, 13), I32(0x7FFF)), SignToBit15(x));
}

// Toward zero with saturation: finite magnitudes are held to 65535.996 (giving 65504), infinities
// and NaNs to 65536 at the most (infinity, NaN payload bits 13-21 kept), then truncated at bit 13.
inline __m128i FloatToHalfTruncate(__m128 x) {
  const __m128 magnitude = _mm_andnot_ps(F32Bits(INT32_MIN), x);
  const __m128i finite = _mm_cmplt_epi32(_mm_castps_si128(magnitude), I32(0x7F800000));
  const __m128 limit = _mm_castsi128_ps(Select(finite, I32(kFloatBelow65536), I32(kFloat65536)));
  const __m128 m = _mm_min_ps(limit, magnitude);
  const __m128i p = _mm_castps_si128(_mm_mul_ps(m, F32Bits(kTwoPowMinus112)));
  const __m128i bits = _mm_and_si128(_mm_srli_epi32(p, 13), I32(0x7FFF));
  return _mm_or_si128(bits, SignToBit15(x));
}

// ---- half to int16 -----------------------------------------------------------------------------

// Floats of one dword group of halves, for the scale factor s, before rounding: the half rebuilt
// with an implicit leading one and rebiased so that it carries the factor 2^-s (half subnormals
// and zeros become tiny non-zero floats, which round to 0). NaNs have been cleared to +0.
inline __m128 HalfScaledForRounding(__m128i upper, int s) {
  const __m128i w = PlaceHalf(upper);
  if (s > 1) {
    // Finite halves have s taken off the exponent; infinity stays 65536 and saturates.
    const __m128i rebuilt = _mm_add_epi32(w, I32(kRebias));
    const __m128i finite =
        _mm_cmplt_epi32(_mm_and_si128(rebuilt, I32(0x7FFFFFFF)), I32(kFloat65536));
    return _mm_castsi128_ps(_mm_sub_epi32(rebuilt, _mm_and_si128(finite, I32(s << 23))));
  }
  if (s >= -13) return _mm_castsi128_ps(_mm_add_epi32(w, I32(kRebias - s * (1 << 23))));
  // Below -13 the rebuild would no longer round zeros and subnormals to 0: the exact value, with
  // the factor held at 2^40 (from there on every non-zero half saturates), clamped to +-65536.
  const int t = s < -40 ? -40 : s;
  const __m128 normal = _mm_castsi128_ps(_mm_add_epi32(w, I32(kRebias - t * (1 << 23))));
  const __m128i fraction = _mm_and_si128(_mm_srli_epi32(upper, 16), I32(0x3FF));
  const __m128 small =
      _mm_or_ps(_mm_mul_ps(_mm_cvtepi32_ps(fraction), F32Bits((127 - 24 - t) << 23)),
                _mm_castsi128_ps(_mm_and_si128(upper, I32(INT32_MIN))));
  const __m128i exponentZero = _mm_cmpeq_epi32(_mm_and_si128(upper, I32(0x7C000000)), I32(0));
  const __m128 value =
      _mm_castsi128_ps(Select(exponentZero, _mm_castps_si128(small), _mm_castps_si128(normal)));
  return _mm_max_ps(_mm_min_ps(value, F32Bits(kFloat65536)), F32Bits(kFloat65536 | INT32_MIN));
}

inline __m128i RoundToInt32(__m128 v, bool truncate) {
  return truncate ? _mm_cvttps_epi32(v) : _mm_cvtps_epi32(v);
}

inline __m128i HalfToInt16(__m128i v, int s, bool truncate) {
  const __m128i magnitude = _mm_and_si128(v, _mm_set1_epi16(0x7FFF));
  if (s > 16) {
    // Every finite value gives 0; infinities saturate by their sign.
    const __m128i infinite = _mm_cmpeq_epi16(magnitude, _mm_set1_epi16(0x7C00));
    const __m128i saturated = _mm_xor_si128(_mm_set1_epi16(0x7FFF), _mm_srai_epi16(v, 15));
    return _mm_and_si128(infinite, saturated);
  }
  const __m128i nan = _mm_cmpgt_epi16(magnitude, _mm_set1_epi16(0x7C00));
  const __m128i cleared = _mm_andnot_si128(nan, v);
  const __m128i lo = RoundToInt32(HalfScaledForRounding(HalvesHighLow(cleared), s), truncate);
  const __m128i hi = RoundToInt32(HalfScaledForRounding(HalvesHighHigh(cleared), s), truncate);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace

// Round mode 0 truncates toward zero, every other value rounds to nearest even.
void ownvyxsCnvrt_16s16f(const int16_t* src, uint16_t* dst, int len, int roundMode) {
  const bool nearest = roundMode != 0;
  ForEachBlock<8>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, Int16ToHalf(LoadOne(src + i), nearest)); },
      [&](int64_t i) { StoreU(dst + i, Int16ToHalf(LoadU(src + i), nearest)); });
}

void ownvyxsCnvrt_16f32f(const uint16_t* src, float* dst, int len) {
  ForEachBlock<8>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, HalfToFloat(HalvesHighLow(LoadOne(src + i)))); },
      [&](int64_t i) {
        const __m128i v = LoadU(src + i);
        StoreU(dst + i, HalfToFloat(HalvesHighLow(v)));
        StoreU(dst + i + 4, HalfToFloat(HalvesHighHigh(v)));
      });
}

// Round mode 0 truncates and saturates at 65504; every other value rounds to nearest even and
// overflows to infinity.
void ownvyxsCnvrt_32f16f_Asm(const float* src, uint16_t* dst, int len, int roundMode) {
  const auto run = [&](auto alignOn, auto convert4) {
    ForEachBlock<8>(
        alignOn, len, [&](int64_t i) { StoreOne(dst + i, convert4(LoadOne(src + i))); },
        [&](int64_t i) {
          const __m128i a = convert4(LoadU(src + i));
          const __m128i b = convert4(LoadU(src + i + 4));
          StoreU(dst + i, PackLow16(a, b));
        });
  };
  if (roundMode != 0) {
    run(src, [](__m128 x) { return FloatToHalfNearest(x); });
  } else {
    run(dst, [](__m128 x) { return FloatToHalfTruncate(x); });
  }
}

// saturate16(round(v x 2^-s)); NaNs give 0. Round mode 0 truncates, every other value rounds
// under the rounding field.
void ownvyxsCnvrt_16f16s_Asm(const uint16_t* src, int16_t* dst, int len, int roundMode,
                             int scaleFactor) {
  const bool truncate = roundMode == 0;
  ForEachBlock<8>(
      dst, len,
      [&](int64_t i) { StoreOne(dst + i, HalfToInt16(LoadOne(src + i), scaleFactor, truncate)); },
      [&](int64_t i) { StoreU(dst + i, HalfToInt16(LoadU(src + i), scaleFactor, truncate)); });
}

}  // namespace torvel::TORVEL_PATH
