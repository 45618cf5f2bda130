// Byte-moving helpers of the image kernels: 16-byte loads and stores by alignment, small moves
// through memcpy (any alignment), and the cache touch that warms a line without using it.
#pragma once

#include <cstring>

#include "path/path.h"

namespace torvel::TORVEL_PATH {

inline __m128i LoadA(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StoreA(void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void StoreNT(void* p, __m128i v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }

// Two 8-byte loads joined into one vector: the load form for sources 8 bytes off a 16-byte
// boundary.
inline __m128i LoadHalves(const void* p) {
  const __m128i lo = _mm_loadl_epi64(static_cast<const __m128i*>(p));
  const double* hi = reinterpret_cast<const double*>(static_cast<const uint8_t*>(p) + 8);
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), hi));
}

template <size_t kBytes>
inline void Move(void* d, const void* s) {
  std::memcpy(d, s, kBytes);
}

inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A read the compiler must keep: it only brings the line into the cache.
inline uint8_t Touch(const uint8_t* p) { return *static_cast<const volatile uint8_t*>(p); }

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
inline unsigned Mod16(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p) & 15); }

// Byte address of row y: the product is formed in pointer width.
inline const uint8_t* RowAt(const uint8_t* first, ptrdiff_t y, int step) {
  return first + y * ptrdiff_t(step);
}
inline uint8_t* RowAt(uint8_t* first, ptrdiff_t y, int step) { return first + y * ptrdiff_t(step); }

}  // namespace torvel::TORVEL_PATH
