// The one-dimensional transforms beyond their accuracy: the check order and statuses (nothing
// written on an error), the work buffer (the caller's at any offset, or one of their own, and a
// failed allocation), in place and at every alignment bit for bit as out of place, Pack as the
// rearranged Perm, the composition of each band (bit reversal and the in-place kernel as the
// natural-order kernel, the scaling pass, the real transforms as the half-length complex
// transform and the recombination), one record shared by several threads, and the paths that
// agree bit for bit.

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/test_hooks.h"
#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/library.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"

#define TORVEL_PATH_DECLS "path/transform/radix4/radix4.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/real_spectrum.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr int kFastOrders = 12;

std::string Where(FftOp op, int order, const std::string& what = "") {
  return std::string(OpName(op)) + " order " + std::to_string(order) + (what.empty() ? "" : " ") +
         what;
}

// Whether two results hold the same bytes, naming the first difference.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return ::testing::AssertionFailure() << "first difference at byte " << i;
  return ::testing::AssertionSuccess() << "all " << a.size() << " bytes equal";
}

// ---- Checks ------------------------------------------------------------------------------------

// Null record, then its kind (another kind, a released record), then null data; nothing is
// written on any of them.
TORVEL_PATH_TEST(FftTransforms, ChecksComeInOrderAndFailuresWriteNothing, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (int order : {3, 6, 9}) {
    const FftRecord records[3] = {{api.Of(FftKindComplex32f), order, FftNormFwd},
                                  {api.Of(FftKindReal32f), order, FftNormFwd},
                                  {api.Of(FftKindReal64f), order, FftNormFwd}};
    const size_t bytes = size_t(16) << order;
    const std::vector<uint8_t> in(bytes, 0x3C);
    for (FftOp op : kFftOps) {
      Guarded<uint8_t> dst(bytes);
      auto run = [&](const void* src, void* out, const FftSpec* spec) {
        return api.Run(op, src, out, spec, nullptr);
      };
      const FftSpec* own = records[KindOf(op) == FftKindComplex32f ? 0
                                   : KindOf(op) == FftKindReal32f  ? 1
                                                                   : 2]
                               .spec;
      EXPECT_EQ(run(nullptr, nullptr, nullptr), vyxStsNullPtrErr) << Where(op, order);
      EXPECT_EQ(run(in.data(), dst.data(), nullptr), vyxStsNullPtrErr) << Where(op, order);
      for (const FftRecord& other : records)
        if (other.spec->contextId != KindOf(op)) {
          EXPECT_EQ(run(nullptr, nullptr, other.spec), vyxStsContextMatchErr) << Where(op, order);
          EXPECT_EQ(run(in.data(), dst.data(), other.spec), vyxStsContextMatchErr)
              << Where(op, order);
        }
      EXPECT_EQ(run(nullptr, dst.data(), own), vyxStsNullPtrErr) << Where(op, order);
      EXPECT_EQ(run(in.data(), nullptr, own), vyxStsNullPtrErr) << Where(op, order);
      for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(dst[i], Guarded<uint8_t>::kPattern) << Where(op, order, "wrote on an error");
      EXPECT_TRUE(dst.GuardsIntact());
    }
  }
  // A released record is refused.
  for (FftOp op : kFftOps) {
    FftRecord rec(api.Of(KindOf(op)), 7, FftNormNone);
    ASSERT_EQ(rec.api.free(rec.spec), vyxStsNoErr);
    std::vector<double> in(128, 1.0), out(128, 2.0);
    EXPECT_EQ(api.Run(op, in.data(), out.data(), rec.spec, nullptr), vyxStsContextMatchErr)
        << OpName(op);
    EXPECT_EQ(out, std::vector<double>(128, 2.0));
    rec.spec = nullptr;
  }
})

// ---- Work buffer -------------------------------------------------------------------------------

// The library's blocks in use: a leak shows as one more after the call than before it.
long BlocksInUse() { return test_hooks::LiveBlocks(); }

// Without a work buffer the transforms that need one allocate it for the call and release it; a
// failed allocation gives vyxStsMemAllocErr before anything is written. The small bands and
// calls with a buffer allocate nothing.
TORVEL_PATH_TEST(FftTransforms, OwnWorkBufferIsAllocatedPerCallOrRefused, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftOp op : kFftOps) {
    const FftKind kind = KindOf(op);
    for (int order = 0; order <= std::min(kFastOrders, api.MaxOrderBelowLarge(kind)); ++order) {
      const FftRecord rec(api.Of(kind), order, FftNormSqrt);
      ASSERT_EQ(rec.status, vyxStsNoErr);
      const bool needsWork = rec.sizes.work > 0;
      const FftBand band = api.Band(kind, order);
      EXPECT_EQ(needsWork, band == FftBand::kRadix4 || band == FftBand::kDirect)
          << Where(op, order);
      const std::vector<uint8_t> in = RandomInput(op, order, 5);
      const size_t bytes = in.size();

      // With a buffer: no allocation.
      test_hooks::Reset();
      RunOpBytes(api, op, rec.spec, order, in);
      EXPECT_EQ(test_hooks::AllocationCount(), 0) << Where(op, order, "with a buffer");

      // Without one: one allocation where work is needed, released again.
      const std::vector<uint8_t> own = RunOpBytes(api, op, rec.spec, order, in, {.ownWork = true});
      Guarded<uint8_t> src(bytes), dst(bytes);
      std::memcpy(src.data(), in.data(), bytes);
      const long before = BlocksInUse();
      test_hooks::Reset();
      EXPECT_EQ(api.Run(op, src.data(), dst.data(), rec.spec, nullptr), vyxStsNoErr);
      EXPECT_EQ(test_hooks::AllocationCount(), needsWork ? 1 : 0) << Where(op, order);
      if (rec.sizes.work > 2048) {
        EXPECT_EQ(BlocksInUse(), before) << Where(op, order, "kept its work buffer");
      }
      EXPECT_EQ(std::memcmp(dst.data(), own.data(), bytes), 0) << Where(op, order);

      // The allocation fails: refused, nothing written.
      std::memset(dst.data(), Guarded<uint8_t>::kPattern, bytes);
      test_hooks::FailAllocation(1);
      const StatusCode st = api.Run(op, src.data(), dst.data(), rec.spec, nullptr);
      test_hooks::Reset();
      if (needsWork) {
        EXPECT_EQ(st, vyxStsMemAllocErr) << Where(op, order);
        for (size_t i = 0; i < bytes; ++i)
          ASSERT_EQ(dst[i], Guarded<uint8_t>::kPattern) << Where(op, order, "wrote on an error");
        // In place too.
        test_hooks::FailAllocation(1);
        EXPECT_EQ(api.Run(op, src.data(), src.data(), rec.spec, nullptr), vyxStsMemAllocErr);
        test_hooks::Reset();
        EXPECT_EQ(std::memcmp(src.data(), in.data(), bytes), 0) << Where(op, order, "in place");
      } else {
        EXPECT_EQ(st, vyxStsNoErr) << Where(op, order);
        EXPECT_EQ(std::memcmp(dst.data(), own.data(), bytes), 0) << Where(op, order);
      }
    }
  }
})

// ---- The same bits however the call is laid out ---------------------------------------------

// In place, at offsets from a 16-byte boundary (real 32-bit data at every float offset, so the
// complex view is only 4-byte aligned), with the caller's buffer at any offset or their own: the
// same bits as out of place on aligned buffers.
void ExpectLayoutIndependence(const FftApi& api, int first, int last) {
  for (FftOp op : kFftOps) {
    const FftKind kind = KindOf(op);
    const size_t e = ElementBytes(op);
    std::vector<FftPlacement> placements = {
        {.inPlace = true},
        {.srcOffset = 8, .dstOffset = 8},
        {.inPlace = true, .srcOffset = 8},
        {.srcOffset = 8, .dstOffset = 0, .workOffset = 31},
        {.ownWork = true},
        {.inPlace = true, .ownWork = true},
    };
    if (e == 4) {
      placements.push_back({.srcOffset = 4, .dstOffset = 12});
      placements.push_back({.inPlace = true, .srcOffset = 12});
      placements.push_back({.srcOffset = 12, .dstOffset = 4, .workOffset = 17});
    }
    for (int order = first; order <= std::min(last, api.MaxOrderBelowLarge(kind)); ++order)
      for (int flag : {FftNormNone, FftNormSqrt}) {
        const FftRecord rec(api.Of(kind), order, flag);
        ASSERT_EQ(rec.status, vyxStsNoErr);
        const std::vector<uint8_t> in = RandomInput(op, order, uint64_t(order));
        const std::vector<uint8_t> ref = RunOpBytes(api, op, rec.spec, order, in);
        for (const FftPlacement& at : placements) {
          const std::vector<uint8_t> got = RunOpBytes(api, op, rec.spec, order, in, at);
          ASSERT_TRUE(SameBytes(got, ref))
              << Where(op, order) << " flag " << flag << (at.inPlace ? " in place" : "") << " src +"
              << at.srcOffset << " dst +" << at.dstOffset << (at.ownWork ? " own work" : "");
        }
      }
  }
}

TORVEL_PATH_TEST(FftTransforms, InPlaceAlignmentAndWorkBufferChangeNoBit,
                 { ExpectLayoutIndependence(TORVEL_FFT_API(P, kLevel), 0, kFastOrders); })

TORVEL_PATH_TEST(FftTransforms, SlowInPlaceAlignmentAndWorkBufferAboveOrder12,
                 { ExpectLayoutIndependence(TORVEL_FFT_API(P, kLevel), kFastOrders + 1, 29); })

// The forward transform to Pack is the Perm result rearranged; the inverse from Pack reads the
// same spectrum and gives the same bits as the inverse from Perm.
TORVEL_PATH_TEST(FftTransforms, PackIsPermRearranged, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (int order = 0; order <= std::min(14, api.MaxOrderBelowLarge(FftKindReal32f)); ++order) {
    const FftRecord rec(api.Of(FftKindReal32f), order, order % 2 ? FftNormFwd : FftNormInv);
    const int n = 1 << order;
    const std::vector<float> x = RandomReals<float>(size_t(n), uint64_t(order));
    std::vector<float> perm = RunOp(api, FftOp::kFwdPerm32, rec.spec, order, x);
    const std::vector<float> pack = RunOp(api, FftOp::kFwdPack32, rec.spec, order, x);
    std::vector<float> rearranged = perm;
    P::ownsPermToPack_32f(rearranged.data(), n);
    ASSERT_TRUE(SameBits(rearranged.data(), pack.data(), size_t(n))) << "order " << order;
    ASSERT_TRUE(SameBits(RunOp(api, FftOp::kInvPerm32, rec.spec, order, perm).data(),
                         RunOp(api, FftOp::kInvPack32, rec.spec, order, pack).data(), size_t(n)))
        << "order " << order;
  }
})

// ---- How each band is composed ------------------------------------------------------------

// The natural-order radix-4 kernels give bit for bit the bit reversal followed by the in-place
// kernel; the direct band runs the latter, the radix-4 band the former.
template <typename C, typename NormFn, typename InPlaceFn, typename RevFn>
void ExpectBitReversalAndInPlace(const FftApi& api, const FftSpec* spec, int k, bool inv,
                                 NormFn norm, InPlaceFn inPlace, RevFn bitRev) {
  using R = decltype(C{}.re);
  const int64_t n = int64_t(1) << k;
  const std::vector<C> x = RandomComplex<C>(size_t(n), uint64_t(k));
  std::vector<C> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  std::vector<uint8_t> work(size_t(n) * sizeof(C) + 64);
  void* buf = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(work.data()) + 31) & ~31);
  const R* twd = static_cast<const R*>(spec->stageTwd);
  norm(x.data(), a.data(), n, twd, spec->bitRevTab, buf);
  bitRev(x.data(), b.data(), int(n), spec->bitRevTab);
  inPlace(b.data(), n, twd, buf, 1);
  EXPECT_TRUE(SameComplexBits(a.data(), b.data(), size_t(n)))
      << (inv ? "inverse" : "forward") << " complex order " << k;
  (void)api;
}

TORVEL_PATH_TEST(FftBands, NaturalOrderKernelIsBitReversalThenInPlace, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (int k = 6; k <= std::min(14, api.MaxOrderBelowLarge(FftKindComplex32f)); ++k) {
    if (api.Band(FftKindComplex32f, k) == FftBand::kThreaded) continue;  // other tables
    const FftRecord rec(api.Of(FftKindComplex32f), k, FftNormNone);
    ExpectBitReversalAndInPlace<complex32f>(api, rec.spec, k, false, P::vyxs_cRadix4FwdNorm_32fc,
                                            P::vyxs_cRadix4Fwd_32fc, P::vyxs_BitRev2_C);
    ExpectBitReversalAndInPlace<complex32f>(api, rec.spec, k, true, P::vyxs_cRadix4InvNorm_32fc,
                                            P::vyxs_cRadix4Inv_32fc, P::vyxs_BitRev2_C);
  }
  // The SSE3 64-bit in-place kernels take 16, 32 or 128 points and more.
  for (int order = 8; order <= std::min(15, api.MaxOrderBelowLarge(FftKindReal64f)); ++order) {
    if (api.Band(FftKindReal64f, order) == FftBand::kThreaded) continue;
    const FftRecord rec(api.Of(FftKindReal64f), order, FftNormNone);
    ExpectBitReversalAndInPlace<complex64f>(api, rec.spec, order - 1, false,
                                            P::vyxs_cRadix4FwdNorm_64fc, P::vyxs_cRadix4Fwd_64fc,
                                            P::vyxs_BitRev2_Z);
    ExpectBitReversalAndInPlace<complex64f>(api, rec.spec, order - 1, true,
                                            P::vyxs_cRadix4InvNorm_64fc, P::vyxs_cRadix4Inv_64fc,
                                            P::vyxs_BitRev2_Z);
  }
})

// Where this path and library have the direct band (complex order 16 on SSE3, 17 on SSSE3
// single-threaded), the transform equals the natural-order kernel on the record's tables, and
// the scaled transform that result times normFactor, element by element.
TORVEL_PATH_TEST(FftBands, SlowDirectBandEqualsTheNaturalOrderKernel, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  int tested = 0;
  for (int order = 0; order <= api.MaxOrderBelowLarge(FftKindComplex32f); ++order) {
    if (api.Band(FftKindComplex32f, order) != FftBand::kDirect) continue;
    ++tested;
    const int64_t n = int64_t(1) << order;
    for (bool inv : {false, true}) {
      const FftRecord rec(api.Of(FftKindComplex32f), order, inv ? FftNormInv : FftNormFwd);
      const std::vector<complex32f> x = RandomComplex<complex32f>(size_t(n), uint64_t(order));
      std::vector<complex32f> want(static_cast<size_t>(n));
      std::vector<uint8_t> work(size_t(rec.sizes.work));
      void* buf = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(work.data()) + 31) & ~31);
      (inv ? P::vyxs_cRadix4InvNorm_32fc : P::vyxs_cRadix4FwdNorm_32fc)(
          x.data(), want.data(), n, static_cast<const float*>(rec.spec->stageTwd),
          rec.spec->bitRevTab, buf);
      for (complex32f& v : want) {
        v.re = v.re * rec.spec->normFactor.f32;
        v.im = v.im * rec.spec->normFactor.f32;
      }
      const FftOp op = inv ? FftOp::kInvC : FftOp::kFwdC;
      const auto got = RunOp(api, op, rec.spec, order, x);
      EXPECT_TRUE(SameComplexBits(want.data(), got.data(), size_t(n))) << Where(op, order);
      const auto inPlace = RunOp(api, op, rec.spec, order, x, {.inPlace = true});
      EXPECT_TRUE(SameComplexBits(want.data(), inPlace.data(), size_t(n)))
          << Where(op, order, "in place");
    }
  }
  const bool hasDirect = kLevel == 1 || (kLevel == 2 && !ThreadedLibrary());
  EXPECT_EQ(tested, hasDirect ? 1 : 0);
})

// The radix-4 and direct bands scale in one pass over the result: the scaled transform is the
// unscaled one times normFactor, element by element. (The threaded band scales its sub-spectra
// instead; its own tests cover that.)
TORVEL_PATH_TEST(FftBands, ScalingIsOnePassOverTheComplexResult, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (int order = 6; order <= std::min(13, api.MaxOrderBelowLarge(FftKindComplex32f)); ++order)
    for (int flag : {FftNormFwd, FftNormInv, FftNormSqrt}) {
      if (api.Band(FftKindComplex32f, order) == FftBand::kThreaded) continue;
      const FftRecord plain(api.Of(FftKindComplex32f), order, FftNormNone);
      const FftRecord scaled(api.Of(FftKindComplex32f), order, flag);
      const auto x = RandomComplex<complex32f>(size_t(1) << order, uint64_t(order));
      for (FftOp op : {FftOp::kFwdC, FftOp::kInvC}) {
        auto want = RunOp(api, op, plain.spec, order, x);
        if ((op == FftOp::kFwdC ? scaled.spec->fwdNorm : scaled.spec->invNorm) != 0)
          for (complex32f& v : want) {
            v.re = v.re * scaled.spec->normFactor.f32;
            v.im = v.im * scaled.spec->normFactor.f32;
          }
        const auto got = RunOp(api, op, scaled.spec, order, x);
        ASSERT_TRUE(SameComplexBits(want.data(), got.data(), want.size()))
            << Where(op, order) << " flag " << flag;
      }
    }
})

// The real 32-bit transforms are the complex transform of half length on the same data, the
// fold of its bin 0 into X[0] and X[N/2], and the recombination with the record's table (the
// inverse: the same steps backwards), bit for bit, in every band.
void ExpectRealComposition(const FftApi& api, int first, int last,
                           void (*recombine)(float*, int, const RecombineTable*),
                           void (*ccsRecombine)(const float*, float*, int, const RecombineTable*)) {
  for (int order = first; order <= std::min(last, api.MaxOrderBelowLarge(FftKindReal32f));
       ++order) {
    const FftRecord real(api.Of(FftKindReal32f), order, FftNormNone);
    const FftRecord half(api.Of(FftKindComplex32f), order - 1, FftNormNone);
    ASSERT_EQ(real.status, vyxStsNoErr);
    ASSERT_EQ(half.status, vyxStsNoErr);
    const int n = 1 << order, l = n / 2;
    const std::vector<float> x = RandomReals<float>(size_t(n), uint64_t(order));
    std::vector<complex32f> z(static_cast<size_t>(l));
    std::memcpy(z.data(), x.data(), size_t(n) * sizeof(float));

    const auto zf = RunOp(api, FftOp::kFwdC, half.spec, order - 1, z);
    std::vector<float> want(static_cast<size_t>(n));
    std::memcpy(want.data(), zf.data(), want.size() * sizeof(float));
    const float a = want[0], b = want[1];
    want[0] = b + a;
    want[1] = a - b;
    recombine(want.data(), l, real.spec->realRecTab);
    const auto got = RunOp(api, FftOp::kFwdPerm32, real.spec, order, x);
    ASSERT_TRUE(SameBits(want.data(), got.data(), size_t(n))) << "forward order " << order;

    std::vector<float> spectrum(static_cast<size_t>(n));
    spectrum[0] = x[0] + x[1];
    spectrum[1] = x[0] - x[1];
    ccsRecombine(x.data(), spectrum.data(), l, real.spec->ccsRecTab);
    std::memcpy(z.data(), spectrum.data(), size_t(n) * sizeof(float));
    const auto zi = RunOp(api, FftOp::kInvC, half.spec, order - 1, z);
    const auto inv = RunOp(api, FftOp::kInvPerm32, real.spec, order, x);
    ASSERT_TRUE(SameBits(reinterpret_cast<const float*>(zi.data()), inv.data(), size_t(n)))
        << "inverse order " << order;
  }
}

TORVEL_PATH_TEST(FftBands, RealTransformIsTheHalfLengthComplexTransformAndTheRecombination, {
  ExpectRealComposition(TORVEL_FFT_API(P, kLevel), 5, kFastOrders, P::vyxs_cRealRecombine_32f,
                        P::vyxs_cCcsRecombine_32f);
})

TORVEL_PATH_TEST(FftBands, SlowRealTransformCompositionAboveOrder12, {
  ExpectRealComposition(TORVEL_FFT_API(P, kLevel), kFastOrders + 1, 29, P::vyxs_cRealRecombine_32f,
                        P::vyxs_cCcsRecombine_32f);
})

// ---- Threads -----------------------------------------------------------------------------------

// A record is only read by the transforms: several threads may transform with it at once, each
// with its own data and work buffer, and get what one thread gets.
TORVEL_PATH_TEST(FftTransforms, OneRecordServesSeveralThreadsAtOnce, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftOp op : {FftOp::kFwdC, FftOp::kInvPerm32, FftOp::kFwdPerm64}) {
    const int order = std::min(11, api.MaxOrderBelowLarge(KindOf(op)));
    const FftRecord rec(api.Of(KindOf(op)), order, FftNormSqrt);
    constexpr int kThreads = 4;
    std::vector<std::vector<uint8_t>> in(kThreads), want(kThreads), got(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      in[t] = RandomInput(op, order, uint64_t(t));
      want[t] = RunOpBytes(api, op, rec.spec, order, in[t]);
      got[t].resize(in[t].size());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        std::vector<uint8_t> work(size_t(rec.sizes.work));
        for (int rep = 0; rep < 20; ++rep)
          api.Run(op, in[t].data(), got[t].data(), rec.spec, t % 2 ? work.data() : nullptr);
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
      EXPECT_TRUE(SameBytes(got[t], want[t])) << OpName(op) << " thread " << t;
  }
})

// ---- Across paths ------------------------------------------------------------------------------

bool AllPathsRunHere() { return PathRunsHere(1) && PathRunsHere(2) && PathRunsHere(3); }

// Outputs of one op on each path, from the same input.
std::vector<std::vector<uint8_t>> OnEveryPath(const FftApi (&apis)[3], FftOp op, int order,
                                              int flag) {
  const std::vector<uint8_t> in = RandomInput(op, order, uint64_t(order) * 7 + 1);
  std::vector<std::vector<uint8_t>> out;
  for (const FftApi& api : apis) {
    const FftRecord rec(api.Of(KindOf(op)), order, flag);
    if (rec.status != vyxStsNoErr) {
      out.emplace_back();
      continue;
    }
    out.push_back(RunOpBytes(api, op, rec.spec, order, in));
  }
  return out;
}

#define TORVEL_ALL_FFT_APIS                                           \
  {                                                                   \
    TORVEL_FFT_API(::torvel::m7, 1), TORVEL_FFT_API(::torvel::u8, 2), \
        TORVEL_FFT_API(::torvel::y8, 3)                               \
  }

// The straight-line kernels are the same code on every path: their orders give the same bits.
TEST(FftAcrossPaths, SmallBandsGiveTheSameBitsOnEveryPath) {
  if (!AllPathsRunHere()) GTEST_SKIP() << "needs all three paths";
  const FftApi apis[3] = TORVEL_ALL_FFT_APIS;
  for (FftOp op : kFftOps)
    for (int order = 0; order <= 6; ++order) {
      const FftBand band = apis[0].Band(KindOf(op), order);
      if (band != FftBand::kSmall && band != FftBand::kHalfSmall) continue;
      for (int flag : kFftFlags) {
        if (flag == FftNormSqrt && KindOf(op) != FftKindReal64f) continue;  // estimate per path
        const auto out = OnEveryPath(apis, op, order, flag);
        EXPECT_TRUE(SameBytes(out[0], out[1])) << Where(op, order) << " flag " << flag;
        EXPECT_TRUE(SameBytes(out[0], out[2])) << Where(op, order) << " flag " << flag;
      }
    }
}

// Paths agree bit for bit where their factorisation agrees: SSSE3 and SSE4.1 run the same
// kernels and plans (the direct band of one and the radix-4 band of the other included), so
// they differ only where their recombination tables switch form at different orders (real
// 64-bit orders 17 and 18); SSE3 and SSSE3 share the 32-bit plans of complex orders 6, 11, 14
// and 16 and the 64-bit plans of complex orders 9, 12 and 15.
TEST(FftAcrossPaths, Radix4BandsAgreeWhereTheirPlansAgree) {
  if (!AllPathsRunHere()) GTEST_SKIP() << "needs all three paths";
  const FftApi apis[3] = TORVEL_ALL_FFT_APIS;
  for (FftOp op : kFftOps) {
    const FftKind kind = KindOf(op);
    for (int order = 7; order <= std::min(14, apis[1].MaxOrderBelowLarge(kind)); ++order) {
      const int k = kind == FftKindComplex32f ? order : order - 1;
      const auto out = OnEveryPath(apis, op, order, FftNormInv);
      EXPECT_TRUE(SameBytes(out[1], out[2])) << Where(op, order) << ": SSSE3 against SSE4.1";
      const bool samePlan = kind == FftKindReal64f ? (k == 9 || k == 12 || k == 15)
                                                   : (k == 6 || k == 11 || k == 14 || k == 16);
      if (order > apis[0].MaxOrderBelowLarge(kind)) continue;
      // The threaded library's SSSE3 path runs the middle orders through the threaded band.
      if (apis[1].Band(kind, order) == FftBand::kThreaded) continue;
      if (samePlan) {
        EXPECT_TRUE(SameBytes(out[0], out[1])) << Where(op, order) << ": SSE3 against SSSE3";
      } else if (k >= 7) {
        EXPECT_FALSE(SameBytes(out[0], out[1]))
            << Where(op, order) << ": plans differ, so should the bits";
      }
    }
  }
}

TEST(FftAcrossPaths, SlowRadix4BandsAgreeAtTheHighOrders) {
  if (!AllPathsRunHere()) GTEST_SKIP() << "needs all three paths";
  const FftApi apis[3] = TORVEL_ALL_FFT_APIS;
  for (FftOp op : kFftOps) {
    const FftKind kind = KindOf(op);
    for (int order = 15; order <= apis[1].MaxOrderBelowLarge(kind); ++order) {
      const auto out = OnEveryPath(apis, op, order, FftNormFwd);
      const bool recombineDiffers = kind == FftKindReal64f && (order == 17 || order == 18);
      if (recombineDiffers)
        EXPECT_FALSE(SameBytes(out[1], out[2]))
            << Where(op, order) << ": two-level against one-level";
      else
        EXPECT_TRUE(SameBytes(out[1], out[2])) << Where(op, order) << ": SSSE3 against SSE4.1";
    }
  }
}

}  // namespace
}  // namespace torvel::test
