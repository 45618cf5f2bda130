// References for the convolution tests: the full linear convolution in long double, the scalar
// accumulation order of the direct kernels in the element type, and the error bound of a
// float or double result against the long-double one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "support/vectors.h"

namespace torvel::test {

// Writes element i of a vector that need not be aligned to T.
template <typename T>
void SetElementAt(T* p, size_t i, T v) {
  std::memcpy(reinterpret_cast<unsigned char*>(p) + i * sizeof(T), &v, sizeof(T));
}

// out[k] = sum over i of x[i] * y[k - i] in long double (64-bit significand): the products of
// float or double inputs are exact, and the sums carry far less error than any result tested.
template <typename T>
std::vector<long double> ReferenceConv(const T* x, size_t nx, const T* y, size_t ny) {
  std::vector<long double> out(nx + ny - 1, 0.0L);
  for (size_t i = 0; i < nx; ++i) {
    const long double xi = ElementAt(x, i);
    for (size_t j = 0; j < ny; ++j) out[i + j] += xi * static_cast<long double>(ElementAt(y, j));
  }
  return out;
}

// sum over i of |x[i]| |y[k - i]|: what the rounding error of output k scales with.
template <typename T>
std::vector<long double> AbsConv(const T* x, size_t nx, const T* y, size_t ny) {
  std::vector<long double> out(nx + ny - 1, 0.0L);
  for (size_t i = 0; i < nx; ++i) {
    const long double xi = std::fabs(static_cast<long double>(ElementAt(x, i)));
    for (size_t j = 0; j < ny; ++j)
      out[i + j] += xi * std::fabs(static_cast<long double>(ElementAt(y, j)));
  }
  return out;
}

// dst[i + j] = x[i] * h[j] + dst[i + j], taps outermost, in the element type: the order the
// direct kernels add in on every road.
template <typename T>
void ScalarAccumulate(const T* x, size_t nx, const T* h, size_t nh, T* dst) {
  for (size_t j = 0; j < nh; ++j) {
    const T hj = ElementAt(h, j);
    for (size_t i = 0; i < nx; ++i)
      SetElementAt(dst, i + j, T(ElementAt(x, i) * hj + ElementAt(dst, i + j)));
  }
}

// Direct summation of n products, one rounding per product and per addition: each output is off
// the exact sum by at most gamma_(n+1) times the sum of the absolute products, gamma_m =
// m u / (1 - m u), u = eps / 2 (Higham, Accuracy and Stability of Numerical Algorithms, 3.1).
template <typename T>
long double DirectBound(size_t terms) {
  const long double u = std::numeric_limits<T>::epsilon() / 2.0L;
  const long double m = static_cast<long double>(terms + 1);
  return m * u / (1 - m * u);
}

// The largest |got[k] - ref[k]| / scale[k] (scale[k] = 0 counts only where got differs).
template <typename T>
long double MaxScaledError(const std::vector<long double>& ref, const T* got,
                           const std::vector<long double>& scale) {
  long double worst = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    const long double e = std::fabs(static_cast<long double>(ElementAt(got, k)) - ref[k]);
    if (scale[k] > 0) {
      worst = std::max(worst, e / scale[k]);
    } else if (e > 0) {
      return std::numeric_limits<long double>::infinity();
    }
  }
  return worst;
}

}  // namespace torvel::test
