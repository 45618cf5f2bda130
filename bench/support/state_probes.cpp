// The machine-state probes (state_probes.h): their kernels, their timing, and when they run.
#include "support/state_probes.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/side_by_side.h"

namespace torvel::bench {

double MaxpdChain(const double* p, int64_t n) {
  __m128d m = _mm_set1_pd(p[0]);
  for (int64_t i = 0; i + 2 <= n; i += 2) m = _mm_max_pd(m, _mm_load_pd(p + i));
  return _mm_cvtsd_f64(m);
}

namespace {

constexpr int64_t kChainElements = 16384;        // the MAXPD chain's doubles: 8192 MAXPD
constexpr int kAdds = 16384;                     // the ADDSD chain's additions
constexpr size_t kCopyBytes = size_t(64) << 20;  // each of the copy's two buffers

// kAdds dependent additions, eight a loop turn, in legacy SSE encodings whatever the flags.
double AddChain(double x) {
  const double one = 1.0;
  int turns = kAdds / 8;
  asm volatile(
      "1:\n"
      "addsd %[one], %[x]\n\taddsd %[one], %[x]\n\taddsd %[one], %[x]\n\taddsd %[one], %[x]\n"
      "addsd %[one], %[x]\n\taddsd %[one], %[x]\n\taddsd %[one], %[x]\n\taddsd %[one], %[x]\n"
      "dec %[turns]\n"
      "jnz 1b\n"
      : [x] "+x"(x), [turns] "+r"(turns)
      : [one] "x"(one)
      : "cc");
  return x;
}

// A copy of `bytes` (a multiple of 64) between 16-byte aligned buffers, 64 bytes a loop turn, in
// ordinary SSE2 loads and stores: the compiler cannot make it a call of memcpy, whose strategy
// (streaming stores from some size on) differs from machine to machine.
void CopyBlocks(const void* src, void* dst, size_t bytes) {
  asm volatile(
      "1:\n"
      "movaps (%0), %%xmm0\n\tmovaps 16(%0), %%xmm1\n"
      "movaps 32(%0), %%xmm2\n\tmovaps 48(%0), %%xmm3\n"
      "movaps %%xmm0, (%1)\n\tmovaps %%xmm1, 16(%1)\n"
      "movaps %%xmm2, 32(%1)\n\tmovaps %%xmm3, 48(%1)\n"
      "add $64, %0\n"
      "add $64, %1\n"
      "sub $64, %2\n"
      "jnz 1b\n"
      : "+r"(src), "+r"(dst), "+r"(bytes)
      :
      : "xmm0", "xmm1", "xmm2", "xmm3", "cc", "memory");
}

// A buffer of kCopyBytes on a 2 MiB boundary (the mapping's slack around it unmapped at once), in
// huge pages where the kernel gives them; munmap frees it.
constexpr size_t kHugePage = size_t(2) << 20;

char* MapBuffer() {
  void* p = mmap(nullptr, kCopyBytes + kHugePage, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(p);
  char* const buffer = start + (kHugePage - reinterpret_cast<uintptr_t>(p) % kHugePage) % kHugePage;
  if (buffer > start) munmap(start, size_t(buffer - start));
  munmap(buffer + kCopyBytes, size_t(start + kCopyBytes + kHugePage - (buffer + kCopyBytes)));
  madvise(buffer, kCopyBytes, MADV_HUGEPAGE);
  return buffer;
}

// The least time per call, in thread CPU time, of `readings` readings of `calls` calls of f each.
template <typename F>
double Least(int readings, int calls, F&& f) {
  double least = INFINITY;
  for (int r = 0; r < readings; ++r) {
    const double start = ThreadNanoseconds();
    for (int c = 0; c < calls; ++c) f();
    least = std::min(least, (ThreadNanoseconds() - start) / calls);
  }
  return least;
}

}  // namespace

StateProbes MeasureStateProbes() {
  StateProbes s;
  s.cpu = sched_getcpu();

  alignas(64) static double chain[kChainElements];
  for (int64_t i = 0; i < kChainElements; ++i) chain[i] = std::sin(double(i));
  // Readings of about a millisecond each here (a chain over 16 Ki doubles takes a few
  // microseconds, 16 Ki additions some ten).
  s.maxpd_chain =
      Least(21, 200, [] { benchmark::DoNotOptimize(MaxpdChain(chain, kChainElements)); });
  double x = 0.0;
  s.add_chain = Least(21, 100, [&x] { x = AddChain(x); });
  benchmark::DoNotOptimize(x);

  // Both buffers written once first: a page never written reads as the one zero page, from the
  // cache. In transparent huge pages where the kernel gives them: a virtual machine can take a
  // second to fault 64 MiB in 4 KiB pages, some ten milliseconds in 2 MiB ones.
  char* src = MapBuffer();
  char* dst = MapBuffer();
  if (src && dst) {
    std::memset(src, 1, kCopyBytes);
    std::memset(dst, 2, kCopyBytes);
    // The least of 20 copies (some 80 ms here): the host's memory moves a single copy's time by
    // up to three times from one to the next, the least of 5 copies still by up to 1.45 times in
    // a quiet minute, the least of 20 by 1.17.
    s.copy = Least(20, 1, [src, dst] { CopyBlocks(src, dst, kCopyBytes); });
  }
  if (src) munmap(src, kCopyBytes);
  if (dst) munmap(dst, kCopyBytes);
  return s;
}

namespace {

// Whether the run only lists its cases or its flags: then it measures nothing.
bool ListsOnly() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t from = 0;
  while (from < all.size()) {
    const size_t end = std::min(all.find('\0', from), all.size());
    const std::string arg = all.substr(from, end - from);
    if (arg == "--help" || arg == "-h" || arg == "--benchmark_list_tests" ||
        arg == "--benchmark_list_tests=true" || arg == "--benchmark_list_tests=1")
      return true;
    from = end + 1;
  }
  return false;
}

std::string Text(const StateProbes& s) {
  char text[160];
  std::snprintf(text, sizeof text, "maxpd_chain=%.1f add_chain=%.1f copy=%.0f cpu=%d",
                s.maxpd_chain, s.add_chain, s.copy, s.cpu);
  return text;
}

std::string Json(const StateProbes& s) {
  char text[200];
  std::snprintf(text, sizeof text,
                "{\"maxpd_chain\": %.1f, \"add_chain\": %.1f, \"copy\": %.0f, \"cpu\": %d}",
                s.maxpd_chain, s.add_chain, s.copy, s.cpu);
  return text;
}

StateProbes start;

// The start values before any case runs, the end values at exit (after the benchmarks' output).
[[maybe_unused]] const bool kProbes = [] {
  const char* on = std::getenv("TORVEL_BENCH_STATE_PROBES");
  if ((on && std::string(on) == "0") || ListsOnly()) return false;
  start = MeasureStateProbes();
  benchmark::AddCustomContext("state_start", Text(start));
  std::atexit([] {
    const StateProbes end = MeasureStateProbes();
    const char* file = std::getenv("TORVEL_BENCH_STATE_FILE");
    if (file && *file) {
      std::ofstream out(file);
      out << "{\"unit\": \"ns of thread CPU time\", \"start\": " << Json(start)
          << ", \"end\": " << Json(end) << "}\n";
    } else {
      std::fprintf(stderr, "state probes, ns of thread CPU time: at the start %s; at the end %s\n",
                   Text(start).c_str(), Text(end).c_str());
    }
  });
  return true;
}();

}  // namespace

}  // namespace torvel::bench
