// Twiddle passes of the complex radix-4 kernels, shared by both precisions and by the interleaved
// and split-array kernels: the butterflies on split vectors, the first-pass butterflies on
// interleaved complex doubles, the pass loop over the work area and the walk over a pass plan.
//
// Between passes the data lies in blocks of kLanes elements, the kLanes real parts then the
// kLanes imaginary parts (the quad layout of complex floats, the paired layout of complex
// doubles), so a block is two vectors and kLanes consecutive butterflies run lane by lane against
// one group of the stage twiddle table. Element i, block or interleaved, starts at scalar 2*i.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "path/complex.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/fft_types.h"
#include "path/transform/kernels/small_fft_inl.h"

// The butterflies and the loads and stores of one step are inlined into the pass loop, so that a
// step's values stay in registers.
#define TORVEL_RADIX4_INLINE inline __attribute__((always_inline))

namespace torvel::TORVEL_PATH {
namespace radix4 {

// The vocabulary's arithmetic beside the Split forms below, which would otherwise hide it.
using small_fft::SwapReIm;
using TORVEL_PATH::Add;
using TORVEL_PATH::Mul;
using TORVEL_PATH::Sub;

// C = cos(pi/4) and S = -C, the constants of the rotations by odd multiples of pi/4 inside the
// radix-8 butterflies. Both precisions use a C one unit in the last place off the nearest value:
// the float one above it (0x3F3504F3 would be nearest), the double one below it (0x...3BCD would
// be nearest). The transforms of these kernels have always been computed with them, and results
// are kept bit for bit.
template <typename T>
struct Rotation;
template <>
struct Rotation<float> {
  static constexpr float kC = std::bit_cast<float>(0x3F3504F4u);
  static constexpr float kS = std::bit_cast<float>(0xBF3504F4u);
};
template <>
struct Rotation<double> {
  static constexpr double kC = std::bit_cast<double>(0x3FE6A09E667F3BCCull);
  static constexpr double kS = std::bit_cast<double>(0xBFE6A09E667F3BCCull);
};

// kLanes complex values of element type T (float or double): real parts in re, imaginary parts
// in im.
template <typename T>
struct Split {
  Vec<T> re, im;
};

template <typename T>
TORVEL_RADIX4_INLINE Split<T> Add(Split<T> a, Split<T> b) {
  return {Add(a.re, b.re), Add(a.im, b.im)};
}
template <typename T>
TORVEL_RADIX4_INLINE Split<T> Sub(Split<T> a, Split<T> b) {
  return {Sub(a.re, b.re), Sub(a.im, b.im)};
}

// a + J(b) and a - J(b), J the exact rotation of the direction: forward -i, (re, im) ->
// (im, -re); inverse +i, (re, im) -> (-im, re). The rotation is folded into the sums (a sum with
// a negated operand is the difference, bit for bit).
template <bool kInv, typename T>
TORVEL_RADIX4_INLINE Split<T> AddJ(Split<T> a, Split<T> b) {
  if constexpr (kInv) return {Sub(a.re, b.im), Add(a.im, b.re)};
  return {Add(a.re, b.im), Sub(a.im, b.re)};
}
template <bool kInv, typename T>
TORVEL_RADIX4_INLINE Split<T> SubJ(Split<T> a, Split<T> b) {
  return AddJ<!kInv>(a, b);
}

// The same on interleaved vectors (each complex value its real part, then its imaginary part).
template <bool kInv, typename V>
TORVEL_RADIX4_INLINE V AddJ(V a, V b) {
  return Add(a, small_fft::MulJ<kInv>(b));
}
template <bool kInv, typename V>
TORVEL_RADIX4_INLINE V SubJ(V a, V b) {
  return Sub(a, small_fft::MulJ<kInv>(b));
}

// v times the stored twiddle (c, d) = (cos, -sin), or its conjugate in the inverse; the four
// products are rounded before the two sums.
template <bool kInv, typename T>
TORVEL_RADIX4_INLINE Split<T> MulTwiddle(Split<T> v, Vec<T> c, Vec<T> d) {
  if constexpr (kInv) return {Add(Mul(v.re, c), Mul(v.im, d)), Sub(Mul(v.im, c), Mul(v.re, d))};
  return {Sub(Mul(v.re, c), Mul(v.im, d)), Add(Mul(v.im, c), Mul(v.re, d))};
}

// The rotations by exp(-i*pi/4) (R1) and exp(-3i*pi/4) (R3), conjugated in the inverse, in the
// twiddle passes' form: the four products v.re*C, v.im*C, v.re*S, v.im*S are rounded before
// the sums (the form (v.re + v.im)*C is not used here).
template <bool kInv, typename T>
TORVEL_RADIX4_INLINE Split<T> RotateR1(Split<T> v, Vec<T> c) {
  const Vec<T> cr = Mul(v.re, c), ci = Mul(v.im, c);
  if constexpr (kInv) return {Sub(cr, ci), Add(ci, cr)};
  return {Add(cr, ci), Sub(ci, cr)};
}
template <bool kInv, typename T>
TORVEL_RADIX4_INLINE Split<T> RotateR3(Split<T> v, Vec<T> s) {
  const Vec<T> sr = Mul(v.re, s), si = Mul(v.im, s);
  if constexpr (kInv) return {Add(sr, si), Sub(si, sr)};
  return {Sub(sr, si), Add(sr, si)};
}

// 4-point butterfly on t[r] (r the twiddle exponent): a0 = t0 + t2, a1 = t0 - t2,
// b0 = t1 + t3, b1 = J(t1 - t3); y = a0 + b0, a1 + b1, a0 - b0, a1 - b1.
template <bool kInv, typename W>
TORVEL_RADIX4_INLINE void Butterfly4(W t0, W t1, W t2, W t3, W* y) {
  const W a0 = Add(t0, t2), a1 = Sub(t0, t2), b0 = Add(t1, t3), d = Sub(t1, t3);
  y[0] = Add(a0, b0);
  y[1] = AddJ<kInv>(a1, d);
  y[2] = Sub(a0, b0);
  y[3] = SubJ<kInv>(a1, d);
}

// 8-point butterfly: E = 4-point(t0, t2, t4, t6), O = 4-point(t1, t3, t5, t7),
// y[q] = E[q] + O'[q] and y[q + 4] = E[q] - O'[q] with O' = O0, R1(O1), J(O2), R3(O3); the
// rotations r1 and r3 in the form of the pass (W split or interleaved vectors).
template <bool kInv, typename W, typename Rotate1, typename Rotate3>
TORVEL_RADIX4_INLINE void Butterfly8(const W* t, W* y, Rotate1 r1, Rotate3 r3) {
  W e[4], o[4];
  Butterfly4<kInv>(t[0], t[2], t[4], t[6], e);
  Butterfly4<kInv>(t[1], t[3], t[5], t[7], o);
  const W o1 = r1(o[1]), o3 = r3(o[3]);
  y[0] = Add(e[0], o[0]);
  y[4] = Sub(e[0], o[0]);
  y[1] = Add(e[1], o1);
  y[5] = Sub(e[1], o1);
  y[2] = AddJ<kInv>(e[2], o[2]);
  y[6] = SubJ<kInv>(e[2], o[2]);
  y[3] = Add(e[3], o3);
  y[7] = Sub(e[3], o3);
}

// ---- First passes on interleaved complex doubles ----------------------------------------------

// The rotations R1 and R3 of the first pass's 8-point butterflies, on one complex value: one sum
// and one difference, then one product each (C = cos(pi/4) one ulp low, S = -C). Forward
// R1 = ((re + im)*C, (im - re)*C), R3 = ((re - im)*S, (im + re)*S); inverse R1 = ((re - im)*C,
// (im + re)*C), R3 = ((re + im)*S, (im - re)*S).
TORVEL_RADIX4_INLINE __m128d DifferenceAndSum(__m128d v) {  // (re - im, im + re)
  return _mm_addsub_pd(v, SwapReIm(v));
}
TORVEL_RADIX4_INLINE __m128d SumAndDifference(__m128d v) {  // (re + im, im - re)
  const __m128d swapped = SwapReIm(v);
  return SwapReIm(_mm_addsub_pd(swapped, v));
}
template <bool kInv>
TORVEL_RADIX4_INLINE __m128d FirstRotateR1(__m128d v) {
  const __m128d c = _mm_set1_pd(Rotation<double>::kC);
  return Mul(kInv ? DifferenceAndSum(v) : SumAndDifference(v), c);
}
template <bool kInv>
TORVEL_RADIX4_INLINE __m128d FirstRotateR3(__m128d v) {
  const __m128d s = _mm_set1_pd(Rotation<double>::kS);
  return Mul(kInv ? SumAndDifference(v) : DifferenceAndSum(v), s);
}

// The first pass's 8-point butterfly on t[r] (exponent r), one complex value per vector.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterfly8(const __m128d* t, __m128d* y) {
  Butterfly8<kInv>(t, y, FirstRotateR1<kInv>, FirstRotateR3<kInv>);
}

// The butterfly of one group of the first pass on its inputs t (exponent order), its results to
// the group's kRadix elements of the work area in the paired layout.
template <bool kInv, int kRadix>
TORVEL_RADIX4_INLINE void FirstGroup(const __m128d* t, double* out) {
  __m128d y[kRadix];
  if constexpr (kRadix == 4)
    Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
  else
    FirstButterfly8<kInv>(t, y);
#pragma GCC unroll 4
  for (int h = 0; h < kRadix / 2; ++h) {
    StoreA(out + 4 * h, _mm_unpacklo_pd(y[2 * h], y[2 * h + 1]));
    StoreA(out + 4 * h + 2, _mm_unpackhi_pd(y[2 * h], y[2 * h + 1]));
  }
}

// ---- Blocks in memory -------------------------------------------------------------------------

template <typename T>
inline constexpr int64_t kBlock = kLanes<T>;  // elements per block

// The block of elements i .. i + kBlock - 1 of a 16-byte aligned work area.
template <typename T>
TORVEL_RADIX4_INLINE Split<T> LoadBlock(const T* work, int64_t i) {
  return {LoadA(work + 2 * i), LoadA(work + 2 * i + kBlock<T>)};
}

// Where a pass puts its results: blocks (the layout between passes), or the final interleaved
// elements, each with aligned or unaligned stores. The values do not depend on the form.
template <typename T, bool kAligned>
struct BlockSink {
  T* base;
  TORVEL_RADIX4_INLINE void Put(int64_t i, Split<T> v) const {
    Store<kAligned>(base + 2 * i, v.re);
    Store<kAligned>(base + 2 * i + kBlock<T>, v.im);
  }
};

TORVEL_RADIX4_INLINE __m128 UnpackLow(__m128 a, __m128 b) { return _mm_unpacklo_ps(a, b); }
TORVEL_RADIX4_INLINE __m128 UnpackHigh(__m128 a, __m128 b) { return _mm_unpackhi_ps(a, b); }
TORVEL_RADIX4_INLINE __m128d UnpackLow(__m128d a, __m128d b) { return _mm_unpacklo_pd(a, b); }
TORVEL_RADIX4_INLINE __m128d UnpackHigh(__m128d a, __m128d b) { return _mm_unpackhi_pd(a, b); }

template <typename T, bool kAligned>
struct InterleavedSink {
  T* base;
  TORVEL_RADIX4_INLINE void Put(int64_t i, Split<T> v) const {
    Store<kAligned>(base + 2 * i, UnpackLow(v.re, v.im));
    Store<kAligned>(base + 2 * i + kBlock<T>, UnpackHigh(v.re, v.im));
  }
};

// ---- One twiddle pass --------------------------------------------------------------------------

// Offsets of the R blocks of a butterfly: block k of a group carries exponent rev(k).
template <int kRadix>
inline constexpr int kRev[kRadix] = {};
template <>
inline constexpr int kRev<4>[4] = {0, 2, 1, 3};
template <>
inline constexpr int kRev<8>[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Butterflies j .. j + kBlock - 1 of one group on their blocks t (t[r] the block of exponent r,
// before its twiddle), with the table group w of these butterflies (for r = 1 .. R-1 the cos
// vector, then the -sin vector), into y.
template <bool kInv, int kRadix, typename T>
TORVEL_RADIX4_INLINE void TwiddleButterflies(Split<T>* t, const Vec<T>* w, Split<T>* y) {
#pragma GCC unroll 8
  for (int r = 1; r < kRadix; ++r) t[r] = MulTwiddle<kInv>(t[r], w[2 * r - 2], w[2 * r - 1]);
  if constexpr (kRadix == 4) {
    Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
  } else {
    const Vec<T> c = Splat(Rotation<T>::kC), s = Splat(Rotation<T>::kS);
    Butterfly8<kInv>(
        t, y, [c](Split<T> v) { return RotateR1<kInv>(v, c); },
        [s](Split<T> v) { return RotateR3<kInv>(v, s); });
  }
}

// One step of a pass: butterflies j .. j + kBlock - 1 of the group at G (at = G + j), reading
// the work area, writing out.
template <bool kInv, int kRadix, typename T, typename Sink>
TORVEL_RADIX4_INLINE void TwiddleStep(const T* work, const Sink& out, int64_t at, int64_t m,
                                      const Vec<T>* w) {
  Split<T> t[kRadix], y[kRadix];
#pragma GCC unroll 8
  for (int r = 0; r < kRadix; ++r) t[r] = LoadBlock(work, at + kRev<kRadix>[r] * m);
  TwiddleButterflies<kInv, kRadix, T>(t, w, y);
#pragma GCC unroll 8
  for (int q = 0; q < kRadix; ++q) out.Put(at + q * m, y[q]);
}

// The pass of radix R and span e over the groups of e elements in [begin, end) of the work area,
// results to out (the work area itself, or the destination in the last pass). Butterfly j of a
// group reads elements G + j + rev(r)*m, m = e/R, and writes G + j + q*m.
template <bool kInv, int kRadix, typename T, typename Sink>
void TwiddlePass(const T* work, Sink out, int64_t begin, int64_t end, int64_t span, const T* twd) {
  using V = Vec<T>;
  const int64_t m = span / kRadix;
  const V* w0 = reinterpret_cast<const V*>(twd);
  if (kRadix == 4 && m == kBlock<T>) {
    // One table group serves the whole pass (the radix-4 pass of span 16 over complex floats):
    // its twiddles stay in registers, two 16-point groups per step.
    V w[2 * (kRadix - 1)];
#pragma GCC unroll 6
    for (int k = 0; k < 2 * (kRadix - 1); ++k) w[k] = w0[k];
    int64_t g = begin;
    for (; g + span < end; g += 2 * span) {
      TwiddleStep<kInv, kRadix>(work, out, g, m, w);
      TwiddleStep<kInv, kRadix>(work, out, g + span, m, w);
    }
    if (g < end) TwiddleStep<kInv, kRadix>(work, out, g, m, w);
    return;
  }
  for (int64_t g = begin; g < end; g += span) {
    const V* w = w0;
    for (int64_t j = 0; j < m; j += kBlock<T>, w += 2 * (kRadix - 1))
      TwiddleStep<kInv, kRadix>(work, out, g + j, m, w);
  }
}

// ---- The walk over a plan ---------------------------------------------------------------------

// The twiddle passes of a plan with the start of each one's table region: a pass of span e and
// radix R takes (R-1)*e/R complex twiddles. Only the first `count` entries are set; the arrays
// are left uninitialised, since clearing them would cost more than a short transform's passes.
template <typename T>
struct TwiddlePasses {
  int count;
  int radix[16];
  int64_t span[16];
  const T* twd[16];
};
template <typename T>
TORVEL_RADIX4_INLINE TwiddlePasses<T> PassesOf(const PassPlan& plan, const T* twd) {
  TwiddlePasses<T> p;
  int64_t span = int64_t(1) << plan.firstBits;
  for (int k = 0; k < plan.passCount; ++k) {
    const int radix = 1 << plan.passBits[k];
    span *= radix;
    p.radix[k] = radix;
    p.span[k] = span;
    p.twd[k] = twd;
    twd += 2 * (radix - 1) * (span / radix);
  }
  p.count = plan.passCount;
  return p;
}

template <bool kInv, typename T, typename Sink>
void RunPass(const TwiddlePasses<T>& p, int k, const T* work, Sink out, int64_t begin,
             int64_t end) {
  if (p.radix[k] == 4)
    TwiddlePass<kInv, 4>(work, out, begin, end, p.span[k], p.twd[k]);
  else
    TwiddlePass<kInv, 8>(work, out, begin, end, p.span[k], p.twd[k]);
}

// The last radix-4 pass over complex doubles of the SSE3 path, writing interleaved to an aligned
// destination, once its four input runs lie more than 4096 elements apart (n > 16384): two steps
// per iteration, with the lines 1 KiB ahead in each input run fetched while they are computed,
// since runs that far apart leave the hardware prefetcher behind. The same butterflies as the
// plain loop.
template <bool kInv, typename T, typename Sink>
void LastRadix4PassAhead(const T* work, Sink out, int64_t n, const T* twd) {
  constexpr int64_t kAhead = 1024 / (2 * sizeof(T));
  const int64_t m = n / 4;
  const Vec<T>* w = reinterpret_cast<const Vec<T>*>(twd);
  for (int64_t j = 0; j < m; j += 2 * kBlock<T>, w += 12) {
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
      _mm_prefetch(reinterpret_cast<const char*>(work + 2 * (j + r * m + kAhead)), _MM_HINT_T0);
    TwiddleStep<kInv, 4>(work, out, j, m, w);
    TwiddleStep<kInv, 4>(work, out, j + kBlock<T>, m, w + 6);
  }
}

template <bool kInv, typename T, typename Sink>
void RunLastPass(const TwiddlePasses<T>& p, const T* work, Sink out, int64_t n) {
  const int k = p.count - 1;
  if constexpr (kPathLevel == 1 && std::is_same_v<Sink, InterleavedSink<double, true>>) {
    if (p.radix[k] == 4 && n > 16384) return LastRadix4PassAhead<kInv>(work, out, n, p.twd[k]);
  }
  RunPass<kInv>(p, k, work, out, 0, n);
}

// Bytes of a cache block: the passes before the last whose spans fit run block by block, each
// block through all of them while it stays in the first-level cache, instead of every pass
// sweeping the whole array. Every butterfly computes the same values either way. (Blocks of 8 to
// 64 KiB measure alike here: the passes are bound by their instructions, not by the cache.)
inline constexpr int64_t kCacheBlockBytes = 16384;

// What fills the work area before the twiddle passes, block by block. A first pass that reads
// only the elements it writes (the in-place kernels') runs there, with the passes that follow it;
// one that gathers from the whole input (the Norm kernels') has run before, and this does nothing.
struct FilledBefore {
  void operator()(int64_t, int64_t) const {}
};

// The twiddle passes of the plan over n elements in the work area, the last one writing to out,
// the passes before it in place; fill(begin, end) fills [begin, end) of the work area first.
template <bool kInv, typename T, typename Sink, typename Fill>
void RunTwiddlePasses(const TwiddlePasses<T>& p, T* work, int64_t n, Sink last, Fill fill) {
  const BlockSink<T, true> inPlace{work};
  constexpr int64_t kCacheBlock = kCacheBlockBytes / int64_t(2 * sizeof(T));
  int blocked = 0;
  while (blocked < p.count - 1 && p.span[blocked] <= kCacheBlock) ++blocked;
  const int64_t block = n < kCacheBlock ? n : kCacheBlock;
  for (int64_t b = 0; b < n; b += block) {
    fill(b, b + block);
    for (int k = 0; k < blocked; ++k) RunPass<kInv>(p, k, work, inPlace, b, b + block);
  }
  for (int k = blocked; k < p.count - 1; ++k) RunPass<kInv>(p, k, work, inPlace, 0, n);
  RunLastPass<kInv>(p, work, last, n);
}

// The same with the last pass's destination interleaved or in blocks, aligned or not.
template <bool kInv, typename T, typename Fill = FilledBefore>
void RunTwiddlePassesTo(const TwiddlePasses<T>& p, T* work, int64_t n, T* dst, bool interleave,
                        Fill fill = {}) {
  const bool aligned = IsAligned(dst);
  if (interleave) {
    if (aligned)
      RunTwiddlePasses<kInv>(p, work, n, InterleavedSink<T, true>{dst}, fill);
    else
      RunTwiddlePasses<kInv>(p, work, n, InterleavedSink<T, false>{dst}, fill);
  } else {
    if (aligned)
      RunTwiddlePasses<kInv>(p, work, n, BlockSink<T, true>{dst}, fill);
    else
      RunTwiddlePasses<kInv>(p, work, n, BlockSink<T, false>{dst}, fill);
  }
}

}  // namespace radix4
}  // namespace torvel::TORVEL_PATH
