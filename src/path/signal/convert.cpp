// Conversions float <-> double, int16 to double and float (with and without a factor), and the
// integer-to-float kernels.
#include "path/signal/convert.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/elementwise.h"
#include "path/simd/load_store.h"
#include "path/simd/widen.h"

namespace torvel::TORVEL_PATH {
namespace {

// Beyond these element counts (compared with the count left after the first block) the widening
// kernels write with non-temporal stores: the destination then no longer fits the caches. The
// SSSE3 and SSE4.1 processors have caches about twice as large.
constexpr int64_t kStream32f64f = kPathLevel >= 2 ? 0x55555 : 0x2AAAA;
constexpr int64_t kStream16s64f = kPathLevel >= 2 ? 0x66666 : 0x33333;

// The largest finite float as a double, 3.4028234663852886e38: doubles are clamped to it, so no
// narrowed result is ever infinite or NaN.
constexpr double kMax32f = __builtin_bit_cast(double, uint64_t{0x47EFFFFFE0000000});

// Lambdas rather than functions, so that every use is inlined into the block loop.
constexpr auto kStoreStream = [](double* p, __m128d v) { StoreNT(p, v); };
constexpr auto kStoreUnaligned = [](double* p, __m128d v) { StoreU(p, v); };
constexpr auto kUnscaled = [](auto v) { return v; };

// Widening into doubles: one(i) until dst is 16-byte aligned, block8(i, store) for blocks of 8,
// one(i) for the last elements. Streaming blocks (when more than streamAbove elements follow the
// first block) are closed by one store fence.
template <typename OneFn, typename BlockFn>
void WidenTo64f(double* dst, int len, int64_t streamAbove, OneFn one, BlockFn block8) {
  ForEachBlock<8>(dst, len, one, [&](int64_t i, int64_t blocks) {
    const int64_t end = i + 8 * blocks;
    if (len - i - 8 > streamAbove && IsAligned(dst + i)) {
      for (; i < end; i += 8) block8(i, kStoreStream);
      _mm_sfence();
    } else {
      for (; i < end; i += 8) block8(i, kStoreUnaligned);
    }
  });
}

// Sign extension of the int16 lanes 0-3 and 4-7 to int32.
inline __m128i Int16LowTo32(__m128i v) {
  if constexpr (kPathLevel >= 2) {
    return _mm_unpacklo_epi16(v, _mm_cmpgt_epi16(_mm_setzero_si128(), v));
  } else {
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  }
}
inline __m128i Int16HighTo32(__m128i v) {
  if constexpr (kPathLevel >= 2) {
    return _mm_unpackhi_epi16(v, _mm_cmpgt_epi16(_mm_setzero_si128(), v));
  } else {
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
  }
}

// Doubles of the int32 lanes 0-1 and 2-3.
inline __m128d LowPairToDouble(__m128i v) { return _mm_cvtepi32_pd(v); }
inline __m128d HighPairToDouble(__m128i v) {
  return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
}

// dst[i] = scale(double(src[i])).
template <typename Scale>
void Convert16s64f(const int16_t* src, double* dst, int len, int64_t streamAbove, Scale scale) {
  WidenTo64f(
      dst, len, streamAbove,
      [&](int64_t i) { StoreOne(dst + i, scale(LowPairToDouble(Int16LowTo32(LoadOne(src + i))))); },
      [&](int64_t i, auto store) {
        const __m128i v = LoadU(src + i);
        const __m128i lo = Int16LowTo32(v);
        const __m128i hi = Int16HighTo32(v);
        store(dst + i, scale(LowPairToDouble(lo)));
        store(dst + i + 2, scale(HighPairToDouble(lo)));
        store(dst + i + 4, scale(LowPairToDouble(hi)));
        store(dst + i + 6, scale(HighPairToDouble(hi)));
      });
}

// dst[i] = scale(float(src[i])), always with ordinary stores.
template <typename Scale>
void Convert16s32f(const int16_t* src, float* dst, int len, Scale scale) {
  ForEachBlock<8>(
      dst, len,
      [&](int64_t i) { StoreOne(dst + i, scale(_mm_cvtepi32_ps(Int16LowTo32(LoadOne(src + i))))); },
      [&](int64_t i) {
        const __m128i v = LoadU(src + i);
        StoreU(dst + i, scale(_mm_cvtepi32_ps(Int16LowTo32(v))));
        StoreU(dst + i + 4, scale(_mm_cvtepi32_ps(Int16HighTo32(v))));
      });
}

// Two doubles clamped to the float range, then rounded to float under the rounding field, in
// lanes 0 and 1. A NaN fails x < FLT_MAX and so becomes FLT_MAX.
inline __m128 NarrowClamped(__m128d x) {
  const __m128d clamped = _mm_max_pd(_mm_min_pd(x, _mm_set1_pd(kMax32f)), _mm_set1_pd(-kMax32f));
  return _mm_cvtpd_ps(clamped);
}

// Bytes to floats, 16 a block: widen.operator()<q>(v) gives the int32 lanes of quarter q
// (simd/widen.h).
template <typename T, typename Widen>
void Convert8To32f(const T* src, float* dst, int len, Widen widen) {
  ForEachBlock<16>(
      dst, len,
      [&](int64_t i) {
        StoreOne(dst + i, _mm_cvtepi32_ps(widen.template operator()<0>(LoadOne(src + i))));
      },
      [&](int64_t i) {
        const __m128i v = LoadU(src + i);
        StoreU(dst + i, _mm_cvtepi32_ps(widen.template operator()<0>(v)));
        StoreU(dst + i + 4, _mm_cvtepi32_ps(widen.template operator()<1>(v)));
        StoreU(dst + i + 8, _mm_cvtepi32_ps(widen.template operator()<2>(v)));
        StoreU(dst + i + 12, _mm_cvtepi32_ps(widen.template operator()<3>(v)));
      });
}

}  // namespace

// Exact: a signaling NaN comes out quiet (the processor sets its quiet bit).
void ownsConvert_32f64f_M7(const float* src, double* dst, int len) {
  WidenTo64f(
      dst, len, kStream32f64f,
      [&](int64_t i) { StoreOne(dst + i, _mm_cvtps_pd(LoadOne(src + i))); },
      [&](int64_t i, auto store) {
        const __m128 a = LoadU(src + i);
        const __m128 b = LoadU(src + i + 4);
        store(dst + i, _mm_cvtps_pd(a));
        store(dst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
        store(dst + i + 4, _mm_cvtps_pd(b));
        store(dst + i + 6, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
      });
}

// Clamped to +-FLT_MAX, then rounded: infinities and NaNs never reach the destination.
void ownsConvert_64f32f_M7(const double* src, float* dst, int len) {
  ForEachBlock<8>(
      src, len, [&](int64_t i) { StoreOne(dst + i, NarrowClamped(LoadOne(src + i))); },
      [&](int64_t i) {
        const __m128 a = NarrowClamped(LoadU(src + i));
        const __m128 b = NarrowClamped(LoadU(src + i + 2));
        const __m128 c = NarrowClamped(LoadU(src + i + 4));
        const __m128 d = NarrowClamped(LoadU(src + i + 6));
        StoreU(dst + i, _mm_movelh_ps(a, b));
        StoreU(dst + i + 4, _mm_movelh_ps(c, d));
      });
}

void ownsConvert_16s64f_M7(const int16_t* src, double* dst, int len) {
  Convert16s64f(src, dst, len, kStream16s64f, kUnscaled);
}

void ownsConvert_16s64f_Sfs_M7(const int16_t* src, double* dst, int len, const double* factor) {
  const __m128d f = _mm_set1_pd(*factor);
  Convert16s64f(src, dst, len, kStream16s64f, [f](__m128d v) { return _mm_mul_pd(v, f); });
}

void ownsConvert_16s32f_M7(const int16_t* src, float* dst, int len) {
  Convert16s32f(src, dst, len, kUnscaled);
}

void ownsConvert_16s32f_Sfs_M7(const int16_t* src, float* dst, int len, const float* factor) {
  const __m128 f = _mm_set1_ps(*factor);
  Convert16s32f(src, dst, len, [f](__m128 v) { return _mm_mul_ps(v, f); });
}

void ownvyxsCnvrt_8s32f(const int8_t* src, float* dst, int len) {
  Convert8To32f(src, dst, len, []<int q>(__m128i v) { return SignExtendByteQuarter<q>(v); });
}

void ownvyxsCnvrt_8u32f(const uint8_t* src, float* dst, int len) {
  Convert8To32f(src, dst, len, []<int q>(__m128i v) { return ZeroExtendByteQuarter<q>(v); });
}

void ownvyxsCnvrt_16s32f(const int16_t* src, float* dst, int len) {
  Convert16s32f(src, dst, len, kUnscaled);
}

void ownvyxsCnvrt_16u32f(const uint16_t* src, float* dst, int len) {
  const __m128i zero = _mm_setzero_si128();
  ForEachBlock<8>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, _mm_cvtepi32_ps(LoadOne(src + i))); },
      [&](int64_t i) {
        const __m128i v = LoadU(src + i);
        StoreU(dst + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)));
        StoreU(dst + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)));
      });
}

void ownvyxsCnvrt_32s64f(const int32_t* src, double* dst, int len) {
  ForEachBlock<4>(
      dst, len, [&](int64_t i) { StoreOne(dst + i, LowPairToDouble(LoadOne(src + i))); },
      [&](int64_t i) {
        const __m128i v = LoadU(src + i);
        StoreU(dst + i, LowPairToDouble(v));
        StoreU(dst + i + 2, HighPairToDouble(v));
      });
}

// Rounded to 24 significant bits under the rounding field. Eight a step on the SSSE3 and SSE4.1
// paths, four on the SSE3 path.
void ownvyxsCnvrt_32s32f(const int32_t* src, float* dst, int len) {
  const auto one = [&](int64_t i) { StoreOne(dst + i, _mm_cvtepi32_ps(LoadOne(src + i))); };
  const auto four = [&](int64_t i) { StoreU(dst + i, _mm_cvtepi32_ps(LoadU(src + i))); };
  if constexpr (kPathLevel >= 2) {
    ForEachBlock<8>(dst, len, one, [&](int64_t i) {
      four(i);
      four(i + 4);
    });
  } else {
    ForEachBlock<4>(dst, len, one, four);
  }
}

StatusCode vyxsConvert_32f64f(const float* pSrc, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  ownsConvert_32f64f_M7(pSrc, pDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsConvert_64f32f(const double* pSrc, float* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  ownsConvert_64f32f_M7(pSrc, pDst, len);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
