// The processor path a translation unit is compiled for: every path file includes this.
//
// CMake compiles each file under src/path/ three times, defining TORVEL_PATH (m7, u8 or y8) and
// TORVEL_PATH_LEVEL (1 SSE3, 2 SSSE3, 3 SSE4.1). Everything a path file defines lives in
// torvel::TORVEL_PATH, so inline helpers and templates never merge across paths.
//
// This header declares no operation: a path file includes the family headers (declarations
// only, no include guard, such as path/signal/sum.h) of what it defines and calls, and the simd/
// headers of the vocabulary it uses.
#pragma once

#if !defined(TORVEL_PATH) || !defined(TORVEL_PATH_LEVEL)
#error "path code is compiled once per processor path: define TORVEL_PATH and TORVEL_PATH_LEVEL"
#endif

#include <pmmintrin.h>
#if TORVEL_PATH_LEVEL >= 2
#include <tmmintrin.h>
#endif
#if TORVEL_PATH_LEVEL >= 3
#include <smmintrin.h>
#endif

#include <cstddef>
#include <cstdint>

#include "core/core.h"

namespace torvel::TORVEL_PATH {

inline constexpr int kPathLevel = TORVEL_PATH_LEVEL;

}  // namespace torvel::TORVEL_PATH
