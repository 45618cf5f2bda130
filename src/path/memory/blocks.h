// Building blocks of the byte engines that vectors and images share: 16-byte source loads,
// forward and backward 64-byte blocks, short pieces, joined loads for shifted sources, streaming
// with read-ahead touches, pattern stores and the pattern run of the image pixel fills.
//
// The engines serve disjoint source and destination ranges (or identical ones, where every byte
// is rewritten with itself): for those the order in which the pieces move bytes changes nothing.
// Each piece advances the pointers and the count it takes by reference.
#pragma once

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/join.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {

// Streaming copies go in blocks of 256 KiB, each read ahead by touches before it is written, so
// the loads find it in the cache while the stores bypass it.
inline constexpr int64_t kStreamBlock = 262144;

// ---- Loads of 16 source bytes ----------------------------------------------------------------

enum class SrcLoad { kAligned, kUnaligned, kHalves };

// Two 8-byte loads joined into one vector: the SSE3 image copy's load form for sources 8 bytes off
// a 16-byte boundary.
inline __m128i LoadHalves(const uint8_t* p) {
  const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(p + 8)));
}

template <SrcLoad kLoad>
inline __m128i LoadSrc(const uint8_t* p) {
  if constexpr (kLoad == SrcLoad::kAligned) {
    return LoadA(p);
  } else if constexpr (kLoad == SrcLoad::kUnaligned) {
    return LoadU(p);
  } else {
    return LoadHalves(p);
  }
}

// ---- Copies with the destination 16-byte aligned ---------------------------------------------

// 64-byte blocks while at least 64 bytes remain: four loads, then four aligned stores.
template <SrcLoad kLoad>
inline void CopyBlocks64(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i a = LoadSrc<kLoad>(s), b = LoadSrc<kLoad>(s + 16);
    const __m128i c = LoadSrc<kLoad>(s + 32), e = LoadSrc<kLoad>(s + 48);
    StoreA(d, a), StoreA(d + 16, b), StoreA(d + 32, c), StoreA(d + 48, e);
  }
}

// 16-byte units while at least 16 bytes remain.
template <SrcLoad kLoad>
inline void CopyUnits16(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  for (; n >= 16; n -= 16, s += 16, d += 16) StoreA(d, LoadSrc<kLoad>(s));
}

// Fewer than 8 bytes: a 4-, a 2- and a 1-byte piece as the bits of n say.
inline void CopyBelow8(const uint8_t* s, uint8_t* d, int64_t n) {
  if (n & 4) Move<4>(d, s), s += 4, d += 4;
  if (n & 2) Move<2>(d, s), s += 2, d += 2;
  if (n & 1) *d = *s;
}

// Fewer than 64 bytes: pieces of 32, 16, 8, 4, 2 and 1 bytes as the bits of n say; the 16-byte
// loads are aligned when the source is.
inline void CopyTailToAligned(const uint8_t* s, uint8_t* d, int64_t n) {
  const bool aligned = IsAligned(s);
  auto load = [aligned](const uint8_t* p) { return aligned ? LoadA(p) : LoadU(p); };
  if (n & 32) {
    const __m128i a = load(s), b = load(s + 16);
    StoreA(d, a), StoreA(d + 16, b);
    s += 32, d += 32;
  }
  if (n & 16) StoreA(d, load(s)), s += 16, d += 16;
  if (n & 8) Move<8>(d, s), s += 8, d += 8;
  CopyBelow8(s, d, n & 7);
}

// Both 16-byte aligned, copied from the end: the pieces of 1, 2, 4, 8, 16 and 32 bytes the low
// bits of n call for, then 64-byte blocks toward the start.
inline void CopyBackwardAligned(const uint8_t* s, uint8_t* d, int64_t n) {
  const uint8_t* se = s + n;
  uint8_t* de = d + n;
  if (n & 1) se -= 1, de -= 1, *de = *se;
  if (n & 2) se -= 2, de -= 2, Move<2>(de, se);
  if (n & 4) se -= 4, de -= 4, Move<4>(de, se);
  if (n & 8) se -= 8, de -= 8, Move<8>(de, se);
  if (n & 16) se -= 16, de -= 16, StoreA(de, LoadA(se));
  if (n & 32) {
    se -= 32, de -= 32;
    const __m128i a = LoadA(se), b = LoadA(se + 16);
    StoreA(de, a), StoreA(de + 16, b);
  }
  for (int64_t left = n & ~int64_t(63); left > 0; left -= 64) {
    se -= 64, de -= 64;
    const __m128i a = LoadA(se), b = LoadA(se + 16), c = LoadA(se + 32), e = LoadA(se + 48);
    StoreA(de, a), StoreA(de + 16, b), StoreA(de + 32, c), StoreA(de + 48, e);
  }
}

// Source kShift (4, 8 or 12) bytes past a 16-byte boundary, with the kShift bytes below it inside
// the source range: aligned loads from the aligned-down address, each aligned store joined from
// two of them, 64 bytes a step. The loop reads one aligned block ahead, so it stops while fewer
// than 80 bytes remain: the furthest load still ends inside the source.
template <int kShift>
inline void CopyJoinedBlocks(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  const uint8_t* a = s - kShift;
  __m128i prev = LoadA(a);
  for (; n >= 80; n -= 64, a += 64, s += 64, d += 64) {
    const __m128i b1 = LoadA(a + 16), b2 = LoadA(a + 32), b3 = LoadA(a + 48), b4 = LoadA(a + 64);
    StoreA(d, Join<kShift>(b1, prev));
    StoreA(d + 16, Join<kShift>(b2, b1));
    StoreA(d + 32, Join<kShift>(b3, b2));
    StoreA(d + 48, Join<kShift>(b4, b3));
    prev = b4;
  }
}

// Fewer than 64 bytes at any alignment, forward: pieces of 32, 16, 8 and 4 bytes as the bits of n
// say, then the last 1 to 3 bytes from the end backward.
inline void CopyShortForward(const uint8_t* s, uint8_t* d, int64_t n) {
  if (n & 32) Move<32>(d, s), s += 32, d += 32;
  if (n & 16) Move<16>(d, s), s += 16, d += 16;
  if (n & 8) Move<8>(d, s), s += 8, d += 8;
  if (n & 4) Move<4>(d, s), s += 4, d += 4;
  for (int64_t k = (n & 3) - 1; k >= 0; --k) d[k] = s[k];
}

// ---- Streaming -------------------------------------------------------------------------------

// One read every stride bytes: from p upward over bytes bytes, or from p + from down to p.
inline void TouchUp(const uint8_t* p, int64_t bytes, int stride) {
  for (int64_t i = 0; i < bytes; i += stride) (void)Touch(p + i);
}
inline void TouchDown(const uint8_t* p, int64_t from, int stride) {
  for (int64_t i = from; i >= 0; i -= stride) (void)Touch(p + i);
}

// Destination 16-byte aligned: unaligned loads and non-temporal stores, 64-byte blocks while at
// least 64 bytes remain, or 16-byte units while at least 16 do. The caller fences.
inline void StreamBlocks64(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32), e = LoadU(s + 48);
    StoreNT(d, a), StoreNT(d + 16, b), StoreNT(d + 32, c), StoreNT(d + 48, e);
  }
}
inline void StreamUnits16(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  for (; n >= 16; n -= 16, s += 16, d += 16) StoreNT(d, LoadU(s));
}

// Whole stream blocks while at least kStreamBlock bytes remain, each touched every stride bytes
// before it is streamed.
inline void StreamTouchedBlocks(const uint8_t*& s, uint8_t*& d, int64_t& n, int stride) {
  for (; n >= kStreamBlock; n -= kStreamBlock) {
    TouchUp(s, kStreamBlock, stride);
    int64_t block = kStreamBlock;
    StreamBlocks64(s, d, block);
  }
}

// ---- Pattern stores --------------------------------------------------------------------------

// Destination 16-byte aligned: v into 64-byte blocks (four stores) while at least 64 bytes
// remain, or into 16-byte units while at least 16 do; aligned or non-temporal stores.
inline void FillBlocks64(uint8_t*& d, int64_t& n, __m128i v) {
  for (; n >= 64; n -= 64, d += 64)
    StoreA(d, v), StoreA(d + 16, v), StoreA(d + 32, v), StoreA(d + 48, v);
}
inline void FillUnits16(uint8_t*& d, int64_t& n, __m128i v) {
  for (; n >= 16; n -= 16, d += 16) StoreA(d, v);
}
inline void StreamFillBlocks64(uint8_t*& d, int64_t& n, __m128i v) {
  for (; n >= 64; n -= 64, d += 64)
    StoreNT(d, v), StoreNT(d + 16, v), StoreNT(d + 32, v), StoreNT(d + 48, v);
}
inline void StreamFillUnits16(uint8_t*& d, int64_t& n, __m128i v) {
  for (; n >= 16; n -= 16, d += 16) StoreNT(d, v);
}

// ---- Pattern runs ----------------------------------------------------------------------------

// One run of n bytes, a whole number of kPixel-byte pixels, from a buffer that holds the pixel
// repeated. A pixel of 1, 2, 4, 8 or 16 bytes repeats within 16 bytes, so a 64-byte block is one
// vector stored four times; one of 3, 6 or 12 bytes repeats within 48, and a 48-byte block is
// three vectors. From one block's length on, an unaligned store covers the bytes up to the first
// 16-byte boundary and the vectors are read again from the buffer that many bytes further on, so
// the aligned stores stay in phase with the run's start: the buffer then holds the pattern for a
// block plus 15 bytes (a single-byte pattern is the same from every offset and is not re-read).
// After the blocks, up to three (64) or two (48) unaligned vectors, then whole pixels from the
// buffer's start counted back from the run's end; a run of whole pixels puts every such pixel in
// phase, and the earliest may reach back over bytes already written.
template <int kPixel, int kBlock>
inline void FillPatternRun(const uint8_t* pattern, uint8_t* d, int64_t n, int nonTemporal) {
  static_assert(kBlock == 64 ? 16 % kPixel == 0 : kBlock == 48 && 48 % kPixel == 0);
  constexpr int kVectors = kBlock / 16 == 4 ? 1 : 3;
  uint8_t* const end = d + n;
  __m128i v[kVectors];
  const auto read = [&v](const uint8_t* p) {
    for (int i = 0; i < kVectors; ++i) v[i] = LoadU(p + 16 * i);
  };
  read(pattern);
  if (n >= kBlock) {
    if (const unsigned mis = BytesPast16(d)) {
      StoreU(d, v[0]);
      const unsigned k = 16 - mis;
      d += k, n -= k;
      if constexpr (kPixel > 1) read(pattern + k);
    }
    if constexpr (kVectors == 1) {
      if (nonTemporal) {
        StreamFillBlocks64(d, n, v[0]);
        _mm_sfence();
      } else {
        FillBlocks64(d, n, v[0]);
      }
    } else if (nonTemporal) {
      for (; n >= 48; n -= 48, d += 48)
        StoreNT(d, v[0]), StoreNT(d + 16, v[1]), StoreNT(d + 32, v[2]);
      _mm_sfence();
    } else {
      for (; n >= 48; n -= 48, d += 48) StoreA(d, v[0]), StoreA(d + 16, v[1]), StoreA(d + 32, v[2]);
    }
  }
  if constexpr (kVectors == 1) {
    if (n >= 16) StoreU(d, v[0]), d += 16;
    if (n > 32) StoreU(d, v[0]), d += 16;
    if (n > 48) StoreU(d, v[0]), d += 16;
  } else {
    for (int i = 0; end - d >= 16; ++i, d += 16) StoreU(d, v[i]);
  }
  if constexpr (kPixel == 1) {
    for (; d < end; ++d) *d = pattern[0];
  } else {
    for (uint8_t* p = end; p > d;) p -= kPixel, Move<kPixel>(p, pattern);
  }
}

}  // namespace torvel::TORVEL_PATH
