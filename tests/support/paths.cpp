// The path runner: which paths this processor runs, and forced dispatch.
#include "support/paths.h"

#include <cpuid.h>

#include "core/core.h"
#include "support/library_state.h"

namespace torvel::test {

bool PathRunsHere(int level) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  switch (level) {
    case 1:
      return c & bit_SSE3;
    case 2:
      return c & bit_SSSE3;
    case 3:
      return c & bit_SSE4_1;
    default:
      return false;
  }
}

const char* PathName(int level) {
  static const char* const kNames[] = {"m7", "m7", "u8", "y8"};
  return level >= 0 && level <= 3 ? kNames[level] : "?";
}

const char* PathSkipReason(int level) {
  switch (level) {
    case 1:
      return "this processor lacks SSE3, which the m7 path needs";
    case 2:
      return "this processor lacks SSSE3, which the u8 path needs";
    case 3:
      return "this processor lacks SSE4.1, which the y8 path needs";
    default:
      return "no such path";
  }
}

::testing::AssertionResult ForceDispatchPath(int level) {
  // Processor type codes that select each path without the SSE4.2 bit.
  static const int kTypeForLevel[] = {0, 66, 67, 68};
  if (level < 1 || level > 3) return ::testing::AssertionFailure() << "no path " << level;
  // The path alone: vyxStaticInitCpu also sets the thread count the library starts with, which
  // is the one every test starts from.
  ChangesLibraryState(kDispatchPath);
  const StatusCode status = vyxStaticInitCpu(kTypeForLevel[level]);
  if (status != vyxStsNoErr)
    return ::testing::AssertionFailure()
           << "vyxStaticInitCpu(" << kTypeForLevel[level] << ") gave " << status;
  if (GetDispatchIndex() != level)
    return ::testing::AssertionFailure()
           << "dispatch index " << GetDispatchIndex() << " after forcing " << PathName(level);
  return ::testing::AssertionSuccess();
}

}  // namespace torvel::test
