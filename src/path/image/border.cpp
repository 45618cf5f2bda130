// Copy with a constant or wrap-around border: the source region lands at (left, top) of the
// destination, every other destination pixel gets the constant or the periodic continuation.
#include "path/image/border.h"

#include <cstring>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

inline ptrdiff_t Px(int64_t x) { return ptrdiff_t(x) * 4; }

// The arguments of a border operation once checked: byte pointers and 64-bit counts.
struct Border {
  const uint8_t* src;
  int srcStep;
  uint8_t* dst;
  int dstStep;
  int64_t srcW, srcH, dstW, dstH, top, left;
};

StatusCode ReadBorderArgs(const int32_t* pSrc, int srcStep, ImageSize src, int32_t* pDst,
                          int dstStep, ImageSize dst, int top, int left, Border* b) {
  if (const StatusCode st = CheckPointers(pSrc, pDst); st != vyxStsNoErr) return st;
  if (srcStep <= 0 || dstStep <= 0) return vyxStsStepErr;
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0 || top < 0 || left < 0)
    return vyxStsSizeErr;
  // The sums in 64 bits: a huge border must not wrap round and pass as a small one.
  if (dst.width < int64_t(left) + src.width || dst.height < int64_t(top) + src.height)
    return vyxStsSizeErr;
  *b = {reinterpret_cast<const uint8_t*>(pSrc),
        srcStep,
        reinterpret_cast<uint8_t*>(pDst),
        dstStep,
        src.width,
        src.height,
        dst.width,
        dst.height,
        top,
        left};
  return vyxStsNoErr;
}

// A top, right or bottom run of the constant: single pixels up to a 16-byte boundary, aligned
// stores of four, single pixels after. A run that cannot reach alignment, or is too short to
// gain from it, goes pixel by pixel.
void FillRun(uint8_t* p, int64_t count, uint32_t value, __m128i v) {
  int64_t k = 0;
  const int64_t head = BytesTo16(p) / 4;
  if (IsAligned<4>(p) && count >= head + 4) {
    for (; k < head; ++k) StoreUnaligned(p + Px(k), value);
    for (; k + 4 <= count; k += 4) StoreA(p + Px(k), v);
  }
  for (; k < count; ++k) StoreUnaligned(p + Px(k), value);
}

// The left run: unaligned stores of four, then the last left mod 4 pixels singly.
void FillLeft(uint8_t* p, int left, uint32_t value, __m128i v) {
  int k = 0;
  for (; k + 4 <= left; k += 4) StoreU(p + Px(k), v);
  for (; k < left; ++k) StoreUnaligned(p + Px(k), value);
}

// Single pixels up to a 16-byte boundary of the source, then aligned loads (unaligned when
// the source never reaches a boundary) and unaligned stores of four. The single-threaded
// library's copy of the middle alone calls it.
[[maybe_unused]] void CopyFromAlignedSource(const uint8_t* s, uint8_t* d, int width) {
  int k = 0;
  if (IsAligned<4>(s))
    for (; k < width && !IsAligned(s + Px(k)); ++k) Move<4>(d + Px(k), s + Px(k));
  if (IsAligned(s + Px(k))) {
    for (; k + 4 <= width; k += 4) StoreU(d + Px(k), LoadA(s + Px(k)));
  } else {
    for (; k + 4 <= width; k += 4) StoreU(d + Px(k), LoadU(s + Px(k)));
  }
  for (; k < width; ++k) Move<4>(d + Px(k), s + Px(k));
}

inline void CopyPixels(const uint8_t* s, uint8_t* d, int64_t count) {
  for (int64_t k = 0; k < count; ++k) Move<4>(d + Px(k), s + Px(k));
}

// The source row into the middle of the destination row. Rows that overlap go pixel by pixel,
// left to right; the threaded build hands longer rows to the C library's copy.
void CopyMiddle(const uint8_t* s, uint8_t* d, int width) {
  const int64_t gap = int64_t(reinterpret_cast<intptr_t>(d) - reinterpret_cast<intptr_t>(s));
  const bool apart = (gap < 0 ? -gap : gap) > Px(width);
  if constexpr (TORVEL_THREADED) {
    if (width > 24 && apart) return (void)std::memcpy(d, s, size_t(Px(width)));
  } else {
    if (width > 6 && apart) return CopyFromAlignedSource(s, d, width);
  }
  CopyPixels(s, d, width);
}

void FillConstBorder(const Border& b, int32_t value) {
  const uint32_t bits = uint32_t(value);
  const __m128i v = _mm_set1_epi32(value);
  const int64_t right = b.dstW - b.left - b.srcW;
  for (int64_t y = 0; y < b.top; ++y) FillRun(RowAt(b.dst, y, b.dstStep), b.dstW, bits, v);
  for (int64_t y = 0; y < b.srcH; ++y) {
    uint8_t* row = RowAt(b.dst, b.top + y, b.dstStep);
    FillLeft(row, int(b.left), bits, v);
    CopyMiddle(RowAt(b.src, y, b.srcStep), row + Px(b.left), int(b.srcW));
    FillRun(row + Px(b.left + b.srcW), right, bits, v);
  }
  for (int64_t y = b.top + b.srcH; y < b.dstH; ++y)
    FillRun(RowAt(b.dst, y, b.dstStep), b.dstW, bits, v);
}

// Every destination pixel (x, y) gets source pixel ((x - left) mod srcW, (y - top) mod srcH);
// each border pixel is read from one already written.
void FillWrapBorder(const Border& b) {
  const int64_t srcW = b.srcW, left = b.left;
  for (int64_t y = 0; y < b.srcH; ++y) {
    const uint8_t* srow = RowAt(b.src, y, b.srcStep);
    uint8_t* row = RowAt(b.dst, b.top + y, b.dstStep);
    if (srcW > left) {
      for (int64_t j = left - 1; j >= 0; --j) Move<4>(row + Px(j), srow + Px(srcW - left + j));
    } else {
      for (int64_t k = srcW - 1; k >= 0; --k) Move<4>(row + Px(left - srcW + k), srow + Px(k));
      for (int64_t j = left - srcW - 1; j >= 0; --j) Move<4>(row + Px(j), row + Px(j + srcW));
    }
    CopyPixels(srow, row + Px(left), srcW);
    for (int64_t j = left + srcW; j < b.dstW; ++j) Move<4>(row + Px(j), row + Px(j - srcW));
  }
  // Rows below repeat the bordered rows downward, rows above upward, with period srcH.
  for (int64_t y = b.top + b.srcH; y < b.dstH; ++y)
    CopyPixels(RowAt(b.dst, y - b.srcH, b.dstStep), RowAt(b.dst, y, b.dstStep), b.dstW);
  for (int64_t y = b.top - 1; y >= 0; --y)
    CopyPixels(RowAt(b.dst, y + b.srcH, b.dstStep), RowAt(b.dst, y, b.dstStep), b.dstW);
}

// The checked operations on 32-bit pixels; the float entries pass their pixels as such.
StatusCode CopyConstBorder(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize, int32_t* pDst,
                           int dstStep, ImageSize dstRoiSize, int top, int left, int32_t value) {
  Border b;
  const StatusCode status =
      ReadBorderArgs(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, top, left, &b);
  if (status == vyxStsNoErr) FillConstBorder(b, value);
  return status;
}

StatusCode CopyWrapBorder(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize, int32_t* pDst,
                          int dstStep, ImageSize dstRoiSize, int top, int left) {
  Border b;
  const StatusCode status =
      ReadBorderArgs(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, top, left, &b);
  if (status == vyxStsNoErr) FillWrapBorder(b);
  return status;
}

}  // namespace

StatusCode vyxiCopyConstBorder_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize,
                                       int32_t* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, int32_t value) {
  return CopyConstBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight,
                         leftBorderWidth, value);
}

StatusCode vyxiCopyWrapBorder_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize srcRoiSize,
                                      int32_t* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth) {
  return CopyWrapBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight,
                        leftBorderWidth);
}

StatusCode vyxiCopyConstBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                       float* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, float value) {
  // The constant travels as its bit pattern: a NaN payload or a negative zero arrives unchanged.
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return CopyConstBorder(reinterpret_cast<const int32_t*>(pSrc), srcStep, srcRoiSize,
                         reinterpret_cast<int32_t*>(pDst), dstStep, dstRoiSize, topBorderHeight,
                         leftBorderWidth, bits);
}

StatusCode vyxiCopyWrapBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                      float* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth) {
  return CopyWrapBorder(reinterpret_cast<const int32_t*>(pSrc), srcStep, srcRoiSize,
                        reinterpret_cast<int32_t*>(pDst), dstStep, dstRoiSize, topBorderHeight,
                        leftBorderWidth);
}

}  // namespace torvel::TORVEL_PATH
