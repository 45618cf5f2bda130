// What a program's plain loop over vyxsConv_32f pays, with glibc's allocator as a process starts
// and with its thresholds raised. Every call builds its transform record and scratch and frees
// them before it returns. Where glibc hands the freed pages back to the system (the heap's top
// trimmed past M_TRIM_THRESHOLD, or a block above M_MMAP_THRESHOLD unmapped), the next call faults
// them in again, and on some machines the page faults and the flushes of the unmapping cost more
// than the transforms.
//
// That cost depends on the allocator's state, which belongs to the process: glibc raises its mmap
// threshold (and the trim threshold, to twice it) when a mapped block is freed, up to 32 MiB,
// never lowers it again, and stops adapting once a program sets either threshold. A case timed
// inside this benchmark process would see the thresholds its earlier cases left, and its heap. So
// the case runs torvel_calling_loop (calling_loop.c: a plain C program linked with the shared
// library, as a client's, calling the public vyxsConv_32f; torvel_calling_loop_t, on libtorvel_t,
// from torvel_bench_t) in fresh processes, three ways, in three rounds whose order of ways turns:
// - default: glibc's settings as a process starts (GLIBC_TUNABLES taken out of the environment);
// - mallopt: mallopt(M_MMAP_THRESHOLD, 64 MiB) and mallopt(M_TRIM_THRESHOLD, 128 MiB) first;
// - tunables: the same two thresholds through GLIBC_TUNABLES.
// Each process makes the inputs, calls `calls:` times after calls / 20 warm-ups (at least one) and
// reports the mean per call. The case reports, per way, the median over the rounds of the thread
// CPU time per call (default_us, mallopt_us, tunables_us; the kernel's time for the faults and the
// unmapping included), of the wall time (*_wall_us) and of the minor page faults (*_faults), and
// default_us / mallopt_us (ratio); its own time is default_us. The call runs on the path the
// library's dispatch picks, and the processes on the cores this one may use: run it pinned to one,
//   taskset -c 7 torvel_bench --benchmark_filter='^ConvCallingLoop_32f/'
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace torvel::bench {
namespace {

// The raised thresholds: above the largest block a call takes (its scratch, at most 12 bytes a
// transform point in float) and above all of a call's blocks together with glibc's top pad,
// for transforms of up to 2^22 points.
constexpr int kMmapThreshold = 64 << 20;
constexpr int kTrimThreshold = 128 << 20;

enum Way { kDefault, kMallopt, kTunables, kWays };
constexpr std::array<const char*, kWays> kWayNames{"default", "mallopt", "tunables"};

struct PerCall {
  double cpuUs = 0, wallUs = 0, faults = 0;
};

// One process of the calling loop, the way `way`: its mean per call, or an error text.
bool RunLoop(Way way, int64_t len1, int64_t len2, int64_t calls, PerCall* out, std::string* error) {
  std::vector<std::string> args{TORVEL_CALLING_LOOP, std::to_string(len1), std::to_string(len2),
                                std::to_string(calls),
                                std::to_string(std::max<int64_t>(1, calls / 20))};
  if (way == kMallopt) {
    args.push_back(std::to_string(kMmapThreshold));
    args.push_back(std::to_string(kTrimThreshold));
  }
  // The environment of this process without GLIBC_TUNABLES, which only the tunables way sets.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.emplace_back(*e);
  if (way == kTunables)
    env.push_back("GLIBC_TUNABLES=glibc.malloc.mmap_threshold=" + std::to_string(kMmapThreshold) +
                  ":glibc.malloc.trim_threshold=" + std::to_string(kTrimThreshold));
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) {
    *error = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string printed;
  if (spawned == 0) {
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) printed.append(buf, size_t(n));
  }
  close(fds[0]);
  if (spawned != 0) {
    *error = std::string("cannot run ") + TORVEL_CALLING_LOOP + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(printed.c_str(), "%lf %lf %lf", &out->cpuUs, &out->wallUs, &out->faults) != 3) {
    *error = std::string("the calling loop failed (") + kWayNames[way] + ")";
    return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ConvCallingLoop_32f(benchmark::State& state) {
  constexpr int kRounds = 3;
  const int64_t len1 = state.range(0), len2 = state.range(1), calls = state.range(2);
  std::array<std::vector<PerCall>, kWays> runs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round)
      for (int w = 0; w < kWays; ++w) {
        const Way way = Way((round + w) % kWays);  // each round starts with another way
        PerCall r;
        std::string error;
        if (!RunLoop(way, len1, len2, calls, &r, &error)) {
          state.SkipWithError(error.c_str());
          return;
        }
        runs[way].push_back(r);
      }
    double cpu[kWays];
    for (int w = 0; w < kWays; ++w) {
      std::vector<double> c, wall, faults;
      for (const PerCall& r : runs[w]) {
        c.push_back(r.cpuUs);
        wall.push_back(r.wallUs);
        faults.push_back(r.faults);
      }
      cpu[w] = Median(c);
      const std::string name = kWayNames[w];
      state.counters[name + "_us"] = cpu[w];
      state.counters[name + "_wall_us"] = Median(wall);
      state.counters[name + "_faults"] = Median(faults);
    }
    state.counters["ratio"] = cpu[kDefault] / cpu[kMallopt];
    state.SetIterationTime(cpu[kDefault] * 1e-6);
  }
}

// Transforms of 4096 to 2^22 points: one transform of the whole result (len1 = len2), and
// overlap-save blocks of 4096 and 16384 points (1e6 x 1e3, 1e6 x 3000).
BENCHMARK(ConvCallingLoop_32f)
    ->ArgNames({"len1", "len2", "calls"})
    ->Args({2048, 2048, 200})
    ->Args({4096, 4096, 200})
    ->Args({8192, 8192, 200})
    ->Args({16384, 16384, 200})
    ->Args({32768, 32768, 200})
    ->Args({1000000, 1000, 200})
    ->Args({1000000, 3000, 200})
    ->Args({2000000, 2000000, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torvel::bench
