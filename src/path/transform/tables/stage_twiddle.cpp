// Pass plans of the complex radix-4 transforms and the stage twiddle tables that follow them,
// 32-bit and 64-bit.
#include "path/path.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

// Bits of the next twiddle pass of a 32-bit plan, given the bits r still to do and whether it
// is the first twiddle pass. The SSE3 kernels take radix 8 early where they can (a radix-8 first
// twiddle pass at the orders listed); the SSSE3 and SSE4.1 kernels put their radix-4 passes
// first and end on radix 8.
int NextPassBits32f(int order, int r, bool first) {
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
int FirstPassBits64f(int order) {
  if constexpr (kPathLevel == 1) {
    return (order == 4 || order == 6) ? 2 : 3;
  } else {
    return (order == 4 || order == 5 || order == 7 || order == 8 || order == 10) ? 2 : 3;
  }
}
int NextPassBits64f(int r) {
  if constexpr (kPathLevel == 1) {
    return (r == 2 || r == 4) ? 2 : 3;
  } else {
    return (r == 2 || r == 4 || r == 5 || r == 7) ? 2 : 3;
  }
}

}  // namespace

PassPlan StagePassPlan_32f(int order) {
  PassPlan plan{2, 0, {}};
  if (order <= 3) return plan;  // up to 8 points there is no twiddle pass
  for (int done = 2; done < order;) {
    const int bits = NextPassBits32f(order, order - done, plan.passCount == 0);
    plan.passBits[plan.passCount++] = static_cast<uint8_t>(bits);
    done += bits;
  }
  return plan;
}

PassPlan StagePassPlan_64f(int order) {
  PassPlan plan{FirstPassBits64f(order), 0, {}};
  if (order <= 3) return plan;
  for (int done = plan.firstBits; done < order;) {
    const int bits = NextPassBits64f(order - done);
    plan.passBits[plan.passCount++] = static_cast<uint8_t>(bits);
    done += bits;
  }
  return plan;
}

namespace {

// Per pass, groups of kLanes consecutive butterflies j; per group and k = 1 .. R-1 the kLanes
// cosines then the kLanes negated sines of W^(k*j). Each run is one aligned 16-byte vector that
// the kernels multiply lane by lane with as many consecutive butterflies: four floats (32-bit)
// or two doubles (64-bit), real parts then imaginary parts.
template <int kLanes, typename T>
T* BuildStageTable(const PassPlan& plan, int order, const T* base, int baseOrder, T* out) {
  T* w = out;
  int done = plan.firstBits;
  for (int p = 0; p < plan.passCount; ++p) {
    done += plan.passBits[p];
    const int radix = 1 << plan.passBits[p];
    const int64_t span = int64_t(1) << done, stride = int64_t(1) << (baseOrder - done);
    for (int64_t g = 0; g < span / (kLanes * radix); ++g)
      for (int k = 1; k < radix; ++k) {
        for (int lane = 0; lane < kLanes; ++lane) {
          const TwiddleValue<T> t = FoldTwiddle(base, k * (kLanes * g + lane), span / 4, stride);
          w[lane] = t.cos;
          w[kLanes + lane] = t.negSin;
        }
        w += 2 * kLanes;
      }
  }
  // The region is 2N elements (8N or 16N bytes); the plans fill less than that.
  return NextAligned32(out + 2 * (int64_t(1) << order));
}

}  // namespace

// Up to 8 points there is no twiddle pass: nothing is written and out comes back as it is.
float* vyxs_initTabTwd_L1_32f(int order, const float* base, int baseOrder, float* out) {
  if (order <= 3) return out;
  return BuildStageTable<4>(StagePassPlan_32f(order), order, base, baseOrder, out);
}
double* vyxs_initTabTwd_L1_64f(int order, const double* base, int baseOrder, double* out) {
  if (order <= 3) return out;
  return BuildStageTable<2>(StagePassPlan_64f(order), order, base, baseOrder, out);
}

}  // namespace torvel::TORVEL_PATH
