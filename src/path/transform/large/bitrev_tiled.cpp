// Tiled bit reversal of the large-order transforms: the tile list, the in-tile permutation and
// the in-place and out-of-place reversals that gather, permute and scatter square tiles.
//
// With tiles of S = 2^s by S elements the 2^order elements are S rows of N/S; element
// j = r*(N/S) + i*S + x (row r, tile i, column x) belongs at row rev(x), tile rev(i), column
// rev(r). So a tile gathered row by row and permuted over its own 2s bits is exactly the content
// of the partner tile rev(i) of the result: one gather, one permutation in the work buffer and
// one scatter per tile.
#include "path/path.h"
#include "path/transform/large/large.h"
#include "path/transform/large/large_inl.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {

int* vyxs_initTabBitRevLarge(int order, int s, int* tab) {
  const uint32_t tiles = uint32_t(1) << (order - 2 * s);
  tab[0] = 0;
  uint32_t r = 0;
  for (uint32_t i = 1; i < tiles; ++i) {
    r = NextReversed(r, tiles / 2);
    tab[i] = static_cast<int>(r << s);
  }
  return vyxs_initTabBitRev(2 * s, tab + tiles);
}

// The swap list's cells (2 x 2 elements) serve any power of two; the tiles are 4,096 or 1,024
// elements.
void vyxs_cBitRev1_Blk(complex32f* data, int64_t n, const int* list) {
  vyxs_BitRev1_8(reinterpret_cast<uint64_t*>(data), static_cast<int>(n), list);
}
void vyxs_zBitRev1_Blk(complex64f* data, int64_t n, const int* list) {
  vyxs_BitRev1_16(data, static_cast<int>(n), list);
}

namespace {

inline void Gather(const complex32f* src, complex32f* buf, int64_t stride, int side) {
  vyxs_cFft_BlkMerge_32fc(src, buf, stride, side, side);
}
inline void Gather(const complex64f* src, complex64f* buf, int64_t stride, int side) {
  vyxs_cFft_BlkMerge_64fc(src, buf, stride, side, side);
}
inline void Scatter(complex32f* dst, const complex32f* buf, int64_t stride, int side) {
  vyxs_cFft_BlkSplit_32fc(dst, buf, stride, side, side, 0);
}
inline void Scatter(complex64f* dst, const complex64f* buf, int64_t stride, int side) {
  vyxs_cFft_BlkSplit_64fc(dst, buf, stride, side, side, 0);
}
inline void Permute(complex32f* tile, int64_t n, const int* list) {
  vyxs_cBitRev1_Blk(tile, n, list);
}
inline void Permute(complex64f* tile, int64_t n, const int* list) {
  vyxs_zBitRev1_Blk(tile, n, list);
}

// The tile list's entries are the partner tile's first column; the swap list follows it.
struct TileGeometry {
  int64_t side, cells, tiles, rowLength;
  const int* swapList;
  // The first rows of the tile starting at column `col`, asked for ahead of its gather.
  template <typename C>
  void Prefetch(const C* data, int64_t col) const {
    PrefetchTileStart(data + col, rowLength, int(side), int(side));
  }
};
inline TileGeometry Geometry(int order, int s, const int* tab) {
  const int64_t side = int64_t(1) << s, tiles = int64_t(1) << (order - 2 * s);
  return {side, side * side, tiles, (int64_t(1) << order) / side, tab + tiles};
}

// Each pair of partner tiles is exchanged once, when its first member comes up; a tile that is
// its own partner goes back where it was.
template <typename C>
void InPlace(C* data, int order, int s, const int* tab, C* work) {
  const TileGeometry t = Geometry(order, s, tab);
  C* a = work;
  C* b = work + t.cells;
  const int side = static_cast<int>(t.side);
  for (int64_t i = 0; i < t.tiles; ++i) {
    const int64_t o = i * t.side, p = tab[i];
    if (o > p) continue;
    Gather(data + o, a, t.rowLength, side);
    if (i + 1 < t.tiles) {
      t.Prefetch(data, o + t.side);
      t.Prefetch(data, tab[i + 1]);
    }
    Permute(a, t.cells, t.swapList);
    if (o == p) {
      Scatter(data + o, a, t.rowLength, side);
      continue;
    }
    Gather(data + p, b, t.rowLength, side);
    Permute(b, t.cells, t.swapList);
    Scatter(data + p, a, t.rowLength, side);
    Scatter(data + o, b, t.rowLength, side);
  }
}

// Destination tiles in order, each written once from its partner in the source.
template <typename C>
void OutOfPlace(const C* src, C* dst, int order, int s, const int* tab, C* work) {
  const TileGeometry t = Geometry(order, s, tab);
  const int side = static_cast<int>(t.side);
  for (int64_t i = 0; i < t.tiles; ++i) {
    Gather(src + tab[i], work, t.rowLength, side);
    if (i + 1 < t.tiles) t.Prefetch(src, tab[i + 1]);
    Permute(work, t.cells, t.swapList);
    Scatter(dst + i * t.side, work, t.rowLength, side);
  }
}

}  // namespace

void TiledBitRevInPlace_32fc(complex32f* data, int order, int s, const int* tab, complex32f* work) {
  InPlace(data, order, s, tab, work);
}
void TiledBitRevInPlace_64fc(complex64f* data, int order, int s, const int* tab, complex64f* work) {
  InPlace(data, order, s, tab, work);
}
void TiledBitRevOutOfPlace_32fc(const complex32f* src, complex32f* dst, int order, int s,
                                const int* tab, complex32f* work) {
  OutOfPlace(src, dst, order, s, tab, work);
}
void TiledBitRevOutOfPlace_64fc(const complex64f* src, complex64f* dst, int order, int s,
                                const int* tab, complex64f* work) {
  OutOfPlace(src, dst, order, s, tab, work);
}

}  // namespace torvel::TORVEL_PATH
