// The plain loops behind one PlainLoops table. CMake compiles this file once per instruction
// level and names the table with TORVEL_PLAIN_LOOPS; everything else has internal linkage, so no
// loop of one level can stand in for another's.
#include "loops/plain_loops.h"

#include <math.h>

#include <cstddef>

#ifndef TORVEL_PLAIN_LOOPS
#error "define TORVEL_PLAIN_LOOPS as the table this compilation fills"
#endif

namespace torvel::bench {
namespace {

// The largest finite float as a double.
constexpr double kMax32f = 3.4028234663852886e38;

// `__restrict` promises that s and d do not overlap, so the compiler can vectorise the copy
// without a runtime overlap check. Callers must pass disjoint arrays; the same holds for every
// `__restrict` loop below.
void Copy64(const double* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
void Copy32(const float* __restrict s, float* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
// One array only, so no `__restrict` is needed. The zero and fill loops are plain element stores
// over n elements, and do nothing for n <= 0.
void Zero64(double* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = 0.0;
}
void Zero32(float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = 0.0f;
}
void Set64(double v, double* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = v;
}
void Set32(float v, float* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = v;
}

void Add(const double* __restrict a, const double* __restrict b, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}
void Sub(const double* __restrict a, const double* __restrict b, double* __restrict d, int n) {
  // The operands are reversed against the name: d = b - a. For example, a[i] = 1 and b[i] = 5 give
  // d[i] = 4.
  for (int i = 0; i < n; ++i) d[i] = b[i] - a[i];
}
// sd is read and written in place. `__restrict` requires that s does not overlap sd.
void AddI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] + s[i];
}
void SubI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] - s[i];
}
void MulI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * s[i];
}
// The constant forms touch one array, so no aliasing promise is needed for vectorising.
void AddCI(double c, double* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] + c;
}
void SubCI(double c, double* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] - c;
}
void MulCI(double c, double* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * c;
}
void MulCI32(float c, float* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * c;
}
void MulC(const double* __restrict s, double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i] * c;
}
// The reverse subtraction puts the constant first. For example, c = 10 and s[i] = 3 give d[i] = 7.
void SubCRev(const double* __restrict s, double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = c - s[i];
}
void SqrI(double* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * sd[i];
}

// Every float is exactly representable as a double, so the widening never rounds.
void Cvt32f64f(const float* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
// The value is clamped to ±kMax32f before narrowing, so out-of-range doubles give the largest
// finite float instead of infinity. For example, 1e39 and +inf both give 3.4028234663852886e38. A
// NaN fails s[i] < kMax32f and also becomes kMax32f.
void Cvt64f32f(const double* __restrict s, float* __restrict d, int n) {
  for (int i = 0; i < n; ++i) {
    double y = s[i] < kMax32f ? s[i] : kMax32f;
    y = y > -kMax32f ? y : -kMax32f;
    d[i] = float(y);
  }
}

void Threshold(const double* __restrict s, double* __restrict d, int n, double levelLT,
               double valueLT, double levelGT, double valueGT) {
  for (int i = 0; i < n; ++i) {
    const double x = s[i];
    // The lower test is written as !(levelLT <= x) so that a NaN, which fails every comparison,
    // takes valueLT. With levelLT = 0 and levelGT = 10: -1 gives valueLT, 12 gives valueGT and 5
    // stays 5. The lower test comes first, so it wins when the levels overlap.
    d[i] = !(levelLT <= x) ? valueLT : x > levelGT ? valueGT : x;
  }
}

void Exp(const double* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = exp(s[i]);
}
void Inv(const double* __restrict s, double* __restrict d, int n) {
  // Division by zero follows IEEE: 1 / +0 gives +inf and 1 / -0 gives -inf.
  for (int i = 0; i < n; ++i) d[i] = 1.0 / s[i];
}

// ---- The reductions in K independent accumulators: element i into partial i mod K ------------

// The K partials added pairwise, s[j] += s[j + w] for w = K/2, K/4, ..., 1.
template <int K>
double Combine(double* s) {
  // K must be a power of two for every partial to be folded in. For K = 8, w = 4 adds s[4..7] into
  // s[0..3], then w = 2, then w = 1. For K = 1 the loop does not run.
  for (int w = K / 2; w > 0; w /= 2)
    for (int j = 0; j < w; ++j) s[j] += s[j + w];
  return s[0];
}

template <int K>
double SumAcc(const double* x, int n) {
  // The partials start at zero, so n = 0 gives a sum of 0.
  double s[K] = {};
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) s[j] += x[i + j];
  // Here i is a multiple of K, so counting j from 0 puts each tail element into partial i mod K.
  // For K = 8 and n = 20, elements 16 to 19 go to partials 0 to 3.
  for (int j = 0; i < n; ++i, ++j) s[j] += x[i];
  return Combine<K>(s);
}
template <int K>
double DotAcc(const double* x, const double* y, int n) {
  double s[K] = {};
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) s[j] += x[i + j] * y[i + j];
  for (int j = 0; i < n; ++i, ++j) s[j] += x[i] * y[i];
  return Combine<K>(s);
}
// Both factors are widened before multiplying. The product of two 24-bit significands fits in a
// double's 53 bits, so each term is exact and only the additions round.
template <int K>
double Dot32f64fAcc(const float* x, const float* y, int n) {
  double s[K] = {};
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) s[j] += double(x[i + j]) * double(y[i + j]);
  for (int j = 0; i < n; ++i, ++j) s[j] += double(x[i]) * double(y[i]);
  return Combine<K>(s);
}

// Running extremes per partial, every partial starting from x[0].
template <int K>
double MaxAcc(const double* x, int n) {
  // Every partial starts from x[0], so n must be at least 1. Partials that receive no element
  // still hold a real element rather than an identity value.
  double m[K];
  for (double& v : m) v = x[0];
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) m[j] = m[j] > x[i + j] ? m[j] : x[i + j];
  for (int j = 0; i < n; ++i, ++j) m[j] = m[j] > x[i] ? m[j] : x[i];
  for (int w = K / 2; w > 0; w /= 2)
    for (int j = 0; j < w; ++j) m[j] = m[j] > m[j + w] ? m[j] : m[j + w];
  return m[0];
}
template <int K>
void MinMaxAcc(const double* x, int n, double* lo, double* hi) {
  double l[K], h[K];
  for (int j = 0; j < K; ++j) l[j] = h[j] = x[0];
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) {
      h[j] = h[j] > x[i + j] ? h[j] : x[i + j];
      l[j] = l[j] < x[i + j] ? l[j] : x[i + j];
    }
  for (int j = 0; i < n; ++i, ++j) {
    h[j] = h[j] > x[i] ? h[j] : x[i];
    l[j] = l[j] < x[i] ? l[j] : x[i];
  }
  for (int w = K / 2; w > 0; w /= 2)
    for (int j = 0; j < w; ++j) {
      h[j] = h[j] > h[j + w] ? h[j] : h[j + w];
      l[j] = l[j] < l[j + w] ? l[j] : l[j + w];
    }
  *lo = l[0], *hi = h[0];
}

// The partials' extremes with the index where each was first met; of equal extremes the smaller
// index wins when the partials are combined, so the result is the first occurrence.
template <int K>
int MaxIndxAcc(const double* x, int n, double* m) {
  // Strict > keeps the earliest index of equal values within each partial. x[0] seeds every
  // partial with index 0.
  double best[K];
  int at[K];
  for (int j = 0; j < K; ++j) best[j] = x[0], at[j] = 0;
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) {
      // The comparison and selects are branch-free so that the loop stays in a form the compiler
      // can vectorise.
      const bool more = x[i + j] > best[j];
      best[j] = more ? x[i + j] : best[j];
      at[j] = more ? i + j : at[j];
    }
  for (int j = 0; i < n; ++i, ++j)
    if (x[i] > best[j]) best[j] = x[i], at[j] = i;
  // The partials are combined in a linear scan, not pairwise, so that the smaller index breaks
  // ties between equal maxima.
  for (int j = 1; j < K; ++j)
    if (best[j] > best[0] || (best[j] == best[0] && at[j] < at[0]))
      best[0] = best[j], at[0] = at[j];
  *m = best[0];
  return at[0];
}
template <int K>
void MinMaxIndxAcc(const double* x, int n, int* loAt, int* hiAt) {
  double lo[K], hi[K];
  int l[K], h[K];
  // As in MaxIndxAcc, this reads x[0] and requires n >= 1. The low and high sides track their
  // indices independently.
  for (int j = 0; j < K; ++j) lo[j] = hi[j] = x[0], l[j] = h[j] = 0;
  int i = 0;
  for (; i + K <= n; i += K)
    for (int j = 0; j < K; ++j) {
      const bool more = x[i + j] > hi[j], less = x[i + j] < lo[j];
      hi[j] = more ? x[i + j] : hi[j];
      h[j] = more ? i + j : h[j];
      lo[j] = less ? x[i + j] : lo[j];
      l[j] = less ? i + j : l[j];
    }
  for (int j = 0; i < n; ++i, ++j) {
    if (x[i] > hi[j]) hi[j] = x[i], h[j] = i;
    if (x[i] < lo[j]) lo[j] = x[i], l[j] = i;
  }
  for (int j = 1; j < K; ++j) {
    if (hi[j] > hi[0] || (hi[j] == hi[0] && h[j] < h[0])) hi[0] = hi[j], h[0] = h[j];
    if (lo[j] < lo[0] || (lo[j] == lo[0] && l[j] < l[0])) lo[0] = lo[j], l[0] = l[j];
  }
  *loAt = l[0], *hiAt = h[0];
}

// `block` is left at its default of 0, marking these as loops that note no blocks.
template <int K>
constexpr ReductionLoops kReductions = {
    .accumulators = K,
    .sum = &SumAcc<K>,
    .dot = &DotAcc<K>,
    .dot32f64f = &Dot32f64fAcc<K>,
    .max = &MaxAcc<K>,
    .minMax = &MinMaxAcc<K>,
    .maxIndx = &MaxIndxAcc<K>,
    .minMaxIndx = &MinMaxIndxAcc<K>,
};

// The steps are in bytes, so each row pointer is offset through char. The product y * step is
// widened to ptrdiff_t so that the offset is computed at pointer width rather than as an int
// product.
void CopyImage(const float* s, int srcStep, float* d, int dstStep, int width, int height) {
  for (int y = 0; y < height; ++y)
    Copy32(reinterpret_cast<const float*>(reinterpret_cast<const char*>(s) +
                                          std::ptrdiff_t(y) * srcStep),
           reinterpret_cast<float*>(reinterpret_cast<char*>(d) + std::ptrdiff_t(y) * dstStep),
           width);
}

}  // namespace

// `isa` names the widest instruction-set macro the compiler defined for this compilation. The
// designated initialisers must follow PlainLoops' declaration order, and `reductions` lists K = 1,
// 8, 16 and 32 in that order.
extern const PlainLoops TORVEL_PLAIN_LOOPS = {
#if defined(__AVX512F__)
    .isa = "AVX-512F",
#elif defined(__AVX2__)
    .isa = "AVX2",
#elif defined(__AVX__)
    .isa = "AVX",
#elif defined(__SSE4_1__)
    .isa = "SSE4.1",
#elif defined(__SSSE3__)
    .isa = "SSSE3",
#else
    .isa = "SSE3",
#endif
    .copy64 = &Copy64,
    .copy32 = &Copy32,
    .zero64 = &Zero64,
    .zero32 = &Zero32,
    .set64 = &Set64,
    .set32 = &Set32,
    .add = &Add,
    .sub = &Sub,
    .addI = &AddI,
    .subI = &SubI,
    .mulI = &MulI,
    .addCI = &AddCI,
    .subCI = &SubCI,
    .mulCI = &MulCI,
    .mulCI32 = &MulCI32,
    .mulC = &MulC,
    .subCRev = &SubCRev,
    .sqrI = &SqrI,
    .cvt32f64f = &Cvt32f64f,
    .cvt64f32f = &Cvt64f32f,
    .threshold = &Threshold,
    .exp = &Exp,
    .inv = &Inv,
    .reductions = {kReductions<1>, kReductions<8>, kReductions<16>, kReductions<32>},
    .copyImage = &CopyImage,
};

}  // namespace torvel::bench
