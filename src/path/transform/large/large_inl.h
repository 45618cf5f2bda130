// This path's plan of the large-order transforms, shared by the table builders and the drivers:
// the plan tables of the blocked levels, where the recursion ends, where the bit reversal turns
// to tiles and how the drivers copy before it, and the passes of one level.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <initializer_list>

#include "path/complex.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {

struct LargeConstants {
  int64_t elementBytes;
  // A level whose rows are of order leafLimit or less transforms them with the radix-4 kernel;
  // a longer row is a blocked level of its own, one recursion depth deeper.
  int leafLimit;
  // From this order on the bit reversal goes tile by tile, with tiles of 2^tileShift by
  // 2^tileShift elements; the work buffer then holds at least two tiles.
  int tilingOrder;
  int tileShift;
  // Out-of-place transforms below the tiling order: at these orders (0: none) the source is
  // copied to the destination and reversed there in place, elsewhere reversed from the source.
  int plainCopyOrders[2];
  // Out-of-place transforms from the tiling order on: from chunkedCopyFrom the source is copied
  // to the destination in chunks of chunkBytes and reversed there tile by tile in place; below
  // it the tiles are read from the source and written to the destination.
  int chunkedCopyFrom;
  int64_t chunkBytes;

  int64_t WorkFloor() const { return 2 * elementBytes << (2 * tileShift); }
};

// The SSE3 path stays with smaller rows and copies before reversing; the SSSE3 and SSE4.1 paths
// take longer rows (their radix-4 kernels keep more in cache) and read the source tile by tile
// until the transform outgrows the last-level cache, SSE4.1 one order later.
template <typename C>
inline constexpr LargeConstants kLarge = {};
template <>
inline constexpr LargeConstants kLarge<complex32f> = {
    8,
    kPathLevel == 1 ? 16 : 17,
    kPathLevel == 1 ? 20 : 19,
    6,
    {kPathLevel == 1 ? 18 : 0, kPathLevel == 1 ? 19 : 0},
    kPathLevel == 1 ? 20 : (kPathLevel == 2 ? 22 : 23),
    kPathLevel == 1 ? 0x800000 : (kPathLevel == 2 ? 0x2000000 : 0x4000000),
};
template <>
inline constexpr LargeConstants kLarge<complex64f> = {
    16,
    kPathLevel == 1 ? 14 : 16,
    kPathLevel == 1 ? 19 : 18,
    kPathLevel == 1 ? 6 : 5,
    {kPathLevel == 1 ? 17 : 0, kPathLevel == 1 ? 18 : 0},
    kPathLevel == 1 ? 19 : (kPathLevel == 2 ? 22 : 23),
    kPathLevel == 1 ? 0x800000 : (kPathLevel == 2 ? 0x4000000 : 0x8000000),
};

// ---- Plan tables -----------------------------------------------------------------------------
//
// Indexed by order - 9 for the orders 9 .. 32: the row bits t of a level of 2^m points (its 2^t
// rows are transforms of 2^(m - t) points; 0: no plan) and the log2 of the element count of one
// gathered tile (2^t rows by 2^(buf - t) columns). A tile of 2^buf elements is 128 to 256 KiB at
// the larger orders: it stays in the second-level cache through the level's passes.

using LargePlanTable = std::array<int, 24>;

namespace large_plan {
struct Run {
  int from, to, value;  // indexes from .. to hold value, every other index 0
};
constexpr LargePlanTable Make(std::initializer_list<Run> runs) {
  LargePlanTable t{};
  for (const Run& r : runs)
    for (int i = r.from; i <= r.to; ++i) t[i] = r.value;
  return t;
}
}  // namespace large_plan

inline constexpr LargePlanTable tbl_blk_order_32f =
    kPathLevel == 1 ? large_plan::Make({{8, 11, 4}, {12, 12, 6}, {13, 21, 8}})
                    : large_plan::Make({{9, 10, 4}, {11, 21, 8}});
inline constexpr LargePlanTable tbl_buf_order_32f =
    kPathLevel == 1 ? large_plan::Make({{8, 8, 9}, {9, 11, 10}, {12, 12, 13}, {13, 21, 15}})
                    : large_plan::Make({{9, 10, 10}, {11, 21, 14}});
// The SSE4.1 path takes 256 rows from order 19 on, the SSSE3 path 64 and 128 rows at orders 19
// and 20 (which also changes the inner level of order 27).
inline constexpr LargePlanTable tbl_blk_order_64f =
    kPathLevel == 1   ? large_plan::Make({{6, 9, 4}, {10, 11, 6}, {12, 21, 8}})
    : kPathLevel == 2 ? large_plan::Make({{8, 10, 6}, {11, 11, 7}, {12, 21, 8}})
                      : large_plan::Make({{8, 9, 6}, {10, 21, 8}});
inline constexpr LargePlanTable tbl_buf_order_64f =
    kPathLevel == 1   ? large_plan::Make({{6, 6, 8}, {7, 9, 10}, {10, 11, 13}, {12, 21, 14}})
    : kPathLevel == 2 ? large_plan::Make({{8, 10, 10}, {11, 11, 11}, {12, 21, 13}})
                      : large_plan::Make({{8, 9, 10}, {10, 21, 13}});

template <typename C>
struct LargePlan;
template <>
struct LargePlan<complex32f> {
  static constexpr int RowBits(int m) { return tbl_blk_order_32f[m - 9]; }
  static constexpr int TileOrder(int m) { return tbl_buf_order_32f[m - 9]; }
  static constexpr int kMaxOrder = 28;  // the highest complex order a record accepts
};
template <>
struct LargePlan<complex64f> {
  static constexpr int RowBits(int m) { return tbl_blk_order_64f[m - 9]; }
  static constexpr int TileOrder(int m) { return tbl_buf_order_64f[m - 9]; }
  static constexpr int kMaxOrder = 27;
};

// A transform has at most this many blocked levels: the top one and one recursion step.
inline constexpr int kLargeLevels = 2;

// Every order of the large band has a plan at every level it reaches, with tiles at least one
// gather step (64 bytes) wide and at most kLargeLevels levels, so the drivers never meet a level
// without a plan and blockTwd[2] stays unused.
template <typename C>
constexpr bool PlansCoverTheBand() {
  constexpr LargeConstants k = kLarge<C>;
  const int minColumnBits = k.elementBytes == 8 ? 3 : 2;
  for (int order = k.leafLimit + 1; order <= LargePlan<C>::kMaxOrder; ++order) {
    int levels = 0;
    for (int m = order; m > k.leafLimit; m -= LargePlan<C>::RowBits(m)) {
      const int t = LargePlan<C>::RowBits(m);
      if (t == 0 || LargePlan<C>::TileOrder(m) - t < minColumnBits || ++levels > kLargeLevels)
        return false;
    }
  }
  return true;
}
static_assert(PlansCoverTheBand<complex32f>() && PlansCoverTheBand<complex64f>());

// A level without a plan, or one deeper than kLargeLevels: no order of the band gets there (the
// check above), so it is not built; a debug build stops.
[[noreturn]] inline void LargeOrderWithoutPlan() {
  assert(!"large-order level without a plan");
  __builtin_unreachable();
}

// Rows of a tile asked for ahead of their gather: the gather asks for row k + kRowsAhead while
// it copies row k, and the first kRowsAhead rows of the next tile are asked for while the current
// one is worked on.
inline constexpr int kRowsAhead = 8;

// Asks for the first rows of the tile that comes next while the current one is worked on in the
// work buffer, so that its gather (which asks a few rows ahead itself) starts on rows already on
// their way. A tile's rows lie a whole level row apart, too many streams for the processor's own
// prefetcher, and usually a multiple of 4 KiB apart, so they compete for the same cache sets:
// asking for a whole tile ahead would only evict its own first rows.
template <typename C>
inline void PrefetchTileStart(const C* first, int64_t stride, int rows, int cols) {
  const char* row = reinterpret_cast<const char*>(first);
  const int64_t strideBytes = stride * int64_t(sizeof(C)), rowBytes = cols * int64_t(sizeof(C));
  for (int r = 0; r < rows && r < kRowsAhead; ++r, row += strideBytes)
    for (int64_t b = 0; b < rowBytes; b += 64) _mm_prefetch(row + b, _MM_HINT_T0);
}

// The passes of a blocked level with `rowBits` row bits, in order: while bits remain, two (radix
// 4) when 2, 4 or 6 remain, else three (radix 8). The last pass is always radix 4, and it is the
// compact one.
struct LevelPasses {
  int count;
  int bits[4];
};
inline LevelPasses PassesOfLevel(int rowBits) {
  LevelPasses p{0, {}};
  for (int left = rowBits; left > 0;) {
    const int bits = (left == 2 || left == 4 || left == 6) ? 2 : 3;
    p.bits[p.count++] = bits;
    left -= bits;
  }
  return p;
}

}  // namespace torvel::TORVEL_PATH
