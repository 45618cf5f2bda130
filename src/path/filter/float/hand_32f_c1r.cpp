// Hand-written kernels of the single-channel float 2D and row filters: eight outputs per step from
// a tap buffer of four-float broadcasts, every output summed one product at a time in window order.
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/hand_rows_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Edge outputs in groups of four; the row kernel then takes one pair. Unaligned body stores go
// out as 8-byte pieces.
constexpr HandLayout kC1R2D = {
    .stride = 1, .edgeGroups = true, .edgePairs = false, .pairStores = true, .keepAlpha = false};
constexpr HandLayout kC1RRow = {
    .stride = 1, .edgeGroups = true, .edgePairs = true, .pairStores = true, .keepAlpha = false};

}  // namespace

int owniFilter_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  return Filter2DStaggered<kC1R2D>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, kw,
                                   kh, pBuffer);
}

int owniFilterRow_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer) {
  if (K < 3) return 0;
  FillTaps(pBuffer, pKernelLast, K);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  // The SSE3 body, and every body of three taps, starts each sum with its first product; the
  // SSSE3 body of four or more taps starts at +0. Only an all-negative-zero sum tells them apart.
  if (kPathLevel < 2 || K == 3)
    return FilterRowRows<true, kC1RRow>(pWindow, srcStep, pDst, dstStep, width, height, K, taps);
  return FilterRowRows<false, kC1RRow>(pWindow, srcStep, pDst, dstStep, width, height, K, taps);
}

}  // namespace torvel::TORVEL_PATH
