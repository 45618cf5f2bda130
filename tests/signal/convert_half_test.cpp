// Half-precision conversions: exhaustive over the 16-bit input spaces, random and tie-point floats
// for float to half, all against models that work on values rather than bit patterns.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/convert.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Every 16-bit pattern in ascending order, so the index of an element is its own bit pattern and a
// failing index names the half directly.
std::vector<uint16_t> AllHalves() {
  std::vector<uint16_t> v(65536);
  for (int i = 0; i < 65536; ++i) v[i] = static_cast<uint16_t>(i);
  return v;
}

// A half is a NaN when its exponent is all ones and its fraction is not zero; with the sign masked
// off, that is any magnitude above 0x7C00, which is itself infinity.
bool HalfIsNaN(uint16_t h) { return (h & 0x7FFF) > 0x7C00; }

// The value of a half that is not a NaN.
double HalfValue(uint16_t h) {
  // e is the 5-bit biased exponent and f the 10-bit fraction; normals are (1024 + f) * 2^(e - 25),
  // so 0x3C00 (e 15, f 0) gives 1024 * 2^-10 = 1, and subnormals are f * 2^-24.
  const int e = (h >> 10) & 31, f = h & 0x3FF;
  double v = e == 31 ? INFINITY : e == 0 ? std::ldexp(f, -24) : std::ldexp(1024 + f, e - 25);
  return h & 0x8000 ? -v : v;
}

// Encoding of a non-negative value that a half holds exactly (or infinity from 65536 on).
uint16_t EncodeHalf(double a) {
  // 65536 can arrive here when 11-bit rounding carries past the largest finite half, for example
  // 65520 rounded to nearest.
  if (a >= 65536.0) return 0x7C00;
  // Subnormal range: the multiple of 2^-24 is the fraction field itself, so 2^-24 encodes as
  // 0x0001.
  if (a < std::ldexp(1.0, -14)) return static_cast<uint16_t>(a * std::ldexp(1.0, 24));
  int e;
  const double m = std::frexp(a, &e);  // a = m 2^e, 0.5 <= m < 1
  // m * 2048 lies in [1024, 2048), so subtracting the implicit bit leaves the 10-bit fraction, and
  // the biased exponent is e + 14; for a = 1, frexp gives m 0.5 and e 1, which is fraction 0 and
  // exponent 15, or 0x3C00.
  const int fraction = static_cast<int>(m * 2048) - 1024;
  return static_cast<uint16_t>(((e + 14) << 10) | fraction);
}

// a rounded to a multiple of 2^q, to nearest even or toward zero.
double RoundToMultiple(double a, int q, bool nearest) {
  const double scaled = std::ldexp(a, -q);
  // nearbyint rounds under the current rounding mode, so ties go to even only while the default
  // round-to-nearest mode is in force.
  return std::ldexp(nearest ? std::nearbyint(scaled) : std::trunc(scaled), q);
}

// a rounded to 11 significant bits.
double RoundToHalfPrecision(double a, bool nearest) {
  if (a == 0) return 0;
  int e;
  std::frexp(a, &e);
  // frexp puts a in [2^(e-1), 2^e), so 11 significant bits means a unit of 2^(e-11); 2051 has e 12
  // and unit 2, so 1025.5 rounds to 1026 (2052, 0x6802) to nearest and to 1025 (2050, 0x6801)
  // toward zero.
  return RoundToMultiple(a, e - 11, nearest);
}

// ---- int16 to half -----------------------------------------------------------------------------

uint16_t ModelInt16ToHalf(int16_t v, bool nearest) {
  const double a = std::fabs(static_cast<double>(v));
  // An int16 magnitude is at most 32768, so the encoding is always finite; 32767 to nearest
  // becomes 2048 * 16 = 32768 (0x7800), truncated 2047 * 16 = 32752 (0x77FF).
  const uint16_t magnitude = EncodeHalf(RoundToHalfPrecision(a, nearest));
  return static_cast<uint16_t>(magnitude | (v < 0 ? 0x8000 : 0));
}

TORVEL_PATH_TEST(ConvertHalf, Int16ToHalfExhaustive, {
  std::vector<int16_t> src(65536);
  for (int i = 0; i < 65536; ++i) src[i] = static_cast<int16_t>(i - 32768);
  for (int roundMode : {0, 1, 2, -7}) {
    // Any round mode other than 0, including 2 and -7, is modelled as round to nearest.
    Guarded<uint16_t> dst(src.size(), 6);
    P::ownvyxsCnvrt_16s16f(src.data(), dst.data(), 65536, roundMode);
    for (int i = 0; i < 65536; ++i)
      ASSERT_EQ(dst[i], ModelInt16ToHalf(src[i], roundMode != 0))
          << "value " << src[i] << " round mode " << roundMode;
    // The guards show the kernel wrote nothing outside the 65536 destination elements.
    ASSERT_TRUE(dst.GuardsIntact());
  }
})

TORVEL_PATH_TEST(ConvertHalf, Int16ToHalfWorkedValues, {
  const int16_t src[] = {2049, 2051, -2051, 32767, 0, -32768};
  const uint16_t nearest[] = {0x6800, 0x6802, 0xE802, 0x7800, 0x0000, 0xF800};
  const uint16_t truncated[] = {0x6800, 0x6801, 0xE801, 0x77FF, 0x0000, 0xF800};
  uint16_t out[6];
  P::ownvyxsCnvrt_16s16f(src, out, 6, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], nearest[i]) << src[i];
  P::ownvyxsCnvrt_16s16f(src, out, 6, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], truncated[i]) << src[i];
})

// ---- half to float -----------------------------------------------------------------------------

uint32_t ModelHalfToFloatBits(uint16_t h) {
  // A NaN becomes a quiet float NaN that keeps its sign, with the 10-bit payload moved to the top
  // of the 23-bit fraction; 0x7C01 gives 0x7FC00000 | 1 << 13 = 0x7FC02000.
  if (HalfIsNaN(h))
    return (static_cast<uint32_t>(h & 0x8000) << 16) | 0x7FC00000 |
           (static_cast<uint32_t>(h & 0x3FF) << 13);
  // Every non-NaN half is exact in float, so converting through its value involves no rounding.
  return BitsOf(static_cast<float>(HalfValue(h)));
}

TORVEL_PATH_TEST(ConvertHalf, HalfToFloatExhaustive, {
  const std::vector<uint16_t> src = AllHalves();
  for (size_t offset : {0, 4, 8, 12}) {
    Guarded<float> dst(src.size(), offset);
    P::ownvyxsCnvrt_16f32f(src.data(), dst.data(), 65536);
    for (int i = 0; i < 65536; ++i)
      ASSERT_EQ(BitsOf(dst[i]), ModelHalfToFloatBits(src[i])) << std::hex << i;
    ASSERT_TRUE(dst.GuardsIntact());
  }
  const uint16_t worked[] = {0x0001, 0x8000, 0xFC00, 0x7D00, 0x7C01};
  const uint32_t want[] = {BitsOf(5.9604645e-08f), 0x80000000, 0xFF800000, 0x7FE00000, 0x7FC02000};
  float out[5];
  P::ownvyxsCnvrt_16f32f(worked, out, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BitsOf(out[i]), want[i]) << i;
})

// ---- float to half -----------------------------------------------------------------------------

// Nearest: below 2^-14 the value is first rounded to a multiple of 2^-37 (the float subnormal
// that the scaling by 2^-112 produces), then to a multiple of 2^-24; above, to 11 bits. Toward
// zero: the same first rounding, then truncation, with finite values held to 65504.
uint16_t ModelFloatToHalf(float x, bool nearest) {
  const uint32_t b = BitsOf(x);
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000);
  const double a = std::fabs(static_cast<double>(x));
  // Toward zero keeps the quiet bit 0x7E00 and the top nine fraction bits of the float; 0x7FC12345
  // shifted right by 13 and masked leaves 0x009, so it gives 0x7E09.
  if (std::isnan(x)) return sign | (nearest ? 0x7FFF : 0x7E00 | ((b >> 13) & 0x1FF));
  if (std::isinf(x)) return sign | 0x7C00;
  // 65520 lies halfway between 65504 (odd fraction 0x3FF) and 65536, so ties to even sends it, and
  // all that lie above it, to infinity.
  if (nearest && a >= 65520.0) return sign | 0x7C00;
  if (!nearest && a >= 65504.0) return sign | 0x7BFF;
  if (a < std::ldexp(1.0, -14)) {
    // Two roundings can differ from one: 2^-25 + 2^-48 first becomes 2^-25, then as a tie at 0.5
    // of 2^-24 rounds to even 0, where a single rounding would give 0x0001.
    const double first = RoundToMultiple(a, -37, true);
    return sign | EncodeHalf(RoundToMultiple(first, -24, nearest));
  }
  return sign | EncodeHalf(RoundToHalfPrecision(a, nearest));
}

std::vector<float> FloatToHalfInputs() {
  std::vector<float> v;
  // Every finite half, the midpoints between neighbours and the floats just beside them.
  for (uint32_t h = 0; h < 0x7C00; ++h) {
    for (uint32_t sign : {0u, 0x8000u}) {
      const double lo = HalfValue(static_cast<uint16_t>(h | sign));
      const double hi = HalfValue(static_cast<uint16_t>((h + 1) | sign));
      const float mid = static_cast<float>((lo + hi) / 2);
      v.insert(v.end(), {static_cast<float>(lo), mid, std::nextafter(mid, 0.0f),
                         std::nextafter(mid, INFINITY), std::nextafter(mid, -INFINITY)});
    }
  }
  // The fixed seed makes the inputs the same on every run.
  std::mt19937_64 rng(6);
  for (int i = 0; i < 100000; ++i) v.push_back(RandomFloatPattern(rng));
  std::uniform_real_distribution<float> small(-70000.0f, 70000.0f);
  for (int i = 0; i < 50000; ++i)
    v.push_back(std::ldexp(small(rng), -static_cast<int>(rng() % 44)));
  const float specials[] = {65519.0f,
                            65520.0f,
                            1e10f,
                            0.1f,
                            std::ldexp(1.0f, -24),
                            std::ldexp(1.0f, -25),
                            1.5f * std::ldexp(1.0f, -24),
                            65535.996f,
                            FloatFromBits(0x7FC00000),
                            FloatFromBits(0x7FC12345),
                            FloatFromBits(0x7F800001),
                            FloatFromBits(0xFFC00000),
                            INFINITY,
                            -INFINITY,
                            std::ldexp(1.0f + std::ldexp(1.0f, -23), -25)};
  v.insert(v.end(), std::begin(specials), std::end(specials));
  return v;
}

TORVEL_PATH_TEST(ConvertHalf, FloatToHalfAgainstModel, {
  const std::vector<float> src = FloatToHalfInputs();
  const int n = static_cast<int>(src.size());
  for (int roundMode : {1, 0, 5}) {
    for (size_t offset : {0, 2, 6}) {
      Guarded<uint16_t> dst(src.size(), offset);
      // The source moves forward by offset / 2 % 4 elements (0, 1 and 3 for the three offsets),
      // and the length shrinks by as much so that the call stays inside the input.
      P::ownvyxsCnvrt_32f16f_Asm(src.data() + (offset / 2 % 4), dst.data(),
                                 n - static_cast<int>(offset / 2 % 4), roundMode);
      // Destination element i comes from the source element that is shifted by the same amount as
      // the source pointer.
      for (int i = 0; i + static_cast<int>(offset / 2 % 4) < n; ++i)
        ASSERT_EQ(dst[i], ModelFloatToHalf(src[i + offset / 2 % 4], roundMode != 0))
            << "x = " << src[i + offset / 2 % 4] << " bits " << std::hex
            << BitsOf(src[i + offset / 2 % 4]) << " round mode " << roundMode;
      ASSERT_TRUE(dst.GuardsIntact());
    }
  }
})

TORVEL_PATH_TEST(ConvertHalf, FloatToHalfWorkedValues, {
  const float src[] = {65519.0f,
                       65520.0f,
                       1e10f,
                       0.1f,
                       std::ldexp(1.0f, -24),
                       65535.996f,
                       INFINITY,
                       1.5f * std::ldexp(1.0f, -24),
                       std::ldexp(1.0f, -25),
                       std::ldexp(1.0f + std::ldexp(1.0f, -23), -25),
                       FloatFromBits(0xFFC00000),
                       FloatFromBits(0x7FC00000),
                       FloatFromBits(0x7FC12345),
                       FloatFromBits(0x7F800001)};
  const uint16_t nearest[] = {0x7BFF, 0x7C00, 0x7C00, 0x2E66, 0x0001, 0x7C00, 0x7C00,
                              0x0002, 0x0000, 0x0000, 0xFFFF, 0x7FFF, 0x7FFF, 0x7FFF};
  const uint16_t truncated[] = {0x7BFF, 0x7BFF, 0x7BFF, 0x2E66, 0x0001, 0x7BFF, 0x7C00,
                                0x0001, 0x0000, 0x0000, 0xFE00, 0x7E00, 0x7E09, 0x7E00};
  uint16_t out[14];
  P::ownvyxsCnvrt_32f16f_Asm(src, out, 14, 1);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out[i], nearest[i]) << i;
  P::ownvyxsCnvrt_32f16f_Asm(src, out, 14, 0);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out[i], truncated[i]) << i;
})

TORVEL_PATH_TEST(ConvertHalf, EveryHalfSurvivesARoundTripThroughFloat, {
  std::vector<uint16_t> finite;
  for (uint16_t h : AllHalves())
    if (!HalfIsNaN(h)) finite.push_back(h);
  const int n = static_cast<int>(finite.size());
  std::vector<float> f(n);
  std::vector<uint16_t> back(n);
  P::ownvyxsCnvrt_16f32f(finite.data(), f.data(), n);
  for (int roundMode : {0, 1}) {
    // Every finite half and both infinities are exact floats, so neither mode has anything to
    // round, and each must come back with the same bits.
    P::ownvyxsCnvrt_32f16f_Asm(f.data(), back.data(), n, roundMode);
    for (int i = 0; i < n; ++i) ASSERT_EQ(back[i], finite[i]) << roundMode;
  }
})

// ---- half to int16 -----------------------------------------------------------------------------

int16_t ModelHalfToInt16(uint16_t h, bool truncate, int s) {
  if (HalfIsNaN(h)) return 0;
  // Scaling by 2^-s multiplies when s is negative; 0x4A00 is 12, and at s 3 that gives 1.5, so 2
  // to nearest and 1 truncated.
  const double v = std::ldexp(HalfValue(h), -s);
  const double r = truncate ? std::trunc(v) : std::nearbyint(v);
  // Infinities and values that land out of range clamp to the int16 bounds.
  return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

TORVEL_PATH_TEST(ConvertHalf, HalfToInt16ExhaustiveOverScaleFactors, {
  const std::vector<uint16_t> src = AllHalves();
  for (int s : {-1000, -41, -40, -24, -14, -13, -5, -1, 0, 1, 2, 3, 9, 15, 16, 17, 40, 1 << 30}) {
    for (int roundMode : {0, 1}) {
      // The low three bits of s set an even byte offset for the destination, so the start changes
      // from scale to scale; s 3 gives 6, and s -1000 gives 0.
      Guarded<int16_t> dst(src.size(), 2 * (s & 7));
      P::ownvyxsCnvrt_16f16s_Asm(src.data(), dst.data(), 65536, roundMode, s);
      for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(dst[i], ModelHalfToInt16(src[i], roundMode == 0, s))
            << "half " << std::hex << i << std::dec << " scale " << s << " mode " << roundMode;
      ASSERT_TRUE(dst.GuardsIntact());
    }
  }
})

TORVEL_PATH_TEST(ConvertHalf, HalfToInt16WorkedValues, {
  struct Case {
    // h is the half's bit pattern, s the scale, and the last two the results expected under mode 1
    // and under mode 0; 0x63D0 is 1000, so at s -1 it gives 2000.
    uint16_t h;
    int s;
    int16_t nearest, truncated;
  };
  const Case cases[] = {
      {0x3E00, 0, 2, 1},           {0x4100, 0, 2, 2},           {0x7BFF, 0, 32767, 32767},
      {0xFC00, 0, -32768, -32768}, {0x7E00, 0, 0, 0},           {0x4A00, 3, 2, 1},
      {0x63D0, -1, 2000, 2000},    {0x74E2, -1, 32767, 32767},  {0x7BFF, 17, 0, 0},
      {0x7C00, 17, 32767, 32767},  {0xFC00, 2, -32768, -32768},
  };
  for (const Case& c : cases) {
    int16_t out;
    // Each case is converted alone, as a one-element call, once per mode.
    P::ownvyxsCnvrt_16f16s_Asm(&c.h, &out, 1, 1, c.s);
    EXPECT_EQ(out, c.nearest) << std::hex << c.h << std::dec << " scale " << c.s;
    P::ownvyxsCnvrt_16f16s_Asm(&c.h, &out, 1, 0, c.s);
    EXPECT_EQ(out, c.truncated) << std::hex << c.h << std::dec << " scale " << c.s;
  }
})

}  // namespace
}  // namespace torvel::test
