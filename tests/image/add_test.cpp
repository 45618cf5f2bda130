// Image add in place: checks and their order, sums against a reference rounded from double on
// every path, pixels outside the region untouched, and the threaded library's result equal to
// a team of one.
#include "support/image.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/add.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Single-precision sums of one side's values with the other's, some of them special.
uint32_t AddendBits(int x, int y) {
  const uint32_t special[] = {0x7F800000u, 0xFF800000u, 0x7FC0BEEFu, 0x80000000u, 0x00000003u};
  return (x * 7 + y) % 23 == 5 ? special[(x + y) % 5] : FiniteBits(31, x, y);
}

// A sum of two floats formed in double and rounded once to float is the float sum.
void AddModel(const TestImage& src, TestImage& expected) {
  expected.Fill([&](int x, int y) {
    return BitsOf(float(double(src.GetF(x, y)) + double(expected.GetF(x, y))));
  });
}

TORVEL_PATH_TEST(ImageAdd, ChecksInOrderAndWriteNothing, {
  TestImage src(3, 2, 12), dst(3, 2, 16), untouched(3, 2, 16);
  struct Case {
    bool nullSrc, nullDst;
    int w, h;
    StatusCode status;
  };
  const Case cases[] = {{true, false, 3, 0, vyxStsNullPtrErr},
                        {false, true, 3, 2, vyxStsNullPtrErr},
                        {false, false, 0, 0, vyxStsSizeErr},
                        {false, false, 0, 2, vyxStsSizeErr},
                        {false, false, 3, -1, vyxStsSizeErr}};
  for (const Case& c : cases) {
    EXPECT_EQ(P::vyxiAdd_32f_C1IR(c.nullSrc ? nullptr : src.F(), 12, c.nullDst ? nullptr : dst.F(),
                                  16, {c.w, c.h}),
              c.status);
    EXPECT_TRUE(SameBytes(dst, untouched));
  }
})

TORVEL_PATH_TEST(ImageAdd, SumsOverShapesStepsAndAlignments, {
  const ImageSize shapes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {16, 16}, {33, 17}, {100, 3}};
  const StepKind steps[][2] = {{StepKind::kTight, StepKind::kTight},
                               {StepKind::kPad12, StepKind::kPad64},
                               {StepKind::kNegative, StepKind::kPad12},
                               {StepKind::kZero, StepKind::kTight}};
  const int offsets[][2] = {{0, 0}, {4, 8}, {12, 4}};
  for (const ImageSize& s : shapes)
    for (const auto& st : steps)
      for (const auto& off : offsets) {
        TestImage src(s.width, s.height, StepFor(st[0], 4 * s.width), off[0]);
        TestImage dst(s.width, s.height, StepFor(st[1], 4 * s.width), off[1]);
        TestImage expected(dst.Geometry());
        src.Fill(AddendBits);
        dst.Fill([](int x, int y) { return FiniteBits(37, x, y); });
        expected.Fill([](int x, int y) { return FiniteBits(37, x, y); });
        AddModel(src, expected);
        ASSERT_EQ(P::vyxiAdd_32f_C1IR(src.F(), src.Step(), dst.F(), dst.Step(), s), vyxStsNoErr);
        ASSERT_TRUE(SameBytes(dst, expected))
            << s.width << "x" << s.height << " " << StepName(st[0]) << " " << StepName(st[1]);
      }
})

// The rows spread over a team of several threads give the bits a team of one gives.
TORVEL_PATH_TEST(ImageAdd, TeamSizeDoesNotChangeTheResult, {
  ChangesLibraryState(kThreadCount);
  const ImageSize s = {301, 97};
  TestImage src(s.width, s.height, 4 * s.width + 12);
  src.Fill(AddendBits);
  auto run = [&](int threads, TestImage& out) {
    (void)vyxSetNumThreads(threads);
    out.Fill([](int x, int y) { return FiniteBits(41, x, y); });
    ASSERT_EQ(P::vyxiAdd_32f_C1IR(src.F(), src.Step(), out.F(), out.Step(), s), vyxStsNoErr);
  };
  TestImage one(s.width, s.height, 4 * s.width), many(one.Geometry()), expected(one.Geometry());
  expected.Fill([](int x, int y) { return FiniteBits(41, x, y); });
  AddModel(src, expected);
  run(1, one);
  run(5, many);
  EXPECT_TRUE(SameBytes(one, expected));
  EXPECT_TRUE(SameBytes(many, one));
})

}  // namespace
}  // namespace torvel::test
