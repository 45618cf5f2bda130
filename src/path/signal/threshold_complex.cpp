// Thresholds of complex vectors (16sc, 32fc, 64fc) by squared magnitude: value thresholds and
// magnitude clamps.
#include "path/signal/threshold_complex.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// Partial groups of n elements of elementBytes bytes: loaded into the low lanes (the rest repeat
// them, so no lane holds anything but source elements), stored back from the low lanes.
inline __m128i LoadElements(const void* p, int n, int elementBytes) {
  return LoadRepeated(p, n * elementBytes);
}
inline void StoreElements(void* p, __m128i v, int n, int elementBytes) {
  StorePartial(p, v, size_t(n) * elementBytes);
}

// ---- 16sc -------------------------------------------------------------------------------------
// Squared magnitudes come from PMADDWD, exact except for (-32768, -32768), whose 2^31 reads as
// -2^31; m - 1 orders every magnitude correctly as a signed 32-bit integer.

inline __m128i MagnitudeMinusOne16sc(__m128i z) {
  return _mm_sub_epi32(_mm_madd_epi16(z, z), _mm_set1_epi32(1));
}

// Groups of four elements, then of two and one (repeated in the upper lanes); group maps the
// loaded elements to the values stored.
template <class Group>
void ForGroups16sc(const complex16s* src, complex16s* dst, int len, Group group) {
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) StoreElements(dst + i, group(LoadElements(src + i, 4, 4)), 4, 4);
  for (int n = 2; n >= 1; n /= 2) {
    if (len - i >= n) {
      StoreElements(dst + i, group(LoadElements(src + i, n, 4)), n, 4);
      i += n;
    }
  }
}

template <bool kLess>
void ThreshValue16sc(const complex16s* src, complex16s* dst, int len, int16_t level,
                     const complex16s* value) {
  const int32_t L = int32_t(level) * level;
  const __m128i vValue = _mm_set1_epi32(LoadUnaligned<int32_t>(value));
  const __m128i bound = _mm_set1_epi32(kLess ? L - 2 : L);
  const auto group = [&](__m128i z) {
    const __m128i mm1 = MagnitudeMinusOne16sc(z);
    // LTValue keeps m - 1 > L - 2 (m >= L); GTValue keeps L > m - 1 (m <= L).
    const __m128i keep = kLess ? _mm_cmpgt_epi32(mm1, bound) : _mm_cmpgt_epi32(bound, mm1);
    return Select(keep, z, vValue);
  };
  ForGroups16sc(src, dst, len, group);
}

// Clamp of one group of four: replaced lanes become sign(w) * trunc(|w| * sqrt(L / m) + bias)
// (saturated to 32767), or (level, 0) for a zero below the level.
struct Clamp16scConsts {
  __m128i bound;      // L - 1: compared with m - 1
  __m128i levelPair;  // (level, 0)
  __m128d levelSq;    // L
  __m128d bias;
  bool above;
};

inline __m128d AbsComponentsTimes(__m128i absW32, __m128d f, __m128d bias, bool high) {
  const __m128i w = high ? _mm_unpackhi_epi64(absW32, absW32) : absW32;
  return _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(w), f), bias);
}

inline __m128i Clamp16scGroup(__m128i z, const Clamp16scConsts& k) {
  const __m128i mm1 = MagnitudeMinusOne16sc(z);
  const __m128i replace = k.above ? _mm_cmpgt_epi32(mm1, k.bound) : _mm_cmpgt_epi32(k.bound, mm1);
  if (_mm_movemask_ps(_mm_castsi128_ps(replace)) == 0) return z;
  const __m128i zero = k.above ? _mm_setzero_si128()
                               : _mm_and_si128(replace, _mm_cmpeq_epi32(mm1, _mm_set1_epi32(-1)));
  // m exactly as a double (2^31 included); lanes that are not scaled divide by 1 instead.
  const __m128i scaled = _mm_andnot_si128(zero, replace);
  const __m128i mUsed = _mm_and_si128(mm1, scaled);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d m01 = _mm_add_pd(_mm_cvtepi32_pd(mUsed), one);
  const __m128d m23 = _mm_add_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(mUsed, mUsed)), one);
  const __m128d f01 = _mm_sqrt_pd(_mm_div_pd(k.levelSq, m01));
  const __m128d f23 = _mm_sqrt_pd(_mm_div_pd(k.levelSq, m23));
  // Components as int32 magnitudes: (re0, im0, re1, im1) and (re2, im2, re3, im3).
  const __m128i sign16 = _mm_srai_epi16(z, 15);
  const __m128i abs16 = _mm_sub_epi16(_mm_xor_si128(z, sign16), sign16);  // 32768 stays 0x8000
  const __m128i abs01 = _mm_unpacklo_epi16(abs16, _mm_setzero_si128());
  const __m128i abs23 = _mm_unpackhi_epi16(abs16, _mm_setzero_si128());
  const __m128i t0 =
      _mm_cvttpd_epi32(AbsComponentsTimes(abs01, _mm_unpacklo_pd(f01, f01), k.bias, false));
  const __m128i t1 =
      _mm_cvttpd_epi32(AbsComponentsTimes(abs01, _mm_unpackhi_pd(f01, f01), k.bias, true));
  const __m128i t2 =
      _mm_cvttpd_epi32(AbsComponentsTimes(abs23, _mm_unpacklo_pd(f23, f23), k.bias, false));
  const __m128i t3 =
      _mm_cvttpd_epi32(AbsComponentsTimes(abs23, _mm_unpackhi_pd(f23, f23), k.bias, true));
  const __m128i t = _mm_packs_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3));
  const __m128i signedT = _mm_sub_epi16(_mm_xor_si128(t, sign16), sign16);
  return Select(replace, Select(zero, k.levelPair, signedT), z);
}

// ---- 32fc -------------------------------------------------------------------------------------

// Squared magnitudes of the two elements of a and the two of b: (m0, m1, m2, m3).
inline __m128 Magnitudes32fc(__m128 a, __m128 b) {
  return _mm_hadd_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
}

// Element masks spread over both components: lanes of elements 0, 1 and of elements 2, 3.
inline __m128 SpreadLow(__m128 m) { return _mm_unpacklo_ps(m, m); }
inline __m128 SpreadHigh(__m128 m) { return _mm_unpackhi_ps(m, m); }

// Runs group(a, b, n) over groups of four elements (a: elements 0, 1; b: 2, 3), then a group of
// two (a = b) and one of one (the element in every lane); group returns whether to store and
// leaves the results in a and b.
template <class Group>
void ForGroups32fc(const complex32f* src, complex32f* dst, int len, Group group) {
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    __m128 a = LoadU(src + i);
    __m128 b = LoadU(src + i + 2);
    if (group(a, b)) {
      StoreU(dst + i, a);
      StoreU(dst + i + 2, b);
    }
  }
  for (int n = 2; n >= 1; n /= 2) {
    if (len - i >= n) {
      __m128 a = _mm_castsi128_ps(LoadElements(src + i, n, 8));
      __m128 b = a;
      if (group(a, b)) StoreElements(dst + i, _mm_castps_si128(a), n, 8);
      i += n;
    }
  }
}

template <bool kLess>
void ThreshValue32fc(const complex32f* src, complex32f* dst, int len, const float* level,
                     const complex32f* value) {
  const __m128 L = _mm_set1_ps(*level * *level);
  const complex32f v = LoadUnaligned(value);
  const __m128 vValue = _mm_setr_ps(v.re, v.im, v.re, v.im);
  ForGroups32fc(src, dst, len, [&](__m128& a, __m128& b) {
    const __m128 m = Magnitudes32fc(a, b);
    // LTValue: m < L (a NaN stays); GTValue: not (m <= L) (a NaN is replaced).
    const __m128 replace = kLess ? _mm_cmplt_ps(m, L) : _mm_cmpnle_ps(m, L);
    a = Select(SpreadLow(replace), vValue, a);
    b = Select(SpreadHigh(replace), vValue, b);
    return true;
  });
}

// The clamp of a group: f = (0.5 * level) * r * (3 - q * r * r) with r the RSQRTPS estimate of
// q, one Newton step towards level / sqrt(q). Only replaced elements are multiplied; the others
// keep their bits. Returns false when nothing in the group is replaced.
struct Clamp32fcConsts {
  __m128 halfLevel, three, levelSq, levelRe;  // levelRe: (level, 0, level, 0)
  bool above;
};

inline bool Clamp32fcGroup(__m128& a, __m128& b, const Clamp32fcConsts& k) {
  const __m128 m = Magnitudes32fc(a, b);
  const __m128 replace = k.above ? _mm_cmpgt_ps(m, k.levelSq) : _mm_cmpnle_ps(k.levelSq, m);
  if (_mm_movemask_ps(replace) == 0) return false;
  __m128 za = a, zb = b, mask = replace;
  if (!k.above) {
    // A zero below the level gets the level added to its real part and is scaled by the
    // factor of q = L.
    const __m128 zero = _mm_and_ps(replace, _mm_cmpeq_ps(m, _mm_setzero_ps()));
    const __m128 reLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    za = Select(_mm_and_ps(SpreadLow(zero), reLanes), _mm_add_ps(a, k.levelRe), a);
    zb = Select(_mm_and_ps(SpreadHigh(zero), reLanes), _mm_add_ps(b, k.levelRe), b);
    mask = _mm_andnot_ps(zero, replace);
  }
  const __m128 q = Select(mask, m, k.levelSq);
  const __m128 r = _mm_rsqrt_ps(q);
  const __m128 f =
      _mm_mul_ps(_mm_mul_ps(k.halfLevel, r), _mm_sub_ps(k.three, _mm_mul_ps(_mm_mul_ps(q, r), r)));
  a = Select(SpreadLow(replace), _mm_mul_ps(za, SpreadLow(f)), a);
  b = Select(SpreadHigh(replace), _mm_mul_ps(zb, SpreadHigh(f)), b);
  return true;
}

Clamp32fcConsts MakeClamp32fcConsts(const float* level, int relation) {
  const float lv = *level;
  return {_mm_set1_ps(0.5f * lv), _mm_set1_ps(3.0f), _mm_set1_ps(lv * lv),
          _mm_setr_ps(lv, 0.0f, lv, 0.0f), relation == 1};
}

// ---- 64fc -------------------------------------------------------------------------------------

inline __m128d Magnitudes64fc(__m128d z0, __m128d z1) {
  return _mm_hadd_pd(_mm_mul_pd(z0, z0), _mm_mul_pd(z1, z1));
}

// Pairs of elements, then a last single one (repeated); group(z0, z1) returns a two-bit mask of
// the elements to store and leaves the results in z0 and z1.
template <class Group>
void ForPairs64fc(const complex64f* src, complex64f* dst, int len, Group group) {
  int64_t i = 0;
  for (; i + 2 <= len; i += 2) {
    __m128d z0 = LoadU(src + i);
    __m128d z1 = LoadU(src + i + 1);
    const int store = group(z0, z1);
    if (store & 1) StoreU(dst + i, z0);
    if (store & 2) StoreU(dst + i + 1, z1);
  }
  if (i < len) {
    __m128d z0 = LoadU(src + i);
    __m128d z1 = z0;
    if (group(z0, z1) & 1) StoreU(dst + i, z0);
  }
}

// writeAll: store every element (out of place); otherwise only the replaced ones.
template <bool kLess>
void ThreshValue64fc(const complex64f* src, complex64f* dst, int len, const double* level,
                     const complex64f* value, bool writeAll) {
  const __m128d L = _mm_set1_pd(*level * *level);
  const __m128d vValue = LoadU(value);
  ForPairs64fc(src, dst, len, [&](__m128d& z0, __m128d& z1) {
    const __m128d m = Magnitudes64fc(z0, z1);
    const __m128d replace = kLess ? _mm_cmplt_pd(m, L) : _mm_cmpnle_pd(m, L);
    z0 = Select(_mm_unpacklo_pd(replace, replace), vValue, z0);
    z1 = Select(_mm_unpackhi_pd(replace, replace), vValue, z1);
    return writeAll ? 3 : _mm_movemask_pd(replace);
  });
}

}  // namespace

// ---- Value thresholds -------------------------------------------------------------------------

void ownvyxsThreshLTValue_16sc(const complex16s* src, complex16s* dst, int len, int16_t level,
                               const complex16s* value) {
  ThreshValue16sc<true>(src, dst, len, level, value);
}

void ownvyxsThreshGTValue_16sc(const complex16s* src, complex16s* dst, int len, int16_t level,
                               const complex16s* value) {
  ThreshValue16sc<false>(src, dst, len, level, value);
}

void ownvyxsThreshLTValue_32fc(const complex32f* src, complex32f* dst, int len, const float* level,
                               const complex32f* value) {
  ThreshValue32fc<true>(src, dst, len, level, value);
}

void ownvyxsThreshGTValue_32fc(const complex32f* src, complex32f* dst, int len, const float* level,
                               const complex32f* value) {
  ThreshValue32fc<false>(src, dst, len, level, value);
}

void ownvyxsThreshLTValue_64fc(const complex64f* src, complex64f* dst, int len, const double* level,
                               const complex64f* value) {
  ThreshValue64fc<true>(src, dst, len, level, value, true);
}

void ownvyxsThreshGTValue_64fc(const complex64f* src, complex64f* dst, int len, const double* level,
                               const complex64f* value) {
  ThreshValue64fc<false>(src, dst, len, level, value, true);
}

void ownvyxsThreshLTValue_64fc_I(complex64f* srcDst, int len, const double* level,
                                 const complex64f* value) {
  ThreshValue64fc<true>(srcDst, srcDst, len, level, value, false);
}

void ownvyxsThreshGTValue_64fc_I(complex64f* srcDst, int len, const double* level,
                                 const complex64f* value) {
  ThreshValue64fc<false>(srcDst, srcDst, len, level, value, false);
}

// ---- Magnitude clamps -------------------------------------------------------------------------

void ownvyxsThresh_16sc_ASM(int16_t level, const complex16s* src, complex16s* dst, int len,
                            int relation) {
  const int32_t L = int32_t(level) * level;
  // Biases that keep an exact result from truncating one below (from above) and round up just
  // short of the next integer (from below), so a clamped element ends on or beyond the level.
  // (bit patterns 0x3DAB7CDFD9D7BDBB, 1.25e-11, and 0x3FEFFFFFFFFA4190, 0.9999999999582077).
  const double bias = relation != 0 ? 0x1.b7cdfd9d7bdbbp-37 : 0x1.ffffffffa419p-1;
  const Clamp16scConsts k = {_mm_set1_epi32(L - 1), _mm_set1_epi32(uint16_t(level)),
                             _mm_set1_pd(double(L)), _mm_set1_pd(bias), relation != 0};
  ForGroups16sc(src, dst, len, [&](__m128i z) { return Clamp16scGroup(z, k); });
}

void ownvyxsThresh_64fc_ASM(const double* level, const complex64f* src, complex64f* dst, int len,
                            int relation) {
  const double lv = *level;
  const __m128d L = _mm_set1_pd(lv * lv);
  const __m128d levelRe = _mm_setr_pd(lv, 0.0);
  const __m128d reLane = _mm_castsi128_pd(_mm_set_epi64x(0, -1));
  const bool above = relation != 0;
  // In place on an aligned vector, pairs with nothing replaced are not written back.
  const bool skipUnchanged = src == dst && IsAligned(dst);
  ForPairs64fc(src, dst, len, [&](__m128d& z0, __m128d& z1) {
    const __m128d m = Magnitudes64fc(z0, z1);
    const __m128d replace = above ? _mm_cmpgt_pd(m, L) : _mm_cmplt_pd(m, L);
    if (_mm_movemask_pd(replace) == 0) return skipUnchanged ? 0 : 3;
    const __m128d zero =
        above ? _mm_setzero_pd() : _mm_and_pd(replace, _mm_cmpeq_pd(m, _mm_setzero_pd()));
    // Lanes that are not scaled divide by 1 instead, so no spurious flag is raised.
    const __m128d mUsed = Select(_mm_andnot_pd(zero, replace), m, _mm_set1_pd(1.0));
    const __m128d f = _mm_sqrt_pd(_mm_div_pd(L, mUsed));
    const auto clamp = [&](__m128d z, __m128d elemReplace, __m128d elemZero, __m128d elemF) {
      // A zero below the level: the real part becomes the level, the imaginary part stays.
      const __m128d atLevel = Select(reLane, levelRe, z);
      return Select(elemReplace, Select(elemZero, atLevel, _mm_mul_pd(z, elemF)), z);
    };
    z0 = clamp(z0, _mm_unpacklo_pd(replace, replace), _mm_unpacklo_pd(zero, zero),
               _mm_unpacklo_pd(f, f));
    z1 = clamp(z1, _mm_unpackhi_pd(replace, replace), _mm_unpackhi_pd(zero, zero),
               _mm_unpackhi_pd(f, f));
    return 3;
  });
}

void ownvyxsThresh_32fcA6(const float* level, const complex32f* src, complex32f* dst, int len,
                          int relation) {
  const Clamp32fcConsts k = MakeClamp32fcConsts(level, relation);
  ForGroups32fc(src, dst, len, [&](__m128& a, __m128& b) {
    Clamp32fcGroup(a, b, k);
    return true;  // unchanged groups are copied
  });
}

void ownvyxsThresh_32fc_IA6(const float* level, complex32f* srcDst, int len, int relation) {
  const Clamp32fcConsts k = MakeClamp32fcConsts(level, relation);
  ForGroups32fc(srcDst, srcDst, len, [&](__m128& a, __m128& b) { return Clamp32fcGroup(a, b, k); });
}

}  // namespace torvel::TORVEL_PATH
