// Addresses: alignment queries, the distance to the next 16-byte boundary, and image rows.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

inline uintptr_t AddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Whether every pointer is a multiple of kBytes (a power of two): IsAligned(p) for a 16-byte
// boundary, IsAligned<sizeof(T)>(p) for alignment to an element.
template <size_t kBytes = 16, typename... P>
inline bool IsAligned(const P*... p) {
  static_assert(kBytes != 0 && (kBytes & (kBytes - 1)) == 0);
  return ((AddressOf(p) | ...) & (kBytes - 1)) == 0;
}

// p's offset past the 16-byte boundary below it, and the bytes from p up to the next one.
inline unsigned BytesPast16(const void* p) { return unsigned(AddressOf(p) & 15); }
inline unsigned BytesTo16(const void* p) { return (16 - BytesPast16(p)) & 15; }

// Elements to take one at a time before p reaches a 16-byte boundary, at most len. None when p
// is not even aligned to its element: such a vector never reaches a boundary at an element.
template <typename T>
inline int64_t HeadTo16(const T* p, int64_t len) {
  if (!IsAligned<sizeof(T)>(p)) return 0;
  const int64_t head = int64_t(BytesTo16(p) / sizeof(T));
  return head < len ? head : len;
}

// Byte address of row y of an image: the product is formed in pointer width, so a large row
// index times a large step cannot wrap (and a negative step walks upward).
inline const uint8_t* RowAt(const uint8_t* first, ptrdiff_t y, int step) {
  return first + y * ptrdiff_t(step);
}
inline uint8_t* RowAt(uint8_t* first, ptrdiff_t y, int step) { return first + y * ptrdiff_t(step); }

}  // namespace torvel::TORVEL_PATH
