// Types and constants of the transform family that every processor path shares: the
// normalisation flags, the recombination table handle and the pass plan of the radix-4 kernels.
#pragma once

#include <cstdint>

namespace torvel {

// Which results a transform record multiplies by its normFactor: the forward ones (1/N), the
// inverse ones (1/N), both (1/sqrt(N)) or neither.
enum FftNorm : int {
  FftNormFwd = 1,
  FftNormInv = 2,
  FftNormSqrt = 4,
  FftNormNone = 8,
};

// Twiddles of the real-spectrum recombination, laid out in the order the kernels load them; the
// builders write it as raw floats or doubles, the kernels take it by this handle.
struct RecombineTable;

// Fine entries of a two-level recombination table: every twiddle is one coarse entry times one
// fine entry, so the table stays near 8 KiB however long the transform is.
constexpr int kRecombineFine32f = 1024;
constexpr int kRecombineFine64f = 512;

// Passes of a radix-4 transform after its first pass: the first pass takes firstBits bits of the
// order without twiddles, then pass p takes passBits[p] bits (2: radix 4, 3: radix 8).
struct PassPlan {
  int firstBits;
  int passCount;
  uint8_t passBits[16];
};

}  // namespace torvel
