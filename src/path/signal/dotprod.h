// Dot products: the exported front ends and the kernels for float, integer and complex
// vectors. Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsDotProd_64f(const double* src1, const double* src2, int len, double* pDp);
StatusCode vyxsDotProd_32f64f(const float* src1, const float* src2, int len, double* pDp);

// Kernels: no checks, len >= 1. The sum of src1[k] * src2[k], never conjugated.
void DotProd_64f(const double* src1, const double* src2, int len, double* pDp);
void ownsDotProd_32f64f_M7(const float* src1, const float* src2, int len, double* pDp);
void DotProd_32f(const float* src1, const float* src2, int len, float* pDp);
void DotProd_32f32fc(const float* src1, const complex32f* src2, int len, complex32f* pDp);
void DotProd_32fc(const complex32f* src1, const complex32f* src2, int len, complex32f* pDp);
void ownsDotProd_32f32fc64fc_M7(const float* src1, const complex32f* src2, int len,
                                complex64f* pDp);
void ownsDotProd_32fc64fc_M7(const complex32f* src1, const complex32f* src2, int len,
                             complex64f* pDp);
void DotProd_64f64fc(const double* src1, const complex64f* src2, int len, complex64f* pDp);
void DotProd_64fc(const complex64f* src1, const complex64f* src2, int len, complex64f* pDp);

// Integer kernels with a result scaled by *pScale and rounded to nearest whatever the caller's
// rounding mode (restored before they return).
void ownsDotProd_32s_M7(const int32_t* src1, const int32_t* src2, int len, int32_t* pDp,
                        const double* pScale);
void ownsDotProd_32s32sc_M7(const int32_t* src1, const complex32s* src2, int len, complex32s* pDp,
                            const double* pScale);
void ownsDotProd_32sc_M7(const complex32s* src1, const complex32s* src2, int len, complex32s* pDp,
                         const double* pScale);
void ownsDotProd_16s32s32s_M7(const int16_t* src1, const int32_t* src2, int len, int32_t* pDp,
                              const double* pScale);

// Exact 16-bit dot products in 64-bit integers.
void DotProd_16s64s(const int16_t* src1, const int16_t* src2, int len, int64_t* pDp);
void ownsDotProd_16s64s_SrtLn_M7(const int16_t* src1, const int16_t* src2, int len, int64_t* pDp);
void DotProd_16s16sc64sc(const int16_t* src1, const complex16s* src2, int len, complex64s* pDp);
void DotProd_16sc64sc(const complex16s* src1, const complex16s* src2, int len, complex64s* pDp);

}  // namespace torvel::TORVEL_PATH
