// Which library the test executable links: compiled once per test executable.
#include "support/library.h"

#if TORVEL_THREADED
#include <omp.h>

#include <algorithm>
#include <climits>

#include "core/core.h"
#include "core/test_hooks.h"
#endif

namespace torvel::test {

bool ThreadedLibrary() { return TORVEL_THREADED != 0; }

void UseTheRuntimeThreadCount() {
#if TORVEL_THREADED
  (void)vyxSetNumThreads(std::min(omp_get_num_procs(), omp_get_max_threads()));
#endif
}

void AskForTheTeamCeilingOf(int processors) {
#if TORVEL_THREADED
  test_hooks::SetProcessorCount(processors);
  (void)vyxSetNumThreads(INT_MAX);
#else
  (void)processors;
#endif
}

}  // namespace torvel::test
