// Perm spectra: the product of two Perm spectra against the complex product of the full spectra,
// its checks and small lengths; the Perm/Pack conversions and the test unpackers by round trip.
#include <vector>

#include "support/bits.h"
#include "support/fft_layouts.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/real_spectrum.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename T>
struct Cx {
  T re, im;
};

// The product element by element of the unpacked spectra, packed again: real values times real
// values, complex pairs as re = a*c - b*d, im = b*c + a*d (pSrc pair first).
template <typename T>
std::vector<T> ModelMulPerm(const std::vector<T>& a, const std::vector<T>& b) {
  const int64_t n = int64_t(a.size());
  const std::vector<Cx<T>> x = UnpackPerm<Cx<T>>(a.data(), n), y = UnpackPerm<Cx<T>>(b.data(), n);
  std::vector<Cx<T>> half(n / 2 + 1);
  for (int64_t k = 0; k <= n / 2 && k < n; ++k) {
    const T ac = x[k].re * y[k].re, bd = x[k].im * y[k].im, bc = x[k].im * y[k].re,
            ad = x[k].re * y[k].im;
    half[k] = k == 0 || 2 * k == n ? Cx<T>{ac, 0} : Cx<T>{ac - bd, bc + ad};
  }
  return PermFromHalf<T>(half, n);
}

template <typename T>
void CheckMulPerm(StatusCode (*mul)(const T*, T*, int)) {
  for (int len = 1; len <= 41; ++len) {
    for (size_t offset : {size_t(0), size_t(4), size_t(8)}) {
      SCOPED_TRACE(::testing::Message() << "len " << len << " offset " << offset);
      const std::vector<T> a = RandomReals<T>(len, len * 3 + offset);
      const std::vector<T> b = RandomReals<T>(len, len * 5 + offset);
      Guarded<T> src(len, offset), srcDst(len, offset ^ 8);
      std::memcpy(src.data(), a.data(), a.size() * sizeof(T));
      std::memcpy(srcDst.data(), b.data(), b.size() * sizeof(T));
      ASSERT_EQ(mul(src.data(), srcDst.data(), len), vyxStsNoErr);
      std::vector<T> want;
      if (len % 2 == 0) {
        want = ModelMulPerm(a, b);
      } else {
        // Odd length: X[0] then (len - 1)/2 pairs, no X[N/2]; as the even spectrum one longer.
        std::vector<T> a1(a), b1(b);
        a1.insert(a1.begin() + 1, T(1));
        b1.insert(b1.begin() + 1, T(1));
        want = ModelMulPerm(a1, b1);
        want.erase(want.begin() + 1);
      }
      EXPECT_TRUE(SameBits(want.data(), srcDst.data(), size_t(len)));
      EXPECT_TRUE(SameBits(a.data(), src.data(), a.size()));
      EXPECT_TRUE(src.GuardsIntact() && srcDst.GuardsIntact());
    }
  }
}

TORVEL_PATH_TEST(FftMulPerm, ProductOfTheSpectraAtEveryLength, {
  CheckMulPerm<float>(P::vyxsMulPerm_32f_I);
  CheckMulPerm<double>(P::vyxsMulPerm_64f_I);
})

TORVEL_PATH_TEST(FftMulPerm, SmallLengthsAndChecks, {
  // len 1: one value; 2: two real values; 3: one real value and a pair; 4: two and a pair.
  const float a[4] = {2, 3, 5, 7};
  float d[4] = {11, 13, 17, 19};
  EXPECT_EQ(P::vyxsMulPerm_32f_I(a, d, 1), vyxStsNoErr);
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{22, 13, 17, 19}));
  EXPECT_EQ(P::vyxsMulPerm_32f_I(a, d, 2), vyxStsNoErr);
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{44, 39, 17, 19}));
  EXPECT_EQ(P::vyxsMulPerm_32f_I(a, d, 3), vyxStsNoErr);  // (3 + 5i)(39 + 17i)
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{88, 32, 246, 19}));
  double e[4] = {1, 1, 1, 1};
  const double f[4] = {2, 3, 5, 7};
  EXPECT_EQ(P::vyxsMulPerm_64f_I(f, e, 4), vyxStsNoErr);  // (5 + 7i)(1 + i)
  EXPECT_EQ(std::vector<double>(e, e + 4), (std::vector<double>{2, 3, -2, 12}));
  // A null pointer before the length; nothing written on failure.
  EXPECT_EQ(P::vyxsMulPerm_32f_I(a, d, 0), vyxStsSizeErr);
  EXPECT_EQ(P::vyxsMulPerm_32f_I(nullptr, d, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsMulPerm_32f_I(a, nullptr, 4), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsMulPerm_64f_I(f, e, -1), vyxStsSizeErr);
  EXPECT_EQ(P::vyxsMulPerm_64f_I(nullptr, nullptr, 0), vyxStsNullPtrErr);
  EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{88, 32, 246, 19}));
})

// Perm to Pack in place and back, out of place and in place, against the unpackers: both hold
// the same spectrum. Lengths 1 and 2 are unchanged.
TORVEL_PATH_TEST(FftPermPack, ConversionsKeepTheSpectrum, {
  for (int n : {1, 2, 4, 8, 16, 32, 1024}) {
    SCOPED_TRACE(n);
    const std::vector<float> perm = RandomReals<float>(n, n);
    std::vector<float> pack(perm);
    P::ownsPermToPack_32f(pack.data(), n);
    const auto x = UnpackPerm<ComplexL>(perm.data(), n), y = UnpackPack<ComplexL>(pack.data(), n);
    for (int k = 0; k < n; ++k) EXPECT_TRUE(x[k].re == y[k].re && x[k].im == y[k].im) << k;
    if (n <= 2) {
      EXPECT_EQ(pack, perm);
    }
    std::vector<float> back(n, -1);
    P::ownsPackToPerm_32f(pack.data(), back.data(), n);
    EXPECT_EQ(back, perm);
    P::ownsPackToPerm_32f(pack.data(), pack.data(), n);
    EXPECT_EQ(pack, perm);
  }
  // Order 2 (N = 4): Perm (R0, R2, Re R1, Im R1) becomes Pack (R0, Re R1, Im R1, R2).
  float four[4] = {1, 2, 3, 4};
  P::ownsPermToPack_32f(four, 4);
  EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{1, 3, 4, 2}));
})

// The unpackers and packers of the toolkit: the spectrum of a real signal packed into either
// layout and unpacked again is the reference spectrum, the layouts agree at N = 2, and both
// layouts of the order-2 example.
TEST(FftLayouts, PackAndUnpackRoundTrip) {
  for (int64_t n : {1, 2, 4, 8, 64}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = RandomReals<double>(size_t(n), uint64_t(n));
    const std::vector<ComplexL> half = ReferenceRealSpectrum(ToLongReal(x.data(), size_t(n)));
    const std::vector<long double> perm = PermFromHalf<long double>(half, n);
    const std::vector<long double> pack = PackFromHalf<long double>(half, n);
    const auto fromPerm = UnpackPerm<ComplexL>(perm.data(), n);
    const auto fromPack = UnpackPack<ComplexL>(pack.data(), n);
    std::vector<ComplexL> xc(n);
    for (int64_t i = 0; i < n; ++i) xc[i] = {x[i], 0};
    const std::vector<ComplexL> full = ReferenceDft(xc, kForward);
    EXPECT_LE(CompareSpectra(full, fromPerm).relMax, 1e-15L);
    EXPECT_LE(CompareSpectra(full, fromPack).relMax, 1e-15L);
    if (n <= 2) {
      EXPECT_EQ(perm, pack);
    }
  }
  const std::vector<ComplexL> half = {{10, 0}, {-2, 2}, {-2, 0}};  // x = 1, 2, 3, 4
  EXPECT_EQ(PermFromHalf<float>(half, 4), (std::vector<float>{10, -2, -2, 2}));
  EXPECT_EQ(PackFromHalf<float>(half, 4), (std::vector<float>{10, -2, 2, -2}));
}

}  // namespace
}  // namespace torvel::test
