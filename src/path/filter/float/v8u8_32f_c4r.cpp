// Width-unrolled four-channel float 2D filter of the SSSE3 and SSE4.1 paths: a pixel is one
// vector, so the window of tap j is simply pixel x + j; the members for 1 to 7 taps per kernel
// row step over 2, 4 or 8 pixels, and from that sweep come the 8-tap block pass, the kernel
// tables and the driver.
#include <iterator>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/filter/float/v8u8_walk_inl.h"
#include "path/path.h"
#include "path/simd/load_store.h"

#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// One kernel row's contribution to one pixel from its products p[j] (window pixel x + j with its
// tap). Up to four taps D enters with the first product; from five on the first four are summed
// as Q = (p0 + p1) + (p2 + p3) and D enters with Q.
template <int N, bool kStore>
inline __m128 Combine(const __m128* p, __m128 d) {
  const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
  if constexpr (N <= 4) {
    const __m128 p0 = kStore ? p[0] : add(d, p[0]);
    if constexpr (N == 1) return p0;
    if constexpr (N == 2) return add(p0, p[1]);
    if constexpr (N == 3) return add(add(p0, p[1]), p[2]);
    if constexpr (N == 4) return add(add(p0, p[1]), add(p[2], p[3]));
  } else {
    const __m128 q0 = add(add(p[0], p[1]), add(p[2], p[3]));
    const __m128 q = kStore ? q0 : add(d, q0);
    if constexpr (N == 5) return add(q, p[4]);
    if constexpr (N == 6) return add(q, add(p[4], p[5]));
    if constexpr (N == 7) return add(add(q, p[6]), add(p[4], p[5]));
    if constexpr (N == 8) return add(add(add(q, p[7]), p[6]), add(p[4], p[5]));
  }
}

struct C4RSweeps {
  static constexpr int kFloats = 4;
  // Pixels a main step produces: the register budget of N taps and the step's window.
  template <int N>
  static constexpr int kStep = N <= 2   ? 2
                               : N <= 5 ? 4
                                        : 8;

  // kPixels outputs from window pixels 0 .. kPixels + N - 2 of w.
  template <int N, bool kAligned, bool kStore, int kPixels>
  static void Step(const float* w, float* d, const __m128* k) {
    __m128 px[kPixels + N - 1];
    Unrolled<kPixels + N - 1>([&]<int i>() { px[i] = Load<kAligned>(w + 4 * i); });
    Unrolled<kPixels>([&]<int o>() {
      __m128 p[N];
      Unrolled<N>([&]<int j>() { p[j] = _mm_mul_ps(px[o + j], k[j]); });
      const __m128 old = kStore ? _mm_setzero_ps() : Load<kAligned>(d + 4 * o);
      Store<kAligned>(d + 4 * o, Combine<N, kStore>(p, old));
    });
  }

  // One kernel row over one destination row: main steps, then the halved steps down to one
  // pixel, each at most once. Every pixel gets the same sums whichever step computes it.
  template <int N, bool kAligned, bool kStore>
  [[gnu::flatten]] static void Row(const float* w, float* d, int width, const __m128* taps) {
    __m128 k[N];
    for (int i = 0; i < N; ++i) k[i] = taps[i];
    constexpr int kMain = kStep<N>;
    int x = 0;
    for (; width - x >= kMain; x += kMain)
      Step<N, kAligned, kStore, kMain>(w + 4 * x, d + 4 * x, k);
    if constexpr (kMain >= 8) {
      if (width - x >= 4) {
        Step<N, kAligned, kStore, 4>(w + 4 * x, d + 4 * x, k);
        x += 4;
      }
    }
    if constexpr (kMain >= 4) {
      if (width - x >= 2) {
        Step<N, kAligned, kStore, 2>(w + 4 * x, d + 4 * x, k);
        x += 2;
      }
    }
    if (width - x >= 1) Step<N, kAligned, kStore, 1>(w + 4 * x, d + 4 * x, k);
  }
};

}  // namespace

TORVEL_V8U8_FAMILY(C4R, C4RSweeps)

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
