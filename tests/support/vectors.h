// Test data for the vector operations: deterministic random values with a share of special
// ones, and bit-for-bit comparison of float results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace torvel::test {

inline uint64_t BitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}
inline uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
inline double DoubleFromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, 8);
  return x;
}
inline float FloatFromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}

// Values of every sign and a wide range of magnitudes; with `specials`, about one in eight is a
// signed zero, an infinity, a denormal or (when `nan`) a quiet NaN.
template <typename T>
class ValueSource {
 public:
  explicit ValueSource(uint64_t seed, bool specials = true, bool nan = true)
      : rng_(seed), specials_(specials), nan_(nan) {}

  T Next() {
    const uint64_t r = rng_();
    if (specials_ && (r & 7) == 0) {
      switch ((r >> 3) % (nan_ ? 7 : 6)) {
        case 0:
          return T(0);
        case 1:
          return -T(0);
        case 2:
          return std::numeric_limits<T>::infinity();
        case 3:
          return -std::numeric_limits<T>::infinity();
        case 4:
          return std::numeric_limits<T>::denorm_min() * T(double((r >> 8) & 1023) + 1);
        case 5:
          return T(double(int64_t(r >> 40) - (int64_t(1) << 23)));
        default:
          return std::numeric_limits<T>::quiet_NaN();
      }
    }
    const double mantissa = double(r >> 11) / double(uint64_t(1) << 53) + 0.5;
    const int exponent = int((r >> 3) % 64) - 32;
    return T(((r >> 2) & 1 ? -1.0 : 1.0) * std::ldexp(mantissa, exponent));
  }
  // Element by element with memcpy: p need not be aligned to T.
  void Fill(T* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const T x = Next();
      std::memcpy(reinterpret_cast<unsigned char*>(p) + i * sizeof(T), &x, sizeof(T));
    }
  }

 private:
  std::mt19937_64 rng_;
  bool specials_, nan_;
};

// Reads element i of a vector that need not be aligned to T.
template <typename T>
T ElementAt(const T* p, size_t i) {
  T x;
  std::memcpy(&x, reinterpret_cast<const unsigned char*>(p) + i * sizeof(T), sizeof(T));
  return x;
}

// Bit-for-bit equality of n values; reports the first few differences. With anyNan, two NaNs
// count as equal whatever their payloads (for results where the operand order of a commutative
// operation, and with it the surviving NaN, is not fixed).
template <typename T>
::testing::AssertionResult SameBits(const T* expected, const T* actual, size_t n,
                                    bool anyNan = false) {
  int shown = 0;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (size_t i = 0; i < n; ++i) {
    const T e = ElementAt(expected, i), a = ElementAt(actual, i);
    if (BitsOf(e) == BitsOf(a) || (anyNan && std::isnan(e) && std::isnan(a))) continue;
    if (shown == 0) result = ::testing::AssertionFailure();
    if (shown++ < 4)
      result << "\n  [" << i << "] expected " << e << " (0x" << std::hex << BitsOf(e) << "), got "
             << a << " (0x" << BitsOf(a) << std::dec << ")";
  }
  return result;
}

}  // namespace torvel::test
