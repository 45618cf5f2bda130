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

void Copy64(const double* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
void Copy32(const float* __restrict s, float* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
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
  for (int i = 0; i < n; ++i) d[i] = b[i] - a[i];
}
void AddI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] + s[i];
}
void SubI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] - s[i];
}
void MulI(const double* __restrict s, double* __restrict sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * s[i];
}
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
void SubCRev(const double* __restrict s, double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = c - s[i];
}
void SqrI(double* sd, int n) {
  for (int i = 0; i < n; ++i) sd[i] = sd[i] * sd[i];
}

void Cvt32f64f(const float* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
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
    d[i] = !(levelLT <= x) ? valueLT : x > levelGT ? valueGT : x;
  }
}

void Exp(const double* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = exp(s[i]);
}
void Inv(const double* __restrict s, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = 1.0 / s[i];
}

double Sum(const double* x, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return s;
}
double Dot(const double* x, const double* y, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}
double Dot32f64f(const float* x, const float* y, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += double(x[i]) * double(y[i]);
  return s;
}
double Max(const double* x, int n) {
  double m = x[0];
  for (int i = 1; i < n; ++i) m = m > x[i] ? m : x[i];
  return m;
}
void MinMax(const double* x, int n, double* lo, double* hi) {
  double l = x[0], h = x[0];
  for (int i = 1; i < n; ++i) {
    h = h > x[i] ? h : x[i];
    l = l < x[i] ? l : x[i];
  }
  *lo = l, *hi = h;
}
int MaxIndx(const double* x, int n, double* m) {
  double best = x[0];
  int at = 0;
  for (int i = 1; i < n; ++i)
    if (x[i] > best) best = x[i], at = i;
  *m = best;
  return at;
}
void MinMaxIndx(const double* x, int n, int* loAt, int* hiAt) {
  double lo = x[0], hi = x[0];
  int l = 0, h = 0;
  for (int i = 1; i < n; ++i) {
    if (x[i] > hi) hi = x[i], h = i;
    if (x[i] < lo) lo = x[i], l = i;
  }
  *loAt = l, *hiAt = h;
}

void CopyImage(const float* s, int srcStep, float* d, int dstStep, int width, int height) {
  for (int y = 0; y < height; ++y)
    Copy32(reinterpret_cast<const float*>(reinterpret_cast<const char*>(s) +
                                          std::ptrdiff_t(y) * srcStep),
           reinterpret_cast<float*>(reinterpret_cast<char*>(d) + std::ptrdiff_t(y) * dstStep),
           width);
}

}  // namespace

extern const PlainLoops TORVEL_PLAIN_LOOPS = {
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
    .sum = &Sum,
    .dot = &Dot,
    .dot32f64f = &Dot32f64f,
    .max = &Max,
    .minMax = &MinMax,
    .maxIndx = &MaxIndx,
    .minMaxIndx = &MinMaxIndx,
    .copyImage = &CopyImage,
};

}  // namespace torvel::bench
