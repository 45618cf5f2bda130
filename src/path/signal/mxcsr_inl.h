// Reading and loading MXCSR from path kernels that clear flags or switch the rounding state.
//
// Each access is a call of the core's out-of-line control helpers: the compiler can then move
// neither the loads of the source nor the stores of the results across it, so every
// floating-point operation of a kernel runs under the state the kernel set. The files that use
// these are also compiled with -frounding-math.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

inline constexpr uint32_t kMxcsrInvalidFlag = 0x0001;
inline constexpr uint32_t kMxcsrUnderflowFlag = 0x0010;
inline constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline constexpr uint32_t kMxcsrRoundingField = 0x6000;  // 0 is to nearest, ties to even
inline constexpr uint32_t kMxcsrTowardZero = 0x6000;
inline constexpr uint32_t kMxcsrFlushToZero = 0x8000;

inline uint32_t ReadMxcsr() { return uint32_t(ps_get_ssx()); }

inline void WriteMxcsr(uint32_t value) { vyx_set_cw_ssx(int(value)); }

}  // namespace torvel::TORVEL_PATH
