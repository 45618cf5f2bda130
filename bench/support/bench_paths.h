// Benchmarks on each processor path: register one case per path this machine runs.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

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
benchmark::internal::Benchmark* RegisterPerPath(
    const std::string& name, int level, const std::function<void(benchmark::State&)>& fn);

// The peers of an operation: name/loop/m7, name/loop/u8 and name/loop/y8 (those that run here),
// each calling fn with the plain loops compiled for that path's level, and name/loop/native with
// the loops compiled for the build machine. apply gives each its arguments.
using LoopBenchFn = void (*)(benchmark::State&, const PlainLoops&);
int RegisterPlainLoops(const std::string& name, LoopBenchFn fn,
                       void (*apply)(benchmark::internal::Benchmark*));

}  // namespace torvel::bench

// TORVEL_BENCH_PER_PATH(Name, { ... P::function(...) ... }, ->Arg(...)->...): the body runs as
// a benchmark function with `state`, the namespace alias P and kLevel, once per path.
#define TORVEL_BENCH_CASE_(Name, ns, level, body, ...)                                       \
  [[maybe_unused]] static auto* torvel_bench_##Name##_##ns =                                 \
      ::torvel::bench::RegisterPerPath(#Name, level,                                         \
                                       [](benchmark::State& state) {                         \
                                         namespace P = ::torvel::ns;                         \
                                         [[maybe_unused]] constexpr int kLevel = level;      \
                                         body                                                \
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
