// Masked fills and copies of pixel runs: one driver that classifies blocks of pixels by their mask
// bytes, and a description of each member's block stores.
#include "path/image/masked_set_copy.h"

#include "path/memory/blocks.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// 127 added with unsigned saturation sets a mask byte's top bit exactly when the byte is not 0,
// so one addition and one MOVMSKB classify a block.
alignas(16) constexpr uint8_t c127[16] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
                                          0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

// The mask bytes of a block of kBlock pixels (16, 8, or 4 read as one 32-bit word) with their top
// bits set where a pixel is selected.
template <int kBlock>
inline __m128i SelectedTopBits(const uint8_t* m) {
  __m128i v;
  if constexpr (kBlock == 16) {
    v = LoadU(m);
  } else if constexpr (kBlock == 8) {
    v = LoadLow64(m);
  } else {
    v = _mm_cvtsi32_si128(LoadUnaligned<int32_t>(m));
  }
  return _mm_adds_epu8(v, LoadA(c127));
}

// A member is described by K: kPixel bytes per pixel, kBlock pixels per block (a whole number of
// 16-byte vectors of destination), kCopy when the source advances with the destination (a fill
// reads the first pixel of its value buffer for every single pixel), kFence when its blocks store
// non-temporally, Whole(s, d) for a block whose every pixel is selected, and, where kRewrites,
// Partial(s, d, bytes) that rewrites a partly selected block whole from the byte selection (the
// unselected bytes with their own values); other members store a partly selected block's pixels
// one by one. Single pixels run up to the destination's first 16-byte boundary, which pixels of
// 3, 6 or 12 bytes from an unsuitable address never meet: then the head takes the whole run.
template <class K>
void MaskedRun(const K& k, const uint8_t* s, uint8_t* d, size_t len, const uint8_t* m) {
  constexpr int64_t kP = K::kPixel;
  constexpr int64_t kS = K::kCopy ? kP : 0;
  constexpr unsigned kAll = (1u << K::kBlock) - 1;
  int64_t n = int64_t(len);
  for (; n > 0 && !IsAligned(d); --n, d += kP, s += kS, ++m)
    if (*m) Move<kP>(d, s);
  for (; n >= K::kBlock; n -= K::kBlock, d += kP * K::kBlock, s += kS * K::kBlock, m += K::kBlock) {
    const __m128i top = SelectedTopBits<K::kBlock>(m);
    const unsigned selected = unsigned(_mm_movemask_epi8(top)) & kAll;
    if (selected == 0) continue;
    if (selected == kAll) {
      k.Whole(s, d);
    } else if constexpr (K::kRewrites) {
      k.Partial(s, d, _mm_cmplt_epi8(top, _mm_setzero_si128()));
    } else {
      for (unsigned b = selected; b != 0; b &= b - 1) {
        const int64_t i = __builtin_ctz(b);
        Move<kP>(d + kP * i, s + kS * i);
      }
    }
  }
  for (; n > 0; --n, d += kP, s += kS, ++m)
    if (*m) Move<kP>(d, s);
  if constexpr (K::kFence) _mm_sfence();
}

// ---- 8-bit members ---------------------------------------------------------------------------

struct Set8uC1 {
  static constexpr int kPixel = 1, kBlock = 16;
  static constexpr bool kCopy = false, kFence = false, kRewrites = true;
  __m128i v;
  void Whole(const uint8_t*, uint8_t* d) const { StoreA(d, v); }
  void Partial(const uint8_t*, uint8_t* d, __m128i sel) const {
    StoreA(d, Select(sel, v, LoadA(d)));
  }
};

struct Copy8uC1 {
  static constexpr int kPixel = 1, kBlock = 16;
  static constexpr bool kCopy = true, kFence = false, kRewrites = true;
  void Whole(const uint8_t* s, uint8_t* d) const { StoreA(d, LoadU(s)); }
  void Partial(const uint8_t* s, uint8_t* d, __m128i sel) const {
    StoreA(d, Select(sel, LoadU(s), LoadA(d)));
  }
};

struct Set8uC3 {
  static constexpr int kPixel = 3, kBlock = 16;
  static constexpr bool kCopy = false, kFence = false, kRewrites = false;
  __m128i v0, v1, v2;
  void Whole(const uint8_t*, uint8_t* d) const {
    StoreA(d, v0), StoreA(d + 16, v1), StoreA(d + 32, v2);
  }
};

struct Copy8uC3 {
  static constexpr int kPixel = 3, kBlock = 16;
  static constexpr bool kCopy = true, kFence = false, kRewrites = false;
  void Whole(const uint8_t* s, uint8_t* d) const {
    const __m128i a = LoadHalves(s), b = LoadHalves(s + 16), c = LoadHalves(s + 32);
    StoreA(d, a), StoreA(d + 16, b), StoreA(d + 32, c);
  }
};

// ---- 16-bit and 32-bit members (SSE3 path) ---------------------------------------------------

#if TORVEL_PATH_LEVEL == 1

struct Set16sC1 {
  static constexpr int kPixel = 2, kBlock = 16;
  static constexpr bool kCopy = false, kFence = true, kRewrites = false;
  __m128i v;  // the 8-byte buffer twice
  void Whole(const uint8_t*, uint8_t* d) const { StoreNT(d, v), StoreNT(d + 16, v); }
};

struct Copy16sC1 {
  static constexpr int kPixel = 2, kBlock = 16;
  static constexpr bool kCopy = true, kFence = false, kRewrites = false;
  void Whole(const uint8_t* s, uint8_t* d) const {
    const __m128i a = LoadHalves(s), b = LoadHalves(s + 16);
    StoreA(d, a), StoreA(d + 16, b);
  }
};

// Three vectors of 48 bytes: 16s C3 (eight pixels) and 32f C3 (four pixels).
template <int kPixel_, int kBlock_>
struct SetThreeVectors {
  static constexpr int kPixel = kPixel_, kBlock = kBlock_;
  static constexpr bool kCopy = false, kFence = true, kRewrites = false;
  __m128i v0, v1, v2;
  void Whole(const uint8_t*, uint8_t* d) const {
    StoreNT(d, v0), StoreNT(d + 16, v1), StoreNT(d + 32, v2);
  }
};

template <int kPixel_, int kBlock_>
struct CopyThreeVectors {
  static constexpr int kPixel = kPixel_, kBlock = kBlock_;
  static constexpr bool kCopy = true, kFence = true, kRewrites = false;
  void Whole(const uint8_t* s, uint8_t* d) const {
    const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32);
    StoreNT(d, a), StoreNT(d + 16, b), StoreNT(d + 32, c);
  }
};

struct Set32fC1 {
  static constexpr int kPixel = 4, kBlock = 16;
  static constexpr bool kCopy = false, kFence = true, kRewrites = false;
  __m128i v;
  void Whole(const uint8_t*, uint8_t* d) const {
    StoreNT(d, v), StoreNT(d + 16, v), StoreNT(d + 32, v), StoreNT(d + 48, v);
  }
};

struct Copy32fC1 {
  static constexpr int kPixel = 4, kBlock = 16;
  static constexpr bool kCopy = true, kFence = true, kRewrites = false;
  void Whole(const uint8_t* s, uint8_t* d) const {
    const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32), e = LoadU(s + 48);
    StoreNT(d, a), StoreNT(d + 16, b), StoreNT(d + 32, c), StoreNT(d + 48, e);
  }
};

#endif

template <typename T>
inline const uint8_t* Bytes(const T* p) {
  return reinterpret_cast<const uint8_t*>(p);
}
template <typename T>
inline uint8_t* Bytes(T* p) {
  return reinterpret_cast<uint8_t*>(p);
}

}  // namespace

void owniSet_8u_C1M_M7(const uint8_t* pValue, uint8_t* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(Set8uC1{LoadU(pValue)}, pValue, pDst, len, pMask);
}

void owniSet_8u_C3M_M7(const uint8_t* pValue, uint8_t* pDst, size_t len, const uint8_t* pMask) {
  const Set8uC3 k = {LoadU(pValue), LoadU(pValue + 16), LoadU(pValue + 32)};
  MaskedRun(k, pValue, pDst, len, pMask);
}

void owniCopy_8u_C1M_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(Copy8uC1{}, pSrc, pDst, len, pMask);
}

void owniCopy_8u_C3M_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(Copy8uC3{}, pSrc, pDst, len, pMask);
}

#if TORVEL_PATH_LEVEL == 1

void owniSet_16s_C1M_M7(const int16_t* pValue, int16_t* pDst, size_t len, const uint8_t* pMask) {
  const __m128i v = LoadLow64(pValue);
  MaskedRun(Set16sC1{_mm_unpacklo_epi64(v, v)}, Bytes(pValue), Bytes(pDst), len, pMask);
}

void owniSet_16s_C3M_M7(const int16_t* pValue, int16_t* pDst, size_t len, const uint8_t* pMask) {
  const uint8_t* b = Bytes(pValue);
  const SetThreeVectors<6, 8> k = {LoadU(b), LoadU(b + 16), LoadU(b + 32)};
  MaskedRun(k, b, Bytes(pDst), len, pMask);
}

void owniSet_32f_C1M_M7(const float* pValue, float* pDst, size_t len, const uint8_t* pMask) {
  const Set32fC1 k = {_mm_set1_epi32(LoadUnaligned<int32_t>(pValue))};
  MaskedRun(k, Bytes(pValue), Bytes(pDst), len, pMask);
}

// The 48 bytes of four pixels from the 24 of two: pixels a b c give abca, bcab and cabc, the
// buffer read at 0, 4 and 8 bytes.
void owniSet_32f_C3M_M7(const float* pValue, float* pDst, size_t len, const uint8_t* pMask) {
  const uint8_t* b = Bytes(pValue);
  const SetThreeVectors<12, 4> k = {LoadU(b), LoadU(b + 4), LoadU(b + 8)};
  MaskedRun(k, b, Bytes(pDst), len, pMask);
}

void owniCopy_16s_C1M_M7(const int16_t* pSrc, int16_t* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(Copy16sC1{}, Bytes(pSrc), Bytes(pDst), len, pMask);
}

void owniCopy_16s_C3M_M7(const int16_t* pSrc, int16_t* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(CopyThreeVectors<6, 8>{}, Bytes(pSrc), Bytes(pDst), len, pMask);
}

void owniCopy_32f_C1M_M7(const float* pSrc, float* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(Copy32fC1{}, Bytes(pSrc), Bytes(pDst), len, pMask);
}

void owniCopy_32f_C3M_M7(const float* pSrc, float* pDst, size_t len, const uint8_t* pMask) {
  MaskedRun(CopyThreeVectors<12, 4>{}, Bytes(pSrc), Bytes(pDst), len, pMask);
}

#endif

}  // namespace torvel::TORVEL_PATH
