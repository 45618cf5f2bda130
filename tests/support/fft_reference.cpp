// Long-double reference transforms, error norms and test-signal helpers of the transform tests.
#include "support/fft_reference.h"

#include <algorithm>
#include <numbers>

namespace torvel::test {
namespace {

ComplexL Add(ComplexL a, ComplexL b) { return {a.re + b.re, a.im + b.im}; }
ComplexL Sub(ComplexL a, ComplexL b) { return {a.re - b.re, a.im - b.im}; }
ComplexL Mul(ComplexL a, ComplexL b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
ComplexL Conj(ComplexL a) { return {a.re, -a.im}; }
// std::hypot forms the modulus without squaring the parts directly, so very large or very small
// components do not overflow or underflow on the way.
long double Abs(ComplexL a) { return std::hypot(a.re, a.im); }

// The vector is taken by value and conjugated in place, so the caller's vector is left as it was.
std::vector<ComplexL> ConjAll(std::vector<ComplexL> x) {
  for (ComplexL& v : x) v = Conj(v);
  return x;
}

// Norms of err = got - ref given as per-element moduli.
FftError Norms(const std::vector<long double>& refAbs, const std::vector<long double>& errAbs) {
  // Every element of errAbs is read at the indices of refAbs, so both vectors must have the same
  // length.
  long double refSq = 0, errSq = 0, refMax = 0, errMax = 0;
  for (size_t i = 0; i < refAbs.size(); ++i) {
    refSq += refAbs[i] * refAbs[i];
    errSq += errAbs[i] * errAbs[i];
    refMax = std::max(refMax, refAbs[i]);
    errMax = std::max(errMax, errAbs[i]);
  }
  FftError e;
  // Example: a zero reference gives refSq = 0, so relRms becomes the absolute norm sqrt(errSq)
  // instead of a division by zero; relMax falls back in the same way.
  e.relRms = refSq > 0 ? std::sqrt(errSq / refSq) : std::sqrt(errSq);
  e.relMax = refMax > 0 ? errMax / refMax : errMax;
  return e;
}

}  // namespace

ComplexL UnitRoot(int64_t m, int64_t n, int sign) {
  // The C++ % operator keeps the sign of m, so m = -1, n = 8 first gives -1 and is then moved to
  // 7. n must be positive.
  m %= n;
  if (m < 0) m += n;
  // Exact quarter turns: m = 2, n = 8 gives 4 * 2 % 8 == 0 and index 1, so the result is {0,
  // sign}, with no rounded sine or cosine.
  if ((4 * m) % n == 0) {
    static constexpr ComplexL kQuarter[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const ComplexL q = kQuarter[(4 * m) / n];
    return {q.re, sign * q.im};
  }
  const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>(m) /
                            static_cast<long double>(n);
  return {std::cos(angle), sign * std::sin(angle)};
}

std::vector<ComplexL> ReferenceDft(const std::vector<ComplexL>& x, int sign) {
  const int64_t n = static_cast<int64_t>(x.size());
  std::vector<ComplexL> w(n), out(n);
  // The powers are computed once; w[(k * j) % n] reuses them, so n = 4, k = 3, j = 3 reads w[1].
  for (int64_t m = 0; m < n; ++m) w[m] = UnitRoot(m, n, sign);
  for (int64_t k = 0; k < n; ++k) {
    ComplexL acc;
    for (int64_t j = 0; j < n; ++j) acc = Add(acc, Mul(x[j], w[(k * j) % n]));
    out[k] = acc;
  }
  return out;
}

std::vector<ComplexL> ReferenceFft(const std::vector<ComplexL>& x, int sign) {
  const size_t n = x.size();
  std::vector<ComplexL> a(x);
  int bits = 0;
  while ((size_t(1) << bits) < n) ++bits;
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    // r is i with its bits reversed: for n = 8, i = 1 (001) gives r = 4 (100). Swapping only when
    // r > i exchanges each pair once.
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    if (r > i) std::swap(a[i], a[r]);
  }
  std::vector<ComplexL> w(n / 2);
  for (size_t m = 0; m < n / 2; ++m) w[m] = UnitRoot(int64_t(m), int64_t(n), sign);
  for (size_t len = 2; len <= n; len *= 2) {
    // w holds powers of the n-th root, and stride turns them into powers of the len-th root: for n
    // = 8 and len = 4, j = 1 reads w[2].
    const size_t stride = n / len;
    for (size_t start = 0; start < n; start += len)
      for (size_t j = 0; j < len / 2; ++j) {
        const ComplexL u = a[start + j], v = Mul(a[start + j + len / 2], w[j * stride]);
        a[start + j] = Add(u, v);
        a[start + j + len / 2] = Sub(u, v);
      }
  }
  return a;
}

std::vector<ComplexL> ReferenceRealSpectrum(const std::vector<long double>& x) {
  std::vector<ComplexL> c(x.size());
  for (size_t i = 0; i < x.size(); ++i) c[i] = {x[i], 0};
  std::vector<ComplexL> full = ReferenceDft(c, kForward);
  // Only bins 0 .. N/2 are kept; for example, N = 5 keeps 3 bins.
  full.resize(x.size() / 2 + 1);
  return full;
}

std::vector<long double> ReferenceRealInverse(const std::vector<ComplexL>& half, int64_t n) {
  std::vector<ComplexL> full(n);
  // For n = 6, bins 0 to 3 come from half, and bin 4 is conj(half[2]).
  for (int64_t k = 0; k < n; ++k) full[k] = k <= n / 2 ? half[k] : Conj(half[n - k]);
  const std::vector<ComplexL> t = ReferenceDft(full, kInverse);
  std::vector<long double> out(n);
  // The imaginary parts are dropped; for a conjugate-symmetric spectrum they hold only rounding
  // residue.
  for (int64_t i = 0; i < n; ++i) out[i] = t[i].re;
  return out;
}

FftError CompareSpectra(const std::vector<ComplexL>& ref, const std::vector<ComplexL>& got) {
  std::vector<long double> refAbs(ref.size()), errAbs(ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    refAbs[i] = Abs(ref[i]);
    // got must have at least ref.size() elements.
    errAbs[i] = Abs(Sub(got[i], ref[i]));
  }
  return Norms(refAbs, errAbs);
}

FftError CompareReal(const std::vector<long double>& ref, const std::vector<long double>& got) {
  std::vector<long double> refAbs(ref.size()), errAbs(ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    refAbs[i] = std::fabs(ref[i]);
    errAbs[i] = std::fabs(got[i] - ref[i]);
  }
  return Norms(refAbs, errAbs);
}

std::vector<ComplexL> Impulse(size_t n, size_t pos) {
  std::vector<ComplexL> x(n);
  // pos must be less than n.
  x[pos] = {1, 0};
  return x;
}

std::vector<ComplexL> ImpulseSpectrum(size_t n, size_t pos, int sign) {
  std::vector<ComplexL> y(n);
  // The product k * pos can be far beyond n; UnitRoot reduces it modulo n.
  for (size_t k = 0; k < n; ++k) y[k] = UnitRoot(int64_t(k * pos), int64_t(n), sign);
  return y;
}

FftError RoundTripError(const ComplexTransform& forward, const ComplexTransform& inverse,
                        const std::vector<ComplexL>& x, long double factor) {
  const std::vector<ComplexL> back = inverse(forward(x));
  std::vector<ComplexL> want(x);
  for (ComplexL& v : want) v = {v.re * factor, v.im * factor};
  return CompareSpectra(want, back);
}

FftError RoundTripError(const RealTransform& forward, const RealTransform& inverse,
                        const std::vector<long double>& x, long double factor) {
  const std::vector<long double> back = inverse(forward(x));
  std::vector<long double> want(x);
  for (long double& v : want) v *= factor;
  return CompareReal(want, back);
}

std::vector<ComplexL> InverseViaForward(const ComplexTransform& forward,
                                        const std::vector<ComplexL>& x) {
  // Conjugating both the input and the output turns the forward sign into the inverse sign,
  // unnormalised like the forward transform.
  return ConjAll(forward(ConjAll(x)));
}

FftError LinearityError(const ComplexTransform& f, const std::vector<ComplexL>& x,
                        const std::vector<ComplexL>& y, long double a, long double b) {
  std::vector<ComplexL> mix(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    mix[i] = {a * x[i].re + b * y[i].re, a * x[i].im + b * y[i].im};
  const std::vector<ComplexL> fx = f(x), fy = f(y), fmix = f(mix);
  std::vector<ComplexL> want(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    want[i] = {a * fx[i].re + b * fy[i].re, a * fx[i].im + b * fy[i].im};
  return CompareSpectra(want, fmix);
}

}  // namespace torvel::test
