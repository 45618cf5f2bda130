// The caller's floating-point state in every parallel region: each region's operation, called
// under round-toward-zero and under flush-to-zero with denormals-are-zero after a warm-up call
// under the default state (which creates the team's workers with that state), and under the
// default state after a warm-up under round-toward-zero, on 1, 2 and 8 threads: the same bits and
// the same MXCSR afterwards as on one thread, where the caller alone computes; the flags a worker
// raised reach the caller, the caller's own flags stay, and each worker keeps its own MXCSR. The
// inputs make every mode matter (checked), and put an overflow where only a worker computes.
// The single-threaded library runs the same calls on its one thread. Then the bound on a team
// (threaded library): a thread count no runtime could start asks for teams of at most the
// runtime's thread limit and the machine's team ceiling, which follows the processor count, and
// two callers at once, or one under an address-space limit, get one thread's bits, not an exit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/core.h"
#include "core/test_hooks.h"
#include "path/complex.h"
#include "path/image/fft2d_record.h"
#include "support/bits.h"
#include "support/library_state.h"
#include "support/paths.h"
#include "torvel.h"

#define TORVEL_PATH_DECLS "path/conv/conv_1d.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/conv/conv_valid.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/column/filter_column.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/integer/filter_row_int.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/image/add.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/image/fft2d.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"

#if TORVEL_THREADED
#include <omp.h>
#endif

namespace torvel::test {
namespace {

constexpr uint32_t kFlags = 0x3F;
constexpr uint32_t kZeroDivideFlag = 0x4, kOverflowFlag = 0x8;
constexpr uint32_t kTowardZero = kMxcsrDefault | 0x6000;
constexpr uint32_t kFlushDenormals = kMxcsrDefault | 0x8040;  // FTZ and DAZ

// ---- Inputs ------------------------------------------------------------------------------------

// Values of magnitude in [2^-8, 1), or denormals where tiny(i) holds, made from random bits with
// integer operations only: the inputs do not depend on the MXCSR the call runs under.
template <class Tiny>
std::vector<float> Values(size_t n, uint32_t seed, const Tiny& tiny) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng(), sign = r & 0x80000000u, fraction = r & 0x7FFFFFu;
    const uint32_t exponent = tiny(i) ? 0 : 119 + (r >> 23) % 8;
    v[i] = FloatFromBits(sign | exponent << 23 | (fraction ? fraction : 1));
  }
  return v;
}

template <class T>
std::vector<uint8_t> BytesOf(const T* p, size_t n) {
  std::vector<uint8_t> b(n * sizeof(T));
  std::memcpy(b.data(), p, b.size());
  return b;
}

// ---- One operation per region, on inputs fixed per region --------------------------------------
// Each returns the result's bytes; the overflow of each input lies in work that thread 0 of a team
// of 2 or 8 does not do.

// Image add, 40 x 24: rows of denormals between rows of normal values; FLT_MAX + FLT_MAX in the
// last row, the last thread's.
template <auto kAdd>
std::vector<uint8_t> AddRegion() {
  constexpr int w = 40, h = 24;
  const auto tiny = [](size_t i) { return (i / w) % 3 == 1; };
  std::vector<float> src = Values(w * h, 1, tiny), dst = Values(w * h, 2, tiny);
  src.back() = dst.back() = FLT_MAX;
  EXPECT_EQ(kAdd(src.data(), 4 * w, dst.data(), 4 * w, {w, h}), vyxStsNoErr);
  return BytesOf(dst.data(), dst.size());
}

// 2D float filter, 96 x 96 with a 3 x 3 kernel (row bands): a stripe of denormal rows; three
// FLT_MAX pixels in the last source row, which only the last output row's windows reach.
template <auto kFilter>
std::vector<uint8_t> FilterBandsRegion() {
  constexpr int w = 96, h = 96, sw = w + 2, sh = h + 2;
  std::vector<float> src = Values(sw * sh, 3, [](size_t i) { return i / sw >= 40 && i / sw < 60; });
  for (int x = 10; x < 13; ++x) src[size_t(sh - 1) * sw + x] = FLT_MAX;
  const float kernel[9] = {0.75f, 0.5f, 0.625f, 0.3f, 1.1f, 0.7f, 0.9f, 0.8f, 0.65f};
  std::vector<float> dst(w * h);
  EXPECT_EQ(kFilter(src.data(), 4 * sw, dst.data(), 4 * w, {w, h}, kernel, {3, 3}, {2, 2}),
            vyxStsNoErr);
  return BytesOf(dst.data(), dst.size());
}

// 1D convolution, 5000 by 300 samples: overlap-save blocks of 1749 results on the team, block b
// on thread b mod team; x holds denormals from 3500 on and two values of 3e38 at 2000 and 2001,
// which only block 1 reads.
template <auto kConv>
std::vector<uint8_t> Conv1dRegion() {
  std::vector<float> x = Values(5000, 4, [](size_t i) { return i >= 3500; });
  const std::vector<float> y = Values(300, 5, [](size_t) { return false; });
  x[2000] = x[2001] = 3e38f;
  std::vector<float> dst(5299);
  EXPECT_EQ(kConv(x.data(), 5000, y.data(), 300, dst.data()), vyxStsNoErr);
  return BytesOf(dst.data(), dst.size());
}

// Valid 2D convolution through tiles: a 160 x 80 source and a 16 x 16 kernel give 3 x 2 tiles of
// 64 x 64, tile n on thread n mod team; source rows 49 on (the second tile row's) are denormals,
// and two FLT_MAX pixels at (80, 10) lie in tile 1 alone.
template <auto kConv>
std::vector<uint8_t> ConvValidRegion() {
  constexpr int sw = 160, sh = 80, kw = 16, dw = sw - kw + 1, dh = sh - kw + 1;
  std::vector<float> src = Values(sw * sh, 6, [](size_t i) { return i / sw >= 49; });
  src[10 * sw + 80] = src[10 * sw + 81] = FLT_MAX;
  const std::vector<float> kernel = Values(kw * kw, 7, [](size_t) { return false; });
  std::vector<float> dst(dw * dh);
  EXPECT_EQ(
      kConv(src.data(), 4 * sw, {sw, sh}, kernel.data(), 4 * kw, {kw, kw}, dst.data(), 4 * dw),
      vyxStsNoErr);
  return BytesOf(dst.data(), dst.size());
}

// Forward 2D real transform of 512 x 512 denormals (the row pass and the column blocks on the
// team); the last row holds FLT_MAX / 300 throughout, so that only its sum, on the last thread,
// overflows.
template <auto kInit, auto kForward, auto kFree>
std::vector<uint8_t> Fft2dRegion() {
  constexpr int n = 512;
  std::vector<float> src = Values(n * n, 8, [](size_t) { return true; });
  constexpr float kHot = FLT_MAX / 300;
  for (int x = 0; x < n; ++x) src[size_t(n - 1) * n + x] = kHot;
  std::vector<float> dst(n * n);
  Fft2dRealSpec* spec = nullptr;
  EXPECT_EQ(kInit(&spec, 9, 9, FftNormInv, 0), vyxStsNoErr);
  EXPECT_EQ(kForward(src.data(), 4 * n, dst.data(), 4 * n, spec, nullptr), vyxStsNoErr);
  kFree(spec);
  return BytesOf(dst.data(), dst.size());
}

// Complex float transform of order 13 (the threaded band on the SSSE3 and SSE4.1 paths of the
// threaded library, on at most two threads, the second taking subsequences 4 to 7): denormals,
// and subsequence 4 constant at FLT_MAX / 1000, so that only its sum overflows.
template <auto kInit, auto kForward, auto kFree>
std::vector<uint8_t> ThreadedBandRegion() {
  constexpr int n = 1 << 13;
  const std::vector<float> v = Values(2 * n, 9, [](size_t) { return true; });
  std::vector<complex32f> src(n), dst(n);
  for (int i = 0; i < n; ++i) src[size_t(i)] = {v[2 * size_t(i)], v[2 * size_t(i) + 1]};
  constexpr float kHot = FLT_MAX / 1000;
  for (int m = 0; m < n / 8; ++m) src[size_t(8 * m + 4)].re = kHot;
  FftSpec* spec = nullptr;
  EXPECT_EQ(kInit(&spec, 13, FftNormNone, 0), vyxStsNoErr);
  EXPECT_EQ(kForward(src.data(), dst.data(), spec, nullptr), vyxStsNoErr);
  kFree(spec);
  return BytesOf(dst.data(), dst.size());
}

struct Region {
  const char* name;
  std::vector<uint8_t> (*run)();
  int team;  // the most threads the region forks on this path (1: it does not fork)
};

#define TORVEL_REGIONS(P)                                                          \
  const Region regions[] = {                                                       \
      {"image add", &AddRegion<&P::vyxiAdd_32f_C1IR>, 8},                          \
      {"filter row bands", &FilterBandsRegion<&P::vyxiFilter_32f_C1R>, 8},         \
      {"1D convolution blocks", &Conv1dRegion<&P::vyxsConv_32f>, 8},               \
      {"valid convolution tiles", &ConvValidRegion<&P::vyxiConvValid_32f_C1R>, 8}, \
      {"2D transform passes",                                                      \
       &Fft2dRegion<&P::vyxiFFTInitAlloc_R_32f, &P::vyxiFFTFwd_RToPack_32f_C1R,    \
                    &P::vyxiFFTFree_R_32f>,                                        \
       8},                                                                         \
      {"threaded transform band",                                                  \
       &ThreadedBandRegion<&P::vyxsFFTInitAlloc_C_32fc, &P::vyxsFFTFwd_CToC_32fc,  \
                           &P::vyxsFFTFree_C_32fc>,                                \
       kLevel >= 2 ? 2 : 1},                                                       \
  }

// ---- Every filter family's row bands ------------------------------------------------------------
// 96 x 80 pixels, split into bands from 64 x 64; kernels of 5 x 3 taps (2D) or 5 (row, column),
// anchored at their last tap so that each window lies right of and below its pixel, with taps
// small enough for the 16-bit kernels' tap-sum gate, so that every family's fast route runs. The
// destination starts as a pattern, which the AC4R filters keep in every fourth value.

constexpr int kBandsW = 96, kBandsH = 80;

// Any value of an integer pixel type; floats as Values gives them.
template <class T>
std::vector<T> Pixels(size_t n, uint32_t seed) {
  if constexpr (std::is_floating_point_v<T>) {
    return Values(n, seed, [](size_t) { return false; });
  } else {
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& x : v) x = T(rng());
    return v;
  }
}

enum class Kernel { k2D, kRow, kColumn };

// The filter kFilter of T pixels of kChannels values.
template <class T, int kChannels, Kernel kKernel, auto kFilter>
std::vector<uint8_t> FilterBands() {
  constexpr int kw = kKernel == Kernel::kColumn ? 1 : 5;
  constexpr int kh = kKernel == Kernel::kRow ? 1 : kKernel == Kernel::k2D ? 3 : 5;
  constexpr int sw = kBandsW + kw - 1, sh = kBandsH + kh - 1, px = int(sizeof(T)) * kChannels;
  const std::vector<T> src = Pixels<T>(size_t(sw) * sh * kChannels, 10);
  const std::vector<float> kernel = Values(kw * kh, 11, [](size_t) { return false; });
  std::vector<T> dst = Pixels<T>(size_t(kBandsW) * kBandsH * kChannels, 12);
  StatusCode st;
  if constexpr (kKernel == Kernel::k2D)
    st = kFilter(src.data(), px * sw, dst.data(), px * kBandsW, {kBandsW, kBandsH}, kernel.data(),
                 {kw, kh}, {kw - 1, kh - 1});
  else
    st = kFilter(src.data(), px * sw, dst.data(), px * kBandsW, {kBandsW, kBandsH}, kernel.data(),
                 kw * kh, kw * kh - 1);
  EXPECT_EQ(st, vyxStsNoErr);
  return BytesOf(dst.data(), dst.size());
}

// Members of every family that forks: the float 2D filters of three and four channels, the float
// row filters, the integer 2D and row filters and the column filters of every pixel type, each
// family in more than one layout (its band workers differ by layout).
#define TORVEL_FILTER_BANDS(P)                                                                   \
  constexpr Kernel k2D = Kernel::k2D, kRow = Kernel::kRow, kColumn = Kernel::kColumn;            \
  const Region filters[] = {                                                                     \
      {"float 2D C3R", &FilterBands<float, 3, k2D, &P::vyxiFilter_32f_C3R>, 8},                  \
      {"float 2D C4R", &FilterBands<float, 4, k2D, &P::vyxiFilter_32f_C4R>, 8},                  \
      {"float 2D AC4R", &FilterBands<float, 4, k2D, &P::vyxiFilter_32f_AC4R>, 8},                \
      {"float row C1R", &FilterBands<float, 1, kRow, &P::vyxiFilterRow_32f_C1R>, 8},             \
      {"float row C3R", &FilterBands<float, 3, kRow, &P::vyxiFilterRow_32f_C3R>, 8},             \
      {"float row AC4R", &FilterBands<float, 4, kRow, &P::vyxiFilterRow_32f_AC4R>, 8},           \
      {"8u 2D C1R", &FilterBands<uint8_t, 1, k2D, &P::vyxiFilter32f_8u_C1R>, 8},                 \
      {"16s 2D C3R", &FilterBands<int16_t, 3, k2D, &P::vyxiFilter32f_16s_C3R>, 8},               \
      {"16u 2D AC4R", &FilterBands<uint16_t, 4, k2D, &P::vyxiFilter32f_16u_AC4R>, 8},            \
      {"8u row C3R", &FilterBands<uint8_t, 3, kRow, &P::vyxiFilterRow32f_8u_C3R>, 8},            \
      {"16s row C1R", &FilterBands<int16_t, 1, kRow, &P::vyxiFilterRow32f_16s_C1R>, 8},          \
      {"16u row C4R", &FilterBands<uint16_t, 4, kRow, &P::vyxiFilterRow32f_16u_C4R>, 8},         \
      {"8u column C1R", &FilterBands<uint8_t, 1, kColumn, &P::vyxiFilterColumn32f_8u_C1R>, 8},   \
      {"8u column AC4R", &FilterBands<uint8_t, 4, kColumn, &P::vyxiFilterColumn32f_8u_AC4R>, 8}, \
      {"16s column C1R", &FilterBands<int16_t, 1, kColumn, &P::vyxiFilterColumn32f_16s_C1R>, 8}, \
      {"16u column AC4R", &FilterBands<uint16_t, 4, kColumn, &P::vyxiFilterColumn32f_16u_AC4R>,  \
       8},                                                                                       \
      {"32f column C3R", &FilterBands<float, 3, kColumn, &P::vyxiFilterColumn_32f_C3R>, 8},      \
      {"32f column AC4R", &FilterBands<float, 4, kColumn, &P::vyxiFilterColumn_32f_AC4R>, 8},    \
  }

// ---- Scenarios ---------------------------------------------------------------------------------

struct Outcome {
  std::vector<uint8_t> result;
  uint32_t mxcsr = 0;            // the caller's, after the call
  std::vector<uint32_t> others;  // the other team threads', after the call
};

// In a thread of its own (so the OpenMP runtime gives it a team of new workers, which take the
// MXCSR of the thread that creates them): a warm-up call under `warm`, every team thread's MXCSR
// set to `warm` outright (for a runtime that reuses workers made elsewhere), then the call under
// `mode` with the zero-divide flag raised beforehand, then the MXCSR of the team's other threads.
Outcome RunScenario(const Region& r, int threads, uint32_t warm, uint32_t mode) {
  Outcome out;
#if TORVEL_THREADED
  (void)vyxSetNumThreads(threads);
  const int team = threads < r.team ? threads : r.team;
#else
  (void)threads;
#endif
  std::thread caller([&] {
    _mm_setcsr(warm);
    (void)r.run();
#if TORVEL_THREADED
#pragma omp parallel num_threads(team)
    _mm_setcsr(warm);
#endif
    _mm_setcsr(mode | kZeroDivideFlag);
    out.result = r.run();
    out.mxcsr = _mm_getcsr();
    _mm_setcsr(kMxcsrDefault);
#if TORVEL_THREADED
    out.others.assign(size_t(team), 0);
#pragma omp parallel num_threads(team)
    out.others[size_t(omp_get_thread_num())] = _mm_getcsr();
    out.others.erase(out.others.begin());
    // Workers that outlive this thread (a runtime that keeps one pool for the process) go back
    // to the default state for whoever forks next.
#pragma omp parallel num_threads(team)
    _mm_setcsr(kMxcsrDefault);
#endif
  });
  caller.join();
  return out;
}

void ExpectCallersState(const Region& r) {
  struct Mode {
    const char* name;
    uint32_t warm, mode;
  };
  const Mode modes[] = {{"toward zero after nearest", kMxcsrDefault, kTowardZero},
                        {"FTZ and DAZ after nearest", kMxcsrDefault, kFlushDenormals},
                        {"nearest after toward zero", kTowardZero, kMxcsrDefault}};
  std::vector<uint8_t> one[3];
  for (int m = 0; m < 3; ++m) {
    const Mode& md = modes[m];
    const Outcome ref = RunScenario(r, 1, md.warm, md.mode);
    one[m] = ref.result;
    EXPECT_EQ(ref.mxcsr & ~kFlags, md.mode) << r.name << ", " << md.name;
    EXPECT_TRUE(ref.mxcsr & kZeroDivideFlag) << r.name << ", " << md.name << ": flag dropped";
    if (md.mode == kMxcsrDefault) {
      EXPECT_TRUE(ref.mxcsr & kOverflowFlag) << r.name << ", " << md.name << ": no overflow";
    }
    for (int threads : TORVEL_THREADED ? std::vector<int>{2, 8} : std::vector<int>{}) {
      const Outcome got = RunScenario(r, threads, md.warm, md.mode);
      const std::string where =
          std::string(r.name) + ", " + md.name + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(got.result, ref.result) << where;
      EXPECT_EQ(got.mxcsr, ref.mxcsr) << where << ": MXCSR after the call";
      for (uint32_t other : got.others)
        EXPECT_EQ(other & ~kFlags, md.warm) << where << ": a worker lost its own MXCSR";
    }
  }
  EXPECT_NE(one[0], one[2]) << r.name << ": rounding toward zero changes nothing";
  EXPECT_NE(one[1], one[2]) << r.name << ": FTZ and DAZ change nothing";
}

TORVEL_PATH_TEST(ParallelRegions, CallersStateOnEveryTeam, {
  ChangesLibraryState(kThreadCount | kHooks);
  TORVEL_REGIONS(P);
  // The threaded band forks only under a record built where at most two processors are seen.
  test_hooks::SetProcessorCount(2);
  for (const Region& r : regions) ExpectCallersState(r);
})

#if TORVEL_THREADED
// Every filter family's row bands on teams of 2, 3 and 8 threads: the bits of one thread (each
// thread filters its own rows as the caller alone would).
TORVEL_PATH_TEST(ParallelRegions, FilterBandsGiveOneThreadsBits, {
  ChangesLibraryState(kThreadCount);
  TORVEL_FILTER_BANDS(P);
  for (const Region& r : filters) {
    (void)vyxSetNumThreads(1);
    const std::vector<uint8_t> one = r.run();
    for (int threads : {2, 3, 8}) {
      (void)vyxSetNumThreads(threads);
      EXPECT_EQ(r.run(), one) << r.name << ", " << threads << " threads";
    }
  }
})

// The team the 2D transform's record of 256 x 256 points is sized for: the one its calls ask for
// (building a record forks nothing).
template <auto kInit, auto kFree>
int RecordThreads() {
  Fft2dRealSpec* spec = nullptr;
  EXPECT_EQ(kInit(&spec, 8, 8, FftNormInv, 0), vyxStsNoErr);
  const int threads = spec ? spec->numThreads : 0;
  if (spec) kFree(spec);
  return threads;
}
#define TORVEL_RECORD_THREADS(P) (RecordThreads<&P::vyxiFFTInitAlloc_R_32f, &P::vyxiFFTFree_R_32f>)

// A stored thread count no runtime could start (INT_MAX) is kept, and every region asks for at
// most the runtime's thread limit and the team ceiling: under the runtime's own limit the 2D
// transform's record is sized for that many, and with the limit held at 3 (the hook standing in
// for OMP_THREAD_LIMIT=3) every team operation gives the bits of one thread.
TORVEL_PATH_TEST(ParallelRegions, UnstartableThreadCountIsBounded, {
  ChangesLibraryState(kThreadCount | kHooks);
  TORVEL_REGIONS(P);
  TORVEL_FILTER_BANDS(P);
  std::vector<Region> all(std::begin(regions), std::end(regions));
  all.insert(all.end(), std::begin(filters), std::end(filters));
  test_hooks::SetProcessorCount(2);  // the threaded transform band forks too
  (void)vyxSetNumThreads(1);
  std::vector<std::vector<uint8_t>> one;
  for (const Region& r : all) one.push_back(r.run());

  ASSERT_EQ(vyxSetNumThreads(INT_MAX), vyxStsNoErr);
  int stored = 0;
  EXPECT_EQ(vyxGetNumThreads(&stored), vyxStsNoErr);
  EXPECT_EQ(stored, INT_MAX);
  EXPECT_EQ(TORVEL_RECORD_THREADS(P)(), std::min(omp_get_thread_limit(), TeamCeiling(2)));
  test_hooks::SetThreadLimit(3);
  EXPECT_EQ(TORVEL_RECORD_THREADS(P)(), 3);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].run(), one[i]) << all[i].name;
})

// ---- The team ceiling ---------------------------------------------------------------------------

// The ceiling follows the processor count the runtime reports (the hook standing in for it): a
// thread count above it sizes the record for the ceiling, which reaches past the processor count
// and grows with it, and on one or two processors a team of eight, what the tests split bands
// into, is still granted whole.
TORVEL_PATH_TEST(TeamCeiling, FollowsTheProcessorCount, {
  ChangesLibraryState(kThreadCount | kHooks);
  const int limit = omp_get_thread_limit();
  int below = 0;
  for (int procs : {1, 2, 8, 300}) {
    test_hooks::SetProcessorCount(procs);
    (void)vyxSetNumThreads(8);
    EXPECT_EQ(TORVEL_RECORD_THREADS(P)(), std::min(limit, 8)) << procs << " processors";
    (void)vyxSetNumThreads(INT_MAX);
    const int ceiling = TORVEL_RECORD_THREADS(P)();
    EXPECT_EQ(ceiling, std::min(limit, TeamCeiling(procs))) << procs << " processors";
    EXPECT_GE(ceiling, std::min(limit, procs)) << procs << " processors";
    EXPECT_GE(ceiling, below) << procs << " processors";
    below = ceiling;
  }
  EXPECT_GT(below, std::min(limit, TeamCeiling(8))) << "the ceiling does not grow with the machine";
})

// A team the OpenMP runtime cannot start ends the process, so these checks run in a process of
// their own (a death test re-running this executable for the one test), which exits with 0 only
// when every call returned vyxStsNoErr with the bits of one thread. The processor count is the
// runtime's own.

// The bytes of address space the process maps (VmSize).
int64_t MappedBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %lld kB", &kib) == 1) break;
  std::fclose(status);
  return int64_t(kib) * 1024;
}

// Each region's bytes on one thread.
std::vector<std::vector<uint8_t>> OneThreadsBits(const Region* regions, size_t n) {
  (void)vyxSetNumThreads(1);
  std::vector<std::vector<uint8_t>> one;
  for (size_t i = 0; i < n; ++i) one.push_back(regions[i].run());
  return one;
}

// Under a thread count no team reaches (INT_MAX), `callers` threads at once each run every region
// (each call checking its status) and compare its bytes with one thread's; says on stderr which
// differ, and ends the process with 0 when none does and no status check failed, else with 1.
[[noreturn]] void ExitWithCallersOutcome(const Region* regions,
                                         const std::vector<std::vector<uint8_t>>& one,
                                         int callers) {
  (void)vyxSetNumThreads(INT_MAX);
  std::atomic<bool> same{true};
  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c)
    threads.emplace_back([&, c] {
      for (size_t i = 0; i < one.size(); ++i)
        if (regions[i].run() != one[i]) {
          same = false;
          std::fprintf(stderr, "caller %d, %s: not the bits of one thread\n", c, regions[i].name);
        }
    });
  for (std::thread& t : threads) t.join();
  const bool ok = same && !::testing::Test::HasFailure();
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

// Two callers at once, each asking for teams above any the machine could start twice over.
TORVEL_PATH_TEST(TeamCeiling, TwoCallersAtOnceGetOneThreadsBits, {
  ChangesLibraryState(kThreadCount);
  TORVEL_REGIONS(P);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::vector<uint8_t>> one = OneThreadsBits(regions, std::size(regions));
  EXPECT_EXIT(ExitWithCallersOutcome(regions, one, 2), ::testing::ExitedWithCode(0), "");
})

// One caller with its address space held to 8000000 KiB (ulimit -v 8000000), where a thread's
// stack alone takes 8 MiB of it.
TORVEL_PATH_TEST(TeamCeiling, OneCallerUnderAnAddressSpaceLimitGetsOneThreadsBits, {
  ChangesLibraryState(kThreadCount);
  constexpr rlim_t kLimit = rlim_t(8000000) * 1024;
  // A sanitizer's shadow memory alone maps terabytes: the limit would stop the sanitizer first.
  if (MappedBytes() > int64_t(kLimit) / 2)
    GTEST_SKIP() << "the process already maps " << (MappedBytes() >> 30) << " GiB";
  TORVEL_REGIONS(P);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::vector<uint8_t>> one = OneThreadsBits(regions, std::size(regions));
  EXPECT_EXIT(
      {
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max > kLimit) {
          limit.rlim_cur = kLimit;
          if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        }
        ExitWithCallersOutcome(regions, one, 1);
      },
      ::testing::ExitedWithCode(0), "");
})
#endif

}  // namespace
}  // namespace torvel::test
