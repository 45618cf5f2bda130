// Straight-line complex transforms of 1 to 32 points (forward, inverse, plain, scaled; complex
// float and complex double) and their per-order pointer tables. Declarations only (included once
// per path). The definitions are macro expansions in small_complex_32fc.cpp and
// small_complex_64fc.cpp, each preceded by the names it defines.
#include "path/complex.h"
#include "path/transform/kernels/small_kernel_types.h"

namespace torvel::TORVEL_PATH {

// Copies the one value bit for bit; the scale variant multiplies both parts, and each sits in slot
// 0 of both the forward and the inverse tables.
void vyxs_cFFT_1_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFT_1_scale_32fc(const complex32f* src, complex32f* dst, float scale);
// Writes z0 + z1, then z0 - z1, with no twiddle, so one kernel serves both directions in slot 1.
void vyxs_cFFT_2_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFT_2_scale_32fc(const complex32f* src, complex32f* dst, float scale);
// The forward kernel multiplies a1 - a3 by -i and the inverse by +i; both pairs are loaded before
// any store, so src may equal dst.
void vyxs_cFFTfwd_4_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTfwd_4_scale_32fc(const complex32f* src, complex32f* dst, float scale);
void vyxs_cFFTinv_4_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTinv_4_scale_32fc(const complex32f* src, complex32f* dst, float scale);
// The inverse runs the forward arithmetic and stores output k at (8 - k) mod 8; for example,
// forward Z1 lands at index 7.
void vyxs_cFFTfwd_8_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTfwd_8_scale_32fc(const complex32f* src, complex32f* dst, float scale);
void vyxs_cFFTinv_8_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTinv_8_scale_32fc(const complex32f* src, complex32f* dst, float scale);
// The scaled 16-point kernels multiply s, t, d and e inside the last B4, so their bits differ from
// scaling the finished outputs.
void vyxs_cFFTfwd_16_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTfwd_16_scale_32fc(const complex32f* src, complex32f* dst, float scale);
void vyxs_cFFTinv_16_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTinv_16_scale_32fc(const complex32f* src, complex32f* dst, float scale);
// Uses aligned loads and stores only when IsAligned accepts both src and dst; both ways give the
// same values.
void vyxs_cFFTfwd_32_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTfwd_32_scale_32fc(const complex32f* src, complex32f* dst, float scale);
void vyxs_cFFTinv_32_32fc(const complex32f* src, complex32f* dst);
void vyxs_cFFTinv_32_scale_32fc(const complex32f* src, complex32f* dst, float scale);

// Slot k serves 2^k points; slots 0 and 1 hold the same kernels in both directions.
extern const SmallFft_32fc tbl_cFFTfwd_small_32fc[kSmallFftSlots];
// The scaled tables match the plain ones slot for slot, with the scale passed on each call.
extern const SmallFftScale_32fc tbl_cFFTfwd_small_scale_32fc[kSmallFftSlots];
extern const SmallFft_32fc tbl_cFFTinv_small_32fc[kSmallFftSlots];
extern const SmallFftScale_32fc tbl_cFFTinv_small_scale_32fc[kSmallFftSlots];

// Holds one complex double per vector; the scaled double kernels multiply each output only as
// their last step, even at 16 points.
void vyxs_cFFT_1_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFT_1_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFT_2_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFT_2_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFTfwd_4_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTfwd_4_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFTinv_4_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTinv_4_scale_64fc(const complex64f* src, complex64f* dst, double scale);
// Takes form B of all eight inputs; the inverse stores output k at (8 - k) mod 8 instead of using
// conjugate constants.
void vyxs_cFFTfwd_8_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTfwd_8_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFTinv_8_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTinv_8_scale_64fc(const complex64f* src, complex64f* dst, double scale);
// Differences n = 1 to 7 other than 4 take generic twiddle products, while n = 4 is an exact swap
// for -i; outputs are stored as they are formed.
void vyxs_cFFTfwd_16_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTfwd_16_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFTinv_16_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTinv_16_scale_64fc(const complex64f* src, complex64f* dst, double scale);
// Output Z_9 comes from k1 = 1, k2 = 2 of the form B over rows; all loads come before the first
// store, so src may equal dst.
void vyxs_cFFTfwd_32_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTfwd_32_scale_64fc(const complex64f* src, complex64f* dst, double scale);
void vyxs_cFFTinv_32_64fc(const complex64f* src, complex64f* dst);
void vyxs_cFFTinv_32_scale_64fc(const complex64f* src, complex64f* dst, double scale);

// Slot k serves 2^k points; slots 0 and 1 hold the same kernels in both directions.
extern const SmallFft_64fc tbl_cFFTfwd_small_64fc[kSmallFftSlots];
// Indexed by log2 of the length, so slot 3 holds the 8-point kernel; each table is checked to hold
// kSmallFftSlots entries.
extern const SmallFftScale_64fc tbl_cFFTfwd_small_scale_64fc[kSmallFftSlots];
extern const SmallFft_64fc tbl_cFFTinv_small_64fc[kSmallFftSlots];
extern const SmallFftScale_64fc tbl_cFFTinv_small_scale_64fc[kSmallFftSlots];

}  // namespace torvel::TORVEL_PATH
