// Natural exponent of double vectors: the front ends and the two-elements-at-a-time kernels.
#include "path/signal/exp.h"

#include "path/path.h"
#include "path/simd/checks.h"
#include "path/simd/load_store.h"
#include "path/simd/mxcsr.h"

namespace torvel::TORVEL_PATH {
namespace {

inline __m128d Bits(uint64_t pattern) {
  return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(pattern)));
}

// Reduction by ln 2 split in two parts, so that kf * ln2High is exact for every k that reaches
// the computation, then a rational approximation of degree 5 in r squared. The operation order
// below is part of the results: they are not correctly rounded everywhere (e^1 comes out one
// unit in the last place high), and every path gives the same bits.
constexpr uint64_t kInvLn2 = 0x3FF71547652B82FE;
constexpr uint64_t kLn2High = 0x3FE62E42FEE00000;
constexpr uint64_t kLn2Low = 0x3DEA39EF35793C76;
constexpr uint64_t kDp1 = 0x3FC555555555553E;
constexpr uint64_t kDp2 = 0xBF66C16C16BEBD93;
constexpr uint64_t kDp3 = 0x3F11566AAF25DE2C;
constexpr uint64_t kDp4 = 0xBEBBBD41C5D26BF1;
constexpr uint64_t kDp5 = 0x3E66376972BEA4D0;
constexpr uint64_t kC0 = 0x4330000000000000;         // 2^52: adding it rounds to an integer
constexpr uint64_t kScaleBias = 0x43300000000003FF;  // 2^52 + 1023
constexpr uint64_t kSignBit = 0x8000000000000000;
// Above ln(DBL_MAX) rounded down the result is +Inf.
constexpr uint64_t kOverflowThreshold = 0x40862E42FEFA39E6;  // 709.782712893383
// -1022 ln 2 rounded up: below it every true result is subnormal and gives +0; at and above it
// the result is 2^-1022 or more (computed, scale 2^-1022 at the least).
constexpr uint64_t kUnderflowThreshold = 0xC086232BDD7ABCD2;  // -708.3964185322641
// Up to here x / ln 2 stays below 1023 whatever the rounding mode, so 2^k fits in one step.
constexpr uint64_t kFastLimit = 0x4086280000000000;  // 709.0
constexpr uint64_t kQuietNaN = 0x7FF8000000000000;
constexpr uint64_t kPlusInf = 0x7FF0000000000000;
constexpr uint64_t kOne = 0x3FF0000000000000;
constexpr uint64_t kTwo = 0x4000000000000000;

// 2^e for the signed 32-bit integers in dwords 0 and 2 of e (-1022 <= e <= 1023), written
// straight into the exponent field.
inline __m128d PowerOfTwo(__m128i e) {
  return _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi32(e, _mm_set1_epi32(1023)), 52));
}

// The general end of the computation, for pairs with a lane outside the common case.
[[gnu::noinline]] __m128d FinishClassified(__m128d x, __m128d t, __m128d y, __m128d num) {
  // k from the low 32 bits of t, whose magnitude holds |k| once 2^52 is added with x's sign.
  const __m128i negative =
      _mm_shuffle_epi32(_mm_srai_epi32(_mm_castpd_si128(x), 31), _MM_SHUFFLE(3, 3, 1, 1));
  const __m128i k = _mm_sub_epi32(_mm_xor_si128(_mm_castpd_si128(t), negative), negative);
  // 2^k in two exact power-of-two steps: k reaches 1024 for inputs from about 709.436 up to the
  // overflow threshold, where a single 2^k would not fit the exponent field. The first product
  // is exact, so only the second rounds, as one product with 2^k would.
  const __m128i kHalf = _mm_srai_epi32(k, 1);
  const __m128d scaled =
      _mm_mul_pd(_mm_mul_pd(PowerOfTwo(kHalf), y), PowerOfTwo(_mm_sub_epi32(k, kHalf)));
  // r x w underflowing to 0 (x = +-0 and every tiny x) gives exactly 1.
  const __m128d zero = _mm_cmpeq_pd(num, _mm_setzero_pd());
  const __m128d result = _mm_or_pd(_mm_andnot_pd(zero, scaled), _mm_and_pd(zero, Bits(kOne)));

  // Classified elements take their result from here alone: every NaN gives the quiet NaN, inputs
  // above the overflow threshold +Inf, inputs below the underflow threshold +0.
  const __m128d nan = _mm_cmpunord_pd(x, x);
  const __m128d special = _mm_or_pd(nan, _mm_cmpgt_pd(x, Bits(kOverflowThreshold)));
  const __m128d specialValue =
      _mm_or_pd(_mm_and_pd(nan, Bits(kQuietNaN)), _mm_andnot_pd(nan, Bits(kPlusInf)));
  const __m128d underflow = _mm_cmplt_pd(x, Bits(kUnderflowThreshold));
  const __m128d value =
      _mm_or_pd(_mm_and_pd(special, specialValue), _mm_andnot_pd(special, result));
  return _mm_andnot_pd(underflow, value);
}

// What the end of the computation needs of a pair.
struct ExpParts {
  __m128d t, kf, y, num;
};

// Steps up to y = e^r for kPairs pairs side by side: each step runs over every pair before the
// next step starts, so that the pairs' long dependency chains (division included) overlap in the
// processor. kWithT: the caller reads t (the general path); the common case reads kf alone.
template <int kPairs, bool kWithT = true>
[[gnu::always_inline]] inline void ExpCore(const __m128d* x, ExpParts* e) {
  __m128d hi[kPairs], lo[kPairs], r[kPairs], z[kPairs], p[kPairs], w[kPairs];
  // kf = x / ln 2 rounded to an integer in the current rounding mode: adding 2^52 with x's sign
  // rounds it (t), and taking that back off is exact. Where t itself is not wanted, SSE4.1 rounds
  // in one instruction to the same value in every rounding mode (x / ln 2 itself from 2^52 on,
  // infinities and NaNs included), raising no flag the sum would not. A zero kf may then carry
  // the other sign; no later step shows it for x != 0, and x = +-0 never takes that case. (A
  // conversion to 32-bit integers and back would serve the lower paths only up to 2^31, and the
  // lanes of a step outside the common case go through this too.)
#if TORVEL_PATH_LEVEL >= 3
  if constexpr (!kWithT) {
    for (int j = 0; j < kPairs; ++j)
      e[j].kf = _mm_round_pd(_mm_mul_pd(x[j], Bits(kInvLn2)), _MM_FROUND_CUR_DIRECTION);
  } else
#endif
  {
    __m128d s[kPairs];
    for (int j = 0; j < kPairs; ++j) s[j] = _mm_or_pd(Bits(kC0), _mm_and_pd(x[j], Bits(kSignBit)));
    for (int j = 0; j < kPairs; ++j) e[j].t = _mm_add_pd(_mm_mul_pd(x[j], Bits(kInvLn2)), s[j]);
    for (int j = 0; j < kPairs; ++j) e[j].kf = _mm_sub_pd(e[j].t, s[j]);
  }

  for (int j = 0; j < kPairs; ++j) hi[j] = _mm_sub_pd(x[j], _mm_mul_pd(e[j].kf, Bits(kLn2High)));
  for (int j = 0; j < kPairs; ++j) lo[j] = _mm_mul_pd(e[j].kf, Bits(kLn2Low));
  for (int j = 0; j < kPairs; ++j) r[j] = _mm_sub_pd(hi[j], lo[j]);

  for (int j = 0; j < kPairs; ++j) z[j] = _mm_mul_pd(r[j], r[j]);
  for (int j = 0; j < kPairs; ++j) p[j] = _mm_add_pd(_mm_mul_pd(Bits(kDp5), z[j]), Bits(kDp4));
  for (int j = 0; j < kPairs; ++j) p[j] = _mm_add_pd(_mm_mul_pd(p[j], z[j]), Bits(kDp3));
  for (int j = 0; j < kPairs; ++j) p[j] = _mm_add_pd(_mm_mul_pd(p[j], z[j]), Bits(kDp2));
  for (int j = 0; j < kPairs; ++j) p[j] = _mm_add_pd(_mm_mul_pd(p[j], z[j]), Bits(kDp1));
  for (int j = 0; j < kPairs; ++j) p[j] = _mm_mul_pd(p[j], z[j]);

  for (int j = 0; j < kPairs; ++j) w[j] = _mm_sub_pd(r[j], p[j]);
  for (int j = 0; j < kPairs; ++j) e[j].num = _mm_mul_pd(r[j], w[j]);
  for (int j = 0; j < kPairs; ++j) {
    const __m128d q = _mm_div_pd(e[j].num, _mm_sub_pd(Bits(kTwo), w[j]));
    e[j].y = _mm_sub_pd(Bits(kOne), _mm_sub_pd(_mm_sub_pd(lo[j], q), hi[j]));
  }
}

// e^x of one pair, whatever it holds.
[[gnu::noinline]] __m128d ExpGeneral(__m128d x) {
  ExpParts e;
  ExpCore<1>(&x, &e);
  return FinishClassified(x, e.t, e.y, e.num);
}

// The common case: every x of a step between the underflow threshold and 709 (so that k <= 1023
// in every rounding mode) and every r x w above 0 (not 0, not NaN). There the result is 2^k x y,
// with 2^k written from kf + 2^52 + 1023 (exact, k + 1023 in its low bits) shifted up into the
// exponent field. The range test is one running minimum and maximum of x over the step (a NaN
// there is caught by the test of r x w). Returns false when a lane of the step falls outside the
// common case: result is then not to be used, and the caller computes the step again by the
// general path (the same operations, so the same bits for the common lanes and the same sticky
// flags).
template <int kPairs, typename T>
[[gnu::always_inline]] inline bool ExpCommon(const T* src, __m128d* result) {
  __m128d x[kPairs];
  for (int j = 0; j < kPairs; ++j) x[j] = LoadTwoAsDouble(src + 2 * j);
  __m128d least = x[0], most = x[0];
  for (int j = 1; j < kPairs; ++j) {
    least = _mm_min_pd(least, x[j]);
    most = _mm_max_pd(most, x[j]);
  }
  __m128d common = _mm_and_pd(_mm_cmple_pd(Bits(kUnderflowThreshold), least),
                              _mm_cmple_pd(most, Bits(kFastLimit)));
  ExpParts e[kPairs];
  ExpCore<kPairs, false>(x, e);
  for (int j = 0; j < kPairs; ++j) {
    common = _mm_and_pd(common, _mm_cmplt_pd(_mm_setzero_pd(), e[j].num));
    const __m128i biased = _mm_castpd_si128(_mm_add_pd(e[j].kf, Bits(kScaleBias)));
    result[j] = _mm_mul_pd(_mm_castsi128_pd(_mm_slli_epi64(biased, 52)), e[j].y);
  }
  return _mm_movemask_pd(common) == 3;
}

// kPairs pairs from src to dst by the general path.
template <int kPairs, typename T>
[[gnu::noinline]] void ExpGeneralPairs(const T* src, double* dst) {
  for (int j = 0; j < kPairs; ++j) StoreU(dst + 2 * j, ExpGeneral(LoadTwoAsDouble(src + 2 * j)));
}

// Eight pairs a step by the common case (a step with a lane outside it by the general path), then
// single pairs, then a lone last element (computed in lane 0 exactly as it would be inside a
// pair). Eight pairs side by side keep the most chains in flight: fewer leave the processor
// waiting on each chain's latency, and more only add spills (measured against two to sixteen). The
// vectors need not be aligned to their element: the lone element is read and written through
// memcpy. Each step reads its pairs before it writes them, so src may equal dst.
template <typename T>
void ExpKernel(const T* src, double* dst, int len) {
  constexpr int kPairs = 8;
  const int64_t n = len;
  int64_t i = 0;
  for (; i + 2 * kPairs <= n; i += 2 * kPairs) {
    __m128d y[kPairs];
    if (ExpCommon<kPairs>(src + i, y)) {
      for (int j = 0; j < kPairs; ++j) StoreU(dst + i + 2 * j, y[j]);
    } else {
      ExpGeneralPairs<kPairs>(src + i, dst + i);
    }
  }
  for (; i + 2 <= n; i += 2) {
    __m128d y;
    if (ExpCommon<1>(src + i, &y)) {
      StoreU(dst + i, y);
    } else {
      ExpGeneralPairs<1>(src + i, dst + i);
    }
  }
  if (i < n) StoreOne(dst + i, ExpGeneral(LoadOneAsDouble(src + i)));
}

// Clears the invalid-operation and underflow flags that the kernel raised (comparisons with
// NaNs, the products of classified lanes, tiny intermediate results), and only those: a flag the
// caller had raised before the call stays set, and every other bit of MXCSR stays as it is.
void ClearRaisedFlags(uint32_t before) {
  const uint32_t after = ReadMxcsr();
  const uint32_t raised = after & ~before & (kMxcsrInvalidFlag | kMxcsrUnderflowFlag);
  if (raised) WriteMxcsr(after & ~raised);
}

}  // namespace

void ownsExp64f_M7(const double* src, double* dst, int len) {
  const uint32_t before = ReadMxcsr();
  ExpKernel(src, dst, len);
  ClearRaisedFlags(before);
}

// Each float is widened (exactly) and then treated as by ownsExp64f_M7.
void ownsExp32f64f_M7(const float* src, double* dst, int len) {
  const uint32_t before = ReadMxcsr();
  ExpKernel(src, dst, len);
  ClearRaisedFlags(before);
}

StatusCode vyxsExp_64f(const double* pSrc, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  ownsExp64f_M7(pSrc, pDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsExp_64f_I(double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  ownsExp64f_M7(pSrcDst, pSrcDst, len);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
