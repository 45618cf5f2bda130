// The synthetic CPUID provider behind ScopedFakeCpu.
#include "support/fake_cpu.h"

namespace torvel::test {
namespace {

// Points at the caller's FakeCpu, not a copy, so that object must outlive the ScopedFakeCpu that
// installed it.
const FakeCpu* g_cpu = nullptr;
std::map<uint32_t, int> g_queries;

void FakeCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) {
  // Counted before the lookup, so a leaf the test never set still counts as queried.
  ++g_queries[leaf];
  // A leaf or subleaf the test did not set reads as zeros.
  auto it = g_cpu->leaves.find({leaf, subleaf});
  for (int i = 0; i < 4; ++i) regs[i] = it == g_cpu->leaves.end() ? 0 : it->second[i];
}

// Every XCR index reads the same xcr0 value.
uint64_t FakeXgetbv(uint32_t) { return g_cpu->xcr0; }

constexpr CpuidProvider kFakeProvider = {&FakeCpuid, &FakeXgetbv};

}  // namespace

FakeCpu Leaf2CacheCpu(const std::string& vendor, uint32_t descriptor) {
  FakeCpu cpu;
  cpu.Vendor(vendor, 2).Leaf1(kEcxSse3, kEdxBase).Set(2, 1, descriptor, 0, 0);
  return cpu;
}

ScopedFakeCpu::ScopedFakeCpu(const FakeCpu& cpu) {
  g_cpu = &cpu;
  // Counts start from zero for each processor installed.
  g_queries.clear();
  SetCpuidProvider(&kFakeProvider);
}

ScopedFakeCpu::~ScopedFakeCpu() { RemoveFakeCpu(); }

bool FakeCpuInstalled() { return g_cpu != nullptr; }

void RemoveFakeCpu() {
  SetCpuidProvider(nullptr);
  g_cpu = nullptr;
}

// A leaf never queried gives 0 without adding an entry to the map.
int ScopedFakeCpu::Queries(uint32_t leaf) const {
  auto it = g_queries.find(leaf);
  return it == g_queries.end() ? 0 : it->second;
}

}  // namespace torvel::test
