// The plain loop of the integer-pixel filters and of every column filter, for every source and
// destination type: each output value's sum in the reference order, four or eight values side by
// side, then rounded to nearest with ties to even and saturated (float sums stored as they are).
// Every path adds in the same order, so the paths agree bit for bit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "path/filter/common/filter_simd_inl.h"
#include "path/filter/common/pixel_lanes_inl.h"
#include "path/filter/common/window_inl.h"
#include "path/path.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH::filter {

// Sums of four consecutive output values: single precision for 8- and 16-bit sources, double for
// 32s sources (values 0 and 1 in lo, 2 and 3 in hi).
template <class Src>
struct FourSums {
  __m128 s = _mm_setzero_ps();
  void Add(const Src* p, float tap) {
    s = _mm_add_ps(s, _mm_mul_ps(LoadFourAsFloat(p), Splat(tap)));
  }
  template <class Dst>
  __m128i Round() const {
    return RoundSums<Dst>(s);
  }
};

template <>
struct FourSums<int32_t> {
  __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
  void Add(const int32_t* p, float tap) {
    const __m128i v = LoadFourAsInt32(p);
    const __m128d t = Splat(double(tap));
    lo = _mm_add_pd(lo, _mm_mul_pd(_mm_cvtepi32_pd(v), t));
    hi = _mm_add_pd(hi, _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v)), t));
  }
  template <class Dst>
  __m128i Round() const {
    return RoundSums32s(lo, hi);
  }
};

// One output value's sum, one product after the other, in the same precision.
template <class Src>
struct OneSum {
  using Acc = std::conditional_t<std::is_same_v<Src, int32_t>, double, float>;
  Acc s = 0;
  void Add(const Src* p, float tap) { s = s + Acc(LoadUnaligned(p)) * Acc(tap); }
  template <class Dst>
  __m128i Round() const {
    if constexpr (std::is_same_v<Src, int32_t>) {
      return RoundSums32s(_mm_set1_pd(s), _mm_set1_pd(s));
    } else {
      return RoundSums<Dst>(_mm_set1_ps(s));
    }
  }
};

// The sums of the values that start at `row`: window rows srcStep bytes apart from the top,
// pixels from the left, each product paired with the kernel walked backwards from its last tap.
template <int kCount, class Sums, class Src>
inline void AddWindow(Sums* sums, const Src* row, int srcStep, int channels,
                      const float* kernelLast, int kw, int kh) {
  const float* tap = kernelLast;
  for (int j = 0; j < kh; ++j, row = ByteOffset(row, srcStep))
    for (int i = 0; i < kw; ++i, --tap) {
      const float k = LoadUnaligned(tap);
      for (int b = 0; b < kCount; ++b) sums[b].Add(row + int64_t(i) * channels + 4 * b, k);
    }
}

// A band of `height` output rows of `width` pixels of `channels` interleaved values, `stored` of
// them written (channels, or 3 of 4: the fourth destination value keeps its own), under a dense
// kw x kh kernel applied reversed and placed by the anchor (ax, ay):
//   dst(x, y)[c] = round(sum over j < kh, i < kw of pKernel[j * kw + i] * src(x + ax - i, y + ay -
//   j)[c]).
// Each sum starts at 0 and takes the window rows from the top, each row from the left, one
// product at a time (in single precision, in double for 32s). Rows lie at exact byte offsets in
// pointer width: the window's first row (kh - 1 - ay) x srcStep bytes above pSrc, row r of it r x
// srcStep bytes below that, destination row y y x dstStep bytes below pDst, whether or not a step
// is a whole number of elements. Samples are read and results stored at any address.
// A row filter of K taps is the kernel K x 1 with the anchor (xAnchor, 0), a column filter the
// kernel 1 x K with the anchor (0, yAnchor): the same sums in the same order.
template <class Src, class Dst>
void FilterPlainLoop(const Src* pSrc, int srcStep, Dst* pDst, int dstStep, int width, int height,
                     int channels, int stored, const float* pKernel, int kw, int kh, int ax,
                     int ay) {
  const int64_t len = int64_t(channels) * width;
  const Src* window =
      WindowStart(pSrc, srcStep, channels * int64_t(sizeof(Src)), {kw, kh}, {ax, ay});
  const float* kernelLast = pKernel + (int64_t(kw) * kh - 1);
  // Values stored of each four: a group of four is one pixel where a pixel has four values.
  const int kept = channels == 4 && stored == 3 ? 3 : 4;
  for (int y = 0; y < height; ++y) {
    const Src* row = WindowRow(window, srcStep, y);
    Dst* d = ByteOffset(pDst, int64_t(y) * dstStep);
    int64_t v = 0;
    // Eight values a step keep two independent chains of additions in flight.
    for (; v + 8 <= len; v += 8) {
      FourSums<Src> sums[2];
      AddWindow<2>(sums, row + v, srcStep, channels, kernelLast, kw, kh);
      StoreLanes(d + v, sums[0].template Round<Dst>(), kept);
      StoreLanes(d + v + 4, sums[1].template Round<Dst>(), kept);
    }
    for (; v + 4 <= len; v += 4) {
      FourSums<Src> sums[1];
      AddWindow<1>(sums, row + v, srcStep, channels, kernelLast, kw, kh);
      StoreLanes(d + v, sums[0].template Round<Dst>(), kept);
    }
    // The last len mod 4 values (one- and three-channel rows only) read no sample past the window.
    for (; v < len; ++v) {
      OneSum<Src> sum[1];
      AddWindow<1>(sum, row + v, srcStep, channels, kernelLast, kw, kh);
      StoreLanes(d + v, sum[0].template Round<Dst>(), 1);
    }
  }
}

}  // namespace torvel::TORVEL_PATH::filter
