// Sizes and tables of the large-order transforms: the sizers against the listed plan and the
// worked figures, every table inside its sized block, the tables rebuilt from their layout, and
// the paths' plans differing exactly where listed.
#include <cstring>
#include <vector>

#include "support/paths.h"
#include "transform/large_model.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename C>
void CheckSizesAgainstModel(const LargePathFns<C>& fns, int first, int last) {
  for (int order = first; order <= last; ++order) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    int spec = -1, init = -1, work = -1;
    fns.sizes(order, &spec, &init, &work);
    const ListedSizes want = ListedLargeSizes(fns.level, kIsDouble<C>, order);
    EXPECT_EQ(spec, want.spec);
    EXPECT_EQ(init, 0);
    EXPECT_EQ(work, want.work);
  }
}

TORVEL_PATH_TEST(LargeSizes, FollowTheListedPlan, {
  CheckSizesAgainstModel(TORVEL_LARGE_32FC(P, kLevel), kLevel == 1 ? 17 : 18, 28);
  CheckSizesAgainstModel(TORVEL_LARGE_64FC(P, kLevel), kLevel == 1 ? 15 : 17, 27);
})

// The figures worked out by hand (spec bytes, work bytes).
TEST(LargeSizes, WorkedFigures) {
  struct Case {
    int level;
    bool doubles;
    int order, spec, work;
  };
  const Case cases[] = {
      {1, false, 17, 720960, 65536},      {1, false, 20, 4723776, 524288},
      {1, true, 23, 67416128, 262144},    {2, true, 19, 4328512, 131072},
      {3, true, 19, 4230208, 131072},     {2, false, 28, 1078235200, 131072},
      {3, false, 28, 1078235200, 131072}, {1, false, 28, 1078726720, 524288},
  };
  for (const Case& c : cases) {
    if (!PathRunsHere(c.level)) continue;
    SCOPED_TRACE(::testing::Message()
                 << PathName(c.level) << (c.doubles ? " 64fc" : " 32fc") << " order " << c.order);
    int spec = -1, init = -1, work = -1;
    void (*sizes)(int, int*, int*, int*) = c.doubles
                                               ? (c.level == 1   ? m7::vyxs_getSizeTwd_Large_64f
                                                  : c.level == 2 ? u8::vyxs_getSizeTwd_Large_64f
                                                                 : y8::vyxs_getSizeTwd_Large_64f)
                                               : (c.level == 1   ? m7::vyxs_getSizesTwd_Large_32f
                                                  : c.level == 2 ? u8::vyxs_getSizesTwd_Large_32f
                                                                 : y8::vyxs_getSizesTwd_Large_32f);
    sizes(c.order, &spec, &init, &work);
    EXPECT_EQ(spec, c.spec);
    EXPECT_EQ(init, 0);
    EXPECT_EQ(work, c.work);
  }
}

TORVEL_PATH_TEST(LargeTables, MatchTheirLayout, {
  const auto f32 = TORVEL_LARGE_32FC(P, kLevel);
  const auto f64 = TORVEL_LARGE_64FC(P, kLevel);
  for (int order = kLevel == 1 ? 17 : 18; order <= 20; ++order)
    ExpectLargeTables(f32, P::vyxs_initTabTwd_L1_32f, order);
  for (int order = kLevel == 1 ? 15 : 17; order <= 20; ++order)
    ExpectLargeTables(f64, P::vyxs_initTabTwd_L1_64f, order);
})

// The highest orders of the default run (the huge label takes the orders above).
TORVEL_PATH_TEST(LargeTables, SlowMatchTheirLayoutAtOrders21And22, {
  for (int order : {21, 22}) {
    ExpectLargeTables(TORVEL_LARGE_32FC(P, kLevel), P::vyxs_initTabTwd_L1_32f, order);
    ExpectLargeTables(TORVEL_LARGE_64FC(P, kLevel), P::vyxs_initTabTwd_L1_64f, order);
  }
})

// The SSSE3 and SSE4.1 paths build the same tables at every order of the default run except the
// complex double orders 19 and 20, where their plans differ.
TEST(LargeTablesPaths, Ssse3AndSse41DifferOnlyWhereTheirPlansDo) {
  if (!PathRunsHere(3)) GTEST_SKIP() << PathSkipReason(3);
  ExpectTablesDifferOnlyAt(TORVEL_LARGE_32FC(u8, 2), TORVEL_LARGE_32FC(y8, 3),
                           TORVEL_LARGE_64FC(u8, 2), TORVEL_LARGE_64FC(y8, 3), 18, 22, 17, 22,
                           {19, 20});
}

}  // namespace
}  // namespace torvel::test
