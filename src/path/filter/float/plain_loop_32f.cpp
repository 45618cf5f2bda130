// The plain loop of the single-channel float filters: groups of four outputs, then single
// outputs; each kernel row is added tap by tap or, when the row is long, partly in lane sums whose
// split follows the address of the window.
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/path.h"
#include "path/simd/lanes.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// Taps [p, u) of a kernel row go into lane sums, the others are added one at a time. The lane
// part starts where the window reaches a boundary (64 bytes for a group, judged at its fourth
// output; 16 bytes for a single output) and takes whole chunks of 16 or 8 taps; a window that is
// not on a float boundary, or a row too short for one chunk past p, has no lane part.
struct LaneSplit {
  int p, u;
};

inline LaneSplit SplitRow(const float* leftmost, int kw, unsigned boundary, int chunk) {
  const unsigned a = unsigned(AddressOf(leftmost)) & (boundary - 1);
  if (a & 3) return {kw, kw};
  const int p = a ? int(boundary - a) / 4 : 0;
  if (kw < p + chunk) return {kw, kw};
  return {p, kw - (kw - p) % chunk};
}

// Adds taps [from, to) of one kernel row one by one to the sums of four consecutive outputs.
inline __m128 GroupTaps(const float* row, const float* tap0, int from, int to, __m128 s) {
  for (int t = from; t < to; ++t)
    s = _mm_add_ps(s, _mm_mul_ps(LoadU(row + t), Splat(LoadUnaligned(tap0 - t))));
  return s;
}

// One kernel row for a group of four outputs (lane o of s is output o). row is the leftmost
// window pixel of output 0; tap t of the row is tap0[-t].
inline __m128 GroupRow(const float* row, const float* tap0, int kw, __m128 s) {
  const LaneSplit sp = SplitRow(row + 3, kw, 64, 16);
  s = GroupTaps(row, tap0, 0, sp.p, s);
  if (sp.p < sp.u) {
    // Four lane vectors per output: lane 0 of each carries the running sum, the rest start at +0.
    const __m128 zero = _mm_setzero_ps();
    __m128 l0 = _mm_move_ss(zero, s);
    __m128 l1 = _mm_move_ss(zero, _mm_shuffle_ps(s, s, 1));
    __m128 l2 = _mm_move_ss(zero, _mm_movehl_ps(s, s));
    __m128 l3 = _mm_move_ss(zero, _mm_shuffle_ps(s, s, 3));
    for (int t = sp.p; t < sp.u; t += 4) {
      const __m128 k = LoadReversed(tap0 - t);
      const float* w = row + t;
      l0 = _mm_add_ps(l0, _mm_mul_ps(LoadU(w), k));
      l1 = _mm_add_ps(l1, _mm_mul_ps(LoadU(w + 1), k));
      l2 = _mm_add_ps(l2, _mm_mul_ps(LoadU(w + 2), k));
      l3 = _mm_add_ps(l3, _mm_mul_ps(LoadU(w + 3), k));
    }
    // (lane 0 + lane 1) + (lane 2 + lane 3) of every output at once.
    s = _mm_hadd_ps(_mm_hadd_ps(l0, l1), _mm_hadd_ps(l2, l3));
  }
  return GroupTaps(row, tap0, sp.u, kw, s);
}

inline float SingleTaps(const float* row, const float* tap0, int from, int to, float s) {
  for (int t = from; t < to; ++t) s = s + LoadUnaligned(row + t) * LoadUnaligned(tap0 - t);
  return s;
}

// One kernel row for a single output: the lane part alternates four taps into A, four into B.
inline float SingleRow(const float* row, const float* tap0, int kw, float s) {
  const LaneSplit sp = SplitRow(row, kw, 16, 8);
  s = SingleTaps(row, tap0, 0, sp.p, s);
  if (sp.p < sp.u) {
    __m128 a = _mm_set_ss(s), b = _mm_setzero_ps();
    for (int t = sp.p; t < sp.u; t += 8) {
      a = _mm_add_ps(a, _mm_mul_ps(LoadU(row + t), LoadReversed(tap0 - t)));
      b = _mm_add_ps(b, _mm_mul_ps(LoadU(row + t + 4), LoadReversed(tap0 - t - 4)));
    }
    const __m128 v = _mm_add_ps(a, b);
    const __m128 h = _mm_hadd_ps(v, v);
    s = Lane0(_mm_hadd_ps(h, h));
  }
  return SingleTaps(row, tap0, sp.u, kw, s);
}

}  // namespace

void FilterPlainLoop_32f_C1R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh) {
  const float* win = pWindow;
  float* dst = pDst;
  for (int y = 0; y < height; ++y, win = ByteOffset(win, srcStep), dst = ByteOffset(dst, dstStep)) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      __m128 s = _mm_setzero_ps();
      for (int r = 0; r < kh; ++r)
        s = GroupRow(WindowRow(win, srcStep, r) + x, pKernelLast - int64_t(r) * kw, kw, s);
      StoreU(dst + x, s);
    }
    for (; x < width; ++x) {
      float s = 0.0f;
      for (int r = 0; r < kh; ++r)
        s = SingleRow(WindowRow(win, srcStep, r) + x, pKernelLast - int64_t(r) * kw, kw, s);
      StoreUnaligned(dst + x, s);
    }
  }
}

}  // namespace torvel::TORVEL_PATH
