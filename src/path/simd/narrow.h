// Narrowing of 32-bit lanes to 16- and 8-bit elements with saturation (Packs<T>), and the bias
// constants that let the unsigned 16-bit narrowing run on the signed pack below SSE4.1, and
// PackLanes<T> over them.
#pragma once

#include "path/path.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {

// 0 to 65535 through the signed pack: each 32-bit value moves down by 32768 (c_32768d), packs
// with signed saturation, and each word moves back up by 0x8000 modulo 2^16 (c_32768w).
alignas(16) inline constexpr int32_t c_32768d[4] = {-32768, -32768, -32768, -32768};
alignas(16) inline constexpr uint16_t c_32768w[8] = {0x8000, 0x8000, 0x8000, 0x8000,
                                                     0x8000, 0x8000, 0x8000, 0x8000};

// 32-bit lanes to destination elements: Words packs two vectors to eight 16-bit words, Bytes two
// word vectors to sixteen bytes, each with the saturation of its destination type.
template <class T>
struct Packs;

template <>
struct Packs<int16_t> {
  static __m128i Words(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
};

template <>
struct Packs<uint16_t> {
  static __m128i Words(__m128i a, __m128i b) {
    const __m128i bias = LoadA(c_32768d);
    const __m128i w = _mm_packs_epi32(_mm_add_epi32(a, bias), _mm_add_epi32(b, bias));
    return _mm_sub_epi16(w, LoadA(c_32768w));
  }
};

template <>
struct Packs<uint8_t> {
  static __m128i Words(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
  static __m128i Bytes(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
};

template <>
struct Packs<int8_t> {
  static __m128i Words(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
  static __m128i Bytes(__m128i a, __m128i b) { return _mm_packs_epi16(a, b); }
};

// 32-bit lanes as Dst elements at the bottom of the vector (a and b for eight 16-bit elements,
// a and b each twice for eight bytes); 32-bit elements are the lanes of a as they are.
template <class Dst>
inline __m128i PackLanes(__m128i a, __m128i b) {
  if constexpr (sizeof(Dst) == 4) {
    return a;
  } else {
    const __m128i w = Packs<Dst>::Words(a, b);
    if constexpr (sizeof(Dst) == 1) return Packs<Dst>::Bytes(w, w);
    return w;
  }
}

}  // namespace torvel::TORVEL_PATH
