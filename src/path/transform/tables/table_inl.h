// Helpers the transform table builders and the recombination kernels share: the 32-byte chaining
// of tables, the reversed counter, the quarter-wave fold and the recombination table's layout.
#pragma once

#include "path/path.h"
#include "path/transform/fft_types.h"

namespace torvel::TORVEL_PATH {

// Tables are chained in one block: each starts at the first 32-byte boundary at or after the end
// of the previous one (the end itself when it already is one).
template <typename T>
inline T* NextAligned32(T* end) {
  const uintptr_t a = (reinterpret_cast<uintptr_t>(end) + 31) & ~uintptr_t(31);
  return reinterpret_cast<T*>(a);
}

// Advances r = rev_b(i) to rev_b(i + 1), where half = 2^(b-1): the carry of the increment runs
// from the top bit downwards.
inline uint32_t NextReversed(uint32_t r, uint32_t half) {
  uint32_t h = half;
  while (h != 0 && (r & h) != 0) {
    r ^= h;
    h >>= 1;
  }
  return r | h;
}

// cos and -sin of the angle 2*pi*t/e, 0 <= t < e, from the quarter-wave table T read at stride s
// (so T[q*s] = 1 with q = e/4). A boundary t takes the lower quadrant's rule. Negation is 0 - x,
// so a zero is always stored as +0.
template <typename T>
struct TwiddleValue {
  T cos, negSin;
};
template <typename T>
inline TwiddleValue<T> FoldTwiddle(const T* base, int64_t t, int64_t q, int64_t s) {
  const T zero = 0;
  if (t <= q) return {base[(q - t) * s], zero - base[t * s]};
  if (t <= 2 * q) return {zero - base[(t - q) * s], zero - base[(2 * q - t) * s]};
  if (t <= 3 * q) return {zero - base[(3 * q - t) * s], base[(t - 2 * q) * s]};
  return {base[(t - 3 * q) * s], base[(4 * q - t) * s]};
}

// ---- Recombination tables ---------------------------------------------------------------------

// Real order from which the recombination runs on a two-level table, per path and element type.
// The switch trades a table of N/4 entries for one complex product per twiddle, and it changes
// the rounding of the long real transforms, so paths with different thresholds differ there.
constexpr int kRecombineTwoLevelFrom32f = kPathLevel >= 3 ? 21 : 19;
constexpr int kRecombineTwoLevelFrom64f = kPathLevel >= 3 ? 19 : (kPathLevel == 2 ? 17 : 18);

// Storage of the (C, S) twiddle pairs of k = 1 .. count (count a multiple of 4), in the order
// the kernels load them:
// - 32-bit, SSE3 path: groups k = 4g+1 .. 4g+4 as C(k+1), C(k), C(k+3), C(k+2), then the same
//   four S; the four lanes line up with the front and back elements after one shuffle each.
// - 32-bit, SSSE3 and SSE4.1 paths: pairs k = 2g+1, 2g+2 as C(k+1), S(k+1), C(k), S(k).
// - 64-bit, every path: pairs as C(k), C(k+1), S(k), S(k+1).
// The kernels handle four k at a time with the lanes in the order k+1, k, k+3, k+2 (32-bit) or
// k, k+1 twice (64-bit).
template <typename T>
struct RecombineEntry {
  T c, s;
};
template <typename Pair>
inline float* StoreRecombinePairs(float* out, int count, Pair pair) {
  for (int k = 1; k <= count; k += 4) {
    const RecombineEntry<float> v0 = pair(k), v1 = pair(k + 1), v2 = pair(k + 2), v3 = pair(k + 3);
    if constexpr (kPathLevel == 1) {
      const float group[8] = {v1.c, v0.c, v3.c, v2.c, v1.s, v0.s, v3.s, v2.s};
      for (float g : group) *out++ = g;
    } else {
      const float group[8] = {v1.c, v1.s, v0.c, v0.s, v3.c, v3.s, v2.c, v2.s};
      for (float g : group) *out++ = g;
    }
  }
  return out;
}
template <typename Pair>
inline double* StoreRecombinePairs(double* out, int count, Pair pair) {
  for (int k = 1; k <= count; k += 2) {
    const RecombineEntry<double> v0 = pair(k), v1 = pair(k + 1);
    *out++ = v0.c;
    *out++ = v1.c;
    *out++ = v0.s;
    *out++ = v1.s;
  }
  return out;
}

}  // namespace torvel::TORVEL_PATH
