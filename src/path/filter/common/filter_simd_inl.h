// What the filters add to the SIMD vocabulary: rows at exact byte offsets (a pixel need not
// be aligned even to 4 bytes), partial window loads that never read past the last sample asked
// for, kernel taps gathered backwards, and loops unrolled over constant indices.
#pragma once

#include <type_traits>
#include <utility>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// Pointer `bytes` bytes away from p, in pointer width whatever the operands' types: image rows
// lie a byte step apart, which need not be a whole number of floats.
template <typename T>
inline T* ByteOffset(T* p, int64_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

// The first n (0 to 4) floats at p, the remaining lanes +0; nothing past them is read.
inline __m128 LoadPart(const float* p, int n) {
  switch (n) {
    case 0:
      return _mm_setzero_ps();
    case 1:
      return LoadOne(p);
    case 2:
      return LoadTwo(p);
    case 3:
      return _mm_movelh_ps(LoadTwo(p), LoadOne(p + 2));
    default:
      return LoadU(p);
  }
}

// Lanes 0 and 1 of v to p, any alignment.
inline void StoreTwo(float* p, __m128 v) { StoreLow64(p, _mm_castps_si128(v)); }

// Lanes 0 to 3 hold the floats at p[0], p[-1], p[-2], p[-3]: four kernel taps walked backwards.
inline __m128 LoadReversed(const float* p) {
  const __m128 v = LoadU(p - 3);
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Calls f.operator()<i>() for i = 0 .. kCount - 1, each index a constant, so arrays indexed by it
// live in registers.
template <int kCount, typename F>
[[gnu::always_inline]] inline void Unrolled(const F& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) __attribute__((always_inline)) {
    (f.template operator()<i>(), ...);
  }
  (std::make_integer_sequence<int, kCount>{});
}

}  // namespace torvel::TORVEL_PATH::filter
