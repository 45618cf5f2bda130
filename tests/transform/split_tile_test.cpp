// Split-array tile gather and scatter and the in-place bit reversal, on every path: the buffer
// layout against an element-by-element model, the round trip bit for bit, strides that leave
// later rows unaligned, and the permutation against its definition.
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"
#include "transform/table_model.h"

#define TORVEL_PATH_DECLS "path/transform/split/split.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename R>
struct TilePath {
  void (*merge)(const R*, const R*, R*, int64_t, int, int);
  void (*split)(R*, R*, const R*, int64_t, int, int);
  void (*bitRev)(R*, int64_t, const int*);
};
#define TORVEL_TILE_32F(ns)                                                            \
  TilePath<float> {                                                                    \
    &ns::vyxs_crFft_BlkMerge_32f, &ns::vyxs_crFft_BlkSplit_32f, &ns::vyxs_sBitRev1_Blk \
  }
#define TORVEL_TILE_64F(ns)                                                            \
  TilePath<double> {                                                                   \
    &ns::vyxs_crFft_BlkMerge_64f, &ns::vyxs_crFft_BlkSplit_64f, &ns::vyxs_dBitRev1_Blk \
  }

// Arbitrary bit patterns (NaN payloads and signed zeros included): moves must keep every bit.
template <typename R>
std::vector<R> RandomBits(size_t n, uint64_t seed) {
  using U = std::conditional_t<sizeof(R) == 4, uint32_t, uint64_t>;
  std::mt19937_64 rng(seed);
  std::vector<R> out(n);
  for (R& v : out) v = std::bit_cast<R>(static_cast<U>(rng()));
  return out;
}

bool Untouched(const void* p, size_t bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != Guarded<float>::kPattern) return false;
  return true;
}

struct TileCase {
  int rows, cols;
  int64_t extra;              // stride = cols + extra elements
  size_t reOffset, imOffset;  // bytes past a 64-byte boundary
};

std::string Describe(const TileCase& c, int64_t stride) {
  return std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", stride " +
         std::to_string(stride) + ", offsets " + std::to_string(c.reOffset) + "/" +
         std::to_string(c.imOffset);
}

// The gather's buffer against the layout element by element (element e of the tile, row-major,
// in blocks of W: real parts at 2W*(e / W) + e % W, imaginary parts W later), then the scatter
// into a cleared tile of the same shape: every tile element back bit for bit, every element
// between rows untouched.
template <typename R>
void CheckTiles(const TilePath<R>& p) {
  constexpr int64_t w = 16 / sizeof(R);
  const size_t e = sizeof(R);
  const TileCase cases[] = {
      {1, 2 * int(w), 0, 0, 0}, {3, 4 * int(w), 0, 0, 0},     {4, 2 * int(w), 2 * w, 0, 0},
      {3, 2 * int(w), 1, 0, 0}, {5, 4 * int(w), w + 1, 0, 0}, {2, 2 * int(w), 3, e, e},
      {3, 6 * int(w), 5, 0, e}, {2, 2 * int(w), 0, e, 0},     {7, 2 * int(w), 7, 16, 32}};
  for (const TileCase& c : cases) {
    const int64_t stride = c.cols + c.extra;
    const size_t len = size_t((c.rows - 1) * stride + c.cols);
    const std::vector<R> re0 = RandomBits<R>(len, 3 + c.rows), im0 = RandomBits<R>(len, 5 + c.cols);
    Guarded<R> re(len, c.reOffset), im(len, c.imOffset), buf(size_t(2 * c.rows * c.cols));
    std::memcpy(re.data(), re0.data(), len * e);
    std::memcpy(im.data(), im0.data(), len * e);
    p.merge(re.data(), im.data(), buf.data(), stride, c.rows, c.cols);
    EXPECT_TRUE(buf.GuardsIntact()) << Describe(c, stride);
    std::vector<R> expected(size_t(2 * c.rows * c.cols));
    for (int64_t i = 0; i < c.rows; ++i)
      for (int64_t v = 0; v < c.cols; ++v) {
        const int64_t el = i * c.cols + v;
        expected[size_t(2 * w * (el / w) + el % w)] = re0[size_t(i * stride + v)];
        expected[size_t(2 * w * (el / w) + w + el % w)] = im0[size_t(i * stride + v)];
      }
    EXPECT_TRUE(SameBits(expected.data(), buf.data(), expected.size())) << Describe(c, stride);

    Guarded<R> re2(len, c.reOffset), im2(len, c.imOffset);
    p.split(re2.data(), im2.data(), buf.data(), stride, c.rows, c.cols);
    EXPECT_TRUE(re2.GuardsIntact() && im2.GuardsIntact()) << Describe(c, stride);
    for (int64_t i = 0; i < c.rows; ++i) {
      const size_t at = size_t(i * stride);
      EXPECT_TRUE(SameBits(re0.data() + at, re2.data() + at, size_t(c.cols)) &&
                  SameBits(im0.data() + at, im2.data() + at, size_t(c.cols)))
          << "row " << i << ", " << Describe(c, stride);
      if (i + 1 < c.rows) {
        EXPECT_TRUE(Untouched(re2.data() + at + c.cols, size_t(c.extra) * e) &&
                    Untouched(im2.data() + at + c.cols, size_t(c.extra) * e))
            << "between rows " << i << " and " << i + 1 << ", " << Describe(c, stride);
      }
    }
  }
}

TORVEL_PATH_TEST(SplitTile, GatherLayoutAndScatterRoundTrip, {
  CheckTiles(TORVEL_TILE_32F(P));
  CheckTiles(TORVEL_TILE_64F(P));
})

// The bit reversal of count = 2^L elements against the definition (element p to position
// rev_L(p)), with the path's swap list of order L; a second call restores the input. Below four
// elements nothing moves.
template <typename R, typename ListBuilder>
void CheckBitReversal(const TilePath<R>& p, ListBuilder initList) {
  for (int bits = 0; bits <= 13; ++bits) {
    const size_t count = size_t(1) << bits;
    std::vector<int> list(count / 4 + 8, -1);
    initList(bits, list.data());
    const std::vector<R> x = RandomBits<R>(count, 11 + bits);
    for (const size_t offset : {size_t(0), sizeof(R)}) {
      Guarded<R> d(count, offset);
      std::memcpy(d.data(), x.data(), count * sizeof(R));
      p.bitRev(d.data(), int64_t(count), list.data());
      std::vector<R> expected(count);
      for (size_t i = 0; i < count; ++i) expected[bits < 2 ? i : Rev(uint32_t(i), bits)] = x[i];
      EXPECT_TRUE(SameBits(expected.data(), d.data(), count))
          << "2^" << bits << ", offset " << offset;
      p.bitRev(d.data(), int64_t(count), list.data());
      EXPECT_TRUE(SameBits(x.data(), d.data(), count)) << "twice, 2^" << bits;
      EXPECT_TRUE(d.GuardsIntact()) << "2^" << bits;
    }
  }
}

TORVEL_PATH_TEST(SplitTile, BitReversalPermutes, {
  CheckBitReversal(TORVEL_TILE_32F(P), P::vyxs_initTabBitRev);
  CheckBitReversal(TORVEL_TILE_64F(P), P::vyxs_initTabBitRev);
})

// The smallest lists by hand: order 2 (0, 0) exchanges elements 1 and 2; order 3 (0, 4, 0)
// exchanges 1 with 4 and 3 with 6.
TORVEL_PATH_TEST(SplitTile, BitReversalOfFourAndEight, {
  const int list2[] = {0, 0}, list3[] = {0, 4, 0};
  float f4[] = {0, 1, 2, 3};
  P::vyxs_sBitRev1_Blk(f4, 4, list2);
  EXPECT_EQ(std::vector<float>(f4, f4 + 4), (std::vector<float>{0, 2, 1, 3}));
  double d8[] = {0, 1, 2, 3, 4, 5, 6, 7};
  P::vyxs_dBitRev1_Blk(d8, 8, list3);
  EXPECT_EQ(std::vector<double>(d8, d8 + 8), (std::vector<double>{0, 4, 2, 6, 1, 5, 3, 7}));
})

}  // namespace
}  // namespace torvel::test
