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
#include "path/simd/load_store.h"
#include "path/transform/kernels/small_fft_inl.h"
#include "path/transform/radix4/radix4.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/tables/pass_plan_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using radix4::Butterfly4;
using small_fft::Add;
using small_fft::Mul;
using small_fft::MulJUpper;
using small_fft::Sub;
using small_fft::SwapReIm;
using small_fft::Xor;
using V = __m128;

// ---- First pass ---------------------------------------------------------------------------------

using Block = radix4::Split<float>;

TORVEL_RADIX4_INLINE void PutBlock(float* work, int64_t at, Block v) {
  radix4::BlockSink<float, true>{work}.Put(at, v);
}

// The 4-point butterflies of two groups at once: x[r] holds the input of exponent r of group A
// in its low half and of group B in its high half. One 4 x 4 transpose turns the four output
// pairs into the blocks of A and B.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterflies(V x0, V x1, V x2, V x3, Block& a, Block& b) {
  V y[4];
  Butterfly4<kInv>(x0, x1, x2, x3, y);
  _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
  a = {y[0], y[1]};
  b = {y[2], y[3]};
}

// Where the plan's first twiddle pass is radix 4 of span 16 (and not the last pass), it runs on
// the first pass's blocks while they are in registers: blocks[k] is block k of one 16-point
// group, w the pass's single table group; the results go to the work area at element `at`.
template <bool kInv>
TORVEL_RADIX4_INLINE void Span16(const Block* blocks, const V* w, float* work, int64_t at) {
  Block t[4] = {blocks[0], blocks[2], blocks[1], blocks[3]}, y[4];
  radix4::TwiddleButterflies<kInv, 4, float>(t, w, y);
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) PutBlock(work, at + 4 * q, y[q]);
}

bool Span16First(const radix4::TwiddlePasses<float>& p) { return p.count > 1 && p.radix[0] == 4; }

// Norm kernels: group g takes src[G + r*n/4], G the reversal of g over log2 n - 2 bits. For
// g < n/8, G is entry 2g of the index table and group g + n/8 starts at G + 1, so one 16-byte
// load per input serves both groups.
template <bool kInv, bool kAligned>
TORVEL_RADIX4_INLINE void NormPair(const complex32f* s, int64_t n, Block& a, Block& b) {
  const int64_t quarter = n / 4;
  FirstButterflies<kInv>(Load<kAligned>(s), Load<kAligned>(s + quarter),
                         Load<kAligned>(s + 2 * quarter), Load<kAligned>(s + 3 * quarter), a, b);
}

template <bool kInv, bool kAligned>
void FirstPassNorm(const complex32f* src, float* work, int64_t n, const int* bitRev) {
  const int64_t eighth = n / 8;
  const auto pair = [&](int64_t g, int64_t start) {
    Block a, b;
    NormPair<kInv, kAligned>(src + start, n, a, b);
    PutBlock(work, 4 * g, a);
    PutBlock(work, 4 * (g + eighth), b);
  };
  if constexpr (kPathLevel >= 2 && kAligned) {
    if (n >= 1024) {
      // Eight groups per step from one table entry: g, g + 1 and each of them plus n/16, n/8
      // and 3n/16 start at G, G + n/8 and those plus 2, 1 and 3, so every input read is a
      // 32-byte run and the blocks go out as four 64-byte runs a quarter of n apart.
      const int64_t sixteenth = n / 16;
      for (int64_t g = 0; g < sixteenth; g += 2) {
        const int64_t start = g == 0 ? 0 : bitRev[2 * g];
        pair(g, start);
        pair(g + sixteenth, start + 2);
        pair(g + 1, start + eighth);
        pair(g + 1 + sixteenth, start + eighth + 2);
      }
      return;
    }
  }
  pair(0, 0);
  for (int64_t g = 1; g < eighth; ++g) pair(g, bitRev[2 * g]);
}

// The same with the radix-4 pass of span 16: groups 4h .. 4h+3 start at G, G + n/8, G + n/16
// and G + 3n/16 (G = entry 8h), so one step gathers the 16-point group at 16h and its partner
// at 16h + n/2 with sixteen loads and writes both finished.
template <bool kInv, bool kAligned>
void FirstPassNormSpan16(const complex32f* src, float* work, int64_t n, const int* bitRev,
                         const float* twd) {
  const V* tw = reinterpret_cast<const V*>(twd);
  const V w[6] = {tw[0], tw[1], tw[2], tw[3], tw[4], tw[5]};
  const int64_t offsets[4] = {0, n / 8, n / 16, 3 * n / 16};
  for (int64_t h = 0; h < n / 32; ++h) {
    const int64_t start = h == 0 ? 0 : bitRev[8 * h];
    Block a[4], b[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) NormPair<kInv, kAligned>(src + start + offsets[k], n, a[k], b[k]);
    Span16<kInv>(a, w, work, 16 * h);
    Span16<kInv>(b, w, work, 16 * h + n / 2);
  }
}

// In-place kernels: elements 4g .. 4g+3 hold the inputs of group g with exponents 0, 2, 1, 3.
// Groups g and g + 1 are paired, each input assembled from two 8-byte halves; the pass reads
// only the elements it writes, so it runs block by block with the passes after it. With
// kPrefetch (aligned data on the SSSE3 and SSE4.1 paths) the line 256 bytes ahead is fetched.
template <bool kInv, bool kPrefetch>
struct InPlaceFirstPass {
  static constexpr bool kLocal = true;
  const complex32f* data;
  float* work;
  const V* span16;  // the span-16 pass's table group where it runs with this pass, else null

  static TORVEL_RADIX4_INLINE void Pair(const complex32f* a, Block& lo, Block& hi) {
    const auto two = [](const complex32f* x, const complex32f* y) {
      return _mm_movelh_ps(LoadTwo(&x->re), LoadTwo(&y->re));
    };
    if constexpr (kPrefetch) _mm_prefetch(reinterpret_cast<const char*>(a) + 256, _MM_HINT_T0);
    FirstButterflies<kInv>(two(a, a + 4), two(a + 2, a + 6), two(a + 1, a + 5), two(a + 3, a + 7),
                           lo, hi);
  }

  void operator()(int64_t begin, int64_t end) const {
    if (span16) {
      const V w[6] = {span16[0], span16[1], span16[2], span16[3], span16[4], span16[5]};
      for (int64_t i = begin; i < end; i += 16) {
        Block blocks[4];
        Pair(data + i, blocks[0], blocks[1]);
        Pair(data + i + 8, blocks[2], blocks[3]);
        Span16<kInv>(blocks, w, work, i);
      }
      return;
    }
    for (int64_t i = begin; i < end; i += 8) {
      Block lo, hi;
      Pair(data + i, lo, hi);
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
  const radix4::TwiddlePasses<float> passes = Passes(n, twd);
  float* const out = &dst->re;
  float* const work = (dst != src && IsAligned(dst)) ? out : static_cast<float*>(buf);
  const bool span16 = Span16First(passes);
  const bool aligned = IsAligned(src);
  if (span16 && aligned)
    FirstPassNormSpan16<kInv, true>(src, work, n, bitRev, twd);
  else if (span16)
    FirstPassNormSpan16<kInv, false>(src, work, n, bitRev, twd);
  else if (aligned)
    FirstPassNorm<kInv, true>(src, work, n, bitRev);
  else
    FirstPassNorm<kInv, false>(src, work, n, bitRev);
  radix4::RunTwiddlePassesTo<kInv>(passes, span16 ? 1 : 0, work, n, out, true);
}

template <bool kInv>
void Radix4InPlace(complex32f* data, int64_t n, const float* twd, void* buf, int interleave) {
  const radix4::TwiddlePasses<float> passes = Passes(n, twd);
  const bool span16 = Span16First(passes);
  const V* const span16Twiddles = span16 ? reinterpret_cast<const V*>(twd) : nullptr;
  float* const out = &data->re;
  const int first = span16 ? 1 : 0;
  if (IsAligned(data)) {
    const InPlaceFirstPass<kInv, (kPathLevel >= 2)> fill{data, out, span16Twiddles};
    radix4::RunTwiddlePassesTo<kInv>(passes, first, out, n, out, interleave == 1, fill);
  } else {
    float* const work = static_cast<float*>(buf);
    const InPlaceFirstPass<kInv, false> fill{data, work, span16Twiddles};
    radix4::RunTwiddlePassesTo<kInv>(passes, first, work, n, out, interleave == 1, fill);
  }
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
