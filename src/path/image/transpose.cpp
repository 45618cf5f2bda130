// Image transpose: front end and choice of method, band kernels, the tiled method with
// non-temporal stores, and the four-channel and in-place kernels.
#include "path/image/transpose.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// Tile side in elements: 128 x 128 pixels of 4 bytes are 65536 bytes. The tiled driver cuts the
// region into such tiles, plus a narrower last column of tiles and a shorter last row of tiles.
constexpr int kTile = 128;  // tile side: 64 KiB of source per tile

// Four rows of four elements become four columns.
inline void Transpose4(__m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  // t0 holds a00 a10 a01 a11 and t1 holds a20 a30 a21 a31. The 64-bit unpacks join their halves,
  // so a0 becomes a00 a10 a20 a30 (column 0) and a1 becomes column 1; t2 and t3 give columns 2 and
  // 3 the same way.
  const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
  const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
  a0 = _mm_unpacklo_epi64(t0, t1);
  a1 = _mm_unpackhi_epi64(t0, t1);
  a2 = _mm_unpacklo_epi64(t2, t3);
  a3 = _mm_unpackhi_epi64(t2, t3);
}

inline __m128i Gather4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3) {
  return _mm_setr_epi32(LoadUnaligned<int32_t>(p0), LoadUnaligned<int32_t>(p1),
                        LoadUnaligned<int32_t>(p2), LoadUnaligned<int32_t>(p3));
}

inline void Swap32(uint8_t* p, uint8_t* q) {
  const uint32_t a = LoadUnaligned<uint32_t>(p), b = LoadUnaligned<uint32_t>(q);
  StoreUnaligned(p, b), StoreUnaligned(q, a);
}

// Byte offset of the i-th 32-bit element, widened before the multiply so that large indices don't
// wrap in 32 bits.
inline ptrdiff_t Elem(unsigned i) { return ptrdiff_t(i) * 4; }

// One source column j of the band into destination row j: single elements up to a 16-byte
// boundary of the destination, then four rows per aligned store.
void TransposeColumn(const uint8_t* col, int srcStep, uint8_t* drow, unsigned bandHeight) {
  unsigned i = 0;
  // Destination addresses advance by 4, so a row address that is not a multiple of 4 never reaches
  // a boundary, and then this loop moves the whole column.
  for (; i < bandHeight && !IsAligned(drow + Elem(i)); ++i)
    Move<4>(drow + Elem(i), RowAt(col, i, srcStep));
  // Each aligned store gathers element j of four consecutive source rows; the tail takes the last
  // 0 to 3 elements.
  for (; i + 4 <= bandHeight; i += 4)
    StoreA(drow + Elem(i), Gather4(RowAt(col, i, srcStep), RowAt(col, i + 1, srcStep),
                                   RowAt(col, i + 2, srcStep), RowAt(col, i + 3, srcStep)));
  for (; i < bandHeight; ++i) Move<4>(drow + Elem(i), RowAt(col, i, srcStep));
}

// Four source columns of the band, 4 x 4 blocks held in registers: each source row gives two
// 8-byte loads, each destination row one aligned store per block.
void TransposeColumns4(const uint8_t* col, int srcStep, uint8_t* d0, int dstStep,
                       unsigned bandHeight) {
  uint8_t* const d1 = RowAt(d0, 1, dstStep);
  uint8_t* const d2 = RowAt(d0, 2, dstStep);
  uint8_t* const d3 = RowAt(d0, 3, dstStep);
  unsigned i = 0;
  for (; i + 4 <= bandHeight; i += 4) {
    const uint8_t* r0 = RowAt(col, i, srcStep);
    const uint8_t* r1 = RowAt(col, i + 1, srcStep);
    const uint8_t* r2 = RowAt(col, i + 2, srcStep);
    const uint8_t* r3 = RowAt(col, i + 3, srcStep);
    auto lo = [](const uint8_t* p) { return LoadLow64(p); };
    // u01 interleaves elements 0 and 1 of r0 and r1. Its low half joined with u23's gives column 0
    // of the four rows and its high half column 1; v01 and v23 do the same for columns 2 and 3.
    const __m128i u01 = _mm_unpacklo_epi32(lo(r0), lo(r1));
    const __m128i u23 = _mm_unpacklo_epi32(lo(r2), lo(r3));
    const __m128i v01 = _mm_unpacklo_epi32(lo(r0 + 8), lo(r1 + 8));
    const __m128i v23 = _mm_unpacklo_epi32(lo(r2 + 8), lo(r3 + 8));
    // These stores are aligned because the caller requires d0 and dstStep on 16-byte boundaries,
    // and i is a multiple of 4, so Elem(i) is a multiple of 16.
    StoreA(d0 + Elem(i), _mm_unpacklo_epi64(u01, u23));
    StoreA(d1 + Elem(i), _mm_unpackhi_epi64(u01, u23));
    StoreA(d2 + Elem(i), _mm_unpacklo_epi64(v01, v23));
    StoreA(d3 + Elem(i), _mm_unpackhi_epi64(v01, v23));
  }
  for (; i < bandHeight; ++i) {
    const uint8_t* r = RowAt(col, i, srcStep);
    Move<4>(d0 + Elem(i), r), Move<4>(d1 + Elem(i), r + 4);
    Move<4>(d2 + Elem(i), r + 8), Move<4>(d3 + Elem(i), r + 12);
  }
}

// Touch pass of a tile: one element per 64 bytes of every source row.
int32_t TouchTile(const int32_t* pSrc, int srcStep, int width, int height) {
  // The OR of every touched value is returned so the reads stay live. Here srcStep counts 32-bit
  // elements, not bytes.
  int32_t seen = 0;
#if TORVEL_PATH_LEVEL >= 3
  __m128i acc = _mm_setzero_si128();
#endif
  for (int r = 0; r < height; ++r) {
    const int32_t* row = pSrc + ptrdiff_t(r) * srcStep;
    int c = 0;
#if TORVEL_PATH_LEVEL >= 3
    // Four touches per pass, only while the last of them still lies inside the row. For width 100
    // this covers elements 0 to 48, and the scalar loop then takes 64, 80 and 96: the same
    // elements the scalar loop alone would touch.
    for (; c + 48 < width; c += 64) {
      __m128i v = _mm_cvtsi32_si128(Touch(row + c));
      v = _mm_insert_epi32(v, Touch(row + c + 16), 1);
      v = _mm_insert_epi32(v, Touch(row + c + 32), 2);
      v = _mm_insert_epi32(v, Touch(row + c + 48), 3);
      acc = _mm_or_si128(acc, v);
    }
#endif
    for (; c < width; c += 16) seen |= Touch(row + c);
  }
#if TORVEL_PATH_LEVEL >= 3
  acc = _mm_or_si128(acc, _mm_srli_si128(acc, 8));
  acc = _mm_or_si128(acc, _mm_srli_si128(acc, 4));
  seen |= _mm_cvtsi128_si32(acc);
#endif
  return seen;
}

using BandKernel = void (*)(const int32_t*, int, int32_t*, int, unsigned, unsigned);

}  // namespace

void owniTranspose_32s_C1R_M7(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                              unsigned width, unsigned bandHeight) {
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  unsigned j = 0;
  // The four-column kernel is chosen only when the source is 8-byte aligned with an
  // 8-byte-multiple step and the destination is 16-byte aligned with a 16-byte-multiple step.
  // Otherwise every column goes one at a time.
  const bool blocked = IsAligned<8>(s) && (srcStep & 7) == 0 && IsAligned(d) && (dstStep & 15) == 0;
  if (blocked) {
    for (; j + 4 <= width; j += 4)
      TransposeColumns4(s + Elem(j), srcStep, RowAt(d, j, dstStep), dstStep, bandHeight);
  }
  // Handles columns left over from the groups of four, for example columns 8 and 9 of a blocked
  // band of width 10.
  for (; j < width; ++j) TransposeColumn(s + Elem(j), srcStep, RowAt(d, j, dstStep), bandHeight);
}

void owniTranspose_32s_C1R_M7_NT(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                 unsigned width, unsigned bandHeight) {
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  auto stream = [](uint8_t* p, uint32_t v) { _mm_stream_si32(reinterpret_cast<int*>(p), int(v)); };
  unsigned j = 0;
  // Two columns per pass: one 8-byte span of each source row feeds destination rows j and j + 1
  // through 4-byte streaming stores.
  for (; j + 2 <= width; j += 2) {
    const uint8_t* col = s + Elem(j);
    uint8_t* d0 = RowAt(d, j, dstStep);
    uint8_t* d1 = RowAt(d, j + 1, dstStep);
    for (unsigned i = 0; i < bandHeight; ++i) {
      const uint8_t* r = RowAt(col, i, srcStep);
      stream(d0 + Elem(i), LoadUnaligned<uint32_t>(r));
      stream(d1 + Elem(i), LoadUnaligned<uint32_t>(r + 4));
    }
  }
  if (j < width) {
    const uint8_t* col = s + Elem(j);
    uint8_t* d0 = RowAt(d, j, dstStep);
    for (unsigned i = 0; i < bandHeight; ++i)
      stream(d0 + Elem(i), LoadUnaligned<uint32_t>(RowAt(col, i, srcStep)));
  }
  // Streaming stores are weakly ordered; the fence orders them before any later store.
  _mm_sfence();
}

void owniTranspose_32s_C4R_M7(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                              unsigned width, unsigned bandHeight) {
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  // Each pixel is 16 bytes, so one vector. Aligned vector moves need both bases and both steps on
  // 16-byte boundaries; otherwise each pixel moves as four 4-byte pieces.
  const bool aligned = IsAligned(s) && IsAligned(d) && (srcStep & 15) == 0 && (dstStep & 15) == 0;
  for (unsigned j = 0; j < width; ++j) {
    const uint8_t* col = s + 16 * ptrdiff_t(j);
    uint8_t* drow = RowAt(d, j, dstStep);
    unsigned i = 0;
    if (aligned) {
      for (; i + 8 <= bandHeight; i += 8) {
        __m128i v[8];
        for (unsigned k = 0; k < 8; ++k) v[k] = LoadA(RowAt(col, i + k, srcStep));
        for (unsigned k = 0; k < 8; ++k) StoreA(drow + 16 * ptrdiff_t(i + k), v[k]);
      }
      for (; i < bandHeight; ++i) StoreA(drow + 16 * ptrdiff_t(i), LoadA(RowAt(col, i, srcStep)));
    } else {
      for (; i < bandHeight; ++i) {
        const uint8_t* p = RowAt(col, i, srcStep);
        uint8_t* q = drow + 16 * ptrdiff_t(i);
        Move<4>(q, p), Move<4>(q + 4, p + 4), Move<4>(q + 8, p + 8), Move<4>(q + 12, p + 12);
      }
    }
  }
}

// The loops assume a width that is a multiple of 4 and a height that is a multiple of 16. The tile
// plan admits only such regions, and every tile's width and height keep those multiples because
// 128 has them.
int32_t owniTransposeWxH_32sC1(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                               int width, int height) {
  // Touches the whole tile before the loads that transpose it.
  const int32_t seen = TouchTile(pSrc, srcStep, width, height);
  for (int c = 0; c < width; c += 4) {
    for (int r = 0; r < height; r += 16) {
      __m128i v[4][4];  // [group of four rows][destination row c + k]
      for (int g = 0; g < 4; ++g) {
        // Sixteen source rows are handled as four 4 x 4 blocks; after Transpose4, v[g][k] holds
        // column c + k for rows r + 4g to r + 4g + 3.
        for (int k = 0; k < 4; ++k) v[g][k] = LoadA(pSrc + ptrdiff_t(r + 4 * g + k) * srcStep + c);
        Transpose4(v[g][0], v[g][1], v[g][2], v[g][3]);
      }
      for (int k = 0; k < 4; ++k) {
        // Destination row c + k receives elements r to r + 15, which is 64 bytes in four streaming
        // stores. Under the plan's 64-byte-aligned destination and step, this is one aligned
        // 64-byte span.
        int32_t* drow = pDst + ptrdiff_t(c + k) * dstStep + r;
        StoreNT(drow, v[0][k]), StoreNT(drow + 4, v[1][k]);
        StoreNT(drow + 8, v[2][k]), StoreNT(drow + 12, v[3][k]);
      }
    }
  }
  return seen;
}

void owniTranspose32s_C1R_mirx2(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                int width, int height) {
  // r0 and c0 give the tile's source row and column; the tile lands at destination row c0 and
  // column r0.
  auto tile = [&](int r0, int c0, int w, int h) {
    const int32_t seen = owniTransposeWxH_32sC1(pSrc + ptrdiff_t(r0) * srcStep + c0, srcStep,
                                                pDst + ptrdiff_t(c0) * dstStep + r0, dstStep, w, h);
    (void)seen;
  };
  // Width 300 and height 208 give fullCols 256, lastCols 44, fullRows 128 and lastRows 80. That
  // makes six tiles, three per row band, and the last tile of each band is 44 wide.
  const int fullRows = height - height % kTile, fullCols = width - width % kTile;
  const int lastCols = width % kTile, lastRows = height % kTile;
  for (int r0 = 0; r0 < fullRows; r0 += kTile) {
    for (int c0 = 0; c0 < fullCols; c0 += kTile) tile(r0, c0, kTile, kTile);
    if (lastCols) tile(r0, fullCols, lastCols, kTile);
  }
  if (lastRows) {
    for (int c0 = 0; c0 < fullCols; c0 += kTile) tile(fullRows, c0, kTile, lastRows);
    if (lastCols) tile(fullRows, fullCols, lastCols, lastRows);
  }
  // The tiles are written with non-temporal stores: order them before the caller sees the
  // destination (another thread may read it next).
  _mm_sfence();
}

// Swaps element (i, j) of the m-row, n-column block at a with element (j, i) of the block at b,
// for i < m and j < n.
void owniTranspose_32s_C1IR_M7(int32_t* pA, int32_t* pB, int step, int n, int m) {
  auto* a = reinterpret_cast<uint8_t*>(pA);
  auto* b = reinterpret_cast<uint8_t*>(pB);
  auto at = [step](uint8_t* base, int row, int col) {
    return RowAt(base, row, step) + 4 * ptrdiff_t(col);
  };
  int j = 0;
  // The 4 x 4 blocks need both bases and the step on 16-byte boundaries. Columns left over from
  // the groups of four, or all columns when unaligned, go through the 4-byte loop below.
  if (IsAligned(a) && IsAligned(b) && (step & 15) == 0) {
    for (; j + 4 <= n; j += 4) {
      int i = 0;
      for (; i + 4 <= m; i += 4) {
        __m128i ta[4], tb[4];
        for (int k = 0; k < 4; ++k) ta[k] = LoadA(at(a, i + k, j));
        Transpose4(ta[0], ta[1], ta[2], ta[3]);
        for (int k = 0; k < 4; ++k) {
          // Each row of b's block is read just before the transposed row of a replaces it. a's
          // block is overwritten only after all of b's rows are held.
          tb[k] = LoadA(at(b, j + k, i));
          StoreA(at(b, j + k, i), ta[k]);
        }
        Transpose4(tb[0], tb[1], tb[2], tb[3]);
        for (int k = 0; k < 4; ++k) StoreA(at(a, i + k, j), tb[k]);
      }
      for (; i < m; ++i)
        for (int k = 0; k < 4; ++k) Swap32(at(a, i, j + k), at(b, j + k, i));
    }
  }
  for (; j < n; ++j) {
    int i = 0;
    for (; i + 4 <= m; i += 4) {
      uint32_t va[4], vb[4];
      for (int k = 0; k < 4; ++k)
        va[k] = LoadUnaligned<uint32_t>(at(a, i + k, j)),
        vb[k] = LoadUnaligned<uint32_t>(at(b, j, i + k));
      for (int k = 0; k < 4; ++k)
        StoreUnaligned(at(a, i + k, j), vb[k]), StoreUnaligned(at(b, j, i + k), va[k]);
    }
    for (; i < m; ++i) Swap32(at(a, i, j), at(b, j, i));
  }
}

void owniTranspose_32s_C4IR_M7(int32_t* pA, int32_t* pB, int step, int n, int m) {
  auto* a = reinterpret_cast<uint8_t*>(pA);
  auto* b = reinterpret_cast<uint8_t*>(pB);
  auto at = [step](uint8_t* base, int row, int col) {
    return RowAt(base, row, step) + 16 * ptrdiff_t(col);
  };
  // 16-byte pixels are swapped as whole vectors, with no in-register transpose. The unaligned form
  // swaps each pixel as four 4-byte pieces.
  const bool aligned = IsAligned(a) && IsAligned(b) && (step & 15) == 0;
  for (int j = 0; j < n; ++j) {
    int i = 0;
    if (aligned) {
      for (; i + 4 <= m; i += 4) {
        __m128i va[4], vb[4];
        for (int k = 0; k < 4; ++k) va[k] = LoadA(at(a, i + k, j)), vb[k] = LoadA(at(b, j, i + k));
        for (int k = 0; k < 4; ++k) StoreA(at(a, i + k, j), vb[k]), StoreA(at(b, j, i + k), va[k]);
      }
      for (; i < m; ++i) {
        const __m128i va = LoadA(at(a, i, j)), vb = LoadA(at(b, j, i));
        StoreA(at(a, i, j), vb), StoreA(at(b, j, i), va);
      }
    } else {
      for (; i < m; ++i)
        for (int e = 0; e < 16; e += 4) Swap32(at(a, i, j) + e, at(b, j, i) + e);
    }
  }
}

TransposePlan owniTransposePlan(const void* pSrc, int srcStep, const void* pDst, int dstStep,
                                ImageSize roiSize) {
  const int w = roiSize.width, h = roiSize.height;
  // Source and destination together, in bytes.
  const int64_t pairBytes = 8 * int64_t(w) * h;
  if constexpr (kPathLevel >= 2) {
    // Tiles are chosen only for shapes that meet these conditions and only when the pair exceeds
    // the largest cache. A cache size of 0 counts as smaller than any nonempty pair.
    const bool tileShape = w > 512 && w % 4 == 0 && h % 16 == 0 && srcStep % 16 == 0 &&
                           IsAligned(pSrc) && dstStep % 64 == 0 && IsAligned<64>(pDst);
    if (tileShape) {
      int cache = 0;
      (void)vyxGetMaxCacheSizeB(&cache);
      if (cache < pairBytes) return {kTransposeTile, 0};
    }
    return {kTransposeBand, h < 32 ? h : 32};
  } else {
    const int band = h < 64 ? h : 64;
    // Take a cache of 8 MiB: the threshold is 8388608 - 524288 = 7864320 bytes. A 1000 x 1000
    // region (8000000 bytes) therefore streams, and since 1000 % 16 is 8, it runs as one band of
    // 1000 rows.
    if ((w < h ? w : h) > 256) {
      int cache = 0;
      (void)vyxGetMaxCacheSizeB(&cache);
      // Streams once the pair reaches 15/16 of the largest cache; a width that is not a
      // multiple of 16 makes the whole region one band.
      if (cache != 0 && pairBytes >= int64_t(cache) - cache / 16)
        return {kTransposeBandNT, w % 16 == 0 ? band : h};
    }
    return {kTransposeBand, band};
  }
}

namespace {

// The checked transpose of 32-bit pixels: the tiled driver, or bands of the band kernel; the
// float entry passes its pixels as such.
StatusCode Transpose32s(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                        ImageSize roiSize) {
  if (const StatusCode st = CheckImageArgs(roiSize, pSrc, pDst); st != vyxStsNoErr) return st;
  const TransposePlan plan = owniTransposePlan(pSrc, srcStep, pDst, dstStep, roiSize);
  // The tile plan's steps are multiples of 16 and 64 bytes, so dividing by 4 into element steps is
  // exact.
  if (plan.method == kTransposeTile) {
    owniTranspose32s_C1R_mirx2(pSrc, srcStep / 4, pDst, dstStep / 4, roiSize.width, roiSize.height);
    return vyxStsNoErr;
  }
  const BandKernel kernel =
      plan.method == kTransposeBandNT ? &owniTranspose_32s_C1R_M7_NT : &owniTranspose_32s_C1R_M7;
  const auto* s = reinterpret_cast<const uint8_t*>(pSrc);
  auto* d = reinterpret_cast<uint8_t*>(pDst);
  // The band of source rows starting at row done becomes the destination columns starting at done,
  // so the destination pointer moves Elem(done) bytes along row 0. Height 100 with band 32 gives
  // bands of 32, 32, 32 and 4.
  for (int done = 0; done < roiSize.height;) {
    const int left = roiSize.height - done;
    const int band = left < plan.band ? left : plan.band;
    kernel(reinterpret_cast<const int32_t*>(RowAt(s, done, srcStep)), srcStep,
           reinterpret_cast<int32_t*>(d + Elem(unsigned(done))), dstStep, unsigned(roiSize.width),
           unsigned(band));
    done += band;
  }
  return vyxStsNoErr;
}

}  // namespace

StatusCode vyxiTranspose_32s_C1R(const int32_t* pSrc, int srcStep, int32_t* pDst, int dstStep,
                                 ImageSize roiSize) {
  return Transpose32s(pSrc, srcStep, pDst, dstStep, roiSize);
}

// Floats are passed on as 32-bit patterns, and the kernels move those patterns unchanged.
StatusCode vyxiTranspose_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize roiSize) {
  return Transpose32s(reinterpret_cast<const int32_t*>(pSrc), srcStep,
                      reinterpret_cast<int32_t*>(pDst), dstStep, roiSize);
}

}  // namespace torvel::TORVEL_PATH
