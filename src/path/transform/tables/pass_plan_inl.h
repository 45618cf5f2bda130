// The pass plans of the complex radix-4 transforms, 32-bit and 64-bit, inline: the stage
// twiddle table builders and the kernels, which walk the plan on every call, follow the same
// rule.
#pragma once

#include "path/path.h"
#include "path/transform/fft_types.h"

namespace torvel::TORVEL_PATH {

// Bits of the next twiddle pass of a 32-bit plan, given the bits r still to do and whether it
// is the first twiddle pass. The SSE3 kernels take radix 8 early where they can (a radix-8 first
// twiddle pass at the orders listed); the SSSE3 and SSE4.1 kernels put their radix-4 passes
// first and end on radix 8.
inline int NextPassBits32f(int order, int r, bool first) {
  if constexpr (kPathLevel == 1) {
    if (first) {
      const bool radix8 =
          order == 5 || order == 7 || order == 10 || order == 11 || order == 13 || order == 14;
      return radix8 ? 3 : 2;
    }
    return (r == 3 || r > 4) ? 3 : 2;
  } else {
    return r % 3 == 0 ? 3 : 2;
  }
}

// The same for the 64-bit kernels, whose first pass (no twiddles) is itself radix 4 or 8.
inline int FirstPassBits64f(int order) {
  if constexpr (kPathLevel == 1) {
    return (order == 4 || order == 6) ? 2 : 3;
  } else {
    return (order == 4 || order == 5 || order == 7 || order == 8 || order == 10) ? 2 : 3;
  }
}
inline int NextPassBits64f(int r) {
  if constexpr (kPathLevel == 1) {
    return (r == 2 || r == 4) ? 2 : 3;
  } else {
    return (r == 2 || r == 4 || r == 5 || r == 7) ? 2 : 3;
  }
}

inline PassPlan PassPlanOf32f(int order) {
  PassPlan plan{2, 0, {}};
  if (order <= 3) return plan;  // up to 8 points there is no twiddle pass
  for (int done = 2; done < order;) {
    const int bits = NextPassBits32f(order, order - done, plan.passCount == 0);
    plan.passBits[plan.passCount++] = static_cast<uint8_t>(bits);
    done += bits;
  }
  return plan;
}

inline PassPlan PassPlanOf64f(int order) {
  PassPlan plan{FirstPassBits64f(order), 0, {}};
  if (order <= 3) return plan;
  for (int done = plan.firstBits; done < order;) {
    const int bits = NextPassBits64f(order - done);
    plan.passBits[plan.passCount++] = static_cast<uint8_t>(bits);
    done += bits;
  }
  return plan;
}

}  // namespace torvel::TORVEL_PATH
