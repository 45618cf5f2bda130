// Independent models of the column filters: the hand-written column kernels' pass schedules, heads
// and conversions, the 8u column passes value by value, and the route a band of each pixel type
// takes. Sums are formed one product at a time in float, in the order each route states.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "support/int_filter_models.h"

namespace torvel::test {

// ---- Hand-written column kernels ---------------------------------------------------------------

// Taps of each body pass: 3, then fours over the even count of the taps after them and a two where
// that count leaves two (16-bit), or twos (float), then the last tap alone for an even count.
inline std::vector<int> ColumnPasses(int K, bool floatKernel) {
  std::vector<int> passes{3};
  const int even = (K - 3) / 2 * 2;
  if (floatKernel) {
    for (int i = 0; i < even / 2; ++i) passes.push_back(2);
  } else {
    for (int i = 0; i < even / 4; ++i) passes.push_back(4);
    if (even % 4 == 2) passes.push_back(2);
  }
  if (K % 2 == 0) passes.push_back(1);
  return passes;
}

// A sample as the kernels multiply it and the tap it meets: 16s samples times 65536 against taps
// times 2^-16, others as they are.
template <class T>
float KernelProduct(const uint8_t* p, float tap) {
  const T v = LoadAt<T>(p);
  if constexpr (std::is_same_v<T, int16_t>) return (float(v) * 65536.0f) * (tap * 0x1p-16f);
  return float(v) * tap;
}

// The 16-bit kernels' conversion in the default rounding: nearest, ties to even, held to the
// type's range; a NaN gives the lower bound of 16s and 0 of 16u.
template <class T>
T KernelRound(float s) {
  if (std::isnan(s)) return std::numeric_limits<T>::min();
  const float lo = float(std::numeric_limits<T>::min()), hi = float(std::numeric_limits<T>::max());
  return T(std::nearbyint(std::fmin(std::fmax(s, lo), hi)));
}

// Writes what a kernel writes for a band: win the window start of its first row, n values a row
// (the float four-channel kernel gets 4 x pixels here), rows at exact byte steps; `kernel` the K
// taps. A float kernel reaching a row whose window start is off a float boundary stops there and
// the function returns false (rows before it written).
template <class T>
bool ModelColumnKernel(const uint8_t* win, int64_t srcStep, uint8_t* dst, int64_t dstStep,
                       int64_t n, int height, const float* kernel, int K, bool ac4) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  const std::vector<int> passes = ColumnPasses(K, kFloat);
  for (int y = 0; y < height; ++y) {
    const uint8_t* top = win + y * srcStep;
    const unsigned a = unsigned(reinterpret_cast<uintptr_t>(top) % 16);
    if (kFloat && a % 4 != 0) return false;
    int64_t h = 0;
    if (a != 0) h = kFloat ? 4 - a / 4 : (ac4 ? 16 : 8) - a / 2;
    if (h > n) h = n;
    const int64_t bodyEnd = h + (n - h) / 16 * 16;
    const auto product = [&](int64_t e, int j) {
      return KernelProduct<T>(top + j * srcStep + e * int64_t(sizeof(T)), kernel[K - 1 - j]);
    };
    for (int64_t e = 0; e < n; ++e) {
      float s;
      if (e >= h && e < bodyEnd) {
        int j = 0;
        s = 0.0f;
        for (size_t p = 0; p < passes.size(); ++p) {
          float part = product(e, j);
          for (int i = 1; i < passes[p]; ++i) part = part + product(e, j + i);
          s = p == 0 ? part : part + s;
          j += passes[p];
        }
      } else {
        s = 0.0f;
        for (int j = 0; j < K; ++j) s = s + product(e, j);
      }
      if (ac4 && e % 4 == 3) continue;
      uint8_t* at = dst + y * dstStep + e * int64_t(sizeof(T));
      if constexpr (kFloat) {
        std::memcpy(at, &s, 4);
      } else {
        const T v = KernelRound<T>(s);
        std::memcpy(at, &v, sizeof v);
      }
    }
  }
  return true;
}

// ---- 8u column passes --------------------------------------------------------------------------

// The driver's sums are the plain loop's: products added from window row 0 down. A NaN sum
// becomes 255 through the image conversion.
inline uint8_t DriverRound(float s) { return RoundRule<uint8_t>(s, NanTo::kUpper); }

}  // namespace torvel::test
