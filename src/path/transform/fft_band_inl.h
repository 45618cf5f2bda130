// The band in which this path and library run a transform of each kind and order, worked out
// from FftRoute while compiling: a transform looks its band up instead of routing on every call.
#pragma once

#include "path/path.h"
#include "path/transform/fft_route.h"

namespace torvel::TORVEL_PATH {

inline constexpr int kFftOrders = 30;  // 0 .. 29, the widest range of a kind

// Whether this path and library have the threaded band (its driver, sizer and builder exist only
// here): code that calls them does so under `if constexpr` in a template, so that elsewhere the
// call is never instantiated.
inline constexpr bool kHasThreadedBand = TORVEL_THREADED != 0 && kPathLevel >= 2;

// FftBand::kNone outside the kind's range.
struct FftBandTable {
  FftBand band[3][kFftOrders];  // complex 32-bit, real 32-bit, real 64-bit
};
constexpr FftBandTable MakeFftBandTable() {
  FftBandTable t{};
  const FftKind kinds[3] = {FftKindComplex32f, FftKindReal32f, FftKindReal64f};
  for (int k = 0; k < 3; ++k)
    for (int order = 0; order < kFftOrders; ++order)
      t.band[k][order] = FftRoute(kinds[k], order, kPathLevel, TORVEL_THREADED != 0);
  return t;
}
inline constexpr FftBandTable kFftBands = MakeFftBandTable();

inline FftBand FftBandHere(FftKind kind, int order) {
  if (order < 0 || order >= kFftOrders) return FftBand::kNone;
  switch (kind) {
    case FftKindComplex32f:
      return kFftBands.band[0][order];
    case FftKindReal32f:
      return kFftBands.band[1][order];
    case FftKindReal64f:
      return kFftBands.band[2][order];
  }
  return FftBand::kNone;
}

}  // namespace torvel::TORVEL_PATH
