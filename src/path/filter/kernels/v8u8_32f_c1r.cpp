// Width-unrolled single-channel float 2D filter of the SSSE3 and SSE4.1 paths: the driver, its
// 8-tap block pass and the kernel tables of members for 1 to 7 taps per kernel row.
#include <algorithm>
#include <iterator>
#include <utility>

#include "path/filter/filter_32f.h"
#include "path/filter/kernels/filter_simd_inl.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Window samples j .. j + 3 from the loaded groups g[0], g[1], ... (group q holds samples
// 4q .. 4q + 3): a group itself, or two neighbours joined by a byte align.
template <int j>
inline __m128 Window(const __m128* g) {
  if constexpr (j % 4 == 0) {
    return g[j / 4];
  } else {
    return _mm_castsi128_ps(
        _mm_alignr_epi8(_mm_castps_si128(g[j / 4 + 1]), _mm_castps_si128(g[j / 4]), 4 * (j % 4)));
  }
}

// One kernel row's contribution to four outputs from the products p[i] (window column x + i with
// its tap), in the member's order of additions; kStore: the first contribution, stored as it is,
// otherwise added to the destination's value d.
template <int N, bool kStore>
inline __m128 Combine(const __m128* p, __m128 d) {
  const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
  if constexpr (N == 1) {
    return kStore ? p[0] : add(d, p[0]);
  } else if constexpr (N == 2) {
    return kStore ? add(p[0], p[1]) : add(add(d, p[0]), p[1]);
  } else if constexpr (N == 3) {
    return kStore ? add(add(p[1], p[2]), p[0]) : add(add(d, p[0]), add(p[1], p[2]));
  } else {
    const __m128 q4 = add(add(p[0], p[3]), add(p[1], p[2]));
    if constexpr (N == 4) return kStore ? q4 : add(d, q4);
    if constexpr (N == 5) return kStore ? add(q4, p[4]) : add(add(d, p[4]), q4);
    const __m128 q6 = add(add(q4, p[4]), p[5]);
    if constexpr (N == 6) return kStore ? q6 : add(d, q6);
    if constexpr (N == 7) return kStore ? add(q6, p[6]) : add(add(d, p[6]), q6);
    if constexpr (N == 8)
      return kStore ? add(q6, add(p[6], p[7])) : add(q6, add(p[6], add(p[7], d)));
  }
}

// Four outputs whose first window sample is sample o of the loaded groups.
template <int N, bool kStore, int o>
inline __m128 Outputs(const __m128* g, const __m128* k, __m128 d) {
  __m128 p[N];
  [&]<int... i>(std::integer_sequence<int, i...>) {
    ((p[i] = _mm_mul_ps(Window<o + i>(g), k[i])), ...);
  }
  (std::make_integer_sequence<int, N>{});
  return Combine<N, kStore>(p, d);
}

// Loads `samples` window samples from p into groups of four: whole groups where they fit, the
// rest without reading past the last sample asked for. Unloaded groups are zero.
template <bool kAligned, int kGroups>
inline void LoadSamples(const float* p, int samples, __m128 (&g)[kGroups]) {
  for (int q = 0; q < kGroups; ++q) {
    const int n = std::clamp(samples - 4 * q, 0, 4);
    g[q] = n == 4 ? Load<kAligned>(p + 4 * q) : LoadPart(p + 4 * q, n);
  }
}

// One kernel row (taps k[0..N-1], broadcast) applied to one window row, swept over the
// destination row: steps of 8 outputs, then at most one of 4, 2 and 1. Every step reads only the
// samples its outputs need, except that a step with another 8-step after it reads whole groups.
template <int N, bool kAligned, bool kStore>
void SweepRow(const float* w, float* d, int width, const __m128* taps) {
  // A local copy no destination store can alias, so the taps stay in registers for the sweep.
  __m128 k[N];
  for (int i = 0; i < N; ++i) k[i] = taps[i];
  constexpr int kGroups8 = (N + 10) / 4;  // groups holding the N + 7 samples of an 8-step
  int x = 0;
  for (; width - x >= 8; x += 8) {
    const float* ws = w + x;
    float* ds = d + x;
    __m128 g[4] = {};
    if (width - x >= 16) {
      for (int q = 0; q < kGroups8; ++q) g[q] = Load<kAligned>(ws + 4 * q);
    } else {
      LoadSamples<kAligned>(ws, N + 7, g);
    }
    const __m128 d0 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds);
    const __m128 d1 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds + 4);
    Store<kAligned>(ds, Outputs<N, kStore, 0>(g, k, d0));
    Store<kAligned>(ds + 4, Outputs<N, kStore, 4>(g, k, d1));
  }
  if (width - x >= 4) {
    const float* ws = w + x;
    float* ds = d + x;
    __m128 g[3];
    LoadSamples<kAligned>(ws, N + 3, g);
    const __m128 d0 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds);
    Store<kAligned>(ds, Outputs<N, kStore, 0>(g, k, d0));
    x += 4;
  }
  if (width - x >= 2) {
    const float* ws = w + x;
    float* ds = d + x;
    __m128 g[3];
    LoadSamples<false>(ws, N + 1, g);
    StoreTwo(ds, Outputs<N, kStore, 0>(g, k, kStore ? _mm_setzero_ps() : LoadTwo(ds)));
    x += 2;
  }
  if (width - x >= 1) {
    const float* ws = w + x;
    float* ds = d + x;
    __m128 g[3];
    LoadSamples<false>(ws, N, g);  // 2 floats past a boundary after a 2-output step
    StoreOne(ds, Outputs<N, kStore, 0>(g, k, kStore ? _mm_setzero_ps() : LoadOne(ds)));
  }
}

// The source-row driven walk: apply(s, u, store) applies kernel row kh - 1 - u to window row s for
// destination row s - u. Every destination row d receives kernel rows kh - 1 down to 0 from
// window rows d to d + kh - 1, in that order; with init the first of them is stored.
template <typename Apply>
inline void WalkBand(int height, int kh, bool init, const Apply& apply) {
  for (int s = 0; s < height; ++s) {
    int u = 0;
    if (init) apply(s, u++, true);
    for (const int last = std::min(s, kh - 1); u <= last; ++u) apply(s, u, false);
  }
  for (int s = height; s < height + kh - 1; ++s) {
    const int v = s - height + 1;
    for (int u = 0, count = std::min(kh - v, height); u < count; ++u) apply(s, v + u, false);
  }
}

// Broadcast taps: k[i] is the tap that meets window column x + i, read backwards from `first`.
template <int N>
inline void LoadTaps(const float* first, __m128 (&k)[N]) {
  for (int i = 0; i < N; ++i) k[i] = Splat(LoadUnaligned(first - i));
}

template <int N, bool kAligned>
void TapMember(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,
               const float* pKernelTail, int kernelStride, ImageSize kernelSize, int init) {
  const int width = roiSize.width;
  WalkBand(roiSize.height, kernelSize.height, init != 0, [&](int s, int u, bool store) {
    __m128 k[N];
    LoadTaps(pKernelTail + 3 - int64_t(u) * kernelStride, k);
    const float* w = ByteOffset(pSrc, int64_t(s) * srcStep);
    float* d = ByteOffset(pDst, int64_t(s - u) * dstStep);
    if (store) {
      SweepRow<N, kAligned, true>(w, d, width, k);
    } else {
      SweepRow<N, kAligned, false>(w, d, width, k);
    }
  });
}

// The 8-tap blocks of every kernel row (its last kw & ~7 taps), block 0 first; only block 0 of
// the first kernel row a destination row meets is stored.
template <bool kAligned>
void BlockPass(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,
               const float* pKernelTail, int kernelStride, ImageSize kernelSize) {
  const int width = roiSize.width, blocks = kernelSize.width / 8;
  WalkBand(roiSize.height, kernelSize.height, true, [&](int s, int u, bool store) {
    const float* taps = pKernelTail + 3 - int64_t(u) * kernelStride;
    const float* w = ByteOffset(pSrc, int64_t(s) * srcStep);
    float* d = ByteOffset(pDst, int64_t(s - u) * dstStep);
    for (int b = 0; b < blocks; ++b) {
      __m128 k[8];
      LoadTaps(taps - 8 * b, k);
      if (store && b == 0) {
        SweepRow<8, kAligned, true>(w, d, width, k);
      } else {
        SweepRow<8, kAligned, false>(w + 8 * b, d, width, k);
      }
    }
  });
}

}  // namespace

#define TORVEL_TAP_MEMBER(n, suffix, aligned)                                               \
  void owniFilter_32f_C1R_v8u8_##n##suffix(                                                 \
      const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,          \
      const float* pKernelTail, int kernelStride, ImageSize kernelSize, int init) {         \
    TapMember<n, aligned>(pSrc, srcStep, pDst, dstStep, roiSize, pKernelTail, kernelStride, \
                          kernelSize, init);                                                \
  }
TORVEL_TAP_MEMBER(1, , true)
TORVEL_TAP_MEMBER(2, , true)
TORVEL_TAP_MEMBER(3, , true)
TORVEL_TAP_MEMBER(4, , true)
TORVEL_TAP_MEMBER(5, , true)
TORVEL_TAP_MEMBER(6, , true)
TORVEL_TAP_MEMBER(7, , true)
TORVEL_TAP_MEMBER(1, NA, false)
TORVEL_TAP_MEMBER(2, NA, false)
TORVEL_TAP_MEMBER(3, NA, false)
TORVEL_TAP_MEMBER(4, NA, false)
TORVEL_TAP_MEMBER(5, NA, false)
TORVEL_TAP_MEMBER(6, NA, false)
TORVEL_TAP_MEMBER(7, NA, false)
#undef TORVEL_TAP_MEMBER

void owniFilter_32f_C1R_v8u8_8NA(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize roiSize, const float* pKernelTail, int kernelStride,
                                 ImageSize kernelSize) {
  BlockPass<false>(pSrc, srcStep, pDst, dstStep, roiSize, pKernelTail, kernelStride, kernelSize);
}

// Slot N handles N taps per kernel row; slot 0 repeats slot 1 (a remainder is never 0).
constexpr FilterKernel_32f_C1R_v8u8 filterTable_C1R[] = {
    owniFilter_32f_C1R_v8u8_1, owniFilter_32f_C1R_v8u8_1, owniFilter_32f_C1R_v8u8_2,
    owniFilter_32f_C1R_v8u8_3, owniFilter_32f_C1R_v8u8_4, owniFilter_32f_C1R_v8u8_5,
    owniFilter_32f_C1R_v8u8_6, owniFilter_32f_C1R_v8u8_7};
constexpr FilterKernel_32f_C1R_v8u8 filterTable_C1RNA[] = {
    owniFilter_32f_C1R_v8u8_1NA, owniFilter_32f_C1R_v8u8_1NA, owniFilter_32f_C1R_v8u8_2NA,
    owniFilter_32f_C1R_v8u8_3NA, owniFilter_32f_C1R_v8u8_4NA, owniFilter_32f_C1R_v8u8_5NA,
    owniFilter_32f_C1R_v8u8_6NA, owniFilter_32f_C1R_v8u8_7NA};
static_assert(std::size(filterTable_C1R) == 8 && std::size(filterTable_C1RNA) == 8,
              "one slot per number of taps 0 to 7");

void ownFilter_32f_C1R_v8u8(const float* pSrc, int srcStep, ImageSize roiSize,
                            const float* pKernelTail, int kernelStride, ImageSize kernelSize,
                            float* pDst, int dstStep) {
  // Any of the four off a 16-byte boundary (a step anywhere off it, byte steps included) takes
  // the unaligned family; otherwise every window and destination row starts on a boundary.
  const uintptr_t any = AddressOf(pSrc) | AddressOf(pDst) | uintptr_t(intptr_t(srcStep)) |
                        uintptr_t(intptr_t(dstStep));
  const bool aligned = (any & 15) == 0;
  const FilterKernel_32f_C1R_v8u8* table = aligned ? filterTable_C1R : filterTable_C1RNA;
  const int kw = kernelSize.width;
  if (kw < 8) {
    table[kw](pSrc, srcStep, pDst, dstStep, roiSize, pKernelTail, kernelStride, kernelSize, 1);
    return;
  }
  if (aligned) {
    BlockPass<true>(pSrc, srcStep, pDst, dstStep, roiSize, pKernelTail, kernelStride, kernelSize);
  } else {
    owniFilter_32f_C1R_v8u8_8NA(pSrc, srcStep, pDst, dstStep, roiSize, pKernelTail, kernelStride,
                                kernelSize);
  }
  // The first kw & 7 taps of every row, added after the whole band has its blocks.
  if (const int blocked = kw & ~7; kw != blocked)
    table[kw & 7](pSrc + blocked, srcStep, pDst, dstStep, roiSize, pKernelTail - blocked,
                  kernelStride, kernelSize, 0);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
