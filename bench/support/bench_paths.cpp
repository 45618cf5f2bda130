// Per-path benchmark registration.
#include "support/bench_paths.h"

#include <cpuid.h>

#include "support/side_by_side.h"

// The benchmarks time the code as it ships, linked from the archive of the shared library's own
// objects: a build that passes them the tests' define has linked the tests' archive instead.
#if defined(TORVEL_TEST_HOOKS)
#error "the benchmarks link <library>_shipped; TORVEL_TEST_HOOKS comes with the tests' archive"
#endif

namespace torvel::bench {

bool PathRunsHere(int level) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if (level == 1) return c & bit_SSE3;
  if (level == 2) return c & bit_SSSE3;
  if (level == 3) return c & bit_SSE4_1;
  return false;
}

const char* PathName(int level) { return level == 3 ? "y8" : level == 2 ? "u8" : "m7"; }

benchmark::internal::Benchmark* RegisterPerPath(const std::string& name, int level,
                                                const std::function<void(benchmark::State&)>& fn) {
  auto* b = benchmark::RegisterBenchmark((name + "/" + PathName(level)).c_str(),
                                         [fn, level](benchmark::State& state) {
                                           if (!PathRunsHere(level)) {
                                             state.SkipWithError("path not supported here");
                                             return;
                                           }
                                           // Cases timed by Google Benchmark's own loop start on
                                           // a quiet core (side_by_side.h); side-by-side cases
                                           // wait again before each round.
                                           WaitForQuietCore(QuietWaitNs());
                                           fn(state);
                                         });
  return b;
}

int RegisterPlainLoops(const std::string& name, LoopBenchFn fn,
                       void (*apply)(benchmark::internal::Benchmark*)) {
  for (int level = 1; level <= 3; ++level) {
    const PlainLoops* loops = &PlainLoopsAt(level);
    apply(RegisterPerPath(name + "/loop", level,
                          [fn, loops](benchmark::State& state) { fn(state, *loops); }));
  }
  const PlainLoops* native = &PlainLoopsAt(0);
  apply(benchmark::RegisterBenchmark((name + "/loop/native").c_str(),
                                     [fn, native](benchmark::State& state) {
                                       WaitForQuietCore(QuietWaitNs());
                                       fn(state, *native);
                                     }));
  return 0;
}

}  // namespace torvel::bench
