// Exact maxima and minima of 8-bit, 16-bit and 32-bit integer vectors, and index searches.
#include "path/path.h"
#include "path/signal/minmax.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// Lane-wise maximum and minimum per element type.
template <typename T>
struct IntLanes;

template <>
struct IntLanes<uint8_t> {
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};

template <>
struct IntLanes<int16_t> {
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};

template <>
struct IntLanes<uint16_t> {
  static __m128i Max(__m128i a, __m128i b) { return MaxU16(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return MinU16(a, b); }
};

template <>
struct IntLanes<int32_t> {
  static __m128i Max(__m128i a, __m128i b) { return MaxI32(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return MinI32(a, b); }
};

// The register moved down by 8, 4, 2 or 1 bytes (the shift count must be a constant).
inline __m128i ShiftDownBytes(__m128i v, int bytes) {
  switch (bytes) {
    case 8:
      return _mm_srli_si128(v, 8);
    case 4:
      return _mm_srli_si128(v, 4);
    case 2:
      return _mm_srli_si128(v, 2);
    default:
      return _mm_srli_si128(v, 1);
  }
}

// Exact minimum and maximum of n >= 1 elements (either output may be null). Integer extrema do
// not depend on the grouping: whole registers of lanes, folded by halves at the end.
template <typename T>
void IntExtrema(const T* src, int64_t n, T* pMin, T* pMax) {
  constexpr int64_t kLanes = 16 / sizeof(T);
  T lo = LoadUnaligned(src), hi = lo;
  int64_t i = 0;
  if (n >= kLanes) {
    auto load = [&](int64_t k) { return LoadU(src + k); };
    __m128i vlo = load(0), vhi = vlo;
    for (i = kLanes; i + 2 * kLanes <= n; i += 2 * kLanes) {
      const __m128i a = load(i), b = load(i + kLanes);
      vlo = IntLanes<T>::Min(vlo, IntLanes<T>::Min(a, b));
      vhi = IntLanes<T>::Max(vhi, IntLanes<T>::Max(a, b));
    }
    if (i + kLanes <= n) {
      const __m128i a = load(i);
      vlo = IntLanes<T>::Min(vlo, a);
      vhi = IntLanes<T>::Max(vhi, a);
      i += kLanes;
    }
    // Fold the lanes by halves: only the low lanes of each step matter.
    for (int shift = 8; shift >= static_cast<int>(sizeof(T)); shift /= 2) {
      vlo = IntLanes<T>::Min(vlo, ShiftDownBytes(vlo, shift));
      vhi = IntLanes<T>::Max(vhi, ShiftDownBytes(vhi, shift));
    }
    const T foldLo = static_cast<T>(_mm_cvtsi128_si32(vlo));
    const T foldHi = static_cast<T>(_mm_cvtsi128_si32(vhi));
    lo = foldLo < lo ? foldLo : lo;
    hi = foldHi > hi ? foldHi : hi;
  }
  for (; i < n; ++i) {
    const T x = LoadUnaligned(src + i);
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  if (pMin != nullptr) *pMin = lo;
  if (pMax != nullptr) *pMax = hi;
}

}  // namespace

void ownvyxsMax_16s(const int16_t* src, int len, int16_t* pMax) {
  IntExtrema<int16_t>(src, len, nullptr, pMax);
}

void MiniMax_16s_M7(const int16_t* src, int len, int16_t* pMin, int16_t* pMax) {
  IntExtrema<int16_t>(src, len, pMin, pMax);
}

void MiniMax_8u_M7(const uint8_t* src, int len, uint8_t* pMin, uint8_t* pMax) {
  IntExtrema<uint8_t>(src, len, pMin, pMax);
}

void MiniMax_16u_M7(const uint16_t* src, int len, uint16_t* pMin, uint16_t* pMax) {
  IntExtrema<uint16_t>(src, len, pMin, pMax);
}

void MiniMax_32s_M7(const int32_t* src, int len, int32_t* pMin, int32_t* pMax) {
  IntExtrema<int32_t>(src, len, pMin, pMax);
}

int16_t ownsMaxFind_16s_M7(const int16_t* src, unsigned len) {
  int16_t hi;
  IntExtrema<int16_t>(src, len, nullptr, &hi);
  return hi;
}

int16_t ownsMinFind_16s_M7(const int16_t* src, unsigned len) {
  int16_t lo;
  IntExtrema<int16_t>(src, len, &lo, nullptr);
  return lo;
}

// Blocks of 16 compared at once, then the last few one by one; the search stops at len.
int ownsIndx_16s_M7(const int16_t* src, int len, int value) {
  if (value < -32768 || value > 32767) return -1;
  const __m128i key = _mm_set1_epi16(static_cast<int16_t>(value));
  int64_t i = 0;
  for (; i + 16 <= len; i += 16) {
    const __m128i a = LoadU(src + i);
    const __m128i b = LoadU(src + i + 8);
    const int m =
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, key), _mm_cmpeq_epi16(b, key)));
    if (m != 0) return static_cast<int>(i + __builtin_ctz(m));
  }
  for (; i < len; ++i)
    if (LoadUnaligned(src + i) == value) return static_cast<int>(i);
  return -1;
}

}  // namespace torvel::TORVEL_PATH
