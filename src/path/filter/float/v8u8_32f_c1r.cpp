// Width-unrolled single-channel float 2D filter of the SSSE3 and SSE4.1 paths: the sweep of one
// kernel row over one destination row with its order of additions, and from it the members for 1
// to 7 taps per kernel row, the 8-tap block pass, the kernel tables and the driver.
#include <algorithm>
#include <iterator>
#include <utility>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/v8u8_walk_inl.h"
#include "path/path.h"
#include "path/simd/join.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Window samples j .. j + 3 from the loaded groups g[0], g[1], ... (group q holds samples
// 4q .. 4q + 3): a group itself, or two neighbours joined by a byte align.
template <int j>
inline __m128 Window(const __m128* g) {
  if constexpr (j % 4 == 0) {
    return g[j / 4];
  } else {
    return _mm_castsi128_ps(
        Join<4 * (j % 4)>(_mm_castps_si128(g[j / 4 + 1]), _mm_castps_si128(g[j / 4])));
  }
}

// Loads `samples` samples from p into groups of four: whole groups where they fit, the rest
// without reading past the last float asked for. Unloaded groups are zero.
template <bool kAligned, int kGroups>
inline void LoadSamples(const float* p, int samples, __m128 (&g)[kGroups]) {
  for (int q = 0; q < kGroups; ++q) {
    const int n = std::clamp(samples - 4 * q, 0, 4);
    g[q] = n == 4 ? Load<kAligned>(p + 4 * q) : LoadPart(p + 4 * q, n);
  }
}

// One kernel row's contribution to four outputs from the products p[i] (window column x + i with
// its tap), in the member's order of additions; kStore: the first contribution, stored as it is,
// otherwise added to the destination's value d.
template <int N, bool kStore>
inline __m128 Combine(const __m128* p, __m128 d) {
  const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
  if constexpr (N == 1) {
    return kStore ? p[0] : add(d, p[0]);
  } else if constexpr (N == 2) {
    return kStore ? add(p[0], p[1]) : add(add(d, p[0]), p[1]);
  } else if constexpr (N == 3) {
    return kStore ? add(add(p[1], p[2]), p[0]) : add(add(d, p[0]), add(p[1], p[2]));
  } else {
    const __m128 q4 = add(add(p[0], p[3]), add(p[1], p[2]));
    if constexpr (N == 4) return kStore ? q4 : add(d, q4);
    if constexpr (N == 5) return kStore ? add(q4, p[4]) : add(add(d, p[4]), q4);
    const __m128 q6 = add(add(q4, p[4]), p[5]);
    if constexpr (N == 6) return kStore ? q6 : add(d, q6);
    if constexpr (N == 7) return kStore ? add(q6, p[6]) : add(add(d, p[6]), q6);
    if constexpr (N == 8)
      return kStore ? add(q6, add(p[6], p[7])) : add(q6, add(p[6], add(p[7], d)));
  }
}

// Four outputs whose first window sample is sample o of the loaded groups.
template <int N, bool kStore, int o>
inline __m128 Outputs(const __m128* g, const __m128* k, __m128 d) {
  __m128 p[N];
  [&]<int... i>(std::integer_sequence<int, i...>) {
    ((p[i] = _mm_mul_ps(Window<o + i>(g), k[i])), ...);
  }
  (std::make_integer_sequence<int, N>{});
  return Combine<N, kStore>(p, d);
}

struct C1RSweeps {
  static constexpr int kFloats = 1;

  // One kernel row (taps k[0..N-1], broadcast) applied to one window row, swept over the
  // destination row: steps of 8 outputs, then at most one of 4, 2 and 1. Every step reads only
  // the samples its outputs need, except that a step with another 8-step after it reads whole
  // groups.
  template <int N, bool kAligned, bool kStore>
  [[gnu::flatten]] static void Row(const float* w, float* d, int width, const __m128* taps) {
    // A local copy no destination store can alias, so the taps stay in registers for the sweep.
    __m128 k[N];
    for (int i = 0; i < N; ++i) k[i] = taps[i];
    constexpr int kGroups8 = (N + 10) / 4;  // groups holding the N + 7 samples of an 8-step
    int x = 0;
    for (; width - x >= 8; x += 8) {
      const float* ws = w + x;
      float* ds = d + x;
      __m128 g[4] = {};
      if (width - x >= 16) {
        for (int q = 0; q < kGroups8; ++q) g[q] = Load<kAligned>(ws + 4 * q);
      } else {
        LoadSamples<kAligned>(ws, N + 7, g);
      }
      const __m128 d0 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds);
      const __m128 d1 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds + 4);
      Store<kAligned>(ds, Outputs<N, kStore, 0>(g, k, d0));
      Store<kAligned>(ds + 4, Outputs<N, kStore, 4>(g, k, d1));
    }
    if (width - x >= 4) {
      const float* ws = w + x;
      float* ds = d + x;
      __m128 g[3];
      LoadSamples<kAligned>(ws, N + 3, g);
      const __m128 d0 = kStore ? _mm_setzero_ps() : Load<kAligned>(ds);
      Store<kAligned>(ds, Outputs<N, kStore, 0>(g, k, d0));
      x += 4;
    }
    if (width - x >= 2) {
      const float* ws = w + x;
      float* ds = d + x;
      __m128 g[3];
      LoadSamples<false>(ws, N + 1, g);
      StoreTwo(ds, Outputs<N, kStore, 0>(g, k, kStore ? _mm_setzero_ps() : LoadTwo(ds)));
      x += 2;
    }
    if (width - x >= 1) {
      const float* ws = w + x;
      float* ds = d + x;
      __m128 g[3];
      LoadSamples<false>(ws, N, g);  // 2 floats past a boundary after a 2-output step
      StoreOne(ds, Outputs<N, kStore, 0>(g, k, kStore ? _mm_setzero_ps() : LoadOne(ds)));
    }
  }
};

}  // namespace

TORVEL_V8U8_FAMILY(C1R, C1RSweeps)

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
