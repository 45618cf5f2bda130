// Loads, stores and address steps of the float filters: rows lie at exact byte offsets, so a
// pixel need not be aligned even to 4 bytes; scalars and partial vectors go through memcpy or
// unaligned-tolerant intrinsics.
#pragma once

#include <cstring>
#include <type_traits>

#include "path/path.h"

namespace torvel::TORVEL_PATH::filter {

// Pointer `bytes` bytes away from p, in pointer width whatever the operands' types.
template <typename T>
inline T* ByteOffset(T* p, int64_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

inline float LoadF(const void* p) {
  float x;
  std::memcpy(&x, p, 4);
  return x;
}
inline void StoreF(void* p, float x) { std::memcpy(p, &x, 4); }

inline __m128 LoadU(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
inline __m128 LoadA(const void* p) { return _mm_load_ps(static_cast<const float*>(p)); }
inline void StoreU(void* p, __m128 v) { _mm_storeu_ps(static_cast<float*>(p), v); }
inline void StoreA(void* p, __m128 v) { _mm_store_ps(static_cast<float*>(p), v); }

// Two floats into lanes 0 and 1 (one 8-byte load), the others zero.
inline __m128 Load2(const void* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(p)));
}
// 16-byte loads and stores whose alignment a kernel family knows at compile time.
template <bool kAligned>
inline __m128 LoadVec(const void* p) {
  if constexpr (kAligned) {
    return LoadA(p);
  } else {
    return LoadU(p);
  }
}
template <bool kAligned>
inline void StoreVec(void* p, __m128 v) {
  if constexpr (kAligned) {
    StoreA(p, v);
  } else {
    StoreU(p, v);
  }
}

// The first n (0 to 4) floats at p, the remaining lanes zero; nothing past them is read.
inline __m128 LoadPart(const void* p, int n) {
  const auto* b = static_cast<const uint8_t*>(p);
  switch (n) {
    case 0:
      return _mm_setzero_ps();
    case 1:
      return _mm_set_ss(LoadF(b));
    case 2:
      return Load2(b);
    case 3:
      return _mm_movelh_ps(Load2(b), _mm_set_ss(LoadF(b + 8)));
    default:
      return LoadU(b);
  }
}
inline void Store2(void* p, __m128 v) {
  _mm_storel_epi64(static_cast<__m128i*>(p), _mm_castps_si128(v));
}
inline void Store1(void* p, __m128 v) { StoreF(p, _mm_cvtss_f32(v)); }

// Lanes 0 to 3 hold the floats at p[0], p[-1], p[-2], p[-3]: four kernel taps walked backwards.
inline __m128 LoadReversed(const float* p) {
  const __m128 v = LoadU(ByteOffset(p, -12));
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace torvel::TORVEL_PATH::filter
