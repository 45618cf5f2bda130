// Image fill: checks and their order, the value's bit pattern in every pixel for every address
// and width, padding left alone, the run kernel's phase, and the non-temporal choice.
#include <cstring>

#include "support/fake_cpu.h"
#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/set.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/memory/fill.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

void FillModel(TestImage& expected, uint32_t bits) {
  expected.Fill([bits](int, int) { return bits; });
}

// Values whose bits a float operation would change: NaN payloads, negative zero, denormal.
const uint32_t kValues[] = {0x7FA0BEEFu, 0xFFC01234u, 0x80000000u, 0x00000001u, 0x3F800000u};

TORVEL_PATH_TEST(ImageSet, ChecksInOrderAndWriteNothing, {
  TestImage dst(5, 4, 24), untouched(5, 4, 24);
  struct Case {
    bool nullDst;
    int w, h;
    StatusCode status;
  };
  const Case cases[] = {{true, 5, 4, vyxStsNullPtrErr}, {true, 0, -1, vyxStsNullPtrErr},
                        {false, 0, 4, vyxStsSizeErr},   {false, 5, 0, vyxStsSizeErr},
                        {false, -1, -1, vyxStsSizeErr}, {false, 5, -3, vyxStsSizeErr}};
  for (const Case& c : cases) {
    EXPECT_EQ(P::vyxiSet_32f_C1R(1.0f, c.nullDst ? nullptr : dst.F(), 24, {c.w, c.h}), c.status);
    EXPECT_TRUE(SameBytes(dst, untouched));
  }
})

TORVEL_PATH_TEST(ImageSet, EveryAddressWidthAndStep, {
  const StepKind steps[] = {StepKind::kTight, StepKind::kPad12, StepKind::kOdd, StepKind::kNegative,
                            StepKind::kZero};
  for (int offset = 0; offset < 16; ++offset)
    for (int w = 1; w <= 40; w += (w < 20 ? 1 : 5))
      for (int h : {1, 3})
        for (StepKind k : steps) {
          const uint32_t bits = kValues[(offset + w) % 5];
          TestImage dst(w, h, StepFor(k, 4 * w), offset), expected(dst.Geometry());
          FillModel(expected, bits);
          ASSERT_EQ(P::vyxiSet_32f_C1R(FloatFromBits(bits), dst.F(), dst.Step(), dst.Size()),
                    vyxStsNoErr);
          ASSERT_TRUE(SameBytes(dst, expected)) << StepName(k) << " +" << offset;
        }
})

// The run kernel for every destination address modulo 16 and byte counts that are multiples
// of 4: each byte is the pattern byte of its distance from the run's start.
TORVEL_PATH_TEST(ImageSet, RunKernelKeepsThePatternInPhase, {
  const uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
  alignas(16) uint8_t pattern[32];
  for (int i = 0; i < 32; ++i) pattern[i] = value[i % 4];
  Arena arena(512);
  for (int nt = 0; nt < 2; ++nt)
    for (size_t da = 0; da < 16; ++da)
      for (size_t n = 0; n <= 260; n += 4) {
        std::vector<uint8_t> expected = arena.Snapshot();
        for (size_t i = 0; i < n; ++i) expected[64 + da + i] = value[i % 4];
        P::owniSet_8u_C4_M7(pattern, arena.At(64 + da), n, nt);
        ASSERT_TRUE(arena.Equals(expected)) << "dst+" << da << " n " << n << " nt " << nt;
      }
})

TORVEL_PATH_TEST(ImageSet, NonTemporalFromHalfAMebibyteAndTheCacheSize, {
  struct Case {
    uint32_t descriptor;  // 0x43 512 KiB, 0x44 1 MiB
    int64_t total;
    int nonTemporal;
    bool asks;
  };
  const Case cases[] = {
      {0x43, 524288, 0, false},  // never asks at exactly 512 KiB
      {0x43, 524292, 1, true},   // at least the cache size
      {0x44, 524292, 0, true},   // below the cache size
      {0x44, 1048576, 1, true},  // equal to it
  };
  for (const Case& c : cases) {
    const FakeCpu cpu = Leaf2CacheCpu("GenuineOrvik", c.descriptor);
    ScopedFakeCpu fake(cpu);
    EXPECT_EQ(P::owniSetNonTemporal(c.total), c.nonTemporal) << c.total;
    EXPECT_EQ(fake.Queries(0) > 0, c.asks) << c.total;
  }
  const FakeCpu other = Leaf2CacheCpu(kOtherVendor, 0x43);
  ScopedFakeCpu fake(other);
  EXPECT_EQ(P::owniSetNonTemporal(int64_t(1) << 30), 0) << "no known size: ordinary stores";
})

// Fills above 512 KiB with a 512 KiB cache (non-temporal) and with no known size, one span and
// row by row.
TORVEL_PATH_TEST(ImageSetLarge, NonTemporalFillsMatchTheModel, {
  struct Case {
    int w, h;
    StepKind step;
    int offset;
  };
  const Case cases[] = {{512, 256, StepKind::kTight, 0},
                        {513, 256, StepKind::kTight, 4},
                        {600, 300, StepKind::kPad12, 3},
                        {131075, 2, StepKind::kOdd, 8},
                        {700, 200, StepKind::kNegative, 12}};
  for (uint32_t descriptor : {0x43u, 0x2Cu}) {
    const FakeCpu cpu = Leaf2CacheCpu("GenuineOrvik", descriptor);
    ScopedFakeCpu fake(cpu);
    for (const Case& c : cases) {
      TestImage dst(c.w, c.h, StepFor(c.step, 4 * c.w), c.offset), expected(dst.Geometry());
      FillModel(expected, 0xFF81CAFEu);
      ASSERT_EQ(P::vyxiSet_32f_C1R(FloatFromBits(0xFF81CAFEu), dst.F(), dst.Step(), dst.Size()),
                vyxStsNoErr);
      ASSERT_TRUE(SameBytes(dst, expected)) << c.w << "x" << c.h;
    }
  }
})

}  // namespace
}  // namespace torvel::test

namespace torvel::test {
namespace {

// A one-span region of more than 2 GiB: every byte of it is filled, the byte after it is not.
// Gigabytes of memory and seconds per path: registered in the single-threaded library's tests
// only (both libraries link the same fill objects).
#if !TORVEL_THREADED
TORVEL_PATH_TEST(SlowHugeImage, FillOfMoreThanTwoGibibytes, {
  const ImageSize size = {(1 << 27) + 4, 4};
  const int64_t total = int64_t(size.width) * 4 * size.height;
  SparseMapping map(size_t(total) + 4096, true);
  if (!map.Ok()) GTEST_SKIP() << "no address space for the mapping";
  map.Discard();
  std::memset(map.Data() + total, 0xC5, 64);
  ASSERT_EQ(P::vyxiSet_32f_C1R(FloatFromBits(0x7F80F00Du), reinterpret_cast<float*>(map.Data()),
                               size.width * 4, size),
            vyxStsNoErr);
  // Every 4 KiB page of the region, sampled at its first and last pixel.
  for (int64_t page = 0; page < total; page += 4096) {
    uint32_t first, last;
    std::memcpy(&first, map.Data() + page, 4);
    std::memcpy(&last, map.Data() + (page + 4096 < total ? page + 4092 : total - 4), 4);
    ASSERT_EQ(first, 0x7F80F00Du) << page;
    ASSERT_EQ(last, 0x7F80F00Du) << page;
  }
  for (int i = 0; i < 64; ++i) ASSERT_EQ(map.Data()[total + i], 0xC5);
})
#endif

}  // namespace
}  // namespace torvel::test
