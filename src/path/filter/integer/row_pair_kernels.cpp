// The row-pair accumulation kernels of the integer-pixel 2D filters: one source row correlated
// with one broadcast kernel row (A) or with two at once (B), into float accumulator rows.
#include <cstdint>
#include <type_traits>

#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/integer/filter_int.h"
#include "path/path.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Taps are taken in passes over the whole vector part, each pass reading and writing the
// accumulator row once: passes of 4 while more than 5 remain (or exactly 4), and a last pass of
// the 2, 3 or 5 left.
inline int PassTaps(int remaining) {
  return remaining == 2 || remaining == 3 || remaining == 5 ? remaining : 4;
}

// ---- A kernel ----------------------------------------------------------------------------------

// kBlocks groups of four values from x on, over kN taps: ((v + p0) + p1) + ..., or
// (p0 + p1) + ... where the pass starts the row. The groups' chains of additions are independent
// and run side by side.
template <class T, int kCh, int kN, bool kStart, int kBlocks>
__attribute__((always_inline)) inline void ABlocks(const T* src, float* acc, int64_t x,
                                                   const __m128 (&t)[kN]) {
  __m128 s[kBlocks];
  for (int b = 0; b < kBlocks; ++b) {
    s[b] = _mm_mul_ps(LoadFourForTaps(src + x + 4 * b), t[0]);
    if constexpr (!kStart) s[b] = _mm_add_ps(LoadA(acc + x + 4 * b), s[b]);
  }
  for (int i = 1; i < kN; ++i)
    for (int b = 0; b < kBlocks; ++b)
      s[b] = _mm_add_ps(s[b], _mm_mul_ps(LoadFourForTaps(src + x + 4 * b + i * kCh), t[i]));
  for (int b = 0; b < kBlocks; ++b) StoreA(acc + x + 4 * b, s[b]);
}

// One pass of kN taps over the vecLen values, each read and written once.
template <class T, int kCh, int kN, bool kStart>
void APass(const T* src, float* acc, int64_t vecLen, const float* taps) {
  __m128 t[kN];
  for (int i = 0; i < kN; ++i) t[i] = LoadA(taps + 4 * i);
  int64_t x = 0;
  for (; x + 16 <= vecLen; x += 16) ABlocks<T, kCh, kN, kStart, 4>(src, acc, x, t);
  for (; x < vecLen; x += 4) ABlocks<T, kCh, kN, kStart, 1>(src, acc, x, t);
}

template <class T, int kCh, int kN>
void APassStarting(bool start, const T* src, float* acc, int64_t vecLen, const float* taps) {
  if (start) {
    APass<T, kCh, kN, true>(src, acc, vecLen, taps);
  } else {
    APass<T, kCh, kN, false>(src, acc, vecLen, taps);
  }
}

template <class T, int kCh>
void AFilterRow(const T* pSrc, float* pAcc, int len, const float* pKernelRow, int kw,
                int kernelRowIndex) {
  const int64_t vecLen = len & ~3;
  bool start = kernelRowIndex == 0;
  for (int a = 0; a < kw;) {
    const int n = PassTaps(kw - a);
    const T* src = pSrc + int64_t(a) * kCh;
    const float* taps = pKernelRow + 4 * int64_t(a);
    switch (n) {
      case 2:
        APassStarting<T, kCh, 2>(start, src, pAcc, vecLen, taps);
        break;
      case 3:
        APassStarting<T, kCh, 3>(start, src, pAcc, vecLen, taps);
        break;
      case 4:
        APassStarting<T, kCh, 4>(start, src, pAcc, vecLen, taps);
        break;
      default:
        APassStarting<T, kCh, 5>(start, src, pAcc, vecLen, taps);
        break;
    }
    start = false;
    a += n;
  }
  // The tail: each value over all taps from 0, and the row's value added last.
  for (int64_t x = vecLen; x < len; ++x) {
    float s = 0.0f;
    for (int k = 0; k < kw; ++k)
      s = s + SampleForTaps(pSrc + x + int64_t(k) * kCh) * pKernelRow[4 * k];
    pAcc[x] = kernelRowIndex == 0 ? s : s + pAcc[x];
  }
}

// ---- B kernel ----------------------------------------------------------------------------------

// kBlocks groups of four values from x on, over kN taps of both rows, each sample widened once.
// The first row: ((p0 + v) + p1) + ..., and for five taps (((p0 + p1) + p2) + v) + p3) + p4; the
// second row the same, or from p0 without v where the pass starts it.
template <class T, int kCh, int kN, bool kStart2, int kBlocks>
__attribute__((always_inline)) inline void BBlocks(const T* src, float* acc1, float* acc2,
                                                   int64_t x, const __m128 (&t1)[kN],
                                                   const __m128 (&t2)[kN]) {
  constexpr int kAddAt = kN == 5 ? 3 : 1;  // the accumulator joins before this product
  __m128 s1[kBlocks], s2[kBlocks];
  for (int b = 0; b < kBlocks; ++b) {
    const __m128 w = LoadFourForTaps(src + x + 4 * b);
    s1[b] = _mm_mul_ps(w, t1[0]);
    s2[b] = _mm_mul_ps(w, t2[0]);
  }
  for (int i = 1; i < kN; ++i) {
    if (i == kAddAt)
      for (int b = 0; b < kBlocks; ++b) {
        s1[b] = _mm_add_ps(s1[b], LoadA(acc1 + x + 4 * b));
        if constexpr (!kStart2) s2[b] = _mm_add_ps(s2[b], LoadA(acc2 + x + 4 * b));
      }
    for (int b = 0; b < kBlocks; ++b) {
      const __m128 w = LoadFourForTaps(src + x + 4 * b + i * kCh);
      s1[b] = _mm_add_ps(s1[b], _mm_mul_ps(w, t1[i]));
      s2[b] = _mm_add_ps(s2[b], _mm_mul_ps(w, t2[i]));
    }
  }
  for (int b = 0; b < kBlocks; ++b) {
    StoreA(acc1 + x + 4 * b, s1[b]);
    StoreA(acc2 + x + 4 * b, s2[b]);
  }
}

template <class T, int kCh, int kN, bool kStart2>
void BPass(const T* src, float* acc1, float* acc2, int64_t vecLen, const float* taps1,
           const float* taps2) {
  __m128 t1[kN], t2[kN];
  for (int i = 0; i < kN; ++i) t1[i] = LoadA(taps1 + 4 * i), t2[i] = LoadA(taps2 + 4 * i);
  // Four groups side by side where the taps leave registers for eight chains.
  constexpr int kBlocks = kN <= 3 ? 4 : 2;
  int64_t x = 0;
  for (; x + 4 * kBlocks <= vecLen; x += 4 * kBlocks)
    BBlocks<T, kCh, kN, kStart2, kBlocks>(src, acc1, acc2, x, t1, t2);
  for (; x < vecLen; x += 4) BBlocks<T, kCh, kN, kStart2, 1>(src, acc1, acc2, x, t1, t2);
}

template <class T, int kCh, int kN>
void BPassStarting(bool start2, const T* src, float* acc1, float* acc2, int64_t vecLen,
                   const float* taps1, const float* taps2) {
  if (start2) {
    BPass<T, kCh, kN, true>(src, acc1, acc2, vecLen, taps1, taps2);
  } else {
    BPass<T, kCh, kN, false>(src, acc1, acc2, vecLen, taps1, taps2);
  }
}

template <class T, int kCh>
void BFilterRow(const T* pSrc, float* pAcc1, float* pAcc2, int len, const float* pKernelRow1,
                const float* pKernelRow2, int kw, int kernelRowIndex) {
  const int64_t vecLen = len & ~3;
  bool start2 = kernelRowIndex == 1;
  for (int a = 0; a < kw;) {
    const int n = PassTaps(kw - a);
    const T* src = pSrc + int64_t(a) * kCh;
    const float* taps1 = pKernelRow1 + 4 * int64_t(a);
    const float* taps2 = pKernelRow2 + 4 * int64_t(a);
    switch (n) {
      case 2:
        BPassStarting<T, kCh, 2>(start2, src, pAcc1, pAcc2, vecLen, taps1, taps2);
        break;
      case 3:
        BPassStarting<T, kCh, 3>(start2, src, pAcc1, pAcc2, vecLen, taps1, taps2);
        break;
      case 4:
        BPassStarting<T, kCh, 4>(start2, src, pAcc1, pAcc2, vecLen, taps1, taps2);
        break;
      default:
        BPassStarting<T, kCh, 5>(start2, src, pAcc1, pAcc2, vecLen, taps1, taps2);
        break;
    }
    start2 = false;
    a += n;
  }
  for (int64_t x = vecLen; x < len; ++x) {
    float s1 = 0.0f, s2 = 0.0f;
    for (int k = 0; k < kw; ++k) {
      const float w = SampleForTaps(pSrc + x + int64_t(k) * kCh);
      s1 = s1 + w * pKernelRow1[4 * k];
      s2 = s2 + w * pKernelRow2[4 * k];
    }
    pAcc1[x] = s1 + pAcc1[x];
    pAcc2[x] = kernelRowIndex == 1 ? s2 : s2 + pAcc2[x];
  }
}

}  // namespace

// One A and one B kernel per pixel type and channel count.
#define TORVEL_ROW_PAIR_KERNELS(name, T, ch)                                                 \
  void ownAFilterRow32f_##name(const T* pSrc, float* pAcc, int len, const float* pKernelRow, \
                               int kernelWidth, int kernelRowIndex) {                        \
    AFilterRow<T, ch>(pSrc, pAcc, len, pKernelRow, kernelWidth, kernelRowIndex);             \
  }                                                                                          \
  void ownBFilterRow32f_##name(const T* pSrc, float* pAcc1, float* pAcc2, int len,           \
                               const float* pKernelRow1, const float* pKernelRow2,           \
                               int kernelWidth, int kernelRowIndex) {                        \
    BFilterRow<T, ch>(pSrc, pAcc1, pAcc2, len, pKernelRow1, pKernelRow2, kernelWidth,        \
                      kernelRowIndex);                                                       \
  }

TORVEL_ROW_PAIR_KERNELS(8u_C1R, uint8_t, 1)
TORVEL_ROW_PAIR_KERNELS(8u_C3R, uint8_t, 3)
TORVEL_ROW_PAIR_KERNELS(8u_C4R, uint8_t, 4)
TORVEL_ROW_PAIR_KERNELS(16s_C1R, int16_t, 1)
TORVEL_ROW_PAIR_KERNELS(16s_C3R, int16_t, 3)
TORVEL_ROW_PAIR_KERNELS(16s_C4R, int16_t, 4)
TORVEL_ROW_PAIR_KERNELS(16u_C1R, uint16_t, 1)
TORVEL_ROW_PAIR_KERNELS(16u_C3R, uint16_t, 3)
TORVEL_ROW_PAIR_KERNELS(16u_C4R, uint16_t, 4)

#undef TORVEL_ROW_PAIR_KERNELS

}  // namespace torvel::TORVEL_PATH
