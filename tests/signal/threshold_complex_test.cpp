// Complex thresholds: value thresholds and magnitude clamps of 16sc, 32fc and 64fc vectors,
// checked against element models on every path.
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/threshold_complex.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Compares raw bytes, so +0 and -0 count as different, while any two NaNs count as equal whatever
// their sign or payload.
bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b));
}
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b));
}
bool Same(const complex16s& a, const complex16s& b) { return a.re == b.re && a.im == b.im; }
// Compares both parts bit for bit, so a result of -0 where +0 is expected fails.
bool Same(const complex32f& a, const complex32f& b) {
  return SameBits(a.re, b.re) && SameBits(a.im, b.im);
}
bool Same(const complex64f& a, const complex64f& b) {
  return SameBits(a.re, b.re) && SameBits(a.im, b.im);
}

// Precision 17 prints doubles distinctly, and unary + prints int16_t parts as numbers.
template <class C>
std::string Show(const C& z) {
  std::ostringstream os;
  os << std::setprecision(17) << "(" << +z.re << ", " << +z.im << ")";
  return os.str();
}

// ---- Models -------------------------------------------------------------------------------------

int64_t Magnitude(const complex16s& z) { return int64_t(z.re) * z.re + int64_t(z.im) * z.im; }
// Each square is rounded to float before the add, so this is the rounded squared magnitude, never
// its square root.
float Magnitude(const complex32f& z) {
  const float a = z.re * z.re, b = z.im * z.im;
  return a + b;
}
double Magnitude(const complex64f& z) {
  const double a = z.re * z.re, b = z.im * z.im;
  return a + b;
}

// Value thresholds: LTValue replaces m < L, GTValue replaces everything but m <= L.
template <class C, class Level>
C ValueModel(const C& z, Level level, const C& value, bool less) {
  // The level is squared in the magnitude's own type, so a negative level acts as its absolute
  // value; for 16sc, -32768 gives exactly 2^30 in int64.
  const auto m = Magnitude(z);
  const auto L = decltype(m)(level) * decltype(m)(level);
  // Written as !(m <= L) so a NaN magnitude, which fails every comparison, is replaced by GTValue
  // but kept by LTValue. Example with level 5: {3,3} has m = 18, so LT replaces it; {3,4} has m =
  // 25, so both keep it.
  const bool replace = less ? (m < L) : !(m <= L);
  return replace ? value : z;
}

// Above clamps magnitudes over the level down to it; below raises magnitudes under it up to it.
// Example above, {-32768,-32768} with level 100: m = 2^31, f = sqrt(10000 / 2^31) ≈ 0.0021579, and
// 32768 * f ≈ 70.7 truncates to 70, giving {-70,-70}.
complex16s Clamp16scModel(const complex16s& z, int16_t level, bool above) {
  const int64_t m = Magnitude(z), L = int64_t(level) * level;
  if (above ? !(m > L) : !(m < L)) return z;
  // A zero has no direction, so from below it becomes the level on the real axis, with the level's
  // sign kept.
  if (!above && m == 0) return {level, 0};
  const double f = std::sqrt(double(L) / double(m));
  // A small positive bias before truncation keeps products such as 30 * 0.1 = 3.0000000000000004
  // at 3. From below, the bias is a fixed bit pattern instead; with it, ClampExamples16sc expects
  // {1,1} at level 5 to become {4,4}.
  double bias = 1.25e-11;
  if (!above) {
    const uint64_t bits = 0x3FEFFFFFFFFA4190ull;
    std::memcpy(&bias, &bits, 8);
  }
  const auto component = [&](int16_t w) {
    // The cap keeps the int16_t cast in range, so the most negative result is -32767, not -32768.
    const double t = std::min(std::trunc(std::fabs(double(w)) * f + bias), 32767.0);
    return int16_t(w < 0 ? -t : t);
  };
  return {component(z.re), component(z.im)};
}

// Both parts are scaled by sqrt(L / m). Example: {3,4} with level 1 has m = 25 and f = 0.2, giving
// {0.6000000000000001, 0.8}. A zero raised from below keeps its imaginary part, so its -0
// survives.
complex64f Clamp64fcModel(const complex64f& z, double level, bool above) {
  const double m = Magnitude(z), L = level * level;
  if (above ? !(m > L) : !(m < L)) return z;
  if (!above && m == 0) return {level, z.im};
  const double f = std::sqrt(L / m);
  return {z.re * f, z.im * f};
}

// The 32fc clamp's one Newton step from the processor's reciprocal-square-root estimate.
float RsqrtEstimate(float q) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q))); }

// Relation 1 clamps from above; every other relation, including 2 and -1, raises from below here,
// unlike the 16sc model.
complex32f Clamp32fcModel(const complex32f& z, float level, int relation) {
  const float m = Magnitude(z), L = level * level;
  const bool above = relation == 1;
  // The below test is written as L <= m rather than !(m < L), so a NaN magnitude goes on into the
  // scaling instead of being returned unchanged.
  if (above ? !(m > L) : (L <= m)) return z;
  float re = z.re, q = m;
  if (!above && m == 0) {
    // For a zero, the estimate is taken of L, and the real part becomes level * f with f ≈ level /
    // |level|, which lands near |level|.
    re = z.re + level;
    q = L;
  }
  // The scale f = (level/2) * r * (3 - q*r*r) is one Newton step from the estimate r of 1/sqrt(q).
  // The products are rounded in float in this order so every path must give the same bits.
  // Example: q = 25 and r ≈ 0.2 give f ≈ 0.1 * 2 = 0.2.
  const float r = RsqrtEstimate(q);
  const float h = 0.5f * level;
  const float qr = q * r;
  const float qrr = qr * r;
  const float hr = h * r;
  const float f = hr * (3.0f - qrr);
  return {re * f, z.im * f};
}

// ---- Inputs -------------------------------------------------------------------------------------

std::vector<complex16s> Inputs16sc(std::mt19937& rng, int n, int16_t level) {
  // Fixed cases come first: zero, the 3-4-5 triangle at magnitude 25, extremes with squared
  // magnitude up to 2^31, and the level on each axis. Then the list is filled up to n and shuffled
  // so the fixed cases land at different positions.
  std::vector<complex16s> v = {{0, 0},      {3, 4},           {-3, 4},        {3, 3},
                               {1, 1},      {-32768, -32768}, {32767, 32767}, {-32768, 0},
                               {0, -32768}, {level, 0},       {0, level},     {-1, 0}};
  std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 3);
  // Components drawn within ±(2|level| + 3), clamped to int16 range, put magnitudes on both sides
  // of the level; pick sends one draw in four to the full int16 range instead.
  const int span = std::abs(int(level)) * 2 + 3;
  std::uniform_int_distribution<int> near(-span, span);
  while (int(v.size()) < n) {
    if (pick(rng) == 0)
      v.push_back({int16_t(any(rng)), int16_t(any(rng))});
    else
      v.push_back({int16_t(std::clamp(near(rng), -32768, 32767)),
                   int16_t(std::clamp(near(rng), -32768, 32767))});
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// Elements around the level's magnitude in every direction, zeros of both signs, tiny values
// whose squared magnitude underflows to 0, NaNs and infinities.
template <class C>
std::vector<C> InputsFloat(std::mt19937& rng, int n, double level, bool specials = true) {
  using T = decltype(C::re);
  // Squaring these underflows to 0 in their own type: 1e-60 is below the smallest float and 1e-400
  // below the smallest double.
  const T tiny = sizeof(T) == 4 ? T(1e-30) : T(1e-200);
  std::vector<C> v = {{0, 0}, {0, T(-0.0)}, {T(-0.0), 0}, {tiny, -tiny}, {T(level), 0}};
  if (specials) {
    v.push_back({T(NAN), 0});
    v.push_back({0, T(NAN)});
    v.push_back({T(INFINITY), 1});
  }
  // Radii run up to twice |level|, and one draw in five is pushed out by 1 so a level of 0 still
  // sees nonzero magnitudes. Another one in five gets an imaginary part of 0.
  std::uniform_real_distribution<double> radius(0, 2), angle(-M_PI, M_PI);
  std::uniform_int_distribution<int> pick(0, 4);
  while (int(v.size()) < n) {
    const double r = std::fabs(level) * radius(rng) + (pick(rng) == 0 ? 1 : 0);
    const double a = angle(rng);
    C z = {T(r * std::cos(a)), T(r * std::sin(a))};
    if (pick(rng) == 0) z.im = 0;
    v.push_back(z);
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// ---- Runner ------------------------------------------------------------------------------------

// Runs call(src, dst, len) over the inputs at several placements and lengths, in place too when
// inPlace is given, and compares every element with model.
template <class C, class Call, class Model>
void CheckAgainstModel(const std::vector<C>& in, Call call, Model model, size_t align) {
  // Sources start at 0, align and 3*align bytes, and each destination sits align bytes further
  // (mod 64). The full input and lengths 1 to 7 use its first len elements, so short tails are
  // covered too.
  for (const size_t srcOff : {size_t(0), align, 3 * align}) {
    for (const int len : {int(in.size()), 1, 2, 3, 5, 6, 7}) {
      Guarded<C> src(size_t(len), srcOff), dst(size_t(len), (srcOff + align) % 64);
      std::memcpy(src.data(), in.data(), size_t(len) * sizeof(C));
      call(src.data(), dst.data(), len);
      EXPECT_TRUE(dst.GuardsIntact());
      int wrong = 0;
      // Reporting stops after five mismatches per run, so a broken kernel does not flood the log.
      for (int i = 0; i < len && wrong < 5; ++i) {
        const C e = model(in[size_t(i)]);
        if (!Same(dst[i], e)) {
          ++wrong;
          ADD_FAILURE() << "len " << len << " offset " << srcOff << " element " << i << ": "
                        << Show(in[size_t(i)]) << " gave " << Show(dst[i]) << ", expected "
                        << Show(e);
        }
      }
    }
  }
}

// ---- Value thresholds -------------------------------------------------------------------------

TORVEL_PATH_TEST(ThresholdComplex, ValueExamples16sc, {
  const complex16s in[] = {{3, 4}, {3, 3}, {-32768, -32768}, {4, 4}, {0, 0}};
  const complex16s value = {9, 9};
  complex16s lt[5], gt[5];
  P::ownvyxsThreshLTValue_16sc(in, lt, 5, 5, &value);
  P::ownvyxsThreshGTValue_16sc(in, gt, 5, 5, &value);
  const complex16s eLt[] = {{3, 4}, {9, 9}, {-32768, -32768}, {4, 4}, {9, 9}};
  const complex16s eGt[] = {{3, 4}, {3, 3}, {9, 9}, {9, 9}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    // With level 5 (L = 25), LT replaces {3,3} (18) and {0,0} (0). GT replaces {-32768,-32768}
    // (2^31) and {4,4} (32). {3,4} sits exactly at 25, so both keep it.
    EXPECT_TRUE(Same(lt[i], eLt[i])) << i << " " << Show(lt[i]);
    EXPECT_TRUE(Same(gt[i], eGt[i])) << i << " " << Show(gt[i]);
  }
})

TORVEL_PATH_TEST(ThresholdComplex, ValueExamples64fc, {
  const complex64f in[] = {{0.6, 0.8}, {0.6, 0.9}, {NAN, 0}, {0.3, 0.4}};
  const complex64f value = {7, -7};
  const double level = 1;
  complex64f gt[4], lt[4];
  P::ownvyxsThreshGTValue_64fc(in, gt, 4, &level, &value);
  P::ownvyxsThreshLTValue_64fc(in, lt, 4, &level, &value);
  EXPECT_TRUE(Same(gt[0], in[0]));  // 0.36 + 0.64 rounds to exactly 1.0
  EXPECT_TRUE(Same(gt[1], value));
  EXPECT_TRUE(Same(gt[2], value));
  EXPECT_TRUE(Same(gt[3], in[3]));
  EXPECT_TRUE(Same(lt[0], in[0]));
  EXPECT_TRUE(Same(lt[1], in[1]));
  EXPECT_TRUE(Same(lt[2], in[2]));
  EXPECT_TRUE(Same(lt[3], value));
})

TORVEL_PATH_TEST(ThresholdComplex, ValueThresholdsMatchTheModel, {
  std::mt19937 rng(11);
  for (const int16_t level :
       {int16_t(0), int16_t(5), int16_t(-100), int16_t(32767), int16_t(-32768)}) {
    SCOPED_TRACE(testing::Message() << "16sc level " << level);
    const auto in = Inputs16sc(rng, 61, level);
    const complex16s value = {-7, 12345};
    for (const bool less : {true, false}) {
      // The LT and GT kernels share a signature, so one pointer picks either per pass.
      const auto fn = less ? P::ownvyxsThreshLTValue_16sc : P::ownvyxsThreshGTValue_16sc;
      CheckAgainstModel(
          in, [&](const complex16s* s, complex16s* d, int n) { fn(s, d, n, level, &value); },
          [&](const complex16s& z) { return ValueModel(z, level, value, less); }, 4);
    }
  }
  for (const float level : {0.0f, 1.0f, -3.5f, 1e-3f}) {
    SCOPED_TRACE(testing::Message() << "32fc level " << level);
    const auto in = InputsFloat<complex32f>(rng, 61, level);
    const complex32f value = {-0.0f, 2.5f};
    for (const bool less : {true, false}) {
      const auto fn = less ? P::ownvyxsThreshLTValue_32fc : P::ownvyxsThreshGTValue_32fc;
      CheckAgainstModel(
          in, [&](const complex32f* s, complex32f* d, int n) { fn(s, d, n, &level, &value); },
          [&](const complex32f& z) { return ValueModel(z, level, value, less); }, 8);
    }
  }
  for (const double level : {0.0, 1.0, -3.5, 1e-3}) {
    SCOPED_TRACE(testing::Message() << "64fc level " << level);
    const auto in = InputsFloat<complex64f>(rng, 61, level);
    const complex64f value = {1e300, -0.0};
    for (const bool less : {true, false}) {
      const auto fn = less ? P::ownvyxsThreshLTValue_64fc : P::ownvyxsThreshGTValue_64fc;
      // The in-place variants are fed a destination already holding a copy of the source.
      const auto fnI = less ? P::ownvyxsThreshLTValue_64fc_I : P::ownvyxsThreshGTValue_64fc_I;
      const auto model = [&](const complex64f& z) { return ValueModel(z, level, value, less); };
      CheckAgainstModel(
          in, [&](const complex64f* s, complex64f* d, int n) { fn(s, d, n, &level, &value); },
          model, 8);
      CheckAgainstModel(
          in,
          [&](const complex64f* s, complex64f* d, int n) {
            std::memcpy(d, s, size_t(n) * sizeof(complex64f));
            fnI(d, n, &level, &value);
          },
          model, 8);
    }
  }
})

// ---- Magnitude clamps ---------------------------------------------------------------------------

TORVEL_PATH_TEST(ThresholdComplex, ClampExamples16sc, {
  const complex16s above[] = {{30, 40}, {-30, 40}, {3, 4}, {1, 1}};
  complex16s out[4];
  P::ownvyxsThresh_16sc_ASM(5, above, out, 4, 1);
  EXPECT_TRUE(Same(out[0], {3, 4})) << Show(out[0]);
  EXPECT_TRUE(Same(out[1], {-3, 4})) << Show(out[1]);
  EXPECT_TRUE(Same(out[2], {3, 4}));
  EXPECT_TRUE(Same(out[3], {1, 1}));
  const complex16s below[] = {{0, 0}, {1, 1}, {30, 40}, {-1, 0}};
  P::ownvyxsThresh_16sc_ASM(5, below, out, 4, 0);
  EXPECT_TRUE(Same(out[0], {5, 0})) << Show(out[0]);
  EXPECT_TRUE(Same(out[1], {4, 4})) << Show(out[1]);  // 1 * sqrt(12.5) rounded up
  EXPECT_TRUE(Same(out[2], {30, 40}));
  EXPECT_TRUE(Same(out[3], {-5, 0})) << Show(out[3]);
  const complex16s extreme = {-32768, -32768};
  P::ownvyxsThresh_16sc_ASM(0, &extreme, out, 1, 0);
  EXPECT_TRUE(Same(out[0], extreme));
  // From above, 2^31 is the largest magnitude and is clamped like any other.
  P::ownvyxsThresh_16sc_ASM(100, &extreme, out, 1, 1);
  EXPECT_TRUE(Same(out[0], {-70, -70})) << Show(out[0]);
})

TORVEL_PATH_TEST(ThresholdComplex, ClampExamples64fc, {
  const double one = 1;
  const complex64f above[] = {{3, 4}, {0.3, 0.4}};
  complex64f out[3];
  P::ownvyxsThresh_64fc_ASM(&one, above, out, 2, 1);
  EXPECT_TRUE(Same(out[0], {0.6000000000000001, 0.8})) << Show(out[0]);
  EXPECT_TRUE(Same(out[1], above[1]));
  const complex64f below[] = {{0.3, 0.4}, {0, 0}, {0, -0.0}};
  P::ownvyxsThresh_64fc_ASM(&one, below, out, 3, 0);
  EXPECT_TRUE(Same(out[0], {0.6, 0.8})) << Show(out[0]);
  EXPECT_TRUE(Same(out[1], {1, 0}));
  EXPECT_TRUE(Same(out[2], {1, -0.0}));
  EXPECT_TRUE(std::signbit(out[2].im));
})

TORVEL_PATH_TEST(ThresholdComplex, ClampsMatchTheModel, {
  std::mt19937 rng(21);
  for (const int16_t level :
       {int16_t(0), int16_t(5), int16_t(-7), int16_t(300), int16_t(32767), int16_t(-32768)}) {
    // Here relation 0 raises from below and 1, 2 and -1 all clamp from above, matching
    // Clamp16scModel's relation != 0.
    const auto in = Inputs16sc(rng, 67, level);
    for (const int relation : {0, 1, 2, -1}) {
      SCOPED_TRACE(testing::Message() << "16sc level " << level << " relation " << relation);
      CheckAgainstModel(
          in,
          [&](const complex16s* s, complex16s* d, int n) {
            P::ownvyxsThresh_16sc_ASM(level, s, d, n, relation);
          },
          [&](const complex16s& z) { return Clamp16scModel(z, level, relation != 0); }, 4);
    }
  }
  // NaN elements are left out: what the clamp makes of them is not settled.
  for (const double level : {0.0, 1.0, -2.5, 1e-3, 1e5}) {
    // With specials off, neither the NaNs nor the infinity are included.
    const auto in = InputsFloat<complex64f>(rng, 67, level, false);
    for (const int relation : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "64fc level " << level << " relation " << relation);
      const auto model = [&](const complex64f& z) {
        return Clamp64fcModel(z, level, relation != 0);
      };
      CheckAgainstModel(
          in,
          [&](const complex64f* s, complex64f* d, int n) {
            P::ownvyxsThresh_64fc_ASM(&level, s, d, n, relation);
          },
          model, 8);
      // In place, on 16-byte-aligned and on 8-byte-aligned vectors.
      CheckAgainstModel(
          in,
          [&](const complex64f* s, complex64f* d, int n) {
            // Input and output are the same pointer; destinations start 8, 16 and 32 bytes in, so
            // both the 8-byte and 16-byte alignments occur.
            std::memcpy(d, s, size_t(n) * sizeof(complex64f));
            P::ownvyxsThresh_64fc_ASM(&level, d, d, n, relation);
          },
          model, 8);
    }
  }
})

// The 32fc clamp against the same Newton step on the processor's estimate, bit for bit (so every
// path gives the same bits), and against the exact clamp within the step's accuracy. Elements
// that are not replaced keep their bits even in a group where others are.
TORVEL_PATH_TEST(ThresholdComplex, Clamp32fcMatchesTheModel, {
  std::mt19937 rng(31);
  for (const float level : {1.0f, 0.0f, 2.5f, 3.0f, 1e-3f, 1e4f}) {
    const auto in = InputsFloat<complex32f>(rng, 67, level);
    // Only relation 1 clamps from above here; 0, 2 and -1 all raise from below.
    for (const int relation : {1, 0, 2, -1}) {
      SCOPED_TRACE(testing::Message() << "32fc level " << level << " relation " << relation);
      const auto model = [&](const complex32f& z) { return Clamp32fcModel(z, level, relation); };
      CheckAgainstModel(
          in,
          [&](const complex32f* s, complex32f* d, int n) {
            P::ownvyxsThresh_32fcA6(&level, s, d, n, relation);
          },
          model, 8);
      CheckAgainstModel(
          in,
          [&](const complex32f* s, complex32f* d, int n) {
            std::memcpy(d, s, size_t(n) * sizeof(complex32f));
            P::ownvyxsThresh_32fc_IA6(&level, d, n, relation);
          },
          model, 8);
      // Within the accuracy of one Newton step (a few 2^-23) of the exact clamp, for elements
      // whose squared magnitude is a normal float.
      std::vector<complex32f> out(in.size());
      P::ownvyxsThresh_32fcA6(&level, in.data(), out.data(), int(in.size()), relation);
      // The tolerance, eight units of 2^-23, is scaled by |level| below, since results have the
      // level's magnitude.
      const double tol = 8 * 0x1p-23;
      for (size_t i = 0; i < in.size(); ++i) {
        const complex32f z = in[i];
        const double m = double(z.re) * z.re + double(z.im) * z.im;
        const float mf = Magnitude(z);
        const float L = level * level;
        // Replacement is worked out the model's way, from the float squared magnitude, so elements
        // the kernel should keep are checked bit for bit.
        const bool replaced = relation == 1 ? mf > L : !(L <= mf);
        if (!replaced) {
          EXPECT_TRUE(Same(out[i], z)) << Show(z) << " gave " << Show(out[i]);
          continue;
        }
        // Elements are skipped when the double magnitude is not finite, the float one is NaN, zero
        // or subnormal, or L is below FLT_MIN.
        if (!std::isfinite(m) || !(mf >= FLT_MIN) || L < FLT_MIN) continue;
        // The exact factor comes from the squared magnitude in double precision.
        const double f = level / std::sqrt(m);
        EXPECT_NEAR(out[i].re, z.re * f, tol * std::fabs(level)) << Show(z);
        EXPECT_NEAR(out[i].im, z.im * f, tol * std::fabs(level)) << Show(z);
      }
    }
  }
})

TORVEL_PATH_TEST(ThresholdComplex, Clamp32fcExamples, {
  const float one = 1;
  const complex32f in[] = {{3, 4}, {0.5f, 0}, {0.1f, -0.2f}, {-6, 8}, {0, 0}};
  complex32f out[5];
  P::ownvyxsThresh_32fcA6(&one, in, out, 5, 1);
  EXPECT_NEAR(out[0].re, 0.6f, 4 * 0x1p-23);
  EXPECT_NEAR(out[0].im, 0.8f, 4 * 0x1p-23);
  EXPECT_NEAR(out[3].re, -0.6f, 4 * 0x1p-23);
  EXPECT_NEAR(out[3].im, 0.8f, 4 * 0x1p-23);
  // Group-mates of replaced elements keep their bits.
  EXPECT_TRUE(Same(out[1], in[1]));
  EXPECT_TRUE(Same(out[2], in[2]));
  EXPECT_TRUE(Same(out[4], in[4]));
  // From below: a zero becomes the level on the real axis (within the step's accuracy).
  P::ownvyxsThresh_32fcA6(&one, in, out, 5, 0);
  EXPECT_NEAR(out[4].re, 1.0f, 4 * 0x1p-23);
  EXPECT_EQ(out[4].im, 0.0f);
  EXPECT_NEAR(std::hypot(out[1].re, out[1].im), 1.0, 4 * 0x1p-23);
  EXPECT_NEAR(std::hypot(out[2].re, out[2].im), 1.0, 4 * 0x1p-23);
  EXPECT_TRUE(Same(out[0], in[0]));
  EXPECT_TRUE(Same(out[3], in[3]));
})

}  // namespace
}  // namespace torvel::test
