// Bit-reversal index tables, swap lists and the permutations driven by them, against the
// definition of bit reversal, on every path.
#include <numeric>
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
// Names the family header that support/path_decls.h declares in torvel::m7, torvel::u8 and
// torvel::y8, so P::vyxs_* below resolves on each path.
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"
#include "transform/table_model.h"

namespace torvel::test {
namespace {

// Builds the table at four start offsets in a guarded buffer of m + 1 entries plus 16 ints (64
// bytes) of slack, where m = 2^(order-2). It compares the entries with the model, checks that the
// returned end is the address just past the last entry rounded up to 32 bytes, and checks that the
// slack is unwritten.
template <typename Builder>
void CheckTableBuilder(Builder build, std::vector<int> (*model)(int), int order) {
  SCOPED_TRACE(::testing::Message() << "order " << order);
  const size_t m = size_t(1) << (order - 2);
  for (size_t offset : {size_t(0), size_t(4), size_t(8), size_t(28)}) {
    Guarded<int> table(m + 1 + 16, offset);
    const int* end = build(order, table.data());
    const uintptr_t last = reinterpret_cast<uintptr_t>(table.data() + m + 1);
    // Rounds up to a 32-byte boundary: with the last entry ending at 0x1014, the builder must
    // return 0x1020; at 0x1020 exactly, it must return 0x1020 itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(end), (last + 31) & ~uintptr_t(31));
    const std::vector<int> want = model(order);
    // Checked first, so std::equal below reads exactly the m + 1 entries the model gives.
    ASSERT_EQ(want.size(), m + 1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), table.data()));
    const unsigned char* after = reinterpret_cast<const unsigned char*>(table.data() + m + 1);
    // All 64 bytes past the entries are the 16 slack ints; they must still hold the guard fill, so
    // any write beyond the table fails here.
    for (size_t b = 0; b < 64; ++b) ASSERT_EQ(after[b], Guarded<int>::kPattern);
  }
}

// Orders 2 to 17, the normal index table against ModelIndexTable and the swap list against
// ModelSwapList.
TORVEL_PATH_TEST(FftBitRevTables, BuildersMatchTheDefinition, {
  for (int order = 2; order <= 17; ++order) {
    CheckTableBuilder(P::vyxs_initTabBitRevNorm, ModelIndexTable, order);
    CheckTableBuilder(P::vyxs_initTabBitRev, ModelSwapList, order);
  }
})

TORVEL_PATH_TEST(FftBitRevTables, WorkedExamples, {
  int t[64];
  std::fill(std::begin(t), std::end(t), -1);
  P::vyxs_initTabBitRevNorm(2, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0);
  std::fill(std::begin(t), std::end(t), -1);
  P::vyxs_initTabBitRev(2, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0);
  P::vyxs_initTabBitRev(5, t);
  EXPECT_EQ(std::vector<int>(t, t + 9), (std::vector<int>{4, 16, 12, 24, 0, 28, 20, 8, 0}));
  P::vyxs_initTabBitRevNorm(6, t);
  EXPECT_EQ(std::vector<int>(t, t + 9), (std::vector<int>{0, 16, 8, 24, 4, 20, 12, 28, 2}));
  EXPECT_EQ(t[16], 0);
})

// Below order 2 neither builder writes anything, and both return the table's address.
TORVEL_PATH_TEST(FftBitRevTables, BelowOrderTwoNothingIsWritten, {
  for (int order : {0, 1}) {
    // Eight ints at offset 4; every byte must still be the fill afterwards, and the guards around
    // it intact.
    Guarded<int> table(8, 4);
    EXPECT_EQ(P::vyxs_initTabBitRevNorm(order, table.data()), table.data());
    EXPECT_EQ(P::vyxs_initTabBitRev(order, table.data()), table.data());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table.data());
    for (size_t b = 0; b < 8 * sizeof(int); ++b) ASSERT_EQ(bytes[b], Guarded<int>::kPattern);
    EXPECT_TRUE(table.GuardsIntact());
  }
})

// Element j of a test array: distinct bits per index, so any misplaced element shows.
template <typename E>
E Tag(size_t j) {
  // Bytes are first filled from j and the byte position, then the leading four (or fewer) are
  // overwritten with j itself, so no two indices give equal elements, whatever the element size.
  E e;
  unsigned char* b = reinterpret_cast<unsigned char*>(&e);
  for (size_t i = 0; i < sizeof(E); ++i)
    b[i] = static_cast<unsigned char>((j * 131 + i * 7) >> (i % 3));
  const uint32_t id = static_cast<uint32_t>(j);
  std::memcpy(b, &id, sizeof id < sizeof(E) ? sizeof id : sizeof(E));
  return e;
}

// out[rev(j)] = in[j] for every j, for one permutation in place and out of place, at a 16-byte
// boundary and 8 bytes off it (and 4 off for 4-byte elements).
template <typename E, typename InPlace, typename OutOfPlace>
void CheckPermutation(InPlace inPlace, OutOfPlace outOfPlace, const int* table, int order,
                      std::initializer_list<size_t> offsets) {
  const size_t n = size_t(1) << order;
  for (size_t offset : offsets) {
    SCOPED_TRACE(::testing::Message() << "count 2^" << order << ", offset " << offset
                                      << ", element bytes " << sizeof(E));
    // The destination's offset always differs from the source's (8 when the source is at 0, else
    // 0), so the two never share an alignment.
    Guarded<E> src(n, offset), dst(n, offset == 0 ? 8 : 0);
    for (size_t j = 0; j < n; ++j) {
      const E tag = Tag<E>(j);
      std::memcpy(src.data() + j, &tag, sizeof(E));
    }
    // Out of place first, because the in-place call below overwrites src; its result is then
    // compared with dst, which was already checked against Rev.
    outOfPlace(src.data(), dst.data(), int(n), table);
    bool ok = true;
    for (size_t j = 0; j < n; ++j)
      ok &= std::memcmp(dst.data() + Rev(j, order), src.data() + j, sizeof(E)) == 0;
    EXPECT_TRUE(ok) << "out of place";
    inPlace(src.data(), int(n), table);
    EXPECT_EQ(std::memcmp(src.data(), dst.data(), n * sizeof(E)), 0) << "in place";
    EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact());
  }
}

TORVEL_PATH_TEST(FftBitRevPermutations, IndexTableMembersReverseEveryIndex, {
  for (int order : {4, 5, 6, 7, 10, 16, 17}) {
    // Room for the m + 1 entries plus the padding up to the 32-byte-rounded end the builder
    // returns.
    std::vector<int> table((size_t(1) << (order - 2)) + 16);
    P::vyxs_initTabBitRevNorm(order, table.data());
    // One index table drives the complex, float and double members alike; only float is also tried
    // 4 bytes off, where it is still aligned to its element.
    CheckPermutation<complex32f>(P::vyxs_BitRev1_C, P::vyxs_BitRev2_C, table.data(), order, {0, 8});
    CheckPermutation<complex64f>(P::vyxs_BitRev1_Z, P::vyxs_BitRev2_Z, table.data(), order, {0, 8});
    CheckPermutation<float>(P::vyxs_BitRev1_S, P::vyxs_BitRev2_S, table.data(), order, {0, 4, 8});
    CheckPermutation<double>(P::vyxs_BitRev1_D, P::vyxs_BitRev2_D, table.data(), order, {0, 8});
  }
})

TORVEL_PATH_TEST(FftBitRevPermutations, SwapListMembersReverseEveryIndex, {
  for (int order = 2; order <= 13; ++order) {
    // The swap list serves the 4- and 8-byte element members; each is tried at offsets 0, 4 and 8,
    // so 8-byte elements also run misaligned.
    std::vector<int> list((size_t(1) << (order - 2)) + 16);
    P::vyxs_initTabBitRev(order, list.data());
    CheckPermutation<uint32_t>(P::vyxs_BitRev1_4, P::vyxs_BitRev2_4, list.data(), order, {0, 4, 8});
    CheckPermutation<uint64_t>(P::vyxs_BitRev1_8, P::vyxs_BitRev2_8, list.data(), order, {0, 4, 8});
  }
})

TORVEL_PATH_TEST(FftBitRevPermutations, SwapListSmallCounts, {
  // count 4 with the order-2 list (0, 0) exchanges elements 1 and 2; count 8 with (0, 4, 0)
  // exchanges 1 with 4 and 3 with 6.
  const int list2[2] = {0, 0}, list3[3] = {0, 4, 0};
  uint64_t four[4] = {10, 11, 12, 13};
  P::vyxs_BitRev1_8(four, 4, list2);
  EXPECT_EQ(std::vector<uint64_t>(four, four + 4), (std::vector<uint64_t>{10, 12, 11, 13}));
  uint32_t eight[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  P::vyxs_BitRev1_4(eight, 8, list3);
  EXPECT_EQ(std::vector<uint32_t>(eight, eight + 8),
            (std::vector<uint32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  // Below 4 elements the order is already reversed: in place nothing moves, out of place a copy.
  uint32_t two[2] = {7, 9}, copy[2] = {0, 0};
  P::vyxs_BitRev1_4(two, 2, list2);
  P::vyxs_BitRev2_4(two, copy, 2, list2);
  EXPECT_TRUE(two[0] == 7 && two[1] == 9 && copy[0] == 7 && copy[1] == 9);
})

}  // namespace
}  // namespace torvel::test
