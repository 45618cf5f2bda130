// Conversions between float formats and from integers: exhaustive where the input space is 16
// bits or less, random bit patterns elsewhere, all against independent element models.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/convert.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Runs kernel(src, dst, n) on the whole input at several destination offsets (single elements,
// blocks and tails in every position) and on every short length, and compares each element
// with model(src[i]) bit for bit; guard zones show nothing else was written.
template <typename S, typename D>
void CheckKernel(const std::vector<S>& src, const std::function<void(const S*, D*, int)>& kernel,
                 const std::function<D(S)>& model) {
  // Expected outputs are computed once from the model, so every offset and length pass below
  // compares against the same values.
  std::vector<D> want(src.size());
  for (size_t i = 0; i < src.size(); ++i) want[i] = model(src[i]);
  // The offset steps by sizeof(D), so doubles are placed at offsets 0 and 8 and floats at 0, 4, 8
  // and 12, which shifts where vector blocks and tails start relative to alignment.
  for (size_t offset = 0; offset < 16; offset += sizeof(D)) {
    Guarded<D> dst(src.size(), offset);
    // The whole input goes through one call, so the kernel's main loop and its tail handling both
    // run on each pass.
    kernel(src.data(), dst.data(), static_cast<int>(src.size()));
    // Comparison is by bits, so -0.0 against +0.0 and differing NaN payloads count as mismatches.
    for (size_t i = 0; i < src.size(); ++i)
      ASSERT_TRUE(SameBits(dst[i], want[i])) << "offset " << offset << " element " << i;
    ASSERT_TRUE(dst.GuardsIntact()) << "offset " << offset;
  }
  // Every length from 1 to 35 is tried, capped by the input size, so each count of leftover
  // elements after a full block is covered.
  for (int len = 1; len <= 35 && len <= static_cast<int>(src.size()); ++len) {
    // The offset cycles through 0 to 3 elements as the length grows, pairing lengths with
    // different alignments.
    Guarded<D> dst(len, sizeof(D) * (len % 4));
    // Reading from element 1 gives a source that is misaligned by one element.
    kernel(src.data() + 1, dst.data(), len);
    // The source starts at element 1, so element i is checked against want[i + 1].
    for (int i = 0; i < len; ++i) ASSERT_TRUE(SameBits(dst[i], want[i + 1])) << "length " << len;
    ASSERT_TRUE(dst.GuardsIntact()) << "length " << len;
  }
}

template <typename T>
std::vector<T> AllValues() {
  std::vector<T> v;
  // The counter is int64_t, so the loop ends after max without the wraparound a T counter would
  // hit; for int16_t it yields 65536 values starting at -32768.
  for (int64_t x = std::numeric_limits<T>::min(); x <= std::numeric_limits<T>::max(); ++x)
    v.push_back(static_cast<T>(x));
  return v;
}

// ---- float and double --------------------------------------------------------------------------

double ModelWiden(float x) {
  // Every non-NaN float, including subnormals and infinities, is exactly representable as a
  // double, so a cast is the reference.
  if (!std::isnan(x)) return static_cast<double>(x);
  const uint32_t b = BitsOf(x);
  // The sign bit is moved from bit 31 to bit 63.
  const uint64_t sign = static_cast<uint64_t>(b >> 31) << 63;
  // The exponent is all ones with the quiet bit set, and the 23-bit payload is shifted left by 29
  // to the top of the 52-bit fraction, so a signalling NaN comes out quiet with the same payload.
  return DoubleFromBits(sign | 0x7FF8000000000000 | (static_cast<uint64_t>(b & 0x7FFFFF) << 29));
}

float ModelNarrow(double x) {
  // NaN of either sign and anything at or above FLT_MAX, +infinity included, clamps to FLT_MAX
  // instead of becoming infinity or NaN.
  if (std::isnan(x) || x >= FLT_MAX) return FLT_MAX;
  if (x <= -FLT_MAX) return -FLT_MAX;
  // In-range values round under the current rounding mode; for example, 1e-46 becomes +0 and -0.0
  // keeps its sign.
  return static_cast<float>(x);
}

std::vector<float> RandomFloats(size_t n, uint64_t seed) {
  // A fixed seed makes each generated input reproducible between runs.
  std::mt19937_64 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = RandomFloatPattern(rng);
  return v;
}

// The specials go at the front so the short-length pass, which reads from element 1, also covers
// them; FloatFromBits(1) is the smallest float subnormal, which must widen to exactly 2^-149.
TORVEL_PATH_TEST(Convert, FloatToDoubleIsExact, {
  std::vector<float> src = RandomFloats(5000, 1);
  const float specials[] = {1.1754944e-38f,
                            FloatFromBits(1),
                            -0.0f,
                            INFINITY,
                            -INFINITY,
                            FloatFromBits(0x7FC00001),
                            FloatFromBits(0xFF800001),
                            FloatFromBits(0x7FA00000)};
  src.insert(src.begin(), std::begin(specials), std::end(specials));
  CheckKernel<float, double>(src, P::ownsConvert_32f64f_M7, ModelWiden);
  double d;
  P::ownsConvert_32f64f_M7(&specials[1], &d, 1);
  EXPECT_EQ(d, std::ldexp(1.0, -149));
})

TORVEL_PATH_TEST(Convert, DoubleToFloatClampsThenRounds, {
  std::mt19937_64 rng(2);
  std::vector<double> src(5000);
  std::uniform_real_distribution<double> nearRange(-4e38, 4e38);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = i % 3   ? RandomDoublePattern(rng)
             : i % 2 ? nearRange(rng)
                     : std::ldexp(nearRange(rng), -250);
  const double specials[] = {1e39,
                             INFINITY,
                             -1e39,
                             -INFINITY,
                             std::nan(""),
                             -std::nan(""),
                             -0.0,
                             1e-46,
                             3.4028234663852886e38,
                             3.4028235677973366e38};
  src.insert(src.begin(), std::begin(specials), std::end(specials));
  CheckKernel<double, float>(src, P::ownsConvert_64f32f_M7, ModelNarrow);
  float out[8];
  P::ownsConvert_64f32f_M7(specials, out, 8);
  const float want[8] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX, -0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameBits(out[i], want[i])) << i;
})

// Around the streaming thresholds (the first length of each pair is the last without
// non-temporal stores on one of the paths) the values stay the same; only the stores differ.
TORVEL_PATH_TEST(ConvertLarge, WideningAroundTheStreamingThresholds, {
  for (int len : {174770, 174771, 349533, 349534}) {
    // The length doubles as the seed, so each length gets different but repeatable data.
    const std::vector<float> src = RandomFloats(len, len);
    // Offset 0 is used because only the store kind is expected to change at these lengths, not
    // alignment handling.
    Guarded<double> dst(len, 0);
    P::ownsConvert_32f64f_M7(src.data(), dst.data(), len);
    for (int i = 0; i < len; ++i) ASSERT_TRUE(SameBits(dst[i], ModelWiden(src[i]))) << i;
    ASSERT_TRUE(dst.GuardsIntact());
  }
  const double factor = 0.5;
  for (int len : {209723, 209724, 419438, 419439}) {
    std::vector<int16_t> src(len);
    // A fixed arithmetic pattern is enough, since every int16_t value is exact as a double.
    for (int i = 0; i < len; ++i) src[i] = static_cast<int16_t>(i * 7919);
    Guarded<double> plain(len, 0), scaled(len, 0);
    P::ownsConvert_16s64f_M7(src.data(), plain.data(), len);
    P::ownsConvert_16s64f_Sfs_M7(src.data(), scaled.data(), len, &factor);
    for (int i = 0; i < len; ++i) {
      // Plain equality is enough because both the int16_t conversion and scaling by 0.5 are exact
      // in double.
      ASSERT_EQ(plain[i], src[i]) << i;
      ASSERT_EQ(scaled[i], src[i] * 0.5) << i;
    }
    // Both buffers must keep their guards, so neither path's streaming stores may write past the
    // end.
    ASSERT_TRUE(plain.GuardsIntact() && scaled.GuardsIntact());
  }
})

TORVEL_DISPATCHED_TEST(Convert, FrontEnds, {
  const float f[3] = {1.5f, -INFINITY, FloatFromBits(1)};
  double d[3];
  ASSERT_EQ(vyxsConvert_32f64f(f, d, 3), vyxStsNoErr);
  EXPECT_EQ(d[2], std::ldexp(1.0, -149));
  float back[3];
  ASSERT_EQ(vyxsConvert_64f32f(d, back, 3), vyxStsNoErr);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[1], -FLT_MAX);
  EXPECT_EQ(BitsOf(back[2]), 1u);
})

// ---- integers to float
// ---------------------------------------------------------------------------

TORVEL_PATH_TEST(Convert, Int16ToDoubleAndFloatExhaustive, {
  const std::vector<int16_t> src = AllValues<int16_t>();
  const double factor64 = -0.1;
  const float factor32 = 3.3f;
  CheckKernel<int16_t, double>(src, P::ownsConvert_16s64f_M7, [](int16_t v) { return double(v); });
  CheckKernel<int16_t, double>(
      src,
      [&](const int16_t* s, double* d, int n) { P::ownsConvert_16s64f_Sfs_M7(s, d, n, &factor64); },
      [&](int16_t v) { return double(v) * factor64; });
  CheckKernel<int16_t, float>(src, P::ownsConvert_16s32f_M7, [](int16_t v) { return float(v); });
  CheckKernel<int16_t, float>(
      src,
      [&](const int16_t* s, float* d, int n) { P::ownsConvert_16s32f_Sfs_M7(s, d, n, &factor32); },
      [&](int16_t v) { return float(v) * factor32; });
  CheckKernel<int16_t, float>(src, P::ownvyxsCnvrt_16s32f, [](int16_t v) { return float(v); });
})

TORVEL_PATH_TEST(Convert, SmallIntegersToFloatExhaustive, {
  const std::vector<int8_t> s8 = AllValues<int8_t>();
  const std::vector<uint8_t> u8 = AllValues<uint8_t>();
  const std::vector<uint16_t> u16 = AllValues<uint16_t>();
  CheckKernel<int8_t, float>(s8, P::ownvyxsCnvrt_8s32f, [](int8_t v) { return float(v); });
  CheckKernel<uint8_t, float>(u8, P::ownvyxsCnvrt_8u32f, [](uint8_t v) { return float(v); });
  CheckKernel<uint16_t, float>(u16, P::ownvyxsCnvrt_16u32f, [](uint16_t v) { return float(v); });
})

TORVEL_PATH_TEST(Convert, Int32ToDoubleAndFloat, {
  std::mt19937_64 rng(4);
  std::vector<int32_t> src(5000);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<int32_t>(rng() >> (i % 2 ? 32 : 32 + rng() % 31));
  const int32_t specials[] = {INT32_MIN, INT32_MAX, 0, -1, 16777217, 16777219, -16777219};
  src.insert(src.begin(), std::begin(specials), std::end(specials));
  CheckKernel<int32_t, double>(src, P::ownvyxsCnvrt_32s64f, [](int32_t v) { return double(v); });
  CheckKernel<int32_t, float>(src, P::ownvyxsCnvrt_32s32f, [](int32_t v) { return float(v); });
  float f[2];
  P::ownvyxsCnvrt_32s32f(&specials[4], f, 2);
  EXPECT_EQ(f[0], 16777216.0f);
  EXPECT_EQ(f[1], 16777220.0f);
})

}  // namespace
}  // namespace torvel::test
