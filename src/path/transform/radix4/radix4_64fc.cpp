// Complex double radix-4 kernels: natural order to natural order (Norm) and bit-reversed order in
// place, forward and inverse, with this path's pass plan.
//
// A call is a first pass of 4- or 8-point butterflies without twiddles, which turns the input
// into the paired layout (blocks of two elements, two real parts then two imaginary parts), then
// the twiddle passes of the plan (radix4_inl.h), the last of which writes the destination
// interleaved, or in the paired layout where an in-place kernel is asked to leave it so. The work
// area is the destination itself whenever it is 16-byte aligned (and, for the Norm kernels, not
// the source), else the caller's scratch.
#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/kernels/small_fft_inl.h"
#include "path/transform/radix4/radix4.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Butterfly4;
using small_fft::Mul;
using small_fft::SwapReIm;
using V = __m128d;

// ---- First pass ---------------------------------------------------------------------------------

// The rotations R1 and R3 of the first pass's 8-point butterflies, on one complex value: one sum
// and one difference, then one product each (C = cos(pi/4) one ulp low, S = -C). Forward
// R1 = ((re + im)*C, (im - re)*C), R3 = ((re - im)*S, (im + re)*S); inverse R1 = ((re - im)*C,
// (im + re)*C), R3 = ((re + im)*S, (im - re)*S).
TORVEL_RADIX4_INLINE V DifferenceAndSum(V v) {  // (re - im, im + re)
  return _mm_addsub_pd(v, SwapReIm(v));
}
TORVEL_RADIX4_INLINE V SumAndDifference(V v) {  // (re + im, im - re)
  const V swapped = SwapReIm(v);
  return SwapReIm(_mm_addsub_pd(swapped, v));
}
template <bool kInv>
TORVEL_RADIX4_INLINE V FirstRotateR1(V v) {
  const V c = _mm_set1_pd(radix4::Rotation<double>::kC);
  return Mul(kInv ? DifferenceAndSum(v) : SumAndDifference(v), c);
}
template <bool kInv>
TORVEL_RADIX4_INLINE V FirstRotateR3(V v) {
  const V s = _mm_set1_pd(radix4::Rotation<double>::kS);
  return Mul(kInv ? SumAndDifference(v) : DifferenceAndSum(v), s);
}

// The first pass's 8-point butterfly on t[r] (exponent r), one complex value per vector.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterfly8(const V* t, V* y) {
  radix4::Butterfly8<kInv>(t, y, FirstRotateR1<kInv>, FirstRotateR3<kInv>);
}

// The butterfly of one group of the first pass on its inputs t (exponent order), its results to
// the group's kRadix elements of the work area in the paired layout.
template <bool kInv, int kRadix>
TORVEL_RADIX4_INLINE void FirstGroup(const V* t, double* out) {
  V y[kRadix];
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

// Norm kernels: group g takes src[start + r*n/R], start the reversal of g over log2 n - 2 bits
// (entry g of the index table, halved) for R = 4, over log2 n - 3 bits (entry 2g, halved) for
// R = 8. Groups g and g + n/(2R) start at neighbouring elements, so they run back to back and
// every input line is read 32 bytes at a time.
template <bool kInv, int kRadix, bool kAligned>
void FirstPassNorm(const complex64f* src, double* work, int64_t n, const int* bitRev) {
  const int64_t stride = n / kRadix, half = n / (2 * kRadix);
  constexpr int kEntryStep = kRadix == 4 ? 1 : 2;
  const auto group = [&](int64_t g, int64_t start) {
    V t[kRadix];
#pragma GCC unroll 8
    for (int r = 0; r < kRadix; ++r) t[r] = Load<kAligned>(src + start + r * stride);
    FirstGroup<kInv, kRadix>(t, work + 2 * kRadix * g);
  };
  for (int64_t g = 0; g < half; ++g) {
    const int64_t start = g == 0 ? 0 : bitRev[kEntryStep * g] / 2;
    group(g, start);
    group(g + half, start + 1);
  }
}

// In-place kernels: elements gR .. gR + R - 1 hold the inputs of group g in bit-reversed
// exponent order. The pass reads only the elements it writes, so it runs block by block with the
// passes after it. With kPrefetch (aligned data on the SSSE3 and SSE4.1 paths) the lines 512
// bytes ahead, and 576 in the radix-8 form, are fetched while a group is computed.
template <bool kInv, int kRadix, bool kAligned, bool kPrefetch>
struct InPlaceFirstPass {
  const complex64f* data;
  double* work;

  void operator()(int64_t begin, int64_t end) const {
    for (int64_t i = begin; i < end; i += kRadix) {
      const complex64f* s = data + i;
      if constexpr (kPrefetch) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 512, _MM_HINT_T0);
        if constexpr (kRadix == 8)
          _mm_prefetch(reinterpret_cast<const char*>(s) + 576, _MM_HINT_T0);
      }
      V t[kRadix];
#pragma GCC unroll 8
      for (int r = 0; r < kRadix; ++r) t[r] = Load<kAligned>(s + radix4::kRev<kRadix>[r]);
      FirstGroup<kInv, kRadix>(t, work + 2 * i);
    }
  }
};

// ---- 8 points -----------------------------------------------------------------------------------

template <bool kInv>
void Fft8(const complex64f* src, complex64f* dst) {
  V t[8], y[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) t[r] = LoadU(src + r);
  FirstButterfly8<kInv>(t, y);
#pragma GCC unroll 8
  for (int q = 0; q < 8; ++q) StoreU(dst + q, y[q]);
}

// ---- Kernels ------------------------------------------------------------------------------------

template <bool kInv>
void FirstPassNorm(const complex64f* src, double* work, int64_t n, const int* bitRev,
                   int firstBits) {
  const bool aligned = IsAligned(src);
  if (firstBits == 2) {
    if (aligned)
      FirstPassNorm<kInv, 4, true>(src, work, n, bitRev);
    else
      FirstPassNorm<kInv, 4, false>(src, work, n, bitRev);
  } else {
    if (aligned)
      FirstPassNorm<kInv, 8, true>(src, work, n, bitRev);
    else
      FirstPassNorm<kInv, 8, false>(src, work, n, bitRev);
  }
}

template <bool kInv>
void Radix4Norm(const complex64f* src, complex64f* dst, int64_t n, const double* twd,
                const int* bitRev, void* buf) {
  if (n == 8) return Fft8<kInv>(src, dst);
  const PassPlan plan = PassPlanOf64f(std::countr_zero(uint64_t(n)));
  double* const out = &dst->re;
  double* const work = (dst != src && IsAligned(dst)) ? out : static_cast<double*>(buf);
  FirstPassNorm<kInv>(src, work, n, bitRev, plan.firstBits);
  radix4::RunTwiddlePassesTo<kInv>(radix4::PassesOf(plan, twd), work, n, out, true);
}

template <bool kInv, int kRadix, bool kAligned, bool kPrefetch>
void RunInPlace(const radix4::TwiddlePasses<double>& passes, complex64f* data, double* work,
                int64_t n, bool interleave) {
  const InPlaceFirstPass<kInv, kRadix, kAligned, kPrefetch> fill{data, work};
  radix4::RunTwiddlePassesTo<kInv>(passes, work, n, &data->re, interleave, fill);
}

template <bool kInv>
void Radix4InPlace(complex64f* data, int64_t n, const double* twd, void* buf, int interleave) {
  const PassPlan plan = PassPlanOf64f(std::countr_zero(uint64_t(n)));
  const radix4::TwiddlePasses<double> passes = radix4::PassesOf(plan, twd);
  const bool inter = interleave == 1;
  if (IsAligned(data)) {
    constexpr bool kPrefetch = kPathLevel >= 2;
    if (plan.firstBits == 2)
      RunInPlace<kInv, 4, true, kPrefetch>(passes, data, &data->re, n, inter);
    else
      RunInPlace<kInv, 8, true, kPrefetch>(passes, data, &data->re, n, inter);
  } else {
    double* const work = static_cast<double*>(buf);
    if (plan.firstBits == 2)
      RunInPlace<kInv, 4, false, false>(passes, data, work, n, inter);
    else
      RunInPlace<kInv, 8, false, false>(passes, data, work, n, inter);
  }
}

}  // namespace

void vyxs_cRadix4FwdNorm_64fc(const complex64f* src, complex64f* dst, int64_t n, const double* twd,
                              const int* bitRev, void* buf) {
  Radix4Norm<false>(src, dst, n, twd, bitRev, buf);
}
void vyxs_cRadix4InvNorm_64fc(const complex64f* src, complex64f* dst, int64_t n, const double* twd,
                              const int* bitRev, void* buf) {
  Radix4Norm<true>(src, dst, n, twd, bitRev, buf);
}
void vyxs_cRadix4Fwd_64fc(complex64f* data, int64_t n, const double* twd, void* buf,
                          int interleave) {
  Radix4InPlace<false>(data, n, twd, buf, interleave);
}
void vyxs_cRadix4Inv_64fc(complex64f* data, int64_t n, const double* twd, void* buf,
                          int interleave) {
  Radix4InPlace<true>(data, n, twd, buf, interleave);
}

}  // namespace torvel::TORVEL_PATH
