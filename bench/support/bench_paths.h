// Benchmarks on each processor path: register one case per path this machine runs.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "core/core.h"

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
