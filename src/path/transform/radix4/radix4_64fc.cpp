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
using radix4::FirstButterfly8;
using small_fft::SwapReIm;
using V = __m128d;

// ---- First pass ---------------------------------------------------------------------------------

using radix4::FirstGroup;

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
