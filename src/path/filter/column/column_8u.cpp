// The 8u column fast path: three output rows at a time in three float accumulator rows, summed by
// four accumulation passes (each window row widened once for up to three output rows) and
// converted back to pixels with one image conversion call per group.
#include <cstdint>

#include "path/filter/column/filter_column.h"
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/common/taps_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/image/convert_32f.h"
#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/widen.h"

namespace torvel::TORVEL_PATH {
namespace {

using filter::WindowRow;
using filter::WindowStart;

// How the last len mod 4 values of a row are read. A row with a further window row below it may
// read the four bytes from the block's first sample (at most three past the row, still inside
// the image); the others read the four bytes ending at the row's last sample and shift the
// wanted ones down, so no byte past the row is touched.
enum class Tail { kFromStart, kFromEnd };

inline __m128 PartialBlock(const uint8_t* row, int len, Tail tail) {
  const int m = len & 3;
  if (tail == Tail::kFromStart) return LoadFourAsFloat(row + (len - m));
  const uint32_t v = LoadUnaligned<uint32_t>(row + (len - 4)) >> (8 * (4 - m));
  return _mm_cvtepi32_ps(ZeroExtendFourBytes(_mm_cvtsi32_si128(int(v))));
}

// Calls op(x, s) with s[r] the four samples of row r at value x: eight values a step, then a
// block of four, then the partial block, whose lanes past len reach the accumulators' spare room.
template <int kRows, class Op>
inline void Sweep(const uint8_t* const (&rows)[kRows], const Tail (&tails)[kRows], int len,
                  const Op& op) {
  int x = 0;
  for (; x + 8 <= len; x += 8) {
    __m128 lo[kRows], hi[kRows];
    for (int r = 0; r < kRows; ++r) LoadEightAsFloat(rows[r] + x, lo[r], hi[r]);
    op(x, lo);
    op(x + 4, hi);
  }
  if (len - x >= 4) {
    __m128 s[kRows];
    for (int r = 0; r < kRows; ++r) s[r] = LoadFourAsFloat(rows[r] + x);
    op(x, s);
    x += 4;
  }
  if (x < len) {
    __m128 s[kRows];
    for (int r = 0; r < kRows; ++r) s[r] = PartialBlock(rows[r], len, tails[r]);
    op(x, s);
  }
}

// The driver over a band of len values a row (all four channels of AC4R pixels); convert(rowA,
// rows, dst) turns `rows` accumulator rows R floats apart into output rows.
template <class Convert>
void ColumnDriver(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int len, int height,
                  const float* pKernel, int K, int yAnchor, float* pBuffer,
                  const Convert& convert) {
  const int64_t Ke = (int64_t(K) + 1) & ~int64_t(1), R = (int64_t(len) + 3) & ~int64_t(3);
  filter::FillTaps<uint8_t>(pBuffer, pKernel + (K - 1), K);
  float* rowA = pBuffer + 4 * Ke;
  float* rowB = rowA + R;
  float* rowC = rowB + R;
  const uint8_t* w = WindowStart(pSrc, srcStep, 1, {1, K}, {0, yAnchor});
  uint8_t* dst = pDst;
  const int groups = height / 3;
  for (int g = 0; g < groups; ++g) {
    ownFirstFiltCol32f_8u(w, srcStep, rowA, rowB, len, pBuffer);
    for (int i = 2; i < K; ++i)
      ownBFilterColumn32f_8u_C1R(WindowRow(w, srcStep, i), rowA, rowB, rowC, len,
                                 pBuffer + 4 * int64_t(i - 2), i);
    ownLastFiltCol32f_8u(WindowRow(w, srcStep, K), srcStep, rowB, rowC, len,
                         pBuffer + 4 * int64_t(K - 2));
    convert(rowA, R, 3, dst);
    w = WindowRow(w, srcStep, 3);
    dst += 3 * int64_t(dstStep);
  }
  for (int y = groups * 3; y < height; ++y) {
    for (int i = 0; i < K; ++i)
      ownOneFiltCol32f_8u(WindowRow(w, srcStep, i), rowA, len, pBuffer + 4 * int64_t(i), i);
    convert(rowA, R, 1, dst);
    w = WindowRow(w, srcStep, 1);
    dst += dstStep;
  }
}

}  // namespace

void ownFirstFiltCol32f_8u(const uint8_t* pSrc, int srcStep, float* pAcc1, float* pAcc2, int len,
                           const float* pTaps) {
  const __m128 t0 = LoadA(pTaps), t1 = LoadA(pTaps + 4);
  const uint8_t* rows[2] = {pSrc, WindowRow(pSrc, srcStep, 1)};
  Sweep<2>(rows, {Tail::kFromStart, Tail::kFromStart}, len, [&](int x, const __m128(&s)[2]) {
    StoreA(pAcc1 + x, Add(Mul(s[0], t0), Mul(s[1], t1)));
    StoreA(pAcc2 + x, Mul(s[1], t0));
  });
}

void ownBFilterColumn32f_8u_C1R(const uint8_t* pSrc, float* pAcc1, float* pAcc2, float* pAcc3,
                                int len, const float* pTaps, int kernelRowIndex) {
  const __m128 t0 = LoadA(pTaps), t1 = LoadA(pTaps + 4), t2 = LoadA(pTaps + 8);
  const uint8_t* rows[1] = {pSrc};
  const bool start = kernelRowIndex == 2;
  Sweep<1>(rows, {Tail::kFromEnd}, len, [&](int x, const __m128(&s)[1]) {
    StoreA(pAcc1 + x, Add(LoadA(pAcc1 + x), Mul(s[0], t2)));
    StoreA(pAcc2 + x, Add(LoadA(pAcc2 + x), Mul(s[0], t1)));
    const __m128 p = Mul(s[0], t0);
    StoreA(pAcc3 + x, start ? p : Add(LoadA(pAcc3 + x), p));
  });
}

void ownLastFiltCol32f_8u(const uint8_t* pSrc, int srcStep, float* pAcc1, float* pAcc2, int len,
                          const float* pTaps) {
  const __m128 t0 = LoadA(pTaps), t1 = LoadA(pTaps + 4);
  const uint8_t* rows[2] = {pSrc, WindowRow(pSrc, srcStep, 1)};
  Sweep<2>(rows, {Tail::kFromStart, Tail::kFromEnd}, len, [&](int x, const __m128(&s)[2]) {
    StoreA(pAcc1 + x, Add(LoadA(pAcc1 + x), Mul(s[0], t1)));
    StoreA(pAcc2 + x, Add(Add(LoadA(pAcc2 + x), Mul(s[0], t0)), Mul(s[1], t1)));
  });
}

void ownOneFiltCol32f_8u(const uint8_t* pSrc, float* pAcc, int len, const float* pTap,
                         int kernelRowIndex) {
  const __m128 t0 = LoadA(pTap);
  const uint8_t* rows[1] = {pSrc};
  const bool start = kernelRowIndex == 0;
  const Tail tail = start ? Tail::kFromStart : Tail::kFromEnd;
  Sweep<1>(rows, {tail}, len, [&](int x, const __m128(&s)[1]) {
    const __m128 p = Mul(s[0], t0);
    StoreA(pAcc + x, start ? p : Add(LoadA(pAcc + x), p));
  });
}

StatusCode ownCFilterColumn32f_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                      ImageSize roiSize, const float* pKernel, int kernelSize,
                                      int yAnchor, float* pBuffer) {
  if (kernelSize < 3 || roiSize.width < 16) return vyxStsSizeErr;
  if (!pBuffer) return vyxStsNoMemErr;
  const int width = roiSize.width;
  ColumnDriver(
      pSrc, srcStep, pDst, dstStep, width, roiSize.height, pKernel, kernelSize, yAnchor, pBuffer,
      [&](const float* rows, int64_t R, int n, uint8_t* dst) {
        vyxiConvert_32f8u_C1R(rows, int(4 * R), dst, dstStep, {width, n}, RoundNearestEven);
      });
  return vyxStsNoErr;
}

StatusCode ownCFilterColumn32f_8u_AC4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                       ImageSize roiSize, const float* pKernel, int kernelSize,
                                       int yAnchor, float* pBuffer) {
  if (kernelSize < 3 || roiSize.width < 4) return vyxStsSizeErr;
  if (!pBuffer) return vyxStsNoMemErr;
  const int width = roiSize.width;
  ColumnDriver(
      pSrc, srcStep, pDst, dstStep, 4 * width, roiSize.height, pKernel, kernelSize, yAnchor,
      pBuffer, [&](const float* rows, int64_t R, int n, uint8_t* dst) {
        vyxiConvert_32f8u_AC4R(rows, int(4 * R), dst, dstStep, {width, n}, RoundNearestEven);
      });
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
