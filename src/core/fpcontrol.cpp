// Floating-point control helpers: MXCSR and the x87 control and status words.
//
// Built with -frounding-math. Every switch is an asm statement with a memory clobber in a
// non-inlined function, so the compiler cannot move floating-point work across it.
#include <cstring>

#include "core/core.h"

namespace torvel {
namespace {

// Bits 13 and 14 of MXCSR, its rounding-control field; vyx_set_rc_ssx expects a mode already
// shifted into this position.
constexpr unsigned kMxcsrRounding = 0x6000;
// The exception flags: invalid, denormal, zero divide, overflow, underflow, inexact.
constexpr unsigned kMxcsrFlags = 0x3F;

// x87 control-word exception masks and the portable bits that stand for them.
struct BitPair {
  uint64_t portable;
  unsigned x87;
};
// Each pair maps one x87 control-word mask bit to its portable bit, in both directions; e.g.
// control word 0x1 gives portable 0x10, and portable 0x80000 gives control word 0x2.
constexpr BitPair kExceptionBits[] = {
    {0x10, 0x1}, {0x8, 0x4}, {0x4, 0x8}, {0x2, 0x10}, {0x1, 0x20}, {0x80000, 0x2},
};

__attribute__((noinline)) unsigned ReadMxcsr() {
  unsigned v;
  __asm__ volatile("stmxcsr %0" : "=m"(v)::"memory");
  return v;
}

__attribute__((noinline)) void WriteMxcsr(unsigned v) {
  __asm__ volatile("ldmxcsr %0" ::"m"(v) : "memory");
}

__attribute__((noinline)) unsigned ReadControlWord() {
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw)::"memory");
  return cw;
}

__attribute__((noinline)) void WriteControlWord(unsigned value) {
  const unsigned short cw = static_cast<unsigned short>(value);
  __asm__ volatile("fldcw %0" ::"m"(cw) : "memory");
}

__attribute__((noinline)) unsigned ReadStatusWord() {
  unsigned short sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw)::"memory");
  return sw;
}

__attribute__((noinline)) void WaitForX87() { __asm__ volatile("fwait" ::: "memory"); }

__attribute__((noinline)) void ClearX87Exceptions() { __asm__ volatile("fnclex" ::: "memory"); }

// Serves both the control and the status word: the low six bits line up, as masks in one and
// raised flags in the other.
uint64_t PortableExceptions(unsigned word) {
  uint64_t bits = 0;
  for (const BitPair& b : kExceptionBits)
    if (word & b.x87) bits |= b.portable;
  return bits;
}

uint64_t PortableControl(unsigned cw) {
  uint64_t bits = PortableExceptions(cw);
  // Rounding control moves from bits 10–11 down to bits 8–9; X87Control shifts it back.
  bits |= (cw & 0xC00) >> 2;
  const unsigned precision = cw & 0x300;
  if (precision == 0x000) bits |= 0x20000;
  if (precision == 0x200) bits |= 0x10000;  // 0x300 (64-bit) and the reserved 0x100 give 0
  if (cw & 0x1000) bits |= 0x40000;
  return bits;
}

// Undoes PortableControl, except that the reserved precision 0x100, which reads as 0, comes back
// as 0x300.
unsigned X87Control(uint64_t bits) {
  unsigned cw = 0;
  for (const BitPair& b : kExceptionBits)
    if (bits & b.portable) cw |= b.x87;
  cw |= unsigned(bits & 0x300) << 2;
  const uint64_t precision = bits & 0x30000;
  if (precision == 0) cw |= 0x300;
  if (precision == 0x10000) cw |= 0x200;  // 0x20000 and 0x30000 give 24-bit (0x000)
  if (bits & 0x40000) cw |= 0x1000;
  return cw;
}

}  // namespace

int vyx_set_rc_ssx(int rc) {
  const unsigned old = ReadMxcsr();
  // Skips the write when the mode already matches; returns the whole old MXCSR, flags included,
  // which vyx_set_cw_ssx can write back.
  if ((old & kMxcsrRounding) != unsigned(rc)) WriteMxcsr((old & ~kMxcsrRounding) | unsigned(rc));
  return int(old);
}

void vyx_set_cw_ssx(int value) { WriteMxcsr(unsigned(value)); }

int ps_get_ssx() { return int(ReadMxcsr()); }

// Only bits set in mask change; e.g. mask 0x6000 with value 0x2000 changes the rounding and keeps
// every flag and exception mask.
int ps_set_ssx(int value, int mask) {
  const unsigned old = ReadMxcsr();
  WriteMxcsr((old & ~unsigned(mask)) | (unsigned(value) & unsigned(mask)));
  return int(old);
}

int vyx_clear_ssx() {
  const unsigned old = ReadMxcsr();
  WriteMxcsr(0x1F80);
  return int(old);
}

int vyx_tst_daz_ssx() {
  // fxsave needs a 16-byte-aligned 512-byte area. A zero MXCSR_MASK counts as no DAZ support,
  // which is bit 6 of the mask.
  alignas(16) unsigned char area[512];
  std::memset(area, 0, sizeof area);
  __asm__ volatile("fxsave %0" : "=m"(area)::"memory");
  uint32_t mxcsrMask;
  std::memcpy(&mxcsrMask, area + 28, 4);  // MXCSR at byte 24, MXCSR_MASK at 28
  return mxcsrMask != 0 && (mxcsrMask & 0x40) != 0;
}

int ps_get_cw_fpu() { return int(ReadControlWord()); }

int ps_set_cw_fpu(int value, int mask) {
  const unsigned old = ReadControlWord();
  WriteControlWord((old & ~unsigned(mask)) | (unsigned(value) & unsigned(mask)));
  return int(old);
}

// value must lie within mask: it is ORed in unmasked, and it is compared with old & mask to skip a
// needless write.
void vyx_set_rcpc_fpu(int value, int mask) {
  const unsigned old = ReadControlWord();
  if ((old & unsigned(mask)) != unsigned(value))
    WriteControlWord((old & ~unsigned(mask)) | unsigned(value));
}

void vyx_set_cw_fpu(int value) { WriteControlWord(unsigned(value)); }

int ps_get_sw_fpu() { return int(ReadStatusWord()); }

int ps_clear_fpu() {
  const unsigned old = ReadStatusWord();
  ClearX87Exceptions();
  return int(old);
}

// The fwait lets a pending unmasked x87 exception fire before the word is read. Returns the new
// combined setting, not the old one; e.g. newBits 0x100 under mask 0x300 sets control-word bits
// 0x400.
uint64_t vyx_control87(uint64_t newBits, uint64_t mask) {
  WaitForX87();
  const uint64_t bits = (newBits & mask) | (PortableControl(ReadControlWord()) & ~mask);
  WriteControlWord(X87Control(bits));
  return bits;
}

uint64_t vyx_status87() {
  WaitForX87();
  return PortableExceptions(ReadStatusWord());
}

// Reads the flags before fnclex clears them, with no fwait first.
uint64_t vyx_clear87() {
  const uint64_t bits = PortableExceptions(ReadStatusWord());
  ClearX87Exceptions();
  return bits;
}

// The caller reads its MXCSR and hands it to a worker. The worker calls WorkerBegin with it, runs,
// then calls WorkerEnd with Begin's result. The caller then passes each worker's raised flags to
// MergeFlags.
uint32_t ownRegionCallerMxcsr() { return ReadMxcsr(); }

// Takes the caller's modes and masks but starts with no flags, so End reports only what the region
// raised.
uint32_t ownRegionWorkerBegin(uint32_t caller) {
  const unsigned own = ReadMxcsr();
  WriteMxcsr(caller & ~kMxcsrFlags);
  return own;
}

uint32_t ownRegionWorkerEnd(uint32_t own) {
  const unsigned raised = ReadMxcsr() & kMxcsrFlags;
  WriteMxcsr(own);
  return raised;
}

void ownRegionMergeFlags(uint32_t raised) {
  const unsigned now = ReadMxcsr();
  // Writes only when a flag is new to this thread.
  if (raised & kMxcsrFlags & ~now) WriteMxcsr(now | (raised & kMxcsrFlags));
}

int vyx_isnan(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  // The exponent is all ones and the fraction is nonzero; an all-ones exponent with a zero
  // fraction is an infinity, which vyx_finite also rejects.
  return ((u >> 52) & 0x7FF) == 0x7FF && (u & 0xFFFFFFFFFFFFFull) != 0;
}

int vyx_finite(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return ((u >> 52) & 0x7FF) != 0x7FF;
}

}  // namespace torvel
