// The pieces the image conversions share: constant vectors, the narrowing of a pixel's lanes (on
// the packs of simd/narrow.h), and the four-channel narrowing driver that both the row kernels
// and the half-away finishers run.
#pragma once

#include "path/memory/blocks.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/simd/narrow.h"

namespace torvel::TORVEL_PATH {

// ---- Constants -------------------------------------------------------------------------------

// Keeps the first three floats of a pixel and zeroes the fourth.
alignas(16) inline constexpr uint32_t msk32fF0[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};
alignas(16) inline constexpr float max8u[4] = {255.0f, 255.0f, 255.0f, 255.0f};
alignas(16) inline constexpr float max8s[4] = {127.0f, 127.0f, 127.0f, 127.0f};
alignas(16) inline constexpr float min8s[4] = {-128.0f, -128.0f, -128.0f, -128.0f};
alignas(16) inline constexpr float max16s[4] = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
alignas(16) inline constexpr float min16s[4] = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
alignas(16) inline constexpr float max16u[4] = {65535.0f, 65535.0f, 65535.0f, 65535.0f};
alignas(16) inline constexpr float half32f[4] = {0.5f, 0.5f, 0.5f, 0.5f};
alignas(16) inline constexpr uint32_t sign32f[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
alignas(16) inline constexpr int16_t max8sw[8] = {127, 127, 127, 127, 127, 127, 127, 127};
alignas(16) inline constexpr int16_t min8sw[8] = {-128, -128, -128, -128, -128, -128, -128, -128};
alignas(16) inline constexpr int16_t max8uw[8] = {255, 255, 255, 255, 255, 255, 255, 255};
alignas(16) inline constexpr uint8_t null[16] = {};

inline __m128 LoadMask(const uint32_t (&c)[4]) { return _mm_castsi128_ps(LoadA(c)); }
// Four floats +0.0, the lower bound of the unsigned results.
inline __m128 LoadNull() { return _mm_castsi128_ps(LoadA(null)); }

// ---- Packs -----------------------------------------------------------------------------------

// The conversions narrow with Packs<T> (simd/narrow.h): values the float conversions hand over
// are already inside the destination's range; the 32-bit integer sources saturate there.

// Eight lanes (two vectors) as eight elements: 16 bytes, or the low 8 of the vector for bytes.
template <class Op>
inline __m128i Elements8(__m128i a, __m128i b) {
  const __m128i w = Op::Words(a, b);
  if constexpr (sizeof(typename Op::Dst) == 1) {
    return Op::Bytes(w, w);
  } else {
    return w;
  }
}

// The first n elements of converted lanes at any address.
template <class Op>
inline void StoreElements(typename Op::Dst* d, __m128i lanes, int n) {
  StorePartial(d, Elements8<Op>(lanes, lanes), size_t(n) * sizeof(typename Op::Dst));
}

// ---- Four-channel narrowing --------------------------------------------------------------------

// Channels 0 to 2 of a pixel, lane 3 a copy of lane 0: a pixel alone never reads its fourth source
// element, and no lane holds a value of its own that could raise a flag.
inline __m128 LoadThree(const float* s) {
  const float a = LoadUnaligned(s);
  return _mm_setr_ps(a, LoadUnaligned(s + 1), LoadUnaligned(s + 2), a);
}
inline __m128i LoadThree(const int32_t* s) {
  const int32_t a = LoadUnaligned(s);
  return _mm_setr_epi32(a, LoadUnaligned(s + 1), LoadUnaligned(s + 2), a);
}

// Sixteen source bytes as two 8-byte loads: the form of a source off its 16-byte boundary.
template <class Src>
inline Vec<Src> LoadSplit(const Src* s) {
  const __m128i v = LoadHalves(reinterpret_cast<const uint8_t*>(s));
  if constexpr (std::is_same_v<Src, float>) {
    return _mm_castsi128_ps(v);
  } else {
    return v;
  }
}

// New destination bytes with the old fourth channel of each pixel: the fourth elements are read
// and written back with their own values around the block store.
template <class Dst>
inline __m128i WithOldFourth(__m128i fresh, __m128i old) {
  const __m128i ones = _mm_cmpeq_epi32(fresh, fresh);
  const __m128i fourth = sizeof(Dst) == 1 ? _mm_slli_epi32(ones, 24) : _mm_slli_epi64(ones, 48);
  return Select(fourth, old, fresh);
}

// Channels 0 to 2 of the pixel in the low (pixel 0) or high (pixel 1) half of sixteen bytes of
// 16-bit elements; the fourth is not written.
inline void StoreThreeWords(void* d, __m128i v, int half) {
  const uint64_t q = uint64_t(_mm_cvtsi128_si64(half == 0 ? v : _mm_unpackhi_epi64(v, v)));
  std::memcpy(d, &q, 6);
}

// Destination bytes of one block, stored whole with the old fourth channel or, where the
// operation keeps the fourth of 16-bit pixels untouched off the wide path, three words a pixel.
template <class Op, bool kWide>
inline void StoreBlockPart(typename Op::Dst* d, __m128i v) {
  using Dst = typename Op::Dst;
  if constexpr (sizeof(Dst) == 2 && !kWide && Op::kSplitSkipsFourth) {
    StoreThreeWords(d, v, 0);
    StoreThreeWords(d + 4, v, 1);
  } else if constexpr (sizeof(Dst) == 1 && Op::kBlockPixels == 2) {
    StoreLow64(d, WithOldFourth<Dst>(v, LoadLow64(d)));
  } else {
    StoreU(d, WithOldFourth<Dst>(v, LoadU(d)));
  }
}

// One block of Op::kBlockPixels pixels (2 or 4): loads aligned on the wide path and as 8-byte
// halves otherwise, the operation's block conversion, packs and stores.
template <class Op, bool kWide>
inline void ConvertBlockAC4(const typename Op::Src* s, typename Op::Dst* d) {
  const auto load = [](const typename Op::Src* p) {
    if constexpr (kWide) {
      return LoadA(p);
    } else {
      return LoadSplit(p);
    }
  };
  const __m128i a = Op::template Block<kWide>(load(s));
  const __m128i b = Op::template Block<kWide>(load(s + 4));
  if constexpr (Op::kBlockPixels == 2) {
    StoreBlockPart<Op, kWide>(d, Elements8<Op>(a, b));
  } else {
    const __m128i c = Op::template Block<kWide>(load(s + 8));
    const __m128i e = Op::template Block<kWide>(load(s + 12));
    if constexpr (sizeof(typename Op::Dst) == 1) {
      StoreBlockPart<Op, kWide>(d, Op::Bytes(Op::Words(a, b), Op::Words(c, e)));
    } else {
      StoreBlockPart<Op, kWide>(d, Op::Words(a, b));
      StoreBlockPart<Op, kWide>(d + 8, Op::Words(c, e));
    }
  }
}

// count elements (a positive multiple of 4) of four-channel pixels; channels 0 to 2 converted, the
// fourth destination element left as it was. The wide path needs the source on a 16-byte and the
// destination on a 4-byte (8-bit) or 8-byte (16-bit) boundary; an 8-bit destination at 4 modulo
// 8 first takes one pixel alone, so the block stores start 8-byte aligned. The pixels after the
// blocks go one at a time.
//
// Op: Src, Dst, kBlockPixels, kSplitSkipsFourth, Block<kWide>(pixel) -> 32-bit lanes (lane 3
// unused), Pixel(channels) -> 32-bit lanes, and the packs of Packs<Dst>.
template <class Op>
void ConvertAC4(const typename Op::Src* s, typename Op::Dst* d, size_t count) {
  using Dst = typename Op::Dst;
  constexpr int64_t kBlock = 4 * Op::kBlockPixels;
  constexpr size_t kWideDstAlign = sizeof(Dst) == 1 ? 4 : 8;
  int64_t n = int64_t(count);
  const auto pixel = [&] {
    StoreElements<Op>(d, Op::Pixel(LoadThree(s)), 3);
    s += 4, d += 4, n -= 4;
  };
  if (IsAligned(s) && IsAligned<kWideDstAlign>(d)) {
    if constexpr (sizeof(Dst) == 1)
      if (!IsAligned<8>(d)) pixel();
    for (; n >= kBlock; n -= kBlock, s += kBlock, d += kBlock) ConvertBlockAC4<Op, true>(s, d);
  } else {
    for (; n >= kBlock; n -= kBlock, s += kBlock, d += kBlock) ConvertBlockAC4<Op, false>(s, d);
  }
  while (n > 0) pixel();
}

}  // namespace torvel::TORVEL_PATH
