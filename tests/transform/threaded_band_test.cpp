// Threaded transform band: the core kernels and the last radix-8 pass (SSSE3 and SSE4.1 paths of
// both libraries), and in the threaded library the two-region driver, its sizes and tables and
// its decision to fork, checked against long-double references, exact figures and each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/test_hooks.h"
#include "path/transform/fft_record.h"
#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/library_state.h"
#include "support/paths.h"

#if TORVEL_THREADED
#include <omp.h>
#endif

#define TORVEL_PATH_DECLS "path/transform/threaded/threaded.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

// Only the SSSE3 and SSE4.1 paths have the band.
#define TORVEL_BAND_TEST(Suite, Name, ...)                                    \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, TORVEL_PATH_DIRECT_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, TORVEL_PATH_DIRECT_, __VA_ARGS__)

namespace torvel::test {
namespace {

// ---- The band's functions of one path and element type ----------------------------------------

template <typename C>
struct BandFns {
  using R = decltype(C{}.re);
  void (*core[2])(const C*, C*, int, const R*, const int*, C*);  // forward, inverse
  void (*last[2])(const C*, C*, int, int, const R*);
  R* (*base)(int, R*);
  R* (*stage)(int, const R*, int, R*);
  int* (*bitRev)(int, int*);
#if TORVEL_THREADED
  void (*driver[2])(const FftSpec*, const C*, C*, int, uint8_t*);
  void (*sizes)(int, int*, int*, int*);
  void* (*init)(FftSpec*, int, const R*, int, void*);
#endif
};

#if TORVEL_THREADED
#define TORVEL_BAND_DRIVER_(P, c, t)                                               \
  {&P::vyxs_cFftFwd_MT_##c, &P::vyxs_cFftInv_MT_##c}, &P::vyxs_getSizesTwd_MT_##t, \
      &P::vyxs_initTabTwd_MT_##t
#else
#define TORVEL_BAND_DRIVER_(P, c, t)
#endif
#define TORVEL_BAND_FNS_(P, C, c, t)                                                         \
  BandFns<C> {                                                                               \
    {&P::vyxs_cFftFwd_CoreMT_##c, &P::vyxs_cFftInv_CoreMT_##c},                              \
        {&P::vyxs_cFftFwd_Fact8_Last_##c, &P::vyxs_cFftInv_Fact8_Last_##c},                  \
        &P::vyxs_initTabTwdBase_##t, &P::vyxs_initTabTwd_L1_##t, &P::vyxs_initTabBitRevNorm, \
        TORVEL_BAND_DRIVER_(P, c, t)                                                         \
  }
#define TORVEL_BAND_FNS32(P) TORVEL_BAND_FNS_(P, complex32f, 32fc, 32f)
#define TORVEL_BAND_FNS64(P) TORVEL_BAND_FNS_(P, complex64f, 64fc, 64f)

// Values per 32-byte group of the grouped split layout: subsequences per core call, columns per
// last-pass step.
template <typename C>
constexpr int64_t kGroup = 32 / int64_t(sizeof(C));

// Values i0 .. i0 + n - 1 of a grouped split area (groups of G: G real parts, then G imaginary).
template <typename C>
std::vector<ComplexL> Ungroup(const C* area, int64_t n) {
  using R = decltype(C{}.re);
  const R* p = reinterpret_cast<const R*>(area);
  std::vector<ComplexL> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t g = i / kGroup<C>, lane = i % kGroup<C>;
    out[size_t(i)] = {p[2 * kGroup<C> * g + lane], p[2 * kGroup<C> * g + kGroup<C> + lane]};
  }
  return out;
}
template <typename C>
void Group(const std::vector<C>& values, C* area) {
  using R = decltype(C{}.re);
  R* p = reinterpret_cast<R*>(area);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t g = i / kGroup<C>, lane = i % kGroup<C>;
    p[2 * kGroup<C> * g + lane] = values[i].re;
    p[2 * kGroup<C> * g + kGroup<C> + lane] = values[i].im;
  }
}

template <typename T>
bool AllPattern(const Guarded<T>& g) {
  const auto* p = reinterpret_cast<const unsigned char*>(g.data());
  for (size_t i = 0; i < g.size() * sizeof(T); ++i)
    if (p[i] != Guarded<T>::kPattern) return false;
  return true;
}

// The sub-transform tables of order k (index table, stage twiddles) as the band's builder lays
// them, each from its own builder.
template <typename C>
struct SubTables {
  using R = decltype(C{}.re);
  SubTables(const BandFns<C>& f, int k)
      : base((size_t(1) << k) / 4 + 16), bitRev((size_t(1) << k) / 4 + 16), stage(size_t(2) << k) {
    f.base(k, base.data());
    f.bitRev(k, bitRev.data());
    f.stage(k, base.data(), k, stage.data());
  }
  std::vector<R> base;
  std::vector<int> bitRev;
  Guarded<R> stage;
};

// ---- Core kernel
// ---------------------------------------------------------------------------------

// Each of the call's G areas holds the spectrum of its subsequence src[8m + j], in the grouped
// split layout, within the transform bound; the scratch stays untouched; an unaligned source,
// an unaligned destination (through the scratch) and the source as destination give the same
// bits.
template <typename C>
void ExpectCoreKernel(const BandFns<C>& f, int k) {
  using R = decltype(C{}.re);
  constexpr int64_t G = kGroup<C>;
  const int64_t len = int64_t(1) << k;
  const SubTables<C> t(f, k);
  const std::vector<C> x = RandomComplex<C>(size_t(8 * len), uint64_t(k));
  Guarded<C> src(size_t(8 * len)), src8(size_t(8 * len), 8);
  std::memcpy(src.data(), x.data(), x.size() * sizeof(C));
  std::memcpy(src8.data(), x.data(), x.size() * sizeof(C));
  for (int inv : {0, 1})
    for (int64_t g = 0; g < 8 / G; ++g) {
      const std::string where = std::string(inv ? "inverse" : "forward") + " len " +
                                std::to_string(len) + " group " + std::to_string(g);
      Guarded<C> dst(size_t(G * len)), scratch(size_t(G * len));
      f.core[inv](src.data() + G * g, dst.data(), int(len), t.stage.data(), t.bitRev.data(),
                  scratch.data());
      EXPECT_TRUE(AllPattern(scratch)) << where << ": scratch touched";
      EXPECT_TRUE(dst.GuardsIntact()) << where;
      for (int64_t j = 0; j < G; ++j) {
        std::vector<ComplexL> xs(static_cast<size_t>(len));
        for (int64_t m = 0; m < len; ++m)
          xs[size_t(m)] = {x[8 * m + G * g + j].re, x[8 * m + G * g + j].im};
        const auto ref = ReferenceFft(xs, inv ? kInverse : kForward);
        EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(ref, Ungroup(dst.data() + j * len, len)), len))
            << where << " area " << j;
      }
      Guarded<C> other(size_t(G * len)), dst8(size_t(G * len), 8), scratch2(size_t(G * len));
      f.core[inv](src8.data() + G * g, other.data(), int(len), t.stage.data(), t.bitRev.data(),
                  scratch.data());
      EXPECT_TRUE(SameComplexBits(dst.data(), other.data(), size_t(G * len)))
          << where << ": source 8 bytes off";
      f.core[inv](src.data() + G * g, dst8.data(), int(len), t.stage.data(), t.bitRev.data(),
                  scratch2.data());
      EXPECT_TRUE(SameComplexBits(dst.data(), dst8.data(), size_t(G * len)))
          << where << ": destination 8 bytes off";
      Guarded<C> io(size_t(8 * len));
      std::memcpy(io.data(), x.data(), x.size() * sizeof(C));
      f.core[inv](io.data() + G * g, io.data() + G * g, int(len), t.stage.data(), t.bitRev.data(),
                  scratch2.data());
      EXPECT_TRUE(SameComplexBits(dst.data(), io.data() + G * g, size_t(G * len)))
          << where << ": in place";
      EXPECT_TRUE(io.GuardsIntact() && scratch2.GuardsIntact()) << where;
    }
}

// Every length whose plan differs in shape: complex floats from 64 (two radix-4 passes, none,
// one, ...), complex doubles from 16 (both first-pass forms, 8192's two radix-4 passes in a
// row), up to the band's first lengths.
TORVEL_BAND_TEST(ThreadedCore, SpectraOfEachSubsequenceInEveryPlan, {
  for (int k = 6; k <= 10; ++k) ExpectCoreKernel(TORVEL_BAND_FNS32(P), k);
  for (int k = 4; k <= 10; ++k) ExpectCoreKernel(TORVEL_BAND_FNS64(P), k);
})

TORVEL_BAND_TEST(ThreadedCore, SlowSpectraAtTheBandsLengths, {
  for (int k = 11; k <= 14; ++k) ExpectCoreKernel(TORVEL_BAND_FNS32(P), k);
  for (int k = 11; k <= 13; ++k) ExpectCoreKernel(TORVEL_BAND_FNS64(P), k);
})

// An impulse at source value 8*m0 + j gives area j = exp(-+2*pi*i*m0*k/len) (exactly 1 for
// m0 = 0) and exact zeros elsewhere; all ones give len at position 0 and zeros: nothing scales.
template <typename C>
void ExpectCoreImpulses(const BandFns<C>& f, int k) {
  using R = decltype(C{}.re);
  constexpr int64_t G = kGroup<C>;
  const int64_t len = int64_t(1) << k;
  const SubTables<C> t(f, k);
  for (int inv : {0, 1})
    for (int64_t m0 : {int64_t(0), int64_t(1), len / 2 + 3})
      for (int64_t j = 0; j < G; ++j) {
        std::vector<C> x(size_t(8 * len));
        x[size_t(8 * m0 + j)] = {1, 0};
        Guarded<C> dst(size_t(G * len)), scratch(size_t(G * len));
        f.core[inv](x.data(), dst.data(), int(len), t.stage.data(), t.bitRev.data(),
                    scratch.data());
        const auto want = ImpulseSpectrum(size_t(len), size_t(m0), inv ? kInverse : kForward);
        for (int64_t a = 0; a < G; ++a) {
          const auto got = Ungroup(dst.data() + a * len, len);
          if (a != j) {
            for (const ComplexL& v : got)
              ASSERT_TRUE(v.re == 0 && v.im == 0) << "len " << len << " area " << a;
          } else if (m0 == 0) {
            for (const ComplexL& v : got) ASSERT_TRUE(v.re == 1 && v.im == 0) << "len " << len;
          } else {
            EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(want, got), len))
                << "len " << len << " m0 " << m0 << " j " << j;
          }
        }
      }
  std::vector<C> ones(size_t(8 * len), C{1, 1});
  Guarded<C> dst(size_t(G * len)), scratch(size_t(G * len));
  f.core[0](ones.data(), dst.data(), int(len), t.stage.data(), t.bitRev.data(), scratch.data());
  for (int64_t a = 0; a < G; ++a) {
    const auto got = Ungroup(dst.data() + a * len, len);
    EXPECT_TRUE(got[0].re == R(len) && got[0].im == R(len)) << "len " << len;
    for (int64_t i = 1; i < len; ++i)
      ASSERT_TRUE(got[size_t(i)].re == 0 && got[size_t(i)].im == 0) << "len " << len << " " << i;
  }
}

TORVEL_BAND_TEST(ThreadedCore, ImpulsesAndConstantsAreExact, {
  for (int k : {6, 7, 8, 10}) ExpectCoreImpulses(TORVEL_BAND_FNS32(P), k);
  for (int k : {4, 5, 6, 9, 10}) ExpectCoreImpulses(TORVEL_BAND_FNS64(P), k);
})

// ---- Last radix-8 pass -------------------------------------------------------------------------

// The last-pass twiddles of b columns (N = 8b), rounded from long double: per group of G columns
// and r = 1 .. 7, G cosines, then G negated sines of 2*pi*r*c/N.
template <typename C>
std::unique_ptr<Guarded<decltype(C{}.re)>> LastPassTwiddles(int64_t b) {
  using R = decltype(C{}.re);
  constexpr int64_t G = kGroup<C>;
  auto w = std::make_unique<Guarded<R>>(size_t(14 * b));
  R* p = w->data();
  for (int64_t c0 = 0; c0 < b; c0 += G)
    for (int64_t r = 1; r < 8; ++r, p += 2 * G)
      for (int64_t lane = 0; lane < G; ++lane) {
        const ComplexL u = UnitRoot(r * (c0 + lane), 8 * b, kForward);
        p[lane] = R(u.re);
        p[G + lane] = R(u.im);
      }
  return w;
}

// Row 1 holding 1 at column 0 gives the eight outputs of the worked example exactly: the odd
// ones carry the rotation constant one ulp off the nearest cos(pi/4).
template <typename C>
void ExpectLastPassImpulse(const BandFns<C>& f, decltype(C{}.re) c) {
  using R = decltype(C{}.re);
  const int64_t b = 8;
  const auto w = LastPassTwiddles<C>(b);
  const C want[8] = {{1, 0}, {c, -c}, {0, -1}, {-c, -c}, {-1, 0}, {-c, c}, {0, 1}, {c, c}};
  for (int inv : {0, 1}) {
    Guarded<C> rows(size_t(8 * b)), dst(size_t(8 * b));
    std::memset(rows.data(), 0, size_t(8 * b) * sizeof(C));
    reinterpret_cast<R*>(rows.data() + b)[0] = 1;  // row 1, column 0, real part
    f.last[inv](rows.data(), dst.data(), int(b), int(b), w->data());
    for (int q = 0; q < 8; ++q) {
      const C z = dst[size_t(q * b)];
      const R im = inv ? -want[q].im : want[q].im;
      EXPECT_TRUE(z.re == want[q].re && z.im == im)
          << (inv ? "inverse" : "forward") << " Z" << q << " = (" << z.re << ", " << z.im << ")";
    }
  }
}

TORVEL_BAND_TEST(ThreadedLastPass, ImpulseGivesTheEighthTurnsWithTheBandsConstant, {
  ExpectLastPassImpulse(TORVEL_BAND_FNS32(P), FloatFromBits(0x3f3504f4u));
  ExpectLastPassImpulse(TORVEL_BAND_FNS64(P), DoubleFromBits(0x3fe6a09e667f3bccull));
})

// Random rows against the long-double radix-8 step Z_q[c] = sum_r X_r[c] w^(rc) e^(-+2*pi*i*rq/8);
// two halves split at a multiple of four columns, the pass in place and an unaligned destination
// give the same bits as one call.
template <typename C>
void ExpectLastPass(const BandFns<C>& f, int64_t b) {
  using R = decltype(C{}.re);
  const auto w = LastPassTwiddles<C>(b);
  const std::vector<C> x = RandomComplex<C>(size_t(8 * b), uint64_t(b));
  for (int inv : {0, 1}) {
    const int sign = inv ? kInverse : kForward;
    const std::string where = std::string(inv ? "inverse" : "forward") + " b " + std::to_string(b);
    Guarded<C> rows(size_t(8 * b)), dst(size_t(8 * b));
    for (int r = 0; r < 8; ++r)
      Group(std::vector<C>(x.begin() + r * b, x.begin() + (r + 1) * b), rows.data() + r * b);
    f.last[inv](rows.data(), dst.data(), int(b), int(b), w->data());
    std::vector<ComplexL> ref(size_t(8 * b)), got(size_t(8 * b));
    for (int64_t c = 0; c < b; ++c)
      for (int q = 0; q < 8; ++q) {
        ComplexL s;
        for (int r = 0; r < 8; ++r) {
          const ComplexL u = UnitRoot(r * c, 8 * b, sign), v = UnitRoot(r * q, 8, sign);
          const ComplexL uv = {u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re};
          const C xr = x[size_t(r * b + c)];
          s.re += xr.re * uv.re - xr.im * uv.im;
          s.im += xr.re * uv.im + xr.im * uv.re;
        }
        ref[size_t(q * b + c)] = s;
        got[size_t(q * b + c)] = {dst[size_t(q * b + c)].re, dst[size_t(q * b + c)].im};
      }
    EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(ref, got), 8, 1)) << where;

    Guarded<C> halves(size_t(8 * b)), dst8(size_t(8 * b), 8), io(size_t(8 * b));
    for (int64_t c0 : {int64_t(0), b / 2})
      f.last[inv](rows.data() + c0, halves.data() + c0, int(b), int(b / 2), w->data() + 14 * c0);
    EXPECT_TRUE(SameComplexBits(dst.data(), halves.data(), size_t(8 * b))) << where << ": halves";
    f.last[inv](rows.data(), dst8.data(), int(b), int(b), w->data());
    EXPECT_TRUE(SameComplexBits(dst.data(), dst8.data(), size_t(8 * b))) << where << ": 8 off";
    std::memcpy(io.data(), rows.data(), size_t(8 * b) * sizeof(C));
    f.last[inv](io.data(), io.data(), int(b), int(b), w->data());
    EXPECT_TRUE(SameComplexBits(dst.data(), io.data(), size_t(8 * b))) << where << ": in place";
    EXPECT_TRUE(halves.GuardsIntact() && dst8.GuardsIntact() && io.GuardsIntact()) << where;
  }
}

TORVEL_BAND_TEST(ThreadedLastPass, ColumnsJoinAsTheRadix8StepInAnySplitAndPlacement, {
  for (int64_t b : {8, 64, 1024}) {
    ExpectLastPass(TORVEL_BAND_FNS32(P), b);
    ExpectLastPass(TORVEL_BAND_FNS64(P), b);
  }
})

#if TORVEL_THREADED

// ---- Sizes, tables and the decision to fork --------------------------------------------------

int64_t A32(int64_t x) { return (x + 31) / 32 * 32; }

TORVEL_BAND_TEST(ThreadedSizes, TablesTakeEightOrSixteenBytesPerPointPlus32, {
  struct Row {
    bool wide;
    int order, spec, init, work;
  };
  const auto f32 = TORVEL_BAND_FNS32(P);
  const auto f64 = TORVEL_BAND_FNS64(P);
  std::vector<Row> rows = {{false, 13, 65568, 0, 65536}, {true, 12, 65568, 0, 65536}};
  for (int k = 13; k <= 17; ++k) rows.push_back({false, k, (8 << k) + 32, 0, 8 << k});
  for (int k = 12; k <= 16; ++k) rows.push_back({true, k, (16 << k) + 32, 0, 16 << k});
  for (const Row& r : rows) {
    int spec = -1, init = -1, work = -1;
    (r.wide ? f64.sizes : f32.sizes)(r.order, &spec, &init, &work);
    EXPECT_EQ(spec, r.spec) << r.wide << " order " << r.order;
    EXPECT_EQ(init, r.init) << r.wide << " order " << r.order;
    EXPECT_EQ(work, r.work) << r.wide << " order " << r.order;
  }
})

// Sets the processor count the runtime seems to report and the library thread count, and says
// that the test changes both: the listener puts them back after it.
void SetCounts(int procs, int threads) {
  ChangesLibraryState(kThreadCount | kHooks);
  test_hooks::SetProcessorCount(procs);
  vyxSetNumThreads(threads);
}

// A band record of one order, built by the band's builder in memory of the reported size after
// a header, with the scaling of one direction set by hand.
template <typename C>
struct BandRecord {
  using R = decltype(C{}.re);
  BandRecord(const BandFns<C>& f, int order, bool scaleFwd, bool scaleInv, R factor,
             int baseStep = 1) {
    int specBytes = 0, init = 0, work = 0;
    f.sizes(order, &specBytes, &init, &work);
    const int k = order - 3;
    // The caller's room for the index table of order - 3 beside the band's tables.
    mem = std::make_unique<Guarded<uint8_t>>(size_t(kFftSpecHeaderBytes + specBytes) +
                                             size_t(4) * ((size_t(1) << k) / 4 + 8));
    spec = new (mem->data()) FftSpec{};
    spec->fwdNorm = scaleFwd;
    spec->invNorm = scaleInv;
    if constexpr (sizeof(R) == 4)
      spec->normFactor.f32 = factor;
    else
      spec->normFactor.f64 = factor;
    const int baseOrder = order + (baseStep == 2 ? 1 : 0);
    base.resize((size_t(1) << baseOrder) / 4 + 16);
    f.base(baseOrder, base.data());
    spec->bitRevTab = reinterpret_cast<int*>(mem->data() + kFftSpecHeaderBytes);
    end = static_cast<uint8_t*>(f.init(spec, order, base.data(), baseOrder, spec->bitRevTab));
  }
  std::unique_ptr<Guarded<uint8_t>> mem;
  std::vector<R> base;
  FftSpec* spec = nullptr;
  uint8_t* end = nullptr;
};

// The builder lays the index table and the stage twiddles of order - 3, then the last-pass
// twiddles (within a rounding of cos and -sin, exact at the quadrant bounds: (1, +0) in column 0,
// (+0, -1) for r = 4 at column N/16), and returns the next 32-byte boundary; for the complex
// kind (base table of the order) and the real kinds (base table of the order + 1, step 2).
template <typename C>
void ExpectBandTables(const BandFns<C>& f, int order, int baseStep) {
  using R = decltype(C{}.re);
  constexpr int64_t G = kGroup<C>;
  SetCounts(8, 8);
  const BandRecord<C> rec(f, order, false, false, 1, baseStep);
  const FftSpec* s = rec.spec;
  const int64_t n = int64_t(1) << order, b = n / 8;
  const std::string where = "order " + std::to_string(order) + " step " + std::to_string(baseStep);
  const SubTables<C> t(f, order - 3);
  EXPECT_EQ(std::memcmp(s->bitRevTab, t.bitRev.data(), size_t(b / 4 + 1) * sizeof(int)), 0)
      << where;
  const auto* stage = static_cast<const uint8_t*>(s->stageTwd);
  EXPECT_EQ(stage, reinterpret_cast<const uint8_t*>(s->bitRevTab) +
                       A32(kFftSpecHeaderBytes + int64_t(b / 4 + 1) * 4) - kFftSpecHeaderBytes)
      << where;
  const auto* aux = static_cast<const uint8_t*>(s->auxTwd);
  EXPECT_EQ(aux, stage + A32(2 * int64_t(sizeof(R)) * b)) << where;
  EXPECT_EQ(rec.end, aux + A32(7 * b * 2 * int64_t(sizeof(R)))) << where;
  EXPECT_LE(rec.end, rec.mem->data() + rec.mem->size()) << where;
  EXPECT_TRUE(rec.mem->GuardsIntact()) << where;
  EXPECT_EQ(s->workBytes, A32(2 * int64_t(sizeof(R)) * n)) << where;
  EXPECT_EQ(s->mtThreads, 1) << where;
  const R* w = static_cast<const R*>(s->auxTwd);
  const long double eps = std::numeric_limits<R>::epsilon();
  for (int64_t c0 = 0; c0 < b; c0 += G)
    for (int64_t r = 1; r < 8; ++r, w += 2 * G)
      for (int64_t lane = 0; lane < G; ++lane) {
        const int64_t c = c0 + lane;
        const ComplexL u = UnitRoot(r * c, n, kForward);
        ASSERT_LE(std::fabs(w[lane] - u.re), eps) << where << " r " << r << " c " << c;
        ASSERT_LE(std::fabs(w[G + lane] - u.im), eps) << where << " r " << r << " c " << c;
        if (c == 0) {
          EXPECT_TRUE(SameBits(w[lane], R(1)) && SameBits(w[G + lane], R(0)))
              << where << " r " << r;
        }
        if (r == 4 && c == n / 16) {
          EXPECT_TRUE(SameBits(w[lane], R(0)) && SameBits(w[G + lane], R(-1))) << where;
        }
      }
}

TORVEL_BAND_TEST(ThreadedTables, BuilderLaysTheSubTablesThenTheLastPassTwiddles, {
  for (int step : {1, 2}) {
    ExpectBandTables(TORVEL_BAND_FNS32(P), 13, step);
    ExpectBandTables(TORVEL_BAND_FNS64(P), 12, step);
  }
})

TORVEL_BAND_TEST(ThreadedTables, SlowEveryOrderOfTheBand, {
  for (int step : {1, 2}) {
    for (int k = 14; k <= 17; ++k) ExpectBandTables(TORVEL_BAND_FNS32(P), k, step);
    for (int k = 13; k <= 16; ++k) ExpectBandTables(TORVEL_BAND_FNS64(P), k, step);
  }
})

// mtThreads = min(library thread count, 2), and 1 where the runtime reports more than two
// processors; fixed when the record is built.
TORVEL_BAND_TEST(ThreadedTables, ThreadsFollowTheProcessorAndThreadCounts, {
  struct Row {
    int procs, threads, want;
  };
  const Row rows[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {2, 2, 2},
                      {2, 8, 2}, {3, 2, 1}, {3, 3, 1}, {8, 8, 1}};
  const auto f = TORVEL_BAND_FNS32(P);
  for (const Row& r : rows) {
    int built = 0;
    {
      SetCounts(r.procs, r.threads);
      const BandRecord<complex32f> rec(f, 13, false, false, 1);
      built = rec.spec->mtThreads;
      // Changing the counts afterwards does not change the record.
      vyxSetNumThreads(1);
      test_hooks::SetProcessorCount(64);
      EXPECT_EQ(rec.spec->mtThreads, built);
    }
    EXPECT_EQ(built, r.want) << r.procs << " processors, " << r.threads << " threads";
  }
  SetCounts(2, 4);
  EXPECT_EQ(BandRecord<complex64f>(TORVEL_BAND_FNS64(P), 12, false, false, 1).spec->mtThreads, 2);
})

// ---- Driver ----------------------------------------------------------------------------------

// One transform through the driver on guarded buffers: out of place (dst `dstOffset` bytes off
// a 64-byte boundary) or in place; the work buffer's bytes are left for the caller to inspect.
template <typename C>
std::vector<C> RunDriver(const BandFns<C>& f, const FftSpec* spec, int order, int inv,
                         const std::vector<C>& x, bool inPlace = false, size_t dstOffset = 0,
                         bool* workUntouched = nullptr) {
  const size_t n = size_t(1) << order;
  Guarded<C> src(n), dst(n, dstOffset);
  Guarded<uint8_t> work(size_t(spec->workBytes));
  std::memcpy(src.data(), x.data(), n * sizeof(C));
  C* out = inPlace ? src.data() : dst.data();
  f.driver[inv](spec, src.data(), out, order, work.data());
  EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact() && work.GuardsIntact()) << order;
  if (!inPlace) {
    EXPECT_EQ(std::memcmp(src.data(), x.data(), n * sizeof(C)), 0) << order;
  }
  if (workUntouched != nullptr) *workUntouched = AllPattern(work);
  return std::vector<C>(out, out + n);
}

// Against the long-double transform, both directions, unscaled, scaled by 1/N in its own
// direction and by 1/sqrt(N) in both; on one thread and on two (bit for bit the same).
template <typename C>
void ExpectDriverAccuracy(const BandFns<C>& f, int order) {
  using R = decltype(C{}.re);
  const int64_t n = int64_t(1) << order;
  const std::vector<C> x = RandomComplex<C>(size_t(n), uint64_t(order) + 7);
  std::vector<ComplexL> xl(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) xl[size_t(i)] = {x[size_t(i)].re, x[size_t(i)].im};
  for (int inv : {0, 1}) {
    const auto ref = ReferenceFft(xl, inv ? kInverse : kForward);
    struct Scale {
      bool on;
      long double factor;
    };
    const Scale scales[] = {{false, 1}, {true, 1.0L / n}, {true, 1.0L / std::sqrt((long double)n)}};
    for (const Scale& sc : scales) {
      const R factor = R(sc.factor);
      std::vector<C> one, two;
      {
        SetCounts(8, 8);
        const BandRecord<C> rec(f, order, sc.on && !inv, sc.on && inv, factor);
        one = RunDriver(f, rec.spec, order, inv, x);
      }
      {
        SetCounts(2, 2);
        const BandRecord<C> rec(f, order, sc.on && !inv, sc.on && inv, factor);
        EXPECT_EQ(rec.spec->mtThreads, 2);
        two = RunDriver(f, rec.spec, order, inv, x);
      }
      std::vector<ComplexL> want = ref;
      for (ComplexL& v : want) {
        v.re *= sc.on ? (long double)factor : 1;
        v.im *= sc.on ? (long double)factor : 1;
      }
      std::vector<ComplexL> got(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) got[size_t(i)] = {one[size_t(i)].re, one[size_t(i)].im};
      EXPECT_TRUE(WithinFftBound<R>(CompareSpectra(want, got), n, sc.on ? 1 : 0))
          << (inv ? "inverse" : "forward") << " order " << order << " scaled " << sc.on;
      EXPECT_TRUE(SameComplexBits(one.data(), two.data(), size_t(n)))
          << "order " << order << ": one thread against two";
    }
  }
}

TORVEL_BAND_TEST(ThreadedDriver, MatchesTheReferenceOnOneAndTwoThreads, {
  ExpectDriverAccuracy(TORVEL_BAND_FNS32(P), 13);
  ExpectDriverAccuracy(TORVEL_BAND_FNS64(P), 12);
})

TORVEL_BAND_TEST(ThreadedDriver, SlowMatchesTheReferenceAtEveryOrder, {
  for (int k = 14; k <= 17; ++k) ExpectDriverAccuracy(TORVEL_BAND_FNS32(P), k);
  for (int k = 13; k <= 16; ++k) ExpectDriverAccuracy(TORVEL_BAND_FNS64(P), k);
})

// The driver is the core kernel on each group of subsequences, each product of the sub-spectra
// with normFactor rounded, then the last pass: the scaling comes before the last pass, bit for
// bit.
template <typename C>
void ExpectDriverComposition(const BandFns<C>& f, int order) {
  using R = decltype(C{}.re);
  constexpr int64_t G = kGroup<C>;
  const int64_t n = int64_t(1) << order, b = n / 8;
  const R factor = R(1) / R(3);
  const std::vector<C> x = RandomComplex<C>(size_t(n), uint64_t(order));
  SetCounts(8, 8);
  for (int inv : {0, 1}) {
    const BandRecord<C> rec(f, order, !inv, inv, factor);
    Guarded<C> rows(static_cast<size_t>(n)), want(static_cast<size_t>(n)),
        scratch(static_cast<size_t>(n));
    for (int64_t g = 0; g < 8 / G; ++g)
      f.core[inv](x.data() + G * g, rows.data() + G * b * g, int(b),
                  static_cast<const R*>(rec.spec->stageTwd), rec.spec->bitRevTab, scratch.data());
    for (size_t i = 0; i < size_t(n); ++i) {
      rows[i].re = rows[i].re * factor;
      rows[i].im = rows[i].im * factor;
    }
    f.last[inv](rows.data(), want.data(), int(b), int(b), static_cast<const R*>(rec.spec->auxTwd));
    const auto got = RunDriver(f, rec.spec, order, inv, x);
    EXPECT_TRUE(SameComplexBits(want.data(), got.data(), size_t(n)))
        << (inv ? "inverse" : "forward") << " order " << order;
  }
}

TORVEL_BAND_TEST(ThreadedDriver, ScalesTheSubSpectraBeforeTheLastPass, {
  ExpectDriverComposition(TORVEL_BAND_FNS32(P), 13);
  ExpectDriverComposition(TORVEL_BAND_FNS64(P), 12);
})

// In place equals out of place, an unaligned destination the aligned one, on one thread and two;
// with the destination aligned and apart from the source the work buffer is not touched.
template <typename C>
void ExpectDriverPlacements(const BandFns<C>& f, int order) {
  const int64_t n = int64_t(1) << order;
  const std::vector<C> x = RandomComplex<C>(size_t(n), uint64_t(order) + 1);
  for (int procs : {8, 2}) {
    SetCounts(procs, 2);
    for (int inv : {0, 1}) {
      const BandRecord<C> rec(f, order, false, inv, decltype(C{}.re)(0.5));
      bool untouched = false;
      const auto want = RunDriver(f, rec.spec, order, inv, x, false, 0, &untouched);
      const std::string where = std::string(inv ? "inverse" : "forward") + " order " +
                                std::to_string(order) + " mtThreads " +
                                std::to_string(rec.spec->mtThreads);
      EXPECT_TRUE(untouched) << where << ": work buffer touched";
      const auto inPlace = RunDriver(f, rec.spec, order, inv, x, true);
      EXPECT_TRUE(SameComplexBits(want.data(), inPlace.data(), size_t(n))) << where << ": in place";
      const auto off = RunDriver(f, rec.spec, order, inv, x, false, 8);
      EXPECT_TRUE(SameComplexBits(want.data(), off.data(), size_t(n))) << where << ": 8 bytes off";
    }
  }
}

TORVEL_BAND_TEST(ThreadedDriver, InPlaceAndUnalignedDestinationsGiveTheSameBits, {
  ExpectDriverPlacements(TORVEL_BAND_FNS32(P), 13);
  ExpectDriverPlacements(TORVEL_BAND_FNS64(P), 12);
})

// Called from inside a caller's parallel region, the driver gets a team of one thread and does
// every share itself: the same bits as the calls outside, for every caller thread at once; the
// same when the library thread count has dropped to 1 since the record was built.
template <typename C>
void ExpectNestedCalls(const BandFns<C>& f, int order) {
  const int64_t n = int64_t(1) << order;
  const std::vector<C> x = RandomComplex<C>(size_t(n), uint64_t(order) + 2);
  SetCounts(2, 2);
  for (int inv : {0, 1}) {
    const BandRecord<C> rec(f, order, inv, false, decltype(C{}.re)(0.25));
    ASSERT_EQ(rec.spec->mtThreads, 2);
    const auto want = RunDriver(f, rec.spec, order, inv, x);
    constexpr int kCallers = 3;
    std::vector<std::vector<C>> got(kCallers);
#pragma omp parallel num_threads(kCallers)
    {
      const int t = omp_get_thread_num();
      got[size_t(t)] = RunDriver(f, rec.spec, order, inv, x, t == 1, t == 2 ? 8 : 0);
    }
    for (int t = 0; t < kCallers; ++t)
      EXPECT_TRUE(SameComplexBits(want.data(), got[size_t(t)].data(), size_t(n)))
          << (inv ? "inverse" : "forward") << " order " << order << " caller " << t;
    // The team is asked for at each call: with the library count down to 1 after the record was
    // built, one thread does every share.
    vyxSetNumThreads(1);
    const auto single = RunDriver(f, rec.spec, order, inv, x);
    vyxSetNumThreads(2);
    EXPECT_TRUE(SameComplexBits(want.data(), single.data(), size_t(n)))
        << (inv ? "inverse" : "forward") << " order " << order << ": thread count 1";
  }
}

TORVEL_BAND_TEST(ThreadedDriver, NestedInACallersParallelRegionGivesTheSameBits, {
  ExpectNestedCalls(TORVEL_BAND_FNS32(P), 13);
  ExpectNestedCalls(TORVEL_BAND_FNS64(P), 12);
})

#endif  // TORVEL_THREADED

}  // namespace
}  // namespace torvel::test
