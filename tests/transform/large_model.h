// The large-order transforms for the tests: each path's plan and constants as listed, the table
// sizes they imply, the block twiddle table rebuilt from its layout, and a transform record of
// the large band built around the path's own table builder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "path/complex.h"
#include "support/fft_reference.h"
#include "transform/large_record.h"
#include "transform/table_model.h"

namespace torvel::test {

template <typename C>
constexpr bool kIsDouble = sizeof(C) == 16;
template <typename C>
using Real = decltype(C{}.re);

// ---- Plans and constants as listed, per path (1 SSE3, 2 SSSE3, 3 SSE4.1) ---------------------

struct ListedLevel {
  int rowBits, tileOrder;  // t and buf of a level of 2^m points; t = 0: no plan
};
inline ListedLevel ListedLargeLevel(int level, bool doubles, int m) {
  struct Run {
    int from, to, t, buf;  // orders from .. to
  };
  static const std::vector<Run> k32Sse3 = {
      {17, 17, 4, 9}, {18, 20, 4, 10}, {21, 21, 6, 13}, {22, 30, 8, 15}};
  static const std::vector<Run> k32 = {{18, 19, 4, 10}, {20, 30, 8, 14}};
  static const std::vector<Run> k64Sse3 = {
      {15, 15, 4, 8}, {16, 18, 4, 10}, {19, 20, 6, 13}, {21, 30, 8, 14}};
  static const std::vector<Run> k64Ssse3 = {{17, 19, 6, 10}, {20, 20, 7, 11}, {21, 30, 8, 13}};
  static const std::vector<Run> k64Sse41 = {{17, 18, 6, 10}, {19, 30, 8, 13}};
  const std::vector<Run>& runs = doubles ? (level == 1   ? k64Sse3
                                            : level == 2 ? k64Ssse3
                                                         : k64Sse41)
                                         : (level == 1 ? k32Sse3 : k32);
  for (const Run& r : runs)
    if (m >= r.from && m <= r.to) return {r.t, r.buf};
  return {0, 0};
}

struct ListedLargePath {
  int leafLimit, tilingOrder, tileShift;
  int64_t workFloor;
};
inline ListedLargePath ListedLargeConstants(int level, bool doubles) {
  if (doubles)
    return level == 1 ? ListedLargePath{14, 19, 6, 0x20000} : ListedLargePath{16, 18, 5, 0x8000};
  return level == 1 ? ListedLargePath{16, 20, 6, 0x10000} : ListedLargePath{17, 19, 6, 0x10000};
}

// The level orders of a transform, top level first; the last level's rows are the leaves.
inline std::vector<int> ListedLevels(int level, bool doubles, int order) {
  const ListedLargePath k = ListedLargeConstants(level, doubles);
  std::vector<int> levels;
  for (int m = order; m > k.leafLimit; m -= ListedLargeLevel(level, doubles, m).rowBits)
    levels.push_back(m);
  return levels;
}

// Table and work bytes: the bit-reversal table (A32(N + 4) below the tiling order; the tile
// list and the swap list, 4*2^(order - 2s) + 4*2^(2s - 2) + 4 bytes rounded up plus 28 of
// alignment, from it on), the leaf's stage region A32(E*2^leaf + E), E*2^(m-1) for each level;
// work the largest of A32(E*2^leaf), E*2^buf of each level and, tiled, two tiles.
struct ListedSizes {
  int64_t spec, work;
};
inline ListedSizes ListedLargeSizes(int level, bool doubles, int order) {
  const ListedLargePath k = ListedLargeConstants(level, doubles);
  const int64_t e = doubles ? 16 : 8;
  auto a32 = [](int64_t x) { return (x + 31) & ~int64_t(31); };
  const std::vector<int> levels = ListedLevels(level, doubles, order);
  const int leaf = levels.back() - ListedLargeLevel(level, doubles, levels.back()).rowBits;
  ListedSizes s{a32(e * (int64_t(1) << leaf) + e), a32(e * (int64_t(1) << leaf))};
  for (int m : levels) {
    s.spec += e * (int64_t(1) << (m - 1));
    s.work = std::max(s.work, e * (int64_t(1) << ListedLargeLevel(level, doubles, m).tileOrder));
  }
  if (order < k.tilingOrder) {
    s.spec += a32(4 * ((int64_t(1) << order) / 4) + 4);
  } else {
    s.spec += 4 * (int64_t(1) << (order - 2 * k.tileShift)) +
              4 * (int64_t(1) << (2 * k.tileShift - 2)) + 32;
    s.work = std::max(s.work, k.workFloor);
  }
  return s;
}

// ---- The block twiddle table of one level, from its layout --------------------------------------

// Tile by tile (first column A), pass by pass (radix 4 while 2, 4 or 6 row bits remain, else
// radix 8; the last radix-4 pass compact), row group r (the compact pass only the first half),
// V columns at a time, multiplier k = 1 .. 7, 3 or 2: V values exp(-2*pi*i*k*J/F), J = A + j + r*u,
// real parts then imaginary parts, each folded out of the base sine table. Returns the scalars.
template <typename T>
std::vector<T> ModelBlockTwiddles(int m, ListedLevel plan, const T* base, int baseOrder) {
  const int64_t v = 16 / sizeof(T), u = int64_t(1) << (m - plan.rowBits);
  const int64_t w = int64_t(1) << (plan.tileOrder - plan.rowBits);
  const int64_t quarter = int64_t(1) << (baseOrder - 2);
  std::vector<T> out;
  out.reserve(size_t(2) * size_t((int64_t(1) << (m - 1)) - u));
  for (int64_t a = 0; a < u; a += w) {
    int left = plan.rowBits;
    int64_t groups = 1;
    while (left > 0) {
      const int bits = (left == 2 || left == 4 || left == 6) ? 2 : 3;
      const bool compact = left == bits;
      const int f = m - left + bits;
      const int64_t stride = int64_t(1) << (baseOrder - f);
      const int64_t rows = compact ? groups / 2 : groups;
      const int multipliers = compact ? 2 : (1 << bits) - 1;
      for (int64_t r = 0; r < rows; ++r)
        for (int64_t col = 0; col < w; col += v)
          for (int64_t k = 1; k <= multipliers; ++k) {
            std::vector<T> negSin;
            for (int64_t j = col; j < col + v; ++j) {
              const auto [c, s] = FoldedCosNegSin(base, k * (a + j + r * u) * stride, quarter);
              out.push_back(c);
              negSin.push_back(s);
            }
            out.insert(out.end(), negSin.begin(), negSin.end());
          }
      groups <<= bits;
      left -= bits;
    }
  }
  return out;
}

// The tile list of 2^order elements in tiles of 2^s by 2^s: entry i = rev(i) << s over
// order - 2s bits, then the swap list of order 2s.
inline std::vector<int> ModelTileLists(int order, int s) {
  const uint32_t tiles = uint32_t(1) << (order - 2 * s);
  std::vector<int> t;
  for (uint32_t i = 0; i < tiles; ++i) t.push_back(int(Rev(i, order - 2 * s) << s));
  const std::vector<int> swaps = ModelSwapList(2 * s);
  t.insert(t.end(), swaps.begin(), swaps.end());
  return t;
}

inline bool HoldsFill(const uint8_t* from, const uint8_t* to) {
  for (const uint8_t* p = from; p < to; ++p)
    if (*p != kLargeRecordFill) return false;
  return true;
}

// The record's tables against their models: the bit-reversal table, the leaf's stage twiddles
// (what the stage table builder writes for the leaf order), every level's block twiddles rebuilt
// from the layout with their reserve's tail unwritten, the field values, and nothing written
// outside the sized bytes from the header's end.
template <typename C, typename StageBuilder>
void ExpectLargeTables(const LargePathFns<C>& fns, StageBuilder stageTable, int order) {
  using R = decltype(C{}.re);
  SCOPED_TRACE(::testing::Message() << "order " << order << (kIsDouble<C> ? " 64fc" : " 32fc"));
  const bool doubles = kIsDouble<C>;
  const ListedLargePath k = ListedLargeConstants(fns.level, doubles);
  LargeRecord<C> rec(fns, order);
  const int64_t e = sizeof(C);
  // The tables end inside the sized block.
  ASSERT_LE(rec.end, rec.tables + rec.specBytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rec.end) % 32, 0u);
  EXPECT_EQ(rec.spec->workBytes, rec.sizerWork);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(rec.spec->bitRevTab), rec.tables);

  // Bit reversal.
  const std::vector<int> bitRev =
      order < k.tilingOrder ? ModelIndexTable(order) : ModelTileLists(order, k.tileShift);
  EXPECT_TRUE(std::equal(bitRev.begin(), bitRev.end(), rec.spec->bitRevTab));
  const uintptr_t bitRevEnd = reinterpret_cast<uintptr_t>(rec.tables + 4 * bitRev.size());

  // The leaf's stage table right after it.
  const std::vector<int> levels = ListedLevels(fns.level, doubles, order);
  const int leaf = levels.back() - ListedLargeLevel(fns.level, doubles, levels.back()).rowBits;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rec.spec->stageTwd), (bitRevEnd + 31) & ~uintptr_t(31));
  std::vector<R> stage(size_t(4) << leaf);  // the region's unwritten end keeps the fill
  std::memset(stage.data(), kLargeRecordFill, stage.size() * sizeof(R));
  stageTable(leaf, rec.Base(), order, stage.data());
  EXPECT_EQ(std::memcmp(rec.spec->stageTwd, stage.data(), size_t(e) << leaf), 0);

  // Block twiddles, deepest level first, each right after what precedes it.
  uint8_t* expectedStart = reinterpret_cast<uint8_t*>(rec.spec->stageTwd) +
                           ((e * (int64_t(1) << leaf) + 31) & ~int64_t(31));
  for (int d = int(levels.size()) - 1; d >= 0; --d) {
    const int m = levels[d];
    SCOPED_TRACE(::testing::Message() << "level " << m << " at depth " << d);
    const uint8_t* table = static_cast<const uint8_t*>(rec.spec->blockTwd[d]);
    EXPECT_EQ(table, expectedStart);
    const std::vector<R> want =
        ModelBlockTwiddles(m, ListedLargeLevel(fns.level, doubles, m), rec.Base(), order);
    EXPECT_EQ(want.size() * sizeof(R),
              size_t(e) * ((size_t(1) << (m - 1)) -
                           (size_t(1) << (m - ListedLargeLevel(fns.level, doubles, m).rowBits))));
    EXPECT_EQ(std::memcmp(table, want.data(), want.size() * sizeof(R)), 0);
    expectedStart += e * (int64_t(1) << (m - 1));
    EXPECT_TRUE(HoldsFill(table + want.size() * sizeof(R), expectedStart)) << "reserve tail";
  }
  EXPECT_EQ(rec.end, expectedStart);
  EXPECT_TRUE(HoldsFill(rec.end, rec.BlockEnd())) << "after the tables";
  for (size_t d = levels.size(); d < 3; ++d) EXPECT_EQ(rec.spec->blockTwd[d], nullptr);
  EXPECT_EQ(rec.spec->auxTwd, nullptr);
  EXPECT_EQ(rec.spec->auxTwd2, nullptr);
}

// The records of one order on two paths: the same sizes, the same fields (as offsets from the
// tables' start) and the same table bytes, reserve tails included.
template <typename C>
bool SameLargeTables(const LargePathFns<C>& a, const LargePathFns<C>& b, int order) {
  LargeRecord<C> ra(a, order), rb(b, order);
  auto at = [](const LargeRecord<C>& r, const void* p) {
    return p == nullptr ? int64_t(-1) : static_cast<const uint8_t*>(p) - r.tables;
  };
  if (ra.specBytes != rb.specBytes || ra.spec->workBytes != rb.spec->workBytes ||
      at(ra, ra.end) != at(rb, rb.end) || at(ra, ra.spec->stageTwd) != at(rb, rb.spec->stageTwd))
    return false;
  for (int d = 0; d < 3; ++d)
    if (at(ra, ra.spec->blockTwd[d]) != at(rb, rb.spec->blockTwd[d])) return false;
  return std::memcmp(ra.tables, rb.tables, size_t(ra.end - ra.tables)) == 0;
}

// Two paths' records of complex floats at orders lo32 .. hi32 and complex doubles at lo64 .. hi64
// are the same except the complex double orders listed in `differing64`.
inline void ExpectTablesDifferOnlyAt(const LargePathFns<complex32f>& a32,
                                     const LargePathFns<complex32f>& b32,
                                     const LargePathFns<complex64f>& a64,
                                     const LargePathFns<complex64f>& b64, int lo32, int hi32,
                                     int lo64, int hi64, const std::vector<int>& differing64) {
  for (int order = lo32; order <= hi32; ++order)
    EXPECT_TRUE(SameLargeTables(a32, b32, order)) << "32fc order " << order;
  for (int order = lo64; order <= hi64; ++order) {
    const bool differ =
        std::find(differing64.begin(), differing64.end(), order) != differing64.end();
    EXPECT_EQ(SameLargeTables(a64, b64, order), !differ) << "64fc order " << order;
  }
}

// ---- Running the drivers ------------------------------------------------------------------------

// n elements 0 or 8 bytes past a 64-byte boundary.
template <typename C>
struct LargeArray {
  LargeArray(size_t n, size_t offset) : block(AllocateBlock(n * sizeof(C) + 64)), n(n) {
    p = reinterpret_cast<C*>(block.get() + offset);
  }
  C* data() { return p; }
  Block block;
  size_t n;
  C* p;
};

template <typename C>
void RunLarge(const LargePathFns<C>& fns, LargeRecord<C>& rec, const C* src, C* dst, int sign) {
  (sign == kForward ? fns.fwd : fns.inv)(rec.spec, src, dst, rec.order, rec.Work());
}

template <typename C>
::testing::AssertionResult SameElementBits(const C* a, const C* b, size_t n) {
  if (std::memcmp(a, b, n * sizeof(C)) == 0) return ::testing::AssertionSuccess();
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(a + i, b + i, sizeof(C)) != 0)
      return ::testing::AssertionFailure()
             << "first difference at element " << i << ": (" << a[i].re << ", " << a[i].im
             << ") against (" << b[i].re << ", " << b[i].im << ")";
  return ::testing::AssertionFailure();
}

// ---- Checks that scale to the largest orders ---------------------------------------------------
//
// At 2^28 points the input and a long-double copy of the spectrum do not fit beside each other,
// so the test signals are a function of the index (regenerated wherever a check needs them), the
// errors are summed as they are found, and the long-double reference is taken at sampled bins.

// Value i of test signal `seed`: uniform in [-1, 1), exactly representable in T (24 or 53
// significant bits), from a hash of (seed, i).
template <typename T>
T HashedValue(uint64_t seed, uint64_t i) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + i + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  constexpr int kBits = std::numeric_limits<T>::digits;
  const int64_t m = int64_t(z >> (64 - kBits));  // 0 .. 2^bits - 1
  return T(m - (int64_t(1) << (kBits - 1))) / T(int64_t(1) << (kBits - 1));
}
template <typename C>
C HashedComplex(uint64_t seed, uint64_t i) {
  using T = decltype(C{}.re);
  return C{HashedValue<T>(seed, 2 * i), HashedValue<T>(seed, 2 * i + 1)};
}
template <typename C>
void FillHashed(C* x, size_t n, uint64_t seed) {
  for (size_t i = 0; i < n; ++i) x[i] = HashedComplex<C>(seed, i);
}

inline ComplexL MulL(ComplexL a, ComplexL b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// exp(sign*2*pi*i*m/n) for any m, as the product of two long-double roots of 2^(bits/2) tables:
// about 2^-62 relative, far below the error of any float or double transform.
class UnitRoots {
 public:
  UnitRoots(int order, int sign)
      : n_(int64_t(1) << order),
        lowBits_(order / 2),
        low_(size_t(1) << lowBits_),
        high_(size_t(1) << (order - lowBits_)) {
    for (size_t m = 0; m < low_.size(); ++m) low_[m] = UnitRoot(int64_t(m), n_, sign);
    for (size_t m = 0; m < high_.size(); ++m) high_[m] = UnitRoot(int64_t(m) << lowBits_, n_, sign);
  }
  ComplexL operator()(int64_t m) const {
    m &= n_ - 1;
    return MulL(high_[size_t(m >> lowBits_)], low_[size_t(m & ((int64_t(1) << lowBits_) - 1))]);
  }

 private:
  int64_t n_;
  int lowBits_;
  std::vector<ComplexL> low_, high_;
};

// The exact transform of a signal of 2^order points (value j from at(j), as a ComplexL) at the
// bins c + M*q, q = 0 .. 2^binsLog2 - 1, M = 2^(order - binsLog2): the signal folded to
// L = 2^binsLog2 points, y[j mod L] += x[j] W^(j*c), then the long-double transform of y (every
// sum in long double).
template <typename At>
std::vector<ComplexL> SampledSpectrumOf(At at, int order, int sign, int64_t c, int binsLog2) {
  const int64_t n = int64_t(1) << order, l = int64_t(1) << binsLog2;
  const UnitRoots w(order, sign);
  std::vector<ComplexL> y(static_cast<size_t>(l));
  for (int64_t j = 0; j < n; ++j) {
    const ComplexL t = MulL(at(j), w(j * c));
    y[size_t(j & (l - 1))].re += t.re;
    y[size_t(j & (l - 1))].im += t.im;
  }
  return ReferenceFft(y, sign);
}
template <typename C>
std::vector<ComplexL> SampledSpectrum(const C* x, int order, int sign, int64_t c, int binsLog2) {
  return SampledSpectrumOf(
      [x](int64_t j) {
        return ComplexL{x[j].re, x[j].im};
      },
      order, sign, c, binsLog2);
}
// The library's result at the same bins.
template <typename C>
std::vector<ComplexL> SampledBins(const C* y, int order, int64_t c, int binsLog2) {
  const int64_t step = int64_t(1) << (order - binsLog2);
  std::vector<ComplexL> out;
  for (int64_t q = 0; q < (int64_t(1) << binsLog2); ++q)
    out.push_back({y[c + step * q].re, y[c + step * q].im});
  return out;
}

// Error norms summed element by element: relRms = ||got - ref|| / ||ref||, relMax =
// max |got - ref| / max |ref|.
struct ErrorSums {
  long double refSq = 0, errSq = 0, refMaxSq = 0, errMaxSq = 0;
  void Add(ComplexL ref, ComplexL got) {
    const long double dr = got.re - ref.re, di = got.im - ref.im;
    const long double r = ref.re * ref.re + ref.im * ref.im, e = dr * dr + di * di;
    refSq += r;
    errSq += e;
    refMaxSq = std::max(refMaxSq, r);
    errMaxSq = std::max(errMaxSq, e);
  }
  FftError Error() const {
    return {refSq > 0 ? std::sqrt(errSq / refSq) : std::sqrt(errSq),
            refMaxSq > 0 ? std::sqrt(errMaxSq / refMaxSq) : std::sqrt(errMaxSq)};
  }
};

// Two results that each meet the transform bound of n points (a round trip, a transform
// against the sum of two others, two factorisations) differ by at most twice the bound, plus
// a scaling's rounding.
template <typename T>
::testing::AssertionResult WithinTwoTransforms(const FftError& e, int64_t n) {
  const long double rms = 2 * FftErrorBound<T>(n, 1), max = 2 * FftMaxErrorBound<T>(n, 1);
  if (e.relRms <= rms && e.relMax <= max) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "relative RMS error " << double(e.relRms) << " (bound " << double(rms)
         << "), relative max error " << double(e.relMax) << " (bound " << double(max)
         << ") at n = " << n;
}

}  // namespace torvel::test
