// Float-to-integer image conversions: the front ends, which set the MXCSR rounding field around
// the rows, and the half-away finishers.
//
// Built with -frounding-math (it is named *_mxcsr.cpp). Every MXCSR access is a call into the
// core that the compiler cannot see into, so no load of a source row or store of a result moves
// across a switch; the finishers' additions of one half round toward zero as their caller set it.
#include "path/image/convert_32f.h"

#include "path/image/convert_lanes.h"
#include "path/image/convert_rows.h"
#include "path/path.h"
#include "path/signal/convert_int.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/mxcsr.h"
#include "path/simd/narrow.h"

namespace torvel::TORVEL_PATH {
namespace {

// ---- Finisher operations ---------------------------------------------------------------------
// Under toward-zero rounding the sum x + 0.5 is rounded down, so truncating it gives exactly
// floor(x + 0.5): ties go away from zero, and the largest float below one half gives 0.

// |y| + 0.5 with the sign of y put back.
inline __m128 AddHalfToMagnitude(__m128 y) {
  const __m128 sign = LoadMask(sign32f);
  return _mm_or_ps(_mm_add_ps(_mm_andnot_ps(sign, y), LoadA(half32f)), _mm_and_ps(y, sign));
}

// The fourth float replaced by the first, which is converted anyway: no flag of its own.
inline __m128 FourthFromFirst(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 2, 1, 0)); }

struct Fin8u : Packs<uint8_t> {
  using Src = float;
  using Dst = uint8_t;
  static constexpr int kBlockPixels = 4;
  static constexpr bool kSplitSkipsFourth = false;
  static __m128i Pixel(__m128 x) {
    const __m128 y = _mm_min_ps(_mm_add_ps(x, LoadA(half32f)), LoadA(max8u));
    return _mm_cvttps_epi32(_mm_max_ps(y, LoadNull()));
  }
  // The split path limits before adding. min(x, 255) + 0.5 and min(x + 0.5, 255) truncate alike:
  // both give 255 from 254.5 up and floor(x + 0.5) below, and a NaN becomes 255.0 either way.
  template <bool kWide>
  static __m128i Block(__m128 x) {
    const __m128 y = _mm_and_ps(x, LoadMask(msk32fF0));
    if constexpr (kWide) return Pixel(y);
    const __m128 z = _mm_add_ps(_mm_min_ps(y, LoadA(max8u)), LoadA(half32f));
    return _mm_cvttps_epi32(_mm_max_ps(z, LoadNull()));
  }
};

// Signed results: the blocks limit only the upper end; a value below the range, -Inf included,
// truncates to the integer 0x80000000 (raising invalid-operation) and packs to the lower bound.
template <class T, const float (&kUpper)[4], const float (&kLower)[4], bool kFourthZeroed>
struct FinSigned : Packs<T> {
  using Src = float;
  using Dst = T;
  static constexpr int kBlockPixels = 2;
  static constexpr bool kSplitSkipsFourth = true;
  static __m128i Pixel(__m128 x) {
    const __m128 y = _mm_max_ps(_mm_min_ps(x, LoadA(kUpper)), LoadA(kLower));
    return _mm_cvttps_epi32(AddHalfToMagnitude(y));
  }
  template <bool>
  static __m128i Block(__m128 x) {
    const __m128 y = kFourthZeroed ? _mm_and_ps(x, LoadMask(msk32fF0)) : FourthFromFirst(x);
    return _mm_cvttps_epi32(AddHalfToMagnitude(_mm_min_ps(y, LoadA(kUpper))));
  }
};
using Fin16s = FinSigned<int16_t, max16s, min16s, false>;
using Fin8s = FinSigned<int8_t, max8s, min8s, true>;

struct Fin16u : Packs<uint16_t> {
  using Src = float;
  using Dst = uint16_t;
  static constexpr int kBlockPixels = 4;
  static constexpr bool kSplitSkipsFourth = true;
  static __m128i Pixel(__m128 x) {
    const __m128 y = _mm_max_ps(_mm_min_ps(x, LoadA(max16u)), LoadNull());
    return _mm_cvttps_epi32(_mm_add_ps(y, LoadA(half32f)));
  }
  template <bool>
  static __m128i Block(__m128 x) {
    return Pixel(FourthFromFirst(x));
  }
};

// The signed finishers may raise invalid-operation through their saturating conversion: the
// caller's MXCSR comes back whole when that flag changed, denormals-are-zero and flush-to-zero as
// the caller had them.
template <class Op>
void ConvertKeepingInvalid(const float* pSrc, typename Op::Dst* pDst, size_t count) {
  const uint32_t saved = ReadMxcsr();
  ConvertAC4<Op>(pSrc, pDst, count);
  RestoreOnExit(saved, ReadMxcsr());
}

// ---- Front ends ------------------------------------------------------------------------------

template <class Dst>
using RowKernel = void (*)(const float*, Dst*, size_t);

// The one-channel 8-bit rows of the half-away mode go to the vector conversion's kernel, whose
// count is an int: a longer run goes in pieces.
void FinishRow8u(const float* s, uint8_t* d, size_t count) {
  constexpr size_t kPiece = size_t(1) << 30;
  for (; count > kPiece; count -= kPiece, s += kPiece, d += kPiece)
    ownvyxsCnvrtFin_32f8u_Sfs(s, d, int(kPiece), 0);
  ownvyxsCnvrtFin_32f8u_Sfs(s, d, int(count), 0);
}

// Checks, then the rounding field for the round mode (nearest for 1, toward zero for 0 and for
// the half-away finishers), the rows, and the caller's MXCSR back whole where the field had to
// change, which also discards the flags the rows raised. Sizes and offsets are formed in 64 bits:
// a region stored without gaps goes as one row of width x channels x height elements, which may
// pass 2^31.
template <class Dst>
StatusCode ConvertImage(const float* pSrc, int srcStep, Dst* pDst, int dstStep, ImageSize roiSize,
                        RoundMode roundMode, int channels, RowKernel<Dst> modeKernel,
                        RowKernel<Dst> finisher) {
  if (const StatusCode st = CheckImageArgs(roiSize, pSrc, pDst); st != vyxStsNoErr) return st;
  if (srcStep <= 0 || dstStep <= 0) return vyxStsStepErr;
  int64_t elements = int64_t(channels) * roiSize.width;
  int64_t rows = roiSize.height;
  const int64_t dstRowBytes = elements * int64_t(sizeof(Dst));
  if (srcStep == int64_t(dstStep) * int64_t(4 / sizeof(Dst)) && dstStep == dstRowBytes) {
    elements *= rows;
    rows = 1;
  }
  const bool byField = roundMode == RoundTowardZero || roundMode == RoundNearestEven;
  const uint32_t field = roundMode == RoundNearestEven ? kMxcsrToNearest : kMxcsrTowardZero;
  const RowKernel<Dst> row = byField ? modeKernel : finisher;
  const uint32_t saved = SetRoundingField(field);
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  for (int64_t y = 0; y < rows; ++y)
    row(reinterpret_cast<const float*>(RowAt(s, y, srcStep)),
        reinterpret_cast<Dst*>(RowAt(d, y, dstStep)), size_t(elements));
  if ((saved & kMxcsrRoundingField) != field) WriteMxcsr(saved);
  return vyxStsNoErr;
}

}  // namespace

StatusCode vyxiConvert_32f8u_C1R(const float* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                 ImageSize roiSize, RoundMode roundMode) {
  return ConvertImage(pSrc, srcStep, pDst, dstStep, roiSize, roundMode, 1, owniConvert_32f8u_M7,
                      FinishRow8u);
}

StatusCode vyxiConvert_32f8u_AC4R(const float* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                  ImageSize roiSize, RoundMode roundMode) {
  return ConvertImage(pSrc, srcStep, pDst, dstStep, roiSize, roundMode, 4, owniConvert_32f8u_AC4_M7,
                      owniConvertFin_32f8u_AC4);
}

StatusCode vyxiConvert_32f16s_AC4R(const float* pSrc, int srcStep, int16_t* pDst, int dstStep,
                                   ImageSize roiSize, RoundMode roundMode) {
  return ConvertImage(pSrc, srcStep, pDst, dstStep, roiSize, roundMode, 4,
                      owniConvert_32f16s_AC4_M7, owniConvertFin_32f16s_AC4);
}

StatusCode vyxiConvert_32f16u_AC4R(const float* pSrc, int srcStep, uint16_t* pDst, int dstStep,
                                   ImageSize roiSize, RoundMode roundMode) {
  return ConvertImage(pSrc, srcStep, pDst, dstStep, roiSize, roundMode, 4,
                      owniConvert_32f16u_AC4_M7, owniConvertFin_32f16u_AC4);
}

// ---- Finishers -------------------------------------------------------------------------------

void owniConvertFin_32f8u_AC4(const float* pSrc, uint8_t* pDst, size_t count) {
  ConvertAC4<Fin8u>(pSrc, pDst, count);
}

void owniConvertFin_32f16s_AC4(const float* pSrc, int16_t* pDst, size_t count) {
  ConvertKeepingInvalid<Fin16s>(pSrc, pDst, count);
}

void owniConvertFin_32f8s_AC4(const float* pSrc, int8_t* pDst, size_t count) {
  ConvertKeepingInvalid<Fin8s>(pSrc, pDst, count);
}

void owniConvertFin_32f16u_AC4(const float* pSrc, uint16_t* pDst, size_t count) {
  ConvertAC4<Fin16u>(pSrc, pDst, count);
}

}  // namespace torvel::TORVEL_PATH
