// Direct convolution kernels: ownConv_32f and ownConv_64f bit for bit against the scalar
// accumulation order on every road (short runs, every input and destination offset round a
// 16-byte boundary, tap counts on both sides of each group of four), against the long-double
// convolution, and with the terms outside x left out; the three cyclic kernels against models
// of their stated sums.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "support/conv_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/conv/conv_direct.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename T>
using ConvKernel = void (*)(const T*, int64_t, const T*, int64_t, T*);

template <typename T>
void FillRandom(T* p, size_t n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (size_t i = 0; i < n; ++i) SetElementAt(p, i, T(dist(rng)));
}

// One call on buffers at the given byte offsets from a 64-byte boundary, dst holding values
// already, against the scalar order on a copy.
template <typename T>
::testing::AssertionResult SameAsScalarOrder(ConvKernel<T> conv, size_t nx, size_t nh, size_t xOff,
                                             size_t hOff, size_t dOff, std::mt19937_64& rng) {
  const size_t n = nx + nh - 1;
  Guarded<T> x(nx, xOff), h(nh, hOff), dst(n, dOff);
  FillRandom(x.data(), nx, rng);
  FillRandom(h.data(), nh, rng);
  FillRandom(dst.data(), n, rng);
  std::vector<T> expected(n);
  for (size_t k = 0; k < n; ++k) expected[k] = ElementAt(dst.data(), k);
  ScalarAccumulate(x.data(), nx, h.data(), nh, expected.data());
  conv(x.data(), int64_t(nx), h.data(), int64_t(nh), dst.data());
  if (!dst.GuardsIntact() || !x.GuardsIntact() || !h.GuardsIntact())
    return ::testing::AssertionFailure() << "wrote outside its buffers";
  return SameBits(expected.data(), dst.data(), n)
         << "\n  nx " << nx << ", nh " << nh << ", offsets x " << xOff << ", h " << hOff << ", dst "
         << dOff;
}

// Lengths round the scalar road's limit (7/8), the head, peel and two-vector body of a group pass
// and the tail; tap counts with no group, one group and a last pass of 1, 2 or 3 taps.
constexpr size_t kRunLengths[] = {1, 2, 7, 8, 9, 11, 12, 13, 16, 19, 20, 27, 28, 29, 35, 64, 97};
constexpr size_t kTapCounts[] = {1, 2, 3, 4, 5, 7, 8, 9, 13};

template <typename T>
void ExpectEveryRoadInScalarOrder(ConvKernel<T> conv) {
  // Float offsets reach every residue of x + k and dst + k modulo 16 and leave the element grid
  // (x: 8-byte halves; dst: the scalar road); double offsets likewise.
  const std::vector<size_t> xOffsets =
      sizeof(T) == 4 ? std::vector<size_t>{0, 4, 8, 12, 2} : std::vector<size_t>{0, 8, 4};
  const std::vector<size_t> dOffsets =
      sizeof(T) == 4 ? std::vector<size_t>{0, 4, 8, 12, 1} : std::vector<size_t>{0, 8, 3};
  std::mt19937_64 rng(1007);
  int cases = 0;
  for (size_t nx : kRunLengths)
    for (size_t nh : kTapCounts)
      for (size_t xOff : xOffsets)
        for (size_t dOff : dOffsets) {
          const size_t hOff = (cases++ % 3) * 5;  // 0, 5, 10: taps need no alignment either
          ASSERT_TRUE(SameAsScalarOrder(conv, nx, nh, xOff, hOff, dOff, rng));
        }
}

TORVEL_PATH_TEST(ConvDirect, Float32EveryRoadInScalarOrder,
                 { ExpectEveryRoadInScalarOrder<float>(P::ownConv_32f); })
TORVEL_PATH_TEST(ConvDirect, Float64EveryRoadInScalarOrder,
                 { ExpectEveryRoadInScalarOrder<double>(P::ownConv_64f); })

// The x run longer than a few body steps, the short input as taps, and the other way round.
TORVEL_PATH_TEST(ConvDirect, LongRunsInScalarOrder, {
  std::mt19937_64 rng(33);
  const std::pair<size_t, size_t> runs[] = {{4096, 63}, {1000, 64}, {63, 1000}, {64, 63}};
  for (const auto& [nx, nh] : runs) {
    ASSERT_TRUE(SameAsScalarOrder<float>(P::ownConv_32f, nx, nh, 4, 0, 8, rng));
    ASSERT_TRUE(SameAsScalarOrder<double>(P::ownConv_64f, nx, nh, 8, 0, 0, rng));
  }
})

// Against the exact convolution: each output within gamma_(nh+1) of its absolute products, and
// integer-valued data (every partial sum exact) equal to it.
template <typename T>
void ExpectNearExact(ConvKernel<T> conv, size_t nx, size_t nh, bool integers) {
  std::mt19937_64 rng(nx * 31 + nh);
  std::vector<T> x(nx), h(nh), dst(nx + nh - 1, T(0));
  if (integers) {
    std::uniform_int_distribution<int> dist(-8, 8);
    for (T& v : x) v = T(dist(rng));
    for (T& v : h) v = T(dist(rng));
  } else {
    FillRandom(x.data(), nx, rng);
    FillRandom(h.data(), nh, rng);
  }
  conv(x.data(), int64_t(nx), h.data(), int64_t(nh), dst.data());
  const std::vector<long double> ref = ReferenceConv(x.data(), nx, h.data(), nh);
  if (integers) {
    for (size_t k = 0; k < ref.size(); ++k) ASSERT_EQ(static_cast<long double>(dst[k]), ref[k]);
    return;
  }
  const std::vector<long double> scale = AbsConv(x.data(), nx, h.data(), nh);
  EXPECT_LE(MaxScaledError(ref, dst.data(), scale), DirectBound<T>(nh)) << nx << " x " << nh;
}

TORVEL_PATH_TEST(ConvDirect, MatchesLongDoubleConvolution, {
  for (bool integers : {false, true}) {
    ExpectNearExact<float>(P::ownConv_32f, 1000, 37, integers);
    ExpectNearExact<float>(P::ownConv_32f, 9, 200, integers);
    ExpectNearExact<double>(P::ownConv_64f, 1000, 37, integers);
    ExpectNearExact<double>(P::ownConv_64f, 9, 200, integers);
  }
})

// nh = 5, nx = 11: the last output ends as its old value plus x[10] * h[4], and no other.
TORVEL_PATH_TEST(ConvDirect, AccumulatesOntoTheDestination, {
  float x[11], h[5];
  for (int i = 0; i < 11; ++i) x[i] = float(i + 1);
  for (int j = 0; j < 5; ++j) h[j] = float(2 * j + 1);
  alignas(16) float dst[15];
  for (int k = 0; k < 15; ++k) dst[k] = 1000.0f * float(k);
  P::ownConv_32f(x, 11, h, 5, dst);
  EXPECT_EQ(dst[14], 14000.0f + 11.0f * 9.0f);
  for (int k = 0; k < 15; ++k) {
    double exact = 1000.0 * k;
    for (int j = 0; j < 5; ++j)
      if (k - j >= 0 && k - j < 11) exact += double(x[k - j]) * h[j];
    EXPECT_EQ(dst[k], float(exact)) << k;
  }
})

// A product whose x index lies outside the run is left out, not taken as a product with zero: an
// infinite tap leaves the first and last outputs finite, and -0 outputs stay -0.
template <typename T>
void ExpectTermsOutsideLeftOut(ConvKernel<T> conv) {
  constexpr T kInf = std::numeric_limits<T>::infinity();
  for (size_t nx : {8, 13, 21})
    for (size_t nh : {2, 4, 7}) {
      for (size_t j = 0; j < nh; ++j) {
        std::vector<T> x(nx, T(1)), h(nh, T(0.5)), dst(nx + nh - 1, T(0));
        h[j] = kInf;
        std::vector<T> expected = dst;
        ScalarAccumulate(x.data(), nx, h.data(), nh, expected.data());
        conv(x.data(), int64_t(nx), h.data(), int64_t(nh), dst.data());
        EXPECT_TRUE(SameBits(expected.data(), dst.data(), dst.size()))
            << "infinite tap " << j << " of " << nh << ", nx " << nx;
      }
      std::vector<T> x(nx, T(-1)), h(nh, T(0)), dst(nx + nh - 1, -T(0));
      conv(x.data(), int64_t(nx), h.data(), int64_t(nh), dst.data());
      for (size_t k = 0; k < dst.size(); ++k) EXPECT_TRUE(std::signbit(dst[k])) << k;
    }
}

TORVEL_PATH_TEST(ConvDirect, TermsOutsideTheRunAreLeftOut, {
  ExpectTermsOutsideLeftOut<float>(P::ownConv_32f);
  ExpectTermsOutsideLeftOut<double>(P::ownConv_64f);
})

// ---- Cyclic kernels ----------------------------------------------------------------------------

// Outputs 0-3 add (((t0 + t1) + (t4 + t5)) + (t2 + t3)) + (t6 + t7), outputs 4-7
// (((t4 + t5) + (t0 + t1)) + (t6 + t7)) + (t2 + t3), t_i = a[i] * b[(k - i) mod 8].
void ModelCyclic8(const float* a, const float* b, float* out) {
  for (int k = 0; k < 8; ++k) {
    float t[8];
    for (int i = 0; i < 8; ++i) t[i] = ElementAt(a, i) * ElementAt(b, (k - i + 8) % 8);
    out[k] = k < 4 ? (((t[0] + t[1]) + (t[4] + t[5])) + (t[2] + t[3])) + (t[6] + t[7])
                   : (((t[4] + t[5]) + (t[0] + t[1])) + (t[6] + t[7])) + (t[2] + t[3]);
  }
}

TORVEL_PATH_TEST(ConvCyclic, Float8x8InItsAssociation, {
  std::mt19937_64 rng(8);
  // Aligned b and dst (aligned accesses), then each off a 16-byte boundary or the float grid.
  const size_t offsets[][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 8}, {2, 6, 1}};
  for (const auto& off : offsets) {
    Guarded<float> a(8, off[0]), b(8, off[1]), dst(8, off[2]);
    FillRandom(a.data(), 8, rng);
    FillRandom(b.data(), 8, rng);
    float expected[8];
    ModelCyclic8(a.data(), b.data(), expected);
    P::ownConvCyclic8x8_32f(a.data(), b.data(), dst.data());
    EXPECT_TRUE(SameBits(expected, dst.data(), 8)) << off[0] << " " << off[1] << " " << off[2];
    EXPECT_TRUE(dst.GuardsIntact());
    // The sums themselves: within gamma_8 of the exact cyclic sums.
    for (int k = 0; k < 8; ++k) {
      long double exact = 0, scale = 0;
      for (int i = 0; i < 8; ++i) {
        const long double p =
            static_cast<long double>(ElementAt(a.data(), i)) * ElementAt(b.data(), (k - i + 8) % 8);
        exact += p;
        scale += std::fabs(p);
      }
      EXPECT_LE(std::fabs(ElementAt(dst.data(), k) - exact), DirectBound<float>(8) * scale);
    }
  }
})

// Outputs 0, 1: ((t0 + t2) + t1) + t3; outputs 2, 3: ((t2 + t0) + t3) + t1, both parts.
void ModelCyclic4(const float* a, const complex32f* b, complex32f* out) {
  for (int k = 0; k < 4; ++k) {
    float re[4], im[4];
    for (int i = 0; i < 4; ++i) {
      const complex32f bk = ElementAt(b, (k - i + 4) % 4);
      re[i] = ElementAt(a, i) * bk.re;
      im[i] = ElementAt(a, i) * bk.im;
    }
    out[k] = k < 2
                 ? complex32f{((re[0] + re[2]) + re[1]) + re[3], ((im[0] + im[2]) + im[1]) + im[3]}
                 : complex32f{((re[2] + re[0]) + re[3]) + re[1], ((im[2] + im[0]) + im[3]) + im[1]};
  }
}

TORVEL_PATH_TEST(ConvCyclic, Complex4x4InItsAssociation, {
  std::mt19937_64 rng(4);
  const size_t offsets[][3] = {{0, 0, 0}, {8, 0, 0}, {0, 0, 4}, {1, 2, 3}};
  for (const auto& off : offsets) {
    Guarded<float> a(4, off[0]);
    Guarded<complex32f> b(4, off[1]), dst(4, off[2]);
    FillRandom(a.data(), 4, rng);
    FillRandom(reinterpret_cast<float*>(b.data()), 8, rng);
    complex32f expected[4];
    ModelCyclic4(a.data(), b.data(), expected);
    P::ownConvCyclic4x4_32f32fc(a.data(), b.data(), dst.data());
    // Outputs 0 and 1 in the first 16 bytes, 2 and 3 in the last.
    EXPECT_TRUE(SameBits(reinterpret_cast<const float*>(expected),
                         reinterpret_cast<const float*>(dst.data()), 8))
        << off[0] << " " << off[1] << " " << off[2];
    EXPECT_TRUE(dst.GuardsIntact());
  }
})

// Products summed with 32-bit wrap-around, shifted (right arithmetically, or left within 32
// bits; 32 and more leave the sign or 0), saturated to 16 bits.
void ModelCyclicShort(const int16_t* a, const int16_t* b, int16_t* out, int scaleFactor) {
  for (int k = 0; k < 8; ++k) {
    uint32_t sum = 0;
    for (int i = 0; i < 8; ++i)
      sum += uint32_t(int32_t(ElementAt(a, i)) * int32_t(ElementAt(b, (k - i + 8) % 8)));
    int64_t v = int32_t(sum);
    if (scaleFactor > 0) {
      v = scaleFactor >= 32 ? (v < 0 ? -1 : 0) : (v >> scaleFactor);
    } else if (scaleFactor < 0) {
      const int64_t m = -int64_t(scaleFactor);
      v = m >= 32 ? 0 : int32_t(uint32_t(v) << m);
    }
    out[k] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
}

TORVEL_PATH_TEST(ConvCyclic, Short8x8WrapsScalesAndSaturates, {
  alignas(16) int16_t a[8], b[8], dst[8];
  // All -32768: each sum is 2^33, which wraps to 0.
  for (int i = 0; i < 8; ++i) a[i] = b[i] = -32768;
  P::ownConvCyclic8x8_16s_Sfs(a, b, dst, 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(dst[k], 0) << k;
  // A sum of 40000 saturates; a sum of -3 shifted right by 1 rounds down to -2.
  std::memset(a, 0, sizeof a);
  std::memset(b, 0, sizeof b);
  a[0] = 200;
  b[0] = 200;
  P::ownConvCyclic8x8_16s_Sfs(a, b, dst, 0);
  EXPECT_EQ(dst[0], 32767);
  a[0] = -3;
  b[0] = 1;
  P::ownConvCyclic8x8_16s_Sfs(a, b, dst, 1);
  EXPECT_EQ(dst[0], -2);

  std::mt19937_64 rng(16);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  const int scales[] = {0, 1, 5, 15, 31, 32, 40, INT_MAX, -1, -3, -16, -31, -32, -40, INT_MIN};
  const size_t offsets[][3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 6}, {1, 3, 5}};
  for (const auto& off : offsets)
    for (int sf : scales) {
      Guarded<int16_t> ga(8, off[0]), gb(8, off[1]), gd(8, off[2]);
      for (int i = 0; i < 8; ++i) {
        SetElementAt(ga.data(), i, int16_t(dist(rng) >> (i % 8)));
        SetElementAt(gb.data(), i, int16_t(dist(rng)));
      }
      int16_t expected[8];
      ModelCyclicShort(ga.data(), gb.data(), expected, sf);
      P::ownConvCyclic8x8_16s_Sfs(ga.data(), gb.data(), gd.data(), sf);
      for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ElementAt(gd.data(), k), expected[k]) << "scale " << sf << ", output " << k;
      EXPECT_TRUE(gd.GuardsIntact());
    }
})

}  // namespace
}  // namespace torvel::test
