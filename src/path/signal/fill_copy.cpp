// Fill, zero and copy of float vectors and bytes: front ends, the byte zero and fill kernels
// (the same on every path) and the byte copy kernel (one form for SSE3, one for SSSE3 and up).
#include <cstring>

#include "path/path.h"
#include "path/signal/checks_inl.h"
#include "path/signal/unaligned_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

template <typename W>
inline void CopyWord(const uint8_t* s, uint8_t* d) {
  StoreUnaligned<W>(d, LoadUnaligned<W>(s));
}
inline void Copy16(const uint8_t* s, uint8_t* d) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

inline int64_t BytesToBoundary16(const void* p) {
  return int64_t((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
}

// A touch of one byte every `stride` bytes pulls a block into the cache ahead of the copy; the
// volatile read keeps the compiler from dropping it.
inline void TouchForward(const uint8_t* p, int64_t bytes, int stride) {
  for (int64_t i = 0; i < bytes; i += stride) (void)*static_cast<const volatile uint8_t*>(p + i);
}
inline void TouchBackward(const uint8_t* p, int64_t bytes, int stride) {
  for (int64_t i = bytes - 1; i >= 0; i -= stride)
    (void)*static_cast<const volatile uint8_t*>(p + i);
}

// ---- Zero ----------------------------------------------------------------------------------

// Fewer than 16 bytes: two overlapping words from both ends, or single bytes.
inline void ZeroShort(uint8_t* d, int64_t n) {
  if (n >= 8) {
    StoreUnaligned<uint64_t>(d, 0);
    StoreUnaligned<uint64_t>(d + n - 8, 0);
  } else if (n >= 4) {
    StoreUnaligned<uint32_t>(d, 0);
    StoreUnaligned<uint32_t>(d + n - 4, 0);
  } else {
    for (int64_t i = 0; i < n; ++i) d[i] = 0;
  }
}

// Below this many bytes no zero request is large enough to be worth a cache probe.
constexpr int64_t kZeroProbeBytes = 0x80000;

// ---- Fill ----------------------------------------------------------------------------------

// The fill pattern: 16 bytes of the value repeated, seen from a given phase within an element.
struct FillPattern {
  alignas(16) uint8_t bytes[32];  // two periods of 16, so any 16-byte window is a rotation
};

inline __m128i PatternAt(const FillPattern& p, int phase) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.bytes + phase));
}

// Fewer than 16 bytes of whole elements of at most 8 bytes, from both ends of the range.
inline void FillShort(uint8_t* d, int64_t bytes, __m128i pat) {
  if (bytes >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), pat);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + bytes - 8), pat);
  } else if (bytes >= 4) {
    const uint32_t w = uint32_t(_mm_cvtsi128_si32(pat));
    StoreUnaligned<uint32_t>(d, w);
    StoreUnaligned<uint32_t>(d + bytes - 4, w);
  } else if (bytes >= 2) {
    StoreUnaligned<uint16_t>(d, uint16_t(_mm_cvtsi128_si32(pat)));
  }
}

// d is at an element boundary of the pattern's phase; bytes is a whole number of elements.
// The stores land at d plus multiples of 16, or end at the range's end, so each one sees the
// pattern in phase.
void FillBytes(uint8_t* d, int64_t bytes, __m128i pat) {
  if (bytes < 16) {
    FillShort(d, bytes, pat);
    return;
  }
  uint8_t* const end = d + bytes;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pat);
  uint8_t* a = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(d) + 16) & ~uintptr_t(15));
  for (; end - a >= 64; a += 64) {
    _mm_store_si128(reinterpret_cast<__m128i*>(a), pat);
    _mm_store_si128(reinterpret_cast<__m128i*>(a + 16), pat);
    _mm_store_si128(reinterpret_cast<__m128i*>(a + 32), pat);
    _mm_store_si128(reinterpret_cast<__m128i*>(a + 48), pat);
  }
  for (; end - a >= 16; a += 16) _mm_store_si128(reinterpret_cast<__m128i*>(a), pat);
  if (a < end) _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), pat);
}

// Fills len elements of E bytes with the element at pVal.
template <int E>
void FillElements(const void* pVal, void* pDst, int len) {
  // A megabyte's worth of elements: below it the fill never probes the cache.
  constexpr int64_t kThreshold = (int64_t(1) << 20) / E;
  if (len < 1) return;
  FillPattern pattern;
  for (int i = 0; i < 32; ++i) pattern.bytes[i] = static_cast<const uint8_t*>(pVal)[i % E];

  uint8_t* d = static_cast<uint8_t*>(pDst);
  int64_t count = len;
  int phase = 0;
  const int misalign = int(reinterpret_cast<uintptr_t>(d) % E);
  if (misalign != 0) {
    if (misalign != E / 2) {
      for (int64_t i = 0; i < count; ++i) std::memcpy(d + i * E, pattern.bytes, E);
      return;
    }
    // Half an element off: the first and last elements go out whole, and the rest is the
    // pattern rotated by half an element from the next element boundary on.
    std::memcpy(d, pattern.bytes, E);
    std::memcpy(d + (count - 1) * E, pattern.bytes, E);
    d += E / 2;
    count -= 1;
    phase = E / 2;
  }
  const __m128i pat = PatternAt(pattern, phase);

  if (count <= kThreshold) {
    FillBytes(d, count * E, pat);
    return;
  }
  while (!IsAligned16(d)) {
    std::memcpy(d, pattern.bytes + phase, E);
    d += E;
    --count;
  }
  if (ownsSetStreams(count, E)) {
    int64_t bytes = count * E;
    for (; bytes >= 64; bytes -= 64, d += 64) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), pat);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), pat);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), pat);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), pat);
    }
    for (; bytes >= 16; bytes -= 16, d += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(d), pat);
    _mm_sfence();
    FillBytes(d, bytes, pat);
    return;
  }
  FillBytes(d, count * E, pat);
}

// ---- Copy ----------------------------------------------------------------------------------

// Past this many bytes the copy asks whether to stream, in blocks of kStreamBlock bytes each
// read ahead by one touch per kTouchStride bytes.
constexpr int64_t kCopyProbeBytes = kPathLevel >= 2 ? 0x100000 : 0x80000;
constexpr int64_t kStreamBlock = 0x40000;
constexpr int kTouchStride = kPathLevel >= 2 ? 64 : 128;

// Fewer than 64 bytes. SSE3: backward, in 8-byte words whose stores end on 8-byte boundaries of
// the destination. SSSE3 and up: forward in pieces of 32, 16, 8 and 4 bytes by the bits of n,
// then the last one to three bytes.
void CopyShort(const uint8_t* s, uint8_t* d, int64_t n) {
  if constexpr (kPathLevel >= 2) {
    int64_t off = 0;
    if (n & 32) {
      Copy16(s, d);
      Copy16(s + 16, d + 16);
      off = 32;
    }
    if (n & 16) {
      Copy16(s + off, d + off);
      off += 16;
    }
    if (n & 8) {
      CopyWord<uint64_t>(s + off, d + off);
      off += 8;
    }
    if (n & 4) CopyWord<uint32_t>(s + off, d + off);
    for (int64_t i = n - 1; i >= (n & ~int64_t(3)); --i) d[i] = s[i];
  } else {
    if (n < 8) {
      for (int64_t i = n - 1; i >= 0; --i) d[i] = s[i];
      return;
    }
    CopyWord<uint64_t>(s + n - 8, d + n - 8);
    const int64_t alignedEnd = n - int64_t((reinterpret_cast<uintptr_t>(d) + n) & 7);
    for (int64_t p = alignedEnd - 8; p > 0; p -= 8) CopyWord<uint64_t>(s + p, d + p);
    CopyWord<uint64_t>(s, d);
  }
}

template <bool kSrcAligned>
inline __m128i Load16(const uint8_t* p) {
  return kSrcAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(p))
                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Destination 16-byte aligned: 64-byte blocks, 16-byte blocks, then the short tail.
template <bool kSrcAligned>
void CopyForward(const uint8_t* s, uint8_t* d, int64_t n) {
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i x0 = Load16<kSrcAligned>(s), x1 = Load16<kSrcAligned>(s + 16);
    const __m128i x2 = Load16<kSrcAligned>(s + 32), x3 = Load16<kSrcAligned>(s + 48);
    Store16(d, x0);
    Store16(d + 16, x1);
    Store16(d + 32, x2);
    Store16(d + 48, x3);
  }
  for (; n >= 16; n -= 16, s += 16, d += 16) Store16(d, Load16<kSrcAligned>(s));
  CopyShort(s, d, n);
}

// Destination 16-byte aligned, at least kStreamBlock bytes or the tail of a streamed copy:
// non-temporal stores, each block read ahead first, then a fence before the last bytes.
void CopyStreaming(const uint8_t* s, uint8_t* d, int64_t n) {
  for (; n >= kStreamBlock; n -= kStreamBlock, s += kStreamBlock, d += kStreamBlock) {
    TouchForward(s, kStreamBlock, kTouchStride);
    for (int64_t i = 0; i < kStreamBlock; i += 64) {
      const __m128i x0 = Load16<false>(s + i), x1 = Load16<false>(s + i + 16);
      const __m128i x2 = Load16<false>(s + i + 32), x3 = Load16<false>(s + i + 48);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), x0);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), x1);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), x2);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), x3);
    }
  }
  TouchBackward(s, n, kTouchStride);
  for (; n >= 16; n -= 16, s += 16, d += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), Load16<false>(s));
  _mm_sfence();
  CopyShort(s, d, n);
}

#if TORVEL_PATH_LEVEL >= 2
// Both pointers 16-byte aligned. The direction avoids loads that alias the stores just made
// modulo 4096 (which stall on the store buffer): forward when the source runs a little ahead of
// the destination within a page, backward otherwise.
void CopyBothAligned(const uint8_t* s, uint8_t* d, int64_t n) {
  const int64_t dist = int64_t(reinterpret_cast<uintptr_t>(s) & 4095) -
                       int64_t(reinterpret_cast<uintptr_t>(d) & 4095);
  if ((dist > 0 && dist <= 160) || dist < -3936) {
    int64_t off = 0;
    for (; n - off >= 64; off += 64) {
      const __m128i x0 = Load16<true>(s + off), x1 = Load16<true>(s + off + 16);
      const __m128i x2 = Load16<true>(s + off + 32), x3 = Load16<true>(s + off + 48);
      Store16(d + off, x0);
      Store16(d + off + 16, x1);
      Store16(d + off + 32, x2);
      Store16(d + off + 48, x3);
    }
    const int64_t rest = n - off;
    if (rest & 32) {
      Store16(d + off, Load16<true>(s + off));
      Store16(d + off + 16, Load16<true>(s + off + 16));
      off += 32;
    }
    if (rest & 16) {
      Store16(d + off, Load16<true>(s + off));
      off += 16;
    }
    if (rest & 8) {
      CopyWord<uint64_t>(s + off, d + off);
      off += 8;
    }
    if (rest & 4) {
      CopyWord<uint32_t>(s + off, d + off);
      off += 4;
    }
    if (rest & 2) {
      CopyWord<uint16_t>(s + off, d + off);
      off += 2;
    }
    if (rest & 1) d[off] = s[off];
    return;
  }
  int64_t end = n;
  if (n & 1) {
    end -= 1;
    d[end] = s[end];
  }
  if (n & 2) {
    end -= 2;
    CopyWord<uint16_t>(s + end, d + end);
  }
  if (n & 4) {
    end -= 4;
    CopyWord<uint32_t>(s + end, d + end);
  }
  if (n & 8) {
    end -= 8;
    CopyWord<uint64_t>(s + end, d + end);
  }
  if (n & 16) {
    end -= 16;
    Copy16(s + end, d + end);
  }
  if (n & 32) {
    end -= 32;
    Copy16(s + end + 16, d + end + 16);
    Copy16(s + end, d + end);
  }
  for (end -= 64; end >= 0; end -= 64) {
    const __m128i x3 = Load16<true>(s + end + 48), x2 = Load16<true>(s + end + 32);
    const __m128i x1 = Load16<true>(s + end + 16), x0 = Load16<true>(s + end);
    Store16(d + end + 48, x3);
    Store16(d + end + 32, x2);
    Store16(d + end + 16, x1);
    Store16(d + end, x0);
  }
}

// Destination aligned, source K bytes past a 16-byte boundary (K = 4, 8 or 12): each aligned
// store is built from two aligned loads. The first 16 bytes go unaligned, so the aligned loads
// start inside the source; the loop stops while the furthest load still ends inside it.
template <int K>
void CopyShifted(const uint8_t* s, uint8_t* d, int64_t n) {
  Copy16(s, d);
  s += 16, d += 16, n -= 16;
  const uint8_t* a = s - K;
  __m128i prev = Load16<true>(a);
  for (; n >= 80; n -= 64, s += 64, d += 64, a += 64) {
    const __m128i x1 = Load16<true>(a + 16), x2 = Load16<true>(a + 32);
    const __m128i x3 = Load16<true>(a + 48), x4 = Load16<true>(a + 64);
    Store16(d, _mm_alignr_epi8(x1, prev, K));
    Store16(d + 16, _mm_alignr_epi8(x2, x1, K));
    Store16(d + 32, _mm_alignr_epi8(x3, x2, K));
    Store16(d + 48, _mm_alignr_epi8(x4, x3, K));
    prev = x4;
  }
  CopyForward<false>(s, d, n);
}
#endif

// Destination 16-byte aligned, n >= 0: the ordinary (cached) copy.
void CopyToAligned(const uint8_t* s, uint8_t* d, int64_t n) {
#if TORVEL_PATH_LEVEL >= 2
  switch (reinterpret_cast<uintptr_t>(s) & 15) {
    case 0:
      return CopyBothAligned(s, d, n);
    case 4:
      return CopyShifted<4>(s, d, n);
    case 8:
      return CopyShifted<8>(s, d, n);
    case 12:
      return CopyShifted<12>(s, d, n);
    default:
      return CopyForward<false>(s, d, n);
  }
#else
  if (IsAligned16(s)) return CopyForward<true>(s, d, n);
  CopyForward<false>(s, d, n);
#endif
}

}  // namespace

// ---- Streaming decisions -------------------------------------------------------------------

bool ownsCopyStreams(int64_t remainingBytes) {
  if (remainingBytes < kCopyProbeBytes) return false;
  int64_t size = ProbeTableCacheSize();
  if (size == 0) return false;
  // The SSE3 path shares the cache among the package's cores and streams past half a share.
  if constexpr (kPathLevel < 2) size /= vyx_get_cores_on_die();
  return remainingBytes >= size / 2;
}

bool ownsZeroStreams(int64_t remainingBytes) {
  if (remainingBytes <= kZeroProbeBytes) return false;
  const int64_t size = ProbeTableCacheSize();
  return size != 0 && remainingBytes >= size;
}

bool ownsSetStreams(int64_t remainingElements, int elementBytes) {
  const int64_t size = ProbeTableCacheSize();
  return size != 0 && remainingElements > size / elementBytes;
}

// ---- Kernels -------------------------------------------------------------------------------

uint8_t* ownsZero_8u(uint8_t* pDst, int64_t bytes) {
  uint8_t* d = pDst;
  int64_t n = bytes;
  if (n < 16) {
    ZeroShort(d, n);
    return pDst;
  }
  if (!IsAligned16(d)) {
    if (reinterpret_cast<uintptr_t>(d) & 1) *d++ = 0;
    if (reinterpret_cast<uintptr_t>(d) & 2) StoreUnaligned<uint16_t>(d, 0), d += 2;
    if (reinterpret_cast<uintptr_t>(d) & 4) StoreUnaligned<uint32_t>(d, 0), d += 4;
    if (reinterpret_cast<uintptr_t>(d) & 8) StoreUnaligned<uint64_t>(d, 0), d += 8;
    n -= d - pDst;
  }
  const __m128i z = _mm_setzero_si128();
  if (ownsZeroStreams(n)) {
    for (; n >= 64; n -= 64, d += 64) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), z);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), z);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), z);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), z);
    }
    for (; n >= 16; n -= 16, d += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(d), z);
    _mm_sfence();
    ZeroShort(d, n);
    return pDst;
  }
  for (; n >= 64; n -= 64, d += 64) {
    Store16(d, z);
    Store16(d + 16, z);
    Store16(d + 32, z);
    Store16(d + 48, z);
  }
  for (; n >= 16; n -= 16, d += 16) Store16(d, z);
  ZeroShort(d, n);
  return pDst;
}

uint8_t* ownsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int64_t bytes) {
  const uint8_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t n = bytes;
  if (n < 64) {
    CopyShort(s, d, n);
    return pDst;
  }
  if (!IsAligned16(d)) {
    // The first 16 bytes unaligned; the rest from the destination's next 16-byte boundary.
    Copy16(s, d);
    const int64_t head = BytesToBoundary16(d);
    s += head, d += head, n -= head;
    if (n < 64) {
      CopyShort(s, d, n);
      return pDst;
    }
    if (IsAligned16(s)) {
      CopyToAligned(s, d, n);
      return pDst;
    }
  }
  if (ownsCopyStreams(n)) {
    CopyStreaming(s, d, n);
    return pDst;
  }
  CopyToAligned(s, d, n);
  return pDst;
}

uint16_t* ownsSet_16u_M7(const uint16_t* pVal, uint16_t* pDst, int len) {
  FillElements<2>(pVal, pDst, len);
  return pDst;
}
int32_t* ownsSet_32s_M7(const int32_t* pVal, int32_t* pDst, int len) {
  FillElements<4>(pVal, pDst, len);
  return pDst;
}
int64_t* ownsSet_64s_M7(const int64_t* pVal, int64_t* pDst, int len) {
  FillElements<8>(pVal, pDst, len);
  return pDst;
}
complex64f* ownsSet_64sc_M7(const complex64f* pVal, complex64f* pDst, int len) {
  FillElements<16>(pVal, pDst, len);
  return pDst;
}

int32_t* ownsSet_32s(int32_t value, int32_t* pDst, int len) {
  return ownsSet_32s_M7(&value, pDst, len);
}
int64_t* ownsSet_64s(int64_t value, int64_t* pDst, int len) {
  return ownsSet_64s_M7(&value, pDst, len);
}

// ---- Front ends ----------------------------------------------------------------------------

namespace {

StatusCode CopyBytes(const void* pSrc, void* pDst, int len, int64_t elementBytes) {
  const StatusCode st = CheckVectorArgs(len, pSrc, pDst);
  if (st != vyxStsNoErr) return st;
  ownsCopy_8u(static_cast<const uint8_t*>(pSrc), static_cast<uint8_t*>(pDst), len * elementBytes);
  return vyxStsNoErr;
}

StatusCode ZeroBytes(void* pDst, int len, int64_t elementBytes) {
  const StatusCode st = CheckVectorArgs(len, pDst);
  if (st != vyxStsNoErr) return st;
  ownsZero_8u(static_cast<uint8_t*>(pDst), len * elementBytes);
  return vyxStsNoErr;
}

}  // namespace

StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 4);
}
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 8);
}
StatusCode vyxsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 1);
}

StatusCode vyxsZero_32f(float* pDst, int len) { return ZeroBytes(pDst, len, 4); }
StatusCode vyxsZero_64f(double* pDst, int len) { return ZeroBytes(pDst, len, 8); }
StatusCode vyxsZero_8u(uint8_t* pDst, int len) { return ZeroBytes(pDst, len, 1); }

// The value goes out by its bit pattern: -0, denormals and NaN payloads arrive unchanged.
StatusCode vyxsSet_32f(float val, float* pDst, int len) {
  const StatusCode st = CheckVectorArgs(len, pDst);
  if (st != vyxStsNoErr) return st;
  int32_t bits;
  std::memcpy(&bits, &val, 4);
  ownsSet_32s(bits, reinterpret_cast<int32_t*>(pDst), len);
  return vyxStsNoErr;
}
StatusCode vyxsSet_64f(double val, double* pDst, int len) {
  const StatusCode st = CheckVectorArgs(len, pDst);
  if (st != vyxStsNoErr) return st;
  int64_t bits;
  std::memcpy(&bits, &val, 8);
  ownsSet_64s(bits, reinterpret_cast<int64_t*>(pDst), len);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
