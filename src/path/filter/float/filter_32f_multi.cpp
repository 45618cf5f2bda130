// Three- and four-channel float 2D and row filters: the checks scaled to the pixel, the tap buffers
// and row bands of the single-channel filters, and per band the width-unrolled driver (SSSE3 and
// SSE4.1, C3R and C4R), the hand kernel or the plain loop.
#include "path/filter/common/bands_inl.h"
#include "path/filter/common/filter_args.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/row_band_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Picks a layout at compile time: each value selects its kLayout entry and whether the
// width-unrolled driver is compiled in.
enum class Channels { kC3R, kC4R, kAC4R };

using HandKernel = decltype(&owniFilter_32f_C3R);
using RowHandKernel = decltype(&owniFilterRow_32f_C3R);
using PlainLoopFn = decltype(&FilterPlainLoop_32f_C3R);

// Everything that differs between the layouts, so that one Filter2D and one FilterRow serve all
// three.
struct MultiLayout {
  // Bytes per pixel: 12 for C3R, 16 for C4R and AC4R. Both the argument checks and WindowStart
  // take it.
  int pixelBytes;
  int handWidth;  // the 2D hand kernel takes bands wider than this
  HandKernel hand;
  RowHandKernel rowHand;
  PlainLoopFn plain;
};

// AC4R shares C4R's 16 bytes and its threshold of 3, but has kernels of its own that leave the
// fourth float alone.
template <Channels C>
constexpr MultiLayout kLayout =
    C == Channels::kC3R
        ? MultiLayout{12, 5, owniFilter_32f_C3R, owniFilterRow_32f_C3R, FilterPlainLoop_32f_C3R}
    : C == Channels::kC4R
        ? MultiLayout{16, 3, owniFilter_32f_C4R, owniFilterRow_32f_C4R, FilterPlainLoop_32f_C4R}
        : MultiLayout{16, 3, owniFilter_32f_AC4R, owniFilterRow_32f_AC4R, FilterPlainLoop_32f_AC4R};

// The width-unrolled drivers serve C3R and C4R on the SSSE3 and SSE4.1 paths; AC4R has none.
template <Channels C>
constexpr bool kWidthUnrolled = kPathLevel >= 2 && C != Channels::kAC4R;

// Only reached when kWidthUnrolled holds, so the else branch serves C4R alone.
template <Channels C>
void RunWidthUnrolled(const float* window, int srcStep, ImageSize roi, const float* pKernel, int kw,
                      int kh, float* dst, int dstStep) {
  // The tap count less four, for example 5 for a 3×3 kernel, as the single-channel filter also
  // passes to its driver.
  const ptrdiff_t tail = ptrdiff_t(kw) * kh - 4;
  if constexpr (C == Channels::kC3R) {
    ownFilter_32f_C3R_v8u8(window, srcStep, roi, pKernel, tail, kw, {kw, kh}, dst, dstStep);
  } else {
    ownFilter_32f_C4R_v8u8(window, srcStep, roi, pKernel, tail, kw, {kw, kh}, dst, dstStep);
  }
}

// Checks the arguments, then splits the rows into bands. Each band goes to the first route that
// takes it: the driver, then the hand kernel, then the plain loop.
template <Channels C>
StatusCode Filter2D(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                    const float* pKernel, ImageSize kernelSize, ImagePoint anchor) {
  constexpr MultiLayout L = kLayout<C>;
  const int width = roi.width, kw = kernelSize.width, kh = kernelSize.height;
  if (const StatusCode s = CheckFilterArgs(pSrc, srcStep, L.pixelBytes, pDst, dstStep, L.pixelBytes,
                                           roi, pKernel, kernelSize))
    return s;
  // One slice of kw * kh four-float tap entries per thread.
  RunRowBands<1>(
      pSrc, srcStep, pDst, dstStep, roi, 4 * int64_t(kw) * kh, true,
      [&](const float* src, float* dst, int rows, float* buffer) {
        // Computed per band, since each band brings its own source rows; the anchor moves the
        // start back into the border.
        const float* window = WindowStart(src, srcStep, L.pixelBytes, kernelSize, anchor);
        if constexpr (kWidthUnrolled<C>) {
          // The driver needs no tap buffer; the block was asked for all the same.
          if (width > kw) {
            RunWidthUnrolled<C>(window, srcStep, {width, rows}, pKernel, kw, kh, dst, dstStep);
            return;
          }
        }
        // The hand kernels and the plain loop read the kernel from its last tap. The product is
        // formed in 64 bits before the pointer is offset.
        const float* last = pKernel + (int64_t(kw) * kh - 1);
        // The hand kernel needs a buffer and a band wider than handWidth (5 pixels for C3R, 3 for
        // the others). It returns 0 when it declines, for example C3R with kw ≥ 4 and a step not a
        // multiple of 4; the plain loop then runs the whole band.
        if (kw > 2 && width > L.handWidth && buffer &&
            L.hand(window, srcStep, dst, dstStep, width, rows, last, kw, kh, buffer))
          return;
        L.plain(window, srcStep, dst, dstStep, width, rows, last, kw, kh);
      });
  return vyxStsNoErr;
}

// A row filter is a K×1 kernel for the checks and the window, so one source row feeds each output
// row.
template <Channels C>
StatusCode FilterRow(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                     const float* pKernel, int K, int xAnchor) {
  constexpr MultiLayout L = kLayout<C>;
  const int width = roi.width;
  if (const StatusCode s = CheckFilterArgs(pSrc, srcStep, L.pixelBytes, pDst, dstStep, L.pixelBytes,
                                           roi, pKernel, {K, 1}))
    return s;
  // Shared by every band, since the kernel is the same for all of them.
  const float* last = pKernel + (K - 1);
  // Asks for no block (size 0); RowBandWithTaps gives each band its own tap buffer.
  RunRowBands<1>(
      pSrc, srcStep, pDst, dstStep, roi, 0, true,
      [&](const float* src, float* dst, int rows, float*) {
        // The y anchor is 0 because the kernel has a single row.
        const float* window = WindowStart(src, srcStep, L.pixelBytes, {K, 1}, {xAnchor, 0});
        // Tries the row hand kernel only when K > 2 and width > 15, freeing any heap buffer as
        // soon as it returns. Otherwise, or when the kernel declines, the plain loop runs with kh
        // = 1.
        RowBandWithTaps(
            K, width,
            [&](float* buffer) {
              return L.rowHand(window, srcStep, dst, dstStep, width, rows, last, K, buffer);
            },
            [&] { L.plain(window, srcStep, dst, dstStep, width, rows, last, K, 1); });
      });
  return vyxStsNoErr;
}

}  // namespace

// The public entries only fix the layout; all checks and routing happen in Filter2D or FilterRow.
StatusCode vyxiFilter_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor) {
  return Filter2D<Channels::kC3R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                  anchor);
}

StatusCode vyxiFilter_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                              ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                              ImagePoint anchor) {
  return Filter2D<Channels::kC4R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                  anchor);
}

StatusCode vyxiFilter_32f_AC4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                               ImageSize dstRoiSize, const float* pKernel, ImageSize kernelSize,
                               ImagePoint anchor) {
  return Filter2D<Channels::kAC4R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                   anchor);
}

// As for the 2D entries, with kernelSize the tap count K of a single row.
StatusCode vyxiFilterRow_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor) {
  return FilterRow<Channels::kC3R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                   xAnchor);
}

StatusCode vyxiFilterRow_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                 int xAnchor) {
  return FilterRow<Channels::kC4R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                   xAnchor);
}

StatusCode vyxiFilterRow_32f_AC4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                  ImageSize dstRoiSize, const float* pKernel, int kernelSize,
                                  int xAnchor) {
  return FilterRow<Channels::kAC4R>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pKernel, kernelSize,
                                    xAnchor);
}

}  // namespace torvel::TORVEL_PATH
