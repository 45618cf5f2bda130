// Conversion row kernels: narrowing (floats under the MXCSR rounding field, integers by
// saturation) and exact widening, one- and four-channel.
//
// The float kernels convert with CVTPS2DQ under whatever rounding field the caller has set and
// never touch MXCSR themselves; they need no -frounding-math, since every value they convert is
// loaded at run time.
#include "path/image/convert_rows.h"

#include "path/image/convert_lanes.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/narrow.h"
#include "path/simd/widen.h"

namespace torvel::TORVEL_PATH {
namespace {

// ---- Narrowing operations --------------------------------------------------------------------

struct Bounds8u {
  static __m128 Upper() { return LoadA(max8u); }
  static __m128 Lower() { return LoadNull(); }
};
struct Bounds8s {
  static __m128 Upper() { return LoadA(max8s); }
  static __m128 Lower() { return LoadA(min8s); }
};
struct Bounds16s {
  static __m128 Upper() { return LoadA(max16s); }
  static __m128 Lower() { return LoadA(min16s); }
};
struct Bounds16u {
  static __m128 Upper() { return LoadA(max16u); }
  static __m128 Lower() { return LoadNull(); }
};

// Float to T: at most the upper bound (MINPS gives its second operand, the bound, for a NaN), at
// least the lower (-Inf gives the bound), then CVTPS2DQ by the rounding field. The value then
// lies inside T's range, so the packs never saturate.
template <class T, class B>
struct FloatTo : Packs<T> {
  using Src = float;
  using Dst = T;
  static constexpr int kBlockPixels = 4;
  static constexpr bool kSplitSkipsFourth = true;
  static __m128i Pixel(__m128 x) {
    return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(x, B::Upper()), B::Lower()));
  }
  // The fourth float becomes +0.0 before any arithmetic, so whatever it holds raises no flag.
  template <bool>
  static __m128i Block(__m128 x) {
    return Pixel(_mm_and_ps(x, LoadMask(msk32fF0)));
  }
};
using To8u = FloatTo<uint8_t, Bounds8u>;
using To8s = FloatTo<int8_t, Bounds8s>;
using To16s = FloatTo<int16_t, Bounds16s>;
using To16u = FloatTo<uint16_t, Bounds16u>;

// 32-bit integers to bytes: the signed pack to 16 bits saturates at -32768 and 32767, the words
// are limited to the byte range and packed again. Integer packs raise no flag, so the fourth
// element of a pixel goes through unmasked.
template <class T>
struct Int32To : Packs<T> {
  using Src = int32_t;
  using Dst = T;
  static constexpr int kBlockPixels = 4;
  static constexpr bool kSplitSkipsFourth = false;
  static __m128i Pixel(__m128i x) { return x; }
  template <bool>
  static __m128i Block(__m128i x) {
    return x;
  }
  static __m128i Bytes(__m128i a, __m128i b) {
    if constexpr (std::is_signed_v<T>) {
      const auto limit = [](__m128i w) {
        return _mm_max_epi16(_mm_min_epi16(w, LoadA(max8sw)), LoadA(min8sw));
      };
      return _mm_packs_epi16(limit(a), limit(b));
    } else {
      const auto limit = [](__m128i w) {
        return _mm_max_epi16(_mm_min_epi16(w, LoadA(max8uw)), LoadA(null));
      };
      return _mm_packus_epi16(limit(a), limit(b));
    }
  }
};

inline __m128 Broadcast(const float* s) { return _mm_set1_ps(LoadUnaligned(s)); }
inline __m128i Broadcast(const int32_t* s) { return _mm_set1_epi32(LoadUnaligned(s)); }

// One channel: single elements up to the source's 16-byte boundary (all of them when the source
// is not even aligned to its element), for byte results four more when that leaves the
// destination at 4 modulo 8, then blocks of 16 elements with aligned loads and unaligned stores,
// at most one block of 8, and single elements for the rest. A single element fills every lane,
// so the lanes raise only the flags the element itself raises.
template <class Op>
void ConvertC1(const typename Op::Src* s, typename Op::Dst* d, size_t count) {
  constexpr bool kBytes = sizeof(typename Op::Dst) == 1;
  int64_t n = int64_t(count);
  const auto one = [&] {
    StoreElements<Op>(d, Op::Pixel(Broadcast(s)), 1);
    ++s, ++d, --n;
  };
  while (n > 0 && !IsAligned(s)) one();
  if constexpr (kBytes)
    if (IsAligned<4>(d) && !IsAligned<8>(d))
      for (int k = 0; k < 4 && n > 0; ++k) one();
  for (; n >= 16; n -= 16, s += 16, d += 16) {
    const __m128i a = Op::Pixel(LoadA(s)), b = Op::Pixel(LoadA(s + 4));
    const __m128i c = Op::Pixel(LoadA(s + 8)), e = Op::Pixel(LoadA(s + 12));
    if constexpr (kBytes) {
      StoreU(d, Op::Bytes(Op::Words(a, b), Op::Words(c, e)));
    } else {
      StoreU(d, Op::Words(a, b));
      StoreU(d + 8, Op::Words(c, e));
    }
  }
  if (n >= 8) {
    const __m128i v = Elements8<Op>(Op::Pixel(LoadA(s)), Op::Pixel(LoadA(s + 4)));
    if constexpr (kBytes) {
      StoreLow64(d, v);
    } else {
      StoreU(d, v);
    }
    s += 8, d += 8, n -= 8;
  }
  while (n > 0) one();
}

// ---- Widening --------------------------------------------------------------------------------

// Sixteen source elements as four vectors of 32-bit integers (simd/widen.h): bytes from one load,
// words from two.
inline void WidenSixteen(const uint8_t* s, __m128i out[4], bool) {
  ZeroExtendSixteenBytes(LoadU(s), out);
}

inline void WidenSixteen(const uint16_t* s, __m128i out[4], bool) {
  const __m128i a = LoadU(s), b = LoadU(s + 8);
  ZeroExtendEightWords(a, out[0], out[1]);
  ZeroExtendEightWords(b, out[2], out[3]);
}

inline void WidenSixteen(const int16_t* s, __m128i out[4], bool) {
  const __m128i a = LoadU(s), b = LoadU(s + 8);
  SignExtendEightWords(a, out[0], out[1]);
  SignExtendEightWords(b, out[2], out[3]);
}

// Signed bytes are read 8 at a time (eight) or 4 at a time.
inline void WidenSixteen(const int8_t* s, __m128i out[4], bool eight) {
  if (eight) {
    for (int k = 0; k < 2; ++k) {
      const __m128i v = LoadLow64(s + 8 * k);
      out[2 * k] = SignExtendFourBytes(v);
      out[2 * k + 1] = SignExtendFourBytes(_mm_srli_si128(v, 4));
    }
  } else {
    for (int k = 0; k < 4; ++k)
      out[k] = SignExtendFourBytes(_mm_cvtsi32_si128(LoadUnaligned<int>(s + 4 * k)));
  }
}

template <class Dst>
inline Vec<Dst> FromLanes(__m128i v) {
  if constexpr (std::is_same_v<Dst, float>) {
    return _mm_cvtepi32_ps(v);  // exact for every 8-bit and 16-bit value
  } else {
    return v;
  }
}

template <class Src, class Dst>
inline void WidenOne(const Src* s, Dst* d) {
  StoreUnaligned(d, Dst(LoadUnaligned(s)));
}

// Destination 16-byte aligned: blocks of 16 elements, aligned or non-temporal stores.
template <bool kStream, class Src, class Dst>
inline void WidenBlocks(const Src*& s, Dst*& d, int64_t& n, bool eight) {
  for (; n >= 16; n -= 16, s += 16, d += 16) {
    __m128i v[4];
    WidenSixteen(s, v, eight);
    for (int k = 0; k < 4; ++k) {
      if constexpr (kStream) {
        StoreNT(d + 4 * k, FromLanes<Dst>(v[k]));
      } else {
        StoreA(d + 4 * k, FromLanes<Dst>(v[k]));
      }
    }
  }
}

// One channel: single elements up to the destination's 16-byte boundary, blocks of 16, single
// elements for the rest. Signed bytes are read 8 at a time when the source is 8-byte aligned and
// the stores are ordinary, 4 at a time otherwise.
template <class Src, class Dst>
void WidenC1(const Src* s, Dst* d, size_t count, int nonTemporal) {
  int64_t n = int64_t(count);
  for (; n > 0 && !IsAligned(d); --n) WidenOne(s++, d++);
  const bool eight = IsAligned<8>(s) && !nonTemporal;
  if (nonTemporal) {
    WidenBlocks<true>(s, d, n, eight);
    _mm_sfence();
  } else {
    WidenBlocks<false>(s, d, n, eight);
  }
  for (; n > 0; --n) WidenOne(s++, d++);
}

// Four channels: with the destination 16-byte aligned, blocks of four pixels, each widened whole
// and stored with its old fourth element; the other pixels three channels at a time.
template <class Src, class Dst>
void WidenAC4(const Src* s, Dst* d, size_t count) {
  int64_t n = int64_t(count);
  if (IsAligned(d)) {
    const bool eight = IsAligned<8>(s);
    for (; n >= 16; n -= 16, s += 16, d += 16) {
      __m128i v[4];
      WidenSixteen(s, v, eight);
      for (int k = 0; k < 4; ++k) {
        Dst* p = d + 4 * k;
        if constexpr (std::is_same_v<Dst, float>) {
          StoreA(p, Select(LoadMask(msk32fF0), FromLanes<Dst>(v[k]), LoadA(p)));
        } else {
          StoreA(p, Select(LoadA(msk32fF0), v[k], LoadA(p)));
        }
      }
    }
  }
  for (; n > 0; n -= 4, s += 4, d += 4)
    for (int c = 0; c < 3; ++c) WidenOne(s + c, d + c);
}

}  // namespace

// ---- Float sources ---------------------------------------------------------------------------

void owniConvert_32f8u_M7(const float* pSrc, uint8_t* pDst, size_t count) {
  ConvertC1<To8u>(pSrc, pDst, count);
}
void owniConvert_32f8u_AC4_M7(const float* pSrc, uint8_t* pDst, size_t count) {
  ConvertAC4<To8u>(pSrc, pDst, count);
}
void owniConvert_32f8s_M7(const float* pSrc, int8_t* pDst, size_t count) {
  ConvertC1<To8s>(pSrc, pDst, count);
}
void owniConvert_32f8s_AC4_M7(const float* pSrc, int8_t* pDst, size_t count) {
  ConvertAC4<To8s>(pSrc, pDst, count);
}
void owniConvert_32f16s_M7(const float* pSrc, int16_t* pDst, size_t count) {
  ConvertC1<To16s>(pSrc, pDst, count);
}
void owniConvert_32f16s_AC4_M7(const float* pSrc, int16_t* pDst, size_t count) {
  ConvertAC4<To16s>(pSrc, pDst, count);
}
void owniConvert_32f16u_M7(const float* pSrc, uint16_t* pDst, size_t count) {
  ConvertC1<To16u>(pSrc, pDst, count);
}
void owniConvert_32f16u_AC4_M7(const float* pSrc, uint16_t* pDst, size_t count) {
  ConvertAC4<To16u>(pSrc, pDst, count);
}

// ---- Integer narrowing -----------------------------------------------------------------------

void owniConvert_32s8s_M7(const int32_t* pSrc, int8_t* pDst, size_t count) {
  ConvertC1<Int32To<int8_t>>(pSrc, pDst, count);
}
void owniConvert_32s8s_AC4_M7(const int32_t* pSrc, int8_t* pDst, size_t count) {
  ConvertAC4<Int32To<int8_t>>(pSrc, pDst, count);
}
void owniConvert_32s8u_M7(const int32_t* pSrc, uint8_t* pDst, size_t count) {
  ConvertC1<Int32To<uint8_t>>(pSrc, pDst, count);
}
void owniConvert_32s8u_AC4_M7(const int32_t* pSrc, uint8_t* pDst, size_t count) {
  ConvertAC4<Int32To<uint8_t>>(pSrc, pDst, count);
}

// Blocks of 32 words with the unsigned byte pack, at most one of 16, after single elements up to
// the source's 16-byte boundary.
void owniConvert_16s8u_M7(const int16_t* pSrc, uint8_t* pDst, size_t count) {
  const int16_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t n = int64_t(count);
  const auto one = [&] {
    const int16_t v = LoadUnaligned(s);
    *d = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    ++s, ++d, --n;
  };
  while (n > 0 && !IsAligned(s)) one();
  for (; n >= 32; n -= 32, s += 32, d += 32) {
    const __m128i a = LoadA(s), b = LoadA(s + 8), c = LoadA(s + 16), e = LoadA(s + 24);
    StoreU(d, _mm_packus_epi16(a, b));
    StoreU(d + 16, _mm_packus_epi16(c, e));
  }
  if (n >= 16) {
    StoreU(d, _mm_packus_epi16(LoadA(s), LoadA(s + 8)));
    s += 16, d += 16, n -= 16;
  }
  while (n > 0) one();
}

// ---- Widening --------------------------------------------------------------------------------

void owniConvert_8s32s_M7(const int8_t* pSrc, int32_t* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
void owniConvert_8s32s_AC4_M7(const int8_t* pSrc, int32_t* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}
void owniConvert_8u32s_M7(const uint8_t* pSrc, int32_t* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
#if TORVEL_PATH_LEVEL < 3
void owniConvert_8u32s_AC4_M7(const uint8_t* pSrc, int32_t* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}
#endif
void owniConvert_16u32f_M7(const uint16_t* pSrc, float* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
void owniConvert_16u32f_AC4_M7(const uint16_t* pSrc, float* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}
void owniConvert_8s32f_M7(const int8_t* pSrc, float* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
void owniConvert_8s32f_AC4_M7(const int8_t* pSrc, float* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}
void owniConvert_16s32f_M7(const int16_t* pSrc, float* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
void owniConvert_16s32f_AC4_M7(const int16_t* pSrc, float* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}
void owniConvert_8u32f_M7(const uint8_t* pSrc, float* pDst, size_t count, int nonTemporal) {
  WidenC1(pSrc, pDst, count, nonTemporal);
}
void owniConvert_8u32f_AC4_M7(const uint8_t* pSrc, float* pDst, size_t count) {
  WidenAC4(pSrc, pDst, count);
}

// Blocks of 32 bytes to 32 words (non-temporal on request, then a fence), at most one block of 16
// with ordinary stores, single elements around them.
void owniConvert_8u16s_M7(const uint8_t* pSrc, int16_t* pDst, size_t count, int nonTemporal) {
  const uint8_t* s = pSrc;
  int16_t* d = pDst;
  int64_t n = int64_t(count);
  for (; n > 0 && !IsAligned(d); --n) WidenOne(s++, d++);
  const __m128i z = _mm_setzero_si128();
  const auto blocks = [&]<bool kStream>() {
    for (; n >= 32; n -= 32, s += 32, d += 32) {
      const __m128i a = LoadU(s), b = LoadU(s + 16);
      const __m128i w[4] = {_mm_unpacklo_epi8(a, z), _mm_unpackhi_epi8(a, z),
                            _mm_unpacklo_epi8(b, z), _mm_unpackhi_epi8(b, z)};
      for (int k = 0; k < 4; ++k) {
        if constexpr (kStream) {
          StoreNT(d + 8 * k, w[k]);
        } else {
          StoreA(d + 8 * k, w[k]);
        }
      }
    }
  };
  if (nonTemporal) {
    blocks.operator()<true>();
    _mm_sfence();
  } else {
    blocks.operator()<false>();
  }
  if (n >= 16) {
    const __m128i a = LoadU(s);
    StoreA(d, _mm_unpacklo_epi8(a, z));
    StoreA(d + 8, _mm_unpackhi_epi8(a, z));
    s += 16, d += 16, n -= 16;
  }
  for (; n > 0; --n) WidenOne(s++, d++);
}

}  // namespace torvel::TORVEL_PATH
