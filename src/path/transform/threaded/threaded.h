// The threaded middle-order band of the complex transforms (complex float orders 13 to 17,
// complex double orders 12 to 16): its core kernel, its last radix-8 pass, the two-region driver
// with its sizer and table builder. Declarations only (included once per path).
//
// An N-point transform is split in time eight ways: the subsequences x[8m + r] (r = 0 .. 7,
// b = N/8 values each) are transformed by the core kernel, G at a time (G = 4 complex floats,
// 2 complex doubles), into eight rows of b values in the grouped split layout (groups of G
// values: their G real parts in one 16-byte vector, then their G imaginary parts); the last pass
// joins the rows column by column with one twiddled radix-8 butterfly and writes the result
// interleaved, in natural order.
//
// Only the SSSE3 and SSE4.1 paths have the kernels and the last pass (the SSE3 path declares but
// does not define them); only the threaded library has the driver, the sizer and the builder.
// Nothing checks its arguments; the transform operations do.
#include <cstdint>

#include "path/complex.h"
#include "path/transform/fft_record.h"

namespace torvel::TORVEL_PATH {

// ---- Core kernel -------------------------------------------------------------------------------

// The unscaled len-point transforms of the G subsequences x_j[m] = src[8m + j] (src at any
// alignment), each into an area of its own, area j at dst + j*len, in the grouped split layout
// and natural order. stageTwd is the stage twiddle table and bitRevIndex the bit-reversal index
// table of order log2 len (32-bit: len 64 to 131072; 64-bit: len 16 and more, a power of two).
// The work area is dst when dst is 16-byte aligned and not src, else scratch (16-byte aligned,
// G*len values), which is otherwise neither read nor written.
void vyxs_cFftFwd_CoreMT_32fc(const complex32f* src, complex32f* dst, int len,
                              const float* stageTwd, const int* bitRevIndex, complex32f* scratch);
void vyxs_cFftInv_CoreMT_32fc(const complex32f* src, complex32f* dst, int len,
                              const float* stageTwd, const int* bitRevIndex, complex32f* scratch);
void vyxs_cFftFwd_CoreMT_64fc(const complex64f* src, complex64f* dst, int len,
                              const double* stageTwd, const int* bitRevIndex, complex64f* scratch);
void vyxs_cFftInv_CoreMT_64fc(const complex64f* src, complex64f* dst, int len,
                              const double* stageTwd, const int* bitRevIndex, complex64f* scratch);

// ---- Last radix-8 pass -------------------------------------------------------------------------

// Columns c .. c + count - 1 (count a multiple of G) of the eight rows src + r*len (16-byte
// aligned, grouped split layout) joined into dst + q*len, q = 0 .. 7 (interleaved, any
// alignment); src may be dst. twd points at the columns' entries of the last-pass twiddle table
// (seven twiddles per column, 224 bytes per group of G columns).
void vyxs_cFftFwd_Fact8_Last_32fc(const complex32f* src, complex32f* dst, int len, int count,
                                  const float* twd);
void vyxs_cFftInv_Fact8_Last_32fc(const complex32f* src, complex32f* dst, int len, int count,
                                  const float* twd);
void vyxs_cFftFwd_Fact8_Last_64fc(const complex64f* src, complex64f* dst, int len, int count,
                                  const double* twd);
void vyxs_cFftInv_Fact8_Last_64fc(const complex64f* src, complex64f* dst, int len, int count,
                                  const double* twd);

// ---- Driver, sizes and tables (threaded library) -----------------------------------------------

// The transform of 2^order points from src into dst (src may be dst; otherwise they do not
// overlap), scaled by normFactor when the record scales this direction. work: 32-byte aligned,
// the record's workBytes, overlapping neither; it holds the sub-spectra when dst is src or not
// 16-byte aligned, and is not touched otherwise. Runs on up to two threads when the record's
// mtThreads allows, else in the calling thread, with the same bits either way.
void vyxs_cFftFwd_MT_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                          uint8_t* work);
void vyxs_cFftInv_MT_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                          uint8_t* work);
void vyxs_cFftFwd_MT_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                          uint8_t* work);
void vyxs_cFftInv_MT_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                          uint8_t* work);

// Bytes of the band's tables of a complex transform of 2^order points (the bit-reversal table's
// room is the caller's), of init buffer (none) and of work buffer.
void vyxs_getSizesTwd_MT_32f(int order, int* specBytes, int* initBytes, int* workBytes);
void vyxs_getSizesTwd_MT_64f(int order, int* specBytes, int* initBytes, int* workBytes);

// Writes at out (the record's header end, where bitRevTab points) the bit-reversal index table
// and the stage twiddle table of order - 3 and the last-pass twiddle table, folded from the base
// sine table (base, baseOrder), baseOrder >= order; sets stageTwd, auxTwd, workBytes and
// mtThreads; returns the first 32-byte boundary after the last table.
void* vyxs_initTabTwd_MT_32f(FftSpec* spec, int order, const float* base, int baseOrder, void* out);
void* vyxs_initTabTwd_MT_64f(FftSpec* spec, int order, const double* base, int baseOrder,
                             void* out);

}  // namespace torvel::TORVEL_PATH
