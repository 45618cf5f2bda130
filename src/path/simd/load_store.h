// Loads and stores of the path kernels: scalars at any address, whole 16-byte vectors (aligned,
// unaligned, non-temporal), partial vectors, single elements in lane 0 and widening loads.
//
// Vectors carry no alignment promise, not even to their element size: a single element moves
// through memcpy (one plain move once compiled), never through a pointer of its type, and a
// 16-byte access is aligned only where the caller has established that it may be.
#pragma once

#include <cstring>
#include <type_traits>

#include "path/complex.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {

// ---- Scalars at any address ------------------------------------------------------------------

// LoadUnaligned(p) reads the element p points to; LoadUnaligned<T>(p) reads a T from any pointer.
template <typename T = void, typename P>
inline auto LoadUnaligned(const P* p) {
  using R = std::conditional_t<std::is_void_v<T>, P, T>;
  static_assert(!std::is_void_v<R>, "name the type read through a void pointer");
  R x;
  std::memcpy(&x, p, sizeof(R));
  return x;
}

template <typename T>
inline void StoreUnaligned(void* p, T x) {
  std::memcpy(p, &x, sizeof(T));
}

// kBytes bytes from s to d, any alignment, as one move where the size allows.
template <size_t kBytes>
inline void Move(void* d, const void* s) {
  std::memcpy(d, s, kBytes);
}

// A read the compiler must keep: it brings the line into the cache (p aligned to its type).
template <typename T>
inline T Touch(const T* p) {
  return *static_cast<const volatile T*>(p);
}

// ---- Whole 16-byte vectors -------------------------------------------------------------------

// The register an element type travels in: floats (and complex floats) in __m128, doubles (and
// complex doubles) in __m128d, integers and raw bytes in __m128i.
enum class Reg { kPs, kPd, kSi };
template <typename T>
inline constexpr Reg kRegOf = Reg::kSi;
template <>
inline constexpr Reg kRegOf<float> = Reg::kPs;
template <>
inline constexpr Reg kRegOf<complex32f> = Reg::kPs;
template <>
inline constexpr Reg kRegOf<double> = Reg::kPd;
template <>
inline constexpr Reg kRegOf<complex64f> = Reg::kPd;

template <Reg>
struct RegType {
  using type = __m128i;
};
template <>
struct RegType<Reg::kPs> {
  using type = __m128;
};
template <>
struct RegType<Reg::kPd> {
  using type = __m128d;
};
template <typename T>
using Vec = typename RegType<kRegOf<std::remove_const_t<T>>>::type;

// Elements of T in one 16-byte vector.
template <typename T>
inline constexpr int64_t kLanes = int64_t(16 / sizeof(T));

template <typename T>
inline Vec<T> LoadA(const T* p) {
  if constexpr (kRegOf<T> == Reg::kPs) {
    return _mm_load_ps(reinterpret_cast<const float*>(p));
  } else if constexpr (kRegOf<T> == Reg::kPd) {
    return _mm_load_pd(reinterpret_cast<const double*>(p));
  } else {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
}

template <typename T>
inline Vec<T> LoadU(const T* p) {
  if constexpr (kRegOf<T> == Reg::kPs) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
  } else if constexpr (kRegOf<T> == Reg::kPd) {
    return _mm_loadu_pd(reinterpret_cast<const double*>(p));
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
}

template <typename T>
inline void StoreA(T* p, Vec<T> v) {
  if constexpr (kRegOf<T> == Reg::kPs) {
    _mm_store_ps(reinterpret_cast<float*>(p), v);
  } else if constexpr (kRegOf<T> == Reg::kPd) {
    _mm_store_pd(reinterpret_cast<double*>(p), v);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

template <typename T>
inline void StoreU(T* p, Vec<T> v) {
  if constexpr (kRegOf<T> == Reg::kPs) {
    _mm_storeu_ps(reinterpret_cast<float*>(p), v);
  } else if constexpr (kRegOf<T> == Reg::kPd) {
    _mm_storeu_pd(reinterpret_cast<double*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

// Non-temporal store (p 16-byte aligned): the line bypasses the cache. A kernel that streams
// issues _mm_sfence() before its results are handed back.
template <typename T>
inline void StoreNT(T* p, Vec<T> v) {
  if constexpr (kRegOf<T> == Reg::kPs) {
    _mm_stream_ps(reinterpret_cast<float*>(p), v);
  } else if constexpr (kRegOf<T> == Reg::kPd) {
    _mm_stream_pd(reinterpret_cast<double*>(p), v);
  } else {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

// The aligned or the unaligned form, as the caller knows the pointer to be.
template <bool kAligned, typename T>
inline Vec<T> Load(const T* p) {
  if constexpr (kAligned) {
    return LoadA(p);
  } else {
    return LoadU(p);
  }
}

template <bool kAligned, typename T>
inline void Store(T* p, Vec<T> v) {
  if constexpr (kAligned) {
    StoreA(p, v);
  } else {
    StoreU(p, v);
  }
}

// ---- Partial vectors -------------------------------------------------------------------------

// Eight bytes at any address in the low half of a vector, the high half zero; and the low half
// stored.
inline __m128i LoadLow64(const void* p) { return _mm_cvtsi64_si128(LoadUnaligned<int64_t>(p)); }
inline void StoreLow64(void* p, __m128i v) { StoreUnaligned(p, int64_t(_mm_cvtsi128_si64(v))); }

// Two floats at any address in lanes 0 and 1, +0 in lanes 2 and 3.
inline __m128 LoadTwo(const float* p) { return _mm_castsi128_ps(LoadLow64(p)); }

// 16, 8 or 4 bytes at any address, repeated to fill the vector, so that every lane holds source
// data (a lane of other data could raise a floating-point flag of its own).
inline __m128i LoadRepeated(const void* p, int bytes) {
  if (bytes == 16) return _mm_loadu_si128(static_cast<const __m128i*>(p));
  if (bytes == 8) {
    const __m128i v = LoadLow64(p);
    return _mm_unpacklo_epi64(v, v);
  }
  return _mm_set1_epi32(LoadUnaligned<int32_t>(p));
}

// The first `bytes` bytes of v (0 to 16) at any address.
inline void StorePartial(void* p, __m128i v, size_t bytes) {
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  std::memcpy(p, lanes, bytes);
}

// ---- Single elements in lane 0 ---------------------------------------------------------------

// The element at p in lane 0, every other lane zero (integers zero-extended).
template <typename T>
inline Vec<T> LoadOne(const T* p) {
  const auto x = LoadUnaligned(p);
  if constexpr (std::is_same_v<T, float>) {
    return _mm_set_ss(x);
  } else if constexpr (std::is_same_v<T, double>) {
    return _mm_set_sd(x);
  } else if constexpr (sizeof(T) == 8) {
    return _mm_cvtsi64_si128(int64_t(x));
  } else {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
    return _mm_cvtsi32_si128(int(std::make_unsigned_t<T>(x)));
  }
}

// Lane 0 of v to p.
template <typename T>
inline void StoreOne(T* p, Vec<T> v) {
  if constexpr (std::is_same_v<T, float>) {
    StoreUnaligned(p, _mm_cvtss_f32(v));
  } else if constexpr (std::is_same_v<T, double>) {
    StoreUnaligned(p, _mm_cvtsd_f64(v));
  } else if constexpr (sizeof(T) == 8) {
    StoreUnaligned(p, T(_mm_cvtsi128_si64(v)));
  } else {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
    StoreUnaligned(p, T(_mm_cvtsi128_si32(v)));
  }
}

// ---- Widening loads --------------------------------------------------------------------------

// Elements at any address as doubles, floats widened exactly: two into a pair, or one into
// lane 0 (lane 1 +0).
inline __m128d LoadTwoAsDouble(const double* p) { return LoadU(p); }
inline __m128d LoadTwoAsDouble(const float* p) { return _mm_cvtps_pd(LoadTwo(p)); }
inline __m128d LoadOneAsDouble(const double* p) { return LoadOne(p); }
inline __m128d LoadOneAsDouble(const float* p) { return _mm_set_sd(LoadUnaligned(p)); }

}  // namespace torvel::TORVEL_PATH
