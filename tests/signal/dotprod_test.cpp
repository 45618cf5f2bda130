// Dot products: the exported orders bit for bit against lane models for every pair of start
// offsets; the internal float kernels exactly on integer-valued data; the scaled integer
// kernels under every caller rounding mode, with the caller's MXCSR restored; exact 16-bit sums.
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/paths.h"
#include "support/reduce_data.h"

#define TORVEL_PATH_DECLS "path/signal/dotprod.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

struct Pair {
  double a, b;
};

// ---- Lane models --------------------------------------------------------------------------------

// vyxsDotProd_64f. x and y hold the values; ax and ay are the addresses they are read from.
double ModelDot64f(const std::vector<double>& x, uintptr_t ax, const std::vector<double>& y,
                   uintptr_t ay) {
  const double* f = x.data();
  const double* s = y.data();
  uintptr_t af = ax, as = ay;
  const size_t n = x.size();
  double a[2] = {0, 0}, b[2] = {0, 0}, c[2] = {0, 0}, d[2] = {0, 0};
  size_t k = 0;
  bool formX = true;
  if (((ax | ay) & 15) != 0) {
    if ((ay & 7) != 0 && (ax & 7) == 0) {
      std::swap(f, s);
      std::swap(af, as);
    }
    for (; ((as + 8 * k) & 15) != 0 && k < n; ++k) a[0] += f[k] * s[k];
    formX = ((af + 8 * k) & 15) == 0;
  }
  auto add = [&](double* acc, size_t at) {
    acc[0] += f[at] * s[at];
    acc[1] += f[at + 1] * s[at + 1];
  };
  if (formX) {
    for (; n - k >= 8; k += 8) {
      add(a, k);
      add(b, k + 2);
      add(c, k + 4);
      add(d, k + 6);
    }
    for (; n - k >= 2; k += 2) add(a, k);
    if (n - k == 1) a[0] += f[k] * s[k];
  } else {
    for (; n - k >= 6; k += 6) {
      add(a, k);
      add(b, k + 2);
      add(c, k + 4);
    }
    for (; k < n; ++k) a[0] += f[k] * s[k];
  }
  const double t0 = (a[0] + b[0]) + (c[0] + d[0]), t1 = (a[1] + b[1]) + (c[1] + d[1]);
  return t0 + t1;
}

// vyxsDotProd_32f64f (and the scaled integer kernels): per six elements
// A += two, B += two, A += two; the rest into lane 0 of B; (A + B), lane 0 plus lane 1.
template <typename T1, typename T2>
double ModelSixGrouping(const std::vector<T1>& x, const std::vector<T2>& y) {
  const size_t n = x.size();
  double a[2] = {0, 0}, b[2] = {0, 0};
  auto p = [&](size_t i) { return static_cast<double>(x[i]) * static_cast<double>(y[i]); };
  size_t k = 0;
  for (; n - k >= 6; k += 6) {
    a[0] += p(k);
    a[1] += p(k + 1);
    b[0] += p(k + 2);
    b[1] += p(k + 3);
    a[0] += p(k + 4);
    a[1] += p(k + 5);
  }
  for (; k < n; ++k) b[0] += p(k);
  return (a[0] + b[0]) + (a[1] + b[1]);
}

// DotProd_32f in single precision.
float ModelDot32f(const std::vector<float>& x, uintptr_t ax, const std::vector<float>& y,
                  uintptr_t ay) {
  const size_t n = x.size();
  if (n <= 15) {
    float l0 = 0, l1 = 0;
    size_t k = 0;
    for (; n - k >= 2; k += 2) {
      l0 += x[k] * y[k];
      l1 += x[k + 1] * y[k + 1];
    }
    if (k < n) l1 += x[k] * y[k];
    return l1 + l0;
  }
  const float* f = x.data();
  const float* s = y.data();
  uintptr_t as = ay;
  if ((ay & 3) != 0 && (ax & 3) == 0) {
    std::swap(f, s);
    as = ax;
  }
  float acc[4][4] = {};
  size_t k = 0;
  for (; ((as + 4 * k) & 15) != 0 && k < n; ++k) acc[0][0] += f[k] * s[k];
  for (; n - k >= 16; k += 16)
    for (int r = 0; r < 4; ++r)
      for (int j = 0; j < 4; ++j) acc[r][j] += f[k + 4 * r + j] * s[k + 4 * r + j];
  for (; n - k >= 2; k += 2) {
    acc[0][0] += f[k] * s[k];
    acc[0][1] += f[k + 1] * s[k + 1];
  }
  if (k < n) acc[0][0] += f[k] * s[k];
  float t[4];
  for (int j = 0; j < 4; ++j) t[j] = (acc[0][j] + acc[1][j]) + (acc[2][j] + acc[3][j]);
  return (t[1] + t[3]) + (t[0] + t[2]);
}

// DotProd_64f64fc: four accumulators of pairs by blocks of four (complex vector 16-byte
// aligned) or three (P3, P4, P3); the rest into P1.
Pair ModelDot64f64fc(const std::vector<double>& r, const std::vector<double>& c, uintptr_t ac) {
  const size_t n = r.size();
  Pair acc[4] = {};
  auto add = [&](int which, size_t i) {
    acc[which] = {acc[which].a + r[i] * c[2 * i], acc[which].b + r[i] * c[2 * i + 1]};
  };
  size_t k = 0;
  if ((ac & 15) == 0) {
    for (; n - k >= 4; k += 4)
      for (int j = 0; j < 4; ++j) add(j, k + j);
  } else {
    for (; n - k >= 3; k += 3) {
      add(2, k);
      add(3, k + 1);
      add(2, k + 2);
    }
  }
  for (; k < n; ++k) add(0, k);
  return {(acc[0].a + acc[1].a) + (acc[2].a + acc[3].a),
          (acc[0].b + acc[1].b) + (acc[2].b + acc[3].b)};
}

// The scaled integer result from its definition, in the default (nearest) mode.
int32_t ModelStepR(double sum, double scale) {
  const double x = sum * scale;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (std::isnan(x)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(x));
}

template <typename T>
std::vector<T> SmallInts(size_t n, uint32_t seed, int range) {
  std::mt19937 gen(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(static_cast<int>(gen() % (2 * range + 1)) - range);
  return v;
}

// ---- Exported front ends ------------------------------------------------------------------------

TORVEL_DISPATCHED_TEST(DotProd, WorkedExamples, {
  double out;
  // {1, 2, 3} . {4, 5, 6} is 32 at every alignment.
  for (size_t o1 : kReduceOffsets) {
    for (size_t o2 : kReduceOffsets) {
      Guarded<double> x(3, o1), y(3, o2);
      Fill(x, {1, 2, 3});
      Fill(y, {4, 5, 6});
      EXPECT_EQ(vyxsDotProd_64f(x.data(), y.data(), 3, &out), vyxStsNoErr);
      EXPECT_EQ(out, 32) << o1 << " " << o2;
    }
  }
  // {1, 1e100, 1, -1e100} . {1, 1, 1, 1}: 2 with eight partial sums, 0 with six (src1 at an odd
  // multiple of 8, src2 aligned: every product into lane 0 of A in turn).
  for (size_t o1 : {0, 8}) {
    Guarded<double> x(4, o1), y(4, 0);
    Fill(x, {1, 1e100, 1, -1e100});
    Fill(y, {1, 1, 1, 1});
    EXPECT_EQ(vyxsDotProd_64f(x.data(), y.data(), 4, &out), vyxStsNoErr);
    EXPECT_EQ(out, o1 == 0 ? 2.0 : 0.0);
  }
  // {1e8, 1, -1e8} . {1e8, 1, 1e8}: 1e16 + 1 rounds to 1e16, then -1e16 gives 0.
  const float a[3] = {1e8f, 1, -1e8f}, b[3] = {1e8f, 1, 1e8f};
  EXPECT_EQ(vyxsDotProd_32f64f(a, b, 3, &out), vyxStsNoErr);
  EXPECT_EQ(out, 0.0);
})

// When only src1 can be read in aligned pairs the vectors swap roles: the same head and form
// as with the vectors exchanged.
TORVEL_DISPATCHED_TEST(DotProd, RolesSwapWhenOnlySrc1IsAligned, {
  const auto x = WideRangeValues<double>(21, 1), y = WideRangeValues<double>(21, 2);
  Guarded<double> a(21, 8), b(21, 4), a2(21, 4), b2(21, 8);
  Fill(a, x);
  Fill(b, y);
  Fill(a2, y);
  Fill(b2, x);
  double one, other;
  ASSERT_EQ(vyxsDotProd_64f(a.data(), b.data(), 21, &one), vyxStsNoErr);
  ASSERT_EQ(vyxsDotProd_64f(a2.data(), b2.data(), 21, &other), vyxStsNoErr);
  EXPECT_TRUE(SameSum(one, other));
  EXPECT_TRUE(SameSum(one, ModelDot64f(x, AddressOf(a.data()), y, AddressOf(b.data()))));
})

// The kernels and, through the stubs, the front ends against the lane models.
TORVEL_DISPATCHED_TEST(DotProd, Dot64fMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto x = WideRangeValues<double>(len, 2 * len), y = WideRangeValues<double>(len, 3 * len);
    for (size_t o1 : kReduceOffsets) {
      for (size_t o2 : kReduceOffsets) {
        Guarded<double> a(len, o1), b(len, o2);
        Fill(a, x);
        Fill(b, y);
        const double expected = ModelDot64f(x, AddressOf(a.data()), y, AddressOf(b.data()));
        double got;
        P::DotProd_64f(a.data(), b.data(), len, &got);
        EXPECT_TRUE(SameSum(got, expected)) << len << " @" << o1 << "," << o2;
        ASSERT_EQ(vyxsDotProd_64f(a.data(), b.data(), len, &got), vyxStsNoErr);
        EXPECT_TRUE(SameSum(got, expected)) << len << " @" << o1 << "," << o2 << " front end";
      }
    }
  }
})

TORVEL_DISPATCHED_TEST(DotProd, Dot32f64fMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto x = WideRangeValues<float>(len, 5 * len, 60);
    const auto y = WideRangeValues<float>(len, 7 * len, 60);
    const double expected = ModelSixGrouping(x, y);
    for (size_t o1 : kReduceOffsets) {
      for (size_t o2 : kReduceOffsets) {
        Guarded<float> a(len, o1), b(len, o2);
        Fill(a, x);
        Fill(b, y);
        double got;
        P::ownsDotProd_32f64f_M7(a.data(), b.data(), len, &got);
        EXPECT_TRUE(SameSum(got, expected)) << len << " @" << o1 << "," << o2;
        ASSERT_EQ(vyxsDotProd_32f64f(a.data(), b.data(), len, &got), vyxStsNoErr);
        EXPECT_TRUE(SameSum(got, expected)) << len << " @" << o1 << "," << o2 << " front end";
      }
    }
  }
})

// ---- Internal float kernels
// ----------------------------------------------------------------------

TORVEL_PATH_TEST(DotProd, Dot32fMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto x = WideRangeValues<float>(len, 9 * len), y = WideRangeValues<float>(len, len);
    for (size_t o1 : kReduceOffsets) {
      for (size_t o2 : {0, 4, 8, 12, 2}) {
        Guarded<float> a(len, o1), b(len, o2);
        Fill(a, x);
        Fill(b, y);
        const float expected = ModelDot32f(x, AddressOf(a.data()), y, AddressOf(b.data()));
        float got;
        P::DotProd_32f(a.data(), b.data(), len, &got);
        EXPECT_TRUE(SameSum(got, expected)) << len << " @" << o1 << "," << o2;
      }
    }
  }
})

TORVEL_PATH_TEST(DotProd, Dot64f64fcMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto r = WideRangeValues<double>(len, len), c = WideRangeValues<double>(2 * len, 3);
    for (size_t o1 : {0, 4, 8}) {
      for (size_t o2 : kReduceOffsets) {
        Guarded<double> a(len, o1), b(2 * len, o2);
        Fill(a, r);
        Fill(b, c);
        const Pair expected = ModelDot64f64fc(r, c, AddressOf(b.data()));
        complex64f got;
        P::DotProd_64f64fc(a.data(), reinterpret_cast<const complex64f*>(b.data()), len, &got);
        EXPECT_TRUE(SameSum(got.re, expected.a)) << len << " @" << o1 << "," << o2;
        EXPECT_TRUE(SameSum(got.im, expected.b)) << len << " @" << o1 << "," << o2;
      }
    }
  }
})

// The complex kernels whose grouping is their own: on small integers every product and partial
// sum is exact, so any grouping gives the plain result, and a product paired with the wrong
// element, part or sign shows.
TORVEL_PATH_TEST(DotProd, ComplexFloatKernelsOnExactData, {
  for (int len : ReduceLengths()) {
    const auto r = SmallInts<float>(len, len, 30), z = SmallInts<float>(2 * len, len + 1, 30),
               w = SmallInts<float>(2 * len, len + 2, 30);
    double realRe = 0, realIm = 0, re = 0, im = 0;
    for (int k = 0; k < len; ++k) {
      realRe += r[k] * z[2 * k];
      realIm += r[k] * z[2 * k + 1];
      re += z[2 * k] * w[2 * k] - z[2 * k + 1] * w[2 * k + 1];
      im += z[2 * k] * w[2 * k + 1] + z[2 * k + 1] * w[2 * k];
    }
    const std::vector<double> rd(r.begin(), r.end()), zd(z.begin(), z.end()),
        wd(w.begin(), w.end());
    for (size_t o1 : kReduceOffsets) {
      for (size_t o2 : kReduceOffsets) {
        Guarded<float> fr(len, o1), fz(2 * len, o1), fw(2 * len, o2);
        Fill(fr, r);
        Fill(fz, z);
        Fill(fw, w);
        Guarded<double> dr(len, o1), dz(2 * len, o1), dw(2 * len, o2);
        Fill(dr, rd);
        Fill(dz, zd);
        Fill(dw, wd);
        const auto* cz = reinterpret_cast<const complex32f*>(fz.data());
        const auto* cw = reinterpret_cast<const complex32f*>(fw.data());
        const auto* dcz = reinterpret_cast<const complex64f*>(dz.data());
        const auto* dcw = reinterpret_cast<const complex64f*>(dw.data());
        SCOPED_TRACE(testing::Message() << len << " @" << o1 << "," << o2);
        complex32f f;
        complex64f d;
        P::DotProd_32fc(cz, cw, len, &f);
        EXPECT_EQ(f.re, re);
        EXPECT_EQ(f.im, im);
        P::ownsDotProd_32fc64fc_M7(cz, cw, len, &d);
        EXPECT_EQ(d.re, re);
        EXPECT_EQ(d.im, im);
        P::DotProd_64fc(dcz, dcw, len, &d);
        EXPECT_EQ(d.re, re);
        EXPECT_EQ(d.im, im);
        P::DotProd_32f32fc(fr.data(), reinterpret_cast<const complex32f*>(fz.data()), len, &f);
        EXPECT_EQ(f.re, realRe);
        EXPECT_EQ(f.im, realIm);
        P::ownsDotProd_32f32fc64fc_M7(fr.data(), cz, len, &d);
        EXPECT_EQ(d.re, realRe);
        EXPECT_EQ(d.im, realIm);
        P::DotProd_64f64fc(dr.data(), dcz, len, &d);
        EXPECT_EQ(d.re, realRe);
        EXPECT_EQ(d.im, realIm);
      }
    }
  }
})

// ---- Scaled integer kernels ------------------------------------------------------------------

constexpr unsigned kModes[] = {0x0000, 0x2000, 0x4000, 0x6000};  // nearest, down, up, zero

// Runs body with MXCSR at 0x1F80 | mode | 0x20 (a raised precision flag) and checks that the
// caller's MXCSR is exactly that afterwards.
template <typename Body>
void UnderEachMode(Body body) {
  const unsigned saved = _mm_getcsr();
  for (unsigned mode : kModes) {
    const unsigned caller = 0x1F80 | mode | 0x20;
    _mm_setcsr(caller);
    body(mode);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    if (mode != 0)
      EXPECT_EQ(after, caller) << "mode " << mode;
    else
      EXPECT_EQ(after & ~0x3Fu, caller & ~0x3Fu);  // in nearest nothing is switched
  }
}

TORVEL_PATH_TEST(DotProd, StepRoundsToNearestInEveryCallerMode, {
  const int32_t five = 5, seven = 7, one = 1;
  const double half = 0.5;
  UnderEachMode([&](unsigned mode) {
    int32_t out;
    P::ownsDotProd_32s_M7(&five, &one, 1, &out, &half);
    EXPECT_EQ(out, 2) << "mode " << mode;  // 2.5 to even
    P::ownsDotProd_32s_M7(&seven, &one, 1, &out, &half);
    EXPECT_EQ(out, 4) << "mode " << mode;  // 3.5 to even
  });
})

// Values whose products pass 2^53, so that the caller's mode would change the sums; the kernels
// give the round-to-nearest model whatever the mode, and saturate beyond the int32 range.
TORVEL_PATH_TEST(DotProd, ScaledInt32KernelsMatchModels, {
  std::mt19937 gen(77);
  const double scales[] = {std::ldexp(1.0, -40), std::ldexp(1.0, -52), 1e-9, 1.0};
  for (int len : ReduceLengths()) {
    std::vector<int32_t> x(len), y(len), c(2 * len), z(2 * len);
    for (auto& v : x) v = static_cast<int32_t>(gen());
    for (auto& v : y) v = static_cast<int32_t>(gen());
    for (auto& v : c) v = static_cast<int32_t>(gen());
    for (auto& v : z) v = static_cast<int32_t>(gen());
    std::vector<int16_t> h(len);
    for (auto& v : h) v = static_cast<int16_t>(gen());
    const double six = ModelSixGrouping(x, y), sixH = ModelSixGrouping(h, y);
    // Real times complex: per element the pair of products; A, B, A per three, the rest to B.
    Pair a{0, 0}, b{0, 0};
    for (int k = 0; k < len; ++k) {
      Pair& acc = (len - k <= len % 3) ? b : (k % 3 == 1 ? b : a);
      acc = {acc.a + double(x[k]) * c[2 * k], acc.b + double(x[k]) * c[2 * k + 1]};
    }
    const Pair realComplex{a.a + b.a, a.b + b.b};
    // Complex times complex by the two-sum scheme.
    Pair first{0, 0}, second{0, 0};
    for (int k = 0; k < len; ++k) {
      first = {first.a + double(z[2 * k]) * c[2 * k], first.b + double(z[2 * k]) * c[2 * k + 1]};
      second = {second.a + double(z[2 * k + 1]) * c[2 * k],
                second.b + double(z[2 * k + 1]) * c[2 * k + 1]};
    }
    const Pair complexComplex{first.a - second.b, second.a + first.b};
    for (double scale : scales) {
      // The expected results are worked out here, in the default mode.
      const int32_t sixR = ModelStepR(six, scale), sixHR = ModelStepR(sixH, scale);
      const complex32s realComplexR = {ModelStepR(realComplex.a, scale),
                                       ModelStepR(realComplex.b, scale)};
      const complex32s complexComplexR = {ModelStepR(complexComplex.a, scale),
                                          ModelStepR(complexComplex.b, scale)};
      UnderEachMode([&](unsigned mode) {
        int32_t out, outH;
        complex32s rc, cc;
        P::ownsDotProd_32s_M7(x.data(), y.data(), len, &out, &scale);
        P::ownsDotProd_16s32s32s_M7(h.data(), y.data(), len, &outH, &scale);
        P::ownsDotProd_32s32sc_M7(x.data(), reinterpret_cast<const complex32s*>(c.data()), len, &rc,
                                  &scale);
        P::ownsDotProd_32sc_M7(reinterpret_cast<const complex32s*>(z.data()),
                               reinterpret_cast<const complex32s*>(c.data()), len, &cc, &scale);
        const unsigned csr = _mm_getcsr();
        _mm_setcsr(0x1F80);  // report in the default mode
        SCOPED_TRACE(testing::Message() << len << " scale " << scale << " mode " << mode);
        EXPECT_EQ(out, sixR);
        EXPECT_EQ(outH, sixHR);
        EXPECT_EQ(rc.re, realComplexR.re);
        EXPECT_EQ(rc.im, realComplexR.im);
        EXPECT_EQ(cc.re, complexComplexR.re);
        EXPECT_EQ(cc.im, complexComplexR.im);
        _mm_setcsr(csr);
      });
    }
  }
})

// Out of the optimiser's sight, so that the two evaluations below are both made.
[[gnu::noipa]] double SixGroupingInt32(const std::vector<int32_t>& x,
                                       const std::vector<int32_t>& y) {
  return ModelSixGrouping(x, y);
}

// The data above is sensitive to the mode: summed under rounding upward, the six-product model
// gives other results, so a kernel that kept the caller's mode would fail there.
TEST(DotProd, ScaledKernelDataDependsOnTheMode) {
  std::mt19937 gen(77);
  int differing = 0;
  for (int len : {6, 12, 30, 70}) {
    std::vector<int32_t> x(len), y(len);
    for (auto& v : x) v = static_cast<int32_t>(gen());
    for (auto& v : y) v = static_cast<int32_t>(gen());
    const double nearest = SixGroupingInt32(x, y);
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    const double upward = SixGroupingInt32(x, y);
    std::fesetround(saved);
    differing += nearest != upward;
  }
  EXPECT_GT(differing, 0);
}

// ---- Exact 16-bit kernels
// --------------------------------------------------------------------------

// One path's exact 16-bit kernels.
struct Exact16Kernels {
  void (*dot)(const int16_t*, const int16_t*, int, int64_t*);
  void (*dotShort)(const int16_t*, const int16_t*, int, int64_t*);
  void (*realByComplex)(const int16_t*, const complex16s*, int, complex64s*);
  void (*complex)(const complex16s*, const complex16s*, int, complex64s*);
};

void CheckExact16(const Exact16Kernels& kernels, const std::vector<int16_t>& x,
                  const std::vector<int16_t>& y, size_t o1, size_t o2) {
  const int len = static_cast<int>(x.size() / 2);
  int64_t dot = 0, dotHalf = 0, realRe = 0, realIm = 0, re = 0, im = 0;
  for (int k = 0; k < 2 * len; ++k) dot += int64_t{x[k]} * y[k];
  for (int k = 0; k < len; ++k) {
    dotHalf += int64_t{x[k]} * y[k];
    realRe += int64_t{x[k]} * y[2 * k];
    realIm += int64_t{x[k]} * y[2 * k + 1];
    re += int64_t{x[2 * k]} * y[2 * k] - int64_t{x[2 * k + 1]} * y[2 * k + 1];
    im += int64_t{x[2 * k]} * y[2 * k + 1] + int64_t{x[2 * k + 1]} * y[2 * k];
  }
  Guarded<int16_t> a(2 * len, o1), b(2 * len, o2);
  Fill(a, x);
  Fill(b, y);
  const auto* ca = reinterpret_cast<const complex16s*>(a.data());
  const auto* cb = reinterpret_cast<const complex16s*>(b.data());
  SCOPED_TRACE(testing::Message() << len << " @" << o1 << "," << o2);
  int64_t out;
  complex64s c;
  kernels.dot(a.data(), b.data(), 2 * len, &out);
  EXPECT_EQ(out, dot);
  kernels.dotShort(a.data(), b.data(), len, &out);
  EXPECT_EQ(out, dotHalf);
  kernels.realByComplex(a.data(), cb, len, &c);
  EXPECT_EQ(c.re, realRe);
  EXPECT_EQ(c.im, realIm);
  kernels.complex(ca, cb, len, &c);
  EXPECT_EQ(c.re, re);
  EXPECT_EQ(c.im, im);
}

TORVEL_PATH_TEST(DotProd, Exact16sKernels, {
  const Exact16Kernels kernels = {P::DotProd_16s64s, P::ownsDotProd_16s64s_SrtLn_M7,
                                  P::DotProd_16s16sc64sc, P::DotProd_16sc64sc};
  std::mt19937 gen(3);
  for (int len : ReduceLengths()) {
    std::vector<int16_t> x(2 * len), y(2 * len);
    for (auto& v : x) v = static_cast<int16_t>(gen());
    for (auto& v : y) v = static_cast<int16_t>(gen());
    for (size_t o1 : {0, 2, 4, 8}) CheckExact16(kernels, x, y, o1, 12);
  }
  // -32768 * -32768 twice makes a pair sum of 2^31, one past the 32-bit lanes; the extremes of
  // both signs together.
  for (int16_t other : {int16_t(-32768), int16_t(32767)}) {
    for (int len : {1, 3, 4, 7, 8, 33, 1000}) {
      std::vector<int16_t> x(2 * len, -32768), y(2 * len, other);
      CheckExact16(kernels, x, y, 0, 0);
      for (int k = 0; k < 2 * len; k += 3) x[k] = 32767;
      CheckExact16(kernels, x, y, 2, 4);
    }
  }
})

}  // namespace
}  // namespace torvel::test
