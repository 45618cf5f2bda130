// Element-wise arithmetic on 64-bit float vectors (and the 32-bit in-place add the image add
// uses, and the 32-bit in-place scaling by a constant): front ends and their kernels.
// Declarations only, no include guard: included once per path namespace.
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
StatusCode vyxsAdd_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsAddC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
StatusCode vyxsSub_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsSubC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsSubCRev_64f(const double* pSrc, double val, double* pDst, int len);
StatusCode vyxsMul_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsMulC_64f(const double* pSrc, double val, double* pDst, int len);
StatusCode vyxsMulC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsMulC_32f_I(float val, float* pSrcDst, int len);

// Kernels: no checks, len >= 0.
void ownsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
void ownsAdd_64f_I(const double* pSrc, double* pSrcDst, int len);
void ownsAddC_64f_I(double val, double* pSrcDst, int len);
void ownsAdd_32f_I(const float* pSrc, float* pSrcDst, int len);
void ownsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
void ownsSub_64f_I(const double* pSrc, double* pSrcDst, int len);
void ownsSubC_64f_I(double val, double* pSrcDst, int len);
void ownsSubCRev_64f(const double* pSrc, double val, double* pDst, int len);
void ownsMul_64f_I(const double* pSrc, double* pSrcDst, int len);
void ownsMulC_64f(const double* pSrc, double val, double* pDst, int len);
void ownsMulC_64f_I(double val, double* pSrcDst, int len);
void ownsMulC_32f_I(float val, float* pSrcDst, int len);

}  // namespace torvel::TORVEL_PATH
