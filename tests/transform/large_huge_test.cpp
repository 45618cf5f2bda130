// The large-order transforms above 2^22 points, up to the largest orders the records accept
// (gigabytes of data and tables): every order's tables inside their sized block and equal to
// their model; the transforms where the recursion starts, where the SSE4.1 path copies in chunks
// and at the top of the band, against the long-double reference at sampled bins, the exact
// spectrum of an impulse and a round trip; the SSSE3 and SSE4.1 paths at order 27; and the three
// kinds of operations at their highest orders.
//
// These tests carry the label "huge": the default test run leaves them out (ctest --preset huge
// runs them). Their suites start with Slow, so the emulated processors leave them out too.
#include <cmath>
#include <cstring>
#include <vector>

#include "support/fft_reference.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"
#include "transform/large_model.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

TORVEL_PATH_TEST(SlowHugeLargeTables, EveryOrderAboveTheDefaultRun, {
  for (int order = 23; order <= 28; ++order)
    ExpectLargeTables(TORVEL_LARGE_32FC(P, kLevel), P::vyxs_initTabTwd_L1_32f, order);
  for (int order = 23; order <= 27; ++order)
    ExpectLargeTables(TORVEL_LARGE_64FC(P, kLevel), P::vyxs_initTabTwd_L1_64f, order);
})

// Above the default run the SSSE3 and SSE4.1 paths build the same tables except the complex
// double order 27, whose inner level of 2^19 points they plan differently.
TEST(SlowHugeLargeTablesPaths, Ssse3AndSse41DifferOnlyAtOrder27) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  ExpectTablesDifferOnlyAt(TORVEL_LARGE_32FC(u8, 2), TORVEL_LARGE_32FC(y8, 3),
                           TORVEL_LARGE_64FC(u8, 2), TORVEL_LARGE_64FC(y8, 3), 23, 28, 23, 27,
                           {27});
}

// One order: the forward transform of the hashed signal (out of place and in place, bit for bit
// the same, where both fit), against the reference at 2^9 sampled bins; a round trip with the
// inverse switch on; the spectrum of an impulse at every bin.
template <typename C>
void CheckHugeOrder(const LargePathFns<C>& fns, int order, bool outOfPlaceToo) {
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc"));
  using R = Real<C>;
  const size_t n = size_t(1) << order;
  const uint64_t seed = uint64_t(order) * 3 + 1;
  LargeRecord<C> rec(fns, order);
  LargeArray<C> x(n, 0);
  FillHashed(x.data(), n, seed);
  if (outOfPlaceToo) {
    LargeArray<C> y(n, 8);
    RunLarge(fns, rec, x.data(), y.data(), kForward);
    RunLarge(fns, rec, x.data(), x.data(), kForward);
    EXPECT_TRUE(SameElementBits(y.data(), x.data(), n)) << "in place against out of place";
  } else {
    RunLarge(fns, rec, x.data(), x.data(), kForward);
  }
  const int64_t c = int64_t(n / 3) % int64_t(n >> 9);
  auto input = [seed](int64_t j) {
    const C v = HashedComplex<C>(seed, uint64_t(j));
    return ComplexL{v.re, v.im};
  };
  EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(SampledSpectrumOf(input, order, kForward, c, 9),
                                               SampledBins(x.data(), order, c, 9)),
                                int64_t(n)))
      << "bins from " << c;

  rec.SetNorm(false, true, R(1) / R(n));
  RunLarge(fns, rec, x.data(), x.data(), kInverse);
  ErrorSums back;
  for (size_t i = 0; i < n; ++i) back.Add(input(int64_t(i)), {x.data()[i].re, x.data()[i].im});
  EXPECT_TRUE(WithinTwoTransforms<R>(back.Error(), int64_t(n))) << "round trip";

  const size_t pos = n / 2 + 12345;
  std::memset(static_cast<void*>(x.data()), 0, n * sizeof(C));
  x.data()[pos] = C{1, 0};
  RunLarge(fns, rec, x.data(), x.data(), kForward);
  const UnitRoots w(order, kForward);
  ErrorSums impulse;
  for (size_t k = 0; k < n; ++k) impulse.Add(w(int64_t(k * pos)), {x.data()[k].re, x.data()[k].im});
  EXPECT_TRUE(WithinFftBound<R>(impulse.Error(), int64_t(n))) << "impulse at " << pos;
}

// Complex floats: order 23 (the SSE4.1 path's first chunked copy), the first order of the
// recursion (25 on the SSE3 path, 26 on the others) and the highest order, 28 (2 GiB of data).
// Complex doubles: 23 (the SSE3 path's first recursion, SSE4.1's chunked copy), 25 (the others'
// first recursion) and the highest, 27.
TORVEL_PATH_TEST(SlowHugeLargeFft, RecursionChunkedCopyAndTheHighestOrders, {
  const auto f32 = TORVEL_LARGE_32FC(P, kLevel);
  const auto f64 = TORVEL_LARGE_64FC(P, kLevel);
  CheckHugeOrder(f32, 23, true);
  if (kLevel == 1) CheckHugeOrder(f32, 24, true);
  CheckHugeOrder(f32, kLevel == 1 ? 25 : 26, true);
  CheckHugeOrder(f32, 28, false);
  CheckHugeOrder(f64, 23, true);
  if (kLevel > 1) CheckHugeOrder(f64, 25, true);
  CheckHugeOrder(f64, 27, false);
})

// A digest of n elements' bytes (FNV-1a over 64-bit words).
template <typename C>
uint64_t Digest(const C* p, size_t n) {
  const uint64_t* w = reinterpret_cast<const uint64_t*>(p);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n * sizeof(C) / 8; ++i) h = (h ^ w[i]) * 0x100000001b3ull;
  return h;
}

// The SSSE3 and SSE4.1 paths give the same complex double transforms above 2^22 points except at
// order 27, whose inner level of 2^19 points they plan differently.
TEST(SlowHugeLargeFftPaths, Ssse3AndSse41DifferOnlyAtOrder27) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  for (int order = 23; order <= 27; ++order) {
    SCOPED_TRACE(::testing::Message() << "64fc order " << order);
    const size_t n = size_t(1) << order;
    LargeArray<complex64f> x(n, 0);
    uint64_t digest[2];
    for (int level : {2, 3}) {
      LargeRecord<complex64f> rec(level == 2 ? TORVEL_LARGE_64FC(u8, 2) : TORVEL_LARGE_64FC(y8, 3),
                                  order);
      FillHashed(x.data(), n, 9);
      (level == 2 ? u8::vyxs_cFftFwd_Large_64fc : y8::vyxs_cFftFwd_Large_64fc)(
          rec.spec, x.data(), x.data(), order, rec.Work());
      digest[level - 2] = Digest(x.data(), n);
    }
    EXPECT_EQ(digest[0] == digest[1], order != 27);
  }
}

// ---- The operations at their highest orders -----------------------------------------------------

// Bin k of the full spectrum of a real signal from its Perm layout (X[N - k] = conj X[k]).
template <typename T>
ComplexL PermBin(const T* perm, int64_t n, int64_t k) {
  if (k == 0) return {perm[0], 0};
  if (k == n / 2) return {perm[1], 0};
  if (k < n / 2) return {perm[2 * k], perm[2 * k + 1]};
  return {perm[2 * (n - k)], -perm[2 * (n - k) + 1]};
}

// The real kind of order `order` in place: the Perm spectrum of the hashed signal against the
// reference at sampled bins, then the inverse back to the signal (FftNormInv: forward unscaled,
// inverse by 1/N).
template <typename T>
void CheckRealOps(const FftApi& api, FftKind kind, FftOp fwd, FftOp inv, int order) {
  SCOPED_TRACE(::testing::Message() << KindName(kind) << " order " << order);
  const FftRecord rec(api.Of(kind), order, FftNormInv);
  ASSERT_EQ(rec.status, vyxStsNoErr);
  EXPECT_TRUE(rec.GuardsIntact());
  const int64_t n = int64_t(1) << order;
  Block data = AllocateBlock(size_t(n) * sizeof(T));
  T* x = reinterpret_cast<T*>(data.get());
  for (int64_t i = 0; i < n; ++i) x[i] = HashedValue<T>(11, uint64_t(i));
  Block work = AllocateBlock(size_t(rec.sizes.work));
  ASSERT_EQ(api.Run(fwd, x, x, rec.spec, work.get()), vyxStsNoErr);
  auto input = [](int64_t j) { return ComplexL{HashedValue<T>(11, uint64_t(j)), 0}; };
  const int64_t c = (n / 5) % (n >> 9);
  const std::vector<ComplexL> ref = SampledSpectrumOf(input, order, kForward, c, 9);
  std::vector<ComplexL> got;
  for (int64_t q = 0; q < 512; ++q) got.push_back(PermBin(x, n, c + q * (n >> 9)));
  EXPECT_TRUE(WithinFftBound<T>(CompareSpectra(ref, got), n)) << "bins from " << c;
  ASSERT_EQ(api.Run(inv, x, x, rec.spec, work.get()), vyxStsNoErr);
  ErrorSums back;
  for (int64_t i = 0; i < n; ++i) back.Add(input(i), {x[i], 0});
  EXPECT_TRUE(WithinTwoTransforms<T>(back.Error(), n)) << "round trip";
}

TORVEL_PATH_TEST(SlowHugeLargeBand, OperationsAtTheHighestOrders, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  CheckRealOps<float>(api, FftKindReal32f, FftOp::kFwdPerm32, FftOp::kInvPerm32, 29);
  CheckRealOps<double>(api, FftKindReal64f, FftOp::kFwdPerm64, FftOp::kInvPerm64, 28);
  // Complex floats of order 28, in place, with a work buffer of the record's own.
  const int order = 28;
  const int64_t n = int64_t(1) << order;
  const FftRecord rec(api.Of(FftKindComplex32f), order, FftNormSqrt);
  ASSERT_EQ(rec.status, vyxStsNoErr);
  LargeArray<complex32f> x(size_t(n), 8);
  FillHashed(x.data(), size_t(n), 13);
  ASSERT_EQ(api.Run(FftOp::kFwdC, x.data(), x.data(), rec.spec, nullptr), vyxStsNoErr);
  ASSERT_EQ(api.Run(FftOp::kInvC, x.data(), x.data(), rec.spec, nullptr), vyxStsNoErr);
  ErrorSums back;
  for (int64_t i = 0; i < n; ++i) {
    const complex32f v = HashedComplex<complex32f>(13, uint64_t(i));
    back.Add({v.re, v.im}, {x.data()[i].re, x.data()[i].im});
  }
  EXPECT_TRUE(WithinTwoTransforms<float>(back.Error(), n)) << "complex round trip, 1/sqrt(N)";
})

}  // namespace
}  // namespace torvel::test
