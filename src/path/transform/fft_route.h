// Routing of the one-dimensional transforms: the band a transform of one kind and order runs in,
// by path and library, as one pure function that every path shares.
//
// Up to 32 points every path runs the straight-line kernels; above that the complex order K (the
// order, or the real order - 1) picks the radix-4 kernels, the direct form (bit reversal, then
// the in-place kernel), the threaded driver or the large-order driver. Where the radix-4 kernels
// stop depends on the path, the library and the precision: the SSE3 kernels give way to the large
// driver earlier; in the threaded library the SSSE3 and SSE4.1 paths hand the middle orders to
// the two-region threaded driver; the single-threaded library keeps those orders on the radix-4
// kernels.
//
// Path code evaluates these only while compiling (see fft_band_inl.h), so no path object holds
// a copy that another path's could stand in for.
#pragma once

#include "path/transform/fft_record.h"

namespace torvel {

// Highest order a kind accepts: 28, or 29 for the real 32-bit kind; -1 for no kind.
constexpr int FftMaxOrder(FftKind kind) {
  switch (kind) {
    case FftKindComplex32f:
    case FftKindReal64f:
      return 28;
    case FftKindReal32f:
      return 29;
  }
  return -1;
}

// The band of a transform of `kind` and `order` (the real order for the real kinds) on the path
// of `pathLevel` (1 SSE3, 2 SSSE3, 3 SSE4.1) in the threaded (`threaded`) or the single-threaded
// library; FftBand::kNone for an order outside the kind's range. A record's tables follow the
// same bands as its transforms.
constexpr FftBand FftRoute(FftKind kind, int order, int pathLevel, bool threaded) {
  if (order < 0 || order > FftMaxOrder(kind)) return FftBand::kNone;
  int k = order;
  if (kind == FftKindComplex32f) {
    if (order <= 5) return FftBand::kSmall;
  } else {
    // The real kernels cover 1..16 values (32-bit) or 1..32 (64-bit); the next real orders run
    // a complex kernel of half length and the recombination.
    if (order <= (kind == FftKindReal32f ? 4 : 5)) return FftBand::kSmall;
    if (order <= 6) return FftBand::kHalfSmall;
    k = order - 1;
  }
  // Last complex order of the radix-4, direct and threaded bands (an empty band repeats the
  // bound before it); the large band runs from there to the kind's highest order. Columns: SSE3
  // (either library), SSSE3 and SSE4.1 in the threaded library, SSSE3 single-threaded, SSE4.1
  // single-threaded. There is no direct form in 64-bit.
  struct Bounds {
    int radix4Last, directLast, threadedLast;
  };
  constexpr Bounds kBounds32f[4] = {{15, 16, 16}, {12, 12, 17}, {16, 17, 17}, {17, 17, 17}};
  constexpr Bounds kBounds64f[4] = {{14, 14, 14}, {11, 11, 16}, {16, 16, 16}, {16, 16, 16}};
  const int column = pathLevel <= 1 ? 0 : threaded ? 1 : pathLevel == 2 ? 2 : 3;
  const Bounds& b = (kind == FftKindReal64f ? kBounds64f : kBounds32f)[column];
  if (k <= b.radix4Last) return FftBand::kRadix4;
  if (k <= b.directLast) return FftBand::kDirect;
  if (k <= b.threadedLast) return FftBand::kThreaded;
  return FftBand::kLarge;
}

}  // namespace torvel
