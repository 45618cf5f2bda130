// Start-up: path choice from processor features and from type codes, thread count, stubs.
#include <cpuid.h>

#include <cstdlib>
#include <cstring>

#include "support/fake_cpu.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/service/library.h"
#include "support/path_decls.h"

#if TORVEL_THREADED
#include <omp.h>
#endif

namespace torvel::test {
namespace {

// Every test forces paths, masks and thread counts; the listener puts the detected state back.
class Dispatch : public ::testing::Test {
 protected:
  // Declares, as one bit mask, the two parts of library state this fixture's tests change: the
  // dispatch path and the thread count.
  void SetUp() override { ChangesLibraryState(kDispatchPath | kThreadCount); }
};

// One row of the decision table: the fake vendor string, the CPUID leaf 1 ECX bits and XCR0 value,
// then what vyxStaticInit must report (dispatch index, LP index, enabled mask, status).
struct InitCase {
  const char* name;
  const char* vendor;
  uint32_t ecx;
  uint64_t xcr0;
  int index, lp;
  uint64_t enabled;
  StatusCode status;
};

TEST_F(Dispatch, StaticInitDecisionTable) {
  const uint32_t all = kEcxSse3 | kEcxPclmul | kEcxSsse3 | kEcxSse41 | kEcxSse42 | kEcxMovbe |
                       kEcxAes | kEcxOsxsave | kEcxAvx;
  // The other-vendor SSSE3 and MOVBE row lacks SSE3, so its mask is 0x17, not the 0x1F of the
  // SSSE3 rows, while index 2 and LP index 1 still follow SSSE3 with MOVBE. With no ECX bits at
  // all, the index is 0 and the mask is 7.
  const InitCase cases[] = {
      // full mask 0xFFF: SSE4.1 keeps MMX..SSE4.2, AES, PCLMULQDQ; drops MOVBE and AVX
      {"sse4.2 avx", "GenuineOrvik", all, 6, 3, 0, 0xCDF, vyxStsNoErr},
      {"sse4.1 only", "GenuineOrvik", kEcxSse3 | kEcxSsse3 | kEcxSse41, 0, 3, 0, 0x5F, 0},
      {"ssse3 movbe", "GenuineOrvik", kEcxSse3 | kEcxSsse3 | kEcxMovbe | kEcxAes, 0, 2, 1, 0x1F, 0},
      {"ssse3", "GenuineOrvik", kEcxSse3 | kEcxSsse3, 0, 2, 0, 0x1F, 0},
      {"movbe without ssse3", "GenuineOrvik", kEcxSse3 | kEcxMovbe, 0, 1, 0, 0xF, 0},
      {"sse3", "GenuineOrvik", kEcxSse3 | kEcxPclmul, 0, 1, 0, 0xF, 0},
      {"sse2", "GenuineOrvik", 0, 0, 0, 0, 7, vyxStsNotSupportedCpu},
      // another vendor keeps the path its features give; only the status changes
      {"other vendor sse4.1", kOtherVendor, all, 6, 3, 0, 0xCDF, vyxStsNonOrvikCpu},
      {"other vendor ssse3 movbe, no sse3", kOtherVendor, kEcxSsse3 | kEcxMovbe, 0, 2, 1, 0x17,
       vyxStsNonOrvikCpu},
      {"other vendor sse2", kOtherVendor, 0, 0, 0, 0, 7, vyxStsNonOrvikCpu},
  };
  // The fake processor is installed for one row at a time, through a scoped object that lives for
  // that loop iteration.
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCpu cpu;
    cpu.Vendor(c.vendor, 13).Leaf1(c.ecx, kEdxBase);
    cpu.xcr0 = c.xcr0;
    ScopedFakeCpu fake(cpu);
    for (int round = 0; round < 2; ++round) {  // a second call repeats the whole choice
      EXPECT_EQ(vyxStaticInit(), c.status);
      EXPECT_EQ(GetDispatchIndex(), c.index);
      EXPECT_EQ(GetDispatchIndexLP(), c.lp);
      EXPECT_EQ(vyxGetEnabledCpuFeatures(), c.enabled);
    }
  }
}

TEST_F(Dispatch, StaticInitCpuTable) {
  struct Row {
    std::initializer_list<int> codes;
    int index, lp;
    uint64_t enabled;
  };
  // Each row groups the type codes that must land on the same state. For example, code 36 alone
  // gives LP index 1, and codes 38 and 71 give index 3 with the full 0xCDF mask.
  const Row rows[] = {{{0, 32, 66}, 1, 0, 0xF}, {{33, 34, 67}, 2, 0, 0x1F},
                      {{36}, 2, 1, 0x1F},       {{35, 68}, 3, 0, 0x5F},
                      {{37, 69}, 3, 0, 0xDF},   {{38, 71}, 3, 0, 0xCDF}};
  for (const Row& row : rows) {
    for (int code : row.codes) {
      SCOPED_TRACE(code);
      // An unknown code is tried before each valid one; it must report vyxStsCpuMismatch, and
      // vyxInitCpu must still choose the row's path afterwards.
      EXPECT_EQ(vyxStaticInitCpu(99), vyxStsCpuMismatch);
      EXPECT_EQ(vyxInitCpu(code), vyxStsNoErr);
      EXPECT_EQ(GetDispatchIndex(), row.index);
      EXPECT_EQ(GetDispatchIndexLP(), row.lp);
      EXPECT_EQ(vyxGetEnabledCpuFeatures(), row.enabled);
    }
  }
}

TEST_F(Dispatch, StaticInitCpuRejectsUnknownAndUnsupportedCodes) {
  // -1 appears in neither list because it runs the detection, as the next test shows.
  const int unsupported[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 64, 65, 96};
  const int mismatched[] = {70, -2, 12, 31, 39, 63, 72, 1000};
  ASSERT_EQ(vyxStaticInitCpu(36), vyxStsNoErr);  // a state the rejects must not touch
  for (int code : unsupported) {
    SCOPED_TRACE(code);
    EXPECT_EQ(vyxStaticInitCpu(code), vyxStsNotSupportedCpu);
    // These are the values code 36 set above, so a rejected code must leave index, LP index and
    // mask exactly as they were.
    EXPECT_EQ(GetDispatchIndex(), 2);
    EXPECT_EQ(GetDispatchIndexLP(), 1);
    EXPECT_EQ(vyxGetEnabledCpuFeatures(), 0x1Fu);
  }
  for (int code : mismatched) {
    SCOPED_TRACE(code);
    EXPECT_EQ(vyxStaticInitCpu(code), vyxStsCpuMismatch);
    EXPECT_EQ(GetDispatchIndex(), 2);
    EXPECT_EQ(GetDispatchIndexLP(), 1);
    EXPECT_EQ(vyxGetEnabledCpuFeatures(), 0x1Fu);
  }
}

TEST_F(Dispatch, StaticInitCpuMinusOneRunsTheDetection) {
  FakeCpu cpu;
  cpu.Vendor("GenuineOrvik", 13).Leaf1(kEcxSse3 | kEcxSsse3, kEdxBase);
  ScopedFakeCpu fake(cpu);
  // Code 68 forces index 3 first; -1 must then bring the index back to 2, the choice detection
  // makes for the fake SSE3 and SSSE3 processor.
  ASSERT_EQ(vyxStaticInitCpu(68), vyxStsNoErr);
  EXPECT_EQ(vyxStaticInitCpu(-1), vyxStsNoErr);
  EXPECT_EQ(GetDispatchIndex(), 2);
  EXPECT_EQ(vyxInit(), vyxStsNoErr);
}

TEST_F(Dispatch, RejectedCodesStillSetTheThreadCount) {
  int expected = 1;
#if TORVEL_THREADED
  // A rejected code still resets the thread count to the lesser of the processor count and the
  // OpenMP maximum. Without threading the count stays 1.
  expected = std::min(omp_get_num_procs(), omp_get_max_threads());
  ASSERT_EQ(vyxSetNumThreads(expected + 4), vyxStsNoErr);
#endif
  for (int code : {70, 5}) {
    EXPECT_NE(vyxStaticInitCpu(code), vyxStsNoErr);
    int n = -1;
    vyxGetNumThreads(&n);
    EXPECT_EQ(n, expected) << "code " << code;
#if TORVEL_THREADED
    // The count is raised again so the next code's reset can be seen.
    vyxSetNumThreads(expected + 4);
#endif
  }
}

TEST_F(Dispatch, ThreadCount) {
  int n = -7;
  EXPECT_EQ(vyxGetNumThreads(nullptr), vyxStsNullPtrErr);
#if TORVEL_THREADED
  const int procs = omp_get_num_procs();
  int expected = std::min(procs, omp_get_max_threads());
  // When OMP_NUM_THREADS is set, it replaces the OpenMP maximum, still capped by the processor
  // count.
  if (const char* env = std::getenv("OMP_NUM_THREADS")) expected = std::min(procs, std::atoi(env));
  // vyxStaticInit recomputes the count before it is read.
  vyxStaticInit();
  EXPECT_EQ(vyxGetNumThreads(&n), vyxStsNoErr);
  EXPECT_EQ(n, expected);
  EXPECT_EQ(ownGetNumThreads(), expected);
  // Zero and negative counts are refused with vyxStsSizeErr and leave the count unchanged.
  EXPECT_EQ(vyxSetNumThreads(0), vyxStsSizeErr);
  EXPECT_EQ(vyxSetNumThreads(-3), vyxStsSizeErr);
  EXPECT_EQ(ownGetNumThreads(), expected);
  EXPECT_EQ(vyxSetNumThreads(7), vyxStsNoErr);
  EXPECT_EQ(ownGetNumThreads(), 7);
#else
  // Without threading, the getter reports vyxStsNoOperation yet still writes 1, and setting the
  // count changes nothing.
  EXPECT_EQ(vyxGetNumThreads(&n), vyxStsNoOperation);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(vyxSetNumThreads(7), vyxStsNoOperation);
  EXPECT_EQ(vyxGetNumThreads(&n), vyxStsNoOperation);
  EXPECT_EQ(n, 1);
#endif
}

TEST_F(Dispatch, EnabledFeatureTest) {
  vyxSetCpuFeaturesMask(0xDF);
  // With mask 0xDF, 0x80 and 0x88 are wholly inside the mask. 0x20 is not, and 0xA0 fails because
  // of its 0x20 bit, so every bit asked for must be enabled.
  EXPECT_EQ(ownGetFeature(0x80), 1);
  EXPECT_EQ(ownGetFeature(0x88), 1);
  EXPECT_EQ(ownGetFeature(0x20), 0);
  EXPECT_EQ(ownGetFeature(0xA0), 0);
  // Setting the mask returns 1, and the enabled mask then reads back as exactly 5.
  EXPECT_EQ(ownSetFeatureMask(5), 1);
  EXPECT_EQ(vyxGetEnabledCpuFeatures(), 5u);
}

TORVEL_DISPATCHED_TEST(Dispatch, StubsFollowTheIndex, {
  EXPECT_STREQ(vyxsGetLibVersion()->cpuCode, PathName(kLevel));
  EXPECT_STREQ(vyxiGetLibVersion()->cpuCode, PathName(kLevel));
})

// The detected choice: on the real processor, or under an emulated model whose expected index
// and status the emulation tests pass in.
TEST(Emulated, DetectedPath) {
  // The expected index is the highest of levels 1 to 3 that can run here, or 0 when none can.
  int expectedIndex = 0;
  for (int level = 1; level <= 3; ++level)
    if (PathRunsHere(level)) expectedIndex = level;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // CPUID leaf 0 returns the vendor string in EBX, EDX, ECX order, which the copies below rebuild.
  __get_cpuid(0, &a, &b, &c, &d);
  char vendor[12];
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  StatusCode expectedStatus =
      std::memcmp(vendor, "GenuineOrvik", 12) == 0 ? vyxStsNoErr : vyxStsNonOrvikCpu;
  // The emulation runs pass in their own expectations, which replace the ones taken from the real
  // processor.
  if (const char* env = std::getenv("TORVEL_EXPECT_INDEX")) expectedIndex = std::atoi(env);
  if (const char* env = std::getenv("TORVEL_EXPECT_STATUS")) expectedStatus = std::atoi(env);

  // The index is checked before vyxStaticInit and again after it, so the choice made at load and a
  // repeated choice must agree.
  EXPECT_EQ(GetDispatchIndex(), expectedIndex) << "chosen at load";
  EXPECT_EQ(vyxStaticInit(), expectedStatus);
  EXPECT_EQ(GetDispatchIndex(), expectedIndex);
  EXPECT_STREQ(vyxsGetLibVersion()->cpuCode, PathName(expectedIndex));
}

// Each path this processor runs can be entered directly; a path above it shows as skipped.
TORVEL_PATH_TEST(Emulated, PathEnteredDirectly, {
  EXPECT_STREQ(P::vyxiGetLibVersion()->cpuCode, PathName(kLevel));
  EXPECT_STREQ(P::vyxsGetLibVersion()->cpuCode, PathName(kLevel));
})

}  // namespace
}  // namespace torvel::test
