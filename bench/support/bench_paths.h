// Benchmarks on each processor path: register one case per path this machine runs.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "loops/plain_loops.h"
// The exported entry points, which benchmarks call through their stubs beside the path variants.
#include "torvel.h"

// The path namespaces; a benchmark declares the families it calls with support/path_decls.h.
namespace torvel::m7 {}
namespace torvel::u8 {}
namespace torvel::y8 {}

namespace torvel::bench {

// 1 SSE3 (m7), 2 SSSE3 (u8), 3 SSE4.1 (y8).
bool PathRunsHere(int level);
const char* PathName(int level);

// Registers name/m7, name/u8 and name/y8 (those that run here), each calling fn with its level.
benchmark::internal::Benchmark* RegisterPerPath(const std::string& name, int level,
                                                const std::function<void(benchmark::State&)>& fn);

// The peers of an operation: name/loop/m7, name/loop/u8 and name/loop/y8 (those that run here),
// each calling fn with the plain loops compiled for that path's level, and name/loop/native with
// the loops compiled for the build machine. apply gives each its arguments.
//
// Besides, name/y8/sides with the same arguments: the library's SSE4.1 case (name/y8) side by side
// with the loop compiled for SSE4.1 (peer "loop", the same-width run) or with the build machine's
// loop (peer "loop_native", the machine-width run), in interleaved rounds as support/side_by_side.h
// times them, each contender on data its body sets up afresh in the same memory (BenchAlloc),
// their outputs compared after one call first. The ratio is then formed from rounds a few
// milliseconds apart, so a change of the shared machine's memory or core state between two runs of
// Google Benchmark's own loop does not enter it.
using LoopBenchFn = void (*)(benchmark::State&, const PlainLoops&);
int RegisterPlainLoops(const std::string& name, LoopBenchFn fn,
                       void (*apply)(benchmark::internal::Benchmark*));

// Memory for a benchmark body's data (64-byte or `alignment`-aligned, but where placed as below;
// BenchFree frees it). Within a name/y8/sides case every contender's body gets the same blocks in
// the order it asks for them, so the contenders run on the same pages: which physical pages a
// buffer lands on, and so how its lines share the caches' sets, differs from buffer to buffer and
// process to process, and would otherwise enter the ratio. The case frees them when it ends.
// There a block asked with an alignment below 4 KiB is placed (PlacedAlloc: the first one asked is
// buffer 0, the next buffer 1, ...); one asked on a 4 KiB boundary is the caller's to place (the
// images place theirs).
void* BenchAlloc(size_t bytes, size_t alignment = 64);
void BenchFree(void* p);

// Where a case's buffers lie, the same for the library and every peer, so that a ratio does not
// depend on where the heap happened to put them: where a buffer starts within a cache line decides
// whether a wide load spans two lines (a vector 16 bytes past a line made the AVX-512 loops up to
// about 1.9 times as slow, docs/BENCHMARKING.md), and how far a destination lies from its source
// modulo 4 KiB which of their lines share the first-level cache's sets (no row moved with it beyond
// what the machine's state moves between runs). Buffer k of a case starts FIRST + k x STEP bytes
// past a 4 KiB boundary, modulo 4 KiB: TORVEL_BENCH_PLACEMENT=STEP or STEP+FIRST in bytes (STEP a
// multiple of 64, FIRST of 16, both below 4096; default 1024+0). With the default every buffer
// starts on a cache line, a source on a page boundary, and the next buffer 1 KiB further into its
// page, as the image benchmarks place a destination beside its source. The run's context records
// it ("placement").
struct Placement {
  int step = 1024;
  int first = 0;
};
const Placement& BenchPlacement();
// `bytes` of memory whose start lies where buffer `index` of a case lies; PlacedFree frees it.
void* PlacedAlloc(size_t bytes, int index);
void PlacedFree(void* p);

// What a call wrote, as doubles: how the contenders of a name/y8/sides case are checked.
using CallOutput = std::function<std::vector<double>()>;

// Hands `call` to the name/y8/sides case running on this thread, if any (TimeCall). The data the
// call works on must come from BenchAlloc: the next contender's body sets up its own in the same
// memory, after this call's output has been taken.
bool HandToSides(benchmark::State& state, const std::function<void()>& call,
                 const CallOutput& output);

// The timed part of the body of an operation with plain loops (the library's per-path case and
// its loop cases): Google Benchmark's loop over `call`, or, within a name/y8/sides case, the call
// handed to it. There the case runs the next contender's body from inside this one, and the
// rounds from inside the last, so every contender's data stays alive in its body's frame.
template <typename Call>
void TimeCall(benchmark::State& state, Call&& call, const CallOutput& output) {
  if (HandToSides(state, call, output)) return;
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
}

}  // namespace torvel::bench

// TORVEL_BENCH_PER_PATH(Name, { ... P::function(...) ... }, ->Arg(...)->...): the body runs as
// a benchmark function with `state`, the namespace alias P and kLevel, once per path.
#define TORVEL_BENCH_CASE_(Name, ns, level, body, ...)                             \
  [[maybe_unused]] static auto* torvel_bench_##Name##_##ns =                       \
      ::torvel::bench::RegisterPerPath(#Name, level, [](benchmark::State& state) { \
        namespace P = ::torvel::ns;                                                \
        [[maybe_unused]] constexpr int kLevel = level;                             \
        body                                                                       \
      }) __VA_ARGS__;
#define TORVEL_BENCH_PER_PATH(Name, body, ...)       \
  TORVEL_BENCH_CASE_(Name, m7, 1, body, __VA_ARGS__) \
  TORVEL_BENCH_CASE_(Name, u8, 2, body, __VA_ARGS__) \
  TORVEL_BENCH_CASE_(Name, y8, 3, body, __VA_ARGS__)

// TORVEL_BENCH_LOOPS(Name, Apply, { ... L.add(...) ... }): the body runs with `state` and the
// plain loops L of each level, registered beside the library's Name with Apply's arguments.
#define TORVEL_BENCH_LOOPS(Name, apply, ...)                                                   \
  [[maybe_unused]] static const int torvel_bench_loops_##Name =                                \
      ::torvel::bench::RegisterPlainLoops(                                                     \
          #Name,                                                                               \
          [](benchmark::State& state, [[maybe_unused]] const ::torvel::bench::PlainLoops& L) { \
            __VA_ARGS__                                                                        \
          },                                                                                   \
          apply);
