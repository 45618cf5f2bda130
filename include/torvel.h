/* torvel: processor-tuned signal and image routines for 64-bit x86 (public C interface). */
#ifndef TORVEL_H
#define TORVEL_H

#include <stdint.h>

#include "torvel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Core: processor, start-up, threads, status texts. */
uint64_t vyxGetCpuClocks(void);
StatusCode vyxGetCpuFreqMhz(int* pMhz);
StatusCode vyxStaticInit(void);
StatusCode vyxGetNumThreads(int* pNumThreads);
const char* vyxGetStatusString(int status);

/* Version records of the image and signal families for the running processor path. */
const LibVersionRecord* vyxiGetLibVersion(void);
const LibVersionRecord* vyxsGetLibVersion(void);

/* 32-byte-aligned allocation; release every block with vyxsFree. */
float* vyxsMalloc_32f(int len);
double* vyxsMalloc_64f(int len);
void vyxsFree(void* p);

/* Images: steps are in bytes. */
StatusCode vyxiConvValid_32f_C1R(const float* pSrc1, int src1Step, ImageSize src1Size,
                                 const float* pSrc2, int src2Step, ImageSize src2Size, float* pDst,
                                 int dstStep);
StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize);
StatusCode vyxiCopyConstBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                       float* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, float value);
StatusCode vyxiCopyWrapBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                      float* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth);
StatusCode vyxiTranspose_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize srcRoiSize);

/* One-dimensional linear convolution: src1Len + src2Len - 1 results. */
StatusCode vyxsConv_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len,
                        float* pDst);
StatusCode vyxsConv_64f(const double* pSrc1, int src1Len, const double* pSrc2, int src2Len,
                        double* pDst);

/* Vector fill, zero, copy and conversion. */
StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len);
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len);
StatusCode vyxsZero_32f(float* pDst, int len);
StatusCode vyxsZero_64f(double* pDst, int len);
StatusCode vyxsSet_32f(float val, float* pDst, int len);
StatusCode vyxsSet_64f(double val, double* pDst, int len);
StatusCode vyxsConvert_32f64f(const float* pSrc, double* pDst, int len);
StatusCode vyxsConvert_64f32f(const double* pSrc, float* pDst, int len);
StatusCode vyxsThreshold_LTValGTVal_64f(const double* pSrc, double* pDst, int len, double levelLT,
                                        double valueLT, double levelGT, double valueGT);
StatusCode vyxsRandGauss_Direct_64f(double* pDst, int len, double mean, double stdDev,
                                    unsigned int* pSeed);

/* Vector arithmetic. vyxsSub_64f stores pSrc2[i] - pSrc1[i]. */
StatusCode vyxsAddC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsSubC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsMulC_64f_I(double val, double* pSrcDst, int len);
StatusCode vyxsSubCRev_64f(const double* pSrc, double val, double* pDst, int len);
StatusCode vyxsMulC_64f(const double* pSrc, double val, double* pDst, int len);
StatusCode vyxsAdd_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsSub_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsMul_64f_I(const double* pSrc, double* pSrcDst, int len);
StatusCode vyxsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
StatusCode vyxsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);
StatusCode vyxsSqr_64f_I(double* pSrcDst, int len);
StatusCode vyxsExp_64f_I(double* pSrcDst, int len);
StatusCode vyxsExp_64f(const double* pSrc, double* pDst, int len);
StatusCode vyxsInv_64f_A26(const double* pSrc, double* pDst, int len);

/* Vector statistics. */
StatusCode vyxsSum_64f(const double* pSrc, int len, double* pSum);
StatusCode vyxsMean_64f(const double* pSrc, int len, double* pMean);
StatusCode vyxsMax_64f(const double* pSrc, int len, double* pMax);
StatusCode vyxsMaxIndx_64f(const double* pSrc, int len, double* pMax, int* pIndx);
StatusCode vyxsMinMax_64f(const double* pSrc, int len, double* pMin, double* pMax);
StatusCode vyxsMinMaxIndx_64f(const double* pSrc, int len, double* pMin, int* pMinIndx,
                              double* pMax, int* pMaxIndx);
StatusCode vyxsDotProd_64f(const double* pSrc1, const double* pSrc2, int len, double* pDp);
StatusCode vyxsDotProd_32f64f(const float* pSrc1, const float* pSrc2, int len, double* pDp);

#ifdef __cplusplus
}
#endif

#endif /* TORVEL_H */
