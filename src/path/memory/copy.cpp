// Byte copies: the vector copy kernel (one form for SSE3, one for SSSE3 and up) and the image
// copies (the SSE3 run kernel and the SSSE3/SSE4.1 region kernel), built from the shared blocks.
#include "path/memory/copy.h"

#include "path/memory/blocks.h"
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// Two 16-byte aligned ranges: a load just after a store to the same offset within a 4 KiB page
// waits on the store buffer, so the copies choose their direction from the two addresses modulo
// 4096, with d = (source mod 4096) - (destination mod 4096). The vector copy goes forward only
// when the source runs 1 to 160 bytes ahead (0 < d <= 160, or d < -3936 across a page), the image
// copy goes backward only when the source lies 1 to 160 bytes behind (-160 <= d < 0, or
// d >= 3936). The rules differ because each is the access order its operation is documented to
// take (the benchmarks place buffers by them); for the disjoint ranges that both operations
// require, either direction gives the same bytes.
inline int64_t PageDistance(const uint8_t* s, const uint8_t* d) {
  return int64_t(AddressOf(s) & 4095) - int64_t(AddressOf(d) & 4095);
}
#if TORVEL_PATH_LEVEL >= 2  // only the SSSE3 and SSE4.1 vector copies choose by it
inline bool VectorCopyForward(const uint8_t* s, const uint8_t* d) {
  const int64_t dist = PageDistance(s, d);
  return (dist > 0 && dist <= 160) || dist < -3936;
}
#endif
inline bool ImageCopyBackward(const uint8_t* s, const uint8_t* d) {
  const int64_t gap = PageDistance(s, d);
  return gap >= 3936 || (gap >= -160 && gap < 0);
}

// ---- Vector copy -----------------------------------------------------------------------------

// Past this many bytes the vector copy asks whether to stream; streamed blocks are read ahead by
// one touch per kTouchStride bytes.
constexpr int64_t kCopyProbeBytes = kPathLevel >= 2 ? 0x100000 : 0x80000;
constexpr int kTouchStride = kPathLevel >= 2 ? 64 : 128;

// Fewer than 64 bytes. SSE3: backward, in 8-byte words whose stores end on 8-byte boundaries of
// the destination. SSSE3 and up: forward in pieces of 32, 16, 8 and 4 bytes by the bits of n,
// then the last one to three bytes.
void CopyShort(const uint8_t* s, uint8_t* d, int64_t n) {
  if constexpr (kPathLevel >= 2) {
    CopyShortForward(s, d, n);
  } else {
    if (n < 8) {
      for (int64_t i = n - 1; i >= 0; --i) d[i] = s[i];
      return;
    }
    Move<8>(d + n - 8, s + n - 8);
    const int64_t alignedEnd = n - int64_t((AddressOf(d) + n) & 7);
    for (int64_t p = alignedEnd - 8; p > 0; p -= 8) Move<8>(d + p, s + p);
    Move<8>(d, s);
  }
}

// Destination 16-byte aligned: 64-byte blocks, 16-byte blocks, then the short tail.
template <SrcLoad kLoad>
void CopyForward(const uint8_t* s, uint8_t* d, int64_t n) {
  CopyBlocks64<kLoad>(s, d, n);
  CopyUnits16<kLoad>(s, d, n);
  CopyShort(s, d, n);
}

// Destination 16-byte aligned, at least kStreamBlock bytes or the tail of a streamed copy:
// non-temporal stores, each block read ahead first, then a fence before the last bytes.
void CopyStreaming(const uint8_t* s, uint8_t* d, int64_t n) {
  StreamTouchedBlocks(s, d, n, kTouchStride);
  TouchDown(s, n - 1, kTouchStride);
  StreamUnits16(s, d, n);
  _mm_sfence();
  CopyShort(s, d, n);
}

#if TORVEL_PATH_LEVEL >= 2
// Destination aligned, source K bytes past a 16-byte boundary (K = 4, 8 or 12): the first 16
// bytes go unaligned, so the joined loads start inside the source.
template <int K>
void CopyShifted(const uint8_t* s, uint8_t* d, int64_t n) {
  StoreU(d, LoadU(s));
  s += 16, d += 16, n -= 16;
  CopyJoinedBlocks<K>(s, d, n);
  CopyForward<SrcLoad::kUnaligned>(s, d, n);
}
#endif

// Destination 16-byte aligned, n >= 0: the ordinary (cached) copy.
void CopyToAligned(const uint8_t* s, uint8_t* d, int64_t n) {
#if TORVEL_PATH_LEVEL >= 2
  switch (BytesPast16(s)) {
    case 0:
      if (VectorCopyForward(s, d)) {
        CopyBlocks64<SrcLoad::kAligned>(s, d, n);
        return CopyTailToAligned(s, d, n);
      }
      return CopyBackwardAligned(s, d, n);
    case 4:
      return CopyShifted<4>(s, d, n);
    case 8:
      return CopyShifted<8>(s, d, n);
    case 12:
      return CopyShifted<12>(s, d, n);
    default:
      return CopyForward<SrcLoad::kUnaligned>(s, d, n);
  }
#else
  if (IsAligned(s)) return CopyForward<SrcLoad::kAligned>(s, d, n);
  CopyForward<SrcLoad::kUnaligned>(s, d, n);
#endif
}

// ---- Image copy ------------------------------------------------------------------------------

constexpr int64_t kStreamingTotal = 1048576;  // region kernel: ask the cache from 1 MiB on

// Source K bytes off a 16-byte boundary, destination aligned: while 64 bytes remain, 16 bytes go
// across singly (so the aligned-down address lies inside the row), then joined blocks.
template <int K>
void CopyRowShifted(const uint8_t*& s, uint8_t*& d, int64_t& n) {
  while (n >= 64) {
    StoreA(d, LoadU(s));
    s += 16, d += 16, n -= 16;
    CopyJoinedBlocks<K>(s, d, n);
  }
}

// One row of at least 64 bytes by the ordinary (cached) path.
void CopyRowOrdinary(const uint8_t* s, uint8_t* d, int64_t n) {
  if (const unsigned mis = BytesPast16(d)) {
    StoreU(d, LoadU(s));
    const unsigned k = 16 - mis;
    s += k, d += k, n -= k;
    if (n < 64) return CopyTailToAligned(s, d, n);
  }
  const unsigned srcMod = BytesPast16(s);
  if (srcMod == 0) {
    if (ImageCopyBackward(s, d)) return CopyBackwardAligned(s, d, n);
    CopyBlocks64<SrcLoad::kAligned>(s, d, n);
  } else if (srcMod & 3) {
    CopyBlocks64<SrcLoad::kUnaligned>(s, d, n);
  } else if (srcMod == 4) {
    CopyRowShifted<4>(s, d, n);
  } else if (srcMod == 8) {
    CopyRowShifted<8>(s, d, n);
  } else {
    CopyRowShifted<12>(s, d, n);
  }
  CopyTailToAligned(s, d, n);
}

// One row streamed past the cache, from the destination's first 16-byte boundary; the stream
// blocks are touched line by line first. The caller fences.
void CopyRowStreaming(const uint8_t* s, uint8_t* d, int64_t n) {
  for (; n > 0 && !IsAligned(d); --n) *d++ = *s++;
  StreamTouchedBlocks(s, d, n, 64);
  TouchDown(s, n - 64, 64);
  StreamUnits16(s, d, n);
  for (int64_t i = 0; i < n; ++i) d[i] = s[i];
}

}  // namespace

bool ownsCopyStreams(int64_t remainingBytes) {
  if (remainingBytes < kCopyProbeBytes) return false;
  int64_t size = ownGetTableCacheSize();
  if (size == 0) return false;
  // The SSE3 path shares the cache among the package's cores and streams past half a share.
  if constexpr (kPathLevel < 2) size /= ownGetTableCacheCores();
  return remainingBytes >= size / 2;
}

uint8_t* ownsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int64_t bytes) {
  const uint8_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t n = bytes;
  if (n < 64) {
    CopyShort(s, d, n);
    return pDst;
  }
  if (!IsAligned(d)) {
    // The first 16 bytes unaligned; the rest from the destination's next 16-byte boundary.
    StoreU(d, LoadU(s));
    const int64_t head = BytesTo16(d);
    s += head, d += head, n -= head;
    if (n < 64) {
      CopyShort(s, d, n);
      return pDst;
    }
    if (IsAligned(s)) {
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

// Four 16-byte moves per block, loads chosen by the source alignment; 8-byte moves and the
// 4-, 2- and 1-byte pieces for the tail.
void owniCopy_8u_C1_M7(const uint8_t* s, uint8_t* d, size_t bytes, int nonTemporal) {
  int64_t n = int64_t(bytes);
  if (n >= 64) {
    if (const unsigned mis = BytesPast16(d)) {
      StoreU(d, LoadU(s));
      const unsigned k = 16 - mis;
      s += k, d += k, n -= k;
    }
    if (n >= 64) {
      if (nonTemporal) {
        StreamBlocks64(s, d, n);
        _mm_sfence();
      } else if (!IsAligned<8>(s)) {
        CopyBlocks64<SrcLoad::kUnaligned>(s, d, n);
      } else if (!IsAligned(s)) {
        CopyBlocks64<SrcLoad::kHalves>(s, d, n);
      } else {
        CopyBlocks64<SrcLoad::kAligned>(s, d, n);
      }
    }
  }
  for (; n >= 8; n -= 8, s += 8, d += 8) Move<8>(d, s);
  CopyBelow8(s, d, n);
}

int owniCopy8uasStreams(int64_t rowBytes, int64_t total) {
  if (rowBytes < 64 || total < kStreamingTotal) return 0;
  const int64_t cache = ownGetTableCacheSize();
  return cache != 0 && total >= cache / 2;
}

void owniCopy8uas(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int64_t rowBytes,
                  int rows) {
  const int64_t total = rowBytes * rows;
  if (rowBytes == srcStep && rowBytes == dstStep) rowBytes = total, rows = 1;
  if (rowBytes < 64) {
    for (int y = 0; y < rows; ++y)
      CopyShortForward(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
  } else if (owniCopy8uasStreams(rowBytes, total)) {
    for (int y = 0; y < rows; ++y)
      CopyRowStreaming(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
    _mm_sfence();
  } else {
    for (int y = 0; y < rows; ++y)
      CopyRowOrdinary(RowAt(pSrc, y, srcStep), RowAt(pDst, y, dstStep), rowBytes);
  }
}

}  // namespace torvel::TORVEL_PATH
