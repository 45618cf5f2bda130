// Pixels in lanes and back, for the integer-pixel filters and every column filter: samples widened
// as the fast kernels multiply them with their taps (16s samples into the upper half of a lane, to
// meet taps scaled by 2^-16; float samples as they are; the widening itself is simd/widen.h),
// float or double sums turned back into pixels, rounded to nearest with ties to even and
// saturated, NaN giving 0, whatever the MXCSR rounding field, and the four-channel store masks.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/narrow.h"
#include "path/simd/widen.h"

namespace torvel::TORVEL_PATH::filter {

// ---- Widening for the kernels' taps ---------------------------------------------------------

// The kernels with scaled taps widen 16s samples into the upper half of a lane (sample * 65536,
// no sign extension needed) and scale the 16s taps by 2^-16 to meet them; other samples widen
// exactly, float samples stay as they are.
template <class T>
inline constexpr bool kHigh16s = std::is_same_v<T, int16_t>;

// 2^-16, the 16s taps' scale (the first lane is the one used).
alignas(16) inline constexpr float SCALE[4] = {0x1p-16f, 0x1p-16f, 0x1p-16f, 0x1p-16f};

// Four samples at any address as those kernels multiply them.
template <class T>
inline __m128 LoadFourForTaps(const T* p) {
  if constexpr (kHigh16s<T>) {
    return LoadFourHighAsFloat(p);
  } else {
    return LoadFourAsFloat(p);
  }
}

// Eight samples at any address the same way, as two blocks of four. Reads exactly those samples.
template <class T>
inline void LoadEightForTaps(const T* p, __m128& lo, __m128& hi) {
  if constexpr (kHigh16s<T>) {
    lo = LoadFourHighAsFloat(p);
    hi = LoadFourHighAsFloat(p + 4);
  } else {
    LoadEightAsFloat(p, lo, hi);
  }
}

// One sample the same way.
template <class T>
inline float SampleForTaps(const T* p) {
  const T v = LoadUnaligned(p);
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    static_assert(sizeof(T) <= 2);
    if constexpr (kHigh16s<T>) return float(int32_t(uint32_t(uint16_t(v)) << 16));
    return float(v);
  }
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

// ---- Four-channel store masks ----------------------------------------------------------------

// AS_MASK_B (bytes) and AS_MASK_W (words): row k (k < 4) keeps the results and drops position p
// where p mod 4 = k, the fourth channel of a step whose first element is channel (3 - k) mod 4;
// row 4 + k keeps only those positions, for the destination values written back.
template <class E>
struct ChannelMasks {
  alignas(16) E row[8][16 / sizeof(E)];
};
template <class E>
constexpr ChannelMasks<E> MakeChannelMasks() {
  ChannelMasks<E> m{};
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < int(16 / sizeof(E)); ++p) {
      m.row[k][p] = p % 4 == k ? E(0) : E(~E(0));
      m.row[4 + k][p] = p % 4 == k ? E(~E(0)) : E(0);
    }
  return m;
}
inline constexpr ChannelMasks<uint8_t> AS_MASK_B = MakeChannelMasks<uint8_t>();
inline constexpr ChannelMasks<uint16_t> AS_MASK_W = MakeChannelMasks<uint16_t>();

}  // namespace torvel::TORVEL_PATH::filter
