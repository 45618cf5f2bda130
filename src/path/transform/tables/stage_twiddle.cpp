// Pass plans of the complex radix-4 transforms and the stage twiddle tables that follow them,
// 32-bit and 64-bit.
#include "path/path.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/pass_plan_inl.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {

PassPlan StagePassPlan_32f(int order) { return PassPlanOf32f(order); }
PassPlan StagePassPlan_64f(int order) { return PassPlanOf64f(order); }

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
