// Processor queries: CPUID feature mask, vendor, cache sizes, clock counter and frequency.
#include <cpuid.h>
#include <x86intrin.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "core/core.h"
#include "torvel.h"

namespace torvel {
namespace {

// Runs the processor's own CPUID with the given subleaf in ECX and stores EAX, EBX, ECX, EDX into
// regs in that order, the layout every reader of CpuidProvider indexes with kEax..kEdx.
void HardwareCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) {
  unsigned a, b, c, d;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

// XGETBV is issued by its encoding so that this file needs no -mxsave; it is only reached when
// CPUID reports OSXSAVE.
uint64_t HardwareXgetbv(uint32_t index) {
  // XGETBV returns the selected extended control register split over EDX:EAX; the two halves are
  // joined so the caller gets one 64-bit value.
  uint32_t lo, hi;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t(hi) << 32) | lo;
}

// The default provider; SetCpuidProvider(nullptr) puts this one back.
constexpr CpuidProvider kHardwareProvider = {&HardwareCpuid, &HardwareXgetbv};
// Read with acquire and written with release, so a thread that sees a new provider also sees the
// function pointers stored in it.
std::atomic<const CpuidProvider*> g_provider{&kHardwareProvider};

// Cached answers. Each value is stored before the flag or status that marks it valid.
std::atomic<uint64_t> ownFeatures{0};
// Set to 1 with release only after ownFeatures holds the mask, so an acquire load of 1 always
// pairs with a finished mask.
std::atomic<int32_t> ownFeaturesAreValid{0};
// Stored with release after cacheSize, so vyxGetMaxCacheSizeB can hand back the cached size once
// it reads a status other than 1.
std::atomic<int32_t> ownStatus{1};  // 1: not computed yet; then 0, 36 or 37
std::atomic<int32_t> cacheSize{0};
// The leaf-2 probe's answer for the fill, zero and copy kernels: the cores per package in the
// upper half, the size in the lower (one atomic, so a reader never pairs halves of two answers);
// -1 until worked out.
std::atomic<int64_t> tableCacheFacts{-1};

const CpuidProvider& Provider() { return *g_provider.load(std::memory_order_acquire); }

// One CPUID through the current provider, returning the single register named by reg (kEax..kEdx).
uint32_t Leaf(uint32_t leaf, int reg, uint32_t subleaf = 0) {
  uint32_t r[4];
  Provider().cpuid(r, leaf, subleaf);
  return r[reg];
}
constexpr int kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3;

// Extracts bits lo..hi inclusive: for lo 26 and hi 31 the mask is (2 << 5) - 1 = 63, six bits.
uint32_t Bits(uint32_t v, int lo, int hi) { return (v >> lo) & ((2u << (hi - lo)) - 1); }
int Bit(uint32_t v, int bit) { return int((v >> bit) & 1); }

uint32_t MaxExtendedLeaf() { return Leaf(0x80000000u, kEax); }

// Collects the leaf-2 descriptor bytes; false when leaf 2 must be queried more than once or
// reports no descriptor at all.
bool Leaf2Descriptors(uint8_t bytes[16], int* count) {
  uint32_t r[4];
  ownGetReg(r, 2, 0);
  // The low byte of EAX gives how many times leaf 2 must be run; only a single run is handled,
  // otherwise the descriptors are not read.
  if ((r[kEax] & 0xFF) != 1) return false;
  *count = 0;
  for (int reg = 0; reg < 4; ++reg) {
    uint32_t v = r[reg];
    if (v & 0x80000000u) continue;  // bit 31 set: the register holds no descriptors
    if (v == 0) continue;
    // The low byte of EAX is that run count, not a descriptor, so EAX gives at most three bytes
    // and each other register four: at most 15 of the 16 slots.
    for (int b = (reg == kEax ? 1 : 0); b < 4; ++b) bytes[(*count)++] = uint8_t(v >> (8 * b));
  }
  return *count > 0;
}

// The uint8_t byte is widened before comparing, so a descriptor above 255 never matches.
bool HasDescriptor(const uint8_t* bytes, int count, uint32_t descriptor) {
  for (int i = 0; i < count; ++i)
    if (bytes[i] == descriptor) return true;
  return false;
}

}  // namespace

const CacheDescriptor tableCache[56] = {
    {0xEC, 25165824}, {0xEB, 18874368}, {0x4D, 16777216}, {0xEA, 12582912}, {0x4C, 12582912},
    {0xE4, 8388608},  {0xDE, 8388608},  {0x4B, 8388608},  {0x47, 8388608},  {0x4E, 6291456},
    {0x4A, 6291456},  {0xE3, 4194304},  {0xDD, 4194304},  {0xD8, 4194304},  {0x49, 4194304},
    {0x29, 4194304},  {0x46, 4194304},  {0x48, 3145728},  {0xE2, 2097152},  {0xDC, 2097152},
    {0xD7, 2097152},  {0xD2, 2097152},  {0x25, 2097152},  {0x7D, 2097152},  {0x85, 2097152},
    {0x45, 2097152},  {0xD6, 1048576},  {0xD1, 1048576},  {0x23, 1048576},  {0x87, 1048576},
    {0x7C, 1048576},  {0x78, 1048576},  {0x84, 1048576},  {0x44, 1048576},  {0xD0, 524288},
    {0x22, 524288},   {0x7B, 524288},   {0x80, 524288},   {0x86, 524288},   {0x3E, 524288},
    {0x7F, 524288},   {0x83, 524288},   {0x43, 524288},   {0x3D, 393216},   {0x21, 262144},
    {0x7A, 262144},   {0x82, 262144},   {0x3C, 262144},   {0x3F, 262144},   {0x42, 262144},
    {0x3A, 196608},   {0x79, 131072},   {0x39, 131072},   {0x3B, 131072},   {0x41, 131072},
    {0, 0},
};

// Size code: bytes = (code >> 4) << ((code & 15) + 18).
const uint8_t TableCacheSize[44][2] = {
    {0xEC, 0xC3}, {0xEB, 0x93}, {0x4D, 0x16}, {0xEA, 0x34}, {0x4C, 0x34}, {0xE4, 0x15},
    {0xDE, 0x15}, {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33}, {0xE3, 0x14},
    {0xDD, 0x14}, {0xD8, 0x14}, {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32},
    {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13}, {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0xD6, 0x12}, {0xD1, 0x12}, {0x23, 0x12}, {0x87, 0x12},
    {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0xD0, 0x11}, {0x22, 0x11},
    {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11},
    {0x43, 0x11}, {0, 0},
};

void SetCpuidProvider(const CpuidProvider* provider) {
  // The provider is stored before the cache is cleared, so every answer worked out afterwards
  // comes from the new provider.
  g_provider.store(provider ? provider : &kHardwareProvider, std::memory_order_release);
  ResetCpuCache();
}

void ResetCpuCache() {
  ownFeaturesAreValid.store(0, std::memory_order_release);
  ownFeatures.store(0, std::memory_order_relaxed);
  ownStatus.store(1, std::memory_order_release);
  cacheSize.store(0, std::memory_order_relaxed);
  tableCacheFacts.store(-1, std::memory_order_relaxed);
}

void ownGetReg(uint32_t regs[4], int leaf, int subleaf) {
  Provider().cpuid(regs, uint32_t(leaf), uint32_t(subleaf));
}

int vyx_has_cpuid() { return 1; }

// The highest basic leaf, from EAX of leaf 0; other queries compare it before using leaves 2, 4
// and 11.
int vyx_max_cpuid_input() { return int(Leaf(0, kEax)); }

// The vendor string is EBX, EDX, ECX of leaf 0 in that order, compared as 12 bytes with no
// terminator.
int vyx_is_GenuineOrvik() {
  uint32_t r[4];
  ownGetReg(r, 0, 0);
  char vendor[12];
  std::memcpy(vendor + 0, &r[kEbx], 4);
  std::memcpy(vendor + 4, &r[kEdx], 4);
  std::memcpy(vendor + 8, &r[kEcx], 4);
  return std::memcmp(vendor, "GenuineOrvik", 12) == 0;
}

int vyx_has_rdtsc() { return Bit(Leaf(1, kEdx), 4); }
int vyx_is_mmx_extension() { return Bit(Leaf(1, kEdx), 23); }
int vyx_is_ssx_extension() { return Bit(Leaf(1, kEdx), 25); }
int vyx_is_wni_extension() { return Bit(Leaf(1, kEdx), 26); }
int vyx_is_htt_extension() {
  uint32_t r[4];
  ownGetReg(r, 1, 0);
  // True only when the HTT bit is set and EBX bits 16-23 report more than one logical processor
  // per package.
  return Bit(r[kEdx], 28) && Bits(r[kEbx], 16, 23) > 1;
}
int vyx_is_pni_extension() { return Bit(Leaf(1, kEcx), 0); }
int vyx_is_mni_extension() { return Bit(Leaf(1, kEcx), 9); }
int vyx_is_sse41_extension() { return Bit(Leaf(1, kEcx), 19); }
int vyx_is_sse42_extension() { return Bit(Leaf(1, kEcx), 20); }
int vyx_is_movbe() { return Bit(Leaf(1, kEcx), 22); }
int vyx_is_xlong_extension() {
  // Leaf 0x80000001 is read only when the extended range reaches it.
  if (MaxExtendedLeaf() < 0x80000001u) return 0;
  return Bit(Leaf(0x80000001u, kEdx), 29);
}
int vyx_is_avx_extension() {
  uint32_t ecx = Leaf(1, kEcx);
  // AVX counts only with both OSXSAVE (bit 27) and AVX (bit 28); XGETBV is reached only after
  // OSXSAVE is seen.
  if (!Bit(ecx, 27) || !Bit(ecx, 28)) return 0;
  // XCR0 bits 1 and 2 must both be set: the system saves both SSE and AVX register state.
  return (Provider().xgetbv(0) & 6) == 6;
}
int vyx_get_cores_on_die() {
  if (vyx_max_cpuid_input() < 4) return 1;
  // EAX bits 26-31 of leaf 4 subleaf 0 plus one; a field of 7 gives 8 cores.
  return int(Bits(Leaf(4, kEax, 0), 26, 31)) + 1;
}

// Works out the mask once from leaf 1 and serves the cached copy afterwards; two first callers
// store the same value.
int ownGetMaskFeatures(uint64_t* pMask) {
  if (ownFeaturesAreValid.load(std::memory_order_acquire)) {
    *pMask = ownFeatures.load(std::memory_order_relaxed);
    return 1;
  }
  if (!vyx_has_cpuid()) return 0;
  uint32_t r[4];
  ownGetReg(r, 1, 0);
  const uint32_t ecx = r[kEcx], edx = r[kEdx];
  uint64_t m = 0;
  if (Bit(edx, 23)) m |= kCpuMmx;
  if (Bit(edx, 25)) m |= kCpuSse;
  if (Bit(edx, 26)) m |= kCpuSse2;
  if (Bit(ecx, 0)) m |= kCpuSse3;
  if (Bit(ecx, 9)) m |= kCpuSsse3;
  if (Bit(ecx, 22)) m |= kCpuMovbe;
  if (Bit(ecx, 19)) m |= kCpuSse41;
  if (Bit(ecx, 20)) m |= kCpuSse42;
  if (Bit(ecx, 28)) m |= kCpuAvx;
  // kCpuAvxUsable adds the XCR0 check to the AVX bit, while kCpuAvx above is the CPUID bit alone.
  if (Bit(ecx, 27) && Bit(ecx, 28) && vyx_is_avx_extension()) m |= kCpuAvxUsable;
  if (Bit(ecx, 25)) m |= kCpuAes;
  if (Bit(ecx, 1)) m |= kCpuPclmulqdq;
  // Leaf 0x20000001 is queried only when the family field of leaf 1 is 0xB.
  if (Bits(r[kEax], 8, 11) == 0xB && Bit(Leaf(0x20000001u, kEdx), 1)) m |= kCpuFamilyBExt;
  ownFeatures.store(m, std::memory_order_relaxed);
  ownFeaturesAreValid.store(1, std::memory_order_release);
  *pMask = m;
  return 1;
}

StatusCode vyxGetCpuFeatures(uint64_t* pFeaturesMask, uint32_t cpuidInfo[4]) {
  uint64_t mask;
  // A failed mask is reported before the null check of pFeaturesMask.
  if (!ownGetMaskFeatures(&mask)) return vyxStsNotSupportedCpu;
  if (!pFeaturesMask) return vyxStsNullPtrErr;
  uint64_t marker;
  // The caller's eight bytes are read before being overwritten by the mask; if they match the
  // marker, cpuidInfo[0] and cpuidInfo[2] select the leaf and subleaf, otherwise leaf 1 is
  // returned.
  std::memcpy(&marker, pFeaturesMask, 8);
  *pFeaturesMask = mask;
  if (!cpuidInfo) return vyxStsNoErr;
  uint32_t r[4];
  if (std::memcmp(&marker, "pelkovad", 8) == 0)
    ownGetReg(r, int(cpuidInfo[0]), int(cpuidInfo[2]));
  else
    ownGetReg(r, 1, 0);
  for (int i = 0; i < 4; ++i) cpuidInfo[i] = r[i];
  return vyxStsNoErr;
}

int ownGetCacheSize(const CacheDescriptor* table) {
  uint8_t bytes[16];
  int count;
  if (!Leaf2Descriptors(bytes, &count)) return -1;
  // The first match is returned; the table's sizes fall from entry to entry, so that match is the
  // largest cache the descriptors name; -1 means none matched or leaf 2 was unusable.
  for (const CacheDescriptor* e = table; e->descriptor != 0; ++e)
    if (HasDescriptor(bytes, count, uint32_t(e->descriptor))) return e->sizeBytes;
  return -1;
}

int ProbeTableCacheSize() {
  // Other vendors get 0, as do unusable leaf 2 and no match.
  if (!vyx_is_GenuineOrvik()) return 0;
  uint8_t bytes[16];
  int count;
  if (!Leaf2Descriptors(bytes, &count)) return 0;
  for (const auto* e = TableCacheSize; (*e)[0] != 0; ++e)
    if (HasDescriptor(bytes, count, (*e)[0])) return ((*e)[1] >> 4) << (((*e)[1] & 15) + 18);
  return 0;
}

namespace {

// Two first callers work out the same answer and store it alike.
[[gnu::noinline]] int64_t WorkOutTableCacheFacts() {
  const int size = ProbeTableCacheSize();
  const int cores = size != 0 ? vyx_get_cores_on_die() : 1;
  // Cores in the upper 32 bits, size in the lower; since cores is at least 1, an answer of size 0
  // and 1 core is 4294967296, never negative, so it is not taken for the -1 that means not yet
  // worked out.
  const int64_t facts = (int64_t(cores) << 32) | uint32_t(size);
  tableCacheFacts.store(facts, std::memory_order_relaxed);
  return facts;
}

int64_t TableCacheFacts() {
  const int64_t facts = tableCacheFacts.load(std::memory_order_relaxed);
  return facts >= 0 ? facts : WorkOutTableCacheFacts();
}

}  // namespace

int ownGetTableCacheSize() { return int(uint32_t(TableCacheFacts())); }
int ownGetTableCacheCores() { return int(TableCacheFacts() >> 32); }

StatusCode vyxGetMaxCacheSizeB(int* pSizeBytes) {
  if (!pSizeBytes) return vyxStsNullPtrErr;
  // Status 1 means not yet computed; any other value is returned with the size cached beside it.
  int status = ownStatus.load(std::memory_order_acquire);
  if (status != 1) {
    *pSizeBytes = cacheSize.load(std::memory_order_relaxed);
    return status;
  }
  int size = 0;
  const int maxLeaf = vyx_has_cpuid() ? vyx_max_cpuid_input() : 0;
  if (!vyx_has_cpuid() || maxLeaf < 2 || !vyx_is_GenuineOrvik()) {
    status = vyxStsNotSupportedCpu;
  } else if (maxLeaf >= 4) {
    int largest = 0;
    // Walks leaf-4 subleaves until type 0 ends the list (at most 32), skipping instruction caches
    // and keeping the largest.
    for (int i = 0; i < 32; ++i) {
      uint32_t r[4];
      ownGetReg(r, 4, i);
      const uint32_t type = Bits(r[kEax], 0, 4);
      if (type == 0) break;
      if (type == 2) continue;  // instruction cache
      // Unsigned products: the same bits as the signed 32-bit arithmetic, without overflow UB.
      const uint32_t bytes = (Bits(r[kEbx], 22, 31) + 1) * (Bits(r[kEbx], 12, 21) + 1) *
                             (Bits(r[kEbx], 0, 11) + 1) * (r[kEcx] + 1);
      if (int32_t(bytes) > largest) largest = int32_t(bytes);
    }
    // No data or unified cache found gives vyxStsUnknownCacheSize with size 0.
    status = largest == 0 ? vyxStsUnknownCacheSize : vyxStsNoErr;
    size = largest;
  } else {
    // Below leaf 4 the size comes from the leaf-2 descriptor table instead.
    const int s = ownGetCacheSize(tableCache);
    status = s >= 0 ? vyxStsNoErr : vyxStsUnknownCacheSize;
    size = s >= 0 ? s : 0;
  }
  // The size is stored before the status so a reader that sees the status also sees this size.
  cacheSize.store(size, std::memory_order_relaxed);
  ownStatus.store(status, std::memory_order_release);
  *pSizeBytes = size;
  return status;
}

void vyx_get_qorvax_ident(CpuIdentity* id) {
  uint32_t r1[4], r2[4];
  ownGetReg(r1, 1, 0);
  ownGetReg(r2, 2, 0);
  const uint32_t eax = r1[kEax], ebx = r1[kEbx], ecx = r1[kEcx], edx = r1[kEdx];
  id->family = int32_t(Bits(eax, 8, 11));
  id->stepping = int32_t(Bits(eax, 0, 3));
  id->model = int32_t(Bits(eax, 4, 7));
  id->type = int32_t(Bits(eax, 12, 13));
  id->leaf1Edx = int32_t(edx);
  id->leaf2Eax = int32_t(r2[kEax]);
  id->leaf2Edx = int32_t(r2[kEdx]);
  id->mmx = Bit(edx, 23);
  id->sse = Bit(edx, 25);
  id->sse2 = Bit(edx, 26);
  id->multiLogical = Bit(edx, 28) && Bits(ebx, 16, 23) > 1;
  id->sse3 = Bit(ecx, 0);
  id->longMode = vyx_is_xlong_extension();
  id->ssse3 = Bit(ecx, 9);
  id->coresPerPackage = vyx_get_cores_on_die();
  id->sse41 = Bit(ecx, 19);
  id->sse42 = Bit(ecx, 20);
  id->extFamily = int32_t(Bits(eax, 20, 27));
  id->extModel = int32_t(Bits(eax, 16, 19));
  id->movbe = Bit(ecx, 22);
  id->avx = Bit(ecx, 28);
  id->osxsave = Bit(ecx, 27);
}

int vyxGetCpuType() {
  if (!vyx_has_cpuid()) return 0;
  CpuIdentity id;
  vyx_get_qorvax_ident(&id);
  int family = id.family, model = id.model;
  // Extended model is added for families 6 and 15: family 6 model 10 with extended model 1 becomes
  // 26.
  if (family == 6 || family == 15) model += id.extModel * 16;
  // The extended family is added before the vendor branch, so the family-15 case there is taken
  // only when the extended family is 0.
  if (family == 15) family += id.extFamily;
  // A family-6 model 26 without AVX or SSE4.2 is graded from SSE4.1 down.
  bool fromSse41 = false;
  if (vyx_is_GenuineOrvik()) {
    if (family == 6) {
      // These return values are the cpuType codes vyxStaticInitCpu switches on.
      if (model == 15 && id.ssse3) return id.coresPerPackage > 2 ? 34 : 33;
      if (model == 23 && id.sse41) return 35;
      if (model == 26) {
        if (id.avx) return 70;
        if (id.sse42) return 37;
        fromSse41 = true;
      }
      if (model == 28 && id.ssse3 && id.movbe) return 36;
    } else if (family == 15) {
      return 66;
    }
  }
  // A model-26 part without AVX or SSE4.2 skips the 70/69 grades and is graded from SSE4.1 down.
  if (!fromSse41) {
    if (id.avx) return 70;
    if (id.sse42) return 69;
  }
  if (id.sse41) return 68;
  if (id.ssse3) return 67;
  if (id.sse3) return 66;
  if (id.sse2) return 65;
  if (id.sse) return 64;
  // Long mode is checked last, after every SSE grade.
  if (id.longMode) return 96;
  return 0;
}

int vyxGetNumCoresOnDie() {
  if (!vyx_has_cpuid()) return 1;
  if (vyx_is_GenuineOrvik()) {
    const int maxLeaf = vyx_max_cpuid_input();
    if (maxLeaf < 4) return 1;
    if (maxLeaf >= 11) {
      uint32_t s0[4];
      ownGetReg(s0, 0xB, 0);
      // A zero EBX at level 0 of leaf 0xB means the leaf gives no topology; the leaf-4 count below
      // is used instead.
      if (s0[kEbx] != 0) {
        uint32_t s1[4];
        ownGetReg(s1, 0xB, 1);
        int n = int(s1[kEbx] & 0xFFFF);
        // EBX low 16 bits of level 1 count the logical processors at that level; when bit 1 of
        // level 0's count is set it is halved, so 16 becomes 8.
        return Bit(s0[kEbx], 1) ? n / 2 : n;
      }
    }
    return int(Bits(Leaf(4, kEax, 0), 26, 31)) + 1;
  }
  uint32_t r[4];
  ownGetReg(r, 0, 0);
  // Other vendors: only the one whose ECX of leaf 0 begins with these four bytes reads a count
  // from leaf 0x80000008; every other gives 1.
  if (std::memcmp(&r[kEcx], "cAMD", 4) == 0) {
    // Only the low four bits of the highest extended leaf are compared; ECX bits 0-7 plus one is
    // the count.
    if ((MaxExtendedLeaf() & 15) >= 8) return int(Bits(Leaf(0x80000008u, kEcx), 0, 7)) + 1;
    return 1;
  }
  return 1;
}

// The processor's time-stamp counter, read by RDTSC.
uint64_t vyx_get_qorvax_counter() { return __rdtsc(); }

}  // namespace torvel

extern "C" {

__attribute__((visibility("default"))) uint64_t vyxGetCpuClocks(void) {
  return torvel::vyx_get_qorvax_counter();
}

__attribute__((visibility("default"))) StatusCode vyxGetCpuFreqMhz(int* pMhz) {
  if (!pMhz) return vyxStsNullPtrErr;
  int64_t d[3];
  for (int k = 0; k < 3; ++k) {
    const uint64_t c0 = vyxGetCpuClocks();
    const time_t t0 = time(nullptr);
    // Spins until time() moves on by a second, so each later run spans about one whole second of
    // clocks.
    while (uint64_t(time(nullptr)) - uint64_t(t0) < 1) {
    }
    d[k] = int64_t(vyxGetCpuClocks() - c0);
  }
  // The first run starts at an arbitrary point within a second and is left out; the other two are
  // averaged: 3e9 clocks each gives 6e9 / 1e6 x 0.5 = 3000 MHz.
  const float sum = float(d[1]) + float(d[2]);
  *pMhz = int32_t(double(sum) / 1000000.0 * 0.5);
  return vyxStsNoErr;
}

}  // extern "C"
