// Transform test toolkit: long-double reference transforms, error norms and their bound, test
// signals, round-trip, linearity and conjugation helpers, and bit comparison of complex arrays.
//
// Everything here works on long-double values: a test converts the element type's input to
// long double (exactly), runs the reference, and compares the library's result, converted the
// same way, with the error norms. Transforms are unnormalised; `sign` is the sign of the
// exponent: -1 forward, +1 inverse.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "path/complex.h"
#include "support/vectors.h"

namespace torvel::test {

struct ComplexL {
  long double re = 0, im = 0;
};

inline constexpr int kForward = -1;
inline constexpr int kInverse = +1;

// exp(sign * 2*pi*i * m/n). Multiples of a quarter turn are exact (1, i, -1, -i); other angles
// are reduced to [0, 2*pi) through m mod n before the long-double sine and cosine.
ComplexL UnitRoot(int64_t m, int64_t n, int sign);

// Direct transform, O(N^2) long-double products and sums: the reference for short lengths.
std::vector<ComplexL> ReferenceDft(const std::vector<ComplexL>& x, int sign);

// Radix-2 decimation-in-time transform in long double for power-of-two lengths, O(N log N):
// the reference for long transforms. Its error, about log2(N) * 2^-63 relative, is far below
// any float or double result's.
std::vector<ComplexL> ReferenceFft(const std::vector<ComplexL>& x, int sign);

// Spectrum X[0 .. N/2] of N real values (forward, unnormalised).
std::vector<ComplexL> ReferenceRealSpectrum(const std::vector<long double>& x);

// The N real values sum over k of X[k] exp(+2*pi*i*k*n/N), where half holds X[0 .. N/2] and
// the other bins are X[N - k] = conj X[k] (unnormalised inverse of a real spectrum).
std::vector<long double> ReferenceRealInverse(const std::vector<ComplexL>& half, int64_t n);

// Element-type arrays to and from long double (exact one way, rounded once the other).
template <typename C>
std::vector<ComplexL> ToLong(const C* p, size_t n) {
  std::vector<ComplexL> out(n);
  for (size_t i = 0; i < n; ++i) {
    const C c = ElementAt(p, i);
    out[i] = {c.re, c.im};
  }
  return out;
}
template <typename C>
std::vector<C> FromLong(const std::vector<ComplexL>& x) {
  using R = decltype(C{}.re);
  std::vector<C> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = C{R(x[i].re), R(x[i].im)};
  return out;
}
template <typename T>
std::vector<long double> ToLongReal(const T* p, size_t n) {
  std::vector<long double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = ElementAt(p, i);
  return out;
}

// Error of a result against a reference: relRms = ||got - ref||_2 / ||ref||_2 and
// relMax = max_k |got_k - ref_k| / max_k |ref_k| (complex moduli). A zero reference gives the
// absolute norms instead.
struct FftError {
  long double relRms = 0;
  long double relMax = 0;
};
FftError CompareSpectra(const std::vector<ComplexL>& ref, const std::vector<ComplexL>& got);
FftError CompareReal(const std::vector<long double>& ref, const std::vector<long double>& got);

// Bound on relRms for a power-of-two transform of n points computed in T, in the form
// c * log2(n) * eps: for a radix-2 factorisation with twiddles accurate to mu, the computed
// transform satisfies ||e||_2 / ||y||_2 <= log2(n) * eta / (1 - log2(n) * eta) with
// eta = mu + gamma_4 * (sqrt(2) + mu), gamma_4 = 4u / (1 - 4u), u = eps/2 (Higham, Accuracy and
// Stability of Numerical Algorithms, Thm 24.2). With mu <= u (every twiddle a rounded constant)
// eta < 6.7u = 3.35 eps; radix-4 and radix-8 steps only drop roundings (exact products by i,
// sums shared between outputs). `extraRoundings` adds what a variant does beyond the transform
// (one product per output for a scaling pass), each at most u relative.
template <typename T>
long double FftErrorBound(int64_t n, int extraRoundings = 0) {
  const long double eps = std::numeric_limits<T>::epsilon();
  const long double levels = std::log2(static_cast<long double>(n));
  const long double eta = 3.35L * eps;
  return levels * eta / (1 - levels * eta) + extraRoundings * eps / 2;
}
// relMax follows from the same bound: max_k |e_k| <= ||e||_2 and ||y||_2 <= sqrt(n) max_k |y_k|.
template <typename T>
long double FftMaxErrorBound(int64_t n, int extraRoundings = 0) {
  return FftErrorBound<T>(n, extraRoundings) * std::sqrt(static_cast<long double>(n));
}

// Checks both norms against the bounds above, naming what was compared.
template <typename T>
::testing::AssertionResult WithinFftBound(const FftError& e, int64_t n, int extraRoundings = 0) {
  const long double rms = FftErrorBound<T>(n, extraRoundings);
  const long double max = FftMaxErrorBound<T>(n, extraRoundings);
  if (e.relRms <= rms && e.relMax <= max) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "relative RMS error " << double(e.relRms) << " (bound " << double(rms)
         << "), relative max error " << double(e.relMax) << " (bound " << double(max)
         << ") at n = " << n;
}

// Test signals. Random values are uniform in [-1, 1) and exactly representable in T.
template <typename T>
std::vector<T> RandomReals(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<T> out(n);
  for (T& v : out) v = T(dist(rng));
  return out;
}
template <typename C>
std::vector<C> RandomComplex(size_t n, uint64_t seed) {
  using R = decltype(C{}.re);
  const std::vector<R> v = RandomReals<R>(2 * n, seed);
  std::vector<C> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = C{v[2 * i], v[2 * i + 1]};
  return out;
}
// 1 at position pos, 0 elsewhere; its spectrum is UnitRoot(k * pos, n, sign) at bin k.
std::vector<ComplexL> Impulse(size_t n, size_t pos);
std::vector<ComplexL> ImpulseSpectrum(size_t n, size_t pos, int sign);

// A transform seen through long double: the callable rounds its input to the element type,
// runs, and returns the result exactly.
using ComplexTransform = std::function<std::vector<ComplexL>(const std::vector<ComplexL>&)>;
using RealTransform = std::function<std::vector<long double>(const std::vector<long double>&)>;

// inverse(forward(x)) against factor * x (n for unnormalised pairs, 1 for normalised ones).
FftError RoundTripError(const ComplexTransform& forward, const ComplexTransform& inverse,
                        const std::vector<ComplexL>& x, long double factor);
FftError RoundTripError(const RealTransform& forward, const RealTransform& inverse,
                        const std::vector<long double>& x, long double factor);

// The inverse transform through a forward one: conj(forward(conj x)).
std::vector<ComplexL> InverseViaForward(const ComplexTransform& forward,
                                        const std::vector<ComplexL>& x);

// F(a x + b y) against a F(x) + b F(y); the combination is formed in long double and rounded
// once to the element type by the transform's wrapper (one more rounding of the input).
FftError LinearityError(const ComplexTransform& f, const std::vector<ComplexL>& x,
                        const std::vector<ComplexL>& y, long double a, long double b);

// Bit-for-bit equality of n complex elements (real and imaginary parts as separate values).
template <typename C>
::testing::AssertionResult SameComplexBits(const C* expected, const C* actual, size_t n) {
  using R = decltype(C{}.re);
  return SameBits(reinterpret_cast<const R*>(expected), reinterpret_cast<const R*>(actual), 2 * n);
}

// Each slot of a per-order kernel table against the kernel that belongs there.
template <typename Fn>
void ExpectTableSlots(const Fn* table, std::initializer_list<Fn> kernels, const char* name) {
  int k = 0;
  for (Fn f : kernels) {
    EXPECT_EQ(table[k], f) << name << " slot " << k;
    ++k;
  }
}

}  // namespace torvel::test
