// Tile gather and scatter and the radix-4 and radix-8 factor passes of the large-order
// transforms, against a scalar model of their written operation order (bit for bit), against
// the DFT they stand for, and for the conjugate relation of the inverse passes, on every path.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#include "transform/small_fft_model.h"

namespace torvel::test {
namespace {

// ---- The grouped layout, element by element --------------------------------------------------

template <typename T>
constexpr int64_t kGroup = 16 / int64_t(sizeof(T));  // complex values per 32-byte group

template <typename T>
using Cx = model::Z<T>;

// Element e of a grouped tile of scalars: group e/V, its lane e%V among the real parts, the
// imaginary part V scalars further.
template <typename T>
Cx<T> GetGrouped(const T* s, int64_t e) {
  const int64_t v = kGroup<T>, at = 2 * v * (e / v) + e % v;
  return {s[at], s[at + v]};
}
template <typename T>
void SetGrouped(T* s, int64_t e, Cx<T> x) {
  const int64_t v = kGroup<T>, at = 2 * v * (e / v) + e % v;
  s[at] = x.re;
  s[at + v] = x.im;
}

// Twiddle k (1-based) of position p in a table with `perGroup` twiddles per V positions.
template <typename T>
Cx<T> GetTwiddle(const T* t, int64_t p, int k, int perGroup) {
  const int64_t v = kGroup<T>, at = 2 * v * (perGroup * (p / v) + (k - 1)) + p % v;
  return {t[at], t[at + v]};
}

// ---- The passes as written, one complex value at a time ----------------------------------------

using model::Add;
using model::Sub;
// x times the stored twiddle t, both products of each part rounded before their difference or
// sum.
template <typename T>
Cx<T> Mul(Cx<T> x, Cx<T> t) {
  return model::Gen(x, t.re, t.im);
}
template <typename T>
Cx<T> MinusI(Cx<T> b, Cx<T> d) {  // b - i d
  return {b.re + d.im, b.im - d.re};
}
template <typename T>
Cx<T> PlusI(Cx<T> b, Cx<T> d) {  // b + i d
  return {b.re - d.im, b.im + d.re};
}

template <typename T>
T Cc() {
  return model::K<T>::C();  // cos(pi/4) rounded to nearest
}

// Forward radix 4, general form.
template <typename T>
void ModelFact4(T* tile, int64_t h, int g, const T* twd) {
  for (int grp = 0; grp < g; ++grp)
    for (int64_t p = 0; p < h; ++p) {
      const int64_t at = 4 * h * grp + p;
      const Cx<T> z0 = GetGrouped(tile, at);
      const Cx<T> z2 = Mul(GetGrouped(tile, at + h), GetTwiddle(twd, p, 2, 3));
      const Cx<T> z1 = Mul(GetGrouped(tile, at + 2 * h), GetTwiddle(twd, p, 1, 3));
      const Cx<T> z3 = Mul(GetGrouped(tile, at + 3 * h), GetTwiddle(twd, p, 3, 3));
      const Cx<T> a = Add(z0, z2), b = Sub(z0, z2), c = Add(z1, z3), d = Sub(z1, z3);
      SetGrouped(tile, at, Add(a, c));
      SetGrouped(tile, at + h, MinusI(b, d));
      SetGrouped(tile, at + 2 * h, Sub(a, c));
      SetGrouped(tile, at + 3 * h, PlusI(b, d));
    }
}

// Forward radix 4, compact last pass (one group): T1, T2 stored for p < h/2, derived for the
// second half.
template <typename T>
void ModelFact4Compact(T* tile, int64_t h, const T* twd) {
  for (int64_t p = 0; p < h; ++p) {
    const int64_t src = p < h / 2 ? p : p - h / 2;
    Cx<T> t1 = GetTwiddle(twd, src, 1, 2), t2 = GetTwiddle(twd, src, 2, 2);
    if (p >= h / 2) {
      t1 = {(t1.re + t1.im) * Cc<T>(), (t1.im - t1.re) * Cc<T>()};
      t2 = {t2.im, -t2.re};
    }
    const Cx<T> z0 = GetGrouped(tile, p);
    const Cx<T> z2 = Mul(GetGrouped(tile, p + h), t2);
    const Cx<T> w = Mul(GetGrouped(tile, p + 3 * h), t2);
    const Cx<T> l2 = GetGrouped(tile, p + 2 * h);
    const Cx<T> s = Mul(Add(l2, w), t1), d = Mul(Sub(l2, w), t1);
    const Cx<T> a = Add(z0, z2), b = Sub(z0, z2);
    SetGrouped(tile, p, Add(a, s));
    SetGrouped(tile, p + h, MinusI(b, d));
    SetGrouped(tile, p + 2 * h, Sub(a, s));
    SetGrouped(tile, p + 3 * h, PlusI(b, d));
  }
}

// Forward radix 8.
template <typename T>
void ModelFact8(T* tile, int64_t h, int g, const T* twd) {
  const T cc = Cc<T>(), ss = -Cc<T>();
  static const int kLegTwiddle[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int grp = 0; grp < g; ++grp)
    for (int64_t p = 0; p < h; ++p) {
      const int64_t at = 8 * h * grp + p;
      Cx<T> z[8];
      for (int leg = 0; leg < 8; ++leg) {
        const Cx<T> l = GetGrouped(tile, at + leg * h);
        const int k = kLegTwiddle[leg];
        z[k] = k == 0 ? l : Mul(l, GetTwiddle(twd, p, k, 7));
      }
      const Cx<T> s04 = Add(z[0], z[4]), s26 = Add(z[2], z[6]);
      const Cx<T> s15 = Add(z[1], z[5]), s37 = Add(z[3], z[7]);
      const Cx<T> e0 = Add(s04, s26), o0 = Add(s15, s37), e = Sub(s04, s26), o = Sub(s15, s37);
      const Cx<T> d04 = Sub(z[0], z[4]), d26 = Sub(z[2], z[6]);
      const Cx<T> d15 = Sub(z[1], z[5]), d37 = Sub(z[3], z[7]);
      const Cx<T> a = MinusI(d04, d26), b = PlusI(d04, d26);
      const T g1 = d15.re + d37.im, g2 = d15.im - d37.re;
      const T g3 = d15.re - d37.im, g4 = d15.im + d37.re;
      const Cx<T> pq = {(g1 + g2) * cc, (g2 - g1) * cc}, rs = {(g3 - g4) * ss, (g3 + g4) * ss};
      const Cx<T> out[8] = {Add(e0, o0), Add(a, pq), MinusI(e, o), Add(b, rs),
                            Sub(e0, o0), Sub(a, pq), PlusI(e, o),  Sub(b, rs)};
      for (int q = 0; q < 8; ++q) SetGrouped(tile, at + q * h, out[q]);
    }
}

// ---- Test data -------------------------------------------------------------------------------

// A 16-byte aligned block of scalars (a tile or a twiddle table) with guards.
template <typename T>
struct Tile {
  explicit Tile(int64_t scalars, uint64_t seed) : g(size_t(scalars), 0) {
    const std::vector<T> v = RandomReals<T>(size_t(scalars), seed);
    std::copy(v.begin(), v.end(), g.data());
  }
  T* data() { return g.data(); }
  std::vector<T> Copy() const { return std::vector<T>(g.data(), g.data() + g.size()); }
  Guarded<T> g;
};

template <typename T>
void Conjugate(T* s, int64_t elements) {
  for (int64_t e = 0; e < elements; ++e) {
    Cx<T> x = GetGrouped(s, e);
    x.im = -x.im;
    SetGrouped(s, e, x);
  }
}

// Equal values, and equal bits where the value is not zero (a zero's sign may differ).
template <typename T>
::testing::AssertionResult SameUpToZeroSign(const T* want, const T* got, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (want[i] != got[i] || (want[i] != 0 && !SameBits(want[i], got[i])))
      return ::testing::AssertionFailure()
             << "scalar " << i << ": want " << want[i] << ", got " << got[i];
  }
  return ::testing::AssertionSuccess();
}

template <typename T>
::testing::AssertionResult SameScalars(const T* want, const T* got, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!SameBits(want[i], got[i]))
      return ::testing::AssertionFailure()
             << "scalar " << i << ": want " << want[i] << ", got " << got[i];
  return ::testing::AssertionSuccess();
}

// One pass of radix 4 or 8 through the library on a scalar tile.
template <typename T, typename Fn>
void RunPass(Fn fn, T* tile, int64_t h, int g, const T* twd) {
  using C = std::conditional_t<sizeof(T) == 4, complex32f, complex64f>;
  fn(reinterpret_cast<C*>(tile), reinterpret_cast<C*>(tile), int(h), g,
     reinterpret_cast<const C*>(twd));
}

// Forward pass against the model bit for bit; inverse pass against conj(forward(conj(tile))).
template <typename T, typename Fwd, typename Inv, typename Model>
void CheckPass(Fwd fwd, Inv inv, Model model, int radix, int64_t h, int g, int twiddlesPerGroup,
               uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << "radix " << radix << ", h " << h << ", g " << g
                                    << ", scalar bytes " << sizeof(T));
  const int64_t elements = radix * h * g, scalars = 2 * elements;
  const int64_t twdScalars = 2 * twiddlesPerGroup * h;
  Tile<T> tile(scalars, seed), twd(twdScalars, seed + 1);
  std::vector<T> want = tile.Copy();
  model(want.data(), h, g, twd.data());
  const std::vector<T> input = tile.Copy();
  RunPass(fwd, tile.data(), h, g, twd.data());
  EXPECT_TRUE(SameScalars(want.data(), tile.data(), scalars)) << "forward";
  EXPECT_TRUE(tile.g.GuardsIntact() && twd.g.GuardsIntact());

  std::vector<T> conj = input;
  Conjugate(conj.data(), elements);
  model(conj.data(), h, g, twd.data());
  Conjugate(conj.data(), elements);
  std::copy(input.begin(), input.end(), tile.data());
  RunPass(inv, tile.data(), h, g, twd.data());
  EXPECT_TRUE(SameUpToZeroSign(conj.data(), tile.data(), scalars)) << "inverse";
  EXPECT_TRUE(tile.g.GuardsIntact());
}

template <typename T, typename Passes4, typename Passes8>
void CheckAllPasses(Passes4 p4, Passes8 p8) {
  constexpr int64_t v = kGroup<T>;
  for (int64_t h : {v, 2 * v, 8 * v, 64 * v}) {
    for (int g : {2, 3, 8}) {
      CheckPass<T>(p4.first, p4.second, ModelFact4<T>, 4, h, g, 3, uint64_t(h * 7 + g));
      CheckPass<T>(p8.first, p8.second, ModelFact8<T>, 8, h, g, 7, uint64_t(h * 11 + g));
    }
    // One group: radix 8 stays general, radix 4 is the compact pass (h a multiple of 2V).
    CheckPass<T>(p8.first, p8.second, ModelFact8<T>, 8, h, 1, 7, uint64_t(h * 13));
    if (h >= 2 * v) {
      auto compact = [](T* tile, int64_t hh, int, const T* twd) {
        ModelFact4Compact(tile, hh, twd);
      };
      CheckPass<T>(p4.first, p4.second, compact, 4, h, 1, 1, uint64_t(h * 17));
    }
  }
}

TORVEL_PATH_TEST(LargePasses, MatchTheWrittenOrder, {
  CheckAllPasses<float>(std::pair(&P::vyxs_cFftFwd_Fact4_32fc, &P::vyxs_cFftInv_Fact4_32fc),
                        std::pair(&P::vyxs_cFftFwd_Fact8_32fc, &P::vyxs_cFftInv_Fact8_32fc));
  CheckAllPasses<double>(std::pair(&P::vyxs_cFftFwd_Fact4_64fc, &P::vyxs_cFftInv_Fact4_64fc),
                         std::pair(&P::vyxs_cFftFwd_Fact8_64fc, &P::vyxs_cFftInv_Fact8_64fc));
})

// With every twiddle 1 a pass is the plain DFT of its legs taken in bit-reversed order (legs hold
// y0, y2, y1, y3, or y0, y4, y2, y6, y1, y5, y3, y7), output q in leg q; forward and inverse.
template <typename T, typename Fn>
void CheckUnitTwiddles(Fn fn, int radix, int sign) {
  constexpr int64_t v = kGroup<T>;
  const int64_t h = 2 * v;
  const int perGroup = radix - 1;
  Tile<T> tile(2 * 2 * radix * h, 5), twd(2 * perGroup * h, 0);  // two groups
  for (int64_t i = 0; i < 2 * perGroup * h; i += 2 * v)
    for (int64_t l = 0; l < v; ++l) {
      twd.data()[i + l] = 1;
      twd.data()[i + v + l] = 0;
    }
  const std::vector<T> in = tile.Copy();
  RunPass(fn, tile.data(), h, 2, twd.data());  // g = 2: the general form for radix 4 too
  const int bits = radix == 4 ? 2 : 3;
  for (int grp = 0; grp < 2; ++grp)
    for (int64_t p = 0; p < h; ++p) {
      std::vector<ComplexL> y(radix);
      for (int leg = 0; leg < radix; ++leg) {
        int rev = 0;
        for (int b = 0; b < bits; ++b) rev |= ((leg >> b) & 1) << (bits - 1 - b);
        const Cx<T> x = GetGrouped(in.data(), grp * radix * h + leg * h + p);
        y[rev] = {x.re, x.im};
      }
      const std::vector<ComplexL> want = ReferenceDft(y, sign);
      for (int q = 0; q < radix; ++q) {
        const Cx<T> got = GetGrouped(tile.data(), grp * radix * h + q * h + p);
        const long double tol = 8 * std::numeric_limits<T>::epsilon();
        EXPECT_NEAR(double(got.re), double(want[q].re), double(tol)) << "output " << q;
        EXPECT_NEAR(double(got.im), double(want[q].im), double(tol)) << "output " << q;
      }
    }
}

TORVEL_PATH_TEST(LargePasses, UnitTwiddlesGiveTheDft, {
  CheckUnitTwiddles<float>(P::vyxs_cFftFwd_Fact4_32fc, 4, kForward);
  CheckUnitTwiddles<float>(P::vyxs_cFftInv_Fact4_32fc, 4, kInverse);
  CheckUnitTwiddles<float>(P::vyxs_cFftFwd_Fact8_32fc, 8, kForward);
  CheckUnitTwiddles<float>(P::vyxs_cFftInv_Fact8_32fc, 8, kInverse);
  CheckUnitTwiddles<double>(P::vyxs_cFftFwd_Fact4_64fc, 4, kForward);
  CheckUnitTwiddles<double>(P::vyxs_cFftInv_Fact4_64fc, 4, kInverse);
  CheckUnitTwiddles<double>(P::vyxs_cFftFwd_Fact8_64fc, 8, kForward);
  CheckUnitTwiddles<double>(P::vyxs_cFftInv_Fact8_64fc, 8, kInverse);
})

// The compact pass of h = 8 complex floats (4 of 64fc) reads T1 and T2 of the first h/2
// positions only (a NaN after them would show) and writes all 4h elements; g below 1 leaves the
// tile alone.
template <typename T, typename Fn>
void CheckCompactReach(Fn fn) {
  constexpr int64_t v = kGroup<T>;
  const int64_t h = 2 * v;
  Tile<T> tile(8 * h, 3), twd(2 * h + 64, 4);
  for (int64_t i = 2 * h; i < 2 * h + 64; ++i) twd.data()[i] = std::numeric_limits<T>::quiet_NaN();
  const std::vector<T> in = tile.Copy();
  RunPass(fn, tile.data(), h, 1, twd.data());
  int changed = 0;
  for (int64_t i = 0; i < 8 * h; ++i) {
    EXPECT_FALSE(std::isnan(tile.data()[i])) << i;
    changed += !SameBits(in[i], tile.data()[i]);
  }
  EXPECT_GT(changed, 7 * h);
  EXPECT_TRUE(tile.g.GuardsIntact());
  for (int g : {0, -1, -8}) {
    std::vector<T> before = tile.Copy();
    RunPass(fn, tile.data(), h, g, twd.data());
    EXPECT_TRUE(SameScalars(before.data(), tile.data(), 8 * h)) << "g " << g;
  }
}

TORVEL_PATH_TEST(LargePasses, CompactPassReadsHalfATable, {
  CheckCompactReach<float>(P::vyxs_cFftFwd_Fact4_32fc);
  CheckCompactReach<float>(P::vyxs_cFftInv_Fact4_32fc);
  CheckCompactReach<double>(P::vyxs_cFftFwd_Fact4_64fc);
  CheckCompactReach<double>(P::vyxs_cFftInv_Fact4_64fc);
  Tile<float> tile(64, 1), twd(64, 2);
  const std::vector<float> in = tile.Copy();
  for (int g : {0, -3}) {
    RunPass(P::vyxs_cFftFwd_Fact8_32fc, tile.data(), 4, g, twd.data());
    EXPECT_TRUE(SameScalars(in.data(), tile.data(), 64));
  }
})

// ---- Gather and scatter ----------------------------------------------------------------------

// rows x cols elements from a strided source at a 16-byte boundary or 8 bytes off it: the gather
// copies each row, the plain scatter puts the same bytes back, the converting scatter interleaves
// each group (re0 .. re(V-1), im0 .. im(V-1) becomes re0, im0, re1, im1, ...), and so does the
// streaming converting scatter.
template <typename C, typename Merge, typename Split, typename Stream>
void CheckGatherScatter(Merge merge, Split split, Stream stream, int rows, int cols,
                        int64_t stride) {
  using T = decltype(C{}.re);
  constexpr int64_t v = kGroup<T>;
  for (size_t offset : {size_t(0), size_t(8)}) {
    SCOPED_TRACE(::testing::Message() << "rows " << rows << ", cols " << cols << ", stride "
                                      << stride << ", offset " << offset);
    const int64_t span = (rows - 1) * stride + cols;
    Guarded<C> src(size_t(span), offset), back(size_t(span), offset), inter(size_t(span), offset),
        streamed(size_t(span), offset);
    const std::vector<C> data = RandomComplex<C>(size_t(span), uint64_t(rows * cols));
    std::copy(data.begin(), data.end(), src.data());
    std::copy(data.begin(), data.end(), back.data());
    std::copy(data.begin(), data.end(), inter.data());
    std::copy(data.begin(), data.end(), streamed.data());
    Guarded<C> buf(size_t(rows) * cols, 0);
    merge(src.data(), buf.data(), stride, rows, cols);
    for (int r = 0; r < rows; ++r)
      EXPECT_EQ(std::memcmp(buf.data() + r * cols, src.data() + r * stride, cols * sizeof(C)), 0)
          << "gathered row " << r;
    EXPECT_TRUE(buf.GuardsIntact());
    // Scatter rows of other values into `back` and `inter` with flag 0 and 1, and into
    // `streamed` past the caches.
    const std::vector<C> tileValues = RandomComplex<C>(size_t(rows) * cols, 99);
    std::copy(tileValues.begin(), tileValues.end(), buf.data());
    split(back.data(), buf.data(), stride, rows, cols, 0);
    split(inter.data(), buf.data(), stride, rows, cols, 1);
    stream(streamed.data(), buf.data(), stride, rows, cols);
    for (int64_t i = 0; i < span; ++i) {
      const int64_t r = i / stride, c = i % stride;
      const bool inTile = c < cols && r < rows;
      const C plain = inTile ? tileValues[r * cols + c] : data[i];
      EXPECT_EQ(std::memcmp(back.data() + i, &plain, sizeof(C)), 0) << "plain, element " << i;
      C conv = data[i];
      if (inTile) {
        const T* s = reinterpret_cast<const T*>(tileValues.data() + r * cols);
        conv = C{s[2 * v * (c / v) + c % v], s[2 * v * (c / v) + v + c % v]};
      }
      EXPECT_EQ(std::memcmp(inter.data() + i, &conv, sizeof(C)), 0) << "interleaved, element " << i;
      EXPECT_EQ(std::memcmp(streamed.data() + i, &conv, sizeof(C)), 0) << "streamed, element " << i;
    }
    EXPECT_TRUE(back.GuardsIntact() && inter.GuardsIntact() && streamed.GuardsIntact());
  }
}

TORVEL_PATH_TEST(LargeGatherScatter, CopyRowsAndInterleave, {
  struct Shape {
    int rows, cols;
    int64_t stride;
  };
  for (const Shape& c : {Shape{1, 8, 8}, Shape{3, 16, 40}, Shape{16, 64, 1024}})
    CheckGatherScatter<complex32f>(P::vyxs_cFft_BlkMerge_32fc, P::vyxs_cFft_BlkSplit_32fc,
                                   P::vyxs_cFft_BlkSplit_32fc_NT, c.rows, c.cols, c.stride);
  for (const Shape& c : {Shape{1, 4, 4}, Shape{5, 12, 13}, Shape{8, 32, 512}})
    CheckGatherScatter<complex64f>(P::vyxs_cFft_BlkMerge_64fc, P::vyxs_cFft_BlkSplit_64fc,
                                   P::vyxs_cFft_BlkSplit_64fc_NT, c.rows, c.cols, c.stride);
})

}  // namespace
}  // namespace torvel::test
