// Lanes of the integer-pixel filters: four samples of any integer pixel type widened exactly to
// float (or to double for 32s), and float or double sums turned back into pixels, rounded to
// nearest with ties to even and saturated, NaN giving 0, whatever the MXCSR rounding field.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "path/image/convert_lanes.h"
#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// Bytes 0 to 3 to the low byte of the four 32-bit lanes, the other bytes zeroed (0xFF selects
// zero in PSHUFB): the SSSE3 widening of four 8u samples.
alignas(16) inline constexpr uint8_t MASK_B[16] = {0, 0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF,
                                                   2, 0xFF, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF};

// ---- Widening --------------------------------------------------------------------------------

// Four consecutive samples at any address as 32-bit integers: 8u and 16u zero-extended, 8s and
// 16s sign-extended, 32s as they are.
template <class T>
inline __m128i LoadFourAsInt32(const T* p) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const __m128i v = _mm_cvtsi32_si128(LoadUnaligned<int32_t>(p));
#if TORVEL_PATH_LEVEL >= 2
    return _mm_shuffle_epi8(v, LoadA(MASK_B));
#else
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
#endif
  } else if constexpr (std::is_same_v<T, int8_t>) {
    const __m128i v = _mm_cvtsi32_si128(LoadUnaligned<int32_t>(p));
#if TORVEL_PATH_LEVEL >= 3
    return _mm_cvtepi8_epi32(v);
#else
    const __m128i bytes = _mm_unpacklo_epi8(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(bytes, bytes), 24);
#endif
  } else if constexpr (std::is_same_v<T, int16_t>) {
    const __m128i v = LoadLow64(p);
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return _mm_unpacklo_epi16(LoadLow64(p), _mm_setzero_si128());
  } else {
    static_assert(std::is_same_v<T, int32_t>);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
}

// Four samples as floats, exactly (every 8- and 16-bit value is a float).
template <class T>
inline __m128 LoadFourAsFloat(const T* p) {
  // Float pixels (the float column filters' plain loop) are taken as they are.
  if constexpr (std::is_same_v<T, float>) {
    return _mm_loadu_ps(p);
  } else {
    static_assert(sizeof(T) <= 2);
    return _mm_cvtepi32_ps(LoadFourAsInt32(p));
  }
}

// Four 16s samples as sample * 65536, in the upper half of each lane (exact as a float too): the
// row-pair kernels' widening, for taps scaled by 2^-16.
inline __m128 LoadFourHighAsFloat(const int16_t* p) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), LoadLow64(p)));
}

// One sample as a float, in the same widening as the four-sample loads of its kernel.
template <class T, bool kHigh16s = false>
inline float SampleAsFloat(const T* p) {
  static_assert(sizeof(T) <= 2);
  const T v = LoadUnaligned(p);
  if constexpr (kHigh16s) return float(int32_t(uint32_t(uint16_t(v)) << 16));
  return float(v);
}

// ---- Conversion of sums ----------------------------------------------------------------------

// Four 32-bit lanes holding integers equal to the sums rounded to nearest with ties to even. The
// lanes hold integer-range values already (|x| < 2^31): x - trunc(x) is exact, so a tie is seen
// exactly and no step depends on the rounding field.
inline __m128i RoundNearestEven(__m128 x) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_cvttps_epi32(_mm_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
#else
  const __m128i t = _mm_cvttps_epi32(x);
  const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(t));
  const __m128i one = _mm_set1_epi32(1);
  const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(t, one), one));
  const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
  const __m128 up = _mm_or_ps(_mm_cmpgt_ps(f, half), _mm_and_ps(_mm_cmpeq_ps(f, half), odd));
  const __m128 down =
      _mm_or_ps(_mm_cmplt_ps(f, minusHalf), _mm_and_ps(_mm_cmpeq_ps(f, minusHalf), odd));
  // A true mask is -1: subtracting it rounds up, adding it rounds down.
  return _mm_add_epi32(_mm_sub_epi32(t, _mm_castps_si128(up)), _mm_castps_si128(down));
#endif
}

// Two doubles rounded the same way, as two 64-bit lanes of doubles holding integers.
inline __m128d RoundNearestEven(__m128d x) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
#else
  const __m128i t = _mm_cvttpd_epi32(x);
  const __m128d whole = _mm_cvtepi32_pd(t);
  const __m128d f = _mm_sub_pd(x, whole);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i odd32 = _mm_cmpeq_epi32(_mm_and_si128(t, one), one);
  const __m128d odd = _mm_castsi128_pd(_mm_shuffle_epi32(odd32, _MM_SHUFFLE(1, 1, 0, 0)));
  const __m128d half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5), unit = _mm_set1_pd(1.0);
  const __m128d up = _mm_or_pd(_mm_cmpgt_pd(f, half), _mm_and_pd(_mm_cmpeq_pd(f, half), odd));
  const __m128d down =
      _mm_or_pd(_mm_cmplt_pd(f, minusHalf), _mm_and_pd(_mm_cmpeq_pd(f, minusHalf), odd));
  return _mm_sub_pd(_mm_add_pd(whole, _mm_and_pd(up, unit)), _mm_and_pd(down, unit));
#endif
}

// The range of a pixel type as floating-point bounds of the sums.
template <class Dst, class F>
inline constexpr F kLowest = F(std::numeric_limits<Dst>::min());
template <class Dst, class F>
inline constexpr F kHighest = F(std::numeric_limits<Dst>::max());

// Float sums of 8- and 16-bit pixels to 32-bit lanes: a NaN becomes 0, then the sum is held to
// the type's range (a sum at or beyond a bound gives that bound) and rounded. Float pixels keep
// the sums' bits as they are.
template <class Dst>
inline __m128i RoundSums(__m128 s) {
  if constexpr (std::is_same_v<Dst, float>) {
    return _mm_castps_si128(s);
  } else {
    static_assert(sizeof(Dst) <= 2);
    const __m128 ordered = _mm_and_ps(s, _mm_cmpord_ps(s, s));
    const __m128 held = _mm_min_ps(_mm_max_ps(ordered, _mm_set1_ps(kLowest<Dst, float>)),
                                   _mm_set1_ps(kHighest<Dst, float>));
    return RoundNearestEven(held);
  }
}

// Four double sums of 32s pixels (lo: values 0, 1; hi: values 2, 3) to 32-bit lanes, the same way.
inline __m128d RoundSum32s(__m128d s) {
  const __m128d ordered = _mm_and_pd(s, _mm_cmpord_pd(s, s));
  const __m128d held =
      _mm_min_pd(_mm_max_pd(ordered, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
  return RoundNearestEven(held);
}
inline __m128i RoundSums32s(__m128d lo, __m128d hi) {
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(RoundSum32s(lo)), _mm_cvttpd_epi32(RoundSum32s(hi)));
}

// 32-bit lanes already inside Dst's range as Dst elements at the bottom of the vector.
template <class Dst>
inline __m128i PackLanes(__m128i a, __m128i b) {
  if constexpr (sizeof(Dst) == 4) {
    return a;
  } else {
    const __m128i w = Packs<Dst>::Words(a, b);
    if constexpr (sizeof(Dst) == 1) return Packs<Dst>::Bytes(w, w);
    return w;
  }
}

// The first n (1 to 4) of four converted lanes to d, any alignment.
template <class Dst>
inline void StoreLanes(Dst* d, __m128i lanes, int n) {
  const __m128i v = PackLanes<Dst>(lanes, lanes);
  if (n == 4) {
    if constexpr (sizeof(Dst) == 1) {
      StoreUnaligned(d, _mm_cvtsi128_si32(v));
    } else if constexpr (sizeof(Dst) == 2) {
      StoreLow64(d, v);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
  } else {
    StorePartial(d, v, size_t(n) * sizeof(Dst));
  }
}

}  // namespace torvel::TORVEL_PATH::filter
