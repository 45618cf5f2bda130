// Version records of the image and signal families for this processor path and deliverable.
#include "path/path.h"
#include "path/service/library.h"

namespace torvel::TORVEL_PATH {
namespace {

// Two-step stringizing: the outer macro expands TORVEL_PATH first, so the string holds its value
// (such as m7) rather than the macro's own name.
#define TORVEL_STR2(x) #x
#define TORVEL_STR(x) TORVEL_STR2(x)
#define TORVEL_PATH_CODE TORVEL_STR(TORVEL_PATH)

#if TORVEL_THREADED
// Adjacent literals join into one archive name: for path m7 and family "i" this gives
// "vyxim7_t.a".
#define TORVEL_ARCHIVE(family) "vyx" family TORVEL_PATH_CODE "_t.a"
#else
#define TORVEL_ARCHIVE(family) "vyx" family TORVEL_PATH_CODE "_l.a"
#endif

constexpr const char* kVersionText = "7.0 build 205.58";
constexpr const char* kImageDate = kPathLevel >= 3 ? "Apr 19 2011" : "Apr 18 2011";
// The signal date depends on both the threaded build and the path level; the image date depends
// only on the level.
constexpr const char* kSignalDate =
    TORVEL_THREADED ? (kPathLevel >= 3 ? "Apr 19 2011" : "Apr 18 2011") : "Apr 17 2011";

constexpr LibVersionRecord kImage = {7, 0, 205, 1054, TORVEL_PATH_CODE,
                                     TORVEL_ARCHIVE("i"), kVersionText, kImageDate};
constexpr LibVersionRecord kSignal = {7, 0, 205, 1058, TORVEL_PATH_CODE,
                                      TORVEL_ARCHIVE("s"), kVersionText, kSignalDate};
// The SSE4.1 path reports a second record, archive name with "+", on processors with SSE4.2.
constexpr LibVersionRecord kImagePlus = {7, 0, 205, 1054, TORVEL_PATH_CODE,
                                         TORVEL_ARCHIVE("i") "+", kVersionText, kImageDate};
constexpr LibVersionRecord kSignalPlus = {7, 0, 205, 1058, TORVEL_PATH_CODE,
                                          TORVEL_ARCHIVE("s") "+", kVersionText, kSignalDate};

const LibVersionRecord* Pick(const LibVersionRecord& only, const LibVersionRecord& plus) {
  // Below level 3 the feature check is compiled out, so the plain record is returned without
  // querying the processor; the (void) cast keeps the unused parameter quiet there.
  if constexpr (kPathLevel >= 3) {
    if (ownGetFeature(kCpuSse42)) return &plus;
  }
  (void)plus;
  return &only;
}

}  // namespace

// Both return addresses of namespace-scope constants, so the records outlive every call and
// callers must not free them.
const LibVersionRecord* vyxiGetLibVersion() { return Pick(kImage, kImagePlus); }
const LibVersionRecord* vyxsGetLibVersion() { return Pick(kSignal, kSignalPlus); }

}  // namespace torvel::TORVEL_PATH
