// Sizers of the large-order transform tables and the builders that lay the bit-reversal, leaf
// and block twiddle tables into a transform record.
#include <cassert>

#include "path/path.h"
#include "path/transform/large/large.h"
#include "path/transform/large/large_inl.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

int64_t Pow2(int k) { return int64_t(1) << k; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// ---- Sizes -----------------------------------------------------------------------------------

struct Sizes {
  int64_t spec, work;
};

// One level of 2^m points and everything below it: the leaf's stage twiddle region (2^r
// elements and 32 bytes of alignment) or the next level, then this level's block twiddle
// reserve of 2^(m-1) elements; the work buffer holds a leaf and a tile.
template <typename C, int kDepth = 0>
Sizes LevelSizes(int m) {
  constexpr LargeConstants k = kLarge<C>;
  const int t = LargePlan<C>::RowBits(m), r = m - t;
  if (t == 0) LargeOrderWithoutPlan();
  Sizes s;
  if (r <= k.leafLimit) {
    s = {k.elementBytes * Pow2(r) + 32, k.elementBytes * Pow2(r)};
  } else if constexpr (kDepth + 1 < kLargeLevels) {
    s = LevelSizes<C, kDepth + 1>(r);
  } else {
    LargeOrderWithoutPlan();
  }
  s.spec += k.elementBytes * Pow2(m - 1);
  s.work = Max(s.work, k.elementBytes * Pow2(LargePlan<C>::TileOrder(m)));
  return s;
}

// Below the tiling order the index table (N/4 entries and a terminator, aligned: N + 32 bytes);
// from it on the tile list and the swap list of the tile (4T + 4^s + 32 bytes) and a work buffer
// of at least two tiles.
template <typename C>
Sizes LargeSizes(int order) {
  constexpr LargeConstants k = kLarge<C>;
  Sizes s = LevelSizes<C>(order);
  if (order < k.tilingOrder) {
    s.spec += Pow2(order) + 32;
  } else {
    s.spec += 4 * Pow2(order - 2 * k.tileShift) + Pow2(2 * k.tileShift) + 32;
    s.work = Max(s.work, k.WorkFloor());
  }
  return s;
}

template <typename C>
void StoreSizes(int order, int* specBytes, int* initBytes, int* workBytes) {
  const Sizes s = LargeSizes<C>(order);
  // The largest accepted orders stay near 1.08e9 bytes.
  assert(s.spec < Pow2(31) && s.work < Pow2(31));
  *specBytes = static_cast<int>(s.spec);
  *initBytes = 0;
  *workBytes = static_cast<int>(s.work);
}

// ---- Block twiddles --------------------------------------------------------------------------

// The block twiddles of one level of 2^m points with t row bits and tiles of 2^tileOrder
// elements, in the order the passes read them: tile by tile (first column A), pass by pass, row
// group r of the pass (the compact last pass only the first half), V columns j at a time, and
// for each multiplier k the V values exp(-2*pi*i*k*J/F) with J = A + j + r*u, real parts then
// imaginary parts. F = 2^f is the length the pass completes; the twiddles are folded out of the
// base sine table read at stride 2^(baseOrder - f).
template <typename S>
S* WriteBlockTwiddles(int m, int t, int tileOrder, const S* base, int baseOrder, S* out) {
  constexpr int64_t kV = 16 / sizeof(S);  // twiddles per group of columns
  const int64_t u = Pow2(m - t), w = Pow2(tileOrder - t);
  const LevelPasses passes = PassesOfLevel(t);
  for (int64_t a = 0; a < u; a += w) {
    int done = m - t;
    int64_t rowGroups = 1;
    for (int p = 0; p < passes.count; ++p) {
      const int bits = passes.bits[p];
      const bool compact = p == passes.count - 1;
      const int f = done + bits;
      const int64_t quarter = Pow2(f - 2), stride = Pow2(baseOrder - f);
      const int multipliers = compact ? 2 : (1 << bits) - 1;
      const int64_t rows = compact ? rowGroups / 2 : rowGroups;
      for (int64_t r = 0; r < rows; ++r)
        for (int64_t col = 0; col < w; col += kV)
          for (int64_t k = 1; k <= multipliers; ++k) {
            for (int64_t lane = 0; lane < kV; ++lane) {
              const int64_t j = a + col + lane + r * u;
              const TwiddleValue<S> v = FoldTwiddle(base, k * j, quarter, stride);
              out[lane] = v.cos;
              out[kV + lane] = v.negSin;
            }
            out += 2 * kV;
          }
      rowGroups <<= bits;
      done = f;
    }
  }
  return out;
}

inline float* StageTable(int order, const float* base, int baseOrder, float* out) {
  return vyxs_initTabTwd_L1_32f(order, base, baseOrder, out);
}
inline double* StageTable(int order, const double* base, int baseOrder, double* out) {
  return vyxs_initTabTwd_L1_64f(order, base, baseOrder, out);
}

// One level from p: the leaf's stage table (and the leaf's work) or the level below, then this
// level's block twiddles in a reserve of 2^(m-1) elements, whose last u elements stay unwritten.
template <typename C, int kDepth, typename S>
uint8_t* BuildLevel(FftSpec* spec, int m, const S* base, int baseOrder, uint8_t* p) {
  constexpr LargeConstants k = kLarge<C>;
  const int t = LargePlan<C>::RowBits(m), r = m - t;
  if (t == 0) LargeOrderWithoutPlan();
  uint8_t* e;
  if (r <= k.leafLimit) {
    spec->stageTwd = p;
    e = reinterpret_cast<uint8_t*>(StageTable(r, base, baseOrder, reinterpret_cast<S*>(p)));
    spec->workBytes = static_cast<int32_t>(k.elementBytes * Pow2(r));
  } else if constexpr (kDepth + 1 < kLargeLevels) {
    e = BuildLevel<C, kDepth + 1>(spec, r, base, baseOrder, p);
  } else {
    LargeOrderWithoutPlan();
  }
  spec->blockTwd[kDepth] = e;
  WriteBlockTwiddles(m, t, LargePlan<C>::TileOrder(m), base, baseOrder, reinterpret_cast<S*>(e));
  const int64_t tileBytes = k.elementBytes * Pow2(LargePlan<C>::TileOrder(m));
  if (tileBytes > spec->workBytes) spec->workBytes = static_cast<int32_t>(tileBytes);
  return e + k.elementBytes * Pow2(m - 1);
}

template <typename C, typename S>
void* BuildTables(FftSpec* spec, int order, const S* base, int baseOrder, void* out) {
  constexpr LargeConstants k = kLarge<C>;
  int* tab = static_cast<int*>(out);
  int* p = order < k.tilingOrder ? vyxs_initTabBitRevNorm(order, tab)
                                 : vyxs_initTabBitRevLarge(order, k.tileShift, tab);
  uint8_t* end = BuildLevel<C, 0>(spec, order, base, baseOrder, reinterpret_cast<uint8_t*>(p));
  if (order >= k.tilingOrder && k.WorkFloor() > spec->workBytes)
    spec->workBytes = static_cast<int32_t>(k.WorkFloor());
  return end;
}

}  // namespace

void vyxs_getSizesTwd_Large_32f(int order, int* specBytes, int* initBytes, int* workBytes) {
  StoreSizes<complex32f>(order, specBytes, initBytes, workBytes);
}
void vyxs_getSizeTwd_Large_64f(int order, int* specBytes, int* initBytes, int* workBytes) {
  StoreSizes<complex64f>(order, specBytes, initBytes, workBytes);
}

void* vyxs_initTabTwd_Large_32f(FftSpec* spec, int order, const float* base, int baseOrder,
                                void* out, void*) {
  return BuildTables<complex32f>(spec, order, base, baseOrder, out);
}
void* vyxs_initTabTwd_Large_64f(FftSpec* spec, int order, const double* base, int baseOrder,
                                void* out, void*) {
  return BuildTables<complex64f>(spec, order, base, baseOrder, out);
}

}  // namespace torvel::TORVEL_PATH
