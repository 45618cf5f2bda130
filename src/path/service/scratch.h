// Scratch blocks of a 64-bit element count from the typed allocators, and their one size limit.
#pragma once

#include <climits>
#include <cstdint>
#include <type_traits>

#include "path/path.h"
#include "path/service/library.h"

namespace torvel::TORVEL_PATH {

// The most elements of T one typed allocation gives: the byte count stays within the
// allocator's signed 32-bit range, at most 2^31 - 1 bytes.
template <typename T>
inline constexpr int64_t kMaxElements = INT32_MAX / int64_t(sizeof(T));

// `count` floats or doubles from vyxsMalloc_32f or vyxsMalloc_64f; nullptr when the memory cannot
// be had or the count is below 1 or above kMaxElements<T>. Callers form counts in 64 bits, so a
// count no allocation can hold is a failed allocation, never a wrapped one.
template <typename T>
T* MallocElements(int64_t count) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  if (count < 1 || count > kMaxElements<T>) return nullptr;
  if constexpr (std::is_same_v<T, float>)
    return vyxsMalloc_32f(int(count));
  else
    return vyxsMalloc_64f(int(count));
}

// One block of `slices` slices of sliceElements elements each (slice s at s * sliceElements);
// nullptr as MallocElements gives it, or for no slice. The slice size is checked before it is
// multiplied, so the product stays within 64 bits.
template <typename T>
T* MallocSlices(int slices, int64_t sliceElements) {
  if (slices < 1 || sliceElements < 1 || sliceElements > kMaxElements<T>) return nullptr;
  return MallocElements<T>(sliceElements * slices);
}

}  // namespace torvel::TORVEL_PATH
