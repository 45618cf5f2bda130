// A scalar model of the complex radix-4 kernels' arithmetic for the tests: the pass plans as
// listed, twiddles folded from the base sine table, and every butterfly written out one rounded
// operation at a time, so a kernel's results can be compared with it bit for bit.
//
// It follows the kernels' definition, not their code: elements in natural index order (no block
// layout), the first pass reading the input through the bit reversal of the group index, every
// twiddle pass reading block k of a group as exponent rev(k).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "transform/small_fft_model.h"
#include "transform/table_model.h"

namespace torvel::test::radix4_model {

using model::Add;
using model::Sub;
using model::Z;

// cos(pi/4), one unit in the last place off the nearest value (above it in float, below it in
// double).
template <typename T>
T RotationC();
template <>
inline float RotationC<float>() {
  return std::bit_cast<float>(0x3F3504F4u);
}
template <>
inline double RotationC<double>() {
  return std::bit_cast<double>(0x3FE6A09E667F3BCCull);
}

// The rotations by exp(-i*pi/4) and exp(-3i*pi/4) (conjugated in the inverse). The product form
// rounds v.re*C, v.im*C (or *S) first; the sum form adds first and multiplies once.
template <typename T>
Z<T> R1(Z<T> v, bool inv, bool sumForm) {
  const T c = RotationC<T>();
  if (sumForm)
    return inv ? Z<T>{(v.re - v.im) * c, (v.im + v.re) * c}
               : Z<T>{(v.re + v.im) * c, (v.im - v.re) * c};
  const T cr = v.re * c, ci = v.im * c;
  return inv ? Z<T>{cr - ci, ci + cr} : Z<T>{cr + ci, ci - cr};
}
template <typename T>
Z<T> R3(Z<T> v, bool inv, bool sumForm) {
  const T s = -RotationC<T>();
  if (sumForm)
    return inv ? Z<T>{(v.re + v.im) * s, (v.im - v.re) * s}
               : Z<T>{(v.re - v.im) * s, (v.im + v.re) * s};
  const T sr = v.re * s, si = v.im * s;
  return inv ? Z<T>{sr + si, si - sr} : Z<T>{sr - si, sr + si};
}

// v times the stored twiddle (c, d) = (cos, -sin), or its conjugate in the inverse: the inverse
// products are v.im*d and v.re*d themselves (a product with -d would round the other way in
// the directed modes).
template <typename T>
Z<T> Twiddle(Z<T> v, T c, T d, bool inv) {
  if (!inv) return model::Gen(v, c, d);
  const T p1 = v.re * c, p2 = v.im * d, p3 = v.im * c, p4 = v.re * d;
  return {p1 + p2, p3 - p4};
}

// Butterflies on t[r], r the twiddle exponent; the 4-point one is the straight-line kernels'
// B4 (a0 = t0 + t2, a1 = t0 - t2, b0 = t1 + t3, b1 = J(t1 - t3); a0 + b0, a1 + b1, a0 - b0,
// a1 - b1).
template <typename T>
void Butterfly8(const Z<T>* t, Z<T>* y, bool inv, bool sumForm) {
  const auto e = model::B4(t[0], t[2], t[4], t[6], inv);
  const auto o = model::B4(t[1], t[3], t[5], t[7], inv);
  const Z<T> rotated[4] = {o[0], R1(o[1], inv, sumForm), model::TimesJ(o[2], inv),
                           R3(o[3], inv, sumForm)};
  for (int q = 0; q < 4; ++q) {
    y[q] = Add(e[q], rotated[q]);
    y[q + 4] = Sub(e[q], rotated[q]);
  }
}
template <typename T>
void Butterfly(int radix, const Z<T>* t, Z<T>* y, bool inv, bool sumForm) {
  if (radix == 4) {
    const auto b = model::B4(t[0], t[1], t[2], t[3], inv);
    std::copy(b.begin(), b.end(), y);
  } else {
    Butterfly8(t, y, inv, sumForm);
  }
}

// The transform of x (natural order) as the kernels compute it, for n = 8 or a listed order:
// the plan, the base sine table the stage twiddle table was folded from (order baseOrder), and
// whether the first pass's rotations take the sum form (64-bit) or the product form (32-bit).
template <typename T>
std::vector<Z<T>> Transform(const std::vector<Z<T>>& x, bool inv, const ListedPlan* plan,
                            const T* base, int baseOrder, bool firstSumForm) {
  const int64_t n = int64_t(x.size());
  std::vector<Z<T>> w(x.size()), y(8);
  if (n == 8) {
    Butterfly8(x.data(), w.data(), inv, firstSumForm);
    return w;
  }
  const int order = std::countr_zero(uint64_t(n));
  // First pass: group g takes x[rev(g) + r*n/R0]; its output q goes to g*R0 + q.
  const int r0 = 1 << plan->firstBits;
  for (int64_t g = 0; g < n / r0; ++g) {
    Z<T> t[8];
    const int64_t start = Rev(uint32_t(g), order - plan->firstBits);
    for (int r = 0; r < r0; ++r) t[r] = x[start + r * (n / r0)];
    Butterfly(r0, t, y.data(), inv, firstSumForm);
    for (int q = 0; q < r0; ++q) w[g * r0 + q] = y[q];
  }
  // Twiddle passes of span e: t_r = w[G + j + rev(r)*m] times W^(r*j), outputs to G + j + q*m.
  const int64_t quarterBase = int64_t(1) << (baseOrder - 2);
  int done = plan->firstBits;
  for (int bits : plan->twiddleBits) {
    done += bits;
    const int radix = 1 << bits;
    const int64_t span = int64_t(1) << done, m = span / radix;
    const int64_t stride = int64_t(1) << (baseOrder - done);
    for (int64_t g = 0; g < n; g += span)
      for (int64_t j = 0; j < m; ++j) {
        Z<T> t[8];
        for (int r = 0; r < radix; ++r) {
          const Z<T> v = w[g + j + Rev(uint32_t(r), bits) * m];
          if (r == 0) {
            t[0] = v;
            continue;
          }
          const auto [c, d] = FoldedCosNegSin(base, r * j * stride, quarterBase);
          t[r] = Twiddle(v, c, d, inv);
        }
        Butterfly(radix, t, y.data(), inv, false);
        for (int q = 0; q < radix; ++q) w[g + j + q * m] = y[q];
      }
  }
  return w;
}

}  // namespace torvel::test::radix4_model
