// Split-array complex float radix-4 kernels: natural order to natural order (Norm) and
// bit-reversed order in place, forward and inverse, with this path's pass plan.
//
// A call is a first pass of 4-point butterflies without twiddles into the caller's work buffer in
// the quad layout (blocks of four elements, four real parts then four imaginary parts), then the
// twiddle passes of the interleaved kernels (radix4_inl.h), the last of which writes the real and
// imaginary arrays. Every pass after the first computes exactly what the interleaved kernels of
// the same order and path compute; the first pass too, so both give the same bits.
#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/split/split.h"
#include "path/transform/split/split_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Butterfly4;
using V = __m128;
using Block = radix4::Split<float>;

TORVEL_RADIX4_INLINE void PutBlock(float* work, int64_t at, Block v) {
  radix4::BlockSink<float, true>{work}.Put(at, v);
}

// ---- First pass ---------------------------------------------------------------------------------

// Norm kernels: group G takes x[rev(G) + t*n/4], t = 0..3, rev over log2 n - 2 bits. Step g
// (g < n/16) serves the groups g + rev2(q)*n/16, q = 0..3, one per lane: their starts are
// 2*bitRev[4g] + q, so one 16-byte load per input and array serves all four.
template <bool kInv, bool kAligned>
void FirstPassNorm(const float* re, const float* im, float* work, int64_t n, const int* bitRev) {
  const int64_t quarter = n / 4, sixteenth = n / 16;
  constexpr int kRev2[4] = {0, 2, 1, 3};
  for (int64_t g = 0; g < sixteenth; ++g) {
    const int64_t start = 2 * int64_t(bitRev[4 * g]);
    Block t[4], y[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
      t[r] = {Load<kAligned>(re + start + r * quarter), Load<kAligned>(im + start + r * quarter)};
    Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
    split::TransposeBlocks(y);
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) PutBlock(work, 4 * (g + kRev2[q] * sixteenth), y[q]);
  }
}

// In-place kernels: elements 4g .. 4g+3 hold the inputs of group g with exponents 0, 2, 1, 3.
// Four groups per step: the transposes put one group per lane, any alignment of the arrays. The
// pass reads only the elements it writes, so it runs block by block with the passes after it.
// With kPrefetch the lines 256 bytes ahead in both arrays are fetched.
template <bool kInv, bool kPrefetch>
struct InPlaceFirstPass {
  const float* re;
  const float* im;
  float* work;

  void operator()(int64_t begin, int64_t end) const {
    for (int64_t i = begin; i < end; i += 16) {
      if constexpr (kPrefetch) {
        _mm_prefetch(reinterpret_cast<const char*>(re + i) + 256, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(im + i) + 256, _MM_HINT_T0);
      }
      Block x[4], y[4];
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) x[q] = {LoadU(re + i + 4 * q), LoadU(im + i + 4 * q)};
      split::TransposeBlocks(x);  // x[p]: the value at position p of each group
      Butterfly4<kInv>(x[0], x[2], x[1], x[3], y);
      split::TransposeBlocks(y);
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) PutBlock(work, i + 4 * q, y[q]);
    }
  }
};

// ---- 8 points -----------------------------------------------------------------------------------

// The twiddles w^m = exp(-i*pi*m/4), m = 0..3, with c one ulp above the nearest float to
// cos(pi/4) as in the radix-8 butterflies; every product is a full complex product, the trivial
// factors of m = 0 and m = 2 included.
constexpr float kC8 = radix4::Rotation<float>::kC;
alignas(16) constexpr float kTwd8Re[4] = {1.0f, kC8, 0.0f, -kC8};
alignas(16) constexpr float kTwd8Im[4] = {0.0f, -kC8, -1.0f, -kC8};

// The even inputs run in lane 0, the odd ones in lane 1 (two floats from each array per input
// pair, any alignment); the transposes bring E and O into one vector each. Everything is loaded
// before anything is stored, so dst may be src.
template <bool kInv>
void Fft8(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm) {
  Block t[4], y[4];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) t[r] = {LoadTwo(srcRe + 2 * r), LoadTwo(srcIm + 2 * r)};
  Butterfly4<kInv>(t[0], t[1], t[2], t[3], y);
  split::TransposeBlocks(y);  // y[0]: E[0..3], y[1]: O[0..3]
  const V tr = LoadA(kTwd8Re), ti = LoadA(kTwd8Im);
  const Block e = y[0], o = y[1];
  Block p;
  if constexpr (kInv)
    p = {Add(Mul(o.re, tr), Mul(o.im, ti)), Sub(Mul(o.im, tr), Mul(o.re, ti))};
  else
    p = {Sub(Mul(o.re, tr), Mul(o.im, ti)), Add(Mul(o.im, tr), Mul(o.re, ti))};
  StoreU(dstRe, Add(e.re, p.re));
  StoreU(dstIm, Add(e.im, p.im));
  StoreU(dstRe + 4, Sub(e.re, p.re));
  StoreU(dstIm + 4, Sub(e.im, p.im));
}

// ---- Kernels ------------------------------------------------------------------------------------

radix4::TwiddlePasses<float> Passes(int64_t n, const float* twd) {
  return radix4::PassesOf(PassPlanOf32f(std::countr_zero(uint64_t(n))), twd);
}

template <bool kInv>
void Radix4Norm(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int64_t n,
                const float* twd, const int* bitRev, float* buf) {
  if (n == 8) return Fft8<kInv>(srcRe, srcIm, dstRe, dstIm);
  if (split::BothAligned(srcRe, srcIm))
    FirstPassNorm<kInv, true>(srcRe, srcIm, buf, n, bitRev);
  else
    FirstPassNorm<kInv, false>(srcRe, srcIm, buf, n, bitRev);
  const radix4::TwiddlePasses<float> passes = Passes(n, twd);
  split::WithSplitSink(dstRe, dstIm, [&](auto sink) {
    radix4::RunTwiddlePasses<kInv>(passes, buf, n, sink, radix4::FilledBefore{});
  });
}

// The in-place first pass fetches ahead on the SSSE3 and SSE4.1 paths.
template <bool kInv>
void Radix4InPlace(float* re, float* im, int64_t n, const float* twd, float* buf) {
  const InPlaceFirstPass<kInv, (kPathLevel >= 2)> fill{re, im, buf};
  const radix4::TwiddlePasses<float> passes = Passes(n, twd);
  split::WithSplitSink(
      re, im, [&](auto sink) { radix4::RunTwiddlePasses<kInv>(passes, buf, n, sink, fill); });
}

}  // namespace

void vyxs_crRadix4FwdNorm_32f(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm,
                              int n, const float* stageTwd, const int* bitRevIndex, float* buf) {
  Radix4Norm<false>(srcRe, srcIm, dstRe, dstIm, n, stageTwd, bitRevIndex, buf);
}
void vyxs_crRadix4InvNorm_32f(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm,
                              int n, const float* stageTwd, const int* bitRevIndex, float* buf) {
  Radix4Norm<true>(srcRe, srcIm, dstRe, dstIm, n, stageTwd, bitRevIndex, buf);
}
void vyxs_crRadix4Fwd_32f(float* re, float* im, int64_t n, const float* stageTwd, float* buf) {
  Radix4InPlace<false>(re, im, n, stageTwd, buf);
}
void vyxs_crRadix4Inv_32f(float* re, float* im, int64_t n, const float* stageTwd, float* buf) {
  Radix4InPlace<true>(re, im, n, stageTwd, buf);
}

}  // namespace torvel::TORVEL_PATH
