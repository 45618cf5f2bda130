// Split-array complex transform kernels (real parts in one array, imaginary parts in another):
// radix-4 kernels, tile gather and scatter, bit reversal and the two stages of the threaded
// middle-order transform. Declarations only (included once per path).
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

// ---- Stages of the threaded middle-order transform ---------------------------------------------
//
// A transform of N = 8b points as eight DFTs of length b on the subsequences x_j[i] = x[8i + j],
// then one radix-8 pass with twiddles over the b columns. Defined on the SSSE3 and SSE4.1 paths
// only (the SSE3 path has no threaded band). W = 4 (32-bit) or 2 (64-bit) subsequences per group,
// E = 8 or 16 bytes per complex value in the work area; Y_j lies from byte j*b*E of the work area
// on, in the split block layout. The tables are the SSSE3 ones of order log2 b (bit-reversal
// index, stage twiddles) and the last-pass twiddles of N points (for each W columns k and each
// power p = 1..7, the W real parts of w^(p*k), then the W imaginary parts, w = exp(-2*pi*i/N)).

// Core stage of the group j0 .. j0 + W - 1 (j0 a multiple of W): srcRe and srcIm point at element
// j0, work at byte j0*b*E of the work area (16-byte aligned). b = 2^m, m >= 4 (64-bit) or
// 6 <= m <= 17 (32-bit).
void vyxs_crFftFwd_CoreMT_64f(const double* srcRe, const double* srcIm, double* work, int64_t b,
                              const double* stageTwd, const int* bitRevIndex);
void vyxs_crFftInv_CoreMT_64f(const double* srcRe, const double* srcIm, double* work, int64_t b,
                              const double* stageTwd, const int* bitRevIndex);
void vyxs_crFftFwd_CoreMT_32f(const float* srcRe, const float* srcIm, float* work, int64_t b,
                              const float* stageTwd, const int* bitRevIndex);
void vyxs_crFftInv_CoreMT_32f(const float* srcRe, const float* srcIm, float* work, int64_t b,
                              const float* stageTwd, const int* bitRevIndex);

// Last stage over the columns c0 .. c0 + count - 1 (count a positive multiple of W): work points
// c0*E bytes into the work area, dstRe and dstIm at element c0, lastTwd at value 14*c0 of the
// last-pass table; column k gives X[k + q*b], q = 0..7.
void vyxs_crFftFwd_Fact8_Last_64f(const double* work, double* dstRe, double* dstIm, int64_t b,
                                  int count, const double* lastTwd);
void vyxs_crFftInv_Fact8_Last_64f(const double* work, double* dstRe, double* dstIm, int64_t b,
                                  int count, const double* lastTwd);
void vyxs_crFftFwd_Fact8_Last_32f(const float* work, float* dstRe, float* dstIm, int64_t b,
                                  int count, const float* lastTwd);
void vyxs_crFftInv_Fact8_Last_32f(const float* work, float* dstRe, float* dstIm, int64_t b,
                                  int count, const float* lastTwd);

}  // namespace torvel::TORVEL_PATH
