// The library beside its peers in one benchmark case: the same work, the same thread count, the
// same clock, outputs checked first, and ratios formed within the run from interleaved rounds.
//
// A case registered with TORVEL_SIDE_BY_SIDE_CASE runs one Google Benchmark iteration in which
// the library call and each peer run in rounds: every round times each of them once (a batch of
// calls long enough to read the clock, the same batch in every round), starting with a different
// one each round. Per round, the library's time over a peer's is one ratio; the case reports the
// median and quartiles of those ratios (counters <peer>_ratio, <peer>_q1, <peer>_q3), the median
// time per call of each (ns, <peer>_ns), and the same for the fastest peer of each round
// (best_ratio, best_q1, best_q3): the ratio to the strongest peer. One-thread cases time thread CPU
// time (on a shared machine a ratio then compares work, not waiting), threaded cases wall time, and
// report how many cores each kept busy (the process's CPU time over the wall time: cores for the
// library, <peer>_cores): about one where a side keeps the work on one thread.
//
// Rounds: TORVEL_BENCH_ROUNDS in the environment (default 11), fewer (at least 5) where the
// rounds would take more than TORVEL_BENCH_BUDGET_S seconds (default 10); TORVEL_BENCH_BATCH_MS the
// least time of one batch (default 2 ms). A round starts when a probe reads the core quiet and is
// made again when the probe after it does not (CoreQuiet below), for up to
// TORVEL_BENCH_QUIET_WAIT_S seconds of waiting over a case's rounds (default 5), in one-thread
// cases of a process pinned to one core; the case reports how many of its rounds ran quiet
// (quiet_rounds) and how long they waited (quiet_wait_ms). Besides, in a pinned process every
// per-path case waits up to as long again for a quiet core before each of its runs
// (bench_paths.cpp). The probe compares rounds within a process; a state that lasts the whole
// process shows in the state probes at its start and end instead (state_probes.h).
// TORVEL_FFTW_WISDOM=<file stem> keeps FFTW's plans from run to run (per FFTW build), so that a
// second run does not make them again; plans made at a loaded moment then carry over, so
// bench/tools/run_tables.sh keeps plans at most within one table run (its PLANS: within the run by
// default, afresh in every process with PLANS=process), and only those of processes whose load
// check and state probes passed.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace torvel::bench {

// Which runs a peer takes part in. A run is either at the machine's width (Debian's FFTW, OpenCV's
// own dispatch) or, with TORVEL_BENCH_SAME_WIDTH=1 in the environment, at the library's width
// (run that one with the SSE2-only FFTW build and OPENCV_CPU_DISABLE set, as
// bench/tools/run_tables.sh does). A peer whose width is fixed by how it was compiled (the plain
// loops) takes part in one of the two only.
enum class PeerWidth { kAny, kMachine, kSame };

// Whether this run is the same-width one.
bool SameWidthRun();

// One contender: a name for its counters ("fftw", "cv", ...) and one call of its work.
struct Peer {
  std::string name;
  std::function<void()> run;
  PeerWidth width = PeerWidth::kAny;
};

// Times `library` beside those of `peers` that take part in this run on `threads` threads (1:
// thread CPU time; more: wall time) and reports the counters above. The caller has set the thread
// counts of both sides and checked the outputs. The case must be registered with
// ->Iterations(1)->UseManualTime() (the macro below).
void RunSideBySide(benchmark::State& state, int threads, const std::function<void()>& library,
                   const std::vector<Peer>& peers);

// The core's state (side_by_side.cpp): whether a probe of the calling thread's core reads quiet
// (within TORVEL_BENCH_QUIET_TOLERANCE, default 0.2, of the fastest probe of the process; always
// in a process not pinned to one core), and a wait of up to maxNs for it to (whether it did).
// QuietWaitNs: TORVEL_BENCH_QUIET_WAIT_S (default 5) in nanoseconds, the most a case waits.
bool CoreQuiet();
bool WaitForQuietCore(double maxNs);
double QuietWaitNs();
// Nanoseconds of this thread's CPU time, and of the monotonic wall clock.
double ThreadNanoseconds();
double WallNanoseconds();

// Which of a peer's forms is the fastest (FFTW's plan on the threads or on one, a block length, an
// accumulator count), chosen by timing: in interleaved rounds each candidate runs a batch of calls
// lasting at least TORVEL_BENCH_CHOOSE_MS (default 20 ms), and the least median time per call wins.
// The clock is that of RunSideBySide for `threads`. A single call decides nothing: on a shared
// machine one call of a threaded candidate may land in a quiet moment the others did not get.
size_t FastestOf(const std::vector<std::function<void()>>& candidates, int threads);

// Whether two results agree: every |a - b| within tol * (1 + the largest |b|). Outputs of
// different operation orders differ by rounding; a wrong region or a wrong kernel differs by far
// more.
template <typename T, typename U>
bool Agree(const T* a, const U* b, size_t n, double tol) {
  double scale = 0.0;
  for (size_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(double(b[i])));
  for (size_t i = 0; i < n; ++i)
    if (!(std::fabs(double(a[i]) - double(b[i])) <= tol * (1.0 + scale))) return false;
  return true;
}

// Whether every a[i] lies within `ulps` units in the last place of b[i] (the spacing of doubles
// at |b[i]|): how results of functions that round differently, such as two implementations of exp,
// are held to the same values. Equal values (infinities, zeros) agree; a NaN agrees with nothing.
inline bool WithinUlps(const double* a, const double* b, size_t n, double ulps) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const double at = std::fabs(b[i]);
    const double ulp = std::nextafter(at, INFINITY) - at;
    if (!(std::fabs(a[i] - b[i]) <= ulps * ulp)) return false;
  }
  return true;
}

// Runs f(first, end) over `rows` rows cut into `threads` horizontal bands, one band per thread of
// an OpenMP team of `threads` (the team the threaded library's own regions use), or in the
// calling thread for one. A peer without threads of its own runs on the library's team this way.
void InBands(int threads, int rows, const std::function<void(int, int)>& f);

// Rows [first, end) of band b of `rows` rows cut into `threads` bands, as InBands cuts them.
inline std::pair<int, int> Band(int rows, int threads, int b) {
  return {int(int64_t(rows) * b / threads), int(int64_t(rows) * (b + 1) / threads)};
}

// Sets the threaded library's thread count (no-op in the single-threaded one) for a case, and the
// count loading chose back afterwards.
void SetLibraryThreads(int threads);
void RestoreLibraryThreads();

}  // namespace torvel::bench

// The registration every side-by-side case takes: one iteration, its own clock.
#define TORVEL_SIDE_BY_SIDE ->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond)
