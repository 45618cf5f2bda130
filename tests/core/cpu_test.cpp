// Processor queries: feature mask from synthetic registers, cache sizes, the leaf-2 probe,
// type codes, clocks and frequency.
#include <chrono>
#include <cstring>

#include "support/fake_cpu.h"
#include "support/paths.h"

namespace torvel::test {
namespace {

// Installs the synthetic registers only for the duration of this call, so the mask reflects `cpu`
// alone; passing null for the second argument asks for the mask and nothing else.
uint64_t MaskOf(const FakeCpu& cpu) {
  ScopedFakeCpu fake(cpu);
  uint64_t mask = 0;
  EXPECT_EQ(vyxGetCpuFeatures(&mask, nullptr), vyxStsNoErr);
  return mask;
}

TEST(Cpu, MaskBitsFromLeaf1) {
  struct Bit {
    uint32_t ecx, edx;
    uint64_t mask;
  };
  // Each row sets one leaf-1 register bit and gives the mask bit it must produce. OSXSAVE alone,
  // EDX bit 4, and ECX bit 30 with EDX bit 28 must all give 0, so bits outside the table never
  // leak into the mask.
  const Bit bits[] = {{0, kEdxMmx, 0x1},     {0, kEdxSse, 0x2},       {0, kEdxSse2, 0x4},
                      {kEcxSse3, 0, 0x8},    {kEcxSsse3, 0, 0x10},    {kEcxMovbe, 0, 0x20},
                      {kEcxSse41, 0, 0x40},  {kEcxSse42, 0, 0x80},    {kEcxAvx, 0, 0x100},
                      {kEcxAes, 0, 0x400},   {kEcxPclmul, 0, 0x800},  {kEcxOsxsave, 0, 0},
                      {0, 1u << 4, 0},       {1u << 30, 1u << 28, 0}};
  for (const Bit& b : bits) {
    FakeCpu cpu;
    // A fresh FakeCpu per row keeps bits from earlier rows out of later results.
    cpu.Vendor("GenuineOrvik", 13).Leaf1(b.ecx, b.edx);
    EXPECT_EQ(MaskOf(cpu), b.mask) << std::hex << b.ecx << " " << b.edx;
  }
}

TEST(Cpu, AvxUsableNeedsOsxsaveAvxAndTheOperatingSystem) {
  struct Case {
    uint32_t ecx;
    uint64_t xcr0, mask;
  };
  // Both XCR0 bits 1 and 2 are needed for the extra 0x200: 6 and 7 give 0x300, while 2 or 4 alone
  // leave only AVX's 0x100. Without OSXSAVE, XCR0 is not honoured (0x100). Without the AVX bit,
  // OSXSAVE gives nothing.
  const Case cases[] = {{kEcxAvx | kEcxOsxsave, 6, 0x300}, {kEcxAvx | kEcxOsxsave, 7, 0x300},
                        {kEcxAvx | kEcxOsxsave, 2, 0x100}, {kEcxAvx | kEcxOsxsave, 4, 0x100},
                        {kEcxAvx, 6, 0x100},               {kEcxOsxsave, 6, 0}};
  for (const Case& c : cases) {
    FakeCpu cpu;
    cpu.Vendor("GenuineOrvik", 13).Leaf1(c.ecx, 0);
    cpu.xcr0 = c.xcr0;
    EXPECT_EQ(MaskOf(cpu), c.mask) << std::hex << c.ecx << " xcr0 " << c.xcr0;
  }
}

TEST(Cpu, FamilyBExtensionBit) {
  FakeCpu cpu;
  // Leaf-1 EAX 0xB00 places the fake in family 0xB. kEdxBase with SSE3 yields the base mask 0xF
  // that every check here builds on.
  cpu.Vendor("GenuineOrvik", 13).Leaf1(kEcxSse3, kEdxBase, 0x00000B00);
  // EDX bit 1 of leaf 0x20000001 adds 0x1000, so 0xF becomes 0x100F. EDX = 1 on the next call adds
  // nothing.
  cpu.Set(0x20000001, 0, 0, 0, 2);
  EXPECT_EQ(MaskOf(cpu), 0x100Fu);
  cpu.Set(0x20000001, 0, 0, 0, 1);
  EXPECT_EQ(MaskOf(cpu), 0xFu);
  // The same EDX value under family 6 must leave the mask at 0xF.
  cpu.Leaf1(kEcxSse3, kEdxBase, 0x00000600).Set(0x20000001, 0, 0, 0, 2);
  EXPECT_EQ(MaskOf(cpu), 0xFu) << "leaf 0x20000001 only counts for family 0xB";
}

TEST(Cpu, RequestMarkerSelectsTheLeaf) {
  FakeCpu cpu;
  cpu.Vendor("GenuineOrvik", 13).Leaf1(kEcxSse3, kEdxBase, 0x11, 0x22);
  cpu.Set(7, 0, 0x70, 0x71, 0x72, 0x73).Set(7, 1, 0x80, 0x81, 0x82, 0x83);
  ScopedFakeCpu fake(cpu);

  uint64_t word;
  std::memcpy(&word, "pelkovad", 8);
  // Element 0 picks the leaf and element 2 the subleaf. The 99s in elements 1 and 3 are
  // overwritten, so those inputs carry no meaning.
  uint32_t info[4] = {7, 99, 0, 99};
  EXPECT_EQ(vyxGetCpuFeatures(&word, info), vyxStsNoErr);
  // After the marker is consumed, the word holds the ordinary feature mask.
  EXPECT_EQ(word, 0xFu);
  EXPECT_EQ(info[0], 0x70u);
  EXPECT_EQ(info[1], 0x71u);
  EXPECT_EQ(info[2], 0x72u);
  EXPECT_EQ(info[3], 0x73u);

  std::memcpy(&word, "pelkovad", 8);
  // Subleaf 1 of leaf 7 returns the second register set (0x80...), not the first.
  uint32_t sub1[4] = {7, 0, 1, 0};
  EXPECT_EQ(vyxGetCpuFeatures(&word, sub1), vyxStsNoErr);
  EXPECT_EQ(sub1[0], 0x80u);

  // Without the marker, the leaf in element 0 is ignored. The result is leaf 1 in EAX, EBX, ECX,
  // EDX order: 0x11 comes back in element 0 and SSE3 in element 2.
  word = 0;  // no marker: leaf 1
  uint32_t leaf1[4] = {7, 0, 0, 0};
  EXPECT_EQ(vyxGetCpuFeatures(&word, leaf1), vyxStsNoErr);
  EXPECT_EQ(leaf1[0], 0x11u);
  EXPECT_EQ(leaf1[2], kEcxSse3);

  EXPECT_EQ(vyxGetCpuFeatures(nullptr, info), vyxStsNullPtrErr);
}

// Leaf 4 entry: type (1 data, 2 instruction, 3 unified), level, ways, partitions, line, sets.
FakeCpu& Leaf4(FakeCpu& cpu, uint32_t sub, uint32_t type, uint32_t ways, uint32_t parts,
               uint32_t line, uint32_t sets) {
  // Packs a leaf-4 entry so that ways × partitions × line × sets is its size. For example, 12 × 1
  // × 64 × 8192 = 6291456 for the L3 below.
  return cpu.Set(4, sub, type, ((ways - 1) << 22) | ((parts - 1) << 12) | (line - 1), sets - 1,
                 0);
}

TEST(Cpu, CacheSizeFromLeaf4IsTheLargestDataOrUnifiedCache) {
  FakeCpu cpu;
  cpu.Vendor("GenuineOrvik", 11).Leaf1(kEcxSse3, kEdxBase);
  Leaf4(cpu, 0, 1, 8, 1, 64, 64);        // L1d 32 KiB
  Leaf4(cpu, 1, 2, 16, 1, 64, 16384);    // an instruction cache of 16 MiB never counts
  Leaf4(cpu, 2, 3, 8, 1, 64, 512);       // L2 256 KiB
  Leaf4(cpu, 3, 3, 12, 1, 64, 8192);     // L3 6 MiB
  cpu.Set(4, 4, 0, 0, 0, 0);             // end of the list
  Leaf4(cpu, 5, 3, 16, 1, 64, 65536);    // after the end: not read
  ScopedFakeCpu fake(cpu);
  int size = -1;
  // The largest data or unified entry before the type-0 terminator wins. The 64 MiB entry at
  // subleaf 5 lies after the terminator and must not count.
  EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsNoErr);
  EXPECT_EQ(size, 6291456);
  // Snapshot of leaf-4 queries, so the second call can be shown to reuse the stored size.
  const int queries = fake.Queries(4);
  size = -1;
  EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsNoErr);
  EXPECT_EQ(size, 6291456);
  EXPECT_EQ(fake.Queries(4), queries) << "the size is computed once";
  EXPECT_EQ(vyxGetMaxCacheSizeB(nullptr), vyxStsNullPtrErr);
}

TEST(Cpu, CacheSizeFromLeaf2Descriptors) {
  FakeCpu cpu;
  // With highest standard leaf 2, the size must come from the leaf-2 descriptor bytes.
  cpu.Vendor("GenuineOrvik", 2).Leaf1(kEcxSse3, kEdxBase);
  // AL = 1, then descriptors 0x2C (not listed), 0x7D (2 MiB) and 0x49 (4 MiB, listed first).
  cpu.Set(2, 0x7D2C0001, 0, 0x49, 0);
  {
    ScopedFakeCpu fake(cpu);
    // The walk follows table order, so 0x49 is matched before 0x7D.
    EXPECT_EQ(ownGetCacheSize(tableCache), 4194304);
    int size = -1;
    EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsNoErr);
    EXPECT_EQ(size, 4194304);
  }
  struct Leaf2 {
    uint32_t eax, ebx, ecx, edx;
    int size;
  };
  // Row 1: EDX has bit 31 set, so its bytes are dropped and ECX's 0xEC alone gives 24 MiB. Row 3:
  // an AL of 2 means one query is not enough, so no size is reported. Row 4: only EAX is valid,
  // leaving 0x7D (2 MiB).
  const Leaf2 cases[] = {
      {0x00000001, 0x00000000, 0x000000EC, 0x80000049, 25165824},  // EDX bit 31: ignored
      {0x00000001, 0x41000000, 0x0000003A, 0x00000000, 196608},
      {0x00000002, 0x00000049, 0x00000000, 0x00000000, -1},         // must be queried twice
      {0x7D000001, 0x80000049, 0x80000000, 0x80000000, 2097152},
      {0x00000001, 0x0000002C, 0x00000000, 0x00000000, -1},         // nothing listed
      {0x00000001, 0x00000000, 0x00000000, 0x00000000, -1},         // no descriptors
  };
  for (const Leaf2& c : cases) {
    cpu.Set(2, c.eax, c.ebx, c.ecx, c.edx);
    ScopedFakeCpu fake(cpu);
    EXPECT_EQ(ownGetCacheSize(tableCache), c.size) << std::hex << c.eax << " " << c.ebx;
    int size = -1;
    // A negative table result turns into vyxStsUnknownCacheSize, and the output is zeroed rather
    // than left at -1.
    EXPECT_EQ(vyxGetMaxCacheSizeB(&size), c.size < 0 ? vyxStsUnknownCacheSize : vyxStsNoErr);
    EXPECT_EQ(size, c.size < 0 ? 0 : c.size);
  }
}

TEST(Cpu, CacheSizeStatusesAreCachedWithSizeZero) {
  {
    FakeCpu other;  // another vendor: 36
    other.Vendor("AuthenticAMD", 16).Leaf1(kEcxSse3, kEdxBase);
    Leaf4(other, 0, 1, 8, 1, 64, 64);
    ScopedFakeCpu fake(other);
    for (int round = 0; round < 2; ++round) {
      int size = -1;
      EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsNotSupportedCpu);
      EXPECT_EQ(size, 0);
    }
    // An unsupported vendor is refused before leaf 4 is ever read, on both rounds.
    EXPECT_EQ(fake.Queries(4), 0);
  }
  {
    FakeCpu low;  // highest standard leaf below 2: 36
    low.Vendor("GenuineOrvik", 1).Leaf1(kEcxSse3, kEdxBase);
    ScopedFakeCpu fake(low);
    int size = -1;
    EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsNotSupportedCpu);
    EXPECT_EQ(size, 0);
  }
  {
    FakeCpu none;  // leaf 4 lists nothing: 37, kept for later calls
    none.Vendor("GenuineOrvik", 4).Leaf1(kEcxSse3, kEdxBase);
    Leaf4(none, 0, 2, 8, 1, 64, 64);
    ScopedFakeCpu fake(none);
    for (int round = 0; round < 2; ++round) {
      int size = -1;
      EXPECT_EQ(vyxGetMaxCacheSizeB(&size), vyxStsUnknownCacheSize);
      EXPECT_EQ(size, 0);
    }
    // Only one pass reads leaf 4. Subleaf 0 is an instruction cache and subleaf 1 ends the list,
    // and the second round returns the stored failure status.
    EXPECT_EQ(fake.Queries(4), 2) << "subleaf 0 and 1 once, then the cached status";
  }
}

TEST(Cpu, InlineProbeDecodesSizeCodesAndCachesNothing) {
  FakeCpu cpu;
  cpu.Vendor("GenuineOrvik", 2).Leaf1(kEcxSse3, kEdxBase);
  struct Case {
    uint32_t ebx;
    int size;
  };
  const Case cases[] = {{0xEC, 25165824}, {0xEB, 18874368}, {0x4D, 16777216}, {0x4C, 12582912},
                        {0x47, 8388608},  {0x4A, 6291456},  {0x46, 4194304},  {0x48, 3145728},
                        {0x45, 2097152},  {0x44, 1048576},  {0x43, 524288},   {0x3D, 0},
                        {0x21, 0},        {0x2C, 0}};
  for (const Case& c : cases) {
    cpu.Set(2, 1, c.ebx, 0, 0);
    ScopedFakeCpu fake(cpu);
    // Two calls with two leaf-2 queries show that the probe reads the registers every time.
    // Descriptors 0x3D, 0x21 and 0x2C fall outside its range and give 0.
    EXPECT_EQ(ProbeTableCacheSize(), c.size) << std::hex << c.ebx;
    EXPECT_EQ(ProbeTableCacheSize(), c.size);
    EXPECT_EQ(fake.Queries(2), 2);
  }
  // The probe and the full table agree down to 512 KiB.
  for (int i = 0; TableCacheSize[i][0] != 0; ++i) {
    EXPECT_EQ(TableCacheSize[i][0], tableCache[i].descriptor);
    // Each packed probe entry holds a multiplier in the high bits and a shift in the low 4 bits.
    // The size is m << (e + 18); for example, 0x35 is 3 << 23 = 24 MiB. The loop stops at the zero
    // descriptor.
    EXPECT_EQ((TableCacheSize[i][1] >> 4) << ((TableCacheSize[i][1] & 15) + 18),
              tableCache[i].sizeBytes);
  }
  // Under another vendor the probe gives 0, even for a descriptor it would otherwise decode.
  cpu.Vendor(kOtherVendor, 2).Set(2, 1, 0x49, 0, 0);
  ScopedFakeCpu fake(cpu);
  EXPECT_EQ(ProbeTableCacheSize(), 0);
}

// The kernels read the probe's answer kept by the core: worked out on the first read after a
// reset (the library's initializer makes that read while loading), then read without a query until
// the next reset, which every installed provider brings.
TEST(Cpu, KeptProbeAnswerIsWorkedOutOnceAfterEachReset) {
  const FakeCpu twoMiB = CacheProbeCpu("GenuineOrvik", 0x7D, 4);
  {
    ScopedFakeCpu fake(twoMiB);
    // Installing the fake triggers no queries; the answer is worked out on first read.
    EXPECT_EQ(fake.Queries(0) + fake.Queries(2) + fake.Queries(4), 0) << "worked out on demand";
    EXPECT_EQ(ownGetTableCacheSize(), 2097152);
    EXPECT_EQ(ownGetTableCacheCores(), 4);
    const int leaf0 = fake.Queries(0), leaf2 = fake.Queries(2), leaf4 = fake.Queries(4);
    // The first read queries leaf 2 once. The three later reads must add no query of any leaf.
    EXPECT_EQ(leaf2, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ownGetTableCacheSize(), 2097152);
      EXPECT_EQ(ownGetTableCacheCores(), 4);
    }
    EXPECT_EQ(fake.Queries(0), leaf0);
    EXPECT_EQ(fake.Queries(2), leaf2);
    EXPECT_EQ(fake.Queries(4), leaf4);
    // After the reset, the next read queries leaf 2 again, bringing the count to 2.
    ResetCpuCache();
    EXPECT_EQ(ownGetTableCacheSize(), 2097152);
    EXPECT_EQ(fake.Queries(2), 2) << "a reset makes the next read ask again";
  }
  {
    // Another processor, installed the same way, gives its own answer; with no size found the
    // cores are not asked for and count as one.
    const FakeCpu other = CacheProbeCpu(kOtherVendor, 0x7D, 4);
    ScopedFakeCpu fake(other);
    EXPECT_EQ(ownGetTableCacheSize(), 0);
    EXPECT_EQ(ownGetTableCacheCores(), 1);
    // With size 0, the core count defaults to 1 without touching leaf 4.
    EXPECT_EQ(fake.Queries(4), 0);
  }
  // Back on this processor: the kept answer is the probe's own.
  EXPECT_EQ(ownGetTableCacheSize(), ProbeTableCacheSize());
}

TEST(Cpu, TypeCodes) {
  struct Case {
    const char* vendor;
    uint32_t eax, ecx;
    uint32_t cores;  // leaf 4 EAX bits 26..31 + 1
    int type;
  };
  const Case cases[] = {
      {"GenuineOrvik", 0x06F0, kEcxSse3 | kEcxSsse3, 4, 34},
      {"GenuineOrvik", 0x06F0, kEcxSse3 | kEcxSsse3, 2, 33},
      {"GenuineOrvik", 0x10670, kEcxSse3 | kEcxSsse3 | kEcxSse41, 2, 35},
      {"GenuineOrvik", 0x106A0, kEcxSse41 | kEcxSse42 | kEcxAvx, 2, 70},
      {"GenuineOrvik", 0x106A0, kEcxSse41 | kEcxSse42, 2, 37},
      {"GenuineOrvik", 0x106A0, kEcxSse41, 2, 68},
      {"GenuineOrvik", 0x106C0, kEcxSsse3 | kEcxMovbe, 2, 36},
      {"GenuineOrvik", 0x0F00, kEcxSse3, 1, 66},
      {"AuthenticAMD", 0x106A0, kEcxSse41 | kEcxSse42, 2, 69},
      {"AuthenticAMD", 0x0600, kEcxSsse3, 2, 67},
      {"AuthenticAMD", 0x0600, 0, 2, 65},
  };
  for (const Case& c : cases) {
    FakeCpu cpu;
    cpu.Vendor(c.vendor, 4).Leaf1(c.ecx, kEdxBase, c.eax);
    // Encodes the core count as cores − 1 in leaf-4 EAX bits 26..31. The first two rows differ
    // only in this field and must map to different type codes.
    cpu.Set(4, 0, (c.cores - 1) << 26, 0, 0, 0);
    ScopedFakeCpu fake(cpu);
    EXPECT_EQ(vyxGetCpuType(), c.type) << c.vendor << std::hex << " eax " << c.eax;
  }
}

TEST(Cpu, CoresOnDie) {
  FakeCpu orvik;
  orvik.Vendor("GenuineOrvik", 11).Set(4, 0, 7u << 26, 0, 0, 0);
  // Leaf 0xB subleaf 0 reports 2 logical processors per core, and subleaf 1 reports 16 per
  // package, giving 16 / 2 = 8.
  orvik.Set(0xB, 0, 0, 2, 0, 0).Set(0xB, 1, 0, 16, 0, 0);
  {
    ScopedFakeCpu fake(orvik);
    EXPECT_EQ(vyxGetNumCoresOnDie(), 8);  // 16 logical processors, two per core
    EXPECT_EQ(vyx_get_cores_on_die(), 8);
  }
  // Zeroing subleaf 0 forces the fallback to leaf 4, where 7 + 1 = 8.
  orvik.Set(0xB, 0, 0, 0, 0, 0);
  {
    ScopedFakeCpu fake(orvik);
    EXPECT_EQ(vyxGetNumCoresOnDie(), 8);  // from leaf 4
  }
  FakeCpu amd;
  amd.Vendor("AuthenticAMD", 16).Set(0x80000000, 0x80000008, 0, 0, 0);
  // The AMD path needs highest extended leaf 0x80000008; its ECX of 11 means 11 + 1 = 12 cores.
  amd.Set(0x80000008, 0, 0, 11, 0);
  {
    ScopedFakeCpu fake(amd);
    EXPECT_EQ(vyxGetNumCoresOnDie(), 12);
  }
  FakeCpu other;
  other.Vendor(kOtherVendor, 16);
  ScopedFakeCpu fake(other);
  // An unrecognised vendor gets the default of one core.
  EXPECT_EQ(vyxGetNumCoresOnDie(), 1);
}

TEST(CpuClock, CounterAdvancesAndFrequencyIsMeasured) {
  const uint64_t c0 = vyxGetCpuClocks();
  const uint64_t c1 = vyxGetCpuClocks();
  EXPECT_GT(c1, c0);
  EXPECT_EQ(vyxGetCpuFreqMhz(nullptr), vyxStsNullPtrErr);

  // An independent estimate: counter ticks over 200 ms of the steady clock.
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t r0 = vyxGetCpuClocks();
  // Busy-waits on the steady clock, so the counter runs over a known interval.
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200)) {
  }
  const uint64_t r1 = vyxGetCpuClocks();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Ticks per second in millions. For example, 600000000 ticks in 0.2 s gives 3000 MHz.
  const double reference = double(r1 - r0) / seconds / 1e6;

  int mhz = 0;
  EXPECT_EQ(vyxGetCpuFreqMhz(&mhz), vyxStsNoErr);
  // The measured frequency must fall within 10% of the independent estimate.
  EXPECT_NEAR(mhz, reference, reference * 0.1);
}

}  // namespace
}  // namespace torvel::test
