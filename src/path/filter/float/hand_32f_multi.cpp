// Hand-written kernels of the three- and four-channel float 2D and row filters: a row is one run
// of floats, four consecutive outputs one vector whatever channels they hold, summed one product
// at a time in window order; AC4R merges each destination pixel's fourth float back unchanged.
#include <iterator>

#include "path/filter/float/filter_32f.h"
#include "path/filter/float/hand_rows_inl.h"
#include "path/path.h"
#include "path/simd/address.h"

namespace torvel::TORVEL_PATH {

// Entry e keeps every lane but e (the computed colours), entry 4 + e only lane e (the alpha).
alignas(16) constexpr uint32_t MASK_AC4[32] = {
    0,   ~0u, ~0u, ~0u, ~0u, 0,   ~0u, ~0u, ~0u, ~0u, 0,   ~0u, ~0u, ~0u, ~0u, 0,
    ~0u, 0,   0,   0,   0,   ~0u, 0,   0,   0,   0,   ~0u, 0,   0,   0,   0,   ~0u};
static_assert(std::size(MASK_AC4) == 32, "eight entries of four lanes");
const uint32_t (&AS_MASK_D)[32] = MASK_AC4;

namespace {

using namespace filter;

// Three channels stagger the taps by three floats, so most windows straddle vectors; the edge
// routine takes whole groups of four. Four channels stagger them by a whole vector, and the edge
// floats are single sums (AC4R leaves out the alpha). The row kernels' edges are single sums.
constexpr HandLayout kC3R2D = {
    .stride = 3, .edgeGroups = true, .edgePairs = false, .pairStores = false, .keepAlpha = false};
constexpr HandLayout kC4R = {
    .stride = 4, .edgeGroups = false, .edgePairs = false, .pairStores = false, .keepAlpha = false};
constexpr HandLayout kAC4R = {
    .stride = 4, .edgeGroups = false, .edgePairs = false, .pairStores = false, .keepAlpha = true};
constexpr HandLayout kC3RRow = {
    .stride = 3, .edgeGroups = false, .edgePairs = false, .pairStores = false, .keepAlpha = false};

// Four channels: a source step of 16s with a window on the float grid gives every row the same
// alignment, and the head brings the body's loads onto boundaries; any other step or window is
// read unaligned from the row start. Neither declines.
template <HandLayout L>
int Filter2DPixelVectors(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                         int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  if (kw < 3) return 0;
  FillTaps(pBuffer, pKernelLast, int64_t(kw) * kh);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  if ((srcStep & 15) == 0 && IsAligned<4>(pWindow))
    return HandRows<true, false, L>(pWindow, srcStep, pDst, dstStep, 4 * width, height, kw, kh,
                                    taps,
                                    [](const float* w) { return HeadOutputs(BytesPast16(w)); });
  return HandRows<false, false, L>(pWindow, srcStep, pDst, dstStep, 4 * width, height, kw, kh, taps,
                                   [](const float*) { return 0; });
}

// The body of four or more taps sums from +0; the three-tap body starts with its first product.
template <HandLayout L>
int FilterRowMulti(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                   int height, const float* pKernelLast, int K, float* pBuffer) {
  if (K < 3) return 0;
  FillTaps(pBuffer, pKernelLast, K);
  const auto* taps = reinterpret_cast<const __m128*>(pBuffer);
  const int floats = L.stride * width;
  if (K == 3)
    return FilterRowRows<true, L>(pWindow, srcStep, pDst, dstStep, floats, height, K, taps);
  return FilterRowRows<false, L>(pWindow, srcStep, pDst, dstStep, floats, height, K, taps);
}

}  // namespace

int owniFilter_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  return Filter2DStaggered<kC3R2D>(pWindow, srcStep, pDst, dstStep, 3 * width, height, pKernelLast,
                                   kw, kh, pBuffer);
}

int owniFilter_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                       int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  return Filter2DPixelVectors<kC4R>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, kw,
                                    kh, pBuffer);
}

int owniFilter_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                        int height, const float* pKernelLast, int kw, int kh, float* pBuffer) {
  return Filter2DPixelVectors<kAC4R>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast,
                                     kw, kh, pBuffer);
}

int owniFilterRow_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer) {
  return FilterRowMulti<kC3RRow>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, K,
                                 pBuffer);
}

int owniFilterRow_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                          int height, const float* pKernelLast, int K, float* pBuffer) {
  return FilterRowMulti<kC4R>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, K,
                              pBuffer);
}

int owniFilterRow_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                           int height, const float* pKernelLast, int K, float* pBuffer) {
  return FilterRowMulti<kAC4R>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, K,
                               pBuffer);
}

}  // namespace torvel::TORVEL_PATH
