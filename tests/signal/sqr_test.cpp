// Squares: the exported in-place square of doubles, the float and complex float kernels against
// their formulas, and the integer kernels against an exact model of the scale-factor convention
// (v * 2^-s, rounded to nearest with ties to even, saturated) over every input value.
#include <climits>
#include <random>
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/sqr.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The convention in 128-bit arithmetic; |v| <= 2^32 here.
int64_t Scaled(int64_t v, int s, int64_t lo, int64_t hi) {
  // Rounds v * 2^-s to nearest with ties to even, then saturates to [lo, hi]. For s > 0, q is the
  // floor quotient and twice is double the remainder, compared with unit. For v = 9, s = 1: q = 4,
  // twice = 2 = unit and q is even, so 4. For v = 25, s = 2: q = 6 and twice = 2 < 4, so 6.
  __int128 q;
  if (s > 0) {
    const int shift = s > 40 ? 40 : s;  // past 2^33 every shift rounds |v| < 2^33 alike, to 0
    const __int128 unit = __int128(1) << shift;
    // This is an arithmetic right shift, so negative v floors toward minus infinity and the
    // remainder stays in [0, unit).
    q = v >> shift;  // floor
    const __int128 twice = 2 * (__int128(v) - q * unit);
    if (twice > unit || (twice == unit && (q & 1))) q += 1;
  } else {
    // The cap is tested before -s is formed, so INT_MIN is never negated. Any nonzero v shifted 40
    // places already lies past every bound, so larger factors saturate the same way.
    q = __int128(v) << (s < -40 ? 40 : -s);
  }
  return int64_t(q < lo ? lo : q > hi ? hi : q);
}

// Factors -20 to 40 in order, then four extremes that the model treats exactly like a shift of 40
// in one direction or the other.
std::vector<int> ScaleFactors() {
  std::vector<int> s;
  for (int i = -20; i <= 40; ++i) s.push_back(i);
  s.insert(s.end(), {-1000, 1000, INT_MIN, INT_MAX});
  return s;
}

// The square is done in place. Overflow gives infinity, -0 gives +0 with all bits zero, and NaN
// stays NaN. A null pointer is reported ahead of the zero length, and the zero-length call leaves
// x untouched.
TORVEL_PATH_TEST(SignalSqr, ExportedSquareOfDoubles, {
  double x[] = {-3, 1e200, -0.0, NAN};
  EXPECT_EQ(P::vyxsSqr_64f_I(x, 4), vyxStsNoErr);
  EXPECT_EQ(x[0], 9);
  EXPECT_EQ(x[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(BitsOf(x[2]), 0u);
  EXPECT_TRUE(std::isnan(x[3]));
  EXPECT_EQ(P::vyxsSqr_64f_I(nullptr, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsSqr_64f_I(x, 0), vyxStsSizeErr);
  EXPECT_EQ(x[0], 9);
})

TORVEL_PATH_TEST(SignalSqr, FloatKernelsMatchTheFormula, {
  for (int n = 0; n <= 40; ++n)
    for (size_t os : {0, 4, 8, 12})
      for (size_t od : {0, 4, 8, 12}) {
        SCOPED_TRACE(::testing::Message() << "n " << n << " offsets " << os << "/" << od);
        Guarded<double> s64(n, os), d64(n, od);
        Guarded<float> s32(n, os), d32(n, od);
        ValueSource<double>(n + os).Fill(s64.data(), n);
        ValueSource<float>(n + od).Fill(s32.data(), n);
        std::vector<double> w64(n);
        std::vector<float> w32(n);
        // Expected squares are computed in the element's own type, so bit equality holds only if
        // the kernel does one rounded multiply per element.
        for (int i = 0; i < n; ++i) {
          const double x = ElementAt(s64.data(), i);
          const float y = ElementAt(s32.data(), i);
          w64[i] = x * x;
          w32[i] = y * y;
        }
        P::ownvyxsSqr_64f(s64.data(), d64.data(), n);
        P::ownvyxsSqr_32f(s32.data(), d32.data(), n);
        EXPECT_TRUE(SameBits(w64.data(), d64.data(), n));
        EXPECT_TRUE(SameBits(w32.data(), d32.data(), n));
        // Squares the 32-bit source in place. The call above left its values unchanged, so w32
        // still holds their squares.
        P::ownvyxsSqr_32f(s32.data(), s32.data(), n);
        EXPECT_TRUE(SameBits(w32.data(), s32.data(), n)) << "in place";
        EXPECT_TRUE(d64.GuardsIntact() && d32.GuardsIntact() && s32.GuardsIntact());
      }
})

// (a, b)^2 = (a*a - b*b, a*b + a*b).
template <typename C>
C Square(C x) {
  // Each product is rounded on its own before the subtraction and the doubling, so the kernels
  // must round the same way to match bit for bit.
  const auto aa = x.re * x.re, bb = x.im * x.im, ab = x.re * x.im;
  return C{aa - bb, ab + ab};
}

template <typename C, typename R, typename Kernel>
void CheckComplexSquares(Kernel kernel, std::initializer_list<size_t> offsets) {
  for (int n = 0; n <= 40; ++n)
    for (size_t os : offsets)
      for (size_t od : offsets) {
        SCOPED_TRACE(::testing::Message() << "n " << n << " offsets " << os << "/" << od);
        Guarded<C> src(n, os), dst(n, od);
        // The complex arrays are filled as 2n reals, covering real and imaginary parts alike.
        ValueSource<R>(n * 3 + os).Fill(reinterpret_cast<R*>(src.data()), 2 * n);
        std::vector<C> want(n);
        for (int k = 0; k < n; ++k) want[k] = Square(ElementAt(src.data(), k));
        kernel(src.data(), dst.data(), n);
        EXPECT_TRUE(SameBits(reinterpret_cast<const R*>(want.data()),
                             reinterpret_cast<const R*>(dst.data()), 2 * n));
        // want was computed before this in-place call overwrites src, so the same expected values
        // check it.
        kernel(src.data(), src.data(), n);
        EXPECT_TRUE(SameBits(reinterpret_cast<const R*>(want.data()),
                             reinterpret_cast<const R*>(src.data()), 2 * n));
        EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact());
      }
}

// In the last check, (1, 2)^2 = (1 - 4, 2 + 2) = (-3, 4) for each of five elements squared in
// place.
TORVEL_PATH_TEST(SignalSqr, ComplexFloatKernelsMatchTheFormula, {
  CheckComplexSquares<complex64f, double>(P::ownvyxsSqr_64fc, {0, 8, 4});
  CheckComplexSquares<complex32f, float>(P::ownvyxsSqr_32fc, {0, 4, 8, 12});
  complex32f c[5] = {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}};
  P::ownvyxsSqr_32fc(c, c, 5);
  for (const complex32f& e : c) EXPECT_TRUE(e.re == -3 && e.im == 4);
})

// ---- Integer squares -------------------------------------------------------------------------

TORVEL_PATH_TEST(SignalSqrInt, WorkedExamples, {
  auto sq16s = [](int16_t x, int s) {
    int16_t out;
    // Below, 9 at s 1 is 4.5 and rounds to 4, and 25 at s 2 is 6.25, giving 6. 40000, and 10000 *
    // 4, both saturate. 32767^2 = 1073676289 is just under 2^30, so it is below half at s 31 and
    // rounds to 1 at s 30.
    P::ownvyxsSqr_16s_ASM(&x, &out, 1, s);
    return int(out);
  };
  EXPECT_EQ(sq16s(3, 1), 4) << "4.5 to even";
  EXPECT_EQ(sq16s(5, 2), 6);
  EXPECT_EQ(sq16s(200, 0), 32767);
  EXPECT_EQ(sq16s(100, -2), 32767);
  EXPECT_EQ(sq16s(2, -3), 32);
  EXPECT_EQ(sq16s(32767, 31), 0);
  EXPECT_EQ(sq16s(32767, 30), 1);
  auto sq8u = [](uint8_t x, int s) {
    uint8_t out;
    // 181^2 = 32761 is under half of 2^16 and 182^2 = 33124 is over it, giving 0 and 1 at s 16. 36
    // at s 3 is 4.5, which rounds to 4. 256 saturates to 255.
    P::ownvyxsSqr_8u(&x, &out, 1, s);
    return int(out);
  };
  EXPECT_EQ(sq8u(181, 16), 0);
  EXPECT_EQ(sq8u(182, 16), 1);
  EXPECT_EQ(sq8u(6, 3), 4) << "4.5 to even";
  EXPECT_EQ(sq8u(15, 0), 225);
  EXPECT_EQ(sq8u(16, 0), 255);
  auto sq16sc = [](complex16s x, int s) {
    complex16s out;
    // (3, 4)^2 = (-7, 24). At s 1 that is (-3.5, 12), and the real part goes to -4 by ties to
    // even.
    P::ownvyxsSqr_16sc_ASM(&x, &out, 1, s);
    return std::pair<int, int>(out.re, out.im);
  };
  EXPECT_EQ(sq16sc({3, 4}, 0), std::make_pair(-7, 24));
  EXPECT_EQ(sq16sc({200, 0}, 0), std::make_pair(32767, 0));
  EXPECT_EQ(sq16sc({3, 4}, 1), std::make_pair(-4, 12)) << "-3.5 to even";
  // uint16 at scale factor 32: the squares above 2^31 are more than half of 2^32 and round
  // to 1 by the convention; from 33 on everything is 0.
  auto sq16u = [](uint16_t x, int s) {
    uint16_t out;
    // 46340^2 = 2147395600 is under 2^31 and 46341^2 = 2147488281 is over it. 65535^2 is under
    // 2^32, so it rounds to 0 at s 33. 256^2 = 65536, and 65535^2 at s 1, both saturate.
    P::ownvyxsSqr_16u(&x, &out, 1, s);
    return int(out);
  };
  EXPECT_EQ(sq16u(46340, 32), 0);
  EXPECT_EQ(sq16u(46341, 32), 1);
  EXPECT_EQ(sq16u(65535, 32), 1);
  EXPECT_EQ(sq16u(65535, 33), 0);
  EXPECT_EQ(sq16u(256, 0), 65535);
  EXPECT_EQ(sq16u(255, 0), 65025);
  EXPECT_EQ(sq16u(65535, 1), 65535);
})

// Every int16, uint16 and uint8 value at every scale factor that matters, plus the extremes.
TORVEL_PATH_TEST(LongSignalSqrInt, EveryValueAtEveryScaleFactor, {
  std::vector<int16_t> s16(65536);
  std::vector<uint16_t> u16(65536);
  std::vector<uint8_t> u8(256);
  for (int i = 0; i < 65536; ++i) s16[i] = int16_t(i - 32768), u16[i] = uint16_t(i);
  for (int i = 0; i < 256; ++i) u8[i] = uint8_t(i);
  std::vector<int16_t> d16(65536);
  std::vector<uint16_t> e16(65536);
  std::vector<uint8_t> d8(256);
  for (int s : ScaleFactors()) {
    // Each kernel sees its whole value range at each factor. The largest square, 65535^2, stays
    // under 2^32 as Scaled requires.
    P::ownvyxsSqr_16s_ASM(s16.data(), d16.data(), 65536, s);
    P::ownvyxsSqr_16u(u16.data(), e16.data(), 65536, s);
    P::ownvyxsSqr_8u(u8.data(), d8.data(), 256, s);
    for (int i = 0; i < 65536; ++i) {
      const int64_t x = s16[i], y = u16[i];
      ASSERT_EQ(d16[i], Scaled(x * x, s, -32768, 32767)) << "int16 " << x << " sf " << s;
      ASSERT_EQ(e16[i], Scaled(y * y, s, 0, 65535)) << "uint16 " << y << " sf " << s;
    }
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(d8[i], Scaled(int64_t(i) * i, s, 0, 255)) << "uint8 " << i << " sf " << s;
  }
})

TORVEL_PATH_TEST(LongSignalSqrInt, ComplexAtEveryScaleFactor, {
  const int16_t edges[] = {-32768, -32767, -32766, -16385, -16384, -16383, -182, -181, -3,
                           -2,     -1,     0,      1,      2,      3,      4,    5,    181,
                           182,    255,    256,    16383,  16384,  32766,  32767};
  std::vector<complex16s> src;
  for (int16_t a : edges)
    for (int16_t b : edges) src.push_back({a, b});
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i)
    src.push_back(
        {int16_t(rng() >> 16), int16_t(i < 10000 ? int(rng() % 601) - 300 : rng() >> 16)});
  const int n = int(src.size());
  std::vector<complex16s> dst(n);
  for (int s : ScaleFactors()) {
    // 625 pairs of edge values come first, then 20000 random pairs, the first 10000 of them with
    // imaginary parts in [-300, 300]. |a*a - b*b| reaches at most 2^30 and |2ab| at most 2^31,
    // within Scaled's range.
    P::ownvyxsSqr_16sc_ASM(src.data(), dst.data(), n, s);
    for (int i = 0; i < n; ++i) {
      const int64_t a = src[i].re, b = src[i].im;
      ASSERT_EQ(dst[i].re, Scaled(a * a - b * b, s, -32768, 32767)) << a << "," << b << " sf " << s;
      ASSERT_EQ(dst[i].im, Scaled(2 * a * b, s, -32768, 32767)) << a << "," << b << " sf " << s;
    }
  }
})

// Lengths 0 to 40 at byte offsets, in place and not: the last elements go through a local copy,
// and nothing outside the destination is written.
TORVEL_PATH_TEST(SignalSqrInt, EveryLengthAndOffset, {
  for (int n = 0; n <= 40; ++n)
    for (size_t off : {0, 1, 2, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << off);
      for (int s : {-3, 0, 3, 7}) {
        // Each source starts at byte offset off and each destination at a fixed offset of its own,
        // so source and destination alignments differ.
        Guarded<uint8_t> a8(n, off), b8(n, 5);
        Guarded<int16_t> a16(n, off), b16(n, 6);
        Guarded<uint16_t> c16(n, off), e16(n, 2);
        Guarded<complex16s> ac(n, off), bc(n, 4);
        // The seed depends only on length and offset, so a failing case repeats. Each draw r
        // supplies all four element types from overlapping bits.
        std::mt19937 rng(n * 100 + off);
        for (int i = 0; i < n; ++i) {
          const uint32_t r = rng();
          const uint8_t x8 = uint8_t(r);
          const int16_t x16 = int16_t(r >> 8);
          const uint16_t y16 = uint16_t(r >> 16);
          const complex16s xc = {int16_t(r), int16_t(r >> 16)};
          // memcpy stores each element without dereferencing a pointer that may be misaligned for
          // its type.
          std::memcpy(a8.data() + i, &x8, 1);
          std::memcpy(a16.data() + i, &x16, 2);
          std::memcpy(c16.data() + i, &y16, 2);
          std::memcpy(ac.data() + i, &xc, 4);
        }
        P::ownvyxsSqr_8u(a8.data(), b8.data(), n, s);
        P::ownvyxsSqr_16s_ASM(a16.data(), b16.data(), n, s);
        P::ownvyxsSqr_16u(c16.data(), e16.data(), n, s);
        P::ownvyxsSqr_16sc_ASM(ac.data(), bc.data(), n, s);
        for (int i = 0; i < n; ++i) {
          const int64_t x8 = ElementAt(a8.data(), i), x16 = ElementAt(a16.data(), i),
                        y16 = ElementAt(c16.data(), i);
          const complex16s xc = ElementAt(ac.data(), i), rc = ElementAt(bc.data(), i);
          ASSERT_EQ(ElementAt(b8.data(), i), Scaled(x8 * x8, s, 0, 255));
          ASSERT_EQ(ElementAt(b16.data(), i), Scaled(x16 * x16, s, -32768, 32767));
          ASSERT_EQ(ElementAt(e16.data(), i), Scaled(y16 * y16, s, 0, 65535));
          ASSERT_EQ(rc.re,
                    Scaled(int64_t(xc.re) * xc.re - int64_t(xc.im) * xc.im, s, -32768, 32767));
          ASSERT_EQ(rc.im, Scaled(2 * int64_t(xc.re) * xc.im, s, -32768, 32767));
        }
        // In place gives the same.
        std::vector<int16_t> want(b16.data(), b16.data() + n);
        // want was copied from the out-of-place result first, because this call overwrites a16,
        // the source of that result.
        P::ownvyxsSqr_16s_ASM(a16.data(), a16.data(), n, s);
        for (int i = 0; i < n; ++i) EXPECT_EQ(want[i], ElementAt(a16.data(), i));
        // a16 is checked as well, since the in-place call wrote it.
        EXPECT_TRUE(b8.GuardsIntact() && b16.GuardsIntact() && e16.GuardsIntact() &&
                    bc.GuardsIntact() && a16.GuardsIntact());
      }
    }
})

}  // namespace
}  // namespace torvel::test
