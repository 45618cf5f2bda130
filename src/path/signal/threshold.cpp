// Thresholds of float and double vectors, and the exported two-sided double threshold.
//
// Comparisons are strict and the selections branch-free: each select takes a whole comparison
// mask, so from SSE4.1 on it is one blend. MINPS/MINPD give their second operand unless the first
// is smaller (MAXPS/MAXPD unless it is larger), so with the element first a NaN element, or a zero
// of the other sign, yields the level.
#include "path/signal/threshold.h"

#include "path/path.h"
#include "path/simd/checks.h"
#include "path/simd/elementwise.h"
#include "path/simd/lanes.h"

namespace torvel::TORVEL_PATH {
namespace {

// Clamping from above is the minimum with the level, from below the maximum.
template <typename T>
void Clamp(const T* level, const T* src, T* dst, int len, bool fromAbove) {
  const auto l = Splat(*level);
  if (fromAbove) {
    MapVectors(src, dst, len, [l](auto x) { return Min(x, l); });
  } else {
    MapVectors(src, dst, len, [l](auto x) { return Max(x, l); });
  }
}

// x stays where level <= x; a NaN element takes the value.
template <typename T>
void LessThanValue(const T* src, T* dst, int len, const T* level, const T* value) {
  const auto l = Splat(*level);
  const auto v = Splat(*value);
  MapVectors(src, dst, len, [l, v](auto x) { return Blend(CmpLe(l, x), x, v); });
}

// The value replaces x where level < x; a NaN element stays.
template <typename T>
void GreaterThanValue(const T* src, T* dst, int len, const T* level, const T* value) {
  const auto l = Splat(*level);
  const auto v = Splat(*value);
  MapVectors(src, dst, len, [l, v](auto x) { return Blend(CmpLt(l, x), v, x); });
}

// m1 = levelLT <= x (false for a NaN x), m2 = not (levelGT < x). With levelLT <= levelGT at most
// one replacement applies; selecting valueGT over valueLT over x gives that same result and keeps
// every result one of the three inputs when the levels are reversed or NaN. The masks are taken
// the other way round (replace where m1 or m2 fails) so that each blend writes into x itself and
// the blend mask register is loaded once per blend.
template <typename T>
void TwoSided(const T* src, T* dst, int len, const T* levelLT, const T* valueLT, const T* levelGT,
              const T* valueGT) {
  const auto lLT = Splat(*levelLT);
  const auto vLT = Splat(*valueLT);
  const auto lGT = Splat(*levelGT);
  const auto vGT = Splat(*valueGT);
  MapVectors(src, dst, len, [=](auto x) {
    const auto replaceHigh = CmpLt(lGT, x);
    const auto replaceLow = CmpNotLe(lLT, x);
    return Blend(replaceHigh, vGT, Blend(replaceLow, vLT, x));
  });
}

// Clamped to -level..level, with -level formed as 0 - level; a NaN element gives +level.
template <typename T>
void GreaterThanAbs(const T* src, T* dst, int len, const T* level) {
  const auto l = Splat(*level);
  const auto negative = Splat(static_cast<T>(T(0) - *level));
  MapVectors(src, dst, len, [l, negative](auto x) { return Max(Min(x, l), negative); });
}

// The sign of x joined to max(|x|, level); a NaN magnitude gives the level with the NaN's sign.
template <typename T>
void LessThanAbs(const T* src, T* dst, int len, const T* level) {
  const auto l = Splat(*level);
  const auto sign = Splat(static_cast<T>(-0.0));
  MapVectors(src, dst, len,
             [l, sign](auto x) { return Or(And(sign, x), Max(AndNot(sign, x), l)); });
}

}  // namespace

// Relation 1 clamps from above, every other value from below.
void ownvyxsThresh_32f(const float* level, const float* src, float* dst, int len, int relation) {
  Clamp(level, src, dst, len, relation == 1);
}

void ownvyxsThresh_32f_I(const float* level, float* srcDst, int len, int relation) {
  Clamp(level, srcDst, srcDst, len, relation == 1);
}

// Every non-zero relation clamps from above, 0 from below.
void ownvyxsThresh_64f(const double* level, const double* src, double* dst, int len, int relation) {
  Clamp(level, src, dst, len, relation != 0);
}

void ownvyxsThresh_64f_I(const double* level, double* srcDst, int len, int relation) {
  Clamp(level, srcDst, srcDst, len, relation != 0);
}

void ownvyxsThreshLTValue_32f(const float* src, float* dst, int len, const float* level,
                              const float* value) {
  LessThanValue(src, dst, len, level, value);
}

void ownvyxsThreshGTValue_32f(const float* src, float* dst, int len, const float* level,
                              const float* value) {
  GreaterThanValue(src, dst, len, level, value);
}

void ownvyxsThreshLTValue_64f(const double* src, double* dst, int len, const double* level,
                              const double* value) {
  LessThanValue(src, dst, len, level, value);
}

void ownvyxsThreshGTValue_64f(const double* src, double* dst, int len, const double* level,
                              const double* value) {
  GreaterThanValue(src, dst, len, level, value);
}

void ownvyxsThreshLTValue_64f_I(double* srcDst, int len, const double* level, const double* value) {
  LessThanValue(srcDst, srcDst, len, level, value);
}

void ownvyxsThreshGTValue_64f_I(double* srcDst, int len, const double* level, const double* value) {
  GreaterThanValue(srcDst, srcDst, len, level, value);
}

void ownvyxsThreshGTValLTVal_64f(const double* src, double* dst, int len, const double* levelLT,
                                 const double* valueLT, const double* levelGT,
                                 const double* valueGT) {
  TwoSided(src, dst, len, levelLT, valueLT, levelGT, valueGT);
}

void ownvyxsThreshGTValLTVal_64f_I(double* srcDst, int len, const double* levelLT,
                                   const double* valueLT, const double* levelGT,
                                   const double* valueGT) {
  TwoSided(srcDst, srcDst, len, levelLT, valueLT, levelGT, valueGT);
}

void ownvyxsThreshGTValLTVal_32f(const float* src, float* dst, int len, const float* levelLT,
                                 const float* valueLT, const float* levelGT, const float* valueGT) {
  TwoSided(src, dst, len, levelLT, valueLT, levelGT, valueGT);
}

void ownvyxsThreshGTValLTVal_32f_I(float* srcDst, int len, const float* levelLT,
                                   const float* valueLT, const float* levelGT,
                                   const float* valueGT) {
  TwoSided(srcDst, srcDst, len, levelLT, valueLT, levelGT, valueGT);
}

void ownvyxsThreshold_GTAbs_32f(const float* src, float* dst, int len, const float* level) {
  GreaterThanAbs(src, dst, len, level);
}

void ownvyxsThreshold_GTAbs_64f(const double* src, double* dst, int len, const double* level) {
  GreaterThanAbs(src, dst, len, level);
}

void ownvyxsThreshold_LTAbs_32f(const float* src, float* dst, int len, const float* level) {
  LessThanAbs(src, dst, len, level);
}

void ownvyxsThreshold_LTAbs_64f(const double* src, double* dst, int len, const double* level) {
  LessThanAbs(src, dst, len, level);
}

// The bounds test is an ordered comparison: NaN levels pass it.
StatusCode vyxsThreshold_LTValGTVal_64f(const double* pSrc, double* pDst, int len, double levelLT,
                                        double valueLT, double levelGT, double valueGT) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  if (levelLT > levelGT) return vyxStsThresholdErr;
  ownvyxsThreshGTValLTVal_64f(pSrc, pDst, len, &levelLT, &valueLT, &levelGT, &valueGT);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
