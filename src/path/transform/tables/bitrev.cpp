// Bit-reversal tables (index table and swap list) and the permutations that reorder whole arrays
// with them.
#include <cstring>
#include <type_traits>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {

int* vyxs_initTabBitRevNorm(int order, int* out) {
  if (order < 2) return out;
  const uint32_t m = uint32_t(1) << (order - 2);
  out[0] = 0;
  uint32_t r = 0;
  for (uint32_t i = 1; i < m; ++i) {
    r = NextReversed(r, m / 2);
    out[i] = static_cast<int>(2 * r);
  }
  out[m] = 0;
  return NextAligned32(out + m + 1);
}

// Pairs from the front, fixed points from the back: the two parts meet exactly at the 0 that
// ends the pairs, so the list needs no count.
int* vyxs_initTabBitRev(int order, int* out) {
  if (order < 2) return out;
  const uint32_t m = uint32_t(1) << (order - 2);
  uint32_t front = 0, back = m - 1, r = 0;
  for (uint32_t k = 1; k < m; ++k) {
    r = NextReversed(r, m / 2);
    if (k < r) {
      out[front++] = static_cast<int>(4 * k);
      out[front++] = static_cast<int>(4 * r);
    } else if (k == r) {
      out[back--] = static_cast<int>(4 * k);
    }
  }
  out[front] = 0;
  out[m] = 0;
  return NextAligned32(out + m + 1);
}

namespace {

// ---- Index-table permutations: 4 x 4 blocks ---------------------------------------------------
//
// The N elements are four rows of N/4; block i (i < N/16) is columns 4i .. 4i+3 of every row.
// With j = q*N/4 + 4i + s, the reversal of j's bits is rev2(s)*N/4 + 4*rev(i) + rev2(q), so
// block i lands on block i' = rev(i) (index table entry i over 8) transposed, with the rows and
// columns of the 4 x 4 block each taken in the order 0, 2, 1, 3. A block is loaded as whole rows
// of 16, 32 or 64 bytes and stored as whole rows.

// One 4 x 4 block of 4-byte elements, already permuted: row R holds what goes to output row R.
template <bool kAligned>
struct Block4 {
  __m128 row[4];
  static __m128 Load(const float* p) { return TORVEL_PATH::Load<kAligned>(p); }
  static void Store(float* p, __m128 v) { TORVEL_PATH::Store<kAligned>(p, v); }
  void Gather(const float* p, int64_t stride) {
    // Rows in the order 0, 2, 1, 3, then an ordinary transpose.
    const __m128 a0 = Load(p), a1 = Load(p + 2 * stride), a2 = Load(p + stride),
                 a3 = Load(p + 3 * stride);
    const __m128 lo01 = _mm_unpacklo_ps(a0, a1), hi01 = _mm_unpackhi_ps(a0, a1);
    const __m128 lo23 = _mm_unpacklo_ps(a2, a3), hi23 = _mm_unpackhi_ps(a2, a3);
    row[0] = _mm_movelh_ps(lo01, lo23);  // column 0
    row[2] = _mm_movehl_ps(lo23, lo01);  // column 1
    row[1] = _mm_movelh_ps(hi01, hi23);  // column 2
    row[3] = _mm_movehl_ps(hi23, hi01);  // column 3
  }
  void Scatter(float* p, int64_t stride) const {
    for (int r = 0; r < 4; ++r) Store(p + r * stride, row[r]);
  }
};

// 8-byte elements, two to a vector.
template <bool kAligned>
struct Block8 {
  __m128d row[4][2];
  static __m128d Load(const double* p) { return TORVEL_PATH::Load<kAligned>(p); }
  static void Store(double* p, __m128d v) { TORVEL_PATH::Store<kAligned>(p, v); }
  void Gather(const double* p, int64_t stride) {
    const double* src[4] = {p, p + 2 * stride, p + stride, p + 3 * stride};
    __m128d lo[4], hi[4];
    for (int q = 0; q < 4; ++q) {
      lo[q] = Load(src[q]);
      hi[q] = Load(src[q] + 2);
    }
    row[0][0] = _mm_unpacklo_pd(lo[0], lo[1]);
    row[0][1] = _mm_unpacklo_pd(lo[2], lo[3]);
    row[2][0] = _mm_unpackhi_pd(lo[0], lo[1]);
    row[2][1] = _mm_unpackhi_pd(lo[2], lo[3]);
    row[1][0] = _mm_unpacklo_pd(hi[0], hi[1]);
    row[1][1] = _mm_unpacklo_pd(hi[2], hi[3]);
    row[3][0] = _mm_unpackhi_pd(hi[0], hi[1]);
    row[3][1] = _mm_unpackhi_pd(hi[2], hi[3]);
  }
  void Scatter(double* p, int64_t stride) const {
    for (int r = 0; r < 4; ++r) {
      Store(p + r * stride, row[r][0]);
      Store(p + r * stride + 2, row[r][1]);
    }
  }
};

// 16-byte elements, one to a vector: only moves.
template <bool kAligned>
struct Block16 {
  __m128d row[4][4];
  static __m128d Load(const double* p) { return TORVEL_PATH::Load<kAligned>(p); }
  static void Store(double* p, __m128d v) { TORVEL_PATH::Store<kAligned>(p, v); }
  void Gather(const double* p, int64_t stride) {
    static constexpr int kRev2[4] = {0, 2, 1, 3};
    for (int q = 0; q < 4; ++q)
      for (int s = 0; s < 4; ++s) row[kRev2[s]][kRev2[q]] = Load(p + q * stride + 2 * s);
  }
  void Scatter(double* p, int64_t stride) const {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) Store(p + r * stride + 2 * c, row[r][c]);
  }
};

// Element e of a block occupies kUnits scalars of type S (float for 4-byte elements, double for
// 8- and 16-byte ones).
template <template <bool> class Block, int kUnits, typename S>
struct BlockPermutation {
  static void InPlace(S* data, int count, const int* index, auto aligned) {
    using B = Block<decltype(aligned)::value>;
    const int64_t stride = int64_t(count / 4) * kUnits;  // one row, in scalars
    for (int64_t i = count / 16 - 1; i >= 0; --i) {
      const int64_t partner = index[i] / 8;
      if (partner < i) continue;  // exchanged with its partner already
      B a, b;
      a.Gather(data + 4 * i * kUnits, stride);
      if (partner > i) {
        b.Gather(data + 4 * partner * kUnits, stride);
        b.Scatter(data + 4 * i * kUnits, stride);
      }
      a.Scatter(data + 4 * partner * kUnits, stride);
    }
  }
  // Up to 65536 elements the source is read in order; above, the destination is written in
  // order, which keeps the write stream sequential once the arrays outgrow the caches. The
  // mapping is its own inverse, so both directions give the same result.
  static void OutOfPlace(const S* src, S* dst, int count, const int* index, auto aligned) {
    using B = Block<decltype(aligned)::value>;
    const int64_t stride = int64_t(count / 4) * kUnits;
    const int64_t blocks = count / 16;
    B a;
    if (count <= 65536) {
      for (int64_t i = blocks - 1; i >= 0; --i) {
        a.Gather(src + 4 * i * kUnits, stride);
        a.Scatter(dst + 4 * (index[i] / 8) * kUnits, stride);
      }
    } else {
      for (int64_t d = 0; d < blocks; ++d) {
        a.Gather(src + 4 * (index[d] / 8) * kUnits, stride);
        a.Scatter(dst + 4 * d * kUnits, stride);
      }
    }
  }
};

template <template <bool> class Block, int kUnits, typename S>
void PermuteInPlace(S* data, int count, const int* index) {
  using Perm = BlockPermutation<Block, kUnits, S>;
  if (IsAligned(data)) {
    Perm::InPlace(data, count, index, std::true_type{});
  } else {
    Perm::InPlace(data, count, index, std::false_type{});
  }
}

template <template <bool> class Block, int kUnits, typename S>
void PermuteOutOfPlace(const S* src, S* dst, int count, const int* index) {
  using Perm = BlockPermutation<Block, kUnits, S>;
  if (IsAligned(src, dst)) {
    Perm::OutOfPlace(src, dst, count, index, std::true_type{});
  } else {
    Perm::OutOfPlace(src, dst, count, index, std::false_type{});
  }
}

// ---- Swap-list permutations: 2 x 2 cells --------------------------------------------------------
//
// With H = count/2, cell k is the elements 2k, 2k+1, H+2k, H+2k+1. Writing an index as its top
// bit, its middle bits and its low bit, the reversal maps cell k onto cell rev(k) transposed, so
// a list entry 4k names one cell and each pair exchanges eight elements. Cell 0 and the listed
// fixed cells are transposed in place.

// Two consecutive elements as one vector: 8 bytes (two 4-byte values) or 16 bytes (two 8-byte
// values).
struct Cell4 {
  using E = uint32_t;
  static __m128 Load(const E* p) { return _mm_castsi128_ps(LoadLow64(p)); }
  static void Store(E* p, __m128 v) { StoreLow64(p, _mm_castps_si128(v)); }
  // (lo, hi) = ([x0, x1], [y0, y1]) becomes ([x0, y0], [x1, y1]).
  static void Transpose(__m128& lo, __m128& hi) {
    const __m128 t = _mm_unpacklo_ps(lo, hi);
    lo = t;
    hi = _mm_movehl_ps(t, t);
  }
};
struct Cell8 {
  using E = uint64_t;
  static __m128d Load(const E* p) { return LoadU(reinterpret_cast<const double*>(p)); }
  static void Store(E* p, __m128d v) { StoreU(reinterpret_cast<double*>(p), v); }
  static void Transpose(__m128d& lo, __m128d& hi) {
    const __m128d t = _mm_unpacklo_pd(lo, hi);
    hi = _mm_unpackhi_pd(lo, hi);
    lo = t;
  }
};

// One 16-byte element to a vector: a cell's two consecutive elements are two vectors, and the
// transpose only renames them.
struct Cell16 {
  using E = complex64f;
  struct Pair {
    __m128d a, b;
  };
  static Pair Load(const E* p) { return {LoadU(p), LoadU(p + 1)}; }
  static void Store(E* p, Pair v) {
    StoreU(p, v.a);
    StoreU(p + 1, v.b);
  }
  static void Transpose(Pair& lo, Pair& hi) {
    const __m128d t = lo.b;
    lo.b = hi.a;
    hi.a = t;
  }
};

template <typename Cell>
void SwapListPermute(const typename Cell::E* src, typename Cell::E* dst, int count,
                     const int* list) {
  using E = typename Cell::E;
  if (count < 4) {
    if (src != dst) std::memcpy(dst, src, size_t(count) * sizeof(E));
    return;
  }
  const int64_t h = count / 2;
  // Reads both cells before writing either, so src may equal dst.
  auto exchange = [&](int64_t k, int64_t q) {
    auto klo = Cell::Load(src + 2 * k), khi = Cell::Load(src + h + 2 * k);
    auto qlo = Cell::Load(src + 2 * q), qhi = Cell::Load(src + h + 2 * q);
    Cell::Transpose(klo, khi);
    Cell::Transpose(qlo, qhi);
    Cell::Store(dst + 2 * k, qlo);
    Cell::Store(dst + h + 2 * k, qhi);
    Cell::Store(dst + 2 * q, klo);
    Cell::Store(dst + h + 2 * q, khi);
  };
  auto transpose = [&](int64_t k) {
    auto lo = Cell::Load(src + 2 * k), hi = Cell::Load(src + h + 2 * k);
    Cell::Transpose(lo, hi);
    Cell::Store(dst + 2 * k, lo);
    Cell::Store(dst + h + 2 * k, hi);
  };
  const int* p = list;
  for (; p[0] > 0; p += 2) exchange(p[0] / 4, p[1] / 4);
  transpose(0);
  for (++p; p[0] > 0; ++p) transpose(p[0] / 4);
}

}  // namespace

void vyxs_BitRev1_C(complex32f* data, int count, const int* bitRevIndex) {
  PermuteInPlace<Block8, 1>(reinterpret_cast<double*>(data), count, bitRevIndex);
}
void vyxs_BitRev2_C(const complex32f* src, complex32f* dst, int count, const int* bitRevIndex) {
  PermuteOutOfPlace<Block8, 1>(reinterpret_cast<const double*>(src), reinterpret_cast<double*>(dst),
                               count, bitRevIndex);
}
void vyxs_BitRev1_Z(complex64f* data, int count, const int* bitRevIndex) {
  PermuteInPlace<Block16, 2>(reinterpret_cast<double*>(data), count, bitRevIndex);
}
void vyxs_BitRev2_Z(const complex64f* src, complex64f* dst, int count, const int* bitRevIndex) {
  PermuteOutOfPlace<Block16, 2>(reinterpret_cast<const double*>(src),
                                reinterpret_cast<double*>(dst), count, bitRevIndex);
}
void vyxs_BitRev1_S(float* data, int count, const int* bitRevIndex) {
  PermuteInPlace<Block4, 1>(data, count, bitRevIndex);
}
void vyxs_BitRev2_S(const float* src, float* dst, int count, const int* bitRevIndex) {
  PermuteOutOfPlace<Block4, 1>(src, dst, count, bitRevIndex);
}
void vyxs_BitRev1_D(double* data, int count, const int* bitRevIndex) {
  PermuteInPlace<Block8, 1>(data, count, bitRevIndex);
}
void vyxs_BitRev2_D(const double* src, double* dst, int count, const int* bitRevIndex) {
  PermuteOutOfPlace<Block8, 1>(src, dst, count, bitRevIndex);
}

void vyxs_BitRev1_4(uint32_t* data, int count, const int* swapList) {
  SwapListPermute<Cell4>(data, data, count, swapList);
}
void vyxs_BitRev2_4(const uint32_t* src, uint32_t* dst, int count, const int* swapList) {
  SwapListPermute<Cell4>(src, dst, count, swapList);
}
void vyxs_BitRev1_8(uint64_t* data, int count, const int* swapList) {
  SwapListPermute<Cell8>(data, data, count, swapList);
}
void vyxs_BitRev2_8(const uint64_t* src, uint64_t* dst, int count, const int* swapList) {
  SwapListPermute<Cell8>(src, dst, count, swapList);
}
void vyxs_BitRev1_16(complex64f* data, int count, const int* swapList) {
  SwapListPermute<Cell16>(data, data, count, swapList);
}

}  // namespace torvel::TORVEL_PATH
