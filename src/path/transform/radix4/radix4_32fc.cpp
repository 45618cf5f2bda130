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
#include "path/transform/tables/fft_tables.h"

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

// The 4-point butterflies of two groups at once: x[r] holds the input of exponent r of group A
// in its low half and of group B in its high half. One 4 x 4 transpose turns the four output
// pairs into the blocks of A and B.
template <bool kInv>
TORVEL_RADIX4_INLINE void FirstButterflies(V x0, V x1, V x2, V x3, float* blockA, float* blockB) {
  V y[4];
  Butterfly4<kInv>(x0, x1, x2, x3, y);
  _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
  StoreA(blockA, y[0]);
  StoreA(blockA + 4, y[1]);
  StoreA(blockB, y[2]);
  StoreA(blockB + 4, y[3]);
}

// Norm kernels: group g takes src[G + r*n/4], G the reversal of g over log2 n - 2 bits. For
// g < n/8, G is entry 2g of the index table and group g + n/8 starts at G + 1, so one 16-byte
// load per input serves both groups.
template <bool kInv, bool kAligned>
void FirstPassNorm(const complex32f* src, float* work, int64_t n, const int* bitRev) {
  const int64_t quarter = n / 4, eighth = n / 8;
  const auto pair = [&](int64_t g, int64_t start) {
    const complex32f* s = src + start;
    FirstButterflies<kInv>(Load<kAligned>(s), Load<kAligned>(s + quarter),
                           Load<kAligned>(s + 2 * quarter), Load<kAligned>(s + 3 * quarter),
                           work + 8 * g, work + 8 * (g + eighth));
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

// In-place kernels: elements 4g .. 4g+3 hold the inputs of group g with exponents 0, 2, 1, 3.
// Groups g and g + 1 are paired, each input assembled from two 8-byte halves.
template <bool kInv, bool kPrefetch>
void FirstPassInPlace(const complex32f* data, float* work, int64_t n) {
  const auto two = [](const complex32f* lo, const complex32f* hi) {
    return _mm_movelh_ps(LoadTwo(&lo->re), LoadTwo(&hi->re));
  };
  for (int64_t g = 0; g < n / 4; g += 2) {
    const complex32f* a = data + 4 * g;
    if constexpr (kPrefetch) _mm_prefetch(reinterpret_cast<const char*>(a) + 256, _MM_HINT_T0);
    FirstButterflies<kInv>(two(a, a + 4), two(a + 2, a + 6), two(a + 1, a + 5), two(a + 3, a + 7),
                           work + 8 * g, work + 8 * g + 8);
  }
}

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
  return radix4::PassesOf(StagePassPlan_32f(std::countr_zero(uint64_t(n))), twd);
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

template <bool kInv>
void Radix4InPlace(complex32f* data, int64_t n, const float* twd, void* buf, int interleave) {
  float* const out = &data->re;
  if (IsAligned(data)) {
    FirstPassInPlace<kInv, (kPathLevel >= 2)>(data, out, n);
    radix4::RunTwiddlePassesTo<kInv>(Passes(n, twd), out, n, out, interleave == 1);
  } else {
    float* const work = static_cast<float*>(buf);
    FirstPassInPlace<kInv, false>(data, work, n);
    radix4::RunTwiddlePassesTo<kInv>(Passes(n, twd), work, n, out, interleave == 1);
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
