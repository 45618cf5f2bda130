// The plain loop of the three- and four-channel float filters, 2D and row: one pixel at a time,
// its channels side by side in the lanes of one running sum; on the SSE4.1 path a kernel row of
// four or more taps goes into four partial sums first.
#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/filter/float/filter_32f.h"
#include "path/path.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace filter;

// kFloats floats a pixel, the first kChannels of them filtered: three of three (C3R), four of four
// (C4R), three of four (AC4R, whose fourth float is neither read nor written).
template <int kFloats, int kChannels>
struct Pixels {
  static __m128 Load(const float* p) {
    if constexpr (kChannels == 4) {
      return LoadU(p);
    } else {
      return LoadPart(p, 3);
    }
  }
  static void Store(float* p, __m128 v) {
    if constexpr (kChannels == 4) {
      StoreU(p, v);
    } else {
      StoreTwo(p, v);
      StoreOne(p + 2, _mm_movehl_ps(v, v));
    }
  }
};

// One kernel row added to the running sums s: row is the window row at the output's first pixel,
// tap i is tap0[-i]. The SSE4.1 loop gives tap 4g + l to partial sum l (sum 0 carries the running
// sum in), joins them as (0 + 1) + (2 + 3) and adds the kw mod 4 last taps one at a time; the
// other paths add every tap one at a time.
template <typename Px, int kFloats>
inline __m128 KernelRow(const float* row, const float* tap0, int kw, __m128 s) {
  const auto product = [&](int i) {
    return _mm_mul_ps(Px::Load(row + kFloats * i), Splat(LoadUnaligned(tap0 - i)));
  };
  int i = 0;
  if constexpr (kPathLevel >= 3) {
    if (kw >= 4) {
      __m128 s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
      for (; i + 4 <= kw; i += 4) {
        s = _mm_add_ps(s, product(i));
        s1 = _mm_add_ps(s1, product(i + 1));
        s2 = _mm_add_ps(s2, product(i + 2));
        s3 = _mm_add_ps(s3, product(i + 3));
      }
      s = _mm_add_ps(_mm_add_ps(s, s1), _mm_add_ps(s2, s3));
    }
  }
  for (; i < kw; ++i) s = _mm_add_ps(s, product(i));
  return s;
}

template <int kFloats, int kChannels>
void PlainLoop(const float* pWindow, int srcStep, float* pDst, int dstStep, int width, int height,
               const float* pKernelLast, int kw, int kh) {
  using Px = Pixels<kFloats, kChannels>;
  const float* win = pWindow;
  float* dst = pDst;
  for (int y = 0; y < height; ++y, win = ByteOffset(win, srcStep), dst = ByteOffset(dst, dstStep))
    for (int x = 0; x < width; ++x) {
      __m128 s = _mm_setzero_ps();
      for (int r = 0; r < kh; ++r)
        s = KernelRow<Px, kFloats>(WindowRow(win, srcStep, r) + kFloats * x,
                                   pKernelLast - int64_t(r) * kw, kw, s);
      Px::Store(dst + kFloats * x, s);
    }
}

}  // namespace

void FilterPlainLoop_32f_C3R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh) {
  PlainLoop<3, 3>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, kw, kh);
}

void FilterPlainLoop_32f_C4R(const float* pWindow, int srcStep, float* pDst, int dstStep, int width,
                             int height, const float* pKernelLast, int kw, int kh) {
  PlainLoop<4, 4>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, kw, kh);
}

void FilterPlainLoop_32f_AC4R(const float* pWindow, int srcStep, float* pDst, int dstStep,
                              int width, int height, const float* pKernelLast, int kw, int kh) {
  PlainLoop<4, 3>(pWindow, srcStep, pDst, dstStep, width, height, pKernelLast, kw, kh);
}

}  // namespace torvel::TORVEL_PATH
