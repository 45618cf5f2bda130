// Image copy: the front end and the SSE3 run kernel and SSSE3/SSE4.1 region kernel.
#include "path/image/moves_inl.h"
#include "path/path.h"

namespace torvel::TORVEL_PATH {
namespace {

constexpr int64_t kStreamingTotal = 1048576;    // region kernel: ask the cache from 1 MiB on
constexpr int64_t kNonTemporalTotal = 1048576;  // run kernel: stream above 1 MiB
constexpr int64_t kStreamBlock = 262144;        // streamed in 256 KiB blocks, each touched first

// Sub-64-byte tail of both kernels: whatever the low bits of n call for. The run kernel
// moves 8 bytes at a time first; its remainder is below 8, so both share the 4, 2, 1 pieces.
inline void TailBelow8(const uint8_t* s, uint8_t* d, size_t n) {
  if (n & 4) Move<4>(d, s), s += 4, d += 4;
  if (n & 2) Move<2>(d, s), s += 2, d += 2;
  if (n & 1) *d = *s;
}

// ---- SSE3 run kernel: four 16-byte moves per block, loads chosen by the source alignment ---

template <__m128i (*Load)(const void*)>
inline void Blocks64(const uint8_t*& s, uint8_t*& d, size_t& n) {
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32), e = Load(s + 48);
    StoreA(d, a), StoreA(d + 16, b), StoreA(d + 32, c), StoreA(d + 48, e);
  }
}

// ---- SSSE3/SSE4.1 region kernel -----------------------------------------------------------

// Rows shorter than 64 bytes: the length's bits from 32 down to 4 from the row start, then the
// last 1 to 3 bytes from the row end backward.
void CopySmallRow(const uint8_t* s, uint8_t* d, int64_t n) {
  if (n & 32) {
    Move<8>(d, s), Move<8>(d + 8, s + 8), Move<8>(d + 16, s + 16), Move<8>(d + 24, s + 24);
    s += 32, d += 32;
  }
  if (n & 16) Move<8>(d, s), Move<8>(d + 8, s + 8), s += 16, d += 16;
  if (n & 8) Move<8>(d, s), s += 8, d += 8;
  if (n & 4) Move<4>(d, s), s += 4, d += 4;
  for (int64_t k = (n & 3) - 1; k >= 0; --k) d[k] = s[k];
}

// The tail of the ordinary path: below 64 bytes, destination 16-byte aligned.
void CopyAlignedTail(const uint8_t* s, uint8_t* d, int64_t n) {
  const bool aligned = Aligned16(s);
  auto load = [aligned](const uint8_t* p) { return aligned ? LoadA(p) : LoadU(p); };
  if (n & 32) {
    const __m128i a = load(s), b = load(s + 16);
    StoreA(d, a), StoreA(d + 16, b);
    s += 32, d += 32;
  }
  if (n & 16) StoreA(d, load(s)), s += 16, d += 16;
  if (n & 8) Move<8>(d, s), s += 8, d += 8;
  TailBelow8(s, d, size_t(n & 7));
}

// Source and destination 16-byte aligned, source 1 to 160 bytes below the destination modulo
// 4 KiB: copied from the end so the loads do not wait on the stores just made to the same
// offset within a page.
void CopyRowBackward(const uint8_t* s, uint8_t* d, int64_t n) {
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

// The bytes of prev from kShift on, followed by the first kShift bytes of next.
template <int kShift>
inline __m128i Join(__m128i next, __m128i prev) {
#if TORVEL_PATH_LEVEL >= 2
  return _mm_alignr_epi8(next, prev, kShift);
#else
  return _mm_or_si128(_mm_srli_si128(prev, kShift), _mm_slli_si128(next, 16 - kShift));
#endif
}

// Source 4, 8 or 12 bytes off a 16-byte boundary, destination aligned: aligned loads from the
// source's aligned-down address, each output joined from two of them. The first 16 bytes go
// across singly so that the aligned-down address lies inside the row.
template <int kShift>
void CopyRowShifted(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  while (n >= 64) {
    StoreA(d, LoadU(s));
    s += 16, d += 16, n -= 16;
    const uint8_t* a = s - kShift;
    __m128i prev = LoadA(a);
    // Reads one aligned block ahead: 16 bytes of the row stay in reserve.
    for (; n >= 80; n -= 64, a += 64, s += 64, d += 64) {
      const __m128i b1 = LoadA(a + 16), b2 = LoadA(a + 32), b3 = LoadA(a + 48), b4 = LoadA(a + 64);
      StoreA(d, Join<kShift>(b1, prev));
      StoreA(d + 16, Join<kShift>(b2, b1));
      StoreA(d + 32, Join<kShift>(b3, b2));
      StoreA(d + 48, Join<kShift>(b4, b3));
      prev = b4;
    }
  }
}

// One row of at least 64 bytes by the ordinary (cached) path.
void CopyRowOrdinary(const uint8_t* s, uint8_t* d, int64_t n) {
  if (const unsigned mis = Mod16(d)) {
    StoreU(d, LoadU(s));
    const unsigned k = 16 - mis;
    s += k, d += k, n -= k;
    if (n < 64) return CopyAlignedTail(s, d, n);
  }
  const unsigned srcMod = Mod16(s);
  if (srcMod == 0) {
    const int64_t gap = int64_t(reinterpret_cast<uintptr_t>(s) & 4095) -
                        int64_t(reinterpret_cast<uintptr_t>(d) & 4095);
    if (gap >= 3936 || (gap >= -160 && gap < 0)) return CopyRowBackward(s, d, n);
    for (; n >= 64; n -= 64, s += 64, d += 64) {
      const __m128i a = LoadA(s), b = LoadA(s + 16), c = LoadA(s + 32), e = LoadA(s + 48);
      StoreA(d, a), StoreA(d + 16, b), StoreA(d + 32, c), StoreA(d + 48, e);
    }
  } else if (srcMod & 3) {
    for (; n >= 64; n -= 64, s += 64, d += 64) {
      const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32), e = LoadU(s + 48);
      StoreA(d, a), StoreA(d + 16, b), StoreA(d + 32, c), StoreA(d + 48, e);
    }
  } else if (srcMod == 4) {
    CopyRowShifted<4>(s, d, n);
  } else if (srcMod == 8) {
    CopyRowShifted<8>(s, d, n);
  } else {
    CopyRowShifted<12>(s, d, n);
  }
  CopyAlignedTail(s, d, n);
}

inline void StreamUnits(const uint8_t* s, uint8_t* d, int64_t n) {
  for (int64_t i = 0; i + 16 <= n; i += 16) StoreNT(d + i, LoadU(s + i));
}

// One row streamed past the cache: each 256 KiB of source is touched line by line before it is
// copied, so the loads find it in the cache while the stores bypass it. The caller fences.
void CopyRowStreaming(const uint8_t* s, uint8_t* d, int64_t n) {
  for (; n > 0 && !Aligned16(d); --n) *d++ = *s++;
  for (; n >= kStreamBlock; n -= kStreamBlock, s += kStreamBlock, d += kStreamBlock) {
    for (int64_t i = 0; i < kStreamBlock; i += 64) Touch(s + i);
    StreamUnits(s, d, kStreamBlock);
  }
  for (int64_t i = n - 64; i >= 0; i -= 64) Touch(s + i);
  const int64_t units = n & ~int64_t(15);
  StreamUnits(s, d, units);
  for (int64_t i = units; i < n; ++i) d[i] = s[i];
}

}  // namespace

void owniCopy_8u_C1_M7(const uint8_t* s, uint8_t* d, size_t n, int nonTemporal) {
  if (n >= 64) {
    if (const unsigned mis = Mod16(d)) {
      StoreU(d, LoadU(s));
      const unsigned k = 16 - mis;
      s += k, d += k, n -= k;
    }
    if (n >= 64) {
      if (nonTemporal) {
        for (; n >= 64; n -= 64, s += 64, d += 64) {
          const __m128i a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + 32), e = LoadU(s + 48);
          StoreNT(d, a), StoreNT(d + 16, b), StoreNT(d + 32, c), StoreNT(d + 48, e);
        }
        _mm_sfence();
      } else if (reinterpret_cast<uintptr_t>(s) & 7) {
        Blocks64<LoadU>(s, d, n);
      } else if (!Aligned16(s)) {
        Blocks64<LoadHalves>(s, d, n);
      } else {
        Blocks64<LoadA>(s, d, n);
      }
    }
  }
  for (; n >= 8; n -= 8, s += 8, d += 8) Move<8>(d, s);
  TailBelow8(s, d, n);
}

int owniCopy8uasStreams(int64_t rowBytes, int64_t total) {
  if (rowBytes < 64 || total < kStreamingTotal) return 0;
  const int64_t cache = ProbeTableCacheSize();
  return cache != 0 && total >= cache / 2;
}

void owniCopy8uas(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int64_t rowBytes,
                  int rows) {
  const int64_t total = rowBytes * rows;
  if (rowBytes == srcStep && rowBytes == dstStep) rowBytes = total, rows = 1;
  if (rowBytes < 64) {
    for (int y = 0; y < rows; ++y)
      CopySmallRow(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
  } else if (owniCopy8uasStreams(rowBytes, total)) {
    for (int y = 0; y < rows; ++y)
      CopyRowStreaming(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
    _mm_sfence();
  } else {
    for (int y = 0; y < rows; ++y)
      CopyRowOrdinary(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
  }
}

StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize) {
  if (!pSrc || !pDst) return vyxStsNullPtrErr;
  if (roiSize.width < 1 || roiSize.height < 1) return vyxStsSizeErr;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  // Byte counts in 64 bits: a region of 2 GiB or more is copied whole.
  const int64_t rowBytes = int64_t(roiSize.width) * 4;
  if constexpr (kPathLevel >= 2) {
    owniCopy8uas(s, srcStep, d, dstStep, rowBytes, roiSize.height);
  } else {
    const int64_t total = rowBytes * roiSize.height;
    const int nonTemporal = total > kNonTemporalTotal;
    if (srcStep == rowBytes && dstStep == rowBytes) {
      owniCopy_8u_C1_M7(s, d, size_t(total), nonTemporal);
    } else {
      for (int y = 0; y < roiSize.height; ++y)
        owniCopy_8u_C1_M7(RowAt(s, y, srcStep), RowAt(d, y, dstStep), size_t(rowBytes),
                          nonTemporal);
    }
  }
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
