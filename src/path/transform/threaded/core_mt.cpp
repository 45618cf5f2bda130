// Core kernels of the threaded transform band: the transforms of G neighbouring subsequences of
// the eight-way split at once (four complex floats or two complex doubles), read straight from
// the interleaved rows and left in areas of their own in the grouped split layout.
//
// The first pass reads each set of rows through the bit-reversal index table, takes the call's
// G values of each row (32 bytes) and runs every subsequence's first butterfly: radix 4, or for
// the complex doubles radix 8 where this path's plan opens with three bits, with the sum-first
// rotations of the radix-4 kernels' first pass. The twiddle passes of the radix-4 kernels then
// run area by area with this path's plan of order log2 len (one area, len values, stays in the
// second-level cache across its passes); the last one writes dst. So each area holds exactly what
// the natural-order radix-4 kernel gives for its subsequence, in blocks instead of interleaved.
#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/first_pass_inl.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/tables/pass_plan_inl.h"
#include "path/transform/threaded/threaded.h"

// The SSE3 path has no threaded band.
#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

// Row m of the source holds element m of all eight subsequences.
constexpr int64_t kRowValues = 8;

// Complex floats: positions 4n .. 4n+3 of every area from rows rev(n) + q*len/4 (rev(n) is entry
// n of the index table, halved). Each 16-byte load holds two subsequences' values, so one pair of
// 4-point butterflies and one transpose give the blocks of two areas.
template <bool kInv, bool kAligned>
struct FirstPass32 {
  const complex32f* src;
  float* work;
  int64_t len;
  const int* bitRev;

  void operator()(int64_t begin, int64_t end) const {
    const int64_t quarter = kRowValues * (len / 4);
    for (int64_t i = begin; i < end; i += 4) {
      const complex32f* row = src + kRowValues * (bitRev[i / 4] / 2);
#pragma GCC unroll 2
      for (int64_t j = 0; j < 4; j += 2) {
        const complex32f* s = row + j;
        radix4::Split<float> a, b;
        radix4::FirstButterflies<kInv>(Load<kAligned>(s), Load<kAligned>(s + quarter),
                                       Load<kAligned>(s + 2 * quarter),
                                       Load<kAligned>(s + 3 * quarter), a, b);
        radix4::PutBlock(work, j * len + i, a);
        radix4::PutBlock(work, (j + 1) * len + i, b);
      }
    }
  }
};

// Complex doubles: positions kRadix*g .. kRadix*g + kRadix - 1 of both areas from rows
// rev(g) + r*len/kRadix, rev(g) being entry g (radix 4) or entry 2g (radix 8, g reversed over
// one bit less) of the index table, halved.
template <bool kInv, int kRadix, bool kAligned>
struct FirstPass64 {
  const complex64f* src;
  double* work;
  int64_t len;
  const int* bitRev;

  void operator()(int64_t begin, int64_t end) const {
    const int64_t stride = kRowValues * (len / kRadix);
    constexpr int64_t kEntryStep = kRadix == 4 ? 1 : 2;
    for (int64_t i = begin; i < end; i += kRadix) {
      const complex64f* row = src + kRowValues * (bitRev[kEntryStep * (i / kRadix)] / 2);
#pragma GCC unroll 2
      for (int64_t j = 0; j < 2; ++j) {
        __m128d t[kRadix];
#pragma GCC unroll 8
        for (int r = 0; r < kRadix; ++r) t[r] = Load<kAligned>(row + j + r * stride);
        radix4::FirstGroup<kInv, kRadix>(t, work + 2 * (j * len + i));
      }
    }
  }
};

// The work area: dst itself when it is aligned and not the source, else the scratch.
template <typename C>
auto* WorkArea(const C* src, C* dst, C* scratch) {
  return (dst != src && IsAligned(dst)) ? &dst->re : &scratch->re;
}

template <bool kInv>
void Core32(const complex32f* src, complex32f* dst, int64_t len, const float* twd,
            const int* bitRev, complex32f* scratch) {
  float* const work = WorkArea(src, dst, scratch);
  const auto passes = radix4::PassesOf(PassPlanOf32f(std::countr_zero(uint64_t(len))), twd);
  const auto run = [&](auto first) {
    first(int64_t(0), len);  // every area
    for (int64_t a = 0; a < 4; ++a)
      radix4::RunTwiddlePassesTo<kInv>(passes, work + 2 * a * len, len, &dst->re + 2 * a * len,
                                       false);
  };
  if (IsAligned(src))
    run(FirstPass32<kInv, true>{src, work, len, bitRev});
  else
    run(FirstPass32<kInv, false>{src, work, len, bitRev});
}

template <bool kInv>
void Core64(const complex64f* src, complex64f* dst, int64_t len, const double* twd,
            const int* bitRev, complex64f* scratch) {
  double* const work = WorkArea(src, dst, scratch);
  const PassPlan plan = PassPlanOf64f(std::countr_zero(uint64_t(len)));
  const auto passes = radix4::PassesOf(plan, twd);
  const auto run = [&](auto first) {
    first(int64_t(0), len);
    for (int64_t a = 0; a < 2; ++a)
      radix4::RunTwiddlePassesTo<kInv>(passes, work + 2 * a * len, len, &dst->re + 2 * a * len,
                                       false);
  };
  const bool aligned = IsAligned(src);
  if (plan.firstBits == 2) {
    if (aligned)
      run(FirstPass64<kInv, 4, true>{src, work, len, bitRev});
    else
      run(FirstPass64<kInv, 4, false>{src, work, len, bitRev});
  } else {
    if (aligned)
      run(FirstPass64<kInv, 8, true>{src, work, len, bitRev});
    else
      run(FirstPass64<kInv, 8, false>{src, work, len, bitRev});
  }
}

}  // namespace

void vyxs_cFftFwd_CoreMT_32fc(const complex32f* src, complex32f* dst, int len,
                              const float* stageTwd, const int* bitRevIndex, complex32f* scratch) {
  Core32<false>(src, dst, len, stageTwd, bitRevIndex, scratch);
}
void vyxs_cFftInv_CoreMT_32fc(const complex32f* src, complex32f* dst, int len,
                              const float* stageTwd, const int* bitRevIndex, complex32f* scratch) {
  Core32<true>(src, dst, len, stageTwd, bitRevIndex, scratch);
}
void vyxs_cFftFwd_CoreMT_64fc(const complex64f* src, complex64f* dst, int len,
                              const double* stageTwd, const int* bitRevIndex, complex64f* scratch) {
  Core64<false>(src, dst, len, stageTwd, bitRevIndex, scratch);
}
void vyxs_cFftInv_CoreMT_64fc(const complex64f* src, complex64f* dst, int len,
                              const double* stageTwd, const int* bitRevIndex, complex64f* scratch) {
  Core64<true>(src, dst, len, stageTwd, bitRevIndex, scratch);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
