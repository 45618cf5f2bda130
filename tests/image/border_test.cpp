// Copy with constant and wrap-around borders: checks and their order (with sums that would
// wrap in 32 bits), the constant border against a placement model, the wrap-around border
// against a periodic-index model, for borders wider and taller than the source.
#include <climits>

#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/border.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// One call's geometry: source size, destination size, and where the source's top-left pixel lands
// in the destination. The right and bottom borders follow as dstW - left - srcW and dstH - top -
// srcH. For example, {1, 1, 9, 7, 3, 4} puts the single pixel at (4, 3), with 4 columns to its
// right and 3 rows below.
struct BorderCase {
  int srcW, srcH, dstW, dstH, top, left;
};

// Source plus borders, from zero borders to borders several times the source.
const BorderCase kShapes[] = {
    {5, 4, 5, 4, 0, 0},   {1, 1, 9, 7, 3, 4},  {1, 5, 7, 9, 2, 3},   {6, 1, 11, 5, 2, 2},
    {4, 3, 12, 8, 2, 4},  {4, 3, 17, 8, 2, 9}, {3, 2, 20, 15, 7, 5}, {30, 9, 70, 20, 5, 17},
    {25, 3, 25, 3, 0, 0}, {7, 3, 8, 3, 0, 1},  {8, 2, 9, 40, 1, 0},  {33, 4, 100, 6, 1, 3},
};

uint32_t SourceBits(int x, int y) { return AnyBits(21, x, y); }

// C++ % truncates toward zero, so a negative a gives a negative remainder; adding n and reducing
// again lands in [0, n). Mod(-7, 3): -7 % 3 = -1, then -1 + 3 = 2, and 2 % 3 = 2. n must be
// positive.
int64_t Mod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

// The destination pixel's source coordinate by the periodic index, written independently of
// the order in which the operation builds the border.
void WrapModel(const TestImage& src, const BorderCase& c, TestImage& expected) {
  expected.Fill([&](int x, int y) {
    // Shifting by the border sizes makes the source origin zero, and Mod folds every coordinate
    // onto it. With srcW 4 and left 4, destination x 0 gives -4, which maps to source column 0,
    // and x 1 maps to column 1.
    return src.Get(int(Mod(x - c.left, c.srcW)), int(Mod(y - c.top, c.srcH)));
  });
}

void ConstModel(const TestImage& src, const BorderCase& c, uint32_t value, TestImage& expected) {
  expected.Fill([&](int x, int y) {
    // Destination pixels whose shifted coordinate falls inside the source rectangle copy it; every
    // other pixel takes the constant's bits.
    const int sx = x - c.left, sy = y - c.top;
    return sx >= 0 && sx < c.srcW && sy >= 0 && sy < c.srcH ? src.Get(sx, sy) : value;
  });
}

// Each case is run through both operations and expects the same status from each. The null case
// with zero sizes and negative offsets still expects the null error, so pointers are checked
// before anything else. The zero-width case with a zero step expects the step error, so steps come
// before sizes.
TORVEL_PATH_TEST(ImageBorder, ChecksInOrderAndWriteNothing, {
  TestImage src(4, 3, 16), dst(8, 6, 32), untouched(8, 6, 32);
  struct Case {
    bool nullSrc, nullDst;
    int srcStep, dstStep;
    BorderCase g;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, 16, 32, {4, 3, 8, 6, 1, 1}, vyxStsNullPtrErr},
      {false, true, 0, 0, {0, 0, 0, 0, -1, -1}, vyxStsNullPtrErr},
      {false, false, 0, 32, {0, 3, 8, 6, 1, 1}, vyxStsStepErr},
      {false, false, 16, -32, {4, 3, 8, 6, -1, 1}, vyxStsStepErr},
      {false, false, 16, 32, {0, 3, 8, 6, 1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, -3, 8, 6, 1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 0, 6, 1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 8, 0, 1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 8, 6, -1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 8, 6, 1, -1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 8, 6, 1, 5}, vyxStsSizeErr},  // 5 + 4 > 8
      {false, false, 16, 32, {4, 3, 8, 6, 4, 1}, vyxStsSizeErr},  // 4 + 3 > 6
      // Sums that wrap round in 32 bits must still fail.
      {false, false, 16, 32, {4, 3, 8, 6, 1, INT_MAX - 1}, vyxStsSizeErr},
      {false, false, 16, 32, {4, 3, 8, 6, INT_MAX - 1, 1}, vyxStsSizeErr},
      {false, false, 16, 32, {INT_MAX, 3, 8, 6, 0, INT_MAX}, vyxStsSizeErr},
  };
  for (const Case& c : cases) {
    const float* s = c.nullSrc ? nullptr : src.F();
    float* d = c.nullDst ? nullptr : dst.F();
    const ImageSize ss{c.g.srcW, c.g.srcH}, ds{c.g.dstW, c.g.dstH};
    // The 2.0f constant never matters here, because no failing call may write.
    EXPECT_EQ(
        P::vyxiCopyConstBorder_32f_C1R(s, c.srcStep, ss, d, c.dstStep, ds, c.g.top, c.g.left, 2.0f),
        c.status);
    EXPECT_EQ(P::vyxiCopyWrapBorder_32f_C1R(s, c.srcStep, ss, d, c.dstStep, ds, c.g.top, c.g.left),
              c.status);
    // The destination is compared only after both calls, so either operation writing on failure
    // fails the case.
    EXPECT_TRUE(SameBytes(dst, untouched)) << c.g.top << " " << c.g.left;
  }
})

TORVEL_PATH_TEST(ImageBorder, ConstantAndWrapMatchTheirModels, {
  const StepKind srcSteps[] = {StepKind::kTight, StepKind::kPad12, StepKind::kOdd};
  const StepKind dstSteps[] = {StepKind::kTight, StepKind::kPad64, StepKind::kOdd};
  const int offsets[][2] = {{0, 0}, {4, 8}, {12, 4}, {3, 13}};
  const uint32_t value = 0x7F81D00Du;  // signalling NaN with a payload
  for (const BorderCase& c : kShapes)
    for (int k = 0; k < 3; ++k)
      for (const auto& off : offsets) {
        // k pairs the source and destination step kinds index by index rather than crossing them,
        // giving three step layouts per shape and offset.
        TestImage src(c.srcW, c.srcH, StepFor(srcSteps[k], 4 * c.srcW), off[0]);
        src.Fill(SourceBits);
        TestImage dst(c.dstW, c.dstH, StepFor(dstSteps[k], 4 * c.dstW), off[1]);
        TestImage expected(dst.Geometry());
        ConstModel(src, c, value, expected);
        // The comparison is byte for byte, so the signalling NaN's exact bits, payload included,
        // must reach every border pixel.
        ASSERT_EQ(
            P::vyxiCopyConstBorder_32f_C1R(src.F(), src.Step(), src.Size(), dst.F(), dst.Step(),
                                           dst.Size(), c.top, c.left, FloatFromBits(value)),
            vyxStsNoErr);
        ASSERT_TRUE(SameBytes(dst, expected))
            << "constant " << c.srcW << "x" << c.srcH << " in " << c.dstW << "x" << c.dstH;
        // Destination and expected image are reset alike, so the wrap result is not judged against
        // what the constant run left behind.
        dst.Reset();
        expected.Reset();
        WrapModel(src, c, expected);
        ASSERT_EQ(P::vyxiCopyWrapBorder_32f_C1R(src.F(), src.Step(), src.Size(), dst.F(),
                                                dst.Step(), dst.Size(), c.top, c.left),
                  vyxStsNoErr);
        ASSERT_TRUE(SameBytes(dst, expected))
            << "wrap " << c.srcW << "x" << c.srcH << " in " << c.dstW << "x" << c.dstH;
      }
})

// The worked cases: a wrap with left = srcW starts each row with a whole copy of the source
// row; with left = 2 srcW + 1, with the last source pixel and then two whole copies.
TORVEL_PATH_TEST(ImageBorder, WrapLeftBorderOfWholeCopies, {
  TestImage src(3, 1, 12);
  src.Fill([](int x, int) { return uint32_t(0x100 + x); });
  TestImage a(6, 1, 24), b(10, 1, 40);
  ASSERT_EQ(P::vyxiCopyWrapBorder_32f_C1R(src.F(), 12, {3, 1}, a.F(), 24, {6, 1}, 0, 3),
            vyxStsNoErr);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(a.Get(x, 0), uint32_t(0x100 + x % 3));
  ASSERT_EQ(P::vyxiCopyWrapBorder_32f_C1R(src.F(), 12, {3, 1}, b.F(), 40, {10, 1}, 0, 7),
            vyxStsNoErr);
  const uint32_t row[10] = {0x102, 0x100, 0x101, 0x102, 0x100, 0x101, 0x102, 0x100, 0x101, 0x102};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b.Get(x, 0), row[x]) << x;
})

TORVEL_DISPATCHED_TEST(ImageBorder, ThroughTheEntryStubs, {
  const BorderCase c = {30, 9, 70, 20, 5, 17};
  TestImage src(c.srcW, c.srcH, 4 * c.srcW + 12, 4);
  src.Fill(SourceBits);
  TestImage dst(c.dstW, c.dstH, 4 * c.dstW), constant(dst.Geometry()), wrap(dst.Geometry());
  ConstModel(src, c, 0x80000000u, constant);
  WrapModel(src, c, wrap);
  EXPECT_EQ(vyxiCopyConstBorder_32f_C1R(src.F(), src.Step(), src.Size(), dst.F(), dst.Step(),
                                        dst.Size(), c.top, c.left, -0.0f),
            vyxStsNoErr);
  EXPECT_TRUE(SameBytes(dst, constant));
  EXPECT_EQ(vyxiCopyWrapBorder_32f_C1R(src.F(), src.Step(), src.Size(), dst.F(), dst.Step(),
                                       dst.Size(), c.top, c.left),
            vyxStsNoErr);
  EXPECT_TRUE(SameBytes(dst, wrap));
})

// Destination rows more than 2 GiB from the first one: row offsets must be formed in pointer
// width. Only the rows' own pages of the mapping are written.
TORVEL_PATH_TEST(ImageRowAddresses, BorderRowsBeyondTwoGibibytes, {
  const int dstStep = (1 << 20) + 64, dstH = 2100, dstW = 8;
  SparseMapping map(size_t(dstStep) * dstH + 4096);
  if (!map.Ok()) GTEST_SKIP() << "no address space for the mapping";
  TestImage src(3, 2, 12);
  src.Fill(SourceBits);
  const BorderCase c = {3, 2, dstW, dstH, 2090, 2};
  for (int wrap = 0; wrap < 2; ++wrap) {
    // Each pass starts from a discarded mapping, and the gap check below depends on the bytes past
    // each row reading as zero.
    map.Discard();
    float* d = reinterpret_cast<float*>(map.Data());
    const StatusCode status =
        wrap ? P::vyxiCopyWrapBorder_32f_C1R(src.F(), 12, {3, 2}, d, dstStep, {dstW, dstH}, c.top,
                                             c.left)
             : P::vyxiCopyConstBorder_32f_C1R(src.F(), 12, {3, 2}, d, dstStep, {dstW, dstH}, c.top,
                                              c.left, FloatFromBits(0x7FC0ABCDu));
    ASSERT_EQ(status, vyxStsNoErr);
    for (int y = 0; y < dstH; y += (y < 4 || y > dstH - 16 ? 1 : 97)) {
      // The row offset is formed in 64 bits: at y = 2048 it is 2048 × 1048640 = 2,147,614,720,
      // past INT_MAX.
      const uint8_t* row = map.Data() + int64_t(y) * dstStep;
      for (int x = 0; x < dstW; ++x) {
        const int sx = x - c.left, sy = y - c.top;
        const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
        // The wrap pass folds even far-off rows onto the source. Row 0 gives sy = -2090, which
        // maps to source row 0, and x 0 gives sx = -2, which maps to source column 1.
        const uint32_t want = wrap     ? src.Get(int(Mod(sx, 3)), int(Mod(sy, 2)))
                              : inside ? src.Get(sx, sy)
                                       : 0x7FC0ABCDu;
        uint32_t got;
        // Copying into an integer compares raw bits, so a NaN constant compares exactly.
        std::memcpy(&got, row + 4 * x, 4);
        ASSERT_EQ(got, want) << "row " << y << " pixel " << x;
      }
      // Each row's 8 pixels fill 32 bytes, and the 64 bytes after them must stay zero, so nothing
      // beyond dstW pixels may be written in any row.
      for (int b = 4 * dstW; b < 4 * dstW + 64; ++b) ASSERT_EQ(row[b], 0) << "row " << y;
    }
  }
})

}  // namespace
}  // namespace torvel::test
