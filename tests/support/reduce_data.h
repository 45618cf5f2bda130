// Test vectors for the reductions: guarded buffers filled at any start offset, data whose sums
// round differently under every grouping, and exact comparisons of results.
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

}  // namespace torvel::test
