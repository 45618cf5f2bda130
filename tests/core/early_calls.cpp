// Calls made before the library's initializer has run (as from another library's constructor)
// reach the SSE3 path and work. Linked statically, so this program's high-priority constructor
// runs before the library's own.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "torvel.h"

namespace {

int g_indexBefore = -1;
uint64_t g_maskBefore = 0;
char g_codeBefore[4] = {};
bool g_allocBefore = false;

__attribute__((constructor(101))) void CallBeforeTheLibrary() {
  g_indexBefore = torvel::GetDispatchIndex();
  g_maskBefore = torvel::vyxGetEnabledCpuFeatures();
  std::memcpy(g_codeBefore, vyxsGetLibVersion()->cpuCode, 4);
  double* p = vyxsMalloc_64f(8);
  g_allocBefore = p && reinterpret_cast<uintptr_t>(p) % 32 == 0;
  vyxsFree(p);
}

}  // namespace

int main() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what);
      ++failures;
    }
  };
  check(g_indexBefore == 0, "dispatch index 0 before the initializer");
  check(g_maskBefore == 7, "enabled mask 7 before the initializer");
  check(std::strcmp(g_codeBefore, "m7") == 0, "a call before the initializer reaches m7");
  check(g_allocBefore, "allocation works before the initializer");
  check(torvel::GetDispatchIndex() >= 1, "the initializer has chosen a path by main");
  int n = 0;
  vyxGetNumThreads(&n);
  check(n >= 1, "thread count set");
  std::printf("before: index %d code %s; after: index %d\n", g_indexBefore, g_codeBefore,
              torvel::GetDispatchIndex());
  return failures == 0 ? 0 : 1;
}
