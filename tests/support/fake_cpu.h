// Synthetic processors: CPUID and XGETBV answers a test sets leaf by leaf.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/core.h"

namespace torvel::test {

// The vendor string of "a processor of another vendor" where a test needs one that is neither the
// library's own ("GenuineOrvik") nor AMD's: made up, twelve characters like every vendor string.
inline constexpr const char* kOtherVendor = "OtherVendor!";

struct FakeCpu {
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> leaves;
  uint64_t xcr0 = 0;

  FakeCpu& Set(uint32_t leaf, uint32_t subleaf, uint32_t eax, uint32_t ebx, uint32_t ecx,
               uint32_t edx) {
    leaves[{leaf, subleaf}] = {eax, ebx, ecx, edx};
    return *this;
  }
  FakeCpu& Set(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    return Set(leaf, 0, eax, ebx, ecx, edx);
  }
  // Leaf 0: highest standard leaf and the 12-character vendor string (EBX, EDX, ECX).
  FakeCpu& Vendor(const std::string& vendor, uint32_t maxLeaf) {
    uint32_t r[3] = {};
    std::memcpy(r, vendor.data(), vendor.size() < 12 ? vendor.size() : 12);
    return Set(0, maxLeaf, r[0], r[2], r[1]);
  }
  FakeCpu& Leaf1(uint32_t ecx, uint32_t edx, uint32_t eax = 0x000306A9, uint32_t ebx = 0) {
    return Set(1, eax, ebx, ecx, edx);
  }
};

// Installs a FakeCpu as the library's CPUID provider for the lifetime of the object; the
// destructor restores the processor's own answers and clears every cached result.
class ScopedFakeCpu {
 public:
  explicit ScopedFakeCpu(const FakeCpu& cpu);
  ~ScopedFakeCpu();
  ScopedFakeCpu(const ScopedFakeCpu&) = delete;
  ScopedFakeCpu& operator=(const ScopedFakeCpu&) = delete;
  // CPUID queries made so far, counted by leaf.
  int Queries(uint32_t leaf) const;
};

// Whether a ScopedFakeCpu is installed; RemoveFakeCpu gives the processor's own answers back
// without one (for the tests' listener, after a test that left one behind).
bool FakeCpuInstalled();
void RemoveFakeCpu();

// A processor of the given vendor (highest standard leaf 2) whose only leaf-2 cache descriptor
// is `descriptor`, e.g. 0x43 512 KiB, 0x44 1 MiB, 0x45 2 MiB, 0xEC 24 MiB.
FakeCpu Leaf2CacheCpu(const std::string& vendor, uint32_t descriptor);

// Leaf-1 register bits.
inline constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
inline constexpr uint32_t kEcxSse3 = 1u << 0, kEcxPclmul = 1u << 1, kEcxSsse3 = 1u << 9,
                          kEcxSse41 = 1u << 19, kEcxSse42 = 1u << 20, kEcxMovbe = 1u << 22,
                          kEcxAes = 1u << 25, kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
inline constexpr uint32_t kEdxBase = kEdxMmx | kEdxSse | kEdxSse2;

// A processor with SSE4.1 whose leaf 2 reports one cache descriptor (0x7D is 2 MiB) and whose
// leaf 4 reports `cores` cores per package: what the fill, zero and copy kernels' cache probe
// reads.
inline FakeCpu CacheProbeCpu(const char* vendor, uint8_t descriptor, int cores) {
  FakeCpu cpu;
  cpu.Vendor(vendor, 4).Leaf1(kEcxSse3 | kEcxSsse3 | kEcxSse41, kEdxBase);
  cpu.Set(2, 0x00000001u | uint32_t(descriptor) << 8, 0, 0, 0);
  cpu.Set(4, 0, uint32_t(cores - 1) << 26 | 0x121, 0x01C0003F, 0x3F, 0);
  return cpu;
}

}  // namespace torvel::test
