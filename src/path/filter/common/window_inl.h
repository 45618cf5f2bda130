// The window a filter's sums read: where it starts for a band's first output row, and where its
// rows lie. Rows lie the caller's byte step apart, which need not be a whole number of pixels
// (nor even of 4 bytes), so every route forms them the same way: at exact byte offsets, in
// pointer width, from the window's first row.
#pragma once

#include <cstdint>

#include "path/filter/common/filter_simd_inl.h"
#include "path/path.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH::filter {

// The window start of the output at pSrc: the sample that meets the kernel's last tap,
// kernel.width - 1 - anchor.x pixels of pixelBytes to the left of pSrc and kernel.height - 1 -
// anchor.y rows of srcStep bytes above it. A row filter's kernel is one row high with the anchor
// (xAnchor, 0), a column filter's one column wide with the anchor (0, yAnchor).
template <class T>
inline T* WindowStart(T* pSrc, int srcStep, int64_t pixelBytes, ImageSize kernel,
                      ImagePoint anchor) {
  return ByteOffset(pSrc, (int64_t(anchor.x) - kernel.width + 1) * pixelBytes -
                              (int64_t(kernel.height) - 1 - anchor.y) * srcStep);
}

// Row r of a window: r x srcStep bytes below its first row. The window of output row y is row y
// of the window of output row 0.
template <class T>
inline T* WindowRow(T* window, int srcStep, int64_t r) {
  return ByteOffset(window, r * srcStep);
}

}  // namespace torvel::TORVEL_PATH::filter
