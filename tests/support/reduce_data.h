// Test vectors for the reductions: guarded buffers filled at any start offset, data whose sums
// round differently under every grouping, and exact comparisons of results; the eight-lane
// grouping that include/torvel.h gives vyxsSum_64f and vyxsMax_64f.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"

namespace torvel::test {

// Start offsets from a 64-byte boundary: 16-byte aligned, 4 past (not 8-byte aligned for
// doubles), an odd multiple of 8, and 12 past.
inline constexpr size_t kReduceOffsets[] = {0, 4, 8, 12};

// Every byte offset from a 16-byte boundary: no pointer needs alignment, not even to its element.
inline constexpr size_t kEveryByteOffset[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Lengths every reduction is checked at: each length up to 70, and some long ones.
inline std::vector<int> ReduceLengths() {
  std::vector<int> lengths;
  for (int n = 1; n <= 70; ++n) lengths.push_back(n);
  for (int n : {127, 128, 129, 1000, 4099}) lengths.push_back(n);
  return lengths;
}

// Copies values into a buffer that may be misaligned for T (no typed store through it).
template <typename T>
void Fill(Guarded<T>& buf, const std::vector<T>& values) {
  std::memcpy(static_cast<void*>(buf.data()), values.data(), values.size() * sizeof(T));
}

template <typename T>
uintptr_t AddressOf(const T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// Bit for bit, except that any NaN matches any NaN: which NaN an addition returns when both
// operands are NaN depends on the operand order the compiler picked for a commutative add.
template <typename T>
bool SameSum(T a, T b) {
  return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b);
}

// Values spread over many magnitudes (binary exponents -4 to maxExponent), with exact
// cancellations, so that sums in different groupings round differently. Floats summed in double
// need a range wider than double's precision for that.
template <typename T>
std::vector<T> WideRangeValues(int n, uint32_t seed, int maxExponent = sizeof(T) == 8 ? 40 : 12) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-4, maxExponent);
  std::vector<T> v(n);
  for (int i = 0; i < n; ++i) {
    if (i > 0 && gen() % 5 == 0)
      v[i] = -v[gen() % i];
    else
      v[i] = static_cast<T>(std::ldexp(unit(gen), exponent(gen)));
  }
  return v;
}

// vyxsSum_64f's grouping, from the header's words, with the operation and the lanes' start as
// parameters (vyxsMax_64f runs the same lanes with max(h, x) for h + x, every lane starting as
// src[0]). Lanes 0 to 7 are P's first and second, Q's, R's and S's. From an address 8 to 15 past
// a 16-byte boundary src[0] starts P's first lane alone and the blocks begin after it; each block
// of eight gives one element to each lane in order; after the blocks P = (P op Q) op (R op S); the
// last zero to seven elements go to P's first and second lane alternately, from the first; the
// result is P's second lane op P's first. op(h, x): the value held first, the element met second.
template <typename Op>
double EightLaneGrouping(const std::vector<double>& v, uintptr_t address, double start, Op op) {
  double lane[8];
  for (double& l : lane) l = start;
  size_t k = 0;
  if (address % 16 >= 8) {
    lane[0] = v[0];
    k = 1;
  }
  bool blocks = false;
  for (; v.size() - k >= 8; k += 8, blocks = true)
    for (int j = 0; j < 8; ++j) lane[j] = op(lane[j], v[k + j]);
  if (blocks)
    for (int j = 0; j < 2; ++j)
      lane[j] = op(op(lane[j], lane[2 + j]), op(lane[4 + j], lane[6 + j]));
  for (int j = 0; k < v.size(); ++k, j ^= 1) lane[j] = op(lane[j], v[k]);
  return op(lane[1], lane[0]);
}

}  // namespace torvel::test
