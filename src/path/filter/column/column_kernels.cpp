// Hand-written column kernels for 16s, 16u and 32f samples (one channel, or four with the fourth
// left alone): a head up to the first 16-byte source boundary, a body of 16-value blocks summed in
// passes of up to four taps through an accumulator row, and a tail, head and tail column by column.
#include <cstdint>

#include "path/filter/column/filter_column.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

using filter::ByteOffset;
using filter::LoadFourForTaps;
using filter::SampleForTaps;
using filter::WindowRow;

// CONST_SATD, CONST_SATW: the 16u narrowing's bias pair c_32768d, c_32768w (simd/narrow.h);
// AS_MASK_W: the four-channel word masks of filter/common/pixel_lanes_inl.h.

template <class T>
inline constexpr bool kFloat = std::is_same_v<T, float>;

// Sums held to the pixel range in float (a NaN goes to the lower bound: MAXPS returns its second
// operand on an unordered pair), then rounded with the current rounding field.
template <class T>
inline __m128 HoldSums(__m128 s) {
  constexpr float lo = std::is_same_v<T, int16_t> ? -32768.0f : 0.0f;
  constexpr float hi = std::is_same_v<T, int16_t> ? 32767.0f : 65535.0f;
  return _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(lo)), _mm_set1_ps(hi));
}
// Eight held-and-rounded sums as eight words; the 16u words go through the signed narrowing with
// the -32768 bias and come back by subtracting 0x8000 modulo 2^16.
template <class T>
inline __m128i ConvertEight(__m128 a, __m128 b) {
  const __m128i ia = _mm_cvtps_epi32(HoldSums<T>(a)), ib = _mm_cvtps_epi32(HoldSums<T>(b));
  return PackLanes<T>(ia, ib);
}
template <class T>
inline T ConvertOne(float s) {
  return T(_mm_cvtss_si64(HoldSums<T>(_mm_set_ss(s))));
}

// What one kernel member is: its samples, four channels or one, and its head rule.
template <class T, bool kAC4>
struct Member {
  // Values of the head before the body for a window start a bytes past a 16-byte boundary.
  static int64_t Head(unsigned a) {
    if (a == 0) return 0;
    if constexpr (kFloat<T>) return 4 - a / 4;
    // The four-channel head runs eight values further than the boundary needs.
    return (kAC4 ? 16 : 8) - a / 2;
  }
};

// Output values [from, to) of one row, each summed from 0 over the window rows in order: groups
// of four while four remain (one-channel members), then one by one. tap0 is the first tap's
// value; taps are 4 floats apart. The four-channel members store channels 0 to 2 only.
template <class T, bool kAC4>
void EdgeStep(const uint8_t* win, int64_t srcStep, T* dst, int64_t from, int64_t to,
              const float* tap0, int K) {
  int64_t e = from;
  if constexpr (!kAC4) {
    for (; to - e >= 4; e += 4) {
      __m128 s = _mm_setzero_ps();
      const uint8_t* row = win;
      for (int j = 0; j < K; ++j, row += srcStep)
        s = _mm_add_ps(s, _mm_mul_ps(LoadFourForTaps(reinterpret_cast<const T*>(row) + e),
                                     _mm_set1_ps(tap0[4 * j])));
      if constexpr (kFloat<T>) {
        _mm_storeu_ps(dst + e, s);
      } else {
        StoreLow64(dst + e, ConvertEight<T>(s, s));
      }
    }
  }
  for (; e < to; ++e) {
    float s = 0.0f;
    const uint8_t* row = win;
    for (int j = 0; j < K; ++j, row += srcStep)
      s = s + SampleForTaps(reinterpret_cast<const T*>(row) + e) * tap0[4 * j];
    if (kAC4 && (e & 3) == 3) continue;
    if constexpr (kFloat<T>) {
      StoreUnaligned(dst + e, s);
    } else {
      StoreUnaligned(dst + e, ConvertOne<T>(s));
    }
  }
}

// Where a body pass keeps its partial sums, and whether it is the first or last of the row.
struct PassPlace {
  float* acc;  // 16-bit members: the accumulator row; float members: unused (the destination)
  bool first, last;
  int keep;       // four-channel members: the block position of the fourth channel (0 to 3)
  __m128 colour;  // float four-channel member: all ones but in lane `keep`
};

inline __m128 ColourMask(int keep) {
  alignas(16) int32_t m[4] = {-1, -1, -1, -1};
  m[keep] = 0;
  return _mm_castsi128_ps(LoadA(m));
}

// Sixteen outputs of one block, stored: converted (16-bit) or as floats, the fourth channel of a
// four-channel block written back with what the destination held.
template <class T, bool kAC4>
inline void StoreBlock(T* d, const __m128 (&a)[4], const PassPlace& at) {
  if constexpr (kFloat<T>) {
    for (int g = 0; g < 4; ++g) {
      if constexpr (kAC4) {
        const __m128 mask = at.colour;
        const __m128 old = _mm_loadu_ps(d + 4 * g);
        _mm_storeu_ps(d + 4 * g, _mm_or_ps(_mm_and_ps(a[g], mask), _mm_andnot_ps(mask, old)));
      } else {
        _mm_storeu_ps(d + 4 * g, a[g]);
      }
    }
  } else {
    for (int half = 0; half < 2; ++half) {
      __m128i w = ConvertEight<T>(a[2 * half], a[2 * half + 1]);
      __m128i* to = reinterpret_cast<__m128i*>(d + 8 * half);
      if constexpr (kAC4) {
        const __m128i write = LoadA(filter::AS_MASK_W.row[at.keep]);
        const __m128i hold = LoadA(filter::AS_MASK_W.row[4 + at.keep]);
        w = _mm_or_si128(_mm_and_si128(w, write), _mm_and_si128(_mm_loadu_si128(to), hold));
      }
      _mm_storeu_si128(to, w);
    }
  }
}

// One pass of kM taps over `blocks` blocks of 16 values: P = the left-to-right sum of the kM
// products, then A = P (first pass) or P + A, kept or (last pass) stored. src is window row j at
// the body's first value; taps the tap entries of rows j onward (four lanes each).
template <int kM, class T, bool kAC4>
void BodyPass(const uint8_t* src, int64_t srcStep, const float* taps, T* dst, int64_t blocks,
              const PassPlace& at) {
  __m128 t[kM];
  for (int i = 0; i < kM; ++i) t[i] = LoadA(taps + 4 * i);
  for (int64_t b = 0; b < blocks; ++b) {
    __m128 a[4];
    for (int g = 0; g < 4; ++g) {
      const int64_t e = 16 * b + 4 * g;
      const uint8_t* row = src;
      __m128 p = _mm_mul_ps(LoadFourForTaps(reinterpret_cast<const T*>(row) + e), t[0]);
      for (int i = 1; i < kM; ++i) {
        row += srcStep;
        p = _mm_add_ps(p, _mm_mul_ps(LoadFourForTaps(reinterpret_cast<const T*>(row) + e), t[i]));
      }
      if (!at.first) {
        const __m128 old =
            kFloat<T> ? _mm_loadu_ps(reinterpret_cast<const float*>(dst) + e) : LoadA(at.acc + e);
        p = _mm_add_ps(p, old);
      }
      a[g] = p;
    }
    if (at.last || kFloat<T>) {
      StoreBlock<T, kAC4>(dst + 16 * b, a, at);
    } else {
      for (int g = 0; g < 4; ++g) StoreA(at.acc + 16 * b + 4 * g, a[g]);
    }
  }
}

template <class T, bool kAC4>
void RunPass(int m, const uint8_t* src, int64_t srcStep, const float* taps, T* dst, int64_t blocks,
             const PassPlace& at) {
  switch (m) {
    case 1:
      return BodyPass<1, T, kAC4>(src, srcStep, taps, dst, blocks, at);
    case 2:
      return BodyPass<2, T, kAC4>(src, srcStep, taps, dst, blocks, at);
    case 3:
      return BodyPass<3, T, kAC4>(src, srcStep, taps, dst, blocks, at);
    default:
      return BodyPass<4, T, kAC4>(src, srcStep, taps, dst, blocks, at);
  }
}

// Taps of the body pass that starts at tap j: 3 first; then fours (16-bit) or twos (float)
// over the even count of taps after those three, a two where two of them are left over (16-bit);
// then the last tap alone when the count is even.
inline int PassTaps(int j, int K, bool floatScheme) {
  if (j == 0) return 3;
  const int left = ((K - 3) & ~1) - (j - 3);
  const int step = floatScheme ? 2 : 4;
  if (left >= step) return step;
  return left >= 2 ? left : 1;
}

// The kernel of one member. The float four-channel kernel receives pixels in `width`.
template <class T, bool kAC4>
int FilterColumnKernel(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height,
                       const float* pKernelLast, int K, float* pTaps) {
  if (K < 3) return 0;
  if (height < 1) return 1;
  const int64_t n = kFloat<T> && kAC4 ? 4 * int64_t(width) : int64_t(width);
  // Tap entry j (four lanes) multiplies window row j. The float four-channel kernel keeps four
  // tables, table q with a zero in lane q for the fourth channel of a block starting at head h.
  const int tables = kFloat<T> && kAC4 ? 4 : 1;
  for (int q = 0; q < tables; ++q) {
    float* table = pTaps + int64_t(q) * K * 4;
    filter::FillTaps<T>(table, pKernelLast, K);
    if (tables > 1)
      for (int j = 0; j < K; ++j) table[4 * int64_t(j) + q] = 0.0f;
  }
  float* acc = pTaps + 4 * int64_t(K);
  // The edge step's taps: lane 1 of table 0 is a true tap in every member.
  const float* edgeTap = pTaps + 1;
  const bool floatScheme = kFloat<T>;
  for (int y = 0; y < height; ++y) {
    const uint8_t* win = WindowRow(reinterpret_cast<const uint8_t*>(pSrc), srcStep, y);
    T* dst = ByteOffset(pDst, int64_t(y) * dstStep);
    const unsigned a = unsigned(AddressOf(win)) & 15;
    if (kFloat<T> && (a & 3)) return 0;
    const int64_t h = Member<T, kAC4>::Head(a);
    if (h >= n) {
      EdgeStep<T, kAC4>(win, srcStep, dst, 0, n, edgeTap, K);
      continue;
    }
    EdgeStep<T, kAC4>(win, srcStep, dst, 0, h, edgeTap, K);
    const int64_t blocks = (n - h) / 16;
    if (blocks > 0) {
      const int keep = int((3 - h % 4 + 4) % 4);
      const float* taps = pTaps + (kFloat<T> && kAC4 ? int64_t(keep) * K * 4 : 0);
      const uint8_t* body = win + h * int64_t(sizeof(T));
      for (int j = 0; j < K;) {
        const int m = PassTaps(j, K, floatScheme);
        const PassPlace at{acc, j == 0, j + m == K, keep, ColourMask(keep)};
        RunPass<T, kAC4>(m, WindowRow(body, srcStep, j), srcStep, taps + 4 * int64_t(j), dst + h,
                         blocks, at);
        j += m;
      }
    }
    EdgeStep<T, kAC4>(win, srcStep, dst, h + 16 * blocks, n, edgeTap, K);
  }
  return 1;
}

}  // namespace

int owniFilterColumn32f_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
                                int width, int height, const float* pKernelLast, int kernelLen,
                                float* pTaps) {
  return FilterColumnKernel<int16_t, false>(pSrc, srcStep, pDst, dstStep, width, height,
                                            pKernelLast, kernelLen, pTaps);
}
int owniFilterColumn32f_16s_AC4R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
                                 int width, int height, const float* pKernelLast, int kernelLen,
                                 float* pTaps) {
  return FilterColumnKernel<int16_t, true>(pSrc, srcStep, pDst, dstStep, width, height, pKernelLast,
                                           kernelLen, pTaps);
}
int owniFilterColumn32f_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
                                int width, int height, const float* pKernelLast, int kernelLen,
                                float* pTaps) {
  return FilterColumnKernel<uint16_t, false>(pSrc, srcStep, pDst, dstStep, width, height,
                                             pKernelLast, kernelLen, pTaps);
}
int owniFilterColumn32f_16u_AC4R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
                                 int width, int height, const float* pKernelLast, int kernelLen,
                                 float* pTaps) {
  return FilterColumnKernel<uint16_t, true>(pSrc, srcStep, pDst, dstStep, width, height,
                                            pKernelLast, kernelLen, pTaps);
}
int owniFilterColumn_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kernelLen, float* pTaps) {
  return FilterColumnKernel<float, false>(pSrc, srcStep, pDst, dstStep, width, height, pKernelLast,
                                          kernelLen, pTaps);
}
int owniFilterColumn_32f_AC4R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width,
                              int height, const float* pKernelLast, int kernelLen, float* pTaps) {
  return FilterColumnKernel<float, true>(pSrc, srcStep, pDst, dstStep, width, height, pKernelLast,
                                         kernelLen, pTaps);
}

}  // namespace torvel::TORVEL_PATH
