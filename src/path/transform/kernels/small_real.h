// Straight-line real transforms of 1 to 32 points (forward into Perm, inverse from Perm, plain,
// scaled; float and double) and their per-order pointer tables. Declarations only (included once
// per path). The definitions are macro expansions in small_real.cpp, each preceded by the names
// it defines.
#include "path/transform/kernels/small_kernel_types.h"

namespace torvel::TORVEL_PATH {

void vyxs_rFFT_1_32f(const float* src, float* dst);
void vyxs_rFFT_1_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFT_2_32f(const float* src, float* dst);
void vyxs_rFFT_2_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTfwd_4_32f(const float* src, float* dst);
void vyxs_rFFTfwd_4_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTinv_4_32f(const float* src, float* dst);
void vyxs_rFFTinv_4_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTfwd_8_32f(const float* src, float* dst);
void vyxs_rFFTfwd_8_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTinv_8_32f(const float* src, float* dst);
void vyxs_rFFTinv_8_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTfwd_16_32f(const float* src, float* dst);
void vyxs_rFFTfwd_16_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTinv_16_32f(const float* src, float* dst);
void vyxs_rFFTinv_16_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTfwd_32_32f(const float* src, float* dst);
void vyxs_rFFTfwd_32_scale_32f(const float* src, float* dst, float scale);
void vyxs_rFFTinv_32_32f(const float* src, float* dst);
void vyxs_rFFTinv_32_scale_32f(const float* src, float* dst, float scale);

// Slot k serves 2^k points; slots 0 and 1 hold the same kernels in both directions.
extern const SmallFft_32f tbl_rFFTfwd_small_32f[kSmallFftSlots];
extern const SmallFftScale_32f tbl_rFFTfwd_small_scale_32f[kSmallFftSlots];
extern const SmallFft_32f tbl_rFFTinv_small_32f[kSmallFftSlots];
extern const SmallFftScale_32f tbl_rFFTinv_small_scale_32f[kSmallFftSlots];

void vyxs_rFFT_1_64f(const double* src, double* dst);
void vyxs_rFFT_1_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFT_2_64f(const double* src, double* dst);
void vyxs_rFFT_2_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTfwd_4_64f(const double* src, double* dst);
void vyxs_rFFTfwd_4_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTinv_4_64f(const double* src, double* dst);
void vyxs_rFFTinv_4_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTfwd_8_64f(const double* src, double* dst);
void vyxs_rFFTfwd_8_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTinv_8_64f(const double* src, double* dst);
void vyxs_rFFTinv_8_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTfwd_16_64f(const double* src, double* dst);
void vyxs_rFFTfwd_16_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTinv_16_64f(const double* src, double* dst);
void vyxs_rFFTinv_16_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTfwd_32_64f(const double* src, double* dst);
void vyxs_rFFTfwd_32_scale_64f(const double* src, double* dst, double scale);
void vyxs_rFFTinv_32_64f(const double* src, double* dst);
void vyxs_rFFTinv_32_scale_64f(const double* src, double* dst, double scale);

// Slot k serves 2^k points; slots 0 and 1 hold the same kernels in both directions.
extern const SmallFft_64f tbl_rFFTfwd_small_64f[kSmallFftSlots];
extern const SmallFftScale_64f tbl_rFFTfwd_small_scale_64f[kSmallFftSlots];
extern const SmallFft_64f tbl_rFFTinv_small_64f[kSmallFftSlots];
extern const SmallFftScale_64f tbl_rFFTinv_small_scale_64f[kSmallFftSlots];

}  // namespace torvel::TORVEL_PATH
