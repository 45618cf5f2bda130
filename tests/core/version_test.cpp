// Version records per path and deliverable.
#include <string>

#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/service/library.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

#if TORVEL_THREADED
constexpr const char* kSuffix = "_t.a";
#else
constexpr const char* kSuffix = "_l.a";
#endif

std::string Archive(char family, int level) {
  return std::string("vyx") + family + PathName(level) + kSuffix;
}

void ExpectRecord(const LibVersionRecord* r, char family, int level, bool plus) {
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->versionMajor, 7);
  EXPECT_EQ(r->versionMinor, 0);
  EXPECT_EQ(r->buildNumber, 205);
  EXPECT_EQ(r->revisionNumber, family == 'i' ? 1054 : 1058);
  EXPECT_EQ(std::string(r->cpuCode, 4), std::string(PathName(level)) + std::string(2, '\0'));
  EXPECT_EQ(r->archiveName, Archive(family, level) + (plus ? "+" : ""));
  EXPECT_STREQ(r->versionText, "7.0 build 205.58");
  std::string date = level == 3 ? "Apr 19 2011" : "Apr 18 2011";
  if (!TORVEL_THREADED && family == 's') date = "Apr 17 2011";
  EXPECT_EQ(r->buildDate, date);
}

// The tests force paths and masks; the listener puts the detected state back.
class Version : public ::testing::Test {
 protected:
  void SetUp() override { ChangesLibraryState(kDispatchPath); }
};

TORVEL_DISPATCHED_TEST(Version, RecordOfEachDispatchedPath, {
  ExpectRecord(vyxiGetLibVersion(), 'i', kLevel, false);
  ExpectRecord(vyxsGetLibVersion(), 's', kLevel, false);
  // The stubs hand out the path's own records, not copies.
  EXPECT_EQ(vyxiGetLibVersion(), P::vyxiGetLibVersion());
  EXPECT_EQ(vyxsGetLibVersion(), P::vyxsGetLibVersion());
})

TEST_F(Version, SecondSse41RecordFollowsTheSse42Bit) {
  if (!PathRunsHere(3)) GTEST_SKIP() << "no SSE4.1 here";
  ASSERT_EQ(vyxStaticInitCpu(69), vyxStsNoErr);  // enabled mask 0xDF: SSE4.2 set
  ExpectRecord(vyxiGetLibVersion(), 'i', 3, true);
  ExpectRecord(vyxsGetLibVersion(), 's', 3, true);
  ASSERT_EQ(vyxStaticInitCpu(68), vyxStsNoErr);  // 0x5F: no SSE4.2
  ExpectRecord(vyxiGetLibVersion(), 'i', 3, false);
  ExpectRecord(vyxsGetLibVersion(), 's', 3, false);
  // The lower paths have one record whatever the mask says.
  vyxSetCpuFeaturesMask(0xFFF);
  ExpectRecord(m7::vyxsGetLibVersion(), 's', 1, false);
  ExpectRecord(u8::vyxiGetLibVersion(), 'i', 2, false);
}

TEST_F(Version, DetectedPathRecord) {
  const int level = GetDispatchIndex();
  const bool plus = level == 3 && (vyxGetEnabledCpuFeatures() & kCpuSse42);
  ExpectRecord(vyxsGetLibVersion(), 's', level, plus);
  ExpectRecord(vyxiGetLibVersion(), 'i', level, plus);
}

}  // namespace
}  // namespace torvel::test
