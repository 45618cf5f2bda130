// Two vectors joined at a byte offset: the bytes of one from the offset on, followed by the first
// bytes of the next (PALIGNR from SSSE3 on, two shifts and an OR below it), and the same join of
// float lanes.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

// The bytes of prev from kShift on, followed by the first kShift bytes of next (with next equal
// to prev, the vector rotated by kShift bytes). Both forms move the same bytes.
template <int kShift>
inline __m128i Join(__m128i next, __m128i prev) {
  static_assert(kShift >= 0 && kShift <= 16);
#if TORVEL_PATH_LEVEL >= 2
  return _mm_alignr_epi8(next, prev, kShift);
#else
  return _mm_or_si128(_mm_srli_si128(prev, kShift), _mm_slli_si128(next, 16 - kShift));
#endif
}

// Floats: lanes kLanes to 3 of prev followed by lanes 0 to kLanes - 1 of next. Half a vector is
// one SHUFPS on every path; one or three lanes the byte join from SSSE3 on, and below it two
// SHUFPS through the seam lanes (prev's last, next's first), which stay in the float domain.
template <int kLanes>
inline __m128 JoinFloats(__m128 next, __m128 prev) {
  static_assert(kLanes >= 0 && kLanes <= 4);
  if constexpr (kLanes == 0) {
    return prev;
  } else if constexpr (kLanes == 4) {
    return next;
  } else if constexpr (kLanes == 2) {
    return _mm_shuffle_ps(prev, next, _MM_SHUFFLE(1, 0, 3, 2));
  } else {
#if TORVEL_PATH_LEVEL >= 2
    return _mm_castsi128_ps(Join<4 * kLanes>(_mm_castps_si128(next), _mm_castps_si128(prev)));
#else
    const __m128 seam = _mm_shuffle_ps(prev, next, _MM_SHUFFLE(0, 0, 3, 3));  // p3 p3 n0 n0
    if constexpr (kLanes == 1) {
      return _mm_shuffle_ps(prev, seam, _MM_SHUFFLE(2, 0, 2, 1));  // p1 p2 p3 n0
    } else {
      return _mm_shuffle_ps(seam, next, _MM_SHUFFLE(2, 1, 2, 0));  // p3 n0 n1 n2
    }
#endif
  }
}

}  // namespace torvel::TORVEL_PATH
