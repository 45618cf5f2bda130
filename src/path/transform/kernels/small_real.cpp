// Straight-line real transforms of 1 to 32 points, forward into Perm and inverse from Perm, and
// their per-order tables; one template serves float and double, which run the same computation
// in their own precision.
//
// The order of every sum, the product forms and the rounded constants are fixed, so these lengths
// give the same bits on every path. The scaled kernels (from 4 points) multiply the first level
// of sums and differences by the scale and run the rest on the scaled values: their result is not
// the plain result times the scale rounded once.
#include "path/transform/kernels/small_real.h"

#include "path/path.h"
#include "path/transform/kernels/small_fft_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace small_fft;

template <typename T>
struct Cx {
  T re, im;
};
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> operator+(Cx<T> a, Cx<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> operator-(Cx<T> a, Cx<T> b) {
  return {a.re - b.re, a.im - b.im};
}
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> Conj(Cx<T> a) {
  return {a.re, -a.im};
}
// Times -i (forward J) or +i (inverse J): exact.
template <bool kInv, typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> J(Cx<T> a) {
  return kInv ? Cx<T>{-a.im, a.re} : Cx<T>{a.im, -a.re};
}
// Generic product by c + i*s: four products, then a subtraction and an addition.
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> Generic(Cx<T> x, T c, T s) {
  return {x.re * c - x.im * s, x.im * c + x.re * s};
}
// W_n^m (forward) or its conjugate (inverse) as a generic product.
template <bool kInv, int kN, typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> MulW(Cx<T> x, int m) {
  return Generic(x, TwiddleCos<T, kInv>(kN, m), TwiddleSin<T, kInv>(kN, m));
}
// Times W8 in the combined form (one sum, then one product per component) or in the split form
// (two products, then one sum); times W8^3 in the split form.
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> W8Combined(Cx<T> x) {
  constexpr T kC = Constants<T>::kC;
  return {(x.re + x.im) * kC, (x.im - x.re) * kC};
}
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> W8Split(Cx<T> x) {
  constexpr T kC = Constants<T>::kC;
  return {x.re * kC + x.im * kC, x.im * kC - x.re * kC};
}
template <typename T>
TORVEL_SMALL_FFT_INLINE Cx<T> W83Split(Cx<T> x) {
  constexpr T kC = Constants<T>::kC;
  return {x.re * -kC + x.im * kC, x.im * -kC - x.re * kC};
}

// Multiplies a first-level value by the scale in the scaled kernels.
template <typename T, bool kScaled>
struct FirstLevel {
  T scale;
  TORVEL_SMALL_FFT_INLINE T operator()(T v) const { return kScaled ? v * scale : v; }
  TORVEL_SMALL_FFT_INLINE Cx<T> operator()(Cx<T> v) const { return {(*this)(v.re), (*this)(v.im)}; }
};

// B4 with the first level (s, d, t and a1 - a3) through `level`.
template <bool kInv, typename T, typename Level>
TORVEL_SMALL_FFT_INLINE void B4(Cx<T> a0, Cx<T> a1, Cx<T> a2, Cx<T> a3, Cx<T>* y,
                                const Level& level) {
  const Cx<T> s = level(a0 + a2), d = level(a0 - a2), t = level(a1 + a3);
  const Cx<T> e = J<kInv>(level(a1 - a3));
  y[0] = s + t;
  y[1] = d + e;
  y[2] = s - t;
  y[3] = d - e;
}

// Spectrum bins 0 .. N/2 of a real transform as it is computed, before the Perm store.
template <typename T, int kN>
struct HalfSpectrum {
  Cx<T> bin[kN / 2 + 1];
};

template <typename T, int kN>
TORVEL_SMALL_FFT_INLINE void StorePerm(const HalfSpectrum<T, kN>& x, T* dst) {
  dst[0] = x.bin[0].re;
  dst[1] = x.bin[kN / 2].re;
#pragma GCC unroll 16
  for (int k = 1; k < kN / 2; ++k) {
    dst[2 * k] = x.bin[k].re;
    dst[2 * k + 1] = x.bin[k].im;
  }
}

// Bin k of a Perm spectrum (k = 0 .. N/2).
template <typename T, int kN>
TORVEL_SMALL_FFT_INLINE HalfSpectrum<T, kN> LoadPerm(const T* src) {
  HalfSpectrum<T, kN> x;
  x.bin[0] = {src[0], T(0)};
  x.bin[kN / 2] = {src[1], T(0)};
#pragma GCC unroll 16
  for (int k = 1; k < kN / 2; ++k) x.bin[k] = {src[2 * k], src[2 * k + 1]};
  return x;
}

// ---- forward ----

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Forward4(const T* src, T* dst, T scale) {
  const FirstLevel<T, kScaled> level{scale};
  const T x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
  const T a0 = level(x0 + x2), a1 = level(x1 + x3), b0 = level(x0 - x2), b1 = level(x3 - x1);
  dst[0] = a0 + a1;
  dst[1] = a0 - a1;
  dst[2] = b0;
  dst[3] = b1;
}

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Forward8(const T* src, T* dst, T scale) {
  constexpr T kC = Constants<T>::kC;
  const FirstLevel<T, kScaled> level{scale};
  T x[8], a[4], b[4];
#pragma GCC unroll 8
  for (int n = 0; n < 8; ++n) x[n] = src[n];
#pragma GCC unroll 4
  for (int n = 0; n < 4; ++n) {
    a[n] = level(x[n] + x[n + 4]);
    b[n] = level(x[n] - x[n + 4]);
  }
  const T a02 = a[0] + a[2], a13 = a[1] + a[3];
  const T u = (b[1] - b[3]) * kC, v = (b[1] + b[3]) * -kC;
  dst[0] = a02 + a13;
  dst[1] = a02 - a13;
  dst[2] = b[0] + u;
  dst[3] = v - b[2];
  dst[4] = a[0] - a[2];
  dst[5] = T(0) - (a[1] - a[3]);  // a subtraction from zero, not a negation
  dst[6] = b[0] - u;
  dst[7] = b[2] + v;
}

// Bins 0 .. 8 of 16 real values x (the 16-point kernel, and the even bins of the 32-point one,
// which forms g2 with the split W8 product).
template <typename T, bool kSplitW8, typename Level>
TORVEL_SMALL_FFT_INLINE HalfSpectrum<T, 16> Forward16Bins(const T* x, const Level& level) {
  constexpr T kC = Constants<T>::kC, kCos8 = Constants<T>::kCos8, kSin8 = Constants<T>::kSin8;
  T a[8], b[8];
#pragma GCC unroll 8
  for (int n = 0; n < 8; ++n) {
    a[n] = level(x[n] + x[n + 8]);
    b[n] = level(x[n] - x[n + 8]);
  }
  HalfSpectrum<T, 16> X;
  // Even bins from a.
  const T p0 = a[0] + a[4], p2 = a[2] + a[6], p1 = a[1] + a[5], p3 = a[3] + a[7];
  const T p02 = p0 + p2, p13 = p1 + p3;
  X.bin[0] = {p02 + p13, T(0)};
  X.bin[8] = {p02 - p13, T(0)};
  X.bin[4] = {p0 - p2, p3 - p1};
  T q[4];
#pragma GCC unroll 4
  for (int n = 0; n < 4; ++n) q[n] = a[n] - a[n + 4];
  const T m1 = q[1] * kC, m3 = q[3] * -kC;
  const T u = m1 + m3, v = m3 - m1;
  X.bin[2] = {u + q[0], v - q[2]};
  X.bin[6] = {q[0] - u, v + q[2]};
  // Odd bins from beta_m = (b_m, -b_(m+4)).
  Cx<T> beta[4];
#pragma GCC unroll 4
  for (int m = 0; m < 4; ++m) beta[m] = {b[m], -b[m + 4]};
  const Cx<T> g0 = beta[0];
  const Cx<T> g1 = Generic(beta[1], kCos8, -kSin8);  // W16^1
  const Cx<T> g2 = kSplitW8 ? W8Split(beta[2]) : W8Combined(beta[2]);
  const Cx<T> g3 = Generic(beta[3], kSin8, -kCos8);  // W16^3: cos(3pi/8) = sin(pi/8)
  Cx<T> y[4];
  B4<false>(g0, g1, g2, g3, y, FirstLevel<T, false>{});
  X.bin[1] = y[0];
  X.bin[5] = y[1];
  X.bin[7] = Conj(y[2]);
  X.bin[3] = Conj(y[3]);
  return X;
}

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Forward16(const T* src, T* dst, T scale) {
  T x[16];
#pragma GCC unroll 16
  for (int n = 0; n < 16; ++n) x[n] = src[n];
  StorePerm<T, 16>(Forward16Bins<T, false>(x, FirstLevel<T, kScaled>{scale}), dst);
}

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Forward32(const T* src, T* dst, T scale) {
  const FirstLevel<T, kScaled> level{scale};
  T x[32], a[16], b[16];
#pragma GCC unroll 32
  for (int n = 0; n < 32; ++n) x[n] = src[n];
#pragma GCC unroll 16
  for (int n = 0; n < 16; ++n) {
    a[n] = level(x[n] + x[n + 16]);
    b[n] = level(x[n] - x[n + 16]);
  }
  const HalfSpectrum<T, 16> even = Forward16Bins<T, true>(a, FirstLevel<T, false>{});
  HalfSpectrum<T, 32> X;
#pragma GCC unroll 9
  for (int k = 0; k <= 8; ++k) X.bin[2 * k] = even.bin[k];
  // Odd bins: beta_m = (b_m, -b_(m+8)) times W32^m, then an 8-point step.
  Cx<T> g[8];
#pragma GCC unroll 8
  for (int m = 0; m < 8; ++m) {
    const Cx<T> beta = {b[m], -b[m + 8]};
    g[m] = m == 0 ? beta : m == 4 ? W8Combined(beta) : MulW<false, 32>(beta, m);
  }
  Cx<T> s[4], d[4], y[8], even4[4];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    s[r] = g[r] + g[r + 4];
    d[r] = g[r] - g[r + 4];
  }
  B4<false>(s[0], s[1], s[2], s[3], even4, FirstLevel<T, false>{});
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) y[2 * k] = even4[k];
  const Cx<T> ph = d[0] + J<false>(d[2]), qh = d[0] - J<false>(d[2]);
  const Cx<T> G = W8Split(d[1] + J<false>(d[3])), H = W83Split(d[1] - J<false>(d[3]));
  y[1] = ph + G;
  y[5] = ph - G;
  y[3] = qh + H;
  y[7] = qh - H;
  // Y_j = X_(4j+1): the upper four are the conjugates of bins 15, 11, 7 and 3.
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    X.bin[4 * j + 1] = y[j];
    X.bin[15 - 4 * j] = Conj(y[j + 4]);
  }
  StorePerm<T, 32>(X, dst);
}

// ---- inverse ----

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Inverse4(const T* src, T* dst, T scale) {
  const FirstLevel<T, kScaled> level{scale};
  const T r0 = src[0], r2 = src[1], r1 = src[2], i1 = src[3];
  const T e0 = level(r0 + r2), e1 = level(r0 - r2), o = level(r1 + r1), p = level(i1 + i1);
  dst[0] = e0 + o;
  dst[1] = e1 - p;
  dst[2] = e0 - o;
  dst[3] = e1 + p;
}

// x_0 .. x_7 from bins 0 .. 4 of an 8-point real spectrum.
template <typename T, typename Level>
TORVEL_SMALL_FFT_INLINE void Inverse8Values(const HalfSpectrum<T, 8>& X, T* x, const Level& level) {
  constexpr T kSqrt2 = Constants<T>::kSqrt2;
  const T e0 = level(X.bin[0].re + X.bin[4].re), e1 = level(X.bin[0].re - X.bin[4].re);
  const T r2 = level(X.bin[2].re + X.bin[2].re), i2 = level(X.bin[2].im + X.bin[2].im);
  const T r13 = level(X.bin[1].re + X.bin[3].re), d13 = level(X.bin[1].re - X.bin[3].re);
  const T j13 = level(X.bin[1].im + X.bin[3].im), k13 = level(X.bin[1].im - X.bin[3].im);
  const T E0 = e0 + r2, E2 = e0 - r2, E1 = e1 - i2, E3 = e1 + i2;
  const T O0 = r13 + r13, O1 = (d13 - j13) * kSqrt2, O2 = k13 + k13;
  const T O3 = (d13 + j13) * -kSqrt2;
  x[0] = E0 + O0;
  x[4] = E0 - O0;
  x[1] = E1 + O1;
  x[5] = E1 - O1;
  x[2] = E2 - O2;
  x[6] = E2 + O2;
  x[3] = E3 + O3;
  x[7] = E3 - O3;
}

// The even-indexed bins of a spectrum of 2n points as the bins of one of n points.
template <typename T, int kN>
TORVEL_SMALL_FFT_INLINE HalfSpectrum<T, kN / 2> EvenBins(const HalfSpectrum<T, kN>& X) {
  HalfSpectrum<T, kN / 2> E;
#pragma GCC unroll 9
  for (int k = 0; k <= kN / 4; ++k) E.bin[k] = X.bin[2 * k];
  return E;
}

template <typename T, typename Level>
TORVEL_SMALL_FFT_INLINE void Inverse16Values(const HalfSpectrum<T, 16>& X, T* x,
                                             const Level& level) {
  constexpr T kC = Constants<T>::kC, kCos8 = Constants<T>::kCos8, kSin8 = Constants<T>::kSin8;
  // c1 = cos(pi/8), s1 = sin(pi/8); c3 = cos(3pi/8) and s3 = sin(3pi/8) are the same two values.
  constexpr T c1 = kCos8, s1 = kSin8, c3 = kSin8, s3 = kCos8;
  T E[8];
  Inverse8Values<T>(EvenBins<T, 16>(X), E, level);
  const Cx<T> X1 = X.bin[1], X3 = X.bin[3], X5 = X.bin[5], X7 = X.bin[7];
  const T p = level(X1.re + X7.re), pp = level(X5.re + X3.re);
  const T m = level(X1.re - X7.re), mp = level(X5.re - X3.re);
  const T q = level(X1.im + X7.im), qp = level(X5.im + X3.im);
  const T n = level(X1.im - X7.im), np = level(X5.im - X3.im);
  const T re0 = p + pp, im0 = n + np, re1 = m - qp, im1 = q + mp;
  const T re2 = p - pp, im2 = n - np, re3 = m + qp, im3 = q - mp;
  const T o1 = re1 * c1 + im1 * -s1, o2 = (re2 - im2) * kC, o3 = re3 * c3 + im3 * -s3;
  const T n1 = im1 * c1 - re1 * -s1, n2 = (re2 + im2) * kC, n3 = im3 * c3 - re3 * -s3;
  const T O[4] = {re0 + re0, o1 + o1, o2 + o2, o3 + o3};
  const T N[4] = {im0 + im0, n1 + n1, n2 + n2, n3 + n3};
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    x[j] = E[j] + O[j];
    x[j + 8] = E[j] - O[j];
    x[j + 4] = E[j + 4] - N[j];
    x[j + 12] = E[j + 4] + N[j];
  }
}

template <typename T, typename Level>
TORVEL_SMALL_FFT_INLINE void Inverse32Values(const HalfSpectrum<T, 32>& X, T* x,
                                             const Level& level) {
  constexpr T kSqrt2 = Constants<T>::kSqrt2;
  T E[16];
  Inverse16Values<T>(EvenBins<T, 32>(X), E, level);
  Cx<T> Y[8], P[4], Q[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    Y[j] = X.bin[4 * j + 1];
    Y[j + 4] = Conj(X.bin[15 - 4 * j]);
  }
  B4<true>(Y[0], Y[2], Y[4], Y[6], P, level);
  B4<true>(Y[1], Y[3], Y[5], Y[7], Q, level);
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const Cx<T> A = j == 0 ? P[0] : MulW<true, 32>(P[j], j);
    const Cx<T> B = j == 0 ? Q[0] : MulW<true, 32>(Q[j], 5 * j);
    const Cx<T> S = A + B, D = A - B;
    const T s2re = S.re + S.re, s2im = S.im + S.im;
    x[j] = E[j] + s2re;
    x[j + 16] = E[j] - s2re;
    x[j + 8] = E[j + 8] - s2im;
    x[j + 24] = E[j + 8] + s2im;
    const T U = (D.re - D.im) * kSqrt2, V = (D.re + D.im) * kSqrt2;
    x[j + 4] = E[j + 4] + U;
    x[j + 20] = E[j + 4] - U;
    x[j + 12] = E[j + 12] - V;
    x[j + 28] = E[j + 12] + V;
  }
}

// An inverse kernel: reads the whole Perm spectrum, then writes the n values.
template <typename T, bool kScaled, int kN>
TORVEL_SMALL_FFT_INLINE void InverseFromPerm(const T* src, T* dst, T scale) {
  const FirstLevel<T, kScaled> level{scale};
  const HalfSpectrum<T, kN> X = LoadPerm<T, kN>(src);
  T x[kN];
  if constexpr (kN == 8)
    Inverse8Values<T>(X, x, level);
  else if constexpr (kN == 16)
    Inverse16Values<T>(X, x, level);
  else
    Inverse32Values<T>(X, x, level);
#pragma GCC unroll 32
  for (int n = 0; n < kN; ++n) dst[n] = x[n];
}
template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Inverse8(const T* src, T* dst, T scale) {
  InverseFromPerm<T, kScaled, 8>(src, dst, scale);
}
template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Inverse16(const T* src, T* dst, T scale) {
  InverseFromPerm<T, kScaled, 16>(src, dst, scale);
}
template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Inverse32(const T* src, T* dst, T scale) {
  InverseFromPerm<T, kScaled, 32>(src, dst, scale);
}

// ---- 1 and 2 points, both directions ----

template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Real1(const T* src, T* dst, T scale) {
  dst[0] = kScaled ? src[0] * scale : src[0];
}
template <typename T, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Real2(const T* src, T* dst, T scale) {
  const T x0 = src[0], x1 = src[1];
  const T y0 = x0 + x1, y1 = x0 - x1;
  dst[0] = kScaled ? y0 * scale : y0;
  dst[1] = kScaled ? y1 * scale : y1;
}

}  // namespace

// Plain and scaled kernels of one body and element type.
#define TORVEL_SMALL_RFFT(name, body, T, suffix)                                        \
  void vyxs_##name##_##suffix(const T* src, T* dst) { body<T, false>(src, dst, T(1)); } \
  void vyxs_##name##_scale_##suffix(const T* src, T* dst, T scale) {                    \
    body<T, true>(src, dst, scale);                                                     \
  }
#define TORVEL_SMALL_RFFT_ALL(T, suffix)              \
  TORVEL_SMALL_RFFT(rFFT_1, Real1, T, suffix)         \
  TORVEL_SMALL_RFFT(rFFT_2, Real2, T, suffix)         \
  TORVEL_SMALL_RFFT(rFFTfwd_4, Forward4, T, suffix)   \
  TORVEL_SMALL_RFFT(rFFTinv_4, Inverse4, T, suffix)   \
  TORVEL_SMALL_RFFT(rFFTfwd_8, Forward8, T, suffix)   \
  TORVEL_SMALL_RFFT(rFFTinv_8, Inverse8, T, suffix)   \
  TORVEL_SMALL_RFFT(rFFTfwd_16, Forward16, T, suffix) \
  TORVEL_SMALL_RFFT(rFFTinv_16, Inverse16, T, suffix) \
  TORVEL_SMALL_RFFT(rFFTfwd_32, Forward32, T, suffix) \
  TORVEL_SMALL_RFFT(rFFTinv_32, Inverse32, T, suffix)

// The kernels the macros below define, by name:
// vyxs_rFFT_1_32f, vyxs_rFFT_1_scale_32f, vyxs_rFFT_2_32f, vyxs_rFFT_2_scale_32f,
// vyxs_rFFTfwd_4_32f, vyxs_rFFTfwd_4_scale_32f, vyxs_rFFTinv_4_32f, vyxs_rFFTinv_4_scale_32f,
// vyxs_rFFTfwd_8_32f, vyxs_rFFTfwd_8_scale_32f, vyxs_rFFTinv_8_32f, vyxs_rFFTinv_8_scale_32f,
// vyxs_rFFTfwd_16_32f, vyxs_rFFTfwd_16_scale_32f, vyxs_rFFTinv_16_32f, vyxs_rFFTinv_16_scale_32f,
// vyxs_rFFTfwd_32_32f, vyxs_rFFTfwd_32_scale_32f, vyxs_rFFTinv_32_32f, vyxs_rFFTinv_32_scale_32f:
TORVEL_SMALL_RFFT_ALL(float, 32f)
// vyxs_rFFT_1_64f, vyxs_rFFT_1_scale_64f, vyxs_rFFT_2_64f, vyxs_rFFT_2_scale_64f,
// vyxs_rFFTfwd_4_64f, vyxs_rFFTfwd_4_scale_64f, vyxs_rFFTinv_4_64f, vyxs_rFFTinv_4_scale_64f,
// vyxs_rFFTfwd_8_64f, vyxs_rFFTfwd_8_scale_64f, vyxs_rFFTinv_8_64f, vyxs_rFFTinv_8_scale_64f,
// vyxs_rFFTfwd_16_64f, vyxs_rFFTfwd_16_scale_64f, vyxs_rFFTinv_16_64f, vyxs_rFFTinv_16_scale_64f,
// vyxs_rFFTfwd_32_64f, vyxs_rFFTfwd_32_scale_64f, vyxs_rFFTinv_32_64f, vyxs_rFFTinv_32_scale_64f:
TORVEL_SMALL_RFFT_ALL(double, 64f)
#undef TORVEL_SMALL_RFFT_ALL
#undef TORVEL_SMALL_RFFT

// tbl_rFFTfwd_small_32f, tbl_rFFTfwd_small_scale_32f, tbl_rFFTinv_small_32f,
// tbl_rFFTinv_small_scale_32f:
TORVEL_SMALL_FFT_TABLES(r, 32f)
// tbl_rFFTfwd_small_64f, tbl_rFFTfwd_small_scale_64f, tbl_rFFTinv_small_64f,
// tbl_rFFTinv_small_scale_64f:
TORVEL_SMALL_FFT_TABLES(r, 64f)

}  // namespace torvel::TORVEL_PATH
