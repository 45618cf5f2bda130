// Large-order complex transforms: the block gather, scatter and factor passes, the tiled bit
// reversal, the plan tables, sizers and table builders, and the blocked drivers. Declarations
// only (included once per path).
//
// Between the row transforms and the final scatter the data are in the grouped layout: groups
// of V consecutive elements (V = 4 complex floats, 2 complex doubles), each group stored as its
// V real parts in one 16-byte vector and its V imaginary parts in the next, 32 bytes per group in
// both element types. Element offsets below count complex values in that layout.
#include <cstdint>

#include "path/complex.h"
#include "path/transform/fft_record.h"

namespace torvel::TORVEL_PATH {

// ---- Tile gather, scatter and factor passes -----------------------------------------------------

// Gather: row k (k < rows) of cols elements at src + k*stride goes to buf + k*cols, unchanged.
// Scatter: buf + k*cols goes back to dst + k*stride; with flag 1 every group is turned from the
// grouped layout into interleaved complex values on the way, any other flag copies.
// cols is a positive multiple of 8 (complex floats) or 4 (complex doubles), stride times the
// element size a multiple of 16 bytes; src and dst need no alignment, buf is 16-byte aligned.
void vyxs_cFft_BlkMerge_32fc(const complex32f* src, complex32f* buf, int64_t stride, int rows,
                             int cols);
void vyxs_cFft_BlkMerge_64fc(const complex64f* src, complex64f* buf, int64_t stride, int rows,
                             int cols);
void vyxs_cFft_BlkSplit_32fc(complex32f* dst, const complex32f* buf, int64_t stride, int rows,
                             int cols, int flag);
void vyxs_cFft_BlkSplit_64fc(complex64f* dst, const complex64f* buf, int64_t stride, int rows,
                             int cols, int flag);

// The converting scatter (flag 1) with non-temporal stores where dst is 16-byte aligned (plain
// stores elsewhere), followed by _mm_sfence(): for results too large to stay in the caches.
void vyxs_cFft_BlkSplit_32fc_NT(complex32f* dst, const complex32f* buf, int64_t stride, int rows,
                                int cols);
void vyxs_cFft_BlkSplit_64fc_NT(complex64f* dst, const complex64f* buf, int64_t stride, int rows,
                                int cols);

// One radix-4 or radix-8 pass in place on a grouped-layout tile of g groups, each of 4 (8) legs
// of h elements; the legs hold partial results in bit-reversed order and output q goes to leg q.
// twd is the pass's block twiddles (16-byte aligned; every group reads them from the start):
// per V positions T1, T2, T3 (radix 4) or T1 .. T7 (radix 8), each V real parts then V imaginary
// parts. Radix 4 with g = 1 is the compact last pass: T1, T2 for the first h/2 positions only,
// the second half's twiddles derived from them. buf2 is not read. g < 1 does nothing.
void vyxs_cFftFwd_Fact4_32fc(complex32f* buf, complex32f* buf2, int h, int g,
                             const complex32f* twd);
void vyxs_cFftInv_Fact4_32fc(complex32f* buf, complex32f* buf2, int h, int g,
                             const complex32f* twd);
void vyxs_cFftFwd_Fact4_64fc(complex64f* buf, complex64f* buf2, int h, int g,
                             const complex64f* twd);
void vyxs_cFftInv_Fact4_64fc(complex64f* buf, complex64f* buf2, int h, int g,
                             const complex64f* twd);
void vyxs_cFftFwd_Fact8_32fc(complex32f* buf, complex32f* buf2, int h, int g,
                             const complex32f* twd);
void vyxs_cFftInv_Fact8_32fc(complex32f* buf, complex32f* buf2, int h, int g,
                             const complex32f* twd);
void vyxs_cFftFwd_Fact8_64fc(complex64f* buf, complex64f* buf2, int h, int g,
                             const complex64f* twd);
void vyxs_cFftInv_Fact8_64fc(complex64f* buf, complex64f* buf2, int h, int g,
                             const complex64f* twd);

// ---- Tiled bit reversal -------------------------------------------------------------------------

// The tile list of a transform of 2^order points with tiles of 2^s by 2^s elements
// (T = 2^(order - 2s) entries, entry i = rev(i) << s over order - 2s bits), followed by the swap
// list of order 2s; returns the first 32-byte boundary at or after the end. tab need not be
// aligned.
int* vyxs_initTabBitRevLarge(int order, int s, int* tab);

// n = 2^m elements into bit-reversed order over m bits, in place, from the swap list of order m;
// n below 4 leaves the data as they are.
void vyxs_cBitRev1_Blk(complex32f* data, int64_t n, const int* list);
void vyxs_zBitRev1_Blk(complex64f* data, int64_t n, const int* list);

// Bit reversal of 2^order elements tile by tile, from the list vyxs_initTabBitRevLarge wrote:
// in place (two tiles of work, 2 * 4^s elements) or from src into a distinct dst (one tile).
void TiledBitRevInPlace_32fc(complex32f* data, int order, int s, const int* tab, complex32f* work);
void TiledBitRevInPlace_64fc(complex64f* data, int order, int s, const int* tab, complex64f* work);
void TiledBitRevOutOfPlace_32fc(const complex32f* src, complex32f* dst, int order, int s,
                                const int* tab, complex32f* work);
void TiledBitRevOutOfPlace_64fc(const complex64f* src, complex64f* dst, int order, int s,
                                const int* tab, complex64f* work);

// ---- Plan, sizes and tables ---------------------------------------------------------------------

// Bytes of the large-order tables of a complex transform of 2^order points (order in the large
// band of this path): specBytes for the tables with their alignment reserves, initBytes 0, and
// workBytes of work buffer. All three are overwritten.
void vyxs_getSizesTwd_Large_32f(int order, int* specBytes, int* initBytes, int* workBytes);
void vyxs_getSizeTwd_Large_64f(int order, int* specBytes, int* initBytes, int* workBytes);

// Writes the tables from out (the record's header end, where bitRevTab points): the bit-reversal
// table (index table below the tiling order, tile list and swap list from it on), the leaf's
// stage twiddles, then the block twiddles of every level, deepest first; sets stageTwd,
// blockTwd[depth] and workBytes. base is the sine table of order baseOrder >= order; scratch is
// not used. Returns the 32-byte boundary after the last table.
void* vyxs_initTabTwd_Large_32f(FftSpec* spec, int order, const float* base, int baseOrder,
                                void* out, void* scratch);
void* vyxs_initTabTwd_Large_64f(FftSpec* spec, int order, const double* base, int baseOrder,
                                void* out, void* scratch);

// ---- Drivers ------------------------------------------------------------------------------------

// The complex transform of 2^order points (the large band of this path) from src into dst (src
// equal to dst: in place; no other overlap), forward or inverse, multiplied by normFactor when
// the record's switch for the direction is on. work: 32-byte aligned, workBytes bytes. Nothing
// is checked and nothing is allocated.
void vyxs_cFftFwd_Large_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                             uint8_t* work);
void vyxs_cFftInv_Large_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                             uint8_t* work);
void vyxs_cFftFwd_Large_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                             uint8_t* work);
void vyxs_cFftInv_Large_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                             uint8_t* work);

}  // namespace torvel::TORVEL_PATH
