// The hand-written row kernels of the 8u, 16s and 16u row filters: single elements up to an
// 8-byte aligned source address, then steps of eight elements in two four-lane accumulators,
// then single elements again; sums rounded in the caller's rounding mode and saturated.
#include <cstdint>
#include <type_traits>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/integer/filter_row_int.h"
#include "path/path.h"
#include "path/simd/load_store.h"
#include "path/simd/widen.h"

namespace torvel::TORVEL_PATH {
namespace {

using filter::ByteOffset;

// ---- Tables (one copy per path) ----------------------------------------------------------------

// AS_MASK_B, AS_MASK_W: the four-channel store masks of filter/common/pixel_lanes_inl.h.
// CONST_SATD, CONST_SATW: the 16u narrowing's bias pair c_32768d, c_32768w (simd/narrow.h).

// ---- Conversion in the caller's rounding mode
// ----------------------------------------------------

// One sum. 8u: held to [0, 255] in float first (NaN giving 0), so no sum is out of range of the
// conversion; 16-bit: through a 64-bit integer, which every sum the tap gate allows fits, NaN
// giving the lowest value.
template <class T>
inline T ConvertOne(float s) {
  const __m128 v = _mm_set_ss(s);
  if constexpr (sizeof(T) == 1) {
    return T(_mm_cvtss_si32(_mm_min_ss(_mm_max_ss(v, _mm_setzero_ps()), _mm_set_ss(255.0f))));
  } else {
    const int64_t i = _mm_cvtss_si64(v);
    const int64_t lo = std::is_same_v<T, int16_t> ? -32768 : 0;
    const int64_t hi = std::is_same_v<T, int16_t> ? 32767 : 65535;
    return T(i < lo ? lo : i > hi ? hi : i);
  }
}

// Eight sums to eight pixels at the bottom of the vector. 8u: held to [0, 255] in float (NaN
// giving 0), then narrowed with saturation. 16s: narrowed with signed saturation (a NaN's
// 0x80000000 gives -32768). 16u: held to [-65536, 131072] in float (NaN giving the lower bound),
// which keeps every sum inside 32-bit integers and leaves the clamp to the signed narrowing.
template <class T>
inline __m128i ConvertEight(__m128 lo, __m128 hi) {
  if constexpr (sizeof(T) == 1) {
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(lo, zero), top));
    const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(hi, zero), top));
    return PackLanes<T>(a, b);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return PackLanes<T>(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi));
  } else {
    const __m128 bottom = _mm_set1_ps(-65536.0f), top = _mm_set1_ps(131072.0f);
    const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(lo, bottom), top));
    const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(hi, bottom), top));
    return PackLanes<T>(a, b);
  }
}

// Eight pixels to d; AC4 keeps the destination's fourth channel at positions k and k + 4.
template <class T, bool kAC4>
inline void StoreEight(T* d, __m128i v, int k) {
  if constexpr (sizeof(T) == 1) {
    if constexpr (kAC4)
      v = _mm_or_si128(_mm_and_si128(v, LoadLow64(filter::AS_MASK_B.row[k])),
                       _mm_and_si128(LoadLow64(d), LoadLow64(filter::AS_MASK_B.row[4 + k])));
    StoreLow64(d, v);
  } else {
    if constexpr (kAC4)
      v = _mm_or_si128(_mm_and_si128(v, LoadA(filter::AS_MASK_W.row[k])),
                       _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)),
                                     LoadA(filter::AS_MASK_W.row[4 + k])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
  }
}

// ---- Sums --------------------------------------------------------------------------------------

// Orders of the last three products (taps K - 3, K - 2, K - 1) in which a four-lane half of the
// eight-element step adds them: 0 in tap order, 1 as K - 3, K - 1, K - 2, 2 as K - 1, K - 3,
// K - 2. The four-channel kernels take these orders where their summation differs.
inline constexpr int kLastThree[3][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}};

// One element: its products in tap order from 0.
template <class T, int kCh>
inline float OneSum(const T* s, const float* taps, int kernelLen) {
  float sum = 0.0f;
  for (int i = 0; i < kernelLen; ++i)
    sum = sum + filter::SampleForTaps(s + int64_t(i) * kCh) * taps[4 * i];
  return sum;
}

template <class T, int kCh>
inline void AddTap(const T* s, const float* taps, int i, __m128& lo, __m128& hi) {
  __m128 wlo, whi;
  filter::LoadEightForTaps(s + int64_t(i) * kCh, wlo, whi);
  const __m128 t = LoadA(taps + 4 * i);
  lo = _mm_add_ps(lo, _mm_mul_ps(wlo, t));
  hi = _mm_add_ps(hi, _mm_mul_ps(whi, t));
}

// Elements 0 to 3 (lo) and 4 to 7 (hi) of a step, taps in groups of four in tap order, the last
// K mod 4 after them; with three left, each half adds them in its order kLo or kHi.
template <class T, int kCh, int kLo, int kHi>
inline void EightSums(const T* s, const float* taps, int kernelLen, __m128& lo, __m128& hi) {
  lo = hi = _mm_setzero_ps();
  const int grouped = kernelLen & ~3;
  int i = 0;
  for (; i < grouped; i += 4) {
#if TORVEL_PATH_LEVEL >= 2
    if constexpr (sizeof(T) == 1 && kCh == 1) {
      // One load serves a group: bytes i to i + 7 give elements 0 to 3 under taps i to i + 3
      // (shuffles 0 to 3), bytes i + 3 to i + 10 elements 4 to 7 (shuffles 1 to 4). Every byte
      // read meets a tap.
      const __m128i a = LoadLow64(s + i), b = LoadLow64(s + i + 3);
      for (int j = 0; j < 4; ++j) {
        const __m128 t = LoadA(taps + 4 * (i + j));
        const __m128 wa = _mm_cvtepi32_ps(ZeroExtendFourBytesAt(a, j));
        const __m128 wb = _mm_cvtepi32_ps(ZeroExtendFourBytesAt(b, j + 1));
        lo = _mm_add_ps(lo, _mm_mul_ps(wa, t));
        hi = _mm_add_ps(hi, _mm_mul_ps(wb, t));
      }
      continue;
    }
#endif
    for (int j = 0; j < 4; ++j) AddTap<T, kCh>(s, taps, i + j, lo, hi);
  }
  if (kernelLen - i == 3 && (kLo != 0 || kHi != 0)) {
    __m128 plo[3], phi[3];
    for (int j = 0; j < 3; ++j) {
      __m128 wlo, whi;
      filter::LoadEightForTaps(s + int64_t(i + j) * kCh, wlo, whi);
      const __m128 t = LoadA(taps + 4 * (i + j));
      plo[j] = _mm_mul_ps(wlo, t);
      phi[j] = _mm_mul_ps(whi, t);
    }
    for (int j = 0; j < 3; ++j) {
      lo = _mm_add_ps(lo, plo[kLastThree[kLo][j]]);
      hi = _mm_add_ps(hi, phi[kLastThree[kHi][j]]);
    }
    return;
  }
  for (; i < kernelLen; ++i) AddTap<T, kCh>(s, taps, i, lo, hi);
}

// ---- Rows --------------------------------------------------------------------------------------

template <class T, int kCh, bool kAC4, int kLo, int kHi>
int FilterRows(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
               const float* taps, int kernelLen) {
  const int64_t n = int64_t(width) * kCh;
  const auto one = [&](const T* s, T* d, int64_t e) {
    if (kAC4 && e % 4 == 3) return;
    StoreUnaligned(d + e, ConvertOne<T>(OneSum<T, kCh>(s + e, taps, kernelLen)));
  };
  for (int r = 0; r < height; ++r) {
    const T* s = filter::WindowRow(pSrc, srcStep, r);
    T* d = ByteOffset(pDst, int64_t(r) * dstStep);
    const int a = int(reinterpret_cast<uintptr_t>(s) & 7);
    // The head brings the source to an 8-byte boundary; 16-bit samples at an odd address never
    // get there (the four-channel kernels then step from odd addresses, the others decline).
    int64_t h;
    if constexpr (sizeof(T) == 1) {
      h = (8 - a) & 7;
    } else {
      if (kCh != 4 && (a & 1)) return 0;
      h = a == 0 ? 0 : 4 - a / 2;
    }
    int64_t e = 0;
    for (; e < h; ++e) one(s, d, e);
    const int k = int((3 - h) & 3);
    for (; e + 8 <= n; e += 8) {
      __m128 lo, hi;
      EightSums<T, kCh, kLo, kHi>(s + e, taps, kernelLen, lo, hi);
      StoreEight<T, kAC4>(d + e, ConvertEight<T>(lo, hi), k);
    }
    for (; e < n; ++e) one(s, d, e);
  }
  return 1;
}

// The taps reversed and broadcast (16s scaled by 2^-16), then the rows with the summation order
// of the build: the four-channel 8u kernels add the last three products of elements 4 to 7 as
// K - 3, K - 1, K - 2 in the SSE3 build (K mod 4 = 3) and as K - 1, K - 3, K - 2 in the SSSE3
// build (K mod 4 = 3 from K = 7); the four-channel 16-bit kernels of three taps add elements 0
// to 3 as 2, 0, 1.
template <class T, int kCh, bool kAC4>
int FilterRowKernel(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                    const float* pKernelLast, int kernelLen, float* pTaps) {
  if (kernelLen < 3) return 0;
  filter::FillTaps<T>(pTaps, pKernelLast, kernelLen);
  const auto rows = [&]<int kLo, int kHi>() {
    return FilterRows<T, kCh, kAC4, kLo, kHi>(pSrc, srcStep, pDst, dstStep, width, height, pTaps,
                                              kernelLen);
  };
  if constexpr (kCh == 4) {
    if constexpr (sizeof(T) == 1) {
      if (kernelLen % 4 == 3) {
        if constexpr (kPathLevel >= 2) {
          if (kernelLen >= 7) return rows.template operator()<0, 2>();
        } else {
          return rows.template operator()<0, 1>();
        }
      }
    } else if (kernelLen == 3) {
      return rows.template operator()<2, 0>();
    }
  }
  return rows.template operator()<0, 0>();
}

}  // namespace

#define TORVEL_INT_ROW_KERNEL(name, T, channels, ac4)                                              \
  int owniFilterRow32f_##name(const T* pSrc, int srcStep, T* pDst, int dstStep, int width,         \
                              int height, const float* pKernelLast, int kernelLen, float* pTaps) { \
    return FilterRowKernel<T, channels, ac4>(pSrc, srcStep, pDst, dstStep, width, height,          \
                                             pKernelLast, kernelLen, pTaps);                       \
  }

TORVEL_INT_ROW_KERNEL(8u_C1R, uint8_t, 1, false)
TORVEL_INT_ROW_KERNEL(8u_C3R, uint8_t, 3, false)
TORVEL_INT_ROW_KERNEL(8u_C4R, uint8_t, 4, false)
TORVEL_INT_ROW_KERNEL(8u_AC4R, uint8_t, 4, true)
TORVEL_INT_ROW_KERNEL(16s_C1R, int16_t, 1, false)
TORVEL_INT_ROW_KERNEL(16s_C3R, int16_t, 3, false)
TORVEL_INT_ROW_KERNEL(16s_C4R, int16_t, 4, false)
TORVEL_INT_ROW_KERNEL(16s_AC4R, int16_t, 4, true)
TORVEL_INT_ROW_KERNEL(16u_C1R, uint16_t, 1, false)
TORVEL_INT_ROW_KERNEL(16u_C3R, uint16_t, 3, false)
TORVEL_INT_ROW_KERNEL(16u_C4R, uint16_t, 4, false)
TORVEL_INT_ROW_KERNEL(16u_AC4R, uint16_t, 4, true)

#undef TORVEL_INT_ROW_KERNEL

}  // namespace torvel::TORVEL_PATH
