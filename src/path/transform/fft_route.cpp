// Routing of the one-dimensional transforms by kind, order, path and library.
//
// Up to 32 points every path runs the straight-line kernels; above that the complex order K
// (the order, or the real order - 1) picks the radix-4 kernels, the direct form (bit reversal,
// then the in-place kernel), the threaded driver or the large-order driver. Where the radix-4
// kernels stop depends on the path, the library and the precision: the SSE3 kernels give way to
// the large driver earlier; in the threaded library the SSSE3 and SSE4.1 paths hand the middle
// orders to the two-region threaded driver; the single-threaded library keeps those orders on
// the radix-4 kernels.
#include "path/transform/fft_route.h"

#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

// Last complex order of the radix-4, direct and threaded bands (an empty band repeats the
// previous bound); the large band runs from there to the kind's highest order.
struct ComplexBounds {
  int radix4Last;
  int directLast;
  int threadedLast;
};

enum Column { kSse3, kThreadedSsse3Up, kSingleSsse3, kSingleSse41, kColumns };

constexpr ComplexBounds kBounds32f[kColumns] = {
    {15, 16, 16},  // SSE3, both libraries
    {12, 12, 17},  // SSSE3 and SSE4.1, threaded library
    {16, 17, 17},  // SSSE3, single-threaded library
    {17, 17, 17},  // SSE4.1, single-threaded library
};
// No direct form in 64-bit.
constexpr ComplexBounds kBounds64f[kColumns] = {
    {14, 14, 14},
    {11, 11, 16},
    {16, 16, 16},
    {16, 16, 16},
};

Column ColumnOf(int pathLevel, bool threaded) {
  if (pathLevel <= 1) return kSse3;
  if (threaded) return kThreadedSsse3Up;
  return pathLevel == 2 ? kSingleSsse3 : kSingleSse41;
}

}  // namespace

int FftMaxOrder(FftKind kind) {
  switch (kind) {
    case FftKindComplex32f:
    case FftKindReal64f:
      return 28;
    case FftKindReal32f:
      return 29;
  }
  return -1;
}

FftBand FftRoute(FftKind kind, int order, int pathLevel, bool threaded) {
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
  const ComplexBounds& b =
      (kind == FftKindReal64f ? kBounds64f : kBounds32f)[ColumnOf(pathLevel, threaded)];
  if (k <= b.radix4Last) return FftBand::kRadix4;
  if (k <= b.directLast) return FftBand::kDirect;
  if (k <= b.threadedLast) return FftBand::kThreaded;
  return FftBand::kLarge;
}

FftBand FftBandHere(FftKind kind, int order) {
  return FftRoute(kind, order, kPathLevel, TORVEL_THREADED != 0);
}

bool FftBandBuilt(FftBand band) {
  switch (band) {
    case FftBand::kSmall:
    case FftBand::kHalfSmall:
    case FftBand::kRadix4:
    case FftBand::kDirect:
      return true;
    case FftBand::kNone:
    case FftBand::kThreaded:
    case FftBand::kLarge:
      break;
  }
  return false;
}

}  // namespace torvel::TORVEL_PATH
