// Core services shared by every processor path: start-up state, processor queries, allocation.
#pragma once

#include <cstdint>

#include "torvel_types.h"

namespace torvel {

// ---- Dispatch and start-up -------------------------------------------------------------------

// The code path every stub jumps to: 0 (no SSE3, runs the SSE3 path), 1 SSE3, 2 SSSE3, 3 SSE4.1.
int GetDispatchIndex();
// Set beside the index: 1 for SSSE3 with MOVBE and without SSE4.1; nothing reads it.
int GetDispatchIndexLP();

StatusCode vyxStaticInitCpu(int cpuType);
StatusCode vyxInitCpu(int cpuType);
StatusCode vyxInit();
StatusCode vyxSetNumThreads(int n);
// The thread count vyxStaticInit and vyxStaticInitCpu set, in the threaded library: the smaller
// of the processor count the OpenMP runtime reports and omp_get_max_threads(). Nothing in the
// single-threaded library. The statically linked test executables call it again from main
// (tests/support/main.cpp says why).
void ownSetStartupThreadCount();
StatusCode vyxSetCpuFeaturesMask(uint64_t mask);
int ownSetFeatureMask(uint64_t mask);
int ownGetFeature(uint64_t bits);
uint64_t vyxGetEnabledCpuFeatures();
// The most threads a parallel region asks for on a machine of `procs` processors: a small multiple
// of the processor count, so that a thread count stored beyond the machine (vyxSetNumThreads keeps
// any positive int) asks for no team the OpenMP runtime cannot start, and never fewer than
// kLeastTeamCeiling, so that a machine of one or two processors still runs the teams of eight
// that split the tests' bands. A team the runtime cannot start ends the process inside GCC's
// libgomp ("Out of memory allocating ..." for the team's record, or a thread it cannot create:
// the kernel's process or map limit, an address-space limit), with no status to give back. No
// fixed ceiling serves: one high enough for the largest machine lets two callers' teams on a
// small one pass the kernel's map limit together, or one team an address-space limit. Every team
// gives the same bits, so a count cut here loses only time.
constexpr int kTeamThreadsPerProcessor = 2;
constexpr int kLeastTeamCeiling = 64;
constexpr int TeamCeiling(int procs) {
  const int64_t ceiling = int64_t(kTeamThreadsPerProcessor) * procs;
  return ceiling < kLeastTeamCeiling ? kLeastTeamCeiling
         : ceiling > INT32_MAX       ? INT32_MAX
                                     : int(ceiling);
}

// Path objects shared by both libraries are compiled without TORVEL_THREADED: they see neither.
#if defined(TORVEL_THREADED) && TORVEL_THREADED
// The thread count as stored by vyxSetNumThreads (any positive int; path code reads it through
// ReadThreadCount of path/simd/team.h, which bounds it by ownGetTeamLimit).
int ownGetNumThreads();
// The processor count the OpenMP runtime reports (omp_get_num_procs, the processors the process
// may run on), read at each call (the static archives let a test hook stand in for it).
int ownGetNumProcs();
// The smaller of TeamCeiling(the processor count, read at the first region) and the OpenMP
// runtime's thread limit (omp_get_thread_limit, set by OMP_THREAD_LIMIT; the static archives let
// test hooks stand in for both).
int ownGetTeamLimit();
#endif
// The status a run of steps (path/simd/team.h, StepStatus) records for a step that returned st:
// st itself (the static archives let a test hook replace one step's, so that a test can make one
// share of a team fail).
StatusCode ownRecordStep(StatusCode st);

// ---- Processor features and queries ----------------------------------------------------------

enum CpuFeature : uint64_t {
  kCpuMmx = 0x1,
  kCpuSse = 0x2,
  kCpuSse2 = 0x4,
  kCpuSse3 = 0x8,
  kCpuSsse3 = 0x10,
  kCpuMovbe = 0x20,
  kCpuSse41 = 0x40,
  kCpuSse42 = 0x80,
  kCpuAvx = 0x100,
  kCpuAvxUsable = 0x200,
  kCpuAes = 0x400,
  kCpuPclmulqdq = 0x800,
  kCpuFamilyBExt = 0x1000,
};

// Every CPUID and XGETBV the library executes goes through this provider, so tests can present
// synthetic processors. cpuid stores EAX, EBX, ECX, EDX in that order.
struct CpuidProvider {
  void (*cpuid)(uint32_t regs[4], uint32_t leaf, uint32_t subleaf);
  uint64_t (*xgetbv)(uint32_t index);
};
// Installs a provider (nullptr restores the processor's own) and forgets every cached answer.
void SetCpuidProvider(const CpuidProvider* provider);
// Forgets the cached feature mask, cache size and leaf-2 probe, so the next query asks the
// provider again.
void ResetCpuCache();

void ownGetReg(uint32_t regs[4], int leaf, int subleaf);
int vyx_has_cpuid();
int vyx_max_cpuid_input();
int vyx_is_GenuineOrvik();
int ownGetMaskFeatures(uint64_t* pMask);
StatusCode vyxGetCpuFeatures(uint64_t* pFeaturesMask, uint32_t cpuidInfo[4]);
StatusCode vyxGetMaxCacheSizeB(int* pSizeBytes);

struct CacheDescriptor {
  int32_t descriptor;
  int32_t sizeBytes;
};
extern const CacheDescriptor tableCache[56];  // 55 descriptors, then {0, 0}
int ownGetCacheSize(const CacheDescriptor* table);

// The leaf-2 probe behind the streaming decisions of the fill, zero and copy kernels: the largest
// cache of the leaf-2 descriptors down to 512 KiB, or 0 when the vendor is another or nothing
// matches. It asks the processor each time it runs.
extern const uint8_t TableCacheSize[44][2];  // 43 {descriptor, size code}, then {0, 0}
int ProbeTableCacheSize();

// What the kernels read instead: the probe's answer, worked out once when the library loads (and
// again on first use after ResetCpuCache), with the cores per package (vyx_get_cores_on_die) that
// the SSE3 copy divides it by; 1 core when the probe found no size. A processor query traps to
// the host on a virtual machine and costs microseconds, and the answer cannot change while the
// process runs.
int ownGetTableCacheSize();
int ownGetTableCacheCores();

// Identity record of leaf 1 and friends; only vyxGetCpuType reads it.
struct CpuIdentity {
  int32_t family, stepping, model, type;
  int32_t leaf1Edx, leaf2Eax, leaf2Edx;
  int32_t mmx, sse, sse2, multiLogical, sse3, longMode, ssse3, coresPerPackage, sse41, sse42;
  int32_t extFamily, extModel, movbe, avx, osxsave;
};
void vyx_get_qorvax_ident(CpuIdentity* id);
int vyxGetCpuType();
int vyxGetNumCoresOnDie();
int vyx_get_cores_on_die();
int vyx_has_rdtsc();
int vyx_is_mmx_extension();
int vyx_is_ssx_extension();
int vyx_is_wni_extension();
int vyx_is_htt_extension();
int vyx_is_pni_extension();
int vyx_is_mni_extension();
int vyx_is_sse41_extension();
int vyx_is_sse42_extension();
int vyx_is_movbe();
int vyx_is_xlong_extension();
int vyx_is_avx_extension();
uint64_t vyx_get_qorvax_counter();

// ---- Aligned allocation ----------------------------------------------------------------------

// 32-byte-aligned block with the system block's address in the 8 bytes before it.
void* vyxMalloc(int bytes);
void vyxFree(void* p);

// ---- Floating-point control ------------------------------------------------------------------

// MXCSR: the rounding field is 0x6000 (0 nearest, 0x2000 down, 0x4000 up, 0x6000 toward zero).
// vyx_set_rc_ssx compares rc with the whole field and ORs it in; it returns the old MXCSR.
int vyx_set_rc_ssx(int rc);
void vyx_set_cw_ssx(int value);
int ps_get_ssx();
int ps_set_ssx(int value, int mask);
int vyx_clear_ssx();
int vyx_tst_daz_ssx();  // 1 when the processor offers the denormals-are-zero control
// The x87 control and status words, zero-extended.
int ps_get_cw_fpu();
int ps_set_cw_fpu(int value, int mask);
void vyx_set_rcpc_fpu(int value, int mask);
void vyx_set_cw_fpu(int value);
int ps_get_sw_fpu();
int ps_clear_fpu();
// Portable bits: exceptions 0x10 invalid, 0x8 zero divide, 0x4 overflow, 0x2 underflow,
// 0x1 inexact, 0x80000 denormal; rounding field 0x300; precision field 0x30000 (0x20000 24-bit,
// 0x10000 53-bit, 0 64-bit); 0x40000 infinity control.
uint64_t vyx_control87(uint64_t newBits, uint64_t mask);
uint64_t vyx_status87();
uint64_t vyx_clear87();
int vyx_isnan(double x);
int vyx_finite(double x);

// The floating-point state of a parallel region (path/simd/team.h opens every region through
// these): the caller's MXCSR is read before the fork; each worker thread loads the caller's
// control bits (rounding, flush-to-zero, denormals-are-zero, exception masks) with no flag raised
// when its share begins, and when the share ends hands back the flags it raised and loads its
// own MXCSR again; after the join the caller's MXCSR gains the workers' flags, so the caller sees
// the flags the work raised wherever it ran, and keeps the flags it had.
uint32_t ownRegionCallerMxcsr();
// Returns the worker's own MXCSR, for ownRegionWorkerEnd.
uint32_t ownRegionWorkerBegin(uint32_t caller);
// Returns the flags raised since ownRegionWorkerBegin.
uint32_t ownRegionWorkerEnd(uint32_t own);
void ownRegionMergeFlags(uint32_t raised);

}  // namespace torvel
