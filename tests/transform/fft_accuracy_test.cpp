// The one-dimensional transforms against the long-double reference at every order this library
// runs, every kind and both directions, unscaled and scaled: relative RMS error below
// c * log2(N) * eps (c = 3.35 per level of the factorisation, plus eps/2 for a scaling pass; see
// FftErrorBound), and the relative maximum error below the same times sqrt(N). Round trips give
// the input back; impulses and constants give exact results. The orders above 12 are in the
// Slow tests.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/fft_layouts.h"
#include "support/fft_reference.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"

namespace torvel::test {
namespace {

// The highest order the fast tests run; the Slow ones run the rest.
constexpr int kFastOrders = 12;

// ---- References --------------------------------------------------------------------------------

std::vector<ComplexL> ComplexOfReal(const std::vector<long double>& x) {
  std::vector<ComplexL> c(x.size());
  for (size_t i = 0; i < x.size(); ++i) c[i] = {x[i], 0};
  return c;
}
std::vector<long double> RealParts(const std::vector<ComplexL>& c) {
  std::vector<long double> r(c.size());
  for (size_t i = 0; i < c.size(); ++i) r[i] = c[i].re;
  return r;
}
std::vector<ComplexL> Scaled(std::vector<ComplexL> x, long double s) {
  for (ComplexL& v : x) v = {v.re * s, v.im * s};
  return x;
}

// What an op's output means, in long double: the full complex spectrum (forward ops and both
// complex ops) or N real values (real inverses).
struct Seen {
  std::vector<ComplexL> spectrum;
  std::vector<long double> real;
};

template <typename T>
const T* As(const std::vector<uint8_t>& b) {
  return reinterpret_cast<const T*>(b.data());
}

Seen SeeOutput(FftOp op, int order, const std::vector<uint8_t>& out) {
  const int64_t n = int64_t(1) << order;
  switch (op) {
    case FftOp::kFwdC:
    case FftOp::kInvC:
      return {ToLong(As<complex32f>(out), size_t(n)), {}};
    case FftOp::kFwdPerm32:
      return {UnpackPerm<ComplexL>(As<float>(out), n), {}};
    case FftOp::kFwdPack32:
      return {UnpackPack<ComplexL>(As<float>(out), n), {}};
    case FftOp::kFwdPerm64:
      return {UnpackPerm<ComplexL>(As<double>(out), n), {}};
    case FftOp::kInvPerm32:
    case FftOp::kInvPack32:
      return {{}, ToLongReal(As<float>(out), size_t(n))};
    case FftOp::kInvPerm64:
      return {{}, ToLongReal(As<double>(out), size_t(n))};
  }
  return {};
}

// The exact transform of the op's input (O(N log N) in long double), times scale.
Seen Reference(FftOp op, int order, const std::vector<uint8_t>& in, long double scale) {
  const int64_t n = int64_t(1) << order;
  switch (op) {
    case FftOp::kFwdC:
    case FftOp::kInvC:
      return {Scaled(ReferenceFft(ToLong(As<complex32f>(in), size_t(n)),
                                  op == FftOp::kFwdC ? kForward : kInverse),
                     scale),
              {}};
    case FftOp::kFwdPerm32:
    case FftOp::kFwdPack32:
      return {Scaled(ReferenceFft(ComplexOfReal(ToLongReal(As<float>(in), size_t(n))), kForward),
                     scale),
              {}};
    case FftOp::kFwdPerm64:
      return {Scaled(ReferenceFft(ComplexOfReal(ToLongReal(As<double>(in), size_t(n))), kForward),
                     scale),
              {}};
    case FftOp::kInvPerm32:
      return {
          {},
          RealParts(Scaled(ReferenceFft(UnpackPerm<ComplexL>(As<float>(in), n), kInverse), scale))};
    case FftOp::kInvPack32:
      return {
          {},
          RealParts(Scaled(ReferenceFft(UnpackPack<ComplexL>(As<float>(in), n), kInverse), scale))};
    case FftOp::kInvPerm64:
      return {{},
              RealParts(
                  Scaled(ReferenceFft(UnpackPerm<ComplexL>(As<double>(in), n), kInverse), scale))};
  }
  return {};
}

FftError Compare(const Seen& ref, const Seen& got) {
  return ref.real.empty() ? CompareSpectra(ref.spectrum, got.spectrum)
                          : CompareReal(ref.real, got.real);
}

// The factor a record applies in the op's direction, or 1.
long double AppliedScale(FftOp op, const FftSpec* spec) {
  if ((IsInverse(op) ? spec->invNorm : spec->fwdNorm) == 0) return 1;
  return KindOf(op) == FftKindReal64f ? spec->normFactor.f64 : spec->normFactor.f32;
}

::testing::AssertionResult WithinBound(FftOp op, const FftError& e, int order, bool scaled) {
  const int64_t n = int64_t(1) << order;
  return KindOf(op) == FftKindReal64f ? WithinFftBound<double>(e, n, scaled ? 1 : 0)
                                      : WithinFftBound<float>(e, n, scaled ? 1 : 0);
}

// Every op of the library at orders first .. last (capped at what this path runs), unscaled,
// scaled in its own direction and by 1/sqrt(N).
void ExpectOrdersMatchTheReference(const FftApi& api, int first, int last) {
  for (FftOp op : kFftOps) {
    const FftKind kind = KindOf(op);
    const int flags[] = {FftNormNone, IsInverse(op) ? FftNormInv : FftNormFwd, FftNormSqrt};
    for (int order = first; order <= std::min(last, api.MaxOrderBelowLarge(kind)); ++order)
      for (int flag : flags) {
        const FftRecord rec(api.Of(kind), order, flag);
        ASSERT_EQ(rec.status, vyxStsNoErr) << KindName(kind) << " order " << order;
        const std::vector<uint8_t> in = RandomInput(op, order, uint64_t(order * 31 + flag));
        const std::vector<uint8_t> out = RunOpBytes(api, op, rec.spec, order, in);
        const long double scale = AppliedScale(op, rec.spec);
        EXPECT_TRUE(WithinBound(op,
                                Compare(Reference(op, order, in, scale), SeeOutput(op, order, out)),
                                order, scale != 1))
            << OpName(op) << " order " << order << " flag " << flag;
      }
  }
}

TORVEL_PATH_TEST(FftTransforms, MatchTheReferenceUpToOrder12,
                 { ExpectOrdersMatchTheReference(TORVEL_FFT_API(P, kLevel), 0, kFastOrders); })

TORVEL_PATH_TEST(FftTransforms, SlowMatchTheReferenceAboveOrder12,
                 { ExpectOrdersMatchTheReference(TORVEL_FFT_API(P, kLevel), kFastOrders + 1, 29); })

// ---- Round trips -------------------------------------------------------------------------------

// Forward then inverse through one record: with 1/sqrt(N) both ways, or 1/N on one side, the
// input comes back (times the factors as the record holds them); unscaled, N times the input.
void ExpectRoundTrips(const FftApi& api, int first, int last) {
  struct Pair {
    FftOp fwd, inv;
  };
  for (const Pair& p :
       {Pair{FftOp::kFwdC, FftOp::kInvC}, Pair{FftOp::kFwdPerm32, FftOp::kInvPerm32},
        Pair{FftOp::kFwdPack32, FftOp::kInvPack32}, Pair{FftOp::kFwdPerm64, FftOp::kInvPerm64}}) {
    const FftKind kind = KindOf(p.fwd);
    for (int order = first; order <= std::min(last, api.MaxOrderBelowLarge(kind)); ++order)
      for (int flag : kFftFlags) {
        const FftRecord rec(api.Of(kind), order, flag);
        ASSERT_EQ(rec.status, vyxStsNoErr);
        const std::vector<uint8_t> x = RandomInput(p.fwd, order, uint64_t(order + 100 * flag));
        const std::vector<uint8_t> back =
            RunOpBytes(api, p.inv, rec.spec, order, RunOpBytes(api, p.fwd, rec.spec, order, x));
        // The input times N and the factors the record applies on the way (1/N on one side, its
        // 1/sqrt(N) twice, or none): the 32-bit records' 1/sqrt(N) comes from the processor's
        // reciprocal square root estimate, so its last bits, held by the record tests, are the
        // processor's and are not the round trip's error.
        const long double factor = std::ldexp(1.0L, order) * AppliedScale(p.fwd, rec.spec) *
                                   AppliedScale(p.inv, rec.spec);
        // Input and output have the layout of the forward op's input.
        Seen want = SeeOutput(p.inv, order, x);
        const Seen got = SeeOutput(p.inv, order, back);
        want.spectrum = Scaled(want.spectrum, factor);
        for (long double& v : want.real) v *= factor;
        // Two transforms, and up to two scalings.
        FftError e = Compare(want, got);
        e.relRms /= 2;
        e.relMax /= 2;
        EXPECT_TRUE(WithinBound(p.fwd, e, order, flag != FftNormNone))
            << OpName(p.fwd) << " then " << OpName(p.inv) << " order " << order << " flag " << flag;
      }
  }
}

TORVEL_PATH_TEST(FftTransforms, RoundTripsGiveTheInputBack,
                 { ExpectRoundTrips(TORVEL_FFT_API(P, kLevel), 0, kFastOrders); })

TORVEL_PATH_TEST(FftTransforms, SlowRoundTripsAboveOrder12,
                 { ExpectRoundTrips(TORVEL_FFT_API(P, kLevel), kFastOrders + 1, 29); })

// ---- Exact cases -------------------------------------------------------------------------------

// Unscaled, an impulse at 0 has every bin 1 and a constant has N at bin 0 and zeros elsewhere,
// exactly (every product is by 1 or 0, every sum exact); the real inverses of a spectrum with
// only X[0] = 1 or only X[N/2] = 1 are 1 and (-1)^n, exactly. Zeros may carry either sign.
template <typename T>
std::vector<T> RealOnes(size_t n, T value) {
  return std::vector<T>(n, value);
}

void ExpectExactCases(const FftApi& api, int first, int last) {
  for (FftKind kind : kFftKinds)
    for (int order = first; order <= std::min(last, api.MaxOrderBelowLarge(kind)); ++order) {
      const FftRecord rec(api.Of(kind), order, FftNormNone);
      ASSERT_EQ(rec.status, vyxStsNoErr);
      const size_t n = size_t(1) << order;
      const std::string where = std::string(KindName(kind)) + " order " + std::to_string(order);
      if (kind == FftKindComplex32f) {
        std::vector<complex32f> impulse(n, {0, 0}), ones(n, {1, 1});
        impulse[0] = {1, 0};
        for (FftOp op : {FftOp::kFwdC, FftOp::kInvC}) {
          const auto a = RunOp(api, op, rec.spec, order, impulse);
          const auto b = RunOp(api, op, rec.spec, order, ones);
          for (size_t k = 0; k < n; ++k) {
            ASSERT_TRUE(a[k].re == 1 && a[k].im == 0) << where << " impulse bin " << k;
            const float want = k == 0 ? float(n) : 0.0f;
            ASSERT_TRUE(b[k].re == want && b[k].im == want) << where << " constant bin " << k;
          }
        }
        continue;
      }
      auto check = [&](auto zero) {
        using T = decltype(zero);
        const bool wide = sizeof(T) == 8;
        const FftOp fwd = wide ? FftOp::kFwdPerm64 : FftOp::kFwdPerm32;
        const FftOp inv = wide ? FftOp::kInvPerm64 : FftOp::kInvPerm32;
        std::vector<T> impulse(n, 0);
        impulse[0] = 1;
        // Perm of the impulse: X[0], X[N/2] and every Re X[k] are 1, every Im X[k] is 0.
        const auto a = RunOp(api, fwd, rec.spec, order, impulse);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(a[i], (i < 2 || i % 2 == 0) ? 1 : 0) << where << " impulse position " << i;
        const auto b = RunOp(api, fwd, rec.spec, order, RealOnes<T>(n, 1));
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(b[i], i == 0 ? T(n) : 0) << where << " constant position " << i;
        // Inverses: only X[0], then only X[N/2] (Perm position 1).
        const auto c = RunOp(api, inv, rec.spec, order, impulse);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(c[i], 1) << where << " inverse of X[0] at " << i;
        if (n >= 2) {
          std::vector<T> nyquist(n, 0);
          nyquist[1] = 1;
          const auto d = RunOp(api, inv, rec.spec, order, nyquist);
          for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(d[i], i % 2 ? -1 : 1) << where << " inverse of X[N/2] at " << i;
        }
      };
      if (kind == FftKindReal32f)
        check(0.0f);
      else
        check(0.0);
    }
}

TORVEL_PATH_TEST(FftTransforms, ImpulsesAndConstantsAreExact,
                 { ExpectExactCases(TORVEL_FFT_API(P, kLevel), 0, kFastOrders); })

TORVEL_PATH_TEST(FftTransforms, SlowImpulsesAndConstantsAboveOrder12,
                 { ExpectExactCases(TORVEL_FFT_API(P, kLevel), kFastOrders + 1, 29); })

// The edge cases of the layouts: real order 1 gives (x0 + x1, x0 - x1) in Perm and Pack, real
// order 2 Perm (R0, R2, Re R1, Im R1) and Pack (R0, Re R1, Im R1, R2); complex order 0 copies,
// and scales by normFactor = 1.
TORVEL_PATH_TEST(FftTransforms, SmallestOrdersLayOutTheirResultsAsDocumented, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  {
    const FftRecord rec(api.Of(FftKindComplex32f), 0, FftNormFwd);
    EXPECT_EQ(rec.spec->normFactor.f32, 1.0f);
    const auto out = RunOp(api, FftOp::kFwdC, rec.spec, 0, std::vector<complex32f>{{3.5f, -2.25f}});
    EXPECT_TRUE(out[0].re == 3.5f && out[0].im == -2.25f);
  }
  const FftRecord r1(api.Of(FftKindReal32f), 1, FftNormNone);
  for (FftOp op : {FftOp::kFwdPerm32, FftOp::kFwdPack32}) {
    const auto out = RunOp(api, op, r1.spec, 1, std::vector<float>{3, 5});
    EXPECT_TRUE(out[0] == 8 && out[1] == -2) << OpName(op);
  }
  const FftRecord r2(api.Of(FftKindReal32f), 2, FftNormNone);
  const std::vector<float> x = {1, 2, 4, 8};  // R0 15, R1 = -3 + 6i, R2 -5
  EXPECT_EQ(RunOp(api, FftOp::kFwdPerm32, r2.spec, 2, x), (std::vector<float>{15, -5, -3, 6}));
  EXPECT_EQ(RunOp(api, FftOp::kFwdPack32, r2.spec, 2, x), (std::vector<float>{15, -3, 6, -5}));
  const FftRecord r64(api.Of(FftKindReal64f), 1, FftNormNone);
  EXPECT_EQ(RunOp(api, FftOp::kFwdPerm64, r64.spec, 1, std::vector<double>{3, 5}),
            (std::vector<double>{8, -2}));
})

}  // namespace
}  // namespace torvel::test
