// Reciprocal of double vectors: eight elements share one division where their magnitudes allow.
#include "path/signal/inv.h"

#include <bit>

#include "path/path.h"
#include "path/simd/checks.h"
#include "path/simd/load_store.h"
#include "path/simd/mxcsr.h"

namespace torvel::TORVEL_PATH {
namespace {

// The middle range, on the upper 32 bits of an element's pattern without the sign: from
// sqrt(2) x 2^-256 up to just below 2^256, so that a product of four elements stays between
// 2^-1022 and 2^1024 and neither overflows nor underflows.
constexpr int32_t kRangeLow = 0x2FF6A09F;
constexpr int32_t kRangeHigh = 0x4FEFFFFF;

inline bool InMiddleRange(double x) {
  const int32_t h = static_cast<int32_t>((std::bit_cast<uint64_t>(x) >> 32) & 0x7FFFFFFF);
  return h >= kRangeLow && h < kRangeHigh;
}

// One element: a plain division outside the middle range, inside it the reciprocal of x^4
// multiplied back by x^3 in this rounding order. Returns whether x was +0 or -0.
bool InvElement(const double* src, double* dst) {
  const double x = LoadUnaligned(src);
  if (InMiddleRange(x)) {
    const double x2 = x * x;
    StoreUnaligned(dst, ((1.0 / (x2 * x2)) * x2) * x);
  } else {
    StoreUnaligned(dst, 1.0 / x);
  }
  return (std::bit_cast<uint64_t>(x) << 1) == 0;
}

// Eight elements with one division when all eight lie in the middle range; returns false and
// writes nothing otherwise. Lane 0 holds x0, x2, x4, x6 and lane 1 x1, x3, x5, x7.
bool InvGroup(const double* src, double* dst) {
  const __m128d a = LoadU(src);
  const __m128d b = LoadU(src + 2);
  const __m128d c = LoadU(src + 4);
  const __m128d d = LoadU(src + 6);
  // The upper 32 bits of the eight patterns, x0..x3 and x4..x7, signs cleared.
  const __m128i clearSign = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i hAB = _mm_and_si128(
      _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(3, 1, 3, 1))),
      clearSign);
  const __m128i hCD = _mm_and_si128(
      _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(c), _mm_castpd_ps(d), _MM_SHUFFLE(3, 1, 3, 1))),
      clearSign);
  const __m128i low = _mm_set1_epi32(kRangeLow - 1);
  const __m128i high = _mm_set1_epi32(kRangeHigh);
  const __m128i inAB = _mm_and_si128(_mm_cmpgt_epi32(hAB, low), _mm_cmplt_epi32(hAB, high));
  const __m128i inCD = _mm_and_si128(_mm_cmpgt_epi32(hCD, low), _mm_cmplt_epi32(hCD, high));
  if (_mm_movemask_epi8(_mm_and_si128(inAB, inCD)) != 0xFFFF) return false;

  const __m128d pa = _mm_mul_pd(a, b);
  const __m128d pc = _mm_mul_pd(c, d);
  const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), _mm_mul_pd(pa, pc));
  const __m128d ia = _mm_mul_pd(pc, r);  // 1 / pa
  const __m128d ic = _mm_mul_pd(pa, r);  // 1 / pc
  StoreU(dst, _mm_mul_pd(b, ia));
  StoreU(dst + 2, _mm_mul_pd(a, ia));
  StoreU(dst + 4, _mm_mul_pd(d, ic));
  StoreU(dst + 6, _mm_mul_pd(c, ic));
  return true;
}

}  // namespace

// The products assume round to nearest without flushing; a caller's flush-to-zero,
// denormals-are-zero or other rounding mode is switched off for the call and the caller's whole
// MXCSR (flags included) loaded back afterwards.
StatusCode vyxsInv_64f_A26(const double* pSrc, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pDst, pSrc); st != vyxStsNoErr) return st;
  const uint32_t caller = ReadMxcsr();
  const uint32_t ownBits = kMxcsrFlushToZero | kMxcsrRoundingField | kMxcsrDenormalsAreZero;
  const bool switched = (caller & ownBits) != 0;
  if (switched) WriteMxcsr(caller & ~ownBits);

  const int64_t n = len;
  bool zero = false;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (InvGroup(pSrc + i, pDst + i)) continue;
    for (int64_t j = i; j < i + 8; ++j) zero |= InvElement(pSrc + j, pDst + j);
  }
  for (; i < n; ++i) zero |= InvElement(pSrc + i, pDst + i);

  if (switched) WriteMxcsr(caller);
  return zero ? vyxStsSingularity : vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
