// Status texts.
#include <climits>
#include <iterator>
#include <string>

#include "support/paths.h"

namespace torvel::test {
namespace {

TEST(Status, RepresentativeTextsFromEveryRange) {
  struct Row {
    int code;
    const char* text;
  };
  const Row rows[] = {
      {-9999, "vyxStsNotSupportedModeErr: The requested mode is currently not supported"},
      {-9998, "vyxStsCpuNotSupportedErr: The target cpu is not supported"},
      {-9702, "No shared libraries were found in the Waterfall procedure"},
      {-9701, "No DLLs were found in the Waterfall procedure"},
      {-9700, "Error at loading of %s library"},
      {-224, "vyxStsDitherTypeErr: Unsupported dithering type"},
      {-222,
       "vyxStsWrongAffinitySettingErr: An affinity setting not correspond to an affinity "
       "setting that was set by f.vyxSetAffinity()"},
      {-216, "vyxStsUnknownStatusCodeErr: Unknown Status Code"},
      {-18, "vyxStsThresholdErr: Invalid threshold bounds"},
      {-14, "vyxStsStepErr: Step value is not valid"},
      {-9, "vyxStsMemAllocErr: Not enough memory allocated for the operation"},
      {-8, "vyxStsNullPtrErr: Null pointer error"},
      {-6, "vyxStsSizeErr: Wrong value of data size"},
      {0, "vyxStsNoErr: No error, it's OK"},
      {20, "vyxStsNonOrvikCpu: The target cpu is not Genuine Orvik"},
      {42,
       "vyxStsI18nGetMessageFail: Failed to fetch a localized message, English message "
       "returned. For extended information use errno in Linux and GetLastError in Windows*"},
      {47, "vyxStsRepetitiveSrcData: DC: The source data is too repetitive"},
  };
  for (const Row& r : rows) EXPECT_STREQ(vyxGetStatusString(r.code), r.text) << r.code;
}

// Every row of the status list as the public header sees it: the enumerator's spelling (null for
// the codes without one), its value, the code the list gives it and its text.
struct StatusRow {
  const char* name;
  int value;
  int code;
  const char* text;
};
// Each TORVEL_STATUS entry in the .def expands to a row whose name is the stringized enumerator
// and whose value is the enumerator itself; unnamed entries get a null name and the code twice.
// Both macros are undefined right away, so nothing included later reuses them.
constexpr StatusRow kStatusRows[] = {
#define TORVEL_STATUS(name, code, text) {#name, name, code, text},
#define TORVEL_STATUS_UNNAMED(code, text) {nullptr, code, code, text},
#include "torvel_status.def"
#undef TORVEL_STATUS
#undef TORVEL_STATUS_UNNAMED
};

TEST(Status, EveryNamedCodeTextStartsWithItsName) {
  // Pins the list's length, so adding or removing an entry must update 269.
  EXPECT_EQ(std::size(kStatusRows), 269u);
  // Starting below every int lets the first row pass the ascending check.
  int previous = INT_MIN;
  for (const StatusRow& row : kStatusRows) {
    SCOPED_TRACE(row.code);
    // Ascending and so unique: no code hides another's text.
    EXPECT_GT(row.code, previous);
    previous = row.code;
    EXPECT_STREQ(vyxGetStatusString(row.code), row.text);
    if (row.name) {
      // The enumerator must equal the code the list gives it.
      EXPECT_EQ(row.value, row.code) << row.name;
      // rfind from position 0 returns 0 only when the text begins with "name: ", and npos
      // otherwise.
      EXPECT_EQ(std::string(vyxGetStatusString(row.code)).rfind(std::string(row.name) + ": ", 0),
                0u);
    }
  }
}

TEST(Status, UnknownCodesGiveTheUnknownText) {
  // EXPECT_EQ on const char* compares addresses, so each unknown code must return the very same
  // string as -216, not just equal text.
  const char* unknown = vyxGetStatusString(-216);
  // The codes include gaps inside the list's range and values beyond both of its ends.
  for (int code : {-165, -89, -86, -85, -84, -68, 48, 1000, -225, -10000, -9703, -9997})
    EXPECT_EQ(vyxGetStatusString(code), unknown) << code;
}

}  // namespace
}  // namespace torvel::test
