// Product of two spectra in the two-dimensional Pack layout, in place, for any width and height.
#include "path/image/fft2d.h"
#include "path/path.h"
#include "path/simd/address.h"

namespace torvel::TORVEL_PATH {
namespace {

// d <- s * d for a complex value whose parts lie at sr/si and dr/di; each product and sum is
// rounded on its own (no fused multiply-add): re = a*c - b*e, im = a*e + c*b.
inline void ComplexProduct(float sr, float si, float* dr, float* di) {
  const float c = *dr, e = *di;
  *dr = sr * c - si * e;
  *di = sr * e + c * si;
}

// The horizontal pairs (2k - 1, 2k), k = 1 .. K, of one row.
inline void RowPairs(const float* s, float* d, int64_t pairs) {
  for (int64_t k = 1; k <= pairs; ++k)
    ComplexProduct(s[2 * k - 1], s[2 * k], &d[2 * k - 1], &d[2 * k]);
}

}  // namespace

StatusCode vyxiMulPack_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst, int srcDstStep,
                                ImageSize roiSize) {
  if (!pSrc || !pSrcDst) return vyxStsNullPtrErr;
  if (srcStep <= 0 || srcDstStep <= 0) return vyxStsStepErr;
  const int64_t w = roiSize.width, h = roiSize.height;
  if (w <= 0 || h <= 0) return vyxStsSizeErr;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pSrcDst);
  auto srow = [&](int64_t y) { return reinterpret_cast<const float*>(RowAt(s, y, srcStep)); };
  auto drow = [&](int64_t y) { return reinterpret_cast<float*>(RowAt(d, y, srcDstStep)); };
  const int64_t pairs = w % 2 == 0 ? w / 2 - 1 : (w - 1) / 2;     // K
  const int64_t rowPairs = h % 2 == 0 ? h / 2 - 1 : (h - 1) / 2;  // M
  const bool evenW = w % 2 == 0;

  // A row that holds real entries: row 0, and row H - 1 when H is even.
  auto realRow = [&](int64_t y) {
    const float* a = srow(y);
    float* b = drow(y);
    b[0] = a[0] * b[0];
    if (evenW) b[w - 1] = a[w - 1] * b[w - 1];
    RowPairs(a, b, pairs);
  };
  realRow(0);
  for (int64_t m = 1; m <= rowPairs; ++m) {
    const float *a0 = srow(2 * m - 1), *a1 = srow(2 * m);
    float *b0 = drow(2 * m - 1), *b1 = drow(2 * m);
    ComplexProduct(a0[0], a1[0], &b0[0], &b1[0]);
    if (evenW) ComplexProduct(a0[w - 1], a1[w - 1], &b0[w - 1], &b1[w - 1]);
    RowPairs(a0, b0, pairs);
    RowPairs(a1, b1, pairs);
  }
  if (h % 2 == 0 && h > 1) realRow(h - 1);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
