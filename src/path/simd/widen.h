// Widening of 8- and 16-bit elements to 32-bit lanes and to floats: zero extension for unsigned
// elements, sign extension for signed ones, each in the form its path runs best (unpacks on
// SSE3, byte shuffles from SSSE3 on, PMOVSX from SSE4.1 on), plus the byte-shuffle controls.
#pragma once

#include <cstdint>
#include <type_traits>

#include "path/path.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {

// ---- Byte-shuffle controls -------------------------------------------------------------------

// Row k moves bytes k to k + 3 of the source into the low byte of the four 32-bit lanes and
// zeroes the rest (0xFF selects zero in PSHUFB): one shuffle widens four consecutive unsigned
// bytes. Rows 0 to 4 are the filters' MASK_B0 to MASK_B4 (row 0 also their MASK_B).
struct ByteToLaneShuffles {
  alignas(16) uint8_t row[5][16];
};
constexpr ByteToLaneShuffles MakeByteToLaneShuffles() {
  ByteToLaneShuffles m{};
  for (int k = 0; k < 5; ++k)
    for (int b = 0; b < 16; ++b) m.row[k][b] = b % 4 == 0 ? uint8_t(k + b / 4) : uint8_t(0xFF);
  return m;
}
inline constexpr ByteToLaneShuffles kByteToLane = MakeByteToLaneShuffles();

// ---- Registers to 32-bit lanes ---------------------------------------------------------------

#if TORVEL_PATH_LEVEL >= 2
// Bytes k to k + 3 of v, zero-extended (one shuffle; SSSE3 on).
inline __m128i ZeroExtendFourBytesAt(__m128i v, int k) {
  return _mm_shuffle_epi8(v, LoadA(kByteToLane.row[k]));
}
#endif

// Bytes 0 to 3 of v, zero-extended.
inline __m128i ZeroExtendFourBytes(__m128i v) {
#if TORVEL_PATH_LEVEL >= 2
  return ZeroExtendFourBytesAt(v, 0);
#else
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
#endif
}

// Bytes 0 to 3 (lo) and 4 to 7 (hi) of v, zero-extended.
inline void ZeroExtendEightBytes(__m128i v, __m128i& lo, __m128i& hi) {
#if TORVEL_PATH_LEVEL >= 2
  lo = ZeroExtendFourBytesAt(v, 0);
  hi = ZeroExtendFourBytesAt(v, 4);
#else
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_unpacklo_epi8(v, zero);
  lo = _mm_unpacklo_epi16(w, zero);
  hi = _mm_unpackhi_epi16(w, zero);
#endif
}

// All sixteen bytes of v, zero-extended: bytes 4q to 4q + 3 in out[q], by two unpacks against
// zero on every path (each first unpack serves two quarters).
inline void ZeroExtendSixteenBytes(__m128i v, __m128i out[4]) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
  out[0] = _mm_unpacklo_epi16(lo, z), out[1] = _mm_unpackhi_epi16(lo, z);
  out[2] = _mm_unpacklo_epi16(hi, z), out[3] = _mm_unpackhi_epi16(hi, z);
}

// Bytes 4q to 4q + 3 of v alone, zero-extended the same way.
template <int kQuarter>
inline __m128i ZeroExtendByteQuarter(__m128i v) {
  static_assert(kQuarter >= 0 && kQuarter < 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = kQuarter < 2 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
  return kQuarter % 2 == 0 ? _mm_unpacklo_epi16(words, zero) : _mm_unpackhi_epi16(words, zero);
}

// Bytes 0 to 3 of v, sign-extended: PMOVSX from SSE4.1 on, below it each byte unpacked into the
// top of its lane and shifted back arithmetically.
inline __m128i SignExtendFourBytes(__m128i v) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_cvtepi8_epi32(v);
#else
  const __m128i bytes = _mm_unpacklo_epi8(v, v);
  return _mm_srai_epi32(_mm_unpacklo_epi16(bytes, bytes), 24);
#endif
}

// Bytes 4q to 4q + 3 of v, sign-extended from any quarter without a shift first: a byte shuffle
// into the top byte of each lane from SSSE3 on, two unpacks below it; then an arithmetic shift.
template <int kQuarter>
inline __m128i SignExtendByteQuarter(__m128i v) {
  static_assert(kQuarter >= 0 && kQuarter < 4);
#if TORVEL_PATH_LEVEL >= 2
  constexpr char b = 4 * kQuarter;
  const __m128i top =
      _mm_setr_epi8(-1, -1, -1, b, -1, -1, -1, b + 1, -1, -1, -1, b + 2, -1, -1, -1, b + 3);
  return _mm_srai_epi32(_mm_shuffle_epi8(v, top), 24);
#else
  const __m128i words = kQuarter < 2 ? _mm_unpacklo_epi8(v, v) : _mm_unpackhi_epi8(v, v);
  const __m128i dwords =
      kQuarter % 2 == 0 ? _mm_unpacklo_epi16(words, words) : _mm_unpackhi_epi16(words, words);
  return _mm_srai_epi32(dwords, 24);
#endif
}

// Words 0 to 3 of v, zero-extended.
inline __m128i ZeroExtendFourWords(__m128i v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }

// Words 0 to 3 (lo) and 4 to 7 (hi) of v, zero-extended.
inline void ZeroExtendEightWords(__m128i v, __m128i& lo, __m128i& hi) {
  const __m128i zero = _mm_setzero_si128();
  lo = _mm_unpacklo_epi16(v, zero);
  hi = _mm_unpackhi_epi16(v, zero);
}

// Words 0 to 3 of v, sign-extended: PMOVSX from SSE4.1 on, below it each word unpacked into the
// top of its lane and shifted back arithmetically.
inline __m128i SignExtendFourWords(__m128i v) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_cvtepi16_epi32(v);
#else
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
#endif
}

// Words 0 to 3 (lo) and 4 to 7 (hi) of v, sign-extended.
inline void SignExtendEightWords(__m128i v, __m128i& lo, __m128i& hi) {
#if TORVEL_PATH_LEVEL >= 3
  lo = _mm_cvtepi16_epi32(v);
  hi = _mm_cvtepi16_epi32(_mm_srli_si128(v, 8));
#else
  lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
#endif
}

// ---- Memory to 32-bit lanes and floats -------------------------------------------------------

// Four consecutive elements at any address as 32-bit integers: 8u and 16u zero-extended, 8s and
// 16s sign-extended, 32s as they are. Reads exactly those elements.
template <class T>
inline __m128i LoadFourAsInt32(const T* p) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return ZeroExtendFourBytes(_mm_cvtsi32_si128(LoadUnaligned<int32_t>(p)));
  } else if constexpr (std::is_same_v<T, int8_t>) {
    return SignExtendFourBytes(_mm_cvtsi32_si128(LoadUnaligned<int32_t>(p)));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return SignExtendFourWords(LoadLow64(p));
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return ZeroExtendFourWords(LoadLow64(p));
  } else {
    static_assert(std::is_same_v<T, int32_t>);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
}

// Four elements as floats, exactly (every 8- and 16-bit value is a float); floats as they are.
template <class T>
inline __m128 LoadFourAsFloat(const T* p) {
  if constexpr (std::is_same_v<T, float>) {
    return _mm_loadu_ps(p);
  } else {
    static_assert(sizeof(T) <= 2);
    return _mm_cvtepi32_ps(LoadFourAsInt32(p));
  }
}

// Eight unsigned elements as two blocks of four floats, exactly; the 8u ones in one load.
template <class T>
inline void LoadEightAsFloat(const T* p, __m128& lo, __m128& hi) {
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
  if constexpr (sizeof(T) == 1) {
    __m128i a, b;
    ZeroExtendEightBytes(LoadLow64(p), a, b);
    lo = _mm_cvtepi32_ps(a);
    hi = _mm_cvtepi32_ps(b);
  } else {
    lo = LoadFourAsFloat(p);
    hi = LoadFourAsFloat(p + 4);
  }
}

// Four 16s elements as element * 65536 floats: each word unpacked into the upper half of its lane
// over a zero lower half, a signed widening with no sign extension (exact as a float too), for
// values scaled by 2^-16 later.
inline __m128 LoadFourHighAsFloat(const int16_t* p) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), LoadLow64(p)));
}

}  // namespace torvel::TORVEL_PATH
