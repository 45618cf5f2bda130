// Independent models of the transform tables for the tests: bit reversal by its definition, sines
// in quadruple precision, the pass plans as listed for each path, and the quarter-wave fold.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace torvel::test {

// x with its lowest `bits` bits in reverse order, bit by bit.
inline uint32_t Rev(uint32_t x, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b)
    if (x & (uint32_t(1) << b)) r |= uint32_t(1) << (bits - 1 - b);
  return r;
}

// Entry i = 2*rev_(n-2)(i), then a 0; the swap list's pairs, 0, fixed points down, 0.
inline std::vector<int> ModelIndexTable(int order) {
  const uint32_t m = uint32_t(1) << (order - 2);
  std::vector<int> t(m + 1, 0);
  for (uint32_t i = 0; i < m; ++i) t[i] = int(2 * Rev(i, order - 2));
  return t;
}
inline std::vector<int> ModelSwapList(int order) {
  const uint32_t m = uint32_t(1) << (order - 2);
  std::vector<int> pairs, fixed;
  for (uint32_t k = 1; k < m; ++k) {
    const uint32_t r = Rev(k, order - 2);
    if (k < r) pairs.insert(pairs.end(), {int(4 * k), int(4 * r)});
    if (k == r) fixed.insert(fixed.begin(), int(4 * k));
  }
  pairs.push_back(0);
  pairs.insert(pairs.end(), fixed.begin(), fixed.end());
  pairs.push_back(0);
  return pairs;
}

// sin(2*pi*m/n) for 0 <= m <= n/4 in binary128 arithmetic (Taylor series on at most pi/4, the
// second octant through the cosine), about 2^-110 relative: enough to round to a float or double
// correctly every time (the conversions from __float128 round to nearest).
inline __float128 SinTurnsQ(int64_t m, int64_t n) {
  // pi as the sum of three doubles, about 160 bits.
  const __float128 pi = __float128(0x1.921fb54442d18p+1) + __float128(0x1.1a62633145c07p-53) +
                        __float128(-0x1.f1976b7ed8fbcp-109);
  const bool useCos = 8 * m > n;
  const int64_t mm = useCos ? n / 4 - m : m;
  const __float128 x = 2 * pi * __float128(mm) / __float128(n);
  __float128 term = useCos ? __float128(1) : x, sum = term;
  const __float128 x2 = x * x;
  for (int k = useCos ? 1 : 2; k < 60; k += 2) {
    // cos: terms x^(2j)/(2j)!, sin: x^(2j+1)/(2j+1)!; k runs over the odd (cos) or even (sin)
    // factors so that term *= -x^2 / (k (k+1)).
    term = -term * x2 / (__float128(k) * __float128(k + 1));
    sum += term;
  }
  return sum;
}
inline double NearestDouble(__float128 v) { return double(v); }
inline float NearestFloat(__float128 v) { return float(v); }

// Moves of the 64-bit fixed table from the nearest double, in units in the last place.
inline int FixedTable64fUlpMove(int k) {
  static const int kMinus1[] = {
      4,   5,   11,  12,  14,  19,  22,  23,  30,  31,  36,  38,  40,  43,  46,  48,  49,  56,  60,
      62,  64,  65,  69,  70,  73,  75,  81,  85,  86,  88,  91,  92,  97,  98,  102, 103, 105, 109,
      120, 124, 128, 139, 146, 162, 163, 165, 166, 167, 172, 174, 176, 183, 187, 190, 193, 194, 195,
      198, 200, 204, 206, 207, 209, 214, 216, 220, 221, 222, 229, 230, 235, 238, 240, 244, 249};
  static const int kPlus1[] = {7,   52,  68,  83,  99,  110, 111, 129, 131, 132, 136, 137, 141,
                               143, 145, 148, 153, 157, 180, 199, 208, 215, 219, 225, 243};
  for (int v : kMinus1)
    if (v == k) return -1;
  for (int v : kPlus1)
    if (v == k) return 1;
  if (k == 41 || k == 82) return -2;
  return 0;
}

// Bits of each pass after the first, as the plans are listed: 32-bit as (radix, log2 span) of
// each twiddle pass (the first pass is radix 4 of span 4), 64-bit as the radix of every pass,
// first pass included. sse3 selects the SSE3 path's column.
struct ListedPlan {
  int firstBits;
  std::vector<int> twiddleBits;
};
inline ListedPlan ListedPlan32f(int order, bool sse3) {
  // {order, {SSE3 pairs}, {SSSE3 pairs}}, pairs radix/log2 span.
  static const std::map<int, std::pair<std::vector<int>, std::vector<int>>> kPlans = {
      {4, {{4, 4}, {4, 4}}},
      {5, {{8, 5}, {8, 5}}},
      {6, {{4, 4, 4, 6}, {4, 4, 4, 6}}},
      {7, {{8, 5, 4, 7}, {4, 4, 8, 7}}},
      {8, {{4, 4, 4, 6, 4, 8}, {8, 5, 8, 8}}},
      {9, {{4, 4, 8, 7, 4, 9}, {4, 4, 4, 6, 8, 9}}},
      {10, {{8, 5, 8, 8, 4, 10}, {4, 4, 8, 7, 8, 10}}},
      {11, {{8, 5, 8, 8, 8, 11}, {8, 5, 8, 8, 8, 11}}},
      {12, {{4, 4, 8, 7, 8, 10, 4, 12}, {4, 4, 4, 6, 8, 9, 8, 12}}},
      {13, {{8, 5, 8, 8, 8, 11, 4, 13}, {4, 4, 8, 7, 8, 10, 8, 13}}},
      {14, {{8, 5, 8, 8, 8, 11, 8, 14}, {8, 5, 8, 8, 8, 11, 8, 14}}},
      {15, {{4, 4, 8, 7, 8, 10, 8, 13, 4, 15}, {4, 4, 4, 6, 8, 9, 8, 12, 8, 15}}},
      {16, {{4, 4, 8, 7, 8, 10, 8, 13, 8, 16}, {4, 4, 8, 7, 8, 10, 8, 13, 8, 16}}},
      {17, {{4, 4, 8, 7, 8, 10, 8, 13, 4, 15, 4, 17}, {8, 5, 8, 8, 8, 11, 8, 14, 8, 17}}},
  };
  const std::vector<int>& pairs = sse3 ? kPlans.at(order).first : kPlans.at(order).second;
  ListedPlan plan{2, {}};
  int done = 2;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const int bits = pairs[i] == 4 ? 2 : 3;
    done += bits;
    if (done != pairs[i + 1]) std::abort();  // the listed span must follow from the radix
    plan.twiddleBits.push_back(bits);
  }
  return plan;
}
inline ListedPlan ListedPlan64f(int order, bool sse3) {
  static const std::map<int, std::pair<std::vector<int>, std::vector<int>>> kPlans = {
      {4, {{4, 4}, {4, 4}}},
      {5, {{8, 4}, {4, 8}}},
      {6, {{4, 4, 4}, {8, 8}}},
      {7, {{8, 4, 4}, {4, 4, 8}}},
      {8, {{8, 8, 4}, {4, 8, 8}}},
      {9, {{8, 8, 8}, {8, 8, 8}}},
      {10, {{8, 8, 4, 4}, {4, 8, 4, 8}}},
      {11, {{8, 8, 8, 4}, {8, 8, 4, 8}}},
      {12, {{8, 8, 8, 8}, {8, 8, 8, 8}}},
      {13, {{8, 8, 8, 4, 4}, {8, 8, 4, 4, 8}}},
      {14, {{8, 8, 8, 8, 4}, {8, 8, 8, 4, 8}}},
      {15, {{8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}}},
      {16, {{8, 8, 8, 8, 4, 4}, {8, 8, 8, 4, 4, 8}}},
      {17, {{8, 8, 8, 8, 8, 4}, {8, 8, 8, 8, 4, 8}}},
  };
  const std::vector<int>& radices = sse3 ? kPlans.at(order).first : kPlans.at(order).second;
  ListedPlan plan{radices[0] == 4 ? 2 : 3, {}};
  for (size_t i = 1; i < radices.size(); ++i) plan.twiddleBits.push_back(radices[i] == 4 ? 2 : 3);
  return plan;
}

// cos and -sin of 2*pi*t/2^b from a quarter-wave table of order b (q = 2^(b-2) entries past 0),
// t in base units below 2^b: the sine and the cosine each folded by its quadrant, every negation
// 0 - v, the stored imaginary part 0 - sine.
template <typename T>
std::pair<T, T> FoldedCosNegSin(const T* base, int64_t t, int64_t q) {
  const T zero = 0;
  T sine, cosine;
  if (t <= q) {
    sine = base[t];
    cosine = base[q - t];
  } else if (t <= 2 * q) {
    sine = base[2 * q - t];
    cosine = zero - base[t - q];
  } else if (t <= 3 * q) {
    sine = zero - base[t - 2 * q];
    cosine = zero - base[3 * q - t];
  } else {
    sine = zero - base[4 * q - t];
    cosine = base[t - 3 * q];
  }
  return {cosine, zero - sine};
}

}  // namespace torvel::test
