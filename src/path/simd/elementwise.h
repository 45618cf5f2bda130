// The element-wise driver: single elements up to a 16-byte boundary, whole blocks, single
// elements again; and the maps built on it (one operation per element, with or without memory
// hints).
//
// Every element is computed by the same single operation on the same operands wherever it
// falls (a single element goes through the vector operation in lane 0, or through the scalar
// IEEE operation that gives the same bits), so the split changes no value: results never depend
// on alignment or on an element's position.
#pragma once

#include <type_traits>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {

// one(i) for single elements until alignOn + i is 16-byte aligned (none when alignOn is not
// aligned to its element), then the whole blocks of kBlock elements, then one(i) for the rest;
// indices are 64-bit. The blocks go either one by one to block(i), or, when the callable takes
// two arguments, all at once to block(i, blockCount) (for kernels that choose a loop once per
// call: by alignment, hints or streaming); it is not called when there is no whole block.
template <int kBlock, typename T, typename OneFn, typename BlockFn>
inline void ForEachBlock(const T* alignOn, int64_t len, OneFn one, BlockFn block) {
  int64_t i = 0;
  for (const int64_t head = HeadTo16(alignOn, len); i < head; ++i) one(i);
  const int64_t blocks = (len - i) / kBlock;
  const int64_t blocksEnd = i + blocks * kBlock;
  if constexpr (std::is_invocable_v<BlockFn&, int64_t, int64_t>) {
    if (blocks > 0) block(i, blocks);
    i = blocksEnd;
  } else {
    // One induction variable: the index is the loop counter.
    for (; i < blocksEnd; i += kBlock) block(i);
  }
  for (; i < len; ++i) one(i);
}

// dst[i] = op(src[i]) for len elements of one type, src equal to dst allowed: two vectors a block,
// unaligned accesses, single elements in lane 0. Each vector is stored as soon as it is computed
// (holding the first result until the second was ready cost a register copy per block).
template <typename T, typename Op>
inline void MapVectors(const T* src, T* dst, int len, Op op) {
  constexpr int kPer = int(kLanes<T>);
  ForEachBlock<2 * kPer>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, op(LoadOne(src + i))); },
      [&](int64_t i) {
        StoreU(dst + i, op(LoadU(src + i)));
        StoreU(dst + i + kPer, op(LoadU(src + i + kPer)));
      });
}

// ---- Binary maps with memory hints -----------------------------------------------------------

struct AddOp {
  static double Do(double a, double b) { return a + b; }
  static float Do(float a, float b) { return a + b; }
  static __m128d Do(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
  static __m128 Do(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
};
struct SubOp {
  static double Do(double a, double b) { return a - b; }
  static float Do(float a, float b) { return a - b; }
  static __m128d Do(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
  static __m128 Do(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
};
struct MulOp {
  static double Do(double a, double b) { return a * b; }
  static float Do(float a, float b) { return a * b; }
  static __m128d Do(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
  static __m128 Do(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};

// Memory hints: they change how the results travel, never their values.
enum class Hint { kNone, kPrefetch, kPrefetchNta, kStream };
struct HintRule {
  Hint kind = Hint::kNone;
  int64_t moreThanBlocks = 0;  // applies when more whole blocks than this follow the head
  int aheadBytes = 0;          // prefetch distance
  bool streamNeedsAlignedSources = false;
};

// Below this length a binary map runs single elements only.
template <typename T>
inline constexpr int64_t kScalarBelow = sizeof(T) == 8 ? 5 : 11;

template <typename T>
struct VectorOperand {
  const T* p;
  T At(int64_t i) const { return LoadUnaligned(p + i); }
  bool Aligned(int64_t i) const { return IsAligned(p + i); }
  template <bool kAligned>
  Vec<T> Get(int64_t i) const {
    return Load<kAligned>(p + i);
  }
  // The address is formed as an integer: the prefetch may point past the vector's end. The hint
  // takes the type of the _MM_HINT constants (an enum in GCC's headers, int in clang's).
  template <int kHint>
  void Prefetch(int64_t i, int aheadBytes) const {
    _mm_prefetch(reinterpret_cast<const char*>(AddressOf(p + i) + aheadBytes),
                 static_cast<decltype(_MM_HINT_T0)>(kHint));
  }
};

template <typename T>
struct ConstOperand {
  Vec<T> v;
  T x;
  explicit ConstOperand(T value) : v(Splat(value)), x(value) {}
  T At(int64_t) const { return x; }
  bool Aligned(int64_t) const { return true; }
  template <bool>
  Vec<T> Get(int64_t) const {
    return v;
  }
  template <int>
  void Prefetch(int64_t, int) const {}
};

// Whole blocks of two vectors from index i. A prefetching rule names the line its hint reaches
// once per 64 bytes, not once per 32-byte block: the blocks go in pairs, and the pair gives the
// hint of its second block (that of the first would name a line the pair is reading, or the same
// line again), so every line ahead is still named, with half the prefetch instructions.
template <typename T, typename Op, HintRule kRule, bool kDstAligned, bool kSrcAligned, bool kHinted,
          typename A, typename B>
void MapBlocks(A a, B b, T* dst, int64_t i, int64_t blocks) {
  constexpr int64_t kPer = kLanes<T>;
  constexpr bool kStream = kHinted && kRule.kind == Hint::kStream && kDstAligned;
  constexpr bool kPrefetch =
      kHinted && (kRule.kind == Hint::kPrefetch || kRule.kind == Hint::kPrefetchNta);
  const auto prefetch = [&](int64_t at) {
    constexpr int kHint = kRule.kind == Hint::kPrefetch ? _MM_HINT_T0 : _MM_HINT_NTA;
    a.template Prefetch<kHint>(at, kRule.aheadBytes);
    b.template Prefetch<kHint>(at, kRule.aheadBytes);
  };
  const auto block = [&](int64_t at) {
    const auto x0 = Op::Do(a.template Get<kSrcAligned>(at), b.template Get<kSrcAligned>(at));
    const auto x1 =
        Op::Do(a.template Get<kSrcAligned>(at + kPer), b.template Get<kSrcAligned>(at + kPer));
    if constexpr (kStream) {
      StoreNT(dst + at, x0);
      StoreNT(dst + at + kPer, x1);
    } else {
      Store<kDstAligned>(dst + at, x0);
      Store<kDstAligned>(dst + at + kPer, x1);
    }
  };
  const int64_t end = i + blocks * 2 * kPer;
  if constexpr (kPrefetch) {
    for (; i + 4 * kPer <= end; i += 4 * kPer) {
      prefetch(i + 2 * kPer);
      block(i);
      block(i + 2 * kPer);
    }
    if (i < end) prefetch(i), block(i);
  } else {
    for (; i < end; i += 2 * kPer) block(i);
  }
  if constexpr (kStream) _mm_sfence();
}

template <typename T, typename Op, HintRule kRule, bool kHinted, typename A, typename B>
void MapBlocksAs(bool dstAligned, bool srcAligned, A a, B b, T* dst, int64_t i, int64_t blocks) {
  if (dstAligned) {
    if (srcAligned) return MapBlocks<T, Op, kRule, true, true, kHinted>(a, b, dst, i, blocks);
    return MapBlocks<T, Op, kRule, true, false, kHinted>(a, b, dst, i, blocks);
  }
  if (srcAligned) return MapBlocks<T, Op, kRule, false, true, kHinted>(a, b, dst, i, blocks);
  MapBlocks<T, Op, kRule, false, false, kHinted>(a, b, dst, i, blocks);
}

// dst[i] = Op(a[i], b[i]) for 0 <= i < len (len >= 0), where each operand is a VectorOperand
// or a ConstOperand. Blocks of two vectors, with aligned or unaligned accesses as the pointers
// allow and the hint of kRule where the block count calls for it. The operands travel by value,
// so the loop keeps their pointers in registers (a store through dst cannot change them).
template <typename T, typename Op, HintRule kRule = HintRule{}, typename A, typename B>
void MapElements(A a, B b, T* dst, int len) {
  const int64_t n = len;
  const auto one = [&](int64_t i) { StoreUnaligned(dst + i, Op::Do(a.At(i), b.At(i))); };
  if (n < kScalarBelow<T>) {
    for (int64_t i = 0; i < n; ++i) one(i);
    return;
  }
  ForEachBlock<2 * kLanes<T>>(dst, n, one, [&](int64_t i, int64_t blocks) {
    const bool dstAligned = IsAligned(dst + i);
    const bool srcAligned = a.Aligned(i) && b.Aligned(i);
    bool hinted = kRule.kind != Hint::kNone && blocks > kRule.moreThanBlocks;
    if (kRule.kind == Hint::kStream)
      hinted = hinted && dstAligned && (srcAligned || !kRule.streamNeedsAlignedSources);
    if (hinted)
      MapBlocksAs<T, Op, kRule, true>(dstAligned, srcAligned, a, b, dst, i, blocks);
    else
      MapBlocksAs<T, Op, kRule, false>(dstAligned, srcAligned, a, b, dst, i, blocks);
  });
}

}  // namespace torvel::TORVEL_PATH
