// Which library the test executable links: compiled once per test executable.
#include "support/library.h"

#if TORVEL_THREADED
#include <omp.h>

#include <algorithm>

#include "core/core.h"
#endif

namespace torvel::test {

bool ThreadedLibrary() { return TORVEL_THREADED != 0; }

void UseTheRuntimeThreadCount() {
#if TORVEL_THREADED
  (void)vyxSetNumThreads(std::min(omp_get_num_procs(), omp_get_max_threads()));
#endif
}

}  // namespace torvel::test
