// The loop shared by the element-wise kernels (arithmetic, real squares): one ascending pass of
// dst[i] = Op(a[i], b[i]), where each operand is a vector or a constant.
//
// Short vectors run a scalar loop. Otherwise, when the written vector is element-aligned, scalar
// steps bring it to a 16-byte boundary; then blocks of two 16-byte vectors, with aligned or
// unaligned accesses as the pointers allow, and a scalar tail. Every element is the same single
// IEEE operation on the same two operands wherever it falls, so the split changes no value.
#pragma once

#include "path/path.h"
#include "path/signal/unaligned_inl.h"

namespace torvel::TORVEL_PATH {

template <typename T>
struct SimdOf;

template <>
struct SimdOf<double> {
  using V = __m128d;
  static constexpr int kLanes = 2;
  static constexpr int64_t kScalarBelow = 5;
  static V Load(const double* p) { return _mm_load_pd(p); }
  static V LoadU(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, V v) { _mm_store_pd(p, v); }
  static void StoreU(double* p, V v) { _mm_storeu_pd(p, v); }
  static void Stream(double* p, V v) { _mm_stream_pd(p, v); }
  static V Splat(double x) { return _mm_set1_pd(x); }
};

template <>
struct SimdOf<float> {
  using V = __m128;
  static constexpr int kLanes = 4;
  static constexpr int64_t kScalarBelow = 11;
  static V Load(const float* p) { return _mm_load_ps(p); }
  static V LoadU(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, V v) { _mm_store_ps(p, v); }
  static void StoreU(float* p, V v) { _mm_storeu_ps(p, v); }
  static void Stream(float* p, V v) { _mm_stream_ps(p, v); }
  static V Splat(float x) { return _mm_set1_ps(x); }
};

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

template <typename T>
struct VectorOperand {
  const T* p;
  T At(int64_t i) const { return LoadUnaligned<T>(p + i); }
  bool Aligned(int64_t i) const { return IsAligned16(p + i); }
  template <bool kAligned>
  typename SimdOf<T>::V Load(int64_t i) const {
    return kAligned ? SimdOf<T>::Load(p + i) : SimdOf<T>::LoadU(p + i);
  }
  // The address is formed as an integer: the prefetch may point past the vector's end.
  template <int kHint>
  void Prefetch(int64_t i, int aheadBytes) const {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p + i) + aheadBytes),
                 static_cast<_mm_hint>(kHint));
  }
};

template <typename T>
struct ConstOperand {
  T s;
  typename SimdOf<T>::V v;
  explicit ConstOperand(T x) : s(x), v(SimdOf<T>::Splat(x)) {}
  T At(int64_t) const { return s; }
  bool Aligned(int64_t) const { return true; }
  template <bool>
  typename SimdOf<T>::V Load(int64_t) const {
    return v;
  }
  template <int>
  void Prefetch(int64_t, int) const {}
};

template <typename T, typename Op, HintRule kRule, bool kDstAligned, bool kSrcAligned, bool kHinted,
          typename A, typename B>
void MapBlocks(A a, B b, T* dst, int64_t i, int64_t blocks) {
  using S = SimdOf<T>;
  constexpr bool kStream = kHinted && kRule.kind == Hint::kStream && kDstAligned;
  for (int64_t k = 0; k < blocks; ++k, i += 2 * S::kLanes) {
    if constexpr (kHinted && kRule.kind == Hint::kPrefetch) {
      a.template Prefetch<_MM_HINT_T0>(i, kRule.aheadBytes);
      b.template Prefetch<_MM_HINT_T0>(i, kRule.aheadBytes);
    } else if constexpr (kHinted && kRule.kind == Hint::kPrefetchNta) {
      a.template Prefetch<_MM_HINT_NTA>(i, kRule.aheadBytes);
      b.template Prefetch<_MM_HINT_NTA>(i, kRule.aheadBytes);
    }
    const auto x0 = Op::Do(a.template Load<kSrcAligned>(i), b.template Load<kSrcAligned>(i));
    const auto x1 = Op::Do(a.template Load<kSrcAligned>(i + S::kLanes),
                           b.template Load<kSrcAligned>(i + S::kLanes));
    if constexpr (kStream) {
      S::Stream(dst + i, x0);
      S::Stream(dst + i + S::kLanes, x1);
    } else if constexpr (kDstAligned) {
      S::Store(dst + i, x0);
      S::Store(dst + i + S::kLanes, x1);
    } else {
      S::StoreU(dst + i, x0);
      S::StoreU(dst + i + S::kLanes, x1);
    }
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

// dst[i] = Op(a[i], b[i]) for 0 <= i < len (len >= 0). The operands travel by value, so the
// loop keeps their pointers in registers (a store through dst cannot change them).
template <typename T, typename Op, HintRule kRule = HintRule{}, typename A, typename B>
void MapElements(A a, B b, T* dst, int len) {
  using S = SimdOf<T>;
  const int64_t n = len;
  int64_t i = 0;
  if (n >= S::kScalarBelow) {
    if (reinterpret_cast<uintptr_t>(dst) % sizeof(T) == 0)
      for (; !IsAligned16(dst + i); ++i) StoreUnaligned(dst + i, Op::Do(a.At(i), b.At(i)));
    const int64_t blocks = (n - i) / (2 * S::kLanes);
    const bool dstAligned = IsAligned16(dst + i);
    const bool srcAligned = a.Aligned(i) && b.Aligned(i);
    bool hinted = kRule.kind != Hint::kNone && blocks > kRule.moreThanBlocks;
    if (kRule.kind == Hint::kStream)
      hinted = hinted && dstAligned && (srcAligned || !kRule.streamNeedsAlignedSources);
    if (hinted)
      MapBlocksAs<T, Op, kRule, true>(dstAligned, srcAligned, a, b, dst, i, blocks);
    else
      MapBlocksAs<T, Op, kRule, false>(dstAligned, srcAligned, a, b, dst, i, blocks);
    i += blocks * 2 * S::kLanes;
  }
  for (; i < n; ++i) StoreUnaligned(dst + i, Op::Do(a.At(i), b.At(i)));
}

}  // namespace torvel::TORVEL_PATH
