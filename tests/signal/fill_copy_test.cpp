// Fill, zero and copy: argument checks, every length and alignment the kernels tell apart,
// bit patterns of fill values, the streaming branches under a synthetic processor, identical
// source and destination, and byte counts beyond 32 bits.
#include <sys/mman.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "support/fake_cpu.h"
#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/memory/copy.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/memory/fill.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/fill_copy.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

void FillRandomBytes(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(rng() >> 24);
}

// Lengths around every boundary of the copy kernels: the short forms, the 64-byte switch, the
// shifted-load loop's last step (80 bytes past the first block), tails of 1 to 63 bytes.
std::vector<int64_t> CopyLengths() {
  std::vector<int64_t> n;
  for (int64_t i = 0; i <= 40; ++i) n.push_back(i);
  for (int64_t i : {47,  48,  63,  64,  65,  79,  80,  81,  95,   96,   97,
                    127, 128, 129, 143, 144, 145, 191, 255, 1000, 1063, 4099})
    n.push_back(i);
  return n;
}

// The exported copies, fills and zeros are checked in the table of every entry point
// (entry_args_test.cpp); the byte forms have no stub.
TORVEL_PATH_TEST(SignalCopy, ChecksPointersBeforeLength, {
  Guarded<uint8_t> src(8), dst(8);
  std::memset(src.data(), 0x3C, 8);
  std::memset(dst.data(), 0x5A, 8);
  struct Case {
    StatusCode got, want;
  };
  const Case cases[] = {
      {P::vyxsCopy_8u(nullptr, dst.data(), 0), vyxStsNullPtrErr},
      {P::vyxsCopy_8u(src.data(), nullptr, 1), vyxStsNullPtrErr},
      {P::vyxsCopy_8u(src.data(), dst.data(), 0), vyxStsSizeErr},
      {P::vyxsZero_8u(nullptr, 4), vyxStsNullPtrErr},
      {P::vyxsZero_8u(dst.data(), 0), vyxStsSizeErr},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], 0x5A) << i;
  EXPECT_TRUE(dst.GuardsIntact());
})

TORVEL_PATH_TEST(SignalCopy, EveryLengthAndAlignment, {
  for (int64_t n : CopyLengths())
    for (size_t so = 0; so < 16; ++so)
      for (size_t d0 = 0; d0 < 16; ++d0) {
        Guarded<uint8_t> src(size_t(n), so), dst(size_t(n), d0);
        FillRandomBytes(src.data(), size_t(n), uint32_t(n * 256 + so * 16 + d0));
        EXPECT_EQ(P::ownsCopy_8u(src.data(), dst.data(), n), dst.data());
        ASSERT_EQ(0, std::memcmp(src.data(), dst.data(), size_t(n)))
            << "n " << n << " src offset " << so << " dst offset " << d0;
        ASSERT_TRUE(dst.GuardsIntact()) << "n " << n << " dst offset " << d0;
        ASSERT_TRUE(src.GuardsIntact());
      }
})

TORVEL_PATH_TEST(SignalCopy, FloatFrontEndsCopyEveryElement, {
  for (int len : {1, 2, 3, 7, 8, 9, 15, 16, 17, 40, 333})
    for (size_t so : {0, 4, 8, 12})
      for (size_t d0 : {0, 4, 8, 12}) {
        Guarded<float> src(len, so), dst(len, d0);
        ValueSource<float>(len).Fill(src.data(), len);
        EXPECT_EQ(P::vyxsCopy_32f(src.data(), dst.data(), len), vyxStsNoErr);
        EXPECT_TRUE(SameBits(src.data(), dst.data(), len)) << len << " " << so << " " << d0;
        EXPECT_TRUE(dst.GuardsIntact());
        if (so % 8 || d0 % 8) continue;
        Guarded<double> s64(len, so), d64(len, d0);
        ValueSource<double>(len).Fill(s64.data(), len);
        EXPECT_EQ(P::vyxsCopy_64f(s64.data(), d64.data(), len), vyxStsNoErr);
        EXPECT_TRUE(SameBits(s64.data(), d64.data(), len)) << len << " " << so << " " << d0;
        EXPECT_TRUE(d64.GuardsIntact());
      }
})

// Both buffers 16-byte aligned: the SSSE3 and SSE4.1 copies choose their direction from the two
// addresses modulo 4096; every distance gives the same bytes.
TORVEL_PATH_TEST(SignalCopy, AlignedBuffersAtEveryPageDistance, {
  constexpr size_t kRegion = 5 * 4096;
  uint8_t* region = static_cast<uint8_t*>(std::aligned_alloc(4096, kRegion));
  ASSERT_NE(region, nullptr);
  for (int64_t n : {64, 127, 1063, 2048})
    for (int64_t dist : {0, 16, 160, 176, 2048, -16, -3936, -3952, -4080}) {
      // src at 4096 * 3 + dist (mod 4096), dst in the first pages: far apart, never overlapping.
      const int64_t dstOff = 256, srcOff = 3 * 4096 + 256 + dist;
      std::memset(region, 0x5A, kRegion);
      FillRandomBytes(region + srcOff, size_t(n), uint32_t(n + dist));
      P::ownsCopy_8u(region + srcOff, region + dstOff, n);
      ASSERT_EQ(0, std::memcmp(region + srcOff, region + dstOff, size_t(n)))
          << "n " << n << " distance " << dist;
      for (int64_t i = 0; i < 2 * 4096; ++i)
        if (i < dstOff || i >= dstOff + n) {
          ASSERT_EQ(region[i], 0x5A) << "byte " << i;
        }
    }
  std::free(region);
})

TORVEL_PATH_TEST(SignalCopy, IdenticalSourceAndDestination, {
  for (int64_t n : CopyLengths())
    for (size_t off : {0, 1, 4, 8, 12}) {
      Guarded<uint8_t> buf(size_t(n), off);
      FillRandomBytes(buf.data(), size_t(n), uint32_t(n + off));
      const std::vector<uint8_t> before(buf.data(), buf.data() + n);
      P::ownsCopy_8u(buf.data(), buf.data(), n);
      for (int64_t i = 0; i < n; ++i) ASSERT_EQ(before[i], buf[i]) << n << " " << off << " " << i;
      ASSERT_TRUE(buf.GuardsIntact());
    }
  Guarded<double> v(1001, 8);
  ValueSource<double>(5).Fill(v.data(), 1001);
  const std::vector<double> before(v.data(), v.data() + 1001);
  EXPECT_EQ(P::vyxsCopy_64f(v.data(), v.data(), 1001), vyxStsNoErr);
  EXPECT_TRUE(SameBits(before.data(), v.data(), 1001));
})

TORVEL_PATH_TEST(SignalZero, EveryLengthAndAlignment, {
  for (int64_t n : CopyLengths())
    for (size_t off = 0; off < 16; ++off) {
      Guarded<uint8_t> dst(size_t(n), off);
      P::ownsZero_8u(dst.data(), n);
      for (int64_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], 0) << "n " << n << " byte " << i;
      ASSERT_TRUE(dst.GuardsIntact()) << "n " << n << " offset " << off;
    }
  Guarded<uint8_t> odd(15, 1);
  EXPECT_EQ(P::vyxsZero_8u(odd.data(), 15), vyxStsNoErr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(odd[i], 0);
  EXPECT_TRUE(odd.GuardsIntact());
  for (int len : {1, 2, 3, 5, 17, 100}) {
    Guarded<float> f(len, 4);
    Guarded<double> d(len, 8);
    EXPECT_EQ(P::vyxsZero_32f(f.data(), len), vyxStsNoErr);
    EXPECT_EQ(P::vyxsZero_64f(d.data(), len), vyxStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(BitsOf(f[i]), 0u);
      EXPECT_EQ(BitsOf(d[i]), 0u);
    }
    EXPECT_TRUE(f.GuardsIntact());
    EXPECT_TRUE(d.GuardsIntact());
  }
})

// Each element of dst holds the E bytes at pattern.
::testing::AssertionResult HoldsPattern(const void* dst, int64_t len, const void* pattern,
                                        size_t e) {
  for (int64_t i = 0; i < len; ++i)
    if (std::memcmp(static_cast<const uint8_t*>(dst) + i * e, pattern, e) != 0)
      return ::testing::AssertionFailure() << "element " << i << " of " << len;
  return ::testing::AssertionSuccess();
}

// Offsets: aligned, half an element off (the rotated pattern), and other misalignments
// (element by element).
TORVEL_PATH_TEST(SignalFill, ValuesArriveBitForBitAtEveryAlignment, {
  const float floats[] = {-0.0f, FloatFromBits(0x7FA12345u), FloatFromBits(0xFF800001u),
                          FloatFromBits(0x00000001u), 3.25f};
  const double doubles[] = {-0.0, DoubleFromBits(0x7FF4000000000ABCull),
                            DoubleFromBits(0x000FFFFFFFFFFFFFull), -1e300};
  for (int len = 1; len <= 40; ++len)
    for (size_t off = 0; off < 8; ++off) {
      for (float v : floats) {
        Guarded<float> dst(len, off);
        EXPECT_EQ(P::vyxsSet_32f(v, dst.data(), len), vyxStsNoErr);
        ASSERT_TRUE(HoldsPattern(dst.data(), len, &v, 4)) << "offset " << off;
        ASSERT_TRUE(dst.GuardsIntact()) << "len " << len << " offset " << off;
      }
      for (double v : doubles) {
        Guarded<double> dst(len, off);
        EXPECT_EQ(P::vyxsSet_64f(v, dst.data(), len), vyxStsNoErr);
        ASSERT_TRUE(HoldsPattern(dst.data(), len, &v, 8)) << "offset " << off;
        ASSERT_TRUE(dst.GuardsIntact()) << "len " << len << " offset " << off;
      }
    }
})

TORVEL_PATH_TEST(SignalFill, HalfwordAndComplexKernels, {
  const uint16_t h = 0xBEEF;
  const complex64f c = {-0.0, DoubleFromBits(0x7FF8000000000001ull)};
  for (int len : {1, 2, 3, 7, 8, 9, 31, 100})
    for (size_t off : {0, 1, 2, 4, 8, 12}) {
      Guarded<uint16_t> d16(len, off);
      EXPECT_EQ(P::ownsSet_16u_M7(&h, d16.data(), len), d16.data());
      EXPECT_TRUE(HoldsPattern(d16.data(), len, &h, 2)) << len << " " << off;
      EXPECT_TRUE(d16.GuardsIntact()) << len << " " << off;
      Guarded<complex64f> dc(len, off);
      EXPECT_EQ(P::ownsSet_64sc_M7(&c, dc.data(), len), dc.data());
      EXPECT_TRUE(HoldsPattern(dc.data(), len, &c, 16)) << len << " " << off;
      EXPECT_TRUE(dc.GuardsIntact()) << len << " " << off;
    }
})

// Past a megabyte of elements the fill aligns by single elements and may probe the cache.
TORVEL_PATH_TEST(SignalFill, PastTheProbeThreshold, {
  const float v = -0.0f;
  const double w = DoubleFromBits(0x7FF0000000000ABCull);
  for (size_t off : {0, 2, 4, 5}) {
    Guarded<float> dst(300000, off);
    EXPECT_EQ(P::vyxsSet_32f(v, dst.data(), 300000), vyxStsNoErr);
    EXPECT_TRUE(HoldsPattern(dst.data(), 300000, &v, 4)) << off;
    EXPECT_TRUE(dst.GuardsIntact()) << off;
    Guarded<double> d64(131075, off);
    EXPECT_EQ(P::vyxsSet_64f(w, d64.data(), 131075), vyxStsNoErr);
    EXPECT_TRUE(HoldsPattern(d64.data(), 131075, &w, 8)) << off;
    EXPECT_TRUE(d64.GuardsIntact()) << off;
  }
})

// A "GenuineOrvik" processor whose leaf 2 reports a 2 MiB cache (descriptor 0x7D) and whose
// leaf 4 reports `cores` cores per package.
FakeCpu OrvikWith2MiB(int cores, const char* vendor = "GenuineOrvik") {
  return CacheProbeCpu(vendor, 0x7D, cores);
}

TORVEL_PATH_TEST(SignalStreaming, DecisionsFollowTheCacheProbe, {
  const FakeCpu twoCores = OrvikWith2MiB(2), oneCore = OrvikWith2MiB(1);
  const FakeCpu otherVendor = OrvikWith2MiB(2, kOtherVendor);
  {
    ScopedFakeCpu fake(twoCores);
    EXPECT_TRUE(P::ownsCopyStreams(4 << 20));
    // SSE3: 1 MiB per core, streaming from half of it, once past 512 KiB. SSSE3 and up: half
    // of the whole cache, once past 1 MiB.
    EXPECT_EQ(P::ownsCopyStreams(600 << 10), kLevel == 1);
    EXPECT_EQ(P::ownsCopyStreams(1 << 20), true);
    EXPECT_FALSE(P::ownsCopyStreams((512 << 10) - 1));
    EXPECT_TRUE(P::ownsZeroStreams(2 << 20));
    EXPECT_FALSE(P::ownsZeroStreams((2 << 20) - 1));
    EXPECT_TRUE(P::ownsSetStreams(524289, 4));
    EXPECT_FALSE(P::ownsSetStreams(524288, 4));
    EXPECT_TRUE(P::ownsSetStreams(262145, 8));
  }
  {
    ScopedFakeCpu fake(oneCore);
    EXPECT_FALSE(P::ownsCopyStreams(600 << 10));
    EXPECT_TRUE(P::ownsCopyStreams(1 << 20));
  }
  ScopedFakeCpu fake(otherVendor);
  EXPECT_FALSE(P::ownsCopyStreams(64 << 20));
  EXPECT_FALSE(P::ownsZeroStreams(64 << 20));
  EXPECT_FALSE(P::ownsSetStreams(int64_t(1) << 30, 4));
  EXPECT_EQ(fake.Queries(2), 0) << "the vendor test comes first";
})

TORVEL_PATH_TEST(SignalStreaming, KernelsStreamWithTheSameResults, {
  const int64_t n = (4 << 20) + 13;
  std::vector<uint8_t> pattern(size_t(n) + 64);
  FillRandomBytes(pattern.data(), pattern.size(), 77);
  const float fv = FloatFromBits(0x7FC00123u);
  const double dv = -2.5;
  const FakeCpu cpu = OrvikWith2MiB(2);
  ScopedFakeCpu fake(cpu);
  // Every request below is past its kernel's streaming size (the tails after the heads too).
  EXPECT_TRUE(P::ownsCopyStreams(n - 16));
  EXPECT_TRUE(P::ownsZeroStreams((3 << 20) - 16));
  EXPECT_TRUE(P::ownsSetStreams(600001 - 4, 4));
  EXPECT_TRUE(P::ownsSetStreams(300001 - 2, 8));
  for (size_t so : {0, 5})
    for (size_t d0 : {0, 3}) {
      Guarded<uint8_t> src(size_t(n), so), dst(size_t(n), d0);
      std::memcpy(src.data(), pattern.data(), size_t(n));
      P::ownsCopy_8u(src.data(), dst.data(), n);
      EXPECT_EQ(0, std::memcmp(src.data(), dst.data(), size_t(n))) << so << " " << d0;
      EXPECT_TRUE(dst.GuardsIntact());
      P::ownsCopy_8u(dst.data(), dst.data(), n);
      EXPECT_EQ(0, std::memcmp(src.data(), dst.data(), size_t(n))) << "in place";
    }
  Guarded<uint8_t> z(size_t(3 << 20) + 7, 9);
  std::memset(z.data(), 0x33, z.size());
  P::ownsZero_8u(z.data(), int64_t(z.size()));
  for (size_t i = 0; i < z.size(); ++i) ASSERT_EQ(z[i], 0) << i;
  EXPECT_TRUE(z.GuardsIntact());

  Guarded<float> f(600001, 2);
  EXPECT_EQ(P::vyxsSet_32f(fv, f.data(), 600001), vyxStsNoErr);
  EXPECT_TRUE(HoldsPattern(f.data(), 600001, &fv, 4));
  EXPECT_TRUE(f.GuardsIntact());
  Guarded<double> d(300001, 4);
  EXPECT_EQ(P::vyxsSet_64f(dv, d.data(), 300001), vyxStsNoErr);
  EXPECT_TRUE(HoldsPattern(d.data(), 300001, &dv, 8));
  EXPECT_TRUE(d.GuardsIntact());
  EXPECT_EQ(fake.Queries(2), 1) << "the cache is asked once, not by every large call";
})

// Below their thresholds the kernels never execute CPUID.
TORVEL_PATH_TEST(SignalStreaming, SmallRequestsDoNotProbe, {
  const FakeCpu cpu = OrvikWith2MiB(2);
  ScopedFakeCpu fake(cpu);
  Guarded<uint8_t> src(512 << 10, 0), dst(512 << 10, 0);
  P::ownsCopy_8u(src.data(), dst.data(), (512 << 10) - 1);
  P::ownsZero_8u(dst.data(), 512 << 10);
  Guarded<float> f(262144, 0);
  P::vyxsSet_32f(1.0f, f.data(), 262144);
  EXPECT_EQ(fake.Queries(0) + fake.Queries(2) + fake.Queries(4), 0);
})

TORVEL_DISPATCHED_TEST(SignalDispatch, FillZeroCopyReachEveryPath, {
  Guarded<double> a(37, 8), b(37, 0);
  Guarded<float> f(37, 4), g(37, 12);
  ValueSource<double>(1).Fill(a.data(), 37);
  ValueSource<float>(2).Fill(f.data(), 37);
  EXPECT_EQ(vyxsCopy_64f(a.data(), b.data(), 37), vyxStsNoErr);
  EXPECT_TRUE(SameBits(a.data(), b.data(), 37));
  EXPECT_EQ(vyxsCopy_32f(f.data(), g.data(), 37), vyxStsNoErr);
  EXPECT_TRUE(SameBits(f.data(), g.data(), 37));
  EXPECT_EQ(vyxsZero_64f(b.data(), 37), vyxStsNoErr);
  EXPECT_EQ(vyxsZero_32f(g.data(), 37), vyxStsNoErr);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(BitsOf(b[i]) | BitsOf(g[i]), 0u);
  EXPECT_EQ(vyxsSet_64f(-0.0, b.data(), 37), vyxStsNoErr);
  EXPECT_EQ(vyxsSet_32f(-0.0f, g.data(), 37), vyxStsNoErr);
  for (int i = 0; i < 37; ++i) {
    EXPECT_EQ(BitsOf(b[i]), 0x8000000000000000ull);
    EXPECT_EQ(BitsOf(g[i]), 0x80000000u);
  }
  EXPECT_TRUE(b.GuardsIntact() && g.GuardsIntact());
})

// Anonymous mappings: untouched pages read as zeros without using memory, so a source of
// 2 GiB costs only the pages that hold markers.
struct Mapping {
  explicit Mapping(size_t bytes) : size(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    // Large pages where the system offers them: far fewer page faults over 2 GiB.
    if (data) madvise(data, bytes, MADV_HUGEPAGE);
  }
  ~Mapping() {
    if (data) munmap(data, size);
  }
  uint8_t* data;
  size_t size;
};

// len x element size past 2^31 bytes: the whole range is processed. The markers sit at the
// start, around the 2 GiB boundary and at the last element.
TORVEL_DISPATCHED_TEST(SlowHugeSignalCopy, ByteCountsBeyond32Bits, {
  constexpr int64_t kLen64 = 268435457;  // 2 GiB + 8 bytes of doubles
  constexpr int kLen32 = 536870912;      // exactly 2 GiB of floats
  const size_t bytes = size_t(kLen64) * 8 + 4096;
  Mapping src(bytes), dst(bytes);
  if (!src.data || !dst.data) GTEST_SKIP() << "no 2 GiB mappings here";
  double* s = reinterpret_cast<double*>(src.data);
  double* d = reinterpret_cast<double*>(dst.data);
  const int64_t marks[] = {0, 1, 4096, 268435455 - 1, 268435455, 268435456, kLen64 - 1};
  for (int64_t m : marks) s[m] = double(m) + 0.5;

  // The copy kernels differ by path: each copies the whole range.
  for (int64_t m : marks) d[m] = -1.0;
  EXPECT_EQ(P::vyxsCopy_32f(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), kLen32),
            vyxStsNoErr);
  for (int64_t m : marks)
    if (m * 8 < int64_t(kLen32) * 4) {
      EXPECT_EQ(d[m], s[m]) << m;
    }
  EXPECT_EQ(d[kLen64 - 1], -1.0) << "nothing past the range";
  // The shortcuts and fills through the exported entry points.
  for (int64_t m : marks) d[m] = -1.0;
  EXPECT_EQ(vyxsMulC_64f(s, 1.0, d, int(kLen64)), vyxStsNoErr);
  for (int64_t m : marks) EXPECT_EQ(d[m], s[m]) << m;
  EXPECT_EQ(vyxsZero_64f(d, int(kLen64)), vyxStsNoErr);
  for (int64_t m : marks) EXPECT_EQ(BitsOf(d[m]), 0u) << m;
  EXPECT_EQ(vyxsSet_64f(-7.0, d, int(kLen64)), vyxStsNoErr);
  for (int64_t m : marks) EXPECT_EQ(d[m], -7.0) << m;
  EXPECT_EQ(vyxsMulC_64f_I(0.0, d, int(kLen64)), vyxStsNoErr);
  for (int64_t m : marks) EXPECT_EQ(BitsOf(d[m]), 0u) << m;
  EXPECT_EQ(vyxsSet_32f(2.0f, reinterpret_cast<float*>(d), kLen32 + 1), vyxStsNoErr);
  EXPECT_EQ(reinterpret_cast<float*>(d)[kLen32], 2.0f);
  EXPECT_EQ(reinterpret_cast<float*>(d)[0], 2.0f);
})

}  // namespace
}  // namespace torvel::test
