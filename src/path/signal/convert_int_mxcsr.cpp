// Float-to-integer conversions with a scale factor, rounding mode and saturation; 64-bit to
// 32-bit integer scaling.
//
// Built with -frounding-math. The rounding field is switched only through the core's MXCSR
// helpers, calls the compiler cannot see into and so cannot move loads, stores or pinned values
// across. The scale factor, the one value computed before a switch, is pinned in front of it;
// every other operation works on data loaded after the switch and stored before the restore.
#include "path/signal/convert_int.h"

#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/mxcsr.h"
#include "path/simd/narrow.h"

namespace torvel::TORVEL_PATH {
namespace {

inline uint32_t LaneBits(__m128 v) { return uint32_t(_mm_cvtsi128_si32(_mm_castps_si128(v))); }

// 2^-s in every lane, built by |s| single-precision multiplications by 0.5 (s > 0) or 2.0 (s < 0)
// under the MXCSR in force, so that factors beyond the normal range follow the arithmetic:
// denormals (or 0 under flush-to-zero or denormals-are-zero) and 0 from s = 150 on; infinity,
// or the largest float when rounding toward zero or down, from s = -128 on. The loop stops once
// a step leaves the value unchanged, since every further step would too.
__attribute__((noinline)) __m128 ownSetScFctr(int scaleFactor) {
  const __m128 step = _mm_set_ss(scaleFactor > 0 ? 0.5f : 2.0f);
  __m128 f = _mm_set_ss(1.0f);
  // Reads the rounding in force: the barrier keeps this call from being treated as a pure
  // function and moved across a switch.
  __asm__ volatile("" : "+x"(f)::"memory");
  const int64_t s = scaleFactor;
  for (uint64_t count = uint64_t(s < 0 ? -s : s); count != 0; --count) {
    const __m128 next = _mm_mul_ss(f, step);
    if (LaneBits(next) == LaneBits(f)) break;
    f = next;
  }
  return _mm_shuffle_ps(f, f, 0);
}

// How the source is scaled: not at all (s = 0), by a normal factor, or by a factor that is 0,
// denormal or infinite, where 0 x Inf could turn a source that is not a NaN into one.
enum class Scale { kNone, kMul, kMulGuarded };

Scale ScaleKind(int scaleFactor, __m128 factor) {
  if (scaleFactor == 0) return Scale::kNone;
  const uint32_t exponent = (LaneBits(factor) >> 23) & 0xFF;
  return exponent == 0 || exponent == 0xFF ? Scale::kMulGuarded : Scale::kMul;
}

// The factor at a kernel's entry: 1.0 (unused) for s = 0.
__m128 EntryFactor(int scaleFactor) {
  __m128 f = scaleFactor != 0 ? ownSetScFctr(scaleFactor) : _mm_set1_ps(1.0f);
  PinBeforeSwitch(f);
  return f;
}

// y = x * factor. Where the product is a NaN the source itself is taken: the source was a NaN
// anyway, or the product was 0 x Inf, and then the source's value decides (a zero stays zero, an
// infinity saturates to the bound of its sign).
template <Scale S>
inline __m128 Scaled(__m128 x, __m128 factor) {
  if constexpr (S == Scale::kNone) {
    return x;
  } else {
    const __m128 y = _mm_mul_ps(x, factor);
    if constexpr (S == Scale::kMul) return y;
    return Select(_mm_cmpunord_ps(y, y), x, y);
  }
}

template <Scale S>
inline __m128d Scaled(__m128d x, __m128d factor) {
  if constexpr (S == Scale::kNone) {
    return x;
  } else {
    const __m128d y = _mm_mul_pd(x, factor);
    if constexpr (S == Scale::kMul) return y;
    return Select(_mm_cmpunord_pd(y, y), x, y);
  }
}

// How the clamped value becomes a 32-bit integer: truncation, the MXCSR rounding (the mode
// kernels set it to nearest), or |y| + 0.5 (y + 0.5 for unsigned results) truncated, which under
// toward-zero rounding is floor(|y| + 0.5): ties away from zero.
enum class Round { kTruncate, kNearest, kHalfAway };

// ---- Destinations of the float kernels --------------------------------------------------------
// Clamp before rounding (the bound is the second operand of MINPS/MAXPS, so a NaN gives the
// bound), correction of the 32-bit conversion, and the saturating packs and stores.

// The first n elements of the packed lanes.
template <class T>
inline void StoreFirst(T* d, __m128i packed, int n) {
  StorePartial(d, packed, size_t(n) * sizeof(T));
}

// 8s, 8u and 16s: a minimum with the upper bound (the lower bound comes from the packs), then
// the signed 16-bit pack and, for bytes, the signed or unsigned 8-bit pack (so every negative
// value gives 0 for 8u).
template <class TT, int kUpper>
struct ToPacked {
  using T = TT;
  static constexpr bool kSigned = TT(-1) < TT(0);
  static __m128 Clamp(__m128 y) { return _mm_min_ps(y, _mm_set1_ps(float(kUpper))); }
  static __m128i Fix(__m128i v, __m128) { return v; }
  static __m128i Pack(__m128i a, __m128i b) { return PackLanes<T>(a, b); }
  template <bool kAligned>
  static void Store8(T* d, __m128i a, __m128i b) {
    if constexpr (sizeof(T) == 2)
      Store<kAligned>(d, Pack(a, b));
    else
      StoreLow64(d, Pack(a, b));
  }
  static void StoreN(T* d, __m128i a, int n) { StoreFirst(d, Pack(a, a), n); }
};
using To8s = ToPacked<int8_t, 127>;
using To8u = ToPacked<uint8_t, 255>;
using To16s = ToPacked<int16_t, 32767>;

struct To16u {
  using T = uint16_t;
  static constexpr bool kSigned = false;
  static __m128 Clamp(__m128 y) { return _mm_max_ps(y, _mm_setzero_ps()); }
  static __m128i Fix(__m128i v, __m128) { return v; }
  // 0..65535 through the signed pack with its bias (simd/narrow.h). The conversion's 0x80000000
  // for values at or above 2^31 becomes 0x7FFF8000: 65535.
  static __m128i Pack(__m128i a, __m128i b) { return PackLanes<T>(a, b); }
  template <bool kAligned>
  static void Store8(T* d, __m128i a, __m128i b) {
    Store<kAligned>(d, Pack(a, b));
  }
  static void StoreN(T* d, __m128i a, int n) { StoreFirst(d, Pack(a, a), n); }
};

struct To32s {
  using T = int32_t;
  static constexpr bool kSigned = true;
  static __m128 Clamp(__m128 y) { return y; }
  // The conversion gives 0x80000000 for everything out of range. Where the value's bit pattern,
  // read as a signed integer, is above that of 2147483520.0 (the largest float below 2^31), the
  // value was 2^31 or more, +Inf or a NaN with the sign bit clear: 0x7FFFFFFF.
  static __m128i Fix(__m128i v, __m128 y) {
    const __m128i above = _mm_cmpgt_epi32(_mm_castps_si128(y), _mm_set1_epi32(0x4EFFFFFF));
    return _mm_xor_si128(v, above);
  }
  template <bool kAligned>
  static void Store8(T* d, __m128i a, __m128i b) {
    Store<kAligned>(d, a);
    Store<kAligned>(d + 4, b);
  }
  static void StoreN(T* d, __m128i a, int n) { StoreFirst(d, a, n); }
};

// Four floats to four 32-bit integers: scale, clamp, round, correct.
template <class D, Round R, Scale S>
inline __m128i Convert4(__m128 x, __m128 factor) {
  __m128 y = D::Clamp(Scaled<S>(x, factor));
  if constexpr (R == Round::kHalfAway) {
    const __m128 half = _mm_set1_ps(0.5f);
    if constexpr (D::kSigned) {
      const __m128 sign = _mm_and_ps(y, _mm_set1_ps(-0.0f));
      y = _mm_or_ps(_mm_add_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), y), half), sign);
    } else {
      y = _mm_add_ps(y, half);
    }
  }
  const __m128i v = R == Round::kNearest ? _mm_cvtps_epi32(y) : _mm_cvttps_epi32(y);
  return D::Fix(v, y);
}

// Two floats, repeated in the upper half so that no lane holds anything but the sources.
inline __m128 LoadTwoRepeated(const float* p) { return _mm_castsi128_ps(LoadRepeated(p, 8)); }

// The mode kernels of the 8- and 16-bit destinations on the SSSE3 and SSE4.1 paths prefetch the
// source and, for 16-bit results with both vectors aligned, run 16 elements per step.
template <class D, Round R>
inline constexpr bool kTunedBuild = kPathLevel >= 2 && R != Round::kHalfAway &&
                                    sizeof(typename D::T) <= 2;

template <class D, Round R, Scale S, bool kAlignedSrc>
int64_t ConvertBlocks(const float* src, typename D::T* dst, int64_t i, int64_t len, __m128 factor) {
  if constexpr (kTunedBuild<D, R>) {
    constexpr int kAhead = sizeof(typename D::T) == 1 ? 64 : 128;
    if constexpr (sizeof(typename D::T) == 2 && kAlignedSrc) {
      if (IsAligned(dst + i)) {
        for (; i + 16 <= len; i += 16) {
          _mm_prefetch(reinterpret_cast<const char*>(src + i) + kAhead, _MM_HINT_T0);
          const __m128i a = Convert4<D, R, S>(LoadA(src + i), factor);
          const __m128i b = Convert4<D, R, S>(LoadA(src + i + 4), factor);
          const __m128i c = Convert4<D, R, S>(LoadA(src + i + 8), factor);
          const __m128i d = Convert4<D, R, S>(LoadA(src + i + 12), factor);
          D::template Store8<true>(dst + i, a, b);
          D::template Store8<true>(dst + i + 8, c, d);
        }
      }
    }
    for (; i + 8 <= len; i += 8) {
      _mm_prefetch(reinterpret_cast<const char*>(src + i) + kAhead, _MM_HINT_T0);
      const __m128i a = Convert4<D, R, S>(Load<kAlignedSrc>(src + i), factor);
      const __m128i b = Convert4<D, R, S>(Load<kAlignedSrc>(src + i + 4), factor);
      D::template Store8<false>(dst + i, a, b);
    }
  } else {
    for (; i + 8 <= len; i += 8) {
      const __m128i a = Convert4<D, R, S>(Load<kAlignedSrc>(src + i), factor);
      const __m128i b = Convert4<D, R, S>(Load<kAlignedSrc>(src + i + 4), factor);
      D::template Store8<false>(dst + i, a, b);
    }
  }
  return i;
}

// One pass: a head of single elements up to the source's 16-byte boundary, blocks of 8, then
// tails of 4, 2 and 1. Single elements fill every lane with the source so that no other value
// raises a flag.
template <class D, Round R, Scale S>
void ConvertRun(const float* src, typename D::T* dst, int64_t len, __m128 factor) {
  const bool alignable = IsAligned<4>(src);
  int64_t i = 0;
  const int64_t head = HeadTo16(src, len);
  for (; i < head; ++i)
    D::StoreN(dst + i, Convert4<D, R, S>(_mm_set1_ps(LoadUnaligned(src + i)), factor), 1);
  i = alignable ? ConvertBlocks<D, R, S, true>(src, dst, i, len, factor)
                : ConvertBlocks<D, R, S, false>(src, dst, i, len, factor);
  if (len - i >= 4) {
    D::StoreN(dst + i, Convert4<D, R, S>(LoadU(src + i), factor), 4);
    i += 4;
  }
  if (len - i >= 2) {
    D::StoreN(dst + i, Convert4<D, R, S>(LoadTwoRepeated(src + i), factor), 2);
    i += 2;
  }
  if (len - i >= 1)
    D::StoreN(dst + i, Convert4<D, R, S>(_mm_set1_ps(LoadUnaligned(src + i)), factor), 1);
}

// ---- Double source to 32s ---------------------------------------------------------------------

// Two doubles to two 32-bit integers in the low half.
template <Round R, Scale S>
inline __m128i Convert2(__m128d x, __m128d factor) {
  __m128d y = _mm_min_pd(Scaled<S>(x, factor), _mm_set1_pd(2147483647.0));
  if constexpr (R == Round::kHalfAway) {
    const __m128d sign = _mm_and_pd(y, _mm_set1_pd(-0.0));
    y = _mm_or_pd(_mm_add_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), y), _mm_set1_pd(0.5)), sign);
  }
  return R == Round::kNearest ? _mm_cvtpd_epi32(y) : _mm_cvttpd_epi32(y);
}

// A head of at most one element brings the destination to 8 bytes; blocks of 4, tails of 2, 1.
template <class D, Round R, Scale S>
void ConvertRun(const double* src, int32_t* dst, int64_t len, __m128 factor32) {
  const __m128d factor = _mm_cvtps_pd(factor32);
  int64_t i = 0;
  if (!IsAligned<8>(dst)) {
    StoreFirst(dst, Convert2<R, S>(_mm_set1_pd(LoadUnaligned(src)), factor), 1);
    i = 1;
  }
  const bool alignedSrc = IsAligned(src + i);
  for (; i + 4 <= len; i += 4) {
    const __m128d x0 = alignedSrc ? LoadA(src + i) : LoadU(src + i);
    const __m128d x1 = alignedSrc ? LoadA(src + i + 2) : LoadU(src + i + 2);
    const __m128i v = _mm_unpacklo_epi64(Convert2<R, S>(x0, factor), Convert2<R, S>(x1, factor));
    StoreU(dst + i, v);
  }
  if (len - i >= 2) {
    StoreFirst(dst + i, Convert2<R, S>(LoadU(src + i), factor), 2);
    i += 2;
  }
  if (len - i >= 1)
    StoreFirst(dst + i, Convert2<R, S>(_mm_set1_pd(LoadUnaligned(src + i)), factor), 1);
}

template <class D, Round R, class Src>
void RunScaled(Scale kind, const Src* src, typename D::T* dst, int64_t len, __m128 factor) {
  switch (kind) {
    case Scale::kNone:
      return ConvertRun<D, R, Scale::kNone>(src, dst, len, factor);
    case Scale::kMul:
      return ConvertRun<D, R, Scale::kMul>(src, dst, len, factor);
    case Scale::kMulGuarded:
      return ConvertRun<D, R, Scale::kMulGuarded>(src, dst, len, factor);
  }
}

// ---- NaN clean-up of the mode kernels ---------------------------------------------------------

inline bool IsNan(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFF) > 0x7F800000; }

inline bool IsNan(double x) {
  return (std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

// Lanes of v (four floats, or two doubles in lanes 1 and 3 of the mask) that hold a NaN, by bit
// tests alone: the pass runs after the caller's MXCSR is back and must raise no flag of its own.
inline int NanLanes(const float* p) {
  const __m128i v = LoadU(static_cast<const void*>(p));
  const __m128i magnitude = _mm_and_si128(v, _mm_set1_epi32(0x7FFFFFFF));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F800000))));
}

inline int NanLanes(const double* p) {
  const __m128i v = LoadU(static_cast<const void*>(p));
  const __m128i magnitude = _mm_and_si128(v, _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128i infHigh = _mm_set1_epi64x(0x7FF0000000000000ll);
  const __m128i above = _mm_cmpgt_epi32(magnitude, infHigh);  // high words
  const __m128i equal = _mm_cmpeq_epi32(magnitude, infHigh);
  const __m128i lowZero = _mm_slli_epi64(_mm_cmpeq_epi32(v, _mm_setzero_si128()), 32);
  const int lanes =
      _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(above, _mm_andnot_si128(lowZero, equal))));
  return ((lanes >> 1) & 1) | ((lanes >> 2) & 2);
}

// The clamp (or the 32-bit conversion) raised the invalid-operation flag for every NaN, and
// turned it into the bound; a NaN source gives 0.
template <class Src, class Dst>
void ZeroWhereSourceIsNan(const Src* src, Dst* dst, int64_t len) {
  constexpr int kStep = 16 / sizeof(Src);
  int64_t i = 0;
  for (; i + kStep <= len; i += kStep)
    for (int lanes = NanLanes(src + i); lanes != 0; lanes &= lanes - 1)
      StoreUnaligned(dst + i + __builtin_ctz(unsigned(lanes)), Dst(0));
  for (; i < len; ++i)
    if (IsNan(LoadUnaligned(src + i))) StoreUnaligned(dst + i, Dst(0));
}

// ---- Kernel bodies ----------------------------------------------------------------------------

struct From64f {
  using T = int32_t;
};

// Mode kernels: the factor under the caller's MXCSR; for a non-zero mode the rounding field goes
// to nearest (with denormals-are-zero off) for the conversion, unless it already is nearest.
template <class D, bool kCleanNan, class Src>
void ModeKernel(const Src* src, typename D::T* dst, int len, int mode, int scaleFactor) {
  const __m128 factor = EntryFactor(scaleFactor);
  const Scale kind = ScaleKind(scaleFactor, factor);
  const unsigned saved = ReadMxcsr();
  if (mode != 0) {
    if ((saved & kMxcsrRoundingField) != 0)
      WriteMxcsr(saved & ~(kMxcsrRoundingField | kMxcsrDenormalsAreZero));
    RunScaled<D, Round::kNearest>(kind, src, dst, len, factor);
  } else {
    RunScaled<D, Round::kTruncate>(kind, src, dst, len, factor);
  }
  const unsigned now = ReadMxcsr();
  RestoreOnExit(saved, now);
  if constexpr (kCleanNan)
    if (now & kMxcsrInvalidFlag) ZeroWhereSourceIsNan(src, dst, len);
}

// Half-away kernels that run under the toward-zero rounding their caller has set.
template <class D, class Src>
void FinKernel(const Src* src, typename D::T* dst, int len, int scaleFactor) {
  const __m128 factor = EntryFactor(scaleFactor);
  const Scale kind = ScaleKind(scaleFactor, factor);
  const unsigned saved = ReadMxcsr();
  RunScaled<D, Round::kHalfAway>(kind, src, dst, len, factor);
  RestoreOnExit(saved, ReadMxcsr());
}

// The front ends' half-away path: toward zero around the kernel, the caller's rounding back
// (by the whole word saved) unless it was toward zero already.
template <class T>
StatusCode ConvertFrontEnd(const float* src, T* dst, int len, int roundMode, int scaleFactor,
                           void (*modeKernel)(const float*, T*, int, int, int),
                           void (*finKernel)(const float*, T*, int, int)) {
  if (const StatusCode st = CheckVectorArgs(len, src, dst); st != vyxStsNoErr) return st;
  if (roundMode == 0 || roundMode == 1) {
    modeKernel(src, dst, len, roundMode, scaleFactor);
    return vyxStsNoErr;
  }
  const uint32_t kept = SetRoundingField(kMxcsrTowardZero);
  finKernel(src, dst, len, scaleFactor);
  if ((kept & kMxcsrRoundingField) != kMxcsrTowardZero) SetRoundingField(kept);
  return vyxStsNoErr;
}

// ---- 64-bit integers to 32-bit ----------------------------------------------------------------

// Two int64 lanes divided by 2^s, rounded half away from zero, as 64-bit lanes. The rounding
// carry is formed from the low s bits alone, so no sum can overflow whatever v is:
// v = (v >> s) * 2^s + r with 0 <= r < 2^s, and the carry is (r + 2^(s-1) - [v < 0]) >> s.
struct ShiftConsts {
  __m128i count, fillCount, lowMask, half;
};

inline __m128i SignMask64(__m128i v) {
  return _mm_srai_epi32(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 1, 1)), 31);
}

inline __m128i DivideRounded(__m128i v, const ShiftConsts& k) {
  const __m128i neg = SignMask64(v);
  const __m128i floorQ = _mm_or_si128(_mm_srl_epi64(v, k.count), _mm_sll_epi64(neg, k.fillCount));
  const __m128i r = _mm_and_si128(v, k.lowMask);
  const __m128i carry = _mm_srl_epi64(_mm_add_epi64(_mm_add_epi64(r, k.half), neg), k.count);
  return _mm_add_epi64(floorQ, carry);
}

// Two dwords of a and two of b, chosen by imm as SHUFPS does.
template <int imm>
inline __m128i PickDwords(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), imm));
}

// Four quotients (two per argument) to four int32, each saturated on its own by its source's
// sign when it lies outside the 32-bit range.
inline __m128i NarrowSaturated(__m128i v0, __m128i v1, const ShiftConsts& k) {
  const __m128i q0 = DivideRounded(v0, k);
  const __m128i q1 = DivideRounded(v1, k);
  const __m128i low = PickDwords<_MM_SHUFFLE(2, 0, 2, 0)>(q0, q1);
  const __m128i high = PickDwords<_MM_SHUFFLE(3, 1, 3, 1)>(q0, q1);
  const __m128i inRange = _mm_cmpeq_epi32(high, _mm_srai_epi32(low, 31));
  if (_mm_movemask_ps(_mm_castsi128_ps(inRange)) == 0xF) return low;
  const __m128i srcNeg = _mm_srai_epi32(PickDwords<_MM_SHUFFLE(3, 1, 3, 1)>(v0, v1), 31);
  const __m128i saturated = _mm_sub_epi32(_mm_set1_epi32(0x7FFFFFFF), srcNeg);
  return Select(inRange, low, saturated);
}

}  // namespace

// ---- Front ends -------------------------------------------------------------------------------

StatusCode vyxsConvert_32f8u_Sfs(const float* src, uint8_t* dst, int len, int roundMode,
                                 int scaleFactor) {
  return ConvertFrontEnd(src, dst, len, roundMode, scaleFactor, ownvyxsCnvrt_32f8u_Sfs,
                         ownvyxsCnvrtFin_32f8u_Sfs);
}

StatusCode vyxsConvert_32f16s_Sfs(const float* src, int16_t* dst, int len, int roundMode,
                                  int scaleFactor) {
  return ConvertFrontEnd(src, dst, len, roundMode, scaleFactor, ownvyxsCnvrt_32f16s_Sfs,
                         ownvyxsCnvrtFin_32f16s_Sfs);
}

StatusCode vyxsConvert_32f16u_Sfs(const float* src, uint16_t* dst, int len, int roundMode,
                                  int scaleFactor) {
  return ConvertFrontEnd(src, dst, len, roundMode, scaleFactor, ownvyxsCnvrt_32f16u_Sfs,
                         ownvyxsCnvrtFin_32f16u_Sfs);
}

// ---- Mode kernels -----------------------------------------------------------------------------

void ownvyxsCnvrt_32f8s_Sfs(const float* src, int8_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<To8s, true>(src, dst, len, mode, scaleFactor);
}

void ownvyxsCnvrt_32f8u_Sfs(const float* src, uint8_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<To8u, true>(src, dst, len, mode, scaleFactor);
}

void ownvyxsCnvrt_32f16s_Sfs(const float* src, int16_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<To16s, true>(src, dst, len, mode, scaleFactor);
}

// The maximum with 0 already turns a NaN into 0: no clean-up.
void ownvyxsCnvrt_32f16u_Sfs(const float* src, uint16_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<To16u, false>(src, dst, len, mode, scaleFactor);
}

void ownvyxsCnvrt_32f32s_Sfs(const float* src, int32_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<To32s, true>(src, dst, len, mode, scaleFactor);
}

void ownvyxsCnvrt_64f32s_Sfs(const double* src, int32_t* dst, int len, int mode, int scaleFactor) {
  ModeKernel<From64f, true>(src, dst, len, mode, scaleFactor);
}

// ---- Half-away kernels ------------------------------------------------------------------------

void ownvyxsCnvrtFin_32f8s_Sfs(const float* src, int8_t* dst, int len, int scaleFactor) {
  FinKernel<To8s>(src, dst, len, scaleFactor);
}

void ownvyxsCnvrtFin_32f8u_Sfs(const float* src, uint8_t* dst, int len, int scaleFactor) {
  FinKernel<To8u>(src, dst, len, scaleFactor);
}

void ownvyxsCnvrtFin_32f16s_Sfs(const float* src, int16_t* dst, int len, int scaleFactor) {
  FinKernel<To16s>(src, dst, len, scaleFactor);
}

void ownvyxsCnvrtFin_32f16u_Sfs(const float* src, uint16_t* dst, int len, int scaleFactor) {
  FinKernel<To16u>(src, dst, len, scaleFactor);
}

void ownvyxsCnvrtFin_64f32s_Sfs(const double* src, int32_t* dst, int len, int scaleFactor) {
  FinKernel<From64f>(src, dst, len, scaleFactor);
}

// Sets toward-zero rounding itself (denormals-are-zero off), after building the factor under the
// caller's MXCSR.
void ownvyxsCnvrtFin_32f32s_Sfs(const float* src, int32_t* dst, int len, int scaleFactor) {
  const __m128 factor = EntryFactor(scaleFactor);
  const Scale kind = ScaleKind(scaleFactor, factor);
  const unsigned saved = ReadMxcsr();
  if ((saved & kMxcsrRoundingField) != kMxcsrTowardZero)
    WriteMxcsr((saved | kMxcsrTowardZero) & ~kMxcsrDenormalsAreZero);
  RunScaled<To32s, Round::kHalfAway>(kind, src, dst, len, factor);
  RestoreOnExit(saved, ReadMxcsr());
}

// ---- 64-bit integers to 32-bit ----------------------------------------------------------------

void ownsConvert_64s32s_SfPosFin_M7(const int64_t* src, int32_t* dst, int len, int scaleFactor) {
  const int s = scaleFactor;
  const ShiftConsts k = {_mm_cvtsi32_si128(s), _mm_cvtsi32_si128(64 - s),
                         _mm_set1_epi64x(int64_t((uint64_t(1) << s) - 1)),
                         _mm_set1_epi64x(int64_t(1) << (s - 1))};
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m128i v = NarrowSaturated(LoadU(src + i), LoadU(src + i + 2), k);
    StoreU(dst + i, v);
  }
  if (len - i >= 2) {
    const __m128i v0 = LoadU(src + i);
    StoreFirst(dst + i, NarrowSaturated(v0, v0, k), 2);
    i += 2;
  }
  if (len - i >= 1) {
    const __m128i v0 = _mm_set1_epi64x(LoadUnaligned(src + i));
    StoreFirst(dst + i, NarrowSaturated(v0, v0, k), 1);
  }
}

}  // namespace torvel::TORVEL_PATH
