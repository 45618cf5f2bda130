// Both shared libraries in one process: every exported function, called through libtorvel_t and
// through libtorvel with the same arguments, at the same addresses and under the same MXCSR,
// returns the same status, writes the same bits and raises the same exception flags, but where
// torvel.h says the libraries differ; there each difference is held to what the header allows.
//
// The libraries are opened from the build tree (RTLD_NOW | RTLD_LOCAL) and every name is looked
// up in each handle. The names are the core functions CMake lists and the entry points of
// src/core/entries.def, read when this file compiles: an exported function without a check
// below fails TwoLibraries/Exported.SameResultsInBothLibraries under its own name.
#include <cpuid.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/bits.h"
#include "support/fft_reference.h"
#include "support/vectors.h"
#include "torvel.h"
#include "two_libraries_core.h"  // TORVEL_CORE_EXPORTS(X): the core functions, one X(name) each

namespace {

using torvel::test::DoubleFromBits;
using torvel::test::FloatFromBits;
using torvel::test::RandomReals;
using torvel::test::ScopedMxcsr;
using torvel::test::ValueSource;

// ---- The two libraries ------------------------------------------------------------------------

// One library's exported functions, each looked up by its name in the library's handle.
struct Library {
  const char* name = nullptr;
  std::string error;  // what dlopen or dlsym reported
#define TORVEL_CORE_SLOT(fn) decltype(&::fn) fn = nullptr;
  TORVEL_CORE_EXPORTS(TORVEL_CORE_SLOT)
#undef TORVEL_CORE_SLOT
#define TORVEL_ENTRY(fn, result, params, args) result(*fn) params = nullptr;
#include "core/entries.def"
#undef TORVEL_ENTRY
};

template <typename Fn>
void LookUp(void* handle, const char* name, Fn& slot, std::string& error) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!slot) error += std::string(" ") + name;
}

Library Open(const char* file, const char* name) {
  Library lib;
  lib.name = name;
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    lib.error = dlerror();
    return lib;
  }
#define TORVEL_LOOK_UP(fn) LookUp(handle, #fn, lib.fn, lib.error);
  TORVEL_CORE_EXPORTS(TORVEL_LOOK_UP)
#define TORVEL_ENTRY(fn, result, params, args) TORVEL_LOOK_UP(fn)
#include "core/entries.def"
#undef TORVEL_ENTRY
#undef TORVEL_LOOK_UP
  if (!lib.error.empty()) lib.error = "not exported:" + lib.error;
  return lib;
}

struct Libraries {
  Library t, s;  // libtorvel_t, libtorvel
};

// Opened once; a library that fails to open fails every test that uses it.
const Libraries& Libs() {
  static const Libraries libs{Open(TORVEL_THREADED_LIBRARY, "libtorvel_t"),
                              Open(TORVEL_SERIAL_LIBRARY, "libtorvel")};
  return libs;
}

// The exported names, in the order of the core list and entries.def.
const std::vector<std::string>& ExportedNames() {
  static const std::vector<std::string> names = {
#define TORVEL_NAME(fn) #fn,
      TORVEL_CORE_EXPORTS(TORVEL_NAME)
#undef TORVEL_NAME
#define TORVEL_ENTRY(fn, result, params, args) #fn,
#include "core/entries.def"
#undef TORVEL_ENTRY
  };
  return names;
}

// The path the libraries run: 1 SSE3, 2 SSSE3, 3 SSE4.1, read from the version record.
int PathLevel() {
  const std::string code = Libs().t.vyxsGetLibVersion()->cpuCode;
  return code == "y8" ? 3 : code == "u8" ? 2 : 1;
}

// ---- Outcomes ---------------------------------------------------------------------------------

// Everything a call gives back, as bytes (status, outputs, guard areas), and the MXCSR exception
// flags it raised.
struct Outcome {
  std::vector<unsigned char> bytes;
  unsigned flags = 0;

  template <typename T>
  Outcome& Add(const T* p, size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n * sizeof(T));
    return *this;
  }
  template <typename T>
  Outcome& Add(const std::vector<T>& v) {
    return Add(v.data(), v.size());
  }
  template <typename T>
  Outcome& Add(const T& v) {
    return Add(&v, 1);
  }
};

std::string Difference(const Outcome& a, const Outcome& b) {
  if (a.bytes.size() != b.bytes.size()) return "outcomes of different sizes";
  const auto at = std::mismatch(a.bytes.begin(), a.bytes.end(), b.bytes.begin());
  if (at.first != a.bytes.end())
    return "first differing byte " + std::to_string(at.first - a.bytes.begin()) + " of " +
           std::to_string(a.bytes.size());
  if (a.flags != b.flags)
    return "flags raised " + std::to_string(a.flags) + " against " + std::to_string(b.flags);
  return "";
}

// MXCSR states the calls run under, exception flags clear: the default, and round up with
// flush-to-zero and denormals-are-zero (the team's threads must follow the caller's state).
struct FpState {
  unsigned mxcsr;
  const char* name;
};
constexpr FpState kNearest = {0x1F80, "round to nearest"};
constexpr FpState kStates[] = {kNearest, {0x1F80 | 0x4000 | 0x8000 | 0x0040, "round up, FTZ, DAZ"}};
constexpr unsigned kFlagBits = 0x3F;

template <typename Run>
Outcome Under(const FpState& state, Run run) {
  ScopedMxcsr scope(state.mxcsr);
  Outcome o = run();
  o.flags = _mm_getcsr() & kFlagBits;
  return o;
}

// call(lib) through both libraries under every state (or round to nearest alone), the same
// outcome required.
template <typename Call>
void ExpectSame(const std::string& what, Call call, bool everyState = true) {
  const Libraries& libs = Libs();
  for (const FpState& state : kStates) {
    if (!everyState && state.mxcsr != kNearest.mxcsr) continue;
    const Outcome t = Under(state, [&] { return call(libs.t); });
    const Outcome s = Under(state, [&] { return call(libs.s); });
    const std::string difference = Difference(t, s);
    EXPECT_EQ(difference, "") << what << ", " << state.name;
  }
}

// ---- Data -------------------------------------------------------------------------------------

// Values of every sign over a wide range of magnitudes with a share of signed zeros,
// infinities, denormals and NaNs, and among them, every 13th element from the 6th, the values
// particular functions treat apart: the extremes, a signalling NaN with a payload, arguments past
// the exponent's limits. Made once per length and seed.
template <typename T>
std::vector<T> MakeMixed(size_t n, uint32_t seed) {
  using L = std::numeric_limits<T>;
  const T signalling =
      sizeof(T) == 8 ? T(DoubleFromBits(0x7FF4000000000123u)) : T(FloatFromBits(0x7FA00123u));
  const T extra[] = {L::max(), -L::max(), L::min(), signalling, T(709.9), T(-745.2)};
  std::vector<T> v(n);
  ValueSource<T>(seed).Fill(v.data(), n);
  for (size_t i = 5; i < n; i += 13) v[i] = extra[(i / 13) % 6];
  return v;
}

template <typename T>
const std::vector<T>& Mixed(size_t n, uint32_t seed) {
  static std::map<std::pair<size_t, uint32_t>, std::vector<T>> made;
  auto it = made.find({n, seed});
  if (it == made.end()) it = made.emplace(std::pair{n, seed}, MakeMixed<T>(n, seed)).first;
  return it->second;
}

// The lengths a vector function runs: round the block sizes of the kernels, refused ones, and a
// longer run, each from element 0 (16-byte aligned) and from element 1; for the copies and fills
// also, from element 0, a run past a megabyte of floats, from which they ask whether to stream
// and align their stores first.
struct Run {
  int len, offset;
};
constexpr int kShortest = 4099, kLongest = 262145;
std::vector<Run> Runs(bool withLong) {
  std::vector<Run> r;
  for (int len :
       {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 100, 255, 1000, kShortest})
    for (int offset : {0, 1}) r.push_back({len, offset});
  if (withLong) r.push_back({kLongest, 0});
  return r;
}
constexpr int kOffsets[] = {0, 1};
constexpr unsigned char kPattern = 0xA5;
constexpr int kGuard = 8;  // elements compared past a destination's last
// The elements a vector must have for the runs.
size_t Span(bool withLong) { return size_t(withLong ? kLongest : kShortest) + 1 + kGuard; }

std::string At(int len, int offset) {
  return "len " + std::to_string(len) + " from element " + std::to_string(offset);
}

// What a call on len elements from `offset` may have written, and the guard after it.
template <typename T>
Outcome& AddWritten(Outcome& o, const std::vector<T>& v, const Run& r) {
  return o.Add(v.data(), size_t(r.offset + std::max(r.len, 0) + kGuard));
}

template <typename T>
void Paint(std::vector<T>& v) {
  std::memset(static_cast<void*>(v.data()), kPattern, v.size() * sizeof(T));
}

// ---- Shapes of the vector functions -----------------------------------------------------------

// call(lib, src, dst, len): dst painted first, then compared up to kGuard elements past len.
template <typename S, typename D, typename Call>
void SourceToDestination(uint32_t seed, Call call, bool withLong = false) {
  const std::vector<S>& src = Mixed<S>(Span(withLong), seed);
  std::vector<D> dst(Span(withLong));
  for (const Run& r : Runs(withLong))
    ExpectSame(At(r.len, r.offset), [&](const Library& lib) {
      Paint(dst);
      Outcome o;
      o.Add(call(lib, src.data() + r.offset, dst.data() + r.offset, r.len));
      return AddWritten(o, dst, r);
    });
  ExpectSame("NULL source", [&](const Library& lib) {
    return Outcome().Add(call(lib, static_cast<const S*>(nullptr), dst.data(), 8));
  });
  ExpectSame("NULL destination", [&](const Library& lib) {
    return Outcome().Add(call(lib, src.data(), static_cast<D*>(nullptr), 8));
  });
}

// call(lib, srcDst, len) on a fresh copy of the data.
template <typename T, typename Call>
void InPlace(uint32_t seed, Call call, bool withLong = false) {
  const std::vector<T>& data = Mixed<T>(Span(withLong), seed);
  std::vector<T> buffer(data.size());
  for (const Run& r : Runs(withLong))
    ExpectSame(At(r.len, r.offset), [&](const Library& lib) {
      std::copy(data.begin(), data.end(), buffer.begin());
      Outcome o;
      o.Add(call(lib, buffer.data() + r.offset, r.len));
      return AddWritten(o, buffer, r);
    });
  ExpectSame("NULL", [&](const Library& lib) {
    return Outcome().Add(call(lib, static_cast<T*>(nullptr), 8));
  });
}

// call(lib, a, b, dst, len), the two sources from elements 0 and 1 each.
template <typename Call>
void TwoSources(Call call) {
  const std::vector<double>& a = Mixed<double>(Span(false), 11);
  const std::vector<double>& b = Mixed<double>(Span(false), 12);
  std::vector<double> dst(Span(false));
  for (const Run& r : Runs(false))
    for (int offsetB : kOffsets)
      ExpectSame(At(r.len, r.offset) + ", second from " + std::to_string(offsetB),
                 [&](const Library& lib) {
                   Paint(dst);
                   Outcome o;
                   o.Add(call(lib, a.data() + r.offset, b.data() + offsetB, dst.data(), r.len));
                   return AddWritten(o, dst, {r.len, 0});
                 });
  ExpectSame("NULL", [&](const Library& lib) {
    return Outcome().Add(call(lib, a.data(), static_cast<const double*>(nullptr), dst.data(), 8));
  });
}

// The constants the C forms take: the shortcuts (0, -0, 1) and values of every kind.
const double kConstants[] = {0.0,   -0.0,   1.0,      -2.5,
                             1e300, 3e-310, INFINITY, DoubleFromBits(0x7FF8000000000077u)};

// ---- The checks, one per exported name ---------------------------------------------------------

using Check = void (*)();
std::map<std::string, Check>& Checks() {
  static std::map<std::string, Check> checks;
  return checks;
}
struct Registration {
  Registration(const char* name, Check check) { Checks().emplace(name, check); }
};
#define TORVEL_CHECK(fn)                                   \
  void Check_##fn();                                       \
  const Registration kRegistration_##fn{#fn, &Check_##fn}; \
  void Check_##fn()

// The check of fn(pSrc, pDst, len) from S to D, and of fn(pSrcDst, len) in place, on the data of
// `seed`, with the long run or without.
#define TORVEL_SOURCE_TO_DESTINATION_CHECK(fn, S, D, seed, withLong)             \
  TORVEL_CHECK(fn) {                                                             \
    SourceToDestination<S, D>(                                                   \
        seed, [](const Library& l, auto... a) { return l.fn(a...); }, withLong); \
  }
#define TORVEL_IN_PLACE_CHECK(fn, T, seed, withLong)                             \
  TORVEL_CHECK(fn) {                                                             \
    InPlace<T>(                                                                  \
        seed, [](const Library& l, auto... a) { return l.fn(a...); }, withLong); \
  }

// The result pointer of a reduction, as the call left it.
template <typename T>
struct Result {
  T value;
  Result() { std::memset(static_cast<void*>(&value), kPattern, sizeof(T)); }
};

// ---- Core ----

// The same counter through either library: readings taken in turn never go back.
TORVEL_CHECK(vyxGetCpuClocks) {
  const Libraries& libs = Libs();
  const uint64_t t0 = libs.t.vyxGetCpuClocks(), s0 = libs.s.vyxGetCpuClocks();
  const uint64_t t1 = libs.t.vyxGetCpuClocks(), s1 = libs.s.vyxGetCpuClocks();
  EXPECT_NE(t0, 0u);
  EXPECT_LE(t0, s0);
  EXPECT_LE(s0, t1);
  EXPECT_LE(t1, s1);
}

// The same counter measured over the same seconds (both at once, on two threads) gives the same
// rate but for when each thread saw the seconds begin: within 5 percent. Each reading spins until
// the clock's second turns, and a thread the scheduler puts off just then counts the delay too:
// on a loaded machine, or under emulation, one pair of readings may lie further apart (11 percent
// seen beside three other builds), so a pair that does is taken again, up to three times.
TORVEL_CHECK(vyxGetCpuFreqMhz) {
  const Libraries& libs = Libs();
  EXPECT_EQ(libs.t.vyxGetCpuFreqMhz(nullptr), vyxStsNullPtrErr);
  EXPECT_EQ(libs.s.vyxGetCpuFreqMhz(nullptr), vyxStsNullPtrErr);
  int t = 0, s = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    StatusCode tStatus = vyxStsNoErr, sStatus = vyxStsNoErr;
    std::thread other([&] { sStatus = libs.s.vyxGetCpuFreqMhz(&s); });
    tStatus = libs.t.vyxGetCpuFreqMhz(&t);
    other.join();
    ASSERT_EQ(tStatus, vyxStsNoErr);
    ASSERT_EQ(sStatus, vyxStsNoErr);
    ASSERT_GT(t, 0);
    if (std::abs(t - s) <= std::max(t, s) / 20) break;
  }
  EXPECT_LE(std::abs(t - s), std::max(t, s) / 20) << t << " MHz against " << s << " MHz";
}

TORVEL_CHECK(vyxStaticInit) {
  const Libraries& libs = Libs();
  const std::string path = libs.t.vyxsGetLibVersion()->cpuCode;
  EXPECT_EQ(libs.t.vyxStaticInit(), libs.s.vyxStaticInit());
  EXPECT_EQ(path, libs.t.vyxsGetLibVersion()->cpuCode);
  EXPECT_EQ(path, libs.s.vyxsGetLibVersion()->cpuCode);
}

// libtorvel_t reports its count, libtorvel 1 with the warning.
TORVEL_CHECK(vyxGetNumThreads) {
  const Libraries& libs = Libs();
  int t = 0, s = 0;
  EXPECT_EQ(libs.t.vyxGetNumThreads(&t), vyxStsNoErr);
  EXPECT_GE(t, 1);
  EXPECT_EQ(libs.s.vyxGetNumThreads(&s), vyxStsNoOperation);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(libs.t.vyxGetNumThreads(nullptr), vyxStsNullPtrErr);
  EXPECT_EQ(libs.s.vyxGetNumThreads(nullptr), vyxStsNullPtrErr);
}

TORVEL_CHECK(vyxGetStatusString) {
  const Libraries& libs = Libs();
  std::vector<int> codes = {INT_MIN, INT_MIN + 1, -100000, 100000, INT_MAX};
  for (int c = -300; c <= 300; ++c) codes.push_back(c);
  for (int c : codes) {
    const char* t = libs.t.vyxGetStatusString(c);
    const char* s = libs.s.vyxGetStatusString(c);
    ASSERT_TRUE(t && s) << c;
    EXPECT_STREQ(t, s) << c;
  }
}

// ---- Version records ----

// The records agree but for the library's name in archiveName and the signal family's build
// date, which libtorvel gives as "Apr 17 2011".
void CheckVersions(const LibVersionRecord* t, const LibVersionRecord* s, char family) {
  ASSERT_TRUE(t && s);
  EXPECT_EQ(t->versionMajor, s->versionMajor);
  EXPECT_EQ(t->versionMinor, s->versionMinor);
  EXPECT_EQ(t->buildNumber, s->buildNumber);
  EXPECT_EQ(t->revisionNumber, s->revisionNumber);
  EXPECT_STREQ(t->cpuCode, s->cpuCode);
  EXPECT_STREQ(t->versionText, s->versionText);
  const std::string stem = std::string("vyx") + family + t->cpuCode;
  const std::string tName = t->archiveName, sName = s->archiveName;
  const std::string plus = !tName.empty() && tName.back() == '+' ? "+" : "";
  EXPECT_EQ(tName, stem + "_t.a" + plus);
  EXPECT_EQ(sName, stem + "_l.a" + plus);
  const std::string date = std::string(t->cpuCode) == "y8" ? "Apr 19 2011" : "Apr 18 2011";
  EXPECT_EQ(t->buildDate, date);
  EXPECT_EQ(s->buildDate, family == 's' ? std::string("Apr 17 2011") : date);
}

TORVEL_CHECK(vyxiGetLibVersion) {
  CheckVersions(Libs().t.vyxiGetLibVersion(), Libs().s.vyxiGetLibVersion(), 'i');
}
TORVEL_CHECK(vyxsGetLibVersion) {
  CheckVersions(Libs().t.vyxsGetLibVersion(), Libs().s.vyxsGetLibVersion(), 's');
}

// ---- Memory ----

// The same lengths refused; every block 32-byte aligned, written whole and released by the
// library that gave it.
template <typename T, typename Alloc>
void CheckAllocation(Alloc alloc, int most) {
  for (int len : {INT_MIN, -1, 0, 1, 3, 1000, 1 << 20, most + 1, INT_MAX}) {
    for (const Library* lib : {&Libs().t, &Libs().s}) {
      T* p = (lib->*alloc)(len);
      const bool refused = len < 1 || len > most;
      EXPECT_EQ(p == nullptr, refused) << lib->name << ", len " << len;
      if (!p) continue;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << lib->name << ", len " << len;
      std::memset(static_cast<void*>(p), kPattern, size_t(len) * sizeof(T));
      lib->vyxsFree(p);
    }
  }
}

TORVEL_CHECK(vyxsMalloc_32f) { CheckAllocation<float>(&Library::vyxsMalloc_32f, 536870911); }
TORVEL_CHECK(vyxsMalloc_64f) { CheckAllocation<double>(&Library::vyxsMalloc_64f, 268435455); }
TORVEL_CHECK(vyxsFree) {
  for (const Library* lib : {&Libs().t, &Libs().s}) {
    lib->vyxsFree(nullptr);
    lib->vyxsFree(lib->vyxsMalloc_32f(7));
    lib->vyxsFree(lib->vyxsMalloc_64f(7));
  }
}

// ---- Vectors: copy, fill, conversion, threshold, random numbers ----

TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsCopy_32f, float, float, 1, true)
TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsCopy_64f, double, double, 2, true)
TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsConvert_32f64f, float, double, 3, false)
TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsConvert_64f32f, double, float, 4, false)

TORVEL_IN_PLACE_CHECK(vyxsZero_32f, float, 5, true)
TORVEL_IN_PLACE_CHECK(vyxsZero_64f, double, 6, true)
TORVEL_CHECK(vyxsSet_32f) {
  for (double constant : kConstants) {
    const float c = float(constant);  // rounded here, not under the state a call runs under
    InPlace<float>(
        7, [c](const Library& l, float* p, int n) { return l.vyxsSet_32f(c, p, n); }, true);
  }
}
TORVEL_CHECK(vyxsSet_64f) {
  for (double c : kConstants)
    InPlace<double>(
        8, [c](const Library& l, double* p, int n) { return l.vyxsSet_64f(c, p, n); }, true);
}

TORVEL_CHECK(vyxsThreshold_LTValGTVal_64f) {
  const double nan = DoubleFromBits(0x7FF8000000000099u);
  struct Levels {
    double levelLT, valueLT, levelGT, valueGT;
  };
  const Levels levels[] = {{-0.5, -7.0, 0.5, 7.0},      {0.5, nan, 0.5, -0.0},
                           {nan, 1.0, 0.5, 2.0},        {-0.5, 1.0, nan, 2.0},
                           {-INFINITY, 0, INFINITY, 0}, {1.0, 0, -1.0, 0}};
  for (const Levels& v : levels)
    SourceToDestination<double, double>(9, [v](const Library& l, const double* s, double* d,
                                               int n) {
      return l.vyxsThreshold_LTValGTVal_64f(s, d, n, v.levelLT, v.valueLT, v.levelGT, v.valueGT);
    });
}

// The draws and the state left in *pSeed.
TORVEL_CHECK(vyxsRandGauss_Direct_64f) {
  std::vector<double> dst(Span(false));
  for (unsigned seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    for (const auto& [mean, stdDev] : {std::pair{0.0, 1.0}, {5.0, 0.25}, {-1e3, 0.0}})
      for (const Run& r : Runs(false))
        ExpectSame(
            "seed " + std::to_string(seed) + ", " + At(r.len, r.offset), [&](const Library& lib) {
              Paint(dst);
              unsigned state = seed;
              Outcome o;
              o.Add(
                  lib.vyxsRandGauss_Direct_64f(dst.data() + r.offset, r.len, mean, stdDev, &state));
              return AddWritten(o.Add(state), dst, r);
            });
  ExpectSame("NULL seed", [&](const Library& lib) {
    return Outcome().Add(lib.vyxsRandGauss_Direct_64f(dst.data(), 8, 0, 1, nullptr));
  });
}

// ---- Vectors: element-wise arithmetic ----

// The in-place forms with a constant, fn(val, pSrcDst, len), and the forms into a destination,
// fn(pSrc, val, pDst, len), with every constant.
using ConstantInPlace = StatusCode (*Library::*)(double, double*, int);
using ConstantToDestination = StatusCode (*Library::*)(const double*, double, double*, int);
void WithConstants(ConstantInPlace fn, uint32_t seed) {
  for (double c : kConstants)
    InPlace<double>(seed, [fn, c](const Library& l, double* p, int n) { return (l.*fn)(c, p, n); });
}
void WithConstants(ConstantToDestination fn, uint32_t seed) {
  for (double c : kConstants)
    SourceToDestination<double, double>(seed, [fn, c](const Library& l, const double* s, double* d,
                                                      int n) { return (l.*fn)(s, c, d, n); });
}

TORVEL_CHECK(vyxsAddC_64f_I) { WithConstants(&Library::vyxsAddC_64f_I, 20); }
TORVEL_CHECK(vyxsSubC_64f_I) { WithConstants(&Library::vyxsSubC_64f_I, 21); }
TORVEL_CHECK(vyxsMulC_64f_I) { WithConstants(&Library::vyxsMulC_64f_I, 22); }
TORVEL_CHECK(vyxsSubCRev_64f) { WithConstants(&Library::vyxsSubCRev_64f, 23); }
TORVEL_CHECK(vyxsMulC_64f) { WithConstants(&Library::vyxsMulC_64f, 24); }

// In place with a second source: the destination starts as `a`.
template <typename Call>
void SourceInPlace(Call call) {
  TwoSources([&](const Library& l, const double* a, const double* b, double* dst, int n) {
    if (a) std::copy(a, a + std::max(n, 0), dst);
    return call(l, b, a ? dst : nullptr, n);
  });
}

TORVEL_CHECK(vyxsAdd_64f_I) {
  SourceInPlace([](const Library& l, auto... a) { return l.vyxsAdd_64f_I(a...); });
}
TORVEL_CHECK(vyxsSub_64f_I) {
  SourceInPlace([](const Library& l, auto... a) { return l.vyxsSub_64f_I(a...); });
}
TORVEL_CHECK(vyxsMul_64f_I) {
  SourceInPlace([](const Library& l, auto... a) { return l.vyxsMul_64f_I(a...); });
}
TORVEL_CHECK(vyxsAdd_64f) {
  TwoSources([](const Library& l, auto... a) { return l.vyxsAdd_64f(a...); });
}
TORVEL_CHECK(vyxsSub_64f) {
  TwoSources([](const Library& l, auto... a) { return l.vyxsSub_64f(a...); });
}
TORVEL_IN_PLACE_CHECK(vyxsSqr_64f_I, double, 25, false)
TORVEL_IN_PLACE_CHECK(vyxsExp_64f_I, double, 26, false)
TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsExp_64f, double, double, 27, false)
TORVEL_SOURCE_TO_DESTINATION_CHECK(vyxsInv_64f_A26, double, double, 28, false)

// ---- Vectors: sums, extrema, dot products ----

// call(lib, src, len) -> Outcome, on data of every kind (magnitudes over 64 binary orders, whose
// sums depend on their grouping) and on uniform data.
template <typename Call>
void Reduction(Call call) {
  for (const std::vector<double>& data :
       {Mixed<double>(Span(false), 30), RandomReals<double>(Span(false), 31)})
    for (const Run& r : Runs(false))
      ExpectSame(At(r.len, r.offset),
                 [&](const Library& lib) { return call(lib, data.data() + r.offset, r.len); });
  ExpectSame("NULL", [&](const Library& lib) { return call(lib, nullptr, 8); });
}

#define TORVEL_ONE_RESULT(fn)                                  \
  TORVEL_CHECK(fn) {                                           \
    Reduction([](const Library& l, const double* p, int n) {   \
      Result<double> r;                                        \
      return Outcome().Add(l.fn(p, n, &r.value)).Add(r.value); \
    });                                                        \
  }
TORVEL_ONE_RESULT(vyxsSum_64f)
TORVEL_ONE_RESULT(vyxsMean_64f)
TORVEL_ONE_RESULT(vyxsMax_64f)
#undef TORVEL_ONE_RESULT

TORVEL_CHECK(vyxsMaxIndx_64f) {
  Reduction([](const Library& l, const double* p, int n) {
    Result<double> max, maxNoIndex;
    Result<int> index;
    Outcome o;
    o.Add(l.vyxsMaxIndx_64f(p, n, &max.value, &index.value)).Add(max.value).Add(index.value);
    return o.Add(l.vyxsMaxIndx_64f(p, n, &maxNoIndex.value, nullptr)).Add(maxNoIndex.value);
  });
}
TORVEL_CHECK(vyxsMinMax_64f) {
  Reduction([](const Library& l, const double* p, int n) {
    Result<double> min, max;
    return Outcome()
        .Add(l.vyxsMinMax_64f(p, n, &min.value, &max.value))
        .Add(min.value)
        .Add(max.value);
  });
}
TORVEL_CHECK(vyxsMinMaxIndx_64f) {
  Reduction([](const Library& l, const double* p, int n) {
    Result<double> min, max;
    Result<int> minIndex, maxIndex;
    Outcome o;
    o.Add(l.vyxsMinMaxIndx_64f(p, n, &min.value, &minIndex.value, &max.value, &maxIndex.value));
    return o.Add(min.value).Add(minIndex.value).Add(max.value).Add(maxIndex.value);
  });
}

template <typename T, typename Call>
void DotProduct(Call call) {
  const size_t n = Span(false);
  for (const auto& [a, b] : {std::pair{RandomReals<T>(n, 40), Mixed<T>(n, 41)},
                             {Mixed<T>(n, 42), RandomReals<T>(n, 43)}})
    for (const Run& r : Runs(false))
      for (int offsetB : kOffsets)
        ExpectSame(At(r.len, r.offset) + ", second from " + std::to_string(offsetB),
                   [&](const Library& lib) {
                     Result<double> dp;
                     Outcome o;
                     o.Add(call(lib, a.data() + r.offset, b.data() + offsetB, r.len, &dp.value));
                     return o.Add(dp.value);
                   });
}
TORVEL_CHECK(vyxsDotProd_64f) {
  DotProduct<double>([](const Library& l, auto... a) { return l.vyxsDotProd_64f(a...); });
}
TORVEL_CHECK(vyxsDotProd_32f64f) {
  DotProduct<float>([](const Library& l, auto... a) { return l.vyxsDotProd_32f64f(a...); });
}

// ---- Images ----

// An image area with room for `rows` rows of `step` bytes in either direction from its origin,
// painted before each call: the origin lies (rows - 1) steps in when the step is negative.
struct Area {
  std::vector<unsigned char> bytes;
  int64_t origin = 0;

  Area(int64_t rows, int64_t step, int64_t rowBytes) {
    const int64_t span = (rows - 1) * std::abs(step) + rowBytes;
    bytes.assign(size_t(span + 64), 0);
    origin = 16 + (step < 0 ? (rows - 1) * -step : 0);
  }
  float* At() { return reinterpret_cast<float*>(bytes.data() + origin); }
  const float* Filled(uint32_t seed) {
    const std::vector<float>& v = Mixed<float>(bytes.size() / 4, seed);
    std::memcpy(bytes.data(), v.data(), v.size() * 4);
    return At();
  }
  void Paint() { std::fill(bytes.begin(), bytes.end(), kPattern); }
};

TORVEL_CHECK(vyxiCopy_32f_C1R) {
  struct Case {
    ImageSize roi;
    int srcPad, dstPad;  // bytes past a row; a step of 0 where the pad is INT_MIN
    bool srcUpward;
  };
  const Case cases[] = {{{1, 1}, 0, 0, false},         {{5, 3}, 4, 12, false},
                        {{17, 4}, 2, 0, false},        {{100, 7}, 8, 4, true},
                        {{300, 2}, INT_MIN, 4, false}, {{33, 5}, 0, INT_MIN, false},
                        {{0, 5}, 0, 0, false}};
  for (const Case& c : cases) {
    const int row = 4 * c.roi.width;
    const int srcStep = c.srcPad == INT_MIN ? 0 : (row + c.srcPad) * (c.srcUpward ? -1 : 1);
    const int dstStep = c.dstPad == INT_MIN ? 0 : row + c.dstPad;
    const int rows = std::max(c.roi.height, 1);
    Area src(rows, srcStep, row), dst(rows, dstStep, row);
    const float* s = src.Filled(50);
    ExpectSame(std::to_string(c.roi.width) + " x " + std::to_string(c.roi.height),
               [&](const Library& lib) {
                 dst.Paint();
                 Outcome o;
                 o.Add(lib.vyxiCopy_32f_C1R(s, srcStep, dst.At(), dstStep, c.roi));
                 return o.Add(dst.bytes);
               });
  }
}

TORVEL_CHECK(vyxiTranspose_32f_C1R) {
  const ImageSize sizes[] = {{1, 1}, {3, 5}, {4, 4}, {17, 9}, {64, 33}, {130, 70}, {5, 0}};
  for (const ImageSize roi : sizes)
    for (int srcMode = 0; srcMode < 3; ++srcMode) {  // padded, repeated row, upward
      const int row = 4 * roi.width;
      const int srcStep = srcMode == 0 ? row + 12 : srcMode == 1 ? 0 : -(row + 4);
      const int dstStep = 4 * std::max(roi.height, 1) + 8;
      Area src(std::max(roi.height, 1), srcStep, row),
          dst(std::max(roi.width, 1), dstStep, dstStep);
      const float* s = src.Filled(51);
      ExpectSame(std::to_string(roi.width) + " x " + std::to_string(roi.height) + ", source step " +
                     std::to_string(srcStep),
                 [&](const Library& lib) {
                   dst.Paint();
                   Outcome o;
                   o.Add(lib.vyxiTranspose_32f_C1R(s, srcStep, dst.At(), dstStep, roi));
                   return o.Add(dst.bytes);
                 });
    }
}

// The border copies: widths round the row copies each library picks (above 6 and above 24
// pixels), borders of every width, steps off the float grid, and refused steps and sizes.
template <typename Call>
void BorderCopies(Call call) {
  struct Case {
    ImageSize src;
    int top, left, right, bottom, srcPad, dstPad;
  };
  const Case cases[] = {
      {{1, 1}, 0, 0, 0, 0, 0, 0},   {{1, 1}, 2, 3, 4, 5, 0, 4},   {{5, 3}, 1, 1, 1, 1, 4, 2},
      {{6, 2}, 3, 7, 2, 1, 0, 0},   {{7, 2}, 0, 9, 0, 3, 8, 0},   {{24, 3}, 2, 1, 30, 2, 0, 12},
      {{25, 3}, 5, 40, 1, 0, 6, 0}, {{100, 4}, 3, 3, 3, 3, 0, 0}, {{10, 10}, 25, 11, 17, 31, 0, 0},
      {{4, 4}, -1, 0, 0, 0, 0, 0},  {{4, 4}, 0, 2, -3, 0, 0, 0},  {{4, 4}, 0, 0, 0, 0, -16, 0},
      {{0, 4}, 0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    const ImageSize dstSize = {c.src.width + c.left + c.right, c.src.height + c.top + c.bottom};
    const int srcStep = 4 * c.src.width + c.srcPad,
              dstStep = 4 * std::max(dstSize.width, 1) + c.dstPad;
    Area src(std::max(c.src.height, 1), std::max(srcStep, 4), 4 * std::max(c.src.width, 1));
    Area dst(std::max(dstSize.height, 1), std::max(dstStep, 4), 4 * std::max(dstSize.width, 1));
    const float* s = src.Filled(52);
    ExpectSame(std::to_string(c.src.width) + " x " + std::to_string(c.src.height) + ", borders " +
                   std::to_string(c.top) + " " + std::to_string(c.left) + " " +
                   std::to_string(c.right) + " " + std::to_string(c.bottom),
               [&](const Library& lib) {
                 dst.Paint();
                 Outcome o;
                 o.Add(call(lib, s, srcStep, c.src, dst.At(), dstStep, dstSize, c.top, c.left));
                 return o.Add(dst.bytes);
               });
  }
}

TORVEL_CHECK(vyxiCopyConstBorder_32f_C1R) {
  for (const float value : {2.5f, -0.0f, FloatFromBits(0x7F800123u)})
    BorderCopies([value](const Library& l, auto... a) {
      return l.vyxiCopyConstBorder_32f_C1R(a..., value);
    });
}
TORVEL_CHECK(vyxiCopyWrapBorder_32f_C1R) {
  BorderCopies([](const Library& l, auto... a) { return l.vyxiCopyWrapBorder_32f_C1R(a...); });
}

// Every road: the direct filter (also on results of 64 x 64 and more, which libtorvel_t bands
// over its team), the summed row filters, and the tiles, among them a tile of 512 x 512 (whose
// passes libtorvel_t runs on its team) and tiles whose rows or columns are as long as the
// shortest that libtorvel_t transforms in its threaded form (rows of 2^14 points, columns of
// 2^13), and one step shorter; result rows that overlap, and the refusals. The longest lengths of
// that form are those of vyxsConv_32f's transforms, checked there.
TORVEL_CHECK(vyxiConvValid_32f_C1R) {
  struct Case {
    ImageSize src, kernel;
    int dstPad;  // bytes past a result row (negative: rows that overlap)
    bool kernelFirst;
    const char* road;
  };
  const Case cases[] = {
      {{40, 30}, {5, 5}, 0, false, "direct"},
      {{100, 100}, {7, 7}, 4, false, "direct, 94 x 94 results"},
      {{40, 30}, {9, 7}, 0, true, "direct, the kernel as the first image"},
      {{30, 25}, {20, 20}, 8, false, "row filters"},
      {{30, 25}, {20, 20}, -8, false, "row filters, result rows that overlap"},
      {{100, 80}, {16, 16}, 0, false, "tiles of 64 x 64"},
      {{100, 80}, {16, 16}, -4, false, "tiles, result rows that overlap"},
      {{300, 300}, {129, 129}, 0, false, "a tile of 512 x 512"},
      {{4239, 2}, {4096, 1}, 0, false, "tiles 2^13 wide"},
      {{4240, 2}, {4097, 1}, 0, false, "tiles 2^14 wide"},
      {{4, 2083}, {1, 2048}, 0, false, "tiles 2^12 tall"},
      {{4, 2084}, {1, 2049}, 0, false, "tiles 2^13 tall"},
      {{40, 30}, {5, 5}, -4, false, "direct, a destination step below a row: refused"},
      {{10, 5}, {5, 10}, 0, false, "neither image holds the other: refused"},
      {{0, 5}, {1, 1}, 0, false, "an empty image: refused"},
  };
  for (const Case& c : cases) {
    const ImageSize out = {std::max(c.src.width - c.kernel.width + 1, 1),
                           std::max(c.src.height - c.kernel.height + 1, 1)};
    const int srcStep = 4 * std::max(c.src.width, 1) + 4, kernelStep = 4 * c.kernel.width;
    const int dstStep = 4 * out.width + c.dstPad;
    Area src(std::max(c.src.height, 1), srcStep, srcStep),
        kernel(c.kernel.height, kernelStep, kernelStep);
    Area dst(out.height, dstStep, 4 * out.width);
    const std::vector<float> values = RandomReals<float>(src.bytes.size() / 4, 60);
    std::memcpy(src.bytes.data(), values.data(), values.size() * 4);
    const std::vector<float> taps = RandomReals<float>(kernel.bytes.size() / 4, 61);
    std::memcpy(kernel.bytes.data(), taps.data(), taps.size() * 4);
    ExpectSame(c.road, [&](const Library& lib) {
      dst.Paint();
      const StatusCode st =
          c.kernelFirst ? lib.vyxiConvValid_32f_C1R(kernel.At(), kernelStep, c.kernel, src.At(),
                                                    srcStep, c.src, dst.At(), dstStep)
                        : lib.vyxiConvValid_32f_C1R(src.At(), srcStep, c.src, kernel.At(),
                                                    kernelStep, c.kernel, dst.At(), dstStep);
      return Outcome().Add(st).Add(dst.bytes);
    });
  }
}

// ---- One-dimensional convolutions ----

// The road of a call, from the lengths as vyxsConv_32f's comment gives them: none (direct), one
// transform of M points over the whole result, or overlap-save blocks of S results.
struct ConvPlan {
  int64_t nx, ny, N;
  int64_t M = 0, S = 0;
};
int64_t PowerOfTwoAtLeast(int64_t n) {
  int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}
ConvPlan PlanOf(int len1, int len2) {
  ConvPlan p{std::max(len1, len2), std::min(len1, len2), int64_t(len1) + len2 - 1};
  if (p.N < 512 || p.ny < 64) return p;
  if (p.nx < 3 * p.ny) {
    p.M = PowerOfTwoAtLeast(p.N);
    p.S = p.N;
  } else {
    p.M = 4 * PowerOfTwoAtLeast(p.ny);
    p.S = p.M - p.ny + 1;
  }
  return p;
}

// Where vyxsConv_64f's comment lets the libraries differ.
template <typename T>
bool MayDiffer(const ConvPlan& p) {
  return sizeof(T) == 8 && PathLevel() >= 2 && p.M >= (1 << 14) && p.M <= (1 << 17);
}

// Each transform's results through the two libraries within twice the bound of vyxsConv_32f's
// comment (each library within it of the exact convolution), block by block in the 2-norm.
template <typename T>
void ExpectWithinTwiceTheBound(const ConvPlan& p, const T* x, const T* y, const T* t, const T* s) {
  long double y1 = 0, y2 = 0;
  for (int64_t i = 0; i < p.ny; ++i) {
    y1 += std::fabs((long double)y[i]);
    y2 += (long double)y[i] * y[i];
  }
  y2 = std::sqrt(y2);
  const long double factor =
      (6.8L * std::log2((long double)p.M) + 3) * std::numeric_limits<T>::epsilon();
  for (int64_t pos = 0; pos < p.N; pos += p.S) {
    long double a1 = 0, a2 = 0, d2 = 0;
    for (int64_t i = std::max<int64_t>(0, pos - (p.ny - 1)); i < std::min(p.nx, pos + p.S); ++i) {
      a1 += std::fabs((long double)x[i]);
      a2 += (long double)x[i] * x[i];
    }
    for (int64_t k = pos; k < std::min(p.N, pos + p.S); ++k) {
      const long double d = (long double)t[k] - s[k];
      d2 += d * d;
    }
    EXPECT_LE(std::sqrt(d2), 2 * factor * (std::sqrt(a2) * y1 + a1 * y2))
        << "the results from " << pos << " (transforms of " << p.M << " points)";
  }
}

// Every road: direct (short results, short inputs, in chunks), one transform and overlap-save
// (in the calling thread, and on libtorvel_t's team above 4096 samples), with transforms below,
// at and past the ends of the lengths libtorvel_t computes in its threaded form: real transforms
// of 2^14 to 2^18 points in single precision (bit for bit libtorvel's), 2^13 to 2^17 in double
// (of which 2^14 to 2^17 may differ). One call overflows in its last blocks alone, so that the
// flag is raised only by the thread of libtorvel_t's team that takes them. The transforms past
// 2^16 points run under round to nearest only: the team hands the caller's state over alike at
// every length.
template <typename T, typename Conv>
void CheckConvolution(Conv Library::*conv) {
  struct Case {
    int len1, len2;
    bool overflowAtTheEnd = false;
  };
  const Case cases[] = {
      {1, 1},       {300, 200},   {5000, 63},        {257, 256},     {2000, 1000},
      {4097, 4096}, {4097, 4097}, {65537, 65536},    {65537, 65537}, {131073, 131073},
      {100, 4096},  {4097, 100},  {8192, 100, true}, {6144, 2048},   {2049, 6147},
      {0, 5},       {INT_MAX, 2}};
  for (const Case& c : cases) {
    const ConvPlan p = PlanOf(c.len1, c.len2);
    const std::string what = std::to_string(c.len1) + " x " + std::to_string(c.len2) +
                             (p.M ? ", transforms of " + std::to_string(p.M) + " points" : "") +
                             (c.overflowAtTheEnd ? ", overflowing at the end" : "");
    const bool refused = c.len1 < 1 || p.N > INT_MAX;
    std::vector<T> a = RandomReals<T>(refused ? 1 : size_t(c.len1), 70);
    if (c.overflowAtTheEnd) a[a.size() - 50] = std::numeric_limits<T>::max() / 4;
    const std::vector<T> b = RandomReals<T>(refused ? 1 : size_t(c.len2), 71);
    std::vector<T> dst(refused ? 8 : size_t(p.N) + 8), other(dst.size());
    const auto call = [&](const Library& lib, std::vector<T>& out) {
      Paint(out);
      return (lib.*conv)(a.data(), c.len1, b.data(), c.len2, out.data());
    };
    if (!MayDiffer<T>(p)) {
      ExpectSame(
          what, [&](const Library& lib) { return Outcome().Add(call(lib, dst)).Add(dst); },
          p.M <= (1 << 16));
      continue;
    }
    StatusCode t, s;
    {
      ScopedMxcsr nearest(kNearest.mxcsr);  // the bound is stated for round to nearest
      t = call(Libs().t, dst);
      s = call(Libs().s, other);
    }
    ASSERT_EQ(t, vyxStsNoErr) << what;
    ASSERT_EQ(s, vyxStsNoErr) << what;
    EXPECT_EQ(0, std::memcmp(dst.data() + p.N, other.data() + p.N, 8 * sizeof(T))) << what;
    const bool swap = c.len1 < c.len2;
    ExpectWithinTwiceTheBound<T>(p, (swap ? b : a).data(), (swap ? a : b).data(), dst.data(),
                                 other.data());
  }
}

TORVEL_CHECK(vyxsConv_32f) { CheckConvolution<float>(&Library::vyxsConv_32f); }
TORVEL_CHECK(vyxsConv_64f) { CheckConvolution<double>(&Library::vyxsConv_64f); }

// ---- The tests --------------------------------------------------------------------------------

TEST(TwoLibraries, OpenWithEveryExportedName) {
  EXPECT_EQ(Libs().t.error, "") << TORVEL_THREADED_LIBRARY;
  EXPECT_EQ(Libs().s.error, "") << TORVEL_SERIAL_LIBRARY;
}

// Both on the path this processor should get (TORVEL_EXPECT_PATH under an emulated model, else
// from the processor's features), so that a run under each model covers its path.
TEST(TwoLibraries, RunTheProcessorsPath) {
  ASSERT_EQ(Libs().t.error + Libs().s.error, "");
  std::string expected;
  if (const char* env = std::getenv("TORVEL_EXPECT_PATH")) {
    expected = env;
  } else {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    expected = (ecx & bit_SSE4_1) ? "y8" : (ecx & bit_SSSE3) ? "u8" : "m7";
  }
  EXPECT_EQ(Libs().t.vyxsGetLibVersion()->cpuCode, expected);
  EXPECT_EQ(Libs().s.vyxsGetLibVersion()->cpuCode, expected);
}

// Every check belongs to an exported function (none left behind by a rename).
TEST(TwoLibraries, EveryCheckNamesAnExportedFunction) {
  const std::vector<std::string>& names = ExportedNames();
  for (const auto& [name, check] : Checks())
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

class Exported : public ::testing::TestWithParam<std::string> {};

TEST_P(Exported, SameResultsInBothLibraries) {
  ASSERT_EQ(Libs().t.error + Libs().s.error, "");
  const auto check = Checks().find(GetParam());
  ASSERT_TRUE(check != Checks().end()) << GetParam()
                                       << " is exported but nothing here calls it through both "
                                          "libraries: add its check to this file";
  check->second();
}

INSTANTIATE_TEST_SUITE_P(TwoLibraries, Exported, ::testing::ValuesIn(ExportedNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
