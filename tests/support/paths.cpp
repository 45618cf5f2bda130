// The path runner: which paths this processor runs, and forced dispatch.
#include "support/paths.h"

#include <cpuid.h>

namespace torvel::test {

bool PathRunsHere(int level) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  switch (level) {
    case 1: return c & bit_SSE3;
    case 2: return c & bit_SSSE3;
    case 3: return c & bit_SSE4_1;
    default: return false;
  }
}

const char* PathName(int level) {
  static const char* const kNames[] = {"m7", "m7", "u8", "y8"};
  return level >= 0 && level <= 3 ? kNames[level] : "?";
}

void ForEachDispatchedPath(const std::function<void(int level)>& body) {
  // Processor type codes that select each path without the SSE4.2 bit.
  static const int kTypeForLevel[] = {0, 66, 67, 68};
  for (int level = 1; level <= 3; ++level) {
    if (!PathRunsHere(level)) continue;
    SCOPED_TRACE(std::string("dispatched path ") + PathName(level));
    EXPECT_EQ(vyxStaticInitCpu(kTypeForLevel[level]), vyxStsNoErr);
    EXPECT_EQ(GetDispatchIndex(), level);
    body(level);
  }
  vyxStaticInit();
}

}  // namespace torvel::test
