// Hand-written kernels of the single-channel float 2D and row filters: eight outputs per step from
// a tap buffer of four-float broadcasts, every output summed one product at a time in window order.
#include "path/filter/filter_32f.h"
#include "path/filter/kernels/filter_simd_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Entry t of the tap buffer: kernel element last - t in all four lanes (window order).
void FillTaps(float* pBuffer, const float* pKernelLast, int64_t count) {
  for (int64_t t = 0; t < count; ++t) StoreA(pBuffer + 4 * t, _mm_set1_ps(LoadF(pKernelLast - t)));
}

// The window vector of four outputs shifted by k (1 to 3) pixels from p, given the vectors a and
// b of pixels 0..3 and 4..7 at p. SSSE3 joins the neighbouring vectors with a byte align; SSE3
// reads the two halves with 8-byte loads. Neither reads past pixel k + 3.
template <int k>
inline __m128 Shifted(const uint8_t* p, __m128 a, __m128 b) {
#if TORVEL_PATH_LEVEL >= 2
  (void)p;
  return _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(b), _mm_castps_si128(a), 4 * k));
#else
  (void)a;
  (void)b;
  const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p + 4 * k));
  return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(p + 4 * k + 8));
#endif
}

// Pixels 8 .. 7 + n at p (the vector after b) for the byte align; the SSE3 loads need none. The
// last window pixel of output 7 is pixel kw + 6 of its block, so nothing later may be read.
inline __m128 ThirdVector(const uint8_t* p, int n) {
#if TORVEL_PATH_LEVEL >= 2
  return LoadPart(p + 32, n);
#else
  (void)p;
  (void)n;
  return _mm_setzero_ps();
#endif
}

// acc + v * tap; with kStart the sum begins with this product instead of +0.
template <bool kStart>
inline __m128 Mac(__m128 acc, __m128 v, __m128 tap) {
  if constexpr (kStart) {
    return _mm_mul_ps(v, tap);
  } else {
    return _mm_add_ps(acc, _mm_mul_ps(v, tap));
  }
}

// Taps h .. h + n - 1 (n = 1 to 4) of one kernel row for an 8-output block whose window row
// starts at w: acc0 (outputs 0..3) and acc1 (outputs 4..7) each take the taps in order.
template <bool kAligned, bool kStart>
inline void BlockTaps(const uint8_t* w, int n, const __m128* tap, __m128& acc0, __m128& acc1) {
  const __m128 a = LoadVec<kAligned>(w), b = LoadVec<kAligned>(w + 16);
  // A full group reads pixels 8..10 (three floats); a remainder of n taps needs n - 1 of them.
  const __m128 c = ThirdVector(w, n == 4 ? 3 : n - 1);
  acc0 = Mac<kStart>(acc0, a, tap[0]);
  acc1 = Mac<kStart>(acc1, b, tap[0]);
  if (n < 2) return;
  acc0 = Mac<false>(acc0, Shifted<1>(w, a, b), tap[1]);
  acc1 = Mac<false>(acc1, Shifted<1>(w + 16, b, c), tap[1]);
  if (n < 3) return;
  acc0 = Mac<false>(acc0, Shifted<2>(w, a, b), tap[2]);
  acc1 = Mac<false>(acc1, Shifted<2>(w + 16, b, c), tap[2]);
  if (n < 4) return;
  acc0 = Mac<false>(acc0, Shifted<3>(w, a, b), tap[3]);
  acc1 = Mac<false>(acc1, Shifted<3>(w + 16, b, c), tap[3]);
}

// One kernel row: the taps in groups of four, then the kw mod 4 that remain. tap advances past
// the row's entries.
template <bool kAligned, bool kStart>
inline void BlockRow(const uint8_t* w, int kw, const __m128*& tap, __m128& acc0, __m128& acc1) {
  int h = 0;
  if (kw >= 4) {
    BlockTaps<kAligned, kStart>(w, 4, tap, acc0, acc1);
    for (h = 4; h + 4 <= kw; h += 4) BlockTaps<kAligned, false>(w + 4 * h, 4, tap + h, acc0, acc1);
    if (h < kw) BlockTaps<kAligned, false>(w + 4 * h, kw - h, tap + h, acc0, acc1);
  } else {
    BlockTaps<kAligned, kStart>(w, kw, tap, acc0, acc1);
  }
  tap += kw;
}

// Eight outputs over every kernel row, stored: two aligned stores when the destination allows,
// else four 8-byte stores (destination alignment never declines a band).
template <bool kAligned, bool kFromProduct>
inline void Block8(const uint8_t* w, int srcStep, int kw, int kh, const __m128* taps, uint8_t* d) {
  __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
  const __m128* tap = taps;
  BlockRow<kAligned, kFromProduct>(w, kw, tap, acc0, acc1);
  for (int r = 1; r < kh; ++r)
    BlockRow<kAligned, false>(w + int64_t(r) * srcStep, kw, tap, acc0, acc1);
  if (Aligned16(d)) {
    StoreA(d, acc0);
    StoreA(d + 16, acc1);
  } else {
    _mm_storel_pi(reinterpret_cast<__m64*>(d), acc0);
    _mm_storeh_pi(reinterpret_cast<__m64*>(d + 8), acc0);
    _mm_storel_pi(reinterpret_cast<__m64*>(d + 16), acc1);
    _mm_storeh_pi(reinterpret_cast<__m64*>(d + 24), acc1);
  }
}

// n outputs from (w, d) one product at a time from +0, advancing both positions: groups of four
// with unaligned loads, then (row kernel only) one pair, then single outputs.
template <bool kPairs>
void EdgeOutputs(const uint8_t*& w, int srcStep, int kw, int kh, const __m128* taps, uint8_t*& d,
                 int n) {
  auto sum = [&](auto load, const uint8_t* at) {
    __m128 acc = _mm_setzero_ps();
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const uint8_t* row = at + int64_t(r) * srcStep;
      for (int h = 0; h < kw; ++h) acc = _mm_add_ps(acc, _mm_mul_ps(load(row + 4 * h), *tap++));
    }
    return acc;
  };
  for (; n >= 4; n -= 4, w += 16, d += 16) StoreU(d, sum(LoadU, w));
  if constexpr (kPairs) {
    if (n >= 2) {
      Store2(d, sum(Load2, w));
      n -= 2, w += 8, d += 8;
    }
  }
  for (; n > 0; --n, w += 4, d += 4) {
    float s = 0.0f;
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const uint8_t* row = w + int64_t(r) * srcStep;
      for (int h = 0; h < kw; ++h) s = s + LoadF(row + 4 * h) * _mm_cvtss_f32(*tap++);
    }
    StoreF(d, s);
  }
}

// Outputs before a row's window reaches a 16-byte boundary.
inline int HeadOutputs(unsigned m) { return m ? 4 - int(m / 4) : 0; }

// 2D kernel rows. The aligned-step variant (step a multiple of 16) has one alignment for every
// row and loads the body aligned; the other recomputes the head per row and loads unaligned.
template <bool kAlignedStep>
int Filter2DRows(const uint8_t* win, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                 int kw, int kh, const __m128* taps) {
  for (int y = 0; y < height; ++y, win += srcStep, dst += dstStep) {
    const unsigned m = unsigned(reinterpret_cast<uintptr_t>(win) & 15);
    if (kAlignedStep ? (m & 3) != 0 : (m & 2) != 0) return 0;
    const int head = HeadOutputs(m);
    const uint8_t* w = win;
    uint8_t* d = dst;
    EdgeOutputs<false>(w, srcStep, kw, kh, taps, d, head);
    int x = head;
    for (; x + 8 <= width; x += 8, w += 32, d += 32)
      Block8<kAlignedStep, false>(w, srcStep, kw, kh, taps, d);
    EdgeOutputs<false>(w, srcStep, kw, kh, taps, d, width - x);
  }
  return 1;
}

// Row kernel rows: a fresh head per row, aligned body loads; a row whose window is not on a float
// boundary declines the band.
template <bool kFromProduct>
int FilterRowRows(const uint8_t* win, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                  int K, const __m128* taps) {
  for (int y = 0; y < height; ++y, win += srcStep, dst += dstStep) {
    const unsigned m = unsigned(reinterpret_cast<uintptr_t>(win) & 15);
    if (m & 3) return 0;
    const int head = HeadOutputs(m);
    const uint8_t* w = win;
    uint8_t* d = dst;
    EdgeOutputs<true>(w, srcStep, K, 1, taps, d, head);
    int x = head;
    for (; x + 8 <= width; x += 8, w += 32, d += 32)
      Block8<true, kFromProduct>(w, srcStep, K, 1, taps, d);
    EdgeOutputs<true>(w, srcStep, K, 1, taps, d, width - x);
  }
  return 1;
}

}  // namespace

int owniFilter_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  if (kw < 3) return 0;
  FillTaps(pBuffer, pKernelLast, int64_t(kw) * kh);
  // A step off the float grid shifts the pixels of later rows within their vectors; kw = 3 is
  // not tested here, its rows are caught by the per-row alignment test instead.
  if (kw >= 4 && (srcStep & 3) != 0) return 0;
  const auto* win = reinterpret_cast<const uint8_t*>(pWindow);
  auto* dst = reinterpret_cast<uint8_t*>(pDst);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  return (srcStep & 15) == 0
             ? Filter2DRows<true>(win, srcStep, dst, dstStep, width, height, kw, kh, taps)
             : Filter2DRows<false>(win, srcStep, dst, dstStep, width, height, kw, kh, taps);
}

int owniFilterRow_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer) {
  if (K < 3) return 0;
  FillTaps(pBuffer, pKernelLast, K);
  const auto* win = reinterpret_cast<const uint8_t*>(pWindow);
  auto* dst = reinterpret_cast<uint8_t*>(pDst);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  // The SSE3 body, and every body of three taps, starts each sum with its first product; the
  // SSSE3 body of four or more taps starts at +0. Only an all-negative-zero sum tells them apart.
  if (kPathLevel < 2 || K == 3)
    return FilterRowRows<true>(win, srcStep, dst, dstStep, width, height, K, taps);
  return FilterRowRows<false>(win, srcStep, dst, dstStep, width, height, K, taps);
}

}  // namespace torvel::TORVEL_PATH
