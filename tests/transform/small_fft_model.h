// Scalar models of the straight-line transforms of 1 to 32 points, written step by step from
// their fixed arithmetic (order of the sums, product forms, rounded constants, place of the
// scaling), one value at a time and without the kernels' vector lanes. With -ffp-contract=off
// each line is one rounded operation, so a kernel and its model agree bit for bit on finite
// data.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "path/complex.h"

namespace torvel::test::model {

// The rounded constants, from their bit patterns.
template <typename T>
struct K;
// Each constant is rebuilt from a fixed bit pattern with std::bit_cast, so the model uses exactly
// one chosen rounded value; CosSin32 uses them as cosines and sines of multiples of pi/16, with C
// at pi/4.
template <>
struct K<float> {
  static float C() { return std::bit_cast<float>(0x3F3504F3u); }
  static float Sqrt2() { return std::bit_cast<float>(0x3FB504F3u); }
  static float Cos8() { return std::bit_cast<float>(0x3F6C835Eu); }
  static float Sin8() { return std::bit_cast<float>(0x3EC3EF15u); }
  static float Cos16() { return std::bit_cast<float>(0x3F7B14BEu); }
  static float Sin16() { return std::bit_cast<float>(0x3E47C5C2u); }
  static float Cos316() { return std::bit_cast<float>(0x3F54DB31u); }
  static float Sin316() { return std::bit_cast<float>(0x3F0E39DAu); }
};
// The double constants under the same names, used in the same roles as the float ones.
template <>
struct K<double> {
  static double C() { return std::bit_cast<double>(0x3FE6A09E667F3BCDull); }
  static double Sqrt2() { return std::bit_cast<double>(0x3FF6A09E667F3BCDull); }
  static double Cos8() { return std::bit_cast<double>(0x3FED906BCF328D46ull); }
  static double Sin8() { return std::bit_cast<double>(0x3FD87DE2A6AEA963ull); }
  static double Cos16() { return std::bit_cast<double>(0x3FEF6297CFF75CB0ull); }
  static double Sin16() { return std::bit_cast<double>(0x3FC8F8B83C69A60Aull); }
  static double Cos316() { return std::bit_cast<double>(0x3FEA9B66290EA1A3ull); }
  static double Sin316() { return std::bit_cast<double>(0x3FE1C73B39AE68C8ull); }
};

// cos and sin of 2*pi*m/32 for m = 0 .. 31, listed octant by octant from the constants.
template <typename T>
std::array<T, 2> CosSin32(int m) {
  // c[r] is cos(r*pi/16) for r = 0 .. 7; the complementary angle gives sin(r*pi/16) = cos((8 -
  // r)*pi/16) = c[8 - r].
  const T c[8] = {T(1),      K<T>::Cos16(),  K<T>::Cos8(), K<T>::Cos316(),
                  K<T>::C(), K<T>::Sin316(), K<T>::Sin8(), K<T>::Sin16()};
  // Folds any int, negatives included, into 0 .. 31: m = -3 gives ((-3) + 32) % 32 = 29.
  m = ((m % 32) + 32) % 32;
  // For example m = 11 gives quadrant 1 and r = 3, the angle pi/2 + 3*pi/16.
  const int quadrant = m / 8, r = m % 8;
  // angle = quadrant*pi/2 + r*pi/16; cos(r*pi/16) = c[r], sin(r*pi/16) = c[8 - r] (c[8] = 0).
  const T cr = c[r], sr = r == 0 ? T(0) : c[8 - r];
  // The zero of cos(pi/2) or sin(pi) is +0, as the constant tables hold it.
  const auto value = [](T v) { return v == 0 ? T(0) : v; };
  // Each quadrant rotates (cos, sin) of r*pi/16 by a multiple of pi/2; m = 8 gives {+0, 1}, m = 16
  // gives {-1, +0}, m = 24 gives {+0, -1}. Only quadrant 3 reaches the default.
  switch (quadrant) {
    case 0:
      return {cr, sr};
    case 1:
      return {value(-sr), cr};
    case 2:
      return {-cr, value(-sr)};
    default:
      return {sr, -cr};
  }
}

// A plain pair of the real type; every helper below does one rounded operation per component.
template <typename T>
struct Z {
  T re, im;
};
template <typename T>
Z<T> Add(Z<T> a, Z<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <typename T>
Z<T> Sub(Z<T> a, Z<T> b) {
  return {a.re - b.re, a.im - b.im};
}
template <typename T>
Z<T> Scale(Z<T> a, T s) {
  return {a.re * s, a.im * s};
}
// J = -i (forward) or +i (inverse).
template <typename T>
Z<T> TimesJ(Z<T> a, bool inv) {
  // Multiplying by -i or +i only swaps the parts and flips one sign, so it adds no rounding.
  return inv ? Z<T>{-a.im, a.re} : Z<T>{a.im, -a.re};
}
// re = x.re*c - x.im*s, im = x.im*c + x.re*s.
template <typename T>
Z<T> Gen(Z<T> x, T c, T s) {
  // The four products are each rounded before the subtraction and addition, so a result with the
  // same value but other pairing would not match bit for bit.
  const T p1 = x.re * c, p2 = x.im * s, p3 = x.im * c, p4 = x.re * s;
  return {p1 - p2, p3 + p4};
}
// Generic product by W_n^m: c = cos(2*pi*m/n), s = -sin (forward) or +sin (inverse).
template <typename T>
Z<T> GenW(Z<T> x, int n, int m, bool inv) {
  // Moves index m of an n-point grid onto the 32-point one, so n must be a power of two up to 32:
  // n = 16, m = 3 reads index 6.
  const std::array<T, 2> cs = CosSin32<T>(m * (32 / n));
  // The forward direction negates the sine.
  return Gen(x, cs[0], inv ? cs[1] : -cs[1]);
}

// B4 with an optional scale on s, d, t and e.
template <typename T>
std::array<Z<T>, 4> B4(Z<T> a0, Z<T> a1, Z<T> a2, Z<T> a3, bool inv, const T* scale = nullptr) {
  // A radix-4 butterfly: s and d from the even pair, t and e from the odd pair, outputs in bin
  // order 0 .. 3.
  Z<T> s = Add(a0, a2), d = Sub(a0, a2), t = Add(a1, a3);
  Z<T> e = TimesJ(Sub(a1, a3), inv);
  // The scale lands on the four intermediates before the last adds, so each output is rounded
  // differently from scaling the finished result.
  if (scale) {
    s = Scale(s, *scale);
    d = Scale(d, *scale);
    t = Scale(t, *scale);
    e = Scale(e, *scale);
  }
  return {Add(s, t), Add(d, e), Sub(s, t), Sub(d, e)};
}

// Form B of T0 .. T7.
template <typename T>
std::array<Z<T>, 8> FormB(const Z<T>* t, bool inv) {
  // First level: sums and differences of the two halves; the sums give the even outputs, the
  // differences the odd ones.
  Z<T> s[4], d[4];
  for (int r = 0; r < 4; ++r) {
    s[r] = Add(t[r], t[r + 4]);
    d[r] = Sub(t[r], t[r + 4]);
  }
  std::array<Z<T>, 8> y;
  const Z<T> s0s2 = Add(s[0], s[2]), s1s3 = Add(s[1], s[3]);
  const Z<T> s0m2 = Sub(s[0], s[2]), js = TimesJ(Sub(s[1], s[3]), inv);
  y[0] = Add(s0s2, s1s3);
  y[4] = Sub(s0s2, s1s3);
  y[2] = Add(s0m2, js);
  y[6] = Sub(s0m2, js);
  // The odd outputs multiply d[1] and d[3] by c once each, then combine with d[0] and d[2] through
  // J.
  const T c = K<T>::C();
  const Z<T> a = {c * d[1].re, c * d[1].im}, b = {c * d[3].re, c * d[3].im};
  const Z<T> u = Sub(a, b), v = Add(a, b);
  const Z<T> m0 = Add(d[0], u), m1 = Sub(d[0], u), q0 = Add(v, d[2]), q1 = Sub(v, d[2]);
  y[1] = Add(m0, TimesJ(q0, inv));
  y[7] = Sub(m0, TimesJ(q0, inv));
  y[3] = Add(m1, TimesJ(q1, inv));
  y[5] = Sub(m1, TimesJ(q1, inv));
  return y;
}

// Maps a complex element type to the model's pair of its real type.
template <typename C>
using Cplx = Z<decltype(C{}.re)>;

template <typename C>
std::vector<Cplx<C>> Widen(const std::vector<C>& x) {
  std::vector<Cplx<C>> z(x.size());
  for (size_t i = 0; i < x.size(); ++i) z[i] = {x[i].re, x[i].im};
  return z;
}
template <typename C>
std::vector<C> Narrow(const std::vector<Cplx<C>>& z) {
  std::vector<C> x(z.size());
  for (size_t i = 0; i < z.size(); ++i) x[i] = {z[i].re, z[i].im};
  return x;
}

// The complex kernel of x.size() points. scale == nullptr: the plain kernel.
// Element type C (complex32f or complex64f) decides the rules that differ between the two.
template <typename C>
std::vector<C> ComplexKernel(const std::vector<C>& in, bool inv, const decltype(C{}.re) * scale) {
  using T = decltype(C{}.re);
  // Selects between the float and double arithmetic where the two kernels differ.
  constexpr bool kFloat = sizeof(T) == 4;
  const std::vector<Cplx<C>> z = Widen(in);
  const int n = int(z.size());
  std::vector<Cplx<C>> y(n);
  // Only 1, 2, 4, 8, 16 and 32 points are modelled; any other size returns an empty vector.
  switch (n) {
    case 1:
      y[0] = z[0];
      break;
    case 2:
      y[0] = Add(z[0], z[1]);
      y[1] = Sub(z[0], z[1]);
      break;
    case 4: {
      const auto b = B4(z[0], z[1], z[2], z[3], inv);
      for (int k = 0; k < 4; ++k) y[k] = b[k];
      break;
    }
    case 8: {
      std::vector<Cplx<C>> f(8);
      if (kFloat) {  // radix 2 with the twiddles after the second level
        Cplx<C> s[4], d[4];
        for (int i = 0; i < 4; ++i) {
          s[i] = Add(z[i], z[i + 4]);
          d[i] = Sub(z[i], z[i + 4]);
        }
        const auto e4 = B4(s[0], s[1], s[2], s[3], false);
        f[0] = e4[0], f[2] = e4[1], f[4] = e4[2], f[6] = e4[3];
        const auto mi = [](Cplx<C> v) { return TimesJ(v, false); };  // -i*v
        // e and ff combine d[1] with -i*d[3], p and q combine d[0] with -i*d[2]; g and h then
        // apply c or -c to a sum and a difference.
        const Cplx<C> e = Add(d[1], mi(d[3])), ff = Sub(d[1], mi(d[3]));
        const Cplx<C> p = Add(d[0], mi(d[2])), q = Sub(d[0], mi(d[2]));
        const T c = K<T>::C();
        const Cplx<C> g = {(e.re + e.im) * c, (e.im - e.re) * c};
        const Cplx<C> h = {(ff.re - ff.im) * -c, (ff.im + ff.re) * -c};
        f[1] = Add(p, g), f[5] = Sub(p, g), f[3] = Add(q, h), f[7] = Sub(q, h);
      } else {
        const auto b = FormB(z.data(), false);
        for (int k = 0; k < 8; ++k) f[k] = b[k];
      }
      // The inverse reuses the forward arithmetic and stores output k at (8 - k) % 8: f[1] goes to
      // y[7], f[0] stays at y[0].
      for (int k = 0; k < 8; ++k) y[inv ? (8 - k) % 8 : k] = f[k];
      break;
    }
    case 16: {
      if (!kFloat) {
        // Radix 2 first; form B of the sums gives the even outputs, form B of the differences
        // times W16^n (-i exactly at n = 4) the odd ones; the inverse stores output k at
        // (16 - k) mod 16. Only the even outputs' order is required; the odd ones follow the
        // library's own choice, the same on every path and in both libraries.
        Cplx<C> s[8], d[8];
        for (int i = 0; i < 8; ++i) {
          s[i] = Add(z[i], z[i + 8]);
          const Cplx<C> diff = Sub(z[i], z[i + 8]);
          // i = 0 needs no twiddle and i = 4 is -i exactly; the rest go through the generic
          // product.
          d[i] = i == 0 ? diff : i == 4 ? TimesJ(diff, false) : GenW(diff, 16, i, false);
        }
        const auto even = FormB(s, false), odd = FormB(d, false);
        for (int k = 0; k < 8; ++k) {
          // For k = 1, even[1] lands at y[2] forward or y[14] inverse, and odd[1] at y[3] or
          // y[13].
          y[inv ? (16 - 2 * k) % 16 : 2 * k] = even[k];
          y[inv ? (16 - 2 * k - 1) % 16 : 2 * k + 1] = odd[k];
        }
        break;
      }
      // 4 by 4 split: butterflies over stride 4, twiddles W16^(r*k1), then butterflies across r.
      // Entries with r = 0, or k1 = 0 and r >= 2, skip the twiddle; r = 1, k1 = 0 still goes
      // through GenW with m = 0.
      Cplx<C> t[4][4];
      for (int r = 0; r < 4; ++r) {
        const auto a = B4(z[r], z[r + 4], z[r + 8], z[r + 12], inv);
        for (int k1 = 0; k1 < 4; ++k1) {
          const bool unchanged = r == 0 || (k1 == 0 && r >= 2);
          t[r][k1] = unchanged ? a[k1] : GenW(a[k1], 16, r * k1, inv);
        }
      }
      for (int k1 = 0; k1 < 4; ++k1) {
        // The scale is passed into these last butterflies, and output k1 + 4*k2 is taken from
        // column k1.
        const auto b = B4(t[0][k1], t[1][k1], t[2][k1], t[3][k1], inv, scale);
        for (int k2 = 0; k2 < 4; ++k2) y[k1 + 4 * k2] = b[k2];
      }
      // Returns here so the final per-output scaling below is not applied a second time.
      return Narrow<C>(y);  // scaled inside the last butterflies
    }
    case 32: {
      // 8 by 4 split with twiddles W32^(r*k1); in float r = 1, k1 = 0 goes through GenW with m =
      // 0, and in double r = 4, k1 = 2 uses the exact J.
      Cplx<C> t[8][4];
      for (int r = 0; r < 8; ++r) {
        const auto a = B4(z[r], z[r + 8], z[r + 16], z[r + 24], inv);
        for (int k1 = 0; k1 < 4; ++k1) {
          if (r == 0 || (k1 == 0 && !(kFloat && r == 1)))
            t[r][k1] = a[k1];
          else if (r == 4 && k1 == 2 && !kFloat)
            t[r][k1] = TimesJ(a[k1], inv);
          else
            t[r][k1] = GenW(a[k1], 32, r * k1, inv);
        }
      }
      for (int k1 = 0; k1 < 4; ++k1) {
        Cplx<C> col[8];
        for (int r = 0; r < 8; ++r) col[r] = t[r][k1];
        // Form B across the eight rows of each column; output k1 + 4*k2.
        const auto b = FormB(col, inv);
        for (int k2 = 0; k2 < 8; ++k2) y[k1 + 4 * k2] = b[k2];
      }
      break;
    }
    default:
      return {};
  }
  // Every size except 16 in float is scaled once per output after the whole transform.
  if (scale)
    for (auto& v : y) v = Scale(v, *scale);
  return Narrow<C>(y);
}

// ---- real kernels ----

template <typename T>
struct First {  // multiplies first-level values in the scaled kernels
  // Null means no scaling; otherwise each first-level value is multiplied and rounded once more.
  const T* scale;
  T operator()(T v) const { return scale ? v * *scale : v; }
};

// X_0 .. X_8 of 16 values, g2 in the combined or split W8 form.
template <typename T>
std::array<Z<T>, 9> Fwd16Bins(const T* x, First<T> f, bool split) {
  const T c = K<T>::C();
  T a[8], b[8];
  for (int i = 0; i < 8; ++i) {
    a[i] = f(x[i] + x[i + 8]);
    b[i] = f(x[i] - x[i + 8]);
  }
  std::array<Z<T>, 9> X{};
  const T p0 = a[0] + a[4], p2 = a[2] + a[6], p1 = a[1] + a[5], p3 = a[3] + a[7];
  X[0] = {(p0 + p2) + (p1 + p3), 0};
  X[8] = {(p0 + p2) - (p1 + p3), 0};
  X[4] = {p0 - p2, p3 - p1};
  const T q0 = a[0] - a[4], q1 = a[1] - a[5], q2 = a[2] - a[6], q3 = a[3] - a[7];
  const T m1 = q1 * c, m3 = q3 * (-c);
  const T u = m1 + m3, v = m3 - m1;
  X[2] = {u + q0, v - q2};
  X[6] = {q0 - u, v + q2};
  const Z<T> beta0 = {b[0], -b[4]}, beta1 = {b[1], -b[5]}, beta2 = {b[2], -b[6]},
             beta3 = {b[3], -b[7]};
  const Z<T> g0 = beta0;
  // The split form rounds each product separately; the combined form adds first and multiplies
  // once.
  const Z<T> g2 = split ? Z<T>{beta2.re * c + beta2.im * c, beta2.im * c - beta2.re * c}
                        : Z<T>{(beta2.re + beta2.im) * c, (beta2.im - beta2.re) * c};
  const Z<T> g1 = GenW(beta1, 16, 1, false), g3 = GenW(beta3, 16, 3, false);
  const auto y = B4(g0, g1, g2, g3, false);
  X[1] = y[0];
  X[5] = y[1];
  // y[2] and y[3] are bins 9 and 13; for real input these are the conjugates of bins 7 and 3.
  X[7] = {y[2].re, -y[2].im};
  X[3] = {y[3].re, -y[3].im};
  return X;
}

// Packs X_0.re and X_(n/2).re first, then real and imaginary parts of X_1 .. X_(n/2 - 1): for n =
// 8, [X0, X4, X1.re, X1.im, X2.re, X2.im, X3.re, X3.im].
template <typename T>
std::vector<T> PermOf(const Z<T>* X, int n) {
  std::vector<T> out(n);
  out[0] = X[0].re;
  out[1] = X[n / 2].re;
  for (int k = 1; k < n / 2; ++k) {
    out[2 * k] = X[k].re;
    out[2 * k + 1] = X[k].im;
  }
  return out;
}

// Real forward transforms, returned in the PermOf layout; a scale is applied only through First at
// the first level, never at the end.
template <typename T>
std::vector<T> RealForward(const std::vector<T>& x, const T* scale) {
  const int n = int(x.size());
  const First<T> f{scale};
  const T c = K<T>::C();
  switch (n) {
    case 1:
      return {f(x[0])};
    case 2:
      return {f(x[0] + x[1]), f(x[0] - x[1])};
    case 4: {
      // b1 is x3 - x1 because it is the imaginary part of X_1, which is -(x1 - x3).
      const T a0 = f(x[0] + x[2]), a1 = f(x[1] + x[3]), b0 = f(x[0] - x[2]), b1 = f(x[3] - x[1]);
      return {a0 + a1, a0 - a1, b0, b1};
    }
    case 8: {
      T a[4], b[4];
      for (int i = 0; i < 4; ++i) {
        a[i] = f(x[i] + x[i + 4]);
        b[i] = f(x[i] - x[i + 4]);
      }
      const T u = (b[1] - b[3]) * c, v = (b[1] + b[3]) * (-c);
      // Written as 0 minus the difference, so an equal pair yields +0 where a negation would give
      // -0.
      return {(a[0] + a[2]) + (a[1] + a[3]),
              (a[0] + a[2]) - (a[1] + a[3]),
              b[0] + u,
              v - b[2],
              a[0] - a[2],
              T(0) - (a[1] - a[3]),
              b[0] - u,
              b[2] + v};
    }
    case 16: {
      const auto X = Fwd16Bins(x.data(), f, false);
      return PermOf(X.data(), 16);
    }
    case 32: {
      T a[16], b[16];
      for (int i = 0; i < 16; ++i) {
        a[i] = f(x[i] + x[i + 16]);
        b[i] = f(x[i] - x[i + 16]);
      }
      Z<T> X[17];
      // No scale here: a and b were already scaled at the first level.
      const auto even = Fwd16Bins(a, First<T>{nullptr}, true);
      for (int k = 0; k <= 8; ++k) X[2 * k] = even[k];
      Z<T> g[8];
      for (int m = 0; m < 8; ++m) {
        // beta packs b[m] with -b[m + 8]; m = 4 uses the combined c form instead of the generic
        // product.
        const Z<T> beta = {b[m], -b[m + 8]};
        if (m == 0)
          g[m] = beta;
        else if (m == 4)
          g[m] = {(beta.re + beta.im) * c, (beta.im - beta.re) * c};
        else
          g[m] = GenW(beta, 32, m, false);
      }
      Z<T> s[4], d[4];
      for (int r = 0; r < 4; ++r) {
        s[r] = Add(g[r], g[r + 4]);
        d[r] = Sub(g[r], g[r + 4]);
      }
      const auto e4 = B4(s[0], s[1], s[2], s[3], false);
      Z<T> Y[8];
      Y[0] = e4[0], Y[2] = e4[1], Y[4] = e4[2], Y[6] = e4[3];
      const Z<T> ph = {d[0].re + d[2].im, d[0].im - d[2].re};
      const Z<T> qh = {d[0].re - d[2].im, d[0].im + d[2].re};
      const Z<T> e = {d[1].re + d[3].im, d[1].im - d[3].re};
      const Z<T> ff = {d[1].re - d[3].im, d[1].im + d[3].re};
      const Z<T> G = {e.re * c + e.im * c, e.im * c - e.re * c};
      const Z<T> H = {ff.re * (-c) + ff.im * c, ff.im * (-c) - ff.re * c};
      Y[1] = Add(ph, G), Y[5] = Sub(ph, G), Y[3] = Add(qh, H), Y[7] = Sub(qh, H);
      // Y[j] holds bin 1 + 4*j; bins 17 .. 29 are stored conjugated at 32 minus their index, so
      // Y[4] (bin 17) goes to bin 15.
      const int at[8] = {1, 5, 9, 13, 15, 11, 7, 3};
      for (int j = 0; j < 8; ++j) X[at[j]] = j < 4 ? Y[j] : Z<T>{Y[j].re, -Y[j].im};
      return PermOf(X, 32);
    }
    default:
      return {};
  }
}

// Bins X_0 .. X_(n/2) of a Perm array.
template <typename T>
std::vector<Z<T>> BinsOfPerm(const T* p, int n) {
  // Reverses PermOf, giving X_0 and X_(n/2) zero imaginary parts.
  std::vector<Z<T>> X(n / 2 + 1);
  X[0] = {p[0], 0};
  X[n / 2] = {p[1], 0};
  for (int k = 1; k < n / 2; ++k) X[k] = {p[2 * k], p[2 * k + 1]};
  return X;
}

template <typename T>
std::vector<T> Inv8(const std::vector<Z<T>>& X, First<T> f) {
  const T e0 = f(X[0].re + X[4].re), e1 = f(X[0].re - X[4].re);
  // X_2 stands for itself and its mirror X_6, so it is added to itself, an exact doubling barring
  // overflow.
  const T r2 = f(X[2].re + X[2].re), i2 = f(X[2].im + X[2].im);
  const T r13 = f(X[1].re + X[3].re), d13 = f(X[1].re - X[3].re);
  const T j13 = f(X[1].im + X[3].im), k13 = f(X[1].im - X[3].im);
  const T E0 = e0 + r2, E2 = e0 - r2, E1 = e1 - i2, E3 = e1 + i2;
  const T O0 = r13 + r13, O1 = (d13 - j13) * K<T>::Sqrt2(), O2 = k13 + k13;
  const T O3 = (d13 + j13) * (-K<T>::Sqrt2());
  return {E0 + O0, E1 + O1, E2 - O2, E3 + O3, E0 - O0, E1 - O1, E2 + O2, E3 - O3};
}

template <typename T>
std::vector<T> Inv16(const std::vector<Z<T>>& X, First<T> f) {
  // Even bins go through the 8-point inverse; odd bins are paired with their mirrors, 1 with 7 and
  // 5 with 3.
  const std::vector<T> E = Inv8<T>({X[0], X[2], X[4], X[6], X[8]}, f);
  const T p = f(X[1].re + X[7].re), pp = f(X[5].re + X[3].re);
  const T m = f(X[1].re - X[7].re), mp = f(X[5].re - X[3].re);
  const T q = f(X[1].im + X[7].im), qp = f(X[5].im + X[3].im);
  const T nn = f(X[1].im - X[7].im), np = f(X[5].im - X[3].im);
  const T re0 = p + pp, im0 = nn + np, re1 = m - qp, im1 = q + mp;
  const T re2 = p - pp, im2 = nn - np, re3 = m + qp, im3 = q - mp;
  // For the third twiddle the two constants swap roles, as cosine and sine of the complementary
  // angle.
  const T c1 = K<T>::Cos8(), s1 = K<T>::Sin8(), c3 = K<T>::Sin8(), s3 = K<T>::Cos8();
  const T c = K<T>::C();
  const T t1 = re1 * c1 + im1 * (-s1), t2 = (re2 - im2) * c, t3 = re3 * c3 + im3 * (-s3);
  const T u1 = im1 * c1 - re1 * (-s1), u2 = (re2 + im2) * c, u3 = im3 * c3 - re3 * (-s3);
  const T O[4] = {re0 + re0, t1 + t1, t2 + t2, t3 + t3};
  const T N[4] = {im0 + im0, u1 + u1, u2 + u2, u3 + u3};
  std::vector<T> x(16);
  for (int j = 0; j < 4; ++j) {
    x[j] = E[j] + O[j];
    x[j + 8] = E[j] - O[j];
    x[j + 4] = E[j + 4] - N[j];
    x[j + 12] = E[j + 4] + N[j];
  }
  return x;
}

template <typename T>
std::vector<T> RealInverse(const std::vector<T>& in, const T* scale) {
  const int n = int(in.size());
  const First<T> f{scale};
  if (n == 1) return {f(in[0])};
  if (n == 2) return {f(in[0] + in[1]), f(in[0] - in[1])};
  if (n == 4) {
    const T E0 = f(in[0] + in[1]), E1 = f(in[0] - in[1]);
    // Bins 1 and the imaginary part are doubled for the same mirror reason as in Inv8.
    const T O = f(in[2] + in[2]), P = f(in[3] + in[3]);
    return {E0 + O, E1 - P, E0 - O, E1 + P};
  }
  const std::vector<Z<T>> X = BinsOfPerm(in.data(), n);
  if (n == 8) return Inv8(X, f);
  if (n == 16) return Inv16(X, f);
  // Sizes other than 1, 2, 4, 8, 16 and 32 give an empty vector.
  if (n != 32) return {};
  std::vector<Z<T>> even(9);
  for (int k = 0; k <= 8; ++k) even[k] = X[2 * k];
  const std::vector<T> E = Inv16(even, f);
  Z<T> Y[8];
  for (int j = 0; j < 4; ++j) Y[j] = X[4 * j + 1];
  // For j >= 4 the needed bin 4*j + 1 lies above n/2, so it is taken as the conjugate of X[31 -
  // 4*j]: j = 4 reads X_15 for bin 17.
  for (int j = 4; j < 8; ++j) Y[j] = {X[31 - 4 * j].re, -X[31 - 4 * j].im};
  // The odd part takes the scale inside its butterflies, while the even part got it through First
  // in Inv16.
  const auto P = B4(Y[0], Y[2], Y[4], Y[6], true, scale);
  const auto Q = B4(Y[1], Y[3], Y[5], Y[7], true, scale);
  std::vector<T> x(32);
  for (int j = 0; j < 4; ++j) {
    // Twiddles W32^j and W32^(5*j), skipped at j = 0.
    const Z<T> A = j == 0 ? P[0] : GenW(P[j], 32, j, true);
    const Z<T> B = j == 0 ? Q[0] : GenW(Q[j], 32, 5 * j, true);
    const Z<T> S = Add(A, B), D = Sub(A, B);
    x[j] = E[j] + (S.re + S.re);
    x[j + 16] = E[j] - (S.re + S.re);
    x[j + 8] = E[j + 8] - (S.im + S.im);
    x[j + 24] = E[j + 8] + (S.im + S.im);
    // U and V each take one multiplication by Sqrt2 after the difference or sum is rounded.
    const T U = (D.re - D.im) * K<T>::Sqrt2(), V = (D.re + D.im) * K<T>::Sqrt2();
    x[j + 4] = E[j + 4] + U;
    x[j + 20] = E[j + 4] - U;
    x[j + 12] = E[j + 12] - V;
    x[j + 28] = E[j + 12] + V;
  }
  return x;
}

}  // namespace torvel::test::model
