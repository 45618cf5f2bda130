// Split-array complex double radix-4 kernels: natural order to natural order (Norm) and
// bit-reversed order in place, forward and inverse, with this path's pass plan.
//
// A call is a first pass of 4- or 8-point butterflies without twiddles into the caller's work
// buffer in the paired layout (blocks of two elements, two real parts then two imaginary parts),
// then the twiddle passes of the interleaved kernels (radix4_inl.h), the last of which writes the
// real and imaginary arrays. The Norm kernels' first pass works on split vectors, so its 8-point
// rotations round the four products before the sums; the in-place first pass works on
// interleaved vectors with the sum-first rotations, as the interleaved kernels do.
#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/split/split.h"
#include "path/transform/split/split_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Butterfly4;
using V = __m128d;
using Pair = radix4::Split<double>;

// ---- First pass ---------------------------------------------------------------------------------

// Norm kernels: group g takes x[rev(g) + t*n/R], rev over log2 n - log2 R bits. Radix 4:
// rev(g) is entry 2g of the index table for g < n/8, and group g + n/8 starts one element
// later. Radix 8: rev(g) is entry 2g halved for g < n/16, group g + n/16 one element later (the
// odd inputs start n/8 further on, which entry 2g + 1 holds halved). Either way one 16-byte load
// per input and array serves both groups.
template <bool kInv, int kRadix, bool kAligned>
void FirstPassNorm(const double* re, const double* im, double* work, int64_t n, const int* bitRev) {
  const int64_t stride = n / kRadix, half = n / (2 * kRadix);
  for (int64_t g = 0; g < half; ++g) {
    const int64_t start = kRadix == 4 ? bitRev[2 * g] : bitRev[2 * g] / 2;
    Pair t[kRadix];
#pragma GCC unroll 8
    for (int r = 0; r < kRadix; ++r)
      t[r] = {Load<kAligned>(re + start + r * stride), Load<kAligned>(im + start + r * stride)};
    split::PairedGroups<kInv, kRadix>(t, work + 2 * kRadix * g, work + 2 * kRadix * (g + half));
  }
}

// In-place kernels: elements gR .. gR + R - 1 hold the inputs of group g in bit-reversed
// exponent order; they are paired into interleaved values and run through the interleaved
// kernels' first-pass butterflies. The pass reads only the elements it writes, so it runs block
// by block with the passes after it. With kPrefetch the lines 256 bytes ahead in both arrays are
// fetched.
template <bool kInv, int kRadix, bool kPrefetch>
struct InPlaceFirstPass {
  const double* re;
  const double* im;
  double* work;

  void operator()(int64_t begin, int64_t end) const {
    for (int64_t i = begin; i < end; i += kRadix) {
      if constexpr (kPrefetch) {
        _mm_prefetch(reinterpret_cast<const char*>(re + i) + 256, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(im + i) + 256, _MM_HINT_T0);
      }
      V x[kRadix], t[kRadix];
#pragma GCC unroll 4
      for (int h = 0; h < kRadix; h += 2) {
        const V r = LoadU(re + i + h), m = LoadU(im + i + h);
        x[h] = _mm_unpacklo_pd(r, m);
        x[h + 1] = _mm_unpackhi_pd(r, m);
      }
#pragma GCC unroll 8
      for (int r = 0; r < kRadix; ++r) t[r] = x[radix4::kRev<kRadix>[r]];
      radix4::FirstGroup<kInv, kRadix>(t, work + 2 * i);
    }
  }
};

// ---- 8 points -----------------------------------------------------------------------------------

// The interleaved kernels' 8-point butterfly on values paired from the two arrays, the results
// split back element by element; everything is loaded before anything is stored, so dst may be
// src.
template <bool kInv>
void Fft8(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm) {
  V t[8], y[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) t[r] = _mm_unpacklo_pd(LoadOne(srcRe + r), LoadOne(srcIm + r));
  radix4::FirstButterfly8<kInv>(t, y);
#pragma GCC unroll 8
  for (int q = 0; q < 8; ++q) {
    _mm_storel_pd(dstRe + q, y[q]);
    _mm_storeh_pd(dstIm + q, y[q]);
  }
}

// ---- Kernels ------------------------------------------------------------------------------------

// The SSE3 path ends a plan whose last pass is radix 8 in the work buffer and then copies the
// buffer out to the two arrays; the other paths write the arrays from the last pass.
template <bool kInv, typename Fill>
void RunPasses(const PassPlan& plan, const double* twd, double* work, int64_t n, double* re,
               double* im, Fill fill) {
  const radix4::TwiddlePasses<double> passes = radix4::PassesOf(plan, twd);
  if (kPathLevel == 1 && passes.radix[passes.count - 1] == 8) {
    radix4::RunTwiddlePasses<kInv>(passes, work, n, radix4::BlockSink<double, true>{work}, fill);
    split::WithSplitSink(re, im, [&](auto sink) {
      for (int64_t i = 0; i < n; i += 2) sink.Put(i, radix4::LoadBlock(work, i));
    });
    return;
  }
  split::WithSplitSink(
      re, im, [&](auto sink) { radix4::RunTwiddlePasses<kInv>(passes, work, n, sink, fill); });
}

template <bool kInv, int kRadix>
void FirstPassNorm(const double* re, const double* im, double* work, int64_t n, const int* bitRev) {
  if (split::BothAligned(re, im))
    FirstPassNorm<kInv, kRadix, true>(re, im, work, n, bitRev);
  else
    FirstPassNorm<kInv, kRadix, false>(re, im, work, n, bitRev);
}

template <bool kInv>
void Radix4Norm(const double* srcRe, const double* srcIm, double* dstRe, double* dstIm, int64_t n,
                const double* twd, const int* bitRev, double* buf) {
  if (n == 8) return Fft8<kInv>(srcRe, srcIm, dstRe, dstIm);
  const PassPlan plan = PassPlanOf64f(std::countr_zero(uint64_t(n)));
  if (plan.firstBits == 2)
    FirstPassNorm<kInv, 4>(srcRe, srcIm, buf, n, bitRev);
  else
    FirstPassNorm<kInv, 8>(srcRe, srcIm, buf, n, bitRev);
  RunPasses<kInv>(plan, twd, buf, n, dstRe, dstIm, radix4::FilledBefore{});
}

// The in-place first pass fetches ahead on the SSSE3 and SSE4.1 paths.
template <bool kInv>
void Radix4InPlace(double* re, double* im, int64_t n, const double* twd, double* buf) {
  constexpr bool kPrefetch = kPathLevel >= 2;
  const PassPlan plan = PassPlanOf64f(std::countr_zero(uint64_t(n)));
  if (plan.firstBits == 2)
    RunPasses<kInv>(plan, twd, buf, n, re, im, InPlaceFirstPass<kInv, 4, kPrefetch>{re, im, buf});
  else
    RunPasses<kInv>(plan, twd, buf, n, re, im, InPlaceFirstPass<kInv, 8, kPrefetch>{re, im, buf});
}

}  // namespace

void vyxs_crRadix4FwdNorm_64f(const double* srcRe, const double* srcIm, double* dstRe,
                              double* dstIm, int n, const double* stageTwd, const int* bitRevIndex,
                              double* buf) {
  Radix4Norm<false>(srcRe, srcIm, dstRe, dstIm, n, stageTwd, bitRevIndex, buf);
}
void vyxs_crRadix4InvNorm_64f(const double* srcRe, const double* srcIm, double* dstRe,
                              double* dstIm, int n, const double* stageTwd, const int* bitRevIndex,
                              double* buf) {
  Radix4Norm<true>(srcRe, srcIm, dstRe, dstIm, n, stageTwd, bitRevIndex, buf);
}
void vyxs_crRadix4Fwd_64f(double* re, double* im, int64_t n, const double* stageTwd, double* buf) {
  Radix4InPlace<false>(re, im, n, stageTwd, buf);
}
void vyxs_crRadix4Inv_64f(double* re, double* im, int64_t n, const double* stageTwd, double* buf) {
  Radix4InPlace<true>(re, im, n, stageTwd, buf);
}

}  // namespace torvel::TORVEL_PATH
