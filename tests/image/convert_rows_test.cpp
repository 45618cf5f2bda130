// Conversion row kernels against value models: the widenings and the integer narrowings
// exhaustively over their 8-bit and 16-bit sources, 32-bit integers at and around every bound,
// floats under each rounding field with NaN, infinities and halves; one- and four-channel, with
// the fourth destination element kept, at many source and destination addresses, the
// destination's surroundings untouched, and MXCSR left as it was apart from the flags.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/convert_rows.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr unsigned kNearest = 0x0000, kDown = 0x2000, kUp = 0x4000, kTowardZero = 0x6000;
constexpr unsigned kFields[] = {kNearest, kDown, kUp, kTowardZero};
constexpr unsigned kInvalidFlag = 0x1;

// ---- Value models ------------------------------------------------------------------------------

// x (finite) rounded to an integer as the MXCSR rounding field says.
double RoundByField(double x, unsigned field) {
  switch (field) {
    case kDown:
      return std::floor(x);
    case kUp:
      return std::ceil(x);
    case kTowardZero:
      return std::trunc(x);
    default: {
      double r = std::floor(x);
      const double d = x - r;
      if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
      return r;
    }
  }
}

// A float limited to T's range (NaN to the upper bound), then rounded by the rounding field of
// mxcsr; with denormals-are-zero (0x40) a denormal source reads as zero.
template <class T>
int64_t FloatModel(float x, unsigned mxcsr) {
  const double lo = double(std::numeric_limits<T>::min()),
               hi = double(std::numeric_limits<T>::max());
  if (std::isnan(x)) return int64_t(hi);
  if ((mxcsr & 0x40) && std::fpclassify(x) == FP_SUBNORMAL) x = 0;
  const double v = double(x) > hi ? hi : double(x) < lo ? lo : double(x);
  return int64_t(RoundByField(v, mxcsr & 0x6000));
}

template <class T>
int64_t Saturated(int64_t v) {
  const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return v < lo ? lo : v > hi ? hi : v;
}

template <class T>
T LoadAt(const uint8_t* p) {
  T x;
  std::memcpy(&x, p, sizeof(T));
  return x;
}

// ---- Running a row ---------------------------------------------------------------------------

// A kernel under test with its types erased: (source, destination, count).
using RowFn = std::function<void(const uint8_t*, uint8_t*, size_t)>;

template <class Src, class Dst>
RowFn Erase(void (*fn)(const Src*, Dst*, size_t)) {
  return [fn](const uint8_t* s, uint8_t* d, size_t n) {
    fn(reinterpret_cast<const Src*>(s), reinterpret_cast<Dst*>(d), n);
  };
}
template <class Src, class Dst>
RowFn Erase(void (*fn)(const Src*, Dst*, size_t, int), int nonTemporal) {
  return [fn, nonTemporal](const uint8_t* s, uint8_t* d, size_t n) {
    fn(reinterpret_cast<const Src*>(s), reinterpret_cast<Dst*>(d), n, nonTemporal);
  };
}

// Runs fn over the source elements placed srcOffset bytes past a 64-byte boundary into a
// destination dstOffset bytes past one among canaries. Every converted element must equal the
// model's value, and every other destination byte (the fourth element of each pixel in AC4,
// everything around the row) its canary.
template <class Src, class Dst, class Model>
::testing::AssertionResult RunRow(const RowFn& fn, const std::vector<Src>& in, bool ac4,
                                  size_t srcOffset, size_t dstOffset, Model model) {
  const size_t n = in.size();
  Arena src(n * sizeof(Src) + 128);
  std::memcpy(src.At(64 + srcOffset), in.data(), n * sizeof(Src));
  Arena dst(n * sizeof(Dst) + 160);
  std::vector<uint8_t> expected = dst.Snapshot();
  for (size_t i = 0; i < n; ++i) {
    if (ac4 && i % 4 == 3) continue;
    const Dst v = Dst(model(in[i]));
    std::memcpy(&expected[64 + dstOffset + i * sizeof(Dst)], &v, sizeof(Dst));
  }
  fn(src.At(64 + srcOffset), dst.At(64 + dstOffset), n);
  const std::vector<uint8_t> got = dst.Snapshot();
  for (size_t b = 0; b < got.size(); ++b) {
    if (got[b] == expected[b]) continue;
    const int64_t at = int64_t(b) - int64_t(64 + dstOffset);
    auto failure = ::testing::AssertionFailure()
                   << "count " << n << ", src+" << srcOffset << " dst+" << dstOffset << ": ";
    if (at < 0 || at >= int64_t(n * sizeof(Dst)))
      return failure << "byte " << at << " outside the row changed";
    const size_t i = size_t(at) / sizeof(Dst);
    return failure << "element " << i << " from source " << std::hexfloat << double(in[i])
                   << std::defaultfloat << " (" << int64_t(in[i]) << ") is "
                   << int64_t(LoadAt<Dst>(&got[64 + dstOffset + i * sizeof(Dst)])) << ", expected "
                   << int64_t(Dst(model(in[i]))) << (ac4 && i % 4 == 3 ? " (fourth channel)" : "");
  }
  return ::testing::AssertionSuccess();
}

// Source and destination offsets from a 64-byte boundary: aligned, each 4-byte step (for an 8-bit
// destination 4 modulo 8 starts with the four-element step), and off every element boundary.
struct Offsets {
  size_t src, dst;
};
constexpr Offsets kOffsets[] = {{0, 0}, {0, 4}, {4, 0}, {8, 8}, {12, 12}, {0, 2},
                                {4, 6}, {8, 1}, {1, 0}, {2, 4}, {0, 12},  {12, 3}};

// Runs every count from 1 to `upTo` (multiples of 4 for AC4) taken from the front of in, and
// in whole (whole pixels for AC4), at every offset pair: run(elements, srcOffset, dstOffset) gives
// the comparison.
template <class Src, class Run>
void SweepCounts(const std::string& name, const std::vector<Src>& in, bool ac4, size_t upTo,
                 Run run) {
  for (const Offsets& o : kOffsets) {
    for (size_t n = ac4 ? 4 : 1; n <= upTo && n < in.size(); n += ac4 ? 4 : 1) {
      const std::vector<Src> part(in.begin(), in.begin() + ptrdiff_t(n));
      ASSERT_TRUE(run(part, o.src, o.dst)) << name;
    }
    const size_t whole = ac4 ? in.size() / 4 * 4 : in.size();
    ASSERT_TRUE(run(std::vector<Src>(in.begin(), in.begin() + ptrdiff_t(whole)), o.src, o.dst))
        << name;
  }
}

template <class Src, class Dst, class Model>
void SweepRow(const std::string& name, const RowFn& fn, const std::vector<Src>& in, bool ac4,
              size_t upTo, Model model) {
  SweepCounts(name, in, ac4, upTo, [&](const std::vector<Src>& part, size_t s, size_t d) {
    return RunRow<Src, Dst>(fn, part, ac4, s, d, model);
  });
}

// ---- Inputs ----------------------------------------------------------------------------------

// Every value of an 8-bit or 16-bit type in order, repeated `rotations` times with the start
// moved by one each time, so that in a four-channel run each value lands in channels 0 to 2.
template <class T>
std::vector<T> EveryValue(int rotations) {
  std::vector<T> v;
  const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  for (int r = 0; r < rotations; ++r)
    for (int64_t x = lo; x <= hi; ++x) v.push_back(T(lo + (x - lo + r) % (hi - lo + 1)));
  return v;
}

std::vector<int32_t> Int32Inputs() {
  std::vector<int32_t> v = {0,          1,         -1,        126,           127,          128,
                            129,        -127,      -128,      -129,          -130,         254,
                            255,        256,       257,       300,           -300,         32767,
                            32768,      -32768,    -32769,    65535,         65536,        1 << 24,
                            -(1 << 24), INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  std::mt19937 rng(41);
  for (int i = 0; i < 300; ++i) {
    const uint32_t r = rng();
    v.push_back(i % 3 == 0 ? int32_t(r) : int32_t(r % 1200) - 600);
  }
  return v;
}

// Specials, values on and around the bounds of every destination and on halves, and random
// values of every magnitude.
std::vector<float> FloatInputs() {
  std::vector<float> v = {0.0f,
                          -0.0f,
                          INFINITY,
                          -INFINITY,
                          FloatFromBits(0x7FC00000),
                          FloatFromBits(0xFFC00000),
                          FloatFromBits(0x7F800001),
                          FloatFromBits(0xFF812345),
                          FLT_MIN,
                          -FLT_MIN,
                          FloatFromBits(1),
                          -FloatFromBits(1),
                          FLT_MAX,
                          -FLT_MAX,
                          0.49999997f,
                          0.5f,
                          -0.5f,
                          0.9f,
                          -0.9f,
                          1.5f,
                          1.9f,
                          2.5f,
                          -2.5f,
                          3.5f,
                          8388609.0f,
                          2147483648.0f,
                          -2147483904.0f,
                          1e10f,
                          -1e10f};
  for (const float bound : {127.0f, -128.0f, 255.0f, 32767.0f, -32768.0f, 65535.0f}) {
    for (const float d : {-1.5f, -1.0f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f})
      v.push_back(bound + d);
    v.push_back(std::nextafter(bound, INFINITY));
    v.push_back(std::nextafter(bound, -INFINITY));
  }
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> span(-70000.0f, 70000.0f), small(-300.0f, 300.0f);
  for (int i = 0; i < 400; ++i) {
    switch (i % 4) {
      case 0:
        v.push_back(span(rng));
        break;
      case 1:
        v.push_back(small(rng));
        break;
      case 2:
        v.push_back(std::floor(small(rng)) + 0.5f);
        break;
      default:
        v.push_back(FloatFromBits(uint32_t(rng())));
    }
  }
  return v;
}

// ---- Widening --------------------------------------------------------------------------------

// One-channel widenings with ordinary and non-temporal stores, and the four-channel ones, over
// every source value: the destination holds exactly the source value.
template <class Src, class Dst>
void CheckWidening(const std::string& name, void (*c1)(const Src*, Dst*, size_t, int),
                   void (*ac4)(const Src*, Dst*, size_t)) {
  const auto model = [](Src x) { return int64_t(x); };
  const std::vector<Src> all = EveryValue<Src>(1);
  for (int nt = 0; nt < 2; ++nt)
    SweepRow<Src, Dst>(name + " C1 nonTemporal " + std::to_string(nt), Erase(c1, nt), all, false,
                       40, model);
  if (ac4 != nullptr)
    SweepRow<Src, Dst>(name + " AC4", Erase(ac4), EveryValue<Src>(3), true, 40, model);
}

TORVEL_PATH_TEST(ConvertRows, WideningIsExactForEveryValue, {
  CheckWidening("8s32s", P::owniConvert_8s32s_M7, P::owniConvert_8s32s_AC4_M7);
  CheckWidening("8s32f", P::owniConvert_8s32f_M7, P::owniConvert_8s32f_AC4_M7);
  CheckWidening("8u32f", P::owniConvert_8u32f_M7, P::owniConvert_8u32f_AC4_M7);
  CheckWidening("16s32f", P::owniConvert_16s32f_M7, P::owniConvert_16s32f_AC4_M7);
  CheckWidening("16u32f", P::owniConvert_16u32f_M7, P::owniConvert_16u32f_AC4_M7);
  CheckWidening<uint8_t, int16_t>("8u16s", P::owniConvert_8u16s_M7, nullptr);
  // The SSE4.1 path has no four-channel 8u to 32s kernel.
  if constexpr (kLevel < 3) {
    CheckWidening("8u32s", P::owniConvert_8u32s_M7, P::owniConvert_8u32s_AC4_M7);
  } else {
    CheckWidening<uint8_t, int32_t>("8u32s", P::owniConvert_8u32s_M7, nullptr);
  }
})

// ---- Integer narrowing -----------------------------------------------------------------------

TORVEL_PATH_TEST(ConvertRows, IntegerNarrowingSaturates, {
  const std::vector<int32_t> in = Int32Inputs();
  SweepRow<int32_t, int8_t>("32s8s", Erase(P::owniConvert_32s8s_M7), in, false, 40,
                            Saturated<int8_t>);
  SweepRow<int32_t, int8_t>("32s8s AC4", Erase(P::owniConvert_32s8s_AC4_M7), in, true, 40,
                            Saturated<int8_t>);
  SweepRow<int32_t, uint8_t>("32s8u", Erase(P::owniConvert_32s8u_M7), in, false, 40,
                             Saturated<uint8_t>);
  SweepRow<int32_t, uint8_t>("32s8u AC4", Erase(P::owniConvert_32s8u_AC4_M7), in, true, 40,
                             Saturated<uint8_t>);
  SweepRow<int16_t, uint8_t>("16s8u", Erase(P::owniConvert_16s8u_M7), EveryValue<int16_t>(1), false,
                             70, Saturated<uint8_t>);
})

// ---- Float narrowing -------------------------------------------------------------------------

// A float kernel pair (one- and four-channel) with a runner that compares a row of either with
// the model of its destination type under a rounding field.
struct FloatKernels {
  std::string name;
  RowFn c1, ac4;
  std::function<::testing::AssertionResult(const RowFn& fn, const std::vector<float>& in, bool ac4,
                                           size_t srcOffset, size_t dstOffset, unsigned field)>
      run;
};

template <class Dst>
FloatKernels MakeFloatKernels(const std::string& name, void (*c1)(const float*, Dst*, size_t),
                              void (*ac4)(const float*, Dst*, size_t)) {
  return {name, Erase(c1), Erase(ac4),
          [](const RowFn& fn, const std::vector<float>& in, bool isAc4, size_t srcOffset,
             size_t dstOffset, unsigned field) {
            return RunRow<float, Dst>(fn, in, isAc4, srcOffset, dstOffset,
                                      [field](float x) { return FloatModel<Dst>(x, field); });
          }};
}

#define TORVEL_FLOAT_KERNELS(P)                                                             \
  std::vector<FloatKernels> {                                                               \
    MakeFloatKernels("32f8u", P::owniConvert_32f8u_M7, P::owniConvert_32f8u_AC4_M7),        \
        MakeFloatKernels("32f8s", P::owniConvert_32f8s_M7, P::owniConvert_32f8s_AC4_M7),    \
        MakeFloatKernels("32f16s", P::owniConvert_32f16s_M7, P::owniConvert_32f16s_AC4_M7), \
        MakeFloatKernels("32f16u", P::owniConvert_32f16u_M7, P::owniConvert_32f16u_AC4_M7), \
  }

void SweepFloat(const FloatKernels& k, const std::vector<float>& in, unsigned field) {
  for (const bool ac4 : {false, true})
    SweepCounts(k.name + (ac4 ? " AC4" : ""), in, ac4, 40,
                [&](const std::vector<float>& part, size_t s, size_t d) {
                  return k.run(ac4 ? k.ac4 : k.c1, part, ac4, s, d, field);
                });
}

// Under each rounding field (nearest even, down, up, toward zero), with denormals-are-zero and
// flush-to-zero set in one run: the values follow the field, and the kernels leave every control
// bit of MXCSR as it was.
TORVEL_PATH_TEST(ConvertRows, FloatNarrowingFollowsTheRoundingField, {
  const std::vector<float> in = FloatInputs();
  const auto kernels = TORVEL_FLOAT_KERNELS(P);
  for (const unsigned field : kFields)
    for (const unsigned extra : {0u, 0x8040u}) {
      SCOPED_TRACE(testing::Message() << "MXCSR " << std::hex << (kMxcsrDefault | field | extra));
      const uint32_t start = kMxcsrDefault | field | extra;
      uint32_t after;
      {
        const ScopedMxcsr scoped(start);
        for (const FloatKernels& k : kernels) SweepFloat(k, in, field | extra);
        after = _mm_getcsr();
      }
      EXPECT_EQ(after & 0xFFC0u, start & 0xFFC0u);
    }
})

// The examples: integer saturation and the 16u conversion under both fields the image
// conversions set.
TORVEL_PATH_TEST(ConvertRows, Examples, {
  struct Int32Case {
    int32_t in;
    int64_t to8s, to8u;
  };
  const Int32Case ints[] = {{300, 127, 255}, {-300, -128, 0}, {INT32_MIN, -128, 0},
                            {-1, -1, 0},     {256, 127, 255}, {INT32_MAX, 127, 255}};
  for (const Int32Case& c : ints) {
    int8_t s8[4] = {};
    uint8_t u8[4] = {};
    const int32_t src[4] = {c.in, c.in, c.in, c.in};
    P::owniConvert_32s8s_M7(src, s8, 1);
    P::owniConvert_32s8u_M7(src, u8, 1);
    EXPECT_EQ(s8[0], c.to8s) << c.in;
    EXPECT_EQ(u8[0], c.to8u) << c.in;
  }
  const int16_t words[2] = {-1, 256};
  uint8_t bytes[2];
  P::owniConvert_16s8u_M7(words, bytes, 2);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 255);

  const float nan = FloatFromBits(0x7FC00000);
  const std::vector<float> nearestIn = {0.5f, 1.5f, 2.5f, 65535.0f, 70000.0f, -1.0f, nan};
  const uint16_t nearestOut[] = {0, 2, 2, 65535, 65535, 0, 65535};
  const std::vector<float> zeroIn = {0.9f, 1.9f, -0.9f};
  const uint16_t zeroOut[] = {0, 1, 0};
  std::vector<uint16_t> out(nearestIn.size());
  {
    const ScopedMxcsr scoped(kMxcsrDefault | kNearest);
    P::owniConvert_32f16u_M7(nearestIn.data(), out.data(), nearestIn.size());
  }
  for (size_t i = 0; i < nearestIn.size(); ++i) EXPECT_EQ(out[i], nearestOut[i]) << nearestIn[i];
  {
    const ScopedMxcsr scoped(kMxcsrDefault | kTowardZero);
    P::owniConvert_32f16u_M7(zeroIn.data(), out.data(), zeroIn.size());
  }
  for (size_t i = 0; i < zeroIn.size(); ++i) EXPECT_EQ(out[i], zeroOut[i]) << zeroIn[i];
})

// A NaN (quiet or signalling) in the fourth channel of every pixel, with the other channels in
// range, raises no invalid-operation flag: the block paths zero the fourth float before any
// arithmetic and the single pixels never read it. Wide and split block paths, single pixels.
TORVEL_PATH_TEST(ConvertRows, FourthChannelNanRaisesNoFlag, {
  for (const FloatKernels& k : TORVEL_FLOAT_KERNELS(P))
    for (const size_t pixels : {1, 3, 4, 5, 9})
      for (const size_t srcOffset : {0, 8, 4})
        for (const size_t dstOffset : {0, 4, 2}) {
          std::vector<float> in;
          for (size_t p = 0; p < pixels; ++p)
            for (const float c :
                 {3.0f, 100.0f, 7.0f, FloatFromBits(p % 2 ? 0x7F800001 : 0xFFC00000)})
              in.push_back(c);
          uint32_t after;
          {
            const ScopedMxcsr scoped(kMxcsrDefault);
            EXPECT_TRUE(k.run(k.ac4, in, true, srcOffset, dstOffset, kNearest)) << k.name;
            after = _mm_getcsr();
          }
          EXPECT_EQ(after & kInvalidFlag, 0u) << k.name << " " << pixels << " pixels";
        }
})

}  // namespace
}  // namespace torvel::test

namespace torvel::test {
namespace {

// Float bit patterns across the whole range, one in 4093, and every quarter from -70000 to
// 70000, through the one-channel float kernels under nearest and toward zero. Millions of
// elements per path: too slow for emulation.
TORVEL_PATH_TEST(ConvertRowsWide, SlowFloatPatternsAcrossTheRange, {
  std::vector<float> in;
  for (uint64_t b = 0; b < (uint64_t(1) << 32); b += 4093) in.push_back(FloatFromBits(uint32_t(b)));
  for (int q = -280000; q <= 280000; ++q) in.push_back(float(q) * 0.25f);
  for (const unsigned field : {kNearest, kTowardZero}) {
    const ScopedMxcsr scoped(kMxcsrDefault | field);
    for (const FloatKernels& k : TORVEL_FLOAT_KERNELS(P)) {
      ASSERT_TRUE(k.run(k.c1, in, false, 4, 3, field)) << k.name;
      ASSERT_TRUE(k.run(k.c1, in, false, 8, 6, field)) << k.name;
    }
  }
})

}  // namespace
}  // namespace torvel::test
