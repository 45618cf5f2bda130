// The machine's state, read at the start and at the end of every benchmark process by three
// probes of fixed work: a dependent MAXPD chain, a dependent ADDSD chain and a copy of 64 MiB into
// another 64 MiB, beyond most last-level caches.
//
// On a shared host the core and the memory run in states that last seconds to hours while this
// machine's own load stays nil, and a state slows the library and its peers by different factors
// (in one slow state dependent MAXPD chains took 2.2 to 2.5 times as long, the peers' sums 1.3 to
// 1.6 times), so a ratio measured in one state does not hold in another. The per-round probe of
// side_by_side.h compares rounds within a process and cannot see a state that lasts the whole
// process; these probes give the process's state in absolute terms, which
// bench/tools/run_tables.sh holds to the values a quiet machine of the same model gives
// (bench/tools/quiet_state.tsv) and bench/tools/peer_table.py prints with the tables.
//
// Each probe is timed in thread CPU time on the thread that starts the process (the core it runs
// on is recorded: in a process pinned to one core, that core), as the least of several readings,
// which drops the interruptions of a reading and keeps a state that lasts: under 0.2 s for the
// three. The start values go into the run's context (state_start, so the JSON of every run holds
// them); the end values are measured at exit, after the benchmarks' output is written. With
// TORVEL_BENCH_STATE_FILE=<file> both go to that file as JSON, otherwise the end values to
// stderr. TORVEL_BENCH_STATE_PROBES=0 leaves them out; a run that only lists its cases
// (--benchmark_list_tests, --help) runs none.
#pragma once

#include <cstdint>

namespace torvel::bench {

// One chain of dependent MAXPD over n doubles (p 16-byte aligned, n even): two per four elements,
// as the library's minimum and maximum each take them in one accumulator. Returns the maximum.
// BM_MaxpdChain times it over the reductions' vectors, the state probe over 16 Ki doubles.
double MaxpdChain(const double* p, int64_t n);

// The three probes, nanoseconds of thread CPU time each (the least of their readings), and the
// core the thread ran on.
struct StateProbes {
  double maxpd_chain = 0;  // one MaxpdChain over 16 Ki doubles (128 KiB, cached)
  double add_chain = 0;    // 16 Ki dependent ADDSD
  double copy = 0;         // a copy of 64 MiB into another 64 MiB (SSE2 loads and stores)
  int cpu = -1;
};

StateProbes MeasureStateProbes();

}  // namespace torvel::bench
