// Dispatch core: the process-wide path choice, the entry stubs with their four-slot tables, the
// module initializer and static initialisation, and the thread count.
#include <atomic>

#include "core/core.h"
#include "torvel.h"

#if TORVEL_THREADED
#include <omp.h>
#endif
#if TORVEL_TEST_HOOKS
#include "core/test_hooks.h"
#endif

// Each path's variants of the entry points, declared from the list itself: the core needs no
// path header. That the path code declares and defines them with these signatures is checked on
// the path side (src/path/entry_check.cpp).
#define TORVEL_ENTRY(name, result, params, args) result name params;
namespace torvel::m7 {
#include "core/entries.def"
}  // namespace torvel::m7
namespace torvel::u8 {
#include "core/entries.def"
}  // namespace torvel::u8
namespace torvel::y8 {
#include "core/entries.def"
}  // namespace torvel::y8
#undef TORVEL_ENTRY

#define TORVEL_EXPORT __attribute__((visibility("default")))

namespace torvel {
namespace {

// Written during loading and by every vyxStaticInit; read by every stub. Relaxed atomics are
// plain moves on x86, and a client re-running vyxStaticInit while other threads call in is then
// not a data race: a call sees the old or the new index, and every path is complete in itself.
std::atomic<int32_t> vyxJumpIndexForMergedLibs{0};
std::atomic<int32_t> vyxJumpIndexForMergedLibsLP{0};
std::atomic<uint64_t> ownFeaturesMask{7};
std::atomic<int32_t> initialized{0};
#if TORVEL_THREADED
std::atomic<int32_t> threads_omp_of_n_vyx{1};
#endif

// Slots 0 and 1 both hold the SSE3 variant: a processor without SSE3 still runs that path.
#define TORVEL_ENTRY(name, result, params, args) \
  constexpr result(*name##_arraddr[4]) params = {&m7::name, &m7::name, &u8::name, &y8::name};
#include "core/entries.def"
#undef TORVEL_ENTRY

void SetPath(int index, int lp, uint64_t enabledMask) {
  vyxJumpIndexForMergedLibs.store(index, std::memory_order_relaxed);
  vyxJumpIndexForMergedLibsLP.store(lp, std::memory_order_relaxed);
  vyxSetCpuFeaturesMask(enabledMask);
}

// Runs once when the library is loaded; no entry point needs the client to initialise anything.
// Beside the path choice it works out the leaf-2 cache probe, so that no fill, zero or copy
// queries the processor during a call.
__attribute__((constructor)) void initializer() {
  if (initialized.load(std::memory_order_relaxed)) return;
  (void)vyxStaticInit();
  (void)ownGetTableCacheSize();
  initialized.store(1, std::memory_order_relaxed);
}

}  // namespace

void ownSetStartupThreadCount() {
#if TORVEL_THREADED
  const int procs = ownGetNumProcs();
  const int maxThreads = omp_get_max_threads();
  vyxSetNumThreads(procs < maxThreads ? procs : maxThreads);
#endif
}

int GetDispatchIndex() { return vyxJumpIndexForMergedLibs.load(std::memory_order_relaxed); }
int GetDispatchIndexLP() { return vyxJumpIndexForMergedLibsLP.load(std::memory_order_relaxed); }

StatusCode vyxSetNumThreads(int n) {
#if TORVEL_THREADED
  if (n <= 0) return vyxStsSizeErr;
  threads_omp_of_n_vyx.store(n, std::memory_order_relaxed);
  return vyxStsNoErr;
#else
  (void)n;
  return vyxStsNoOperation;
#endif
}

#if TORVEL_THREADED
int ownGetNumThreads() {
#if TORVEL_TEST_HOOKS
  if (const int n = test_hooks::ThreadCountOnRead(); n > 0)
    threads_omp_of_n_vyx.store(n, std::memory_order_relaxed);
#endif
  return threads_omp_of_n_vyx.load(std::memory_order_relaxed);
}

int ownGetNumProcs() {
#if TORVEL_TEST_HOOKS
  if (const int n = test_hooks::ProcessorCount(); n > 0) return n;
#endif
  return omp_get_num_procs();
}

int ownGetTeamLimit() {
  int limit = omp_get_thread_limit();
#if TORVEL_TEST_HOOKS
  if (const int n = test_hooks::ThreadLimit(); n > 0) limit = n;
#endif
  // Every region asks for the ceiling, so the processor count it follows is read once, at the
  // first region, rather than by a system call per region. Not at start-up: the library's
  // initializer can run before the OpenMP runtime has read the process's affinity (in a statically
  // linked program), and the start-up thread count reads the count afresh for that reason.
  static std::atomic<int> machine{0};
  int procs = machine.load(std::memory_order_relaxed);
  if (procs == 0) {
    procs = omp_get_num_procs();
    machine.store(procs, std::memory_order_relaxed);
  }
#if TORVEL_TEST_HOOKS
  if (const int n = test_hooks::ProcessorCount(); n > 0) procs = n;
#endif
  const int ceiling = TeamCeiling(procs);
  return limit < ceiling ? limit : ceiling;
}
#endif

StatusCode ownRecordStep(StatusCode st) {
#if TORVEL_TEST_HOOKS
  return StatusCode(test_hooks::StepStatusOnRecord(st));
#else
  return st;
#endif
}

int ownSetFeatureMask(uint64_t mask) {
  ownFeaturesMask.store(mask, std::memory_order_relaxed);
  return 1;
}

StatusCode vyxSetCpuFeaturesMask(uint64_t mask) {
  ownSetFeatureMask(mask);
  return vyxStsNoErr;
}

int ownGetFeature(uint64_t bits) {
  return (bits & ownFeaturesMask.load(std::memory_order_relaxed)) == bits;
}

uint64_t vyxGetEnabledCpuFeatures() { return ownFeaturesMask.load(std::memory_order_relaxed); }

StatusCode vyxInit() { return vyxStaticInit(); }

StatusCode vyxStaticInitCpu(int cpuType) {
  ownSetStartupThreadCount();
  switch (cpuType) {
    case 0: case 32: case 66:
      SetPath(1, 0, 0xF);
      return vyxStsNoErr;
    case 33: case 34: case 67:
      SetPath(2, 0, 0x1F);
      return vyxStsNoErr;
    case 36:
      SetPath(2, 1, 0x1F);
      return vyxStsNoErr;
    case 35: case 68:
      SetPath(3, 0, 0x5F);
      return vyxStsNoErr;
    case 37: case 69:
      SetPath(3, 0, 0xDF);
      return vyxStsNoErr;
    case 38: case 71:
      SetPath(3, 0, 0xCDF);
      return vyxStsNoErr;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 64: case 65: case 96:
      return vyxStsNotSupportedCpu;
    case -1:
      return vyxInit();
    default:
      return vyxStsCpuMismatch;
  }
}

StatusCode vyxInitCpu(int cpuType) { return vyxStaticInitCpu(cpuType); }

}  // namespace torvel

extern "C" {

TORVEL_EXPORT StatusCode vyxStaticInit(void) {
  using namespace torvel;
  ownSetStartupThreadCount();
  uint64_t mask = 0;  // holds no request marker, so the information block receives leaf 1
  uint32_t info[4];
  StatusCode status = vyxGetCpuFeatures(&mask, info);
  if (status != vyxStsNoErr) {
    SetPath(0, 0, 7);
  } else if (mask & kCpuSse41) {
    SetPath(3, 0, mask & 0xCDF);
  } else if ((mask & kCpuSsse3) && (mask & kCpuMovbe)) {
    SetPath(2, 1, mask & 0x1F);
  } else if (mask & kCpuSsse3) {
    SetPath(2, 0, mask & 0x1F);
  } else if (mask & kCpuSse3) {
    SetPath(1, 0, mask & 0xF);
  } else {
    SetPath(0, 0, mask & 7);
    status = vyxStsNotSupportedCpu;
  }
  if (!vyx_has_cpuid() || !vyx_is_GenuineOrvik()) return vyxStsNonOrvikCpu;
  return status;
}

TORVEL_EXPORT StatusCode vyxGetNumThreads(int* pNumThreads) {
  if (!pNumThreads) return vyxStsNullPtrErr;
#if TORVEL_THREADED
  *pNumThreads = torvel::ownGetNumThreads();
  return vyxStsNoErr;
#else
  *pNumThreads = 1;
  return vyxStsNoOperation;
#endif
}

// The stubs: one load of the index, one table load, and a tail jump into the variant with the
// caller's arguments untouched.
#define TORVEL_ENTRY(name, result, params, args)                                       \
  TORVEL_EXPORT result name params {                                                  \
    return torvel::name##_arraddr[torvel::vyxJumpIndexForMergedLibs.load(             \
        std::memory_order_relaxed)] args;                                             \
  }
#include "core/entries.def"
#undef TORVEL_ENTRY

}  // extern "C"
