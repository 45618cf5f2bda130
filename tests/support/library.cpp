// Which library the test executable links: compiled once per test executable.
#include "support/library.h"

#if TORVEL_THREADED
#include <climits>

#include "core/core.h"
#include "core/test_hooks.h"
#endif

namespace torvel::test {

bool ThreadedLibrary() { return TORVEL_THREADED != 0; }

void AskForTheTeamCeilingOf(int processors) {
#if TORVEL_THREADED
  test_hooks::SetProcessorCount(processors);
  (void)vyxSetNumThreads(INT_MAX);
#else
  (void)processors;
#endif
}

}  // namespace torvel::test
