// The machinery of the hand-written float filter kernels, for one, three and four interleaved
// channels: a row is one run of floats, output float m taking window float m + kStride * i of
// every window row for tap i, eight outputs a step from a tap buffer of four-float broadcasts,
// every output summed one product at a time in window order.
#pragma once

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// What tells the kernels of one layout apart; everything else they share.
struct HandLayout {
  int stride;       // floats per pixel: window floats between one tap and the next
  bool edgeGroups;  // the edge routine takes whole groups of four outputs as vectors
  bool edgePairs;   // ... then one pair
  bool pairStores;  // an unaligned body stores its outputs as 8-byte pieces
  bool keepAlpha;   // every fourth float of a row keeps its destination bits (AC4R)
};

// acc + v * tap; with kStart the sum begins with this product instead of +0.
template <bool kStart>
inline __m128 Mac(__m128 acc, __m128 v, __m128 tap) {
  if constexpr (kStart) {
    return _mm_mul_ps(v, tap);
  } else {
    return _mm_add_ps(acc, _mm_mul_ps(v, tap));
  }
}

// The window vectors of one 8-output block for taps h .. h + kTaps - 1 of a kernel row (w: the
// block's window float for tap h). Tap k of outputs 0..3 (half 0) starts kStride * k floats in,
// of outputs 4..7 four floats further. Each vector is loaded at its own address, with w's
// alignment where it lies a whole number of vectors past w and unaligned otherwise: joining
// aligned neighbours with a byte align instead puts a shuffle beside every multiply and add, and
// on processors that run shuffles on the pipes of the arithmetic that costs a quarter of the
// speed, while the loads go through ports of their own. No load reads a float outside the windows
// of the block's outputs: the last is output 7's for the group's last tap, kStride * (kTaps - 1)
// + 7 floats in.
template <bool kAligned, int kTaps, int kStride>
struct BlockWindows {
  BlockWindows() = default;
  explicit BlockWindows(const float* w) : p(w) {}
  template <int k, int half>
  __m128 At() const {
    constexpr int o = kStride * k + 4 * half;
    if constexpr (o % 4 == 0) {
      return Load<kAligned>(p + o);
    } else {
      return LoadU(p + o);
    }
  }
  const float* p;
};

// Blocks side by side per group of taps: four independent sums in flight hide most of the
// adder's latency, and they stay in registers with their windows and the tap.
inline constexpr int kSideBySide = 2;

// The sums of kBlocks 8-output blocks: [2b] outputs 0..3 of block b, [2b + 1] outputs 4..7.
template <int kBlocks>
struct BlockSums {
  __m128& operator[](int i) { return v[i]; }
  __m128 v[2 * kBlocks];
};

// Taps h .. h + kTaps - 1 of one kernel row for kBlocks neighbouring 8-output blocks (block b's
// window at w + 8 b): each tap in turn for every block, so that every output takes its taps one
// at a time in window order.
template <bool kAligned, bool kStart, int kBlocks, int kTaps, int kStride>
[[gnu::always_inline]] inline void GroupTaps(const float* w, const __m128* tap,
                                             BlockSums<kBlocks>& acc) {
  using Windows = BlockWindows<kAligned, kTaps, kStride>;
  Windows win[kBlocks];
  Unrolled<kBlocks>([&]<int b>() __attribute__((always_inline)) { win[b] = Windows(w + 8 * b); });
  Unrolled<kTaps>([&]<int k>() __attribute__((always_inline)) {
    const __m128 t = tap[k];
    constexpr bool kFirst = kStart && k == 0;
    Unrolled<kBlocks>([&]<int b>() __attribute__((always_inline)) {
      acc[2 * b] = Mac<kFirst>(acc[2 * b], win[b].template At<k, 0>(), t);
      acc[2 * b + 1] = Mac<kFirst>(acc[2 * b + 1], win[b].template At<k, 1>(), t);
    });
  });
}

// The last 1 to 3 taps of a kernel row.
template <bool kAligned, bool kStart, int kBlocks, int kStride>
[[gnu::always_inline]] inline void RemainderTaps(const float* w, int n, const __m128* tap,
                                                 BlockSums<kBlocks>& acc) {
  if (n == 1) GroupTaps<kAligned, kStart, kBlocks, 1, kStride>(w, tap, acc);
  if (n == 2) GroupTaps<kAligned, kStart, kBlocks, 2, kStride>(w, tap, acc);
  if (n == 3) GroupTaps<kAligned, kStart, kBlocks, 3, kStride>(w, tap, acc);
}

// One kernel row: its taps in groups of four, then the kw mod 4 that remain.
template <bool kAligned, bool kStart, int kBlocks, int kStride>
[[gnu::always_inline]] inline void BlocksRow(const float* w, int kw, const __m128* tap,
                                             BlockSums<kBlocks>& acc) {
  if (kw < 4) return RemainderTaps<kAligned, kStart, kBlocks, kStride>(w, kw, tap, acc);
  GroupTaps<kAligned, kStart, kBlocks, 4, kStride>(w, tap, acc);
  int h = 4;
  for (; h + 4 <= kw; h += 4)
    GroupTaps<kAligned, false, kBlocks, 4, kStride>(w + kStride * h, tap + h, acc);
  RemainderTaps<kAligned, false, kBlocks, kStride>(w + kStride * h, kw - h, tap + h, acc);
}

// AC4R: the lanes of a body vector that take computed values, and the one lane (the alpha) that
// keeps the destination's bits. Unused by the other layouts.
struct AlphaLanes {
  __m128 colour, alpha;
};

// Four body outputs to out: aligned where the destination allows, else whole unaligned vectors
// or 8-byte pieces as the layout has it; AC4R merges the destination's old alpha lane back.
template <HandLayout L>
[[gnu::always_inline]] inline void StoreBody(float* out, __m128 v, bool aligned,
                                             const AlphaLanes& lanes) {
  if constexpr (L.keepAlpha) {
    const __m128 old = aligned ? LoadA(out) : LoadU(out);
    v = Or(And(v, lanes.colour), And(old, lanes.alpha));
  }
  if (aligned) {
    StoreA(out, v);
  } else if constexpr (L.pairStores) {
    StoreTwo(out, v);
    StoreTwo(out + 2, _mm_movehl_ps(v, v));
  } else {
    StoreU(out, v);
  }
}

// kBlocks 8-output blocks over every kernel row, stored. Each output's sum is the same whatever
// kBlocks: blocks only run side by side. Flattened, so that the accumulators, windows and taps of
// the unrolled groups stay in registers.
template <bool kAligned, bool kFromProduct, int kBlocks, HandLayout L>
void Blocks(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d,
            const AlphaLanes& lanes) {
  BlockSums<kBlocks> acc;
  Unrolled<2 * kBlocks>([&]<int i>() __attribute__((always_inline)) { acc[i] = _mm_setzero_ps(); });
  BlocksRow<kAligned, kFromProduct, kBlocks, L.stride>(w, kw, taps, acc);
  for (int r = 1; r < kh; ++r)
    BlocksRow<kAligned, false, kBlocks, L.stride>(WindowRow(w, srcStep, r), kw,
                                                  taps + int64_t(r) * kw, acc);
  const bool aligned = IsAligned(d);
  Unrolled<kBlocks>([&]<int b>() __attribute__((always_inline)) {
    StoreBody<L>(d + 8 * b, acc[2 * b], aligned, lanes);
    StoreBody<L>(d + 8 * b + 4, acc[2 * b + 1], aligned, lanes);
  });
}

// The body of a row: 8-output blocks from w while they fit in `outputs`, side by side while there
// are enough. Returns the outputs done.
template <bool kAligned, bool kFromProduct, HandLayout L>
int Body(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int outputs,
         const AlphaLanes& lanes) {
  int x = 0;
  for (; x + 8 * kSideBySide <= outputs; x += 8 * kSideBySide)
    Blocks<kAligned, kFromProduct, kSideBySide, L>(w + x, srcStep, kw, kh, taps, d + x, lanes);
  for (; x + 8 <= outputs; x += 8)
    Blocks<kAligned, kFromProduct, 1, L>(w + x, srcStep, kw, kh, taps, d + x, lanes);
  return x;
}

// n outputs from (w, d) one product at a time from +0: groups of four and a pair as the layout
// allows (unaligned loads), then single outputs. `index` is the first output's float in its row:
// AC4R stores no float of a pixel's fourth place.
template <HandLayout L>
void EdgeOutputs(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int n,
                 int index) {
  auto sum = [&](auto load, const float* at) {
    __m128 acc = _mm_setzero_ps();
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const float* row = WindowRow(at, srcStep, r);
      for (int h = 0; h < kw; ++h)
        acc = _mm_add_ps(acc, _mm_mul_ps(load(row + L.stride * h), *tap++));
    }
    return acc;
  };
  if constexpr (L.edgeGroups)
    for (; n >= 4; n -= 4, w += 4, d += 4, index += 4)
      StoreU(d, sum([](const float* p) { return LoadU(p); }, w));
  if constexpr (L.edgePairs) {
    if (n >= 2) {
      StoreTwo(d, sum(LoadTwo, w));
      n -= 2, w += 2, d += 2, index += 2;
    }
  }
  for (; n > 0; --n, ++w, ++d, ++index) {
    if (L.keepAlpha && index % 4 == 3) continue;
    float s = 0.0f;
    const __m128* tap = taps;
    for (int r = 0; r < kh; ++r) {
      const float* row = WindowRow(w, srcStep, r);
      for (int h = 0; h < kw; ++h) s = s + LoadUnaligned(row + L.stride * h) * Lane0(*tap++);
    }
    StoreUnaligned(d, s);
  }
}

// Outputs before a row's window reaches a 16-byte boundary.
inline int HeadOutputs(unsigned m) { return m ? 4 - int(m / 4) : 0; }

// One row of `floats` outputs: the head outputs by the edge routine, the 8-output body, the tail
// by the edge routine. AC4R: the alpha sits in lane (3 - head) mod 4 of every body vector, since
// the body's vectors start head floats past a pixel boundary and move on by whole pixels.
template <bool kAligned, bool kFromProduct, HandLayout L>
void HandRow(const float* w, int srcStep, int kw, int kh, const __m128* taps, float* d, int floats,
             int head) {
  AlphaLanes lanes{};
  if constexpr (L.keepAlpha) {
    const int e = (3 - head) & 3;
    lanes = {LoadA(reinterpret_cast<const float*>(MASK_AC4 + 4 * e)),
             LoadA(reinterpret_cast<const float*>(MASK_AC4 + 16 + 4 * e))};
  }
  EdgeOutputs<L>(w, srcStep, kw, kh, taps, d, head, 0);
  const int body = Body<kAligned, kFromProduct, L>(w + head, srcStep, kw, kh, taps, d + head,
                                                   floats - head, lanes);
  EdgeOutputs<L>(w + head + body, srcStep, kw, kh, taps, d + head + body, floats - head - body,
                 head + body);
}

// Every row of a band: head(window) gives the row's head outputs, or -1 when the row declines
// the band (the rows above it stay written).
template <bool kAligned, bool kFromProduct, HandLayout L, typename Head>
int HandRows(const float* win, int srcStep, float* dst, int dstStep, int floats, int height, int kw,
             int kh, const __m128* taps, const Head& head) {
  for (int y = 0; y < height; ++y, win = ByteOffset(win, srcStep), dst = ByteOffset(dst, dstStep)) {
    const int h = head(win);
    if (h < 0) return 0;
    HandRow<kAligned, kFromProduct, L>(win, srcStep, kw, kh, taps, dst, floats, h);
  }
  return 1;
}

// The 2D kernels whose taps are staggered by less than a vector (one and three channels). A step
// off the float grid shifts the pixels of later rows within their vectors: from four taps a row
// it declines the band at once; three taps are not tested here, their rows are caught by the
// per-row test instead. The aligned-step variant (step a multiple of 16) has one alignment for
// every row and loads the body aligned, declining a window off the float grid; the other
// recomputes the head per row, loads unaligned and declines a window 2 or 3 bytes past it.
template <HandLayout L>
int Filter2DStaggered(const float* pWindow, int srcStep, float* pDst, int dstStep, int floats,
                      int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  if (kw < 3) return 0;
  FillTaps(pBuffer, pKernelLast, int64_t(kw) * kh);
  if (kw >= 4 && (srcStep & 3) != 0) return 0;
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  if ((srcStep & 15) == 0)
    return HandRows<true, false, L>(pWindow, srcStep, pDst, dstStep, floats, height, kw, kh, taps,
                                    [](const float* w) {
                                      const unsigned m = BytesPast16(w);
                                      return (m & 3) ? -1 : HeadOutputs(m);
                                    });
  return HandRows<false, false, L>(pWindow, srcStep, pDst, dstStep, floats, height, kw, kh, taps,
                                   [](const float* w) {
                                     const unsigned m = BytesPast16(w);
                                     return (m & 2) ? -1 : HeadOutputs(m);
                                   });
}

// The row kernels: a fresh head per row and aligned body loads; a row whose window is off the
// float grid declines the band.
template <bool kFromProduct, HandLayout L>
int FilterRowRows(const float* win, int srcStep, float* dst, int dstStep, int floats, int height,
                  int K, const __m128* taps) {
  return HandRows<true, kFromProduct, L>(win, srcStep, dst, dstStep, floats, height, K, 1, taps,
                                         [](const float* w) {
                                           const unsigned m = BytesPast16(w);
                                           return (m & 3) ? -1 : HeadOutputs(m);
                                         });
}

}  // namespace torvel::TORVEL_PATH::filter
