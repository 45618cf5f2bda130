// Image transpose: checks and their order, bit-exact transposes over shapes, steps and
// alignments by band and by tile on every path, the choice of method and band, the
// four-channel and in-place kernels, and rows beyond 2 GiB.
#include "support/fake_cpu.h"
#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/transpose.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

void TransposeModel(const TestImage& src, TestImage& expected) {
  for (int r = 0; r < src.Height(); ++r)
    for (int c = 0; c < src.Width(); ++c) expected.Set(r, c, src.Get(c, r));
}

// No cache size known (another vendor): the SSE3 path keeps the plain band kernel, the others
// tile whatever qualifies.
FakeCpu NoCacheSize() { return Leaf2CacheCpu(kOtherVendor, 0x43); }

struct Layout {
  int srcStepPad, dstStepPad;  // added to the tight step, or kRoundUp
  bool srcNegative, dstNegative;
  int srcOff, dstOff;
};

// A step of the row rounded up to a multiple of 64 bytes, whatever the row's length.
constexpr int kRoundUp = 1000;

int StepOf(int rowBytes, int pad, bool negative) {
  const int step = pad == kRoundUp ? (rowBytes + 63) / 64 * 64 : rowBytes + pad;
  return negative ? -step : step;
}

void RunCase(int level, ImageSize s, const Layout& l,
             StatusCode (*fn)(const float*, int, float*, int, ImageSize)) {
  TestImage src(s.width, s.height, StepOf(4 * s.width, l.srcStepPad, l.srcNegative), l.srcOff);
  TestImage dst(s.height, s.width, StepOf(4 * s.height, l.dstStepPad, l.dstNegative), l.dstOff);
  TestImage expected(dst.Geometry());
  src.Fill([](int x, int y) { return AnyBits(5, x, y); });
  TransposeModel(src, expected);
  ASSERT_EQ(fn(src.F(), src.Step(), dst.F(), dst.Step(), s), vyxStsNoErr);
  ASSERT_TRUE(SameBytes(dst, expected))
      << "level " << level << " " << s.width << "x" << s.height << " steps " << src.Step() << " "
      << dst.Step() << " offsets " << l.srcOff << " " << l.dstOff;
}

TORVEL_PATH_TEST(ImageTranspose, BitExactOverShapesStepsAndAlignments, {
  const ImageSize shapes[] = {{1, 1},   {1, 9},   {9, 1},   {4, 4},   {5, 3},   {16, 16},
                              {17, 33}, {64, 65}, {65, 64}, {3, 100}, {100, 3}, {130, 20}};
  const Layout layouts[] = {
      {0, 0, false, false, 0, 0},  // blocked: 8-byte source, 16-byte destination
      {16, 64, false, false, 8, 16},
      {0, 0, false, false, 4, 0},
      {12, 12, false, false, 0, 4},
      {7, 0, false, false, 16, 1},
      {0, 5, false, false, 3, 8},
      {16, 16, true, false, 0, 0},
      {0, 16, false, true, 8, 32},
      {-1, 32, false, false, 0, 0},              // source step 0 below
      {kRoundUp, kRoundUp, false, false, 8, 0},  // blocked whatever the height
  };
  const FakeCpu cpu = NoCacheSize();
  ScopedFakeCpu fake(cpu);
  for (const ImageSize& s : shapes)
    for (Layout l : layouts) {
      if (l.srcStepPad < 0) l.srcStepPad = -4 * s.width;  // every source row the same
      RunCase(kLevel, s, l, &P::vyxiTranspose_32f_C1R);
    }
})

// Shapes and alignments that take the tile method on the SSSE3 and SSE4.1 paths (and the
// band kernels on the SSE3 path): full tiles, right and bottom remainders, the corner tile,
// bottom-up images.
TORVEL_PATH_TEST(ImageTranspose, TiledRegions, {
  struct Case {
    ImageSize s;
    Layout l;
  };
  const Case cases[] = {
      {{516, 16}, {0, 0, false, false, 0, 0}},      // only a bottom band: 4 tiles + corner
      {{644, 144}, {16, 64, false, false, 16, 0}},  // full tiles and both remainders
      {{1024, 128}, {0, 0, false, false, 0, 0}},
      {{520, 32}, {0, 0, true, true, 32, 0}},  // bottom-up source and destination
  };
  const FakeCpu cpu = NoCacheSize();
  ScopedFakeCpu fake(cpu);
  for (const Case& c : cases) {
    const int dstStep = StepOf(4 * c.s.height, c.l.dstStepPad, c.l.dstNegative);
    TestImage probeDst(c.s.height, c.s.width, dstStep, c.l.dstOff);
    TestImage probeSrc(c.s.width, c.s.height,
                       StepOf(4 * c.s.width, c.l.srcStepPad, c.l.srcNegative), c.l.srcOff);
    const TransposePlan plan =
        P::owniTransposePlan(probeSrc.F(), probeSrc.Step(), probeDst.F(), probeDst.Step(), c.s);
    EXPECT_EQ(plan.method, kLevel >= 2 ? kTransposeTile : kTransposeBand);
    RunCase(kLevel, c.s, c.l, &P::vyxiTranspose_32f_C1R);
  }
})

// The SSE3 path's non-temporal band kernel, taken with a 512 KiB cache: one band of the whole
// height when the width is no multiple of 16, bands of 64 rows otherwise.
TORVEL_PATH_TEST(ImageTranspose, NonTemporalBands, {
  const FakeCpu cpu = Leaf2CacheCpu("GenuineOrvik", 0x43);
  ScopedFakeCpu fake(cpu);
  for (ImageSize s : {ImageSize{300, 290}, ImageSize{320, 300}, ImageSize{257, 1000}})
    for (const Layout& l : {Layout{0, 0, false, false, 0, 0}, Layout{12, 4, false, false, 4, 1}})
      RunCase(kLevel, s, l, &P::vyxiTranspose_32f_C1R);
})

TORVEL_PATH_TEST(ImageTranspose, ChoiceOfMethodAndBand, {
  const void* a64 = reinterpret_cast<const void*>(uintptr_t(0x100000));  // 64-byte aligned
  const void* a32 = reinterpret_cast<const void*>(uintptr_t(0x100020));
  struct Case {
    int level;  // 1: SSE3 path, 2: SSSE3 and SSE4.1 paths
    uint32_t descriptor;
    const char* vendor;
    ImageSize s;
    int srcStep, dstStep;
    const void* dst;
    TransposePlan plan;
    bool asks;
  };
  const char* kOrvik = "GenuineOrvik";
  const char* kOther = kOtherVendor;
  // 0x45 is a 2 MiB cache: 15/16 of it is 1966080 bytes, 245760 pixels in each image.
  const Case cases[] = {
      {1, 0x45, kOther, {257, 257}, 1028, 1028, a64, {kTransposeBand, 64}, true},
      {1, 0x45, kOrvik, {256, 5000}, 1024, 20000, a64, {kTransposeBand, 64}, false},
      {1, 0x45, kOrvik, {1000, 300}, 4000, 1200, a64, {kTransposeBandNT, 300}, true},
      {1, 0x45, kOrvik, {1024, 300}, 4096, 1200, a64, {kTransposeBandNT, 64}, true},
      {1, 0x45, kOrvik, {480, 512}, 1920, 2048, a64, {kTransposeBandNT, 64}, true},
      {1, 0x45, kOrvik, {479, 513}, 1916, 2052, a64, {kTransposeBand, 64}, true},
      {1, 0x45, kOrvik, {300, 40}, 1200, 160, a64, {kTransposeBand, 40}, false},
      {1, 0x45, kOrvik, {300, 65}, 1200, 260, a64, {kTransposeBand, 64}, false},
      {2, 0x45, kOther, {512, 64}, 2048, 256, a64, {kTransposeBand, 32}, false},
      {2, 0x45, kOther, {516, 16}, 2064, 64, a64, {kTransposeTile, 0}, true},
      {2, 0x45, kOther, {516, 16}, 2064, 64, a32, {kTransposeBand, 16}, false},
      {2, 0x45, kOther, {516, 16}, 2064, 96, a64, {kTransposeBand, 16}, false},
      {2, 0x45, kOther, {516, 16}, 2056, 64, a64, {kTransposeBand, 16}, false},
      {2, 0x45, kOther, {518, 16}, 2072, 64, a64, {kTransposeBand, 16}, false},
      {2, 0x45, kOther, {516, 24}, 2064, 128, a64, {kTransposeBand, 24}, false},
      {2, 0x45, kOther, {516, 16}, -2064, -64, a64, {kTransposeTile, 0}, true},
      {2, 0x45, kOrvik, {1024, 256}, 4096, 1024, a64, {kTransposeBand, 32}, true},  // fits
      {2, 0x45, kOrvik, {1024, 272}, 4096, 1088, a64, {kTransposeTile, 0}, true},   // not
  };
  for (const Case& c : cases) {
    if ((c.level == 1) != (kLevel == 1)) continue;
    const FakeCpu cpu = Leaf2CacheCpu(c.vendor, c.descriptor);
    ScopedFakeCpu fake(cpu);
    const TransposePlan plan = P::owniTransposePlan(a64, c.srcStep, c.dst, c.dstStep, c.s);
    EXPECT_EQ(plan.method, c.plan.method) << c.s.width << "x" << c.s.height;
    EXPECT_EQ(plan.band, c.plan.band) << c.s.width << "x" << c.s.height;
    EXPECT_EQ(fake.Queries(0) > 0, c.asks) << c.s.width << "x" << c.s.height;
  }
})

TORVEL_DISPATCHED_TEST(ImageTranspose, ThroughTheEntryStub, {
  const FakeCpu cpu = NoCacheSize();
  ScopedFakeCpu fake(cpu);
  RunCase(kLevel, {37, 23}, {12, 4, false, false, 4, 8}, &vyxiTranspose_32f_C1R);
  RunCase(kLevel, {644, 32}, {0, 0, false, false, 0, 0}, &vyxiTranspose_32f_C1R);
})

// The band kernels called directly with the band heights the front ends never reach alone.
TORVEL_PATH_TEST(ImageTranspose, BandKernelsOverBandHeights, {
  for (unsigned band : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 33u})
    for (unsigned width : {1u, 2u, 3u, 4u, 5u, 9u, 16u})
      for (int nt = 0; nt < 2; ++nt) {
        TestImage src(int(width), int(band), 4 * int(width) + 8, 8);
        TestImage dst(int(band), int(width), StepOf(4 * int(band), kRoundUp, false), 0);
        TestImage expected(dst.Geometry());
        src.Fill([](int x, int y) { return AnyBits(9, x, y); });
        TransposeModel(src, expected);
        (nt ? P::owniTranspose_32s_C1R_M7_NT : P::owniTranspose_32s_C1R_M7)(
            src.I(), src.Step(), dst.I(), dst.Step(), width, band);
        ASSERT_TRUE(SameBytes(dst, expected)) << width << "x" << band << " nt " << nt;
      }
})

TORVEL_PATH_TEST(ImageTranspose, FourChannelBandKernel, {
  for (unsigned band : {1u, 7u, 8u, 9u, 17u})
    for (unsigned width : {1u, 3u, 5u})
      for (int aligned = 0; aligned < 2; ++aligned) {
        // Pixels of four 32-bit channels: a row of width pixels is 4 * width elements.
        TestImage src(4 * int(width), int(band), 16 * int(width) + (aligned ? 16 : 4),
                      aligned ? 0 : 4);
        TestImage dst(4 * int(band), int(width), 16 * int(band) + 32, aligned ? 16 : 8);
        TestImage expected(dst.Geometry());
        src.Fill([](int x, int y) { return AnyBits(13, x, y); });
        for (unsigned r = 0; r < band; ++r)
          for (unsigned c = 0; c < width; ++c)
            for (int e = 0; e < 4; ++e)
              expected.Set(int(4 * r) + e, int(c), src.Get(int(4 * c) + e, int(r)));
        P::owniTranspose_32s_C4R_M7(src.I(), src.Step(), dst.I(), dst.Step(), width, band);
        ASSERT_TRUE(SameBytes(dst, expected)) << width << "x" << band << " aligned " << aligned;
      }
})

// Block A (m x n) exchanged with the transpose of block B (n x m), both inside one image of
// one step; channels 1 or 4.
void CheckExchange(int channels, int n, int m, int step, int offset,
                   void (*fn)(int32_t*, int32_t*, int, int, int)) {
  const int rows = m + n + 1;
  TestImage img(channels * (m > n ? m : n) + 8, rows, step, offset), expected(img.Geometry());
  img.Fill([](int x, int y) { return AnyBits(17, x, y); });
  expected.Fill([&](int x, int y) { return img.Get(x, y); });
  // A at row 0, B at row m + 1, both at column 4 (pixel columns in channel units).
  const int bRow = m + 1, col = 4;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      for (int e = 0; e < channels; ++e) {
        expected.Set(col + channels * j + e, i, img.Get(col + channels * i + e, bRow + j));
        expected.Set(col + channels * i + e, bRow + j, img.Get(col + channels * j + e, i));
      }
  int32_t* a = reinterpret_cast<int32_t*>(img.Bytes() + 4 * col);
  int32_t* b = reinterpret_cast<int32_t*>(img.Bytes() + int64_t(bRow) * step + 4 * col);
  fn(a, b, step, n, m);
  ASSERT_TRUE(SameBytes(img, expected))
      << channels << " channels, n " << n << " m " << m << " step " << step << " offset " << offset;
}

TORVEL_PATH_TEST(ImageTranspose, InPlaceExchangeKernels, {
  for (int n : {1, 3, 4, 5, 8, 11})
    for (int m : {1, 2, 4, 7, 12})
      for (int aligned = 0; aligned < 2; ++aligned) {
        const int wide = 4 * (m > n ? m : n) + 64;
        CheckExchange(1, n, m, aligned ? wide + 16 - wide % 16 : wide + 4, aligned ? 48 : 4,
                      P::owniTranspose_32s_C1IR_M7);
        CheckExchange(4, n, m, aligned ? 4 * wide : 4 * wide + 4, aligned ? 48 : 8,
                      P::owniTranspose_32s_C4IR_M7);
      }
})

// The tile kernel's touch pass reads one element per 64 bytes of each row: its result is the
// OR of those elements.
TORVEL_PATH_TEST(ImageTranspose, TileKernelTouchResult, {
  TestImage src(132, 16, 4 * 132 + 16, 0), dst(16, 132, 64, 0), expected(dst.Geometry());
  src.Fill([](int x, int y) { return x % 16 == 0 ? 1u << ((x / 16 + y) % 32) : 0x0F0F0000u; });
  // Columns 0, 16, ..., 128 of 16 rows: bits 0 to 23.
  TransposeModel(src, expected);
  EXPECT_EQ(uint32_t(P::owniTransposeWxH_32sC1(src.I(), src.Step() / 4, dst.I(), 16, 132, 16)),
            0x00FFFFFFu);
  EXPECT_TRUE(SameBytes(dst, expected));
})

// Destination rows more than 2 GiB from the first: by band and (on the SSSE3 and SSE4.1
// paths) by tile. Only the rows' own pages of the mapping are written.
TORVEL_PATH_TEST(ImageRowAddresses, TransposeRowsBeyondTwoGibibytes, {
  const int dstStep = (1 << 20) + 64, width = 2100;
  SparseMapping map(size_t(dstStep) * width + 4096);
  if (!map.Ok()) GTEST_SKIP() << "no address space for the mapping";
  const FakeCpu cpu = NoCacheSize();
  ScopedFakeCpu fake(cpu);
  for (int height : {3, 16}) {
    map.Discard();
    TestImage src(width, height, 4 * width + 16, 0);
    src.Fill([](int x, int y) { return AnyBits(23, x, y) | 1u; });
    ASSERT_EQ(P::vyxiTranspose_32f_C1R(src.F(), src.Step(), reinterpret_cast<float*>(map.Data()),
                                       dstStep, src.Size()),
              vyxStsNoErr);
    for (int c = 0; c < width; c += (c < 8 || c > width - 8 ? 1 : 61)) {
      const uint8_t* row = map.Data() + int64_t(c) * dstStep;
      for (int r = 0; r < height; ++r) {
        uint32_t got;
        std::memcpy(&got, row + 4 * r, 4);
        ASSERT_EQ(got, src.Get(c, r)) << "row " << c << " column " << r;
      }
      for (int b = 4 * height; b < 64; ++b) ASSERT_EQ(row[b], 0) << "row " << c;
    }
  }
})

}  // namespace
}  // namespace torvel::test
