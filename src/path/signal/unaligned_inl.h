// Scalar loads and stores at any address, and the 16-byte alignment test: vectors need no alignment
// at all, not even to their element size. A fixed-size memcpy compiles to one move.
#pragma once

#include <cstring>

#include "path/path.h"

namespace torvel::TORVEL_PATH {

template <typename T>
inline T LoadUnaligned(const void* p) {
  T x;
  std::memcpy(&x, p, sizeof(T));
  return x;
}

template <typename T>
inline void StoreUnaligned(void* p, T x) {
  std::memcpy(p, &x, sizeof(T));
}

// Eight bytes at any address in the low half of a vector, the high half zero.
inline __m128i LoadLow64(const void* p) { return _mm_cvtsi64_si128(LoadUnaligned<int64_t>(p)); }

inline bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace torvel::TORVEL_PATH
