// Independent models of the integer-pixel 2D filters: the conversion of a sum back to a pixel,
// the plain loop's sums in the reference order, the row-pair kernels' order of additions (passes
// of taps, the B kernel's five-tap grouping, the tails), the fast path's calling order over row
// pairs, and the row bands of the threaded library. All read the very bytes the library reads.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace torvel::test {

template <class T>
T LoadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ---- Conversion --------------------------------------------------------------------------------

// What a NaN sum becomes: 0 (plain loops, vector conversions) or the type's upper bound (the
// AC4R fast paths' image conversion).
enum class NanTo { kZero, kUpper };

// The rule as the filters state it: a sum at or beyond a bound gives the bound; above 0.5, n =
// the integer part of s + 0.5 (in double) lowered by one on an odd tie; below -0.5 the mirror
// image; every other sum, and NaN, gives 0 (or the upper bound under NanTo::kUpper).
template <class T>
T RoundRule(double s, NanTo nan = NanTo::kZero) {
  const double lo = double(std::numeric_limits<T>::min()),
               hi = double(std::numeric_limits<T>::max());
  if (std::isnan(s)) return nan == NanTo::kZero ? T(0) : std::numeric_limits<T>::max();
  if (s >= hi) return std::numeric_limits<T>::max();
  if (s <= lo) return std::numeric_limits<T>::min();
  if (s > 0.5) {
    const double n = std::trunc(s + 0.5);
    return T(n - s == 0.5 && std::fmod(n, 2.0) != 0.0 ? n - 1 : n);
  }
  if (s < -0.5) {
    const double n = std::trunc(s - 0.5);
    return T(n - s == -0.5 && std::fmod(n, 2.0) != 0.0 ? n + 1 : n);
  }
  return T(0);
}

// ---- A band as the filters see it
// ----------------------------------------------------------------

// One band: its first source pixel and byte step, the kernel (dense, row-major), the anchor, and
// `channels` values a pixel. A window row r of the band's output row y is source row y + r of the
// window, which starts (ax - kw + 1) pixels right of and (kh - 1 - ay) rows above pSrc.
template <class Src>
struct IntBand {
  const uint8_t* pSrc;
  int64_t srcStep;
  int width, height, channels;
  const float* kernel;
  int kw, kh, ax, ay;

  int64_t Len() const { return int64_t(channels) * width; }
  float Tap(int j, int i) const { return kernel[int64_t(j) * kw + i]; }
};

// The plain loop: value v of output row y, from 0, window rows from the top and pixels from the
// left, each product with the kernel walked backwards; float, or double for 32s. Rows are srcStep
// bytes apart, the window start included, whether or not that is a whole number of samples.
template <class Src>
auto PlainSum(const IntBand<Src>& b, int y, int64_t v) {
  using Acc = std::conditional_t<std::is_same_v<Src, int32_t>, double, float>;
  const int64_t size = int64_t(sizeof(Src));
  const uint8_t* window = b.pSrc + (int64_t(b.ax) - b.kw + 1) * b.channels * size -
                          (int64_t(b.kh) - 1 - b.ay) * b.srcStep;
  Acc s = 0;
  for (int j = 0; j < b.kh; ++j)
    for (int i = 0; i < b.kw; ++i) {
      const uint8_t* at =
          window + (int64_t(y) + j) * b.srcStep + (v + int64_t(i) * b.channels) * size;
      s = s + Acc(LoadAt<Src>(at)) * Acc(b.Tap(b.kh - 1 - j, b.kw - 1 - i));
    }
  return s;
}

// ---- Row-pair kernels
// ------------------------------------------------------------------------------

// One source row segment as the kernels widen it: 16s samples times 65536, others as they are.
template <class Src>
float WidenedSample(const uint8_t* segment, int64_t m) {
  const Src v = LoadAt<Src>(segment + m * int64_t(sizeof(Src)));
  if constexpr (std::is_same_v<Src, int16_t>) return float(v) * 65536.0f;
  return float(v);
}

// Passes of taps over the values of whole groups of four: 4 at a time, ending with the 2, 3 or 5
// left.
inline std::vector<int> TapPasses(int kw) {
  std::vector<int> passes;
  for (int r = kw; r > 0;) {
    const int n = r == 2 || r == 3 || r == 5 ? r : 4;
    passes.push_back(n);
    r -= n;
  }
  return passes;
}

// The A kernel: taps[k] multiplies sample x + k * channels.
template <class Src>
void ModelKernelA(const uint8_t* segment, float* acc, int len, const float* taps, int kw,
                  int channels, int rowIndex) {
  const int vec = len & ~3;
  const auto p = [&](int x, int k) {
    return WidenedSample<Src>(segment, x + k * channels) * taps[k];
  };
  for (int x = 0; x < vec; ++x) {
    bool start = rowIndex == 0;
    int a = 0;
    for (int n : TapPasses(kw)) {
      float s = start ? p(x, a) : acc[x] + p(x, a);
      for (int i = 1; i < n; ++i) s = s + p(x, a + i);
      acc[x] = s;
      start = false;
      a += n;
    }
  }
  for (int x = vec; x < len; ++x) {
    float s = 0.0f;
    for (int k = 0; k < kw; ++k) s = s + p(x, k);
    acc[x] = rowIndex == 0 ? s : s + acc[x];
  }
}

// The B kernel: passes of 2 to 4 taps add the row's value after the first product, passes of 5
// after the third; the second row is started (no value added) by the first pass when rowIndex
// is 1.
template <class Src>
void ModelKernelB(const uint8_t* segment, float* acc1, float* acc2, int len, const float* taps1,
                  const float* taps2, int kw, int channels, int rowIndex) {
  const int vec = len & ~3;
  const auto w = [&](int x, int k) { return WidenedSample<Src>(segment, x + k * channels); };
  for (int x = 0; x < vec; ++x) {
    bool start2 = rowIndex == 1;
    int a = 0;
    for (int n : TapPasses(kw)) {
      const int join = n == 5 ? 3 : 1;
      float s1 = w(x, a) * taps1[a], s2 = w(x, a) * taps2[a];
      for (int i = 1; i < n; ++i) {
        if (i == join) {
          s1 = s1 + acc1[x];
          if (!start2) s2 = s2 + acc2[x];
        }
        s1 = s1 + w(x, a + i) * taps1[a + i];
        s2 = s2 + w(x, a + i) * taps2[a + i];
      }
      acc1[x] = s1;
      acc2[x] = s2;
      start2 = false;
      a += n;
    }
  }
  for (int x = vec; x < len; ++x) {
    float s1 = 0.0f, s2 = 0.0f;
    for (int k = 0; k < kw; ++k) {
      s1 = s1 + w(x, k) * taps1[k];
      s2 = s2 + w(x, k) * taps2[k];
    }
    acc1[x] = s1 + acc1[x];
    acc2[x] = rowIndex == 1 ? s2 : s2 + acc2[x];
  }
}

// ---- The fast path
// -----------------------------------------------------------------------------------

// The float sums of every output row of a band, in the fast path's order: rows in pairs (A
// kernel on window row 0, B kernels on rows 1 to kh - 1, A kernel on row kh), an odd last row by
// kh A kernels. Kernel row j of the calls is the dense kernel's row kh - 1 - j reversed, 16s taps
// scaled by 2^-16. Steps in bytes.
template <class Src>
std::vector<std::vector<float>> FastPathSums(const IntBand<Src>& b) {
  const int len = int(b.Len());
  const float scale = std::is_same_v<Src, int16_t> ? 1.0f / 65536.0f : 1.0f;
  std::vector<std::vector<float>> taps(b.kh, std::vector<float>(b.kw));
  for (int j = 0; j < b.kh; ++j)
    for (int i = 0; i < b.kw; ++i) taps[j][i] = b.Tap(b.kh - 1 - j, b.kw - 1 - i) * scale;
  const int64_t pixelBytes = int64_t(b.channels) * int64_t(sizeof(Src));
  const uint8_t* window =
      b.pSrc + (int64_t(b.ax) - b.kw + 1) * pixelBytes - (int64_t(b.kh) - 1 - b.ay) * b.srcStep;
  const auto row = [&](int64_t r) { return window + r * b.srcStep; };
  std::vector<std::vector<float>> out(b.height, std::vector<float>(len));
  const int paired = b.height & ~1;
  for (int i = 0; i < paired; i += 2) {
    float* a = out[i].data();
    float* c = out[i + 1].data();
    ModelKernelA<Src>(row(i), a, len, taps[0].data(), b.kw, b.channels, 0);
    for (int j = 1; j < b.kh; ++j)
      ModelKernelB<Src>(row(i + j), a, c, len, taps[j].data(), taps[j - 1].data(), b.kw, b.channels,
                        j);
    ModelKernelA<Src>(row(i + b.kh), c, len, taps[b.kh - 1].data(), b.kw, b.channels, b.kh - 1);
  }
  if (b.height & 1)
    for (int j = 0; j < b.kh; ++j)
      ModelKernelA<Src>(row(paired + j), out[paired].data(), len, taps[j].data(), b.kw, b.channels,
                        j);
  return out;
}

// ---- Bands
// -------------------------------------------------------------------------------------------

struct RowBand {
  int first, rows;
};

// The threaded library splits regions of 64 x 64 and more over a team of two or more threads:
// q = height / n rows a thread rounded down to an even count, so that every band begins on an
// even row, the last thread also the rows after its own; otherwise one band.
inline std::vector<RowBand> RowBands(int width, int height, int threads, bool threaded) {
  if (!threaded || width < 64 || height < 64 || threads < 2) return {{0, height}};
  std::vector<RowBand> bands;
  const int q = height / threads / 2 * 2;
  for (int t = 0; t < threads; ++t) bands.push_back({t * q, t == threads - 1 ? height - t * q : q});
  return bands;
}

}  // namespace torvel::test
