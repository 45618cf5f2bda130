// Element-wise drivers and 16-byte vector helpers shared by the conversion and threshold kernels.
//
// A kernel takes single elements until its destination reaches a 16-byte boundary, then whole
// blocks, then single elements again. A single element goes through the same vector operation as
// a block (loaded into lane 0), so results never depend on alignment or on where an element falls.
#pragma once

#include "path/path.h"
#include "path/signal/unaligned_inl.h"

namespace torvel::TORVEL_PATH {

// Elements to take one at a time before p reaches a 16-byte boundary, at most len. None when p is
// not even element-aligned: the blocks then use unaligned stores throughout.
template <typename T>
inline int64_t HeadTo16(const T* p, int64_t len) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a % sizeof(T) != 0) return 0;
  const int64_t head = static_cast<int64_t>(((16 - (a & 15)) & 15) / sizeof(T));
  return head < len ? head : len;
}

// one(i) for single elements until alignOn + i is 16-byte aligned, block(i) for each block of
// kBlock elements, one(i) for the rest. Indices are 64-bit.
template <int kBlock, typename T, typename OneFn, typename BlockFn>
inline void ForEachBlock(const T* alignOn, int len, OneFn one, BlockFn block) {
  const int64_t n = len;
  int64_t i = 0;
  for (const int64_t head = HeadTo16(alignOn, n); i < head; ++i) one(i);
  for (; i + kBlock <= n; i += kBlock) block(i);
  for (; i < n; ++i) one(i);
}

// Loads and stores of a full 16-byte vector (unaligned) and of one element in lane 0; the
// single elements go through memcpy, as the vectors need not be aligned to their element.
inline __m128 LoadU(const float* p) { return _mm_loadu_ps(p); }
inline __m128d LoadU(const double* p) { return _mm_loadu_pd(p); }
inline __m128i LoadU(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadU(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreU(float* p, __m128 v) { _mm_storeu_ps(p, v); }
inline void StoreU(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void StoreU(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreU(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128 LoadOne(const float* p) { return _mm_set_ss(LoadUnaligned<float>(p)); }
inline __m128d LoadOne(const double* p) { return _mm_set_sd(LoadUnaligned<double>(p)); }
inline __m128i LoadOne(const int32_t* p) { return _mm_cvtsi32_si128(LoadUnaligned<int32_t>(p)); }
inline __m128i LoadOne(const int16_t* p) {
  return _mm_cvtsi32_si128(static_cast<uint16_t>(LoadUnaligned<int16_t>(p)));
}
inline void StoreOne(float* p, __m128 v) { StoreUnaligned(p, _mm_cvtss_f32(v)); }
inline void StoreOne(double* p, __m128d v) { StoreUnaligned(p, _mm_cvtsd_f64(v)); }
inline void StoreOne(int32_t* p, __m128i v) { StoreUnaligned(p, int32_t(_mm_cvtsi128_si32(v))); }
inline void StoreOne(int16_t* p, __m128i v) {
  StoreUnaligned(p, static_cast<int16_t>(_mm_cvtsi128_si32(v)));
}

// Broadcasts of one element.
inline __m128 Splat(float v) { return _mm_set1_ps(v); }
inline __m128d Splat(double v) { return _mm_set1_pd(v); }
inline __m128i Splat(int32_t v) { return _mm_set1_epi32(v); }
inline __m128i Splat(int16_t v) { return _mm_set1_epi16(v); }

// Bitwise selection: a where the mask is all ones, b where it is all zeros.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Signed 32-bit minimum and maximum (one instruction from SSE4.1 on).
inline __m128i MinI32(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_min_epi32(a, b);
#else
  return Select(_mm_cmpgt_epi32(a, b), b, a);
#endif
}
inline __m128i MaxI32(__m128i a, __m128i b) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_max_epi32(a, b);
#else
  return Select(_mm_cmpgt_epi32(a, b), a, b);
#endif
}

// dst[i] = op(src[i]) for len elements of one type, src equal to dst allowed: two vectors a block.
template <typename T, typename Op>
inline void MapVectors(const T* src, T* dst, int len, Op op) {
  constexpr int kLanes = static_cast<int>(16 / sizeof(T));
  ForEachBlock<2 * kLanes>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, op(LoadOne(src + i))); },
      [&](int64_t i) {
        const auto a = op(LoadU(src + i));
        const auto b = op(LoadU(src + i + kLanes));
        StoreU(dst + i, a);
        StoreU(dst + i + kLanes, b);
      });
}

}  // namespace torvel::TORVEL_PATH
