// Bit patterns of floating-point values, MXCSR access and random patterns for the vector tests.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace torvel::test {

inline uint64_t BitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline double DoubleFromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}
inline float FloatFromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Equal bit patterns (tells NaNs and signed zeros apart).
template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sets MXCSR for the scope and puts the previous value back afterwards.
class ScopedMxcsr {
 public:
  explicit ScopedMxcsr(uint32_t value) : saved_(_mm_getcsr()) { _mm_setcsr(value); }
  ~ScopedMxcsr() { _mm_setcsr(saved_); }
  ScopedMxcsr(const ScopedMxcsr&) = delete;
  ScopedMxcsr& operator=(const ScopedMxcsr&) = delete;

 private:
  uint32_t saved_;
};

inline constexpr uint32_t kMxcsrDefault = 0x1F80;  // all masked, nearest, no flags

// Doubles spread over every exponent: random sign, exponent and fraction.
inline double RandomDoublePattern(std::mt19937_64& rng) { return DoubleFromBits(rng()); }
inline float RandomFloatPattern(std::mt19937_64& rng) {
  return FloatFromBits(static_cast<uint32_t>(rng()));
}

}  // namespace torvel::test
