// Recombination tables and kernels between the half-length complex transform of a real signal
// and its Perm spectrum: tables rebuilt from their formula and layout, kernels against a scalar
// model of their arithmetic (bit for bit), against the long-double reference and by round trip,
// one- and two-level at each path's threshold.
#include <vector>

#include "support/bits.h"
#include "support/fft_layouts.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/real_spectrum.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// What the tests need of one path for one element type.
template <typename T>
struct Recombiner {
  void* (*realRec)(int, const T*, int, void*);
  void* (*ccsRec)(int, const T*, int, void*);
  void (*forward)(T*, int, const RecombineTable*);
  void (*inverse)(const T*, T*, int, const RecombineTable*);
  T* (*buildBase)(int, T*);
  const T* fixed;
  int level;
};
#define RECOMBINER_32F                                                                       \
  Recombiner<float> {                                                                        \
    P::vyxs_initTabTwdRealRec_32f, P::vyxs_initTabTwdCcsRec_32f, P::vyxs_cRealRecombine_32f, \
        P::vyxs_cCcsRecombine_32f, P::vyxs_initTabTwdBase_32f, P::fft_fix_twiddle_table_32f, \
        kLevel                                                                               \
  }
#define RECOMBINER_64F                                                                       \
  Recombiner<double> {                                                                       \
    P::vyxs_initTabTwdRealRec_64f, P::vyxs_initTabTwdCcsRec_64f, P::vyxs_cRealRecombine_64f, \
        P::vyxs_cCcsRecombine_64f, P::vyxs_initTabTwdBase_64f, P::fft_fix_twiddle_table_64f, \
        kLevel                                                                               \
  }

// Real order from which each path uses the two-level table, and the fine part's length.
int TwoLevelFrom(float*, int level) { return level == 3 ? 21 : 19; }
int TwoLevelFrom(double*, int level) { return level == 3 ? 19 : (level == 2 ? 17 : 18); }
template <typename T>
int TwoLevelFrom(int level) {
  return TwoLevelFrom(static_cast<T*>(nullptr), level);
}
template <typename T>
constexpr int kFine = sizeof(T) == 4 ? 1024 : 512;

// The base sine table the transform set-up hands over: the fixed one (order 10) up to order 10,
// else one of the real order.
template <typename T>
struct Base {
  std::vector<T> own;
  const T* data;
  int order;
  Base(const Recombiner<T>& r, int order) {
    if (order <= 10) {
      data = r.fixed;
      this->order = 10;
    } else {
      own.resize((size_t(1) << order) / 4 + 8);
      r.buildBase(order, own.data());
      data = own.data();
      this->order = order;
    }
  }
  // cos and sin of 2*pi*k/N, k <= N/4, for a transform of real order n.
  T Cos(int n, int64_t k) const { return data[((int64_t(1) << n) / 4 - k) << (order - n)]; }
  T Sin(int n, int64_t k) const { return data[k << (order - n)]; }
};

template <typename T>
struct Pair {
  T c, s;
};

// (C, S) of k = 1 .. count in the storage order of the path, as the layout table gives it.
template <typename T>
std::vector<T> Layout(const std::vector<Pair<T>>& e, int level) {  // e[k - 1]
  std::vector<T> out;
  auto C = [&](size_t k) { return e[k - 1].c; };
  auto S = [&](size_t k) { return e[k - 1].s; };
  if (sizeof(T) == 4 && level == 1) {
    for (size_t k = 1; k <= e.size(); k += 4)
      out.insert(out.end(),
                 {C(k + 1), C(k), C(k + 3), C(k + 2), S(k + 1), S(k), S(k + 3), S(k + 2)});
  } else if (sizeof(T) == 4) {
    for (size_t k = 1; k <= e.size(); k += 2)
      out.insert(out.end(), {C(k + 1), S(k + 1), C(k), S(k)});
  } else {
    for (size_t k = 1; k <= e.size(); k += 2)
      out.insert(out.end(), {C(k), C(k + 1), S(k), S(k + 1)});
  }
  return out;
}

// The whole table of one direction as the formulas give it.
template <typename T>
std::vector<T> ModelTable(const Base<T>& base, int n, bool forward, bool twoLevel, int level) {
  const int64_t quarter = (int64_t(1) << n) / 4;
  std::vector<Pair<T>> e;
  if (!twoLevel) {
    for (int64_t k = 1; k <= quarter; ++k) {
      const T c = base.Cos(n, k), s = base.Sin(n, k);
      e.push_back(forward ? Pair<T>{T(0.5) * c, T(0.5) - T(0.5) * s} : Pair<T>{c, -s});
    }
    return Layout(e, level);
  }
  for (int64_t r = 1; r <= kFine<T>; ++r) e.push_back({base.Cos(n, r), -base.Sin(n, r)});
  std::vector<T> out = Layout(e, level);
  for (int64_t j = 0; j < quarter / kFine<T>; ++j) {
    out.push_back(base.Cos(n, kFine<T> * j));
    out.push_back(-base.Sin(n, kFine<T> * j));
  }
  return out;
}

// A table built by the path into a 64-byte aligned block (the set-up's tables start on a
// 32-byte boundary).
template <typename T>
struct BuiltTable {
  std::vector<T> storage;
  T* data;
  size_t entries;  // scalars written
};
template <typename T>
BuiltTable<T> Build(void* (*builder)(int, const T*, int, void*), const Base<T>& base, int n) {
  BuiltTable<T> t;
  t.storage.resize((size_t(1) << n) / 2 + 2 * kFine<T> + 64, T(-7));
  t.data =
      reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(t.storage.data()) + 63) & ~uintptr_t(63));
  T* end = static_cast<T*>(builder(n, base.data, base.order, t.data));
  t.entries = size_t(end - t.data);
  return t;
}

template <typename T>
void CheckTables(const Recombiner<T>& r, int n) {
  SCOPED_TRACE(::testing::Message() << "real order " << n);
  const bool twoLevel = n >= TwoLevelFrom<T>(r.level);
  const Base<T> base(r, n);
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "inverse");
    const BuiltTable<T> t = Build(forward ? r.realRec : r.ccsRec, base, n);
    const std::vector<T> want = ModelTable(base, n, forward, twoLevel, r.level);
    // The result is the first 32-byte boundary after the table: the table fills whole lines.
    EXPECT_EQ(t.entries, (want.size() * sizeof(T) + 31) / 32 * 32 / sizeof(T));
    bool same = true;
    for (size_t i = 0; i < want.size(); ++i) same &= SameBits(t.data[i], want[i]);
    EXPECT_TRUE(same);
    for (size_t i = want.size(); i < want.size() + 16; ++i) ASSERT_EQ(t.data[i], T(-7));
    // Sizes the set-up reserves: one-level 2N (32-bit) or 4N (64-bit) bytes; two-level
    // A32(8*2^(n-12) + 8192) or A32(16*2^(n-11) + 8192).
    const size_t bytes = t.entries * sizeof(T);
    const size_t reserved =
        !twoLevel ? (size_t(1) << n) * sizeof(T) / 2
                  : (sizeof(T) == 4 ? (size_t(8) << (n - 12)) : (size_t(16) << (n - 11))) + 8192;
    EXPECT_EQ(bytes, reserved);
  }
}

TORVEL_PATH_TEST(FftRecombineTables, MatchTheirFormulaAroundEachThreshold, {
  const Recombiner<float> r32 = RECOMBINER_32F;
  const Recombiner<double> r64 = RECOMBINER_64F;
  const int from32 = TwoLevelFrom<float>(kLevel), from64 = TwoLevelFrom<double>(kLevel);
  for (int n : {5, 6, 7, 10, 11, 13, from32 - 1, from32, from32 + 1}) CheckTables(r32, n);
  for (int n : {6, 7, 10, 11, 12, from64 - 1, from64, from64 + 1}) CheckTables(r64, n);
  EXPECT_FALSE(P::RecombineTwoLevel_32f(from32 - 1));
  EXPECT_TRUE(P::RecombineTwoLevel_32f(from32));
  EXPECT_FALSE(P::RecombineTwoLevel_64f(from64 - 1));
  EXPECT_TRUE(P::RecombineTwoLevel_64f(from64));
})

// ---- Kernels ---------------------------------------------------------------------------------

// The recombinations written out for one k at a time in the element type, every product and sum
// rounded on its own in the order of the formulas; k and then L - k written.
template <typename T>
struct Model {
  const Base<T>& base;
  int n;
  bool twoLevel;
  // w = exp(-i*t_k) from the two-level parts: coarse entry j times fine entry r.
  Pair<T> Twiddle(int64_t k) const {
    const int64_t j = (k - 1) / kFine<T>, r = k - kFine<T> * j;
    const T fr = base.Cos(n, r), fi = -base.Sin(n, r);
    const T cr = base.Cos(n, kFine<T> * j), ci = -base.Sin(n, kFine<T> * j);
    return {cr * fr - ci * fi, cr * fi + ci * fr};
  }
  void Forward(T* d, int64_t L) const {
    for (int64_t k = 1; k <= L / 2; ++k) {
      const T ar = d[2 * k], ai = d[2 * k + 1], br = d[2 * (L - k)], bi = d[2 * (L - k) + 1];
      T kr, ki, lr, li;
      if (!twoLevel) {
        const T u = T(0.5) * base.Cos(n, k), v = T(0.5) - T(0.5) * base.Sin(n, k);
        const T dd = ar - br, s = ai + bi;
        const T p = u * s + v * dd, q = v * s - u * dd;
        kr = br + p, ki = q - bi, lr = ar - p, li = q - ai;
      } else {
        const Pair<T> w = Twiddle(k);
        const T har = ar * T(0.5), hai = ai * T(0.5), hbr = br * T(0.5), hbi = bi * T(0.5);
        const T dd = har - hbr, s = hai + hbi, er = har + hbr, ei = hai - hbi;
        const T p = s * w.c + dd * w.s, q = s * w.s - dd * w.c;
        kr = er + p, ki = ei + q, lr = er - p, li = q - ei;
      }
      d[2 * k] = kr, d[2 * k + 1] = ki, d[2 * (L - k)] = lr, d[2 * (L - k) + 1] = li;
    }
  }
  void Inverse(const T* src, T* d, int64_t L) const {
    for (int64_t k = 1; k <= L / 2; ++k) {
      const T ar = src[2 * k], ai = src[2 * k + 1];
      const T br = src[2 * (L - k)], bi = src[2 * (L - k) + 1];
      const T dd = ar - br, s = ai + bi, er = ar + br, ei = ai - bi;
      T p, q;
      if (!twoLevel) {
        const T u = base.Cos(n, k), v = -base.Sin(n, k);
        p = v * dd - u * s, q = u * dd + v * s;
      } else {
        const Pair<T> w = Twiddle(k);
        p = dd * w.s - s * w.c, q = dd * w.c + s * w.s;
      }
      d[2 * k] = er + p, d[2 * k + 1] = q + ei, d[2 * (L - k)] = er - p;
      d[2 * (L - k) + 1] = q - ei;
    }
  }
};

// Values spread over several binades, and exact zeros, so that every operation rounds.
template <typename T>
std::vector<T> Scrambled(size_t count, uint64_t seed) {
  std::vector<T> v = RandomReals<T>(count, seed);
  std::mt19937_64 rng(seed * 7 + 1);
  for (T& x : v) {
    const uint64_t r = rng();
    if (r % 61 == 0) x = T(0);
    x = std::ldexp(x, int(r % 9) - 4);
  }
  return v;
}

template <typename T>
void CheckKernels(const Recombiner<T>& r, int n) {
  SCOPED_TRACE(::testing::Message() << "real order " << n);
  const int64_t L = int64_t(1) << (n - 1);
  const Base<T> base(r, n);
  const Model<T> model{base, n, n >= TwoLevelFrom<T>(r.level)};
  const BuiltTable<T> fwd = Build(r.realRec, base, n), inv = Build(r.ccsRec, base, n);
  const auto* fwdTab = reinterpret_cast<const RecombineTable*>(fwd.data);
  const auto* invTab = reinterpret_cast<const RecombineTable*>(inv.data);
  const std::vector<T> input = Scrambled<T>(size_t(2 * L), uint64_t(n) * 977 + sizeof(T));
  for (size_t offset : {size_t(0), size_t(8), size_t(4)}) {
    SCOPED_TRACE(::testing::Message() << "offset " << offset);
    std::vector<T> want(input);
    Guarded<T> data(size_t(2 * L), offset), out(size_t(2 * L), offset ^ 8);
    const size_t bytes = input.size() * sizeof(T);
    std::memcpy(data.data(), input.data(), bytes);
    // Complex position 0 is the caller's: neither kernel touches it.
    model.Forward(want.data(), L);
    r.forward(data.data(), int(L), fwdTab);
    EXPECT_TRUE(SameBits(want.data(), data.data(), want.size()));
    model.Inverse(input.data(), want.data(), L);
    std::memcpy(data.data(), input.data(), bytes);
    const std::vector<T> marks(input.size(), T(-3));
    std::memcpy(out.data(), marks.data(), bytes);
    r.inverse(data.data(), out.data(), int(L), invTab);
    EXPECT_TRUE(SameBits(want.data() + 2, out.data() + 2, want.size() - 2)) << "out of place";
    EXPECT_TRUE(SameBits(marks.data(), out.data(), 2));
    r.inverse(data.data(), data.data(), int(L), invTab);
    EXPECT_TRUE(SameBits(want.data() + 2, data.data() + 2, want.size() - 2)) << "in place";
    EXPECT_TRUE(SameBits(input.data(), data.data(), 2));
    EXPECT_TRUE(data.GuardsIntact() && out.GuardsIntact());
  }
}

TORVEL_PATH_TEST(FftRecombine, KernelsFollowTheirArithmeticExactly, {
  const Recombiner<float> r32 = RECOMBINER_32F;
  const Recombiner<double> r64 = RECOMBINER_64F;
  for (int n : {5, 6, 7, 9, 11, 12}) CheckKernels(r32, n);
  for (int n : {6, 7, 9, 11, 12}) CheckKernels(r64, n);
})

TORVEL_PATH_TEST(FftRecombine, KernelsFollowTheirArithmeticAtTheThresholds, {
  const Recombiner<float> r32 = RECOMBINER_32F;
  const Recombiner<double> r64 = RECOMBINER_64F;
  const int from32 = TwoLevelFrom<float>(kLevel), from64 = TwoLevelFrom<double>(kLevel);
  for (int n : {from32 - 1, from32}) CheckKernels(r32, n);
  for (int n : {from64 - 1, from64}) CheckKernels(r64, n);
})

// Forward: from the complex transform Z of z[m] = x[2m] + i*x[2m+1] (rounded from the long-double
// reference) with position 0 set as the transform does, the Perm spectrum against the reference
// real spectrum. Inverse: from the rounded reference Perm spectrum, the L-point inverse of the
// result is N*x. Round trip: inverse(forward(Z)) = 2Z.
template <typename T>
void CheckAgainstReference(const Recombiner<T>& r, int n) {
  SCOPED_TRACE(::testing::Message() << "real order " << n);
  const int64_t nn = int64_t(1) << n, L = nn / 2;
  const Base<T> base(r, n);
  const BuiltTable<T> fwd = Build(r.realRec, base, n), inv = Build(r.ccsRec, base, n);
  const std::vector<T> x = RandomReals<T>(size_t(nn), uint64_t(n) * 31 + sizeof(T));
  std::vector<ComplexL> z(L), xc(nn);
  for (int64_t m = 0; m < L; ++m) z[m] = {x[2 * m], x[2 * m + 1]};
  for (int64_t i = 0; i < nn; ++i) xc[i] = {x[i], 0};
  const std::vector<ComplexL> zSpec = ReferenceFft(z, kForward);
  const std::vector<ComplexL> xSpec =
      n <= 7 ? ReferenceRealSpectrum(ToLongReal(x.data(), nn)) : ReferenceFft(xc, kForward);
  const std::vector<ComplexL> half(xSpec.begin(), xSpec.begin() + L + 1);
  const long double eps = std::numeric_limits<T>::epsilon();

  std::vector<T> data(nn);
  for (int64_t m = 0; m < L; ++m) data[2 * m] = T(zSpec[m].re), data[2 * m + 1] = T(zSpec[m].im);
  const std::vector<T> zRounded(data);
  const T a = data[0], b = data[1];
  data[0] = b + a;
  data[1] = a - b;
  r.forward(data.data(), int(L), reinterpret_cast<const RecombineTable*>(fwd.data));
  const std::vector<long double> refPerm = PermFromHalf<long double>(half, nn);
  const FftError ef = CompareSpectra(UnpackPerm<ComplexL>(refPerm.data(), nn),
                                     UnpackPerm<ComplexL>(data.data(), nn));
  EXPECT_LE(ef.relRms, 4 * eps) << "forward";
  EXPECT_LE(ef.relMax, 8 * eps) << "forward";

  // Inverse of the rounded reference spectrum.
  const std::vector<T> perm = PermFromHalf<T>(half, nn);
  std::vector<T> zz(nn);
  zz[0] = perm[0] + perm[1];
  zz[1] = perm[0] - perm[1];
  r.inverse(perm.data(), zz.data(), int(L), reinterpret_cast<const RecombineTable*>(inv.data));
  std::vector<ComplexL> zl(L);
  for (int64_t m = 0; m < L; ++m) zl[m] = {zz[2 * m], zz[2 * m + 1]};
  const std::vector<ComplexL> back = ReferenceFft(zl, kInverse);
  std::vector<long double> xBack(nn), xRef(nn);
  for (int64_t m = 0; m < L; ++m) {
    xBack[2 * m] = back[m].re / nn, xBack[2 * m + 1] = back[m].im / nn;
    xRef[2 * m] = x[2 * m], xRef[2 * m + 1] = x[2 * m + 1];
  }
  const FftError ei = CompareReal(xRef, xBack);
  EXPECT_LE(ei.relRms, 4 * eps) << "inverse";

  // Round trip on the forward result.
  std::vector<T> twice(nn);
  r.inverse(data.data(), twice.data(), int(L), reinterpret_cast<const RecombineTable*>(inv.data));
  twice[0] = data[0] + data[1];
  twice[1] = data[0] - data[1];
  std::vector<ComplexL> want(L), got(L);
  for (int64_t m = 0; m < L; ++m) {
    want[m] = {2.0L * zRounded[2 * m], 2.0L * zRounded[2 * m + 1]};
    got[m] = {twice[2 * m], twice[2 * m + 1]};
  }
  const FftError er = CompareSpectra(want, got);
  EXPECT_LE(er.relRms, 4 * eps) << "round trip";
}

TORVEL_PATH_TEST(FftRecombine, MatchTheReferenceRealSpectrum, {
  for (int n : {5, 6, 7, 8, 10, 12}) CheckAgainstReference(RECOMBINER_32F, n);
  for (int n : {6, 7, 8, 10, 12}) CheckAgainstReference(RECOMBINER_64F, n);
})

TORVEL_PATH_TEST(FftRecombine, SlowMatchTheReferenceAtTheThresholds, {
  const int from32 = TwoLevelFrom<float>(kLevel), from64 = TwoLevelFrom<double>(kLevel);
  for (int n : {from32 - 1, from32}) CheckAgainstReference(RECOMBINER_32F, n);
  for (int n : {from64 - 1, from64}) CheckAgainstReference(RECOMBINER_64F, n);
})

// The SSE3 and SSSE3 32-bit tables differ in layout, yet the kernels give the same bits; at real
// order 19 the SSE3 and SSSE3 paths take the two-level form and the SSE4.1 path does not, so
// their results differ in the last bits.
TEST(FftRecombine, PathsAgreeWhereTheFormIsTheSame) {
  if (!PathRunsHere(3)) GTEST_SKIP() << "needs every path";
  auto run = [](auto realRec, auto forward, auto buildBase, int n, const std::vector<float>& in) {
    std::vector<float> base((size_t(1) << n) / 4 + 8);
    const float* b = m7::fft_fix_twiddle_table_32f;
    int bo = 10;
    if (n > 10) {
      buildBase(n, base.data());
      b = base.data();
      bo = n;
    }
    std::vector<float> tab((size_t(1) << n) / 2 + 4096);
    float* t =
        reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(tab.data()) + 31) & ~uintptr_t(31));
    realRec(n, b, bo, t);
    std::vector<float> d(in);
    forward(d.data(), int(d.size() / 2), reinterpret_cast<const RecombineTable*>(t));
    return d;
  };
#define RUN_PATH(ns, n, in)                                                                        \
  run(ns::vyxs_initTabTwdRealRec_32f, ns::vyxs_cRealRecombine_32f, ns::vyxs_initTabTwdBase_32f, n, \
      in)
  for (int n : {5, 9, 12, 19}) {
    SCOPED_TRACE(n);
    const std::vector<float> in = Scrambled<float>(size_t(1) << n, uint64_t(n));
    const std::vector<float> a = RUN_PATH(m7, n, in), b = RUN_PATH(u8, n, in),
                             c = RUN_PATH(y8, n, in);
    EXPECT_TRUE(SameBits(a.data(), b.data(), a.size()));
    if (n < 19) {
      EXPECT_TRUE(SameBits(a.data(), c.data(), a.size()));
    } else {
      EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(float)), 0);
    }
  }
#undef RUN_PATH
}

}  // namespace
}  // namespace torvel::test
