// Complex float radix-4 kernels: natural order to natural order (Norm) and bit-reversed order in
// place, forward and inverse, with this path's pass plan.
//
// A call is a first pass of 4-point butterflies without twiddles, which turns the input into the
// quad layout (blocks of four elements, four real parts then four imaginary parts), then the
// twiddle passes of the plan (radix4_inl.h), the last of which writes the destination
// interleaved, or in the quad layout where an in-place kernel is asked to leave it so. The work
// area is the destination itself whenever it is 16-byte aligned (and, for the Norm kernels, not
// the source), else the caller's scratch.
#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/kernels/small_fft_inl.h"
#include "path/transform/radix4/first_pass_inl.h"
#include "path/transform/radix4/radix4.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Butterfly4;
using radix4::FirstButterflies;
using radix4::PutBlock;
using small_fft::MulJUpper;
using small_fft::SwapReIm;
using V = __m128;

// ---- First pass ---------------------------------------------------------------------------------

using Block = radix4::Split<float>;

// Norm kernels: group g takes src[G + r*n/4], G the reversal of g over log2 n - 2 bits. For
// g < n/8, G is entry 2g of the index table and group g + n/8 starts at G + 1, so one 16-byte
// load per input serves both groups.
template <bool kInv, bool kAligned>
void FirstPassNorm(const complex32f* src, float* work, int64_t n, const int* bitRev) {
  const int64_t quarter = n / 4, eighth = n / 8, sixteenth = n / 16;
  const auto pair = [&](int64_t g, int64_t start) {
    const complex32f* s = src + start;
    Block a, b;
    FirstButterflies<kInv>(Load<kAligned>(s), Load<kAligned>(s + quarter),
                           Load<kAligned>(s + 2 * quarter), Load<kAligned>(s + 3 * quarter), a, b);
    PutBlock(work, 4 * g, a);
    PutBlock(work, 4 * (g + eighth), b);
  };
  if (n == 16) {
    pair(0, 0);
    pair(1, bitRev[2]);
    return;
  }
  // Eight groups per step from one table entry: g, g + 1 (g even) and each of them plus n/16
  // start at G, G + n/8 and those plus 2, so every input line is read 32 bytes at a time and
  // the blocks go out as four 64-byte runs a quarter of n apart. Taking the groups in table
  // order instead reads 16 bytes of a line at a time, and from 2^13 points on the line is often
  // gone before its other halves are read.
  for (int64_t g = 0; g < sixteenth; g += 2) {
    const int64_t start = g == 0 ? 0 : bitRev[2 * g];
    pair(g, start);
    pair(g + sixteenth, start + 2);
    pair(g + 1, start + eighth);
    pair(g + 1 + sixteenth, start + eighth + 2);
  }
}

// In-place kernels: elements 4g .. 4g+3 hold the inputs of group g with exponents 0, 2, 1, 3.
// Groups g and g + 1 are paired, each input assembled from two 8-byte halves (one form for any
// alignment); the pass reads only the elements it writes, so it runs block by block with the
// passes after it. With kPrefetch the line 256 bytes ahead is fetched.
template <bool kInv, bool kPrefetch>
struct InPlaceFirstPass {
  const complex32f* data;
  float* work;

  void operator()(int64_t begin, int64_t end) const {
    const auto two = [](const complex32f* x, const complex32f* y) {
      return _mm_movelh_ps(LoadTwo(&x->re), LoadTwo(&y->re));
    };
    for (int64_t i = begin; i < end; i += 8) {
      const complex32f* a = data + i;
      if constexpr (kPrefetch) _mm_prefetch(reinterpret_cast<const char*>(a) + 256, _MM_HINT_T0);
      Block lo, hi;
      FirstButterflies<kInv>(two(a, a + 4), two(a + 2, a + 6), two(a + 1, a + 5), two(a + 3, a + 7),
                             lo, hi);
      PutBlock(work, i, lo);
      PutBlock(work, i + 4, hi);
    }
  }
};

// ---- 8 points -----------------------------------------------------------------------------------

// One 8-point butterfly on src[0 .. 7] into dst, both interleaved: the two 4-point halves run
// side by side as pairs (even inputs low, odd inputs high), then R1 and R3 take O1 and O3 as one
// vector, four products first.
template <bool kInv>
void Fft8(const complex32f* src, complex32f* dst) {
  using K = radix4::Rotation<float>;
  const V v01 = LoadU(src), v23 = LoadU(src + 2), v45 = LoadU(src + 4), v67 = LoadU(src + 6);
  V p[4];  // (E[q], O[q])
  Butterfly4<kInv>(v01, v23, v45, v67, p);
  // (cr1, ci1, sr3, si3) against its exchange: R1 = (cr + ci, ci - cr), R3 = (sr - si, sr + si)
  // forward, (cr - ci, ci + cr) and (sr + si, si - sr) inverse; a sum with a negated operand is
  // the difference.
  const V prod = Mul(_mm_movehl_ps(p[3], p[1]), _mm_setr_ps(K::kC, K::kC, K::kS, K::kS));
  const __m128i flip = kInv ? _mm_setr_epi32(INT32_MIN, 0, 0, INT32_MIN)
                            : _mm_setr_epi32(0, INT32_MIN, INT32_MIN, 0);
  const V r13 = Add(prod, Xor(SwapReIm(prod), _mm_castsi128_ps(flip)));  // (O'1, O'3)
  const V r02 = MulJUpper<kInv>(_mm_movehl_ps(p[2], p[0]));              // (O'0, O'2)
  const V e01 = _mm_movelh_ps(p[0], p[1]), e23 = _mm_movelh_ps(p[2], p[3]);
  const V o01 = _mm_movelh_ps(r02, r13), o23 = _mm_movehl_ps(r13, r02);
  StoreU(dst, Add(e01, o01));
  StoreU(dst + 2, Add(e23, o23));
  StoreU(dst + 4, Sub(e01, o01));
  StoreU(dst + 6, Sub(e23, o23));
}

// ---- Kernels ------------------------------------------------------------------------------------

radix4::TwiddlePasses<float> Passes(int64_t n, const float* twd) {
  return radix4::PassesOf(PassPlanOf32f(std::countr_zero(uint64_t(n))), twd);
}

template <bool kInv>
void Radix4Norm(const complex32f* src, complex32f* dst, int64_t n, const float* twd,
                const int* bitRev, void* buf) {
  if (n == 8) return Fft8<kInv>(src, dst);
  float* const out = &dst->re;
  float* const work = (dst != src && IsAligned(dst)) ? out : static_cast<float*>(buf);
  if (IsAligned(src))
    FirstPassNorm<kInv, true>(src, work, n, bitRev);
  else
    FirstPassNorm<kInv, false>(src, work, n, bitRev);
  radix4::RunTwiddlePassesTo<kInv>(Passes(n, twd), work, n, out, true);
}

// The in-place first pass fetches ahead on the SSSE3 and SSE4.1 paths.
template <bool kInv>
void Radix4InPlace(complex32f* data, int64_t n, const float* twd, void* buf, int interleave) {
  float* const out = &data->re;
  float* const work = IsAligned(data) ? out : static_cast<float*>(buf);
  const InPlaceFirstPass<kInv, (kPathLevel >= 2)> fill{data, work};
  radix4::RunTwiddlePassesTo<kInv>(Passes(n, twd), work, n, out, interleave == 1, fill);
}

}  // namespace

void vyxs_cRadix4FwdNorm_32fc(const complex32f* src, complex32f* dst, int64_t n, const float* twd,
                              const int* bitRev, void* buf) {
  Radix4Norm<false>(src, dst, n, twd, bitRev, buf);
}
void vyxs_cRadix4InvNorm_32fc(const complex32f* src, complex32f* dst, int64_t n, const float* twd,
                              const int* bitRev, void* buf) {
  Radix4Norm<true>(src, dst, n, twd, bitRev, buf);
}
void vyxs_cRadix4Fwd_32fc(complex32f* data, int64_t n, const float* twd, void* buf,
                          int interleave) {
  Radix4InPlace<false>(data, n, twd, buf, interleave);
}
void vyxs_cRadix4Inv_32fc(complex32f* data, int64_t n, const float* twd, void* buf,
                          int interleave) {
  Radix4InPlace<true>(data, n, twd, buf, interleave);
}

}  // namespace torvel::TORVEL_PATH
