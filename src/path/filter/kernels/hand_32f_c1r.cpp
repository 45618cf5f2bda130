// Hand-written kernels of the single-channel float 2D and row filters: eight outputs per step from
// a tap buffer of four-float broadcasts, every output summed one product at a time in window order.
#include <utility>

#include "path/filter/filter_32f.h"
#include "path/filter/kernels/filter_simd_inl.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Entry t of the tap buffer: kernel element last - t in all four lanes (window order).
void FillTaps(float* pBuffer, const float* pKernelLast, int64_t count) {
  for (int64_t t = 0; t < count; ++t)
    StoreA(pBuffer + 4 * t, Splat(LoadUnaligned(pKernelLast - t)));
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

// The window vectors of one 8-output block for taps h .. h + kTaps - 1 of a kernel row (w: pixel
// h of the block's window row). SSSE3 loads pixels 0..3 and 4..7 once and joins neighbours with a
// byte align, the pixels from 8 on coming from an 8-byte and a 4-byte load; SSE3 loads every
// shifted vector at its own address. Neither reads a pixel outside the windows of the block's
// outputs: output 7's last window pixel of the group is pixel kTaps + 6.
template <bool kAligned, int kTaps>
struct BlockWindows {
  BlockWindows() = default;
#if TORVEL_PATH_LEVEL >= 2
  explicit BlockWindows(const float* w)
      : a(Load<kAligned>(w)),
        b(Load<kAligned>(w + 4)),
        c(LoadPart(w + 8, kTaps == 4 ? 3 : kTaps - 1)) {}
  // Outputs 0..3 (half 0) or 4..7 (half 1) for tap k of the group.
  template <int k, int half>
  __m128 At() const {
    const __m128 lo = half ? b : a, hi = half ? c : b;
    if constexpr (k == 0) {
      return lo;
    } else {
      return _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(hi), _mm_castps_si128(lo), 4 * k));
    }
  }
  __m128 a, b, c;
#else
  explicit BlockWindows(const float* w) : p(w) {}
  template <int k, int half>
  __m128 At() const {
    if constexpr (k == 0) {
      return Load<kAligned>(p + 4 * half);
    } else {
      return LoadU(p + 4 * half + k);
    }
  }
  const float* p;
#endif
};

// Blocks side by side per group of taps: four independent sums in flight hide most of the
// adder's latency, and they stay in registers with their windows and the tap.
inline constexpr int kSideBySide = 2;

// Calls f.operator()<i>() for i = 0 .. kCount - 1, each index a constant, so arrays indexed by it
// live in registers.
template <int kCount, typename F>
[[gnu::always_inline]] inline void Unrolled(const F& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) { (f.template operator()<i>(), ...); }
  (std::make_integer_sequence<int, kCount>{});
}

// The sums of kBlocks 8-output blocks: [2b] outputs 0..3 of block b, [2b + 1] outputs 4..7.
template <int kBlocks>
struct BlockSums {
  __m128& operator[](int i) { return v[i]; }
  __m128 v[2 * kBlocks];
};

// Taps h .. h + kTaps - 1 of one kernel row for kBlocks neighbouring 8-output blocks (block b's
// window at w + 8 b): each tap in turn for every block, so that every output takes its taps one
// at a time in window order.
template <bool kAligned, bool kStart, int kBlocks, int kTaps>
[[gnu::always_inline]] inline void GroupTaps(const float* w, const __m128* tap,
                                             BlockSums<kBlocks>& acc) {
  BlockWindows<kAligned, kTaps> win[kBlocks];
  Unrolled<kBlocks>([&]<int b>() { win[b] = BlockWindows<kAligned, kTaps>(w + 8 * b); });
  Unrolled<kTaps>([&]<int k>() {
    const __m128 t = tap[k];
    constexpr bool kFirst = kStart && k == 0;
    Unrolled<kBlocks>([&]<int b>() {
      acc[2 * b] = Mac<kFirst>(acc[2 * b], win[b].template At<k, 0>(), t);
      acc[2 * b + 1] = Mac<kFirst>(acc[2 * b + 1], win[b].template At<k, 1>(), t);
    });
  });
}

// The last 1 to 3 taps of a kernel row.
template <bool kAligned, bool kStart, int kBlocks>
[[gnu::always_inline]] inline void RemainderTaps(const float* w, int n, const __m128* tap,
                                                 BlockSums<kBlocks>& acc) {
  if (n == 1) GroupTaps<kAligned, kStart, kBlocks, 1>(w, tap, acc);
  if (n == 2) GroupTaps<kAligned, kStart, kBlocks, 2>(w, tap, acc);
  if (n == 3) GroupTaps<kAligned, kStart, kBlocks, 3>(w, tap, acc);
}

// One kernel row: its taps in groups of four, then the kw mod 4 that remain.
template <bool kAligned, bool kStart, int kBlocks>
[[gnu::always_inline]] inline void BlocksRow(const float* w, int kw, const __m128* tap,
                                             BlockSums<kBlocks>& acc) {
  if (kw < 4) return RemainderTaps<kAligned, kStart, kBlocks>(w, kw, tap, acc);
  GroupTaps<kAligned, kStart, kBlocks, 4>(w, tap, acc);
  int h = 4;
  for (; h + 4 <= kw; h += 4) GroupTaps<kAligned, false, kBlocks, 4>(w + h, tap + h, acc);
  RemainderTaps<kAligned, false, kBlocks>(w + h, kw - h, tap + h, acc);
}

// kBlocks 8-output blocks over every kernel row, stored: two aligned stores per block when the
// destination allows, else four 8-byte stores (destination alignment never declines a band). Each
// output's sum is the same whatever kBlocks: blocks only run side by side.
template <bool kAligned, bool kFromProduct, int kBlocks>
void Blocks(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d) {
  BlockSums<kBlocks> acc;
  Unrolled<2 * kBlocks>([&]<int i>() { acc[i] = _mm_setzero_ps(); });
  BlocksRow<kAligned, kFromProduct, kBlocks>(w, kw, taps, acc);
  for (int r = 1; r < kh; ++r)
    BlocksRow<kAligned, false, kBlocks>(ByteOffset(w, int64_t(r) * srcStep), kw,
                                        taps + int64_t(r) * kw, acc);
  const bool aligned = IsAligned(d);
  Unrolled<kBlocks>([&]<int b>() {
    float* out = d + 8 * b;
    if (aligned) {
      StoreA(out, acc[2 * b]);
      StoreA(out + 4, acc[2 * b + 1]);
    } else {
      StoreTwo(out, acc[2 * b]);
      StoreTwo(out + 2, _mm_movehl_ps(acc[2 * b], acc[2 * b]));
      StoreTwo(out + 4, acc[2 * b + 1]);
      StoreTwo(out + 6, _mm_movehl_ps(acc[2 * b + 1], acc[2 * b + 1]));
    }
  });
}

// The body of a row: 8-output blocks from w while they fit in `outputs`, side by side while there
// are enough. Returns the outputs done.
template <bool kAligned, bool kFromProduct>
int Body(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int outputs) {
  int x = 0;
  for (; x + 8 * kSideBySide <= outputs; x += 8 * kSideBySide)
    Blocks<kAligned, kFromProduct, kSideBySide>(w + x, srcStep, kw, kh, taps, d + x);
  for (; x + 8 <= outputs; x += 8)
    Blocks<kAligned, kFromProduct, 1>(w + x, srcStep, kw, kh, taps, d + x);
  return x;
}

// n outputs from (w, d) one product at a time from +0: groups of four with unaligned loads, then
// (row kernel only) one pair, then single outputs.
template <bool kPairs>
void EdgeOutputs(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int n) {
  auto sum = [&](auto load, const float* at) {
    __m128 acc = _mm_setzero_ps();
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const float* row = ByteOffset(at, int64_t(r) * srcStep);
      for (int h = 0; h < kw; ++h) acc = _mm_add_ps(acc, _mm_mul_ps(load(row + h), *tap++));
    }
    return acc;
  };
  for (; n >= 4; n -= 4, w += 4, d += 4) StoreU(d, sum([](const float* p) { return LoadU(p); }, w));
  if constexpr (kPairs) {
    if (n >= 2) {
      StoreTwo(d, sum(LoadTwo, w));
      n -= 2, w += 2, d += 2;
    }
  }
  for (; n > 0; --n, ++w, ++d) {
    float s = 0.0f;
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const float* row = ByteOffset(w, int64_t(r) * srcStep);
      for (int h = 0; h < kw; ++h) s = s + LoadUnaligned(row + h) * Lane0(*tap++);
    }
    StoreUnaligned(d, s);
  }
}

// Outputs before a row's window reaches a 16-byte boundary.
inline int HeadOutputs(unsigned m) { return m ? 4 - int(m / 4) : 0; }

// One row: the head outputs by the edge routine, the 8-output body, the tail by the edge routine.
template <bool kAligned, bool kFromProduct, bool kPairs>
void HandRow(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int width,
             int head) {
  EdgeOutputs<kPairs>(w, srcStep, kw, kh, taps, d, head);
  const int body =
      Body<kAligned, kFromProduct>(w + head, srcStep, kw, kh, taps, d + head, width - head);
  EdgeOutputs<kPairs>(w + head + body, srcStep, kw, kh, taps, d + head + body, width - head - body);
}

// 2D kernel rows. The aligned-step variant (step a multiple of 16) has one alignment for every
// row and loads the body aligned; the other recomputes the head per row and loads unaligned.
template <bool kAlignedStep>
int Filter2DRows(const float* win, int srcStep, float* dst, int dstStep, int width, int height,
                 int kw, int kh, const __m128* taps) {
  for (int y = 0; y < height; ++y, win = ByteOffset(win, srcStep), dst = ByteOffset(dst, dstStep)) {
    const unsigned m = BytesPast16(win);
    if (kAlignedStep ? (m & 3) != 0 : (m & 2) != 0) return 0;
    HandRow<kAlignedStep, false, false>(win, srcStep, kw, kh, taps, dst, width, HeadOutputs(m));
  }
  return 1;
}

// Row kernel rows: a fresh head per row, aligned body loads; a row whose window is not on a float
// boundary declines the band.
template <bool kFromProduct>
int FilterRowRows(const float* win, int srcStep, float* dst, int dstStep, int width, int height,
                  int K, const __m128* taps) {
  for (int y = 0; y < height; ++y, win = ByteOffset(win, srcStep), dst = ByteOffset(dst, dstStep)) {
    const unsigned m = BytesPast16(win);
    if (m & 3) return 0;
    HandRow<true, kFromProduct, true>(win, srcStep, K, 1, taps, dst, width, HeadOutputs(m));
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
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  return (srcStep & 15) == 0
             ? Filter2DRows<true>(pWindow, srcStep, pDst, dstStep, width, height, kw, kh, taps)
             : Filter2DRows<false>(pWindow, srcStep, pDst, dstStep, width, height, kw, kh, taps);
}

int owniFilterRow_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer) {
  if (K < 3) return 0;
  FillTaps(pBuffer, pKernelLast, K);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  // The SSE3 body, and every body of three taps, starts each sum with its first product; the
  // SSSE3 body of four or more taps starts at +0. Only an all-negative-zero sum tells them apart.
  if (kPathLevel < 2 || K == 3)
    return FilterRowRows<true>(pWindow, srcStep, pDst, dstStep, width, height, K, taps);
  return FilterRowRows<false>(pWindow, srcStep, pDst, dstStep, width, height, K, taps);
}

}  // namespace torvel::TORVEL_PATH
