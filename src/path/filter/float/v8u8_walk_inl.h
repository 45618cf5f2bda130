// What the width-unrolled float filters of every layout share (SSSE3 and SSE4.1 paths): the
// source-row driven walk that makes the destination the accumulator, the members that apply N
// taps of every kernel row, the 8-tap block pass, and the driver that splits a kernel row into
// blocks and one remainder. A layout supplies the sweep of one kernel row over one destination
// row.
#pragma once

#include <algorithm>
#include <cstddef>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH::filter {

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

// Broadcast taps: k[i] is the tap that meets window pixel x + i, the float at pKernel + first - i.
// Only the taps themselves are addressed: `first` is an offset, so a kernel of fewer than four
// floats forms no pointer before its start.
template <int N>
inline void LoadTaps(const float* pKernel, ptrdiff_t first, __m128 (&k)[N]) {
  for (int i = 0; i < N; ++i) k[i] = Splat(LoadUnaligned(pKernel + (first - i)));
}

// Destination row d at its exact byte offset (window rows: WindowRow).
inline float* DestinationRow(float* pDst, int dstStep, int d) {
  return ByteOffset(pDst, int64_t(d) * dstStep);
}

// A member of N taps: L::Row<N, kAligned, kStore>(w, d, width, k) applies broadcast taps k to
// window row w for destination row d, storing (kStore) or adding its contribution.
template <typename L, int N, bool kAligned>
void TapMember(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,
               const float* pKernel, ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize,
               int init) {
  const int width = roiSize.width;
  WalkBand(roiSize.height, kernelSize.height, init != 0, [&](int s, int u, bool store) {
    __m128 k[N];
    LoadTaps(pKernel, kernelTail + 3 - ptrdiff_t(u) * kernelStride, k);
    const float* w = WindowRow(pSrc, srcStep, s);
    float* d = DestinationRow(pDst, dstStep, s - u);
    if (store) {
      L::template Row<N, kAligned, true>(w, d, width, k);
    } else {
      L::template Row<N, kAligned, false>(w, d, width, k);
    }
  });
}

// The 8-tap blocks of every kernel row (its last kw & ~7 taps), block 0 first; only block 0 of
// the first kernel row a destination row meets is stored. Block b meets window pixels 8b on.
template <typename L, bool kAligned>
void BlockPass(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,
               const float* pKernel, ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize) {
  const int width = roiSize.width, blocks = kernelSize.width / 8;
  WalkBand(roiSize.height, kernelSize.height, true, [&](int s, int u, bool store) {
    const ptrdiff_t first = kernelTail + 3 - ptrdiff_t(u) * kernelStride;
    const float* w = WindowRow(pSrc, srcStep, s);
    float* d = DestinationRow(pDst, dstStep, s - u);
    for (int b = 0; b < blocks; ++b) {
      __m128 k[8];
      LoadTaps(pKernel, first - 8 * b, k);
      if (store && b == 0) {
        L::template Row<8, kAligned, true>(w, d, width, k);
      } else {
        L::template Row<8, kAligned, false>(w + L::kFloats * 8 * b, d, width, k);
      }
    }
  });
}

// The driver. Any of the window, the destination and the two steps off a 16-byte boundary (a step
// off the float grid included) takes the unaligned family; otherwise every window and
// destination row starts on a boundary. Below 8 taps a row one member does all; from 8 on the
// block pass goes first and the member of the kw & 7 first taps of every row adds to it, its
// window 8 pixels on per block and its taps as far back in the kernel.
template <typename L>
void DriveBand(const float* pSrc, int srcStep, ImageSize roiSize, const float* pKernel,
               ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize, float* pDst,
               int dstStep, const FilterKernel_32f_v8u8* alignedTable,
               const FilterKernel_32f_v8u8* unalignedTable, FilterBlockPass_32f_v8u8* blockPassNA) {
  const uintptr_t any = AddressOf(pSrc) | AddressOf(pDst) | uintptr_t(intptr_t(srcStep)) |
                        uintptr_t(intptr_t(dstStep));
  const bool aligned = (any & 15) == 0;
  const FilterKernel_32f_v8u8* table = aligned ? alignedTable : unalignedTable;
  const int kw = kernelSize.width;
  if (kw < 8) {
    table[kw](pSrc, srcStep, pDst, dstStep, roiSize, pKernel, kernelTail, kernelStride, kernelSize,
              1);
    return;
  }
  if (aligned) {
    BlockPass<L, true>(pSrc, srcStep, pDst, dstStep, roiSize, pKernel, kernelTail, kernelStride,
                       kernelSize);
  } else {
    blockPassNA(pSrc, srcStep, pDst, dstStep, roiSize, pKernel, kernelTail, kernelStride,
                kernelSize);
  }
  if (const int blocked = kw & ~7; kw != blocked)
    table[kw & 7](pSrc + int64_t(L::kFloats) * blocked, srcStep, pDst, dstStep, roiSize, pKernel,
                  kernelTail - blocked, kernelStride, kernelSize, 0);
}

}  // namespace torvel::TORVEL_PATH::filter

// The members, the unaligned block pass, the two tables and the driver of one layout (C1R, C3R,
// C4R) from its sweeps, named as the width-unrolled family names them. Slot N of a table handles
// N taps per kernel row; slot 0 repeats slot 1 (a remainder is never 0).
#define TORVEL_V8U8_MEMBER(layout, Sweeps, n, suffix, aligned)                            \
  void owniFilter_32f_##layout##_v8u8_##n##suffix(                                        \
      const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,        \
      const float* pKernel, ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize, \
      int init) {                                                                         \
    filter::TapMember<Sweeps, n, aligned>(pSrc, srcStep, pDst, dstStep, roiSize, pKernel, \
                                          kernelTail, kernelStride, kernelSize, init);    \
  }
#define TORVEL_V8U8_FAMILY(layout, Sweeps)                                                         \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 1, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 2, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 3, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 4, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 5, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 6, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 7, , true)                                                    \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 1, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 2, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 3, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 4, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 5, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 6, NA, false)                                                 \
  TORVEL_V8U8_MEMBER(layout, Sweeps, 7, NA, false)                                                 \
  void owniFilter_32f_##layout##_v8u8_8NA(                                                         \
      const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize,                 \
      const float* pKernel, ptrdiff_t kernelTail, int kernelStride, ImageSize kernelSize) {        \
    filter::BlockPass<Sweeps, false>(pSrc, srcStep, pDst, dstStep, roiSize, pKernel, kernelTail,   \
                                     kernelStride, kernelSize);                                    \
  }                                                                                                \
  constexpr FilterKernel_32f_v8u8 filterTable_##layout[] = {                                       \
      owniFilter_32f_##layout##_v8u8_1, owniFilter_32f_##layout##_v8u8_1,                          \
      owniFilter_32f_##layout##_v8u8_2, owniFilter_32f_##layout##_v8u8_3,                          \
      owniFilter_32f_##layout##_v8u8_4, owniFilter_32f_##layout##_v8u8_5,                          \
      owniFilter_32f_##layout##_v8u8_6, owniFilter_32f_##layout##_v8u8_7};                         \
  constexpr FilterKernel_32f_v8u8 filterTable_##layout##NA[] = {                                   \
      owniFilter_32f_##layout##_v8u8_1NA, owniFilter_32f_##layout##_v8u8_1NA,                      \
      owniFilter_32f_##layout##_v8u8_2NA, owniFilter_32f_##layout##_v8u8_3NA,                      \
      owniFilter_32f_##layout##_v8u8_4NA, owniFilter_32f_##layout##_v8u8_5NA,                      \
      owniFilter_32f_##layout##_v8u8_6NA, owniFilter_32f_##layout##_v8u8_7NA};                     \
  static_assert(std::size(filterTable_##layout) == 8 && std::size(filterTable_##layout##NA) == 8,  \
                "one slot per number of taps 0 to 7");                                             \
  void ownFilter_32f_##layout##_v8u8(const float* pSrc, int srcStep, ImageSize roiSize,            \
                                     const float* pKernel, ptrdiff_t kernelTail, int kernelStride, \
                                     ImageSize kernelSize, float* pDst, int dstStep) {             \
    filter::DriveBand<Sweeps>(pSrc, srcStep, roiSize, pKernel, kernelTail, kernelStride,           \
                              kernelSize, pDst, dstStep, filterTable_##layout,                     \
                              filterTable_##layout##NA, owniFilter_32f_##layout##_v8u8_8NA);       \
  }

#endif  // TORVEL_PATH_LEVEL >= 2
