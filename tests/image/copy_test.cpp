// Image copy: checks and their order, bit-exact copies over shapes, steps and alignments on
// every path, the run and region kernels byte by byte, and the streaming choice.
#include <cstring>

#include "support/fake_cpu.h"
#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/copy.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/memory/copy.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Rows in ascending order, so where destination rows alias the last one wins.
void CopyModel(const TestImage& src, TestImage& expected) {
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) expected.Set(x, y, src.Get(x, y));
}

TORVEL_PATH_TEST(ImageCopy, BitExactOverShapesStepsAndAlignments, {
  const ImageSize shapes[] = {{1, 1},  {1, 7},  {7, 1},  {15, 3},  {16, 4},  {17, 5},
                              {3, 33}, {31, 9}, {64, 8}, {100, 3}, {257, 2}, {33, 20}};
  const StepKind stepPairs[][2] = {
      {StepKind::kTight, StepKind::kTight},    {StepKind::kPad64, StepKind::kPad12},
      {StepKind::kPad12, StepKind::kOdd},      {StepKind::kOdd, StepKind::kPad64},
      {StepKind::kNegative, StepKind::kTight}, {StepKind::kTight, StepKind::kNegative},
      {StepKind::kZero, StepKind::kPad12},     {StepKind::kPad64, StepKind::kZero},
  };
  const int offsets[][2] = {{0, 0}, {4, 0}, {8, 4}, {12, 8}, {1, 3}, {0, 5}, {7, 0}, {44, 13}};
  for (const ImageSize& s : shapes)
    for (const auto& steps : stepPairs)
      for (const auto& off : offsets) {
        const int row = 4 * s.width;
        TestImage src(s.width, s.height, StepFor(steps[0], row), off[0]);
        TestImage dst(s.width, s.height, StepFor(steps[1], row), off[1]);
        TestImage expected(dst.Geometry());
        src.Fill([](int x, int y) { return AnyBits(7, x, y); });
        CopyModel(src, expected);
        ASSERT_EQ(P::vyxiCopy_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), s), vyxStsNoErr);
        ASSERT_TRUE(SameBytes(dst, expected))
            << "source " << StepName(steps[0]) << " +" << off[0] << ", destination "
            << StepName(steps[1]) << " +" << off[1];
      }
})

TORVEL_DISPATCHED_TEST(ImageCopy, ThroughTheEntryStub, {
  TestImage src(37, 11, 4 * 37 + 12, 4), dst(37, 11, 4 * 37 + 64, 8);
  TestImage expected(dst.Geometry());
  src.Fill([](int x, int y) { return AnyBits(3, x, y); });
  CopyModel(src, expected);
  dst.Reset();
  EXPECT_EQ(vyxiCopy_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), src.Size()), vyxStsNoErr);
  EXPECT_TRUE(SameBytes(dst, expected));
})

// The run kernel against memcpy for every source and destination address modulo 16 and byte
// counts around the 64-byte block, with and without streaming stores.
TORVEL_PATH_TEST(ImageCopyExhaustive, RunKernelEveryAlignmentAndLength, {
  Arena arena(4096);
  for (int nt = 0; nt < 2; ++nt)
    for (size_t sa = 0; sa < 16; ++sa)
      for (size_t da = 0; da < 16; ++da)
        for (size_t n = 0; n <= 200; n += (n < 144 ? 1 : 7)) {
          std::vector<uint8_t> expected = arena.Snapshot();
          std::memcpy(&expected[2048 + da], &expected[64 + sa], n);
          P::owniCopy_8u_C1_M7(arena.At(64 + sa), arena.At(2048 + da), n, nt);
          ASSERT_TRUE(arena.Equals(expected))
              << "src+" << sa << " dst+" << da << " n " << n << " nt " << nt;
        }
})

// The region kernel against a row-by-row memcpy model: any byte count, both alignments.
TORVEL_PATH_TEST(ImageCopyExhaustive, RegionKernelEveryAlignmentAndLength, {
  Arena arena(8192);
  for (size_t sa = 0; sa < 16; ++sa)
    for (size_t da = 0; da < 16; ++da)
      for (int64_t n = 1; n <= 300; n += (n < 160 ? 1 : 13)) {
        const int rows = 3;
        // Every third length as one span (both steps equal to the row).
        const bool span = n % 3 == 0;
        const int srcStep = span ? int(n) : int(n) + 5;
        const int dstStep = span || n % 2 ? int(n) : int(n) + 32;
        std::vector<uint8_t> expected = arena.Snapshot();
        for (int y = 0; y < rows; ++y)
          std::memcpy(&expected[4096 + da + y * dstStep], &expected[64 + sa + y * srcStep],
                      size_t(n));
        P::owniCopy8uas(arena.At(64 + sa), srcStep, arena.At(4096 + da), dstStep, n, rows);
        ASSERT_TRUE(arena.Equals(expected)) << "src+" << sa << " dst+" << da << " n " << n;
      }
})

// Source and destination 16-byte aligned with the source 1 to 160 bytes below the destination
// modulo 4 KiB (the rows the region kernel copies from the end), and either side of that band.
TORVEL_PATH_TEST(ImageCopy, RegionKernelRowsNearTheSamePageOffset, {
  Arena arena(32768);
  const size_t src = 4096 + 4032;  // 4032 modulo 4 KiB
  for (size_t delta : {16, 48, 64, 144, 160, 176, 4080})
    for (size_t head : {0, 4, 12})
      for (int64_t n : {64, 65, 100, 127, 128, 191, 640, 1000, 4093}) {
        const size_t dst = src + 8192 + delta;
        std::vector<uint8_t> expected = arena.Snapshot();
        std::memcpy(&expected[dst + head], &expected[src + head], size_t(n));
        P::owniCopy8uas(arena.At(src + head), 0, arena.At(dst + head), 0, n, 1);
        ASSERT_TRUE(arena.Equals(expected)) << "delta " << delta << " head " << head << " n " << n;
      }
})

TORVEL_PATH_TEST(ImageCopy, StreamingChoiceOfTheRegionKernel, {
  struct Case {
    uint32_t descriptor;
    int64_t rowBytes, total;
    int streams;
  };
  const Case cases[] = {
      {0x43, 63, 4 << 20, 0},            // rows below 64 bytes are never streamed
      {0x43, 64, (1 << 20) - 4, 0},      // below 1 MiB the cache is not asked
      {0x43, 64, 1 << 20, 1},            // 1 MiB, half of 512 KiB reached
      {0xEC, 4096, (12 << 20) - 64, 0},  // below half of 24 MiB
      {0xEC, 4096, 12 << 20, 1},
      {0x2C, 4096, 64 << 20, 0},  // a descriptor the table does not list: unknown size
  };
  for (const Case& c : cases) {
    const FakeCpu cpu = Leaf2CacheCpu("GenuineOrvik", c.descriptor);
    ScopedFakeCpu fake(cpu);
    EXPECT_EQ(P::owniCopy8uasStreams(c.rowBytes, c.total), c.streams)
        << std::hex << c.descriptor << std::dec << " " << c.rowBytes << " " << c.total;
    EXPECT_EQ(fake.Queries(2), c.total >= (1 << 20) && c.rowBytes >= 64 ? 1 : 0);
    // The answer is kept: a second large call asks the processor nothing.
    EXPECT_EQ(P::owniCopy8uasStreams(c.rowBytes, c.total), c.streams);
    EXPECT_EQ(fake.Queries(2), c.total >= (1 << 20) && c.rowBytes >= 64 ? 1 : 0);
  }
  const FakeCpu other = Leaf2CacheCpu(kOtherVendor, 0x43);
  ScopedFakeCpu fake(other);
  EXPECT_EQ(P::owniCopy8uasStreams(4096, 64 << 20), 0) << "another vendor never streams";
})

// Regions around 1 MiB (the SSE3 path's streaming threshold, and the streaming threshold of
// the other paths with a 512 KiB cache): one-span regions streamed in 256 KiB blocks, rows
// longer than a block, and rows copied one by one.
TORVEL_PATH_TEST(ImageCopyLarge, RegionsAroundTheStreamingThresholds, {
  struct Case {
    int w, h;
    StepKind src, dst;
    int srcOff, dstOff;
  };
  const Case cases[] = {
      {512, 512, StepKind::kTight, StepKind::kTight, 0, 0},  // exactly 1 MiB
      {513, 512, StepKind::kTight, StepKind::kTight, 4, 4},  // just above, one span
      {511, 513, StepKind::kTight, StepKind::kTight, 12, 3},
      {700, 512, StepKind::kPad12, StepKind::kOdd, 8, 1},    // row by row
      {70000, 4, StepKind::kPad64, StepKind::kPad12, 4, 9},  // rows above 256 KiB
      {65536, 5, StepKind::kNegative, StepKind::kTight, 0, 0},
      {16, 20000, StepKind::kPad12, StepKind::kTight, 4, 0},  // 64-byte rows
      {15, 20000, StepKind::kTight, StepKind::kTight, 0, 8},  // one span of short rows
  };
  for (uint32_t descriptor : {0x43u, 0x2Cu}) {
    const FakeCpu cpu = Leaf2CacheCpu("GenuineOrvik", descriptor);
    ScopedFakeCpu fake(cpu);
    for (const Case& c : cases) {
      TestImage src(c.w, c.h, StepFor(c.src, 4 * c.w), c.srcOff);
      TestImage dst(c.w, c.h, StepFor(c.dst, 4 * c.w), c.dstOff);
      TestImage expected(dst.Geometry());
      src.Fill([](int x, int y) { return AnyBits(11, x, y); });
      CopyModel(src, expected);
      ASSERT_EQ(P::vyxiCopy_32f_C1R(src.F(), src.Step(), dst.F(), dst.Step(), src.Size()),
                vyxStsNoErr);
      ASSERT_TRUE(SameBytes(dst, expected))
          << c.w << "x" << c.h << " cache " << std::hex << descriptor;
    }
  }
})

}  // namespace
}  // namespace torvel::test

namespace torvel::test {
namespace {

// A row of more than 2 GiB: its byte count does not fit 32 bits, and all of it is copied. The
// source repeats a 1 MiB block; the destination is checked at every page and its byte after the
// region keeps its canary.
// Gigabytes of memory and seconds per path: registered in the single-threaded library's tests
// only (both libraries link the same copy objects).
#if !TORVEL_THREADED
TORVEL_PATH_TEST(SlowHugeImage, CopyOfARowBeyondTwoGibibytes, {
  const int width = (1 << 29) + 1040;
  const int64_t rowBytes = int64_t(width) * 4;
  const size_t period = 1 << 20;
  PeriodicMapping src(size_t(rowBytes), period);
  SparseMapping dst(size_t(rowBytes) + 4096, true);
  if (!src.Ok() || !dst.Ok()) GTEST_SKIP() << "no address space for the mappings";
  for (size_t i = 0; i < period; ++i) src.Data()[i] = uint8_t(0x80 | (i * 7 + i / 4093));
  dst.Discard();
  std::memset(dst.Data() + rowBytes, 0xC5, 64);
  ASSERT_EQ(P::vyxiCopy_32f_C1R(reinterpret_cast<const float*>(src.Data()), 0,
                                reinterpret_cast<float*>(dst.Data()), 0, {width, 1}),
            vyxStsNoErr);
  for (int64_t page = 0; page < rowBytes; page += 4096) {
    const int64_t last = page + 4096 < rowBytes ? page + 4095 : rowBytes - 1;
    ASSERT_EQ(dst.Data()[page], src.Data()[page % period]) << page;
    ASSERT_EQ(dst.Data()[last], src.Data()[last % period]) << last;
  }
  for (int i = 0; i < 64; ++i) ASSERT_EQ(dst.Data()[rowBytes + i], 0xC5);
})
#endif

}  // namespace
}  // namespace torvel::test
