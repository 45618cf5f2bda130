// The two stages of the threaded middle-order transform on split arrays, 32-bit and 64-bit: the
// core stage (the length-b DFTs of one group of decimated subsequences) and the last radix-8 pass
// with twiddles over a range of columns. SSSE3 and SSE4.1 paths only.
//
// The lanes of a vector are W adjacent subsequences: x[8i + j0 .. 8i + j0 + W - 1] is one
// 16-byte load, so the core stage's first pass serves all W sub-transforms with one load per
// input and array, and its results go to the W sub-transforms' own regions of the work area. The
// passes after it are the radix-4 kernels' twiddle passes over W blocks of b elements (the plan
// and stage table are the SSSE3 kernels' of order log2 b); the last stage multiplies each column
// by its seven twiddles and runs the 8-point butterfly, W columns per step.
#include <bit>

#include "path/path.h"
#include "path/transform/split/split.h"

#if TORVEL_PATH_LEVEL >= 2

#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/split/split_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Split;

// ---- Core stage ---------------------------------------------------------------------------------

// 64-bit: group g of each subsequence takes x_j[rev(g) + t*b/R], rev over log2 b - log2 R bits:
// entry g of the index table halved (radix 4) or entry 2g halved (radix 8). Lane 0 is
// subsequence j0, lane 1 subsequence j0 + 1, whose sub-transform starts b elements further on.
template <bool kInv, int kRadix, bool kAligned>
void CoreFirstPass(const double* re, const double* im, double* work, int64_t b, const int* tab) {
  const int64_t quarter = b / kRadix;
  for (int64_t g = 0; g < b / kRadix; ++g) {
    const int64_t start = (kRadix == 4 ? tab[g] : tab[2 * g]) / 2;
    Split<double> t[kRadix];
#pragma GCC unroll 8
    for (int r = 0; r < kRadix; ++r) {
      const int64_t at = 8 * (start + r * quarter);
      t[r] = {Load<kAligned>(re + at), Load<kAligned>(im + at)};
    }
    split::PairedGroups<kInv, kRadix>(t, work + 2 * kRadix * g, work + 2 * b + 2 * kRadix * g);
  }
}

// 32-bit: always radix 4, four subsequences per load; the transposes turn the four outputs of
// each lane into one block of that lane's sub-transform.
template <bool kInv, bool kAligned>
void CoreFirstPass(const float* re, const float* im, float* work, int64_t b, const int* tab) {
  const int64_t quarter = b / 4;
  for (int64_t g = 0; g < quarter; ++g) {
    const int64_t start = tab[g] / 2;
    Split<float> t[4], y[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
      const int64_t at = 8 * (start + r * quarter);
      t[r] = {Load<kAligned>(re + at), Load<kAligned>(im + at)};
    }
    radix4::Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
    split::TransposeBlocks(y);
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane)
      radix4::BlockSink<float, true>{work + 2 * b * lane}.Put(4 * g, y[lane]);
  }
}

template <bool kInv, int kRadix, typename T>
void CoreFirstPassOf(const T* re, const T* im, T* work, int64_t b, const int* tab) {
  if (split::BothAligned(re, im)) {
    if constexpr (sizeof(T) == 8)
      CoreFirstPass<kInv, kRadix, true>(re, im, work, b, tab);
    else
      CoreFirstPass<kInv, true>(re, im, work, b, tab);
  } else {
    if constexpr (sizeof(T) == 8)
      CoreFirstPass<kInv, kRadix, false>(re, im, work, b, tab);
    else
      CoreFirstPass<kInv, false>(re, im, work, b, tab);
  }
}

template <bool kInv, typename T>
void CoreStage(const T* re, const T* im, T* work, int64_t b, const T* twd, const int* tab) {
  const int m = std::countr_zero(uint64_t(b));
  const PassPlan plan = sizeof(T) == 8 ? PassPlanOf64f(m) : PassPlanOf32f(m);
  if (plan.firstBits == 2)
    CoreFirstPassOf<kInv, 4>(re, im, work, b, tab);
  else
    CoreFirstPassOf<kInv, 8>(re, im, work, b, tab);
  // The W sub-transforms are W blocks of b elements of the work area, one after the other.
  radix4::RunTwiddlePasses<kInv>(radix4::PassesOf(plan, twd), work, kLanes<T> * b,
                                 radix4::BlockSink<T, true>{work}, radix4::FilledBefore{});
}

// ---- Last stage ---------------------------------------------------------------------------------

// Columns k .. k + W - 1 per step: Y_j of those columns is one block at byte j*b*E of the work
// area; Y_1 .. Y_7 are multiplied by the step's group of the last-pass table (power j: real
// parts, then imaginary parts) and the 8-point butterfly puts output q at element k + q*b.
template <bool kInv, typename T, typename Sink>
void LastStage(const T* work, Sink out, int64_t b, int count, const T* lastTwd) {
  const Vec<T>* w = reinterpret_cast<const Vec<T>*>(lastTwd);
  for (int64_t k = 0; k < count; k += kLanes<T>, w += 14) {
    Split<T> t[8], y[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) t[j] = radix4::LoadBlock(work + 2 * j * b, k);
    radix4::TwiddleButterflies<kInv, 8, T>(t, w, y);
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) out.Put(k + q * b, y[q]);
  }
}

template <bool kInv, typename T>
void LastStageTo(const T* work, T* dstRe, T* dstIm, int64_t b, int count, const T* lastTwd) {
  split::WithSplitSink(dstRe, dstIm,
                       [&](auto sink) { LastStage<kInv>(work, sink, b, count, lastTwd); });
}

}  // namespace

void vyxs_crFftFwd_CoreMT_64f(const double* srcRe, const double* srcIm, double* work, int64_t b,
                              const double* stageTwd, const int* bitRevIndex) {
  CoreStage<false>(srcRe, srcIm, work, b, stageTwd, bitRevIndex);
}
void vyxs_crFftInv_CoreMT_64f(const double* srcRe, const double* srcIm, double* work, int64_t b,
                              const double* stageTwd, const int* bitRevIndex) {
  CoreStage<true>(srcRe, srcIm, work, b, stageTwd, bitRevIndex);
}
void vyxs_crFftFwd_CoreMT_32f(const float* srcRe, const float* srcIm, float* work, int64_t b,
                              const float* stageTwd, const int* bitRevIndex) {
  CoreStage<false>(srcRe, srcIm, work, b, stageTwd, bitRevIndex);
}
void vyxs_crFftInv_CoreMT_32f(const float* srcRe, const float* srcIm, float* work, int64_t b,
                              const float* stageTwd, const int* bitRevIndex) {
  CoreStage<true>(srcRe, srcIm, work, b, stageTwd, bitRevIndex);
}

void vyxs_crFftFwd_Fact8_Last_64f(const double* work, double* dstRe, double* dstIm, int64_t b,
                                  int count, const double* lastTwd) {
  LastStageTo<false>(work, dstRe, dstIm, b, count, lastTwd);
}
void vyxs_crFftInv_Fact8_Last_64f(const double* work, double* dstRe, double* dstIm, int64_t b,
                                  int count, const double* lastTwd) {
  LastStageTo<true>(work, dstRe, dstIm, b, count, lastTwd);
}
void vyxs_crFftFwd_Fact8_Last_32f(const float* work, float* dstRe, float* dstIm, int64_t b,
                                  int count, const float* lastTwd) {
  LastStageTo<false>(work, dstRe, dstIm, b, count, lastTwd);
}
void vyxs_crFftInv_Fact8_Last_32f(const float* work, float* dstRe, float* dstIm, int64_t b,
                                  int count, const float* lastTwd) {
  LastStageTo<true>(work, dstRe, dstIm, b, count, lastTwd);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
