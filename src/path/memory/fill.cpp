// Byte zero and fills: the vector zero and element-fill kernels (the same on every path) and the
// image run fill, built from the shared blocks.
#include "path/memory/fill.h"

#include "path/memory/blocks.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/join.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// ---- Vector zero -----------------------------------------------------------------------------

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

// ---- Vector fill -----------------------------------------------------------------------------

// The fill pattern: 16 bytes of the element at pVal repeated, built in a register (no bytes
// written to memory and read back whole, which would wait on the store buffer).
template <int E>
inline __m128i RepeatElement(const void* pVal) {
  if constexpr (E == 2) {
    return _mm_set1_epi16(LoadUnaligned<int16_t>(pVal));
  } else {
    return LoadRepeated(pVal, E);
  }
}

// One element: the low E bytes of the pattern, at any address.
template <int E>
inline void StoreElement(uint8_t* d, __m128i pat) {
  if constexpr (E == 16) {
    StoreU(d, pat);
  } else if constexpr (E == 8) {
    StoreLow64(d, pat);
  } else if constexpr (E == 4) {
    StoreUnaligned(d, _mm_cvtsi128_si32(pat));
  } else {
    StoreUnaligned(d, int16_t(_mm_cvtsi128_si32(pat)));
  }
}

// Fewer than 16 bytes of whole elements of at most 8 bytes, from both ends of the range.
inline void FillShort(uint8_t* d, int64_t bytes, __m128i pat) {
  if (bytes >= 8) {
    StoreLow64(d, pat);
    StoreLow64(d + bytes - 8, pat);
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
  StoreU(d, pat);
  uint8_t* a = d + (16 - BytesPast16(d));  // the next 16-byte boundary after d
  int64_t n = end - a;
  FillBlocks64(a, n, pat);
  FillUnits16(a, n, pat);
  if (n > 0) StoreU(end - 16, pat);
}

// Fills len elements of E bytes with the element at pVal.
template <int E>
void FillElements(const void* pVal, void* pDst, int len) {
  // A megabyte's worth of elements: below it the fill never probes the cache.
  constexpr int64_t kThreshold = (int64_t(1) << 20) / E;
  if (len < 1) return;
  const __m128i element = RepeatElement<E>(pVal);

  uint8_t* d = static_cast<uint8_t*>(pDst);
  int64_t count = len;
  __m128i pat = element;
  const int misalign = int(AddressOf(d) % E);
  if (misalign != 0) {
    if (misalign != E / 2) {
      for (int64_t i = 0; i < count; ++i) StoreElement<E>(d + i * E, element);
      return;
    }
    // Half an element off: the first and last elements go out whole, and the rest is the
    // pattern rotated by half an element from the next element boundary on.
    StoreElement<E>(d, element);
    StoreElement<E>(d + (count - 1) * E, element);
    d += E / 2;
    count -= 1;
    pat = Join<E / 2>(element, element);
  }

  if (count <= kThreshold) {
    FillBytes(d, count * E, pat);
    return;
  }
  while (!IsAligned(d)) {
    StoreElement<E>(d, pat);
    d += E;
    --count;
  }
  if (ownsSetStreams(count, E)) {
    int64_t bytes = count * E;
    StreamFillBlocks64(d, bytes, pat);
    StreamFillUnits16(d, bytes, pat);
    _mm_sfence();
    FillBytes(d, bytes, pat);
    return;
  }
  FillBytes(d, count * E, pat);
}

}  // namespace

// ---- Streaming decisions -------------------------------------------------------------------

bool ownsZeroStreams(int64_t remainingBytes) {
  if (remainingBytes <= kZeroProbeBytes) return false;
  const int64_t size = ownGetTableCacheSize();
  return size != 0 && remainingBytes >= size;
}

bool ownsSetStreams(int64_t remainingElements, int elementBytes) {
  const int64_t size = ownGetTableCacheSize();
  return size != 0 && remainingElements > size / elementBytes;
}

int owniSetNonTemporal(int64_t totalBytes) {
  if (totalBytes <= 524288) return 0;
  int cache = 0;
  if (vyxGetMaxCacheSizeB(&cache) != vyxStsNoErr) return 0;
  return totalBytes >= cache;
}

// ---- Kernels -------------------------------------------------------------------------------

uint8_t* ownsZero_8u(uint8_t* pDst, int64_t bytes) {
  uint8_t* d = pDst;
  int64_t n = bytes;
  if (n < 16) {
    ZeroShort(d, n);
    return pDst;
  }
  if (!IsAligned(d)) {
    if (AddressOf(d) & 1) *d++ = 0;
    if (AddressOf(d) & 2) StoreUnaligned<uint16_t>(d, 0), d += 2;
    if (AddressOf(d) & 4) StoreUnaligned<uint32_t>(d, 0), d += 4;
    if (AddressOf(d) & 8) StoreUnaligned<uint64_t>(d, 0), d += 8;
    n -= d - pDst;
  }
  const __m128i z = _mm_setzero_si128();
  if (ownsZeroStreams(n)) {
    StreamFillBlocks64(d, n, z);
    StreamFillUnits16(d, n, z);
    _mm_sfence();
  } else {
    FillBlocks64(d, n, z);
    FillUnits16(d, n, z);
  }
  ZeroShort(d, n);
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

// The image run: four-byte pixels, 64-byte blocks.
void owniSet_8u_C4_M7(const uint8_t* pPattern, uint8_t* pDst, size_t bytes, int nonTemporal) {
  FillPatternRun<4, 64>(pPattern, pDst, int64_t(bytes), nonTemporal);
}

}  // namespace torvel::TORVEL_PATH
