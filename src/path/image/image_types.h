// Plain records the image operations of every processor path share with their tests.
#pragma once

namespace torvel {

// How the float-to-integer conversions round: a 32-bit signed integer, and every value other than
// RoundTowardZero and RoundNearestEven rounds to nearest with ties away from zero.
using RoundMode = int;
inline constexpr RoundMode RoundTowardZero = 0;
inline constexpr RoundMode RoundNearestEven = 1;
inline constexpr RoundMode RoundHalfAway = 2;

// How the transpose front end of a path moves a region: band kernel (plain or with
// non-temporal stores) over bands of `band` source rows, or 128 x 128 tiles.
enum TransposeMethod : int {
  kTransposeBand = 0,
  kTransposeBandNT = 1,
  kTransposeTile = 2,
};

struct TransposePlan {
  TransposeMethod method;
  int band;  // source rows per band; 0 for the tile method
};

}  // namespace torvel
