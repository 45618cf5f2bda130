// Blocked drivers of the large-order complex transforms, forward and inverse, complex float and
// complex double: bit reversal, row transforms (or one more blocked level), and the column
// passes over gathered tiles.
//
// A level of 2^m points in bit-reversed order is 2^t contiguous rows of u = 2^(m - t) points.
// Each row is transformed on its own (the radix-4 kernel leaves it in the grouped layout), which
// makes row b the transform of every 2^t-th input starting at rev(b). The remaining t radix
// bits combine the rows column by column: tiles of 2^t rows by w columns are gathered into the
// work buffer, run through the level's radix-8 and radix-4 passes there and scattered back. The
// top level's last scatter interleaves; an inner level leaves its block grouped for the level
// above.
#include "path/memory/copy.h"
#include "path/path.h"
#include "path/signal/arith.h"
#include "path/transform/large/large.h"
#include "path/transform/large/large_inl.h"
#include "path/transform/radix4/radix4.h"
#include "path/transform/tables/fft_tables.h"

namespace torvel::TORVEL_PATH {
namespace {

// The element type's kernels and tables, by overload.
struct Kernels32fc {
  using C = complex32f;
  static float Norm(const FftSpec* spec) { return spec->normFactor.f32; }
  static void Scale(float v, C* p, int64_t n) {
    vyxsMulC_32f_I(v, reinterpret_cast<float*>(p), static_cast<int>(2 * n));
  }
  template <bool kInv>
  static void Row(C* p, int64_t n, const void* twd, void* buf) {
    if constexpr (kInv) {
      vyxs_cRadix4Inv_32fc(p, n, static_cast<const float*>(twd), buf, 0);
    } else {
      vyxs_cRadix4Fwd_32fc(p, n, static_cast<const float*>(twd), buf, 0);
    }
  }
  template <bool kInv>
  static void Fact4(C* buf, int h, int g, const C* twd) {
    (kInv ? vyxs_cFftInv_Fact4_32fc : vyxs_cFftFwd_Fact4_32fc)(buf, buf, h, g, twd);
  }
  template <bool kInv>
  static void Fact8(C* buf, int h, int g, const C* twd) {
    (kInv ? vyxs_cFftInv_Fact8_32fc : vyxs_cFftFwd_Fact8_32fc)(buf, buf, h, g, twd);
  }
  static void Gather(const C* src, C* buf, int64_t stride, int rows, int cols) {
    vyxs_cFft_BlkMerge_32fc(src, buf, stride, rows, cols);
  }
  static void Scatter(C* dst, const C* buf, int64_t stride, int rows, int cols, int flag) {
    vyxs_cFft_BlkSplit_32fc(dst, buf, stride, rows, cols, flag);
  }
  static void ScatterStreaming(C* dst, const C* buf, int64_t stride, int rows, int cols) {
    vyxs_cFft_BlkSplit_32fc_NT(dst, buf, stride, rows, cols);
  }
  static void BitRevInPlace(C* data, int64_t n, const int* tab) {
    vyxs_BitRev1_C(data, static_cast<int>(n), tab);
  }
  static void BitRevOutOfPlace(const C* src, C* dst, int64_t n, const int* tab) {
    vyxs_BitRev2_C(src, dst, static_cast<int>(n), tab);
  }
  static void TiledInPlace(C* data, int order, int s, const int* tab, C* work) {
    TiledBitRevInPlace_32fc(data, order, s, tab, work);
  }
  static void TiledOutOfPlace(const C* src, C* dst, int order, int s, const int* tab, C* work) {
    TiledBitRevOutOfPlace_32fc(src, dst, order, s, tab, work);
  }
};

struct Kernels64fc {
  using C = complex64f;
  static double Norm(const FftSpec* spec) { return spec->normFactor.f64; }
  static void Scale(double v, C* p, int64_t n) {
    vyxsMulC_64f_I(v, reinterpret_cast<double*>(p), static_cast<int>(2 * n));
  }
  template <bool kInv>
  static void Row(C* p, int64_t n, const void* twd, void* buf) {
    if constexpr (kInv) {
      vyxs_cRadix4Inv_64fc(p, n, static_cast<const double*>(twd), buf, 0);
    } else {
      vyxs_cRadix4Fwd_64fc(p, n, static_cast<const double*>(twd), buf, 0);
    }
  }
  template <bool kInv>
  static void Fact4(C* buf, int h, int g, const C* twd) {
    (kInv ? vyxs_cFftInv_Fact4_64fc : vyxs_cFftFwd_Fact4_64fc)(buf, buf, h, g, twd);
  }
  template <bool kInv>
  static void Fact8(C* buf, int h, int g, const C* twd) {
    (kInv ? vyxs_cFftInv_Fact8_64fc : vyxs_cFftFwd_Fact8_64fc)(buf, buf, h, g, twd);
  }
  static void Gather(const C* src, C* buf, int64_t stride, int rows, int cols) {
    vyxs_cFft_BlkMerge_64fc(src, buf, stride, rows, cols);
  }
  static void Scatter(C* dst, const C* buf, int64_t stride, int rows, int cols, int flag) {
    vyxs_cFft_BlkSplit_64fc(dst, buf, stride, rows, cols, flag);
  }
  static void ScatterStreaming(C* dst, const C* buf, int64_t stride, int rows, int cols) {
    vyxs_cFft_BlkSplit_64fc_NT(dst, buf, stride, rows, cols);
  }
  static void BitRevInPlace(C* data, int64_t n, const int* tab) {
    vyxs_BitRev1_Z(data, static_cast<int>(n), tab);
  }
  static void BitRevOutOfPlace(const C* src, C* dst, int64_t n, const int* tab) {
    vyxs_BitRev2_Z(src, dst, static_cast<int>(n), tab);
  }
  static void TiledInPlace(C* data, int order, int s, const int* tab, C* work) {
    TiledBitRevInPlace_64fc(data, order, s, tab, work);
  }
  static void TiledOutOfPlace(const C* src, C* dst, int order, int s, const int* tab, C* work) {
    TiledBitRevOutOfPlace_64fc(src, dst, order, s, tab, work);
  }
};

// The byte copy before an in-place reversal, in fixed chunks from the tiling order on (the
// transforms there are a whole number of chunks).
inline void CopyBytes(const void* src, void* dst, int64_t bytes, int64_t chunk) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (int64_t done = 0; done < bytes; done += chunk) {
    const int64_t n = bytes - done < chunk ? bytes - done : chunk;
    ownsCopy_8u(s + done, d + done, n);
  }
}

// dst[j] = src[rev(j)] over all order bits.
template <typename K>
void BitReverse(const FftSpec* spec, const typename K::C* src, typename K::C* dst, int order,
                typename K::C* work) {
  using C = typename K::C;
  constexpr LargeConstants k = kLarge<C>;
  const int64_t n = int64_t(1) << order, bytes = n * k.elementBytes;
  const int* tab = spec->bitRevTab;
  if (order < k.tilingOrder) {
    if (src != dst && (order == k.plainCopyOrders[0] || order == k.plainCopyOrders[1])) {
      CopyBytes(src, dst, bytes, bytes);
      K::BitRevInPlace(dst, n, tab);
    } else if (src != dst) {
      K::BitRevOutOfPlace(src, dst, n, tab);
    } else {
      K::BitRevInPlace(dst, n, tab);
    }
    return;
  }
  if (src != dst && order < k.chunkedCopyFrom) {
    K::TiledOutOfPlace(src, dst, order, k.tileShift, tab, work);
    return;
  }
  if (src != dst) CopyBytes(src, dst, bytes, k.chunkBytes);
  K::TiledInPlace(dst, order, k.tileShift, tab, work);
}

// The scatter flag of a top level whose result streams past the caches.
constexpr int kStreamInterleaved = 2;

// The t radix bits of a level over its rows of u points, tile by tile; the block twiddles of
// the level are read front to back across all tiles. Each pass divides the group count by its
// radix; the pass that leaves one group is the compact last radix-4 pass, whose table holds h
// twiddles instead of 3h.
template <typename K, bool kInv>
void ColumnPasses(typename K::C* data, int t, int64_t u, int tileOrder, const void* twd,
                  typename K::C* work, int scatterFlag) {
  using C = typename K::C;
  const int rows = 1 << t;
  const int cols = 1 << (tileOrder - t);
  const LevelPasses passes = PassesOfLevel(t);
  const C* cursor = static_cast<const C*>(twd);
  for (int64_t col = 0; col < u; col += cols) {
    K::Gather(data + col, work, u, rows, cols);
    if (col + cols < u) PrefetchTileStart(data + col + cols, u, rows, cols);
    int h = cols, g = rows;
    for (int p = 0; p < passes.count; ++p) {
      if (passes.bits[p] == 2) {
        g /= 4;
        K::template Fact4<kInv>(work, h, g, cursor);
        cursor += g == 1 ? h : 3 * int64_t(h);
        h *= 4;
      } else {
        g /= 8;
        K::template Fact8<kInv>(work, h, g, cursor);
        cursor += 7 * int64_t(h);
        h *= 8;
      }
    }
    if (scatterFlag == kStreamInterleaved) {
      K::ScatterStreaming(data + col, work, u, rows, cols);
    } else {
      K::Scatter(data + col, work, u, rows, cols, scatterFlag);
    }
  }
}

// One level of 2^m points at recursion depth kDepth (0: the whole transform), in bit-reversed
// order on entry: rows by the radix-4 kernel (scaled right after it) or by the next level, then
// the column passes, whose last scatter interleaves at the top level only. Every element is
// scaled once, at the row transform that first touches it, before any column pass.
template <typename K, bool kInv, int kDepth>
void TransformLevel(const FftSpec* spec, typename K::C* data, int m, typename K::C* work) {
  using C = typename K::C;
  constexpr LargeConstants k = kLarge<C>;
  const int t = LargePlan<C>::RowBits(m);
  if (t == 0) LargeOrderWithoutPlan();
  const int r = m - t;
  const int64_t u = int64_t(1) << r, rows = int64_t(1) << t;
  const bool scale = (kInv ? spec->invNorm : spec->fwdNorm) != 0;
  for (int64_t b = 0; b < rows; ++b) {
    C* p = data + b * u;
    if (r <= k.leafLimit) {
      K::template Row<kInv>(p, u, spec->stageTwd, work);
      if (scale) K::Scale(K::Norm(spec), p, u);
    } else if constexpr (kDepth + 1 < kLargeLevels) {
      TransformLevel<K, kInv, kDepth + 1>(spec, p, r, work);
    } else {
      LargeOrderWithoutPlan();
    }
  }
  // The top level interleaves its result, past the caches when it outgrows them; an inner
  // level leaves its block grouped and cached for the level above.
  const int flag = kDepth > 0                                 ? 0
                   : ownsCopyStreams(int64_t(sizeof(C)) << m) ? kStreamInterleaved
                                                              : 1;
  ColumnPasses<K, kInv>(data, t, u, LargePlan<C>::TileOrder(m), spec->blockTwd[kDepth], work, flag);
}

template <typename K, bool kInv>
void LargeTransform(const FftSpec* spec, const typename K::C* src, typename K::C* dst, int order,
                    uint8_t* work) {
  using C = typename K::C;
  C* w = reinterpret_cast<C*>(work);
  BitReverse<K>(spec, src, dst, order, w);
  TransformLevel<K, kInv, 0>(spec, dst, order, w);
}

}  // namespace

void vyxs_cFftFwd_Large_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                             uint8_t* work) {
  LargeTransform<Kernels32fc, false>(spec, src, dst, order, work);
}
void vyxs_cFftInv_Large_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                             uint8_t* work) {
  LargeTransform<Kernels32fc, true>(spec, src, dst, order, work);
}
void vyxs_cFftFwd_Large_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                             uint8_t* work) {
  LargeTransform<Kernels64fc, false>(spec, src, dst, order, work);
}
void vyxs_cFftInv_Large_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                             uint8_t* work) {
  LargeTransform<Kernels64fc, true>(spec, src, dst, order, work);
}

}  // namespace torvel::TORVEL_PATH
