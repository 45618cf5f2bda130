// Tiled bit reversal of the large-order transforms: the tile list with its swap list, the in-tile
// permutations and the in-place and out-of-place tiled reversals, against the definition of bit
// reversal, on every path.
#include <cstring>
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#include "transform/large_model.h"
#include "transform/table_model.h"

namespace torvel::test {
namespace {

// The lists at every tiling order a path uses (s = 6 from order 19 or 20, s = 5 from order 18)
// and at the largest ones, from a table 0, 4, 8 or 28 bytes past a 32-byte boundary: the
// contents, the end (the first 32-byte boundary at or after the last entry) and nothing written
// past it.
TORVEL_PATH_TEST(LargeBitRevLists, MatchTheDefinition, {
  for (auto [order, s] : {std::pair(18, 5), std::pair(19, 5), std::pair(19, 6), std::pair(20, 6),
                          std::pair(24, 6), std::pair(27, 5), std::pair(28, 6)}) {
    const std::vector<int> want = ModelTileLists(order, s);
    EXPECT_EQ(want.size(), (size_t(1) << (order - 2 * s)) + (size_t(1) << (2 * s - 2)) + 1);
    for (size_t offset : {size_t(0), size_t(4), size_t(8), size_t(28)}) {
      SCOPED_TRACE(::testing::Message()
                   << "order " << order << ", s " << s << ", offset " << offset);
      Guarded<int> tab(want.size() + 8, offset);
      const int* end = P::vyxs_initTabBitRevLarge(order, s, tab.data());
      const uintptr_t last = reinterpret_cast<uintptr_t>(tab.data() + want.size());
      EXPECT_EQ(reinterpret_cast<uintptr_t>(end), (last + 31) & ~uintptr_t(31));
      EXPECT_TRUE(std::equal(want.begin(), want.end(), tab.data()));
      const unsigned char* after = reinterpret_cast<const unsigned char*>(tab.data() + want.size());
      for (size_t b = 0; b < 32; ++b) ASSERT_EQ(after[b], Guarded<int>::kPattern);
      EXPECT_TRUE(tab.GuardsIntact());
    }
  }
})

// Element j of a test array: its index in the first bytes, so a misplaced element shows.
template <typename C>
std::vector<C> Tagged(size_t n) {
  std::vector<C> v(n);
  for (size_t j = 0; j < n; ++j) {
    v[j].re = decltype(C{}.re)(j);
    v[j].im = -decltype(C{}.re)(j) - 0.5f;
  }
  return v;
}

// out[rev(j)] = in[j] for every j; rev(j) is formed from rev of j's high and low halves.
template <typename C>
::testing::AssertionResult IsBitReversal(const std::vector<C>& in, const C* out, int order) {
  const int low = order / 2, high = order - low;
  std::vector<uint32_t> revLow(size_t(1) << low), revHigh(size_t(1) << high);
  for (uint32_t x = 0; x < revLow.size(); ++x) revLow[x] = Rev(x, low) << high;
  for (uint32_t x = 0; x < revHigh.size(); ++x) revHigh[x] = Rev(x, high);
  for (size_t j = 0; j < in.size(); ++j) {
    const size_t r = revLow[j & (revLow.size() - 1)] | revHigh[j >> low];
    if (std::memcmp(out + r, &in[j], sizeof(C)) != 0)
      return ::testing::AssertionFailure() << "element " << j << " misplaced";
  }
  return ::testing::AssertionSuccess();
}

// The in-tile permutations put n = 2^m elements into bit-reversed order over m bits (the swap
// list of order m), at a 16-byte boundary and 8 bytes off it; twice gives the input back; below
// 4 elements nothing moves.
template <typename C, typename Fn>
void CheckTilePermutation(Fn permute) {
  for (int m : {2, 3, 4, 5, 9, 10, 12}) {
    std::vector<int> list = ModelSwapList(m);
    const size_t n = size_t(1) << m;
    for (size_t offset : {size_t(0), size_t(8)}) {
      SCOPED_TRACE(::testing::Message() << "m " << m << ", offset " << offset);
      Guarded<C> data(n, offset);
      const std::vector<C> in = Tagged<C>(n);
      std::copy(in.begin(), in.end(), data.data());
      permute(data.data(), int64_t(n), list.data());
      EXPECT_TRUE(IsBitReversal(in, data.data(), m));
      permute(data.data(), int64_t(n), list.data());
      EXPECT_EQ(std::memcmp(data.data(), in.data(), n * sizeof(C)), 0);
      EXPECT_TRUE(data.GuardsIntact());
    }
  }
  const int empty[2] = {0, 0};
  for (int64_t n : {1, 2}) {
    std::vector<C> in = Tagged<C>(2), data = in;
    permute(data.data(), n, empty);
    EXPECT_EQ(std::memcmp(data.data(), in.data(), 2 * sizeof(C)), 0);
  }
}

TORVEL_PATH_TEST(LargeBitRevTiles, PermuteByTheSwapList, {
  CheckTilePermutation<complex32f>(P::vyxs_cBitRev1_Blk);
  CheckTilePermutation<complex64f>(P::vyxs_zBitRev1_Blk);
})

// The tiled reversals at the lowest tiling orders of the paths (complex doubles: 128 tiles of
// 64 x 64 at order 19, 256 tiles of 32 x 32 at order 18; complex floats: 256 tiles of 64 x 64 at
// order 20, 128 at order 19) and one order above: in place and out of place equal the plain bit
// reversal, whatever the destination's alignment.
template <typename C, typename InPlace, typename OutOfPlace>
void CheckTiled(InPlace inPlace, OutOfPlace outOfPlace, int order, int s) {
  const size_t n = size_t(1) << order, tile = size_t(1) << (2 * s);
  std::vector<int> tab((size_t(1) << (order - 2 * s)) + tile / 4 + 16);
  std::vector<int> model = ModelTileLists(order, s);
  std::copy(model.begin(), model.end(), tab.begin());
  const std::vector<C> in = Tagged<C>(n);
  Guarded<C> work(2 * tile, 0);
  for (size_t offset : {size_t(0), size_t(8)}) {
    SCOPED_TRACE(::testing::Message() << "order " << order << ", s " << s << ", offset " << offset);
    Guarded<C> data(n, offset), dst(n, offset);
    std::copy(in.begin(), in.end(), data.data());
    inPlace(data.data(), order, s, tab.data(), work.data());
    EXPECT_TRUE(IsBitReversal(in, data.data(), order)) << "in place";
    std::copy(in.begin(), in.end(), data.data());
    outOfPlace(data.data(), dst.data(), order, s, tab.data(), work.data());
    EXPECT_TRUE(IsBitReversal(in, dst.data(), order)) << "out of place";
    EXPECT_EQ(std::memcmp(data.data(), in.data(), n * sizeof(C)), 0) << "source written";
    EXPECT_TRUE(data.GuardsIntact() && dst.GuardsIntact() && work.GuardsIntact());
  }
}

TORVEL_PATH_TEST(LargeBitRevTiled, SlowInPlaceAndOutOfPlaceReverse, {
  CheckTiled<complex64f>(P::TiledBitRevInPlace_64fc, P::TiledBitRevOutOfPlace_64fc, 18, 5);
  CheckTiled<complex64f>(P::TiledBitRevInPlace_64fc, P::TiledBitRevOutOfPlace_64fc, 19, 6);
  CheckTiled<complex32f>(P::TiledBitRevInPlace_32fc, P::TiledBitRevOutOfPlace_32fc, 19, 6);
  CheckTiled<complex32f>(P::TiledBitRevInPlace_32fc, P::TiledBitRevOutOfPlace_32fc, 20, 6);
})

// The same procedures on a handful of tiles, short enough for the emulated processors.
TORVEL_PATH_TEST(LargeBitRevTiled, FewTilesReverse, {
  for (int extra : {0, 1, 3}) {
    CheckTiled<complex64f>(P::TiledBitRevInPlace_64fc, P::TiledBitRevOutOfPlace_64fc, 10 + extra,
                           5);
    CheckTiled<complex32f>(P::TiledBitRevInPlace_32fc, P::TiledBitRevOutOfPlace_32fc, 12 + extra,
                           6);
  }
})

}  // namespace
}  // namespace torvel::test
