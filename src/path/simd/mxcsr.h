// MXCSR access for path kernels that clear flags or switch the rounding state.
//
// Each access is a call of the core's out-of-line control helpers: the compiler can move neither
// the loads of the source nor the stores of the results across it, so every floating-point
// operation of a kernel runs under the state the kernel set. Only a path source named
// *_mxcsr.cpp may include this header: CMake builds exactly those with -frounding-math and
// TORVEL_ROUNDING_MATH=1, and the audit test audit.rounding_math checks the rest of the rule.
#pragma once

#include "path/path.h"

#if !defined(TORVEL_ROUNDING_MATH) || !TORVEL_ROUNDING_MATH
#error "path/simd/mxcsr.h needs -frounding-math: include it only from a source named *_mxcsr.cpp"
#endif

namespace torvel::TORVEL_PATH {

inline constexpr uint32_t kMxcsrInvalidFlag = 0x0001;
inline constexpr uint32_t kMxcsrUnderflowFlag = 0x0010;
inline constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline constexpr uint32_t kMxcsrRoundingField = 0x6000;
inline constexpr uint32_t kMxcsrToNearest = 0x0000;  // ties to even
inline constexpr uint32_t kMxcsrTowardZero = 0x6000;
inline constexpr uint32_t kMxcsrFlushToZero = 0x8000;

inline uint32_t ReadMxcsr() { return uint32_t(ps_get_ssx()); }

inline void WriteMxcsr(uint32_t value) { vyx_set_cw_ssx(int(value)); }

// Unless the rounding field already equals bits: clears the field and ORs bits in (a field value,
// or a whole word saved earlier, whose bits then all come back). Returns the MXCSR before.
inline uint32_t SetRoundingField(uint32_t bits) { return uint32_t(vyx_set_rc_ssx(int(bits))); }

// Gives the caller its MXCSR back whole (denormals-are-zero and flush-to-zero included) when the
// rounding field or the invalid-operation flag now differs from the word saved on entry: the
// exit of a kernel that may raise invalid-operation on saturation and must not leave it raised.
inline void RestoreOnExit(uint32_t saved, uint32_t now) {
  if ((now ^ saved) & (kMxcsrRoundingField | kMxcsrInvalidFlag)) WriteMxcsr(saved);
}

// Forces v to be computed here, before whatever the next control call changes.
template <class V>
inline void PinBeforeSwitch(V& v) {
  __asm__ volatile("" : "+x"(v)::"memory");
}

}  // namespace torvel::TORVEL_PATH
