// Complex vector products (interleaved {re, im}) for every path: with (a, b) from the first
// operand and (c, d) from the second, re = a*c - b*d and im = b*c + a*d, four rounded products
// and two rounded sums, in the vector blocks and the scalar tail alike.
#include "path/signal/complex_mul.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

template <typename C>
inline void MulScalar(const C* px, const C* py, C* out) {
  const C x = LoadUnaligned(px), y = LoadUnaligned(py);
  const auto ac = x.re * y.re, bd = x.im * y.im, bc = x.im * y.re, ad = x.re * y.im;
  StoreUnaligned(out, C{ac - bd, bc + ad});
}

// The first operand as loaded and with re and im swapped, times the second operand's real and
// imaginary parts each duplicated across their pair; the alternating subtract-add then gives
// {ac - bd, bc + ad} per element.
inline __m128d MulVector(__m128d x, __m128d y) {
  const __m128d t1 = _mm_mul_pd(x, _mm_movedup_pd(y));
  const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_unpackhi_pd(y, y));
  return _mm_addsub_pd(t1, t2);
}
inline __m128 MulVector(__m128 x, __m128 y) {
  const __m128 t1 = _mm_mul_ps(x, _mm_moveldup_ps(y));
  const __m128 t2 = _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)), _mm_movehdup_ps(y));
  return _mm_addsub_ps(t1, t2);
}

// Blocks of two 16-byte vectors per operand: 2 complex doubles or 4 complex floats.
template <bool kAligned, typename C>
uint64_t MulBlocks(const C* x, const C* y, C* out, uint64_t n) {
  constexpr uint64_t kPerVector = kLanes<C>;
  uint64_t k = 0;
  for (; k + 2 * kPerVector <= n; k += 2 * kPerVector) {
    const auto r0 = MulVector(Load<kAligned>(x + k), Load<kAligned>(y + k));
    const auto r1 =
        MulVector(Load<kAligned>(x + k + kPerVector), Load<kAligned>(y + k + kPerVector));
    Store<kAligned>(out + k, r0);
    Store<kAligned>(out + k + kPerVector, r1);
  }
  return k;
}

template <typename C>
void MulComplex(const C* x, const C* y, C* out, unsigned len) {
  const uint64_t n = len;
  uint64_t k =
      IsAligned(x, y, out) ? MulBlocks<true>(x, y, out, n) : MulBlocks<false>(x, y, out, n);
  for (; k < n; ++k) MulScalar(x + k, y + k, out + k);
}

}  // namespace

void ownps_Mpy2_32fc(const complex32f* pSrc, complex32f* pSrcDst, unsigned len) {
  MulComplex(pSrc, pSrcDst, pSrcDst, len);
}
void ownps_Mpy2_64fc(const complex64f* pSrc, complex64f* pSrcDst, unsigned len) {
  MulComplex(pSrc, pSrcDst, pSrcDst, len);
}
void ownps_Mpy3_32fc(const complex32f* pSrc1, const complex32f* pSrc2, complex32f* pDst,
                     unsigned len) {
  MulComplex(pSrc1, pSrc2, pDst, len);
}
void ownps_Mpy3_64fc(const complex64f* pSrc1, const complex64f* pSrc2, complex64f* pDst,
                     unsigned len) {
  MulComplex(pSrc1, pSrc2, pDst, len);
}

}  // namespace torvel::TORVEL_PATH
