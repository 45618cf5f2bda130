// Helpers of the reduction kernels: loads at any address and lane access on SSE registers.
#pragma once

#include "path/path.h"
#include "path/signal/unaligned_inl.h"

namespace torvel::TORVEL_PATH {

// The vectors carry no alignment promise, so single elements are read through memcpy (a plain
// load instruction) rather than through a pointer that might be misaligned for its type.
inline double LoadDouble(const double* p) { return LoadUnaligned<double>(p); }
inline float LoadFloat(const float* p) { return LoadUnaligned<float>(p); }
template <typename T>
inline T LoadInt(const T* p) {
  return LoadUnaligned<T>(p);
}

inline uintptr_t AddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline __m128d LoadPair(const double* p) { return _mm_loadu_pd(p); }
// (p[0], +0): one element into lane 0 of a pair.
inline __m128d LoadLow(const double* p) { return _mm_set_sd(LoadDouble(p)); }

// Two floats at any address, widened exactly to a pair of doubles.
inline __m128d LoadTwoFloatsWidened(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(LoadLow64(p)));
}
// One float at any address, widened, in lane 0 (lane 1 +0).
inline __m128d LoadFloatWidened(const float* p) { return _mm_set_sd(LoadFloat(p)); }

inline double Lane0(__m128d v) { return _mm_cvtsd_f64(v); }
inline double Lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// The upper lane as the lower one, for the scalar combines below.
inline __m128d HighToLow(__m128d v) { return _mm_unpackhi_pd(v, v); }

// The elementary comparisons of the floating-point extrema: MAXPD/MINPD keep the first operand
// only when it is strictly greater (smaller), so an equal value (+0 against -0) or a NaN on
// either side yields the second operand, copied bit for bit.
inline __m128d MaxPair(__m128d held, __m128d met) { return _mm_max_pd(held, met); }
inline __m128d MinPair(__m128d held, __m128d met) { return _mm_min_pd(held, met); }
// Lane 0 only; lane 1 of the first operand passes through.
inline __m128d MaxLow(__m128d held, __m128d met) { return _mm_max_sd(held, met); }
inline __m128d MinLow(__m128d held, __m128d met) { return _mm_min_sd(held, met); }

}  // namespace torvel::TORVEL_PATH
