// Split-array complex transform kernels (real parts in one array, imaginary parts in another):
// radix-4 kernels, tile gather and scatter, bit reversal. Declarations only (included once per
// path).
//
// No function here scales, checks its arguments or reports a status. The kernels read the tables
// the interleaved complex set-up of the same order, element type and path builds (bit-reversal
// index table, stage twiddle table) and use a caller's 16-byte aligned work buffer in the split
// block layout: blocks of four floats' or two doubles' worth of consecutive elements, the real
// parts of a block, then its imaginary parts. Data arrays need only their element's alignment.
#include <cstdint>

namespace torvel::TORVEL_PATH {

// ---- Radix-4 kernels ---------------------------------------------------------------------------

// Natural order to natural order: n = 8 or a power of two >= 16 (at most 2^17 on the SSSE3 and
// SSE4.1 paths, whose plans end there); dst may be the source arrays. buf holds 2n elements;
// n = 8 reads neither the tables nor buf.
void vyxs_crRadix4FwdNorm_32f(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm,
                              int n, const float* stageTwd, const int* bitRevIndex, float* buf);
void vyxs_crRadix4InvNorm_32f(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm,
                              int n, const float* stageTwd, const int* bitRevIndex, float* buf);
void vyxs_crRadix4FwdNorm_64f(const double* srcRe, const double* srcIm, double* dstRe,
                              double* dstIm, int n, const double* stageTwd, const int* bitRevIndex,
                              double* buf);
void vyxs_crRadix4InvNorm_64f(const double* srcRe, const double* srcIm, double* dstRe,
                              double* dstIm, int n, const double* stageTwd, const int* bitRevIndex,
                              double* buf);

// Bit-reversed input to natural-order output in the same arrays: n a power of two, at least 64
// (32-bit) or 16 (64-bit).
void vyxs_crRadix4Fwd_32f(float* re, float* im, int64_t n, const float* stageTwd, float* buf);
void vyxs_crRadix4Inv_32f(float* re, float* im, int64_t n, const float* stageTwd, float* buf);
void vyxs_crRadix4Fwd_64f(double* re, double* im, int64_t n, const double* stageTwd, double* buf);
void vyxs_crRadix4Inv_64f(double* re, double* im, int64_t n, const double* stageTwd, double* buf);

// ---- Tiles and bit reversal --------------------------------------------------------------------

// A tile of rows x cols elements (row i at element i*stride of both arrays) to and from buf in the
// split block layout, row after row. cols is a positive multiple of 8 (32-bit) or 4 (64-bit);
// buf is 16-byte aligned and holds 2*rows*cols elements. Any stride and array alignment.
void vyxs_crFft_BlkMerge_32f(const float* re, const float* im, float* buf, int64_t stride, int rows,
                             int cols);
void vyxs_crFft_BlkSplit_32f(float* re, float* im, const float* buf, int64_t stride, int rows,
                             int cols);
void vyxs_crFft_BlkMerge_64f(const double* re, const double* im, double* buf, int64_t stride,
                             int rows, int cols);
void vyxs_crFft_BlkSplit_64f(double* re, double* im, const double* buf, int64_t stride, int rows,
                             int cols);

// count = 2^L elements permuted in place into bit-reversed order with the swap list of order L
// (applying it twice restores the array); count below 4 leaves the array as it is.
void vyxs_sBitRev1_Blk(float* data, int64_t count, const int* swapList);
void vyxs_dBitRev1_Blk(double* data, int64_t count, const int* swapList);

}  // namespace torvel::TORVEL_PATH
