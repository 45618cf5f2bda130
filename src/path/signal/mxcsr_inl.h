// Reading and loading MXCSR from path kernels that clear flags or switch the rounding state.
//
// Each access is a volatile asm with a memory clobber inside a function that is never inlined:
// the compiler can then move neither the loads of the source nor the stores of the results across
// it, so every floating-point operation of a kernel runs under the state the kernel set. The files
// that use these are also compiled with -frounding-math.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

inline constexpr uint32_t kMxcsrInvalidFlag = 0x0001;
inline constexpr uint32_t kMxcsrUnderflowFlag = 0x0010;
inline constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline constexpr uint32_t kMxcsrRoundingField = 0x6000;
inline constexpr uint32_t kMxcsrFlushToZero = 0x8000;

[[gnu::noinline]] inline uint32_t ReadMxcsr() {
  uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value) : : "memory");
  return value;
}

[[gnu::noinline]] inline void WriteMxcsr(uint32_t value) {
  asm volatile("ldmxcsr %0" : : "m"(value) : "memory");
}

}  // namespace torvel::TORVEL_PATH
