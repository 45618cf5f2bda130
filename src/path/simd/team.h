// Parallel regions of the threaded library: RunTeam, the one way path code forks, runs every
// thread under the caller's floating-point state and gives the caller the flags the team raised;
// ShareOut cuts a run of items into contiguous shares; ReadThreadCount gives the count a region is
// sized for; StepStatus and LeastStatus report a run of steps alike on one thread and on a team.
//
// The rule every region keeps: each thread computes its part exactly as the calling thread would
// (the same operations in the same order, under the caller's MXCSR) and writes only its own part,
// so the result has the same bits on every team size, the serial library's where both compute
// alike. The team's workers are threads of the OpenMP runtime that keep whatever MXCSR they were
// created with (another library's region under a directed rounding mode, or an earlier call
// under another state): RunTeam loads the caller's control bits into each worker for its share
// and gives the worker its own back afterwards. The audit test audit.rounding_math
// (tests/audit/check_rounding_math.cmake) fails on a path file other than this one that opens a
// parallel region or calls the core's region functions.
//
// The MXCSR accesses are calls of the core's out-of-line functions, as in path/simd/mxcsr.h, but
// they put in place the state every kernel already assumes (the caller's) rather than a state of
// their own, so the files that fork need no -frounding-math: the floating-point work of a share
// reaches its data through memory, which the compiler cannot move across those calls.
#pragma once

#include <cstdint>
#include <type_traits>

#include "path/path.h"

#if TORVEL_THREADED
#include <omp.h>
#endif

namespace torvel::TORVEL_PATH {

// Contiguous shares of `total` items among n threads: thread t takes items First(t) onward,
// Count(t) of them: `each` (total / n rounded down to a multiple of the unit) for all but the last
// thread, which also takes the rest; none for t >= n.
struct TeamShares {
  int n;
  int64_t total, each;
  int64_t First(int t) const { return t * each; }
  int64_t Count(int t) const { return t < n - 1 ? each : t == n - 1 ? total - each * (n - 1) : 0; }
};

inline TeamShares ShareOut(int64_t total, int n, int64_t unit) {
  return {n, total, total / n / unit * unit};
}

// The library's thread count, the one way path code reads it: 1 in the single-threaded library.
// A call reads it once: the same value sizes per-thread scratch and requests the team, or a count
// raised in between would send threads past the scratch. The count vyxSetNumThreads stored is
// bounded by the runtime's thread limit and the machine's team ceiling (ownGetTeamLimit,
// TeamCeiling of core/core.h): a team the runtime cannot start would end the process, and every
// team gives the same bits, so a smaller one loses nothing but time.
inline int ReadThreadCount() {
#if TORVEL_THREADED
  const int count = ownGetNumThreads(), limit = ownGetTeamLimit();
  return count < limit ? count : limit;
#else
  return 1;
#endif
}

// The status of a run of steps that can each fail (transforms, blocks, tiles), one rule for both
// ways of running them. The calling thread alone stops at the first error and reports it, else
// the last step's status. A team stops nothing: each thread keeps in its own slot the smallest of
// vyxStsNoErr and its steps' statuses, and the region reports the smallest slot (LeastStatus),
// so an error is reported on every team size and a team drops warnings.
struct StepStatus {
  int32_t* slot = nullptr;        // the thread's slot in a team; null for the calling thread alone
  StatusCode last = vyxStsNoErr;  // alone: the status recorded last
  // Records a step's status as the core passes it on (a test hook may fail the step) and returns
  // it, so that a caller on a team too can leave a failed step's output unwritten.
  StatusCode Record(StatusCode st) {
    st = ownRecordStep(st);
    if (slot != nullptr) {
      if (st < *slot) *slot = st;
    } else {
      last = st;
    }
    return st;
  }
  // Records a step's status; true when the run stops there.
  bool Stop(StatusCode st) { return Record(st) < vyxStsNoErr && slot == nullptr; }
};

// What a team reports: the smallest of vyxStsNoErr and slots[0] .. slots[n - 1].
inline StatusCode LeastStatus(const int32_t* slots, int n) {
  StatusCode least = vyxStsNoErr;
  for (int s = 0; s < n; ++s)
    if (slots[s] < least) least = slots[s];
  return least;
}

#if TORVEL_THREADED
// The setup of a region that needs none.
struct NoSetup {
  void operator()(int) const {}
};

// One fork-join region of at most `threads` threads (the runtime may grant fewer, or one inside
// another region): setup(team) runs on the calling thread, thread 0 of the team, while the others
// wait at a barrier (no barrier without a setup), then body(t, team) on every thread t. Thread 0
// keeps its own MXCSR, the caller's; every other thread runs under the caller's control bits with
// its flags cleared, and the flags it raised reach the caller's MXCSR after the join.
template <class Setup, class Body>
void RunTeam(int threads, const Setup& setup, const Body& body) {
  const uint32_t caller = ownRegionCallerMxcsr();
  uint32_t raised = 0;
#pragma omp parallel num_threads(threads) reduction(| : raised)
  {
    const int t = omp_get_thread_num();
    const int team = omp_get_num_threads();
    const uint32_t own = t == 0 ? 0 : ownRegionWorkerBegin(caller);
    if constexpr (!std::is_same_v<Setup, NoSetup>) {
#pragma omp master
      setup(team);
#pragma omp barrier
    }
    body(t, team);
    if (t != 0) raised = ownRegionWorkerEnd(own);
  }
  ownRegionMergeFlags(raised);
}

template <class Body>
void RunTeam(int threads, const Body& body) {
  RunTeam(threads, NoSetup{}, body);
}
#endif

}  // namespace torvel::TORVEL_PATH
