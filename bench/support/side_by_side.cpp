// Interleaved rounds of the library and its peers, the ratios' medians and quartiles, and the
// run's context: which FFTW and which OpenCV instruction sets the peers ran with.
#include "support/side_by_side.h"

#include <dlfcn.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "loops/plain_loops.h"
#include "torvel.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>

#include "support/fft_bench.h"
#endif
#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace torvel::bench {

double ThreadNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double WallNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double ProcessNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

namespace {

double EnvNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  const double x = std::atof(v);
  return x > 0 ? x : fallback;
}

// The value at fraction p of the sorted values, between neighbours linearly.
double Quantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double pos = p * double(v.size() - 1);
  const size_t lo = size_t(pos);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& ratios) {
  state.counters[name + "_ratio"] = Quantile(ratios, 0.5);
  state.counters[name + "_q1"] = Quantile(ratios, 0.25);
  state.counters[name + "_q3"] = Quantile(ratios, 0.75);
}

#if TORVEL_HAVE_FFTW
// The instruction sets of the loaded FFTW's codelets, as the run finds them: each set's codelets
// carry its name (fftw_codelet_n1fv_4_avx, ...), in the double and the float library alike.
// Debian's build has SSE2 and AVX (256-bit) codelets; configure can add AVX2, AVX-512 and others.
struct FftwSets {
  std::string found, missing;
  bool avx = false;
};
FftwSets FindFftwSets() {
  struct Set {
    const char* suffix;
    const char* name;
  };
  static constexpr Set kSets[] = {{"sse2", "SSE2 (128-bit)"},
                                  {"avx", "AVX (256-bit)"},
                                  {"avx_128_fma", "AVX with FMA4 (128-bit)"},
                                  {"avx2", "AVX2 with FMA (256-bit)"},
                                  {"avx512", "AVX-512 (512-bit)"},
                                  {"kcvi", "KNC (512-bit)"}};
  FftwSets sets;
  for (const Set& set : kSets) {
    const std::string tail = std::string("_codelet_n1fv_4_") + set.suffix;
    const bool d = dlsym(RTLD_DEFAULT, ("fftw" + tail).c_str()) != nullptr;
    const bool f = dlsym(RTLD_DEFAULT, ("fftwf" + tail).c_str()) != nullptr;
    std::string& list = d || f ? sets.found : sets.missing;
    list += (list.empty() ? "" : ", ") + std::string(set.name) +
            (d == f ? ""
             : d    ? " (double only)"
                    : " (float only)");
    if (set.suffix == std::string("avx") && (d || f)) sets.avx = true;
  }
  return sets;
}
#endif

#if TORVEL_HAVE_OPENCV
// The instruction sets OpenCV's build dispatches to ("Dispatched code generation" of its build
// information); which of them run here, and which OPENCV_CPU_DISABLE turned off (marked "?"), is
// cv::getCPUFeaturesLine().
std::string OpenCvDispatch() {
  const std::string info = cv::getBuildInformation();
  const std::string key = "Dispatched code generation:";
  const size_t at = info.find(key);
  if (at == std::string::npos) return "?";
  const size_t from = info.find_first_not_of(' ', at + key.size());
  return info.substr(from, info.find('\n', from) - from);
}
#endif

// What the peers of this run are, in the benchmark's context lines (and so in its JSON): FFTW's
// version and the instruction sets of its codelets, OpenCV's dispatch and whether
// OPENCV_CPU_DISABLE took effect. OpenCV threads only where a case puts it in bands.
[[maybe_unused]] const bool kContext = [] {
#if TORVEL_HAVE_FFTW
  const FftwSets sets = FindFftwSets();
  const bool avx = sets.avx;
  benchmark::AddCustomContext(
      "fftw", std::string(fftw_version) + ", codelets " + sets.found + "; none of " + sets.missing);
#if TORVEL_HAVE_FFTW_THREADS
  fftw_init_threads();
  fftwf_init_threads();
#endif
  // Plans measured in an earlier run of the same FFTW: TORVEL_FFTW_WISDOM=<file stem> keeps them
  // in <stem>.<version>.<codelets>.{d,f}, read here and written back at exit.
  if (const char* stem = std::getenv("TORVEL_FFTW_WISDOM"); stem && *stem) {
    static std::string files[2];
    const std::string base = std::string(stem) + "." + fftw_version + (avx ? ".avx" : ".sse2");
    files[0] = base + ".d";
    files[1] = base + ".f";
    fftw_import_wisdom_from_filename(files[0].c_str());
    fftwf_import_wisdom_from_filename(files[1].c_str());
    std::atexit([] {
      fftw_export_wisdom_to_filename(files[0].c_str());
      fftwf_export_wisdom_to_filename(files[1].c_str());
    });
  }
#endif
#if TORVEL_HAVE_OPENCV
  cv::setNumThreads(1);
  bool wide = false;
  for (const int feature : {CV_CPU_AVX, CV_CPU_AVX2, CV_CPU_FMA3, CV_CPU_FP16, CV_CPU_AVX_512F,
                            CV_CPU_AVX512_COMMON, CV_CPU_AVX512_SKX})
    wide = wide || cv::checkHardwareSupport(feature);
  benchmark::AddCustomContext(
      "opencv", std::string(CV_VERSION) + ", " + (wide ? "AVX dispatch" : "held to SSE") +
                    ": built for " + OpenCvDispatch() + "; runs here: " + cv::getCPUFeaturesLine());
#endif
  // The plain loops' widths are compiled in: the same-width ones at each path's level (SSE4.1 for
  // the rows of y8), the machine-width ones with -march=native.
  benchmark::AddCustomContext("loops", std::string("same width ") + PlainLoopsAt(3).isa +
                                           " (y8), machine width " + PlainLoopsAt(0).isa +
                                           " (-march=native)");
  benchmark::AddCustomContext(
      "peer_width", SameWidthRun() ? "same as the library's (128-bit)" : "the machine's own");
  return true;
}();

}  // namespace

// ---- The core's state -----------------------------------------------------------------------
//
// On a shared host the core a benchmark runs on changes speed for seconds at a time while this
// machine's own load stays nil: a loop of separate unaligned loads and adds, as the library's paths
// compile them, runs up to twice as slow for a while, then at full speed again, within one process.
// Loops that issue fewer instructions per element (folded loads, register-only arithmetic) hardly
// notice, so a library call and its peer slow down by different factors and their ratio moves with
// the state. A probe of that kind (4 KiB from the first-level cache, eight accumulators, so that
// the front end and not the additions' latency bounds it) reads the state: its time over the
// fastest the process has seen.

namespace {

// One pass of the probe over 4 KiB: legacy SSE encodings, whatever the compiler's flags.
void ProbePass(const double* p) {
  asm volatile(
      "mov $32, %%ecx\n"
      "1:\n"
      "movupd (%0), %%xmm8\n\taddpd %%xmm8, %%xmm0\n"
      "movupd 16(%0), %%xmm9\n\taddpd %%xmm9, %%xmm1\n"
      "movupd 32(%0), %%xmm10\n\taddpd %%xmm10, %%xmm2\n"
      "movupd 48(%0), %%xmm11\n\taddpd %%xmm11, %%xmm3\n"
      "movupd 64(%0), %%xmm12\n\taddpd %%xmm12, %%xmm4\n"
      "movupd 80(%0), %%xmm13\n\taddpd %%xmm13, %%xmm5\n"
      "movupd 96(%0), %%xmm14\n\taddpd %%xmm14, %%xmm6\n"
      "movupd 112(%0), %%xmm15\n\taddpd %%xmm15, %%xmm7\n"
      "add $128, %0\n"
      "dec %%ecx\n"
      "jnz 1b\n"
      : "+r"(p)
      :
      : "rcx", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
}

// The probe's time per pass: the least of five readings of 32 passes each (about 10 us in all).
double ProbeNs() {
  alignas(64) static double data[512 + 8] = {};
  const double* p = data + 1;  // unaligned, as the library's loads may be
  double least = INFINITY;
  for (int k = 0; k < 5; ++k) {
    const double start = WallNanoseconds();
    for (int i = 0; i < 32; ++i) ProbePass(p);
    least = std::min(least, (WallNanoseconds() - start) / 32.0);
  }
  return least;
}

struct CoreState {
  bool pinned = false;        // whether the process runs on one core, the one the probe reads
  double fastest = INFINITY;  // the fastest probe the process has read
  double tolerance = 0.2;     // a probe this much slower than the fastest reads as not quiet
};

// The probe reads the core it runs on. A process free to run on several cores (the threaded
// cases, or a run without taskset) has no one core to read, and cores' fastest probes differ: such
// a process reads every core as quiet and never waits.
CoreState& State() {
  static CoreState state = [] {
    CoreState s;
    cpu_set_t cpus;
    s.pinned = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 && CPU_COUNT(&cpus) == 1;
    if (!s.pinned) return s;
    s.tolerance = EnvNumber("TORVEL_BENCH_QUIET_TOLERANCE", 0.2);
    // The first reading: a quarter of a second of probes, for a fastest to compare with.
    const double start = WallNanoseconds();
    while (WallNanoseconds() - start < 250e6) s.fastest = std::min(s.fastest, ProbeNs());
    return s;
  }();
  return state;
}

}  // namespace

bool CoreQuiet() {
  CoreState& s = State();
  if (!s.pinned) return true;
  const double ns = ProbeNs();
  s.fastest = std::min(s.fastest, ns);
  return ns <= s.fastest * (1.0 + s.tolerance);
}

bool WaitForQuietCore(double maxNs) {
  const double start = WallNanoseconds();
  for (;;) {
    if (CoreQuiet()) return true;
    if (WallNanoseconds() - start >= maxNs) return false;
    const timespec pause{0, 2000000};  // 2 ms between probes
    nanosleep(&pause, nullptr);
  }
}

double QuietWaitNs() {
  static const double ns = EnvNumber("TORVEL_BENCH_QUIET_WAIT_S", 5.0) * 1e9;
  return ns;
}

namespace {

using Clock = double (*)();

Clock ClockFor(int threads) { return threads == 1 ? ThreadNanoseconds : WallNanoseconds; }

// A call of f to warm caches and pages, a second timed: the calls a batch of at least batchNs
// takes, and in *once the time of the one call.
int64_t BatchCalls(const std::function<void()>& f, Clock clock, double batchNs, double* once) {
  f();
  const double start = clock();
  f();
  benchmark::ClobberMemory();
  *once = std::max(clock() - start, 1.0);
  return std::max<int64_t>(1, int64_t(std::ceil(batchNs / *once)));
}

// The time per call of a batch of `calls` calls of f.
double TimeBatch(const std::function<void()>& f, Clock clock, int64_t calls) {
  const double start = clock();
  for (int64_t b = 0; b < calls; ++b) {
    f();
    benchmark::ClobberMemory();
  }
  return (clock() - start) / double(calls);
}

}  // namespace

size_t FastestOf(const std::vector<std::function<void()>>& candidates, int threads) {
  if (candidates.size() < 2) return 0;
  constexpr int kRounds = 3;
  const Clock clock = ClockFor(threads);
  const double batchNs = EnvNumber("TORVEL_BENCH_CHOOSE_MS", 20.0) * 1e6;
  const size_t count = candidates.size();
  std::vector<int64_t> batch(count);
  double once;
  for (size_t c = 0; c < count; ++c) batch[c] = BatchCalls(candidates[c], clock, batchNs, &once);
  std::vector<std::vector<double>> ns(count, std::vector<double>(kRounds));
  for (int r = 0; r < kRounds; ++r)
    for (size_t i = 0; i < count; ++i) {
      const size_t c = (size_t(r) + i) % count;
      ns[c][size_t(r)] = TimeBatch(candidates[c], clock, batch[c]);
    }
  size_t fastest = 0;
  for (size_t c = 1; c < count; ++c)
    if (Quantile(ns[c], 0.5) < Quantile(ns[fastest], 0.5)) fastest = c;
  return fastest;
}

#if TORVEL_HAVE_FFTW
unsigned FftwPlanner() {
  static const unsigned flags = [] {
    const char* v = std::getenv("TORVEL_FFTW_PLANNER");
    const std::string name = v ? v : "";
    if (name == "measure") return unsigned(FFTW_MEASURE);
    if (name == "exhaustive") return unsigned(FFTW_EXHAUSTIVE);
    if (name.empty() || name == "patient") return unsigned(FFTW_PATIENT);
    std::fprintf(stderr, "TORVEL_FFTW_PLANNER must be measure, patient or exhaustive\n");
    std::exit(2);
  }();
  return flags;
}

double FftwPlannerNumber(unsigned flags) {
  if (flags & FFTW_EXHAUSTIVE) return 3;
  if (flags & FFTW_PATIENT) return 2;
  return 1;
}

namespace {
std::string TakeText(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}
}  // namespace

std::string FftwPlanText(fftwf_plan plan) { return TakeText(fftwf_sprint_plan(plan)); }
std::string FftwPlanText(fftw_plan plan) { return TakeText(fftw_sprint_plan(plan)); }

std::pair<std::string, std::string> FftwWisdom() {
  return {TakeText(fftw_export_wisdom_to_string()), TakeText(fftwf_export_wisdom_to_string())};
}

void FftwRestoreWisdom(const std::pair<std::string, std::string>& wisdom) {
  fftw_forget_wisdom();
  fftwf_forget_wisdom();
  fftw_import_wisdom_from_string(wisdom.first.c_str());
  fftwf_import_wisdom_from_string(wisdom.second.c_str());
}
#endif

bool SameWidthRun() {
  static const bool same = EnvNumber("TORVEL_BENCH_SAME_WIDTH", 0) > 0;
  return same;
}

void RunSideBySide(benchmark::State& state, int threads, const std::function<void()>& library,
                   const std::vector<Peer>& peers) {
  std::vector<const std::function<void()>*> runs{&library};
  std::vector<const Peer*> taking;
  for (const Peer& p : peers)
    if (p.width == PeerWidth::kAny || (p.width == PeerWidth::kSame) == SameWidthRun()) {
      runs.push_back(&p.run);
      taking.push_back(&p);
    }
  const size_t count = runs.size();
  const Clock clock = ClockFor(threads);

  // A call of each to warm caches and pages, a second to size its batch.
  std::vector<int64_t> batch(count);
  double roundNs = 0.0;
  const double batchNs = EnvNumber("TORVEL_BENCH_BATCH_MS", 2.0) * 1e6;
  for (size_t c = 0; c < count; ++c) {
    double once;
    batch[c] = BatchCalls(*runs[c], clock, batchNs, &once);
    roundNs += once * double(batch[c]);
  }
  int rounds = int(EnvNumber("TORVEL_BENCH_ROUNDS", 11));
  const double budgetNs = EnvNumber("TORVEL_BENCH_BUDGET_S", 10) * 1e9;
  if (double(rounds) * roundNs > budgetNs) rounds = std::max(5, int(budgetNs / roundNs));

  // On more threads, the process's CPU time over the wall time of each batch as well: how many
  // cores each contender kept busy (idle team threads sleep under OMP_WAIT_POLICY=passive).
  std::vector<std::vector<double>> ns(count, std::vector<double>(size_t(rounds)));
  std::vector<std::vector<double>> cores(count, std::vector<double>(size_t(rounds)));
  // Each round starts on a quiet core (up to TORVEL_BENCH_QUIET_WAIT_S of waiting in all) and is
  // made again when the probe after it no longer reads quiet: a ratio compares the contenders in
  // one state of the core, the quiet one, whenever the case's waiting time allows. Only on one
  // thread: the probe reads the calling thread's core and says nothing of a team's other cores.
  const double waitNs = threads == 1 ? QuietWaitNs() : 0.0;
  double waitedNs = 0.0;
  int quietRounds = 0;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r)
      for (;;) {
        const double waitStart = WallNanoseconds();
        const bool before = WaitForQuietCore(std::max(0.0, waitNs - waitedNs));
        waitedNs += WallNanoseconds() - waitStart;
        for (size_t i = 0; i < count; ++i) {
          const size_t c = (size_t(r) + i) % count;
          const double cpu = threads > 1 ? ProcessNanoseconds() : 0.0;
          ns[c][size_t(r)] = TimeBatch(*runs[c], clock, batch[c]);
          if (threads > 1)  // the clock is the wall clock here
            cores[c][size_t(r)] =
                (ProcessNanoseconds() - cpu) / (ns[c][size_t(r)] * double(batch[c]));
        }
        if (before && CoreQuiet()) {
          ++quietRounds;
          break;
        }
        if (waitedNs >= waitNs) break;  // out of waiting time: the round stands as it ran
      }
    state.SetIterationTime(Quantile(ns[0], 0.5) * 1e-9);
  }

  state.counters["ns"] = Quantile(ns[0], 0.5);
  if (threads > 1) state.counters["cores"] = Quantile(cores[0], 0.5);
  state.counters["rounds"] = rounds;
  state.counters["quiet_rounds"] = quietRounds;
  state.counters["quiet_wait_ms"] = waitedNs * 1e-6;
  state.counters["threads"] = threads;
  std::vector<double> best(size_t(rounds), 0.0);
  for (size_t p = 0; p < taking.size(); ++p) {
    const std::vector<double>& theirs = ns[p + 1];
    std::vector<double> ratios(static_cast<size_t>(rounds));
    for (int r = 0; r < rounds; ++r) {
      ratios[size_t(r)] = ns[0][size_t(r)] / theirs[size_t(r)];
      best[size_t(r)] = std::max(best[size_t(r)], ratios[size_t(r)]);
    }
    state.counters[taking[p]->name + "_ns"] = Quantile(theirs, 0.5);
    if (threads > 1) state.counters[taking[p]->name + "_cores"] = Quantile(cores[p + 1], 0.5);
    Report(state, taking[p]->name, ratios);
  }
  if (!taking.empty()) Report(state, "best", best);
}

void InBands(int threads, int rows, const std::function<void(int, int)>& f) {
  if (threads <= 1) {
    f(0, rows);
    return;
  }
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (int b = 0; b < threads; ++b) {
    const auto [first, end] = Band(rows, threads, b);
    f(first, end);
  }
}

void SetLibraryThreads(int threads) {
#if TORVEL_THREADED
  vyxSetNumThreads(threads);
#else
  (void)threads;
#endif
}

void RestoreLibraryThreads() { vyxStaticInit(); }

}  // namespace torvel::bench
