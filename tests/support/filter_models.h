// Independent models of the single-channel float filters: the defining sum in double with an
// error bound, and the float summation order of each route (the plain loop with its
// address-dependent lane sums, the hand kernels, the width-unrolled driver), all read from the
// very bytes the library reads.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace torvel::test {

// What one band of a filter reads: window rows srcStep bytes apart from `window` (the pixel that
// meets the kernel's last element for output (0, 0)), and a dense kernel walked backwards from
// its last element. Outputs are counted in floats, x = pixelFloats * pixel + channel, and the
// window float pixelFloats * c further on than output x's own, in row (y + r), meets
// kernelLast[-(r * kw + c)]; width counts pixels.
struct FilterBand {
  const uint8_t* window;
  int64_t srcStep;
  int width, height;
  const float* kernelLast;
  int kw, kh;
  int pixelFloats = 1;

  const uint8_t* Row(int y, int r) const { return window + (int64_t(y) + r) * srcStep; }
  const uint8_t* Leftmost(int x, int y, int r) const { return Row(y, r) + 4 * int64_t(x); }
  float Pixel(int x, int y, int r, int c) const {
    float v;
    std::memcpy(&v, Leftmost(x, y, r) + 4 * int64_t(pixelFloats) * c, 4);
    return v;
  }
  float Tap(int r, int c) const {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(kernelLast) - 4 * (int64_t(r) * kw + c), 4);
    return v;
  }
  float Product(int x, int y, int r, int c) const { return Pixel(x, y, r, c) * Tap(r, c); }
};

// Every product added one at a time in window order, from +0 or starting with the first product.
inline float SequentialSum(const FilterBand& b, int x, int y, bool fromFirstProduct = false) {
  float s = 0.0f;
  bool first = fromFirstProduct;
  for (int r = 0; r < b.kh; ++r)
    for (int c = 0; c < b.kw; ++c) {
      const float p = b.Product(x, y, r, c);
      s = first ? p : s + p;
      first = false;
    }
  return s;
}

// The plain loop: outputs of whole groups of four, then single ones. Per kernel row, a window on a
// float boundary that leaves enough taps past the next boundary (64 bytes, judged at the group's
// fourth output; 16 bytes for a single output) adds whole chunks of taps in lane sums.
inline float PlainLoopSum(const FilterBand& b, int x, int y) {
  const bool grouped = x < b.width / 4 * 4;
  const unsigned boundary = grouped ? 64 : 16;
  const int chunk = grouped ? 16 : 8;
  float s = 0.0f;
  for (int r = 0; r < b.kh; ++r) {
    const uint8_t* at = b.Leftmost(grouped ? x - x % 4 + 3 : x, y, r);
    const unsigned a = unsigned(reinterpret_cast<uintptr_t>(at) % boundary);
    int p = b.kw, u = b.kw;
    if (a % 4 == 0) {
      const int first = a == 0 ? 0 : int(boundary - a) / 4;
      if (b.kw >= first + chunk) p = first, u = b.kw - (b.kw - first) % chunk;
    }
    for (int t = 0; t < p; ++t) s = s + b.Product(x, y, r, t);
    if (p < u) {
      if (grouped) {
        float lane[4] = {s, 0.0f, 0.0f, 0.0f};
        for (int t = p; t < u; ++t) lane[(t - p) % 4] = lane[(t - p) % 4] + b.Product(x, y, r, t);
        s = (lane[0] + lane[1]) + (lane[2] + lane[3]);
      } else {
        float va[4] = {s, 0.0f, 0.0f, 0.0f}, vb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int t = p; t < u; ++t) {
          float* v = (t - p) / 4 % 2 == 0 ? va : vb;
          v[(t - p) % 4] = v[(t - p) % 4] + b.Product(x, y, r, t);
        }
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = va[i] + vb[i];
        s = (v[0] + v[1]) + (v[2] + v[3]);
      }
    }
    for (int t = u; t < b.kw; ++t) s = s + b.Product(x, y, r, t);
  }
  return s;
}

// One piece of n taps (1 to 8) of one kernel row in the width-unrolled order: p[i] pairs the
// piece's window column i with its tap; the first contribution is stored, later ones add to d.
inline float UnrolledPiece(const float* p, int n, bool store, float d) {
  if (n == 1) return store ? p[0] : d + p[0];
  if (n == 2) return store ? p[0] + p[1] : (d + p[0]) + p[1];
  if (n == 3) return store ? (p[1] + p[2]) + p[0] : (d + p[0]) + (p[1] + p[2]);
  const float q4 = (p[0] + p[3]) + (p[1] + p[2]);
  if (n == 4) return store ? q4 : d + q4;
  if (n == 5) return store ? q4 + p[4] : (d + p[4]) + q4;
  const float q6 = (q4 + p[4]) + p[5];
  if (n == 6) return store ? q6 : d + q6;
  if (n == 7) return store ? q6 + p[6] : (d + p[6]) + q6;
  return store ? q6 + (p[6] + p[7]) : q6 + (p[6] + (p[7] + d));
}

// The multi-channel plain loop of the SSE4.1 path: per kernel row of four or more taps, tap
// 4g + l into partial sum l (sum 0 carrying the running sum), joined as (0 + 1) + (2 + 3), then
// the kw mod 4 last taps one at a time; shorter rows tap by tap.
inline float FourLaneSum(const FilterBand& b, int x, int y) {
  float s = 0.0f;
  for (int r = 0; r < b.kh; ++r) {
    int t = 0;
    if (b.kw >= 4) {
      float part[4] = {s, 0.0f, 0.0f, 0.0f};
      for (; t + 4 <= b.kw; t += 4)
        for (int l = 0; l < 4; ++l) part[l] = part[l] + b.Product(x, y, r, t + l);
      s = (part[0] + part[1]) + (part[2] + part[3]);
    }
    for (; t < b.kw; ++t) s = s + b.Product(x, y, r, t);
  }
  return s;
}

// The width-unrolled order of every layout: the 8-tap blocks of every kernel row (rows top down,
// blocks left to right), then the kw & 7 remaining taps of every row; piece(p, n, store, d)
// gives a segment's contribution, the first stored, the later ones added to d.
template <typename Piece>
inline float WidthUnrolledOrder(const FilterBand& b, int x, int y, const Piece& piece) {
  const int blocked = b.kw & ~7, rest = b.kw & 7;
  float d = 0.0f, p[8];
  bool first = true;
  for (int r = 0; r < b.kh; ++r)
    for (int c0 = 0; c0 < blocked; c0 += 8) {
      for (int i = 0; i < 8; ++i) p[i] = b.Product(x, y, r, c0 + i);
      d = piece(p, 8, first, d);
      first = false;
    }
  for (int r = 0; rest && r < b.kh; ++r) {
    for (int i = 0; i < rest; ++i) p[i] = b.Product(x, y, r, blocked + i);
    d = piece(p, rest, first, d);
    first = false;
  }
  return d;
}

inline float WidthUnrolledSum(const FilterBand& b, int x, int y) {
  return WidthUnrolledOrder(b, x, y, UnrolledPiece);
}

// Three channels: the segment sum S of n taps, and a later segment added in the vector steps'
// order, or as D + S at the last pixel of an odd width.
inline float C3RSegment(const float* p, int n) {
  switch (n) {
    case 1:
      return p[0];
    case 2:
      return p[0] + p[1];
    case 3:
      return p[0] + (p[1] + p[2]);
    case 4:
      return (p[0] + p[3]) + (p[1] + p[2]);
    case 5:
      return ((p[0] + p[4]) + p[3]) + (p[1] + p[2]);
    case 6:
      return (((p[0] + p[3]) + (p[1] + p[2])) + p[4]) + p[5];
    case 7:
      return ((((p[0] + p[3]) + (p[1] + p[2])) + p[4]) + p[5]) + p[6];
    default:
      return ((((p[0] + p[3]) + (p[1] + p[2])) + p[4]) + p[5]) + (p[6] + p[7]);
  }
}
inline float C3RVectorAdd(const float* p, int n, float d) {
  switch (n) {
    case 1:
      return d + p[0];
    case 2:
      return (d + p[0]) + p[1];
    case 3:
      return (d + p[0]) + (p[1] + p[2]);
    case 4:
      return ((d + p[0]) + p[3]) + (p[1] + p[2]);
    case 5:
      return (((d + p[0]) + p[4]) + p[3]) + (p[1] + p[2]);
    case 6:
      return ((((d + p[0]) + p[3]) + (p[1] + p[2])) + p[4]) + p[5];
    case 7:
      return (((((d + p[0]) + p[3]) + (p[1] + p[2])) + p[4]) + p[5]) + p[6];
    default:
      return (((((d + p[0]) + p[3]) + (p[1] + p[2])) + p[4]) + p[5]) + (p[6] + p[7]);
  }
}
inline float C3RUnrolledSum(const FilterBand& b, int x, int y) {
  const bool lastOfOdd = b.width % 2 == 1 && x / 3 == b.width - 1;
  return WidthUnrolledOrder(b, x, y, [&](const float* p, int n, bool store, float d) {
    if (store) return C3RSegment(p, n);
    return lastOfOdd ? d + C3RSegment(p, n) : C3RVectorAdd(p, n, d);
  });
}

// Four channels, Q = (p0 + p1) + (p2 + p3).
inline float C4RPiece(const float* p, int n, bool store, float d) {
  const float q = (p[0] + p[1]) + (p[2] + p[3]);
  switch (n) {
    case 1:
      return store ? p[0] : d + p[0];
    case 2:
      return store ? p[0] + p[1] : (d + p[0]) + p[1];
    case 3:
      return store ? (p[0] + p[1]) + p[2] : ((d + p[0]) + p[1]) + p[2];
    case 4:
      return store ? q : ((d + p[0]) + p[1]) + (p[2] + p[3]);
    case 5:
      return store ? q + p[4] : (d + q) + p[4];
    case 6:
      return store ? q + (p[4] + p[5]) : (d + q) + (p[4] + p[5]);
    case 7:
      return store ? (q + p[6]) + (p[4] + p[5]) : ((d + q) + p[6]) + (p[4] + p[5]);
    default:
      return store ? ((q + p[7]) + p[6]) + (p[4] + p[5])
                   : (((d + q) + p[7]) + p[6]) + (p[4] + p[5]);
  }
}
inline float C4RUnrolledSum(const FilterBand& b, int x, int y) {
  return WidthUnrolledOrder(b, x, y, C4RPiece);
}

// The defining sum in double, and the bound every float order of its n rounded products keeps:
// gamma(n) * sum |p| (with an absolute allowance for results near the underflow threshold).
inline double ExactSum(const FilterBand& b, int x, int y) {
  double s = 0.0;
  for (int r = 0; r < b.kh; ++r)
    for (int c = 0; c < b.kw; ++c) s += double(b.Pixel(x, y, r, c)) * double(b.Tap(r, c));
  return s;
}
inline double ErrorBound(const FilterBand& b, int x, int y) {
  double abs = 0.0;
  for (int r = 0; r < b.kh; ++r)
    for (int c = 0; c < b.kw; ++c) abs += std::fabs(double(b.Pixel(x, y, r, c)) * b.Tap(r, c));
  const double n = double(b.kw) * b.kh, u = std::ldexp(1.0, -24);
  return n * u / (1.0 - n * u) * abs + n * std::numeric_limits<float>::denorm_min();
}

}  // namespace torvel::test
