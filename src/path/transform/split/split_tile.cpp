// Split-array tiles to and from the split block layout of a work buffer, and the in-place
// bit-reversal permutation of a split array.
#include <cstdint>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/split/split.h"
#include "path/transform/tables/fft_tables.h"

namespace torvel::TORVEL_PATH {
namespace {

// A tile row moves 32 bytes of each array per step: two vectors of real parts and two of
// imaginary parts, which are two blocks of the layout (four floats or two doubles each). The
// aligned form serves only tiles whose every row starts on a 16-byte boundary in both arrays:
// aligned first rows with a stride that is a whole number of vectors. Any other tile moves its
// rows with unaligned accesses; the values are the same.
template <typename T>
bool TileAligned(const T* re, const T* im, int64_t stride) {
  return IsAligned(re) && IsAligned(im) && stride % kLanes<T> == 0;
}

template <bool kAligned, typename T>
void Gather(const T* re, const T* im, T* buf, int64_t stride, int rows, int cols) {
  constexpr int64_t w = kLanes<T>;
  for (int64_t i = 0; i < rows; ++i) {
    const T* r = re + i * stride;
    const T* m = im + i * stride;
    for (int64_t v = 0; v < cols; v += 2 * w, buf += 4 * w) {
      StoreA(buf, Load<kAligned>(r + v));
      StoreA(buf + w, Load<kAligned>(m + v));
      StoreA(buf + 2 * w, Load<kAligned>(r + v + w));
      StoreA(buf + 3 * w, Load<kAligned>(m + v + w));
    }
  }
}

template <bool kAligned, typename T>
void Scatter(T* re, T* im, const T* buf, int64_t stride, int rows, int cols) {
  constexpr int64_t w = kLanes<T>;
  for (int64_t i = 0; i < rows; ++i) {
    T* r = re + i * stride;
    T* m = im + i * stride;
    for (int64_t v = 0; v < cols; v += 2 * w, buf += 4 * w) {
      Store<kAligned>(r + v, LoadA(buf));
      Store<kAligned>(m + v, LoadA(buf + w));
      Store<kAligned>(r + v + w, LoadA(buf + 2 * w));
      Store<kAligned>(m + v + w, LoadA(buf + 3 * w));
    }
  }
}

template <typename T>
void GatherTile(const T* re, const T* im, T* buf, int64_t stride, int rows, int cols) {
  if (TileAligned(re, im, stride))
    Gather<true>(re, im, buf, stride, rows, cols);
  else
    Gather<false>(re, im, buf, stride, rows, cols);
}

template <typename T>
void ScatterTile(T* re, T* im, const T* buf, int64_t stride, int rows, int cols) {
  if (TileAligned<T>(re, im, stride))
    Scatter<true>(re, im, buf, stride, rows, cols);
  else
    Scatter<false>(re, im, buf, stride, rows, cols);
}

}  // namespace

void vyxs_crFft_BlkMerge_32f(const float* re, const float* im, float* buf, int64_t stride, int rows,
                             int cols) {
  GatherTile(re, im, buf, stride, rows, cols);
}
void vyxs_crFft_BlkSplit_32f(float* re, float* im, const float* buf, int64_t stride, int rows,
                             int cols) {
  ScatterTile(re, im, buf, stride, rows, cols);
}
void vyxs_crFft_BlkMerge_64f(const double* re, const double* im, double* buf, int64_t stride,
                             int rows, int cols) {
  GatherTile(re, im, buf, stride, rows, cols);
}
void vyxs_crFft_BlkSplit_64f(double* re, double* im, const double* buf, int64_t stride, int rows,
                             int cols) {
  ScatterTile(re, im, buf, stride, rows, cols);
}

// The permutation moves raw bits (2 x 2 cells of the swap list, any alignment), so it is the
// same for the real or imaginary parts of split data as for any other 4- or 8-byte values.
void vyxs_sBitRev1_Blk(float* data, int64_t count, const int* swapList) {
  vyxs_BitRev1_4(reinterpret_cast<uint32_t*>(data), static_cast<int>(count), swapList);
}
void vyxs_dBitRev1_Blk(double* data, int64_t count, const int* swapList) {
  vyxs_BitRev1_8(reinterpret_cast<uint64_t*>(data), static_cast<int>(count), swapList);
}

}  // namespace torvel::TORVEL_PATH
