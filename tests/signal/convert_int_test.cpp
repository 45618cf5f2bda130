// Float-to-integer conversions: worked examples, saturation, NaN handling, the caller's MXCSR,
// and bitwise agreement with a value model on every path.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
#include "support/reduce_data.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/convert_int.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr unsigned kNearest = 0x0000, kDown = 0x2000, kUp = 0x4000, kTowardZero = 0x6000;
constexpr unsigned kRoundingField = 0x6000;
constexpr unsigned kDaz = 0x40, kInvalid = 0x1;
constexpr unsigned kMasked = 0x1F80;  // every exception masked, nearest, no flags
constexpr unsigned kControlBits = 0xFFC0;

// Runs call under MXCSR start and returns what the call left in MXCSR; the test itself runs
// under the default state again afterwards.
template <class F>
unsigned RunUnder(unsigned start, F&& call) {
  vyx_set_cw_ssx(int(start));
  call();
  const unsigned after = unsigned(ps_get_ssx());
  vyx_set_cw_ssx(int(kMasked));
  return after;
}

// The caller's control bits come back exactly, and the invalid-operation flag as it was.
void ExpectCallerStateKept(unsigned start, unsigned after) {
  EXPECT_EQ(after & kControlBits, start & kControlBits) << std::hex << start << " -> " << after;
  EXPECT_EQ(after & kInvalid, start & kInvalid) << std::hex << start << " -> " << after;
}

// The caller's MXCSR for the test's duration: whatever a test leaves, the next starts from it.
class KeepCallerMxcsr {
 public:
  KeepCallerMxcsr() : saved_(ps_get_ssx()) {}
  ~KeepCallerMxcsr() { vyx_set_cw_ssx(saved_); }
  KeepCallerMxcsr(const KeepCallerMxcsr&) = delete;
  KeepCallerMxcsr& operator=(const KeepCallerMxcsr&) = delete;

 private:
  int saved_;
};
// ConvertInt: examples and edge cases; ConvertIntModel: the model sweeps.

// ---- Value model ---------------------------------------------------------------------------
// Independent of the kernels: the factor as single-precision arithmetic makes it, the product
// rounded as the processor would, then rounding of the exact value and saturation.

enum class Kind { kTruncate, kNearestEven, kHalfAway };

struct DstSpec {
  int64_t lo, hi;
  int64_t finNan;     // what a NaN gives in the half-away kernels
  bool finNanSigned;  // 32s: the NaN's sign picks the bound
};
constexpr DstSpec k8s = {-128, 127, 127, false};
constexpr DstSpec k8u = {0, 255, 255, false};
constexpr DstSpec k16s = {-32768, 32767, 32767, false};
constexpr DstSpec k16u = {0, 65535, 0, false};
constexpr DstSpec k32s = {INT32_MIN, INT32_MAX, 0, true};
constexpr DstSpec k64f32s = {INT32_MIN, INT32_MAX, INT32_MAX, false};

// MXCSR in force while the factor is built and while the product is formed.
struct Regime {
  unsigned factorRounding;
  bool factorDaz;
  unsigned productRounding;
  bool productDaz;
};

double ModelFactor(int s, unsigned rounding, bool daz) {
  if (s <= -128) return rounding == kNearest || rounding == kUp ? INFINITY : FLT_MAX;
  if (s <= 127) return std::ldexp(1.0, -s);  // 2^-127 comes from a normal operand
  if (daz) return 0.0;                       // 2^-127 * 0.5 reads its operand as 0
  if (s <= 149) return std::ldexp(1.0, -s);
  return rounding == kUp ? 0x1p-149 : 0.0;  // 2^-150 rounds up to the smallest denormal
}

bool IsDenormal(double x, bool isFloat) {
  const double a = std::fabs(x);
  return a != 0 && a < (isFloat ? double(FLT_MIN) : DBL_MIN);
}

// v rounded to float by the given direction (v exact in double).
double RoundToFloat(double v, unsigned rounding) {
  float f = static_cast<float>(v);  // the model runs under round to nearest
  if (std::isnan(v) || double(f) == v || rounding == kNearest) return f;
  const bool tooBig = std::fabs(double(f)) > std::fabs(v);
  if (rounding == kTowardZero && tooBig) f = std::nextafter(f, 0.0f);
  if (rounding == kUp && double(f) < v) f = std::nextafter(f, INFINITY);
  if (rounding == kDown && double(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}

// x * f rounded to double by the given direction, through the exact remainder of the product.
double RoundedDoubleProduct(double x, double f, unsigned rounding) {
  double p = x * f;
  if (!std::isfinite(p) || rounding == kNearest) return p;
  const double e = std::fma(x, f, -p);
  if (e == 0) return p;
  if (rounding == kTowardZero && (p > 0) != (e > 0)) p = std::nextafter(p, 0.0);
  if (rounding == kUp && e > 0) p = std::nextafter(p, INFINITY);
  if (rounding == kDown && e < 0) p = std::nextafter(p, -INFINITY);
  return p;
}

double RoundModel(double y, Kind kind) {
  const double a = std::fabs(y);
  double r = std::floor(a);
  const double d = a - r;  // exact
  if (kind == Kind::kNearestEven && (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) == 1.0))) r += 1;
  if (kind == Kind::kHalfAway && d >= 0.5) r += 1;
  return std::copysign(r, y);
}

int64_t Model(double x, bool isFloat, int s, Kind kind, const Regime& rg, const DstSpec& d) {
  if (std::isnan(x)) {
    if (kind != Kind::kHalfAway) return 0;
    if (d.finNanSigned) return std::signbit(x) ? d.lo : d.hi;
    return d.finNan;
  }
  double y = x;
  if (s != 0) {
    double f = ModelFactor(s, rg.factorRounding, rg.factorDaz);
    double xs = x;
    if (rg.productDaz) {
      if (IsDenormal(xs, isFloat)) xs = std::copysign(0.0, xs);
      if (f != 0 && f < FLT_MIN) f = 0;
    }
    const double v = isFloat ? RoundToFloat(xs * f, rg.productRounding)
                             : RoundedDoubleProduct(xs, f, rg.productRounding);
    // 0 x Inf: the source's own value decides (zero stays zero, infinity saturates).
    y = std::isnan(v) ? x : v;
  }
  const double q = RoundModel(y, kind);
  return q < double(d.lo) ? d.lo : q > double(d.hi) ? d.hi : int64_t(q);
}

// ---- Inputs ----------------------------------------------------------------------------------

std::vector<float> Specials() {
  std::vector<float> v = {0.0f,
                          -0.0f,
                          INFINITY,
                          -INFINITY,
                          FloatFromBits(0x7FC00000),
                          FloatFromBits(0xFFC00000),
                          FloatFromBits(0x7F800001),  // signalling
                          FloatFromBits(0xFF812345),
                          FLT_MIN,
                          -FLT_MIN,
                          FloatFromBits(1),
                          -FloatFromBits(1),
                          0x1p-127f,
                          FLT_MAX,
                          -FLT_MAX,
                          0.49999997f,
                          0.5f,
                          -0.5f,
                          1.5f,
                          2.5f,
                          -2.5f,
                          8388609.0f,
                          2147483520.0f,
                          2147483648.0f,
                          -2147483648.0f,
                          -2147483904.0f,
                          4294967296.0f,
                          32766.5f,
                          32767.5f,
                          -32768.5f,
                          65535.5f,
                          255.5f,
                          127.5f,
                          -128.5f};
  return v;
}

// Values that land around the destination's range and on halves once scaled by 2^-s, random bit
// patterns and the specials, shuffled.
std::vector<double> MakeInputs(int s, const DstSpec& d, bool isFloat, std::mt19937& rng, int n) {
  std::vector<double> v;
  for (float f : Specials()) v.push_back(f);
  std::uniform_real_distribution<double> span(double(d.lo) - 3, double(d.hi) + 3);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<uint64_t> bits;
  const int shift = s < -100 ? -100 : s > 100 ? 100 : s;
  while (int(v.size()) < n) {
    const int kind = pick(rng);
    double t;
    if (kind <= 1) {
      t = std::ldexp(std::floor(span(rng)) + 0.5, shift);
    } else if (kind <= 3) {
      t = std::ldexp(span(rng), shift);
    } else if (kind == 4) {
      t = std::ldexp(std::uniform_real_distribution<double>(-4, 4)(rng), shift);
    } else {
      const uint64_t b = bits(rng);
      if (isFloat) {
        t = FloatFromBits(uint32_t(b));
      } else {
        std::memcpy(&t, &b, 8);
      }
    }
    v.push_back(isFloat ? double(float(t)) : t);
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

constexpr int kScales[] = {0,    1,    -1,   3,    -2,    7,         -15,      16,  -30,
                           31,   126,  127,  128,  140,   149,       150,      151, -126,
                           -127, -128, -129, 1000, -1000, INT32_MAX, INT32_MIN};
constexpr unsigned kStarts[] = {kMasked, kMasked | kTowardZero, kMasked | kUp,
                                kMasked | kUp | kDaz | kInvalid, kMasked | kDaz};

// The source starts srcOffset bytes (twice that for doubles) past a 64-byte boundary, the
// destination dstOffsetElems elements and dstSkewBytes bytes past one. The last layout aligns
// neither vector to its element, which the vectors do not have to be.
struct Layout {
  size_t srcOffset, dstOffsetElems;
  int len;
  size_t dstSkewBytes = 0;
};
constexpr Layout kLayouts[] = {{0, 0, 120}, {4, 1, 97}, {8, 3, 41}, {12, 2, 7}, {1, 0, 53, 1}};

// Runs fn(src, dst, len) with the sources laid out as given, checks the guards and the results
// against expected.
template <class Src, class Dst, class Call>
void CheckLayout(const std::vector<double>& in, const Layout& lay, unsigned start,
                 const std::vector<int64_t>& expected, Call call, bool keepsCallerState) {
  const int len = lay.len;
  Guarded<Src> src(size_t(len), lay.srcOffset * (sizeof(Src) / 4));
  Guarded<Dst> dst(size_t(len), lay.dstOffsetElems * sizeof(Dst) + lay.dstSkewBytes);
  Fill(src, std::vector<Src>(in.begin(), in.begin() + len));
  const unsigned after = RunUnder(start, [&] { call(src.data(), dst.data(), len); });
  if (keepsCallerState) ExpectCallerStateKept(start, after);
  EXPECT_TRUE(dst.GuardsIntact());
  int wrong = 0;
  for (int i = 0; i < len && wrong < 5; ++i) {
    const Dst got = ElementAt(dst.data(), size_t(i));
    if (int64_t(got) != expected[i]) {
      ++wrong;
      ADD_FAILURE() << "element " << i << " of " << len << ": source " << std::hexfloat << in[i]
                    << std::defaultfloat << " gave " << int64_t(got) << ", expected " << expected[i]
                    << " (MXCSR " << std::hex << start << ")";
    }
  }
}

template <class Src, class Dst>
void SweepModeKernel(void (*fn)(const Src*, Dst*, int, int, int), const DstSpec& d) {
  constexpr bool isFloat = sizeof(Src) == 4;
  std::mt19937 rng(1234);
  for (const int s : kScales) {
    const std::vector<double> in = MakeInputs(s, d, isFloat, rng, 120);
    for (const int mode : {0, 1, -3}) {
      for (const unsigned start : kStarts) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << s << " mode " << mode << " MXCSR " << std::hex << start);
        const unsigned rounding = start & kRoundingField;
        const bool daz = start & kDaz;
        const Regime rg = mode == 0 ? Regime{rounding, daz, rounding, daz}
                                    : Regime{rounding, daz, kNearest, daz && rounding == kNearest};
        const Kind kind = mode == 0 ? Kind::kTruncate : Kind::kNearestEven;
        std::vector<int64_t> expected;
        for (double x : in) expected.push_back(Model(x, isFloat, s, kind, rg, d));
        for (const Layout& lay : kLayouts)
          CheckLayout<Src, Dst>(
              in, lay, start, expected, [&](const Src* a, Dst* b, int n) { fn(a, b, n, mode, s); },
              true);
      }
    }
  }
}

// The half-away kernels other than 32s run under the toward-zero rounding their caller sets.
template <class Src, class Dst>
void SweepFinKernel(void (*fn)(const Src*, Dst*, int, int), const DstSpec& d,
                    bool setsOwnRounding) {
  constexpr bool isFloat = sizeof(Src) == 4;
  std::mt19937 rng(99);
  for (const int s : kScales) {
    const std::vector<double> in = MakeInputs(s, d, isFloat, rng, 120);
    for (unsigned start : kStarts) {
      if (!setsOwnRounding) start = (start & ~kRoundingField) | kTowardZero;
      SCOPED_TRACE(testing::Message() << "scale " << s << " MXCSR " << std::hex << start);
      const unsigned rounding = start & kRoundingField;
      const bool daz = start & kDaz;
      const Regime rg = {rounding, daz, kTowardZero, daz && rounding == kTowardZero};
      std::vector<int64_t> expected;
      for (double x : in) expected.push_back(Model(x, isFloat, s, Kind::kHalfAway, rg, d));
      for (const Layout& lay : kLayouts)
        CheckLayout<Src, Dst>(
            in, lay, start, expected, [&](const Src* a, Dst* b, int n) { fn(a, b, n, s); }, true);
    }
  }
}

TORVEL_PATH_TEST(ConvertIntModel, ModeKernelsMatchTheModel, {
  const KeepCallerMxcsr keep;
  SweepModeKernel(P::ownvyxsCnvrt_32f8s_Sfs, k8s);
  SweepModeKernel(P::ownvyxsCnvrt_32f8u_Sfs, k8u);
  SweepModeKernel(P::ownvyxsCnvrt_32f16s_Sfs, k16s);
  SweepModeKernel(P::ownvyxsCnvrt_32f16u_Sfs, k16u);
  SweepModeKernel(P::ownvyxsCnvrt_32f32s_Sfs, k32s);
  SweepModeKernel(P::ownvyxsCnvrt_64f32s_Sfs, k64f32s);
})

TORVEL_PATH_TEST(ConvertIntModel, HalfAwayKernelsMatchTheModel, {
  const KeepCallerMxcsr keep;
  SweepFinKernel(P::ownvyxsCnvrtFin_32f8s_Sfs, k8s, false);
  SweepFinKernel(P::ownvyxsCnvrtFin_32f8u_Sfs, k8u, false);
  SweepFinKernel(P::ownvyxsCnvrtFin_32f16s_Sfs, k16s, false);
  SweepFinKernel(P::ownvyxsCnvrtFin_32f16u_Sfs, k16u, false);
  SweepFinKernel(P::ownvyxsCnvrtFin_32f32s_Sfs, k32s, true);
  SweepFinKernel(P::ownvyxsCnvrtFin_64f32s_Sfs, k64f32s, false);
})

// The front ends pick the kernel by round mode and restore the caller's rounding field.
template <class Dst>
void SweepFrontEnd(StatusCode (*fn)(const float*, Dst*, int, int, int), const DstSpec& d) {
  std::mt19937 rng(7);
  for (const int s : {0, 1, -3, 140, -128}) {
    const std::vector<double> in = MakeInputs(s, d, true, rng, 120);
    for (const int roundMode : {0, 1, 2, 7, -1}) {
      for (const unsigned start : kStarts) {
        SCOPED_TRACE(testing::Message() << "scale " << s << " round mode " << roundMode << " MXCSR "
                                        << std::hex << start);
        const unsigned rounding = start & kRoundingField;
        const bool daz = start & kDaz;
        Regime rg = {kTowardZero, daz, kTowardZero, daz};
        Kind kind = Kind::kHalfAway;
        if (roundMode == 0) {
          rg = {rounding, daz, rounding, daz};
          kind = Kind::kTruncate;
        } else if (roundMode == 1) {
          rg = {rounding, daz, kNearest, daz && rounding == kNearest};
          kind = Kind::kNearestEven;
        }
        std::vector<int64_t> expected;
        for (double x : in) expected.push_back(Model(x, true, s, kind, rg, d));
        for (const Layout& lay : kLayouts) {
          StatusCode status = -1;
          CheckLayout<float, Dst>(
              in, lay, start, expected,
              [&](const float* a, Dst* b, int n) { status = fn(a, b, n, roundMode, s); }, true);
          EXPECT_EQ(status, vyxStsNoErr);
        }
      }
    }
  }
}

TORVEL_PATH_TEST(ConvertIntModel, FrontEndsMatchTheModel, {
  const KeepCallerMxcsr keep;
  SweepFrontEnd(P::vyxsConvert_32f8u_Sfs, k8u);
  SweepFrontEnd(P::vyxsConvert_32f16s_Sfs, k16s);
  SweepFrontEnd(P::vyxsConvert_32f16u_Sfs, k16u);
})

// ---- Worked examples ---------------------------------------------------------------------------

constexpr unsigned kExampleStarts[] = {kMasked, kMasked | kTowardZero, kMasked | kUp};

// Converts in through fn under each starting rounding field and checks the results and that the
// caller's state came back.
template <class Dst, class Fn>
void ExpectConverts(Fn fn, const std::vector<float>& in, const std::vector<int64_t>& expected) {
  for (const unsigned start : kExampleStarts) {
    SCOPED_TRACE(testing::Message() << "MXCSR " << std::hex << start);
    std::vector<Dst> out(in.size(), Dst(0x5A));
    StatusCode status = -1;
    const unsigned after =
        RunUnder(start, [&] { status = fn(in.data(), out.data(), int(in.size())); });
    EXPECT_EQ(status, vyxStsNoErr);
    ExpectCallerStateKept(start, after);
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(int64_t(out[i]), expected[i]) << "source " << in[i];
  }
}

TORVEL_PATH_TEST(ConvertInt, ExamplesRoundModes, {
  const KeepCallerMxcsr keep;
  const auto to16s = [&](int roundMode, int s) {
    return [=](const float* a, int16_t* b, int n) {
      return P::vyxsConvert_32f16s_Sfs(a, b, n, roundMode, s);
    };
  };
  const std::vector<float> halves = {2.5f, 3.5f, -2.5f};
  ExpectConverts<int16_t>(to16s(1, 0), halves, {2, 4, -2});
  ExpectConverts<int16_t>(to16s(0, 0), halves, {2, 3, -2});
  for (const int roundMode : {2, 7, -1, INT32_MIN})
    ExpectConverts<int16_t>(to16s(roundMode, 0), halves, {3, 4, -3});
  ExpectConverts<int16_t>(to16s(2, 0), {0.49999997f, -0.5f, 32766.5f, 32767.5f, 8388609.0f},
                          {0, -1, 32767, 32767, 32767});
  ExpectConverts<int16_t>(to16s(1, 1), {5.0f}, {2});
  ExpectConverts<int16_t>(to16s(2, 1), {5.0f}, {3});
  for (const int roundMode : {0, 1, 2}) ExpectConverts<int16_t>(to16s(roundMode, -2), {3.3f}, {13});
})

TORVEL_PATH_TEST(ConvertInt, ExamplesHalfAwayKeepsLargeOddValues, {
  const KeepCallerMxcsr keep;
  ExpectConverts<int32_t>(
      [](const float* a, int32_t* b, int n) {
        P::ownvyxsCnvrtFin_32f32s_Sfs(a, b, n, 0);
        return vyxStsNoErr;
      },
      {8388609.0f, 0.49999997f, -0.49999997f, 2.5f, -2.5f, 16777215.0f},
      {8388609, 0, 0, 3, -3, 16777215});
})

TORVEL_PATH_TEST(ConvertInt, ExamplesSaturationAndNan, {
  const KeepCallerMxcsr keep;
  const float nan = FloatFromBits(0x7FC00000);
  const std::vector<float> in = {1e10f, INFINITY, -1e10f, -INFINITY, -5.0f, -0.0f, nan};
  for (const int roundMode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "round mode " << roundMode);
    const bool away = roundMode == 2;
    ExpectConverts<int16_t>([&](const float* a, int16_t* b,
                                int n) { return P::vyxsConvert_32f16s_Sfs(a, b, n, roundMode, 0); },
                            in, {32767, 32767, -32768, -32768, -5, 0, away ? 32767 : 0});
    ExpectConverts<uint16_t>(
        [&](const float* a, uint16_t* b, int n) {
          return P::vyxsConvert_32f16u_Sfs(a, b, n, roundMode, 0);
        },
        in, {65535, 65535, 0, 0, 0, 0, 0});
    ExpectConverts<uint8_t>([&](const float* a, uint8_t* b,
                                int n) { return P::vyxsConvert_32f8u_Sfs(a, b, n, roundMode, 0); },
                            in, {255, 255, 0, 0, 0, 0, away ? 255 : 0});
  }
  // The kernels without front ends: 8s, 32s and double to 32s.
  const auto mode8s = [&](int mode) {
    return [=](const float* a, int8_t* b, int n) {
      P::ownvyxsCnvrt_32f8s_Sfs(a, b, n, mode, 0);
      return vyxStsNoErr;
    };
  };
  for (const int mode : {0, 1})
    ExpectConverts<int8_t>(mode8s(mode), in, {127, 127, -128, -128, -5, 0, 0});
  const auto mode32s = [&](int mode) {
    return [=](const float* a, int32_t* b, int n) {
      P::ownvyxsCnvrt_32f32s_Sfs(a, b, n, mode, 0);
      return vyxStsNoErr;
    };
  };
  const std::vector<float> wide = {
      2147483520.0f, 2147483648.0f, -2147483648.0f,           -2147483904.0f, INFINITY,
      -INFINITY,     nan,           FloatFromBits(0xFFC00000)};
  for (const int mode : {0, 1})
    ExpectConverts<int32_t>(
        mode32s(mode), wide,
        {2147483520, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0});
  ExpectConverts<int32_t>(
      [&](const float* a, int32_t* b, int n) {
        P::ownvyxsCnvrtFin_32f32s_Sfs(a, b, n, 0);
        return vyxStsNoErr;
      },
      wide,
      {2147483520, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
})

// The half-away kernels that expect toward-zero rounding from their caller, and the double
// kernels.
TORVEL_PATH_TEST(ConvertInt, ExamplesHalfAwayKernelsUnderTowardZero, {
  const KeepCallerMxcsr keep;
  const float nan = FloatFromBits(0x7FC00000);
  const std::vector<float> in = {2.5f, -2.5f, 0.49999997f, 127.5f, -128.5f, 300.0f, nan};
  const std::vector<double> ind = {2.5,          -2.5,         0.49999999999999994,
                                   2147483646.5, 2147483647.5, -2147483648.5,
                                   1e300,        std::nan("")};
  const unsigned start = kMasked | kTowardZero;
  const auto run = [&](auto fn, auto* out, const auto& src) {
    const unsigned after = RunUnder(start, [&] { fn(src.data(), out, int(src.size()), 0); });
    ExpectCallerStateKept(start, after);
  };
  int8_t o8s[7];
  uint8_t o8u[7];
  uint16_t o16u[7];
  int32_t o32[8];
  run(P::ownvyxsCnvrtFin_32f8s_Sfs, o8s, in);
  run(P::ownvyxsCnvrtFin_32f8u_Sfs, o8u, in);
  run(P::ownvyxsCnvrtFin_32f16u_Sfs, o16u, in);
  run(P::ownvyxsCnvrtFin_64f32s_Sfs, o32, ind);
  const int64_t e8s[] = {3, -3, 0, 127, -128, 127, 127};
  const int64_t e8u[] = {3, 0, 0, 128, 0, 255, 255};
  const int64_t e16u[] = {3, 0, 0, 128, 0, 300, 0};
  const int64_t e32[] = {3, -3, 0, 2147483647, 2147483647, INT32_MIN, INT32_MAX, INT32_MAX};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(o8s[i], e8s[i]) << i;
    EXPECT_EQ(o8u[i], e8u[i]) << i;
    EXPECT_EQ(o16u[i], e16u[i]) << i;
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o32[i], e32[i]) << i;
  // Mode kernel of the double source: NaN gives 0, ties to even, the clamp at 2147483647.
  for (const int mode : {0, 1}) {
    int32_t o[8];
    const unsigned after =
        RunUnder(kMasked | kUp, [&] { P::ownvyxsCnvrt_64f32s_Sfs(ind.data(), o, 8, mode, 0); });
    ExpectCallerStateKept(kMasked | kUp, after);
    const int64_t e[] = {2, -2, 0, 2147483646, INT32_MAX, INT32_MIN, INT32_MAX, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(o[i], e[i]) << "mode " << mode << " element " << i;
  }
})

TORVEL_PATH_TEST(ConvertInt, ErrorsWriteNothing, {
  const KeepCallerMxcsr keep;
  const float src[4] = {1, 2, 3, 4};
  Guarded<int16_t> dst(4);
  std::memset(dst.data(), 0x5A, 8);
  for (const int len : {0, -1, INT32_MIN}) {
    EXPECT_EQ(P::vyxsConvert_32f16s_Sfs(src, dst.data(), len, 1, 0), vyxStsSizeErr);
    EXPECT_EQ(P::vyxsConvert_32f16u_Sfs(src, reinterpret_cast<uint16_t*>(dst.data()), len, 2, 0),
              vyxStsSizeErr);
    EXPECT_EQ(P::vyxsConvert_32f8u_Sfs(src, reinterpret_cast<uint8_t*>(dst.data()), len, 0, 0),
              vyxStsSizeErr);
  }
  EXPECT_EQ(P::vyxsConvert_32f16s_Sfs(src, nullptr, 0, 1, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsConvert_32f16s_Sfs(nullptr, dst.data(), 4, 1, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsConvert_32f16u_Sfs(src, nullptr, -5, 2, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsConvert_32f8u_Sfs(nullptr, nullptr, 4, 0, 0), vyxStsNullPtrErr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uint16_t(dst[i]), 0x5A5A);
  EXPECT_TRUE(dst.GuardsIntact());
})

// A NaN anywhere changes only its own element (the clean-up pass tests sources one by one).
TORVEL_PATH_TEST(ConvertInt, NanChangesOnlyItsOwnElement, {
  const KeepCallerMxcsr keep;
  constexpr int kLen = 23;
  for (int pos = 0; pos < kLen; ++pos) {
    std::vector<float> in(kLen, 1.5f);
    in[pos] = FloatFromBits(pos % 2 ? 0xFFC00001 : 0x7F800001);
    std::vector<double> ind(in.begin(), in.end());
    int8_t o8[kLen];
    int16_t o16[kLen];
    int32_t o32[kLen], o64[kLen];
    for (const int mode : {0, 1}) {
      const unsigned after = RunUnder(kMasked | kUp, [&] {
        P::ownvyxsCnvrt_32f8s_Sfs(in.data(), o8, kLen, mode, 0);
        P::ownvyxsCnvrt_32f16s_Sfs(in.data(), o16, kLen, mode, 0);
        P::ownvyxsCnvrt_32f32s_Sfs(in.data(), o32, kLen, mode, 0);
        P::ownvyxsCnvrt_64f32s_Sfs(ind.data(), o64, kLen, mode, 0);
      });
      ExpectCallerStateKept(kMasked | kUp, after);
      const int one = mode ? 2 : 1;
      for (int i = 0; i < kLen; ++i) {
        const int e = i == pos ? 0 : one;
        EXPECT_EQ(o8[i], e) << pos << " " << i;
        EXPECT_EQ(o16[i], e) << pos << " " << i;
        EXPECT_EQ(o32[i], e) << pos << " " << i;
        EXPECT_EQ(o64[i], e) << pos << " " << i;
      }
    }
  }
})

// Double NaNs whose payload lies in the low word only, beside the infinities they border.
TORVEL_PATH_TEST(ConvertInt, DoubleNanWithLowPayload, {
  const KeepCallerMxcsr keep;
  const uint64_t bits[] = {0x7FF0000000000001ull, 0xFFF0000000000001ull, 0x7FF0000000000000ull,
                           0xFFF0000000000000ull, 0x7FF0000100000000ull, 0x3FF8000000000000ull};
  double in[6];
  std::memcpy(in, bits, sizeof in);
  for (const int mode : {0, 1}) {
    int32_t out[6];
    RunUnder(kMasked, [&] { P::ownvyxsCnvrt_64f32s_Sfs(in, out, 6, mode, 0); });
    const int32_t e[] = {0, 0, INT32_MAX, INT32_MIN, 0, mode ? 2 : 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], e[i]) << "mode " << mode << " element " << i;
  }
})

// ---- Scale factors ----------------------------------------------------------------------------

TORVEL_PATH_TEST(ConvertInt, ScaleFactorBeyondTheFloatRange, {
  const KeepCallerMxcsr keep;
  const std::vector<float> in = {0.0f,  -0.0f,    1.0f,     -1.0f, FloatFromBits(1),
                                 1e30f, INFINITY, -INFINITY};
  const auto to16s = [&](int roundMode, int s) {
    return [=](const float* a, int16_t* b, int n) {
      return P::vyxsConvert_32f16s_Sfs(a, b, n, roundMode, s);
    };
  };
  // 2^150 and beyond: every finite source gives 0; infinities still saturate.
  for (const int s : {150, 1000, INT32_MAX})
    for (const int roundMode : {0, 1, 2})
      ExpectConverts<int16_t>(to16s(roundMode, s), in, {0, 0, 0, 0, 0, 0, 32767, -32768});
  // -128 and below from nearest: every non-zero finite source saturates by its sign, and a
  // zero stays 0 (the factor is infinite, but 0 x Inf is not taken for the bound).
  for (const int s : {-128, -1000, INT32_MIN}) {
    for (const int roundMode : {0, 1}) {
      std::vector<int16_t> out(in.size());
      const unsigned after = RunUnder(
          kMasked, [&] { P::vyxsConvert_32f16s_Sfs(in.data(), out.data(), 8, roundMode, s); });
      ExpectCallerStateKept(kMasked, after);
      const int16_t e[] = {0, 0, 32767, -32768, 32767, 32767, 32767, -32768};
      for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], e[i]) << "scale " << s << " element " << i;
    }
  }
})

// Zeros and infinities under an infinite or zero factor follow the value, on every kernel.
TORVEL_PATH_TEST(ConvertInt, ZeroTimesInfiniteFactorFollowsTheValue, {
  const KeepCallerMxcsr keep;
  const std::vector<float> in = {0.0f, -0.0f, INFINITY, -INFINITY};
  const std::vector<double> ind(in.begin(), in.end());
  for (const int s : {-128, 150}) {
    for (const int mode : {0, 1}) {
      int8_t o8s[4];
      uint8_t o8u[4];
      uint16_t o16u[4];
      int32_t o32[4], o64[4];
      RunUnder(kMasked, [&] {
        P::ownvyxsCnvrt_32f8s_Sfs(in.data(), o8s, 4, mode, s);
        P::ownvyxsCnvrt_32f8u_Sfs(in.data(), o8u, 4, mode, s);
        P::ownvyxsCnvrt_32f16u_Sfs(in.data(), o16u, 4, mode, s);
        P::ownvyxsCnvrt_32f32s_Sfs(in.data(), o32, 4, mode, s);
        P::ownvyxsCnvrt_64f32s_Sfs(ind.data(), o64, 4, mode, s);
      });
      const int64_t e8s[] = {0, 0, 127, -128}, e8u[] = {0, 0, 255, 0}, e16u[] = {0, 0, 65535, 0};
      const int64_t e32[] = {0, 0, INT32_MAX, INT32_MIN};
      for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "scale " << s << " mode " << mode << " element " << i);
        EXPECT_EQ(o8s[i], e8s[i]);
        EXPECT_EQ(o8u[i], e8u[i]);
        EXPECT_EQ(o16u[i], e16u[i]);
        EXPECT_EQ(o32[i], e32[i]);
        EXPECT_EQ(o64[i], e32[i]);
      }
    }
    int32_t fin[4];
    RunUnder(kMasked, [&] { P::ownvyxsCnvrtFin_32f32s_Sfs(in.data(), fin, 4, s); });
    EXPECT_EQ(fin[0], 0);
    EXPECT_EQ(fin[1], 0);
    EXPECT_EQ(fin[2], INT32_MAX);
    EXPECT_EQ(fin[3], INT32_MIN);
  }
})

// The factor is built under the caller's rounding: toward zero (or down) makes 2^128 the largest
// float instead of infinity.
TORVEL_PATH_TEST(ConvertInt, FactorFollowsTheCallersRounding, {
  const KeepCallerMxcsr keep;
  const float x = 0x1p-100f;  // x * FLT_MAX = 2^28 - 2^4
  for (const unsigned rounding : {kNearest, kDown, kUp, kTowardZero}) {
    int32_t out = 0;
    RunUnder(kMasked | rounding, [&] { P::ownvyxsCnvrt_32f32s_Sfs(&x, &out, 1, 0, -128); });
    const bool finite = rounding == kDown || rounding == kTowardZero;
    EXPECT_EQ(out, finite ? 268435440 : INT32_MAX) << std::hex << rounding;
  }
  // The half-away kernels other than 32s build it under the toward-zero rounding set for them.
  int32_t out = 0;
  const double xd = 0x1p-100;
  RunUnder(kMasked | kTowardZero, [&] { P::ownvyxsCnvrtFin_64f32s_Sfs(&xd, &out, 1, -128); });
  EXPECT_EQ(out, 268435440);
  // Denormal factors are exact: 2^127 * 2^-127.
  const float big = 0x1.8p127f;
  for (const int mode : {0, 1}) {
    RunUnder(kMasked, [&] { P::ownvyxsCnvrt_32f32s_Sfs(&big, &out, 1, mode, 127); });
    EXPECT_EQ(out, mode ? 2 : 1);
  }
})

// ---- The caller's MXCSR -----------------------------------------------------------------------

// Denormals-are-zero and every other control bit come back exactly, also when the conversion
// raised the invalid-operation flag and the saved word had to be reloaded.
TORVEL_PATH_TEST(ConvertInt, DenormalsAreZeroIsRestored, {
  const KeepCallerMxcsr keep;
  const std::vector<float> in = {1.5f, FloatFromBits(0x7FC00000), 1e20f, -2.5f, 0x1p-140f};
  for (const unsigned rounding : {kNearest, kDown, kUp, kTowardZero}) {
    for (const unsigned extra : {kDaz, kDaz | 0x8000u, kDaz | kInvalid}) {
      const unsigned start = kMasked | rounding | extra;
      SCOPED_TRACE(testing::Message() << "MXCSR " << std::hex << start);
      int16_t o16[5];
      int32_t o32[5];
      for (const int roundMode : {0, 1, 2}) {
        ExpectCallerStateKept(start, RunUnder(start, [&] {
                                P::vyxsConvert_32f16s_Sfs(in.data(), o16, 5, roundMode, 0);
                              }));
        ExpectCallerStateKept(start, RunUnder(start, [&] {
                                P::vyxsConvert_32f16s_Sfs(in.data(), o16, 5, roundMode, -3);
                              }));
      }
      ExpectCallerStateKept(
          start, RunUnder(start, [&] { P::ownvyxsCnvrtFin_32f32s_Sfs(in.data(), o32, 5, 2); }));
      const unsigned tz = (start & ~kRoundingField) | kTowardZero;
      ExpectCallerStateKept(
          tz, RunUnder(tz, [&] { P::ownvyxsCnvrtFin_32f16s_Sfs(in.data(), o16, 5, 0); }));
    }
  }
})

// For a non-zero mode, a caller that does not round to nearest has denormals-are-zero switched
// off for the conversion; one that does keeps it.
TORVEL_PATH_TEST(ConvertInt, NearestModeSwitchesDenormalsAreZeroOffWithTheRounding, {
  const KeepCallerMxcsr keep;
  const float big = 0x1p127f;  // times the factor 2^-127, a denormal
  int32_t out = -1;
  RunUnder(kMasked | kDaz, [&] { P::ownvyxsCnvrt_32f32s_Sfs(&big, &out, 1, 1, 127); });
  EXPECT_EQ(out, 0);
  RunUnder(kMasked | kDaz | kUp, [&] { P::ownvyxsCnvrt_32f32s_Sfs(&big, &out, 1, 1, 127); });
  EXPECT_EQ(out, 1);
  RunUnder(kMasked | kDaz | kUp, [&] { P::ownvyxsCnvrt_32f32s_Sfs(&big, &out, 1, 0, 127); });
  EXPECT_EQ(out, 0);
})

// ---- 64-bit integers to 32-bit ----------------------------------------------------------------

int64_t Model64s32s(int64_t v, int s) {
  const __int128 a = v < 0 ? -__int128(v) : __int128(v);
  const __int128 q = (a + (__int128(1) << (s - 1))) >> s;  // |v| / 2^s, ties away from zero
  const __int128 r = v < 0 ? -q : q;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int64_t(r);
}

TORVEL_PATH_TEST(ConvertInt, Int64ExamplesAndSaturation, {
  const KeepCallerMxcsr keep;
  const int64_t in[] = {3, -3, 5, -5, 4294967295LL, -4294967297LL, 0, -1};
  int32_t out[8];
  P::ownsConvert_64s32s_SfPosFin_M7(in, out, 8, 1);
  const int32_t e[] = {2, -2, 3, -3, INT32_MAX, INT32_MIN, 0, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], e[i]) << i;
  // The extremes of int64 with the largest and smallest scale factors.
  const int64_t ext[] = {INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1};
  for (const int s : {1, 31, 32}) {
    P::ownsConvert_64s32s_SfPosFin_M7(ext, out, 4, s);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], i % 2 ? INT32_MIN : INT32_MAX) << s;
  }
})

TORVEL_PATH_TEST(ConvertIntModel, Int64MatchesTheModel, {
  const KeepCallerMxcsr keep;
  std::mt19937_64 rng(5);
  for (int s = 1; s <= 32; ++s) {
    // Values around the range edges and the rounding ties, in every pattern within a group.
    std::vector<int64_t> in;
    const __int128 edge = __int128(1) << (31 + s);
    const int64_t half = int64_t(1) << (s - 1);
    const auto clamp64 = [](__int128 v) {
      return int64_t(v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : v);
    };
    for (__int128 base : {__int128(0), edge, -edge, edge - half, -edge - half, edge - 2 * half})
      for (int d = -3; d <= 3; ++d) in.push_back(clamp64(base + d));
    for (int k = 0; k < 40; ++k) {
      const uint64_t r = rng();
      in.push_back(int64_t(r) >> (r % 64));
      in.push_back(int64_t(r % 5) * half * 2 + half * int64_t(r % 3) - half);
    }
    std::shuffle(in.begin(), in.end(), rng);
    for (const int len : {int(in.size()), 1, 2, 3, 5, 7}) {
      Guarded<int32_t> out(size_t(len), 4);
      P::ownsConvert_64s32s_SfPosFin_M7(in.data(), out.data(), len, s);
      EXPECT_TRUE(out.GuardsIntact());
      for (int i = 0; i < len; ++i)
        ASSERT_EQ(out[i], Model64s32s(in[i], s)) << "scale " << s << " source " << in[i];
    }
  }
})

}  // namespace
}  // namespace torvel::test
