// Loads and stores of interleaved complex vectors, 16 bytes at a time (one complex double or
// two complex floats), aligned or not as the caller knows the pointers to be.
#pragma once

#include "path/path.h"
#include "path/signal/complex_types.h"
#include "path/signal/unaligned_inl.h"

namespace torvel::TORVEL_PATH {

// Complex pointers may be only 4-byte (or not at all) aligned: every access goes through
// unaligned loads and stores or memcpy, never through a reference to the element.

template <bool kAligned>
inline __m128d LoadComplex(const complex64f* p) {
  return kAligned ? _mm_load_pd(reinterpret_cast<const double*>(p))
                  : _mm_loadu_pd(reinterpret_cast<const double*>(p));
}
template <bool kAligned>
inline __m128 LoadComplex(const complex32f* p) {
  return kAligned ? _mm_load_ps(reinterpret_cast<const float*>(p))
                  : _mm_loadu_ps(reinterpret_cast<const float*>(p));
}
template <bool kAligned>
inline void StoreComplex(complex64f* p, __m128d v) {
  kAligned ? _mm_store_pd(reinterpret_cast<double*>(p), v)
           : _mm_storeu_pd(reinterpret_cast<double*>(p), v);
}
template <bool kAligned>
inline void StoreComplex(complex32f* p, __m128 v) {
  kAligned ? _mm_store_ps(reinterpret_cast<float*>(p), v)
           : _mm_storeu_ps(reinterpret_cast<float*>(p), v);
}

// Complex elements in one 16-byte vector.
template <typename C>
inline constexpr int64_t kComplexPerVector = int64_t(16 / sizeof(C));

inline bool AllAligned16(const void* a, const void* b, const void* c) {
  return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b) |
           reinterpret_cast<uintptr_t>(c)) &
          15) == 0;
}

}  // namespace torvel::TORVEL_PATH
