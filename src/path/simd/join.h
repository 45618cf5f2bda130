// Two vectors joined at a byte offset: the bytes of one from the offset on, followed by the first
// bytes of the next (PALIGNR from SSSE3 on, two shifts and an OR below it).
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

}  // namespace torvel::TORVEL_PATH
