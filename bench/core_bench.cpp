// Core: the cost of reading the clock counter and of one dispatched call.
#include <benchmark/benchmark.h>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/service/library.h"
#include "support/path_decls.h"

namespace {

void BM_GetCpuClocks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vyxGetCpuClocks());
}
BENCHMARK(BM_GetCpuClocks);

// A dispatched entry point that does almost nothing: the stub's own cost.
void BM_DispatchedCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vyxsGetLibVersion());
}
BENCHMARK(BM_DispatchedCall);

TORVEL_BENCH_PER_PATH(
    DirectVersionCall, {
      for (auto _ : state) benchmark::DoNotOptimize(P::vyxsGetLibVersion());
    }, )

}  // namespace
