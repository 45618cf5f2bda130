// Width-unrolled three-channel float 2D filter of the SSSE3 and SSE4.1 paths: a row is a run of
// 3 * width floats swept eight pixels (six vectors) a step, the window of tap j the floats 3j
// further on; from that sweep the members for 1 to 7 taps per kernel row, the 8-tap block pass,
// the kernel tables and the driver.
#include <iterator>
#include <utility>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/v8u8_walk_inl.h"
#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// The segment sum of N products; p[0] stands for the first product, or for D + p0 where a vector
// step adds to the destination's value D.
template <int N>
inline __m128 SegmentSum(const __m128* p) {
  const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
  if constexpr (N == 1) {
    return p[0];
  } else if constexpr (N == 2) {
    return add(p[0], p[1]);
  } else if constexpr (N == 3) {
    return add(p[0], add(p[1], p[2]));
  } else if constexpr (N == 5) {
    return add(add(add(p[0], p[4]), p[3]), add(p[1], p[2]));
  } else {
    const __m128 q4 = add(add(p[0], p[3]), add(p[1], p[2]));
    if constexpr (N == 4) return q4;
    const __m128 q6 = add(add(q4, p[4]), p[5]);
    if constexpr (N == 6) return q6;
    if constexpr (N == 7) return add(q6, p[6]);
    if constexpr (N == 8) return add(q6, add(p[6], p[7]));
  }
}

// The window vector at float o of a step: an aligned load where the step's window allows (a
// multiple of four floats on, in the aligned family), an unaligned one elsewhere. Three of every
// four taps fall off the vector grid; loading their windows costs less than joining neighbouring
// vectors with byte aligns, which with eight taps in registers leaves too few for the vectors
// and spills.
template <bool kAligned, int o>
inline __m128 WindowAt(const float* w) {
  if constexpr (o % 4 == 0) {
    return Load<kAligned>(w + o);
  } else {
    return LoadU(w + o);
  }
}

// A vector step's value at float o of the step: the segment stored, or D + p0 entering the
// segment in place of p0.
template <int N, bool kAligned, bool kStore, int o>
inline __m128 VectorStep(const float* w, const __m128* k, __m128 d) {
  __m128 p[N];
  Unrolled<N>([&]<int j>() { p[j] = _mm_mul_ps(WindowAt<kAligned, o + 3 * j>(w), k[j]); });
  if constexpr (!kStore) p[0] = _mm_add_ps(d, p[0]);
  return SegmentSum<N>(p);
}

struct C3RSweeps {
  static constexpr int kFloats = 3;

  // kVectors 4-float destination vectors from d (aligned in the aligned family: the 8- and
  // 4-pixel steps begin at multiples of four floats), each from the window floats its outputs
  // use and no others.
  template <int N, bool kAligned, bool kStore, int kVectors>
  static void Vectors(const float* w, const __m128* k, float* d) {
    Unrolled<kVectors>([&]<int v>() {
      const __m128 old = kStore ? _mm_setzero_ps() : Load<kAligned>(d + 4 * v);
      Store<kAligned>(d + 4 * v, VectorStep<N, kAligned, kStore, 4 * v>(w, k, old));
    });
  }

  // One kernel row (taps k[0..N-1], broadcast) over one destination row: 8-pixel steps (six
  // vectors), then a 4-pixel step (three vectors), a 2-pixel step (a vector and a pair) and the
  // last pixel of an odd width (three floats, added as D + S), each at most once. No step reads
  // a window float its outputs do not use.
  template <int N, bool kAligned, bool kStore>
  [[gnu::flatten]] static void Row(const float* w, float* d, int width, const __m128* taps) {
    // A local copy no destination store can alias, so the taps stay in registers for the sweep.
    __m128 k[N];
    for (int i = 0; i < N; ++i) k[i] = taps[i];
    int x = 0;
    for (; width - x >= 8; x += 8) Vectors<N, kAligned, kStore, 6>(w + 3 * x, k, d + 3 * x);
    if (width - x >= 4) {
      Vectors<N, kAligned, kStore, 3>(w + 3 * x, k, d + 3 * x);
      x += 4;
    }
    if (width - x >= 2) {
      const float* ws = w + 3 * x;
      float* ds = d + 3 * x;
      Vectors<N, kAligned, kStore, 1>(ws, k, ds);
      __m128 p[N];
      Unrolled<N>([&]<int j>() { p[j] = _mm_mul_ps(LoadTwo(ws + 4 + 3 * j), k[j]); });
      if constexpr (!kStore) p[0] = _mm_add_ps(LoadTwo(ds + 4), p[0]);
      StoreTwo(ds + 4, SegmentSum<N>(p));
      x += 2;
    }
    if (width - x >= 1) {
      const float* ws = w + 3 * x;
      float* ds = d + 3 * x;
      __m128 p[N];
      Unrolled<N>([&]<int j>() { p[j] = _mm_mul_ps(LoadPart(ws + 3 * j, 3), k[j]); });
      __m128 s = SegmentSum<N>(p);
      if constexpr (!kStore) s = _mm_add_ps(LoadPart(ds, 3), s);
      StoreTwo(ds, s);
      StoreOne(ds + 2, _mm_movehl_ps(s, s));
    }
  }
};

}  // namespace

TORVEL_V8U8_FAMILY(C3R, C3RSweeps)

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
